// The interpreter's spine: table census, models, the record, status register,
// run loop, interrupts and exception frames, and the A7 byte rule over the
// whole table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "tests/common/cpu_fixture.h"

using namespace testbus;
using cputest::C;
using cputest::sr;

// ---------------------------------------------------------------------------
// Table census

TEST(Census, PatternGroups) {
    cpu_init();
    std::map<u32, int> groups;
    int general = 0;
    int i = 0;
    int rank = 0;
    // The masks are listed in the order their groups must appear in the table. An entry's rank is
    // its mask's position here plus one, and a mask not listed ranks 0, so such general entries
    // have to come first. Ranks may repeat but not fall: once an 0xF1FF entry (rank 4) has been
    // seen, a later 0xF1F8 entry (rank 2) fails.
    const u32 order[] = {0xFF00, 0xF1F8, 0xFFF0, 0xF1FF, 0xFFF8, 0xFFFF};
    for (; opcode_handler_table[i].handler; ++i) {
        u32 m = opcode_handler_table[i].mask;
        int r = 0;
        for (int k = 0; k < 6; ++k)
            if (order[k] == m) r = k + 1;
        EXPECT_GE(r, rank) << "entry " << i << " out of group order";
        rank = r;
        if (r == 0)
            ++general;
        else
            groups[m]++;
    }
    // The loop stopped at the entry whose handler is null, so i is both the number of real entries
    // and the index of the terminator, whose mask must be 0. The group counts below add up to it:
    // 7 + 18 + 533 + 2 + 343 + 593 + 471 = 1967. Adding a handler therefore means changing the
    // total and one group count together.
    EXPECT_EQ(i, 1967);
    EXPECT_EQ(opcode_handler_count, 1967);
    EXPECT_EQ(opcode_handler_table[i].mask, 0u);
    EXPECT_EQ(general, 7);
    EXPECT_EQ(groups[0xFF00], 18);
    EXPECT_EQ(groups[0xF1F8], 533);
    EXPECT_EQ(groups[0xFFF0], 2);
    EXPECT_EQ(groups[0xF1FF], 343);
    EXPECT_EQ(groups[0xFFF8], 593);
    EXPECT_EQ(groups[0xFFFF], 471);
}

TEST(Census, EveryHandlerKeepsAWordAndIllegalWordsCount) {
    cpu_init();
    // Counts by handler rather than by table entry, so two entries that share a handler share its
    // count. A handler whose words were all claimed by other entries is absent from the map; the
    // lookup in the last loop then inserts it with 0 and the check fails.
    std::map<cpu_handler, int> words;
    int illegal = 0;
    for (u32 w = 0; w < 65536; ++w) {
        words[opcode_dispatch[w]]++;
        if (opcode_dispatch[w] == &op_illegal) ++illegal;
    }
    EXPECT_EQ(illegal, 9925);
    for (int i = 0; i < opcode_handler_count; ++i)
        EXPECT_GT(words[opcode_handler_table[i].handler], 0) << "entry " << i << " lost all its words";
}

TEST(Census, LineFMap) {
    cpu_init();
    auto h = [](u32 w) { return opcode_dispatch[w]; };
    for (u32 w = 0xA000; w <= 0xAFFF; ++w) ASSERT_EQ(h(w), &op_line_a);
    for (u32 w = 0xF000; w <= 0xF1FF; ++w) {
        // Within the first line-F block, words with low byte 0x48-0x4F or 0x78-0x7F must not reach
        // the PMMU handler, while the other words up to 0xF1FF must. The next loop applies the
        // same split to the FPU block at 0xF200.
        bool cp = (w >= 0xF048 && w <= 0xF04F) || (w >= 0xF078 && w <= 0xF07F);
        ASSERT_EQ(h(w) == &op_pmmu, !cp) << hex(w);
    }
    for (u32 w = 0xF200; w <= 0xF2FF; ++w) {
        bool cp = (w >= 0xF248 && w <= 0xF24F) || (w >= 0xF278 && w <= 0xF27F);
        ASSERT_EQ(h(w) == &op_fpu_general, !cp) << hex(w);
    }
    for (u32 w = 0xF300; w <= 0xF3FF; ++w) ASSERT_EQ(h(w), &op_fpu_save_restore);
    // Coprocessor blocks 2-7: the first half coprocessor forms, the second line-F.
    cpu_handler cpgen = h(0xF400), cpscc = h(0xF440), cpdbcc = h(0xF448), cptrap = h(0xF478), cpbcc = h(0xF480);
    // The five handlers are sampled from block 0xF400 and used as the reference for the rest, so
    // the loop below proves that the blocks agree with one another. This check rules out the
    // sample being plain line-F, which would let a table without coprocessor forms pass.
    EXPECT_NE(cpgen, &op_line_f);
    // Blocks are 0x200 words apart and the last, 0xFE00, ends at 0xFFFF. The counters are 32 bits
    // wide, so stepping to 0x10000 ends the loops instead of wrapping to 0.
    for (u32 block = 0xF400; block <= 0xFE00; block += 0x200) {
        for (u32 w = block; w < block + 0x100; ++w) {
            // The narrow ranges are tested before the general one below 0x80, because they lie
            // inside it. A low byte of 0x4A gives the cpDBcc handler, 0x7A the cpTRAPcc one, 0x50
            // falls through to cpScc, and 0x80 upwards is cpBcc.
            u32 lo = w & 0xFF;
            cpu_handler want = lo < 0x40                   ? cpgen
                               : (lo >= 0x48 && lo < 0x50) ? cpdbcc
                               : (lo >= 0x78 && lo < 0x80) ? cptrap
                               : lo < 0x80                 ? cpscc
                                                           : cpbcc;
            if (block == 0xF600 && w >= 0xF620 && w <= 0xF627) continue;  // MOVE16
            ASSERT_EQ(h(w), want) << hex(w);
        }
        for (u32 w = block + 0x100; w < block + 0x200; ++w) {
            // This word lies in the second half of block 0xF400 but belongs to PFLUSH; it is
            // checked by itself after the loops.
            if (w == 0xF518) continue;
            ASSERT_EQ(h(w), &op_line_f) << hex(w);
        }
    }
    EXPECT_EQ(h(0xF518), &op_pflush_040);
    EXPECT_NE(h(0xF620), &op_line_f);
    EXPECT_EQ(h(0xF620), h(0xF627));
    EXPECT_NE(h(0xF620), cpgen);
}

TEST(Census, OverlapsGoToTheLaterEntry) {
    cpu_init();
    auto h = [](u32 w) { return opcode_dispatch[w]; };
    // The low byte of BRA is its displacement, with 0x00 meaning that a word follows and 0xFF that
    // a long follows. Those two words also fit the byte-displacement pattern, so they must have
    // been taken from it, while 0x6001 to 0x60FE keep the shared byte handler.
    EXPECT_NE(h(0x6000), h(0x6001));  // BRA.W
    EXPECT_NE(h(0x60FF), h(0x6001));  // BRA.L
    EXPECT_EQ(h(0x6001), h(0x60FE));
    EXPECT_NE(h(0x6000), h(0x60FF));
    // MOVE.B (A7)+,(A7)+ has its own handler, distinct from both one-sided forms.
    EXPECT_NE(h(0x1EDF), h(0x1EDE));  // (A6)+ source
    // A byte access through (A7)+ steps the pointer by 2 to keep the stack even, where another
    // address register steps by 1. In MOVE.B either side can be A7, so the words with A7 on both
    // sides, on the destination (0x1EDE), on the source (0x1CDF) and on neither (0x1CDE) need
    // different step sizes.
    EXPECT_NE(h(0x1EDF), h(0x1CDF));  // (A6)+ destination
    EXPECT_NE(h(0x1EDE), h(0x1CDE));
    EXPECT_EQ(h(0x4AFC), &op_illegal);
    EXPECT_EQ(h(0x4AFB), &op_illegal);
    EXPECT_NE(h(0x4E57), h(0x4E56));  // LINK A7
    EXPECT_NE(h(0x4E5F), h(0x4E5E));  // UNLK A7
}

TEST(Census, BuildingTwiceGivesIdenticalTables) {
    cpu_init();
    // Both tables are copied before the rebuild, since the rebuild writes into the same arrays. A
    // build step that depended on what the arrays already held would show up as a difference. The
    // cycle table is copied as one flat run of 5 * 65536 bytes, one row per timing column.
    std::vector<cpu_handler> d(opcode_dispatch, opcode_dispatch + 65536);
    std::vector<u8> c(&opcode_cycles[0][0], &opcode_cycles[0][0] + 5 * 65536);
    cpu_build_tables();
    EXPECT_TRUE(std::equal(d.begin(), d.end(), opcode_dispatch));
    EXPECT_EQ(0, std::memcmp(c.data(), opcode_cycles, c.size()));
}

// The dispatch table as it stood when the recorded digest was taken: each
// word's handler, named by the first table entry that registers it, and
// its five cycle bytes. Moving a family's semantics into shared headers
// must not change which handler serves a word or what it is charged.
TEST(Census, DispatchTableDigestIsTheRecordedOne) {
    cpu_init();
    std::map<cpu_handler, u32> entry_of;
    // Walking the table backwards makes the lowest index the last one written for a handler that
    // appears more than once, which gives the handler a stable name. Pointer values could not go
    // into the digest, as they change from build to build.
    for (int i = opcode_handler_count - 1; i >= 0; --i) entry_of[opcode_handler_table[i].handler] = u32(i);
    // The digest is 32-bit FNV-1a: XOR in a byte, then multiply, with unsigned wraparound. Each
    // value is fed as four bytes, low byte first, by shifting, so the result does not depend on
    // the host's byte order. The cycle bytes are widened to four bytes as well, and changing that
    // would change the recorded number.
    u32 h = 0x811C9DC5u;
    auto mix = [&](u32 v) {
        for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 0x01000193u;
    };
    for (u32 w = 0; w < 65536; ++w) {
        const auto it = entry_of.find(opcode_dispatch[w]);
        // A handler that has no table entry is mixed in as all ones, a value no table index can
        // take, so moving a word between a listed and an unlisted handler changes the digest.
        mix(it == entry_of.end() ? 0xFFFFFFFFu : it->second);
        for (int m = 0; m < 5; ++m) mix(opcode_cycles[m][w]);
    }
    EXPECT_EQ(h, 220171946u);
}

// Every word that is not meant to be illegal runs a handler that does
// something other than the illegal-instruction exception on the 68EC020
// (only BKPT, always refused, joins the unmatched words).
TEST(Census, NoHandlerRaisesIllegalPending) {
    boot(CPU_TYPE_68EC020, 0x8000, 0x1000);
    std::vector<u32> raising;
    u8 vectors[1024];
    // Gives each vector its own handler address, 0x100000 + 16 * v, stored high byte first as the
    // processor reads it. The pc after a step then tells which exception was taken: vector 4
    // becomes the bytes 00 10 00 40, which is 0x100040.
    for (u32 v = 0; v < 256; ++v) {
        vectors[4 * v] = 0;
        vectors[4 * v + 1] = 0x10;
        vectors[4 * v + 2] = static_cast<u8>(v >> 4);
        vectors[4 * v + 3] = static_cast<u8>(v << 4);
    }
    for (u32 w = 0; w < 65536; ++w) {
        // The vectors, the opcode and its operand words are written again for each word, because
        // the instruction just tested may have stored over them.
        load(0, vectors, sizeof vectors);
        for (u32 a = 0x1000; a < 0x1040; a += 2) poke16(a, 0);
        poke16(0x1000, w);
        // Data registers hold 1 so that a register divisor is not zero, and address registers hold
        // even, separate addresses. A7 gets 0x3700 here and is replaced by the real stack top just
        // after.
        for (int r = 0; r < 8; ++r) {
            C.cpu_regs[r] = 1;
            C.cpu_regs[8 + r] = 0x3000 + 0x100 * r;
        }
        C.cpu_regs[15] = 0x8000;
        C.stack_ptrs[4] = C.stack_ptrs[6] = 0x8000;
        // Supervisor state keeps privileged instructions from raising a privilege violation
        // instead of running. No interrupt level is raised and the stop state and vector base are
        // cleared, since an earlier STOP or MOVEC in the sweep could have changed them and
        // disturbed the following words.
        C.supervisor = 4;
        C.master = 0;
        C.int_mask = 0x700;
        C.int_level = 0;
        C.stop_state = 0;
        C.vbr = 0;
        C.pc = 0x1000;
        step();
        if (C.pc == 0x100040) raising.push_back(w);  // vector 4's handler
    }
    int unexpected = 0;
    for (u32 w : raising) {
        if (opcode_dispatch[w] == &op_illegal) continue;
        if ((w & 0xFFF8) == 0x4848) continue;  // BKPT
        ++unexpected;
        ADD_FAILURE() << "word " << hex(w) << " still raises the illegal-instruction exception";
        if (unexpected > 20) break;
    }
    EXPECT_EQ(unexpected, 0);
    // The unmatched words plus the eight BKPT words 0x4848 to 0x484F. The exact count also catches
    // the opposite mistake, a word that should raise the exception but no longer does, which the
    // loop above cannot see.
    EXPECT_EQ(raising.size(), 9925u + 8u);
}

// ---------------------------------------------------------------------------
// Models and status register

TEST(Models, SetModelAndRegisterNumbers) {
    cpu_init();
    std::memset(&cpu_context, 0, sizeof cpu_context);
    cpu_set_model(CPU_TYPE_68EC020);
    EXPECT_EQ(C.cpu_model, 0x008u);
    EXPECT_EQ(C.address_mask, 0x00FFFFFFu);
    EXPECT_EQ(C.sr_mask, 0xF71Fu);
    EXPECT_EQ(C.cycle_column, opcode_cycles[2]);
    EXPECT_EQ(C.exception_cycles, exception_cycle_table[2]);
    EXPECT_EQ(cpu_get_register(nullptr, 31), 3u);
    cpu_set_model(CPU_TYPE_68030);
    EXPECT_EQ(cpu_get_register(nullptr, 31), 0u);
    EXPECT_EQ(C.has_pmmu, 1u);
    cpu_set_model(CPU_TYPE_SCC68070);
    EXPECT_EQ(C.cpu_model, 0x400u);
    EXPECT_EQ(C.address_mask, 0xFFFFFFFFu);
    EXPECT_EQ(C.cycle_column, opcode_cycles[1]);
    EXPECT_EQ(C.dbcc_expired_adj, 6);
    // Model numbers 0 and 11 are outside the accepted range and must leave the whole record as it
    // was, including the model set just before.
    cpu_record before = cpu_context;
    cpu_set_model(0);
    cpu_set_model(11);
    EXPECT_EQ(0, std::memcmp(&before, &cpu_context, sizeof before));
    EXPECT_STREQ(cpu_model_names[3], "M68EC020");
    EXPECT_STREQ(cpu_model_names[0], "Invalid CPU");
}

TEST(Models, ImagesAndSize) {
    cpu_init();
    // The image buffers in these tests are plain arrays of 592 bytes, so a change in the record's
    // size has to be carried through to them. Saving to null just reports the size, and loading
    // from null changes nothing.
    EXPECT_EQ(cpu_context_size(), 592u);
    EXPECT_EQ(cpu_save_context(nullptr), 592u);
    cpu_record before = cpu_context;
    cpu_load_context(nullptr);
    EXPECT_EQ(0, std::memcmp(&before, &cpu_context, sizeof before));
    u8 image[592];
    C.cpu_regs[3] = 0x12345678;
    cpu_save_context(image);
    // Clearing the live register first proves that the next read comes from the image and that the
    // load really restores it.
    C.cpu_regs[3] = 0;
    EXPECT_EQ(cpu_get_register(image, 3), 0x12345678u);
    cpu_load_context(image);
    EXPECT_EQ(C.cpu_regs[3], 0x12345678u);
}

TEST(StatusRegister, WriteSrMasksAndSwapsStacks) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    write_sr(0xFFFF);
    // On the 68000 the writable bits are T1, S, the three mask bits and the five flags, which
    // makes 0xA71F. The 68EC020 adds T0 (0x4000) and M (0x1000), giving 0xF71F further down.
    EXPECT_EQ(sr(), 0xA71Fu);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    C.stack_ptrs[6] = 0x6000;
    write_sr(0xFFFF);
    EXPECT_EQ(sr(), 0xF71Fu);
    // Setting M while already in supervisor state changes the active stack: the old A7, 0x1000, is
    // stored in slot 4 and the new one, 0x6000, is loaded from slot 6. Slot 6 has to be filled
    // before the write for this to work. Slot 0 belongs to user mode.
    EXPECT_EQ(C.cpu_regs[15], 0x6000u);
    EXPECT_EQ(C.stack_ptrs[4], 0x1000u);
    // Supervisor with M set: number 21 reads A7, 20 reads slot 4.
    EXPECT_EQ(cpu_get_register(nullptr, 21), 0x6000u);
    EXPECT_EQ(cpu_get_register(nullptr, 20), 0x1000u);
    // Back to user mode and again to supervisor keeps both stack pointers.
    C.stack_ptrs[0] = 0x2000;
    // Clearing S stores A7 into the slot it came from, 6, and loads slot 0. The next write sets S
    // without M, so it stores 0x2000 back into slot 0 and loads slot 4, which still holds 0x1000.
    write_sr(0x0700);
    EXPECT_EQ(C.cpu_regs[15], 0x2000u);
    EXPECT_EQ(C.stack_ptrs[6], 0x6000u);
    write_sr(0x2700);
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
    EXPECT_EQ(C.stack_ptrs[0], 0x2000u);
}

TEST(StatusRegister, FlagWordsFromCcr) {
    write_ccr(0x1F);
    // Flags are kept as separate words with the meaningful bit where arithmetic leaves it: bit 8
    // for X and C, bit 7 for N and V. Z is stored inverted, so zero means the flag is set and a
    // nonzero word means it is clear.
    EXPECT_EQ(C.flag_x, 0x100u);
    EXPECT_EQ(C.flag_n, 0x80u);
    EXPECT_EQ(C.flag_not_z, 0u);
    EXPECT_EQ(C.flag_v, 0x80u);
    EXPECT_EQ(C.flag_c, 0x100u);
    write_ccr(0);
    EXPECT_EQ(C.flag_not_z, 1u);
}

TEST(Interrupts, LinesAndNmiEdge) {
    cpu_init();
    std::memset(&cpu_context, 0, sizeof cpu_context);
    cpu_set_irq(7);
    EXPECT_EQ(C.nmi_pending, 1u);
    // The pending mark is set by the change to level 7, not by the level itself. Clearing it and
    // asking for 7 again therefore leaves it clear, while going down to 6 and back up sets it
    // again. The setter returns the previous level.
    C.nmi_pending = 0;
    cpu_set_irq(7);
    EXPECT_EQ(C.nmi_pending, 0u);
    cpu_set_irq(6);
    EXPECT_EQ(cpu_set_irq(7), 0x600u);
    EXPECT_EQ(C.nmi_pending, 1u);
    C.int_level = 0;
    C.irq_lines = 0;
    cpu_set_irq_line(3, 1);
    cpu_set_irq_line(5, 1);
    EXPECT_EQ(C.int_level, 0x500u);
    cpu_set_irq_line(5, 0);
    EXPECT_EQ(C.int_level, 0x300u);
    cpu_set_irq_line(3, 0);
    cpu_set_irq_line(0, 1);
    EXPECT_EQ(C.int_level, 0u);
    EXPECT_EQ(cpu_irq_line(0), 1);
}

// ---------------------------------------------------------------------------
// Run loop

TEST(RunLoop, ResetCyclesComeFirst) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    for (u32 a = 0x400; a < 0x500; a += 2) poke16(a, 0x4E71);  // NOPs
    C.reset_cycles = 40;
    // Cycles owed from a reset are taken off the request first: 100 - 40 leaves 60 granted, which
    // the NOPs use up exactly. When the debt is larger than the request, as with 40 against 30
    // below, the run returns the debt, executes nothing and clears it, so the run of 0 that
    // follows starts without it.
    EXPECT_EQ(cpu_run(100), 60);
    EXPECT_EQ(cycles_granted, 60);
    C.reset_cycles = 40;
    u32 pc = C.pc;
    EXPECT_EQ(cpu_run(30), 40);
    EXPECT_EQ(C.pc, pc);
    // A run of 0 still executes one instruction.
    EXPECT_EQ(cpu_run(0), 4);
    EXPECT_EQ(C.pc, pc + 2);
}

TEST(RunLoop, OvershootAndStop) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x2039, 0x0000, 0x2000, 0x4E71});  // MOVE.L (abs).L,D0 = 20 cycles
    // An instruction that has begun is finished even when it costs more than the budget, so the
    // return value can exceed the request and a caller must account for what was returned.
    EXPECT_EQ(cpu_run(5), 20);
    C.stop_state = 1;
    // A stopped processor uses up its whole slice without executing, so it stays in step with the
    // rest of the machine.
    EXPECT_EQ(cpu_run(77), 77);
    EXPECT_EQ(cycles_left, 0);
}

TEST(RunLoop, StopThenInterrupt) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    poke32(0x6C, 0x2000);            // level-3 autovector
    words(0x400, {0x4E72, 0x2000});  // STOP #0x2000
    // STOP loads 0x2000 into the status register, which lowers the mask to 0 and lets level 3 in
    // later. The interrupt clears the stop state, and the return address on the stack is the one
    // after the four-byte STOP, so a return does not stop again.
    words(0x2000, {0x4E71});
    cycles_left = 0;
    EXPECT_EQ(cpu_run(100), 100);  // STOP leaves exactly 0 cycles
    EXPECT_EQ(cycles_left, 0);
    EXPECT_EQ(C.stop_state, 1u);
    EXPECT_EQ(cpu_run(50), 50);
    cpu_set_irq(3);
    int used = cpu_run(1);
    EXPECT_EQ(C.stop_state, 0u);
    EXPECT_EQ(used, 44 + 4);  // interrupt entry then the NOP
    EXPECT_EQ(C.int_mask, 0x300u);
    EXPECT_EQ(peek32(0x1000 - 4), 0x404u);  // stacked PC after STOP
}

TEST(RunLoop, MaskSevenNeedsTheEdge) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    for (u32 a = 0x400; a < 0x500; a += 2) poke16(a, 0x4E71);
    poke32(0x7C, 0x3000);
    words(0x3000, {0x4E71});
    // Writing the level directly skips the edge that cpu_set_irq would have recorded. With the
    // mask at 7, level 7 alone is not taken and the NOP at 0x400 runs. Dropping to 0 and raising 7
    // again records the edge, and the interrupt then gets past the mask.
    C.int_level = 0x700;
    C.nmi_pending = 0;
    cpu_run(1);
    EXPECT_EQ(C.pc, 0x402u);
    cpu_set_irq(0);
    cpu_set_irq(7);
    cpu_run(1);
    EXPECT_EQ(C.pc, 0x3002u);
}

// ---------------------------------------------------------------------------
// Exception frames and cycles for the two models the board uses

struct frame_case {
    int model;
    // When set, the test starts on the master stack, and one interrupt then builds a frame on each
    // of two stacks.
    bool master;
    int sp_drop;
    // Cycles for the interrupt entry alone; the test adds the NOP in the handler, 4 on the 68000
    // and 2 on the 68EC020.
    int cost;
};

class InterruptFrames : public ::testing::TestWithParam<frame_case> {};

TEST_P(InterruptFrames, AutovectorLevelThree) {
    const frame_case& fc = GetParam();
    boot(fc.model, 0x1000, 0x400);
    words(0x400, {0x4E71, 0x4E71});
    poke32(0x6C, 0x2000);
    words(0x2000, {0x4E71});
    if (fc.master) {
        // The slot must be filled before S and M are set, because that write loads A7 from it.
        C.stack_ptrs[6] = 0x3000;
        write_sr(0x3700);
    }
    u32 sp0 = C.cpu_regs[15];
    cpu_set_irq(3);
    // The mask is lowered to 2 so that level 3 gets through. The status register has to be read
    // after this, because the frame stacks the value with the mask still at 2, not the 3 that the
    // handler runs with.
    C.int_mask = 0x200;
    u32 old_sr = sr();
    int used = cpu_run(1);
    EXPECT_EQ(used, fc.cost + (fc.model == CPU_TYPE_68000 ? 4 : 2));
    EXPECT_EQ(C.int_mask, 0x300u);
    EXPECT_EQ(C.pc, 0x2002u);
    if (!fc.master) {
        EXPECT_EQ(sp0 - C.cpu_regs[15], static_cast<u32>(fc.sp_drop));
        u32 sp = C.cpu_regs[15];
        // The frame holds the status register at offset 0 and the return address at 2. Models
        // after the 68000 add a word at 6 with the format in its top four bits and the vector
        // offset below: format 0 and vector 24 + 3 = 27 give 0x006C.
        EXPECT_EQ(peek16(sp), old_sr);
        EXPECT_EQ(peek32(sp + 2), 0x400u);
        if (fc.model != CPU_TYPE_68000) {
            EXPECT_EQ(peek16(sp + 6), 27u * 4);
        }
    } else {
        // 8 bytes on the master stack, a throwaway frame on the interrupt stack.
        EXPECT_EQ(C.master, 0u);
        // The ordinary frame goes to the master stack, and then M is cleared, which makes the
        // interrupt stack current. The second frame there has format 1, so its last word is 0x1000
        // | 0x6C = 0x106C. The status register stacked in it must still show S and M, which is how
        // RTE finds its way back to the master stack.
        EXPECT_EQ(C.stack_ptrs[6], 0x3000u - 8);
        EXPECT_EQ(C.cpu_regs[15], 0x1000u - 8);
        EXPECT_EQ(peek16(0x1000 - 2), 0x1000u | 27 * 4);
        EXPECT_EQ(peek16(0x1000 - 8) & 0x3000, 0x3000u);
        EXPECT_EQ(peek16(0x3000 - 2), 27u * 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, InterruptFrames,
                         ::testing::Values(frame_case{CPU_TYPE_68000, false, 6, 44},
                                           frame_case{CPU_TYPE_68EC020, false, 8, 30},
                                           frame_case{CPU_TYPE_68EC020, true, 16, 30}));

TEST(Exceptions, ZeroVectorFallsBackToFifteen) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E71});
    // Level 2 uses vector 26 at 0x68, which this test leaves at zero. The interrupt then goes
    // through vector 15 at 0x3C instead. This applies to interrupts; an instruction exception with
    // a zero vector jumps to address 0.
    poke32(0x3C, 0x2400);
    words(0x2400, {0x4E71});
    C.int_mask = 0;
    cpu_set_irq(2);
    cpu_run(1);
    EXPECT_EQ(C.pc, 0x2402u);
}

TEST(Exceptions, SpuriousAndRefusedAcknowledge) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    for (u32 a = 0x400; a < 0x440; a += 2) poke16(a, 0x4E71);
    poke32(0x60, 0x2800);
    words(0x2800, {0x4E71});
    C.int_mask = 0;
    // The acknowledge callback's result selects what happens: 300 refuses the interrupt and the
    // NOP runs, -2 means spurious and uses vector 24 at 0x60, -1 asks for the autovector, and a
    // value such as 0x40 is itself the vector number. After the refusal the request stands, so the
    // second run takes it without raising it again.
    int_ack = [](int) { return 300; };  // not taken
    cpu_set_irq(4);
    cpu_run(1);
    EXPECT_EQ(C.pc, 0x402u);
    int_ack = [](int) { return -2; };
    cpu_run(1);
    EXPECT_EQ(C.pc, 0x2802u);
}

struct insn_exception {
    const char* name;
    int model;
    std::vector<u16> code;
    bool user;
    u32 vector;
    int cost;
    // Faults such as an illegal or privileged instruction stack their own address, so this is 0.
    // Traps stack the address of the next instruction, which is 2 for TRAP and 6 for TRAPcs.L with
    // its long operand.
    u32 stacked_pc;  // relative to 0x400
    // 6 for the 68000 frame, 8 for format 0, and 12 for format 2, which adds the address of the
    // instruction that trapped.
    int frame_bytes;
    u32 format_word;  // 0 when none
};

class InstructionExceptions : public ::testing::TestWithParam<insn_exception> {};

TEST_P(InstructionExceptions, FrameAndCycles) {
    const insn_exception& t = GetParam();
    boot(t.model, 0x1000, 0x400);
    u32 a = 0x400;
    for (u16 w : t.code) {
        poke16(a, w);
        a += 2;
    }
    poke32(t.vector * 4, 0x5000);
    C.flag_c = 0x100;  // for TRAPcc / TRAPV cases that test conditions
    C.flag_v = 0x80;
    if (t.user) {
        // The user stack slot is set before leaving supervisor state because that write loads A7
        // from it. The same write clears the flags, so C and V have to be set once more before the
        // step.
        C.stack_ptrs[0] = 0x1800;
        write_sr(0x0000);
        C.flag_c = 0x100;
        C.flag_v = 0x80;
    }
    // In user mode the supervisor stack pointer sits in slot 4; otherwise it is A7 itself. The
    // exception returns to supervisor state, so the drop is measured from this value to the new
    // A7.
    u32 ssp = t.user ? C.stack_ptrs[4] : C.cpu_regs[15];
    u32 old_sr = sr();
    int cost = step();
    EXPECT_EQ(cost, t.cost) << t.name;
    EXPECT_EQ(C.pc, 0x5000u) << t.name;
    EXPECT_EQ(C.supervisor, 4u);
    EXPECT_EQ(ssp - C.cpu_regs[15], static_cast<u32>(t.frame_bytes)) << t.name;
    u32 sp = C.cpu_regs[15];
    EXPECT_EQ(peek16(sp), old_sr) << t.name;
    EXPECT_EQ(peek32(sp + 2), 0x400 + t.stacked_pc) << t.name;
    if (t.format_word) {
        EXPECT_EQ(peek16(sp + 6), t.format_word) << t.name;
    }
    if (t.frame_bytes == 12) {
        EXPECT_EQ(peek32(sp + 8), 0x400u) << t.name;
    }
}

// The format word combines the format and vector * 4. TRAP #15 is vector 32 + 15 = 47, hence
// 0x00BC with format 0; TRAPV is vector 7 in a format 2 frame, hence 0x2000 + 0x1C = 0x201C.
// Several rows run a word that is valid on the 68EC020 on a 68000, to prove that the model is
// checked before the instruction does anything.
INSTANTIATE_TEST_SUITE_P(
    All, InstructionExceptions,
    ::testing::Values(insn_exception{"illegal 68000", CPU_TYPE_68000, {0x4AFC}, false, 4, 34, 0, 6, 0},
                      insn_exception{"illegal 020", CPU_TYPE_68EC020, {0x4AFB}, false, 4, 20, 0, 8, 0x0010},
                      insn_exception{"line-A 68000", CPU_TYPE_68000, {0xA123}, false, 10, 34, 0, 6, 0},
                      insn_exception{"line-F 020", CPU_TYPE_68EC020, {0xF280}, false, 11, 20, 0, 8, 0x002C},
                      insn_exception{"cpBcc on 68000", CPU_TYPE_68000, {0xF480}, false, 11, 34, 0, 6, 0},
                      insn_exception{"pflush 020", CPU_TYPE_68EC020, {0xF518}, false, 11, 20, 0, 8, 0x002C},
                      insn_exception{"privilege 68000", CPU_TYPE_68000, {0x46FC, 0x2700}, true, 8, 34, 0, 6, 0},
                      insn_exception{"privilege 020", CPU_TYPE_68EC020, {0x40C0}, true, 8, 34, 0, 8, 0x0020},
                      insn_exception{"trap #15 68000", CPU_TYPE_68000, {0x4E4F}, false, 47, 34, 2, 6, 0},
                      insn_exception{"trap #15 020", CPU_TYPE_68EC020, {0x4E4F}, false, 47, 20, 2, 8, 0x00BC},
                      insn_exception{"trapv 68000", CPU_TYPE_68000, {0x4E76}, false, 7, 34, 2, 6, 0},
                      insn_exception{"trapv 020", CPU_TYPE_68EC020, {0x4E76}, false, 7, 20, 2, 12, 0x201C},
                      insn_exception{"trapcs.l 020", CPU_TYPE_68EC020, {0x55FB, 0, 0}, false, 7, 20, 6, 12, 0x201C},
                      insn_exception{"trapt on 68000", CPU_TYPE_68000, {0x50FC}, false, 4, 34, 0, 6, 0},
                      insn_exception{"link.l on 68000", CPU_TYPE_68000, {0x4808, 0, 0}, false, 4, 34, 0, 6, 0},
                      insn_exception{"movec bad rc", CPU_TYPE_68EC020, {0x4E7A, 0x0003}, false, 4, 20, 0, 8, 0x0010},
                      insn_exception{"move ccr,d0 68000", CPU_TYPE_68000, {0x42C0}, false, 4, 34, 0, 6, 0},
                      insn_exception{"rtd on 68000", CPU_TYPE_68000, {0x4E74, 8}, false, 4, 34, 0, 6, 0},
                      insn_exception{"bkpt 020", CPU_TYPE_68EC020, {0x4848}, false, 4, 20, 0, 8, 0x0010}));

TEST(Exceptions, CoprocessorFormsCompleteOn020) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // On the 68EC020 these forms run as instructions that do nothing but skip their operands: the
    // first moves pc by 2, and the second by 6, over two further words. The same 0xF480 takes the
    // line-F exception on a 68000.
    words(0x400, {0xF480, 0xF47A, 0, 0, 0x4E71});
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(C.pc, 0x402u);
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(C.pc, 0x408u);
}

struct rte_case {
    const char* name;
    int model;
    std::vector<u16> frame;  // from the stack pointer upwards
    u32 pc;                  // expected PC afterwards (0x5000: format error)
    int popped;
};

class ReturnFromException : public ::testing::TestWithParam<rte_case> {};

TEST_P(ReturnFromException, Formats) {
    const rte_case& t = GetParam();
    boot(t.model, 0x1000, 0x400);
    words(0x400, {0x4E73});
    // Vector 14 is the format error. With its handler at 0x5000 and good frames returning to
    // 0x600, pc alone tells whether the frame was accepted.
    poke32(14 * 4, 0x5000);
    u32 sp = 0x0F00;
    C.cpu_regs[15] = sp;
    u32 a = sp;
    for (u16 w : t.frame) {
        poke16(a, w);
        a += 2;
    }
    int cost = step();
    EXPECT_EQ(C.pc, t.pc) << t.name;
    if (t.pc != 0x5000) {
        EXPECT_EQ(C.cpu_regs[15], sp + t.popped) << t.name;
        EXPECT_EQ(cost, t.model == CPU_TYPE_68000 ? 20 : 20) << t.name;
    } else {
        EXPECT_EQ(cost, 4) << t.name;  // vector 14 on the 68020 row
        EXPECT_EQ(peek16(C.cpu_regs[15] + 6), 14u * 4);
        // The format error stacks the address after the RTE, in an ordinary 8-byte frame.
        EXPECT_EQ(peek32(C.cpu_regs[15] + 2), 0x402u);
    }
}

// A frame lists the status register, the two halves of the return address and, after the 68000,
// the format word. Format 2 carries two more words, so RTE must pop 12 bytes instead of 8. Format
// 9 is refused, which shows that the format is checked before anything is popped.
INSTANTIATE_TEST_SUITE_P(
    All, ReturnFromException,
    ::testing::Values(rte_case{"68000 short", CPU_TYPE_68000, {0x2700, 0, 0x0600}, 0x600, 6},
                      rte_case{"020 format 0", CPU_TYPE_68EC020, {0x2700, 0, 0x0600, 0x0078}, 0x600, 8},
                      rte_case{"020 format 2", CPU_TYPE_68EC020, {0x2700, 0, 0x0600, 0x2014, 0, 0x0400}, 0x600, 12},
                      rte_case{"020 format 9", CPU_TYPE_68EC020, {0x2700, 0, 0x0600, 0x9000}, 0x5000, 0}));

TEST(Exceptions, RteThroughThrowawayFrame) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E71});
    poke32(0x6C, 0x2000);
    words(0x2000, {0x4E73});  // RTE
    C.stack_ptrs[6] = 0x3000;
    write_sr(0x3200);  // S and M set, mask 2
    // RTE restores mask 2, so a level 3 request that was still raised could interrupt again at
    // once. Dropping it here keeps the run to one entry and one return, and -1 asks for the
    // autovector at 0x6C.
    int_ack = [](int) {
        cpu_set_irq(0);  // the device drops its request when acknowledged
        return -1;
    };
    cpu_set_irq(3);
    cpu_run(1);  // interrupt, then the RTE
    // The single RTE unwinds two frames. It reads the format 1 frame on the interrupt stack, takes
    // from it the status register with M set, which switches to the master stack, and goes on with
    // the ordinary frame there. Both stack pointers end where they started.
    EXPECT_EQ(C.pc, 0x400u);
    EXPECT_EQ(C.master, 2u);
    EXPECT_EQ(C.cpu_regs[15], 0x3000u);
    EXPECT_EQ(C.stack_ptrs[4], 0x1000u);
    EXPECT_EQ(C.int_mask, 0x200u);
}

TEST(Exceptions, TrapFrom020MasterStack) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E41});
    poke32(33 * 4, 0x5000);
    C.stack_ptrs[6] = 0x3000;
    write_sr(0x3700);
    // TRAP #1 uses vector 33. Unlike an interrupt, an instruction exception leaves M set and puts
    // its one frame on the master stack, so the interrupt stack in slot 4 is not touched.
    step();
    EXPECT_EQ(C.cpu_regs[15], 0x3000u - 8);
    EXPECT_EQ(C.stack_ptrs[4], 0x1000u);
}

TEST(Reset, KeepsRegistersAndFlags) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    C.cpu_regs[0] = 0x11;
    C.cpu_regs[14] = 0x22;
    write_ccr(0x1F);
    write_sr(0x001F);  // user mode
    C.vbr = 0x100;
    cpu_reset();
    EXPECT_EQ(C.cpu_regs[0], 0x11u);
    EXPECT_EQ(C.cpu_regs[14], 0x22u);
    // Reset sets S and raises the mask to 7 but keeps the five flags, so user mode with 0x1F
    // becomes 0x2700 + 0x1F. The vector base goes to 0, and A7 and pc get the start values again.
    // The 40 cycles are left as a debt for the next run.
    EXPECT_EQ(sr(), 0x271Fu);
    EXPECT_EQ(C.vbr, 0u);
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
    EXPECT_EQ(C.pc, 0x400u);
    EXPECT_EQ(C.reset_cycles, 40u);
}

TEST(BusError, BuildsFormatEightAndResumes) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x3010, 0x4E71});  // MOVE.W (A0),D0
    words(0x2000, {0x4E71, 0x4E71});
    poke32(8, 0x2000);
    C.cpu_regs[8] = 0x7000;
    bool fired = false;
    on_access = [&](const testbus::access& x) {
        if (!fired && x.kind == 'r' && x.address == 0x7000) {
            // The flag is set before the call because cpu_bus_error leaves through a long jump and
            // does not come back here.
            fired = true;
            cpu_bus_error();
        }
    };
    cpu_run(1);
    // The callback holds references to locals of this test, so it must be removed before they go
    // out of scope.
    on_access = nullptr;
    EXPECT_EQ(C.cpu_regs[15], 0x1000u - 58);
    // The 68000 also gets a 58-byte format 8 frame here. Its format word is 0x8000 plus 2 * 4 for
    // vector 2, and the return address is that of the faulting instruction, so it can be run
    // again.
    EXPECT_EQ(peek16(0x1000 - 58 + 6), 0x8008u);
    EXPECT_EQ(peek32(0x1000 - 58 + 2), 0x400u);
    EXPECT_EQ(C.pc, 0x2002u);
}

// The registers as the instruction being fetched at `x` found them, taken
// at its opcode fetch (the run loop advances pc before that read).
bool is_opcode_fetch(const testbus::access& x) {
    // The bus sees the masked address, so prev_pc is masked before comparing. pc is exactly
    // prev_pc + 2 only until an operand word has been fetched, which separates the opcode fetch
    // from later reads.
    return x.kind == 'r' && x.size == 2 && x.address == (C.prev_pc & C.address_mask) && C.pc == C.prev_pc + 2;
}

// A bus error in an instruction that has already changed registers (after a
// first instruction that changed others) restores exactly the registers it
// started with; the frame then goes on the supervisor stack.
struct RestoreCase {
    const char* name;
    std::vector<u16> code;  // at 0x400
    u32 at;                 // the instruction that faults
    char kind;              // its first access of this kind at `address` faults
    u32 address;
};

TEST(BusError, RestoresTheRegistersTheFaultingInstructionStartedWith) {
    const u32 y = 0x7000, z = 0x7100;  // A0 and A1 point here; A7 is 0x1000
    // Addresses are chosen so that registers have already changed when the fault comes. MOVEM.L
    // (A0)+ has loaded D0 and D1 by the time it reads y + 8, and CMPM has stepped A0 before it
    // reads z. Others fault while pushing to 0x1000 - 4, or while a divide or CHK exception is
    // writing its own frame.
    const RestoreCase cases[] = {
        {"MOVE.L (A0)+,D1 then MOVE.L D1,(A1)+", {0x2218, 0x22C1}, 0x402, 'w', z},
        {"MOVEQ then MOVE.W -(A0),D3", {0x7405, 0x3620}, 0x402, 'r', y - 2},
        {"ADDQ.L #4,A3 then MOVEM.L (A0)+,D0-D7/A0-A3", {0x588B, 0x4CD8, 0x0FFF}, 0x402, 'r', y + 8},
        {"LEA 8(A2),A2 then MOVEM.L D0-D3,-(A1)", {0x45EA, 0x0008, 0x48E1, 0xF000}, 0x404, 'w', z - 8},
        {"CMPM.L (A0)+,(A1)+", {0x7201, 0xB388}, 0x402, 'r', z},
        {"MOVE.L (A0)+,(A1)+", {0x5281, 0x22D8}, 0x402, 'w', z},
        {"ADDX.L -(A0),-(A1)", {0x5281, 0xD388}, 0x402, 'r', z - 4},
        {"MOVE.L (A0)+,-(A7)", {0x5281, 0x2F18}, 0x402, 'w', 0x1000 - 4},
        {"LINK A2,#-8", {0x5281, 0x4E52, 0xFFF8}, 0x402, 'w', 0x1000 - 4},
        {"JSR (A0)", {0x5281, 0x4E90}, 0x402, 'w', 0x1000 - 4},
        {"DIVU.W (A0)+,D0", {0x5281, 0x80D8}, 0x402, 'r', y},
        {"DIVU.W D2,D3 by zero, its frame faults", {0x7400, 0x86C2}, 0x402, 'w', 0x1000 - 4},
        {"CHK.W D0,D1 out of bounds, its frame faults", {0x5281, 0x4380}, 0x402, 'w', 0x1000 - 4},
        {"ADDQ.L #1,D1 then a fault on the next opcode fetch", {0x5281, 0x4E71}, 0x402, 'r', 0x402},
    };
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        for (const RestoreCase& t : cases) {
            SCOPED_TRACE(t.name);
            boot(model, 0x1000, 0x400);
            cputest::put_words(0x400, t.code);
            poke32(8, 0x2000);
            words(0x2000, {0x4E71, 0x4E71, 0x4E71, 0x4E71});
            // Each register gets a different pattern, so a value restored into the wrong register
            // is noticed. The CHK row depends on these numbers: D1 starts as 0x02020202, ADDQ
            // makes its low word 0x0203, and that is above the bound 0x0101 in D0.
            for (int r = 0; r < 15; ++r) C.cpu_regs[r] = 0x01010101u * static_cast<u32>(r + 1);
            C.cpu_regs[8] = y;
            C.cpu_regs[9] = z;
            C.cpu_regs[10] = 0x7200;
            u32 started[16] = {}, in_handler[16] = {};
            bool fetched_last = false, handled = false, fired = false;
            on_access = [&](const testbus::access& x) {
                // The copy is made before the fault test below, because in the last case the
                // faulting access is this opcode fetch itself.
                if (is_opcode_fetch(x) && x.address == t.at && !fetched_last) {
                    fetched_last = true;
                    std::memcpy(started, C.cpu_regs, sizeof started);
                }
                if (is_opcode_fetch(x) && x.address == 0x2000 && !handled) {
                    handled = true;
                    std::memcpy(in_handler, C.cpu_regs, sizeof in_handler);
                }
                // Waiting for the fetch keeps the first instruction from faulting. Firing once
                // matters for the cases at 0x1000 - 4: the 58-byte frame is written over that same
                // address, and a second fault while it is being built would halt the processor.
                if (fetched_last && !fired && x.kind == t.kind && x.address == t.address) {
                    fired = true;
                    cpu_bus_error();
                }
            };
            cpu_run(400);
            on_access = nullptr;
            ASSERT_TRUE(fetched_last);
            ASSERT_TRUE(handled);
            // Compared at the handler's first opcode fetch, before its code could change anything.
            // A7 is checked separately, since the frame moves it: it must be 58 below 0x1000 even
            // for LINK or JSR, whose push had already begun.
            for (int r = 0; r < 15; ++r) EXPECT_EQ(in_handler[r], started[r]) << "register " << r << " model " << model;
            EXPECT_EQ(in_handler[15], 0x1000u - 58);
            EXPECT_EQ(peek32(0x1000 - 58 + 2), t.at) << "stacked pc";
        }
    }
}

// saved_regs after a run holds the registers as its last instruction found
// them, over the whole table: a word that changes a register the run loop
// does not keep for it shows here.
TEST(RunLoop, SavedRegistersAreTheLastInstructionsStart) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        boot(model, 0x1000, 0x400);
        // A fixed seed makes the sequence the same on each run, so a reported word can be
        // reproduced. The generator is a 32-bit xorshift, which must not start from 0, as it would
        // then yield nothing but zeros.
        u32 seed = 0x2545F491;
        auto next = [&] {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            return seed;
        };
        u32 started[16];
        on_access = [&](const testbus::access& x) {
            // Overwritten at each opcode fetch, so after the run it holds the registers as the
            // last instruction found them, even when an exception handler's instruction ran after
            // the tested word.
            if (is_opcode_fetch(x)) std::memcpy(started, C.cpu_regs, sizeof started);
        };
        int bad = 0;
        for (u32 w = 0; w < 65536 && bad < 10; ++w) {
            // State 0 uses random registers in supervisor mode, state 1 random registers in user
            // mode, and state 2 zero registers in supervisor mode, which reaches paths such as a
            // zero divisor or count.
            for (int state = 0; state < 3; ++state) {
                words(0x400, {static_cast<u16>(w), static_cast<u16>(next()), static_cast<u16>(next()),
                              static_cast<u16>(next()), static_cast<u16>(next())});
                for (u32& r : C.cpu_regs) r = state == 2 ? 0 : next();
                C.cpu_regs[15] = 0x800000 + (next() & 0xFFFE);
                // Changing S here can exchange the A7 just set for a stored stack pointer. That
                // does no harm, because the comparison uses the registers seen at the fetch and
                // not the values assigned above.
                write_sr(state == 1 ? 0x0000 : 0x2700);
                write_ccr(next() & 0x1F);
                C.pc = 0x400;
                // Left over from the previous word, a stop or halt would keep the run from
                // fetching anything and the comparison would use stale copies.
                C.stop_state = 0;
                C.run_mode = 0;
                cpu_run(1);
                for (int r = 0; r < 16; ++r) {
                    if (C.saved_regs[r] == started[r]) continue;
                    ADD_FAILURE() << "word " << hex(w) << " model " << model << " state " << state << " register " << r;
                    ++bad;
                    break;
                }
            }
        }
        on_access = nullptr;
    }
}

// A bus callback that swaps in another processor's image, runs it and puts
// the first back, as the board does with the sound processor.
TEST(NestedRun, CallbackRunsAnotherImage) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    // Second processor: counts in D1 at 0x8000.
    words(0x8000, {0x5281, 0x60FC});  // ADDQ.L #1,D1 ; BRA.B -4
    u8 other[592];
    cpu_save_context(other);
    // An image has the same layout as the record, so it can be edited in place. The second
    // processor starts as a copy of the first with its own pc and counter.
    reinterpret_cast<cpu_record*>(other)->pc = 0x8000;
    reinterpret_cast<cpu_record*>(other)->cpu_regs[1] = 0;
    // First processor: MOVE.W (0x6000).W,D0 several times.
    for (u32 a = 0x400; a < 0x420; a += 4) words(a, {0x3038, 0x6000});
    int nested = 0;
    on_access = [&](const testbus::access& x) {
        // The callback sees the accesses of both processors; the nesting count keeps a read made
        // during the inner run from starting another one.
        if (x.kind != 'r' || x.address != 0x6000 || nested) return;
        ++nested;
        // The two cycle counters are globals outside the image, and the inner run overwrites them.
        // Without saving them by hand, the outer run would go on with the inner one's budget.
        i32 left = cycles_left, granted = cycles_granted;
        u8 self[592];
        cpu_save_context(self);
        cpu_load_context(other);
        cpu_run(100);
        // The second processor's state must be saved before the first is loaded over it, or its
        // progress would be lost.
        cpu_save_context(other);
        cpu_load_context(self);
        cycles_left = left;
        cycles_granted = granted;
        --nested;
    };
    poke16(0x6000, 0x1234);
    int used = cpu_run(24);  // two MOVE.W abs.W,D0 (12 each)
    on_access = nullptr;
    // The outer run must look as if nothing happened: two instructions, 24 cycles, and the value
    // read delivered to the first processor's D0 although the live record was replaced in the
    // middle of the read.
    EXPECT_EQ(used, 24);
    EXPECT_EQ(C.pc, 0x408u);
    EXPECT_EQ(C.cpu_regs[0] & 0xFFFF, 0x1234u);
    EXPECT_GT(reinterpret_cast<cpu_record*>(other)->cpu_regs[1], 0u);
}

// ---------------- record and models
TEST(Context, Reg17WriteNoSwapNoCheck) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    C.stack_ptrs[0] = 0x2000;
    cpu_set_irq(5);
    C.nmi_pending = 0;
    cpu_set_register(17, 0x0000);  // user, mask 0: would swap and take irq with write_sr
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
    EXPECT_EQ(C.supervisor, 0u);
    EXPECT_EQ(C.pc, 0x400u);
    EXPECT_EQ(cpu_get_register(nullptr, 19), 0x1000u);  // user: A7
    cpu_set_register(17, 0x2000);
    // Number 19 means the user stack pointer: A7 while in user mode, slot 0 otherwise. Because
    // register 17 was written without exchanging stacks, the same number gives 0x1000 before this
    // write and 0x2000 after it.
    EXPECT_EQ(cpu_get_register(nullptr, 19), 0x2000u);  // supervisor: slot 0
    EXPECT_EQ(cpu_get_register(nullptr, 20), 0x1000u);  // S, M clear: A7
}
TEST(Context, ImageReg17) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    write_ccr(0x15);
    u8 img[592];
    cpu_save_context(img);
    write_ccr(0);
    // The flag words in the image are assembled into a status register: 0x2700 plus X, Z and C,
    // which is 0x15. The live flags were cleared first, so the image must be the source.
    EXPECT_EQ(cpu_get_register(img, 17), 0x2715u);
    EXPECT_EQ(sr(), 0x2700u);
}
TEST(Context, TimingConstants) {
    cpu_init();
    cpu_set_model(1);
    EXPECT_EQ(C.bcc8_untaken_adj, -2);
    EXPECT_EQ(C.bcc16_untaken_adj, 2);
    EXPECT_EQ(C.dbcc_loop_adj, -2);
    EXPECT_EQ(C.dbcc_expired_adj, 2);
    EXPECT_EQ(C.scc_true_adj, 2);
    // The shift fields stand for a multiplication by a power of two, so 3 scales a count by 8 and
    // the 2 used for model 3 scales it by 4.
    EXPECT_EQ(C.movem_long_shift, 3);
    EXPECT_EQ(C.shift_count_shift, 1);
    EXPECT_EQ(C.reset_instr_cycles, 132);
    cpu_set_model(2);
    EXPECT_EQ(C.bcc8_untaken_adj, -4);
    EXPECT_EQ(C.dbcc_expired_adj, 6);
    EXPECT_EQ(C.reset_instr_cycles, 130);
    cpu_set_model(3);
    EXPECT_EQ(C.bcc8_untaken_adj, -2);
    EXPECT_EQ(C.dbcc_expired_adj, 4);
    EXPECT_EQ(C.movem_long_shift, 2);
    EXPECT_EQ(C.shift_count_shift, 0);
    EXPECT_EQ(C.reset_instr_cycles, 518);
    // A marker value shows that this model leaves the address mask alone, so whoever selects it
    // has to have the mask set already.
    C.address_mask = 0x1234;
    cpu_set_model(8);
    EXPECT_EQ(C.address_mask, 0x1234u);
    EXPECT_EQ(C.cycle_column, opcode_cycles[4]);
    EXPECT_EQ(C.has_pmmu, 1u);
}
TEST(Context, IrqLineSeven) {
    cpu_init();
    std::memset(&cpu_context, 0, sizeof C);
    cpu_set_irq_line(7, 1);
    EXPECT_EQ(C.int_level, 0x700u);
    EXPECT_EQ(C.nmi_pending, 1u);
    C.nmi_pending = 0;
    cpu_set_irq_line(2, 1);
    EXPECT_EQ(C.int_level, 0x700u);
    EXPECT_EQ(C.nmi_pending, 0u);
    cpu_set_irq_line(7, 0);
    EXPECT_EQ(C.int_level, 0x200u);
    EXPECT_EQ(cpu_irq_line(39), 0);
}
TEST(Context, Hooks) {
    cpu_init();
    C.int_level = 0x300;
    // The default acknowledge hook clears the request and answers -1 for the autovector. Setting a
    // hook to null puts its default back, so a hook can be called without testing it for null.
    EXPECT_EQ(C.host_hooks[0](0), -1);
    EXPECT_EQ(C.int_level, 0u);
    EXPECT_EQ(C.host_hooks[5](0), 1);
    cpu_set_hook(5, [](int) { return 9; });
    EXPECT_EQ(C.host_hooks[5](0), 9);
    cpu_set_hook(5, nullptr);
    EXPECT_EQ(C.host_hooks[5](0), 1);
}

// ---------------- run loop and exceptions
TEST(RunLoop, HaltedRun) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    cpu_halt();
    cpu_set_irq(7);
    EXPECT_EQ(cpu_run(50), 50);
    // The run drops the pending level 7 edge without taking it, as a halted processor does not
    // respond to interrupts, and it uses up the full slice. The stop state is a set of bits, 1 for
    // stopped and 2 for halted.
    EXPECT_EQ(C.nmi_pending, 0u);
    EXPECT_EQ(C.stop_state, 2u);
    EXPECT_EQ(cycles_left, 0);
    EXPECT_EQ(C.pc, 0x400u);
}
TEST(RunLoop, SliceControls) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    cycles_granted = 100;
    cycles_left = 40;
    // Adding to a slice raises both the grant and the remainder, to 110 and 50, so the cycles
    // already run stay at 60. Ending it returns the 50 left and takes them off the grant, which
    // again keeps the 60.
    cpu_adjust_slice(10);
    EXPECT_EQ(cpu_cycles_run(), 60);
    EXPECT_EQ(cpu_end_slice(), 50);
    EXPECT_EQ(cycles_left, 0);
    EXPECT_EQ(cycles_granted, 60);
}
TEST(RunLoop, VectoredInterruptAndNmiMask) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E71});
    poke32(0x40 * 4, 0x3000);
    words(0x3000, {0x4E71});
    C.int_mask = 0;
    int_ack = [](int) { return 0x40; };
    cpu_set_irq(2);
    C.nmi_pending = 0;
    int used = cpu_run(1);
    EXPECT_EQ(C.pc, 0x3002u);
    EXPECT_EQ(used, 4 + 2);  // exception_cycles[0x40] = 4 on the 68020 row
    EXPECT_EQ(peek16(C.cpu_regs[15] + 6), 0x100u);
    // NMI form: mask becomes 7
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E71});
    poke32(0x7C, 0x3000);
    words(0x3000, {0x4E71});
    cpu_set_irq(7);
    cpu_run(1);
    EXPECT_EQ(C.int_mask, 0x700u);
    EXPECT_EQ(C.pc, 0x3002u);
}
TEST(RunLoop, RaiseTrapFramesDivZero) {
    // DIVU.W D1,D0 with D1 = 0 -> vector 5
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_68EC020}) {
        boot(model, 0x1000, 0x400);
        words(0x400, {0x80C1});
        poke32(5 * 4, 0x5000);
        C.cpu_regs[1] = 0;
        step();
        u32 sp = C.cpu_regs[15];
        EXPECT_EQ(C.pc, 0x5000u);
        // A divide by zero stacks the address of the next instruction, unlike an illegal
        // instruction. The three models store it in a 6-byte frame, an 8-byte format 0 frame and a
        // 12-byte format 2 frame, the last with the divide's own address at offset 8.
        EXPECT_EQ(peek32(sp + 2), 0x402u) << model;
        if (model == CPU_TYPE_68000) {
            EXPECT_EQ(0x1000 - sp, 6u);
        }
        if (model == CPU_TYPE_68010) {
            EXPECT_EQ(0x1000 - sp, 8u);
            EXPECT_EQ(peek16(sp + 6), 0x0014u);
        }
        if (model == CPU_TYPE_68EC020) {
            EXPECT_EQ(0x1000 - sp, 12u);
            EXPECT_EQ(peek16(sp + 6), 0x2014u);
            EXPECT_EQ(peek32(sp + 8), 0x400u);
        }
    }
}
TEST(RunLoop, ZeroInstructionVectorGoesToZero) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4AFC});
    poke32(0x10, 0);
    // Vector 15 is given a handler so that a fallback to it, as interrupts have, would be seen in
    // pc.
    poke32(0x3C, 0x3000);
    step();
    EXPECT_EQ(C.pc, 0u);
}
TEST(RunLoop, ResetOn020AndSlotStore) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    C.stack_ptrs[6] = 0x3000;
    write_sr(0x3700);  // master
    // Changes the live stack pointer without its slot, which still holds 0x3000. Reset must store
    // A7 into slot 6 before it clears M, or this value would be lost.
    C.cpu_regs[15] = 0x3100;
    C.nmi_pending = 1;
    C.irq_lines = 5;
    cpu_reset();
    EXPECT_EQ(C.stack_ptrs[6], 0x3100u);
    EXPECT_EQ(C.master, 0u);
    EXPECT_EQ(C.reset_cycles, 4u);
    EXPECT_EQ(C.nmi_pending, 1u);
    EXPECT_EQ(C.irq_lines, 0u);
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
}
TEST(RunLoop, BusErrorInsideBusErrorHalts) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x3010, 0x4E71});
    poke32(8, 0x2000);
    words(0x2000, {0x4E71, 0x4E71});
    C.cpu_regs[8] = 0x7000;
    int fired = 0;
    on_access = [&](const testbus::access& x) {
        if (x.kind == 'r' && x.address == 0x7000 && !fired) {
            fired = 1;
            cpu_bus_error();
        } else if (x.kind == 'w' && fired == 1) {
            // The first write after the read fault belongs to the frame being built. A second bus
            // error at that point sets the halt bit instead of starting another frame.
            fired = 2;
            cpu_bus_error();
        }
    };
    cpu_run(1);
    on_access = nullptr;
    EXPECT_EQ(C.stop_state & 2, 2u);
}
TEST(RunLoop, BusErrorCycleAccounting) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x3010, 0x4E71});
    words(0x2000, {0x4E71, 0x4E71});
    poke32(8, 0x2000);
    C.cpu_regs[8] = 0x7000;
    bool fired = false;
    on_access = [&](const testbus::access& x) {
        if (!fired && x.kind == 'r' && x.address == 0x7000) {
            fired = true;
            cpu_bus_error();
        }
    };
    int used = cpu_run(1);
    on_access = nullptr;
    // As the run loop is defined: the frame build refunds the
    // word's 8 cycles and charges 50, and the longjmp skips the loop's charge
    // and its budget test, so the bus error nets 42 and the NOP still runs.
    EXPECT_EQ(used, 50 - 8 + 4);
    EXPECT_EQ(C.pc, 0x2002u);
}

// A7 byte rule across the whole table: no word should leave A7 odd when
// every register and memory word is even.
TEST(A7Rule, NoWordLeavesA7Odd) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        boot(model, 0x8000, 0x1000);
        int bad = 0;
        for (u32 w = 0; w < 65536; ++w) {
            if ((w & 0xF000) == 0xF000) continue;
            // These add or subtract a small constant in word or long size, so an odd constant
            // rightly makes A7 odd. The mask ignores bit 8, which covers both the add and the
            // subtract.
            if ((w & 0xF0FF) == 0x504F || (w & 0xF0FF) == 0x508F) continue;  // ADDQ/SUBQ #n,A7
            std::memset(ram, 0, 0x20000);
            for (u32 v = 0; v < 256; ++v) poke32(4 * v, 0x20000);
            poke16(0x1000, w);
            for (int r = 0; r < 8; ++r) {
                // The data registers are even here, unlike in the illegal-word sweep, so that
                // moving or adding one to A7 cannot make it odd by itself.
                C.cpu_regs[r] = 0x100;
                C.cpu_regs[8 + r] = 0x3000 + 0x100 * r;
            }
            C.cpu_regs[15] = 0x8000;
            // The three slots hold the same even address, so a word that changes S or M and
            // exchanges stacks still starts from an even A7.
            C.stack_ptrs[0] = C.stack_ptrs[4] = C.stack_ptrs[6] = 0x8000;
            C.supervisor = 4;
            C.master = 0;
            C.int_mask = 0x700;
            C.int_level = 0;
            C.stop_state = 0;
            C.vbr = 0;
            C.pc = 0x1000;
            step();
            if (C.cpu_regs[15] & 1) {
                // Reporting stops after 29 words to keep the log short, but counting goes on, so
                // the final check shows the full number.
                if (++bad < 30)
                    ADD_FAILURE() << "model " << model << " word " << hex(w) << " leaves A7 = " << hex(C.cpu_regs[15]);
            }
        }
        EXPECT_EQ(bad, 0) << model;
    }
}
