#!/bin/sh
# Installs what the build needs (Debian 12), builds the program and starts it;
# arguments are passed to the program (a ROM-set path, --edition, --fullscreen).
set -e
cd "$(dirname "$0")/.."
tools/deps.sh
command -v ninja >/dev/null && export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target zephra -j "$(nproc 2>/dev/null || echo 2)"
exec build/zephra "$@"
