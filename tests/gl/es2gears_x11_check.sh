#!/usr/bin/env bash
# es2gears_x11 (Debian's mesa-utils) on Xvfb, through libEGL's X11 platform
# and the DRI2 stand-in, as a user runs it: it makes its GL ES 2.0 context,
# draws and swaps, and the window it swapped holds a picture (the stand-in
# reads the window back from the server and counts the pixels that are not
# black). No X error may reach the client.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
client=
cleanup() {
  [ -n "$client" ] && kill "$client" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# The client's and Mesa's own allocations are not ours to check.
export ASAN_OPTIONS=detect_leaks=0
log=$work/swaps
# The inner shell names its process, then becomes the client: the check stops
# exactly that process once a frame is seen, and the runner then stops Xvfb.
VANTA_GL_X11=1 VANTA_X11SHIM_SWAP_LOG=$log BUILD_DIR=$build timeout 120 \
  bash "$src/tools/run_gl_simulated.sh" bash -c "echo \$\$ > '$work/pid'; exec es2gears_x11" \
  >"$work/out" 2>&1 &
runner=$!
lit=
for _ in $(seq 600); do
  [ -s "$work/pid" ] && client=$(cat "$work/pid")
  if [ -s "$log" ]; then
    lit=$(sed -n 's/.* lit=\([0-9]*\)$/\1/p' "$log" | awk '$1 > 0 {print; exit}')
    [ -n "$lit" ] && break
  fi
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.2
done
[ -n "$client" ] && kill "$client" 2>/dev/null
wait "$runner" 2>/dev/null || true
client=
fail() {
  echo "es2gears_x11_check: $1"
  echo "--- client output"; cat "$work/out"
  echo "--- swaps"; cat "$log" 2>/dev/null || true
  exit 1
}
grep -q "X Error" "$work/out" && fail "an X error reached the client"
grep -qE "Sanitizer|runtime error" "$work/out" && fail "the sanitizers reported"
[ -s "$log" ] || fail "no swap reached the DRI2 stand-in"
[ -n "$lit" ] || fail "no swapped window holds a picture"
echo "es2gears_x11: $(wc -l < "$log") swaps, the first picture with $lit lit pixels"
