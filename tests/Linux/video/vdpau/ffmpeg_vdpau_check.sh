#!/usr/bin/env bash
# ffmpeg decodes through the real libvdpau and the VDPAU driver on Xvfb with
# the simulated platform (-hwaccel vdpau, the pictures stay in video
# surfaces), and the simulated GPU's record of each run matches the stream:
# one decode job per picture with the picture's slices, as the VA-API road
# gives them (H.264, HEVC, MPEG-2), and one job a VOP with a fetch a video
# packet (MPEG-4 part 2). Some streams are decoded a second time into system memory
# (VdpVideoSurfaceGetBitsYCbCr, written as raw NV12): every picture arrives
# as ffmpeg's software decode gives it.
# Streams are made here by Debian's ffmpeg (libx264, libx265, mpeg2video,
# mpeg4, libxvid); truncated streams must not crash anything.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
va_tests="$src/tests/Linux/video/va"
# shellcheck source=../va/ffmpeg_decode_common.sh
source "$va_tests/ffmpeg_decode_common.sh"

run_vdpau() {  # summary-file, then the ffmpeg arguments after the input options
  local summary=$1
  shift
  VANTA_SIM_VIDEO_SUMMARY="$summary" BUILD_DIR="$build" bash "$src/tools/run_vdpau_simulated.sh" \
    ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vdpau "$@"
}

# The shared check() decodes through this.
decode() {  # name: decodes into the record $work/name.summary, errors to $work/name.err
  local name=$1
  rm -f "$work/$name.summary"
  run_vdpau "$work/$name.summary" -hwaccel_output_format vdpau -i "$work/$name.$ext" -f null - \
    > "$work/$name.out" 2> "$work/$name.err"
}

make_h264() {  # name size frames x264 options...
  local name=$1 size=$2 frames=$3
  shift 3
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
    -c:v libx264 -pix_fmt yuv420p "$@" "$work/$name.264"
}
make_hevc() {  # name size frames pixel-format x265-params
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25" -frames:v "$3" \
    -c:v libx265 -pix_fmt "$4" -x265-params "log-level=error:$5" "$work/$1.265"
}

download() {  # name frames width height: raw NV12 out of the video surfaces
  local name=$1 frames=$2 width=$3 height=$4
  if ! run_vdpau "$work/$name.dl" -i "$work/$name.$ext" -f rawvideo -pix_fmt nv12 - \
      > "$work/$name.yuv" 2> "$work/$name.dlerr" || grep -qE "Sanitizer|runtime error" "$work/$name.dlerr"; then
    echo "$name: ffmpeg failed to decode into system memory"; cat "$work/$name.dlerr"; failed=1; return
  fi
  if ffmpeg_errors "$work/$name.dlerr"; then
    echo "$name: ffmpeg reported errors"; cat "$work/$name.dlerr"; failed=1
  fi
  # The simulated GPU's decode engine writes the pictures: each frame as
  # ffmpeg's software decode gives it.
  ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i "$work/$name.$ext" -f rawvideo -pix_fmt yuv420p \
    "$work/$name.sw"
  python3 "$src/tests/platform/frame_md5.py" nv12 "$width" "$height" "$work/$name.yuv" > "$work/$name.yuv.md5" || true
  python3 "$src/tests/platform/frame_md5.py" yuv420p "$width" "$height" "$work/$name.sw" > "$work/$name.sw.md5"
  if [ "$(wc -l < "$work/$name.yuv.md5")" != "$frames" ] || ! cmp -s "$work/$name.yuv.md5" "$work/$name.sw.md5"; then
    echo "$name: the pictures in system memory do not match ffmpeg's software decode"; failed=1
  fi
}

# H.264: baseline, main with B-frames (CABAC), high with four slices a
# picture (a pre-pass job before each), high interlaced (field pictures
# raise the decoder's height), and a truncated stream.
ext=264 summary_check="$va_tests/h264_summary_check.py"
make_h264 baseline_176 176x144 10 -profile:v baseline -bf 0
make_h264 main_b_320 320x240 12 -profile:v main -bf 2
make_h264 high_4slices 320x240 8 -profile:v high -x264-params slices=4
make_h264 high_interlaced 320x240 8 -profile:v high -flags +ildct+ilme -x264-params interlaced=1
head -c 6000 "$work/baseline_176.264" > "$work/truncated.264"
check baseline_176 10
check main_b_320 12
check high_4slices 8 --prepass
check high_interlaced 8
check_truncated
download baseline_176 10 176 144
download high_interlaced 8 320 240

# HEVC Main and Main 10.
ext=265 summary_check="$va_tests/hevc_summary_check.py"
make_hevc main_176 176x144 8 yuv420p "bframes=3:ref=3"
make_hevc main10_176 176x144 6 yuv420p10le "bframes=2"
head -c 4000 "$work/main_176.265" > "$work/truncated.265"
check main_176 8
check main10_176 6
check_truncated

make_other() {  # name file-extension frames encoder options...
  local name=$1 extension=$2 frames=$3
  shift 3
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=176x144:rate=25" -frames:v "$frames" \
    "$@" "$work/$name.$extension"
}
# MPEG-2: frame pictures with B-frames, interlaced coding (field prediction
# and field DCT), eight slices a picture; the slices found in the data reach
# the engine back to back, padded to 128, as on the VA-API road.
ext=m2v summary_check="$va_tests/mpeg2_summary_check.py"
make_other mpeg2_b m2v 8 -c:v mpeg2video -bf 2 -g 8
make_other mpeg2_interlaced m2v 6 -c:v mpeg2video -bf 1 -flags +ilme+ildct -top 1
make_other mpeg2_slices m2v 4 -c:v mpeg2video -bf 0 -slices 8
head -c 6000 "$work/mpeg2_b.m2v" > "$work/truncated.m2v"
check mpeg2_b 8
check mpeg2_interlaced 6
check mpeg2_slices 4
check_truncated
# MPEG-4 part 2 (simple profile from ffmpeg's encoder with B-frames and
# resync markers every 300 bytes, advanced simple from libxvid): one job a
# VOP, one fetch a video packet.
ext=m4v summary_check="$va_tests/mpeg4_summary_check.py"
make_other mpeg4_packets m4v 8 -c:v mpeg4 -bf 1 -ps 300 -g 6 -f m4v
make_other xvid m4v 6 -c:v libxvid -f m4v
head -c 3000 "$work/mpeg4_packets.m4v" > "$work/truncated.m4v"
check mpeg4_packets 8 --packets
check xvid 6
check_truncated
exit $failed
