#!/usr/bin/env bash
# The simulated GPU's decode engine judged by a second client: gstreamer's
# vaapi decoders (gstreamer-vaapi, behind the stream parsers of
# gst-plugins-bad) decode H.264 (main with B-frames), HEVC Main with
# B-pyramids and MPEG-2 with B-frames through the real libva and the video
# driver into NV12 buffers, and each stream's frames are the bytes of
# ffmpeg's software decode of it into NV12, in the same run.
#   video_decode_gstreamer_check.sh SOURCE BUILD
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# shellcheck source=../Linux/video/va/gst_plugins_common.sh
source "$src/tests/Linux/video/va/gst_plugins_common.sh"
gst_only_plugins "$work" coreelements vaapi videoparsersbad

lavfi() {  # output, then encoder options
  local out=$1
  shift
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=176x144:rate=25" "$@" "$out"
}
lavfi "$work/h264.264" -frames:v 8 -c:v libx264 -pix_fmt yuv420p -profile:v main -bf 2
lavfi "$work/hevc.265" -frames:v 8 -c:v libx265 -pix_fmt yuv420p -x265-params log-level=error:bframes=3:b-pyramid=1
lavfi "$work/mpeg2.m2v" -frames:v 6 -c:v mpeg2video -bf 2

check() {  # name stream parser decoder frames
  local name=$1 stream=$2 parser=$3 decoder=$4 frames=$5
  ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i "$stream" -f rawvideo -pix_fmt nv12 "$work/$name.sw"
  if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" \
      gst-launch-1.0 -q filesrc location="$stream" ! "$parser" ! "$decoder" ! video/x-raw,format=NV12 \
      ! filesink location="$work/$name.nv12" > "$work/$name.err" 2>&1; then
    echo "$name: gstreamer's $decoder failed"; cat "$work/$name.err"; failed=1; return
  fi
  if grep -qE "simgpu:|Sanitizer|runtime error" "$work/$name.err"; then
    echo "$name: the engine stopped a picture or a sanitizer spoke"; cat "$work/$name.err"; failed=1; return
  fi
  if [ "$(stat -c %s "$work/$name.sw")" != $((176 * 144 * 3 / 2 * frames)) ] ||
      ! cmp -s "$work/$name.nv12" "$work/$name.sw"; then
    echo "$name: gstreamer's $decoder frames differ from ffmpeg's software decode"
    cmp "$work/$name.nv12" "$work/$name.sw" || true
    failed=1
  fi
}
check h264 "$work/h264.264" h264parse vaapih264dec 8
check hevc "$work/hevc.265" h265parse vaapih265dec 8
check mpeg2 "$work/mpeg2.m2v" mpegvideoparse vaapimpeg2dec 6
exit $failed
