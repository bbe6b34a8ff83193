// Operand sources for the tests: per-format field packing, boundary values,
// seeded random values biased toward the interesting cases, and the NaN
// choice rule written out independently of the library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cpu/softfloat/softfloat.h"

inline bool operator==(fp80 a, fp80 b) { return a.sign_exp == b.sign_exp && a.significand == b.significand; }
inline bool operator==(fp128 a, fp128 b) { return a.high == b.high && a.low == b.low; }

inline std::string hex(fp32 a) {
    char s[16];
    std::snprintf(s, sizeof s, "%08X", a);
    return s;
}
inline std::string hex(fp64 a) {
    char s[24];
    std::snprintf(s, sizeof s, "%016llX", static_cast<unsigned long long>(a));
    return s;
}
inline std::string hex(fp80 a) {
    char s[32];
    std::snprintf(s, sizeof s, "%04X:%016llX", a.sign_exp, static_cast<unsigned long long>(a.significand));
    return s;
}
inline std::string hex(fp128 a) {
    char s[40];
    std::snprintf(s, sizeof s, "%016llX:%016llX", static_cast<unsigned long long>(a.high),
                  static_cast<unsigned long long>(a.low));
    return s;
}
inline std::string hex(std::int32_t v) { return hex(static_cast<fp32>(v)); }
inline std::string hex(std::int64_t v) { return hex(static_cast<fp64>(v)); }

using rng_t = std::mt19937_64;

// Field view of a format: sign, biased exponent and fraction (for fp80 the
// full significand, integer bit included) as a 128-bit number.
template <typename T>
struct format;

template <>
struct format<fp32> {
    static constexpr int exp_max = 0xFF, frac_bits = 23;
    static fp32 make(int s, int e, unsigned __int128 f) {
        return (static_cast<fp32>(s) << 31) | (static_cast<fp32>(e) << 23) | (static_cast<fp32>(f) & 0x7FFFFF);
    }
    static bool nan(fp32 a) { return ((a >> 23) & 0xFF) == 0xFF && (a & 0x7FFFFF); }
    static bool snan(fp32 a) { return nan(a) && !(a & 0x400000); }
    static fp32 quiet(fp32 a) { return a | 0x400000; }
    static constexpr fp32 default_nan = 0xFFFFFFFF;
};

template <>
struct format<fp64> {
    static constexpr int exp_max = 0x7FF, frac_bits = 52;
    static fp64 make(int s, int e, unsigned __int128 f) {
        return (static_cast<fp64>(s) << 63) | (static_cast<fp64>(e) << 52) |
               (static_cast<fp64>(f) & 0xFFFFFFFFFFFFFull);
    }
    static bool nan(fp64 a) { return ((a >> 52) & 0x7FF) == 0x7FF && (a & 0xFFFFFFFFFFFFFull); }
    static bool snan(fp64 a) { return nan(a) && !(a & 0x8000000000000ull); }
    static fp64 quiet(fp64 a) { return a | 0x8000000000000ull; }
    static constexpr fp64 default_nan = ~0ull;
};

// fp80 fraction here is the 63 bits below the integer bit; make() sets the
// integer bit whenever the exponent is not 0, so operands are valid x87
// encodings.
template <>
struct format<fp80> {
    static constexpr int exp_max = 0x7FFF, frac_bits = 63;
    static fp80 make(int s, int e, unsigned __int128 f) {
        std::uint64_t sig = static_cast<std::uint64_t>(f) & 0x7FFFFFFFFFFFFFFFull;
        if (e) sig |= 0x8000000000000000ull;
        return fp80{static_cast<std::uint16_t>((s << 15) | e), sig};
    }
    static bool nan(fp80 a) { return (a.sign_exp & 0x7FFF) == 0x7FFF && (a.significand << 1); }
    static bool snan(fp80 a) { return nan(a) && !(a.significand & 0x4000000000000000ull); }
    static fp80 quiet(fp80 a) { return fp80{a.sign_exp, a.significand | 0xC000000000000000ull}; }
    static constexpr fp80 default_nan{0xFFFF, ~0ull};
};

template <>
struct format<fp128> {
    static constexpr int exp_max = 0x7FFF, frac_bits = 112;
    static fp128 make(int s, int e, unsigned __int128 f) {
        std::uint64_t hi = static_cast<std::uint64_t>(f >> 64) & 0xFFFFFFFFFFFFull;
        return fp128{(static_cast<std::uint64_t>(s) << 63) | (static_cast<std::uint64_t>(e) << 48) | hi,
                     static_cast<std::uint64_t>(f)};
    }
    static bool nan(fp128 a) { return ((a.high >> 48) & 0x7FFF) == 0x7FFF && ((a.high & 0xFFFFFFFFFFFFull) | a.low); }
    static bool snan(fp128 a) { return nan(a) && !(a.high & 0x800000000000ull); }
    static fp128 quiet(fp128 a) { return fp128{a.high | 0x800000000000ull, a.low}; }
    static constexpr fp128 default_nan{~0ull, ~0ull};
};

// The NaN choice: a quiet NaN in a wins, a signalling NaN in a gives way to
// any NaN in b; the result is quietened.
template <typename T>
T expected_nan(T a, T b) {
    using F = format<T>;
    if (F::nan(a)) return F::quiet((F::snan(a) && F::nan(b)) ? b : a);
    return F::quiet(b);
}

template <typename T>
unsigned __int128 frac_mask() {
    return (static_cast<unsigned __int128>(1) << format<T>::frac_bits) - 1;
}

template <typename T>
std::vector<T> boundary_values() {
    using F = format<T>;
    const unsigned __int128 all = frac_mask<T>();
    const unsigned __int128 top = static_cast<unsigned __int128>(1) << (F::frac_bits - 1);
    std::vector<T> v;
    const int bias = F::exp_max / 2;
    for (int s = 0; s < 2; ++s) {
        v.push_back(F::make(s, 0, 0));    // zero
        v.push_back(F::make(s, 0, 1));    // smallest subnormal
        v.push_back(F::make(s, 0, all));  // largest subnormal
        v.push_back(F::make(s, 0, top));  // half the smallest normal
        v.push_back(F::make(s, 1, 0));    // smallest normal
        v.push_back(F::make(s, 1, 1));
        v.push_back(F::make(s, F::exp_max - 1, all));  // largest finite
        v.push_back(F::make(s, F::exp_max - 1, 0));
        v.push_back(F::make(s, F::exp_max, 0));               // infinity
        v.push_back(F::make(s, F::exp_max, top));             // quiet NaN
        v.push_back(F::make(s, F::exp_max, top | 0x5A5));     // quiet NaN with payload
        v.push_back(F::make(s, F::exp_max, 1));               // signalling NaN
        v.push_back(F::make(s, F::exp_max, (top >> 1) | 3));  // signalling NaN with payload
        v.push_back(F::make(s, bias, 0));                     // 1
        v.push_back(F::make(s, bias, 1));                     // 1 + ulp
        v.push_back(F::make(s, bias, top));                   // 1.5
        v.push_back(F::make(s, bias - 1, all));               // 1 - ulp/2
        v.push_back(F::make(s, bias + 1, 0));                 // 2
        v.push_back(F::make(s, bias + 1, top >> 1));          // 2.5
        v.push_back(F::make(s, bias - 1, 0));                 // 0.5
        v.push_back(F::make(s, bias + F::frac_bits, 0));      // first value without fraction bits
        v.push_back(F::make(s, bias + F::frac_bits - 1, all));
        v.push_back(F::make(s, bias + 30, all));  // near the integer limits
        v.push_back(F::make(s, bias + 31, 0));
        v.push_back(F::make(s, bias + 31, 1));
        v.push_back(F::make(s, bias + 62, all));
        v.push_back(F::make(s, bias + 63, 0));
        v.push_back(F::make(s, bias + 63, 1));
        v.push_back(F::make(s, F::exp_max / 2 + F::exp_max / 4, all));
        v.push_back(F::make(s, F::exp_max / 4, all));
    }
    return v;
}

template <typename T>
struct generator {
    using F = format<T>;
    rng_t rng;
    std::vector<T> edges = boundary_values<T>();

    explicit generator(std::uint64_t seed) : rng(seed) {}

    unsigned __int128 random_frac() {
        unsigned __int128 f = (static_cast<unsigned __int128>(rng()) << 64) | rng();
        return f & frac_mask<T>();
    }
    // Few set bits, mostly at the top: exact results and exact ties.
    unsigned __int128 sparse_frac() {
        unsigned __int128 f = 0;
        int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) {
            int bit = F::frac_bits - 1 - static_cast<int>(rng() % (rng() % 2 ? 8 : F::frac_bits));
            f |= static_cast<unsigned __int128>(1) << bit;
        }
        if (rng() % 4 == 0) f |= frac_mask<T>() >> (rng() % F::frac_bits);  // runs of ones
        return f;
    }

    // One operand; near (when given) is an exponent to stay close to.
    T operator()(int near = -1) {
        int kind = static_cast<int>(rng() % 16);
        int s = static_cast<int>(rng() & 1);
        if (kind == 0) return edges[rng() % edges.size()];
        int e;
        if (kind < 3)
            e = 0;  // subnormal / zero
        else if (kind < 4)
            e = static_cast<int>(rng() % 2) ? F::exp_max - 1 - static_cast<int>(rng() % 3)
                                            : 1 + static_cast<int>(rng() % 3);
        else if (near >= 0 && kind < 11) {
            int spread = F::frac_bits + 4;
            e = near + static_cast<int>(rng() % (2 * spread + 1)) - spread;
            if (e < 1) e = 1;
            if (e > F::exp_max - 1) e = F::exp_max - 1;
        } else {
            int bias = F::exp_max / 2;
            int spread = kind < 13 ? F::frac_bits + 8 : F::exp_max / 2;
            e = bias + static_cast<int>(rng() % (2 * spread + 1)) - spread;
            if (e < 1) e = 1;
            if (e > F::exp_max - 1) e = F::exp_max - 1;
        }
        unsigned __int128 f = (rng() % 2) ? random_frac() : sparse_frac();
        return F::make(s, e, f);
    }
};

template <typename T>
int exponent_of(T a);
template <>
inline int exponent_of(fp32 a) {
    return (a >> 23) & 0xFF;
}
template <>
inline int exponent_of(fp64 a) {
    return (a >> 52) & 0x7FF;
}
template <>
inline int exponent_of(fp80 a) {
    return a.sign_exp & 0x7FFF;
}
template <>
inline int exponent_of(fp128 a) {
    return (a.high >> 48) & 0x7FFF;
}
