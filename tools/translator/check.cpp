// zk_translation_check: runs the user's ROM set with the translation that
// was built from it and again wholly interpreted, and compares the two at
// every frame end. The only check of a translation against the real ROM,
// which the project itself never has.
//
//   zk_translation_check <romset> <edition 0|1> [frames]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/byte_order.h"
#include "board/runtime.h"
#include "host/hash.h"

namespace {

struct FrameEnd {
    std::uint32_t regs[16], flags[5], pc;
    std::int64_t cycles;
    std::uint64_t ram, picture;
    bool operator==(const FrameEnd&) const = default;
};

std::uint64_t fnv(const void* data, std::size_t n) { return zkhost::fnv1a_bytes(zkhost::FNV64_BASIS, data, n); }

bool run(const char* path, int edition, bool translated, int frames, std::vector<FrameEnd>& out) {
    if (!board_load(edition, path)) {
        std::fprintf(stderr, "zk_translation_check: %s\n", board_last_error());
        return false;
    }
    if (!translated) dispatch_install_table(nullptr);
    board_reset();
    for (int f = 0; f < frames; ++f) {
        board_run_frame(0);
        FrameEnd e{};
        std::memcpy(e.regs, cpu_context.cpu_regs, sizeof e.regs);
        std::memcpy(e.flags, &cpu_context.flag_x, sizeof e.flags);
        e.pc = cpu_context.pc & PC_MASK;
        e.cycles = main_cycles;
        std::uint8_t ram[MAIN_RAM_SIZE];
        for (std::uint32_t i = 0; i < MAIN_RAM_SIZE; i += 4) put_be32(ram + i, board_main_ram32(i));
        e.ram = fnv(ram, sizeof ram);
        e.picture = fnv(board_framebuffer(), sizeof(std::uint32_t) * BOARD_SCREEN_WIDTH * BOARD_SCREEN_HEIGHT);
        out.push_back(e);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zk_translation_check <romset> <edition 0|1> [frames]\n");
        return 2;
    }
    const int edition = std::atoi(argv[2]);
    const int frames = argc > 3 ? std::atoi(argv[3]) : 600;
    std::vector<FrameEnd> t, i;
    if (!run(argv[1], edition, true, frames, t) || !run(argv[1], edition, false, frames, i)) return 1;
    std::printf("translation: %u instructions native, %u via interpreter\n", board_native_count(),
                board_interpreted_count());
    for (int f = 0; f < frames; ++f) {
        if (t[f] == i[f]) continue;
        std::printf("frame %d differs: pc %06X/%06X, cycles %lld/%lld\n", f + 1, t[f].pc, i[f].pc,
                    static_cast<long long>(t[f].cycles), static_cast<long long>(i[f].cycles));
        return 1;
    }
    std::printf("the translation runs as the interpreter for %d frames\n", frames);
    return 0;
}
