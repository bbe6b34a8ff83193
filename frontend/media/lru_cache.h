// The drawing context's caches of textures and tables, one kind for all: each entry
// costs its bytes (or one, where a cache is counted in entries), and a new one makes
// room by dropping the least recently used first, never one used in the frame being
// drawn, so that a large window cannot thrash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <utility>

namespace lv {

// What the caches of one drawing context count by: the frame being drawn.
struct UseClock {
    std::uint64_t frame = 1;
};

template <class Key, class Value, template <class...> class Map = std::map>
class LruCache {
public:
    // Called on a value as it goes (a texture is destroyed there).
    using Drop = void (*)(Value&);

    explicit LruCache(UseClock& clock, Drop drop = nullptr) : clock_(&clock), drop_(drop) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // The value, marked used now; null when there is none.
    Value* find(const Key& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        touch(it->second);
        return &it->second.value;
    }

    // Drops entries until `bytes` more fit `budget`; false when those used in this frame leave no room.
    // The clock only goes forward, so the least recently used entry is either one of
    // an earlier frame or proof that all are of this one.
    bool make_room(std::size_t bytes, std::size_t budget) {
        while (bytes_ + bytes > budget) {
            if (order_.empty()) return false;
            auto victim = map_.find(*order_.front());
            if (victim->second.last_frame == clock_->frame) return false;
            erase(victim);
        }
        return true;
    }

    // Keeps `value` under `key`, marked used now (after make_room, which it does not do itself).
    Value& insert(const Key& key, Value value, std::size_t bytes) {
        auto [it, fresh] = map_.try_emplace(key);
        if (fresh) {
            it->second.place = order_.insert(order_.end(), &it->first);
        } else {
            bytes_ -= it->second.bytes;
            if (drop_) drop_(it->second.value);
        }
        it->second.value = std::move(value);
        it->second.bytes = bytes;
        bytes_ += bytes;
        touch(it->second);
        return it->second.value;
    }

    // Drops the entries not used in the last `frames` frames: a cache of what changes
    // (a line a second, a colour a frame) then holds what those frames drew, not what the
    // budget allows.
    void expire(std::uint64_t frames) {
        while (!order_.empty()) {
            auto oldest = map_.find(*order_.front());
            if (clock_->frame - oldest->second.last_frame <= frames) return;
            erase(oldest);
        }
    }

    void clear() {
        if (drop_)
            for (auto& [key, entry] : map_) drop_(entry.value);
        map_.clear();
        order_.clear();
        bytes_ = 0;
    }

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

private:
    // The entries' keys by last use, oldest first; a map's keys stay where they are.
    using Order = std::list<const Key*>;
    struct Entry {
        Value value{};
        std::size_t bytes = 0;
        std::uint64_t last_frame = 0;
        typename Order::iterator place;
    };
    // Moved to the end without allocating: a hit costs no more than the lookup.
    void touch(Entry& e) {
        order_.splice(order_.end(), order_, e.place);
        e.last_frame = clock_->frame;
    }
    template <class It>
    void erase(It it) {
        bytes_ -= it->second.bytes;
        if (drop_) drop_(it->second.value);
        order_.erase(it->second.place);
        map_.erase(it);
    }

    UseClock* clock_;
    Drop drop_;
    Map<Key, Entry> map_;
    Order order_;
    std::size_t bytes_ = 0;
};

}  // namespace lv
