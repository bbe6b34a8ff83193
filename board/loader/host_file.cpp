// POSIX implementation of the board's host files; opening a file to read
// and replacing one are the shared host file layer's. Paths are UTF-8
// already, so opening is fopen within the same length limits a
// wide-character conversion would impose.
#include "board/loader/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/files.h"

std::FILE* fopen_utf8(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    if (std::strlen(path) >= 4096 || std::strlen(mode) >= 16) return nullptr;
    return std::fopen(path, mode);
}

std::FILE* fopen_regular(const char* path) {
    if (!path || std::strlen(path) >= 4096) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    const int fd = zkhost::open_regular(path);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

std::int64_t file_size(std::FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return std::int64_t(st.st_size);
}

bool file_write_replace(const char* path, const void* data, std::size_t size) {
    if (!path) {
        errno = EINVAL;
        return false;
    }
    return zkhost::replace_file(path, data, size);
}
