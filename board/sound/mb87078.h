// MB87078 four-channel volume controller.
#pragma once

#include <cstdint>

struct Mb87078 {
    std::uint8_t volume_channel;     // selected channel 0-3
    std::uint8_t volume_control[4];  // 5-bit control values
    std::uint8_t volume_data[4];     // 6-bit attenuation values
    double volume_gain[4];
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const Mb87078&) const = default;
};
extern Mb87078 mb87078;

struct StateStream;

void mb87078_reset();
void mb87078_update(int channel);
// offset 0: select and control, offset 2: data; v is the written high byte.
void mb87078_write(std::uint32_t offset, std::uint32_t v);
// The chip's fields in the machine snapshot; the gains follow on a restore.
void mb87078_state(StateStream& s);
