// The per-processor copies of a hot function (GCC's target_clones), where the
// loader picks one at start (ELF's ifunc); a Windows executable has no such
// resolver and keeps the default copy alone.
#pragma once

#if defined(__ELF__)
#define ZK_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define ZK_TARGET_CLONES(...)
#endif
