#!/usr/bin/env bash
# piglit's programs whose pixel or geometry code costs the simulated GPU the
# most (fs-execution-ordering: a loop of thousands of steps in every pixel of
# flat-shaded squares; glsl-1.50-gs-max-output: points of many flat
# components; a loop over a large private array), each on this GL driver and
# on llvmpipe, pinned to the same core and on one host thread (the one-thread
# road every job of a full suite run takes), in rounds that alternate which
# side goes first. Prints each program's median seconds on each side and
# their ratio (this driver / llvmpipe: below 1 is faster).
#   benchmarks/piglit_slowest.sh [rounds]   default 3
#   BUILD_DIR  the optimised build (default build-rel)
#   VANTA_BENCH_CPU  the core both sides run on (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
export BUILD_DIR=${BUILD_DIR:-build-rel}
cpu=${VANTA_BENCH_CPU:-2}
root=$(ls -d /usr/lib/*/piglit | head -n1)
[ -x "$root/bin/shader_runner" ] || { echo "piglit_slowest.sh: piglit is not installed (tools/setup.sh)" >&2; exit 1; }
export PIGLIT_SOURCE_DIR=$root
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
programs=(
  "fs-execution-ordering"
  "glsl-1.50-gs-max-output -scan 1 20"
  "shader_runner $root/tests/shaders/glsl-predication-on-large-array.shader_test"
)

# One run's seconds, or "-" where the program does not pass.
timed() {
  local start end
  start=$(date +%s.%N)
  if "$@" >/dev/null 2>&1; then
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN {printf "%.2f\n", e - s}'
  else
    echo -
  fi
}
repo=$(pwd)
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$repo/$BUILD_DIR ;; esac
peer() {
  (
    cd "$work"
    unset LD_PRELOAD
    export PIGLIT_PLATFORM=surfaceless_egl LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
    timed taskset -c "$cpu" "$root/bin/$1" "${@:2}" -auto -fbo
  )
}
ours() {
  (
    cd "$work"
    export VANTA_SIM_THREADS=1 PIGLIT_PLATFORM=gbm WAFFLE_GBM_DEVICE=/dev/dri/renderD128 BUILD_DIR="$BUILD_DIR"
    timed taskset -c "$cpu" bash "$repo/tools/run_gl_simulated.sh" "$root/bin/$1" "${@:2}" -auto -fbo
  )
}
median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
echo "piglit's slowest programs on one core, medians of $rounds rounds (seconds)"
printf '%-52s %10s %10s %8s\n' 'program' 'llvmpipe' 'ours' 'ratio'
for i in "${!programs[@]}"; do
  read -r -a args <<<"${programs[$i]}"
  for r in $(seq "$rounds"); do
    if [ $((r % 2)) = 1 ]; then
      peer "${args[@]}" >>"$work/peer.$i"
      ours "${args[@]}" >>"$work/ours.$i"
    else
      ours "${args[@]}" >>"$work/ours.$i"
      peer "${args[@]}" >>"$work/peer.$i"
    fi
  done
  p=$(grep -v -- - "$work/peer.$i" | median || true)
  o=$(grep -v -- - "$work/ours.$i" | median || true)
  name=${programs[$i]#shader_runner $root/}
  awk -v name="$name" -v p="$p" -v o="$o" \
    'BEGIN {printf "%-52s %10s %10s %8s\n", substr(name, 1, 52), (p == "" ? "-" : p), (o == "" ? "-" : o), (p > 0 && o != "" ? sprintf("%.2fx", o / p) : "-")}'
done
