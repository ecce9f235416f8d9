#!/usr/bin/env bash
# The video-processing road as ffmpeg and gstreamer drive it, through libva
# and the driver on the simulated platform: ffmpeg's scale_vaapi and
# gstreamer's vaapipostproc scale 320x240 NV12 pictures to 160x120 (every
# picture one VPP job and a download of the right size); ffmpeg's
# transpose_vaapi turns them a quarter clockwise (one VPP job a picture with
# the rotation mode of a quarter turn, 240x320 pictures downloaded), and a
# transpose with a flip, which the capabilities offer no mirroring for, is
# refused at its set-up. What is checked is that the peers configure and
# run and what the engine received; gstreamer's scaled pictures, a second
# client of the scaler beside ffmpeg's (tests/platform/
# video_decode_pictures_check.sh judges those), equal the scaling computed
# from the sizes as the driver programs the scaler, byte for byte.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
frames=3
scaled=$((frames * 160 * 120 * 3 / 2))

run() {  # name, then the command line: record in $work/name.summary, errors in $work/name.err
  local name=$1
  shift
  VANTA_SIM_VIDEO_SUMMARY="$work/$name.summary" BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" "$@" \
    > "$work/$name.out" 2> "$work/$name.err"
}

sanitizer_clean() {  # name
  if grep -qE "Sanitizer|runtime error" "$work/$1.err"; then
    echo "$1: the sanitizer reported"; cat "$work/$1.err"; failed=1; return 1
  fi
}

scaled_ok() {  # name, output file
  local name=$1 file=$2
  local size jobs
  size=$(stat -c %s "$file" 2>/dev/null || echo 0)
  [ "$size" -eq "$scaled" ] || { echo "$name: $size bytes downloaded, expected $scaled"; failed=1; }
  jobs=$(grep -c "^engine=9 " "$work/$name.summary" || true)
  [ "$jobs" -ge "$frames" ] || { echo "$name: $jobs VPP jobs for $frames pictures"; failed=1; }
}

ffmpeg_vpp() {  # name, filter between the upload and the download
  run "$1" ffmpeg -hide_banner -loglevel error -nostdin -init_hw_device vaapi=va:/dev/dri/renderD128 \
    -filter_hw_device va -f lavfi -i "testsrc=size=320x240:rate=5" -frames:v "$frames" \
    -vf "format=nv12,hwupload,$2,hwdownload,format=nv12" -f rawvideo -y "$work/$1.yuv"
}

if ffmpeg_vpp scale "scale_vaapi=w=160:h=120" && sanitizer_clean scale; then
  scaled_ok scale "$work/scale.yuv"
else
  echo "scale: ffmpeg's scale_vaapi failed"; cat "$work/scale.err"; failed=1
fi

if ffmpeg_vpp transpose "transpose_vaapi=dir=clock" && sanitizer_clean transpose; then
  size=$(stat -c %s "$work/transpose.yuv" 2>/dev/null || echo 0)
  [ "$size" -eq $((frames * 240 * 320 * 3 / 2)) ] || { echo "transpose: $size bytes downloaded"; failed=1; }
  # Register 19 bits 9-10: the rotation mode (1, a quarter turn).
  turned=$(python3 -c '
import sys
n = 0
for line in open(sys.argv[1]):
    if line.startswith("engine=9 "):
        regs = line.split()[1].split("=")[1].split(",")
        n += (int(regs[19], 16) >> 9) & 3 == 1
print(n)' "$work/transpose.summary")
  [ "$turned" -eq "$frames" ] || { echo "transpose: $turned turned VPP jobs for $frames pictures"; failed=1; }
else
  echo "transpose: ffmpeg's transpose_vaapi failed"; cat "$work/transpose.err"; failed=1
fi
if ffmpeg_vpp flip "transpose_vaapi=dir=clock_flip"; then
  echo "flip: ran, though the pipeline offers no mirroring"; failed=1
else
  sanitizer_clean flip || true
fi

# shellcheck source=gst_plugins_common.sh
source "$src/tests/Linux/video/va/gst_plugins_common.sh"
gst_only_plugins "$work" coreelements videotestsrc vaapi
if run postproc gst-launch-1.0 -q videotestsrc num-buffers="$frames" \
  ! video/x-raw,format=NV12,width=320,height=240 ! vaapipostproc width=160 height=120 \
  ! video/x-raw,format=NV12,width=160,height=120 ! filesink location="$work/postproc.yuv" &&
  sanitizer_clean postproc; then
  scaled_ok postproc "$work/postproc.yuv"
  gst-launch-1.0 -q videotestsrc num-buffers="$frames" ! video/x-raw,format=NV12,width=320,height=240 \
    ! filesink location="$work/postproc_src.yuv"
  python3 "$src/tests/platform/vpp_scale_reference.py" 320 240 160 120 "$work/postproc_src.yuv" \
    "$work/postproc_want.yuv"
  if ! cmp -s "$work/postproc.yuv" "$work/postproc_want.yuv"; then
    echo "postproc: the scaled pictures differ from the scaling computed here"; failed=1
  fi
else
  echo "postproc: gstreamer's vaapipostproc failed"; cat "$work/postproc.err"; failed=1
fi
exit $failed
