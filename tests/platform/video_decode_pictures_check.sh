#!/usr/bin/env bash
# The simulated GPU's decode engine writes the pictures: ffmpeg decodes a
# stream through the real libva and the video driver (-hwaccel vaapi, the
# frames downloaded as NV12), and each frame's planes must equal those of
# the engine's own library decoding the same stream outside the driver,
# byte for byte; ffmpeg's software decode of the stream must agree with
# them within the rounding of its IDCT (one step). The streams are made
# here by ffmpeg's encoders and cjpeg at 176x144.
#   JPEG baseline: a 4:2:0 motion-JPEG stream of a few pictures and a
#     one-component image, and a few pictures at 1280x720 whose optimal
#     Huffman tables hold codes with long runs of 1-bits (the engine's
#     trees count them across several nodes), against libjpeg-turbo's planes (jpeg_planes, the
#     integer IDCT). ffmpeg's IDCTs all round differently from
#     libjpeg-turbo's in a few per cent of the samples.
# VANTA_SIM_VIDEO=0 must leave the surfaces unwritten.
set -euo pipefail
src=$1 build=$2 jpeg_planes=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
md5s="$src/tests/platform/frame_md5.py"

lavfi() {  # output, then options
  local out=$1
  shift
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=176x144:rate=25" "$@" "$out"
}

hw_decode() {  # stream, output file of NV12 frames
  BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" \
    ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 \
    -hwaccel_output_format vaapi -i "$1" -vf hwdownload,format=nv12 -f rawvideo -pix_fmt nv12 "$2" \
    2> "$work/hw.err"
}

compare() {  # name, stream, planes (yuv420p or gray)[, size]
  local name=$1 stream=$2 fmt=$3 size=${4:-176x144} hwfmt=nv12
  local w=${size%x*} h=${size#*x}
  [ "$fmt" = gray ] && hwfmt=nv12y
  if ! hw_decode "$stream" "$work/$name.nv12"; then
    echo "$name: the hardware road failed"; cat "$work/hw.err"; failed=1; return
  fi
  if grep -q "simgpu:" "$work/hw.err"; then
    echo "$name: the engine stopped a picture"; cat "$work/hw.err"; failed=1; return
  fi
  "$jpeg_planes" "$stream" "$work/$name.ref"
  python3 "$md5s" "$hwfmt" "$w" "$h" "$work/$name.nv12" > "$work/$name.hw.md5"
  python3 "$md5s" "$fmt" "$w" "$h" "$work/$name.ref" > "$work/$name.ref.md5"
  if [ ! -s "$work/$name.ref.md5" ] || ! cmp -s "$work/$name.hw.md5" "$work/$name.ref.md5"; then
    echo "$name: the decoded frames differ from libjpeg-turbo's"
    diff "$work/$name.hw.md5" "$work/$name.ref.md5" | head -20; failed=1
  fi
  ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i "$stream" -f rawvideo "$work/$name.sw"
  if ! python3 "$md5s" --within 1 "$fmt" "$w" "$h" "$work/$name.ref" "$work/$name.sw"; then
    echo "$name: ffmpeg's software decode is further than one step from the reference"; failed=1
  fi
}

lavfi "$work/stream.mjpeg" -frames:v 4 -c:v mjpeg -pix_fmt yuvj420p -f mjpeg
lavfi "$work/source.ppm" -frames:v 1
cjpeg -grayscale -outfile "$work/gray.jpg" "$work/source.ppm"
compare jpeg420 "$work/stream.mjpeg" yuv420p
compare jpeggray "$work/gray.jpg" gray
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "mandelbrot=size=1280x720:rate=30" -frames:v 3 -c:v mjpeg \
  -pix_fmt yuvj420p -f mjpeg "$work/stream720.mjpeg"
compare jpeg720 "$work/stream720.mjpeg" yuv420p 1280x720

# The engine off: the same stream decodes to surfaces nobody wrote.
VANTA_SIM_VIDEO=0 hw_decode "$work/stream.mjpeg" "$work/off.nv12" || true
python3 "$md5s" nv12 176 144 "$work/off.nv12" > "$work/off.md5" || true
if cmp -s "$work/off.md5" "$work/jpeg420.hw.md5"; then
  echo "VANTA_SIM_VIDEO=0: the engine still wrote the pictures"; failed=1
fi
exit $failed
