// The counts of an edition without a translation. A generated translation
// defines its own and is linked as object files, so this file, alone in its
// library member, is taken only when nothing else defines them.
#include <cstdint>

extern const std::uint32_t orig_native_instructions = 0;
extern const std::uint32_t orig_interpreted_instructions = 0;
