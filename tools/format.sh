#!/bin/sh
# Formats every tracked C++ source with the repository's .clang-format;
# with --check, changes nothing and fails if a file is not formatted.
set -e
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is not installed (tools/deps.sh)" >&2; exit 1; }
files=$(git ls-files '*.cpp' '*.h')
if [ "$1" = "--check" ]; then
  # shellcheck disable=SC2086
  clang-format --dry-run --Werror $files
else
  # shellcheck disable=SC2086
  clang-format -i $files
fi
