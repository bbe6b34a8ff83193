// POSIX implementation of the host file layer. Paths are UTF-8 already,
// so opening is fopen within the same length limits a wide-character
// conversion would impose.
#include "board/loader/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

namespace {

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

}  // namespace

bool file_write_replace(const char* path, const void* data, std::size_t size) {
    if (!path || !*path) return false;
    const std::size_t length = std::strlen(path);
    if (length >= 4096 - 40) return false;
    // A new name each time, created exclusively and never through a link:
    // whatever already lies at a name (a FIFO, a link, a folder, a file
    // left by a crash) only moves the save on to the next one.
    static unsigned counter;
    char temp[4096];
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::snprintf(temp, sizeof temp, "%s.%ld.%u.tmp", path, long(getpid()), counter++);
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = write_all(fd, static_cast<const std::uint8_t*>(data), size);
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(temp, path) != 0) {
        unlink(temp);
        return false;
    }
    // The new file is in place from here on, so the answer is yes. The rename
    // lasts through a power cut only once its folder is on storage too; that
    // is done where the file system can.
    char folder[4096];
    std::memcpy(folder, path, length + 1);
    char* slash = std::strrchr(folder, '/');
    if (!slash)
        std::strcpy(folder, ".");
    else if (slash == folder)
        folder[1] = 0;
    else
        *slash = 0;
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
