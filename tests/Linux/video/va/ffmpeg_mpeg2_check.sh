#!/usr/bin/env bash
# ffmpeg decodes MPEG-2 streams through the real libva and the video driver
# on the simulated platform (-hwaccel vaapi, the decoded pictures stay in
# video memory), and the simulated GPU's record of the run matches each
# stream: one decode job of kind 0 per picture fetching the picture's slices.
# The streams are made here by Debian's ffmpeg: progressive with B-frames,
# interlaced (field prediction and field DCT, top field first), many slices
# a picture, a standard-definition picture, and colour bars interlaced at a
# fine quantiser, whose pictures shrink after the first: the engine's fetch
# reaches one byte past a picture's slices, a byte the bitstream buffer
# kept from a larger picture before it. A truncated stream must not crash
# anything. The encoder runs a fixed number of threads: its slices and
# bits do not depend on the machine's cores.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ext=m2v summary_check="$src/tests/Linux/video/va/mpeg2_summary_check.py"
# shellcheck source=ffmpeg_decode_common.sh
source "$src/tests/Linux/video/va/ffmpeg_decode_common.sh"

make_stream() {  # name source size frames, then mpeg2video options
  local name=$1 source=$2 size=$3 frames=$4
  shift 4
  ffmpeg -hide_banner -loglevel error -y -threads 16 -f lavfi -i "$source=size=$size:rate=25" -frames:v "$frames" \
    -c:v mpeg2video -threads 16 "$@" "$work/$name.m2v"
}
make_stream progressive_b testsrc2 176x144 12 -bf 2 -g 12
make_stream interlaced testsrc2 176x144 8 -bf 1 -flags +ilme+ildct -top 1
make_stream slices testsrc2 320x240 6 -bf 0 -slices 8
make_stream sd testsrc2 720x576 3 -bf 1 -b:v 4M
make_stream bars_interlaced rgbtestsrc 176x144 8 -bf 1 -flags +ilme+ildct -top 1 -q:v 2
head -c 20000 "$work/progressive_b.m2v" > "$work/truncated.m2v"

check progressive_b 12
check interlaced 8
check slices 6
check sd 3
check bars_interlaced 8
check_truncated
exit $failed
