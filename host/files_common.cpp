// The host file layer's parts that are the same on every system: reading a
// file within a cap, sizes as text, the temporaries' names, the busy retry,
// a path made absolute.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "host/clock.h"
#include "host/files.h"
#include "host/files_side.h"
#include "host/paths.h"

namespace zkhost {

std::string absolute_path(const std::string& path) {
    if (path.empty() || to_path(path).is_absolute()) return path;
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(to_path(path), ec);
    return ec ? path : path_text(whole.lexically_normal());
}

std::function<bool(int tries)> busy_retry = [](int tries) {
    if (tries >= 20) return false;
    sleep_seconds(0.05);
    return true;
};

namespace side {

std::string temp_name(const std::string& path, std::size_t start, std::size_t limit, long pid, unsigned n) {
    const std::string tail = "." + std::to_string(pid) + "." + std::to_string(n) + ".tmp";
    // The target's name gives way to the tail, so that the new name fits
    // the folder even when the target's name is as long as it can be.
    std::size_t keep = std::min(path.size() - start, limit > tail.size() ? limit - tail.size() : 0);
    while (keep > 0 && keep < path.size() - start && (static_cast<unsigned char>(path[start + keep]) & 0xC0) == 0x80)
        --keep;
    return path.substr(0, start + keep) + tail;
}

bool unique_temp_name(const std::string& name, long& pid, std::size_t& target) {
    static const std::string tail = ".tmp";
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    std::size_t end = name.size() - tail.size();
    long numbers[2] = {0, 0};
    for (long& number : numbers) {
        std::size_t start = end;
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
        if (start == end || end - start > 9 || start == 0 || name[start - 1] != '.') return false;
        number = std::strtol(name.c_str() + start, nullptr, 10);
        end = start - 1;
    }
    pid = numbers[1];
    target = end;
    return end > 0 && pid > 0;
}

}  // namespace side

std::string keep_aside(const std::string& path, std::string& why) {
    int error = side::keep_aside_check(path);
    if (error == ELOOP) {
        why = "it is a link, left as it is";
        return {};
    }
    for (int n = 1; n <= 9999 && !error; ++n) {
        const std::string name = n == 1 ? path + ".bad" : path + "-" + std::to_string(n) + ".bad";
        error = side::move_if_free(path, name);
        if (!error) return name;
        if (error == EEXIST) error = 0;
    }
    why = error ? error_text(error) : "no free name to keep it under";
    return {};
}

std::int64_t file_size(std::FILE* stream) { return stream ? file_size(fileno(stream)) : -1; }

ReadResult read_file_within(const std::string& path, std::vector<std::uint8_t>& out, std::size_t cap) {
    ReadResult r;
    const int fd = open_regular(path);
    if (fd < 0) {
        r.error = errno;
        r.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing
                   : errno == ENODEV                   ? ReadStatus::not_regular
                                                       : ReadStatus::unreadable;
        return r;
    }
    r.size = std::uint64_t(std::max<std::int64_t>(file_size(fd), 0));
    r.status = r.size > cap ? ReadStatus::too_large : ReadStatus::ok;
    std::vector<std::uint8_t> bytes;
    try {
        if (r.ok()) bytes.resize(std::size_t(r.size));
        // Read to the size, then a small probe tells whether the file grew
        // since (its bytes join only then), so the buffer is never copied
        // just to find its end.
        std::size_t got = 0;
        std::uint8_t probe[4096];
        while (r.ok()) {
            const bool at_size = got == bytes.size();
            const long n =
                at_size ? read_some(fd, probe, sizeof probe) : read_some(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0) {
                r.error = errno;
                r.status = ReadStatus::unreadable;
            }
            if (n <= 0) break;
            if (at_size) bytes.insert(bytes.end(), probe, probe + n);
            got += std::size_t(n);
            if (got > cap) {
                r.size = got;
                r.status = ReadStatus::too_large;
            }
        }
        bytes.resize(got);
    } catch (const std::bad_alloc&) {
        r.status = ReadStatus::no_memory;
    } catch (const std::length_error&) {
        r.status = ReadStatus::no_memory;
    }
    close_file(fd);
    if (r.ok()) {
        r.size = bytes.size();
        out.swap(bytes);
    }
    return r;
}

bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& out, std::size_t cap) {
    return read_file_within(path, out, cap).ok();
}

bool create_new_file(const std::string& path, const void* data, std::size_t size) {
    return !create_new_file([&path](int) { return path; }, 1, data, size).empty();
}

std::string size_text(std::uint64_t bytes) {
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu byte%s", static_cast<unsigned long long>(bytes), bytes == 1 ? "" : "s");
        return text;
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double v = double(bytes) / 1024;
    int u = 0;
    while (v >= 1024 && u < 3) v /= 1024, ++u;
    // Units of one digit keep a decimal; 1023.96 KB is not "1024 KB" but 1.0 MB.
    if (v < 9.95)
        std::snprintf(text, sizeof text, "%.1f %s", v, units[u]);
    else if (v < 1023.5 || u == 3)
        std::snprintf(text, sizeof text, "%.0f %s", v, units[u]);
    else
        std::snprintf(text, sizeof text, "1.0 %s", units[u + 1]);
    return text;
}

}  // namespace zkhost
