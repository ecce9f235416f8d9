#!/usr/bin/env bash
# ffmpeg decodes MPEG-4 part 2 streams through the real libva and the video
# driver on the simulated platform (-hwaccel vaapi), and the simulated GPU's
# record of the run matches each stream: one decode job of kind 1 per VOP
# whose fetches are the VOP's video packets, one after the other. The
# streams are made here by Debian's ffmpeg as raw .m4v: Simple profile
# (I and P VOPs), Advanced Simple profile (B-VOPs, quarter-sample, MPEG
# matrices) and a stream with resync markers; a truncated stream must not
# crash anything.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ext=m4v summary_check="$src/tests/Linux/video/va/mpeg4_summary_check.py"
# shellcheck source=ffmpeg_decode_common.sh
source "$src/tests/Linux/video/va/ffmpeg_decode_common.sh"

make_stream() {  # name size frames, then mpeg4 options
  local name=$1 size=$2 frames=$3
  shift 3
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
    -c:v mpeg4 "$@" -f m4v "$work/$name.m4v"
}
make_stream simple 176x144 10 -bf 0 -g 5 -profile:v 0
make_stream asp 320x240 10 -bf 2 -g 10 -flags +qpel -mpeg_quant 1 -profile:v 15
make_stream packets 352x288 6 -bf 1 -ps 300 -g 6
head -c 6000 "$work/asp.m4v" > "$work/truncated.m4v"

check simple 10 --in-vop
check asp 10 --in-vop
check packets 6 --in-vop --packets
check_truncated
exit $failed
