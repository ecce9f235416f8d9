#!/usr/bin/env bash
# ffmpeg encodes H.264 through the real libva and the video driver on the
# simulated platform (h264_vaapi, pictures uploaded into VA surfaces), and
# the result is checked: ffmpeg's own H.264 header parser (the trace_headers
# bitstream filter) reads back the SPS the driver wrote with the size asked,
# High profile and level 3.1 (the driver's fixed values; the runs ask for
# them), the stream starts with an SPS and a PPS and has one slice a
# picture, and the simulated GPU received one encode job (kind 128) per
# picture with a rate-control job (kind 134) before and after it. ffmpeg
# sends a frame-rate block in every rate-control mode, CQP included, and any
# misc-parameter block gives the stream rate control. The simulated GPU
# writes each slice behind the NAL unit header the driver writes (I_PCM
# macroblocks of an intra picture, skipped ones of a predicted one), so
# ffmpeg decodes every picture of the stream. The same for HEVC
# (hevc_vaapi) below, whose slices hold only the NAL unit headers the
# driver writes: the simulated GPU writes no HEVC slice.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

encode() {  # name frames ffmpeg options...: $work/name.h264, record $work/name.summary
  local name=$1 frames=$2
  shift 2
  rm -f "$work/$name.summary"
  VANTA_SIM_VIDEO_SUMMARY="$work/$name.summary" BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" \
    ffmpeg -hide_banner -loglevel error -nostdin -y -vaapi_device /dev/dri/renderD128 \
    -f lavfi -i testsrc=size=320x240:rate=25 -frames:v "$frames" -vf format=nv12,hwupload \
    -c:v h264_vaapi -level 3.1 "$@" "$work/$name.h264" > "$work/$name.out" 2> "$work/$name.err"
}

check() {  # name frames kinds-per-picture ffmpeg options...
  local name=$1 frames=$2 kinds=$3
  shift 3
  if ! encode "$name" "$frames" "$@" || grep -qE "Sanitizer|runtime error" "$work/$name.err"; then
    echo "$name: ffmpeg failed"; cat "$work/$name.err"; failed=1; return
  fi
  local trace
  trace=$(ffmpeg -hide_banner -loglevel info -f h264 -i "$work/$name.h264" -c copy -bsf:v trace_headers \
    -f null - 2>&1 | sed -n 's/.*\] [0-9]* *\([a-z_0-9]*\) .* = \(-\?[0-9]*\)$/\1=\2/p' | sort -u | \
    grep -E '^(profile_idc|level_idc|pic_width_in_mbs_minus1|pic_height_in_map_units_minus1|frame_mbs_only_flag)=' \
    | tr '\n' ' ' || true)
  local want="frame_mbs_only_flag=1 level_idc=31 pic_height_in_map_units_minus1=14 pic_width_in_mbs_minus1=19 profile_idc=100 "
  if [ "$trace" != "$want" ]; then
    echo "$name: ffmpeg's header parser read '$trace', expected '$want'"; failed=1
  fi
  if ! python3 - "$work/$name.h264" "$work/$name.summary" "$frames" "$kinds" <<'PY'
import sys
stream = open(sys.argv[1], 'rb').read()
frames, kinds = int(sys.argv[3]), [int(k) for k in sys.argv[4].split(',')]
# The stream starts with the SPS (nal_ref_idc 2) and the PPS.
nals = [n for n in stream.split(b'\x00\x00\x00\x01') if n]
if len(nals) < 3 or nals[0][0] != 0x47 or nals[1][0] != 0x48:
    sys.exit('the stream does not start with an SPS and a PPS: %s' % [n[:1].hex() for n in nals[:3]])
slices = [n for n in nals if n[0] & 0x1f in (1, 5)]
if len(slices) != frames or slices[0][0] != 0x45:
    sys.exit('%d slices, the first %s; expected %d, the first an IDR slice' % (len(slices), slices[0][:1].hex(), frames))
jobs = []
for line in open(sys.argv[2]):
    fields = dict(f.split('=', 1) for f in line.split())
    if fields['engine'] in ('7', '8'):
        jobs.append(int(fields['kind']))
if jobs != kinds * frames:
    sys.exit('video jobs %s, expected %s per picture' % (jobs, kinds))
PY
  then
    echo "$name: the stream or the simulated GPU's record does not match"; failed=1
  fi
  local decoded
  decoded=$(ffmpeg -hide_banner -loglevel error -nostdin -i "$work/$name.h264" -f framemd5 - 2>/dev/null |
    grep -vc '^#' || true)
  if [ "$decoded" != "$frames" ]; then
    echo "$name: ffmpeg decodes $decoded of the stream's $frames pictures"; failed=1
  fi
}

check cqp 10 134,128,134
check cbr 5 134,128,134 -b:v 500k -maxrate 500k
check vbr 5 134,128,134 -b:v 500k -maxrate 1M -rc_mode VBR

# HEVC (hevc_vaapi): ffmpeg's HEVC header parser reads the VPS, SPS and PPS
# the driver wrote (the size asked, the driver's fixed Main 10 profile and
# level 5), the stream has one slice a picture (the first an IDR picture),
# and each picture made a rate-control job, the encode job and a second
# rate-control job, all of the HEVC encoder's kind 134.
check_hevc() {  # name frames ffmpeg options...
  local name=$1 frames=$2
  shift 2
  rm -f "$work/$name.summary"
  if ! VANTA_SIM_VIDEO_SUMMARY="$work/$name.summary" BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" \
    ffmpeg -hide_banner -loglevel error -nostdin -y -vaapi_device /dev/dri/renderD128 \
    -f lavfi -i testsrc=size=320x240:rate=25 -frames:v "$frames" -vf format=nv12,hwupload \
    -c:v hevc_vaapi "$@" "$work/$name.hevc" > "$work/$name.out" 2> "$work/$name.err" ||
    grep -qE "Sanitizer|runtime error" "$work/$name.err"; then
    echo "$name: ffmpeg failed"; cat "$work/$name.err"; failed=1; return
  fi
  local trace
  trace=$(ffmpeg -hide_banner -loglevel info -f hevc -i "$work/$name.hevc" -c copy -bsf:v trace_headers \
    -f null - 2>&1 | sed -n 's/.*\] [0-9]* *\([a-z_0-9]*\) .* = \(-\?[0-9]*\)$/\1=\2/p' | sort -u | \
    grep -E '^(general_profile_idc|general_level_idc|pic_width_in_luma_samples|pic_height_in_luma_samples|nal_unit_type)=' \
    | tr '\n' ' ' || true)
  local want="general_level_idc=150 general_profile_idc=2 nal_unit_type=32 nal_unit_type=33 nal_unit_type=34 pic_height_in_luma_samples=240 pic_width_in_luma_samples=320 "
  if [ "$trace" != "$want" ]; then
    echo "$name: ffmpeg's HEVC header parser read '$trace', expected '$want'"; failed=1
  fi
  if ! python3 - "$work/$name.hevc" "$work/$name.summary" "$frames" <<'PY'
import sys
stream = open(sys.argv[1], 'rb').read()
frames = int(sys.argv[3])
nals = [n for n in stream.split(b'\x00\x00\x00\x01') if n]
types = [(n[0] >> 1) & 0x3f for n in nals]
if types[:3] != [32, 33, 34]:
    sys.exit('the stream does not start with a VPS, an SPS and a PPS: %s' % types[:4])
slices = [t for t in types if t < 32]
if len(slices) != frames or slices[0] not in (19, 20) or any(t != 1 for t in slices[1:]):
    sys.exit('slices of NAL types %s; expected %d, an IDR picture then trailing pictures' % (slices, frames))
jobs = []
for line in open(sys.argv[2]):
    fields = dict(f.split('=', 1) for f in line.split())
    if fields['engine'] in ('7', '8'):
        jobs.append(int(fields['kind']))
if jobs != [134, 134, 134] * frames:
    sys.exit('video jobs %s, expected 134, 134, 134 per picture' % jobs)
PY
  then
    echo "$name: the HEVC stream or the simulated GPU's record does not match"; failed=1
  fi
}

check_hevc hevc 10
exit $failed
