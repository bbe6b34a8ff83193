// The machine state a page function keeps in locals: the registers, the
// five flag words and the cycle count, copied from the live context when
// the function starts and after every call, and written back before every
// call and return. Being a local whose address never escapes, the host
// compiler keeps it in registers and drops flag words that a later
// instruction replaces before anything could see them. Included by every
// generated code unit.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/page_runtime.h"
#include "cpu/ops/arith.h"
#include "cpu/ops/bits_common.h"
#include "cpu/ops/frame.h"
#include "cpu/ops/shift.h"

namespace {

struct machine {
    std::uint32_t cpu_regs[16];
    std::uint32_t flag_x, flag_n, flag_not_z, flag_v, flag_c;
    std::int64_t cycles;
    // Instructions run since the call's entry, or PAGE_STEPS_RESTARTED and
    // those since its latest block end: what the dispatcher's runaway count
    // takes from a result without PC_CHECKPOINT.
    std::uint32_t straight = 0;

    [[gnu::always_inline]] void load() {
        std::memcpy(cpu_regs, cpu_context.cpu_regs, sizeof cpu_regs);
        flag_x = cpu_context.flag_x;
        flag_n = cpu_context.flag_n;
        flag_not_z = cpu_context.flag_not_z;
        flag_v = cpu_context.flag_v;
        flag_c = cpu_context.flag_c;
        cycles = main_cycles;
    }
    [[gnu::always_inline]] void store() const {
        std::memcpy(cpu_context.cpu_regs, cpu_regs, sizeof cpu_regs);
        cpu_context.flag_x = flag_x;
        cpu_context.flag_n = flag_n;
        cpu_context.flag_not_z = flag_not_z;
        cpu_context.flag_v = flag_v;
        cpu_context.flag_c = flag_c;
        main_cycles = cycles;
    }
    // A result handed back to the dispatcher, with the state written first.
    [[gnu::always_inline]] std::uint32_t leave(std::uint32_t result) const {
        store();
        return counted(result);
    }
    // The straight count goes with a result only where the dispatcher takes
    // it: without PC_CHECKPOINT. A constant result needs no test, nor a count
    // kept in a loop that only leaves with a checkpoint.
    [[gnu::always_inline]] std::uint32_t counted(std::uint32_t result) const {
        if (!(result & PC_CHECKPOINT)) page_steps = straight;
        return result;
    }
    // dispatch_step sees and changes the live state.
    [[gnu::always_inline]] std::uint32_t step(std::uint32_t pc) {
        store();
        const std::uint32_t r = dispatch_step(pc, 0);
        load();
        return r;
    }
    // The step whose result the page returns as it comes.
    [[gnu::always_inline]] std::uint32_t tail(std::uint32_t pc) const {
        store();
        return counted(dispatch_step(pc, 0));
    }
    // A block end after which the code goes on natively: the dispatcher
    // would have seen a checkpoint here.
    [[gnu::always_inline]] void restart_count() { straight = PAGE_STEPS_RESTARTED; }

    // This state where `keep`, else the state `s`, chosen without a branch:
    // a short forward branch goes whichever way the data says, which the
    // host cannot foresee. Fields the two share cost nothing.
    [[gnu::always_inline]] void keep_or_take(bool keep, const machine& s) {
        const std::uint32_t k = -std::uint32_t(keep);
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) cpu_regs[i] = (cpu_regs[i] & k) | (s.cpu_regs[i] & ~k);
        flag_x = (flag_x & k) | (s.flag_x & ~k);
        flag_n = (flag_n & k) | (s.flag_n & ~k);
        flag_not_z = (flag_not_z & k) | (s.flag_not_z & ~k);
        flag_v = (flag_v & k) | (s.flag_v & ~k);
        flag_c = (flag_c & k) | (s.flag_c & ~k);
        const std::int64_t k64 = -std::int64_t(keep);
        cycles = (cycles & k64) | (s.cycles & ~k64);
    }

    std::uint32_t& D(int n) { return cpu_regs[n]; }
    std::uint32_t& A(int n) { return cpu_regs[8 + n]; }

    // The interpreter's own definitions, on these locals.
    template <int S>
    void set_dn(std::uint32_t n, std::uint32_t v) {
        m68k::set_dn<S>(*this, n, v);
    }
    template <int S>
    void set_flags_logic(std::uint32_t r) {
        m68k::set_flags_logic<S>(*this, r);
    }
    template <int cc>
    std::uint32_t scc_byte() const {
        return m68k::scc_byte<cc>(*this);
    }
    template <int S>
    std::uint32_t not_flags(std::uint32_t v) {
        return m68k::not_flags<S>(*this, v);
    }
    std::uint32_t swap_flags(std::uint32_t d) { return m68k::swap_flags(*this, d); }
    std::uint32_t ext_w_flags(std::uint32_t d) { return m68k::ext_w_flags(*this, d); }
    std::uint32_t ext_l_flags(std::uint32_t d) { return m68k::ext_l_flags(*this, d); }
    std::uint32_t extb_l_flags(std::uint32_t d) { return m68k::extb_l_flags(*this, d); }
    template <int cc>
    bool cond() const {
        return m68k::cond<cc>(*this);
    }
    template <int S, bool extend>
    std::uint32_t add_flags(std::uint32_t s, std::uint32_t d, std::uint32_t x) {
        return m68k::arith::add_flags<S, extend>(*this, s, d, x);
    }
    template <int S, bool extend>
    std::uint32_t sub_flags(std::uint32_t s, std::uint32_t d, std::uint32_t x) {
        return m68k::arith::sub_flags<S, extend>(*this, s, d, x);
    }
    template <int S>
    void cmp_flags(std::uint32_t s, std::uint32_t d) {
        m68k::arith::cmp_flags<S>(*this, s, d);
    }
    template <int S, bool extend>
    std::uint32_t neg_flags(std::uint32_t s, std::uint32_t x) {
        return m68k::arith::neg_flags<S, extend>(*this, s, x);
    }
    template <bool is_signed>
    std::uint32_t mul_w_flags(std::uint32_t d, std::uint32_t s) {
        return m68k::arith::mul_w_flags<is_signed>(*this, d, s);
    }
    template <int Op, int width>
    std::uint32_t bit_flags(std::uint32_t v, std::uint32_t num) {
        return m68k::bits::bit_flags<Op, width>(*this, v, num);
    }
    template <int Op, int S>
    std::uint32_t by_count(std::uint32_t v, std::uint32_t n) {
        return m68k::shifts::by_count<Op, S>(*this, v, n);
    }
};

}  // namespace
