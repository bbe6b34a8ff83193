// The frame composition: what one window image is made of, moving it on and drawing it.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/dialogs.h"
#include "frontend/gadgets.h"
#include "frontend/media/gfx.h"
#include "frontend/media/input.h"
#include "frontend/media/theme.h"
#include "frontend/media/video.h"
#include "game/game.h"

namespace lv {

// The frontend's modes: the application's state and what the composition lays out.
struct FrontendMode {
    enum : std::int32_t { no_content = 0, main_menu = 1, playing = 2, paused = 3, arrange_gadgets = 4 };
};

// A slider's track as drawn: the pointer maps onto the same span, so the
// knob is where a click leaves the value.
struct SliderTrack {
    double x = 0, y = 0, w = 0, h = 0;
};

struct RowHit {
    double x = 0, y = 0, w = 0, h = 0;
    std::int32_t row = 0;
    SliderTrack track;  // sliders only
};

// One drawn row: its rectangle and its texts as they were fitted.
struct DrawnRow {
    std::int32_t row = 0;
    SDL_FRect box{};
    FittedText label, value;
};

// Where the page engine put the parts of the top page in a draw; the
// application keeps the last one for the pointer.
struct PageLayout {
    FittedText title;
    SDL_FRect head{};  // the title, subtitle and rule
    SDL_FRect list{};  // the band the rows are drawn in; only whole rows show
    // Scrolling pages keep a strip above and below the band for the marks;
    // a mark's rectangle is empty when it is not drawn.
    SDL_FRect up_mark{}, down_mark{};
    SDL_FRect help{};
    // The picture drawn with the page (the preview, the paused picture or the
    // page's own, in its frame); empty when none is.
    SDL_FRect picture{};
    std::vector<DrawnRow> rows;
    std::vector<RowHit> hits;       // the selectable rows drawn
    std::vector<SDL_FRect> toasts;  // the toasts' boxes, over the page
    // The open dialog's buttons as drawn, left to right, which the pointer hits too.
    std::vector<SDL_FRect> dialog_buttons;
};

// The top page as the composition needs it: its easing for a page drawn in a
// rectangle, the page engine's drawing into it, and the page's own draw hook
// (any may be empty).
struct FramePage {
    bool wide = false;
    std::function<void(Gfx&, const SDL_FRect&)> advance;
    std::function<PageLayout(Gfx&, const Theme&, const SDL_FRect&, double ui_time)> draw;
    std::function<void(Gfx&, const Theme&, const SDL_FRect&)> hook;
    // The height the page takes w wide to show all its rows and its help, in a
    // tall narrow window, whose picture takes what it leaves.
    std::function<double(Gfx&, double w)> height_for_all;
};

// Everything one window image is made of; the application makes it for each frame.
struct FrameView {
    std::int32_t mode = FrontendMode::no_content;
    bool loaded = false;
    bool multi_edition = false;
    std::string program_title;
    GameInfo game_info;
    std::string edition_short_name;
    std::string edition_description;
    // Every edition's short name and description, so that all lay the title block out alike.
    std::vector<std::pair<std::string, std::string>> edition_headers;
    bool gadgets_feature = false;
    bool attract_preview_feature = false;
    bool rewinding = false;
    bool fast_forward_held = false;
    int ff_speed = 3;
    const Gadgets* gadgets = nullptr;
    int arrange_index = 0;
    GadgetContext gadget_context;
    double ui_time = 0;
    const Dialog* dialog = nullptr;
    const std::vector<Toast>* toasts = nullptr;
    std::string capture_label;
    bool shot_pending = false;
    const FramePage* page = nullptr;  // top of the page stack, or none
    std::size_t page_count = 0;
    Theme theme;                // the effective theme of this frame
    VideoOut* video = nullptr;  // its textures are drawn from and built on demand
    const DisplaySettings* display = nullptr;
    const InputMapper* input = nullptr;
    double pause_zoom = 0;  // 0 to 1, how far the paused picture has moved into the preview
};

// Moves one frame on before it is drawn: the pause zoom and the page's easing
// advance, expired toasts go and a refused wallpaper becomes a toast.
void advance_frame(Gfx& gfx, FrameView& f, std::vector<Toast>& toasts);
// Draws and presents one window image; changes nothing but the window. Returns
// where the top page's parts went (empty when no page was drawn).
PageLayout draw_frame(Gfx& gfx, const FrameView& f);
void draw_background(Gfx& gfx, const FrameView& f, double fade);
// The title block of the menus; returns its box.
SDL_FRect draw_status_bar(Gfx& gfx, const FrameView& f, double x, double y, double w);
// Width over height of the picture as the menus show it: 4:3 (3:4 turned), or
// the picture's own in the square-pixel mode.
double picture_aspect(const VideoOut* video, const DisplaySettings* display);
// Where the menus' preview and the paused picture go: beside the page, or
// above it in a tall narrow window, sized there by the room its rows leave.
SDL_Rect preview_rect(Gfx& gfx, const FrameView& f);
// The part of the picture the screen's glass shows whole: the picture itself,
// or with curvature the box inside the curved edges (where gadgets go).
SDL_FRect glass_rect(const SDL_Rect& picture, const DisplaySettings& display);
// A page's draw hook puts its picture in the top part of its box, this share of
// the height; in pause the box is the paused picture's, so the two coincide.
constexpr double hook_picture_share = 0.8;
// Returns the hints' box.
SDL_FRect draw_footer(Gfx& gfx, const FrameView& f, const std::vector<std::pair<std::string, std::string>>& hints);
// The overlays return their box (empty when not drawn).
SDL_FRect draw_key_capture(Gfx& gfx, const FrameView& f);
SDL_FRect draw_dialog(Gfx& gfx, const FrameView& f, std::vector<SDL_FRect>* buttons = nullptr);
// A toast's box and its text in the lines it is drawn in.
struct ToastPlace {
    SDL_FRect box{};
    double size = 0;
    std::vector<std::string> lines;
    bool cut = false;  // a line was shortened with "..."
};
// Where toasts may stand: below the header, above the footer's hints.
struct ToastBand {
    double top = 0, bottom = 0;
};
// Where each toast stands, oldest first (an empty place for an expired one or
// one that gave way): the lowest spot up from the footer, at the right,
// centred or at the left, that meets no box of keep_clear (the title block,
// the page's head, rows and help, the preview, gadgets, hints, overlays) nor
// a toast placed before it, no higher than the band's top and beside or
// right above the toasts below it; a long text tries narrower lines. The
// oldest give way while the rest find no room; with no room even for the
// newest it stands at the band's bottom.
std::vector<ToastPlace> toast_places(Gfx& gfx, const FrameView& f, const std::vector<SDL_FRect>& keep_clear,
                                     const ToastBand& band);
// Returns the boxes drawn.
std::vector<SDL_FRect> draw_toasts(Gfx& gfx, const FrameView& f, const std::vector<SDL_FRect>& keep_clear,
                                   const ToastBand& band);
// The wallpaper copied to cover the whole output, cropped on one axis.
void draw_wallpaper_cover(Gfx& gfx, SDL_Texture* texture);

}  // namespace lv
