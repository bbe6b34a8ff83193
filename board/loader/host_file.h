// The one place where the board runtime meets the host's file system.
#pragma once

#include <cstddef>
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
// Replaces the file at `path` with `size` bytes: written to a new, uniquely
// named file in the same folder (a name that fits the folder's limit),
// flushed to storage and renamed over it, then the folder flushed where the
// file system can. False when the new file could not be put in place; the
// old file is then kept.
bool file_write_replace(const char* path, const void* data, std::size_t size);
