// The snapshot cursor: one serializer for both directions, shared by every
// device's fields in the machine snapshot (private to board/).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "board/board.h"

// The digest of a snapshot's numbers (digest mode, below): a single number
// takes one step of a 64-bit hash; an array's bytes go into sixteen
// interleaved lanes of 32-bit words, mixed by additions and shifts alone so
// that the compiler keeps them in vector registers, and folded into the
// hash once at the end. Every step changes its lane or the hash for any
// other input.
struct StateDigest {
    static constexpr int lanes = 16;
    std::uint64_t h = 0xCBF29CE484222325ull;
    std::uint32_t lane[lanes] = {};

    void number(std::uint64_t v) {
        h = (h ^ v) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    void chunk(const std::uint8_t* p) {
        std::uint32_t v[lanes];
        std::memcpy(v, p, sizeof v);
        for (int j = 0; j < lanes; ++j) {
            std::uint32_t x = lane[j] + v[j];
            x ^= x << 7;
            lane[j] = x ^ (x >> 9);
        }
    }
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        std::size_t k = 0;
        for (; k + sizeof lane <= n; k += sizeof lane) chunk(p + k);
        if (k < n) {
            std::uint8_t last[sizeof lane] = {};
            std::memcpy(last, p + k, n - k);
            chunk(last);
        }
        number(n);
    }
    std::uint64_t value() const {
        StateDigest d = *this;
        for (std::uint32_t x : lane) d.number(x);
        return d.h;
    }
};

// One cursor for both directions. Writing grows the buffer; reading past
// the capacity, or a failed allocation, sets the error flag, after which
// every field is skipped.
struct StateStream {
    static constexpr std::size_t initial_capacity = 1048576;

    std::uint8_t* buffer = nullptr;
    std::size_t position = 0;
    std::size_t capacity = 0;
    bool loading = false;
    bool error = false;
    // Restored values are checked as they are read; the rollback to the
    // backup, which the running machine wrote, skips the checks.
    bool checking = false;
    // When set, a written field is noted with its name and byte range, so
    // that a check can say which field two snapshots first differ in. A
    // field without a name is called by its section and its index there.
    std::vector<BoardSnapshotField>* fields = nullptr;
    const char* section = "";
    int section_index = 0;
    // When set, nothing is written: every number goes into this digest
    // instead, memories are passed over, and the fields `skip` names are
    // left out (their section and name, the name null for an unnamed one),
    // and so are the scratch fields unless `digest_scratch`.
    StateDigest* digest = nullptr;
    bool (*skip)(const char* section, const char* name) = nullptr;
    bool digest_scratch = true;
    // Set while a scratch field is written (`scratch`).
    bool in_scratch = false;

    void begin(const char* name) {
        section = name;
        section_index = 0;
    }

    void note(const char* name, std::size_t n, std::size_t element) {
        if (!fields || loading || error) return;
        std::string full = section;
        if (name) {
            if (!full.empty()) full += ' ';
            full += name;
        } else {
            full += " field " + std::to_string(section_index);
        }
        fields->push_back({std::move(full), position, n, element, in_scratch});
        ++section_index;
    }

    void check(bool ok) {
        if (loading && checking && !error && !ok) error = true;
    }

    bool room(std::size_t n) {
        if (error) return false;
        if (position + n <= capacity) return true;
        if (loading) {
            error = true;
            return false;
        }
        std::size_t c = capacity ? capacity : initial_capacity;
        while (c < position + n) c *= 2;
        void* p = std::realloc(buffer, c);
        if (!p) {
            error = true;
            return false;
        }
        buffer = static_cast<std::uint8_t*>(p);
        capacity = c;
        return true;
    }

    // Whether the field goes into the digest, in digest mode.
    bool digested(const char* name) const { return (digest_scratch || !in_scratch) && (!skip || !skip(section, name)); }

    void bytes(void* data, std::size_t n, const char* name = nullptr) {
        if (digest) return;
        if (!room(n)) return;
        note(name, n, 0);
        if (loading)
            std::memcpy(data, buffer + position, n);
        else
            std::memcpy(buffer + position, data, n);
        position += n;
    }

    template <class T>
    void number(T& v, const char* name = nullptr) {
        if (digest) {
            if (digested(name)) digest->number(std::uint64_t(std::make_unsigned_t<T>(v)));
            return;
        }
        if (!room(sizeof(T))) return;
        note(name, sizeof(T), sizeof(T));
        put(v);
    }

    // A number's bytes at the cursor, least significant first (room made).
    template <class T>
    void put(T& v) {
        static_assert(std::is_integral_v<T>);
        constexpr std::size_t n = sizeof(T);
        using U = std::make_unsigned_t<T>;
        if (loading) {
            U u = 0;
            for (std::size_t i = 0; i < n; ++i) u = static_cast<U>(u | (U(buffer[position + i]) << (8 * i)));
            v = static_cast<T>(u);
        } else {
            U u = static_cast<U>(v);
            for (std::size_t i = 0; i < n; ++i) buffer[position + i] = static_cast<std::uint8_t>(u >> (8 * i));
        }
        position += n;
    }

    // A number that only the interpreter's own loop leaves behind (noted as
    // scratch in the field list): checks that compare a translated run with
    // an interpreted one pass it over.
    template <class T>
    void scratch(T& v, const char* name) {
        in_scratch = true;
        number(v, name);
        in_scratch = false;
    }

    // A value kept in a wider or differently typed variable, stored as N bytes.
    template <class Stored, class T>
    void as(T& v, const char* name = nullptr) {
        Stored s = static_cast<Stored>(v);
        number(s, name);
        if (loading && !error) v = static_cast<T>(s);
    }

    void real(double& v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        number(u);
        if (loading && !error) std::memcpy(&v, &u, 8);
    }
    void real(float& v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        number(u);
        if (loading && !error) std::memcpy(&v, &u, 4);
    }

    template <class T, std::size_t N>
    void words(T (&w)[N], const char* name = nullptr) {
        if (digest) {
            if (digested(name)) digest->bytes(w, sizeof w);
            return;
        }
        // Noted once, as an array.
        if (fields && !loading && room(sizeof w)) note(name, sizeof w, sizeof(T));
        for (auto& x : w) {
            if (!room(sizeof x)) return;
            put(x);
        }
    }
};
