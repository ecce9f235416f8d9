#!/usr/bin/env bash
# The fixed cost of a short piglit test: the wall time of whole runs of a
# few small passing tests on this GL driver (as ctest and the suite runner
# start them: tools/run_gl_simulated.sh) and on llvmpipe, rounds alternating
# which side goes first. Prints the median of each side, their ratio (this
# driver / llvmpipe: below 1 is faster), and this driver's share split in
# two: the simulated platform's set-up alone (the script running `true`) and
# the test program alone (its environment made once beforehand).
#   benchmarks/startup.sh [rounds]   default 10
#   BUILD_DIR  the optimised build (default build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
export BUILD_DIR=${BUILD_DIR:-build-rel}
src=$PWD
case $BUILD_DIR in
  /*) build=$BUILD_DIR ;;
  *) build=$src/$BUILD_DIR ;;
esac
root=$(ls -d /usr/lib/*/piglit | head -n1)
[ -x "$root/bin/shader_runner" ] || { echo "startup.sh: Debian's piglit is not installed (tools/setup.sh)" >&2; exit 1; }
export PIGLIT_SOURCE_DIR=$root
# A GLSL 1.10 shader test, one at 1.50 whose fragment shader is read at 4.50
# (the GLSL stand-in's built-in tables of each version and profile read are
# most of it), a parser test at 4.30 and a state query without shaders.
tests=(
  "shader_runner $root/tests/spec/glsl-1.10/execution/glsl-vs-constructor-call.shader_test -auto -fbo"
  "shader_runner $root/tests/spec/arb_derivative_control/execution/dfdy-fine.shader_test -auto -fbo"
  "glslparsertest $root/generated_tests/spec/arb_es3_1_compatibility/preprocessor/enabled-core.tesc pass 4.30 GL_ARB_ES3_1_compatibility"
  "gl-3.1-minmax -auto -fbo"
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ms() { echo $((($2 - $1) / 1000000)); }
median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
now() { date +%s%N; }
# One timed run of a side: the test line's milliseconds, or "-" when it did
# not pass.
peer() {
  local t0 t1
  t0=$(now)
  env -u LD_PRELOAD -u VANTA_SIM_ROOT PIGLIT_PLATFORM=surfaceless_egl LIBGL_ALWAYS_SOFTWARE=1 \
    $1 </dev/null >"$work/out" 2>&1 || true
  t1=$(now)
  grep -q '"result": "pass"' "$work/out" && ms "$t0" "$t1" || echo -
}
ours() {
  local t0 t1
  t0=$(now)
  PIGLIT_PLATFORM=gbm WAFFLE_GBM_DEVICE=/dev/dri/renderD128 bash "$src/tools/run_gl_simulated.sh" \
    $1 </dev/null >"$work/out" 2>&1 || true
  t1=$(now)
  grep -q '"result": "pass"' "$work/out" && ms "$t0" "$t1" || echo -
}
# The program alone: the environment the script makes, printed once by the
# script itself and reused (its simulated root is made again for each run).
env_of_script() {
  bash "$src/tools/run_gl_simulated.sh" env | grep -E '^(LD_PRELOAD|LD_LIBRARY_PATH|MESA_LOADER_DRIVER_OVERRIDE|GBM_DRIVERS_PATH|LIBGL_DRIVERS_PATH|VANTA_SIM_DRM_DEVICES|GLIBC_TUNABLES)='
}
mapfile -t sim_env < <(env_of_script)
program() {
  local t0 t1 sim
  sim=$(mktemp -d)
  cp -a "$build/.sim_root/." "$sim/" 2>/dev/null || {
    rm -rf "$sim"
    echo -
    return
  }
  t0=$(now)
  env "${sim_env[@]}" VANTA_SIM_ROOT="$sim" PIGLIT_PLATFORM=gbm WAFFLE_GBM_DEVICE=/dev/dri/renderD128 \
    $1 </dev/null >"$work/out" 2>&1 || true
  t1=$(now)
  rm -rf "$sim"
  grep -q '"result": "pass"' "$work/out" && ms "$t0" "$t1" || echo -
}
# The bin folder's programs by name.
export PATH="$root/bin:$PATH"
printf '%-96s %9s %9s %7s %9s %9s\n' "test (median wall ms of $rounds runs)" llvmpipe ours ratio 'set-up' program
setup=()
for r in $(seq "$rounds"); do
  t0=$(now)
  bash "$src/tools/run_gl_simulated.sh" true
  setup+=("$(ms "$t0" "$(now)")")
done
setup_ms=$(printf '%s\n' "${setup[@]}" | median)
for t in "${tests[@]}"; do
  : >"$work/p"
  : >"$work/o"
  : >"$work/g"
  for r in $(seq "$rounds"); do
    if [ $((r % 2)) = 1 ]; then
      peer "$t" >>"$work/p"
      ours "$t" >>"$work/o"
    else
      ours "$t" >>"$work/o"
      peer "$t" >>"$work/p"
    fi
    program "$t" >>"$work/g"
  done
  p=$(grep -vx -- - "$work/p" | median || true)
  o=$(grep -vx -- - "$work/o" | median || true)
  g=$(grep -vx -- - "$work/g" | median || true)
  name=${t//$root\//}
  awk -v n="${name:0:96}" -v p="${p:--}" -v o="${o:--}" -v s="$setup_ms" -v g="${g:--}" \
    'BEGIN {printf "%-96s %9s %9s %7s %9s %9s\n", n, p, o, (p > 0 && o != "-" ? sprintf("%.2fx", o / p) : "-"), s, g}'
done
