// The one place where the board runtime meets the host's file system.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens a file by UTF-8 path; none when the path or mode is too long for
// the platform's conversion limits (4096 and 16 units with the terminator).
std::FILE* fopen_utf8(const char* path, const char* mode);
// Opens an existing regular file for reading ("rb"); folders and other
// non-files give none.
std::FILE* fopen_regular(const char* path);
// Size of an open file, or -1.
std::int64_t file_size(std::FILE* f);
// Flushes an open file to stable storage; false on failure.
bool file_sync(std::FILE* f);
// Atomically replaces `to` with `from`; false on failure.
bool file_replace(const char* from, const char* to);
void file_remove(const char* path);
