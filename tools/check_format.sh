#!/usr/bin/env bash
# Checks the C and C++ sources under version control against .clang-format
# (clang-format 14): lists every file that differs and fails if any does.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || {
  echo "check_format: clang-format is missing (apt-get install clang-format)" >&2
  exit 1
}
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format per batch of files, the batches side by side; a file that
# differs shows up in the warnings as "<file>:<line>:<col>: error: ...".
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run -Werror 2>&1 >/dev/null |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  printf 'check_format: %s differs from .clang-format\n' "${bad[@]}"
  echo "check_format: ${#bad[@]} of ${#files[@]} files differ (tools/check_format.sh --fix formats them)"
  exit 1
fi
echo "check_format: all ${#files[@]} files follow .clang-format"
