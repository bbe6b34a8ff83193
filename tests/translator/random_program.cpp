// Seeded random 68EC020 test programs (GNU assembler text) over the forms
// the translator handles natively, mixed with interpreted ones: register
// and memory operands in every common mode, forward branches, DBcc loops,
// calls within and across pages, computed jumps, bus accesses outside RAM,
// divisions that trap, interrupts and an idle spin that level 3 leaves.
//
//   tr_random_program <seed> <out.s>
//
// D7 counts loops, A4 holds computed targets, A5 points at a RAM buffer
// that nothing moves; the rest is fair game.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The one source of randomness: a seed stands for a whole program. Adding, removing or reordering
// a draw changes everything generated after it, and with it the fixtures built from fixed seeds.
std::mt19937 rng;
int label_counter = 0;

// Gives 0 to n-1; n must be positive, so callers check for an empty list first.
int pick(int n) { return int(rng() % unsigned(n)); }
bool chance(int percent) { return pick(100) < percent; }
std::string lbl() { return "L" + std::to_string(label_counter++); }
std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

const char* sizes[] = {"b", "w", "l"};
// D0 to D6 only: D7 is left out so that a loop body cannot disturb its own counter.
std::string dreg() { return "%d" + std::to_string(pick(7)); }
// A0 to A3 only, which keeps random instructions off the jump target in A4, the buffer in A5, the
// frame pointer and the stack.
std::string areg() { return "%a" + std::to_string(pick(4)); }
std::string sz() { return sizes[pick(3)]; }
std::string imm(const std::string& s) {
    unsigned v = unsigned(rng());
    // Gives -4 to 4 in wrapping arithmetic: a pick of 3 becomes 0xFFFFFFFF, which the masks below
    // cut to 0xFF for a byte and 0xFFFF for a word.
    if (chance(30)) v = unsigned(pick(9)) - 4u;  // small values, zero and -1 included
    if (s == "b") v &= 0xFF;
    if (s == "w") v &= 0xFFFF;
    return "#" + hex(v);
}

// A memory operand inside the RAM buffers, or occasionally on the bus.
std::string mem(const std::string& s, bool allow_bus = true) {
    const int r = pick(4);
    const std::string a = "%a" + std::to_string(r);
    switch (pick(allow_bus ? 11 : 10)) {
    // The displacement starts at 0x100 because an 8-bit one, which ends at 127, would let the
    // assembler choose the brief format.
    case 9: return "(" + std::to_string(pick(0x600) + 0x100) + ",%a5,%d6.w*2)";  // full format, word base displacement
    // Memory indirect: a pointer is read from one of the buffer's first eight longs, then D6 and
    // the outer displacement are added. The pointer is whatever the program last stored there.
    case 10: return "([" + std::to_string(pick(8) * 4) + ",%a5],%d6.w," + std::to_string(pick(16)) + ")";
    case 0: return "(" + a + ")";
    case 1: return "(" + a + ")+";
    case 2: return "-(" + a + ")";
    case 3: return std::to_string(pick(200) - 100 + (chance(15) ? 1 : 0)) + "(" + a + ")";
    // With D6 at most 15, the furthest reach is 59 + 15 * 8 = 179 bytes past A5.
    case 4: return "(" + std::to_string(pick(60)) + ",%a5,%d6.w*" + std::to_string(1 << pick(4)) + ")";
    case 5: return "(" + hex(0x400800 + unsigned(pick(0x400))) + ").l";
    case 6: return "(" + std::to_string(pick(64)) + ",%a5)";
    case 7: return "(%a5)";
    default: {
        // Palette RAM and the input ports answer on the bus.
        static const unsigned bus[] = {0x440000, 0x440100, 0x600000, 0x4A0000};
        unsigned b = bus[pick(4)] + unsigned(pick(16)) * 2;
        if (s != "b") b &= ~1u;
        return "(" + hex(b) + ").l";
    }
    }
}

std::string src(const std::string& s) {
    switch (pick(4)) {
    case 0: return dreg();
    case 1: return imm(s);
    // Address registers have no byte access, so byte sizes fall back to a data register.
    case 2: return s == "b" ? dreg() : areg();
    default: return mem(s);
    }
}

// Offers no address register or immediate, so the result suits instructions that accept only
// data-alterable destinations.
std::string dst(const std::string& s) { return chance(50) ? dreg() : mem(s); }

// The always-true and always-false conditions are left out. Users draw with pick(14), which has to
// follow the length of this list.
const char* conds[] = {"hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

void emit(std::vector<std::string>& out, const std::string& line) { out.push_back("    " + line); }

// D6 indexes (d8,A5,D6.w*s): keep it small before every use.
void index_guard(std::vector<std::string>& out) { emit(out, "moveq #" + std::to_string(pick(16)) + ",%d6"); }

// Appends one instruction, or a short group that leaves the stack pointer where it was. Loops,
// skipped stretches and the interrupt handler rely on that balance and on D7, A4 and A5 staying
// untouched.
void straight(std::vector<std::string>& out) {
    const std::string s = sz();
    // The MOVEQ also sets the flags: N, V and C are cleared and Z is set only for 0, while X
    // survives for ADDX and the ROXL and ROXR forms.
    index_guard(out);
    switch (pick(28)) {
    case 0: emit(out, "moveq #" + std::to_string(pick(256) - 128) + "," + dreg()); break;
    case 1:
    case 2: emit(out, "move." + s + " " + src(s) + "," + dst(s)); break;
    // Puts arbitrary data in an address register, so operands through it can point anywhere until
    // the next round reloads A0 to A3.
    case 3: emit(out, "movea." + std::string(chance(50) ? "w" : "l") + " " + dreg() + "," + areg()); break;
    case 4: {
        const char* ops[] = {"add", "sub", "cmp", "and", "or"};
        std::string op = ops[pick(5)];
        std::string sr = src(s);
        // AND and OR take no address register as source; the word and long forms of ADD, SUB and
        // CMP do, and keep it.
        if ((op == "and" || op == "or") && sr[0] == '%' && sr[1] == 'a') sr = dreg();
        if (s == "b" && sr[0] == '%' && sr[1] == 'a') sr = dreg();
        emit(out, op + "." + s + " " + sr + "," + dreg());
        break;
    }
    case 5: {
        // EOR appears here and not above because it exists only with a data register as source.
        const char* ops[] = {"add", "sub", "and", "or", "eor"};
        emit(out, std::string(ops[pick(5)]) + "." + s + " " + dreg() + "," + mem(s));
        break;
    }
    case 6: {
        const char* ops[] = {"addi", "subi", "cmpi", "andi", "ori", "eori"};
        emit(out, std::string(ops[pick(6)]) + "." + s + " " + imm(s) + "," + dst(s));
        break;
    }
    case 7: {
        // ADDQ and SUBQ reach an address register only as word or long. The count is 1 to 8, the
        // range the instruction can encode.
        std::string d = chance(25) && s != "b" ? areg() : dst(s);
        emit(out, std::string(chance(50) ? "addq." : "subq.") + s + " #" + std::to_string(pick(8) + 1) + "," + d);
        break;
    }
    case 8: emit(out, "tst." + s + " " + (chance(50) ? dreg() : mem(s))); break;
    case 9: emit(out, "clr." + s + " " + dst(s)); break;
    case 10: emit(out, "neg." + s + " " + dst(s)); break;
    case 11: emit(out, "not." + s + " " + dst(s)); break;
    case 12: emit(out, "swap " + dreg()); break;
    case 13: emit(out, std::string(chance(50) ? "ext.w " : chance(50) ? "ext.l " : "extb.l ") + dreg()); break;
    case 14: emit(out, "exg " + (chance(50) ? dreg() : areg()) + "," + (chance(50) ? dreg() : areg())); break;
    case 15: emit(out, "cmpa." + std::string(chance(50) ? "w " : "l ") + src("w") + "," + areg()); break;
    case 16: emit(out, "adda.w #" + std::to_string(pick(64) - 32) + "," + areg()); break;
    case 17: emit(out, "lea " + std::to_string(pick(64) - 32) + "(%a5)," + areg()); break;
    case 18:
        emit(out, "pea (" + hex(0x400000 + unsigned(pick(0x1000))) + ").l");
        // Drops the pushed address again, so the stack stays level.
        emit(out, "addq.l #4,%sp");
        break;
    case 19: {  // multiplications, shifts, an extended form and bit forms
        const char* forms[] = {"mulu.w",    "muls.w", "lsl.l #3,", "asr.w #2,",
                               "rol.b #1,", "addx.l", "btst #3,",  "bset #5,"};
        // Forms 0 and 1 still need a source operand and form 5 a second register; the others
        // already end in a comma and lack only the destination.
        int f = pick(8);
        std::string d = dreg();
        if (f < 2)
            emit(out, std::string(forms[f]) + " " + (chance(50) ? dreg() : chance(50) ? imm("w") : mem("w")) + "," + d);
        else if (f == 5)
            emit(out, "addx.l " + dreg() + "," + d);
        else
            emit(out, std::string(forms[f]) + d);
        break;
    }
    case 20: {  // division, by zero now and then (the handler returns)
        // D6 stops being an index here and holds the divisor, 1 to 100 or zero. The next call's
        // guard makes it small again.
        emit(out, "move.w #" + std::to_string(chance(20) ? 0 : pick(100) + 1) + ",%d6");
        emit(out, std::string(chance(50) ? "divu.w" : "divs.w") + " %d6," + dreg());
        break;
    }
    case 21:
        emit(out, "movem.l %d0-%d3/%a0,-(%sp)");
        emit(out, "movem.l (%sp)+,%d0-%d3/%a0");
        break;
    case 22: emit(out, "s" + std::string(chance(50) ? "eq" : "cs") + " " + dreg()); break;
    case 24: {  // bit operations, numbered by an immediate or a register
        const char* ops[] = {"btst", "bchg", "bclr", "bset"};
        // Numbers run to 39 on purpose: a register takes them modulo 32, a memory byte modulo 8.
        // So #20 is bit 20 of a register but bit 4 in memory.
        std::string n = chance(50) ? "#" + std::to_string(pick(40)) : dreg();
        emit(out, std::string(ops[pick(4)]) + " " + n + "," + (chance(50) ? dreg() : mem("b")));
        break;
    }
    case 25: {  // MOVEM in its memory modes and both sizes
        const char* lists[] = {"%d0-%d2", "%d1/%a1", "%d0-%d6/%a0-%a3", "%a2", "%d3/%d5/%a3"};
        std::string l = lists[pick(5)], w = chance(50) ? "w" : "l";
        switch (pick(4)) {
        case 0:
            // The word form does not restore what it saved: loading sign-extends, so 0x00018000
            // comes back as 0xFFFF8000.
            emit(out, "movem." + w + " " + l + ",-(%sp)");
            emit(out, "movem." + w + " (%sp)+," + l);
            break;
        case 1: emit(out, "movem." + w + " " + l + ",(" + hex(0x400900 + unsigned(pick(64)) * 2) + ").l"); break;
        case 2: emit(out, "movem." + w + " " + std::to_string(pick(32) * 2) + "(%a5)," + l); break;
        default: emit(out, "movem." + w + " " + l + ",(%a5)"); break;
        }
        break;
    }
    case 26:  // a frame: LINK, a local, UNLK
        // Reserves 4 to 32 bytes, so the store at -4(A6) falls inside the frame.
        emit(out, "link %a6,#-" + std::to_string(4 * (pick(8) + 1)));
        emit(out, "move.l " + dreg() + ",-4(%a6)");
        emit(out, "unlk %a6");
        break;
    case 23: {  // shifts and rotates: fixed counts, a count register, memory words
        const char* ops[] = {"asl", "lsl", "asr", "lsr", "rol", "ror", "roxl", "roxr"};
        const std::string op = ops[pick(8)];
        // Memory shifts exist only for words and move one bit. In the register form the count
        // register is taken modulo 64, so counts of zero and counts beyond the operand's width
        // occur too.
        if (chance(25))
            emit(out, op + ".w " + mem("w"));
        else
            emit(out, op + "." + s + " " + (chance(85) ? "#" + std::to_string(pick(8) + 1) : dreg()) + "," + dreg());
        break;
    }
    case 27: emit(out, "s" + std::string(conds[pick(14)]) + " " + mem("b")); break;
    default: emit(out, "nop"); break;
    }
}

// Appends `length` items, most of them straight code. `depth` above 1 allows nothing else, which
// the interrupt handler uses. With no subroutines to call, the calls' ten percent goes to computed
// jumps, which then make up fifteen.
void block(std::vector<std::string>& out, int length, const std::vector<std::string>& subs, int depth) {
    for (int i = 0; i < length; ++i) {
        int k = pick(100);
        if (k < 60 || depth > 1) {
            straight(out);
        } else if (k < 72) {  // forward conditional branch over a few instructions
            std::string l = lbl();
            emit(out, "b" + std::string(conds[pick(14)]) + (chance(50) ? ".s " : ".w ") + l);
            // At least one instruction goes between: a short branch cannot encode a distance of
            // zero.
            for (int j = 0, n = pick(3) + 1; j < n; ++j) straight(out);
            out.push_back(l + ":");
        } else if (k < 80) {  // a small counted loop
            std::string l = lbl();
            // DBRA makes one pass more than the count, so 0 to 4 gives 1 to 5 passes; with another
            // condition the loop may end sooner.
            emit(out, "moveq #" + std::to_string(pick(5)) + ",%d7");
            out.push_back(l + ":");
            for (int j = 0, n = pick(3) + 1; j < n; ++j) straight(out);
            emit(out, "db" + std::string(chance(60) ? "ra" : conds[pick(14)]) + " %d7," + l);
        } else if (k < 90 && !subs.empty()) {  // calls: in and out of the page
            const std::string& s = subs[size_t(pick(int(subs.size())))];
            switch (pick(3)) {
            case 0: emit(out, "bsr " + s); break;
            case 1: emit(out, "jsr (" + s + ").l"); break;
            default:
                emit(out, "lea (" + s + ").l,%a4");
                emit(out, "jsr (%a4)");
                break;
            }
        } else if (k < 95) {  // computed jump forward
            std::string l = lbl();
            // The target reaches the JMP only through A4, and the one random instruction in
            // between is jumped over.
            emit(out, "lea (" + l + ",%pc),%a4");
            emit(out, "jmp (%a4)");
            straight(out);
            out.push_back(l + ":");
        } else {
            emit(out, "trap #0");
        }
    }
}

}  // namespace

// Exits with 2 for wrong arguments and 1 if the output cannot be written. The seed may be decimal,
// octal or hexadecimal, as strtoul reads it with base 0.
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    rng.seed(unsigned(std::strtoul(argv[1], nullptr, 0)));
    std::vector<std::string> out;
    out.push_back("| Generated by tr_random_program, seed " + std::string(argv[1]) + ".");
    out.push_back("    .org 0");
    // Start of the vector table: initial stack pointer, then initial PC. Further entries sit at
    // four times their vector number, so division by zero, vector 5, is at 0x14 and TRAP #0,
    // vector 32, at 0x80.
    out.push_back("    .long 0x0041FFF0");
    out.push_back("    .long start");
    out.push_back("    .org 0x14");
    out.push_back("    .long handler_rte");  // division by zero
    out.push_back("    .long handler_rte");  // CHK
    out.push_back("    .org 0x68");
    out.push_back("    .long level2");
    out.push_back("    .long level3");
    out.push_back("    .org 0x80");
    out.push_back("    .long handler_rte");  // TRAP #0

    std::vector<std::string> subs;
    const int nsubs = 6;
    for (int i = 0; i < nsubs; ++i) subs.push_back("sub" + std::to_string(i));

    out.push_back("    .org 0x400");
    out.push_back("start:");
    for (int r = 0; r < 7; ++r) emit(out, "move.l #" + hex(unsigned(rng())) + ",%d" + std::to_string(r));
    emit(out, "lea (0x401000).l,%a5");
    // Supervisor mode with interrupt mask 0. It comes after A5 is loaded because the level 2
    // handler uses A5 without setting it.
    emit(out, "move.w #0x2000,%sr");
    out.push_back("main:");
    // Reloaded each round, since the block moves these registers about.
    emit(out, "lea (0x401000).l,%a0");
    emit(out, "lea (0x401400).l,%a1");
    emit(out, "lea (0x401800).l,%a2");
    emit(out, "lea (0x401C00).l,%a3");
    emit(out, "addq.l #1,(0x400100).l");
    block(out, 60, subs, 0);
    // Rounds whose count is not a multiple of 16 loop straight back; at 16 the masked value is 0
    // and the program falls into the idle spin.
    emit(out, "move.l (0x400100).l,%d6");
    emit(out, "andi.l #15,%d6");
    emit(out, "bne main");
    out.push_back("idle:");
    emit(out, "bra.s idle");
    out.push_back("after_idle:");
    emit(out, "bra main");

    out.push_back("handler_rte:");
    emit(out, "rte");
    out.push_back("level2:");
    // Saves what the random block below may change, so the interrupted code resumes with its own
    // registers.
    emit(out, "movem.l %d0-%d7/%a0-%a6,-(%sp)");
    emit(out, "addq.l #1,(0x400104).l");
    // Gives the handler buffers apart from the main loop's; operands based on A5 still reach the
    // shared one.
    emit(out, "lea (0x402000).l,%a0");
    emit(out, "lea (0x402400).l,%a1");
    emit(out, "lea (0x402800).l,%a2");
    emit(out, "lea (0x402C00).l,%a3");
    block(out, 8, {}, 2);
    emit(out, "movem.l (%sp)+,%d0-%d7/%a0-%a6");
    emit(out, "rte");
    out.push_back("level3:");
    // The stacked PC lies at offset 2, after the status word. If it is the idle spin, it is
    // replaced so that RTE resumes after the loop; any other address is left alone.
    emit(out, "cmpi.l #idle,2(%sp)");
    emit(out, "bne.s 1f");
    emit(out, "move.l #after_idle,2(%sp)");
    out.push_back("1:  rte");

    // Subroutines spread over three more pages; one starts so that its
    // first instructions straddle a page end.
    for (int i = 0; i < nsubs; ++i) {
        static const unsigned bases[] = {0x2000, 0x5FF0, 0x8000};
        // Subroutines go in pairs, the odd one directly behind the even one. Since .org cannot
        // move backwards, each pair has to end before the next base.
        if (i % 2 == 0) out.push_back("    .org " + hex(bases[i / 2]));
        out.push_back(subs[size_t(i)] + ":");
        // Each subroutine may call only those after it, and the last none, so calls cannot recurse
        // and the nesting stays bounded.
        block(out, 14, std::vector<std::string>(subs.begin() + i + 1, subs.end()), 1);
        emit(out, "rts");
    }
    std::FILE* f = std::fopen(argv[2], "w");
    if (!f) return 1;
    for (const std::string& l : out) std::fprintf(f, "%s\n", l.c_str());
    // Buffered text may be written only at the close, so its result decides the exit code.
    return std::fclose(f) == 0 ? 0 : 1;
}
