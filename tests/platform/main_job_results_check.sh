#!/usr/bin/env bash
# The main job's results on the simulated platform (tools/run_results.sh): the
# GL scene within its bound of llvmpipe's, the OpenCL Mandelbrot as the host
# computes it, the H.264 frame the simulated GPU's decode engine wrote with
# the MD5 of ffmpeg's software decode, each a PNG file, and the closing
# table saying so; the drivers print nothing but warnings and errors.
#   main_job_results_check.sh SOURCE BUILD
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  for f in "$work"/run.out "$work"/run.err; do
    [ -s "$f" ] && { echo "== $(basename "$f")"; head -n 60 "$f"; }
  done
  exit 1
}

BUILD_DIR="$build" bash "$src/tools/run_results.sh" --out "$work/out" >"$work/run.out" 2>"$work/run.err" ||
  fail "run_results.sh exited with $?"

# The closing table: the lines after "Results" and its heading.
awk '/^Results$/ {on = 1; getline; next} on' "$work/run.out" >"$work/table"
[ "$(wc -l <"$work/table")" = 3 ] || fail "the closing table has not one line per driver run"
for want in "GL gl_scene.png" "OpenCL cl_mandelbrot.png" "VA-API h264_frame.png"; do
  read -r driver file <<<"$want"
  line=$(awk -v d="$driver" '$1 == d' "$work/table")
  [ -n "$line" ] || fail "no $driver line in the closing table"
  [ "$(awk '{print $(NF - 1)}' <<<"$line")" = PASS ] || fail "$driver: not PASS: $line"
  path=$(awk '{print $NF}' <<<"$line")
  [ "$path" = "$work/out/$file" ] || fail "$driver: the table names $path"
  [ "$(head -c 8 "$path" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$driver: $path is not a PNG file"
done
# The GL line states its bound; the share printed is under it.
grep -q "GL .*under 0.01 " "$work/table" || fail "the GL line does not state the bound"
share=$(sed -n 's/.*against llvmpipe: .*(\([0-9.]*\)%).*/\1/p' "$work/run.out")
[ -n "$share" ] && awk -v s="$share" 'BEGIN { exit !(s <= 1.0) }' || fail "the llvmpipe difference ($share%) is not under 1%"
grep -q "0 pixel(s) with other iteration counts than the host's, 0 with other colours: match" "$work/run.out" ||
  fail "the Mandelbrot is not the host's"
md5s=$(sed -n "s/.*h264_frame.png: 176x144, MD5 \([0-9a-f]*\); ffmpeg's software decode: \([0-9a-f]*\)$/\1 \2/p" "$work/run.out")
read -r hw soft <<<"$md5s"
[ -n "${hw:-}" ] && [ "$hw" = "$soft" ] || fail "the H.264 frame's MD5 ($md5s) is not that of the software decode"
# Quiet by default: no driver line below the warning level.
if grep -nE '\[tovi video (info|debug)\]|tovioclcompiler:|QV INFO' "$work/run.err"; then
  fail "driver lines below the warning level"
fi

# The comparison itself, on the pictures the run wrote: a picture against
# itself, against one of another size, against a file that is no PNG, and a
# bound that is not a fraction.
scene=$build/tools/scene_png/gl_scene
printf 'not a picture' >"$work/junk.png"
while IFS='|' read -r a b bound status message; do
  set +e
  "$scene" --diff "$work/out/$a" "$work/out/$b" "$bound" >"$work/diff.out" 2>"$work/diff.err"
  got=$?
  set -e
  [ "$got" = "$status" ] || fail "--diff $a $b $bound: status $got, not $status"
  grep -qF "$message" "$work/diff.out" "$work/diff.err" || fail "--diff $a $b $bound: no \"$message\""
done <<'EOF_CASES'
gl_scene.png|gl_scene.png|0|0|0 of 65536 pixels (0.000%) differ
gl_scene.png|cl_mandelbrot.png|0.5|2|256x256 and 256x192 pictures cannot be compared
gl_scene.png|../junk.png|0.5|2|is not a PNG file
gl_scene.png|gl_scene.png|1.5|2|the bound must be a fraction from 0 to 1
EOF_CASES
# The failing side: against llvmpipe's picture with a bound of 0, any pixel
# that differs fails the comparison and says so.
if "$scene" --diff "$work/out/gl_scene.png" "$work/out/gl_scene_llvmpipe.png" 0 >"$work/diff.out" 2>&1; then
  grep -q "^0 of" "$work/diff.out" || fail "--diff passed a difference above a bound of 0"
else
  grep -q "ABOVE" "$work/diff.out" || fail "--diff failed without saying ABOVE"
fi
echo "main job results: GL and OpenCL pass, the closing table says so"
