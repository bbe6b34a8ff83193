// Where the tests find fields in a machine snapshot's bytes, and small
// helpers to read, change and reseal them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/board.h"

namespace snapshot_layout {

using Bytes = std::vector<std::uint8_t>;

// Each block starts where the one before it ends, after a 12-byte header of three 32-bit words, so
// sound_at is 428292 and video_at 498485. A changed block size moves every later offset.
constexpr std::size_t board_at = 12, sound_at = board_at + 428280, video_at = sound_at + 70193;
constexpr std::size_t board_times = board_at + 428192;  // main_cycles, then budget, frames, ...
constexpr std::size_t main_cycles_at = board_times, budget_at = board_times + 8, frames_at = board_times + 16;
constexpr std::size_t watchdog_at = board_times + 28, sync_at = board_times + 32;
constexpr std::size_t eeprom_state_at = board_times + 48, eeprom_bits_at = eeprom_state_at + 16;
constexpr std::size_t eeprom_address_at = eeprom_state_at + 32;
constexpr std::size_t sound_time_at = sound_at + 65536, frame_base_at = sound_time_at + 8;
constexpr std::size_t in_reset_at = sound_time_at + 16;
// Field k of voice v lies at voices_at + 76 * v + k, with voice_k1 and voice_k2 as such k values.
constexpr std::size_t voices_at = sound_time_at + 20;  // 32 records of 76 bytes
constexpr std::size_t voice_k1 = 44, voice_k2 = 48;
constexpr std::size_t chip_regs_at = voices_at + 32 * 76;  // page, active, irqv, sermode, banks
constexpr std::size_t next_sample_at = chip_regs_at + 5 + 64;
constexpr std::size_t volume_at = next_sample_at + 8;
constexpr std::size_t duart_at = volume_at + 9;  // acr, imr, isr, ivr, ctur, ctlr, opcr, half
constexpr std::size_t duart_running_at = duart_at + 8, duart_event_at = duart_at + 12;
// Counted back from the end of the sound block, so it depends on that block's total size and not
// on the fields before it.
constexpr std::size_t phase_at = video_at - 24;

// The sprite list varies in length, so what follows it has no constant offset: the count n is read
// from the snapshot, then 24 bytes per record and a fixed 226368 are skipped. With n = 2 the
// result is video_at + 226420.
inline std::size_t sprite_tail(const Bytes& s) {
    std::uint32_t n = s[video_at] | (s[video_at + 1] << 8) | (s[video_at + 2] << 16) | (s[video_at + 3] << 24);
    return video_at + 4 + 24 * n + 226368;
}
inline std::size_t cpu_at(const Bytes& s) { return sprite_tail(s) + 5; }

// Least significant byte first on any host: bytes 01 02 00 00 give 513.
inline std::uint32_t get32(const Bytes& v, std::size_t at) {
    std::uint32_t x = 0;
    for (int i = 3; i >= 0; --i) x = x << 8 | v[at + i];
    return x;
}
inline std::int64_t get64(const Bytes& v, std::size_t at) {
    std::uint64_t x = 0;
    for (int i = 7; i >= 0; --i) x = x << 8 | v[at + i];
    return static_cast<std::int64_t>(x);
}
// Copied because the offset may be unaligned; unlike the integers, the bytes are taken in host
// order.
inline double get_double(const Bytes& v, std::size_t at) {
    double d;
    std::memcpy(&d, &v[at], 8);
    return d;
}
inline void put32(Bytes& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}
inline void put64(Bytes& v, std::size_t at, std::uint64_t x) {
    for (int i = 0; i < 8; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}
inline void put_double(Bytes& v, std::size_t at, double d) { std::memcpy(&v[at], &d, 8); }
// Call after the last edit, since the checksum covers everything before its own four bytes. The
// vector must hold at least four bytes.
inline void reseal(Bytes& v) {
    put32(v, v.size() - 4, static_cast<std::uint32_t>(crc32(0, v.data(), static_cast<uInt>(v.size() - 4))));
}

inline Bytes snapshot() {
    std::uint8_t* p = nullptr;
    std::size_t n = board_snapshot(&p);
    Bytes b(p, p + n);
    std::free(p);
    return b;
}

}  // namespace snapshot_layout
