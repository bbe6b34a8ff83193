// A thread that, even as root, meets files as their permission bits say,
// for the cases a non-root user meets (the tests run as root in CI).
#pragma once

#include "host/testing.h"

// While it lives, this thread reads, writes and searches files as their
// permission bits say even as root: the capabilities that let root past
// them are set aside (kept permitted, so they come back).
class PermissionBitsHold {
public:
    PermissionBitsHold() : held_(zkhost::test::hold_permission_bits()) {}
    ~PermissionBitsHold() {
        if (held_) zkhost::test::release_permission_bits();
    }
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

private:
    bool held_;
};
