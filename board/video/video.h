// Display renderer and sprite engine (private to board/).
#pragma once

// Reverses the 16 byte lanes of a vector (a horizontally flipped tile row).
#if defined(__clang__)
#define ZK_REVERSE16(v) __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#else
#define ZK_REVERSE16(v) __builtin_shuffle(v, decltype(v){15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0})
#endif
// Lane i of the result is lane m[i] of byte vector v (m[i] < 16); clang has no
// generic form of a variable shuffle.
#if defined(__clang__)
#define ZK_SHUFFLE_BYTES(v, m)                                             \
    [&] {                                                                  \
        decltype(v) shuffled_;                                             \
        for (int i_ = 0; i_ < 16; ++i_) shuffled_[i_] = (v)[(m)[i_] & 15]; \
        return shuffled_;                                                  \
    }()
#else
#define ZK_SHUFFLE_BYTES(v, m) __builtin_shuffle(v, m)
#endif

#include <cstdint>

// The decoded graphics (16 x 16 tiles of one byte per pixel).
#include "board/memories.h"

// The chip draws a 432 x 262 raster; lines 24-255, columns 46-365 are seen.
constexpr int RASTER_WIDTH = 432;
constexpr int RASTER_HEIGHT = 262;
constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 232;
constexpr int VISIBLE_LEFT = 46;
constexpr int VISIBLE_TOP = 24;

// ---- renderer -------------------------------------------------------------

// A layer's control word: priority in bits 0-3, the clip windows' invert
// bits in 4-7 and enable bits in 8-11, then the flags below, the blend mode
// in bits 14-15.
constexpr unsigned LAYER_WINDOW_INVERT_SHIFT = 4;
constexpr unsigned LAYER_WINDOW_ENABLE_SHIFT = 8;
constexpr unsigned LAYER_WINDOW_SWAP = 0x1000;  // inside and outside trade places
constexpr unsigned LAYER_ENABLE = 0x2000;
constexpr unsigned LAYER_BLEND_SHIFT = 14;

// Text/pivot layer and sprite group records.
struct LayerRecord {
    std::uint16_t control;  // priority, windows, enable, blend mode
    std::uint8_t priority;
    std::uint8_t blend_mode;
    std::uint8_t mosaic;
    std::uint8_t index;
    std::uint8_t blend_select;  // sprite groups only
};

struct PlayfieldRecord {
    std::uint16_t control;
    std::uint8_t priority;
    std::uint8_t blend_mode;
    std::uint8_t mosaic;
    std::uint8_t index;
    std::uint16_t line_y_offset;  // 9 bits
    std::uint8_t bank;
    std::int32_t x_step;  // 1/256 pixel per output pixel
    std::int32_t y_step;
    std::uint16_t palette_add;
    std::int32_t row_scroll;
    std::int32_t x_base;
    std::int32_t y_accumulator;
    std::int32_t x_origin;
};

// Latched line by line from line RAM; a line keeps what it does not enable.
struct LayerState {
    std::int32_t line;
    std::uint16_t clip_windows[4][2];  // left, right (9 bits)
    std::uint8_t alpha_weights[4];     // 0-8
    std::uint8_t mosaic_size;          // 1-16
    std::uint16_t background_index;
    std::uint8_t pivot_mode;
    std::uint8_t text_blend_select;
    LayerRecord text_layer;
    LayerRecord sprite_groups[4];
    PlayfieldRecord pf_layers[4];
};

extern std::uint32_t palette_cache[8192];
extern std::uint8_t tile_row_used[8][32];
extern std::uint8_t text_row_used[64];
extern LayerState layer_state;

// Renders the display memories into the 320 x 232 picture (0x00RRGGBB),
// then runs the sprite engine's end-of-frame steps; returns the number of
// sprites in the list it built.
std::int32_t video_render(std::uint32_t* picture);
// Clears the sprite engine's state; runs at every board reset.
void video_reset();
// Set-up hook for the ROM-set loader; nothing to prepare.
void video_init();
struct StateStream;
// The display registers' fields in the machine snapshot.
void video_regs_state(StateStream& s);
// The sprite engine's fields in the machine snapshot.
void sprite_state(StateStream& s);
// Word index into line RAM of the value that line-RAM line `line` enables
// for section `index` of group `group`, or 0 when the line enables none.
int linefx_section_enabled(int group, int index, int line);

// ---- sprite engine ----------------------------------------------------------

constexpr int SPRITE_LIST_MAX = 1024;

struct SpriteRecord {
    std::uint32_t tile;
    std::uint8_t colour;
    std::uint8_t flip_x;  // already XORed with the screen flip
    std::uint8_t flip_y;
    std::uint8_t group;
    std::int32_t x;  // 1/256 pixel
    std::int32_t y;
    std::int32_t x_step;  // 256 = unscaled
    std::int32_t y_step;
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const SpriteRecord&) const = default;
};
static_assert(sizeof(SpriteRecord) == 24, "snapshots store 24-byte records");

// One axis of the list walk; reset at the start of every walk.
struct SpriteAxis {
    std::int32_t step;
    std::int32_t position;
    std::int32_t block_base;
    std::int16_t local_scroll;
    std::int16_t global_scroll;
};

// Everything that persists between frames (and goes into snapshots).
struct SpriteEngine {
    std::int32_t sprite_count;
    SpriteRecord sprite_list[SPRITE_LIST_MAX];
    // 0 empty, else 0x1000 + colour * 16 + pen.
    std::uint16_t sprite_framebuffer[RASTER_HEIGHT][RASTER_WIDTH];
    std::uint8_t sprite_flip;
    std::uint8_t sprite_bank;
    std::uint8_t sprite_no_erase;
    std::uint8_t sprite_pen_mask;
    std::uint8_t sprite_extra_planes;
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const SpriteEngine&) const = default;
};

extern SpriteEngine sprite_engine;

// One axis step of the list walk: `flags` are word 2 bits 12-15, `value` the
// 12-bit position, `continues` the previous entry's block bit.
void sprite_axis_step(SpriteAxis& axis, unsigned flags, unsigned value, bool continues, unsigned type, unsigned zoom);
// Clears the framebuffer (unless no-erase) and draws the current list.
void sprite_draw_list();
// Walks sprite RAM into a new list and latches the control bits.
void sprite_build_list();
