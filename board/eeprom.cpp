// Serial EEPROM (93C46 type, 64 x 16 bits) driven bit by bit through the
// I/O port, and its 128-byte file.
#include "board/eeprom.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "board/byte_order.h"
#include "board/state_stream.h"
#include "host/files.h"

eeprom_regs eeprom = [] {
    eeprom_regs e{};
    for (auto& w : e.eeprom_words) w = 0xFFFF;
    e.eeprom_write_disabled = 1;
    return e;
}();

namespace {

// The two opcode bits after the start bit; 0 takes the extended commands
// from the address's top two bits.
enum : int { OP_EXTENDED = 0, OP_WRITE = 1, OP_READ = 2, OP_ERASE = 3 };
enum : int { EXT_EWDS = 0, EXT_WRAL = 1, EXT_ERAL = 2, EXT_EWEN = 3 };

void decode_command() {
    eeprom_regs& e = eeprom;
    int addr = e.eeprom_shift_in & 0x3F;
    int op = (e.eeprom_shift_in >> 6) & 3;
    e.eeprom_address = addr;
    switch (op) {
    case OP_READ:  // a 0 dummy bit precedes the data
        e.eeprom_shift = 0;
        e.eeprom_state = EEPROM_READING;
        break;
    case OP_WRITE:
        e.eeprom_command = EEPROM_WRITE;
        e.eeprom_shift = 0;
        e.eeprom_state = EEPROM_DATA;
        break;
    case OP_ERASE:
        if (e.eeprom_write_disabled) {
            e.eeprom_state = EEPROM_IDLE;
        } else {
            e.eeprom_words[addr] = 0xFFFF;
            e.eeprom_state = EEPROM_DONE;
        }
        break;
    default:
        switch (addr >> 4) {
        case EXT_EWEN:
            e.eeprom_write_disabled = 0;
            e.eeprom_state = EEPROM_IDLE;
            break;
        case EXT_EWDS:
            e.eeprom_write_disabled = 1;
            e.eeprom_state = EEPROM_IDLE;
            break;
        case EXT_ERAL:
            if (e.eeprom_write_disabled) {
                e.eeprom_state = EEPROM_IDLE;
            } else {
                for (auto& w : e.eeprom_words) w = 0xFFFF;
                e.eeprom_state = EEPROM_DONE;
            }
            break;
        default:  // EXT_WRAL
            e.eeprom_command = EEPROM_WRAL;
            e.eeprom_shift = 0;
            e.eeprom_state = EEPROM_DATA;
            break;
        }
        break;
    }
}

}  // namespace

void eeprom_step(int event) {
    eeprom_regs& e = eeprom;
    if (event == EEPROM_DESELECT) {
        e.eeprom_state = EEPROM_IDLE;
        return;
    }
    switch (e.eeprom_state) {
    case EEPROM_IDLE:
        if (event == EEPROM_SELECT) e.eeprom_state = EEPROM_STARTING;
        break;
    case EEPROM_STARTING:
        if (event == EEPROM_CLOCK && e.eeprom_di) {
            e.eeprom_bit_count = 0;
            e.eeprom_shift_in = 0;
            e.eeprom_state = EEPROM_COMMAND;
        }
        break;
    case EEPROM_COMMAND:
        if (event != EEPROM_CLOCK) break;
        // A restored machine may hold any register values here.
        e.eeprom_shift_in = (e.eeprom_shift_in & 0x7F) << 1 | (e.eeprom_di & 1);
        if (++e.eeprom_bit_count >= 8) {
            decode_command();
            e.eeprom_bit_count = 0;
        }
        break;
    case EEPROM_READING:
        if (event != EEPROM_CLOCK) break;
        if (e.eeprom_bit_count == 0)
            // Ones behind the word: data-out reads 1 once the word is out.
            e.eeprom_shift = std::uint32_t(e.eeprom_words[e.eeprom_address & 63]) << 16 | 0xFFFF;
        else
            e.eeprom_shift = e.eeprom_shift * 2 + 1;
        if (e.eeprom_bit_count < 0x7FFFFFFF) ++e.eeprom_bit_count;  // a host can clock forever
        break;
    case EEPROM_DATA:
        if (event != EEPROM_CLOCK) break;
        e.eeprom_shift = e.eeprom_shift * 2 + std::uint32_t(e.eeprom_di & 1);
        if (++e.eeprom_bit_count < 16) break;
        if (e.eeprom_write_disabled) {
            e.eeprom_state = EEPROM_IDLE;
            break;
        }
        if (e.eeprom_command == EEPROM_WRITE) {
            e.eeprom_words[e.eeprom_address & 63] = std::uint16_t(e.eeprom_shift);
        } else if (e.eeprom_command == EEPROM_WRAL) {
            for (auto& w : e.eeprom_words) w = std::uint16_t(w & e.eeprom_shift);
        }
        e.eeprom_state = EEPROM_DONE;
        break;
    default:  // EEPROM_DONE: waiting for deselect
        break;
    }
}

void eeprom_set_lines(int data_in, int chip_select, int clock) {
    eeprom_regs& e = eeprom;
    data_in &= 1;
    chip_select &= 1;
    clock &= 1;
    e.eeprom_di = data_in;
    if (chip_select != e.eeprom_cs) {
        e.eeprom_cs = chip_select;
        if (!chip_select) {
            eeprom_step(EEPROM_DESELECT);
        } else {
            eeprom_step(EEPROM_SELECT);
            e.eeprom_clk = clock;  // no clock edge in the selecting write
            return;
        }
    }
    if (clock != e.eeprom_clk) {
        e.eeprom_clk = clock;
        if (clock) eeprom_step(EEPROM_CLOCK);
    }
}

int eeprom_data_out() {
    if (eeprom.eeprom_state == 3) return int(eeprom.eeprom_shift >> 31);
    return 1;
}

void eeprom_reset_lines() {
    eeprom.eeprom_state = EEPROM_IDLE;
    eeprom.eeprom_di = 0;
    eeprom.eeprom_clk = 0;
    eeprom.eeprom_cs = 0;
    eeprom.eeprom_write_disabled = 1;
}

void eeprom_erase() {
    for (auto& w : eeprom.eeprom_words) w = 0xFFFF;
}

int eeprom_load_file(const char* path, std::int64_t* size) {
    if (size) *size = -1;
    if (!path) return EEPROM_FILE_NONE;
    errno = 0;
    const int fd = zkhost::open_regular(path);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? EEPROM_FILE_NONE : EEPROM_FILE_UNUSABLE;
    // Never more than the words: a longer file costs no more to read.
    std::uint8_t bytes[128];
    std::size_t n = 0;
    bool failed = false;
    while (n < sizeof bytes) {
        const long got = zkhost::read_some(fd, bytes + n, sizeof bytes - n);
        if (got < 0) failed = true;
        if (got <= 0) break;
        n += std::size_t(got);
    }
    const std::int64_t file_bytes = failed ? -1 : zkhost::file_size(fd);
    zkhost::close_file(fd);
    if (size) *size = file_bytes;
    // A file of another size is no image of these words, longer ones too.
    if (file_bytes != 128 || n != 128) return EEPROM_FILE_UNUSABLE;
    for (int i = 0; i < 64; ++i) eeprom.eeprom_words[i] = std::uint16_t(be16(bytes + 2 * i));
    return EEPROM_FILE_LOADED;
}

void eeprom_image(std::uint8_t out[128]) {
    for (int i = 0; i < 64; ++i) put_be16(out + 2 * i, eeprom.eeprom_words[i]);
}

int eeprom_save_file(const char* path) {
    std::uint8_t bytes[128];
    eeprom_image(bytes);
    // Through a new file beside the old one, so a failed save never costs
    // the saved contents.
    if (!path) {
        errno = EINVAL;
        return 0;
    }
    return zkhost::replace_file(path, bytes, sizeof bytes) ? 1 : 0;
}

void eeprom_memory_state(StateStream& s) { s.words(eeprom.eeprom_words, "word"); }

void eeprom_state(StateStream& s) {
    eeprom_regs& e = eeprom;
    s.number(e.eeprom_state, "state");
    s.check(e.eeprom_state >= EEPROM_IDLE && e.eeprom_state <= EEPROM_DONE);
    s.number(e.eeprom_cs, "chip select");
    s.number(e.eeprom_clk, "clock");
    s.number(e.eeprom_di, "data in");
    // Reading out counts every clock (saturating), and other states keep
    // what a read left; only receiving states count up to a fixed limit,
    // and their increment must not overflow.
    s.number(e.eeprom_bit_count, "bit count");
    s.check(e.eeprom_bit_count >= 0 && (e.eeprom_state != EEPROM_COMMAND || e.eeprom_bit_count < 8) &&
            (e.eeprom_state != EEPROM_DATA || e.eeprom_bit_count < 16));
    s.number(e.eeprom_shift_in, "shift in");
    s.number(e.eeprom_write_disabled, "write disabled");
    s.number(e.eeprom_command, "command");
    s.number(e.eeprom_address, "address");
    s.check(e.eeprom_address >= 0 && e.eeprom_address <= 63);  // decoded from 6 bits
    s.number(e.eeprom_shift);
}
