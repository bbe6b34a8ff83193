// POSIX side of the host file layer.
#include "host/files.h"
#include "host/files_side.h"
#include "host/paths.h"
#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

namespace zkhost {

namespace {

using side::usable;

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

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A new file, locked by its writer until it is in place: a sweep removes
// only what no writer holds, since a process id in its name says nothing in
// another PID namespace. A sweep may have removed the name between the
// create and the lock: then -1 with errno ESTALE, to start over.
int create_held(const std::string& name) {
    const int fd = create_exclusive(name);
    if (fd < 0) return fd;
    int r;
    do r = flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    struct stat mine {
    }, there{};
    if (fstat(fd, &mine) == 0 && lstat(name.c_str(), &there) == 0 && same_file(mine, there)) return fd;
    close(fd);
    errno = ESTALE;
    return -1;
}

// A file at the given name is what an interrupted write left; removing it
// (a link, never what it points to) makes room. Only another writer racing
// for the same name makes this fail.
int create_named(const std::string& temp) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        unlink(temp.c_str());
        const int fd = create_held(temp);
        if (fd >= 0 || (errno != EEXIST && errno != ESTALE)) return fd;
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
        temp = side::temp_name(path, start, limit, process_id(), counter++);
        const int fd = create_held(temp);
        if (fd >= 0 || (errno != EEXIST && errno != ESTALE)) return fd;
    }
    return -1;
}

// The file a chain of symbolic links leads to (the path itself when it is
// none); empty, with errno ELOOP, for links that never end.
std::string through_links(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char to[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), to, sizeof to);
        if (n <= 0 || std::size_t(n) >= sizeof to) return at;
        const std::string next(to, std::size_t(n));
        at = next[0] == '/' ? next : folder_of(at) + "/" + next;
    }
    errno = ELOOP;
    return {};
}

// Writes and flushes a new file, left open (and so held) for its caller to
// close once it is in place; the first failure's errno, or 0.
int fill(int fd, const void* data, std::size_t size) {
    if (!write_all(fd, static_cast<const std::uint8_t*>(data), size)) return errno ? errno : EIO;
    return fsync(fd) != 0 ? errno : 0;
}

void sync_folder(const std::string& path) {
    const int dir = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Only a regular file is replaced, or a free name in a folder that exists;
// `link_ok` also lets a link at the name itself be replaced.
bool replaceable(const std::string& path, bool link_ok) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;  // the new file's create tells a missing folder
    if (S_ISREG(st.st_mode) || (link_ok && S_ISLNK(st.st_mode))) return true;
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return false;
}

// Removes the file at `name` in `dir` only when no writer holds it: its lock
// taken, and the name still that file (not one put there meanwhile).
bool remove_unheld(int dir, const std::string& name) {
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held {
    }, there{};
    const bool ours = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
                      fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, there);
    const bool removed = ours && unlinkat(dir, name.c_str(), 0) == 0;
    close(fd);
    return removed;
}

// The stale temporaries in the open folder `dir` of the names `ours` takes.
int sweep(int dir, const std::function<bool(const std::string&)>& ours, bool old_names) {
    DIR* d = fdopendir(dir);
    if (!d) {
        close(dir);
        return 0;
    }
    rewinddir(d);  // the descriptor may have been read through before
    const long me = process_id();
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat st {};
        if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        long pid = 0;
        std::size_t target = 0;
        bool stale = false;
        if (side::unique_temp_name(name, pid, target)) {
            stale = ours(name.substr(0, target)) && pid != me && !process_alive(pid);
        } else if (old_names && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
            stale = ours(name.substr(0, name.size() - 4)) && now - st.st_mtime > 600;
        }
        if (stale && remove_unheld(dirfd(d), name)) ++removed;
    }
    closedir(d);
    return removed;
}

}  // namespace

bool replace_file(const std::string& path, const void* data, std::size_t size, const std::string& temp,
                  AtLink at_link) {
    if (!usable(path) || path.back() == '/' || (!temp.empty() && !usable(temp))) {
        errno = EINVAL;
        return false;
    }
    // Through a link the new file goes beside the file it leads to, where
    // the rename can replace it; a fixed name beside the link would not do.
    const std::string target = at_link == AtLink::follow ? through_links(path) : path;
    if (target.empty() || !replaceable(target, at_link == AtLink::replace)) return false;
    std::string name = target == path ? temp : std::string();
    const int fd = name.empty() ? create_unique(target, name) : create_named(name);
    if (fd < 0) return false;
    int error = fill(fd, data, size);
    if (!error && std::rename(name.c_str(), target.c_str()) != 0) error = errno;
    if (error) unlink(name.c_str());
    close(fd);
    if (error) {
        errno = error;
        return false;
    }
    // The new file is in place from here on, so the answer is yes. The rename
    // lasts through a power cut only once its folder is on storage too.
    sync_folder(target);
    return true;
}

std::string error_text(int error) {
    if (error == ENODEV) return "not a regular file, nor a link to one; left as it is";
    return std::strerror(error ? error : EIO);
}

namespace side {

int keep_aside_check(const std::string& path) {
    struct stat st {};
    if (!usable(path)) return EINVAL;
    if (lstat(path.c_str(), &st) != 0) return errno;
    return S_ISLNK(st.st_mode) ? ELOOP : 0;
}

int move_if_free(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        sync_folder(to);
        return 0;
    }
    int error = errno;
    // Where the file system cannot rename without replacing, a hard link
    // takes the name only when it is free.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        if (link(from.c_str(), to.c_str()) == 0) {
            unlink(from.c_str());
            sync_folder(to);
            return 0;
        }
        error = errno;
    }
    return error;
}

}  // namespace side

std::string create_new_file(const std::function<std::string(int)>& name, int most, const void* data, std::size_t size) {
    const std::string first = most >= 1 ? name(1) : std::string();
    if (!usable(first) || first.back() == '/') {
        errno = EINVAL;
        return {};
    }
    std::string temp;
    const int fd = create_unique(first, temp);
    if (fd < 0) return {};
    if (const int error = fill(fd, data, size)) {
        unlink(temp.c_str());
        close(fd);
        errno = error;
        return {};
    }
    // A hard link takes a name only when it is free, and shows the file
    // whole; where hard links are not to be had, a rename that never
    // replaces, and last a plain exclusive create of the name itself.
    int error = EEXIST;
    std::string taken;
    for (int n = 1; n <= most && error == EEXIST; ++n) {
        const std::string path = n == 1 ? first : name(n);
        if (!usable(path)) {
            error = EINVAL;
            break;
        }
        if (link(temp.c_str(), path.c_str()) == 0) {
            error = 0;
            taken = path;
            break;
        }
        error = errno;
        if (error == EEXIST) continue;
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            close(fd);
            sync_folder(path);
            return path;
        }
        error = errno;
        if (error != EINVAL && error != ENOSYS && error != ENOTSUP) break;
        const int direct = create_exclusive(path);
        error = direct < 0 ? errno : fill(direct, data, size);
        if (direct >= 0 && close(direct) != 0 && !error) error = errno;
        if (direct >= 0 && error) unlink(path.c_str());
        if (!error) taken = path;
    }
    unlink(temp.c_str());
    close(fd);
    if (error) {
        errno = error;
        return {};
    }
    sync_folder(taken);
    return taken;
}

int remove_stale_temporaries(const std::string& folder, const std::function<bool(const std::string&)>& ours,
                             bool old_names) {
    if (!usable(folder) || !ours) return 0;
    // A folder that is a link leads to the user's own: never swept.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return 0;
    std::vector<std::string> links;
    int removed = 0;
    if (DIR* d = fdopendir(dup(dir))) {
        while (const dirent* e = readdir(d)) {
            struct stat st {};
            if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) && ours(e->d_name))
                links.push_back(e->d_name);
        }
        closedir(d);
    }
    removed += sweep(dir, ours, old_names);
    // A replace through a link of ours left its new file beside the end.
    for (const std::string& link : links) {
        const std::string end = through_links(folder + "/" + link);
        if (end.empty()) continue;
        const std::string end_name = end.substr(end.rfind('/') + 1);
        const int beside = open(folder_of(end).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (beside >= 0)
            removed += sweep(
                beside, [&end_name](const std::string& n) { return n == end_name; }, false);
    }
    return removed;
}

int lock_file(const std::string& path, bool& held_elsewhere) {
    held_elsewhere = false;
    if (!usable(path)) return -1;
    // Never through a link, nor on a FIFO or a device, which would hold
    // the lock without another instance ever seeing it.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | flags, 0666);
    // The lock needs no write: a file this account may only read (one that
    // a start as root made) is locked all the same.
    if (fd < 0 && errno == EACCES) {
        fd = open(path.c_str(), O_RDONLY | flags);
        if (fd < 0 && errno == ENOENT) errno = EACCES;
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENODEV;
        return -1;
    }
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

int open_regular(const std::string& path) {
    if (!usable(path)) {
        errno = ENOENT;
        return -1;
    }
    // Non-blocking, so that a FIFO (even one swapped in after any earlier
    // look at the path) cannot hold the open; the descriptor itself is then
    // checked, which no later swap of the path can change.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENODEV;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

long read_some(int fd, void* data, std::size_t size) {
    ssize_t n;
    do n = read(fd, data, size);
    while (n < 0 && errno == EINTR);
    return long(n);
}

std::int64_t file_size(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

void close_file(int fd) {
    if (fd >= 0) close(fd);
}

std::FILE* fopen_regular(const std::string& path) {
    const int fd = open_regular(path);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

std::FILE* fopen_utf8(const std::string& path, const char* mode) {
    if (!usable(path)) {
        errno = ENOENT;
        return nullptr;
    }
    return std::fopen(path.c_str(), mode);
}

std::FILE* reopen_utf8(const std::string& path, const char* mode, std::FILE* stream) {
    if (!usable(path)) {
        errno = ENOENT;
        return nullptr;
    }
    return std::freopen(path.c_str(), mode, stream);
}

std::int64_t size_at(const std::string& path) {
    struct stat st {};
    return usable(path) && stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_size) : -1;
}

namespace {
Kind kind_of(const struct stat& st) {
    return S_ISREG(st.st_mode) ? Kind::file : S_ISDIR(st.st_mode) ? Kind::folder : Kind::other;
}
}  // namespace

Kind kind_at(const std::string& path) {
    struct stat st {};
    return usable(path) && stat(path.c_str(), &st) == 0 ? kind_of(st) : Kind::none;
}

bool exists_at(const std::string& path) {
    struct stat st {};
    return usable(path) && lstat(path.c_str(), &st) == 0;
}

bool make_folders(const std::string& path) {
    if (!usable(path)) {
        errno = ENOENT;
        return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::string parent = folder_of(trimmed);
    if (parent != trimmed && parent != "." && !make_folders(parent)) return false;
    if (mkdir(trimmed.c_str(), 0777) == 0) return true;
    const int error = errno;
    // Made meanwhile by another process, or something else took the name.
    if (error == EEXIST && stat(trimmed.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    errno = error;
    return false;
}

bool list_folder(const std::string& path, std::vector<FolderEntry>& out) {
    out.clear();
    if (!usable(path)) {
        errno = ENOENT;
        return false;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        entry.name = name;
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, 0) == 0) {
            entry.kind = kind_of(st);
            if (entry.kind == Kind::file) entry.size = std::int64_t(st.st_size);
        }
        out.push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

bool remove_file(const std::string& path) {
    if (!usable(path)) {
        errno = ENOENT;
        return false;
    }
    return unlink(path.c_str()) == 0;
}

std::string resolved_path(const std::string& path) {
    if (!usable(path)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string text = real;
    std::free(real);
    if (path.back() == '/' && text.back() != '/') text += '/';
    return text;
}

bool is_link(const std::string& path) {
    struct stat st {};
    return usable(path) && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool append_to_file(const std::string& path, const void* data, std::size_t size) {
    if (!usable(path)) {
        errno = ENOENT;
        return false;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENODEV;
        return false;
    }
    const bool ok = write_all(fd, static_cast<const std::uint8_t*>(data), size);
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

std::filesystem::path to_path(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string path_text(const std::filesystem::path& path) { return path.string(); }
bool is_separator(char c) { return c == '/'; }

namespace {
std::filesystem::path place_form(const std::string& path) {
    std::filesystem::path p = to_path(path).lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}
}  // namespace

bool same_place(const std::string& a, const std::string& b) { return a == b || place_form(a) == place_form(b); }

std::vector<DataRoot> data_roots(const std::string& account_home) {
    const auto absolute = [](const std::string& v) { return !v.empty() && v[0] == '/' ? v : std::string(); };
    std::vector<DataRoot> roots;
    const auto share_of = [](const std::string& home) { return path_text(to_path(home) / ".local/share"); };
    std::string share = absolute(env_or("XDG_DATA_HOME"));
    if (share.empty() && !absolute(env_or("HOME")).empty()) share = share_of(env_or("HOME"));
    if (!share.empty()) roots.push_back({share, false});
    if (const std::string home = absolute(account_home); !home.empty()) roots.push_back({share_of(home), true});
    return roots;
}

std::vector<std::string> drive_roots() { return {}; }

std::string account_home() {
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string private_temp_folder(const std::string& prefix, bool create) {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec || !temp.is_absolute()) return "";
    // Another account may have put a link or a folder of its own at the
    // name first: only a real folder of this user, closed to others, is ours.
    const std::string folder = (temp / (prefix + "-" + std::to_string(getuid()))).string();
    if (create) mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 07777) != 0700)
        return "";
    return folder;
}

bool private_subfolder(const std::string& path, bool create) {
    if (create) mkdir(path.c_str(), 0700);
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zkhost
