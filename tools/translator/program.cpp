// Code discovery: a walk from the vectors and the seeds along every
// constant control transfer, then the code addresses that the program
// writes as data, then the pages with their entries and hand-overs.
#include <deque>
#include <optional>

#include "board/board.h"
#include "cpu/core.h"
#include "tools/translator/program.h"

namespace zkt {

namespace {

bool word_in_rom_range(const Program& p, u32 pc) { return (pc & 1) == 0 && p.translatable(pc); }

// Code addresses an instruction writes as data (PEA, LEA, MOVE.L #).
bool written_code_address(const Insn& in, u32& v) {
    auto from_ea = [&](const Ea& e) {
        if (e.mode == Mode::absw || e.mode == Mode::absl) {
            v = e.value;
            return true;
        }
        if (e.mode == Mode::pcdisp) {
            v = e.ext_pc + m68k::sext16(e.value);
            return true;
        }
        return false;
    };
    if (in.op == Op::pea || in.op == Op::lea) return from_ea(in.src);
    if ((in.op == Op::move || in.op == Op::movea) && in.size == 4 && in.src.mode == Mode::imm) {
        v = in.src.value;
        return true;
    }
    return false;
}

}  // namespace

bool Program::translatable(u32 pc) const {
    if (pc > PC_MASK || pc >= rom.size) return false;
    return opt.pages.empty() || opt.pages.count(page_slot(pc)) != 0;
}

bool Program::native_target(u32 from_pc, u32 target) const {
    if (target > PC_MASK || (target & 1) || page_slot(target) != page_slot(from_pc)) return false;
    return insns.count(target) != 0 && entries.count(target) != 0;
}

u32 Program::native_count() const {
    u32 n = 0;
    for (const auto& [pc, in] : insns) n += in.op != Op::interp;
    return n;
}

u32 Program::interpreted_count() const {
    u32 n = 0;
    for (const auto& [pc, in] : insns) n += in.op == Op::interp;
    return n;
}

namespace {

// The walk over the ROM: a queue of addresses to decode, the entries it
// finds, and the code addresses the program writes as data.
class Walker {
public:
    explicit Walker(Program& p) : p(p), interior(p.rom.size, 0) {}

    void seed() {
        if (p.opt.vectors) {
            for (u32 v = 1; v < 256; ++v) {
                u32 t = p.rom.lng(4 * v);
                if (t >= 0x400) add_entry(t, Origin::computed_only);
            }
        }
        for (u32 s : p.opt.seeds) add_entry(s, Origin::computed_only);
    }

    void walk() {
        while (!work.empty()) {
            u32 pc = work.front();
            work.pop_front();
            if (!p.insns.count(pc)) visit(pc);
        }
    }

    // Written constants become entries where they can only be code: the
    // start of a known instruction, or bytes no known instruction covers.
    // Walking from one candidate can find more: take them in order.
    void take_written_code() {
        mark();
        for (size_t k = 0; k < written.size(); ++k) {
            const auto [v, from] = written[k];
            if (!word_in_rom_range(p, v) || interior[v] || p.entries.count(v) || !jumped_through(from)) continue;
            if (try_written(v)) mark();
        }
    }

private:
    // What a walk from a written constant added, to take back when the
    // bytes there turn out to be data.
    struct Journal {
        std::vector<u32> insns;
        std::vector<std::pair<u32, std::optional<Origin>>> entries;
        bool data = false;
    };

    Program& p;
    std::deque<u32> work;
    Journal* journal = nullptr;
    std::vector<std::pair<u32, u32>> written;  // value, PC of the instruction writing it
    std::vector<u8> interior;

    void add_entry(u32 pc, Origin o) {
        if (!word_in_rom_range(p, pc)) return;
        auto it = p.entries.find(pc);
        if (journal) journal->entries.push_back({pc, it == p.entries.end() ? std::nullopt : std::optional(it->second)});
        if (it == p.entries.end())
            p.entries.emplace(pc, o);
        else if (o < it->second)
            it->second = o;
        work.push_back(pc);
    }

    void follow(u32 pc) {
        if (word_in_rom_range(p, pc)) work.push_back(pc);
    }

    void visit(u32 pc) {
        Insn in = decode(p.rom, pc);
        // The manifest leaves it to the interpreter, in its form.
        if (auto forced = p.opt.interpreted.find(pc); forced != p.opt.interpreted.end() && in.len != 0)
            hand_over(in, forced->second);
        p.insns.emplace(pc, in);
        if (journal) {
            journal->insns.push_back(pc);
            // Refused words, and a run of eight zero bytes (ORI.B #0,D0 twice).
            if (in.len == 0 || (in.word == 0 && p.rom.lng(pc) == 0 && p.rom.lng(pc + 4) == 0)) journal->data = true;
        }
        successors(pc, in);
        u32 v;
        if (in.op != Op::interp && written_code_address(in, v)) written.push_back({v, pc});
    }

    void successors(u32 pc, const Insn& in) {
        const u32 next = pc + in.len;
        if (in.step == Step::tail_step) add_entry(next, Origin::after_tail);
        if (is_tail(in.step)) return;
        switch (in.flow) {
        case Flow::next:
            // Straight-line code that leaves the page enters the next one.
            if (page_slot(next) != page_slot(pc))
                add_entry(next, Origin::returned);
            else
                follow(next);
            break;
        case Flow::branch:
            add_entry(in.target, Origin::returned);
            add_entry(next, Origin::returned);
            break;
        case Flow::jump: add_entry(in.target, Origin::returned); break;
        case Flow::call:
            add_entry(in.target, Origin::returned);
            add_entry(next, Origin::return_address);
            break;
        case Flow::computed_call: add_entry(next, Origin::return_address); break;
        case Flow::computed_jump:
        case Flow::ret: break;
        }
    }

    void mark() {
        for (const auto& [pc, in] : p.insns)
            for (u32 k = 1; k < in.len && pc + k < p.rom.size; ++k) interior[pc + k] = 1;
    }

    // An address loaded into a register counts as code where a jump or
    // call through that register follows within a few instructions.
    bool jumped_through(u32 lea_pc) const {
        const Insn& lea = p.insns.at(lea_pc);
        if (lea.op != Op::lea) return true;
        u32 pc = lea_pc + lea.len;
        for (int k = 0; k < 4; ++k) {
            auto it = p.insns.find(pc);
            if (it == p.insns.end() || it->second.len == 0) return false;
            const Insn& in = it->second;
            if ((in.op == Op::jmp || in.op == Op::jsr) && (in.src.mode == Mode::ind || in.src.mode == Mode::disp) &&
                in.src.reg == lea.rx)
                return true;
            if (!runs_on_to_next(in)) return false;
            pc += in.len;
        }
        return false;
    }

    // Walks from a written constant; false, with the walk taken back, where
    // it ran into data.
    bool try_written(u32 v) {
        Journal j;
        journal = &j;
        const size_t known = written.size();
        add_entry(v, Origin::written_code);
        walk();
        journal = nullptr;
        if (!j.data) return true;
        for (u32 pc : j.insns) p.insns.erase(pc);
        for (auto it = j.entries.rbegin(); it != j.entries.rend(); ++it) {
            if (it->second)
                p.entries[it->first] = *it->second;
            else
                p.entries.erase(it->first);
        }
        written.resize(known);
        return false;
    }
};

// Each page's instructions, interpreted steps, spins and hand-overs.
void page_inventories(Program& p) {
    for (const auto& [pc, in] : p.insns) {
        Page& pg = p.pages[page_slot(pc)];
        pg.insns.push_back(pc);
        if (in.op == Op::interp) (is_tail(in.step) ? pg.interpreted_tail : pg.interpreted_inline).push_back(pc);
        if ((in.op == Op::bcc || in.op == Op::bra) && in.target == pc) pg.spins.push_back(pc);
        const bool constant = in.flow == Flow::branch || in.flow == Flow::jump || in.flow == Flow::call;
        if (in.op != Op::interp && constant && !p.native_target(pc, in.target)) {
            pg.out_targets.insert(in.target & PC_MASK);
            pg.out_sites += 1;
        }
    }
}

// Constant addresses that reach the bus accessors.
void bus_constants(Program& p) {
    for (const auto& entry : p.insns) {
        // Named copies: lambdas cannot capture structured bindings in clang 14.
        const u32 pc = entry.first;
        const auto& in = entry.second;
        if (in.op == Op::interp || in.op == Op::lea || in.op == Op::pea || in.op == Op::jmp || in.op == Op::jsr)
            continue;
        auto note = [&](const Ea& e, bool write) {
            if (e.mode != Mode::absw && e.mode != Mode::absl) return;
            const u32 a = e.value & PC_MASK;
            const bool ram = in_main_ram(e.value);
            const bool rom = !write && a + u32(in.size) <= PROGRAM_ROM_SIZE;
            if (!ram && !rom) p.pages[page_slot(pc)].bus_constants[a] += 1;
        };
        note(in.src, false);
        note(in.dst, in.op != Op::cmpi && in.op != Op::tst && in.op != Op::btst);
    }
}

// The entries each page holds, and the pages whose last instruction runs on
// into the next.
void page_entries_and_ends(Program& p) {
    for (const auto& [pc, o] : p.entries)
        if (p.insns.count(pc)) p.pages[page_slot(pc)].entries.insert(pc);
    for (auto& [index, pg] : p.pages) {
        const u32 last = pg.insns.back();
        const Insn& in = p.insns.at(last);
        if (runs_on_to_next(in) && u32(page_slot(last + in.len)) != index) {
            pg.falls_through = true;
            pg.fall_through_pc = last + in.len;
        }
    }
}

}  // namespace

void discover(Program& p) {
    Walker w(p);
    w.seed();
    w.walk();
    w.take_written_code();
    page_inventories(p);
    bus_constants(p);
    page_entries_and_ends(p);
}

}  // namespace zkt
