#!/usr/bin/env bash
# Build time of a 200-line OpenCL C kernel full of math built-ins: the OpenCL
# C stand-in of the simulated platform (clang, libclc, the passes, the
# translation and the kernel assembler, through our driver and the ICD
# loader) against pocl's compiler, side by side. Each side runs piglit's
# cl-program-tester on the kernel as a build-only test; a run of an empty
# kernel is taken off, so the figures are the build of the kernel itself.
# Prints the median wall time of each side and the ratio.
#   benchmarks/oclc_build_bench.sh [rounds]   (default 5)
#   BUILD_DIR   the build folder (default: build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-rel}
ROUNDS=${1:-5}
tester=$(ls /usr/lib/*/piglit/bin/cl-program-tester | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The kernel: 48 statements of math built-ins in a loop, then the store.
head() {
  printf '/*!\n[config]\nname: %s\nclc_version_min: 10\n!*/\n' "$1"
}
{
  head "math kernel"
  echo "kernel void math(global const float* a, global float* out, int n) {"
  echo "    size_t i = get_global_id(0);"
  echo "    float x = a[i], y = 0.0f, z = 1.0f;"
  echo "    for (int k = 0; k < n; ++k) {"
  fns=(sin cos exp log sqrt fabs floor tan exp2 log2 rsqrt ceil)
  for s in $(seq 0 47); do
    f=${fns[$((s % ${#fns[@]}))]}
    case $((s % 4)) in
      0) echo "        y += $f(fabs(x) + 0.$((s + 1))f);" ;;
      1) echo "        z = mad(z, 0.99f, $f(fabs(y) * 0.5f + 1.0f));" ;;
      2) echo "        x = clamp(x + $f(fabs(z) + 0.25f), -8.0f, 8.0f);" ;;
      3) echo "        y = fmin(y, pow(fabs(x) + 1.0f, 0.$((s % 9 + 1))f)) + $f(1.5f);" ;;
    esac
  done
  echo "    }"
  for s in $(seq 0 140); do echo "    x += y * 0.$((s % 9 + 1))f;"; done
  echo "    out[i] = x + y + z;"
  echo "}"
} >"$work/math.cl"
{ head "empty kernel"; echo "kernel void empty(global int* out) { out[0] = 1; }"; } >"$work/empty.cl"
lines=$(wc -l <"$work/math.cl")

# Seconds of one build-only run: side (ours or pocl) and kernel file.
run() {
  local side=$1 file=$2 start end
  start=$(date +%s.%N)
  if [ "$side" = ours ]; then
    bash tools/run_cl_simulated.sh "$tester" "$file" >"$work/out" 2>&1
  else
    OCL_ICD_VENDORS=/etc/OpenCL/vendors/pocl.icd POCL_KERNEL_CACHE=0 "$tester" "$file" >"$work/out" 2>&1
  fi
  end=$(date +%s.%N)
  grep -q '"result": "pass"' "$work/out" || { echo "oclc_build_bench: the $side build failed:" >&2; tail -n 20 "$work/out" >&2; exit 1; }
  echo "$end - $start" | bc
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for side in ours pocl; do
  : >"$work/$side.times"
  for r in $(seq "$ROUNDS"); do
    full=$(run "$side" "$work/math.cl")
    empty=$(run "$side" "$work/empty.cl")
    echo "$full - $empty" | bc >>"$work/$side.times"
  done
done
ours=$(median <"$work/ours.times")
pocl=$(median <"$work/pocl.times")
printf 'kernel of %d lines, %d rounds\n' "$lines" "$ROUNDS"
printf 'stand-in build  %.3f s\npocl build      %.3f s\nratio           %.2f (stand-in / pocl)\n' "$ours" "$pocl" \
  "$(echo "$ours / $pocl" | bc -l)"
