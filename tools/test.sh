#!/bin/sh
# Checks the sources' layout, builds the project twice (plain with GCC, and with clang,
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer) and runs the whole test suite in
# both, and in between the Windows build under Wine (tools/windows.sh --test); then runs the
# second build's fuzz targets for a bounded number of inputs (ZK_FUZZ_RUNS, 0 skips them).
# Every build compiles through ccache where it is installed (tools/deps.sh installs it).
set -e
cd "$(dirname "$0")/.."
# Each stage's time, so that a slow one shows in the log.
start=$(date +%s)
stage() {
  now=$(date +%s)
  echo "test: $1 done in $((now - start)) s"
  start=$now
}
tools/deps.sh
stage "dependencies"
tools/format.sh --check
stage "format check"
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Ninja for new build folders (an existing one keeps its generator).
command -v ninja >/dev/null && export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS"
stage "Linux build and suite"
# The Windows build and its suite under Wine, on build/'s tools, before the sanitizers so that a
# fault shows early.
tools/windows.sh --test
stage "Windows build and suite under Wine"
# One build with clang serves the sanitizers and libFuzzer: the whole suite runs in it under
# AddressSanitizer and UndefinedBehaviorSanitizer, and then its fuzz targets.
CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DZK_FUZZ=ON -DZK_SANITIZE=ON \
  -DZK_BENCH=OFF >/dev/null
cmake --build build-san -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j "$JOBS"
stage "sanitizer build and suite"

FUZZ_RUNS=${ZK_FUZZ_RUNS:-200}
if [ "$FUZZ_RUNS" -gt 0 ]; then
  corpus=build-san/corpus
  rm -rf "$corpus"
  # Every fuzz target the build made, one path a line (tests/CMakeLists.txt
  # writes the list). Each writes its seed inputs into its corpus folder on start.
  targets=build-san/fuzz_targets.txt
  [ -s "$targets" ] || { echo "test: no fuzz targets listed in $targets" >&2; exit 1; }
  while read -r path; do
    t=$(basename "$path")
    mkdir -p "$corpus/$t"
    ZK_FUZZ_SEED="$corpus/$t" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$path" -runs="$FUZZ_RUNS" -timeout=60 "$corpus/$t" </dev/null
  done <"$targets"
fi
stage "fuzz targets"
