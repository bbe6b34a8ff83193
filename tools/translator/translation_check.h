// The translation check: the loaded ROM set run with one page table and
// again with another, both from one snapshot of the whole machine, compared
// at every frame end. Private to zk_translation_check and its tests.
#pragma once

#include <string>

#include "board/page_contract.h"

namespace zkt {

// Powers the loaded machine on, runs `frames` frames with `translated`
// installed and as many with `interpreted` (null: the interpreter alone),
// each from the same machine state. Empty when every frame end agrees;
// else the first frame that differs and its first differing field with
// both values. The machine is left as the last run left it.
std::string compare_runs(page_fn* translated, page_fn* interpreted, int frames);

}  // namespace zkt
