#!/usr/bin/env bash
# ffmpeg decodes H.264 streams through the real libva and the video driver on
# the simulated platform (-hwaccel vaapi, the decoded pictures stay in video
# memory), and the simulated GPU's record of the run matches each stream:
# one decode job per picture with the picture's slices, and a pre-pass job
# before each picture of the four-slice stream. The streams are made here by
# Debian's ffmpeg with libx264; a truncated stream must not crash anything.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_stream() {  # name size frames x264 options...
  local name=$1 size=$2 frames=$3
  shift 3
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
    -c:v libx264 -pix_fmt yuv420p "$@" "$work/$name.264"
}
make_stream cb_176 176x144 10 -profile:v baseline -bf 0
make_stream main_cavlc_640 640x360 30 -profile:v main -bf 2 -coder cavlc
make_stream high_4slices 320x240 10 -profile:v high -x264-params slices=4
make_stream high_interlaced 320x240 10 -profile:v high -flags +ildct+ilme -x264-params interlaced=1
make_stream high_1080 1920x1080 3 -profile:v high
make_stream small_112 112x64 10 -profile:v baseline -bf 0
head -c 6000 "$work/cb_176.264" > "$work/truncated.264"

decode() {  # name: decodes into the record $work/name.summary, errors to $work/name.err
  local name=$1
  rm -f "$work/$name.summary"
  VANTA_SIM_VIDEO_SUMMARY="$work/$name.summary" BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" \
    ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 \
    -hwaccel_output_format vaapi -i "$work/$name.264" -f null - > "$work/$name.out" 2> "$work/$name.err"
}

failed=0
check() {  # name frames [--prepass]
  local name=$1
  shift
  if ! decode "$name"; then
    echo "$name: ffmpeg failed"; cat "$work/$name.err"; failed=1; return
  fi
  if [ -s "$work/$name.err" ]; then
    echo "$name: ffmpeg reported errors"; cat "$work/$name.err"; failed=1; return
  fi
  [ -f "$work/$name.summary" ] || : > "$work/$name.summary"
  if ! python3 "$src/tests/Linux/video/va/h264_summary_check.py" "$work/$name.264" "$work/$name.summary" "$@"; then
    echo "$name: the simulated GPU's record does not match the stream"; failed=1
  fi
}
check cb_176 10
check main_cavlc_640 30
check high_4slices 10 --prepass
check high_interlaced 10
check high_1080 3
check small_112 10
# A truncated stream: ffmpeg may report the damage, but nothing crashes.
status=0
decode truncated || status=$?
if [ "$status" -ge 128 ] || grep -qE "Sanitizer|runtime error" "$work/truncated.err"; then
  echo "truncated: ffmpeg died ($status)"; cat "$work/truncated.err"; failed=1
fi
exit $failed
