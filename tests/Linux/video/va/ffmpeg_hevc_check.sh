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
ext=265 summary_check="$src/tests/Linux/video/va/hevc_summary_check.py"
# shellcheck source=ffmpeg_decode_common.sh
source "$src/tests/Linux/video/va/ffmpeg_decode_common.sh"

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

check main_176 10
check main10_176 6
check slices4_320 6
check wpp_b_320 8
check main_1080 2
check scaling_176 4
check_truncated
exit $failed
