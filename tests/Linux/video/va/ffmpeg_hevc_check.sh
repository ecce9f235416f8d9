#!/usr/bin/env bash
# ffmpeg decodes HEVC Main and Main 10 streams through the real libva and the
# video driver on the simulated platform (-hwaccel vaapi, the decoded
# pictures stay in video memory), and the simulated GPU's record of the run
# matches each stream: one decode job of kind 10 per picture, fetching the
# picture's slices from the first one on. The streams are made here by
# Debian's ffmpeg with libx265 (B-frames and several references, four slices
# a picture, wavefronts, scaling lists); a truncated stream must not crash
# anything.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_stream() {  # name size frames pixel-format x265-params
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25" -frames:v "$3" \
    -c:v libx265 -pix_fmt "$4" -x265-params "log-level=error:$5" "$work/$1.265"
}
make_stream main_176 176x144 10 yuv420p "bframes=3:ref=3"
make_stream main10_176 176x144 6 yuv420p10le "bframes=2"
make_stream slices4_320 320x240 6 yuv420p "slices=4:bframes=0"
make_stream wpp_b_320 320x240 8 yuv420p "wpp=1:bframes=3:b-pyramid=1:ref=4"
make_stream main_1080 1920x1080 2 yuv420p "bframes=0"
make_stream scaling_176 176x144 4 yuv420p "scaling-list=default:bframes=1"
head -c 5000 "$work/main_176.265" > "$work/truncated.265"

decode() {  # name: decodes into the record $work/name.summary, errors to $work/name.err
  local name=$1
  rm -f "$work/$name.summary"
  VANTA_SIM_VIDEO_SUMMARY="$work/$name.summary" BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" \
    ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 \
    -hwaccel_output_format vaapi -i "$work/$name.265" -f null - > "$work/$name.out" 2> "$work/$name.err"
}

failed=0
# True when standard error holds more than the driver's own messages (whose
# location lines start with " @ "): ffmpeg reported something.
ffmpeg_errors() {
  grep -vE "^\[tovi video (error|info|debug)\] | @ " "$1" | grep -q .
}
check() {  # name frames
  local name=$1
  if ! decode "$name"; then
    echo "$name: ffmpeg failed"; cat "$work/$name.err"; failed=1; return
  fi
  if ffmpeg_errors "$work/$name.err"; then
    echo "$name: ffmpeg reported errors"; cat "$work/$name.err"; failed=1; return
  fi
  [ -f "$work/$name.summary" ] || : > "$work/$name.summary"
  if ! python3 "$src/tests/Linux/video/va/hevc_summary_check.py" "$work/$name.265" "$work/$name.summary" "$2"; then
    echo "$name: the simulated GPU's record does not match the stream"; failed=1
  fi
}
check main_176 10
check main10_176 6
check slices4_320 6
check wpp_b_320 8
check main_1080 2
check scaling_176 4
# A truncated stream: ffmpeg may report the damage, but nothing crashes.
status=0
decode truncated || status=$?
if [ "$status" -ge 128 ] || grep -qE "Sanitizer|runtime error" "$work/truncated.err"; then
  echo "truncated: ffmpeg died ($status)"; cat "$work/truncated.err"; failed=1
fi
exit $failed
