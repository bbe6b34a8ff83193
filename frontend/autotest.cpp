// The autotest harness: script loading, the per-pass step, scripted keys and
// the output lines.
#include "frontend/autotest.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/files.h"
#include "host/process.h"

namespace lv {

namespace {
// Plays a text script against the running program. The loader parses the script into the one
// shared Harness; each step then advances the pass counter, lets go of the keys that are due and
// runs the commands whose frame has been reached. Keys and clicks go out as SDL events, and keys
// are also marked in a table, so code that polls through scripted_key sees them too. Screenshots,
// quitting and the status come from the caller's hooks, and what happened is printed to standard
// output.
struct Release {
    std::int32_t pass;
    int scancode;
};

struct Harness {
    std::vector<autotest_command> script;
    // Index of the first command not yet run. It moves strictly in script order, so a line for
    // pass 5 that stands after one for pass 10 waits until pass 10.
    std::size_t next = 0;
    std::int32_t pass = 0;
    // In order of pressing, not of release, because each key has its own hold time; the step
    // therefore scans the whole list.
    std::vector<Release> releases;
    std::uint8_t keys[SDL_NUM_SCANCODES] = {};
};

Harness& harness() {
    static Harness h;
    return h;
}

std::int32_t clamp32(long long v) { return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

// The rest of the line after the command word, blanks skipped in front and
// line ends removed behind.
std::string rest_of_line(const char* line) {
    // Stays 0 unless both words were there, since %n is reached only after them. The return value
    // cannot tell, as suppressed fields are not counted.
    int end = 0;
    // The frame was already read as a number, so skipping a word skips it.
    if (std::sscanf(line, "%*s %*63s%n", &end) < 0 || end == 0) return "";
    const char* p = line + end;
    while (*p == ' ' || *p == '\t') ++p;
    std::string s = p;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}
}  // namespace

int parse_autotest_line(const char* line, std::int32_t& frame, std::string& command, std::string& argument,
                        std::int32_t& value) {
    long f = 0, v = 2;
    char cmd[64] = "", arg[900] = "";
    // The value is read as a long too: a 32-bit %d has no defined overflow.
    int n = std::sscanf(line, "%ld %63s %899s %ld", &f, cmd, arg, &v);
    // Without a leading number the caller's frame is left as it was, while the other three outputs
    // are set in every case.
    if (n >= 1) frame = clamp32(f);
    command = n >= 2 ? cmd : "";
    argument = n >= 3 ? arg : "";
    value = n >= 4 ? clamp32(v) : 2;
    return n;
}

void autotest_print(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
}

void inject_key(int scancode, bool down) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = 0;
    e.key.windowID = 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    e.key.keysym.mod = KMOD_NONE;
    // An out-of-range scancode must not index the table.
    if (scancode >= 0 && scancode < SDL_NUM_SCANCODES) harness().keys[scancode] = down ? 1 : 0;
    SDL_PushEvent(&e);
}

namespace {

// A left click at window point "x,y" as SDL reports it, `clicks` being its
// count within a double-click (2 for the second click of one).
void inject_click(const std::string& at, int clicks) {
    int x = 0, y = 0;
    if (std::sscanf(at.c_str(), "%d,%d", &x, &y) != 2) return;
    // Press and release are queued together, so unlike a key a click is not held over any pass.
    for (const bool down : {true, false}) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        // The SDL field has 8 bits: 300 becomes 255 here, where a bare cast would give 44.
        e.button.clicks = std::uint8_t(std::clamp(clicks, 1, 255));
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

}  // namespace

bool scripted_key(int scancode) {
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES && harness().keys[scancode] != 0;
}

bool autotest_load_script(const std::string& path) {
    // Done before the file is opened, so a failed load leaves no script behind.
    autotest_stop();
    std::FILE* f = zkhost::fopen_utf8(path, "r");
    if (!f) return false;
    Harness& h = harness();
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        autotest_command c;
        // Blank lines and lines that don't start with a number give fewer than two fields and are
        // skipped.
        if (parse_autotest_line(line, c.frame, c.command, c.argument, c.value) < 2) continue;
        // %s stops at the first blank, but a path or text may contain some. "5 shot a b.png" first
        // yields "a", then "a b.png" here.
        if (c.command == "shot" || c.command == "type") c.argument = rest_of_line(line);
        h.script.push_back(std::move(c));
    }
    std::fclose(f);
    return true;
}

bool autotest_begin() {
    std::string script, log;
    if (!zkhost::get_env("LV_AUTOTEST", script)) return false;
    // Binary, so its lines end in "\n" on every system, as a script reading it expects.
    if (zkhost::get_env("LV_AUTOTEST_LOG", log)) zkhost::reopen_utf8(log, "wb", stdout);
    return autotest_load_script(script) && autotest_active();
}

const std::vector<autotest_command>& autotest_script() { return harness().script; }
bool autotest_active() { return !harness().script.empty(); }
std::int32_t autotest_pass() { return harness().pass; }

void autotest_stop() {
    Harness& h = harness();
    // The key-ups come first, because the reset below forgets which keys are down.
    for (const Release& r : h.releases) inject_key(r.scancode, false);
    h = Harness{};
}

std::string autotest_state_line(std::int32_t pass, const AutotestStatus& s) {
    std::string line;
    char buf[2048];
    std::snprintf(buf, sizeof buf,
                  "[autotest] n=%ld mode=%d edition=%s loaded=%d page=%s sel=%d status=", static_cast<long>(pass),
                  s.mode, s.edition.c_str(), s.loaded ? 1 : 0, s.page.c_str(), s.selection);
    line = buf;
    for (const auto& [id, code] : s.editions) {
        std::snprintf(buf, sizeof buf, "%s:%d ", id.c_str(), code);
        line += buf;
    }
    line += "dialog=" + s.dialog + "\n";
    return line;
}

void autotest_step(const AutotestHooks& hooks) {
    Harness& h = harness();
    if (h.script.empty()) return;
    // Stops at the maximum, since signed overflow is undefined.
    if (h.pass < INT32_MAX) ++h.pass;
    for (std::size_t i = 0; i < h.releases.size();) {
        if (h.releases[i].pass <= h.pass) {
            int sc = h.releases[i].scancode;
            // The next entry moves into slot i, so i is not advanced on this branch.
            h.releases.erase(h.releases.begin() + static_cast<std::ptrdiff_t>(i));
            inject_key(sc, false);
        } else {
            ++i;
        }
    }
    while (h.next < h.script.size() && h.script[h.next].frame <= h.pass) {
        // Copied: a hook may stop the harness and clear the script.
        autotest_command c = h.script[h.next++];
        if (c.command == "key") {
            SDL_Scancode sc = SDL_GetScancodeFromName(c.argument.c_str());
            if (sc == SDL_SCANCODE_UNKNOWN) {
                autotest_print("[autotest] unknown key %s\n", c.argument.c_str());
                continue;
            }
            inject_key(sc, true);
            // With value 2 a key pressed in pass 10 goes up in pass 12. Zero and negative values
            // hold it for one pass.
            h.releases.push_back({clamp32(static_cast<long long>(h.pass) + std::max(c.value, 1)), sc});
        } else if (c.command == "click") {
            inject_click(c.argument, c.value);  // "click x,y clicks"
        } else if (c.command == "shot") {
            if (c.argument.empty()) continue;
            if (hooks.shot) hooks.shot(c.argument);
            autotest_print("[autotest] shot %s\n", c.argument.c_str());
        } else if (c.command == "quit") {
            if (hooks.quit) hooks.quit();
        } else if (c.command == "state") {
            if (hooks.status) {
                autotest_print("%s", autotest_state_line(h.pass, hooks.status()).c_str());
                std::fflush(stdout);
            }
        }
    }
    // Output to a file is buffered, so this lets a reader follow the log pass by pass.
    std::fflush(stdout);
}

}  // namespace lv
