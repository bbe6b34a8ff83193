// Instruction decoding for the translator: the length of every 68EC020
// integer instruction, its control flow, and the operands of the forms
// that are translated to native code. Private to the translator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/byte_order.h"
#include "cpu/core.h"

namespace zkt {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

// Program ROM as the translator sees it: 2 MB, big-endian.
struct Rom {
    const u8* bytes = nullptr;
    u32 size = 0;
    bool has(u32 a, u32 n) const { return a + n <= size && a + n >= a; }
    u32 word(u32 a) const { return has(a, 2) ? be16(bytes + a) : 0; }
    u32 lng(u32 a) const { return word(a) << 16 | word(a + 2); }
};

// The interpreter's addressing modes; (A7)+ and -(A7) stay postinc and
// predec with register 7, the emitter gives them their byte step.
using Mode = m68k::M;

struct Ea {
    bool present = false;  // the instruction has this operand
    Mode mode = Mode::dn;
    int reg = 0;
    u32 value = 0;   // displacement, absolute address or immediate
    u32 ext_pc = 0;  // address of the first extension word (base of PC modes)
    int xreg = 0;    // brief index: register 0-15, long or word, scale shift
    bool xlong = false;
    int scale = 0;
    bool full = false;   // 68020 full extension format:
    u32 ext = 0;         //   its extension word,
    u32 bd = 0, od = 0;  //   base and outer displacements
    int bytes = 0;       // extension bytes
};

// What the translator does with an instruction: interp, then the native
// forms, each with its row in forms.h in this order, then the end marker.
enum class Op {
    interp,  // handed to dispatch_step
    move,
    movea,
    moveq,
    add,
    sub,
    cmp,
    and_,
    or_,
    eor,  // <ea>,Dn or Dn,<ea> (to_mem)
    adda,
    suba,
    cmpa,
    addi,
    subi,
    cmpi,
    andi,
    ori,
    eori,
    addq,
    subq,
    tst,
    clr,
    neg,
    not_,
    lea,
    pea,
    exg,
    swap,
    ext_w,
    ext_l,
    extb_l,
    nop,
    mulu,
    muls,
    scc,
    btst,
    bchg,
    bclr,
    bset,
    movem_to_mem,
    movem_to_regs,
    link,
    unlk,
    cmpm,
    shift,      // ASL/LSL/ASR/LSR/ROL/ROR #n,Dn (n in `src`, operation in `kind`)
    shift_mem,  // the same by one on a memory word
    bcc,
    bra,
    bsr,
    dbcc,
    jmp,
    jsr,
    rts,
    end,  // no form: forms.h holds a row for every Op before it
};

// Control flow of an instruction as far as code discovery is concerned;
// an instruction handed to the interpreter has `next`, and its `Step`
// says whether anything runs on after it.
enum class Flow {
    next,           // falls through to pc + len
    branch,         // conditional: target or next
    jump,           // constant target, no fall-through
    call,           // constant target; the return address is code
    computed_jump,  // target known only at run time
    computed_call,
    ret,  // RTS
};

// How an instruction reaches the interpreter (dispatch_step).
enum class Step {
    none,         // it does not: translated code carries it out
    inline_step,  // translated code goes on where the step returns the next PC
    tail_step,    // the page returns the step's result; execution goes on at the next PC, an entry
    tail_end,     // the same, and nothing of the page runs after it
};
constexpr bool is_tail(Step s) { return s == Step::tail_step || s == Step::tail_end; }
// "inline" or "tail", as the manifests name the two forms.
const char* step_form(Step s);
// The form a manifest names; none for any other text.
std::optional<Step> step_of_form(const std::string& form);

// Why an instruction is left to the interpreter (`native` when it is not).
enum class Rule {
    native,
    unknown_encoding,  // refused by the interpreter, or past the end of the ROM
    reads_x,           // ADDX, SUBX, NEGX, ROXL, ROXR, ABCD, SBCD, NBCD
    division,          // DIVU, DIVS, whatever the divisor
    system,            // status register, RTE, RTR, STOP, TRAP forms, CHK, privileged
    no_native_form,    // any other instruction the translation does not carry out
    operand_mode,      // a native form, but not with this operand mode or size
    listed,            // a native form the manifest leaves to the interpreter
};
const char* rule_text(Rule r);

struct Insn {
    u32 pc = 0;
    u32 len = 0;  // 0: unknown encoding
    u32 word = 0;
    Op form = Op::interp;  // what the instruction is, as a native form (interp: none)
    Op op = Op::interp;    // what the translation does with it (`decide`)
    Rule rule = Rule::native;
    Flow flow = Flow::next;
    int size = 0;         // 1, 2, 4
    int cc = 0;           // condition of Bcc/DBcc
    int rx = 0;           // register field (bits 9-11) or the register of the form
    int ry = 0;           // register field (bits 0-2)
    bool to_mem = false;  // Dn,<ea> forms
    Ea src, dst;
    u32 target = 0;          // constant target of a branch, jump or call
    u32 list = 0;            // MOVEM register list; LINK displacement
    int kind = 0;            // shift or rotate operation (m68k::shifts::op)
    Step step = Step::none;  // set by `decide` or `hand_over`
};

// Whether translated code runs on from the instruction into the next one.
inline bool runs_on_to_next(const Insn& in) { return in.flow == Flow::next && in.len != 0 && !is_tail(in.step); }

// What the interpreter's tables say of an instruction word: whether its
// handler refuses it (illegal, line A/F, coprocessor), and whether the
// board ends a block after it (interpreter.cpp).
bool illegal_word(u32 word);
bool block_end_word(u32 word);

// Decodes the instruction at pc: its form, operands and flow as encoded;
// words the interpreter refuses stop the code.
Insn decode_form(const Rom& rom, u32 pc);
// Decides whether translated code carries it out or hands it to
// dispatch_step, and in which form; records the rule.
void decide(Insn& in);
// Both steps.
Insn decode(const Rom& rom, u32 pc);
// Leaves the instruction to the interpreter: in tail form where `form`
// asks for it or, without a form, where the board ends a block after it;
// ending the code where it never returns to the next instruction, whatever
// the form. A native instruction's rule becomes `listed`.
void hand_over(Insn& in, std::optional<Step> form);
// Short name of the instruction ("ROXL", "DIVU.W", "MOVE to SR", ...).
std::string name_of(const Insn& in);

// Short text of the instruction for comments in the generated code.
std::string describe(const Insn& in);

}  // namespace zkt
