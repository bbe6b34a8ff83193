// POSIX implementation of the host file layer.
#include "host/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace zkhost {

namespace {

// A name with a NUL in it would open a shorter name than the one asked for.
bool usable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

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

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int create_exclusive(const std::string& name) {
    int fd;
    do fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A file at the given name is what an interrupted write left; removing it
// (a link, never what it points to) makes room. Only another writer racing
// for the same name makes this fail.
int create_named(const std::string& temp) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        unlink(temp.c_str());
        const int fd = create_exclusive(temp);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Whatever already lies at a name (a FIFO, a link, a folder, a file left by
// a crash) only moves the write on to the next name.
int create_unique(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter;
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const long folder_limit = pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
    const std::size_t limit = folder_limit > 0 ? std::size_t(folder_limit) : NAME_MAX;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[48];
        const int n = std::snprintf(tail, sizeof tail, ".%ld.%u.tmp", long(getpid()), counter++);
        // The target's name gives way to the tail, so that the new name
        // fits the folder even when the target's name is as long as it can be.
        const std::size_t keep = std::min(path.size() - start, limit > std::size_t(n) ? limit - n : 0);
        temp.assign(path, 0, start + keep);
        temp += tail;
        const int fd = create_exclusive(temp);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool replace_file(const std::string& path, const void* data, std::size_t size, const std::string& temp) {
    if (!usable(path) || path.back() == '/' || (!temp.empty() && !usable(temp))) return false;
    std::string name = temp;
    const int fd = temp.empty() ? create_unique(path, name) : create_named(name);
    if (fd < 0) return false;
    // The first failure's errno is the one the caller reports.
    int error = 0;
    if (!write_all(fd, static_cast<const std::uint8_t*>(data), size)) error = errno ? errno : EIO;
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(name.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        unlink(name.c_str());
        errno = error;
        return false;
    }
    // The new file is in place from here on, so the answer is yes. The rename
    // lasts through a power cut only once its folder is on storage too.
    const int dir = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

int lock_file(const std::string& path, bool& held_elsewhere) {
    held_elsewhere = false;
    if (!usable(path)) return -1;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    int r;
    do r = flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        held_elsewhere = errno == EWOULDBLOCK;
        close(fd);
        return -1;
    }
    return fd;
}

void unlock_file(int fd) {
    if (fd >= 0) close(fd);
}

bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& out, std::size_t cap) {
    if (!usable(path)) return false;
    // Non-blocking, so that a FIFO cannot hold the open; the descriptor
    // itself is then checked, which no later swap of the path can change.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= cap;
    std::vector<std::uint8_t> bytes;
    try {
        if (ok) bytes.resize(std::size_t(st.st_size));
        // One byte past the cap tells a file that grew beyond it.
        const std::size_t most = cap == std::numeric_limits<std::size_t>::max() ? cap : cap + 1;
        std::size_t got = 0;
        while (ok) {
            if (got == bytes.size()) bytes.resize(std::min(most, bytes.size() + 65536));  // the file grew
            const ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                ok = r == 0;
                break;
            }
            got += std::size_t(r);
            ok = got <= cap;
        }
        bytes.resize(got);
    } catch (const std::bad_alloc&) {
        ok = false;
    } catch (const std::length_error&) {
        ok = false;
    }
    close(fd);
    if (ok) out.swap(bytes);
    return ok;
}

}  // namespace zkhost
