// Preloaded into the program by loop_bench: notes when each main-loop pass
// has drained its events (SDL_PollEvent finding none) and when each frame is
// presented, on the monotonic clock, and writes both lists at exit to the
// file named by ZK_LOOP_PROBE. The program itself is not changed.
#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The monotonic clock loop_bench reads too.
std::uint64_t now_ns() {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

struct Log {
    std::vector<std::uint64_t> passes, presents;
    Log() {
        passes.reserve(1 << 20);
        presents.reserve(1 << 18);
    }
    ~Log() {
        const char* path = std::getenv("ZK_LOOP_PROBE");
        if (!path) return;
        std::FILE* f = std::fopen(path, "w");
        if (!f) return;
        for (std::uint64_t t : passes) std::fprintf(f, "pass %llu\n", static_cast<unsigned long long>(t));
        for (std::uint64_t t : presents) std::fprintf(f, "present %llu\n", static_cast<unsigned long long>(t));
        std::fclose(f);
    }
};

Log& log() {
    static Log l;
    return l;
}

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int SDL_PollEvent(SDL_Event* e) {
    static const auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
    const int got = real(e);
    if (!got) log().passes.push_back(now_ns());
    return got;
}

void SDL_RenderPresent(SDL_Renderer* r) {
    static const auto real = next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    log().presents.push_back(now_ns());
    real(r);
}
}
