// The original edition's page table. No page is translated yet, so every
// entry is empty and the dispatcher runs the whole program in the
// interpreter; the counts describe what is actually built.
#include "translated/page_tables.h"

page_fn orig_page_table[PAGE_COUNT] = {};
const std::uint32_t orig_native_instructions = 0;
const std::uint32_t orig_interpreted_instructions = 0;
