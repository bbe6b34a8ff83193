// Paged memory-management unit of the 68030/68040 models, reduced to its
// registers: PMOVE works, the other forms say so and go on. The table walk
// exists but no access is ever translated.
#include <cstdio>

#include "cpu/core.h"
#include "cpu/fpu/fpu.h"

using namespace m68k;

namespace {

cpu_record& C = cpu_context;

// Bits 10-12 of w pick the register and bit 9 the direction: 0x4200 stores pmmu_tc to the operand,
// 0x4800 loads pmmu_srp from it.
void pmove(u32 w, int ea) {
    const u32 reg = (w >> 10) & 7;
    const bool to_operand = (w >> 9) & 1;
    switch (reg) {
    case 0:
        if (to_operand) {
            WRITE_EA_32(ea, C.pmmu_tc);
        } else {
            C.pmmu_tc = READ_EA_32(ea);
            // pmmu_enabled is a copy of bit 31 of pmmu_tc, so the two must change together.
            C.pmmu_enabled = C.pmmu_tc >> 31;
        }
        return;
    case 2:
        if (to_operand)
            WRITE_EA_64(ea, C.pmmu_srp);
        else
            C.pmmu_srp = READ_EA_64(ea);
        return;
    case 3:
        if (to_operand)
            WRITE_EA_64(ea, C.pmmu_crp);
        else
            C.pmmu_crp = READ_EA_64(ea);
        return;
    default:
        if (to_operand)
            std::fprintf(stderr, "680x0: PMOVE from unknown MMU register %x, PC %x\n", reg, C.pc);
        else
            std::fprintf(stderr, "680x0: PMOVE to unknown MMU register %x, PC %x\n", reg, C.pc);
        return;
    }
}

// Shifts that give 0 at 32 and beyond, where C++ leaves them undefined.
inline u32 shl(u32 v, u32 n) { return n >= 32 ? 0 : v << n; }
// level_index needs this for a level of width 0: it shifts right by 32 and must get index 0. With
// skip 4 and width 8, 0x12345678 gives 0x23.
inline u32 shr(u32 v, u32 n) { return n >= 32 ? 0 : v >> n; }

// Index of a table level: `width` bits of a after the `skip` bits above them.
inline u32 level_index(u32 a, u32 skip, u32 width) { return shr(shl(a, skip), 32 - width); }

// Page offset: the bits of a below the `used` bits of the walk.
inline u32 page_offset(u32 a, u32 used) { return used >= 32 ? 0 : a & (0xFFFFFFFFu >> used); }

// `address` still carries the low bits of the long it came from, the type included for short
// entries, so the walk masks it before use.
struct descriptor {
    u32 type;
    u32 address;
};

// Short (type 2) tables hold one long per entry, long (type 3) tables two.
descriptor read_descriptor(u32 table, u32 index, u32 size_type) {
    // The entry size is given by the type of the parent descriptor, not by the entry itself.
    // Callers have ruled out 0 and 1 by then, so anything but 2 is a long table.
    if (size_type == 2) {
        u32 d = cpu_read32(table + index * 4);
        return {d & 3, d};
    }
    u32 t = cpu_read32(table + index * 8);
    return {t & 3, cpu_read32(table + index * 8 + 4)};
}

}  // namespace

void pmmu_instruction() {
    if ((C.opcode & 0xFF80) == 0xF080) {
        std::fputs("680x0: unhandled PBcc\n", stderr);
        return;
    }
    const u32 w = fetch16();
    const int ea = static_cast<int>(C.opcode & 0x3F);
    // The order of these tests matters: the PFLUSH mask also matches the PLOAD and both PVALID
    // patterns, so those must come first.
    if ((w & 0xFDE0) == 0x2000)
        std::fputs("680x0: unhandled PLOAD\n", stderr);
    else if (w == 0x2800)
        std::fputs("680x0: unhandled PVALID1\n", stderr);
    else if ((w & 0xFFF8) == 0x2C00)
        std::fputs("680x0: unhandled PVALID2\n", stderr);
    else if ((w & 0xE200) == 0x2000)
        std::fprintf(stderr, "680x0: unhandled PFLUSH PC=%x\n", C.pc);
    else if (w == 0xA000)
        std::fputs("680x0: unhandled PFLUSHR\n", stderr);
    else if ((w & 0xE000) == 0x8000)
        std::fputs("680x0: unhandled PTEST\n", stderr);
    else {
        switch ((w >> 13) & 7) {
        case 0:
        case 2: pmove(w, ea); break;
        case 3:
            if ((w >> 9) & 1)
                WRITE_EA_32(ea, C.pmmu_sr);
            else
                C.pmmu_sr = static_cast<u16>(READ_EA_32(ea));
            break;
        default:
            std::fprintf(stderr, "680x0: unknown PMOVE mode %x (modes %04x) (PC %x)\n", (w >> 13) & 7, w, C.pc);
            break;
        }
    }
}

// Walks up to three levels, each index taken from the address bits just below the previous one.
// With is 0 and widths 8, 8 and 4, 0x12345678 uses entries 0x12, 0x34 and 5, and leaves offset
// 0x678.
u32 pmmu_translate(u32 a) {
    const u32 tc = C.pmmu_tc;
    const u32 is = (tc >> 16) & 15, tia = (tc >> 12) & 15, tib = (tc >> 8) & 15, tic = (tc >> 4) & 15;
    // pmmu_srp is used only when bit 25 of pmmu_tc is set and the processor is in supervisor
    // state; otherwise the walk starts from pmmu_crp.
    const u64 root = ((tc >> 25) & 1) && C.supervisor ? C.pmmu_srp : C.pmmu_crp;
    const u32 root_type = static_cast<u32>(root >> 32) & 3;
    if (root_type != 2 && root_type != 3) fpu_fatal("680x0 PMMU: Unhandled root mode\n");

    descriptor da = read_descriptor(static_cast<u32>(root) & ~3u, level_index(a, is, tia), root_type);
    // A type 1 entry ends the walk early and maps a larger block: the bits meant for the lower
    // levels become part of the offset, 0x345678 in the example above.
    if (da.type == 1) return page_offset(a, is + tia) + (da.address & ~0xFFu);
    if (da.type == 0) fpu_fatal("680x0 PMMU: Unhandled Table A mode %d (addr_in %08x)\n", 0, a);

    descriptor db = read_descriptor(da.address & ~0xFu, level_index(a, is + tia, tib), da.type);
    if (db.type == 1) return page_offset(a, is + tia + tib) + (db.address & ~0xFFu);
    if (db.type == 0) fpu_fatal("680x0 PMMU: Unhandled Table B mode %d (addr_in %08x PC %x)\n", 0, a, C.pc);

    descriptor dc = read_descriptor(db.address & ~0xFu, level_index(a, is + tia + tib, tic), db.type);
    // There is no fourth level, so the third entry has to be a page; a further table pointer ends
    // the process just as an invalid entry does.
    if (dc.type != 1)
        fpu_fatal("680x0 PMMU: Unhandled Table B mode %d (addr_in %08x PC %x)\n", static_cast<int>(db.type), a, C.pc);
    return page_offset(a, is + tia + tib + tic) + (dc.address & ~0xFFu);
}
