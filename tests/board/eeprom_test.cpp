// Serial EEPROM protocol, driven line by line, and its file.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "host/files.h"
#include "host/testing.h"
#include "tests/common/watchdog.h"

namespace {

// One bit sequence on the lines and what data-out shows after each step.
class Lines {
public:
    void select() { set(0, 1, 0); }
    void deselect() { set(0, 0, 0); }
    // A full clock with data-in = bit; returns data-out after the rising edge.
    int clock(int bit) {
        set(bit, 1, 0);
        set(bit, 1, 1);
        return eeprom_data_out();
    }
    void send(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) clock(int(bits >> i & 1));
    }
    // Start bit, 2-bit opcode, 6-bit address.
    void command(int op, int address) {
        select();
        send(1u << 8 | std::uint32_t(op) << 6 | std::uint32_t(address & 63), 9);
    }
    std::uint32_t read_out(int clocks) {
        std::uint32_t v = 0;
        for (int i = 0; i < clocks; ++i) v = v << 1 | std::uint32_t(clock(0));
        return v;
    }

private:
    static void set(int di, int cs, int clk) { eeprom_set_lines(di, cs, clk); }
};

class BoardEeprom : public ::testing::Test {
protected:
    void SetUp() override {
        eeprom_erase();
        eeprom_reset_lines();
        for (int i = 0; i < 64; ++i) eeprom.eeprom_words[i] = std::uint16_t(0x1000 + i * 0x0101);
    }
    void ewen() {
        l.command(0, 0x30);
        l.deselect();
    }
    Lines l;
};

TEST_F(BoardEeprom, ReadShiftsADummyZeroThenTheWordThenOnes) {
    l.command(2, 5);
    EXPECT_EQ(eeprom_data_out(), 0);  // the dummy bit, right after the eighth bit
    EXPECT_EQ(l.read_out(16), 0x1505u);
    EXPECT_EQ(l.read_out(8), 0xFFu);
    l.deselect();
    EXPECT_EQ(eeprom_data_out(), 1);
    // No automatic advance: a second read of the next word needs a new command.
    l.command(2, 6);
    EXPECT_EQ(l.read_out(16), 0x1606u);
}

TEST_F(BoardEeprom, LeadingZerosBeforeTheStartBitAreIgnored) {
    l.select();
    l.send(0, 5);
    l.send(1u << 8 | 2u << 6 | 9u, 9);
    EXPECT_EQ(l.read_out(16), 0x1909u);
}

TEST_F(BoardEeprom, WritesNeedEnableAndStayOffAfterALineReset) {
    struct Case {
        const char* name;
        bool enable;
        bool disable_again;
        int op, address;  // WRITE 1, ERASE 3, 0 with address for ERAL/WRAL
        std::uint16_t data;
        std::vector<std::pair<int, std::uint16_t>> expect;  // word, value
        int end_state;                                      // state before the deselect
    } cases[] = {
        {"write disabled", false, false, 1, 7, 0xBEEF, {{7, 0x1707}}, 0},
        {"write enabled", true, false, 1, 7, 0xBEEF, {{7, 0xBEEF}, {8, 0x1808}}, 5},
        {"ewds", true, true, 1, 7, 0xBEEF, {{7, 0x1707}}, 0},
        {"erase disabled", false, false, 3, 3, 0, {{3, 0x1303}}, 0},
        {"erase enabled", true, false, 3, 3, 0, {{3, 0xFFFF}, {4, 0x1404}}, 5},
        {"eral disabled", false, false, 0, 0x20, 0, {{0, 0x1000}, {63, 0x4F3F}}, 0},
        {"eral enabled", true, false, 0, 0x20, 0, {{0, 0xFFFF}, {63, 0xFFFF}}, 5},
        {"wral enabled", true, false, 0, 0x10, 0x00FF, {{0, 0x0000}, {5, 0x0005}, {63, 0x003F}}, 5},
        {"wral disabled", false, false, 0, 0x10, 0x00FF, {{5, 0x1505}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.enable) ewen();
        if (c.disable_again) {
            l.command(0, 0x00);
            l.deselect();
        }
        l.command(c.op, c.address);
        if (c.op == 1 || (c.op == 0 && c.address >> 4 == 1)) l.send(c.data, 16);
        EXPECT_EQ(eeprom.eeprom_state, c.end_state);
        EXPECT_EQ(eeprom_data_out(), 1);  // ready at once
        l.deselect();
        for (auto [word, value] : c.expect) EXPECT_EQ(eeprom.eeprom_words[word], value) << word;
    }
}

TEST_F(BoardEeprom, MachineResetDisablesWritesButKeepsTheWords) {
    ewen();
    eeprom_reset_lines();
    l.command(1, 2);
    l.send(0x0000, 16);
    l.deselect();
    EXPECT_EQ(eeprom.eeprom_words[2], 0x1202);
}

TEST_F(BoardEeprom, DeselectMidCommandAbandonsIt) {
    ewen();
    l.command(1, 9);
    l.send(0xAB, 8);  // half of the data
    l.deselect();
    EXPECT_EQ(eeprom.eeprom_state, 0);
    EXPECT_EQ(eeprom.eeprom_words[9], 0x1909);
    l.command(2, 9);  // the next command starts afresh
    EXPECT_EQ(l.read_out(16), 0x1909u);
    l.deselect();

    l.command(2, 9);
    l.clock(0);
    l.deselect();  // a read cut short leaves data-out at 1
    EXPECT_EQ(eeprom_data_out(), 1);
}

TEST_F(BoardEeprom, SelectingWriteTakesNoClockEdge) {
    // Chip select and clock rise in the same write: no edge is counted.
    eeprom_set_lines(1, 1, 1);
    EXPECT_EQ(eeprom.eeprom_state, 1);
    eeprom_set_lines(1, 1, 0);
    eeprom_set_lines(1, 1, 1);
    EXPECT_EQ(eeprom.eeprom_state, 2);
    // Deselect with a rising clock: the idle state ignores the clock.
    eeprom_set_lines(1, 0, 0);
    eeprom_set_lines(1, 1, 0);
    eeprom_set_lines(1, 0, 1);
    EXPECT_EQ(eeprom.eeprom_state, 0);
}

class BoardEepromFile : public BoardEeprom {
protected:
    void SetUp() override {
        BoardEeprom::SetUp();
        dir = zkhost::test::make_temp_folder("board_eeprom_");
        ASSERT_FALSE(dir.empty());
        path = dir + "/zephrak.nv";
    }
    void TearDown() override {
        std::string why;
        zkhost::test::set_mode(dir, 0700, why);
        std::filesystem::remove_all(dir);
    }
    void write_bytes(const std::vector<std::uint8_t>& b) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    std::vector<std::uint8_t> read_bytes() {
        std::vector<std::uint8_t> b;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return b;
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(std::uint8_t(c));
        std::fclose(f);
        return b;
    }
    std::string dir, path;
};

TEST_F(BoardEepromFile, SaveWritesBigEndianWordsAndLoadReadsThemBack) {
    eeprom_save_file(path.c_str());
    std::vector<std::uint8_t> b = read_bytes();
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(b[0], 0x10);
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(b[126], 0x4F);
    EXPECT_EQ(b[127], 0x3F);

    eeprom_erase();
    EXPECT_EQ(eeprom.eeprom_words[5], 0xFFFF);
    eeprom_load_file(path.c_str());
    EXPECT_EQ(eeprom.eeprom_words[5], 0x1505);
    EXPECT_EQ(eeprom.eeprom_words[63], 0x4F3F);
}

// A file of another size or a folder changes nothing and is told apart
// from no file at all, with its size when it has one.
TEST_F(BoardEepromFile, ShortMissingOrFolderFilesChangeNothing) {
    eeprom_erase();
    write_bytes(std::vector<std::uint8_t>(127, 0x00));
    struct Case {
        const char* path;
        int result;
        std::int64_t size;
    };
    const std::string absent = dir + "/absent.nv", below = path + "/below.nv";
    const Case cases[] = {
        {path.c_str(), EEPROM_FILE_UNUSABLE, 127}, {absent.c_str(), EEPROM_FILE_NONE, -1},
        {below.c_str(), EEPROM_FILE_NONE, -1},     {dir.c_str(), EEPROM_FILE_UNUSABLE, -1},
        {nullptr, EEPROM_FILE_NONE, -1},
    };
    for (const Case& c : cases) {
        std::int64_t size = 5;
        EXPECT_EQ(eeprom_load_file(c.path, &size), c.result) << (c.path ? c.path : "null");
        EXPECT_EQ(size, c.size) << (c.path ? c.path : "null");
    }
    for (auto w : eeprom.eeprom_words) EXPECT_EQ(w, 0xFFFF);

    // A longer file, even by one byte, is no image of the words either.
    for (const std::size_t n : {std::size_t(129), std::size_t(200)}) {
        write_bytes(std::vector<std::uint8_t>(n, 0x12));
        std::int64_t size = 0;
        EXPECT_EQ(eeprom_load_file(path.c_str(), &size), EEPROM_FILE_UNUSABLE) << n;
        EXPECT_EQ(size, std::int64_t(n));
        EXPECT_EQ(eeprom.eeprom_words[0], 0xFFFF) << n;
    }
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whatever lies at the old fixed temporary name neither blocks the save,
// nor receives the bytes, nor makes the save fail.
TEST_F(BoardEepromFile, TheTemporaryNameIsNewEachTime) {
    const std::string tmp = path + ".tmp", victim = dir + "/victim";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"fifo",
         [&] {
             std::string why;
             ASSERT_TRUE(zkhost::test::make_fifo(tmp, why)) << why;
         }},
        {"symlink",
         [&] {
             std::string why;
             ASSERT_TRUE(zkhost::test::make_file_link(victim, tmp, why)) << why;
         }},
        {"folder", [&] { ASSERT_TRUE(std::filesystem::create_directory(tmp)); }},
    };
    std::FILE* victim_file = std::fopen(victim.c_str(), "wb");
    ASSERT_NE(victim_file, nullptr);
    std::fputs("keep", victim_file);
    std::fclose(victim_file);
    std::string no_links;
    const bool links = zkhost::test::file_links(no_links);
    const Watchdog watchdog(30, "a save opened the FIFO at the old temporary name");
    for (const Case& c : cases) {
        if (zkhost::test::windows() && std::string(c.name) == "fifo") continue;  // Windows has none
        if (!links && std::string(c.name) == "symlink") {
            std::cout << "no link case: " << no_links << "\n";
            continue;
        }
        c.make();
        std::vector<std::string> before = names_in(dir);
        eeprom.eeprom_words[0] = 0xA55A;
        EXPECT_EQ(eeprom_save_file(path.c_str()), 1) << c.name;
        std::vector<std::uint8_t> b = read_bytes();
        ASSERT_EQ(b.size(), 128u) << c.name;
        EXPECT_EQ(b[0], 0xA5);
        EXPECT_EQ(b[1], 0x5A);
        // Nothing left behind, and what was there is untouched.
        if (std::find(before.begin(), before.end(), "zephrak.nv") == before.end()) before.push_back("zephrak.nv");
        std::sort(before.begin(), before.end());
        EXPECT_EQ(names_in(dir), before) << c.name;
        // The library sees no links on Windows; the host layer does.
        const bool link = zkhost::is_link(tmp);
        const auto type = std::filesystem::symlink_status(tmp).type();
        EXPECT_EQ(std::string(c.name) == "fifo", !link && type == std::filesystem::file_type::fifo) << c.name;
        EXPECT_EQ(std::string(c.name) == "symlink", link) << c.name;
        EXPECT_EQ(std::string(c.name) == "folder", !link && type == std::filesystem::file_type::directory) << c.name;
        std::filesystem::remove_all(tmp);
    }
    std::FILE* f = std::fopen(victim.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u);
    std::fclose(f);
    EXPECT_STREQ(text, "keep");
}

// A save that cannot be written reports it and keeps the old file. A
// file-size limit stands in for a full disk, and a path below a regular
// file for a folder that cannot be written: both stop root too.
TEST_F(BoardEepromFile, AFailedSaveIsReportedAndKeepsTheOldFile) {
    ASSERT_EQ(eeprom_save_file(path.c_str()), 1);
    const std::vector<std::uint8_t> before = read_bytes();
    eeprom_erase();

    std::string why;
    if (zkhost::test::limit_file_size(64, why)) {
        const int full = eeprom_save_file(path.c_str());
        zkhost::test::unlimit_file_size();
        EXPECT_EQ(full, 0);
        EXPECT_EQ(read_bytes(), before);
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"zephrak.nv"});  // the partial file is gone
    } else {
        EXPECT_TRUE(zkhost::test::windows()) << why;  // where there is no such limit
    }

    EXPECT_EQ(eeprom_save_file((path + "/below.nv").c_str()), 0);  // the parent is a file
    EXPECT_EQ(eeprom_save_file((dir + "/missing/x.nv").c_str()), 0);
    EXPECT_EQ(eeprom_save_file(dir.c_str()), 0);  // a folder is not replaced
    EXPECT_EQ(eeprom_save_file(""), 0);
    EXPECT_EQ(eeprom_save_file(nullptr), 0);
    EXPECT_EQ(read_bytes(), before);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"zephrak.nv"});
    // A folder without write permission; root writes into it all the same,
    // and Windows has no such bits.
    if (zkhost::test::set_mode(dir, 0500, why)) {
        const std::string probe = dir + "/probe";
        std::FILE* f = std::fopen(probe.c_str(), "wb");
        if (f) {
            std::fclose(f);
            std::remove(probe.c_str());
        } else {
            EXPECT_EQ(eeprom_save_file(path.c_str()), 0);
            EXPECT_EQ(read_bytes(), before);
        }
        zkhost::test::set_mode(dir, 0700, why);
    }
    EXPECT_EQ(eeprom_save_file(path.c_str()), 1);
    EXPECT_EQ(read_bytes(), std::vector<std::uint8_t>(128, 0xFF));
}

// The file name may be as long as its folder allows: the new file beside it
// takes a name that fits too.
TEST_F(BoardEepromFile, ALongestNameSaves) {
    const std::string longest = dir + "/" + std::string(zkhost::test::name_max(dir), 'z');
    eeprom.eeprom_words[7] = 0x7117;
    ASSERT_EQ(eeprom_save_file(longest.c_str()), 1);
    ASSERT_EQ(eeprom_save_file(longest.c_str()), 1);
    eeprom_erase();
    eeprom_load_file(longest.c_str());
    EXPECT_EQ(eeprom.eeprom_words[7], 0x7117);
    EXPECT_EQ(names_in(dir).size(), 1u);
}

// Protocol registers as a restored machine may bring them.
TEST(BoardEepromRestore, RegistersFromARestoredMachineStayInRange) {
    struct Case {
        const char* name;
        std::int32_t shift_in, bit_count;
        int decoded_state;  // state after one clock with data-in 1
    } cases[] = {
        // 0b10000010 after the shift: READ
        {"opcode bits past the byte", 0x7FFFFFC1, 7, 3},
        {"negative shift register", INT32_MIN + 0x41, 7, 3},
        {"count past the eighth bit", 0x41, 9, 3},
        {"count at the limit", 0x41, 64, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eeprom_reset_lines();
        eeprom_set_lines(0, 1, 0);
        eeprom.eeprom_state = 2;
        eeprom.eeprom_shift_in = c.shift_in;
        eeprom.eeprom_bit_count = c.bit_count;
        eeprom_set_lines(1, 1, 1);
        EXPECT_EQ(eeprom.eeprom_state, c.decoded_state);
        EXPECT_EQ(eeprom.eeprom_address, 3);
        EXPECT_EQ(eeprom.eeprom_bit_count, 0);
    }
    eeprom_reset_lines();
}

}  // namespace
