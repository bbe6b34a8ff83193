// MB87078 volume controller: control and attenuation per channel, turned
// into the linear gains the mixer uses.
#include "board/sound/mb87078.h"

#include <cmath>

#include "board/state_stream.h"

// Each write stores a control or attenuation value and at once recomputes that channel's gain, so
// the gains always derive from the other fields. Data goes to the channel last named by a control
// write, which must therefore come first.
Mb87078 mb87078;

void mb87078_update(int channel) {
    channel &= 3;
    const unsigned control = mb87078.volume_control[channel];
    double gain = 0.0;
    // Bit 2 clear leaves the gain at 0; bit 4 overrides bit 3, and both override the attenuation
    // data.
    if (control & 0x04) {
        double exponent;
        if (control & 0x10)
            exponent = 0.0;
        else if (control & 0x08)
            exponent = -1.6;
        else
            exponent = (63 - (mb87078.volume_data[channel] & 0x3F)) * -0.5 / 20.0;
        // Rounds to whole percent, then divides by 32: data 63 gives 100 and 3.125, data 43 gives
        // 31.6, rounded to 32, and 1.0.
        gain = std::trunc(std::pow(10.0, exponent) * 100.0 + 0.5) * 0.03125;
    }
    mb87078.volume_gain[channel] = gain;
}

void mb87078_write(std::uint32_t offset, std::uint32_t v) {
    v &= 0xFF;
    if ((offset & 2) == 0) {
        mb87078.volume_channel = v & 3;
        mb87078.volume_control[v & 3] = v & 0x1F;
    } else {
        mb87078.volume_data[mb87078.volume_channel & 3] = v & 0x3F;
    }
    mb87078_update(mb87078.volume_channel);
}

void mb87078_reset() {
    for (int c = 0; c < 4; ++c) {
        mb87078.volume_data[c] = 63;
        mb87078.volume_control[c] = 4;
        mb87078_update(c);
    }
    mb87078.volume_channel = 0;
}

void mb87078_state(StateStream& s) {
    Mb87078& m = mb87078;
    for (auto& d : m.volume_data) {
        s.number(d);
        s.check(d <= 63);  // 6-bit attenuation
    }
    for (auto& x : m.volume_control) {
        s.number(x);
        s.check(x <= 31);  // 5-bit control
    }
    s.number(m.volume_channel);
    s.check(m.volume_channel <= 3);  // an index into the channels
    // Gains aren't in the stream, so they are rebuilt, and only once every value has passed its
    // check.
    if (s.loading && !s.error)
        for (int c = 0; c < 4; ++c) mb87078_update(c);
}
