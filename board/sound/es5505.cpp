// ES5505: 32 sample voices with interpolation, a four-pole filter and loops,
// mixed through the volume controller and resampled to 44100 Hz.
#include "board/sound/es5505.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "board/byte_order.h"
#include "board/sound/mb87078.h"
#include "board/sound/sound.h"
#include "board/state_stream.h"

namespace {
// Stands in for a missing sample memory, so sample reads need no test.
const std::uint8_t silent_samples[2] = {0, 0};
}  // namespace

Es5505 es5505;
SoundMixer sound_mixer;
std::uint64_t es5505_voice_work;
AudioRing audio_ring;
SoundRoms sound_roms = {nullptr, 0, silent_samples, 0, {}};

namespace {

constexpr std::uint32_t ACC_MASK = 0x7FFFFFFF;
constexpr std::uint32_t CTRL_STOP = 0x0003;
constexpr std::uint32_t CTRL_LOOP = 0x0008;
constexpr std::uint32_t CTRL_BIDIR = 0x0010;
constexpr std::uint32_t CTRL_IRQE = 0x0020;
constexpr std::uint32_t CTRL_DIR = 0x0040;
constexpr std::uint32_t CTRL_IRQ = 0x0080;

inline std::int32_t sample_word(std::uint32_t word) {
    const std::uint8_t* p = sound_roms.samples + 2 * std::size_t(word & sound_roms.sample_mask);
    return static_cast<std::int16_t>(be16(p));
}

// Filter poles in 64 bits: state written by the sound program is arbitrary,
// and the products must not overflow whatever it holds.
inline std::int64_t low_pass(std::int64_t y1, std::int64_t in, std::int64_t c) { return y1 + (in - y1) * c / 4096; }

inline std::int64_t high_pass(std::int64_t y1, std::int64_t in, std::int64_t in1, std::int64_t c) {
    return (in - in1) + c * y1 / 8192 + y1 / 2;
}

inline std::int32_t narrow(std::int64_t v) { return static_cast<std::int32_t>(v); }

void ring_push(std::int16_t left, std::int16_t right) {
    AudioRing& r = audio_ring;
    if (r.count == AUDIO_RING_FRAMES) {
        if (++r.read_index == AUDIO_RING_FRAMES)  // drop the oldest
            r.read_index = 0;
    } else {
        ++r.count;
    }
    r.frames[r.write_index][0] = left;
    r.frames[r.write_index][1] = right;
    if (++r.write_index == AUDIO_RING_FRAMES) r.write_index = 0;
}

std::int16_t to_pcm(float v) {
    float s = std::nearbyint(v * 32767.0f);
    if (!(s >= -32768.0f)) s = -32768.0f;
    if (s > 32767.0f) s = 32767.0f;
    return static_cast<std::int16_t>(s);
}

void resample(float left, float right) {
    SoundMixer& m = sound_mixer;
    const float old_l = m.resample_prev[0], old_r = m.resample_prev[1];
    m.resample_prev2[0] = old_l;
    m.resample_prev2[1] = old_r;
    m.resample_prev[0] = left;
    m.resample_prev[1] = right;
    const double step = double(SOUND_CLOCK) / ((es5505.es5505_active + 1) * 16) / 44100.0;
    while (m.phase < 1.0) {
        const float t = static_cast<float>(m.phase);
        ring_push(to_pcm(t * (left - old_l) + old_l), to_pcm(t * (right - old_r) + old_r));
        m.phase += step;
    }
    m.phase -= 1.0;
}

template <class T>
inline void set_bits(T& x, int lo, int width, T v) {
    const T mask = ((T(1) << width) - 1) << lo;
    x = (x & ~mask) | ((v << lo) & mask);
}

// Start, end and accumulator share one layout: register "high" holds bits
// 18-30, register "low" bits 2-17 (start and end only from bit 7).
void write_position_high(std::uint32_t& x, std::uint32_t value, std::uint32_t lanes) {
    if (lanes & 0x00FF) set_bits(x, 18, 8, value & 0xFF);
    if (lanes & 0xFF00) set_bits(x, 26, 5, (value >> 8) & 31u);
}

void write_coefficient(std::int32_t& k, std::uint32_t value, std::uint32_t lanes) {
    std::uint32_t x = static_cast<std::uint32_t>(k) & 0xFFFF;
    if (lanes & 0x00FF) set_bits(x, 4, 4, (value & 0xFF) >> 4);
    if (lanes & 0xFF00) set_bits(x, 8, 8, (value >> 8) & 0xFF);
    k = static_cast<std::int32_t>(x);
}

// Register numbers (the bus address / 2, modulo 16). Registers 13-15 are
// global; the others address the page's voice in one of three groups:
// pages 0-31 the voice's parameters, 32-63 its filter storage, 64 and up
// the serial mode (register 8).
enum Es5505Register : std::uint32_t {
    REG_CR = 0,
    // group 0, voice parameters
    REG_FC = 1,
    REG_STRT_H = 2,
    REG_STRT_L = 3,
    REG_END_H = 4,
    REG_END_L = 5,
    REG_K2 = 6,
    REG_K1 = 7,
    REG_LVOL = 8,
    REG_RVOL = 9,
    REG_ACC_H = 10,
    REG_ACC_L = 11,
    // group 1, filter storage
    REG_O4N1 = 1,
    REG_O3N1 = 2,
    REG_O3N2 = 3,
    REG_O2N1 = 4,
    REG_O2N2 = 5,
    REG_O1N1 = 6,
    // group 2
    REG_SERMODE = 8,
    // global
    REG_ACT = 13,
    REG_IRQV = 14,
    REG_PAGE = 15,
};
constexpr unsigned FILTER_PAGES = 32, OTHER_PAGES = 64;  // first page of each group

// One voice's fields, referring into the by-field arrays.
struct VoiceRef {
    std::uint32_t& control;
    std::uint32_t &frequency, &start, &end, &accumulator;
    std::uint32_t &left_volume, &right_volume;
    std::int32_t &k1, &k2;
    std::int32_t &o4n1, &o3n1, &o3n2, &o2n1, &o2n2, &o1n1;
};

VoiceRef voice(int n) {
    Es5505Voices& V = es5505.es5505_voices;
    return {V.control[n],     V.frequency[n],    V.start[n], V.end[n],  V.accumulator[n],
            V.left_volume[n], V.right_volume[n], V.k1[n],    V.k2[n],   V.o4n1[n],
            V.o3n1[n],        V.o3n2[n],         V.o2n1[n],  V.o2n2[n], V.o1n1[n]};
}

std::int32_t* filter_state(const VoiceRef& v, std::uint32_t reg) {
    switch (reg) {
    case REG_O4N1: return &v.o4n1;
    case REG_O3N1: return &v.o3n1;
    case REG_O3N2: return &v.o3n2;
    case REG_O2N1: return &v.o2n1;
    case REG_O2N2: return &v.o2n2;
    case REG_O1N1: return &v.o1n1;
    default: return nullptr;
    }
}

std::uint32_t voice_address(const VoiceRef& v, int index) {
    return ((std::uint32_t(es5505.es5505_bank[index] & 3) << 20) + static_cast<std::uint32_t>(v.accumulator >> 11));
}

}  // namespace

namespace {

void update_gains(int n) {
    Es5505Voices& V = es5505.es5505_voices;
    V.left_gain[n] = static_cast<std::int32_t>(sound_roms.volume_table[V.left_volume[n] & 0xFF]);
    V.right_gain[n] = static_cast<std::int32_t>(sound_roms.volume_table[V.right_volume[n] & 0xFF]);
}

void update_all_gains() {
    for (int n = 0; n < 32; ++n) update_gains(n);
}

}  // namespace

void es5505_build_volume_table() {
    for (unsigned i = 0; i < 256; ++i) sound_roms.volume_table[i] = (0x8000u | (i & 15) << 11) >> (16 - (i >> 4));
    update_all_gains();
}

void audio_ring_clear() {
    audio_ring.count = 0;
    audio_ring.read_index = 0;
    audio_ring.write_index = 0;
}

void es5505_reset() {
    Es5505Voices& V = es5505.es5505_voices;
    V = Es5505Voices{};
    for (int n = 0; n < 32; ++n) {
        V.control[n] = CTRL_STOP;
        V.left_volume[n] = 0x80;
        V.right_volume[n] = 0x80;
    }
    update_all_gains();
    es5505.es5505_page = 0;
    es5505.es5505_active = 31;
    es5505.es5505_irqv = 0x80;
    es5505.es5505_sermode = 0;
    for (std::uint16_t& b : es5505.es5505_bank) b = 0;
    sound_mixer = SoundMixer{};
    audio_ring_clear();
}

namespace {

// The voices a sample computes for the active ones up to `last`: whole
// vectors of 8 lanes, so that the loops vectorise as they do for all 32.
inline int voice_lanes(int last) { return (last + 8) & ~7; }

// One sample's work of the voices, by field: what the pitch step finds,
// the sample words it points at, and what the filters take.
struct FilterInputs {
    std::int32_t run[32];     // 1: the voice plays this sample
    std::uint32_t word0[32];  // sample word indices before the step
    std::uint32_t word1[32];
    std::int32_t frac[32];  // accumulator fraction before the step
    std::int32_t s0[32];    // the two sample words
    std::int32_t s1[32];
    std::int32_t past[32];  // 1: the step passed the loop end
    std::int32_t x[32];     // interpolated sample
};

// State below this bound in every pole keeps every product and sum of the
// filter and the output in 32 bits: x is 16 bits and c at most 4095, so
// pole 3's high-pass stays below 3 x 2^17, pole 4's below 5 x 2^17 < 2^20,
// its low-pass product below 2^19 x 4095 < 2^31, and o4 times a volume
// entry (at most 0x7C00), split at bit 11, below 2^31. 32 voices' sums
// stay below 2^29.
constexpr std::int32_t FAST_STATE_LIMIT = 1 << 17;

// All ones where the four poles' state lies in [-bound, bound), else 0:
// each offset by the bound is below twice it, a power of two, exactly
// when their union is.
inline std::int32_t fast_state(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    constexpr std::uint32_t L = FAST_STATE_LIMIT;
    const std::uint32_t any =
        (std::uint32_t(a) + L) | (std::uint32_t(b) + L) | (std::uint32_t(c) + L) | (std::uint32_t(d) + L);
    return -static_cast<std::int32_t>(any < 2 * L);
}

inline std::int32_t all_ones_if(bool c) { return -static_cast<std::int32_t>(c); }

// a where the mask is all ones, else b.
inline std::int32_t pick(std::int32_t mask, std::int32_t a, std::int32_t b) { return (a & mask) | (b & ~mask); }

// The filters and output products of the first `count` voices (a multiple
// of 8; those not playing add nothing and keep their state) whose state
// is within the bound, in 32-bit lanes with every choice a mask so that the
// loop vectorises; voices past it are flagged in `slow` for the 64-bit path,
// and the result says whether there are any. Integer arithmetic only, so
// every clone gives the same bits; AVX-512's 16 lanes take the 32 voices
// in two vectors.
__attribute__((target_clones("avx512f", "avx2", "default"))) bool filter_voices(FilterInputs& in, std::int32_t sums[8],
                                                                                std::int32_t slow[32], int count) {
    Es5505Voices& f = es5505.es5505_voices;
    // Local copies, so that no store to the voices can alias them and the loop vectorises.
    std::int32_t xs[32], runs[32];
    for (int b = 0; b < count; b += 8) {
        for (int n = b; n < b + 8; ++n) {
            // s0 x (0x800 - f) + s1 x f, regrouped: the same sum, one product
            const std::int32_t s0 = in.s0[n];
            xs[n] = (s0 + (((in.s1[n] - s0) * in.frac[n]) >> 11)) & -in.run[n];
            in.x[n] = xs[n];
            runs[n] = in.run[n];
        }
    }
    std::int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    std::int32_t wide[32];  // local, so that no store can alias the voices
    std::int32_t any_wide = 0;
    for (int b = 0; b < count; b += 8) {
        for (int n = b; n < b + 8; ++n) {
            const std::int32_t a1 = f.o1n1[n], a2 = f.o2n1[n], a3 = f.o3n1[n], a4 = f.o4n1[n];
            const std::int32_t small = fast_state(a1, a2, a3, a4);
            const std::int32_t run = -runs[n];
            const std::int32_t ok = run & small;
            wide[n] = (run & ~small) & 1;
            any_wide |= wide[n];
            // Lanes not computed here run on zeros, so no lane can overflow.
            const std::int32_t y1 = a1 & ok, y2 = a2 & ok, y3 = a3 & ok, y4 = a4 & ok;
            const std::int32_t x = xs[n] & ok, c1 = f.k1[n] >> 4, c2 = f.k2[n] >> 4;
            const std::int32_t mode = static_cast<std::int32_t>((f.control[n] >> 10) & 3);
            const std::int32_t o1 = y1 + (x - y1) * c1 / 4096;
            const std::int32_t o2 = y2 + (o1 - y2) * c1 / 4096;
            const std::int32_t c3 = pick(all_ones_if(mode == 2), c2, c1);
            const std::int32_t lp3 = y3 + (o2 - y3) * c3 / 4096;
            const std::int32_t hp3 = (o2 - y2) + c2 * y3 / 8192 + y3 / 2;
            const std::int32_t o3 = pick(all_ones_if(mode == 0), hp3, lp3);
            const std::int32_t lp4 = y4 + (o3 - y4) * c2 / 4096;
            const std::int32_t hp4 = (o3 - y3) + c2 * y4 / 8192 + y4 / 2;
            const std::int32_t o4 = pick(all_ones_if(mode >= 2), lp4, hp4);
            f.o2n2[n] = pick(ok, a2, f.o2n2[n]);
            f.o2n1[n] = pick(ok, o2, a2);
            f.o3n2[n] = pick(ok, a3, f.o3n2[n]);
            f.o3n1[n] = pick(ok, o3, a3);
            f.o4n1[n] = pick(ok, o4, a4);
            f.o1n1[n] = pick(ok, o1, a1);
            // (o4 x v) >> 11 with v split at bit 11: the high part shifts out exactly.
            const std::int32_t lv = f.left_gain[n], rv = f.right_gain[n];
            const std::int32_t l = o4 * (lv >> 11) + ((o4 * (lv & 0x7FF)) >> 11);
            const std::int32_t r = o4 * (rv >> 11) + ((o4 * (rv & 0x7FF)) >> 11);
            const auto p = static_cast<std::int32_t>((f.control[n] >> 8) & 3);
            const std::int32_t m0 = all_ones_if(p == 0), m1 = all_ones_if(p == 1), m2 = all_ones_if(p == 2),
                               m3 = all_ones_if(p == 3);
            s0 += l & m0;
            s1 += r & m0;
            s2 += l & m1;
            s3 += r & m1;
            s4 += l & m2;
            s5 += r & m2;
            s6 += l & m3;
            s7 += r & m3;
        }
    }
    sums[0] = s0;
    sums[1] = s1;
    sums[2] = s2;
    sums[3] = s3;
    sums[4] = s4;
    sums[5] = s5;
    sums[6] = s6;
    sums[7] = s7;
    std::memcpy(slow, wide, sizeof wide[0] * std::size_t(count));
    return any_wide != 0;
}

// One voice's filter in 64 bits, for state the 32-bit lanes cannot hold
// (only a sound program writing extreme values gets there). Returns o4.
std::int64_t filter_voice_wide(int n, std::int64_t x, std::int64_t c1, std::int64_t c2, unsigned mode) {
    Es5505Voices& f = es5505.es5505_voices;
    const std::int64_t o1 = low_pass(f.o1n1[n], x, c1);
    const std::int64_t o2 = low_pass(f.o2n1[n], o1, c1);
    f.o2n2[n] = f.o2n1[n];
    f.o2n1[n] = narrow(o2);
    std::int64_t o3, o4;
    switch (mode) {
    case 0:
        o3 = high_pass(f.o3n1[n], o2, f.o2n2[n], c2);
        o4 = high_pass(f.o4n1[n], o3, f.o3n1[n], c2);
        break;
    case 1:
        o3 = low_pass(f.o3n1[n], o2, c1);
        o4 = high_pass(f.o4n1[n], o3, f.o3n1[n], c2);
        break;
    case 2:
        o3 = low_pass(f.o3n1[n], o2, c2);
        o4 = low_pass(f.o4n1[n], o3, c2);
        break;
    default:
        o3 = low_pass(f.o3n1[n], o2, c1);
        o4 = low_pass(f.o4n1[n], o3, c2);
        break;
    }
    f.o3n2[n] = f.o3n1[n];
    f.o3n1[n] = narrow(o3);
    f.o4n1[n] = narrow(o4);
    f.o1n1[n] = narrow(o1);
    return o4;
}

}  // namespace

namespace {

// The pitch step of every voice up to `last`, side by side, with the
// sample words each one reads before it; the lanes after it up to
// voice_lanes do nothing, and the voices after those are not looked at.
// Returns, a bit a voice, those that passed their loop end or
// have an interrupt pending, the cases finish_voices handles voice by voice.
__attribute__((target_clones("avx512f", "avx2", "default"))) std::uint32_t step_voices(FilterInputs& __restrict in,
                                                                                       int last) {
    Es5505Voices& V = es5505.es5505_voices;
    const std::uint32_t mask = sound_roms.sample_mask;
    std::uint32_t pending = 0;
    // Every choice a mask, so that the loop vectorises. Positions stay
    // below 2^31, so the signed compares give the unsigned order.
    const int count = voice_lanes(last);
    for (int b = 0; b < count; b += 8) {
        for (int n = b; n < b + 8; ++n) {
            const std::uint32_t acc = V.accumulator[n], freq = V.frequency[n], control = V.control[n];
            const std::uint32_t in_range = 0u - std::uint32_t(n <= last);
            const std::uint32_t run = in_range & (0u - std::uint32_t((control & CTRL_STOP) == 0));
            const std::uint32_t bank = std::uint32_t(es5505.es5505_bank[n] & 3) << 20;
            const std::uint32_t a = acc >> 11;
            // Voices not playing read word 0, which is always there.
            in.word0[n] = (bank + a) & mask & run;
            in.word1[n] = (bank | (a + 1)) & mask & run;
            in.frac[n] = static_cast<std::int32_t>(acc & 0x7FF);
            in.run[n] = static_cast<std::int32_t>(run & 1);
            // Backwards, the step subtracts: acc + ~freq + 1.
            const std::uint32_t back = 0u - ((control >> 6) & 1);
            const std::uint32_t stepped = (acc + (freq ^ back) - back) & ACC_MASK;
            V.accumulator[n] = (stepped & run) | (acc & ~run);
            // Past the end forwards (stepped > end), past the start backwards
            // (start > stepped).
            const std::uint32_t hi = (V.start[n] & back) | (stepped & ~back);
            const std::uint32_t lo = (stepped & back) | (V.end[n] & ~back);
            const std::uint32_t p = std::uint32_t(static_cast<std::int32_t>(hi) > static_cast<std::int32_t>(lo)) & run;
            in.past[n] = static_cast<std::int32_t>(p);
            pending |= (p | ((control & CTRL_IRQ & in_range) >> 7)) << n;
        }
    }
    return pending;
}

// Loop ends and interrupts, in voice order: the first voice pending takes
// the interrupt vector.
void finish_voices(const std::int32_t past[32], std::uint32_t pending) {
    Es5505Voices& V = es5505.es5505_voices;
    for (; pending; pending &= pending - 1) {
        const int n = __builtin_ctz(pending);
        std::uint32_t control = V.control[n];
        if (past[n]) {
            std::uint32_t acc = V.accumulator[n];
            const std::uint32_t start = V.start[n], end = V.end[n];
            const bool backwards = (control & CTRL_DIR) != 0;
            if (control & CTRL_IRQE) control |= CTRL_IRQ;
            switch (control & (CTRL_LOOP | CTRL_BIDIR)) {
            case CTRL_LOOP: acc = (backwards ? acc + end - start : acc - end + start) & ACC_MASK; break;
            case CTRL_LOOP | CTRL_BIDIR:
                acc = (backwards ? 2 * start - acc : 2 * end - acc) & ACC_MASK;
                control ^= CTRL_DIR;
                break;
            default: control |= 1; break;
            }
            V.accumulator[n] = acc;
        }
        if ((control & CTRL_IRQ) && (es5505.es5505_irqv & 0x80)) {
            control &= ~CTRL_IRQ;
            es5505.es5505_irqv = static_cast<std::uint8_t>(n);
        }
        V.control[n] = control;
    }
}

// Whether any voice up to `last` plays, and whether any has an interrupt
// pending (then only while none plays). The first voice, which usually
// plays, decides at once; the others are flag words, so that the loop
// vectorises. Bit 31 of the stop bits less one is set only when both are
// clear.
struct VoiceFlags {
    std::uint32_t playing, irq;
};
VoiceFlags voice_flags(int last) {
    const std::uint32_t* const control = es5505.es5505_voices.control;
    if (!(control[0] & CTRL_STOP)) return {1, 0};
    std::uint32_t playing = 0, irq = 0;
    for (int n = 0; n <= last; ++n) {
        playing |= ((control[n] & CTRL_STOP) - 1) >> 31;
        irq |= control[n];
    }
    return {playing, irq & CTRL_IRQ};
}

// The voices up to `last` with an interrupt pending, a bit a voice.
std::uint32_t irq_voices(int last) {
    std::uint32_t bits = 0;
    for (int n = 0; n <= last; ++n) bits |= ((es5505.es5505_voices.control[n] & CTRL_IRQ) >> 7) << n;
    return bits;
}

// One sample of the voices up to `last`, mixed to the two output channels.
void mix_voices(int last, float& left, float& right) {
    // Only the active voices are computed: the others would add nothing and
    // keep their state, and with few of them the chip samples that much
    // more often, so a sample's work follows its voices.
    const int count = voice_lanes(last);
    es5505_voice_work += std::uint64_t(count);
    FilterInputs in;
    // Sample fetch, pitch and loops first: they do not depend on the
    // filters, and the filters only on the sample.
    if (const std::uint32_t pending = step_voices(in, last)) finish_voices(in.past, pending);
    const std::uint8_t* const samples = sound_roms.samples;
    for (int b = 0; b < count; b += 8) {
        for (int n = b; n < b + 8; ++n) {
            in.s0[n] = static_cast<std::int16_t>(be16(samples + 2 * std::size_t(in.word0[n])));
            in.s1[n] = static_cast<std::int16_t>(be16(samples + 2 * std::size_t(in.word1[n])));
        }
    }

    std::int32_t sums[8], slow[32];
    const bool any_slow = filter_voices(in, sums, slow, count);
    std::int64_t channel[8];
    for (int i = 0; i < 8; ++i) channel[i] = sums[i];
    if (any_slow) {
        for (int n = 0; n <= last; ++n) {
            if (!slow[n]) continue;
            const VoiceRef v = voice(n);
            const std::int64_t out = filter_voice_wide(n, in.x[n], v.k1 >> 4, v.k2 >> 4, (v.control >> 10) & 3);
            const unsigned p = (v.control >> 8) & 3;
            channel[2 * p] += (out * sound_roms.volume_table[v.left_volume & 0xFF]) >> 11;
            channel[2 * p + 1] += (out * sound_roms.volume_table[v.right_volume & 0xFF]) >> 11;
        }
    }
    float f[8];
    for (int i = 0; i < 8; ++i) {
        std::int64_t a = channel[i];
        if (a < -0x80000) a = -0x80000;
        if (a > 0x80000) a = 0x80000;
        f[i] =
            static_cast<float>(a) * (1.0f / 524288.0f) * 0.18f * static_cast<float>(mb87078.volume_gain[2 + (i & 1)]);
    }
    left = (f[0] + f[2] + f[4] + f[6]) * 0.5f * static_cast<float>(mb87078.volume_gain[2]);
    right = (f[1] + f[3] + f[5] + f[7]) * 0.5f * static_cast<float>(mb87078.volume_gain[3]);
}

}  // namespace

void es5505_sample() {
    const int last = es5505.es5505_active & 31;
    // A stopped voice keeps its filters as they are and adds nothing, so
    // without a playing voice the sample is silence, which the gains (never
    // negative) mix to +0, and only interrupts are left to take.
    float left = 0.0f, right = 0.0f;
    const VoiceFlags flags = voice_flags(last);
    if (flags.playing) {
        mix_voices(last, left, right);
    } else if (flags.irq) {
        const std::int32_t past[32] = {};
        finish_voices(past, irq_voices(last));
    }
    resample(left, right);
}

void es5505_catch_up(std::int64_t now) {
    while (sound_clock.es5505_next_sample <= now) {
        es5505_sample();
        sound_clock.es5505_next_sample += (es5505.es5505_active + 1) * 16;
    }
}

std::uint32_t es5505_read(std::uint32_t reg) {
    reg &= 15;
    const unsigned page = es5505.es5505_page;
    switch (reg) {
    case REG_ACT: return es5505.es5505_active;
    case REG_IRQV: {
        const std::uint32_t v = es5505.es5505_irqv;
        es5505.es5505_irqv = 0x80;
        return v;
    }
    case REG_PAGE: return es5505.es5505_page;
    default: break;
    }
    const int index = page & 31;
    const VoiceRef v = voice(index);
    if (reg == REG_CR && page < OTHER_PAGES) return (v.control | 0xF000) & 0xFFFF;
    std::uint64_t r = 0;
    if (page < FILTER_PAGES) {
        switch (reg) {
        case REG_FC: r = v.frequency >> 1; break;
        case REG_STRT_H: r = v.start >> 18; break;
        case REG_STRT_L: r = v.start >> 2; break;
        case REG_END_H: r = v.end >> 18; break;
        case REG_END_L: r = v.end >> 2; break;
        case REG_K2: r = static_cast<std::uint32_t>(v.k2); break;
        case REG_K1: r = static_cast<std::uint32_t>(v.k1); break;
        case REG_LVOL: r = std::uint64_t(v.left_volume) << 8; break;
        case REG_RVOL: r = std::uint64_t(v.right_volume) << 8; break;
        case REG_ACC_H: r = v.accumulator >> 18; break;
        case REG_ACC_L: r = v.accumulator >> 2; break;
        default: r = 0; break;
        }
    } else if (page < OTHER_PAGES) {
        if (reg == REG_O1N1 && (v.control & CTRL_STOP))
            v.o1n1 = sample_word(voice_address(v, index) & sound_roms.sample_mask) & 0xFFFF;
        if (std::int32_t* s = filter_state(v, reg)) r = static_cast<std::uint32_t>(*s);
    } else if (reg == REG_SERMODE) {
        r = es5505.es5505_sermode | 0x07F8;
    }
    return static_cast<std::uint32_t>(r & 0xFFFF);
}

void es5505_write(std::uint32_t reg, std::uint32_t value, std::uint32_t lanes) {
    reg &= 15;
    value &= 0xFFFF;
    lanes &= 0xFFFF;
    const unsigned page = es5505.es5505_page;
    switch (reg) {
    case REG_ACT:
        if (lanes & 0x00FF) es5505.es5505_active = value & 31;
        return;
    case REG_IRQV: return;
    case REG_PAGE:
        if (lanes & 0x00FF) es5505.es5505_page = value & 0x7F;
        return;
    default: break;
    }
    const int index = page & 31;
    const VoiceRef v = voice(index);
    if (reg == REG_CR && page < OTHER_PAGES) {
        if (lanes & 0x00FF) v.control = (v.control & ~0xFFu) | (value & 0xFF);
        if (lanes & 0xFF00) v.control = (v.control & ~0xF00u) | (value & 0xF00);
        return;
    }
    if (page < FILTER_PAGES) {
        switch (reg) {
        case REG_FC: {
            const std::uint32_t old = static_cast<std::uint32_t>(v.frequency >> 1) & 0xFFFF;
            const std::uint32_t merged = (old & ~lanes) | (value & lanes);
            v.frequency = (merged & 0xFFFE) << 1;
            break;
        }
        case REG_STRT_H: write_position_high(v.start, value, lanes); break;
        case REG_END_H: write_position_high(v.end, value, lanes); break;
        case REG_ACC_H: write_position_high(v.accumulator, value, lanes); break;
        case REG_STRT_L:
        case REG_END_L: {
            std::uint32_t& x = reg == REG_STRT_L ? v.start : v.end;
            if (lanes & 0x00FF) set_bits(x, 7, 3, (value & 0xFF) >> 5);
            if (lanes & 0xFF00) set_bits(x, 10, 8, value >> 8);
            break;
        }
        case REG_ACC_L:
            if (lanes & 0x00FF) set_bits(v.accumulator, 2, 8, value & 0xFF);
            if (lanes & 0xFF00) set_bits(v.accumulator, 10, 8, value >> 8);
            break;
        case REG_K2: write_coefficient(v.k2, value, lanes); break;
        case REG_K1: write_coefficient(v.k1, value, lanes); break;
        case REG_LVOL:
            if (lanes & 0xFF00) v.left_volume = value >> 8;
            update_gains(index);
            break;
        case REG_RVOL:
            if (lanes & 0xFF00) v.right_volume = value >> 8;
            update_gains(index);
            break;
        default: break;
        }
    } else if (page < OTHER_PAGES) {
        // The filter state takes the bus value whole, not by lane.
        if (std::int32_t* s = filter_state(v, reg)) *s = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    } else if (reg == REG_SERMODE) {
        std::uint32_t s = es5505.es5505_sermode;
        if (lanes & 0xFF00) s = (s & ~0xF800u) | (value & 0xF800);
        if (lanes & 0x00FF) s = (s & ~0x0007u) | (value & 0x0007);
        es5505.es5505_sermode = static_cast<std::uint16_t>(s | 0x07F8);
    }
}

void sound_set_roms(const std::uint8_t* program, std::size_t program_size, const std::uint8_t* samples,
                    std::size_t samples_size) {
    sound_roms.program = program;
    sound_roms.program_size = program ? program_size : 0;
    snd_map_program();
    // The mask must keep reads inside the buffer even for a size that is
    // not a power of two: use the largest power of two that fits.
    std::size_t words = samples ? samples_size / 2 : 0;
    std::size_t pow2 = 1;
    while (pow2 * 2 <= words && pow2 < (std::size_t(1) << 31)) pow2 *= 2;
    sound_roms.samples = words ? samples : silent_samples;
    sound_roms.sample_mask = words ? static_cast<std::uint32_t>(pow2 - 1) : 0;
    es5505_build_volume_table();
}

std::int32_t audio_read(std::int16_t* out, std::int32_t max) {
    if (max <= 0 || !out) return 0;
    AudioRing& r = audio_ring;
    std::int32_t n = 0;
    while (n < max && r.count > 0) {
        out[2 * n] = r.frames[r.read_index][0];
        out[2 * n + 1] = r.frames[r.read_index][1];
        if (++r.read_index == AUDIO_RING_FRAMES) r.read_index = 0;
        --r.count;
        ++n;
    }
    return n;
}

namespace {

// A field kept in 32 bits and stored in 64, with its largest value.
void position_state(StateStream& s, std::uint32_t& v, std::uint32_t max) {
    std::uint64_t wide = v;
    s.number(wide);
    s.check(wide <= max);
    if (s.loading && !s.error) v = static_cast<std::uint32_t>(wide);
}

}  // namespace

void es5505_state(StateStream& s) {
    for (int n = 0; n < 32; ++n) {
        const VoiceRef v = voice(n);
        s.number(v.control);
        // Stored in 64 bits. Register writes leave the step 17 bits wide and
        // the positions 31; the loops and the step keep them there.
        position_state(s, v.frequency, 0x1FFFC);
        position_state(s, v.start, ACC_MASK);
        position_state(s, v.end, ACC_MASK);
        position_state(s, v.accumulator, ACC_MASK);
        s.number(v.left_volume);
        s.number(v.right_volume);
        // Register writes keep the coefficients to 16 bits, and the filter's
        // 64-bit products hold only for coefficients of that size.
        s.number(v.k1);
        s.check(v.k1 >= 0 && v.k1 <= 0xFFFF);
        s.number(v.k2);
        s.check(v.k2 >= 0 && v.k2 <= 0xFFFF);
        s.number(v.o4n1);
        s.number(v.o3n1);
        s.number(v.o3n2);
        s.number(v.o2n1);
        s.number(v.o2n2);
        s.number(v.o1n1);
    }
    update_all_gains();
    s.number(es5505.es5505_page);
    s.check(es5505.es5505_page <= 0x7F);  // written as 7 bits
    s.number(es5505.es5505_active);
    s.check(es5505.es5505_active <= 31);  // written as 5 bits
    s.number(es5505.es5505_irqv);
    s.number(es5505.es5505_sermode);
    s.words(es5505.es5505_bank);
    // Every catch-up leaves the next sample just after sound time, at most
    // one sample period of 32 voices on; one behind would make the next
    // frame generate every sample in between.
    constexpr std::int64_t max_sample_period = 32 * 16;
    SoundClock& c = sound_clock;
    s.number(c.es5505_next_sample);
    s.check(c.es5505_next_sample >= c.sound_time && c.es5505_next_sample <= c.sound_time + max_sample_period);
}

void sound_mixer_state(StateStream& s) {
    // After a sample the phase lies below the resampling step, which is
    // largest with one voice (about 21.6; 1 more allows for rounding); one
    // far below 0 would keep the resampler adding steps for ever.
    const double max_resample_step = double(SOUND_CLOCK) / 16 / 44100.0;
    s.real(sound_mixer.phase);
    s.check(sound_mixer.phase >= 0.0 && sound_mixer.phase < max_resample_step + 1.0);
    for (float* pair : {sound_mixer.resample_prev2, sound_mixer.resample_prev})
        for (int i = 0; i < 2; ++i) {
            s.real(pair[i]);
            s.check(std::isfinite(pair[i]));  // mixes of clamped channels
        }
}
