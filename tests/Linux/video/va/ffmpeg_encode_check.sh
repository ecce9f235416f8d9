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
# ffmpeg decodes every picture of the stream. HEVC (hevc_vaapi) below.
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

# HEVC (hevc_vaapi): the simulated GPU codes each intra picture's coding
# units DC-predicted with their residual at QP 0 and skips every coding unit
# of a predicted picture, behind the parameter sets and NAL unit header the
# driver writes. ffmpeg decodes the stream with every error an error; the
# intra picture is the source but for the rounding of the QP 0 step, the
# predicted ones are the intra picture. Constant QP leaves the picture set's
# QP deltas off, a bit rate turns them on.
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
  ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 1 \
    -pix_fmt yuv420p -f rawvideo -y "$work/$name.source.yuv" 2> /dev/null
  if ! ffmpeg -hide_banner -loglevel error -nostdin -err_detect explode -i "$work/$name.hevc" \
    -pix_fmt yuv420p -f rawvideo -y "$work/$name.yuv" 2> "$work/$name.decode"; then
    echo "$name: ffmpeg does not decode the stream"; cat "$work/$name.decode"; failed=1; return
  fi
  if ! python3 - "$work/$name.hevc" "$work/$name.summary" "$frames" "$work/$name.yuv" "$work/$name.source.yuv" \
    "$work/$name.decode" <<'PY'
import math, sys
stream = open(sys.argv[1], 'rb').read()
frames = int(sys.argv[3])
# VPS, SPS and PPS first, then one slice a picture, the first an IDR slice.
types = [n[0] >> 1 for n in stream.split(b'\x00\x00\x00\x01') if n]
if types[:3] != [32, 33, 34]:
    sys.exit('the stream does not start with a VPS, an SPS and a PPS: %s' % types[:3])
slices = [t for t in types if t < 32]
if len(slices) != frames or slices[0] != 19:
    sys.exit('slices of NAL unit types %s; expected %d, the first an IDR slice' % (slices, frames))
jobs = []
for line in open(sys.argv[2]):
    fields = dict(f.split('=', 1) for f in line.split())
    if fields['engine'] in ('7', '8'):
        jobs.append(int(fields['kind']))
if jobs != [134, 134, 134] * frames:
    sys.exit('video jobs %s, expected a rate-control job, the picture and a rate-control job (all 134) each' % jobs)
if open(sys.argv[6]).read():
    sys.exit('the decoder said: ' + open(sys.argv[6]).read())
size = 320 * 240 * 3 // 2
decoded, source = open(sys.argv[4], 'rb').read(), open(sys.argv[5], 'rb').read()
if len(decoded) != frames * size:
    sys.exit('%d bytes decoded, not %d pictures' % (len(decoded), frames))
first = decoded[:size]
worst = max(abs(a - b) for a, b in zip(first, source))
squares = sum((a - b) ** 2 for a, b in zip(first, source))
psnr = 10 * math.log10(255 * 255 * size / max(squares, 1))
if worst > 3 or psnr < 50:
    sys.exit('the intra picture differs from the source by up to %d (PSNR %.1f dB)' % (worst, psnr))
for k in range(1, frames):
    if decoded[k * size:(k + 1) * size] != first:
        sys.exit('predicted picture %d is not its reference' % k)
PY
  then
    echo "$name: the stream, its pictures or the simulated GPU's record do not match"; failed=1
  fi
}

check_hevc hevc-cqp 3
check_hevc hevc-cbr 3 -b:v 500k -maxrate 500k
exit $failed
