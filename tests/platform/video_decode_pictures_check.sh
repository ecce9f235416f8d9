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
#   MPEG-2: B-frames, interlaced coding (field prediction and field DCT in
#     frame pictures), eight slices a picture, likewise on both roads.
#   H.264: baseline, main with B-frames (CABAC), high with four slices a
#     picture and B-pyramids, high interlaced (MBAFF), high at 1920x1080
#     (the surface's rows whole macroblocks, 1088), decoded through
#     -hwaccel vaapi (and the high, MBAFF and interlaced MPEG-2 streams
#     through -hwaccel vdpau too): each frame's MD5 equals that of ffmpeg's
#     software decode of the stream.
#   HEVC: Main with B-pyramids and three references, three slices a
#     picture with wavefront entry points, the default scaling lists with
#     32x32 coding tree blocks, a stream at 1920x1080, one whose slices name
#     the sequence's short-term sets and one whose first picture is a
#     long-term reference (from the sequence's list and by its own order
#     count bits), through -hwaccel vaapi (the first and the last two
#     through -hwaccel vdpau too), each frame's MD5 equal
#     to ffmpeg's software decode; Main 10 into P010 surfaces, downloaded as
#     P010 and equal to the software decode's P010 bytes.
#   MPEG-4 part 2: I-, P- and B-VOPs in video packets, MPEG quantiser
#     matrices, an XviD stream with B-VOPs (against ffmpeg's decode with the standard
#     IDCT: for XviD streams ffmpeg takes XviD's own) and 1920x1080, through
#     -hwaccel vaapi (the first two through -hwaccel vdpau too); advanced
#     simple: quarter-sample with B-VOPs, data-partitioned packets, and
#     interlaced (field DCT, field prediction, the alternate scan, top field
#     first) I- and P-VOPs, and interlaced B-VOPs, through both roads.
#   H.264 encode: four 176x144 frames through h264_vaapi (CAVLC, an intra
#     picture every second): the intra pictures decode to the source frames
#     exactly, the predicted ones to their references.
#   The video processor's deinterlacer (deinterlace_vaapi, bob) and colour
#     balance (procamp_vaapi) on an interlaced stream: each frame equals the
#     bob and the YUV adjustment computed here, and lies within a mean
#     difference of 2 of yadif (top field first) and of 0.5 of the eq
#     filter's saturation.
#   The video processor's copy of RGBA into BGRA: the components in the
#     other order; its conversion of RGBA into NV12: equal to the BT.601
#     conversion computed here, within a mean difference of 1 of swscale's;
#     of YUYV into BGRA: within a mean difference of 1 of swscale's.
#   Its conversion of RGBA and BGRA into YUYV (BT.709, the back
#     converter): within one step of the conversion computed here and a
#     mean difference of 1 of swscale's.
#   The video processor's conversion of NV12 into YUYV (scale_vaapi):
#     each frame equals the conversion computed here and lies within a mean
#     difference of 1 of swscale's.
#   The video processor's blending (overlay_vaapi, a global alpha): each
#     frame equals the blend computed here and lies within a mean
#     difference of 1 of the overlay filter.
# A word of the driver's broken on purpose (VANTA_SIM_VIDEO_BREAK: the first
# slice's location, a reference slot's surface) stops the picture: the
# message names the field, the kernel counts the fault on the context, and
# the VA driver answers vaSyncSurface with the decode error, so ffmpeg's
# download fails; the VDPAU driver answers the render with VDP_STATUS_ERROR.
# VANTA_SIM_VIDEO=0 must leave the surfaces unwritten.
# (HEVC: a reference slot's surface).
#   video_decode_pictures_check.sh SOURCE BUILD JPEG_PLANES [h264|hevc|mpeg4|other]
# h264 runs the H.264 streams and their broken words, hevc the HEVC ones,
# mpeg4 the MPEG-4 part 2 ones, other the rest (tests that run side by side); none of them, everything.
set -euo pipefail
src=$1 build=$2 jpeg_planes=$3 part=${4:-all}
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
    -hwaccel_output_format vaapi -i "$1" -vf hwdownload,format=nv12 -f rawvideo -pix_fmt nv12 -y "$2" \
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

vdpau_decode() {  # stream, output file of NV12 frames
  BUILD_DIR="$build" bash "$src/tools/run_vdpau_simulated.sh" \
    ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vdpau -i "$1" -f rawvideo -pix_fmt nv12 -y "$2" \
    2> "$work/hw.err"
}

# The roads against ffmpeg's software decode, frame by frame. Past the
# front ends both roads meet in the same decode devices, so VDPAU takes the
# streams of the most varied pictures only.
compare_soft() {  # name, stream, size, roads
  local name=$1 stream=$2 size=$3 roads=$4
  local w=${size%x*} h=${size#*x}
  # shellcheck disable=SC2086
  ffmpeg -hide_banner -loglevel error -nostdin -threads 1 ${SW_OPTIONS:-} -i "$stream" -f rawvideo -pix_fmt yuv420p \
    "$work/$name.sw"
  python3 "$md5s" yuv420p "$w" "$h" "$work/$name.sw" > "$work/$name.sw.md5"
  local road ok
  for road in $roads; do
    local out="$work/$name.$road.nv12"
    ok=1
    if [ $road = vaapi ]; then hw_decode "$stream" "$out" || ok=0; else vdpau_decode "$stream" "$out" || ok=0; fi
    if [ $ok = 0 ]; then
      echo "$name ($road): the hardware road failed"; cat "$work/hw.err"; failed=1; continue
    fi
    if grep -q "simgpu:" "$work/hw.err"; then
      echo "$name ($road): the engine stopped a picture"; cat "$work/hw.err"; failed=1; continue
    fi
    python3 "$md5s" nv12 "$w" "$h" "$out" > "$work/$name.$road.md5" || true
    if [ ! -s "$work/$name.sw.md5" ] || ! cmp -s "$work/$name.$road.md5" "$work/$name.sw.md5"; then
      echo "$name ($road): the decoded frames differ from ffmpeg's software decode"
      diff "$work/$name.$road.md5" "$work/$name.sw.md5" | head -20; failed=1
    fi
  done
}

broken() {  # what, the words the message must hold[, stream]
  local what=$1 words=$2 stream=${3:-$work/h264_main.264}
  if VANTA_SIM_VIDEO_BREAK=$what hw_decode "$stream" "$work/broken.nv12"; then
    echo "VANTA_SIM_VIDEO_BREAK=$what: ffmpeg downloaded every picture"; failed=1
  fi
  if ! grep -q "picture stopped: .*$words" "$work/hw.err"; then
    echo "VANTA_SIM_VIDEO_BREAK=$what: no message naming $words"; cat "$work/hw.err"; failed=1
  fi
  if ! grep -q "the GPU stopped the decode of surface" "$work/hw.err"; then
    echo "VANTA_SIM_VIDEO_BREAK=$what: the VA driver did not see the fault"; cat "$work/hw.err"; failed=1
  fi
}

if [ "$part" = h264 ] || [ "$part" = all ]; then
x264() {  # name frames options...
  local name=$1 frames=$2
  shift 2
  lavfi "$work/$name.264" -frames:v "$frames" -c:v libx264 -pix_fmt yuv420p "$@"
}
x264 h264_baseline 6 -profile:v baseline -bf 0
x264 h264_main 8 -profile:v main -bf 2
x264 h264_high 8 -profile:v high -bf 3 -x264-params slices=4:b-pyramid=normal:ref=3
x264 h264_mbaff 6 -profile:v high -flags +ildct+ilme -x264-params interlaced=1
compare_soft h264_baseline "$work/h264_baseline.264" 176x144 vaapi
compare_soft h264_main "$work/h264_main.264" 176x144 vaapi
compare_soft h264_high "$work/h264_high.264" 176x144 "vaapi vdpau"
compare_soft h264_mbaff "$work/h264_mbaff.264" 176x144 "vaapi vdpau"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v 3 -c:v libx264 \
  -profile:v high -bf 1 -pix_fmt yuv420p "$work/h264_1080.264"
compare_soft h264_1080 "$work/h264_1080.264" 1920x1080 vaapi

# The CAVLC encode: intra pictures in I_PCM macroblocks, predicted ones
# skipped.
lavfi "$work/enc_src.nv12" -frames:v 4 -pix_fmt nv12 -f rawvideo
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -vaapi_device /dev/dri/renderD128 -f rawvideo -pix_fmt nv12 -s 176x144 -i "$work/enc_src.nv12" \
    -vf format=nv12,hwupload -c:v h264_vaapi -g 2 -bf 0 -f h264 -y "$work/enc.264" 2> "$work/hw.err" ||
    grep -q "simgpu:" "$work/hw.err"; then
  echo "h264_vaapi: the hardware road failed"; cat "$work/hw.err"; failed=1
elif ! ffmpeg -hide_banner -loglevel error -nostdin -i "$work/enc.264" -f rawvideo -pix_fmt nv12 -y \
    "$work/enc_dec.nv12"; then
  echo "h264_vaapi: ffmpeg does not decode the coded stream"; failed=1
else
  frame=$((176 * 144 * 3 / 2))
  for k in 0 1 2 3; do
    want=$((k / 2 * 2))  # an intra picture, then a picture predicted from it
    if ! cmp -s <(tail -c +$((k * frame + 1)) "$work/enc_dec.nv12" | head -c $frame) \
        <(tail -c +$((want * frame + 1)) "$work/enc_src.nv12" | head -c $frame); then
      echo "h264_vaapi: decoded frame $k is not source frame $want"; failed=1
    fi
  done
fi

broken slice-offset "slice 0: the slice block's location (word 0)"
broken reference "reference slot [0-9]*, picture header word 1[3-6][0-9])"
fi

if [ "$part" = hevc ] || [ "$part" = all ]; then
x265() {  # name size frames parameters
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25" -frames:v "$3" -c:v libx265 \
    -pix_fmt yuv420p -x265-params "log-level=error:$4" "$work/$1.hevc"
}
x265 hevc_main 176x144 10 bframes=4:b-pyramid=1:ref=3
x265 hevc_slices 176x144 6 slices=3:wpp=1
x265 hevc_scaling 352x288 4 scaling-list=default:ctu=32
x265 hevc_1080 1920x1080 3 bframes=1
compare_soft hevc_main "$work/hevc_main.hevc" 176x144 "vaapi vdpau"
compare_soft hevc_slices "$work/hevc_slices.hevc" 176x144 vaapi
compare_soft hevc_scaling "$work/hevc_scaling.hevc" 352x288 vaapi
compare_soft hevc_1080 "$work/hevc_1080.hevc" 1920x1080 vaapi
# The sequence's short-term sets and long-term pictures (no encoder here
# writes them: libx265's streams rewritten, the slice data kept).
x265 hevc_own_sets 176x144 10 bframes=3:b-pyramid=1:ref=3
x265 hevc_own_long 176x144 8 bframes=0:ref=3
python3 "$src/tests/platform/hevc_sequence_sets.py" sets "$work/hevc_own_sets.hevc" "$work/hevc_sps_sets.hevc"
python3 "$src/tests/platform/hevc_sequence_sets.py" long-term "$work/hevc_own_long.hevc" "$work/hevc_long_term.hevc"
compare_soft hevc_sps_sets "$work/hevc_sps_sets.hevc" 176x144 "vaapi vdpau"
compare_soft hevc_long_term "$work/hevc_long_term.hevc" 176x144 "vaapi vdpau"
# Main 10: the P010 frames downloaded through the VA driver are the bytes of
# ffmpeg's software decode into P010.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=176x144:rate=25" -frames:v 6 -c:v libx265 \
  -pix_fmt yuv420p10le -x265-params log-level=error:bframes=2 "$work/hevc_main10.hevc"
ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i "$work/hevc_main10.hevc" -f rawvideo -pix_fmt p010 \
  "$work/hevc_main10.sw"
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 -hwaccel_output_format vaapi \
    -i "$work/hevc_main10.hevc" -vf hwdownload,format=p010 -f rawvideo -pix_fmt p010 -y "$work/hevc_main10.p010" \
    2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"; then
  echo "hevc_main10 (vaapi): the hardware road failed"; cat "$work/hw.err"; failed=1
elif [ "$(stat -c %s "$work/hevc_main10.sw")" != $((176 * 144 * 3 * 6)) ] ||
    ! cmp -s "$work/hevc_main10.p010" "$work/hevc_main10.sw"; then
  echo "hevc_main10 (vaapi): the P010 frames differ from ffmpeg's software decode"; failed=1
fi
broken hevc-reference "reference slot 0, descriptor word 46)" "$work/hevc_main.hevc"
# The VDPAU road: the render of the stopped picture answers VDP_STATUS_ERROR,
# which ffmpeg reports as the hardware's failure.
if VANTA_SIM_VIDEO_BREAK=hevc-reference vdpau_decode "$work/hevc_main.hevc" "$work/broken.nv12" &&
    ! grep -q "hardware accelerator failed to decode picture" "$work/hw.err"; then
  echo "VANTA_SIM_VIDEO_BREAK=hevc-reference (vdpau): ffmpeg saw no failed picture"; cat "$work/hw.err"; failed=1
fi
if ! grep -q "the GPU stopped the decode of surface .*decode_execute" "$work/hw.err"; then
  echo "VANTA_SIM_VIDEO_BREAK=hevc-reference (vdpau): the VDPAU driver did not see the fault"; cat "$work/hw.err"
  failed=1
fi
fi

if [ "$part" = mpeg4 ] || [ "$part" = all ]; then
lavfi "$work/mpeg4_packets.m4v" -frames:v 8 -c:v mpeg4 -bf 2 -g 5 -ps 300
lavfi "$work/mpeg4_matrices.m4v" -frames:v 6 -c:v mpeg4 -bf 0 -mpeg_quant 1
lavfi "$work/mpeg4_xvid.m4v" -frames:v 8 -c:v libxvid -bf 2
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v 3 -c:v mpeg4 -bf 0 \
  "$work/mpeg4_1080.m4v"
compare_soft mpeg4_packets "$work/mpeg4_packets.m4v" 176x144 "vaapi vdpau"
compare_soft mpeg4_matrices "$work/mpeg4_matrices.m4v" 176x144 "vaapi vdpau"
compare_soft mpeg4_1080 "$work/mpeg4_1080.m4v" 1920x1080 vaapi
# ffmpeg picks XviD's own IDCT for a stream whose user data names XviD;
# the engine decodes the packets alone, with the standard one.
SW_OPTIONS="-idct simple" compare_soft mpeg4_xvid "$work/mpeg4_xvid.m4v" 176x144 vaapi
# Advanced simple.
lavfi "$work/mpeg4_qpel.m4v" -frames:v 8 -c:v mpeg4 -bf 2 -flags +qpel
lavfi "$work/mpeg4_partitioned.m4v" -frames:v 6 -c:v mpeg4 -bf 0 -data_partitioning 1 -ps 300
lavfi "$work/mpeg4_interlaced.m4v" -frames:v 6 -c:v mpeg4 -bf 0 -flags +ildct+ilme -alternate_scan 1 \
  -vf setfield=tff -top 1
compare_soft mpeg4_qpel "$work/mpeg4_qpel.m4v" 176x144 "vaapi vdpau"
compare_soft mpeg4_partitioned "$work/mpeg4_partitioned.m4v" 176x144 vaapi
compare_soft mpeg4_interlaced "$work/mpeg4_interlaced.m4v" 176x144 "vaapi vdpau"
# Interlaced B-VOPs: field-predicted macroblocks in direct mode scale by the
# fields' distances (VA names the frame distances only: the driver counts
# them in frame periods), anchors three frames apart, I- and P-VOPs.
lavfi "$work/mpeg4_interlaced_b.m4v" -frames:v 11 -c:v mpeg4 -bf 2 -g 4 -flags +ildct+ilme -alternate_scan 1 \
  -vf setfield=tff -top 1
compare_soft mpeg4_interlaced_b "$work/mpeg4_interlaced_b.m4v" 176x144 "vaapi vdpau"
fi

if [ "$part" = other ] || [ "$part" = all ]; then
lavfi "$work/mpeg2_b.m2v" -frames:v 8 -c:v mpeg2video -bf 2 -g 8
lavfi "$work/mpeg2_interlaced.m2v" -frames:v 6 -c:v mpeg2video -bf 1 -flags +ilme+ildct -top 1
lavfi "$work/mpeg2_slices.m2v" -frames:v 4 -c:v mpeg2video -bf 0 -slices 8
compare_soft mpeg2_b "$work/mpeg2_b.m2v" 176x144 vaapi
compare_soft mpeg2_interlaced "$work/mpeg2_interlaced.m2v" 176x144 "vaapi vdpau"
compare_soft mpeg2_slices "$work/mpeg2_slices.m2v" 176x144 vaapi

lavfi "$work/stream.mjpeg" -frames:v 4 -c:v mjpeg -pix_fmt yuvj420p -f mjpeg
lavfi "$work/source.ppm" -frames:v 1
cjpeg -grayscale -outfile "$work/gray.jpg" "$work/source.ppm"
compare jpeg420 "$work/stream.mjpeg" yuv420p
compare jpeggray "$work/gray.jpg" gray
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "mandelbrot=size=1280x720:rate=30" -frames:v 3 -c:v mjpeg \
  -pix_fmt yuvj420p -f mjpeg "$work/stream720.mjpeg"
compare jpeg720 "$work/stream720.mjpeg" yuv420p 1280x720

# The video processor's scaler through ffmpeg's scale_vaapi (one decode,
# four scalings): bicubic by 2, bicubic by 4/3, bilinear by 1.76 and 2.4
# (the driver drops the bicubic filter above a ratio of 2), and a bicubic
# upscale by 3/2 (which fills the whole output surface: ffmpeg names no
# output region). Each
# frame equals the scaling computed from the sizes as the driver programs
# the scaler and as the engine filters, byte for byte, and lies within a
# mean difference of 4 of swscale's bicubic scaling.
lavfi "$work/scale_src.264" -frames:v 2 -c:v libx264 -bf 0 -pix_fmt yuv420p
ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i "$work/scale_src.264" -f rawvideo -pix_fmt nv12 \
  "$work/scale_src.nv12"
scalings="88:72 132:108 100:60 264:216"
graph="[0:v]split=4[s0][s1][s2][s3]" maps=() k=0
for size in $scalings; do
  graph="$graph;[s$k]scale_vaapi=w=${size%:*}:h=${size#*:},hwdownload,format=nv12[o$k]"
  maps+=(-map "[o$k]" -f rawvideo -y "$work/scaled$k.nv12")
  k=$((k + 1))
done
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 -hwaccel_output_format vaapi \
    -i "$work/scale_src.264" -filter_complex "$graph" "${maps[@]}" 2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"
then
  echo "scale_vaapi: the hardware road failed"; cat "$work/hw.err"; failed=1
fi
k=0
for size in $scalings; do
  w=${size%:*} h=${size#*:}
  python3 "$src/tests/platform/vpp_scale_reference.py" 176 144 "$w" "$h" "$work/scale_src.nv12" "$work/want$k.nv12"
  ffmpeg -hide_banner -loglevel error -nostdin -i "$work/scale_src.264" -vf "scale=$w:$h:flags=bicubic" \
    -f rawvideo -pix_fmt nv12 "$work/swscale$k.nv12"
  if ! cmp -s "$work/scaled$k.nv12" "$work/want$k.nv12"; then
    echo "scale_vaapi to ${w}x$h: the frames differ from the scaler's own computation"; failed=1
  elif ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 4 "$w" "$h" "$work/scaled$k.nv12" \
      "$work/swscale$k.nv12" > "$work/against.txt"; then
    echo "scale_vaapi to ${w}x$h: further from swscale than a mean difference of 4: $(cat "$work/against.txt")"
    failed=1
  fi
  k=$((k + 1))
done

# Its turns through transpose_vaapi: a quarter clockwise and counter-
# clockwise and a half turn, equal to ffmpeg's transpose and flip filters.
graph="[0:v]split=3[t0][t1][t2]" maps=() k=0
for dir in clock cclock reversal; do
  graph="$graph;[t$k]transpose_vaapi=dir=$dir,hwdownload,format=nv12[o$k]"
  maps+=(-map "[o$k]" -f rawvideo -y "$work/turned$k.nv12")
  k=$((k + 1))
done
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 -hwaccel_output_format vaapi \
    -i "$work/scale_src.264" -filter_complex "$graph" "${maps[@]}" 2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"
then
  echo "transpose_vaapi: the hardware road failed"; cat "$work/hw.err"; failed=1
fi
k=0
for filter in transpose=clock transpose=cclock hflip,vflip; do
  ffmpeg -hide_banner -loglevel error -nostdin -i "$work/scale_src.264" -vf "$filter" -f rawvideo -pix_fmt nv12 \
    "$work/turned_sw$k.nv12"
  if ! cmp -s "$work/turned$k.nv12" "$work/turned_sw$k.nv12"; then
    echo "transpose_vaapi ($filter): the frames differ from ffmpeg's software filter"; failed=1
  fi
  k=$((k + 1))
done

# Its colour conversion of NV12 into BGRA and RGBA through scale_vaapi
# (176x144: rows past a 128-row tile): each frame equals the BT.601
# conversion computed in the converter's fixed point, and lies within a
# mean difference of 2 of swscale's.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=176x144:rate=25" -frames:v 2 -c:v libx264 -bf 0 \
  "$work/rgb_src.264"
ffmpeg -hide_banner -loglevel error -nostdin -i "$work/rgb_src.264" -f rawvideo -pix_fmt nv12 "$work/rgb_src.nv12"
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 -hwaccel_output_format vaapi \
    -i "$work/rgb_src.264" -filter_complex \
    "[0:v]split=2[c0][c1];[c0]scale_vaapi=format=bgra,hwdownload,format=bgra[o0];[c1]scale_vaapi=format=rgba,hwdownload,format=rgba[o1]" \
    -map "[o0]" -f rawvideo -y "$work/rgb_bgra.raw" -map "[o1]" -f rawvideo -y "$work/rgb_rgba.raw" \
    2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"; then
  echo "scale_vaapi to RGB: the hardware road failed"; cat "$work/hw.err"; failed=1
fi
for order in bgra rgba; do
  python3 "$src/tests/platform/vpp_scale_reference.py" --rgb $order 176 144 "$work/rgb_src.nv12" "$work/rgb_want.raw"
  ffmpeg -hide_banner -loglevel error -nostdin -i "$work/rgb_src.264" -pix_fmt $order -f rawvideo "$work/rgb_sw_$order.raw"
  if ! cmp -s "$work/rgb_$order.raw" "$work/rgb_want.raw"; then
    echo "scale_vaapi to $order: the frames differ from the conversion computed here"; failed=1
  elif ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 2 176 144 "$work/rgb_$order.raw" \
      "$work/rgb_sw_$order.raw" > "$work/against.txt"; then
    echo "scale_vaapi to $order: further from swscale than a mean difference of 2: $(cat "$work/against.txt")"
    failed=1
  fi
done

# Its copy of RGBA pictures into BGRA ones (uploaded, then scale_vaapi):
# every pixel's components in the other order.
lavfi "$work/rgba_src.raw" -frames:v 2 -pix_fmt rgba -f rawvideo
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -init_hw_device vaapi=va:/dev/dri/renderD128 -filter_hw_device va -f rawvideo -pix_fmt rgba \
    -s 176x144 -i "$work/rgba_src.raw" -vf format=rgba,hwupload,scale_vaapi=format=bgra,hwdownload,format=bgra \
    -f rawvideo -y "$work/rgba_bgra.raw" 2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"; then
  echo "scale_vaapi from RGBA to BGRA: the hardware road failed"; cat "$work/hw.err"; failed=1
fi
if ! python3 -c '
import sys
a, b = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
want = bytearray(a)
want[0::4], want[2::4] = a[2::4], a[0::4]
sys.exit(0 if a and bytes(want) == b else 1)' "$work/rgba_src.raw" "$work/rgba_bgra.raw"; then
  echo "scale_vaapi from RGBA to BGRA: the pixels are not the source's in the other order"; failed=1
fi

# Its front converter, RGBA into NV12 (uploaded, then scale_vaapi): each
# frame equals the BT.601 conversion computed in the converter's fixed
# point and lies within a mean difference of 1 of swscale's.
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -init_hw_device vaapi=va:/dev/dri/renderD128 -filter_hw_device va -f rawvideo -pix_fmt rgba \
    -s 176x144 -i "$work/rgba_src.raw" -vf format=rgba,hwupload,scale_vaapi=format=nv12,hwdownload,format=nv12 \
    -f rawvideo -y "$work/rgba_nv12.raw" 2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"; then
  echo "scale_vaapi from RGBA to NV12: the hardware road failed"; cat "$work/hw.err"; failed=1
fi
python3 "$src/tests/platform/vpp_scale_reference.py" --from-rgb 176 144 "$work/rgba_src.raw" "$work/rgba_nv12_want.raw"
ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt rgba -s 176x144 -i "$work/rgba_src.raw" \
  -pix_fmt nv12 -f rawvideo "$work/rgba_nv12_sw.raw"
if ! cmp -s "$work/rgba_nv12.raw" "$work/rgba_nv12_want.raw"; then
  echo "scale_vaapi from RGBA to NV12: the frames differ from the conversion computed here"; failed=1
elif ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 1 176 144 "$work/rgba_nv12.raw" \
    "$work/rgba_nv12_sw.raw" > "$work/against.txt"; then
  echo "scale_vaapi from RGBA to NV12: further from swscale than a mean difference of 1: $(cat "$work/against.txt")"
  failed=1
fi

# Its back converter from YUYV (uploaded, then scale_vaapi into BGRA): the
# driver converts YUY2 surfaces with the BT.709 matrix (the colour-range
# mode of surfaces other than NV12 and P010); within a mean difference of 1
# of swscale's BT.709 conversion.
ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt rgba -s 176x144 -i "$work/rgba_src.raw" \
  -pix_fmt yuyv422 -f rawvideo "$work/yuyv_src.raw"
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -init_hw_device vaapi=va:/dev/dri/renderD128 -filter_hw_device va -f rawvideo -pix_fmt yuyv422 \
    -s 176x144 -i "$work/yuyv_src.raw" -vf format=yuyv422,hwupload,scale_vaapi=format=bgra,hwdownload,format=bgra \
    -f rawvideo -y "$work/yuyv_bgra.raw" 2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"; then
  echo "scale_vaapi from YUYV to BGRA: the hardware road failed"; cat "$work/hw.err"; failed=1
fi
ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt yuyv422 -s 176x144 -i "$work/yuyv_src.raw" \
  -vf scale=in_color_matrix=bt709:in_range=tv,format=bgra -f rawvideo "$work/yuyv_bgra_sw.raw"
if ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 1 176 144 "$work/yuyv_bgra.raw" \
    "$work/yuyv_bgra_sw.raw" > "$work/against.txt"; then
  echo "scale_vaapi from YUYV to BGRA: further from swscale than a mean difference of 1: $(cat "$work/against.txt")"
  failed=1
fi

# Its conversion of NV12 into YUYV through scale_vaapi: each frame equals
# the conversion computed here (the 4:2:0 chroma rows doubled) and lies
# within a mean difference of 1 of swscale's.
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 -hwaccel_output_format vaapi \
    -i "$work/rgb_src.264" -vf scale_vaapi=format=yuyv422,hwdownload,format=yuyv422 -f rawvideo -y "$work/yuyv.raw" \
    2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"; then
  echo "scale_vaapi to YUYV: the hardware road failed"; cat "$work/hw.err"; failed=1
fi
python3 "$src/tests/platform/vpp_scale_reference.py" --yuyv 176 144 "$work/rgb_src.nv12" "$work/yuyv_want.raw"
ffmpeg -hide_banner -loglevel error -nostdin -i "$work/rgb_src.264" -pix_fmt yuyv422 -f rawvideo "$work/yuyv_sw.raw"
if ! cmp -s "$work/yuyv.raw" "$work/yuyv_want.raw"; then
  echo "scale_vaapi to YUYV: the frames differ from the conversion computed here"; failed=1
elif ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 1 176 144 "$work/yuyv.raw" \
    "$work/yuyv_sw.raw" > "$work/against.txt"; then
  echo "scale_vaapi to YUYV: further from swscale than a mean difference of 1: $(cat "$work/against.txt")"; failed=1
fi

# Its conversion of RGBA and BGRA into YUYV (uploaded, then scale_vaapi):
# the class pairs put RGB into YUY2 surfaces (BT.709, the colour-range mode
# of surfaces other than NV12 and P010) on the back converter. Each frame
# lies within one step of the BT.709 conversion computed here (its
# coefficients to three places; the converter's own differ in the last bit
# of one) and within a mean difference of 1 of swscale's BT.709 conversion.
for order in rgba bgra; do
  ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt rgba -s 176x144 -i "$work/rgba_src.raw" \
    -pix_fmt $order -f rawvideo -y "$work/rgb422_src.raw"
  if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
      -threads 1 -init_hw_device vaapi=va:/dev/dri/renderD128 -filter_hw_device va -f rawvideo -pix_fmt $order \
      -s 176x144 -i "$work/rgb422_src.raw" -vf format=$order,hwupload,scale_vaapi=format=yuyv422,hwdownload,format=yuyv422 \
      -f rawvideo -y "$work/rgb422.raw" 2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"; then
    echo "scale_vaapi from $order to YUYV: the hardware road failed"; cat "$work/hw.err"; failed=1
    continue
  fi
  python3 "$src/tests/platform/vpp_scale_reference.py" --from-rgb-422 $order 176 144 "$work/rgb422_src.raw" \
    "$work/rgb422_want.raw"
  ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt $order -s 176x144 -i "$work/rgb422_src.raw" \
    -vf scale=out_color_matrix=bt709:out_range=tv,format=yuyv422 -f rawvideo -y "$work/rgb422_sw.raw"
  if ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 0.1 176 144 "$work/rgb422.raw" \
      "$work/rgb422_want.raw" > "$work/against.txt" || ! grep -q "largest [01]$" "$work/against.txt"; then
    echo "scale_vaapi from $order to YUYV: further than one step from the conversion computed here: $(cat "$work/against.txt")"
    failed=1
  elif ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 1 176 144 "$work/rgb422.raw" \
      "$work/rgb422_sw.raw" > "$work/against.txt"; then
    echo "scale_vaapi from $order to YUYV: further from swscale than a mean difference of 1: $(cat "$work/against.txt")"
    failed=1
  fi
done

# Its deinterlacer and colour balance on an interlaced stream (top field
# first): deinterlace_vaapi bobs the first field; procamp_vaapi's
# saturation alone, brightness with it, and hue, contrast and brightness.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=176x144:rate=25" -frames:v 2 -c:v libx264 -bf 0 \
  -flags +ildct+ilme -x264opts tff=1 -pix_fmt yuv420p "$work/di_src.264"
ffmpeg -hide_banner -loglevel error -nostdin -i "$work/di_src.264" -f rawvideo -pix_fmt nv12 "$work/di_src.nv12"
procamps="s=1.5 b=20:s=1.5 h=30:c=1.2:b=-10"
graph="[0:v]split=4[d][p0][p1][p2];[d]deinterlace_vaapi,hwdownload,format=nv12[di]" maps=(-map "[di]" -f rawvideo -y "$work/di.nv12") k=0
for p in $procamps; do
  graph="$graph;[p$k]procamp_vaapi=$p,hwdownload,format=nv12[o$k]"
  maps+=(-map "[o$k]" -f rawvideo -y "$work/procamp$k.nv12")
  k=$((k + 1))
done
if ! BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 -hwaccel_output_format vaapi \
    -i "$work/di_src.264" -filter_complex "$graph" "${maps[@]}" 2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"
then
  echo "deinterlace_vaapi and procamp_vaapi: the hardware road failed"; cat "$work/hw.err"; failed=1
fi
python3 "$src/tests/platform/vpp_scale_reference.py" --bob 0 176 144 "$work/di_src.nv12" "$work/di_want.nv12"
ffmpeg -hide_banner -loglevel error -nostdin -i "$work/di_src.264" -vf yadif=mode=0:parity=tff -f rawvideo \
  -pix_fmt nv12 "$work/di_yadif.nv12"
if ! cmp -s "$work/di.nv12" "$work/di_want.nv12"; then
  echo "deinterlace_vaapi: the frames differ from the bob of the top field"; failed=1
elif ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 2 176 144 "$work/di.nv12" \
    "$work/di_yadif.nv12" > "$work/against.txt"; then
  echo "deinterlace_vaapi: further from yadif than a mean difference of 2: $(cat "$work/against.txt")"; failed=1
fi
k=0
for p in $procamps; do
  b=0 c=1 h=0 s=1
  for kv in ${p//:/ }; do eval "${kv%%=*}=${kv#*=}"; done
  python3 "$src/tests/platform/vpp_scale_reference.py" --procamp "$b" "$c" "$h" "$s" 176 144 "$work/di_src.nv12" \
    "$work/procamp_want.nv12"
  if ! cmp -s "$work/procamp$k.nv12" "$work/procamp_want.nv12"; then
    echo "procamp_vaapi=$p: the frames differ from the YUV adjustment computed here"; failed=1
  fi
  k=$((k + 1))
done
ffmpeg -hide_banner -loglevel error -nostdin -i "$work/di_src.264" -vf eq=saturation=1.5 -f rawvideo -pix_fmt nv12 \
  "$work/procamp_eq.nv12"
if ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 0.5 176 144 "$work/procamp0.nv12" \
    "$work/procamp_eq.nv12" > "$work/against.txt"; then
  echo "procamp_vaapi=s=1.5: further from eq=saturation=1.5 than a mean difference of 0.5: $(cat "$work/against.txt")"
  failed=1
fi

# Its blending through overlay_vaapi: a second picture scaled to 88x72 and
# blended at (16, 8) by a global alpha of 0.5 over the first (two
# pipelines of one picture: the main picture, then the blend over it).
# Each frame equals the blend computed here of the scaler's own scaling,
# byte for byte, and lies within a mean difference of 1 of ffmpeg's overlay
# filter of an overlay of alpha 128.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "mandelbrot=size=176x144:rate=25" -frames:v 2 -c:v libx264 -bf 0 \
  "$work/blend_over.264"
ffmpeg -hide_banner -loglevel error -nostdin -i "$work/blend_over.264" -f rawvideo -pix_fmt nv12 "$work/blend_over.nv12"
# ffmpeg's graph of two inputs at times exits without terminating the VA
# display (the leak checker then reports the whole driver's start-up, never
# a picture's memory): this run leaves the leak check out.
if ! ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" BUILD_DIR="$build" \
    bash "$src/tools/run_va_simulated.sh" ffmpeg -hide_banner -loglevel error -nostdin \
    -threads 1 -init_hw_device vaapi=va:/dev/dri/renderD128 -filter_hw_device va -i "$work/scale_src.264" \
    -i "$work/blend_over.264" -filter_complex \
    "[0:v]format=nv12,hwupload[m];[1:v]format=nv12,hwupload[o];[m][o]overlay_vaapi=x=16:y=8:w=88:h=72:alpha=0.5,hwdownload,format=nv12" \
    -f rawvideo -y "$work/blend.nv12" 2> "$work/hw.err" || grep -q "simgpu:" "$work/hw.err"; then
  echo "overlay_vaapi: the hardware road failed"; cat "$work/hw.err"; failed=1
fi
python3 "$src/tests/platform/vpp_scale_reference.py" 176 144 88 72 "$work/blend_over.nv12" "$work/blend_over88.nv12"
python3 "$src/tests/platform/vpp_scale_reference.py" --blend 0.5 16 8 176 144 88 72 "$work/scale_src.nv12" \
  "$work/blend_over88.nv12" "$work/blend_want.nv12"
ffmpeg -hide_banner -loglevel error -nostdin -i "$work/scale_src.264" -i "$work/blend_over.264" -filter_complex \
  "[1:v]scale=88:72:flags=bicubic,format=yuva420p,lutyuv=a=128[o];[0:v][o]overlay=16:8" -f rawvideo -pix_fmt nv12 \
  "$work/blend_sw.nv12"
if ! cmp -s "$work/blend.nv12" "$work/blend_want.nv12"; then
  echo "overlay_vaapi: the frames differ from the blend computed here"; failed=1
elif ! python3 "$src/tests/platform/vpp_scale_reference.py" --against 1 176 144 "$work/blend.nv12" \
    "$work/blend_sw.nv12" > "$work/against.txt"; then
  echo "overlay_vaapi: further from the overlay filter than a mean difference of 1: $(cat "$work/against.txt")"
  failed=1
fi

# The engine off: the same stream decodes to surfaces nobody wrote.
VANTA_SIM_VIDEO=0 hw_decode "$work/stream.mjpeg" "$work/off.nv12" || true
python3 "$md5s" nv12 176 144 "$work/off.nv12" > "$work/off.md5" || true
if cmp -s "$work/off.md5" "$work/jpeg420.hw.md5"; then
  echo "VANTA_SIM_VIDEO=0: the engine still wrote the pictures"; failed=1
fi
fi
exit $failed
