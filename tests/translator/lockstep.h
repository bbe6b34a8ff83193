// Lockstep harness: runs a synthetic program on the board translated and
// interpreted, recording at every slice end and at every call translated
// code makes to dispatch_step the registers, the five flag words, the
// cycle count and a hash of main RAM, and every bus access outside RAM and
// ROM with the cycle count it saw. The interpreted run records the same
// state where it starts the instruction of each such call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/runtime.h"

namespace lockstep {

struct BusAccess {
    char kind;  // 'r' or 'w'
    int size;   // 1, 2, 4
    std::uint32_t address, value;
    std::int64_t cycles;
    bool operator==(const BusAccess&) const = default;
};

struct SliceEnd {
    std::uint32_t regs[16];
    std::uint32_t flags[5];  // X, N, not-Z, V, C words
    std::uint32_t pc;
    std::int64_t cycles;
    std::uint64_t ram_hash;
    std::size_t bus_accesses;  // bus log length at this point
    bool operator==(const SliceEnd&) const = default;
};

struct Run {
    std::vector<SliceEnd> slices;
    // At the calls of dispatch_step (translated run), or at the starts of
    // the same instructions (interpreted run given the translated one).
    std::vector<SliceEnd> steps;
    bool steps_matched = false;
    std::vector<BusAccess> bus;
    std::vector<std::uint8_t> ram;    // main RAM after the last frame
    std::uint64_t memories_hash = 0;  // display memories and registers after the last frame
};

struct Rom {
    const unsigned char* bin;
    std::size_t size;
    page_fn* table;
};

// Powers the board on with the program and `table` installed (nullptr:
// wholly interpreted) and runs `frames` frames. An interpreted run given
// the translated one records its state at the instruction starts that
// stand for the translated run's dispatch_step calls.
Run run(const Rom& rom, page_fn* table, int frames, const Run* translated = nullptr);
// Empty when both runs agree, else where and how they first differ.
std::string compare(const Run& translated, const Run& interpreted);

// Recording without the board's frames: the live log the wrappers fill.
void start_recording(Run* run);
void stop_recording();

std::uint64_t hash_bytes(const std::uint8_t* p, std::size_t n, std::uint64_t h = 1469598103934665603ull);
std::string describe(const SliceEnd& s);

}  // namespace lockstep

// A fixture ROM and its translation.
#define TRANSLATED_FIXTURE(name)                                \
    extern const unsigned char tr_##name##_bin[];               \
    extern const std::size_t tr_##name##_bin_size;              \
    extern page_fn fx_##name##_page_table[PAGE_COUNT];          \
    extern const std::uint32_t fx_##name##_native_instructions; \
    extern const std::uint32_t fx_##name##_interpreted_instructions
