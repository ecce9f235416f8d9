#!/usr/bin/env bash
# ffmpeg decodes H.264 streams through the real libva and the video driver on
# the simulated platform (-hwaccel vaapi, the decoded pictures stay in video
# memory), and the simulated GPU's record of the run matches each stream:
# one decode job per picture with the picture's slices, and a pre-pass job
# before each picture of the four-slice stream. Each stream is decoded a
# second time into system memory (raw NV12 out of vaGetImage, written to
# standard output with the driver logging at its default level): the data has
# every picture, and each picture came back through one VPP copy whose
# register program matches the stream's golden fields. The streams are made
# here by Debian's ffmpeg with libx264; a truncated stream must not crash
# anything.
set -euo pipefail
# The driver's informational lines, which show it was loaded, print only
# at the level that asks for them.
export QV_LOG_LEVEL=2
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ext=264 summary_check="$src/tests/Linux/video/va/h264_summary_check.py"
# shellcheck source=ffmpeg_decode_common.sh
source "$src/tests/Linux/video/va/ffmpeg_decode_common.sh"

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

download() {  # name: decodes into system memory, $work/name.yuv, record $work/name.vpp
  # The pictures go to standard output, with the driver's messages at their
  # default level: they must all land on standard error, none in the data.
  local name=$1
  rm -f "$work/$name.vpp"
  VANTA_SIM_VIDEO_SUMMARY="$work/$name.vpp" BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" \
    ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 \
    -i "$work/$name.264" -f rawvideo -pix_fmt nv12 - > "$work/$name.yuv" 2> "$work/$name.err"
}

check_download() {  # name frames width height
  local name=$1 frames=$2 width=$3 height=$4
  if ! download "$name" || grep -qE "Sanitizer|runtime error" "$work/$name.err"; then
    echo "$name: ffmpeg failed to decode into system memory"; cat "$work/$name.err"; failed=1; return
  fi
  if ! grep -q "^\[tovi video info\] " "$work/$name.err"; then
    echo "$name: the driver's messages are not on standard error"; failed=1
  fi
  if ffmpeg_errors "$work/$name.err"; then
    echo "$name: ffmpeg reported errors"; cat "$work/$name.err"; failed=1
  fi
  local size
  size=$(stat -c %s "$work/$name.yuv")
  if [ "$size" -ne $((frames * width * height * 3 / 2)) ]; then
    echo "$name: $size bytes of NV12, expected $frames pictures of ${width}x$height"; failed=1
  fi
  if ! python3 "$src/tests/Linux/video/va/vpp_download_check.py" "$src/Server/vpm/vpp/vpp_reg_fields.def" \
      "$work/$name.vpp" "$name" "$frames"; then
    echo "$name: the VPP jobs of the download do not match"; failed=1
  fi
}
check cb_176 10
check main_cavlc_640 30
check high_4slices 10 --prepass
check high_interlaced 10
check high_1080 3
check small_112 10
check_download cb_176 10 176 144
check_download main_cavlc_640 30 640 360
check_download high_4slices 10 320 240
check_download high_interlaced 10 320 240
check_download high_1080 3 1920 1080
check_download small_112 10 112 64
check_truncated
exit $failed
