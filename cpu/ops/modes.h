// The effective-address categories that decide which modes an instruction
// accepts, as the families register their handlers.
#pragma once

#include <utility>

#include "cpu/core.h"

namespace m68k {

// A set of modes, one bit per M.
using mode_set = u32;

template <M... ms>
constexpr mode_set modes_of = ((1u << static_cast<int>(ms)) | ... | 0u);

namespace ea {

constexpr mode_set all = modes_of<M::dn, M::an, M::ind, M::postinc, M::predec, M::disp, M::index, M::absw, M::absl,
                                  M::pcdisp, M::pcindex, M::imm>;
constexpr mode_set data = all & ~modes_of<M::an>;
constexpr mode_set memory = data & ~modes_of<M::dn>;
constexpr mode_set control = memory & ~modes_of<M::postinc, M::predec, M::imm>;
constexpr mode_set alterable = all & ~modes_of<M::pcdisp, M::pcindex, M::imm>;
constexpr mode_set data_alterable = data & alterable;
constexpr mode_set memory_alterable = memory & alterable;
constexpr mode_set control_alterable = control & alterable;

// Combinations single instructions accept.
constexpr mode_set dn_or_control = modes_of<M::dn> | control;                              // BFTST, BFEXTU, ...
constexpr mode_set dn_or_control_alterable = modes_of<M::dn> | control_alterable;          // BFCHG, BFINS, ...
constexpr mode_set control_or_postinc = control | modes_of<M::postinc>;                    // MOVEM <ea>,list
constexpr mode_set control_alterable_or_predec = control_alterable | modes_of<M::predec>;  // MOVEM list,<ea>

// A byte access through (A7)+ or -(A7) moves the stack pointer by 2, so
// those forms have modes of their own; a set naming (An)+ or -(An) takes
// them along.
constexpr mode_set with_a7_byte(mode_set s) {
    if (s & modes_of<M::postinc>) s |= modes_of<M::postinc7>;
    if (s & modes_of<M::predec>) s |= modes_of<M::predec7>;
    return s;
}

// The modes of a set an operand of `size` bytes takes: a byte operand has
// no An form and has the A7 byte forms.
constexpr mode_set for_size(mode_set s, int size) { return size == 1 ? with_a7_byte(s & ~modes_of<M::an>) : s; }

}  // namespace ea

template <mode_set set, class F, int... ms>
inline void each_mode_in_impl(F&& fn, std::integer_sequence<int, ms...>) {
    (
        [&] {
            if constexpr ((set >> ms) & 1) fn(std::integral_constant<M, static_cast<M>(ms)>{});
        }(),
        ...);
}

// Calls fn(std::integral_constant<M, m>) for each mode of the set, in the
// order of M.
template <mode_set set, class F>
inline void each_mode_in(F&& fn) {
    static_assert(set < (1u << (static_cast<int>(M::predec7) + 1)), "not a set of modes");
    each_mode_in_impl<set>(fn, std::make_integer_sequence<int, static_cast<int>(M::predec7) + 1>{});
}

}  // namespace m68k
