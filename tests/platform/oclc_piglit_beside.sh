#!/usr/bin/env bash
# piglit's OpenCL program tests and programs (the cl-api-*, cl-custom-* and
# cl-program-* ones its cl.xml.gz names) that tests/platform/oclc_piglit.list
# leaves out, each run on pocl and on our driver (oclc_piglit_check.sh), one
# line a test: "<pocl result> <our result> <test>", and a count of each pair
# at the end. A test that passes on both belongs in the list.
#   oclc_piglit_beside.sh [BUILD_DIR] [JOBS]   (default build-san, 2 at a time)
set -uo pipefail
cd "$(dirname "$0")/../.."
src=$(pwd)
build=$(cd "${1:-build-san}" && pwd)
jobs=${2:-2}
bin=$(ls -d /usr/lib/*/piglit/bin | head -n 1)
list=tests/platform/oclc_piglit.list
listed() { grep -qxF "$1" "$list"; }
tests=()
while read -r t; do
  listed "cl-program-tester $t" || tests+=("cl-program-tester $t")
done < <(cd "$bin/.." && find tests/cl/program -name '*.cl' -o -name '*.program_test' | sort)
# The programs: each entry of cl.xml.gz's command lists but the program
# tester's.
while read -r t; do
  listed "$t" || tests+=("$t")
done < <(zcat "$bin/../tests/cl.xml.gz" 2>/dev/null | grep -o "value=\"\[[^\"]*\]\"" |
  sed "s/value=\"\[//; s/\]\"//; s/'//g; s/, / /g" | grep -v '^cl-program-tester' | sort -u)
one() {
  # shellcheck disable=SC2086
  out=$(bash "$1/tests/platform/oclc_piglit_check.sh" "$1" "$2" $3 2>&1)
  printf '%-5s %-5s %s\n' "$(echo "$out" | sed -n 's/^pocl: //p' | head -n 1 | cut -d' ' -f1)" \
    "$(echo "$out" | sed -n 's/^tovi: //p' | head -n 1 | cut -d' ' -f1)" "$3"
}
export -f one
results=$(mktemp)
trap 'rm -f "$results"' EXIT
printf '%s\n' "${tests[@]}" | xargs -P "$jobs" -I{} bash -c 'one "$0" "$1" "$2"' "$src" "$build" {} | tee "$results"
echo "pocl / ours: tests"
awk '{n[$1 " / " $2]++} END {for (k in n) print k ": " n[k]}' "$results" | sort
