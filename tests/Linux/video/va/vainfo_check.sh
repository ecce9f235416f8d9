#!/usr/bin/env bash
# vainfo and vainfo -a over the driver on the simulated platform: both exit 0,
# the vendor is "tovi" and every profile lists its entrypoints.
set -euo pipefail
src=$1 build=$2
out=$(BUILD_DIR="$build" bash "$src/tools/run_vainfo.sh" 2>&1)
echo "$out"
grep -q "Driver version: tovi" <<<"$out"
lines=$(grep -cE "^ +VAProfile.*:" <<<"$out")
[ "$lines" -eq 23 ] || { echo "expected 23 profile/entrypoint lines, got $lines"; exit 1; }
# Only profiles libva has names for.
if grep -q "<unknown profile>" <<<"$out"; then echo "a profile libva does not name is listed"; exit 1; fi
grep -qE "VAProfileNone +:\s*VAEntrypointVideoProc" <<<"$out"
grep -qE "VAProfileHEVCMain10 +:\s*VAEntrypointEncSlice" <<<"$out"
BUILD_DIR="$build" bash "$src/tools/run_vainfo.sh" -a > /dev/null 2>&1
# Standard output is vainfo's alone: the driver's messages go to standard
# error, the informational ones only when QV_LOG_LEVEL asks for them. A
# sanitized build also checks the run for leaks.
BUILD_DIR="$build" ASAN_OPTIONS=detect_leaks=1 QV_LOG_LEVEL=2 bash "$src/tools/run_vainfo.sh" > "$build/vainfo_check.out" 2> "$build/vainfo_check.err"
if grep -q "tovi video" "$build/vainfo_check.out"; then echo "driver messages on standard output"; exit 1; fi
grep -q "^\[tovi video info\] " "$build/vainfo_check.err"
# At the default level no informational line reaches standard error.
(unset QV_LOG_LEVEL; BUILD_DIR="$build" bash "$src/tools/run_vainfo.sh" > /dev/null 2> "$build/vainfo_quiet.err")
if grep -q "tovi video info" "$build/vainfo_quiet.err"; then echo "informational lines at the default level"; exit 1; fi
