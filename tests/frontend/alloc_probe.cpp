// The global operator new of the frontend tests, with the probe's record.
#include "tests/frontend/alloc_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Replaces the global allocation operators with malloc and free and notes the largest size
// requested while at least one probe lives. Plain, array and nothrow requests meet in take, so
// they share one record, as do probes whose lifetimes overlap.
std::atomic<int> probes{0};
std::atomic<std::size_t> biggest{0};

void* take(std::size_t n) {
    if (probes.load(std::memory_order_relaxed) > 0) {
        std::size_t b = biggest.load(std::memory_order_relaxed);
        // A failed exchange reloads b, so the loop ends once n is stored or a record at least as
        // large stands.
        while (n > b && !biggest.compare_exchange_weak(b, n)) {}
    }
    // malloc(0) may return null, which operator new would report as bad_alloc.
    return std::malloc(n ? n : 1);
}
}  // namespace

AllocProbe::AllocProbe() {
    biggest = 0;
    ++probes;
}
AllocProbe::~AllocProbe() { --probes; }
std::size_t AllocProbe::largest() const { return biggest; }

void* operator new(std::size_t n) {
    if (void* p = take(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return take(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
