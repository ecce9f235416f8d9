#!/usr/bin/env bash
# ffmpeg asked to decode VP9, VP8 and H.263 streams through libva and the
# video driver on the simulated platform (-hwaccel vaapi) finds no VA profile
# for them and falls back to its software decoders: every frame decodes, the
# frames equal those of a plain software decode, the driver was loaded and
# reports no error, and nothing crashes. The streams are made here by
# Debian's ffmpeg (libvpx for VP9 and VP8, its own H.263 encoder).
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# The driver's informational lines, which show it was loaded, print only
# at the level that asks for them.
export QV_LOG_LEVEL=2

make_stream() {  # file, then encoder options
  local file=$1
  shift
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=176x144:rate=25" -frames:v 12 "$@" "$work/$file"
}
make_stream vp9.webm -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 200k -g 6
make_stream vp8.webm -c:v libvpx -deadline realtime -b:v 200k -g 6
make_stream h263.3gp -c:v h263 -g 6 -bf 0

for file in vp9.webm vp8.webm h263.3gp; do
  ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i "$work/$file" -f framemd5 - > "$work/$file.software"
  status=0
  BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" \
    ffmpeg -hide_banner -loglevel warning -nostdin -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 \
    -i "$work/$file" -f framemd5 - > "$work/$file.vaapi" 2> "$work/$file.err" || status=$?
  if [ "$status" -ne 0 ] || grep -qE "Sanitizer|runtime error" "$work/$file.err"; then
    echo "$file: ffmpeg failed ($status)"; cat "$work/$file.err"; failed=1; continue
  fi
  if ! grep -q "tovi VA driver" "$work/$file.err"; then
    echo "$file: the video driver was not loaded"; cat "$work/$file.err"; failed=1; continue
  fi
  if grep -q "^\[tovi video error\]" "$work/$file.err"; then
    echo "$file: the driver reported an error"; cat "$work/$file.err"; failed=1; continue
  fi
  frames=$(grep -vc "^#" "$work/$file.vaapi" || true)
  if [ "$frames" -ne 12 ] || ! cmp -s <(grep -v "^#" "$work/$file.software") <(grep -v "^#" "$work/$file.vaapi"); then
    echo "$file: $frames frames, not the 12 of the software decode"; failed=1
  fi
done
exit $failed
