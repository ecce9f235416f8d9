#!/usr/bin/env bash
# piglit's drawoverhead (the CPU cost of a draw after each kind of state
# change, 39 rows) on this GL driver and on llvmpipe, pinned to the same
# core, in rounds that alternate which side goes first. Prints every row's
# median rate on each side and their ratio (this driver / llvmpipe: above 1
# is faster), with the simulated GPU's execution off (the driver's own cost)
# and on (what every client of the simulated platform gets).
#   benchmarks/drawoverhead.sh [rounds]   default 3
#   BUILD_DIR  the optimised build (default build-rel)
#   VANTA_BENCH_CPU  the core both sides run on (default 2: cores 0 and 1 stay
#                    for the machine)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
export BUILD_DIR=${BUILD_DIR:-build-rel}
cpu=${VANTA_BENCH_CPU:-2}
bin=$(ls -d /usr/lib/*/piglit/bin | head -n1)
[ -x "$bin/drawoverhead" ] || { echo "drawoverhead.sh: piglit's drawoverhead is not installed (tools/setup.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: the rows (a row that fails on a side is left out of its file; the
# program's exit status then says fail, which the table shows as "-") as "number<TAB>name<TAB>thousands of draws a second".
rows() { sed 's/\x1b\[[0-9;]*m//g' | awk -F, '/^ *[0-9]+,/ {gsub(/^ +| +$/, "", $1); gsub(/^ +| +$/, "", $2); gsub(/ /, "", $3); print $1 "\t" $2 "\t" $3}'; }
peer() {
  env -u LD_PRELOAD PIGLIT_PLATFORM=surfaceless_egl LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe \
    taskset -c "$cpu" "$bin/drawoverhead" -fbo -auto 2>/dev/null | rows
}
ours() {
  VANTA_SIM_EXEC=$1 PIGLIT_PLATFORM=gbm WAFFLE_GBM_DEVICE=/dev/dri/renderD128 \
    taskset -c "$cpu" bash tools/run_gl_simulated.sh "$bin/drawoverhead" -fbo -auto 2>/dev/null | rows
}
for r in $(seq "$rounds"); do
  for exec in 0 1; do
    if [ $((r % 2)) = 1 ]; then
      peer >"$work/peer.$exec.$r" || true
      ours "$exec" >"$work/ours.$exec.$r" || true
    else
      ours "$exec" >"$work/ours.$exec.$r" || true
      peer >"$work/peer.$exec.$r" || true
    fi
  done
done
# Median of each row over the rounds, then the table.
median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
for exec in 0 1; do
  echo "drawoverhead -fbo, simulated GPU execution $([ "$exec" = 1 ] && echo on || echo off), medians of $rounds rounds (thousands of draws a second)"
  printf '%4s  %-62s %10s %10s %8s\n' '#' 'row' 'llvmpipe' 'ours' 'ratio'
  cut -f1,2 "$work/peer.$exec.1" | while IFS=$'\t' read -r n name; do
    p=$(cat "$work"/peer."$exec".* | awk -F'\t' -v n="$n" '$1 == n {print $3}' | median)
    o=$(cat "$work"/ours."$exec".* | awk -F'\t' -v n="$n" '$1 == n {print $3}' | median)
    awk -v n="$n" -v name="$name" -v p="$p" -v o="$o" \
      'BEGIN {printf "%4s  %-62s %10s %10s %8s\n", n, substr(name, 1, 62), p, (o == "" ? "-" : o), (p > 0 && o != "" ? sprintf("%.2fx", o / p) : "-")}'
  done
  echo
done
