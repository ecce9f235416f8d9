#!/usr/bin/env bash
# vainfo and vainfo -a over the driver on the simulated platform: both exit 0,
# the vendor is "tovi" and every profile lists its entrypoints.
set -euo pipefail
src=$1 build=$2
out=$(BUILD_DIR="$build" bash "$src/tools/run_vainfo.sh" 2>&1)
echo "$out"
grep -q "Driver version: tovi" <<<"$out"
lines=$(grep -cE "^ +(VAProfile|<unknown profile>).*:" <<<"$out")
[ "$lines" -eq 25 ] || { echo "expected 25 profile/entrypoint lines, got $lines"; exit 1; }
grep -qE "VAProfileNone +:\s*VAEntrypointVideoProc" <<<"$out"
grep -qE "VAProfileHEVCMain10 +:\s*VAEntrypointEncSlice" <<<"$out"
BUILD_DIR="$build" bash "$src/tools/run_vainfo.sh" -a > /dev/null 2>&1
# Standard output is vainfo's alone: the driver's messages (there are some)
# go to standard error. A sanitized build also checks the run for leaks.
BUILD_DIR="$build" ASAN_OPTIONS=detect_leaks=1 bash "$src/tools/run_vainfo.sh" > "$build/vainfo_check.out" 2> "$build/vainfo_check.err"
if grep -q "tovi video" "$build/vainfo_check.out"; then echo "driver messages on standard output"; exit 1; fi
grep -q "^\[tovi video info\] " "$build/vainfo_check.err"
