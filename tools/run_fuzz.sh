#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer in their own build
# folder, replays every seed corpus, then fuzzes each target for its share of
# a fixed time budget, so that the time stays the same however many targets
# there are. The targets run as many at a time as there are processors.
#   VANTA_FUZZ_SECONDS  total fuzzing time over all targets (default 120; 0
#                       replays the corpora only)
#   VANTA_FUZZ_SECONDS_EACH  fuzzing time of each target instead (the nightly
#                       run's)
#   VANTA_FUZZ_ONLY     build and fuzz only these targets (names, space-separated)
#   VANTA_FUZZ_KEEP_CRASHES=1  copy each crashing input into
#                       fuzz/corpus/<target>/crashes/ (which the replay and
#                       the fuzzing leave out) for the developer to turn into
#                       a test
#   VANTA_FUZZ_JOBS     targets at a time (default: the processors)
#   FUZZ_BUILD_DIR      build folder (default build-fuzz)
#   FUZZ_BUILD_TYPE     its CMake build type (default RelWithDebInfo)
# A crash leaves its input in $FUZZ_BUILD_DIR/artifacts/; replay it with
#   $FUZZ_BUILD_DIR/fuzzers/<name> <input>
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
BUDGET=${VANTA_FUZZ_SECONDS:-120}
RSS_MB=${VANTA_FUZZ_RSS_MB:-2048}
INPUT_TIMEOUT=${VANTA_FUZZ_INPUT_TIMEOUT:-10}

echo "fuzz: building the fuzz targets in $BUILD (clang, libFuzzer, ASan+UBSan)"
BUILD_DIR=$BUILD VANTA_FUZZ=ON VANTA_SANITIZE=OFF VANTA_WERROR=OFF BUILD_TYPE=${FUZZ_BUILD_TYPE:-RelWithDebInfo} \
  BUILD_TARGETS="${VANTA_FUZZ_ONLY:-vanta_fuzzers}" bash tools/setup.sh

mapfile -t targets < <(grep -v '^$' "$BUILD/fuzzers/targets.txt" || true)
if [ -n "${VANTA_FUZZ_ONLY:-}" ]; then
  chosen=()
  for entry in "${targets[@]}"; do
    for only in $VANTA_FUZZ_ONLY; do
      [ "${entry%%|*}" = "$only" ] && chosen+=("$entry")
    done
  done
  targets=("${chosen[@]}")
fi
count=${#targets[@]}
if [ "$count" -eq 0 ]; then
  echo "fuzz: no fuzz targets"
  exit 0
fi
per=$(( BUDGET / count ))
[ "$BUDGET" -gt 0 ] && [ "$per" -lt 1 ] && per=1
if [ -n "${VANTA_FUZZ_SECONDS_EACH:-}" ]; then
  per=$VANTA_FUZZ_SECONDS_EACH
  BUDGET=$per
fi
echo "fuzz: $count targets, ${per}s of fuzzing each"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$BUILD/artifacts" "$BUILD/logs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Copies the target's crashing inputs from the artifacts folder into
# fuzz/corpus/<target>/crashes/ when asked to.
keep_crashes() {
  local name=$1 corpus=$2 found
  [ "${VANTA_FUZZ_KEEP_CRASHES:-0}" = 1 ] || return 0
  # Only what this run found: older artifacts may have been dealt with.
  found=$(find "$BUILD/artifacts" -maxdepth 1 -type f -name "$name-*" -newer "$work/$name.start" 2>/dev/null)
  [ -n "$found" ] || return 0
  mkdir -p "$corpus/crashes"
  for f in $found; do cp "$f" "$corpus/crashes/${f##*/$name-}"; done
}

# One target: replays its seeds, then fuzzes for its share of the budget.
# Its result line goes to $work/<name>.result, its log to $BUILD/logs/.
fuzz_target() {
  local name=$1 corpus=$2 dict=$3
  local bin="$BUILD/fuzzers/$name" log="$BUILD/logs/$name.log" result="$work/$name.result"
  local opts=(-rss_limit_mb="$RSS_MB" -timeout="$INPUT_TIMEOUT" -artifact_prefix="$BUILD/artifacts/$name-")
  [ -n "$dict" ] && opts+=(-dict="$dict")
  local seeds
  # Kept crashes are the developer's to turn into tests: not seeds.
  mapfile -t seeds < <(find "$corpus" -path "$corpus/crashes" -prune -o -type f -print | sort)
  # Replay: each seed once, as a regression test.
  if ! "$bin" "${opts[@]}" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz: $name FAILED replaying its ${#seeds[@]} seeds (log: $log)" >"$result"
    return 1
  fi
  if [ "$BUDGET" -gt 0 ]; then
    # New inputs go to a scratch folder that starts with a copy of the
    # seeds; the seed corpus stays as committed.
    mkdir -p "$work/$name"
    touch "$work/$name.start"
    [ "${#seeds[@]}" -gt 0 ] && cp "${seeds[@]}" "$work/$name/" 2>/dev/null
    if ! "$bin" "${opts[@]}" -max_total_time="$per" -print_final_stats=1 \
         "$work/$name" >>"$log" 2>&1; then
      echo "fuzz: $name FAILED while fuzzing (log: $log; input in $BUILD/artifacts/)" >"$result"
      keep_crashes "$name" "$corpus"
      return 1
    fi
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "fuzz: $name ok: ${#seeds[@]} seeds replayed, ${runs:-?} inputs in ${per}s" >"$result"
  else
    echo "fuzz: $name ok: ${#seeds[@]} seeds replayed" >"$result"
  fi
}

# The targets run as many at a time as there are processors.
jobs=${VANTA_FUZZ_JOBS:-$(nproc)}
running=0
for entry in "${targets[@]}"; do
  IFS='|' read -r name corpus dict <<<"$entry"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_target "$name" "$corpus" "$dict" &
  running=$((running + 1))
done
wait || true

passed=0
failed=0
for entry in "${targets[@]}"; do
  IFS='|' read -r name _ _ <<<"$entry"
  if [ -s "$work/$name.result" ]; then
    cat "$work/$name.result"
  else
    echo "fuzz: $name FAILED: it stopped without a result (log: $BUILD/logs/$name.log)"
  fi
  if grep -q '^fuzz: [^ ]* ok:' "$work/$name.result" 2>/dev/null; then
    passed=$((passed + 1))
  else
    tail -n 40 "$BUILD/logs/$name.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz targets: $passed clean, $failed failed"
[ "$failed" -eq 0 ]
