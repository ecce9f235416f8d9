#!/usr/bin/env bash
# Checks the source layout (tools/check_format.sh), sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer (warnings
# are errors), replays the fuzz corpora and fuzzes each target briefly
# (tools/run_fuzz.sh), and runs every test but those labelled nightly.
#   VANTA_FUZZ_SECONDS=0  replay the fuzz corpora without fuzzing
#   VANTA_NO_FUZZ=1       leave the fuzz build out
# The builds print a progress line at every tenth of their steps; their
# output is in $BUILD_DIR/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-san}
export VANTA_SANITIZE=ON
export BUILD_TYPE=${BUILD_TYPE:-Debug}
# Each phase ends with the time it took.
phase_start=$SECONDS
phase_done() {
  local s=$((SECONDS - phase_start))
  printf 'run_tests: %s took %d min %02d s\n' "$1" $((s / 60)) $((s % 60))
  phase_start=$SECONDS
}
# Line tables only: a sanitizer's stack trace keeps its files and lines, and
# the build takes about a fifth less time than with full debug information
# (the simulated GPU's interpreter and the GLSL stand-in's largest files most).
VANTA_CMAKE_ARGS="-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 ${VANTA_CMAKE_ARGS:-}" \
  VANTA_EXTRA_PKGS="clang-format ${VANTA_EXTRA_PKGS:-}" VANTA_WERROR=${VANTA_WERROR:-ON} bash tools/setup.sh
phase_done "the sanitizer build"
bash tools/check_format.sh
phase_done "the format check"
if [ "${VANTA_NO_FUZZ:-0}" != 1 ]; then
  bash tools/run_fuzz.sh
  phase_done "the fuzz build and runs"
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The ffmpeg runs decode several streams under the sanitizers: on a busy
# machine one takes minutes; the timeout only stops a hung test.
# A test that fails is run once more, alone, after the others; its output
# from both runs ends the log. The run fails unless the second run passes
# (the test then failed only under the load of the first).
# Tests labelled nightly (the slowest, tests/gl/piglit.list's "# nightly"
# lines) are left to tools/run_nightly.sh, which runs every test.
if ! ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 900 -LE nightly; then
  failed=$(cut -d: -f2- "$BUILD_DIR/Testing/Temporary/LastTestsFailed.log" | paste -sd' ')
  cp "$BUILD_DIR/Testing/Temporary/LastTest.log" "$BUILD_DIR/Testing/Temporary/FirstRun.log"
  echo "run_tests: failed: $failed; running them again, one at a time"
  rc=0
  ctest --test-dir "$BUILD_DIR" --output-on-failure --rerun-failed --timeout 900 || rc=$?
  for name in $failed; do
    echo "run_tests: the first run of $name printed (its last 60 lines):"
    awk -v t="$name" 'index($0, " Testing: " t) && substr($0, length($0) - length(t) + 1) == t {on = 1}
      on {print} on && index($0, "\"" t "\" end time") == 1 {exit}' "$BUILD_DIR/Testing/Temporary/FirstRun.log" \
      | tail -60
  done
  [ "$rc" -eq 0 ] || { echo "run_tests: failed again: $failed"; exit 1; }
  echo "run_tests: passed when run again alone: $failed"
fi
phase_done "the tests"
