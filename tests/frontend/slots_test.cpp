// Slot names and paths, thumbnails, play-time text, the slot list with its
// textures, and the rewind ring, over the fake adapter.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "frontend/frontend.h"
#include "host/testing.h"
#include "tests/common/fake_adapter.h"
#include "tests/common/frontend_env.h"
#include "tests/common/permission_bits.h"

namespace {

// Exercises save slots from name to file to list entry, and the in-memory ring of snapshots used
// for rewinding. SaveStates is given a folder and an edition by init, after which slot names turn
// into paths below saves_dir; the rewind tests skip init because the ring needs no folder. The
// fake adapter supplies both the picture and the state, and its frame number tells which snapshot
// was restored. Slots that cannot be used are expected to give a message, while ring snapshots
// that cannot be used are skipped or dropped.
TEST(Slots, PlayTimeText) {
    // Seconds are cut, not rounded: 59.99 gives 00:59. Hours appear from 3600 on and are not
    // padded, so 3661 is 1:01:01. A huge value is capped before it is split: 2500000000000000
    // hours are 9e18 seconds, which still fits a signed 64-bit integer.
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},      {59.99, "00:59"},  {61, "01:01"},       {3599.9, "59:59"},
        {3600, "1:00:00"}, {3661, "1:01:01"}, {36000, "10:00:00"}, {1e300, "2500000000000000:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(lv::format_play_time(c.seconds), c.text) << c.seconds;
}

TEST(Slots, OnlyKnownNamesReachAFileName) {
    lv::SaveStates s;
    s.init(frontend_env::scratch(), "fake_original");
    for (const char* good : {"auto", "quick", "1", "8"}) {
        EXPECT_TRUE(s.valid_slot(good)) << good;
        EXPECT_EQ(s.slot_path(good), lv::path_join(s.saves_dir, std::string("slot_") + good + ".lvs"));
    }
    // Names are matched as exact text and not parsed as numbers, so "01", "auto " and "Quick" fail
    // along with 0, 9 and the number too long for an integer.
    for (const char* bad : {"", "0", "9", "01", "10", "-1", "auto ", "Quick", "../x", "1/2", "/etc/passwd", "1.lvs",
                            "99999999999999999999"}) {
        EXPECT_FALSE(s.valid_slot(bad)) << bad;
        // An empty path is the sign of a refused name; remove, slot_info, save and load must all
        // cope with it, as the checks below require.
        EXPECT_EQ(s.slot_path(bad), "") << bad;
        EXPECT_FALSE(s.remove(bad)) << bad;
        EXPECT_FALSE(s.slot_info(bad).exists) << bad;
    }
    fake::Adapter a;
    std::string message;
    EXPECT_FALSE(s.save(a, "../escape", a.picture.data(), 320, 232, 0, message));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(message.rfind("Could not write ", 0), 0u) << message;
    // Listing the parent folder shows that the refused save put nothing beside the saves folder.
    EXPECT_TRUE(lv::list_directory(lv::path_parent(s.saves_dir), {}).size() == 1u) << "only the saves folder";
    EXPECT_FALSE(s.load(a, "../escape", nullptr, message));
    EXPECT_EQ(message, "No save in this slot.");
    EXPECT_TRUE(lv::is_directory(s.saves_dir));
}

TEST(Slots, ThumbnailSizesAndAverages) {
    // Both sides are divided by the smallest whole number that brings the longer one to 192 or
    // less, and remainders are dropped. 193 x 10 is divided by 2 and gives 96 x 5; 1000 x 100
    // needs 6, since 5 would leave 200, and gives 166 x 16.
    struct Case {
        int w, h, tw, th;
    } cases[] = {
        {320, 232, 160, 116}, {232, 320, 116, 160}, {192, 192, 192, 192},
        {193, 10, 96, 5},     {1000, 100, 166, 16}, {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> px(std::size_t(c.w) * c.h, 0x123456);
        int tw = 0, th = 0;
        auto t = lv::make_thumbnail(px.data(), c.w, c.h, tw, th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
        ASSERT_EQ(t.size(), std::size_t(tw) * th);
        // A picture of one colour averages to itself, and the top byte, zero in the source, comes
        // out as opaque.
        EXPECT_EQ(t[0], 0xFF123456u);
    }
    // One 2 x 2 block per channel, truncated; the top byte is ignored.
    std::vector<std::uint32_t> px(384 * 2);
    // At a width of 384 the divisor is 2, so indexes 0 and 1 of the first row and 384 and 385 of
    // the second form the first block. The blue values add up to 258, more than a byte holds, so a
    // sum kept in eight bits would show.
    px[0] = 0xAA0A1400;
    px[1] = 0x000B15FF;
    px[384] = 0x000C1601;
    px[385] = 0x000D1702;
    int tw = 0, th = 0;
    auto t = lv::make_thumbnail(px.data(), 384, 2, tw, th);
    ASSERT_EQ(tw, 192);
    ASSERT_EQ(th, 1);
    EXPECT_EQ(t[0], 0xFF0B1540u);  // (10+11+12+13)/4, (20+21+22+23)/4, (0+255+1+2)/4
    EXPECT_TRUE(lv::make_thumbnail(nullptr, 320, 232, tw, th).empty());
    // The size is reset too: tw still held 192 from the call before.
    EXPECT_EQ(tw, 0);
}

// The two named slots have wording of their own, while a numbered slot puts its name in the text.
TEST(Slots, ToastTexts) {
    EXPECT_EQ(lv::saved_toast_text("auto"), "Progress saved");
    EXPECT_EQ(lv::saved_toast_text("quick"), "Quick save");
    EXPECT_EQ(lv::saved_toast_text("3"), "Saved to slot 3");
    EXPECT_EQ(lv::loaded_toast_text("auto"), "Continuing");
    EXPECT_EQ(lv::loaded_toast_text("quick"), "Quick load");
    EXPECT_EQ(lv::loaded_toast_text("7"), "Loaded slot 7");
}

TEST(Slots, RefreshListsEverySlotWithTextures) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(surface) << SDL_GetError();
    // A software renderer draws into a plain surface, so textures can be made without a window.
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(r) << SDL_GetError();

    lv::SaveStates s;
    s.init(frontend_env::scratch(), "fake_original");
    fake::Adapter a;
    std::string message;
    ASSERT_TRUE(s.save(a, "quick", a.picture.data(), 320, 232, 5, message)) << message;
    ASSERT_TRUE(s.save(a, "2", a.picture.data(), 320, 232, 5, message)) << message;
    s.refresh(r);
    std::vector<std::string> names;
    for (const auto& slot : s.slots) names.push_back(slot.name);
    // The order is fixed and empty slots are listed too, which is why index 3 below is slot "2".
    EXPECT_EQ(names, (std::vector<std::string>{"auto", "quick", "1", "2", "3", "4", "5", "6", "7", "8"}));
    for (const auto& slot : s.slots) {
        bool saved = slot.name == "quick" || slot.name == "2";
        EXPECT_EQ(slot.exists, saved) << slot.name;
        EXPECT_EQ(slot.texture != nullptr, saved) << slot.name;
        if (saved) {
            int w = 0, h = 0;
            Uint32 fmt = 0;
            SDL_QueryTexture(slot.texture, &fmt, nullptr, &w, &h);
            EXPECT_EQ(fmt, Uint32(SDL_PIXELFORMAT_ARGB8888));
            // The 320 x 232 picture was halved when it was saved, so the texture has the
            // thumbnail's size.
            EXPECT_EQ(w, 160);
            EXPECT_EQ(h, 116);
        }
    }
    EXPECT_TRUE(s.remove("2"));
    // The first call deleted the file, so the second finds nothing to remove and says so.
    EXPECT_FALSE(s.remove("2"));
    s.refresh(r);  // destroys the old textures first
    EXPECT_FALSE(s.slots[3].exists);
    // Must come before the renderer goes: SDL frees a renderer's textures along with it, which
    // would leave the slots holding dead pointers. The surface goes last because the renderer
    // draws into it.
    s.release_thumbnails();
    for (const auto& slot : s.slots) EXPECT_EQ(slot.texture, nullptr);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

// A failed ASSERT returns from this helper only; the calling test runs on and fails in its own
// checks.
void file_link(const std::string& to, const std::string& at) {
    std::string why;
    ASSERT_TRUE(zkhost::test::make_file_link(to, at, why)) << why;
}

// Whatever lies at a slot's path is no empty slot. What cannot be read as a
// file says why, in loading and in the slot list; only a file whose bytes are
// no save is damaged. A link to itself fails the read whoever runs the test.
TEST(Slots, WhatLiesInASlotsPlaceSaysWhyItDoesNotLoad) {
    lv::SaveStates s;
    s.init(frontend_env::scratch(), "fake_original");
    namespace fs = std::filesystem;
    const std::string dir = s.saves_dir;
    struct Case {
        const char* slot;
        // Puts something at the slot's path, which it is given; the parent folder already exists
        // by then.
        std::function<void(const std::string&)> make;
        const char* message;
        const char* unreadable;  // "" when read
    } cases[] = {
        {"quick", [](const std::string& p) { fs::create_directories(p + "/inside"); },
         "The quick slot could not be read: not a file", "not a file"},
        {"4", [dir](const std::string& p) { file_link(dir + "/nowhere", p); },
         "Slot 4 could not be read: No such file or directory", "No such file or directory"},
        {"5", [](const std::string& p) { file_link(lv::path_filename(p), p); },
         "Slot 5 could not be read: Too many levels of symbolic links", "Too many levels of symbolic links"},
        {"6", [](const std::string& p) { std::ofstream(p) << std::string(40, 'x'); }, "Save file is damaged.", ""},
    };
    std::string why;
    const bool links = zkhost::test::file_links(why);
    fake::Adapter a;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const bool link = std::string(c.slot) == "4" || std::string(c.slot) == "5";
        // Only the two link cases are left out; the folder and the file of junk are still checked.
        if (link && !links) continue;  // no file links here (Wine)
        c.make(s.slot_path(c.slot));
        EXPECT_TRUE(s.occupied(c.slot));
        const lv::SlotInfo info = s.slot_info(c.slot);
        // Holds for the link to nowhere as well, although opening it reports that there is no such
        // file: whether a slot is taken cannot be judged by opening it.
        EXPECT_TRUE(info.exists);
        EXPECT_EQ(info.unreadable, c.unreadable);
        // Damaged and unreadable exclude each other: an empty reason means the bytes were read and
        // turned out to be no save.
        EXPECT_EQ(info.damaged, *c.unreadable == 0);
        std::string message;
        EXPECT_FALSE(s.load(a, c.slot, nullptr, message));
        EXPECT_EQ(message, c.message);
    }
    std::string message;
    // Nothing was put in slot 7, so here the plain message for an empty slot is right.
    EXPECT_FALSE(s.occupied("7"));
    EXPECT_FALSE(s.load(a, "7", nullptr, message));
    EXPECT_EQ(message, "No save in this slot.");
}

// A file its owner may not read: permission bits on POSIX; on Windows, which
// has none for this, a file another program holds open without sharing.
TEST(Slots, AFileWithoutReadPermissionSaysSo) {
    lv::SaveStates s;
    s.init(frontend_env::scratch(), "fake_original");
    const std::string path = s.slot_path("2");
    std::ofstream(path) << std::string(40, 'x');
    std::string why;
    if (zkhost::test::windows()) {
        ASSERT_TRUE(zkhost::test::hold_unshared(path, why)) << why;
        const lv::SlotInfo info = s.slot_info("2");
        EXPECT_TRUE(info.exists);
        EXPECT_FALSE(info.damaged);
        EXPECT_FALSE(info.unreadable.empty());
        fake::Adapter a;
        std::string message;
        EXPECT_FALSE(s.load(a, "2", nullptr, message));
        // The system's wording is not fixed here, so the message is compared with the reason the
        // slot list gives.
        EXPECT_EQ(message, "Slot 2 could not be read: " + info.unreadable);
        zkhost::test::release_unshared(path);
        // Only the reason is checked, since the 40 bytes are still no save.
        EXPECT_TRUE(s.slot_info("2").unreadable.empty()) << "readable again once let go";
        return;
    }
    // Mode 0200 lets the owner write but not read.
    ASSERT_TRUE(zkhost::test::set_mode(path, 0200, why)) << why;
    {
        const PermissionBitsHold bits;
        // Tried out by opening the file, because a process such as one run by root is not bound by
        // the bits and the checks below would fail for it.
        if (std::ifstream(path).is_open()) {
            // The mode is put back before the skip, because GTEST_SKIP returns from the test and
            // the line at its end is not reached.
            zkhost::test::set_mode(path, 0600, why);
            GTEST_SKIP() << "this process reads the file whatever its permission bits say";
        }
        const lv::SlotInfo info = s.slot_info("2");
        EXPECT_TRUE(info.exists);
        EXPECT_FALSE(info.damaged);
        EXPECT_EQ(info.unreadable, "Permission denied");
        fake::Adapter a;
        std::string message;
        EXPECT_FALSE(s.load(a, "2", nullptr, message));
        EXPECT_EQ(message, "Slot 2 could not be read: Permission denied");
    }
    zkhost::test::set_mode(path, 0600, why);
}

TEST(Slots, SavingWithoutPictureOrStatesDoesNothing) {
    lv::SaveStates s;
    s.init(frontend_env::scratch(), "fake_original");
    fake::Adapter a;
    std::string message;
    // Valid pixels with a size of 0 x 0 count as no picture, so the save fails before a slot file
    // appears.
    EXPECT_FALSE(s.save(a, "1", a.picture.data(), 0, 0, 0, message));
    EXPECT_EQ(message, "The game could not create a snapshot.");
    fake::Config off = fake::edition(0);
    off.save_states = false;
    fake::Adapter no_states(off);
    EXPECT_FALSE(s.save(no_states, "1", a.picture.data(), 320, 232, 0, message));
    EXPECT_EQ(message, "The game could not create a snapshot.");
    // Neither failed save may leave a file, or the slot would be listed as taken.
    EXPECT_FALSE(lv::is_regular_file(s.slot_path("1")));
}

TEST(Rewind, CapturesEveryIntervalWhenEnabled) {
    lv::SaveStates s;
    fake::Adapter a;
    for (std::uint64_t f = 1; f <= 12; ++f) s.rewind_capture(a, f);
    EXPECT_TRUE(s.ring.empty()) << "rewind is off by default";
    // The adapter is not even asked for a state while rewinding is off, so the feature costs
    // nothing then.
    EXPECT_EQ(a.saves, 0);
    s.rewind_enabled = true;
    for (std::uint64_t f = 1; f <= 12; ++f) {
        a.frame = f;
        s.rewind_capture(a, f);
    }
    // Four captures in twelve frames: the default interval is 3.
    EXPECT_EQ(s.ring.size(), 4u);
    EXPECT_EQ(a.saves, 4);
    std::uint64_t total = 0;
    for (const auto& b : s.ring) total += b.capacity();
    // Capacity is counted and not size, because the spare room in a buffer takes up memory too.
    EXPECT_GE(s.ring_bytes, total) << "the count covers the buffers held";
    EXPECT_LE(s.ring_bytes, total + 64 * s.ring.size()) << "and a small part for each snapshot's record";
    s.rewind_clear();
    EXPECT_TRUE(s.ring.empty());
    EXPECT_EQ(s.ring_bytes, 0u);
    s.rewind_interval = 0;  // taken as every frame, not a division by zero
    s.rewind_capture(a, 7);
    EXPECT_EQ(s.ring.size(), 1u);
}

TEST(Rewind, BudgetDropsTheOldest) {
    fake::Config c = fake::edition(0);
    c.state_padding = 1000;  // incompressible: each snapshot is a little over 1000 bytes
    fake::Adapter a(c);
    lv::SaveStates s;
    s.rewind_enabled = true;
    s.rewind_interval = 1;
    // Room for two snapshots of a little over 1000 bytes but not for three, so after five captures
    // frames 4 and 5 are left.
    s.rewind_budget = 2500;
    for (std::uint64_t f = 1; f <= 5; ++f) {
        a.frame = f;
        s.rewind_capture(a, f);
        EXPECT_LE(s.ring_bytes, s.rewind_budget);
    }
    ASSERT_EQ(s.ring.size(), 2u);
    // Steps go from the newest snapshot to the oldest and use each one up, so the third finds an
    // empty ring and returns false.
    ASSERT_TRUE(s.rewind_step_back(a));
    EXPECT_EQ(a.frame, 5u);
    ASSERT_TRUE(s.rewind_step_back(a));
    EXPECT_EQ(a.frame, 4u);
    EXPECT_FALSE(s.rewind_step_back(a));

    s.rewind_budget = 500;  // one snapshot alone is over budget
    s.rewind_capture(a, 6);
    // The budget holds even for the newest snapshot: one that does not fit alone is not kept.
    EXPECT_TRUE(s.ring.empty());
    EXPECT_EQ(s.ring_bytes, 0u);
}

// Snapshots a few bytes apart, each in a buffer of its own length, leave
// holes in the heap that the next one just misses: the heap grows while the
// ring stays within its budget. Near sizes share one buffer size instead, and
// that size follows the snapshots when they grow or shrink a long way.
TEST(Rewind, SnapshotsOfNearSizesShareOneBufferSize) {
    fake::Adapter a;
    lv::SaveStates s;
    s.rewind_enabled = true;
    s.rewind_interval = 1;
    s.rewind_budget = 64 << 10;
    struct Phase {
        std::size_t padding;  // incompressible: each snapshot is a little over this
        const char* what;
    };
    const Phase phases[] = {{3600, "near sizes"}, {5000, "grown past the buffers"}, {1500, "shrunk well below them"}};
    std::uint64_t frame = 0;
    for (const Phase& p : phases) {
        // Sixty captures are more than the budget holds even at the smallest size, about 43 of
        // 1500 bytes in 65536, so the snapshots of the phase before are pushed out.
        for (int k = 0; k < 60; ++k) {
            // Steps of 7 modulo 40 give 0, 7, 14, 21, 28, 35, 2 and so on, so neighbouring
            // snapshots differ in size without growing steadily.
            a.cfg.state_padding = p.padding + std::size_t(k * 7 % 40);
            a.frame = ++frame;
            s.rewind_capture(a, frame);
            ASSERT_LE(s.ring_bytes, s.rewind_budget);
        }
        // By now the ring holds only this phase's snapshots.
        ASSERT_GT(s.ring.size(), 8u) << p.what;
        const std::size_t size = s.ring.back().capacity();
        for (const auto& b : s.ring) {
            EXPECT_EQ(b.capacity(), size) << p.what;
            EXPECT_LE(b.size(), size) << p.what;
            // At most an eighth may be spare: a snapshot of 3600 bytes may sit in a buffer of up
            // to 4050.
            EXPECT_LE(size, b.size() + b.size() / 8) << p.what << ": the room above a snapshot stays small";
        }
    }
    ASSERT_TRUE(s.rewind_step_back(a));
    EXPECT_EQ(a.frame, frame);
}

TEST(Rewind, UnusableSnapshotsAreSkippedOrDropped) {
    fake::Config off = fake::edition(0);
    off.save_states = false;
    fake::Adapter none(off);
    lv::SaveStates s;
    s.rewind_enabled = true;
    // Frame 3 is due under the default interval, so the ring stays empty because the adapter has
    // no states and not because of the frame number.
    s.rewind_capture(none, 3);
    EXPECT_TRUE(s.ring.empty());

    fake::Adapter a;
    a.frame = 3;
    s.rewind_capture(a, 3);
    a.frame = 6;
    s.rewind_capture(a, 6);
    // Flips every bit of one byte in the middle of the newest snapshot.
    s.ring.back()[s.ring.back().size() / 2] ^= 0xFF;
    EXPECT_FALSE(s.rewind_step_back(a)) << "a damaged snapshot is dropped";
    EXPECT_EQ(s.ring.size(), 1u);
    // The failed step leaves the adapter where it was, and the next one goes on to the older,
    // intact snapshot.
    EXPECT_EQ(a.frame, 6u);
    EXPECT_TRUE(s.rewind_step_back(a));
    EXPECT_EQ(a.frame, 3u);
    // Both the dropped and the restored snapshot must be taken off the count, or the budget would
    // shrink with use.
    EXPECT_EQ(s.ring_bytes, 0u);
}

}  // namespace
