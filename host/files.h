// The host file layer: the one way the board, the frontend and the
// translator replace a file and read one whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zkhost {

// Replaces the file at `path` with `size` bytes, so that the path holds the
// old file or the new one whatever happens meanwhile. The bytes go to a new
// file beside it, created exclusively and never through a link, flushed to
// storage and renamed over `path`; the folder is then flushed where the
// file system can. `temp` names that new file (in the same folder); a stale
// file left at that name is removed first. Empty, a name new for each call
// is taken, short enough for the folder's name limit however long the
// target's name is. False when the new file could not be put in place: the
// old file is then kept, the new one removed, and errno tells why.
bool replace_file(const std::string& path, const void* data, std::size_t size, const std::string& temp = {});

// Takes an advisory lock on the file at `path` (created when missing) for
// as long as the returned descriptor stays open; the system drops it when
// the process ends, however it ends, so no lock outlives its holder. -1
// when not taken; `held_elsewhere` then tells whether another holder has it.
int lock_file(const std::string& path, bool& held_elsewhere);
void unlock_file(int fd);

// Reads the regular file at `path` whole into `out` when it holds at most
// `cap` bytes. False for a missing file, anything but a regular file (a
// FIFO cannot hold the open), a read error or more than `cap` bytes; `out`
// is then unchanged.
bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& out,
                       std::size_t cap = std::numeric_limits<std::size_t>::max());

}  // namespace zkhost
