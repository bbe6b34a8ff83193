// zk_translation_check: runs the user's ROM set with the translation that
// was built from it and again wholly interpreted, both from the same
// machine state, and compares the two at every slice end and frame end.
// The only check of a translation against the real ROM, which the project
// itself never has.
//
//   zk_translation_check <romset> <edition 0|1> [frames]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "tools/translator/translation_check.h"

int main(int argc, char** argv) {
    const int frames = argc > 3 ? std::atoi(argv[3]) : 600;
    if (argc < 3 || frames < 1) {
        std::fprintf(stderr, "usage: zk_translation_check <romset> <edition 0|1> [frames]\n");
        return 2;
    }
    const int edition = std::atoi(argv[2]);
    if (!board_load(edition, argv[1])) {
        std::fprintf(stderr, "zk_translation_check: %s\n", board_last_error());
        return 1;
    }
    std::printf("translation: %u instructions native, %u via interpreter\n", board_native_count(),
                board_interpreted_count());
    // The load installed the edition's translation.
    const std::string difference = zkt::compare_runs(board_page_table(), nullptr, frames);
    if (!difference.empty()) {
        std::printf("%s\n", difference.c_str());
        return 1;
    }
    std::printf("the translation runs as the interpreter for %d frames\n", frames);
    return 0;
}
