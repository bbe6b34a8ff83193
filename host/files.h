// The host file layer: the one way the board, the frontend and the
// translator replace a file and read one whole.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zkhost {

// What a replace does with a symbolic link at `path`: `follow` writes
// through it to the file it leads to (in that file's own folder; the link
// stays), but only when that is a regular file or a free name in a folder
// that exists, for the files a user may have placed elsewhere on purpose;
// `replace` puts the new file in place of the link, for the program's own
// files.
enum class AtLink { follow, replace };

// Replaces the file at `path` with `size` bytes, so that the path holds the
// old file or the new one whatever happens meanwhile. The bytes go to a new
// file beside it, created exclusively and never through a link, flushed to
// storage and renamed over `path`; the folder is then flushed where the
// file system can. Only a regular file is ever replaced: anything else is
// left as it is (errno EISDIR for a folder, ENODEV for a FIFO, a device or
// a socket). `temp` names that new file (in the same folder); a stale file
// left at that name is removed first. Empty, a name of this process's own
// is taken (its id and a counter), short enough for the folder's name limit
// however long the target's name is. False when the new file could not be
// put in place: the old file is then kept, the new one removed, and errno
// tells why.
bool replace_file(const std::string& path, const void* data, std::size_t size, const std::string& temp = {},
                  AtLink at_link = AtLink::follow);

// The system's words for a failed replace or read; ENODEV, which the
// system would call "No such device", is said as what it means here.
std::string error_text(int error);

// Moves the unusable file at `path` out of the way, to `path`.bad or, when
// that is taken, the first free of `path`-2.bad, -3.bad ..., never replacing
// any (an earlier one may hold what the user cares for). A link is left as
// it is: the user made it, and what it leads to is theirs. The name taken,
// or empty with the reason in `why`.
std::string keep_aside(const std::string& path, std::string& why);

// Takes an advisory lock on the file at `path` (created when missing) for
// as long as the returned descriptor stays open; the system drops it when
// the process ends, however it ends, so no lock outlives its holder. A file
// there that this account may read but not write is locked read-only. -1
// when not taken; `held_elsewhere` then tells whether another holder has it
// (errno ENODEV when the name holds no regular file, ELOOP when it is a link).
int lock_file(const std::string& path, bool& held_elsewhere);
void unlock_file(int fd);

// Opens the file at `path` for reading when it is a regular file, following
// links, without ever waiting on a FIFO or a device; -1 otherwise (errno
// says why, ENODEV for something that is not a regular file).
int open_regular(const std::string& path);

// Opened with open_regular or lock_file, a descriptor is read, sized and
// closed through these on every system. read_some gives the count read, 0
// at the end, -1 with errno on a failure (never for an interruption).
long read_some(int fd, void* data, std::size_t size);
std::int64_t file_size(int fd);  // -1 when unknown
void close_file(int fd);
// A read-only stdio stream of open_regular's file; null with errno.
std::FILE* fopen_regular(const std::string& path);

// A stdio stream of the file at the UTF-8 `path` (on Windows through the
// wide-character open), as std::fopen; reopen_utf8 as std::freopen.
std::FILE* fopen_utf8(const std::string& path, const char* mode);
std::FILE* reopen_utf8(const std::string& path, const char* mode, std::FILE* stream);

// The size of what is at `path`, following links; -1 when nothing is.
std::int64_t size_at(const std::string& path);
// What is at `path`, links followed.
enum class Kind { none, file, folder, other };
Kind kind_at(const std::string& path);
// Whether anything is at `path` itself (a link that leads nowhere counts).
bool exists_at(const std::string& path);
// Makes the folder at `path` and whatever folders above it are missing;
// true when a folder is there then. False with errno: ENOTDIR where a file
// stands at the path or in it.
bool make_folders(const std::string& path);
// One name of a folder listing: what it is (links followed) and, for a
// file, its size (-1 when unknown).
struct FolderEntry {
    std::string name;
    Kind kind = Kind::none;
    std::int64_t size = -1;
};
// The names in the folder at `path` but "." and "..", in no order; false
// with errno when it cannot be read.
bool list_folder(const std::string& path, std::vector<FolderEntry>& out);
// The size of the file a stream reads; -1 when unknown.
std::int64_t file_size(std::FILE* stream);

// Removes the file at `path` (a link itself, never what it leads to), never
// a folder; false with errno.
bool remove_file(const std::string& path);
// The absolute path of what is at `path` with every link resolved (on
// Windows in the one spelling its file system keeps), a trailing separator
// kept: the same for every spelling of one place. `path` itself when
// nothing is there.
std::string resolved_path(const std::string& path);
// Whether `path` itself is a symbolic link (on Windows any reparse point:
// a link or a junction).
bool is_link(const std::string& path);
// Adds the bytes at the end of the existing regular file at `path`, never
// through a link; false with errno.
bool append_to_file(const std::string& path, const void* data, std::size_t size);

// Asked before each new try when another program holds a file that a
// replace, a rename or an open needs (on Windows, where a virus scanner or
// an indexer does so for a moment; never on POSIX) with the count of tries
// so far: true after waiting a moment tries again. The default waits 50 ms
// up to 20 times; tests count the tries instead.
extern std::function<bool(int tries)> busy_retry;

// What reading a user's file found. `size` is the file's size whenever it
// is a regular file (also when it is over the cap).
enum class ReadStatus { ok, missing, not_regular, too_large, unreadable, no_memory };
struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::uint64_t size = 0;
    int error = 0;  // errno of a failed open or read
    bool ok() const { return status == ReadStatus::ok; }
    // Another program held the file past the waits (Windows): nothing is
    // known of its bytes, so it is no damage, and it is not written over.
    bool in_use() const { return status == ReadStatus::unreadable && error == EBUSY; }
};

// Reads the regular file at `path` whole into `out` when it holds at most
// `cap` bytes. The size is checked before anything is read or allocated, so
// a huge file costs nothing; an allocation that fails is a result, never an
// exception. `out` is unchanged unless the result is ok.
ReadResult read_file_within(const std::string& path, std::vector<std::uint8_t>& out, std::size_t cap);

// The same as a yes or no.
bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& out,
                       std::size_t cap = std::numeric_limits<std::size_t>::max());

// A file size for people: "64 bytes", "12 KB", "320 MB", "3.0 GB" (units of 1024).
std::string size_text(std::uint64_t bytes);

// Puts `size` bytes at `path` only when nothing is there yet, fully written
// or not at all. False with errno EEXIST when the name is taken.
bool create_new_file(const std::string& path, const void* data, std::size_t size);
// The same at the first free one of `name(1)`, `name(2)` ... `name(most)`
// (names in one folder), the bytes written once for all tries; the name
// taken, or empty with errno (EEXIST when all were taken).
std::string create_new_file(const std::function<std::string(int)>& name, int most, const void* data, std::size_t size);

// Removes, in `folder` only, the new files that a replace left behind when
// the process writing them ended first: "<name>.<pid>.<n>.tmp" for a name
// that `ours` takes, whose process no longer runs (never another running
// process's), and with `old_names` also the "<name>.tmp" of earlier
// versions once untouched for ten minutes. A writer holds its new file
// until it is in place (POSIX: an advisory lock; Windows: a handle without
// delete sharing), and a held file is never removed, since a process id
// says nothing of a writer in another PID namespace. A folder that is a link is not
// the program's and is left alone; a link of ours in it has what a replace
// through it left beside the file it leads to removed there. Gives the count
// removed.
int remove_stale_temporaries(const std::string& folder, const std::function<bool(const std::string&)>& ours,
                             bool old_names = false);

}  // namespace zkhost
