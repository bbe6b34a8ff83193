// The per-instruction sweep program: every natively translated form, taken
// from the translator's rows, in its sizes and in each sample operand mode
// its row accepts, one site after another, each followed by a BRA to the
// next so that a spent budget ends the page function there. A site that
// needs a known operand sets it in the same stretch; a transfer lands in
// its own site. A row without sites here stops the build.
//
//   tr_sweep_program <out.s>
//
// A0-A3 point into RAM and are set again every few sites; A7 stays on the
// stack; the data registers carry whatever the sites before left.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/translator/forms.h"

namespace {

using m68k::M;
using m68k::mode_set;
using zkt::Form;
using zkt::Op;
namespace ea = m68k::ea;

std::vector<std::string> sites;
void site(const std::string& s) { sites.push_back(s); }

// Sample operands, one or more per mode.
struct Operand {
    const char* text;
    M mode;
};
const Operand operands[] = {{"%d1", M::dn},
                            {"(%a0)", M::ind},
                            {"(%a1)+", M::postinc},
                            {"-(%a2)", M::predec},
                            {"6(%a3)", M::disp},
                            {"(3,%a0,%d2.w*2)", M::index},
                            {"(0x400840).l", M::absl},
                            {"(0x8040).w", M::absw},
                            {"(0x1234,%a0,%d2.w*2)", M::index},
                            {"([8,%a0],%d2.w*2,4)", M::index},
                            {"([8,%a0,%d2.w*2],4)", M::index},
                            {"(0x400800,%d2.w*2)", M::index},
                            {"#0x7F", M::imm},
                            {"#0x80", M::imm},
                            {"#0", M::imm},
                            {"(table,%pc)", M::pcdisp},
                            {"(table,%pc,%d2.w)", M::pcindex},
                            {"%a1", M::an}};

const char* const size_names[] = {"b", "w", "l"};
const int size_bytes[] = {1, 2, 4};
const char* const conds[] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                             "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};
const char* const shifts[] = {"asl", "lsl", "asr", "lsr", "rol", "ror"};

bool in(mode_set set, int size, M mode) { return (ea::for_size(set, size) >> int(mode)) & 1; }

// Every sample operand of `set` at `size` (0: unsized), within `limit`
// where the assembler knows fewer encodings than the row carries out.
template <class F>
void each(mode_set set, int size, F&& f, mode_set limit = ea::all) {
    for (const Operand& o : operands)
        if (in(set & limit, size, o.mode)) f(std::string(o.text));
}

// Each size of `sizes` ("bwl", "wl", ...) with its suffix and byte count.
template <class F>
void each_size(const char* sizes, F&& f) {
    for (int k = 0; k < 3; ++k)
        if (std::string(sizes).find(size_names[k]) != std::string::npos) f(std::string(size_names[k]), size_bytes[k]);
}

// The sites of one row; false for a row this sweep does not know.
bool sites_of(const Form& r) {
    const std::string m = r.mnemonic ? r.mnemonic : "";
    std::string low;
    for (char c : m) low += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    switch (r.op) {
    case Op::move:
        each_size("bwl", [&](const std::string& z, int n) {
            each(r.dst, n, [&](const std::string& d) {
                each(r.src, n, [&](const std::string& s) { site("move." + z + " " + s + "," + d); });
            });
            site("move." + z + " %d3,(0x440010).l");  // a bus write
            site("move." + z + " (0x4A0000).l,%d3");  // a bus read
        });
        return true;
    case Op::movea:
    case Op::adda:
    case Op::suba:
    case Op::cmpa:
        each_size("wl", [&](const std::string& z, int n) {
            each(r.src, n, [&](const std::string& s) { site(low + "." + z + " " + s + ",%a4"); });
            if (r.op == Op::cmpa) site("cmpa." + z + " %a2,%a4");
        });
        return true;
    case Op::moveq:
        for (int k = 0; k < 7; ++k) site("moveq #" + std::to_string(k * 37 - 100) + ",%d" + std::to_string(k));
        return true;
    case Op::add:
    case Op::sub:
    case Op::cmp:
    case Op::and_:
    case Op::or_:
        each_size("bwl", [&](const std::string& z, int n) {
            each(r.src, n, [&](const std::string& s) { site(low + "." + z + " " + s + ",%d4"); });
            if (r.op != Op::cmp) each(r.dst, n, [&](const std::string& d) { site(low + "." + z + " %d5," + d); });
        });
        return true;
    case Op::eor:
        each_size("bwl", [&](const std::string& z, int n) {
            each(r.dst, n, [&](const std::string& d) { site("eor." + z + " %d5," + d); });
        });
        return true;
    case Op::addi:
    case Op::subi:
    case Op::cmpi:
    case Op::andi:
    case Op::ori:
    case Op::eori:
        each_size("bwl", [&](const std::string& z, int n) {
            each(r.dst, n, [&](const std::string& d) { site(low + "." + z + " #0x81," + d); });
        });
        return true;
    case Op::addq:
    case Op::subq:
        each_size("bwl", [&](const std::string& z, int n) {
            each(r.dst, n, [&](const std::string& d) { site(low + "." + z + " #1," + d); });
            site(low + "." + z + " #8,%d6");
        });
        return true;
    case Op::tst:
        each_size("bwl", [&](const std::string& z, int n) {
            each(r.src, n, [&](const std::string& s) { site("tst." + z + " " + s); });
        });
        return true;
    case Op::clr:
    case Op::neg:
    case Op::not_:
        each_size("bwl", [&](const std::string& z, int n) {
            each(r.dst, n, [&](const std::string& d) { site(low + "." + z + " " + d); });
        });
        return true;
    case Op::lea: each(r.src, 4, [&](const std::string& s) { site("lea " + s + ",%a4"); }); return true;
    case Op::pea: each(r.src, 4, [&](const std::string& s) { site("pea " + s + "\n    addq.l #4,%sp"); }); return true;
    case Op::exg:
        for (int k = 0; k < 7; ++k) site("exg %d" + std::to_string(k) + ",%a4");
        site("exg %d1,%d2");
        site("exg %a1,%a4");
        return true;
    case Op::swap:
    case Op::ext_w:
    case Op::ext_l:
    case Op::extb_l:
        for (int k = 0; k < 7; ++k) site(low + " %d" + std::to_string(k));
        return true;
    case Op::nop: site("nop"); return true;
    case Op::mulu:
    case Op::muls:
        each(r.src, 2, [&](const std::string& s) { site(low + " " + s + (r.op == Op::mulu ? ",%d4" : ",%d5")); });
        return true;
    case Op::scc:
        for (const char* c : conds) each(r.dst, 1, [&](const std::string& d) { site("s" + std::string(c) + " " + d); });
        return true;
    case Op::btst:
    case Op::bchg:
    case Op::bclr:
    case Op::bset: {
        // Only BTST reads a PC-relative operand; none takes an immediate
        // but with a bit number from a register.
        const mode_set limit = r.op == Op::btst ? ea::all : ea::alterable;
        each(
            r.dst_after_imm, 1, [&](const std::string& d) { site(low + " #3," + d); }, limit);
        each(
            r.dst, 1, [&](const std::string& d) { site(low + " %d2," + d); }, limit & ~m68k::modes_of<M::imm>);
        return true;
    }
    case Op::movem_to_mem:
    case Op::movem_to_regs:
        each_size("wl", [&](const std::string& z, int) {
            if (r.op == Op::movem_to_mem) {
                site("movem." + z + " %d0-%d3/%a1,-(%sp)");
                site("movem." + z + " %d1/%d5,(0x400900).l");
            } else {
                site("movem." + z + " (%sp)+,%d0-%d3/%a1");
                site("movem." + z + " 4(%a0),%d6/%a4");
                site("movem." + z + " (%a1)+,%d6");
            }
        });
        return true;
    case Op::link:
        site("link %a6,#-8\n    unlk %a6");
        site("link.l %a5,#-65540\n    unlk %a5");
        site("link %sp,#0\n    unlk %sp\n    addq.l #4,%sp");  // A7 as the frame pointer
        return true;
    case Op::unlk: site("movea.l %sp,%a6\n    subq.l #4,%a6\n    move.l %a6,-(%sp)\n    unlk %a6"); return true;
    case Op::cmpm:
        each_size("bwl", [&](const std::string& z, int) {
            site("cmpm." + z + " (%a0)+,(%a1)+");
            site("cmpm." + z + " (%a2)+,(%a2)+");
        });
        return true;
    case Op::shift: {
        // By every fixed count, with operands at the sign and carry
        // boundaries of each size and bits above the operand to keep.
        const unsigned boundaries[3][8] = {
            {0x12345680, 0x1234567F, 0x12345601, 0xABCDEFFF, 0x12345640, 0x123456C0, 0x00000000, 0xFFFFFF81},
            {0x12348000, 0x12347FFF, 0x12340001, 0xABCDFFFF, 0x12344000, 0x1234C000, 0xFFFF0000, 0x00008181},
            {0x80000000, 0x7FFFFFFF, 0x00000001, 0xFFFFFFFF, 0x40000000, 0xC0000000, 0x00000000, 0x81818181}};
        for (const char* op : shifts)
            for (int z = 0; z < 3; ++z)
                for (int n = 1; n <= 8; ++n) {
                    for (int k : {n - 1, (n + 2) % 8}) {
                        char v[16];
                        std::snprintf(v, sizeof v, "0x%X", boundaries[z][k]);
                        site(std::string("move.l #") + v + ",%d3\n    " + op + "." + size_names[z] + " #" +
                             std::to_string(n) + ",%d3");
                    }
                    site(std::string(op) + "." + size_names[z] + " #" + std::to_string(n) + ",%d" +
                         std::to_string(n % 7));
                }
        return true;
    }
    case Op::shift_mem:
        // In every mode, also on boundary words.
        for (const char* op : shifts) {
            each(r.dst, 2, [&](const std::string& d) { site(std::string(op) + ".w " + d); });
            for (const char* v : {"0x8000", "0x7FFF", "0x4000", "0xC000", "0x0001", "0xFFFF"})
                site(std::string("move.w #") + v + ",(%a0)\n    " + op + ".w (%a0)");
        }
        return true;
    case Op::bcc:
        // Taken and not over one instruction, as a branch over one register
        // instruction, and to the next instruction.
        for (int c = 2; c < 16; ++c) {
            const std::string b = std::string("b") + conds[c];
            site(b + ".s 1f\n    move.l %d7,(0x400F04).l\n1:");
            site(b + ".s 1f\n    addq.l #1,%d6\n1:");
            site(b + ".w 1f\n1:");
        }
        return true;
    case Op::bra:
        site("bra.s 1f\n    move.l %d7,(0x400F04).l\n1:");
        site("bra.l 1f\n    move.l %d7,(0x400F04).l\n1:");
        return true;
    case Op::bsr:
        site("bsr.s 1f\n    bra.s 2f\n1:\n    rts\n2:");
        site("bsr.w 1f\n    bra.s 2f\n1:\n    rts\n2:");
        return true;
    case Op::dbcc:
        // Looping until the count expires or the condition holds.
        for (const char* c : conds) site("moveq #2,%d6\n1:\n    db" + std::string(c) + " %d6,1b");
        return true;
    case Op::jmp:
    case Op::jsr: {
        // The target is the site's own next instruction, by every control
        // mode; a call's return address is dropped there. A BNE that never
        // branches makes the target known as code to the translation, which
        // a computed jump alone would not.
        const std::string after = r.op == Op::jsr ? "\n1:\n    addq.l #4,%sp" : "\n1:";
        for (const std::string& t :
             {std::string("(1f).l"), std::string("(1f,%pc)"), std::string("(%a4)"), std::string("6(%a4)"),
              std::string("(0,%a4,%d7.w)"), std::string("(1f,%pc,%d7.w)"), std::string("([0x400F00])")}) {
            std::string set = t == "6(%a4)" ? "lea (1f-6).l,%a4\n    " : "lea (1f).l,%a4\n    ";
            set += "move.l %a4,(0x400F00).l\n    moveq #0,%d7\n    bne.s 1f\n    ";
            site(set + low + " " + t + after);
        }
        return true;
    }
    case Op::rts: site("pea (1f).l\n    rts\n1:"); return true;
    default: return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    for (const Form& r : zkt::forms)
        if (!sites_of(r)) {
            std::fprintf(stderr, "tr_sweep_program: no sites for the native form %d (%s)\n", int(r.op),
                         r.mnemonic ? r.mnemonic : "a shift");
            return 1;
        }

    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) return 1;
    std::fprintf(f, "| Generated by tr_sweep_program.\n    .org 0\n    .long 0x0041FFF0\n    .long start\n");
    std::fprintf(f, "    .org 0x100\n    .long sweep\n    .org 0x400\nstart:\n    bra.s start\n");
    std::fprintf(f, "table:\n    .short 0x8001, 0x7FFF, 0x0000, 0xFFFF, 0x1234, 0x8000, 0x00FF, 0xFF00\n");
    std::fprintf(f, "sweep:\n");
    for (size_t i = 0; i < sites.size(); ++i) {
        if (i % 6 == 0)
            std::fprintf(
                f,
                "    lea (0x400800).l,%%a0\n    bra.w s%zu_\ns%zu_:\n    lea (0x400A00).l,%%a1\n    bra.w s%zua\n"
                "s%zua:\n    lea (0x400C00).l,%%a2\n    bra.w s%zub\ns%zub:\n    lea (0x400E00).l,%%a3\n    bra.w "
                "s%zu\n",
                i, i, i, i, i, i, i);
        std::fprintf(f, "s%zu:\n    %s\n    bra.w s%zu\n", i, sites[i].c_str(), i + 1);
    }
    std::fprintf(f, "s%zu:\n    rts\n", sites.size());
    return std::fclose(f) == 0 ? 0 : 1;
}
