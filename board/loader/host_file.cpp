// POSIX implementation of the board's host files; replacing a file is the
// shared host file layer's. Paths are UTF-8 already, so opening is fopen
// within the same length limits a wide-character conversion would impose.
#include "board/loader/host_file.h"

#include <fcntl.h>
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
    if (!path || std::strlen(path) >= 4096) return nullptr;
    // Non-blocking, so that a FIFO (even one swapped in after any earlier
    // look at the path) cannot hold the open; the descriptor itself is
    // then checked, which no later swap can change.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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
