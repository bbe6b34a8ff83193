#!/bin/sh
# tools/ctest-wine.sh runs a failed case again only where its output shows one of Wine's own
# start faults; an intermittent fault of the program fails the run. $1: the source folder,
# $2: a folder of its own for the fixture's build.
set -u
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/marks"
cmake -S "$src/tests/tools/wine_rerun" -B "$work/build" -DMARKS="$work/marks" >/dev/null || exit 1
failures=0
# expect <status: 0 or fail> <text the output holds, or ""> <ctest arguments...>
expect() {
  want=$1
  text=$2
  shift 2
  rm -f "$work/marks"/*
  "$src/tools/ctest-wine.sh" "$work/build" "$@" >"$work/out" 2>&1
  got=$?
  if { [ "$want" = 0 ] && [ "$got" -ne 0 ]; } || { [ "$want" = fail ] && [ "$got" -eq 0 ]; }; then
    echo "ctest-wine $*: exit $got, expected $want"
    failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF "$text" "$work/out"; then
    echo "ctest-wine $*: the output does not say: $text"
    failures=$((failures + 1))
  else
    return 0
  fi
  sed 's/^/    /' "$work/out"
}
expect fail "not for a start fault of Wine: flaky" -R '^flaky$'
expect 0 'helper runs again: its output shows "Unable to create Helper Window"' -R '^helper$'
expect 0 'thread runs again' -R '^thread$'
expect 0 'watcher runs again: its output shows "CreateThread failed with error"' -R '^watcher$'
expect 0 'hung runs again: its output shows "passed, then its process did not end"' -R '^hung$'
expect 0 'silent runs again: its output shows "no output: the program did not start"' -R '^silent$'
expect fail 'stuck runs again' -R '^stuck$'
expect fail "not for a start fault of Wine: flaky" -R '^(helper|flaky)$'
grep -q "helper runs again" "$work/out" && { echo "ran helper again beside a fault"; failures=$((failures + 1)); }
rm -rf "$work"
[ "$failures" -eq 0 ]
