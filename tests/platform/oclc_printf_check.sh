#!/usr/bin/env bash
# printf from a real kernel end to end: the printf kernel of
# oclc_kernels_host run on our driver (through the ICD loader on the
# simulated platform) and on pocl; the lines each prints, sorted (work-items
# print in any order), must be the same, and there must be one a work-item.
#   oclc_printf_check.sh SOURCE_DIR BUILD_DIR HOST
set -uo pipefail
src=$1 build=$2 host=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VANTA_CL_PEER_ICD=/etc/OpenCL/vendors/pocl.icd
export LSAN_OPTIONS=suppressions=$src/tests/opencl/host/peer_leaks.supp:use_tls=0
for side in tovi pocl; do
  BUILD_DIR=$build bash "$src/tools/run_cl_simulated.sh" "$host" printf "$side" >"$work/$side.out" 2>"$work/$side.err" ||
    { echo "the printf kernel failed on $side:"; cat "$work/$side.err"; exit 1; }
  grep '|' "$work/$side.out" | sort >"$work/$side.lines"
done
lines=$(wc -l <"$work/tovi.lines")
if [ "$lines" != 20 ]; then
  echo "our driver printed $lines lines, not 20:"
  head -n 20 "$work/tovi.out"
  exit 1
fi
if ! diff "$work/pocl.lines" "$work/tovi.lines" >"$work/diff"; then
  echo "printf output differs from pocl's (< pocl, > ours):"
  head -n 40 "$work/diff"
  exit 1
fi
echo "printf: 20 lines, the same as pocl's"
# printf from a parent and from the block it enqueues (pocl takes no
# device-side enqueue): the parent's two lines first, then the block's six.
BUILD_DIR=$build bash "$src/tools/run_cl_simulated.sh" "$host" printf-block tovi >"$work/block.out" 2>"$work/block.err" ||
  { echo "the printing block failed:"; cat "$work/block.err"; exit 1; }
grep '|' "$work/block.out" >"$work/block.lines"
{
  printf 'parent %d|77\n' 0 1
  for j in 0 1 2 3 4 5; do printf 'block %d|%d|19.25|xy\n' "$j" $((77 + j)); done
} >"$work/block.want"
if ! diff <(head -n 2 "$work/block.want") <(head -n 2 "$work/block.lines" | sort) >"$work/diff" ||
  ! diff <(tail -n +3 "$work/block.want") <(tail -n +3 "$work/block.lines" | sort) >>"$work/diff"; then
  echo "the printing parent and block printed (< expected, > ours):"
  cat "$work/diff"
  exit 1
fi
echo "printf in an enqueued block: the parent's 2 lines, then the block's 6"
# One work-item's records past the 128 bytes a work-item the launch has:
# the first is printed whole, printf answers -1 for the second, which is
# not printed.
BUILD_DIR=$build bash "$src/tools/run_cl_simulated.sh" "$host" printf-full tovi >"$work/full.out" 2>"$work/full.err" ||
  { echo "the printing work-item failed:"; cat "$work/full.err"; exit 1; }
want='first|77|1|2|3|4|5|6|7|8|9|10|11|12
answers 0 -1'
if [ "$(grep -E '^(first|second|answers)' "$work/full.out")" != "$want" ]; then
  echo "a work-item printing past its share printed (expected the first line and answers 0 -1):"
  cat "$work/full.out"
  exit 1
fi
echo "printf past a work-item's share: the record that fits, then -1"
