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
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'check_format: %s differs from .clang-format\n' "${bad[@]}"
  echo "check_format: ${#bad[@]} of ${#files[@]} files differ (tools/check_format.sh --fix formats them)"
  exit 1
fi
echo "check_format: all ${#files[@]} files follow .clang-format"
