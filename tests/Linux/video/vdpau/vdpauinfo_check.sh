#!/usr/bin/env bash
# vdpauinfo over the VDPAU driver on Xvfb: it exits 0 and lists the
# information string, the surface limits, the decoder profiles, the mixer's
# features, parameters and attributes; the simulated GPU holds nothing
# afterwards. vainfo reaches the VA-API driver over the same X display.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
# The tools' own allocations are not ours to check.
export ASAN_OPTIONS=detect_leaks=0
trap 'rm -rf "$work"' EXIT
# Xvfb here now and then refuses a connection for a moment: a run that never
# reached the driver is tried again.
run() {  # command...: output in $out
  for _ in 1 2 3 4 5; do
    out=$(BUILD_DIR="$build" bash "$src/tools/run_vdpau_simulated.sh" "$@" 2>&1) && return 0
    grep -q "video ref_count goes to 1" <<<"$out" && return 1
    sleep 0.2
  done
  return 1
}
VANTA_SIM_LEAK_REPORT="$work/leaks" run vdpauinfo || { echo "$out"; exit 1; }
echo "$out"
expect() { grep -qE "$1" <<<"$out" || { echo "missing: $1"; exit 1; }; }
expect "^API version: 257$"
expect "^Information string: qv vdpau drvier. libvdpau version 1.1$"
expect "^420 +4096 +2304 +NV12 YV12"
expect "^422 +4096 +2304 +YUYV"
expect "^444 +4096 +2304 +V8U8Y8A8"
expect "^420_16 +4096 +2304 +P010"
# The decoder table: each supported profile with its level, macroblocks and size.
for row in "MPEG1 +3 32400 +3840 +2304" "MPEG2_MAIN +3 32400 +3840 +2304" "H264_HIGH +52 36864 +4096 +2304" \
           "VC1_ADVANCED +4 32400 +3840 +2304" \
           "MPEG4_PART2_ASP +5 32400 +3840 +2304" "HEVC_MAIN_10 +186 36864 +4096 +2304"; do
  expect "^$row"
done
expect "^VP9_PROFILE_0 +--- not supported ---"
# The engine decodes 4:2:0 only: the 4:4:4 profile is not listed, so that a
# client takes its software decoder for such a stream.
expect "^H264_HIGH_444_PREDICTIVE +--- not supported ---"
expect "^B8G8R8A8 +8192 +8192 +y"
expect "^R8G8B8A8 +4096 +2304"
expect "^DEINTERLACE_TEMPORAL +y"
expect "^VIDEO_SURFACE_WIDTH +y +0 +4096"
expect "^CSC_MATRIX +y"
[ -f "$work/leaks" ] || { echo "no leak report written"; exit 1; }
[ ! -s "$work/leaks" ] || { echo "the simulated GPU holds:"; cat "$work/leaks"; exit 1; }

# The VA-API driver over X11 (DRI2 through the stand-in).
LIBVA_DRIVER_NAME=tovi run vainfo --display x11 || { echo "$out"; exit 1; }
echo "$out"
grep -q "Driver version: tovi" <<<"$out"
