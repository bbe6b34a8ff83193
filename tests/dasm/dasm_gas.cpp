// The disassembler's lines in the GNU assembler's syntax, and batch runs of
// the assembler (and objcopy, to take the bytes out of its object file).
#include "dasm_gas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tests/common/run_tool.h"

namespace dasm_gas {

namespace {

// Rewrites disassembler lines as GNU assembler source, and turns batches of such source back into
// bytes. to_gas translates one line, writing a branch target as an offset from the line's own
// label, so the code need not be assembled at its original address. canonical reduces different
// spellings of one instruction to a single text for comparison. assemble writes a labelled source
// file, runs the assembler until no rejected line is left, and then uses a table of label offsets
// to cut the section's bytes up by line.
const char* const int_cc[] = {"hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs",
                              "pl", "mi", "ge", "lt", "gt", "le", "t",  "f"};
const char* const fpu_cc[] = {"f",   "eq",  "ogt",  "oge", "olt", "ole", "ogl", "or",  "un",  "ueq", "ugt",
                              "uge", "ult", "ule",  "ne",  "t",   "sf",  "seq", "gt",  "ge",  "lt",  "le",
                              "gl",  "gle", "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st"};
const char* const mmu_cc[] = {"bs", "bc", "ls", "lc", "ss", "sc", "as", "ac",
                              "ws", "wc", "is", "ic", "gs", "gc", "cs", "cc"};

// The mnemonic must be the prefix plus exactly one listed name with nothing after it: with prefix
// "b", "beq" matches and "beq.s" does not. N is deduced, so tables of different lengths can be
// passed.
template <size_t N>
bool has_cc(const std::string& m, const char* prefix, const char* const (&names)[N]) {
    std::string p = prefix;
    if (m.compare(0, p.size(), p) != 0) return false;
    for (const char* n : names)
        if (m.size() == p.size() + std::string(n).size() && m.compare(p.size(), std::string::npos, n) == 0) return true;
    return false;
}

// Mnemonics whose last operand is a branch target.
bool is_branch(const std::string& m) {
    if (m == "bra" || m == "bsr" || m == "dbra") return true;
    return has_cc(m, "b", int_cc) || has_cc(m, "db", int_cc) || has_cc(m, "fb", fpu_cc) || has_cc(m, "fdb", fpu_cc) ||
           has_cc(m, "pb", mmu_cc) || has_cc(m, "pdb", mmu_cc);
}

// Lower case only, so a "$" before an upper-case digit is left as it is by to_gas.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The search resumes after the inserted text, so a replacement that contains the pattern cannot
// loop forever.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

std::string label(size_t i) { return "L" + std::to_string(i); }

// address is where the line was disassembled, and lab is the label that will stand before it in
// the source. A dc.w line gives an empty string, as there is no instruction to assemble.
std::string to_gas(const std::string& line, u32 address, const std::string& lab) {
    if (line.compare(0, 4, "dc.w") == 0) return "";
    std::string s = line.substr(0, line.find(';'));
    // The mnemonic also ends at "(", for operands that follow it without a space.
    size_t e = s.find_first_of(" (");
    std::string m = s.substr(0, e);
    std::string ops = e == std::string::npos ? "" : trim(s.substr(e));

    // "$1f" is "0x1f".
    std::string hex;
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] == '$' && i + 1 < ops.size() && is_hex(ops[i + 1]))
            hex += "0x";
        else
            hex += ops[i];
    }
    ops = hex;

    // "FP7 FP6 " lists are "FP7/FP6"; control lists never begin with "/".
    for (size_t at = ops.find("FP"); at != std::string::npos; at = ops.find("FP", at + 1))
        if (at + 5 < ops.size() && ops[at + 3] == ' ' && ops.compare(at + 4, 2, "FP") == 0) ops[at + 3] = '/';
    // A register list keeps a space after its last entry, which would otherwise stand before the
    // comma.
    replace_all(ops, " ,", ",");
    ops = trim(ops);
    if (m == "fmovem.l") {
        // The list can be the source or the destination, so the leading slash is dropped both at
        // the start and after the comma.
        if (!ops.empty() && ops[0] == '/') ops.erase(0, 1);
        replace_all(ops, ", /", ", ");
    }
    // Cache numbers by name; MOVE16's absolute address without "#".
    if ((m.compare(0, 4, "cinv") == 0 || m.compare(0, 5, "cpush") == 0) && !ops.empty() && ops[0] >= '0' &&
        ops[0] <= '3') {
        static const char* const caches[4] = {"nc", "dc", "ic", "bc"};
        ops.replace(0, 1, caches[ops[0] - '0']);
    }
    if (m == "move16") replace_all(ops, "#", "");
    replace_all(ops, "mmusr", "psr");
    replace_all(ops, " {", "{");
    // TRAPcc #imm: the assembler wants the size.
    if (has_cc(m, "trap", int_cc) && !ops.empty() && ops[0] == '#')
        m += std::strtoul(ops.c_str() + 1, nullptr, 0) > 0xFFFF ? ".l" : ".w";

    if (is_branch(m)) {
        // The target is the last number; searching from the right passes over earlier operands,
        // such as the counter register of a dbra.
        size_t at = ops.rfind("0x");
        if (at == std::string::npos) return m + " " + ops;
        u32 target = static_cast<u32>(std::strtoul(ops.c_str() + at, nullptr, 16));
        // The subtraction wraps at 32 bits, so a branch from 0xFFFFFFFE to 0 comes out as +2.
        i32 off = static_cast<i32>(target - address);
        // A displacement beyond a word: say so, as the target may lie past
        // the batch, where the assembler cannot size the branch itself.
        i64 disp = static_cast<i64>(off) - 2;
        // The displacement counts from the word after the opcode: an offset of 32768 gives 32766
        // and fits a word, while 32770 gives 32768 and gets ".l".
        if ((disp < -32768 || disp > 32767) &&
            (m == "bra" || m == "bsr" || has_cc(m, "b", int_cc) || has_cc(m, "fb", fpu_cc)))
            m += ".l";
        // At address 0x1000 the target 0x1012 becomes lab+18. Negating in 64 bits keeps the lowest
        // 32-bit offset from overflowing.
        ops = ops.substr(0, at) + lab + (off < 0 ? "-" : "+") + std::to_string(off < 0 ? -static_cast<i64>(off) : off);
    }
    return ops.empty() ? m : m + " " + ops;
}

// For example, "moveq #-0x1,D0" and "move.l #0xffffffff,D0" both end up as the latter. lab must be
// the label used for the same line in to_gas, because fnop is spelled out as a branch relative to
// it.
std::string canonical(const std::string& gas, const std::string& lab) {
    std::string s = gas;
    // A zero displacement is no displacement.
    for (size_t at = s.find("(0x0,A"); at != std::string::npos; at = s.find("(0x0,A", at + 1))
        if (at + 7 < s.size() && s[at + 7] == ')') s.erase(at + 1, 4);
    // FBF.W to the next word is FNOP.
    if (s == "fnop") s = "fbf " + lab + "+2";
    // Quick and immediate forms: the immediate variant of the mnemonic, the
    // value as the bits of its size.
    size_t sp = s.find(' ');
    // Only an immediate as the first operand is handled, with "#" directly after the space.
    if (sp != std::string::npos && sp + 1 < s.size() && s[sp + 1] == '#') {
        std::string m = s.substr(0, sp);
        if (m == "moveq") m = "move.l";
        for (const char* op : {"add", "sub", "and", "or", "cmp", "eor"}) {
            std::string plain = std::string(op) + ".";
            if (m.compare(0, plain.size(), plain) == 0 && m.size() == plain.size() + 1)
                m = std::string(op) + "i." + m.back();
        }
        // A size counts only as a single letter after a dot; without one the line keeps its text.
        char size = m.size() > 2 && m[m.size() - 2] == '.' ? m.back() : 0;
        size_t end = s.find(',', sp);
        if (size == 'b' || size == 'w' || size == 'l') {
            std::string num = s.substr(sp + 2, end == std::string::npos ? std::string::npos : end - sp - 2);
            char* rest = nullptr;
            long long v = std::strtoll(num.c_str(), &rest, 0);
            // The number must parse to its end. Otherwise the line stays unchanged, including its
            // mnemonic.
            if (rest && !*rest) {
                // Cutting to the operand size makes signed and unsigned spellings agree: for a
                // byte, -0x1 and 0xff both become 0xff.
                u32 bits = static_cast<u32>(v) & (size == 'b' ? 0xFFu : size == 'w' ? 0xFFFFu : 0xFFFFFFFFu);
                char t[16];
                std::snprintf(t, sizeof t, "#0x%x", bits);
                s = m + " " + t + (end == std::string::npos ? "" : s.substr(end));
            }
        }
    }
    // A register list is a set: FP registers in ascending order.
    size_t first = s.find("FP");
    if (s.compare(0, 8, "fmovem.x") == 0 && first != std::string::npos) {
        std::vector<std::string> regs;
        size_t end = first;
        // Each name takes three characters, and the list ends at the first name not followed by a
        // slash. FP7/FP6 is thus collected whole and written back as FP6/FP7, plain text order
        // being enough for single digits.
        while (s.compare(end, 2, "FP") == 0 && end + 3 <= s.size()) {
            regs.push_back(s.substr(end, 3));
            end += 3;
            if (end < s.size() && s[end] == '/')
                ++end;
            else
                break;
        }
        std::sort(regs.begin(), regs.end());
        std::string sorted;
        for (const std::string& r : regs) sorted += (sorted.empty() ? "" : "/") + r;
        s.replace(first, end - first, sorted);
    }
    return s;
}

// Fills bytes and errors with one entry per line. Trouble with a single line goes to errors, and
// its bytes stay empty; trouble with the whole batch sets failure and returns early, leaving the
// work files in dir.
void assemble(batch& b, const std::string& dir, const std::string& name) {
    const size_t n = b.lines.size();
    b.bytes.assign(n, {});
    b.errors.assign(n, "");
    std::vector<bool> left_out(n, false);
    const std::string base = dir + "/" + name;
    // Two header lines precede L0, so this number must change together with the header written
    // below.
    const int first_line = 3;  // of the first instruction in the source

    // Each pass blanks the lines the assembler rejected and tries again. A blanked line keeps its
    // label and its place in the source, so line numbers and label indexes stay the same across
    // passes.
    for (int pass = 0;; ++pass) {
        {
            // The enclosing block closes the stream, so the source is completely on disk before
            // the assembler starts.
            std::ofstream src(base + ".s");
            src << "\t.text\nLstart:\n";
            for (size_t i = 0; i < n; ++i) src << label(i) << ":\t" << (left_out[i] ? "" : b.lines[i]) << "\n";
            // The label after the last line marks where its bytes end. The data section then holds
            // n + 1 offsets from Lstart, two neighbours bounding each line.
            src << label(n) << ":\n\t.data\n";
            for (size_t i = 0; i <= n; ++i) src << "\t.long " << label(i) << "-Lstart\n";
        }
        std::vector<std::string> argv = {ZK_M68K_AS};
        for (const std::string& w : run_tool::words(b.flags)) argv.push_back(w);
        // Lets registers be written as D0 rather than %D0.
        for (const char* w : {"--register-prefix-optional", "-o"}) argv.push_back(w);
        argv.push_back(base + ".o");
        argv.push_back(base + ".s");
        std::string cmd;
        for (const std::string& w : argv) cmd += (cmd.empty() ? "" : " ") + w;
        int rc = run_tool::run(argv, base + ".out", base + ".err");
        std::istringstream err(read_file(base + ".err"));
        std::string msg;
        bool more = false;
        const std::string where = base + ".s:";
        while (std::getline(err, msg)) {
            if (msg.compare(0, where.size(), where) != 0) continue;
            size_t line = std::strtoul(msg.c_str() + where.size(), nullptr, 10);
            // Messages about the header or the offset table belong to no instruction and are
            // passed over.
            if (line < first_line || line >= first_line + n) continue;
            size_t i = line - first_line;
            bool error = msg.find(": Error: ") != std::string::npos;
            // The first message for a line is kept, even a warning and even across passes, but
            // only an error takes the line out.
            if (b.errors[i].empty()) b.errors[i] = msg.substr(msg.find(": ", where.size()) + 2);
            if (error && !left_out[i]) {
                left_out[i] = true;
                more = true;
            }
        }
        if (rc == 0) break;
        // If no further line was blanked, another pass would fail in the same way. The pass limit
        // allows at most six runs.
        if (!more || pass > 4) {
            b.failure = "assembler failed: " + cmd;
            return;
        }
    }

    for (const char* part : {"text", "data"}) {
        const std::vector<std::string> argv = {ZK_M68K_OBJCOPY,         "-O",        "binary",         "-j",
                                               std::string(".") + part, base + ".o", base + "." + part};
        std::string cmd;
        for (const std::string& w : argv) cmd += (cmd.empty() ? "" : " ") + w;
        if (run_tool::run(argv, base + ".out") != 0) {
            b.failure = "objcopy failed: " + cmd;
            return;
        }
    }
    std::string text = read_file(base + ".text");
    std::string data = read_file(base + ".data");
    // Each offset takes four bytes. An unreadable file comes back empty and is caught here too.
    if (data.size() != 4 * (n + 1)) {
        b.failure = "unexpected offset table in " + base + ".data";
        return;
    }
    // The target is big-endian, so the bytes are put together by hand, whatever the host's byte
    // order.
    auto offset = [&](size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + 4 * i);
        return (static_cast<u32>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    for (size_t i = 0; i < n; ++i) {
        u32 from = offset(i), to = offset(i + 1);
        if (left_out[i] || to < from || to > text.size()) continue;
        b.bytes[i].assign(text.begin() + from, text.begin() + to);
    }
    for (const char* ext : {".s", ".o", ".err", ".text", ".data"}) std::remove((base + ext).c_str());
}

}  // namespace dasm_gas
