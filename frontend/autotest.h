// The autotest harness (through frontend/frontend.h): a script of key and
// mouse presses, screenshots, state lines and quit at given main-loop passes, and
// the table of keys the script holds. The main loop supplies the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lv {

struct autotest_command {
    std::int32_t frame = 0;  // main-loop pass
    std::string command;
    std::string argument;
    std::int32_t value = 2;
};

// Reads "frame command argument value"; returns the count of fields read
// (value stays 2 without a fourth). Numbers beyond 32 bits are clamped.
int parse_autotest_line(const char* line, std::int32_t& frame, std::string& command, std::string& argument,
                        std::int32_t& value);

void autotest_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Pushes an SDL key event and marks the key in the scripted-key table.
void inject_key(int scancode, bool down);
// True while the script holds the key (scancodes 0..511).
bool scripted_key(int scancode);

// Before the main loop: "LV_AUTOTEST" names the script, "LV_AUTOTEST_LOG"
// a file for standard output. True when a script was loaded.
bool autotest_begin();
// Replaces the script and starts over at pass 0; false when unreadable.
bool autotest_load_script(const std::string& path);
const std::vector<autotest_command>& autotest_script();
bool autotest_active();  // the script holds at least one command
std::int32_t autotest_pass();
// Releases the held keys and forgets the script.
void autotest_stop();

// What the state line reports.
struct AutotestStatus {
    int mode = 0;
    std::string edition;
    bool loaded = false;
    std::string page = "-";
    int selection = -1;
    std::vector<std::pair<std::string, int>> editions;  // id, content status code
    std::string dialog = "-";
};
std::string autotest_state_line(std::int32_t pass, const AutotestStatus& status);

struct AutotestHooks {
    std::function<void(const std::string& path)> shot;  // draw, read back, write the PNG
    std::function<void()> quit;
    std::function<AutotestStatus()> status;
};
// One pass, at the end of a main-loop pass after drawing.
void autotest_step(const AutotestHooks& hooks);

}  // namespace lv
