// The translation check's two runs, compared at every slice end by a digest
// of the machine's numbers and at every frame end through its snapshot, and the naming of their first
// difference by the snapshot's own field names. A reset does not set every
// register of the main processor, and the sound processor's record outlives
// a load, so each run starts by restoring one snapshot taken at power-on.
#include "tools/translator/translation_check.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "board/board.h"
#include "board/byte_order.h"
#include "host/hash.h"

namespace zkt {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// One snapshot of the machine with its field list.
struct Snapshot {
    u8* data = nullptr;
    std::size_t size = 0;
    std::vector<BoardSnapshotField> fields;
    explicit Snapshot(bool with_fields = true) { size = board_snapshot(&data, with_fields ? &fields : nullptr); }
    ~Snapshot() { std::free(data); }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const u8* at(const BoardSnapshotField& f) const { return data + f.offset; }
};

// Every field but the checksum over all of them and the scratch fields,
// which a translation need not keep as the interpreter does.
bool compared(const BoardSnapshotField& f) { return f.name != "checksum" && !f.scratch; }

// A slice end compares the numbers; a frame end the memories too.
bool at_slice_end(const BoardSnapshotField& f) { return f.element != 0; }

u64 hash(const void* data, std::size_t n, u64 h = zkhost::FNV64_BASIS) { return zkhost::fnv1a_bytes(h, data, n); }

// What a frame end compares of the machine.
u64 digest(const Snapshot& s) {
    u64 h = zkhost::FNV64_BASIS;
    for (const BoardSnapshotField& f : s.fields)
        if (compared(f)) h = hash(s.at(f), f.size, h);
    return h;
}

u64 little_endian(const u8* p, std::size_t n) {
    u64 v = 0;
    for (std::size_t k = n; k-- > 0;) v = v << 8 | p[k];
    return v;
}

// The (main) processor's PC in a snapshot.
u32 pc_of(const Snapshot& s) {
    for (const BoardSnapshotField& f : s.fields)
        if (f.name == "PC") return u32(little_endian(s.at(f), f.size)) & PC_MASK;
    return 0;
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

// What a frame end is compared by: digests of the snapshot, the picture
// and the frame's audio; the PC (in the snapshot too) is for the report.
struct FrameEnd {
    u32 pc = 0;
    u64 machine = 0, picture = 0, audio = 0;
    bool operator==(const FrameEnd& o) const {
        return machine == o.machine && picture == o.picture && audio == o.audio;
    }
};

FrameEnd frame_end() {
    const Snapshot s;
    FrameEnd e;
    e.pc = pc_of(s);
    e.machine = digest(s);
    e.picture = hash(board_framebuffer(), PICTURE_PIXELS * 4);
    read_frame_audio();
    e.audio = hash(frame_audio.data(), frame_audio.size() * sizeof frame_audio[0]);
    return e;
}

std::string number(u64 v, int digits) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*llX", digits, static_cast<unsigned long long>(v));
    return b;
}

std::string both(const std::string& what, const std::string& t, const std::string& i) {
    return what + ": translated " + t + ", interpreted " + i;
}

// The field holding the first byte that differs between two snapshots,
// with both values; empty when they agree. A memory is named by the
// address (main RAM) or offset of the long around the byte.
std::string field_difference(const Snapshot& t, const Snapshot& i, bool slice_end) {
    for (std::size_t k = 0; k < t.fields.size() && k < i.fields.size(); ++k) {
        const BoardSnapshotField& a = t.fields[k];
        const BoardSnapshotField& b = i.fields[k];
        if (a.name != b.name || a.size != b.size) return both("the snapshot's fields", a.name, b.name);
        if (!compared(a) || (slice_end && !at_slice_end(a))) continue;
        const u8* x = t.at(a);
        const u8* y = i.at(b);
        std::size_t at = 0;
        while (at < a.size && x[at] == y[at]) ++at;
        if (at == a.size) continue;
        if (a.element == 0) {
            const std::size_t word = at & ~std::size_t(3);
            char where[64];
            if (a.name == "main RAM")
                std::snprintf(where, sizeof where, "%s 0x%06zX", a.name.c_str(), MAIN_RAM_BASE + word);
            else
                std::snprintf(where, sizeof where, "%s +0x%05zX", a.name.c_str(), word);
            return both(where, number(be32(x + word), 8), number(be32(y + word), 8));
        }
        const std::size_t n = a.element, first = at - at % n;
        const std::string name = a.size > n ? a.name + " " + std::to_string(at / n) : a.name;
        const int digits = int(2 * n);
        return both(name, number(little_endian(x + first, n), digits), number(little_endian(y + first, n), digits));
    }
    return "";
}

// The interpreted run's picture and audio at a frame end, kept while the
// translated run is made again up to that frame.
struct Copy {
    std::vector<u32> picture;
    std::vector<std::int16_t> audio;
    Copy() : picture(board_framebuffer(), board_framebuffer() + PICTURE_PIXELS), audio(frame_audio) {}
};

// The first difference of the live (translated) machine's picture or audio
// from the copy.
std::string output_difference(const Copy& interpreted) {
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

bool start(const Snapshot& power_on, page_fn* table) {
    board_install_page_table(table);
    return board_restore(power_on.data, power_on.size) == 1;
}

// What the slice-end observer does in the current run: the first run keeps
// a digest of every slice end's numbers and of the running hash of the main
// processor's stores (which tells a store that no longer shows, and stores
// made in another order); the second
// compares its own with them and keeps the snapshot of its first differing
// one; a run made again keeps the one it wants. Only a kept slice end
// copies the machine.
struct SliceLog {
    u64 stores = 0;
    std::vector<u64> digests;
    const std::vector<u64>* expected = nullptr;
    std::size_t wanted = SIZE_MAX;
    std::size_t count = 0;
    std::size_t frame_first = 0;  // index of the current frame's first slice end
    std::unique_ptr<Snapshot> kept;
    u64 kept_stores = 0;
    std::size_t kept_index = 0;
    int kept_frame = 0;
};
SliceLog* slice_log;
int current_frame;

void keep(SliceLog& log, std::size_t n) {
    log.kept = std::make_unique<Snapshot>();
    log.kept_stores = log.stores;
    log.kept_index = n;
    log.kept_frame = current_frame;
}

void observe_slice_end() {
    SliceLog& log = *slice_log;
    const std::size_t n = log.count++;
    if (log.kept) return;
    if (log.wanted != SIZE_MAX) {
        if (n == log.wanted) keep(log, n);
        return;
    }
    const u64 d = hash(&log.stores, sizeof log.stores, board_snapshot_digest(nullptr, false));
    if (!log.expected) {
        log.digests.push_back(d);
        return;
    }
    if (n < log.expected->size() && (*log.expected)[n] == d) return;
    keep(log, n);
}

// Runs up to `frames` frames with their slice ends going to `log`; `each`
// sees every frame end and stops the run by returning false, as does a
// kept slice end.
template <class F>
void run_frames(SliceLog& log, int frames, F&& each) {
    slice_log = &log;
    board_observe_slice_ends(observe_slice_end);
    board_sum_stores(&log.stores);
    for (current_frame = 0; current_frame < frames; ++current_frame) {
        log.frame_first = log.count;
        board_run_frame(0);
        if (log.kept || !each(current_frame)) break;
    }
    board_sum_stores(nullptr);
    board_observe_slice_ends(nullptr);
    slice_log = nullptr;
}

}  // namespace

std::string compare_runs(page_fn* translated, page_fn* interpreted, int frames) {
    board_reset();
    const Snapshot power_on(false);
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
    run_frames(second, frames, [&](int f) {
        if (frame_end() == t[f]) return true;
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
        std::string field = field_difference(*again.kept, *second.kept, true);
        // The numbers agree, the stores do not: a memory still shows it, or nothing does.
        if (field.empty()) field = field_difference(*again.kept, *second.kept, false);
        if (field.empty())
            field = both("the main processor's stores", number(again.kept_stores, 16), number(second.kept_stores, 16));
        return at + field + " (at PC " + number(pc_of(*again.kept), 6) + ")";
    }
    if (differs < 0) {
        if (first.count == second.count) return "";
        return "the last frame differs at " +
               both("slice ends", std::to_string(first.count), std::to_string(second.count));
    }
    // A frame end differs: the translated run, made again up to it, names the field.
    const int f = differs;
    const Snapshot interpreted_end;
    const Copy copy;
    if (!start(power_on, translated)) return "cannot restore the machine's snapshot";
    for (int g = 0; g <= f; ++g) {
        board_run_frame(0);
        read_frame_audio();
    }
    const Snapshot translated_end;
    std::string field = field_difference(translated_end, interpreted_end, false);
    if (field.empty()) field = output_difference(copy);
    return "frame " + std::to_string(f + 1) + " differs at " + field + " (at PC " + number(t[f].pc, 6) + ")";
}

}  // namespace zkt
