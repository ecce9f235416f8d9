#!/usr/bin/env bash
# ffmpeg decodes MPEG-2 streams through the real libva and the video driver
# on the simulated platform (-hwaccel vaapi, the decoded pictures stay in
# video memory), and the simulated GPU's record of the run matches each
# stream: one decode job of kind 0 per picture fetching the picture's slices.
# The streams are made here by Debian's ffmpeg: progressive with B-frames,
# interlaced (field prediction and field DCT, top field first), many slices
# a picture, a standard-definition picture; a truncated stream must not
# crash anything.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ext=m2v summary_check="$src/tests/Linux/video/va/mpeg2_summary_check.py"
# shellcheck source=ffmpeg_decode_common.sh
source "$src/tests/Linux/video/va/ffmpeg_decode_common.sh"

make_stream() {  # name size frames, then mpeg2video options
  local name=$1 size=$2 frames=$3
  shift 3
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
    -c:v mpeg2video "$@" "$work/$name.m2v"
}
make_stream progressive_b 176x144 12 -bf 2 -g 12
make_stream interlaced 176x144 8 -bf 1 -flags +ilme+ildct -top 1
make_stream slices 320x240 6 -bf 0 -slices 8
make_stream sd 720x576 3 -bf 1 -b:v 4M
head -c 20000 "$work/progressive_b.m2v" > "$work/truncated.m2v"

check progressive_b 12
check interlaced 8
check slices 6
check sd 3
check_truncated
exit $failed
