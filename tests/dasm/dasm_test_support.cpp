/*
 * Runs one instruction through the disassembler by two routes, a caller-owned byte buffer or a
 * sparse map behind the cpu_read*_dasm callbacks, and returns its text and length. Both routes
 * store the high byte of a word first. A callback counts one read whatever its width and records
 * the address it was given. from_memory clears the map and the counters first, so afterwards they
 * describe that run alone.
 */
#include "dasm_test_support.h"

#include <memory>

namespace dasm_test {

std::map<u32, u8> memory::bytes;
int memory::reads = 0;
u32 memory::last_address = 0;

void memory::clear() {
    bytes.clear();
    reads = 0;
    last_address = 0;
}

void memory::put_words(u32 address, const std::vector<u16>& words) {
    for (u16 w : words) {
        bytes[address] = static_cast<u8>(w >> 8);
        bytes[address + 1] = static_cast<u8>(w);
        address += 2;
    }
}

static u32 byte_at(u32 address) {
    auto it = memory::bytes.find(address);
    // Looks up with find because operator[] would insert the missing byte.
    return it == memory::bytes.end() ? 0 : it->second;
}

line from_words(const std::vector<u16>& words, int type, u32 address) {
    size_t size = words.size() * 2;
    // An empty list still allocates one byte, but the size passed on stays 0.
    std::unique_ptr<u8[]> buf(new u8[size ? size : 1]);
    for (size_t i = 0; i < words.size(); ++i) {
        buf[2 * i] = static_cast<u8>(words[i] >> 8);
        buf[2 * i + 1] = static_cast<u8>(words[i]);
    }
    char text[100] = "";
    u32 len = dasm_from_bytes(text, address, buf.get(), static_cast<u32>(size), type);
    return {text, len};
}

line from_memory(const std::vector<u16>& words, int type, u32 address) {
    memory::clear();
    memory::put_words(address, words);
    char text[100] = "";
    u32 len = dasm_instruction(text, address, type);
    return {text, len};
}

}  // namespace dasm_test

using dasm_test::memory;

u32 cpu_read8_dasm(u32 address) {
    ++memory::reads;
    memory::last_address = address;
    return dasm_test::byte_at(address);
}

u32 cpu_read16_dasm(u32 address) {
    ++memory::reads;
    memory::last_address = address;
    return (dasm_test::byte_at(address) << 8) | dasm_test::byte_at(address + 1);
}

u32 cpu_read32_dasm(u32 address) {
    ++memory::reads;
    memory::last_address = address;
    return (dasm_test::byte_at(address) << 24) | (dasm_test::byte_at(address + 1) << 16) |
           (dasm_test::byte_at(address + 2) << 8) | dasm_test::byte_at(address + 3);
}
