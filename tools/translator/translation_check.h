// The translation check: the loaded ROM set run with one page table and
// again with another, both from one snapshot of the whole machine, compared
// at every slice end and every frame end. Private to zk_translation_check
// and its tests.
#pragma once

#include <string>

#include "board/page_contract.h"

namespace zkt {

// Powers the loaded machine on, runs `frames` frames with `translated`
// installed and as many with `interpreted` (null: the interpreter alone),
// each from the same machine state. Empty when every slice end and frame
// end agrees; else the first frame (and slice end) that differs and its
// first differing field, named as the snapshot names it, with both values.
// A slice end compares the snapshot's numbers and a running sum of the
// main processor's stores; a frame end its memories, the picture and the
// audio too. The machine is left as the last run left it.
std::string compare_runs(page_fn* translated, page_fn* interpreted, int frames);

}  // namespace zkt
