// The board runtime's function interface: everything the game adapter
// uses of the emulated machine. One board per process, static state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/page_contract.h"

// The main processor's memory map where it is served directly: the
// program ROM from address 0, main RAM at MAIN_RAM_BASE in a 256 KB window
// (address bits 18-23 equal 0x10, bits 24-31 ignored) that shows its
// 128 KB twice. Everything else goes through the main bus.
constexpr std::uint32_t PROGRAM_ROM_SIZE = 0x200000;
constexpr std::uint32_t MAIN_RAM_BASE = 0x400000;
constexpr std::uint32_t MAIN_RAM_SIZE = 0x20000;
constexpr std::uint32_t MAIN_RAM_WINDOW = 0xFC0000;   // the address bits that select main RAM
constexpr std::uint32_t BUS_ADDRESS_MASK = 0xFFFFFF;  // the 24 bits the bus decodes
constexpr bool in_main_ram(std::uint32_t address) { return (address & MAIN_RAM_WINDOW) == MAIN_RAM_BASE; }

// ROM sets. Editions: 0 original, 1 extra edition.
// Both return 1 on success, 0 with board_last_error() set. board_verify only
// checks the set; board_load also decodes and installs it, replacing the
// loaded machine only when everything succeeded.
int board_load(int edition, const char* path);
int board_verify(int edition, const char* path);
const char* board_last_error();

// Information about the loaded machine and the editions.
int board_loaded_edition();           // -1 before the first successful load
const char* board_loaded_set_name();  // "" when nothing is loaded
const char* board_set_name(int edition);
const char* board_version_text(int edition);
std::uint32_t board_rom_hash();  // fingerprint of the loaded set, 0 before a load
std::uint32_t board_native_count();
std::uint32_t board_interpreted_count();

// Running. board_run_frame(0) runs one video frame of CYCLES_PER_FRAME
// main-processor cycles; 1 runs the main processor wholly in the
// interpreter (a debugging aid).
constexpr std::int64_t CYCLES_PER_FRAME = 271445;
// Frames per second of the display's timing, which paces the whole machine.
constexpr double BOARD_FRAME_RATE = 58.943843652813115;
void board_reset();
void board_run_frame(int interp_only);
// Called at the start of every slice end (none: nothing is called), for
// checks that compare two runs slice by slice.
void board_observe_slice_ends(void (*observer)());
// Folds every main-processor store (its address, size and value), in order,
// into the running hash *sum from now on (null: none), for checks that
// compare two runs' stores where what they wrote no longer shows.
void board_sum_stores(std::uint64_t* sum);
// 320 x 232 pixels of 0x00RRGGBB, pitch 1280 bytes; valid until the next frame.
const std::uint32_t* board_framebuffer();
constexpr int BOARD_SCREEN_WIDTH = 320;
constexpr int BOARD_SCREEN_HEIGHT = 232;

// Player input words, written before every frame: a bit is set while its
// input is pressed.
extern std::uint16_t input_words[2];
enum InputBit : std::uint16_t {
    INPUT_UP = 0x0001,
    INPUT_DOWN = 0x0002,
    INPUT_LEFT = 0x0004,
    INPUT_RIGHT = 0x0008,
    INPUT_BUTTON_A = 0x0010,
    INPUT_BUTTON_B = 0x0020,
    INPUT_BUTTON_C = 0x0040,
    INPUT_START = 0x0080,
    INPUT_COIN = 0x0100,
    INPUT_SERVICE = 0x0200,  // player 1's word
    INPUT_AUX = 0x0400,      // player 1's word; only a restored adapter pulse sets it
    // The board has port bits for these two, but no input sets them.
    INPUT_BUTTON_D = 0x0800,
    INPUT_EXTRA = 0x1000,
};
constexpr std::uint16_t INPUT_JOYSTICK = INPUT_UP | INPUT_DOWN | INPUT_LEFT | INPUT_RIGHT;

// The serial EEPROM's 128-byte file (64 big-endian words). Loading takes a
// file of 128 bytes and gives EEPROM_FILE_LOADED; without a file
// EEPROM_FILE_NONE; a file of any other size, one that cannot be read or
// something that is no file gives EEPROM_FILE_UNUSABLE, with its size in
// *size (-1 when none is known). The words change only on a load. Saving
// gives 1, or 0 when the file could not be written (the old one is then
// kept). Saving leaves errno telling why on 0. eeprom_image gives the
// file's bytes as they stand now.
enum { EEPROM_FILE_UNUSABLE = -1, EEPROM_FILE_NONE = 0, EEPROM_FILE_LOADED = 1 };
int eeprom_load_file(const char* path, std::int64_t* size = nullptr);
int eeprom_save_file(const char* path);
void eeprom_image(std::uint8_t out[128]);
void eeprom_erase();

// A snapshot's fields in their order, each with its name and byte range:
// `element` is the size of each number stored little-endian (an array holds
// several), 0 for a memory kept in the processor's byte order. The layout
// follows the machine (the sprite list's length), so a field list belongs
// to the one snapshot taken with it.
struct BoardSnapshotField {
    std::string name;
    std::size_t offset, size, element;
    // What only the interpreter's own loop leaves behind (the main
    // processor's last opcode, its PC, the registers before it), which a
    // translated run need not keep as an interpreted one does.
    bool scratch = false;
};

// Machine snapshots: a new malloc'ed buffer in *buffer (free it with free),
// its length as result, 0 when out of memory, and its fields in *fields when
// given; restore gives 1 or 0 and leaves the machine as it was on 0.
std::size_t board_snapshot(std::uint8_t** buffer, std::vector<BoardSnapshotField>* fields = nullptr);
int board_restore(const std::uint8_t* data, std::size_t length);
// A digest of the fields a snapshot holds as numbers (those with an
// `element`), taken without building the snapshot or reading the memories;
// the fields `skip` names are left out (its section, "" or as "sound
// processor", and its name, null for an unnamed field), and so are the
// scratch fields unless `with_scratch`. Equal machines give equal digests.
std::uint64_t board_snapshot_digest(bool (*skip)(const char* section, const char* name) = nullptr,
                                    bool with_scratch = true);

// The page table the loaded edition installed, and installing another
// (null: the interpreter alone), for checks that run a translation against
// the interpreter.
page_fn* board_page_table();
void board_install_page_table(page_fn* table);

// The big-endian long at `offset` into main RAM (MAIN_RAM_BASE), taken
// modulo the RAM's size and aligned down to a long.
std::uint32_t board_main_ram32(std::uint32_t offset);
// The loaded program ROM, PROGRAM_ROM_SIZE bytes as the processor sees them.
const std::uint8_t* board_program_rom();

// Up to `frames` stereo frames of 44100 Hz audio; returns the count.
std::int32_t audio_read(std::int16_t* out, std::int32_t frames);
