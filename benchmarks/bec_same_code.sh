#!/usr/bin/env bash
# Whether two builds of the shader back end emit the same code: runs each
# build's bec_large_compile_bench over the same shader tests (every stage
# each gives, compiled as the GL driver asks) and compares the code's bytes
# and hash row by row, the compile times left out. A change that is only to
# make the compile faster must print "same code". Both builds need the
# bench of this script's tree (an older bench names the rows differently):
# for an older back end, build this tree's benchmark against its sources.
#   benchmarks/bec_same_code.sh OTHER_BUILD [BUILD] [shader tests...]
#   BUILD  default build-rel; without tests: every tessellation, GLSL 1.10,
#          1.20 and 1.50 execution, fp64, int64 and gpu_shader5 test of
#          piglit's tests/ folder, every fourth generated tessellation test
#          and every eighth generated fp64 and int64 test (about 2,000)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: benchmarks/bec_same_code.sh OTHER_BUILD [BUILD] [shader tests...]" >&2; exit 2; }
other=$1
build=${2:-build-rel}
shift $(($# < 2 ? $# : 2))
for b in "$other" "$build"; do
  [ -x "$b/benchmarks/bec_large_compile_bench" ] || { echo "bec_same_code.sh: no $b/benchmarks/bec_large_compile_bench" >&2; exit 1; }
done
root=$(ls -d /usr/lib/*/piglit | head -n1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -gt 0 ]; then
  printf '%s\n' "$@" >"$work/list"
else
  (
    cd "$root"
    find tests/spec/arb_tessellation_shader tests/spec/glsl-1.50/execution tests/spec/glsl-1.10/execution \
      tests/spec/glsl-1.20/execution tests/spec/arb_gpu_shader_fp64 tests/spec/arb_gpu_shader_int64 \
      tests/spec/arb_gpu_shader5 tests/shaders -name '*.shader_test' | sort
    find generated_tests/spec/arb_tessellation_shader -name '*.shader_test' | sort | awk 'NR % 4 == 0'
    find generated_tests/spec/arb_gpu_shader_fp64 generated_tests/spec/arb_gpu_shader_int64 -name '*.shader_test' |
      sort | awk 'NR % 8 == 0'
  ) | grep -v inline-explosion | sed "s|^|$root/|" >"$work/list"
fi
# Three parts at a time; each build's rows in the list's order.
split -n l/3 -d "$work/list" "$work/part"
for b in "$other" "$build"; do
  side=$work/$(basename "$(cd "$b" && pwd)")-$RANDOM
  for part in "$work"/part*; do
    # shellcheck disable=SC2046
    ("$b/benchmarks/bec_large_compile_bench" 1 $(cat "$part") >"$side.${part##*/}" 2>/dev/null || true) &
  done
  wait
  cat "$side".part* | sed -E 's/ +[0-9.]+ms / /' >"$side.rows"
  echo "$side.rows" >>"$work/sides"
done
first=$(sed -n 1p "$work/sides")
second=$(sed -n 2p "$work/sides")
echo "$(wc -l <"$work/list") shader tests, $(wc -l <"$second") rows"
if diff "$first" "$second" >"$work/diff"; then
  echo "same code"
else
  echo "the code differs:"
  head -40 "$work/diff"
  exit 1
fi
