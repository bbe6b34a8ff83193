// Writing the disassembler's lines in the GNU assembler's syntax and
// assembling them in batches, so a test can compare the bytes it gets back.
#pragma once

#include <string>
#include <vector>

#include "cpu/dasm/dasm.h"

namespace dasm_gas {

// The label batch places at line i.
std::string label(size_t i);

// The line in the assembler's syntax, or "" for a data line. Only the
// syntax changes (hexadecimal prefix, list separators, cache names, sizes
// the assembler cannot infer); branch targets become offsets from the label
// placed at the line's address.
std::string to_gas(const std::string& line, u32 address, const std::string& label);

// The assembler text with equal spellings made one (a zero displacement
// dropped, an FP register list sorted, FNOP as the FBF it is), so two
// encodings of one instruction compare equal.
std::string canonical(const std::string& gas, const std::string& label);

// One assembler run over many lines, each its own instruction.
struct batch {
    std::vector<std::string> lines;  // assembler text, "" for none
    std::string flags;               // CPU options of the assembler
    // Results: the bytes of each line (empty where the assembler refused it)
    // and its message.
    std::vector<std::vector<u8>> bytes;
    std::vector<std::string> errors;
    std::string failure;  // set when the tools themselves could not run
};

// Runs the assembler until every line it refuses has been left out, then
// collects each line's bytes. Safe to call from several threads at once.
void assemble(batch& b, const std::string& dir, const std::string& name);

}  // namespace dasm_gas
