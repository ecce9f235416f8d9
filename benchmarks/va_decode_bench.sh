#!/usr/bin/env bash
# H.264 decode through VA-API on the simulated platform against ffmpeg's
# software decoder, side by side: CPU time (user + system) of whole ffmpeg
# runs over a short and a long 1080p stream, rounds alternating the sides.
# Per-frame cost = (long - short) / extra frames; start-up = short run less
# its frames. The driver's figures are taken with the simulated GPU's
# decode engine off (VANTA_SIM_VIDEO=0), its own CPU cost; the engine's with
# it on (the engine's decode and the surface writes added to the driver's),
# beside ffmpeg's software decode.
#   benchmarks/va_decode_bench.sh [rounds]   (default 5)
#   BUILD_DIR   the build folder (default: build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-rel}
ROUNDS=${1:-5}
SHORT=10
LONG=1010
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for n in $SHORT $LONG; do
  ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i "testsrc2=size=1920x1080:rate=30" -frames:v "$n" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$work/s$n.mp4"
done

# CPU seconds of one decode: side (va: the driver alone, engine: the driver
# and the decode engine, sw: ffmpeg's software decode) and frame count.
cpu() {
  local side=$1 n=$2 out="$work/t"
  local TIMEFORMAT='%3U %3S'
  if [ "$side" = va ] || [ "$side" = engine ]; then
    local on=0
    [ "$side" = engine ] && on=1
    { time VANTA_SIM_VIDEO=$on bash tools/run_va_simulated.sh ffmpeg -hide_banner -loglevel error -nostdin -threads 1 \
        -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 -hwaccel_output_format vaapi \
        -i "$work/s$n.mp4" -f null - >/dev/null 2>"$work/err"; } 2>"$out"
  else
    { time ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i "$work/s$n.mp4" -f null - \
        >/dev/null 2>"$work/err"; } 2>"$out"
  fi
  awk '{printf "%.3f\n", $1 + $2}' "$out"
}

# The launcher's own cost (a shell, a throw-away root) is not the driver's:
# it is timed around a program that does nothing and taken off.
launcher() {
  local TIMEFORMAT='%3U %3S'
  { time bash tools/run_va_simulated.sh true; } 2>"$work/t"
  awk '{printf "%.3f\n", $1 + $2}' "$work/t"
}

declare -A runs
for r in $(seq "$ROUNDS"); do
  sides=(va engine sw)
  [ $((r % 2)) = 0 ] && sides=(sw engine va)
  for s in "${sides[@]}"; do
    for n in $SHORT $LONG; do runs[$s$n]+="$(cpu "$s" "$n") "; done
  done
  runs[launch]+="$(launcher) "
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
launch=$(median <<<"${runs[launch]}")
va_short=$(median <<<"${runs[va$SHORT]}")
va_long=$(median <<<"${runs[va$LONG]}")
sw_short=$(median <<<"${runs[sw$SHORT]}")
sw_long=$(median <<<"${runs[sw$LONG]}")
engine_short=$(median <<<"${runs[engine$SHORT]}")
engine_long=$(median <<<"${runs[engine$LONG]}")
awk -v l="$launch" -v vs="$va_short" -v vl="$va_long" -v ss="$sw_short" -v sl="$sw_long" \
    -v es="$engine_short" -v el="$engine_long" \
    -v short="$SHORT" -v long="$LONG" -v rounds="$ROUNDS" 'BEGIN {
  extra = long - short
  vf = (vl - vs) / extra; sf = (sl - ss) / extra; ef = (el - es) / extra
  vsu = vs - l - short * vf; ssu = ss - short * sf
  printf "H.264 1920x1080, %d rounds, medians of CPU time (user + system)\n", rounds
  printf "%-28s %12s %12s\n", "", "VA-API", "software"
  printf "%-28s %10.1f us %10.1f us   ratio %.2f\n", "per frame", vf * 1e6, sf * 1e6, vf / sf
  printf "%-28s %11.3f s %11.3f s   difference %+.3f s\n", "start-up (launcher taken off)", vsu, ssu, vsu - ssu
  printf "%-28s %10.1f us %10.1f us   ratio %.2f   (decode engine on)\n", "per frame, engine", ef * 1e6, sf * 1e6, ef / sf
  printf "%-28s %11.3f s\n", "launcher alone", l
}'
