#!/bin/sh
# Builds the Windows program on Debian: the tool chain, Wine and the Windows libraries
# (tools/windows-deps.sh), the build-time tools in the native build (build/, as tools/test.sh
# leaves it, or made here), then the program in build-win with cmake/mingw-w64-x86_64.cmake and
# its zip. With --test, then builds the rest and runs the test suite under Wine, and the frame
# digests against the native build's.
# Further arguments go to the configuration of build-win (e.g. -DZEPHRA_ORIGINAL_ROMSET=...).
set -e
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
command -v ninja >/dev/null && export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
run_tests=0
if [ "$1" = "--test" ]; then
  run_tests=1
  shift
fi

prefix=$(tools/windows-deps.sh | sed -n 's/^Windows libraries: //p')
[ -d "$prefix" ] || { echo "windows: no Windows libraries" >&2; exit 1; }

# The native build's tools: build/ as tools/test.sh or setup.sh leaves it, or another native build
# of the same tree (ZK_NATIVE_BUILD).
native=${ZK_NATIVE_BUILD:-build}
# Configured again even when it exists, so that a build made before a change of the lists has the
# tools target too; a cache keeps its own build type.
if [ -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" >/dev/null
else
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j "$JOBS" --target zk_host_tools
native=$(cd "$native" && pwd)

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZK_WINDOWS_DEPS="$prefix" \
  -DZK_HOST_TOOLS="$native/zk_host_tools.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_BENCH=OFF "$@" >/dev/null
# The program and its zip first, before (or without) the test programs.
cmake --build build-win -j "$JOBS" --target zephra
if cmake --build build-win --target help | grep -Eq '(^|[ ])zephra_windows_zip(:|$)'; then
  cmake --build build-win --target zephra_windows_zip
fi
[ "$run_tests" -eq 1 ] || exit 0
cmake --build build-win -j "$JOBS"
# The cases listed in tests/windows_pending.txt do not pass under Wine yet (some never end
# there); each name is matched whole.
pending=$(sed -e '/^#/d' -e '/^$/d' -e 's/[][\\.*^$+?(){}|]/\\&/g' -e 's/.*/^&$/' tests/windows_pending.txt | paste -sd'|' -)
status=0
tools/ctest-wine.sh build-win -j "${ZK_WINE_JOBS:-4}" ${pending:+-E "$pending"} || status=$?
[ -f build-win/digests/summary.txt ] && cat build-win/digests/summary.txt
exit $status
