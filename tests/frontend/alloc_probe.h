// Records the largest single allocation made through operator new while a
// probe is alive, to show that refused input allocates nothing large.
#pragma once

#include <cstddef>

class AllocProbe {
public:
    AllocProbe();
    ~AllocProbe();
    std::size_t largest() const;
};
