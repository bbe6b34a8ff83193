// Private to board/: clones of a hot loop for wider vectors, chosen when the
// program loads. Targets without ifunc (Windows) build the baseline alone,
// which gives the same bits: the cloned loops are integer only.
#pragma once

#if defined(__ELF__)
#define ZK_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define ZK_CLONES(...)
#endif
