// The extra edition's page table. No page is translated yet, so every
// entry is empty and the dispatcher runs the whole program in the
// interpreter; the counts describe what is actually built.
#include "translated/page_tables.h"

page_fn extra_page_table[PAGE_COUNT] = {};
const std::uint32_t extra_native_instructions = 0;
const std::uint32_t extra_interpreted_instructions = 0;
