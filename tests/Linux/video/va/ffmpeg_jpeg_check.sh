#!/usr/bin/env bash
# ffmpeg decodes JPEG images and a motion-JPEG stream through the real libva
# and the video driver on the simulated platform (VAProfileJPEGBaseline, the
# decoded pictures stay in video memory), and the simulated GPU's record of
# each run matches the file: one decode job of kind 9 per image fetching its
# scan. ffmpeg's encoder writes 4:2:0 images and the stream; Debian's cjpeg
# writes the 4:2:2 (2x1), 4:4:4, one-component and restart-interval images.
# The samplings the engine has no format for (ffmpeg's 4:2:2 and 4:4:4,
# written with two rows of blocks) are refused without a job, and a
# truncated stream must not crash anything.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ext=jpg summary_check="$src/tests/Linux/video/va/jpeg_summary_check.py"
# shellcheck source=ffmpeg_decode_common.sh
source "$src/tests/Linux/video/va/ffmpeg_decode_common.sh"

lavfi() {  # output, then options
  local out=$1
  shift
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=176x144:rate=25" "$@" "$out"
}
lavfi "$work/yuv420.jpg" -frames:v 1 -c:v mjpeg -pix_fmt yuvj420p
lavfi "$work/ffmpeg422.jpg" -frames:v 1 -c:v mjpeg -pix_fmt yuvj422p
lavfi "$work/ffmpeg444.jpg" -frames:v 1 -c:v mjpeg -pix_fmt yuvj444p
lavfi "$work/stream.mjpeg" -frames:v 6 -c:v mjpeg -pix_fmt yuvj420p -f mjpeg
lavfi "$work/source.ppm" -frames:v 1
# A stream of full pictures, every one of which reaches the engine: the
# encoder's optimal Huffman tables of these pictures hold codes with runs of
# 1-bits longer than one node of the engine's trees counts.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "mandelbrot=size=1280x720:rate=30" -frames:v 30 -c:v mjpeg \
  -pix_fmt yuvj420p -f mjpeg "$work/stream720.mjpeg"
cjpeg -sample 2x1 -outfile "$work/yuv422.jpg" "$work/source.ppm"
cjpeg -sample 1x1 -outfile "$work/yuv444.jpg" "$work/source.ppm"
cjpeg -grayscale -outfile "$work/gray.jpg" "$work/source.ppm"
cjpeg -sample 2x2 -restart 3 -outfile "$work/restart.jpg" "$work/source.ppm"
head -c 12000 "$work/stream.mjpeg" > "$work/truncated.mjpeg"

check yuv420 1
check yuv422 1
check yuv444 1
check gray 1
check restart 1
ext=mjpeg
check stream 6
check stream720 30
check_truncated

# Refused samplings: ffmpeg reports the failure, nothing reaches the engine
# and nothing crashes.
ext=jpg
for name in ffmpeg422 ffmpeg444; do
  status=0
  decode "$name" || status=$?
  if [ "$status" -eq 0 ] || [ "$status" -ge 128 ] || grep -qE "Sanitizer|runtime error" "$work/$name.err"; then
    echo "$name: expected a refused picture, ffmpeg ended with $status"; cat "$work/$name.err"; failed=1
  elif [ -s "$work/$name.summary" ] && grep -qv "^engine=9" "$work/$name.summary"; then
    echo "$name: a refused picture reached the engine"; failed=1
  fi
done
exit $failed
