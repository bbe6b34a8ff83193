// The translation check's time on a program that ends hundreds of slices
// a frame: the busy-board program translated, checked against the
// interpreter from power-on.
//
//   check_time [frames] [fault frame]
//
// With a fault frame, the translation charges one cycle too many in every
// call of its page in that frame, and the check must name it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "board/runtime.h"
#include "tests/common/board_boot.h"
#include "tools/translator/translation_check.h"

extern const unsigned char check_busy_bin[];
extern const std::size_t check_busy_bin_size;
extern page_fn check_busy_page_table[PAGE_COUNT];

namespace {

std::int64_t slice_ends;
void count_slice_end() { ++slice_ends; }

std::int64_t fault_frame = -1;
page_fn planted_table[PAGE_COUNT];
std::uint32_t planted_page(std::uint32_t pc) {
    const std::uint32_t next = check_busy_page_table[0](pc);
    if (frame_count == fault_frame) main_cycles += 1;
    return next;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    if (frames < 1) return 2;
    page_fn* table = check_busy_page_table;
    if (argc > 2) {
        fault_frame = std::atoi(argv[2]);
        std::copy(check_busy_page_table, check_busy_page_table + PAGE_COUNT, planted_table);
        planted_table[0] = planted_page;
        table = planted_table;
    }
    boot_program(check_busy_bin, check_busy_bin_size, check_busy_page_table);
    board_observe_slice_ends(count_slice_end);
    constexpr int counted = 10;
    for (int f = 0; f < counted; ++f) board_run_frame(0);
    board_observe_slice_ends(nullptr);
    std::printf("%lld slice ends a frame\n", static_cast<long long>(slice_ends / counted));
    boot_program(check_busy_bin, check_busy_bin_size, check_busy_page_table);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string difference = zkt::compare_runs(table, nullptr, frames);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d frames checked in %.2f s: %s\n", frames, s, difference.empty() ? "agree" : difference.c_str());
    return difference.empty() ? 0 : 1;
}
