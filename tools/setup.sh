#!/bin/sh
# Installs what the build needs, builds, and starts the program.
set -e
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
if [ -x build/zephra ]; then exec build/zephra "$@"; fi
echo "Built. The program itself is not part of this build yet."
