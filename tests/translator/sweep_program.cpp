// The per-instruction sweep program: every natively translated form in
// its sizes and operand modes, one site after another, each followed by a
// BRA to the next so that a spent budget ends the page function there. A
// site that needs a known operand sets it in the same stretch.
//
//   tr_sweep_program <out.s>
//
// A0-A3 point into RAM and are set again every few sites; A7 stays on the
// stack; the data registers carry whatever the sites before left.
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sites;
void site(const std::string& s) { sites.push_back(s); }

const char* sizes[] = {"b", "w", "l"};
const char* data_modes[] = {"%d1",
                            "(%a0)",
                            "(%a1)+",
                            "-(%a2)",
                            "6(%a3)",
                            "(3,%a0,%d2.w*2)",
                            "(0x400840).l",
                            "(0x8040).w",
                            "(0x1234,%a0,%d2.w*2)",
                            "([8,%a0],%d2.w*2,4)",
                            "([8,%a0,%d2.w*2],4)",
                            "(0x400800,%d2.w*2)"};
const char* src_extra[] = {"#0x7F", "#0x80", "#0", "(table,%pc)", "(table,%pc,%d2.w)", "%a1"};
const char* conds[] = {"t", "f", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    for (const char* s : sizes) {
        const std::string z = s;
        // MOVE from every source to every destination.
        for (const char* d : data_modes) {
            for (const char* m : data_modes) site("move." + z + " " + m + "," + d);
            for (const char* m : src_extra)
                if (!(z == "b" && std::string(m) == "%a1")) site("move." + z + " " + m + "," + d);
        }
        site("move." + z + " %d3,(0x440010).l");  // a bus write
        site("move." + z + " (0x4A0000).l,%d3");  // a bus read
        for (const char* op : {"add", "sub", "cmp", "and", "or"}) {
            for (const char* m : data_modes) site(std::string(op) + "." + z + " " + m + ",%d4");
            site(std::string(op) + "." + z + " #0x55,%d4");
            if (std::string(op) != "cmp")
                for (const char* m : data_modes)
                    if (m[0] != '%') site(std::string(op) + "." + z + " %d5," + m);
        }
        for (const char* m : data_modes) site("eor." + z + " %d5," + m);
        site("cmpm." + z + " (%a0)+,(%a1)+");
        site("cmpm." + z + " (%a2)+,(%a2)+");
        for (const char* op : {"addi", "subi", "cmpi", "andi", "ori", "eori"})
            for (const char* m : data_modes) site(std::string(op) + "." + z + " #0x81," + m);
        for (const char* op : {"addq", "subq"}) {
            for (const char* m : data_modes) site(std::string(op) + "." + z + " #1," + m);
            site(std::string(op) + "." + z + " #8,%d6");
        }
        for (const char* op : {"tst", "clr", "neg", "not"})
            for (const char* m : data_modes) site(std::string(op) + "." + z + " " + m);
    }
    for (const char* w : {"w", "l"}) {
        const std::string z = w;
        for (const char* m : data_modes) {
            site("movea." + z + " " + m + ",%a4");
            site("adda." + z + " " + m + ",%a4");
            site("suba." + z + " " + m + ",%a4");
            site("cmpa." + z + " " + m + ",%a4");
        }
        site("cmpa." + z + " %a2,%a4");
        site("addq." + z + " #3,%a4");
        site("subq." + z + " #5,%a4");
        site("movem." + z + " %d0-%d3/%a1,-(%sp)");
        site("movem." + z + " (%sp)+,%d0-%d3/%a1");
        site("movem." + z + " %d1/%d5,(0x400900).l");
        site("movem." + z + " 4(%a0),%d6/%a4");
        site("movem." + z + " (%a1)+,%d6");
    }
    for (const char* m : data_modes) {
        site("mulu.w " + std::string(m) + ",%d4");
        site("muls.w " + std::string(m) + ",%d5");
        const std::string ms = m;
        const bool control = m[0] != '%' && ms.find('+') == std::string::npos && m[0] != '-';
        if (control) {
            site("lea " + ms + ",%a4");
            site("pea " + ms);
            site("addq.l #4,%sp");
        }
        for (const char* op : {"btst", "bchg", "bclr", "bset"}) {
            site(std::string(op) + " #3," + m);
            site(std::string(op) + " %d2," + m);
        }
    }
    for (const char* c : conds) {
        site("s" + std::string(c) + " %d6");
        site("s" + std::string(c) + " (%a0)");
    }
    for (int r = 0; r < 7; ++r) {
        site("swap %d" + std::to_string(r));
        site("ext.w %d" + std::to_string(r));
        site("ext.l %d" + std::to_string(r));
        site("extb.l %d" + std::to_string(r));
        site("exg %d" + std::to_string(r) + ",%a4");
        site("moveq #" + std::to_string(r * 37 - 100) + ",%d" + std::to_string(r));
    }
    // Shifts and rotates by every fixed count, with operands at the sign and
    // carry boundaries of each size and bits above the operand to keep; the
    // memory word forms in every mode, also on boundary words.
    const char* shifts[] = {"asl", "lsl", "asr", "lsr", "rol", "ror"};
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
                    site(std::string("move.l #") + v + ",%d3\n    " + op + "." + sizes[z] + " #" + std::to_string(n) +
                         ",%d3");
                }
                site(std::string(op) + "." + sizes[z] + " #" + std::to_string(n) + ",%d" + std::to_string(n % 7));
            }
    for (const char* op : shifts) {
        for (const char* m : data_modes)
            if (m[0] != '%') site(std::string(op) + ".w " + m);
        for (const char* v : {"0x8000", "0x7FFF", "0x4000", "0xC000", "0x0001", "0xFFFF"})
            site(std::string("move.w #") + v + ",(%a0)\n    " + op + ".w (%a0)");
    }
    site("exg %d1,%d2");
    site("exg %a1,%a4");
    site("link %a6,#-8");
    site("unlk %a6");
    site("link.l %a5,#-65540\n    unlk %a5");
    site("link %sp,#0\n    unlk %sp\n    addq.l #4,%sp");  // A7 as the frame pointer
    site("nop");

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
