#!/usr/bin/env bash
# The nightly run: what CI leaves out to stay within its time on two cores.
#   1. the sanitizer build with every UndefinedBehaviorSanitizer check on
#      (null, alignment and pointer overflow included: VANTA_UBSAN_FULL) in a
#      build folder of its own, and every test in it, with the tests that
#      build adds (the back end's pass equivalence over every pair of the
#      passes that rename or move registers);
#   2. every fuzz target of fuzz/ for a set time each, crashing inputs kept
#      under fuzz/corpus/<target>/crashes/ for the developer to turn into
#      tests;
#   3. the stress tests under ThreadSanitizer (tools/run_tsan.sh);
#   4. OpenCL users' programs on the full-check build: every pyopencl array
#      case beside pocl (tests/opencl/pyopencl_arrays_check.py) and piglit's
#      bitcoin-phatk kernel (ten seconds under the sanitizers).
# It goes on after a failed step and ends with a table of what ran and how it
# went; the exit status is 0 only when every step passed.
#   NIGHTLY_BUILD_DIR          the full-check build (default build-nightly)
#   VANTA_NIGHTLY_FUZZ_SECONDS fuzzing time of each target (default 600)
#   VANTA_NIGHTLY_FUZZ_JOBS    fuzz targets at a time (default: the processors)
#   VANTA_NIGHTLY_STEPS        the steps to run (default "build tests fuzz tsan")
#   VANTA_JOBS                 build jobs (default: the processors)
# Every step's output is in $NIGHTLY_BUILD_DIR/nightly/<step>.log.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${NIGHTLY_BUILD_DIR:-build-nightly}
FUZZ_EACH=${VANTA_NIGHTLY_FUZZ_SECONDS:-600}
STEPS=${VANTA_NIGHTLY_STEPS:-build tests fuzz tsan users}
mkdir -p "$BUILD/nightly"
LOGS=$ROOT/$BUILD/nightly
rows=()
failed=0
started=$SECONDS

# Minutes and seconds since $1 (a value of SECONDS).
elapsed() { local s=$((SECONDS - $1)); printf '%d min %02d s' $((s / 60)) $((s % 60)); }

# step <name> <what it did> <command...>: runs the command with its output in
# the step's log and adds its row to the table.
step() {
  local name=$1 what=$2
  shift 2
  case " $STEPS " in *" $name "*) ;; *) rows+=("$name|skipped|-|$what"); return 0 ;; esac
  local start=$SECONDS rc=0
  echo "nightly: $name: $what (log: $LOGS/$name.log)"
  "$@" >"$LOGS/$name.log" 2>&1 || rc=$?
  local result=passed
  if [ "$rc" -ne 0 ]; then
    result="FAILED ($rc)"
    failed=$((failed + 1))
    tail -n 30 "$LOGS/$name.log"
  fi
  rows+=("$name|$result|$(elapsed "$start")|$what")
}

build_full() {
  BUILD_DIR=$BUILD VANTA_SANITIZE=ON VANTA_WERROR=${VANTA_WERROR:-ON} BUILD_TYPE=${BUILD_TYPE:-Debug} \
    VANTA_CMAKE_ARGS="-DVANTA_UBSAN_FULL=ON ${VANTA_CMAKE_ARGS:-}" bash tools/setup.sh
}

tests_full() {
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --test-dir "$BUILD" --output-on-failure -j"${VANTA_JOBS:-$(nproc)}" --timeout 1800
  local rc=$?
  # One line per failed test, for the table's notes.
  [ -s "$BUILD/Testing/Temporary/LastTestsFailed.log" ] && cut -d: -f2- "$BUILD/Testing/Temporary/LastTestsFailed.log" \
    | sed 's/^/nightly: failed test: /'
  return $rc
}

fuzz_all() {
  VANTA_FUZZ_SECONDS_EACH=$FUZZ_EACH VANTA_FUZZ_KEEP_CRASHES=1 VANTA_FUZZ_JOBS=${VANTA_NIGHTLY_FUZZ_JOBS:-$(nproc)} \
    VANTA_FUZZ_INPUT_TIMEOUT=${VANTA_FUZZ_INPUT_TIMEOUT:-60} bash tools/run_fuzz.sh
}

step build "the sanitizer build with every UBSan check, in $BUILD" build_full
if [ -f "$BUILD/CTestTestfile.cmake" ] || [[ " $STEPS " != *" tests "* ]]; then
  step tests "every test of the full-check build" tests_full
else
  rows+=("tests|not run|-|the full-check build is missing")
  failed=$((failed + 1))
fi
step fuzz "every fuzz target for ${FUZZ_EACH}s (crashes kept in fuzz/corpus/<target>/crashes/)" fuzz_all
step tsan "the stress tests under ThreadSanitizer" bash tools/run_tsan.sh
cl_users() {
  local rc=0
  PYOPENCL_NO_CACHE=1 ASAN_OPTIONS=detect_leaks=0 VANTA_CL_PEER_ICD=/etc/OpenCL/vendors/pocl.icd BUILD_DIR="$BUILD" \
    bash tools/run_cl_simulated.sh /usr/bin/python3 tests/opencl/pyopencl_arrays_check.py || rc=1
  bash tests/platform/oclc_piglit_check.sh "$ROOT" "$ROOT/$BUILD" cl-program-bitcoin-phatk || rc=1
  return $rc
}
step users "pyopencl's array cases beside pocl and piglit's bitcoin-phatk on the OpenCL driver" cl_users

echo
echo "nightly: took $(elapsed "$started")"
printf '| %-6s | %-12s | %-12s | %s\n' step result time what
printf '|--------|--------------|--------------|-----\n'
for row in "${rows[@]}"; do
  IFS='|' read -r name result time what <<<"$row"
  printf '| %-6s | %-12s | %-12s | %s\n' "$name" "$result" "$time" "$what"
done
# The fuzz targets one by one, as run_fuzz.sh reported them.
if [ -f "$LOGS/fuzz.log" ]; then
  echo
  grep -E '^fuzz: [^ ]+ (ok|FAILED)' "$LOGS/fuzz.log" || true
fi
if [ -f "$LOGS/tests.log" ]; then
  grep '^nightly: failed test:' "$LOGS/tests.log" || true
fi
kept=$(find fuzz/corpus -path '*/crashes/*' -type f 2>/dev/null | wc -l)
[ "$kept" -gt 0 ] && echo "nightly: $kept crashing input(s) kept under fuzz/corpus/<target>/crashes/"
[ "$failed" -eq 0 ]
