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

// The buffer size for a snapshot of n bytes. Snapshots a few bytes apart in
// buffers of their own lengths leave holes the next one just misses, and the
// heap grows while the ring does not; one size for all of them lets each new
// buffer take a dropped one's place. It follows the snapshots when they grow
// past it or shrink well below it, and leaves a little room above the first.
std::size_t slot_for(std::size_t n, std::size_t slot) {
    if (n <= slot && n >= slot - slot / 8) return slot;
    return (n + n / 64 + 63) / 64 * 64;
}
}  // namespace

void SaveStates::rewind_capture(GameAdapter& adapter, std::uint64_t frame_count) {
    if (!rewind_enabled) return;
    // An interval below 1 would divide by zero; it means every frame.
    std::uint64_t interval = rewind_interval > 0 ? static_cast<std::uint64_t>(rewind_interval) : 1;
    if (frame_count % interval != 0) return;
    scratch.clear();
    if (!adapter.save_state(scratch)) return;
    const std::size_t n = compress_blob_into(scratch, 1, packing);
    if (n == 0) return;
    ring_slot = slot_for(n, ring_slot);
    std::vector<std::uint8_t> blob;
    blob.reserve(ring_slot);
    blob.assign(packing.begin(), packing.begin() + static_cast<std::ptrdiff_t>(n));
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
    ring_slot = 0;
}

}  // namespace lv
