// 68681 DUART as the sound processor's timer. Only the counter/timer and its
// interrupt are modelled; the serial side answers with fixed status values.
#include "board/sound/duart.h"

#include "board/sound/sound.h"
#include "board/state_stream.h"

Duart duart;

namespace {

// Register offsets, named read side / write side where the two differ.
enum DuartRegister : unsigned {
    SRA = 1,
    IPCR_ACR = 4,
    ISR_IMR = 5,
    CUR_CTUR = 6,
    CLR_CTLR = 7,
    SRB = 9,
    TEST_1X16X = 10,
    IVR = 12,
    IP_OPCR = 13,
    START_COUNTER = 14,  // read: start command
    STOP_COUNTER = 15,   // read: stop command
};

constexpr unsigned ACR_TIMER_MODE = 0x40;
// Sound cycles between counter-mode interrupts (65536 ticks), as the board
// documents them; a few cycles off what the clock ratio gives, and kept so.
constexpr std::uint64_t COUNTER_WRAP_4MHZ = 249657;
constexpr std::uint64_t COUNTER_WRAP_250KHZ = 3994513;
constexpr unsigned ISR_COUNTER_READY = 0x08;

bool timer_mode() { return (duart.duart_acr & ACR_TIMER_MODE) != 0; }

std::int64_t counter_clock() { return (duart.duart_acr & 0x30) == 0x30 ? 250000 : 4000000; }

std::int64_t preload() {
    const std::int64_t p = duart.duart_ctur * 256 + duart.duart_ctlr;
    return p ? p : 1;
}

// Sound cycles of `ticks` counter ticks, rounded to the nearest cycle.
std::int64_t ticks_to_cycles(std::int64_t ticks) {
    const std::int64_t clk = counter_clock();
    return (ticks * SOUND_CLOCK + clk / 2) / clk;
}

void update_irq() { sound_cpu_set_irq((duart.duart_isr & duart.duart_imr) ? 6 : 0); }

void start_timer() {
    if (timer_mode()) duart.duart_half_period = 0;
    duart.duart_next_event = sound_now() + ticks_to_cycles(preload());
    duart.duart_timer_running = 1;
}

std::uint32_t counter_byte(int shift) {
    std::int64_t value = 0;
    const std::int64_t now = sound_now();
    // In 128 bits: a restored event may lie any distance ahead.
    if (duart.duart_timer_running && now < duart.duart_next_event)
        value = static_cast<std::int64_t>(__int128(counter_clock()) * (duart.duart_next_event - now) / SOUND_CLOCK);
    return 0xFF00 | static_cast<std::uint32_t>((value >> shift) & 0xFF);
}

}  // namespace

void duart_stop() { duart.duart_timer_running = 0; }

void duart_reset_line() {
    duart.duart_half_period = 0;
    duart.duart_isr = 0;
    duart.duart_imr = 0;
    duart.duart_acr = 0;
    duart.duart_ivr = 15;
    duart_stop();
}

void duart_reset() {
    duart.duart_opcr = 0;
    duart.duart_ctlr = 0;
    duart.duart_ctur = 0;
    duart_reset_line();
}

std::uint32_t duart_read(std::uint32_t reg) {
    switch (reg & 15) {
    case SRA:
    case SRB: return 0xFF0C;  // transmitter ready and empty
    case IPCR_ACR: return 0xFF00;
    case ISR_IMR: return 0xFF00 | duart.duart_isr;
    case CUR_CTUR: return counter_byte(8);
    case CLR_CTLR: return counter_byte(0);
    case TEST_1X16X: return 0xFF61;
    case IVR: return 0xFF00 | duart.duart_ivr;
    case IP_OPCR: return 0xFF83;
    case START_COUNTER: start_timer(); return 0xFFFF;
    case STOP_COUNTER:
        // In timer mode the square wave keeps running; only the flag clears.
        if (!timer_mode()) duart_stop();
        duart.duart_isr &= ~ISR_COUNTER_READY;
        update_irq();
        return 0xFFFF;
    default: return 0xFFFF;
    }
}

void duart_write(std::uint32_t reg, std::uint32_t value) {
    value &= 0xFF;
    switch (reg & 15) {
    case IPCR_ACR: {
        const unsigned changed = (duart.duart_acr ^ value) & ACR_TIMER_MODE;
        duart.duart_acr = static_cast<std::uint8_t>(value);
        if (changed) {
            if (timer_mode())
                start_timer();
            else
                duart_stop();
        }
        break;
    }
    case ISR_IMR:
        duart.duart_imr = static_cast<std::uint8_t>(value);
        update_irq();
        break;
    case CUR_CTUR: duart.duart_ctur = static_cast<std::uint8_t>(value); break;
    case CLR_CTLR: duart.duart_ctlr = static_cast<std::uint8_t>(value); break;
    case IVR: duart.duart_ivr = static_cast<std::uint8_t>(value); break;
    case IP_OPCR: duart.duart_opcr = static_cast<std::uint8_t>(value); break;
    default: break;
    }
}

void duart_catch_up(std::int64_t now) {
    if (!duart.duart_timer_running || duart.duart_next_event > now) return;
    // All expiries due by now happen at once, so they are counted rather
    // than run one by one: a restored event may lie far in the past. The
    // distance is taken in unsigned arithmetic, where it cannot overflow.
    const bool timer = timer_mode();
    const std::uint64_t period = timer                       ? static_cast<std::uint64_t>(ticks_to_cycles(preload()))
                                 : counter_clock() == 250000 ? COUNTER_WRAP_250KHZ
                                                             : COUNTER_WRAP_4MHZ;
    const std::uint64_t due = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(duart.duart_next_event);
    const std::uint64_t expiries = due / period + 1;
    bool ready = true;
    if (timer) {
        // The square wave raises the flag each time its phase returns to 0.
        ready = expiries >= 2 || duart.duart_half_period == 1;
        duart.duart_half_period ^= static_cast<std::uint8_t>(expiries & 1);
    }
    if (ready) {
        duart.duart_isr |= ISR_COUNTER_READY;
        update_irq();
    }
    // The new event lies in (now, now + period], inside the 64-bit range.
    duart.duart_next_event =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(duart.duart_next_event) + expiries * period);
}

void duart_state(StateStream& s) {
    s.number(duart.duart_acr);
    s.number(duart.duart_imr);
    s.number(duart.duart_isr);
    s.number(duart.duart_ivr);
    s.number(duart.duart_ctur);
    s.number(duart.duart_ctlr);
    s.number(duart.duart_opcr);
    s.number(duart.duart_half_period);
    s.check(duart.duart_half_period <= 1);  // toggled between 0 and 1
    s.number(duart.duart_timer_running);
    s.check(duart.duart_timer_running == 0 || duart.duart_timer_running == 1);
    // Any event time is safe: a stopped timer never looks at it, and a
    // running one catches up overdue expiries by arithmetic.
    s.number(duart.duart_next_event);
}
