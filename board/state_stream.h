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
        fields->push_back({std::move(full), position, n, element});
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

    void bytes(void* data, std::size_t n, const char* name = nullptr) {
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
        // Noted once, as an array.
        if (fields && !loading && room(sizeof w)) note(name, sizeof w, sizeof(T));
        for (auto& x : w) {
            if (!room(sizeof x)) return;
            put(x);
        }
    }
};
