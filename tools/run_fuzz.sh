#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer in their own build
# folder, replays every seed corpus, then fuzzes each target for its share of
# a fixed time budget, so that the time stays the same however many targets
# there are.
#   VANTA_FUZZ_SECONDS  total fuzzing time over all targets (default 120; 0
#                       replays the corpora only)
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
  BUILD_TARGETS=vanta_fuzzers bash tools/setup.sh

mapfile -t targets < <(grep -v '^$' "$BUILD/fuzzers/targets.txt" || true)
count=${#targets[@]}
if [ "$count" -eq 0 ]; then
  echo "fuzz: no fuzz targets"
  exit 0
fi
per=$(( BUDGET / count ))
[ "$BUDGET" -gt 0 ] && [ "$per" -lt 1 ] && per=1
echo "fuzz: $count targets, ${per}s of fuzzing each"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$BUILD/artifacts" "$BUILD/logs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for entry in "${targets[@]}"; do
  IFS='|' read -r name corpus dict <<<"$entry"
  bin="$BUILD/fuzzers/$name"
  log="$BUILD/logs/$name.log"
  opts=(-rss_limit_mb="$RSS_MB" -timeout="$INPUT_TIMEOUT" -artifact_prefix="$BUILD/artifacts/$name-")
  [ -n "$dict" ] && opts+=(-dict="$dict")
  mapfile -t seeds < <(find "$corpus" -type f | sort)
  # Replay: each seed once, as a regression test.
  if ! "$bin" "${opts[@]}" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz: $name FAILED replaying its ${#seeds[@]} seeds (log: $log)"
    tail -n 40 "$log"
    failed=$((failed + 1))
    continue
  fi
  if [ "$BUDGET" -gt 0 ]; then
    # New inputs go to a scratch folder; the seed corpus stays as committed.
    mkdir -p "$work/$name"
    if ! "$bin" "${opts[@]}" -max_total_time="$per" -print_final_stats=1 \
         "$work/$name" "$corpus" >>"$log" 2>&1; then
      echo "fuzz: $name FAILED while fuzzing (log: $log; input in $BUILD/artifacts/)"
      tail -n 40 "$log"
      failed=$((failed + 1))
      continue
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "fuzz: $name ok: ${#seeds[@]} seeds replayed, ${runs:-?} inputs in ${per}s"
  else
    echo "fuzz: $name ok: ${#seeds[@]} seeds replayed"
  fi
  passed=$((passed + 1))
done
echo "fuzz targets: $passed clean, $failed failed"
[ "$failed" -eq 0 ]
