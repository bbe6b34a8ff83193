// ES5510 effects processor, host side only: the latches and the two
// memories the sound program writes and reads back; its program is not run.
#include "board/sound/es5510.h"

#include "board/state_stream.h"

// Wide values cross the bus a byte at a time. Writes gather in latches, and a write to offset
// 0x100, 0x140, 0x180 or 0x1C0 copies between the latches and the entry numbered by the written
// byte. A latch must therefore be filled before its store, and an entry selected through 0x100
// before it is read back. Reset and the snapshot work on the same global object.
Es5510Host es5510;

namespace {

inline std::uint32_t byte_of(std::uint64_t v, int shift) { return (v >> shift) & 0xFF; }

inline void set_byte(std::uint32_t& x, int shift, std::uint32_t v) {
    x = (x & ~(0xFFu << shift)) | ((v & 0xFF) << shift);
}

// The masks are widened to 64 bits before shifting, since the instruction latch uses shifts up to
// 40, which a 32-bit value can't take.
inline void set_byte(std::uint64_t& x, int shift, std::uint32_t v) {
    x = (x & ~(std::uint64_t(0xFF) << shift)) | (std::uint64_t(v & 0xFF) << shift);
}

}  // namespace

std::uint32_t es5510_read(std::uint32_t offset) {
    const Es5510Host& e = es5510;
    switch (offset) {
    case 0x00: return 0xFF00 | byte_of(e.gpr_latch, 16);
    case 0x02: return 0xFF00 | byte_of(e.gpr_latch, 8);
    case 0x04: return 0xFF00 | byte_of(e.gpr_latch, 0);
    case 0x06:
    case 0x08:
    case 0x0A:
    case 0x0C:
    case 0x0E:
    // Six bytes, highest first: offset 0x06 gives shift 40, 0x0A gives 24 and 0x10 gives 0.
    case 0x10: return 0xFF00 | byte_of(e.instr_latch, 40 - 8 * int((offset - 0x06) / 2));
    case 0x12: return 0xFF00 | byte_of(e.dadr_latch, 16);
    case 0x14: return 0xFF00 | byte_of(e.dadr_latch, 8);
    case 0x18: return 0xFF00 | byte_of(e.dil_latch, 16);
    case 0x1A: return 0xFF00 | byte_of(e.dil_latch, 8);
    case 0x1C: return 0xFFFF;
    case 0x1E: return 0xFF00 | byte_of(e.dol_latch, 16);
    case 0x20: return 0xFF00 | byte_of(e.dol_latch, 8);
    case 0x22: return 0xFF00 | byte_of(e.dol_latch, 0);
    case 0x2C: return 0xFF27;
    default: return 0xFF00;
    }
}

void es5510_write(std::uint32_t offset, std::uint32_t v) {
    Es5510Host& e = es5510;
    v &= 0xFF;
    switch (offset) {
    case 0x00: set_byte(e.gpr_latch, 16, v); break;
    case 0x02: set_byte(e.gpr_latch, 8, v); break;
    case 0x04: set_byte(e.gpr_latch, 0, v); break;
    case 0x06:
    case 0x08:
    case 0x0A:
    case 0x0C:
    case 0x0E:
    case 0x10: set_byte(e.instr_latch, 40 - 8 * int((offset - 0x06) / 2), v); break;
    case 0x18: set_byte(e.dil_latch, 16, v); break;
    case 0x1A: set_byte(e.dil_latch, 8, v); break;
    case 0x1C: set_byte(e.dil_latch, 0, v); break;
    case 0x1E:
        set_byte(e.dol_latch, 16, v);
        // Only the top byte of the data out latch has this effect; ctrl_28 keeps just bit 7, so
        // the test is of that bit.
        if (e.ctrl_28) e.dadr_latch = 0;
        break;
    case 0x20: set_byte(e.dol_latch, 8, v); break;
    case 0x22: set_byte(e.dol_latch, 0, v); break;
    case 0x24: e.ctrl_24 = static_cast<std::uint8_t>((e.ctrl_24 & 0x04) | (v & 0x01)); break;
    case 0x28: e.ctrl_28 = static_cast<std::uint8_t>(v & 0x80); break;
    case 0x30: e.ctrl_30 = static_cast<std::uint8_t>(v); break;
    case 0x100:
        // The limits are the two array sizes: 0 to 159 loads both latches, 160 to 191 only the gpr
        // latch, and from 192 neither changes.
        if (v < 160) e.instr_latch = e.instr[v];
        if (v < 192) e.gpr_latch = e.gpr[v];
        break;
    case 0x140:
        if (v < 192) e.gpr[v] = e.gpr_latch;
        break;
    case 0x180:
        if (v < 160) e.instr[v] = e.instr_latch;
        break;
    case 0x1C0:
        if (v < 160) e.instr[v] = e.instr_latch;
        if (v < 192) e.gpr[v] = e.gpr_latch;
        break;
    default: break;
    }
}

void es5510_reset() { es5510 = Es5510Host{}; }

// The order of these calls is the order of the fields in the snapshot, so moving one changes the
// layout.
void es5510_state(StateStream& s) {
    s.words(es5510.gpr);
    s.number(es5510.gpr_latch);
    s.number(es5510.dadr_latch);
    s.number(es5510.dil_latch);
    s.number(es5510.dol_latch);
    s.words(es5510.instr);
    s.number(es5510.instr_latch);
    s.number(es5510.ctrl_24);
    s.number(es5510.ctrl_28);
    s.number(es5510.ctrl_30);
}
