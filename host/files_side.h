// Private to host/: what the POSIX and Windows sides of the file layer share
// from files_common.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace zkhost::side {

// A name with a NUL in it would open a shorter name than the one asked for.
inline bool usable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

// "<path>.<pid>.<n>.tmp", the target's name cut (at a whole UTF-8
// character) so that the name after `start` fits within `limit` bytes.
std::string temp_name(const std::string& path, std::size_t start, std::size_t limit, long pid, unsigned n);

// ".<digits>.<digits>.tmp" at the end of a name: the pid in `pid`, the
// length of the name before it in `target`.
bool unique_temp_name(const std::string& name, long& pid, std::size_t& target);

// What keep_aside asks of each side: whether the name holds something that
// may be moved (0; ELOOP for a link, which is the user's; else the errno),
// and a move to `to` only while that name is free (0, EEXIST when taken,
// else the errno), lasting once it is said.
int keep_aside_check(const std::string& path);
int move_if_free(const std::string& from, const std::string& to);

}  // namespace zkhost::side
