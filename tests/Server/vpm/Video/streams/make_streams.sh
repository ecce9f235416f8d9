#!/usr/bin/env bash
# Writes the device tests' streams and, beside each, ffmpeg's software
# decode of it as one MD5 a picture in output order (ffmpeg's framemd5).
# The streams are the output of Debian's ffmpeg; run again only to change
# them (the encoders' output may differ between versions).
set -euo pipefail
cd "$(dirname "$0")"
# A picture that moves in every frame: a part of testsrc2 that slides.
src() {
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=176x144:rate=25" \
    -vf "crop=${1%x*}:${1#*x}:x=5*n:y=3*n" -frames:v "$2" "${@:3}"
}
md5s() { ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i "$1" -f framemd5 -pix_fmt yuv420p - > "$1.framemd5"; }

# H.264 main profile (CABAC), 64x48: an IDR picture, P pictures and
# non-reference B pictures, two reference frames.
src 64x48 5 -c:v libx264 -profile:v main -pix_fmt yuv420p -bf 1 -refs 2 \
  -x264-params b-pyramid=none:keyint=5:scenecut=0 -bitexact -f h264 h264_main_cabac.264
md5s h264_main_cabac.264

# H.264 main profile (CABAC), 96x64 in four slices a picture (the device's
# pre-pass), B pictures between the P pictures.
src 96x64 5 -c:v libx264 -profile:v main -pix_fmt yuv420p -bf 1 -refs 2 \
  -x264-params b-pyramid=none:keyint=5:scenecut=0:slices=4 -bitexact -f h264 h264_main_slices.264
md5s h264_main_slices.264

# H.264 main profile (CABAC), 64x64 interlaced (the top field first): frames
# of adaptive frame and field macroblock pairs.
src 64x64 5 -c:v libx264 -profile:v main -pix_fmt yuv420p -bf 1 -refs 2 -flags +ildct+ilme \
  -x264-params b-pyramid=none:keyint=5:scenecut=0:interlaced=1:tff=1 -bitexact -f h264 h264_main_mbaff.264
md5s h264_main_mbaff.264

# MPEG-2 main profile, 64x48: an I picture, P pictures and a B picture.
src 64x48 4 -c:v mpeg2video -bf 1 -g 4 -bitexact -f mpeg2video mpeg2_ipb.m2v
md5s mpeg2_ipb.m2v

# MPEG-2 interlaced frame pictures, 64x48: field DCT and field prediction
# (top field first), an I picture, P pictures and a B picture.
src 64x48 4 -c:v mpeg2video -bf 1 -g 4 -flags +ildct+ilme -top 1 -bitexact -f mpeg2video mpeg2_interlaced.m2v
md5s mpeg2_interlaced.m2v

# HEVC Main, 96x64 in 32x32 coding tree blocks: an IDR picture and P
# pictures of two references each, their sets in the slice headers
# (wavefront entry points, SAO, weighted prediction, sign hiding).
src 96x64 5 -c:v libx265 -pix_fmt yuv420p \
  -x265-params log-level=error:ctu=32:bframes=0:ref=2:keyint=5:min-keyint=5:scenecut=0:info=0 -bitexact \
  -f hevc hevc_main_p.hevc
md5s hevc_main_p.hevc

# HEVC Main, 96x64: P pictures and two B pictures between each pair, which
# predict from a later picture too (sub-layer non-reference pictures).
src 96x64 6 -c:v libx265 -pix_fmt yuv420p \
  -x265-params log-level=error:ctu=32:bframes=2:b-pyramid=0:ref=2:keyint=6:min-keyint=6:scenecut=0:info=0 \
  -bitexact -f hevc hevc_main_b.hevc
md5s hevc_main_b.hevc

# HEVC Main, 96x64: the default scaling lists (the sequence names them and
# carries none), an IDR picture and P pictures.
src 96x64 4 -c:v libx265 -pix_fmt yuv420p \
  -x265-params log-level=error:ctu=32:bframes=0:ref=1:keyint=4:min-keyint=4:scenecut=0:info=0:scaling-list=default \
  -bitexact -f hevc hevc_main_scaling.hevc
md5s hevc_main_scaling.hevc

# MPEG-4 part 2 simple profile, 64x48: an I-VOP and P-VOPs, the encoder's
# resync markers cutting them into video packets.
src 64x48 4 -c:v mpeg4 -bf 0 -g 4 -q:v 6 -bitexact -f m4v mpeg4_ip.m4v
md5s mpeg4_ip.m4v
