#!/bin/sh
# Checks the sources' layout, builds the project twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both, and in between the Windows
# build under Wine (tools/windows.sh --test); then
# builds everything with clang, the sanitizers and libFuzzer and runs the
# fuzz targets for a bounded number of inputs (ZK_FUZZ_RUNS, 0 skips them).
set -e
cd "$(dirname "$0")/.."
tools/deps.sh
tools/format.sh --check
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS"
# The Windows build and its suite under Wine, on build/'s tools, before the sanitizers so that a
# fault shows early.
tools/windows.sh --test
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZK_SANITIZE=ON -DZK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS"

FUZZ_RUNS=${ZK_FUZZ_RUNS:-200}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DZK_FUZZ=ON -DZK_SANITIZE=ON \
  -DZK_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS"
if [ "$FUZZ_RUNS" -gt 0 ]; then
  corpus=build-fuzz/corpus
  rm -rf "$corpus"
  # One fuzz target a line: its folder below build-fuzz/tests, its name.
  # Each writes its seed inputs into its corpus folder on start.
  while read -r dir t; do
    mkdir -p "$corpus/$t"
    ZK_FUZZ_SEED="$corpus/$t" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "build-fuzz/tests/$dir/$t" -runs="$FUZZ_RUNS" -timeout=60 "$corpus/$t" </dev/null
  done <<TARGETS
game board_restore_fuzz
game romset_load_fuzz
game romset_folder_fuzz
game eeprom_fuzz
frontend settings_fuzz
frontend profile_fuzz
frontend theme_fuzz
frontend slots_fuzz
frontend wallpaper_fuzz
TARGETS
fi
