// Round trip through the GNU assembler: each line the disassembler writes,
// assembled again, must give back the bytes it was read from, or another
// encoding of the same instruction (one the disassembler reads back to the
// same text). Covers every first word of the 68000, 68020 and 68040 models
// with a few sets of extension words, and instructions the assembler made
// itself, read in a run so a wrong length shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dasm_gas.h"
#include "host/process.h"
#include "host/testing.h"

namespace {

// Checks the disassembler against the GNU assembler in three rounds: a sweep over the first words
// with several sets of extension words, streams of instructions the assembler made itself, and a
// second assembler setting for the lines refused in the first two. Lines and batches stay parallel
// by index, because a line's index also names its label. The disassembler runs on the test's
// thread and finished batches go to a small pool. judge() then sorts the results into outcomes,
// which are tallied, printed and checked at the end.
struct model {
    int type;
    const char* name;
    const char* flags;
};

// The order matters: results are found by a model's position here, never by its type number.
const model models[] = {
    {1, "68000", "-m68000"},
    {4, "68020", "-m68020 -m68851"},
    {9, "68040", "-m68040"},
};

constexpr u32 sweep_address = 0x1000;
// With the first word this makes 22 bytes, the longest 68020 instruction: a MOVE whose two
// operands both take a full-format index word and two long displacements.
constexpr int ext_words = 10;

// Extension words after the first word: zeros, small values, full-format
// index words with long displacements, and two pseudo-random sets.
std::vector<std::vector<u16>> extension_sets() {
    // Every set fills all ten words, so whatever length the decoder finds, it reads chosen values.
    std::vector<std::vector<u16>> sets(5, std::vector<u16>(ext_words));
    // A fixed seed keeps the two random sets the same from run to run, so failures and percentages
    // can be compared.
    u32 seed = 0x2545F491u;
    for (int i = 0; i < ext_words; ++i) {
        sets[0][i] = 0;
        // Runs from 0x12 to 0xB4, so bit 8 stays clear and an index word is read in its brief
        // format.
        sets[1][i] = static_cast<u16>(0x12 * (i + 1));
        // Bit 8 marks the full format, and both size fields ask for long displacements, which
        // stretches an indexed operand to its full length.
        sets[2][i] = 0x0133;
        for (int s = 3; s < 5; ++s) {
            seed = seed * 1664525u + 1013904223u;
            // The high half is taken because the low bits of such a generator repeat after a short
            // period.
            sets[s][i] = static_cast<u16>(seed >> 16);
        }
    }
    return sets;
}

// Source lines for each model, made by the assembler, of the forms whose
// length or text depends on more than the first word: floating-point
// conditionals and immediates, memory-management and cache forms, MOVEC.
std::vector<std::string> forms(int type) {
    // The 32 floating-point conditions are used for the 68040 and the 16 below for the 68020 with
    // its 68851. The 68000 returns before either list is needed.
    static const char* const fcc[] = {"f",   "eq",  "ogt",  "oge", "olt", "ole", "ogl", "or",  "un",  "ueq", "ugt",
                                      "uge", "ult", "ule",  "ne",  "t",   "sf",  "seq", "gt",  "ge",  "lt",  "le",
                                      "gl",  "gle", "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st"};
    static const char* const pcc[] = {"bs", "bc", "ls", "lc", "ss", "sc", "as", "ac",
                                      "ws", "wc", "is", "ic", "gs", "gc", "cs", "cc"};
    std::vector<std::string> v = {
        "movep.w (-0x7f80,a0),d0",  "movep.l d1,(0x10,a2)",  "movem.w #0,(a0)",        "movem.l #0,-(a7)",
        "move.w (0x34,a0,d1.w),d0", "lea (-0x2,pc,a3.l),a1", "movem.l d0-d2/a5,-(a7)",
    };
    auto add = [&](const std::string& s) { v.push_back(s); };
    if (type == 1) return v;
    // Only control registers that both the 68020 and the 68040 have. CAAR is added for the 68020
    // alone, as the 68040 lacks it.
    for (const char* r : {"sfc", "dfc", "usp", "vbr", "cacr", "msp", "isp"}) {
        add(std::string("movec ") + r + ",d1");
        add(std::string("movec a2,") + r);
    }
    add("lea ([0]),a1");
    add("lea ([0],0x4),a1");
    add("lea ([0x10,a1],d1.l,0x4),a1");
    add("lea ([0x10,a1,d1.l*4],-0x1234),a1");
    add("move.w (0x12345,pc),d0");
    if (type == 4) {
        add("movec caar,d3");
        for (const char* c : pcc) {
            add(std::string("ps") + c + " d0");
            add(std::string("ps") + c + " (0x10,a1)");
            add(std::string("pdb") + c + " d1,.+0x20");
            // Targets are relative to the current location, so a line assembles to the same bytes
            // wherever the batch places it.
            add(std::string("pb") + c + " .-0x10");
            add(std::string("ptrap") + c);
            add(std::string("ptrap") + c + ".w #0x1234");
            add(std::string("ptrap") + c + ".l #0x12345678");
        }
        for (const char* s :
             {"pmove (a0),tc", "pmove tc,(a0)", "pmove (a1),crp", "pmove srp,(a2)", "pmove (a0),psr", "pmove psr,(a0)",
              "pvalid val,(a0)", "pvalid a1,(a2)", "pflush #3,#4,(a0)", "pflush d2,#15", "pflushs sfc,#1,(a1)",
              "pflusha", "pflushr (a0)", "ploadr #3,(a0)", "ploadw d1,(a2)", "ptestr #3,(a0),#2",
              "ptestw dfc,(a1),#7,a3", "psave (a0)", "prestore (a1)"})
            add(s);
        return v;
    }
    for (const char* r : {"tc", "itt0", "itt1", "dtt0", "dtt1", "mmusr", "urp", "srp"}) {
        add(std::string("movec ") + r + ",d1");
        add(std::string("movec a2,") + r);
    }
    for (const char* c : fcc) {
        add(std::string("fs") + c + " d0");
        add(std::string("fs") + c + " (0x10,a1)");
        add(std::string("fdb") + c + " d1,.+0x20");
        add(std::string("fb") + c + " .-0x10");
        // The suffix forces the 32-bit displacement, so both lengths of the branch occur in the
        // run.
        add(std::string("fb") + c + ".l .+0x12340");
        add(std::string("ftrap") + c);
        add(std::string("ftrap") + c + ".w #0x1234");
        add(std::string("ftrap") + c + ".l #0x12345678");
    }
    add("fnop");
    // Raw bit patterns as wide as the format. The final 1 in the double and extended values would
    // be lost if the disassembler dropped the last word.
    const char* imm[][2] = {{"b", "0x12"},
                            {"w", "0x1234"},
                            {"l", "0x12345678"},
                            {"s", "0x3fc00000"},
                            {"d", "0x3ff8000000000001"},
                            {"x", "0x3fff0000c000000000000001"},
                            {"p", "0x10000001234567890000000"}};
    for (const auto& i : imm)
        for (const char* op : {"fmove", "fadd", "fcmp", "fsmove", "fdmul"})
            add(std::string(op) + "." + i[0] + " #" + i[1] + ",fp2");
    for (const char* s : {"fsincos.x fp0,fp1:fp2",
                          "fsincos.l d0,fp1:fp2",
                          "fsincos.d (a0),fp3:fp4",
                          "fsmove.x fp1,fp2",
                          "fdmove.x fp3,fp4",
                          "fssqrt.x fp1",
                          "fdabs.x fp2,fp3",
                          "fmovem.x fp0/fp1,-(a7)",
                          "fmovem.x (a7)+,fp0-fp3",
                          "fmovem.x #0,(a0)",
                          "fmovem.l fpcr/fpsr,(a0)",
                          "fmovem.l (a0),fpiar",
                          "fmove.l #0x1,fpcr",
                          "ptestw (a0)",
                          "ptestr (a5)",
                          "pflush (a0)",
                          "pflushn (a1)",
                          "pflusha",
                          "pflushan",
                          "move16 (a0)+,(a1)+",
                          "move16 0x10000,(a0)+"})
        add(s);
    for (const char* op : {"cinv", "cpush"})
        for (const char* c : {"dc", "ic", "bc"}) {
            add(std::string(op) + "l " + c + ",(a0)");
            add(std::string(op) + "p " + c + ",(a3)");
            add(std::string(op) + "a " + c);
        }
    return v;
}

// How one line came back. "elsewhere": this model's assembler refuses the
// text (memory-management forms, which the disassembler shows on every
// model), the one of a 68030 with a 68851 gives it back.
enum class outcome { exact, equivalent, elsewhere, refused, differs };
constexpr const char* fallback_flags = "-m68030 -m68851";
// Must match the number of enumerators, since the outcome cast to int indexes the arrays in tally.
// Their order is also fixed by report(), which names them by position.
constexpr int outcomes = 5;

// The address is kept because decoding the assembler's bytes again needs it for PC-relative
// targets. An empty gas marks a data line, which is not judged.
struct line {
    std::vector<u8> bytes;  // the instruction as read
    u32 address;
    std::string text, gas;
};

// The counts in by add up to lines; data lines are counted apart and do not enter the percentages.
struct tally {
    size_t lines = 0, data = 0, out_of_step = 0;
    size_t by[outcomes] = {};
    // Per outcome other than exact: kind of line -> count and one example.
    std::map<std::string, std::pair<size_t, std::string>> examples[outcomes];
};

// Groups the bytes by word: 4a 6d ff fc becomes "4a6d fffc".
std::string hex(const std::vector<u8>& b) {
    std::string s;
    char t[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(t, sizeof t, "%02x", b[i]);
        if (i && !(i & 1)) s += ' ';
        s += t;
    }
    return s;
}

std::string disassemble(const std::vector<u8>& bytes, u32 address, int type, u32* length) {
    char text[100] = "";
    *length = dasm_from_bytes(text, address, bytes.data(), static_cast<u32>(bytes.size()), type);
    return text;
}

// Compares a line with what an assembler made of it (label: the one the
// line's branch target was written against).
outcome judge(const line& l, const std::vector<u8>& got, const std::string& label, int type) {
    // No bytes means the assembler refused the line. This has to come first, as there would be
    // nothing to decode.
    if (got.empty()) return outcome::refused;
    if (got == l.bytes) return outcome::exact;
    u32 len = 0;
    std::string back = disassemble(got, l.address, type, &len);
    // Equal text is not enough: the decoder must also use up all the returned bytes. For example,
    // 0x4A71 0x1920 0x0000 is written (A1,D1.l); if the assembler picks the 4-byte brief form,
    // that reads back as the same text and counts as equivalent. Both sides use one label, so
    // branch targets compare too.
    if (len == got.size() &&
        dasm_gas::canonical(dasm_gas::to_gas(back, l.address, label), label) == dasm_gas::canonical(l.gas, label))
        return outcome::equivalent;
    return outcome::differs;
}

// A batch's lines with their outcomes, and the refused ones collected for
// the second assembler.
struct judged {
    std::vector<outcome> outcomes;
    std::vector<size_t> refused;
};

judged judge_all(const std::vector<line>& lines, const dasm_gas::batch& b, int type) {
    judged j;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Data lines get a placeholder outcome to keep the list parallel to lines. It never counts
        // as exact, since count() looks at gas first.
        outcome o = lines[i].gas.empty() ? outcome::exact : judge(lines[i], b.bytes[i], dasm_gas::label(i), type);
        j.outcomes.push_back(o);
        if (o == outcome::refused) j.refused.push_back(i);
    }
    return j;
}

dasm_gas::batch fallback_batch(const std::vector<line>& lines, const judged& j) {
    dasm_gas::batch b;
    b.flags = fallback_flags;
    for (size_t k = 0; k < j.refused.size(); ++k) {
        const line& l = lines[j.refused[k]];
        // Refused lines are numbered afresh here, and a branch target names its own line's label,
        // so the text is rewritten for position k rather than copied.
        b.lines.push_back(dasm_gas::to_gas(l.text, l.address, dasm_gas::label(k)));
    }
    return b;
}

// Settles the refused lines by the second assembler's bytes.
void judge_fallback(const std::vector<line>& lines, judged& j, const dasm_gas::batch& b, int type) {
    for (size_t k = 0; k < j.refused.size(); ++k) {
        // Works on a copy that carries the rewritten text, so the comparison uses the label of the
        // fallback batch.
        line l = lines[j.refused[k]];
        l.gas = b.lines[k];
        outcome o = judge(l, b.bytes[k], dasm_gas::label(k), type);
        // Only success changes the verdict. A line the second setting refuses too, or turns into
        // something else, stays refused.
        if (o == outcome::exact || o == outcome::equivalent) j.outcomes[j.refused[k]] = outcome::elsewhere;
    }
}

// Lines are grouped by mnemonic, the generic coprocessor forms as one.
std::string kind(const std::string& text) {
    // The general forms start with the coprocessor number, as in 3gen or 1seq; without this they
    // would split into many small groups.
    if (!text.empty() && text[0] >= '0' && text[0] <= '7') return "coprocessor interface";
    // The bracket is needed for forms written without a space, such as pflush(A0). Text with
    // neither character is taken whole.
    return text.substr(0, text.find_first_of(" ("));
}

void count(tally& t, const line& l, outcome o, const std::string& why) {
    if (l.gas.empty()) {
        ++t.data;
        return;
    }
    ++t.lines;
    ++t.by[static_cast<int>(o)];
    if (o == outcome::exact) return;
    auto& e = t.examples[static_cast<int>(o)][kind(l.text)];
    // The count rises with each line, but only the first of a kind leaves its example, so the
    // report stays short.
    if (!e.first++) e.second = hex(l.bytes) + ": " + l.text + "  ->  " + why;
}

std::string report(const char* what, const model& m, const tally& t) {
    auto share = [&](size_t n) {
        // Gives 0 for an empty tally instead of dividing by zero.
        return t.lines ? 100.0 * static_cast<double>(n) / static_cast<double>(t.lines) : 0.0;
    };
    char head[320];
    std::snprintf(head, sizeof head,
                  "%s, %s: %zu instruction lines (%zu data): %.2f%% exact, %.2f%% equivalent, %zu exact or "
                  "equivalent with %s, %zu refused by the assembler, %zu different, %zu out of step\n",
                  what, m.name, t.lines, t.data, share(t.by[0]), share(t.by[1]), t.by[2], fallback_flags, t.by[3],
                  t.by[4], t.out_of_step);
    std::string s = head;
    const char* names[outcomes] = {"", "equivalent", "elsewhere", "refused", "different"};
    // Starts at 1 because exact lines leave no examples.
    for (int k = 1; k < outcomes; ++k)
        for (const auto& [mnemonic, e] : t.examples[k])
            s += std::string("  ") + names[k] + " " + std::to_string(e.first) + "x " + e.second + "\n";
    return s;
}

// Runs the batches on a few threads; the disassembler itself stays on this one.
void assemble_all(std::vector<dasm_gas::batch>& batches, const std::string& dir, const std::string& tag) {
    // hardware_concurrency() may return 0, which would leave no worker and no batch done, so at
    // least one is started and at most four.
    unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    size_t next = 0;
    std::mutex lock;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (;;) {
                size_t i;
                {
                    // The lock covers only the claim of an index and is released before the slow
                    // assembler call. Each batch has one worker, and the vector is not resized
                    // meanwhile, so the batches need no lock of their own.
                    std::lock_guard<std::mutex> g(lock);
                    if (next >= batches.size()) return;
                    i = next++;
                }
                // The tag keeps the names of the three rounds apart in the shared folder, and the
                // index those within one round.
                dasm_gas::assemble(batches[i], dir, tag + std::to_string(i));
            }
        });
    // The workers use this function's locals by reference, and callers read the batches straight
    // afterwards, so all must have ended.
    for (std::thread& t : pool) t.join();
}

class dasm_roundtrip : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zkhost::test::make_temp_folder("dasm_roundtrip.");
        // A fatal failure here skips the test body but not TearDown, which therefore checks for an
        // empty name.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove(dir, ec);
    }
    std::string dir;
};

// Why a line came out as it did, for the report.
std::string why(const dasm_gas::batch& b, size_t i) { return b.bytes[i].empty() ? b.errors[i] : hex(b.bytes[i]); }

TEST_F(dasm_roundtrip, AssemblerGivesBackTheBytes) {
    const auto sets = extension_sets();
    const size_t n_models = std::size(models);

    // The first-word sweep, one batch per model and set, and the forms each
    // model's assembler makes for the runs.
    std::vector<std::vector<line>> sweep;
    std::vector<dasm_gas::batch> batches;
    for (const model& m : models)
        for (const auto& set : sets) {
            std::vector<line> lines;
            dasm_gas::batch b;
            b.flags = m.flags;
            u8 buf[2 + 2 * ext_words];
            for (int i = 0; i < ext_words; ++i) {
                buf[2 + 2 * i] = static_cast<u8>(set[i] >> 8);
                buf[3 + 2 * i] = static_cast<u8>(set[i]);
            }
            // The counter is wider than 16 bits because a u16 would wrap to 0 and the loop would
            // never end.
            for (u32 op = 0; op < 0x10000; ++op) {
                buf[0] = static_cast<u8>(op >> 8);
                buf[1] = static_cast<u8>(op);
                char text[100] = "";
                u32 len = dasm_from_bytes(text, sweep_address, buf, sizeof buf, m.type);
                // Must stand before the copy below, which takes len bytes from buf.
                ASSERT_LE(len, sizeof buf);
                line l{std::vector<u8>(buf, buf + len), sweep_address, text, ""};
                // lines.size() is the index this line is about to get, so the label is right only
                // if taken before the push.
                l.gas = dasm_gas::to_gas(l.text, sweep_address, dasm_gas::label(lines.size()));
                b.lines.push_back(l.gas);
                lines.push_back(std::move(l));
            }
            sweep.push_back(std::move(lines));
            batches.push_back(std::move(b));
        }
    // Appended after the sweeps, which puts the forms of model mi at sweep.size() + mi. With 3
    // models and 5 sets the sweeps fill 0 to 14 and the forms 15 to 17.
    for (const model& m : models) {
        dasm_gas::batch b;
        b.flags = m.flags;
        b.lines = forms(m.type);
        batches.push_back(std::move(b));
    }
    assemble_all(batches, dir, "a");
    for (const auto& b : batches) ASSERT_EQ(b.failure, "");
    for (size_t mi = 0; mi < n_models; ++mi)
        for (size_t i = 0; i < batches[sweep.size() + mi].lines.size(); ++i)
            EXPECT_FALSE(batches[sweep.size() + mi].bytes[i].empty())
                << models[mi].name << ": " << batches[sweep.size() + mi].lines[i] << ": "
                << batches[sweep.size() + mi].errors[i];

    // Runs: the assembler's own instructions (its forms, then what it made
    // of one random sweep set) end to end, each read with the instructions
    // after it as its next words.
    std::vector<std::vector<line>> runs(n_models);
    std::vector<std::vector<size_t>> made_length(n_models);
    std::vector<dasm_gas::batch> run_batches(n_models);
    for (size_t mi = 0; mi < n_models; ++mi) {
        std::vector<u8> stream;
        // Forms first, then the results of sweep set 3, the first random one; for the 68040, at
        // index 2, that is batch 13.
        for (const dasm_gas::batch* b : {&batches[sweep.size() + mi], &batches[mi * sets.size() + 3]})
            for (const auto& bytes : b->bytes) {
                // Data lines and refused lines have no bytes and leave no gap in the stream.
                if (bytes.empty()) continue;
                made_length[mi].push_back(bytes.size());
                stream.insert(stream.end(), bytes.begin(), bytes.end());
            }
        // Gives the last instruction as much to read as a sweep line had.
        stream.resize(stream.size() + 2 + 2 * ext_words);  // zero words past the end
        const u32 base = 0x10000;
        u32 at = 0;
        run_batches[mi].flags = models[mi].flags;
        for (size_t k = 0; k < made_length[mi].size(); ++k) {
            char text[100] = "";
            u32 len = dasm_from_bytes(text, base + at, stream.data() + at, static_cast<u32>(stream.size() - at),
                                      models[mi].type);
            line l{std::vector<u8>(stream.begin() + at, stream.begin() + at + len), base + at, text, ""};
            l.gas = dasm_gas::to_gas(l.text, l.address, dasm_gas::label(k));
            run_batches[mi].lines.push_back(l.gas);
            runs[mi].push_back(std::move(l));
            // Moves on by the assembler's length, not the one just read, so a wrong length spoils
            // one line and the next starts at a true boundary again.
            at += static_cast<u32>(made_length[mi][k]);
        }
    }
    assemble_all(run_batches, dir, "r");
    for (const auto& b : run_batches) ASSERT_EQ(b.failure, "");

    // Judge everything, then give the refused lines to the second assembler.
    std::vector<const std::vector<line>*> all_lines;
    std::vector<const dasm_gas::batch*> all_batches;
    std::vector<int> all_types;
    // Sweeps go in before runs, and the tally loop relies on that: s = 7 is set 2 of the 68020, as
    // 7 / 5 = 1.
    for (size_t s = 0; s < sweep.size(); ++s) {
        all_lines.push_back(&sweep[s]);
        all_batches.push_back(&batches[s]);
        all_types.push_back(models[s / sets.size()].type);
    }
    for (size_t mi = 0; mi < n_models; ++mi) {
        all_lines.push_back(&runs[mi]);
        all_batches.push_back(&run_batches[mi]);
        all_types.push_back(models[mi].type);
    }
    std::vector<judged> verdicts;
    std::vector<dasm_gas::batch> fallbacks;
    for (size_t k = 0; k < all_lines.size(); ++k) {
        verdicts.push_back(judge_all(*all_lines[k], *all_batches[k], all_types[k]));
        fallbacks.push_back(fallback_batch(*all_lines[k], verdicts.back()));
    }
    assemble_all(fallbacks, dir, "f");
    for (size_t k = 0; k < all_lines.size(); ++k) {
        ASSERT_EQ(fallbacks[k].failure, "");
        judge_fallback(*all_lines[k], verdicts[k], fallbacks[k], all_types[k]);
    }

    std::vector<tally> sweep_tally(n_models), run_tally(n_models), set_tally(sweep.size());
    for (size_t k = 0; k < all_lines.size(); ++k) {
        bool run = k >= sweep.size();
        size_t mi = run ? k - sweep.size() : k / sets.size();
        tally& t = run ? run_tally[mi] : sweep_tally[mi];
        const auto& lines = *all_lines[k];
        for (size_t i = 0; i < lines.size(); ++i) {
            // The bytes could still come back unchanged when the length is wrong, so it is checked
            // against what the assembler made.
            if (run && lines[i].bytes.size() != made_length[mi][i]) {
                ++t.out_of_step;
                ADD_FAILURE() << models[mi].name << " read " << lines[i].bytes.size() << " bytes of a "
                              << made_length[mi][i] << "-byte instruction: " << hex(lines[i].bytes) << ": "
                              << lines[i].text;
            }
            count(t, lines[i], verdicts[k].outcomes[i], why(*all_batches[k], i));
            if (!run) count(set_tally[k], lines[i], verdicts[k].outcomes[i], "");
        }
    }

    std::string out;
    for (size_t mi = 0; mi < n_models; ++mi) {
        out += report("first words", models[mi], sweep_tally[mi]);
        // The names follow the order of extension_sets() and have to change with it.
        out += "  exact by extension words (zeros, small, index words, random, random):";
        for (size_t k = 0; k < sets.size(); ++k) {
            const tally& t = set_tally[mi * sets.size() + k];
            char share[16];
            std::snprintf(share, sizeof share, " %.2f%%",
                          100.0 * static_cast<double>(t.by[0]) / static_cast<double>(t.lines));
            out += share;
        }
        out += "\n";
        out += report("assembler-made run", models[mi], run_tally[mi]);
    }
    std::printf("%s", out.c_str());
    // Writes the report to a file as well when the variable is set; if the file cannot be opened,
    // the printed copy remains.
    if (std::string path; zkhost::get_env("ZK_DASM_ROUNDTRIP_REPORT", path))
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs(out.c_str(), f);
            std::fclose(f);
        }

    // No line may come back as another instruction; an instruction the
    // assembler made must come back as text it takes.
    for (size_t mi = 0; mi < n_models; ++mi) {
        // The sweep may have refused lines, as it feeds in arbitrary words. In the runs a refusal
        // fails too, but it is counted only after the second setting has had its try.
        EXPECT_EQ(sweep_tally[mi].by[static_cast<int>(outcome::differs)], 0u) << models[mi].name;
        EXPECT_EQ(run_tally[mi].by[static_cast<int>(outcome::differs)], 0u) << models[mi].name;
        EXPECT_EQ(run_tally[mi].by[static_cast<int>(outcome::refused)], 0u) << models[mi].name;
    }
}

}  // namespace
