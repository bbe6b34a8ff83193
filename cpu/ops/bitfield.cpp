// Bit-field instructions (68020 group): BFTST, BFEXTU, BFCHG, BFEXTS, BFCLR,
// BFFFO, BFSET, BFINS on a data register or on memory. A field is 1-32 bits
// counted from the most significant bit; in memory it may start at a
// negative offset from the effective address and span five bytes.
#include <bit>

#include "cpu/ops/bits_common.h"
#include "cpu/ops/modes.h"

using namespace m68k;
using namespace m68k::bits;

namespace {

// Order of bits 10-8 of the instruction word.
enum bf : int { bftst, bfextu, bfchg, bfexts, bfclr, bfffo, bfset, bfins };

constexpr bool bf_writes(int op) { return op == bfchg || op == bfclr || op == bfset || op == bfins; }

// Field operands from the extension word.
struct field_desc {
    u32 ext;
    u32 offset;  // unreduced: the register value or the immediate 0-31
    u32 width;   // 1-32
};

inline field_desc decode_field(u32 ext) {
    field_desc f;
    f.ext = ext;
    f.offset = (ext & 0x800) ? D(ext >> 6) : (ext >> 6) & 31;
    u32 w = (ext & 0x20) ? D(ext) : ext;
    f.width = ((w - 1) & 31) + 1;
    return f;
}

// Top w bits of a 32-bit word.
inline u32 top_mask(u32 w) { return 0xFFFFFFFFu << (32 - w); }

// Flags from the left-aligned field value (bits beyond the field are 0).
inline void set_field_flags(u32 left) {
    cpu_context.flag_n = left >> 24;
    cpu_context.flag_not_z = left;
    cpu_context.flag_v = 0;
    cpu_context.flag_c = 0;
}

// The left-aligned field moved right: zero-filled, sign-filled for BFEXTS.
// The extracting forms take their Z word from it.
template <int Op>
inline u32 extracted(u32 left, u32 w) {
    if constexpr (Op == bfexts)
        return static_cast<u32>(static_cast<i32>(left) >> (32 - w));
    else
        return left >> (32 - w);
}

// Result register of BFEXTU, BFEXTS, BFFFO from the left-aligned field;
// BFFFO counts from `offset` (reduced to 0-31 for a register operand).
template <int Op>
inline void store_result(const field_desc& f, u32 offset, u32 left) {
    const u32 dn = (f.ext >> 12) & 7;
    if constexpr (Op == bfextu || Op == bfexts) {
        D(dn) = extracted<Op>(left, f.width);
    } else if constexpr (Op == bfffo) {
        // Leading zeros inside the field; a zero field gives its width.
        u32 lead = left ? static_cast<u32>(std::countl_zero(left)) : f.width;
        D(dn) = offset + lead;
    }
}

// The changed field, left-aligned, from the old one (also left-aligned).
template <int Op>
inline u32 new_field(const field_desc& f, u32 old) {
    const u32 m = top_mask(f.width);
    if constexpr (Op == bfchg)
        return old ^ m;
    else if constexpr (Op == bfclr)
        return 0;
    else if constexpr (Op == bfset)
        return m;
    else
        return (D(f.ext >> 12) << (32 - f.width)) & m;
}

// Register forms keep the words the instruction's own arithmetic gives:
// the test forms take Z from Dn AND the field mask and N from Dn << o, the
// extracting forms N from the rotated register and Z from the result.
template <int Op>
inline void set_register_field_flags(u32 d, u32 o, u32 rot, u32 left, u32 mask_in_place, u32 width) {
    if constexpr (Op == bfextu || Op == bfexts || Op == bfffo) {
        cpu_context.flag_n = rot >> 24;
        cpu_context.flag_not_z = extracted<Op>(left, width);
    } else {
        cpu_context.flag_n = (d << o) >> 24;
        cpu_context.flag_not_z = d & mask_in_place;
    }
    cpu_context.flag_v = 0;
    cpu_context.flag_c = 0;
}

template <int Op>
void field_dn(const field_desc& f) {
    u32& d = D(reg_lo());
    const u32 o = f.offset & 31;
    const u32 m = top_mask(f.width);
    const u32 rot = std::rotl(d, static_cast<int>(o));
    const u32 left = rot & m;
    if constexpr (Op == bfins) {
        u32 ins = new_field<Op>(f, left);
        set_field_flags(ins);
        d = std::rotr(ins, static_cast<int>(o)) | (d & ~std::rotr(m, static_cast<int>(o)));
    } else {
        set_register_field_flags<Op>(d, o, rot, left, std::rotr(m, static_cast<int>(o)), f.width);
        store_result<Op>(f, o, left);
        if constexpr (bf_writes(Op))
            d = std::rotr(new_field<Op>(f, left), static_cast<int>(o)) | (d & ~std::rotr(m, static_cast<int>(o)));
    }
}

template <int Op>
void field_mem(const field_desc& f, u32 ea) {
    // Byte address and bit offset, rounding towards minus infinity.
    const i32 off = static_cast<i32>(f.offset);
    const u32 a = ea + static_cast<u32>(off >> 3);
    const u32 bo = static_cast<u32>(off) & 7;
    const u32 w = f.width;
    const u32 m = top_mask(w);

    if constexpr (!bf_writes(Op)) {
        // Always one long, and the fifth byte only when the field reaches it.
        u32 v = rd32(a) << bo;
        if (bo + w > 32) v |= (rd8(a + 4) << bo) >> 8;
        const u32 left = v & m;
        set_field_flags(left);
        // The extracting forms go on as for a register, with the field as the
        // rotated value: Z from the moved field.
        if constexpr (Op != bftst) cpu_context.flag_not_z = extracted<Op>(left, w);
        store_result<Op>(f, f.offset, left);
    } else {
        // Only the bytes the field touches, in the widths of the table.
        const u32 nbytes = (bo + w + 7) / 8;
        u64 raw = 0;  // the bytes read, left-aligned in 40 bits
        switch (nbytes) {
        case 1: raw = u64{rd8(a)} << 32; break;
        case 2: raw = u64{rd16(a)} << 24; break;
        case 3: raw = (u64{rd16(a)} << 24) | (u64{rd8(a + 2)} << 16); break;
        case 4: raw = u64{rd32(a)} << 8; break;
        default: raw = (u64{rd32(a)} << 8) | rd8(a + 4); break;
        }
        const u32 pos = 40 - bo - w;  // bit position of the field's end
        const u64 fmask = u64{m >> (32 - w)} << pos;
        const u32 old = static_cast<u32>((raw & fmask) >> pos) << (32 - w);
        u32 nf;
        if constexpr (Op == bfins) {
            nf = new_field<Op>(f, old);
            set_field_flags(nf);
        } else {
            set_field_flags(old);
            nf = new_field<Op>(f, old);
        }
        raw = (raw & ~fmask) | ((u64{nf >> (32 - w)} << pos) & fmask);
        switch (nbytes) {
        case 1: wr8(a, static_cast<u32>(raw >> 32)); break;
        case 2: wr16(a, static_cast<u32>(raw >> 24)); break;
        case 3:
            wr16(a, static_cast<u32>(raw >> 24));
            wr8(a + 2, static_cast<u32>(raw >> 16));
            break;
        case 4: wr32(a, static_cast<u32>(raw >> 8)); break;
        default:
            wr32(a, static_cast<u32>(raw >> 8));
            wr8(a + 4, static_cast<u32>(raw));
            break;
        }
    }
}

template <int Op, M m>
void bitfield() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    // The extension word precedes the effective address's words.
    const u32 ext = fetch16();
    if constexpr (m == M::dn) {
        field_dn<Op>(decode_field(ext));
    } else {
        u32 ea = ea_address<m, 1>(reg_lo());
        field_mem<Op>(decode_field(ext), ea);
    }
}

}  // namespace

void m68k::add_bitfield_entries(table_builder& b) {
    // Bases in the 68020 class (Dn, memory); the 68000 and 68010 columns are 0.
    static constexpr int dn_base[] = {6, 8, 12, 8, 12, 18, 12, 10};
    static constexpr int mem_base[] = {13, 15, 20, 15, 20, 28, 20, 17};

    each_int<bftst, bfextu, bfchg, bfexts, bfclr, bfffo, bfset, bfins>([&](auto opc) {
        constexpr int Op = decltype(opc)::value;
        auto one = [&](auto mc) {
            constexpr M m = decltype(mc)::value;
            const int base = m == M::dn ? dn_base[Op] : mem_base[Op] + ea_addon(m, 1)[2];
            b.add(&bitfield<Op, m>, ea_mask(m, false), 0xE8C0 | (static_cast<u32>(Op) << 8) | ea_field(m),
                  cyc2(0, base));
        };
        each_mode_in<bf_writes(Op) ? ea::dn_or_control_alterable : ea::dn_or_control>(one);
    });
}
