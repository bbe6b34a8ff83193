#!/bin/sh
# A case of the rerun fixture: $1 its mark, $2 what it prints when it fails, $3 "hang" to wait
# past its time then instead of failing.
case "$1" in */stuck) rm -f "$1" ;; esac
if [ -e "$1" ]; then exit 0; fi
: >"$1"
[ -n "$2" ] && echo "$2"
[ "${3:-}" = hang ] && sleep 30
exit 1
