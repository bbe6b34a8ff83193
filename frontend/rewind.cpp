// The rewind ring: compressed snapshots taken during play, restored newest
// first while the rewind key is held.
#include "frontend/files.h"
#include "frontend/save_states.h"

namespace lv {

namespace {
// What a snapshot costs the ring: the memory its buffer holds (not its length)
// with the allocator's header and rounding, and its record in the deque.
std::uint64_t held(const std::vector<std::uint8_t>& blob) {
    return (blob.capacity() + 16 + 15) / 16 * 16 + sizeof blob;
}
}  // namespace

void SaveStates::rewind_capture(GameAdapter& adapter, std::uint64_t frame_count) {
    if (!rewind_enabled) return;
    // An interval below 1 would divide by zero; it means every frame.
    std::uint64_t interval = rewind_interval > 0 ? static_cast<std::uint64_t>(rewind_interval) : 1;
    if (frame_count % interval != 0) return;
    scratch.clear();
    if (!adapter.save_state(scratch)) return;
    std::vector<std::uint8_t> blob = compress_blob(scratch, 1, packing);
    if (blob.empty()) return;
    ring_bytes += held(blob);
    ring.push_back(std::move(blob));
    while (ring_bytes > rewind_budget && !ring.empty()) {
        ring_bytes -= held(ring.front());
        ring.pop_front();
    }
}

bool SaveStates::rewind_step_back(GameAdapter& adapter) {
    if (ring.empty()) return false;
    std::vector<std::uint8_t> blob = std::move(ring.back());
    ring.pop_back();
    ring_bytes -= held(blob);
    if (!decompress_blob(blob.data(), blob.size(), scratch)) return false;
    return adapter.load_state(scratch.data(), scratch.size());
}

void SaveStates::rewind_clear() {
    ring.clear();
    ring_bytes = 0;
}

}  // namespace lv
