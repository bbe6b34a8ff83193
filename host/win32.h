// Private to host/: what the Windows sides share, UTF-8 and UTF-16 text,
// the long form of a path and the errno of a system error code.
#pragma once

#include <string>

namespace zkhost::win32 {

// UTF-8 to UTF-16; false (errno EILSEQ) for bytes that are not UTF-8, so
// that such a name fails cleanly instead of opening another file.
bool widen(const std::string& utf8, std::wstring& out);
// UTF-8 to UTF-16 with U+FFFD in place of what does not decode: a user's
// bytes always make a name, one no real file of those bytes can have.
std::wstring widen_replacing(const std::string& utf8);
std::string narrow(const wchar_t* text, std::size_t length);
inline std::string narrow(const std::wstring& text) { return narrow(text.c_str(), text.size()); }

// The wide path a file call takes: a long one in the \\?\ form, made
// absolute and free of "." and ".." first, as that form wants. False with
// errno set when the name cannot be a path.
bool file_path(const std::string& utf8, std::wstring& out);

// The errno a caller tests for the system's error code; the last error when
// none is given.
int errno_of(unsigned long code);
int last_errno();
// The errno of a call on `path` that failed with `code`: ENOTDIR, as POSIX
// says, where the system says a path is missing because a part of it is a
// file.
int path_errno(unsigned long code, const std::wstring& path);

}  // namespace zkhost::win32
