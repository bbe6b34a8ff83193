// Memory callbacks for running the sound processor alone on the real
// interpreter: every access goes to the sound bus, and each interrupt
// acknowledge is logged with the sound time at which it happened.
#include "tests/sound/cpu_harness.h"

#include "board/sound/sound.h"
#include "cpu/cpu.h"

std::vector<HarnessAck> harness_acks;

u32 cpu_read8(u32 a) { return snd_read8(a); }
u32 cpu_read16(u32 a) { return snd_read16(a); }
u32 cpu_read32(u32 a) { return snd_read16(a) << 16 | snd_read16(a + 2); }
void cpu_write8(u32 a, u32 v) { snd_write8(a, v); }
void cpu_write16(u32 a, u32 v) { snd_write16(a, v); }
void cpu_write32(u32 a, u32 v) {
    snd_write16(a, v >> 16);
    snd_write16(a + 2, v & 0xFFFF);
}
u32 cpu_read8_dasm(u32 a) { return cpu_read8(a); }
u32 cpu_read16_dasm(u32 a) { return cpu_read16(a); }
u32 cpu_read32_dasm(u32 a) { return cpu_read32(a); }

int cpu_int_ack(int level) {
    if (harness_acks.size() < harness_acks.capacity()) harness_acks.push_back({sound_now(), level});
    return snd_iack_vector(level);
}

void harness_init() {
    static bool done;
    if (!done) {
        cpu_init();
        done = true;
    }
    cpu_set_model(CPU_TYPE_68000);
    cpu_save_context(&sound_context_image);
    cpu_save_context(&main_context_image);
    harness_acks.clear();
    harness_acks.reserve(100000);
}
