// Writing the translated program as C++: one file per 64 KB code unit with
// its page functions, and one file with the page table and the counts.
// Private to the translator.
#pragma once

#include <string>

#include "tools/translator/program.h"

namespace zkt {

// Text of one code unit (bits 16-23 of its addresses); empty units still
// get a file, so the build knows every file name in advance.
std::string emit_unit(const Program& p, u32 unit);
// Text of the page table with both counts.
std::string emit_table(const Program& p);

}  // namespace zkt
