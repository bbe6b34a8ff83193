// Save slots and rewind through the real adapter on a generated ROM set:
// slot files of every kind, thumbnails, the seven messages, and crafted
// files that must be refused without large allocations; and what a killed
// write of the adapter's own files left, swept before any set is loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "frontend/frontend.h"
#include "host/files.h"
#include "host/testing.h"
#include "tests/common/fake_adapter.h"
#include "tests/common/child_role.h"
#include "tests/common/frontend_env.h"
#include "tests/frontend/alloc_probe.h"
#include "tests/game/machine_set.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// The shared ground for the slot, rewind and message tests: one generated ROM set is written to
// disk for the suite, while each test gets its own adapter and its own SaveStates over a scratch
// folder. The tests save through save(), let the machine move on with run(), load again, and
// compare state() bytes taken before and after, so equal bytes mean the machine is back where it
// was. file() gives the raw slot file to tests that take it apart. SetUp must have loaded the set
// before state() can succeed, since an adapter without a set refuses to snapshot.
class ZephraSlots : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        roms = frontend_env::home() + "/roms-slots";
        set_path = machine_set::write_set(roms, 0);
    }
    void SetUp() override {
        a = make_zephra_adapter(0);
        std::string error;
        ASSERT_TRUE(a->load_content(set_path, error)) << error;
        a->reset();
        run(3);
        // The folder must hold no slots of another test: several tests rely on slots they did not
        // write being absent, such as slot 4 in SlotInfoCarriesTheThumbnail.
        edition_dir = frontend_env::scratch();
        // The id given here is written into each file as "game" and compared on loading, which is
        // what the edition checks in EveryMessage turn on.
        saves.init(edition_dir, a->game_info().id);
    }
    // Advances the machine with every action released; the vector takes its length from the
    // adapter's own input list.
    void run(int frames) {
        std::vector<std::uint8_t> none(a->inputs().size(), 0);
        for (int i = 0; i < frames; ++i) a->run_frame(none);
    }
    // Two calls with no frame between them must give the same bytes, as the comparisons throughout
    // the suite depend on it. A failed snapshot is recorded but does not stop the test.
    Bytes state() {
        Bytes s;
        EXPECT_TRUE(a->save_state(s));
        return s;
    }
    // Saves the picture the adapter shows now, so a test can fetch video_frame() afterwards and
    // get the same pixels as long as it runs no frame in between.
    bool save(const std::string& name, std::string& message, double play_time = 12.5) {
        lv::VideoFrame f = a->video_frame();
        return saves.save(*a, name, f.pixels, int(f.width), int(f.height), play_time, message);
    }
    Bytes file(const std::string& name) {
        Bytes b;
        EXPECT_TRUE(lv::read_file(saves.slot_path(name), b));
        return b;
    }
    static inline std::string roms, set_path;
    std::unique_ptr<lv::GameAdapter> a;
    std::string edition_dir;
    lv::SaveStates saves;
};

TEST_F(ZephraSlots, EachSlotKindRoundTrips) {
    // Covers the two named slots and two of the numbered ones; the name goes unchanged into the
    // file name.
    for (const char* name : {"auto", "quick", "1", "8"}) {
        Bytes before = state();
        std::string message;
        ASSERT_TRUE(save(name, message, 3725.0)) << name << ": " << message;
        EXPECT_EQ(saves.slot_path(name),
                  lv::path_join(lv::path_join(edition_dir, "saves"), std::string("slot_") + name + ".lvs"));
        // Without these frames the load below would have nothing to undo, and a load that did
        // nothing would pass; the next line proves that the state really moved.
        run(5);
        ASSERT_NE(state(), before);
        // Minus one cannot be a play time from the file, so the check below shows that load wrote
        // it.
        double play = -1;
        ASSERT_TRUE(saves.load(*a, name, &play, message)) << name << ": " << message;
        EXPECT_DOUBLE_EQ(play, 3725.0);
        EXPECT_EQ(state(), before) << name << ": the machine is back where it was saved";

        json meta;
        Bytes thumb, st;
        // Reads the file apart from load(), so the stored state is compared with the snapshot
        // directly and not only through its effect on the machine.
        ASSERT_TRUE(lv::parse_save_file(file(name), meta, &thumb, &st));
        EXPECT_EQ(st, before);
        EXPECT_EQ(meta["game"], "zephra_kalvex_original");
        EXPECT_EQ(meta["format"], 1);
        // The thumbnail is half of the 320x232 picture on each side: 160 by 116.
        EXPECT_EQ(meta["tw"], 160);
        EXPECT_EQ(meta["th"], 116);
        EXPECT_TRUE(meta["created"].is_number_integer());
        EXPECT_EQ(meta["date"].get<std::string>().size(), 16u);
        // After the load the machine equals the state just saved. Moving on gives the next slot a
        // different state, so a load that read the wrong slot's file would be noticed.
        run(2);
    }
}

TEST_F(ZephraSlots, SlotInfoCarriesTheThumbnail) {
    std::string message;
    ASSERT_TRUE(save("3", message, 61.0)) << message;
    lv::VideoFrame f = a->video_frame();
    int tw = 0, th = 0;
    // Made from the same unmoved frame that save() used, so the pixels from the file must match
    // exactly, which also shows that the stored picture loses nothing.
    std::vector<std::uint32_t> expect = lv::make_thumbnail(f.pixels, int(f.width), int(f.height), tw, th);
    lv::SlotInfo info = saves.slot_info("3");
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(info.name, "3");
    EXPECT_EQ(info.tw, 160);
    EXPECT_EQ(info.th, 116);
    EXPECT_DOUBLE_EQ(info.playtime, 61.0);
    // Only the ten characters of the date are compared; the time part is taken from info itself,
    // so a minute that passes between saving and checking does not matter.
    EXPECT_EQ(info.date, lv::timestamp_display().substr(0, 10) + info.date.substr(10));
    EXPECT_EQ(info.pixels, expect);
    // An empty slot is neither existing nor damaged; the two flags are independent.
    EXPECT_FALSE(saves.slot_info("4").exists);
    EXPECT_FALSE(saves.slot_info("4").damaged);
}

// Rebuilds a slot file from its parts, each length given or taken as is.
struct Parts {
    std::string meta;
    Bytes thumb, state;
    // Minus one means "write the real size". The fields are 64 bits wide so that every 32-bit
    // length, even 0xFFFFFFFF, can be claimed without being taken for that mark.
    std::int64_t j = -1, t = -1, s = -1;
    Bytes bytes() const {
        Bytes out{'L', 'V', 'S', '1'};
        // Writes a length as four bytes, lowest first: 0x0102 becomes 02 01 00 00. Only the number
        // is forged; the blob that follows keeps its real bytes.
        auto put = [&](std::int64_t len, std::size_t real) {
            std::uint32_t v = len < 0 ? std::uint32_t(real) : std::uint32_t(len);
            for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
        };
        put(j, meta.size());
        out.insert(out.end(), meta.begin(), meta.end());
        put(t, thumb.size());
        out.insert(out.end(), thumb.begin(), thumb.end());
        put(s, state.size());
        out.insert(out.end(), state.begin(), state.end());
        return out;
    }
};

// The reverse of Parts::bytes(). Each blob follows its own four-byte length, so the offsets add
// up: with 100 bytes of metadata and 50 of thumbnail, the thumbnail starts at 112, the state's
// length at 162 and the state at 166. Nothing is checked against the end of the file, so pass only
// files that save() wrote.
Parts split(const Bytes& f) {
    auto u32 = [&](std::size_t at) {
        // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
        // moved up 24 bits would not fit a signed int.
        return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | std::uint32_t(f[at + 3]) << 24;
    };
    Parts p;
    std::size_t j = u32(4);
    p.meta.assign(f.begin() + 8, f.begin() + 8 + j);
    std::size_t t = u32(8 + j);
    p.thumb.assign(f.begin() + 12 + j, f.begin() + 12 + j + t);
    std::size_t s = u32(12 + j + t);
    p.state.assign(f.begin() + 16 + j + t, f.begin() + 16 + j + t + s);
    return p;
}

// Overwrites the first four bytes of a compressed blob, which state the size it inflates to, and
// leaves the stream behind them alone. The blob must hold at least four bytes.
void claim(Bytes& blob, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) blob[i] = std::uint8_t(n >> (8 * i));
}

TEST_F(ZephraSlots, CraftedFilesAreDamagedAndAllocateLittle) {
    std::string message;
    ASSERT_TRUE(save("1", message)) << message;
    const Bytes good = file("1");
    const Parts base = split(good);
    // Proves that split() and bytes() are exact inverses; otherwise a crafted file might be
    // refused for a slip in these helpers and not for the fault its case names.
    ASSERT_EQ(base.bytes(), good);
    json meta = json::parse(base.meta);

    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of the good file, so it carries one fault only.
    auto with = [&](const std::string& name, auto change) {
        Parts p = base;
        change(p);
        cases.push_back({name, p.bytes()});
    };
    // Changes one metadata key and writes the JSON again. The length field still follows the real
    // size, so the file's layout stays valid and only the value is wrong.
    auto with_meta = [&](const std::string& name, const char* key, json value) {
        json m = meta;
        if (value.is_discarded())
            m.erase(key);
        else
            m[key] = value;
        with(name, [&](Parts& p) { p.meta = m.dump(); });
    };
    // One byte less than the smallest possible layout: four of magic and three lengths of four
    // make 16.
    cases.push_back({"15 bytes", Bytes(good.begin(), good.begin() + 15)});
    Bytes wrong = good;
    wrong[3] = 'X';
    cases.push_back({"wrong magic", wrong});
    // The metadata is whole, but only two of the four bytes of the thumbnail's length remain.
    cases.push_back({"cut after the metadata", Bytes(good.begin(), good.begin() + 8 + base.meta.size() + 2)});
    cases.push_back({"state blob truncated", Bytes(good.begin(), good.end() - 1)});
    with("metadata length past the end", [](Parts& p) { p.j = 1 << 20; });
    // Added to the 8 bytes before the metadata, this length gives exactly 2^32, which is 0 in 32
    // bits; a bounds check summed in 32 bits would let it through.
    with("metadata length near 2^32", [](Parts& p) { p.j = 0xFFFFFFF8; });
    // After the thumbnail's length come the thumbnail, four bytes of state length and the state,
    // so this claim reaches five bytes past the end.
    with("thumbnail length past the end", [](Parts& p) { p.t = std::int64_t(p.thumb.size() + p.state.size() + 9); });
    with("thumbnail length near 2^32", [](Parts& p) { p.t = 0xFFFFFFF0; });
    with("state length past the end", [](Parts& p) { p.s = std::int64_t(p.state.size() + 1); });
    with("state length near 2^32", [](Parts& p) { p.s = 0xFFFFFFFF; });
    with("metadata not JSON", [](Parts& p) { p.meta = "{\"game\":"; });
    with("metadata an array", [](Parts& p) { p.meta = "[1]"; });
    with_meta("tw a string", "tw", "160");
    with_meta("th fractional", "th", 116.5);
    with_meta("game a number", "game", 7);
    with_meta("playtime a string", "playtime", "1:00");
    with("state claims 256 MiB", [](Parts& p) { claim(p.state, 0x10000000); });
    // One byte over the largest state allowed, the tightest claim that must be refused by size
    // alone.
    with("state claims just past the cap", [](Parts& p) { claim(p.state, std::uint32_t(lv::state_blob_max + 1)); });
    // Flipping all bits of a byte in the middle is certain to change it, while the claimed size at
    // the front stays right, so only the stream itself is at fault.
    with("state stream damaged", [](Parts& p) { p.state[p.state.size() / 2] ^= 0xFF; });

    for (const Case& c : cases) {
        ASSERT_TRUE(lv::write_file_atomic(saves.slot_path("2"), c.bytes.data(), c.bytes.size()));
        Bytes before = state();
        // Set up after the file is written and the snapshot taken, so that the largest allocation
        // is read for the load and not for the test's own buffers.
        AllocProbe probe;
        double play = -1;
        EXPECT_FALSE(saves.load(*a, "2", &play, message)) << c.name;
        EXPECT_EQ(message, "Save file is damaged.") << c.name;
        // The limit grows with the file, plus 1 MiB of slack. Honouring the 256 MiB claim would go
        // far beyond it.
        EXPECT_LT(probe.largest(), 2 * good.size() + 1024 * 1024) << c.name;
        // A refused load must leave the caller's play time alone as well as the machine.
        EXPECT_DOUBLE_EQ(play, -1) << c.name;
        EXPECT_EQ(state(), before) << c.name << ": the machine is untouched";
        // The slot list does not inflate the state, so a bad state blob shows up on loading.
        bool state_blob = c.name.rfind("state claims", 0) == 0 || c.name.rfind("state stream", 0) == 0;
        const lv::SlotInfo info = saves.slot_info("2");
        EXPECT_TRUE(info.exists) << c.name;
        EXPECT_EQ(info.damaged, !state_blob) << c.name;
    }
}

// The picture is the slot list's alone: a whole state loads whatever its
// thumbnail's sides, size or stream, and the slot is listed without one.
TEST_F(ZephraSlots, AnyThumbnailFaultListsTheSaveWithoutPictureAndLoads) {
    std::string message;
    ASSERT_TRUE(save("5", message, 61.0)) << message;
    const Bytes good = file("5");
    const Parts base = split(good);
    const json meta = json::parse(base.meta);
    const Bytes saved = state();
    // A case may change the blobs, the metadata or both. The true picture is 160 x 116 x 4 = 74240
    // bytes; the "smaller size" case claims 160 x 58 x 4 = 37120, half of it.
    struct Case {
        const char* name;
        std::function<void(Parts&, json&)> change;
    } cases[] = {
        {"huge tw", [](Parts&, json& m) { m["tw"] = 5000; }},
        {"huge th", [](Parts&, json& m) { m["th"] = 1 << 30; }},
        {"tw zero", [](Parts&, json& m) { m["tw"] = 0; }},
        {"th negative", [](Parts&, json& m) { m["th"] = -116; }},
        {"tw missing", [](Parts&, json& m) { m.erase("tw"); }},
        {"tw not matching the thumbnail", [](Parts&, json& m) { m["tw"] = 80; }},
        {"thumbnail claims a smaller size", [](Parts& p, json&) { claim(p.thumb, 160 * 58 * 4); }},
        {"thumbnail claims 256 MiB", [](Parts& p, json&) { claim(p.thumb, 0x10000000); }},
        {"thumbnail stream damaged", [](Parts& p, json&) { p.thumb[p.thumb.size() / 2] ^= 0xFF; }},
        {"no thumbnail blob", [](Parts& p, json&) { p.thumb.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts p = base;
        json m = meta;
        c.change(p, m);
        // The metadata is written back after the change, so a case has to edit the JSON and not
        // p.meta, which is replaced here.
        p.meta = m.dump();
        const Bytes b = p.bytes();
        ASSERT_TRUE(lv::write_file_atomic(saves.slot_path("5"), b.data(), b.size()));
        AllocProbe probe;
        const lv::SlotInfo info = saves.slot_info("5");
        EXPECT_LT(probe.largest(), 2 * good.size() + 1024 * 1024);
        EXPECT_TRUE(info.exists);
        EXPECT_FALSE(info.damaged);
        EXPECT_TRUE(info.pixels.empty());
        EXPECT_DOUBLE_EQ(info.playtime, 61.0);
        EXPECT_NE(info.date, "");
        // Moves the machine away from the saved state, which the previous case's load had
        // restored, so each load has to bring it back by itself.
        run(2);
        double play = -1;
        EXPECT_TRUE(saves.load(*a, "5", &play, message)) << message;
        EXPECT_DOUBLE_EQ(play, 61.0);
        EXPECT_EQ(state(), saved);
    }
}

// Goes through the messages one by one. Every load in this test fails, so play must still be -1 at
// the very end.
TEST_F(ZephraSlots, EveryMessage) {
    std::string message;
    double play = -1;

    // A fresh adapter of the other edition has nothing loaded.
    auto idle = make_zephra_adapter(1);
    lv::VideoFrame f = a->video_frame();
    // The picture and its size are valid, so the refusal can only come from the idle adapter
    // having no machine to snapshot.
    EXPECT_FALSE(saves.save(*idle, "1", f.pixels, int(f.width), int(f.height), 0, message));
    EXPECT_EQ(message, "The game could not create a snapshot.");

    fake::Config big = fake::edition(0);
    big.state_padding = lv::state_blob_max;  // over the cap once the header is added
    fake::Adapter huge(big);
    EXPECT_FALSE(saves.save(huge, "1", huge.picture.data(), 320, 232, 0, message));
    EXPECT_EQ(message, "Compression failed.");

    lv::SaveStates elsewhere;
    elsewhere.init(frontend_env::scratch() + "/file", "zephra_kalvex_original");
    std::error_code ec;
    // Takes away the saves folder after init(), so the save that follows has to make it again.
    std::filesystem::remove_all(elsewhere.saves_dir, ec);
    EXPECT_TRUE(elsewhere.save(*a, "1", f.pixels, int(f.width), int(f.height), 0, message))
        << "a saves folder removed meanwhile is made again";
    // A saves folder that cannot be made is said by the one message for a
    // slot that cannot be written: a file in its way, a link that leads nowhere.
    std::string no_links;
    const bool links = zkhost::test::file_links(no_links);
    // Each entry puts something other than a folder at the saves path. The entries are plain
    // function pointers, so the lambdas capture nothing, and a failed assertion inside one leaves
    // only that lambda.
    const struct {
        bool link;
        void (*make)(const std::string&);
    } in_the_way[] = {
        {false, [](const std::string& p) { std::ofstream(p) << "a file in the way"; }},
        {true,
         [](const std::string& p) {
             std::string why;
             ASSERT_TRUE(zkhost::test::make_file_link("gone/away", p, why)) << why;
         }},
    };
    for (const auto& way : in_the_way) {
        if (way.link && !links) continue;  // no file links here (Wine)
        // Clears the folder made by the successful save above, so that the obstacle can take its
        // very path.
        std::filesystem::remove_all(elsewhere.saves_dir, ec);
        way.make(elsewhere.saves_dir);
        EXPECT_FALSE(elsewhere.save(*a, "1", f.pixels, int(f.width), int(f.height), 0, message));
        EXPECT_EQ(message, "Could not write " + elsewhere.slot_path("1"));
        EXPECT_TRUE(elsewhere.write_failed);
        std::string why;
        EXPECT_TRUE(zkhost::test::remove_tree(elsewhere.saves_dir, why)) << why;
    }

    EXPECT_FALSE(saves.load(*a, "2", &play, message));
    EXPECT_EQ(message, "No save in this slot.");

    // Forty bytes are enough for the magic and the three lengths, so it is the content that is
    // refused and not the size.
    Bytes junk(40, 'x');
    ASSERT_TRUE(lv::write_file_atomic(saves.slot_path("3"), junk.data(), junk.size()));
    EXPECT_FALSE(saves.load(*a, "3", &play, message));
    EXPECT_EQ(message, "Save file is damaged.");

    // A save of the other edition's game id in the same folder.
    lv::SaveStates other;
    // Both objects share one folder and so the same slot paths. The state comes from the same
    // adapter, which leaves the recorded id as the only difference.
    other.init(edition_dir, "zephra_kalvex_extra");
    ASSERT_TRUE(other.save(*a, "4", f.pixels, int(f.width), int(f.height), 0, message)) << message;
    EXPECT_FALSE(saves.load(*a, "4", &play, message));
    EXPECT_EQ(message, "This save belongs to a different edition or game (zephra_kalvex_extra).");
    Parts p = split(file("4"));
    json m = json::parse(p.meta);
    // A missing id counts as another game and is shown as "?", whereas an id of the wrong type
    // makes the file damaged, as the "game a number" case above shows.
    m.erase("game");
    p.meta = m.dump();
    Bytes nameless = p.bytes();
    ASSERT_TRUE(lv::write_file_atomic(saves.slot_path("4"), nameless.data(), nameless.size()));
    EXPECT_FALSE(saves.load(*a, "4", &play, message));
    EXPECT_EQ(message, "This save belongs to a different edition or game (?).");

    // What a newer version wrote is said to be of another version, never called damaged.
    ASSERT_TRUE(save("5", message)) << message;
    Bytes lvs2 = file("5");
    // The last character of the magic is its version digit: '2' means a newer file, while the 'X'
    // of the crafted cases means a damaged one.
    lvs2[3] = '2';
    Parts format2 = split(file("5"));
    json m2 = json::parse(format2.meta);
    m2["format"] = 2;
    format2.meta = m2.dump();
    for (const Bytes& newer : {lvs2, format2.bytes()}) {
        ASSERT_TRUE(lv::write_file_atomic(saves.slot_path("5"), newer.data(), newer.size()));
        EXPECT_FALSE(saves.load(*a, "5", &play, message));
        EXPECT_EQ(message, "The game rejected this save (different version?).");
        const lv::SlotInfo info = saves.slot_info("5");
        EXPECT_TRUE(info.exists && info.newer && !info.damaged);
    }

    // The adapter's own reason, else the fixed text.
    ASSERT_TRUE(save("6", message)) << message;
    // The file's id matches the one saves was set up with, so it passes the file checks and
    // reaches the adapter, whose own reason is then passed on.
    EXPECT_FALSE(saves.load(*idle, "6", &play, message));
    EXPECT_EQ(message, "No game is running.");
    fake::Config quiet = fake::edition(0);
    quiet.silent_reject = true;
    fake::Adapter rejecting(quiet);
    EXPECT_FALSE(saves.load(rejecting, "6", &play, message));
    EXPECT_EQ(message, "The game rejected this save (different version?).");
    EXPECT_DOUBLE_EQ(play, -1);
}

TEST_F(ZephraSlots, RewindStepsBackToCapturedFrames) {
    saves.rewind_enabled = true;
    std::vector<Bytes> captured;
    for (std::uint64_t frame = 1; frame <= 9; ++frame) {
        run(1);
        // Taken before the capture of the same frame, so the list holds what the ring should hold:
        // frames 3, 6 and 9. The capture is called on every frame and itself skips those between.
        if (frame % 3 == 0) captured.push_back(state());
        saves.rewind_capture(*a, frame);
    }
    ASSERT_EQ(saves.ring.size(), 3u);
    // Steps go from the newest snapshot to the oldest, and each one removes what it restores. The
    // frame run first makes sure that the machine differs from the snapshot to come.
    for (int k = 2; k >= 0; --k) {
        run(1);
        ASSERT_TRUE(saves.rewind_step_back(*a));
        EXPECT_EQ(state(), captured[k]) << k;
    }
    EXPECT_FALSE(saves.rewind_step_back(*a));
    // The byte count must return to exactly zero, or repeated rewinding would slowly eat into the
    // budget.
    EXPECT_EQ(saves.ring_bytes, 0u);
}

TEST_F(ZephraSlots, RewindRingHoldsItsBudgetInMemory) {
    // The state is far larger than what it compresses to: the memory held,
    // not the compressed length, must stay within the budget.
    const std::size_t raw = state().size();
    const Bytes packed = lv::compress_blob(state(), 1);
    ASSERT_GT(raw, 50 * packed.size());
    // A vector with spare capacity would hold more memory than its length shows, and the ring
    // would then pass its budget unseen.
    EXPECT_EQ(packed.capacity(), packed.size());
    saves.rewind_enabled = true;
    saves.rewind_interval = 1;
    saves.rewind_budget = 256 << 10;
    // An estimate from one snapshot: at 4096 packed bytes, the budget of 262144 would hold 64, and
    // the loop would make 192 captures, enough to force old ones out.
    const std::size_t fits = saves.rewind_budget / packed.size();
    std::uint64_t frame = 0;
    while (frame < 3 * fits) {
        if (frame % 8 == 0) run(1);
        saves.rewind_capture(*a, ++frame);
        std::uint64_t held = 0;
        // Sums capacity and not size, since capacity is the memory actually kept.
        for (const Bytes& b : saves.ring) held += b.capacity();
        ASSERT_LE(held, saves.rewind_budget) << "after " << frame << " captures";
        ASSERT_LE(held, saves.ring_bytes) << "the count covers what is held";
    }
    // Half the estimate leaves room for snapshots that pack less well and for what the count adds,
    // yet fails if the ring throws away far more than it needs to.
    EXPECT_GT(saves.ring.size(), fits / 2) << "the budget still holds many snapshots";
    EXPECT_TRUE(saves.rewind_step_back(*a));
}

// An edition's activation (a start, a switch) comes before its set is
// loaded, and the sweep then asks the adapter for its files' names.
TEST(ZephraSweep, AKilledEepromWriteIsSweptBeforeASetIsLoaded) {
    lv::Frontend fe;
    // The closing slash is needed because file names are appended to data_dir directly.
    fe.data_dir = frontend_env::scratch() + "/";
    for (int edition : {0, 1}) {
        lv::Edition ed;
        ed.id = make_zephra_adapter(edition)->game_info().id;
        // The edition number is captured by value, because the factory is called after this loop
        // variable is gone.
        ed.factory = [edition] { return make_zephra_adapter(edition); };
        fe.editions.push_back(std::move(ed));
    }
    fe.multi_edition = true;
    bool shared = false;
    fe.instance_lock = zkhost::lock_file(fe.data_dir + "running.lock", shared);
    ASSERT_GE(fe.instance_lock, 0);
    // Temporary names carry the writer's process id, as in "zephrak.nv.1234.0.tmp". The id has to
    // belong to a process that has ended, so that the file is a leftover and not a write in
    // progress.
    const long gone = child_role::dead_process_id();
    ASSERT_GT(gone, 0);
    const std::string tail = "." + std::to_string(gone) + ".0.tmp";
    const std::string left[] = {fe.data_dir + "zephra_kalvex_original/zephrak.nv" + tail,
                                fe.data_dir + "zephra_kalvex_extra/zephrakx.nv" + tail};
    for (const std::string& p : left) {
        std::filesystem::create_directories(lv::path_parent(p));
        std::ofstream(p) << "x";
    }
    for (int edition : {0, 1}) {
        // Activation alone has to remove the leftover; the next check confirms that no set was
        // loaded on the way.
        fe.activate_edition(edition);
        EXPECT_FALSE(fe.loaded);
        EXPECT_FALSE(std::filesystem::exists(left[edition])) << left[edition];
    }
}

}  // namespace
