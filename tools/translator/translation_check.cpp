// The translation check's two runs, compared at every slice end and every
// frame end, and the naming of their first difference. A reset does not set every register of the main processor,
// and the sound processor's record outlives a load, so each run starts by
// restoring one snapshot taken at power-on.
#include "tools/translator/translation_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "board/board.h"
#include "board/byte_order.h"
#include "board/eeprom.h"
#include "board/runtime.h"
#include "host/hash.h"

namespace zkt {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The machine's named values, in the order a difference is named: `f`
// gets the name, the value and its hex digits (0: decimal).
template <class F>
void each_value(F&& f) {
    static const char* const regs[16] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                         "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};
    static const char* const flags[5] = {"X flag word", "N flag word", "not-Z flag word", "V flag word", "C flag word"};
    auto processor = [&](const std::string& who, const cpu_record& c) {
        for (int r = 0; r < 16; ++r) f(who + regs[r], c.cpu_regs[r], 8);
        f(who + "PC", c.pc & PC_MASK, 6);
        const u32* flag = &c.flag_x;
        for (int k = 0; k < 5; ++k) f(who + flags[k], flag[k], 8);
        f(who + "supervisor bit", c.supervisor, 1);
        f(who + "master bit", c.master, 1);
        f(who + "trace bits", c.trace1 | c.trace0, 4);
        f(who + "interrupt mask", c.int_mask, 4);
        f(who + "stop state", c.stop_state, 1);
        f(who + "saved USP", c.stack_ptrs[0], 8);
        f(who + "saved ISP", c.stack_ptrs[4], 8);
        f(who + "saved MSP", c.stack_ptrs[6], 8);
    };
    processor("", cpu_context);
    f("cycle count", u64(main_cycles), 0);
    f("pending interrupts", pending_irqs, 2);
    f("watchdog frames", u64(watchdog_frames), 0);
    f("I/O latch A", io_latch_a, 4);
    f("I/O latch B", io_latch_b, 4);
    f("register 0x4C0000", reg_4c0000, 8);
    for (int k = 0; k < 8; ++k) f("display register A" + std::to_string(k), video_regs_a[k], 4);
    for (int k = 0; k < 8; ++k) f("display register B" + std::to_string(k), video_regs_b[k], 4);
    for (int k = 0; k < 64; ++k) f("EEPROM word " + std::to_string(k), eeprom.eeprom_words[k], 4);
    f("EEPROM state", u64(eeprom.eeprom_state), 0);
    processor("sound processor ", sound_context_image);
    f("sound time", u64(sound_clock.sound_time), 0);
    f("sound reset line", u64(sound_clock.sound_in_reset), 0);
}

// Memories named by an address or an offset, compared byte by byte.
struct Memory {
    const char* name;
    u32 base;  // bus address of byte 0, or 0 to name offsets
    const u8* data;
    std::size_t size;
};

std::vector<Memory> memories() {
    return {{"main RAM", MAIN_RAM_BASE, main_ram, sizeof main_ram},
            {"palette RAM", 0, palette_ram, sizeof palette_ram},
            {"sprite RAM", 0, sprite_ram, sizeof sprite_ram},
            {"playfield RAM", 0, playfield_ram, sizeof playfield_ram},
            {"text RAM", 0, text_ram, sizeof text_ram},
            {"character RAM", 0, char_ram, sizeof char_ram},
            {"line RAM", 0, line_ram, sizeof line_ram},
            {"pivot RAM", 0, pivot_ram, sizeof pivot_ram},
            {"shared sound RAM", 0, shared_ram, sizeof shared_ram},
            {"sound RAM", 0, sound_ram, sizeof sound_ram}};
}

constexpr std::size_t PICTURE_PIXELS = std::size_t(BOARD_SCREEN_WIDTH) * BOARD_SCREEN_HEIGHT;

// The audio of the frame that ended last, read out of the ring.
std::vector<std::int16_t> frame_audio;

void read_frame_audio() {
    frame_audio.clear();
    std::int16_t chunk[2 * 1024];
    for (std::int32_t n; (n = audio_read(chunk, 1024)) > 0;)
        frame_audio.insert(frame_audio.end(), chunk, chunk + 2 * n);
}

u64 hash(const void* data, std::size_t n, u64 h = zkhost::FNV64_BASIS) { return zkhost::fnv1a_bytes(h, data, n); }

// What a frame end is compared by: the named values, then digests of the
// memories, the picture and the frame's audio.
struct FrameEnd {
    u32 pc = 0;
    std::vector<u64> values;
    u64 memories = 0, picture = 0, audio = 0;
    bool operator==(const FrameEnd&) const = default;
};

FrameEnd frame_end() {
    FrameEnd e;
    e.pc = cpu_context.pc & PC_MASK;
    each_value([&](const std::string&, u64 v, int) { e.values.push_back(v); });
    e.memories = zkhost::FNV64_BASIS;
    for (const Memory& m : memories()) e.memories = hash(m.data, m.size, e.memories);
    e.picture = hash(board_framebuffer(), PICTURE_PIXELS * 4);
    read_frame_audio();
    e.audio = hash(frame_audio.data(), frame_audio.size() * sizeof frame_audio[0]);
    return e;
}

std::string number(u64 v, int digits) {
    char b[32];
    if (digits)
        std::snprintf(b, sizeof b, "%0*llX", digits, static_cast<unsigned long long>(v));
    else
        std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
    return b;
}

std::string both(const std::string& what, const std::string& t, const std::string& i) {
    return what + ": translated " + t + ", interpreted " + i;
}

// The field of the first differing value.
std::string value_difference(const std::vector<u64>& t, const std::vector<u64>& i) {
    std::string out;
    std::size_t k = 0;
    each_value([&](const std::string& name, u64, int digits) {
        if (out.empty() && t[k] != i[k]) out = both(name, number(t[k], digits), number(i[k], digits));
        ++k;
    });
    return out;
}

// The interpreted run's state at a frame end, kept while the translated
// run is made again up to that frame.
struct Copy {
    std::vector<std::vector<u8>> memories;
    std::vector<u32> picture;
    std::vector<std::int16_t> audio;
    Copy() : picture(board_framebuffer(), board_framebuffer() + PICTURE_PIXELS), audio(frame_audio) {
        for (const Memory& m : zkt::memories()) memories.emplace_back(m.data, m.data + m.size);
    }
};

// The first byte of the live (translated) machine that differs from the copy.
std::string memory_difference(const Copy& interpreted) {
    const std::vector<Memory> live = memories();
    for (std::size_t r = 0; r < live.size(); ++r) {
        const Memory& m = live[r];
        const std::vector<u8>& other = interpreted.memories[r];
        for (std::size_t at = 0; at < m.size; ++at) {
            if (m.data[at] == other[at]) continue;
            // The long around it, as the processor sees it.
            const std::size_t word = at & ~std::size_t(3);
            char where[48];
            if (m.base)
                std::snprintf(where, sizeof where, "%s 0x%06zX", m.name, m.base + word);
            else
                std::snprintf(where, sizeof where, "%s +0x%05zX", m.name, word);
            return both(where, number(be32(m.data + word), 8), number(be32(other.data() + word), 8));
        }
    }
    const u32* picture = board_framebuffer();
    for (std::size_t p = 0; p < PICTURE_PIXELS; ++p)
        if (picture[p] != interpreted.picture[p]) {
            char where[48];
            std::snprintf(where, sizeof where, "picture pixel (%zu, %zu)", p % BOARD_SCREEN_WIDTH,
                          p / BOARD_SCREEN_WIDTH);
            return both(where, number(picture[p], 6), number(interpreted.picture[p], 6));
        }
    const std::vector<std::int16_t>& audio = interpreted.audio;
    for (std::size_t k = 0; k < frame_audio.size() && k < audio.size(); ++k)
        if (frame_audio[k] != audio[k])
            return both("audio sample " + std::to_string(k / 2) + (k % 2 ? " right" : " left"),
                        std::to_string(frame_audio[k]), std::to_string(audio[k]));
    return both("audio samples", std::to_string(frame_audio.size() / 2), std::to_string(audio.size() / 2));
}

struct Snapshot {
    u8* data = nullptr;
    std::size_t size = 0;
    Snapshot() { size = board_snapshot(&data); }
    ~Snapshot() { std::free(data); }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
};

bool start(const Snapshot& power_on, page_fn* table) {
    dispatch_install_table(table);
    return board_restore(power_on.data, power_on.size) == 1;
}

// The named values at a slice end, with the PC the slice ended at.
struct SliceEnd {
    u32 pc = 0;
    std::vector<u64> values;
    bool operator==(const SliceEnd&) const = default;
};

SliceEnd slice_end() {
    SliceEnd e;
    e.pc = cpu_context.pc & PC_MASK;
    each_value([&](const std::string&, u64 v, int) { e.values.push_back(v); });
    return e;
}

u64 digest(const SliceEnd& e) { return hash(e.values.data(), e.values.size() * sizeof e.values[0], e.pc); }

// What the slice-end observer does in the current run: the first run keeps
// a digest of every slice end; the second compares its own with them and
// keeps its first differing one; a run made again keeps the one it wants.
struct SliceLog {
    std::vector<u64> digests;
    const std::vector<u64>* expected = nullptr;
    std::size_t wanted = SIZE_MAX;
    std::size_t count = 0;
    std::size_t frame_first = 0;  // index of the current frame's first slice end
    std::optional<SliceEnd> kept;
    std::size_t kept_index = 0;
    int kept_frame = 0;
};
SliceLog* slice_log;
int current_frame;

void observe_slice_end() {
    SliceLog& log = *slice_log;
    const std::size_t n = log.count++;
    if (log.kept || (log.wanted != SIZE_MAX && n != log.wanted)) return;
    SliceEnd e = slice_end();
    if (log.wanted == SIZE_MAX && !log.expected) {
        log.digests.push_back(digest(e));
        return;
    }
    if (log.expected && n < log.expected->size() && (*log.expected)[n] == digest(e)) return;
    log.kept = std::move(e);
    log.kept_index = n;
    log.kept_frame = current_frame;
}

// Runs up to `frames` frames with their slice ends going to `log`; `each`
// sees every frame end and stops the run by returning false, as does a
// kept slice end.
template <class F>
void run_frames(SliceLog& log, int frames, F&& each) {
    slice_log = &log;
    board_observe_slice_ends(observe_slice_end);
    for (current_frame = 0; current_frame < frames; ++current_frame) {
        log.frame_first = log.count;
        board_run_frame(0);
        if (log.kept || !each(current_frame)) break;
    }
    board_observe_slice_ends(nullptr);
    slice_log = nullptr;
}

}  // namespace

std::string compare_runs(page_fn* translated, page_fn* interpreted, int frames) {
    board_reset();
    const Snapshot power_on;
    if (!power_on.size) return "cannot take a snapshot of the machine";
    if (!start(power_on, translated)) return "cannot restore the machine's snapshot";
    std::vector<FrameEnd> t;
    SliceLog first;
    run_frames(first, frames, [&](int) {
        t.push_back(frame_end());
        return true;
    });
    if (!start(power_on, interpreted)) return "cannot restore the machine's snapshot";
    SliceLog second;
    second.expected = &first.digests;
    int differs = -1;
    FrameEnd i;
    run_frames(second, frames, [&](int f) {
        i = frame_end();
        if (i == t[f]) return true;
        differs = f;
        return false;
    });
    if (second.kept) {
        // A slice end differs: the translated run, made again up to it, names the field.
        const std::string at = "frame " + std::to_string(second.kept_frame + 1) + ", slice end " +
                               std::to_string(second.kept_index - second.frame_first + 1) + " differs at ";
        if (!start(power_on, translated)) return "cannot restore the machine's snapshot";
        SliceLog again;
        again.wanted = second.kept_index;
        run_frames(again, second.kept_frame + 1, [](int) { return true; });
        if (!again.kept) return at + both("slice ends", std::to_string(again.count), "more");
        return at + value_difference(again.kept->values, second.kept->values) + " (at PC " + number(again.kept->pc, 6) +
               ")";
    }
    if (differs < 0) {
        if (first.count == second.count) return "";
        return "the last frame differs at " +
               both("slice ends", std::to_string(first.count), std::to_string(second.count));
    }
    const int f = differs;
    const std::string at = "frame " + std::to_string(f + 1) + " differs at ";
    const std::string where = " (at PC " + number(t[f].pc, 6) + ")";
    std::string field = value_difference(t[f].values, i.values);
    if (field.empty()) {
        // Only memory differs: run the translation again to this frame.
        const Copy copy;
        if (!start(power_on, translated)) return "cannot restore the machine's snapshot";
        for (int g = 0; g <= f; ++g) {
            board_run_frame(0);
            read_frame_audio();
        }
        field = memory_difference(copy);
    }
    return at + field + where;
}

}  // namespace zkt
