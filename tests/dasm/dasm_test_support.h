// Test memory behind the disassembler's read callbacks, and helpers that
// run one instruction from words.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cpu/dasm/dasm.h"

namespace dasm_test {

// Sparse big-endian memory; unset bytes read as zero.
struct memory {
    static std::map<u32, u8> bytes;
    static int reads;
    static u32 last_address;
    static void clear();
    static void put_words(u32 address, const std::vector<u16>& words);
};

struct line {
    std::string text;
    u32 length;
};

// The words as an exact-size heap buffer, so a read past them is caught
// by the address sanitizer.
line from_words(const std::vector<u16>& words, int type, u32 address = 0x1000);
// The same words placed in test memory and read through the callbacks.
line from_memory(const std::vector<u16>& words, int type, u32 address = 0x1000);

}  // namespace dasm_test
