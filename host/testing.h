// What the tests need of the system beyond the program's host layer: special
// files, permission bits, limits, and the answers that say which of these
// rules this system has, so a test of one is left out where none exists.
// For tests only (zk_host_testing).
#pragma once

#include <cstdint>
#include <string>

namespace zkhost::test {

// True on Windows, where the program follows that system's rules (data in
// %APPDATA%, reserved device names, share modes) instead of POSIX ones.
bool windows();

// A new empty folder in the system's temporary folder, its name starting
// with `prefix`; "" when none could be made.
std::string make_temp_folder(const std::string& prefix);

// The system's null device ("/dev/null", "NUL").
std::string null_device();

// Makes a FIFO at `path`. False with the reason where that fails or the
// system has none (Windows).
bool make_fifo(const std::string& path, std::string& why);

// Sets a file's or folder's permission bits (POSIX mode, e.g. 0500). False
// with the reason where that fails or the system has none (Windows).
bool set_mode(const std::string& path, unsigned mode, std::string& why);

// Hands a folder to another user (the next user id), or, where this process
// may not, opens it to its group. False with the reason where files have no
// owners of that kind (Windows).
bool give_away(const std::string& path, std::string& why);

// This process's user id, as the program puts it in names ("Lumivane-<id>");
// -1 where there is none (Windows).
long user_id();

// The longest file name `folder` takes.
std::size_t name_max(const std::string& folder);

// While held (on this thread), permission bits bind this process even when
// it runs as root: the capabilities that pass them are set aside, kept
// permitted so they come back. False where nothing needs setting aside.
bool hold_permission_bits();
void release_permission_bits();

// Caps the size of files this process writes (a full disk that stops root
// too); a write past it fails instead of raising a signal. False with the
// reason where the system has no such limit (Windows).
bool limit_file_size(std::uint64_t bytes, std::string& why);
void unlimit_file_size();

// Caps the address space of the processes this one starts from now on (as
// a user's `ulimit -v` would) until unlimit_address_space; this process keeps
// its own room. False with the reason where a child cannot inherit such a
// cap (Windows, whose job objects would bind this process too).
bool limit_children_address_space(std::uint64_t bytes, std::string& why);
void unlimit_children_address_space();

// Holds `path` open with no sharing at all, so no other open, rename or
// removal of it succeeds until released: Windows's counterpart of a file
// that cannot be read. False with the reason where there are no share
// modes (POSIX).
bool hold_unshared(const std::string& path, std::string& why);
void release_unshared(const std::string& path);

// Makes `link` a junction to the folder `target` (Windows, needing no
// privilege) or a symbolic link to it (POSIX).
bool make_folder_link(const std::string& target, const std::string& link, std::string& why);

// Whether make_folder_link works on this file system: Wine's (before 9)
// takes no junctions. A test of what the program does with a link leaves
// that part out where it does not.
bool folder_links_work();

// Keeps where this process's standard output goes, for restore_stdout to put
// it back after the code under test has sent it elsewhere (-1: not kept).
long save_stdout();
void restore_stdout(long token);

// This process's resident memory in KiB; -1 when unknown.
long resident_kib();

// The processor time used so far by the process `pid`, in seconds; -1 when
// unknown.
double cpu_seconds(long pid);

}  // namespace zkhost::test
