#!/bin/sh
# Runs a build's tests under Wine: ctest --test-dir <build> with the further arguments. One Wine
# server serves every case, and now and then a case meets one of Wine's own start faults (a helper
# window, a thread or a process that could not be made, a program that printed nothing at all, a
# process that did not end after its case passed):
# only a failed case whose output shows one runs once more, with its reason printed. Any other
# failure fails the run at once.
set -u
build=$1
shift
status=0
log=$build/Testing/Temporary
mkdir -p "$log"
# The console's lines are kept too: only they tell a case that ran out of time.
{
  ctest --test-dir "$build" --output-on-failure "$@" 2>&1
  echo $? >"$log/wine-status"
} | tee "$log/wine-console.log"
status=$(cat "$log/wine-status")
[ "$status" -eq 0 ] && exit 0
[ -f "$log/LastTestsFailed.log" ] || exit "$status"
# Each failed case, a tab, and the start fault its output shows (empty where it shows none).
faults=$(awk '
  BEGIN {
    # SDL without a window of its own, a DLL not loaded for want of handles (c000011f), the
    # Wine server out of files or clients, a thread that could not be made (by the program or by
    # the watcher thread of the test library).
    n = split("Unable to create Helper Window|c000011f|ulimit -n probably needs to be increased" \
              "|Maximum number of clients reached|what():  Resource temporarily unavailable" \
              "|CreateThread failed with error", p, "|")
  }
  FILENAME == ARGV[1] { i = index($0, ":"); name = substr($0, i + 1); failed[name] = 1; order[++count] = name; next }
  # The cases that ran out of time, from the console.
  FILENAME == ARGV[2] {
    if ($0 ~ /\*\*\*Timeout/ && match($0, /Test +#[0-9]+: /)) {
      name = substr($0, RSTART + RLENGTH)
      sub(/ \.+ *\*\*\*Timeout.*$/, "", name)
      timed_out[name] = 1
    }
    next
  }
  /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); current = $0; next }
  # A case whose program printed nothing at all never started.
  /^Output:$/ { output = 1; lines = 0; next }
  output && /^<end of output>$/ {
    output = 0
    if (current in failed && !(current in reason) && lines == 0) reason[current] = "no output: the program did not start"
    next
  }
  output && !/^-+$/ { lines++ }
  output && /^\[  PASSED  \] / { passed[current] = 1 }
  output && /^\[  FAILED  \] / { failed_inside[current] = 1 }
  current in failed && !(current in reason) {
    for (k = 1; k <= n; k++) if (index($0, p[k])) { reason[current] = p[k]; break }
  }
  END {
    for (k = 1; k <= count; k++) {
      c = order[k]
      # Its own run passed and its process then did not end: Wine, as the Linux suites run it too.
      if (!(c in reason) && (c in passed) && !(c in failed_inside) && (c in timed_out))
        reason[c] = "passed, then its process did not end"
      print c "\t" reason[c]
    }
  }
' "$log/LastTestsFailed.log" "$log/wine-console.log" "$log/LastTest.log")
others=$(printf '%s\n' "$faults" | awk -F '\t' '$2 == "" { print $1 }')
if [ -n "$others" ]; then
  printf '%s\n' "$others" | sed 's/^/wine: failed, and not for a start fault of Wine: /' >&2
  exit "$status"
fi
printf '%s\n' "$faults" | awk -F '\t' '{ print "wine: " $1 " runs again: its output shows \"" $2 "\"" }'
ctest --test-dir "$build" --output-on-failure --rerun-failed "$@"
