// The game adapter over the board runtime, one instance per edition, and
// the 48-byte header that turns a machine snapshot into a save state.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "board/board.h"
#include "board/byte_order.h"
#include "game/game.h"
#include "host/files.h"
#include "host/paths.h"

namespace {

// One row per edition. Each row names its own EEPROM file, so the two editions never share high
// scores. The score address is absolute; read_value turns it into an offset into main RAM.
struct EditionInfo {
    const char* id;
    const char* title;
    const char* label;
    const char* eeprom_file;
    std::uint32_t score_address;
    const char* year;
};

// The edition number is the index, so the order of the rows must stay: 0 is the original, 1 the
// extra edition.
const EditionInfo edition_infos[2] = {
    {"zephra_kalvex_original", "Zephra Kalvex", "Original", "zephrak.nv", 0x41B1D8, "2001"},
    {"zephra_kalvex_extra", "Zephra Kalvex", "Extra Edition", "zephrakx.nv", 0x41BBA0, "2001"},
};

// Written with put_le32, so the bytes in a save run 31 53 4B 5A and read "1SKZ" in a dump.
constexpr std::uint32_t STATE_MAGIC = 0x5A4B5331;  // "ZKS1" as a big-endian number
constexpr std::uint32_t STATE_VERSION = 1;
// Compared for equality, as STATE_VERSION is: raising either number refuses every earlier save,
// each with its own message.
constexpr std::uint32_t RUNTIME_LAYOUT_VERSION = 1;
// Bytes 0 to 29 are in use. The other 18 are written as zero and not looked at on loading.
constexpr std::size_t HEADER_SIZE = 48;

// The machine itself lives behind the board_ functions, outside this object. What is kept here is
// the shaping of coin and service pulses, the input tables and what is known of the EEPROM file.
// Most calls into the running machine first ask active().
class ZephraAdapter final : public lv::GameAdapter {
public:
    // The number indexes edition_infos unchecked, so it must be 0 or 1; make_zephra_adapter sees
    // to that. build_inputs reads the edition for a label, so it runs after the initialisers.
    explicit ZephraAdapter(int edition_number) : edition(edition_number), info(&edition_infos[edition_number]) {
        build_inputs();
    }

    lv::GameInfo game_info() override {
        lv::GameInfo g;
        g.id = info->id;
        g.title = info->title;
        g.system = "Quelo K5 System";
        g.year = info->year;
        g.manufacturer = "Quelo";
        g.frame_rate = BOARD_FRAME_RATE;
        g.sample_rate = 44100;
        g.rotation = 0;
        return g;
    }

    lv::GameFeatures features() override {
        lv::GameFeatures f;
        f.can_pause = f.can_reset = f.save_states = f.persistent = f.attract_preview = f.fast_forward = true;
        // The key must be the one read_value compares with.
        f.values.push_back({"score", "1P Score"});
        return f;
    }

    lv::ContentRequirements content_requirements() override {
        lv::ContentRequirements r;
        if (edition == 0) {
            r.description =
                "MAME romset 'zephrak' (Zephra Kalvex - Kestrova, Ver 1.3A 2001/04/11), as a .zip or a folder";
            r.file_names = {"zephrak.zip"};
        } else {
            r.description =
                "MAME romset 'zephrakx' (Zephra Kalvex - Kestrova Extra Version, Ver 1.4B 2001/06/02), as a .zip "
                "or a folder. A split set also needs zephrak.zip beside it.";
            r.file_names = {"zephrakx.zip", "zephrak.zip"};
        }
        r.extensions = {".zip"};
        return r;
    }

    const std::vector<lv::InputAction>& inputs() override { return input_list; }

    bool load_content(const std::string& path, std::string& error) override {
        // A failed load leaves `loaded` as it was. active() asks the board as well, so an old true
        // does not by itself let calls through.
        if (!board_load(edition, path.c_str())) {
            error = board_last_error();
            return false;
        }
        loaded = board_loaded_edition() == edition;
        return loaded;
    }

    bool check_content(const std::string& path, std::string& error) override {
        if (board_verify(edition, path.c_str())) return true;
        error = board_last_error();
        return false;
    }

    void reset() override {
        if (!active()) return;
        board_reset();
        // A pulse still counting down would otherwise put a coin or a service credit into the
        // machine that has just restarted.
        clear_pulses();
    }

    // Runs one frame. `pressed` goes by the order of input_list: a shorter vector means the
    // remaining actions are released, and entries beyond the list are ignored. Keys are first
    // gathered into one word per player, then the coin, aux and service bits are shaped, and only
    // then does the board run.
    void run_frame(const std::vector<std::uint8_t>& pressed) override {
        if (!active()) return;
        std::uint16_t w[2] = {0, 0};
        const std::size_t n = std::min(pressed.size(), input_list.size());
        for (std::size_t i = 0; i < n; ++i)
            if (pressed[i]) w[input_list[i].player] |= input_masks[i];
        for (int p = 0; p < 2; ++p) {
            // A press becomes a pulse of fixed length, however long the key is held. In the frame
            // of the press the bit is already set and 5 is stored; the next five frames count 5
            // down to 0 with the bit on. That makes six frames, and in the seventh the bit is off
            // even if the key is still down. A new press during the count starts it at 5 again.
            if ((w[p] & INPUT_COIN) && !coin_prev[p]) {
                coin_prev[p] = true;
                coin_hold[p] = 5;
            } else {
                // Takes the state of the key before the bit is cleared below. The other way round
                // it would always be false here, and a held key would count as a new press every
                // second frame.
                coin_prev[p] = (w[p] & INPUT_COIN) != 0;
                w[p] &= ~INPUT_COIN;
                if (coin_hold[p] > 0) {
                    w[p] |= INPUT_COIN;
                    --coin_hold[p];
                }
            }
        }
        if (aux_pulse > 0) {
            --aux_pulse;
            w[0] |= INPUT_AUX;
        }
        // Pulse of the service_coin command: 6 gives six frames with the bit set. The service key
        // comes in through the masks above instead and lasts as long as it is held.
        if (service_hold > 0) {
            --service_hold;
            w[0] |= INPUT_SERVICE;
        }
        // The words are stored before the board runs, so that the frame about to run has this
        // call's input.
        input_words[0] = w[0];
        input_words[1] = w[1];
        board_run_frame(0);
    }

    lv::VideoFrame video_frame() override {
        lv::VideoFrame f;
        // The frame points at the board's own framebuffer; nothing is copied here.
        f.pixels = board_framebuffer();
        f.width = BOARD_SCREEN_WIDTH;
        f.height = BOARD_SCREEN_HEIGHT;
        // In bytes: four for each 32-bit pixel.
        f.pitch = BOARD_SCREEN_WIDTH * 4;
        f.aspect = 4.0 / 3.0;
        f.reserved = 0;
        return f;
    }

    std::size_t read_audio(std::int16_t* out, std::size_t max_frames) override {
        if (!active()) return 0;
        // audio_read counts in signed 32 bits. A larger request is cut to the maximum, since the
        // cast could otherwise make it negative.
        std::int32_t want = max_frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(max_frames);
        std::int32_t got = audio_read(out, want);
        // A negative result is passed on as no frames; cast directly it would become a huge count.
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

    // Puts the header before a snapshot of the machine. `out` is not touched unless a snapshot was
    // made. The snapshot's buffer is this method's to free, on failure too.
    bool save_state(std::vector<std::uint8_t>& out) override {
        if (!active()) return false;
        std::uint8_t* snap = nullptr;
        std::size_t len = board_snapshot(&snap);
        if (len == 0 || !snap) {
            std::free(snap);
            return false;
        }
        // Fills with zero, which settles the header bytes that are not set below.
        out.assign(len + HEADER_SIZE, 0);
        std::uint8_t* h = out.data();
        put_le32(h + 0, STATE_MAGIC);
        put_le32(h + 4, STATE_VERSION);
        put_le32(h + 8, static_cast<std::uint32_t>(edition));
        put_le32(h + 12, board_rom_hash());
        put_le32(h + 16, RUNTIME_LAYOUT_VERSION);
        put_le32(h + 20, static_cast<std::uint32_t>(len));
        // The pulses belong to the adapter and are not in the snapshot. Saved beside it, a coin
        // caught halfway, say with 3 frames left, goes on with those 3 after loading. The counts
        // fit a byte: they are set to 5 or 6 here, or come from such a byte.
        h[24] = static_cast<std::uint8_t>(coin_hold[0]);
        h[25] = static_cast<std::uint8_t>(coin_hold[1]);
        h[26] = coin_prev[0] ? 1 : 0;
        h[27] = coin_prev[1] ? 1 : 0;
        h[28] = static_cast<std::uint8_t>(aux_pulse);
        h[29] = static_cast<std::uint8_t>(service_hold);
        std::memcpy(h + HEADER_SIZE, snap, len);
        std::free(snap);
        return true;
    }

    // Checks the whole header before the machine is touched, from the most general question to the
    // most specific, so that the message names the first thing that does not fit. The length comes
    // first, as every later read relies on the 48 bytes being there.
    bool load_state(const std::uint8_t* data, std::size_t size) override {
        error_text.clear();
        if (!active()) return fail("No game is running.");
        if (!data || size < HEADER_SIZE) return fail("The save is truncated.");
        if (le32(data) != STATE_MAGIC) return fail("Not a Zephra Kalvex save state.");
        if (le32(data + 4) != STATE_VERSION) return fail("Save-state format version not supported by this build.");
        const std::uint32_t saved_edition = le32(data + 8);
        if (static_cast<int>(saved_edition) != board_loaded_edition())
            return fail(std::string("This save belongs to Zephra Kalvex - ") +
                        (saved_edition == 1 ? "Extra Edition" : "Original") + ", not the selected edition.");
        if (le32(data + 12) != board_rom_hash()) return fail("The save was made with different ROM files.");
        if (le32(data + 16) != RUNTIME_LAYOUT_VERSION)
            return fail("The save was made by an incompatible build of the runtime.");
        const std::uint32_t payload = le32(data + 20);
        // Must match exactly: 1048 bytes need a payload of 1000, and bytes left over are refused
        // like missing ones. The subtraction cannot wrap, since size is at least 48 by now.
        if (payload != size - HEADER_SIZE) return fail("The save is truncated or damaged.");
        if (!board_restore(data + HEADER_SIZE, payload))
            return fail("The save is damaged (checksum or layout mismatch).");
        // Taken over only once the machine is restored, so a refused save leaves the running
        // pulses alone.
        coin_hold[0] = data[24];
        coin_hold[1] = data[25];
        coin_prev[0] = data[26] != 0;
        coin_prev[1] = data[27] != 0;
        aux_pulse = data[28];
        service_hold = data[29];
        return true;
    }

    // Set by a failed load_state or save_persistent. Only load_state clears it at its start, so
    // after other calls it may still hold an earlier text.
    std::string last_error() override { return error_text; }

    // The base class forwards from the longer form to this one; here it is the reverse. Both are
    // overridden, so neither calls the other in a circle.
    void load_persistent(const std::string& folder) override {
        std::string problem;
        load_persistent(folder, problem);
    }

    void load_persistent(const std::string& folder, std::string& problem) override {
        problem.clear();
        if (!active()) return;
        // Joined without a separator: the folder must end in one.
        const std::string path = folder + info->eeprom_file;
        // Stays negative unless the load reports a length. The cases below use that to tell a file
        // of the wrong length from one that could not be read.
        std::int64_t size = -1;
        unusable_file.clear();
        held_file.clear();
        const int loaded = eeprom_load_file(path.c_str(), &size);
        // Copied at once, because the calls that follow may change errno.
        const int error = errno;
        if (loaded == EEPROM_FILE_UNUSABLE && size < 0 && error == EBUSY) {
            // Another program held it past the waits: no damage, and what it
            // holds (the high scores) is not written over by this run's.
            held_file = path;
            problem = std::string(info->eeprom_file) + " could not be used (" + zkhost::error_text(EBUSY) +
                      "): not written over; the game starts from factory settings";
        } else if (loaded == EEPROM_FILE_UNUSABLE) {
            // The high scores may be in it still: moved aside now, as said,
            // under a name of its own, and never written over.
            unusable_file = path;
            // A length is asked about first: errno explains the failure only when there is none.
            const std::string why = size >= 0         ? zkhost::size_text(std::uint64_t(size)) + ", 128 expected"
                                    : error == ENODEV ? "not a file"
                                                      : "unreadable";
            std::string kept_why;
            const std::string kept = keep_unusable(path, kept_why);
            problem = std::string(info->eeprom_file) + " could not be used (" + why + "): " +
                      (kept.empty() ? "not written over (" + kept_why + ")"
                                    : "kept as " + zkhost::path_text(zkhost::to_path(kept).filename())) +
                      "; the game starts from factory settings";
        }
        // Taken from the board after the load, whatever its outcome. It is therefore what this run
        // started from, and a game that changes nothing has nothing to write.
        eeprom_image(persisted);
        persisted_known = true;
    }

    // Known before any set is loaded: the sweep at an edition's activation
    // asks for them then.
    std::vector<std::string> persistent_files() override { return {info->eeprom_file}; }

    // True also when there was nothing to write: no running game, or an unchanged EEPROM.
    bool save_persistent(const std::string& folder, std::string& reason) override {
        if (!active()) return true;
        // Another instance may share the file: only this game's own changes
        // are worth writing over it.
        std::uint8_t now[sizeof persisted];
        eeprom_image(now);
        // Without an earlier load or write the zeros in `persisted` mean nothing, so the file is
        // then written in any case.
        if (persisted_known && std::memcmp(now, persisted, sizeof now) == 0) return true;
        std::string path = folder + info->eeprom_file;
        // Lasts until the next load_persistent, so every changed save to this path is refused
        // during the run. Another folder gives another path and is not affected.
        if (path == held_file) {
            reason = info->eeprom_file + std::string(" was ") + zkhost::error_text(EBUSY) +
                     " when the game started and is not written over";
            error_text = "Could not write " + path + ".";
            return false;
        }
        // The move at loading failed, so it is tried again. An empty name alone is no failure:
        // keep_unusable also returns one when the file is gone or usable, and then clears
        // unusable_file. That is why unusable_file is looked at last; only if it is still set is
        // the write given up.
        if (path == unusable_file && keep_unusable(path, reason).empty() && !unusable_file.empty()) {
            error_text = "Could not keep " + path + " aside; it is not written over.";
            std::fprintf(stderr, "%s (%s)\n", error_text.c_str(), reason.c_str());
            return false;
        }
        if (!eeprom_save_file(path.c_str())) {
            // Read before anything else can change errno.
            reason = zkhost::error_text(errno);
            error_text = "Could not write " + path + ".";
            std::fprintf(stderr, "%s (%s)\n", error_text.c_str(), reason.c_str());
            return false;
        }
        // Only after a successful write. After a failed one the difference remains, and the next
        // call tries again.
        std::memcpy(persisted, now, sizeof now);
        persisted_known = true;
        return true;
    }

    // False means the key is unknown or no game runs. True with has_value false means the key is
    // known but there is no number to show.
    bool read_value(const std::string& key, lv::ValueReading& out) override {
        out.has_value = false;
        if (!active() || key != "score") return false;
        const std::uint32_t v = board_main_ram32(info->score_address - MAIN_RAM_BASE);
        // More than eight digits is not taken for a score.
        if (v > 99999999) return true;
        out.number = static_cast<double>(v);
        out.text = std::to_string(v);
        out.has_value = true;
        return true;
    }

    // The ids are those run_command compares with. The two flags are in_pause_menu and confirm:
    // the credit is offered in the pause menu and given at once, the erasing is confirmed first
    // and not offered there.
    std::vector<lv::AdapterCommand> commands() override {
        return {
            {"service_coin", "Insert Service Credit",
             "Adds a credit through the service switch (not counted as a coin).", true, false},
            {"factory", "Reset High Scores & Game Settings",
             "Erases this edition's EEPROM. The game writes factory defaults and restarts itself, as a new board "
             "does.",
             false, true},
        };
    }

    bool run_command(const std::string& id, std::string& message) override {
        if (!active()) {
            message = "Game not loaded";
            return false;
        }
        if (id == "service_coin") {
            // Only sets the count; run_frame raises the bit. Given while paused, the credit
            // arrives when frames run again.
            service_hold = 6;
            message = "Service credit added";
            return true;
        }
        if (id == "factory") {
            // Erased before the reset, so that the board starts up on the empty EEPROM.
            // `persisted` keeps the old bytes, which lets the next save_persistent see the change
            // and write it.
            eeprom_erase();
            board_reset();
            clear_pulses();
            message = "High scores and settings reset";
            return true;
        }
        return false;
    }

    void system_info(lv::InfoRows& out) override {
        // Eight hex digits and the end mark need nine.
        char hash[16];
        std::snprintf(hash, sizeof hash, "%08X", board_rom_hash());
        out.emplace_back("Edition", std::string(info->label) + "  (MAME '" + board_set_name(edition) + "', " +
                                        board_version_text(edition) + ")");
        out.emplace_back("ROM fingerprint", hash);
        out.emplace_back("Program code",
                         "Motorola 68EC020, statically recompiled to native code (separately for each edition)");
        out.emplace_back("Translation", std::to_string(board_native_count()) + " instructions native, " +
                                            std::to_string(board_interpreted_count()) + " via interpreter");
        char video[128];
        std::snprintf(video, sizeof video,
                      "LX5206VDC: 4 playfields, sprites, pivot/text, line effects, %dx%d @ %.2f Hz", BOARD_SCREEN_WIDTH,
                      BOARD_SCREEN_HEIGHT, BOARD_FRAME_RATE);
        out.emplace_back("Video", video);
        out.emplace_back("Sound",
                         "68000 + Ensoniq ES5505 (32 voices), 44.1 kHz stereo; ES5510 reverb DSP not emulated");
        out.emplace_back("Saving", "EEPROM high scores (per edition); exact save states");
    }

private:
    // `loaded` alone is not enough: the board can have come to hold the other edition since,
    // without this object being told.
    bool active() const { return loaded && board_loaded_edition() == edition; }

    // Returns false so that a check can store its message and leave in one statement.
    bool fail(const std::string& text) {
        error_text = text;
        return false;
    }

    void clear_pulses() {
        coin_hold[0] = coin_hold[1] = 0;
        // Forgetting the key's state means that a coin key held across this counts as a new press
        // in the next frame.
        coin_prev[0] = coin_prev[1] = false;
        aux_pulse = 0;
        service_hold = 0;
    }

    // Fills input_list and input_masks in step: entry i of one belongs to entry i of the other,
    // and to entry i of what run_frame is given. Player 1 has 0 to 8, player 2 has 9 to 17 and the
    // service credit is 18; "p2.coin", for example, is 9 + 8 = 17.
    void build_inputs() {
        struct row {
            const char* suffix;
            const char* label;
            // A number of lv::InputKind.
            std::int32_t kind;
            std::uint16_t mask;
            const char* hint;
        };
        const row rows[9] = {
            {"up", "Up", 1, INPUT_UP, ""},
            {"down", "Down", 2, INPUT_DOWN, ""},
            {"left", "Left", 3, INPUT_LEFT, ""},
            {"right", "Right", 4, INPUT_RIGHT, ""},
            {"a", "Button A (Shot)", 0, INPUT_BUTTON_A, "A"},
            {"b", "Button B (Tidal Flare)", 0, INPUT_BUTTON_B, "B"},
            {"c", edition == 1 ? "Button C (Pause)" : "Button C (no observed function)", 0, INPUT_BUTTON_C, "C"},
            {"start", "Start", 5, INPUT_START, ""},
            {"coin", "Insert Coin", 6, INPUT_COIN, ""},
        };
        for (int p = 0; p < 2; ++p) {
            for (const row& r : rows) {
                lv::InputAction a;
                a.id = std::string(p == 0 ? "p1." : "p2.") + r.suffix;
                a.label = std::string(p == 0 ? "" : "P2 ") + r.label;
                // Counts from 0 although the ids say p1 and p2; run_frame uses it as the index of
                // the input word.
                a.player = p;
                a.kind = r.kind;
                a.key_hint = r.hint;
                input_list.push_back(a);
                input_masks.push_back(r.mask);
            }
        }
        lv::InputAction service;
        service.id = "service";
        service.label = "Service Credit";
        service.player = 0;
        service.kind = 7;
        input_list.push_back(service);
        input_masks.push_back(INPUT_SERVICE);
    }

    std::int32_t edition;
    const EditionInfo* info;
    std::vector<lv::InputAction> input_list;
    std::vector<std::uint16_t> input_masks;
    bool loaded = false;
    // Frames for which the coin bit is still to be set, per player.
    std::int32_t coin_hold[2] = {0, 0};
    // Whether the coin key was down in the last frame, to tell a new press from a held one.
    bool coin_prev[2] = {false, false};
    std::int32_t aux_pulse = 0;
    std::int32_t service_hold = 0;
    std::string error_text;
    // The EEPROM file's bytes as last loaded or written.
    std::uint8_t persisted[128] = {};
    bool persisted_known = false;
    // The EEPROM file found unusable at loading, until it is kept aside.
    std::string unusable_file;
    // The EEPROM file another program held at loading: this run started
    // without its contents, so it never writes over them.
    std::string held_file;

    // Moves the unusable file aside unless another instance has put a
    // usable one there since, or it is gone (then `unusable_file` is
    // cleared); the name it now has, or empty with `why`.
    std::string keep_unusable(const std::string& path, std::string& why) {
        // Looks at the file afresh, since it may have changed since loading. `path` must not be a
        // reference to unusable_file, which is cleared below while `path` may still be needed.
        const int fd = zkhost::open_regular(path);
        const bool usable = fd >= 0 && zkhost::file_size(fd) == 128;
        // Asked before the file is closed, while errno is still that of the opening.
        const bool gone = fd < 0 && errno == ENOENT;
        zkhost::close_file(fd);
        if (usable || gone) {
            unusable_file.clear();
            return {};
        }
        const std::string kept = zkhost::keep_aside(path, why);
        // Cleared only when the move worked; otherwise the next save tries again.
        if (!kept.empty()) unusable_file.clear();
        return kept;
    }
};

}  // namespace

std::unique_ptr<lv::GameAdapter> make_zephra_adapter(int edition) {
    // edition_infos has two rows, so any other number gets no adapter.
    if (edition != 0 && edition != 1) return nullptr;
    return std::make_unique<ZephraAdapter>(edition);
}
