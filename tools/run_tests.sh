#!/usr/bin/env bash
# Checks the source layout (tools/check_format.sh), sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer (warnings
# are errors), replays the fuzz corpora and fuzzes each target briefly
# (tools/run_fuzz.sh), and runs every test.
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
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 900
phase_done "the tests"
