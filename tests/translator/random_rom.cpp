// A program ROM of seeded random bytes: every vector leads to a small
// handler that resets the stack and jumps to the next of 64 random places
// in the bytes (listed in the user vectors). The translator must turn whatever it finds there into code
// that runs as the interpreter runs the same bytes, exceptions and all;
// the handler's jump keeps the runs from going on for ever without one.
//
//   tr_random_rom <seed> <bytes> <out.bin>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::mt19937 rng(unsigned(std::strtoul(argv[1], nullptr, 0)));
    const std::size_t size = std::strtoul(argv[2], nullptr, 0);
    std::vector<unsigned char> rom(size);
    for (unsigned char& b : rom) b = static_cast<unsigned char>(rng());
    auto put32 = [&](std::size_t a, unsigned v) {
        for (int k = 0; k < 4; ++k) rom[a + std::size_t(k)] = static_cast<unsigned char>(v >> (24 - 8 * k));
    };
    put32(0, 0x0041FFF0);
    for (std::size_t v = 1; v < 256; ++v) put32(4 * v, 0x400);
    static const unsigned short handler[] = {
        0x4FF9, 0x0041, 0xFFF0,  // lea (0x41FFF0).l,%a7
        0x58B9, 0x0040, 0x0100,  // addq.l #4,(0x400100).l
        0x2039, 0x0040, 0x0100,  // move.l (0x400100).l,%d0
        0x0280, 0x0000, 0x00FC,  // andi.l #0xFC,%d0
        0x41F9, 0x0000, 0x0100,  // lea (0x100).l,%a0: vectors 64-127
        0x2070, 0x0800,          // movea.l (0,%a0,%d0.l),%a0
        0x4ED0,                  // jmp (%a0)
    };
    for (std::size_t k = 0; k < sizeof handler / sizeof handler[0]; ++k) {
        rom[0x400 + 2 * k] = static_cast<unsigned char>(handler[k] >> 8);
        rom[0x401 + 2 * k] = static_cast<unsigned char>(handler[k]);
    }
    // The places, in the user vectors (which no interrupt here uses), so
    // that the translator takes them as code too.
    for (std::size_t k = 0; k < 64; ++k) put32(0x100 + 4 * k, unsigned(0x600 + rng() % (size - 0x600)) & ~1u);
    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(rom.data(), 1, rom.size(), f) == rom.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
