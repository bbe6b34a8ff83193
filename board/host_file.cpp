// POSIX implementation of the host file layer. Paths are UTF-8 already,
// so opening is fopen within the same length limits a wide-character
// conversion would impose.
#include "board/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

std::FILE* fopen_utf8(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    if (std::strlen(path) >= 4096 || std::strlen(mode) >= 16) return nullptr;
    return std::fopen(path, mode);
}

std::FILE* fopen_regular(const char* path) {
    // Checked before opening too: opening a FIFO for reading would block.
    struct stat before;
    if (!path || stat(path, &before) != 0 || !S_ISREG(before.st_mode)) return nullptr;
    std::FILE* f = fopen_utf8(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

std::int64_t file_size(std::FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return std::int64_t(st.st_size);
}

bool file_sync(std::FILE* f) {
    return std::fflush(f) == 0 && fsync(fileno(f)) == 0;
}

bool file_replace(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

void file_remove(const char* path) { std::remove(path); }
