#!/usr/bin/env bash
# The README's commands, run as a newcomer runs them on the simulated
# platform with a normal input: each client succeeds, its standard output is
# its own (no driver text in it), and standard error holds no line at the
# error level.
#   readme_roads_check.sh SOURCE BUILD ROAD   ROAD: gl, va, vdpau or cl
set -euo pipefail
src=$1 build=$2 road=$3
# The clients' own leaks are not the drivers' (vdpauinfo leaks one object);
# every other sanitizer report still shows on standard error.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A failure shows what the run it looked at printed.
fail() {
  echo "FAIL: $*"
  local f
  for f in "$work"/*.out "$work"/*.err; do
    [ -s "$f" ] || continue
    echo "== $(basename "$f")"
    head -n 80 "$f"
  done
  exit 1
}
# run NAME SCRIPT ARGS...: a README command; its output in NAME.out and
# NAME.err.
run() {
  local name=$1 script=$2
  shift 2
  BUILD_DIR="$build" bash "$src/tools/$script" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
    fail "$name exited with $?"
}
# Lines at the error level, whoever wrote them: the video drivers' and the GL
# screen's error prefixes, a library's or the client's error or failure, a
# sanitizer report, the settings warning.
errorLines='\[tovi video error\]|QV ERR|QV WARNING|[Ee]rror|ERROR|[Ff]ailed|FAILED|Sanitizer|runtime error|cpu_part'
quiet() {
  local name=$1
  if grep -nE "$errorLines" "$work/$name.err"; then fail "$name: a line at the error level on standard error"; fi
  if grep -nE '\[tovi video|QV (ERR|WARNING)|tovioclcompiler:' "$work/$name.out"; then
    fail "$name: driver text on standard output"
  fi
  return 0
}
# A small H.264 stream a public encoder makes:
#   ffmpeg -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 5 -c:v libx264
#     -profile:v baseline -bf 0 -pix_fmt yuv420p in.264
stream() {
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 5 \
    -c:v libx264 -profile:v baseline -bf 0 -pix_fmt yuv420p "$work/in.264"
}

case $road in
gl)
  run gbm run_gl_simulated.sh "$build/tools/gl_harness/gl_harness" --gbm-egl
  quiet gbm
  # The window's clear and swap reach the GPU, recorded or not.
  grep -qE "eglSwapBuffers: ok, the simulated GPU received [1-9][0-9]* submission" "$work/gbm.out" ||
    fail "the clear and swap sent no submission"
  grep -q "GL_VERSION: OpenGL ES 3.2" "$work/gbm.out" || fail "not a GL ES 3.2 context on the default board"
  # eglinfo tries every platform it knows: gbm (Mesa's default display opens
  # /dev/dri/card0), surfaceless and the device of the render node come up on
  # the driver. Wayland and X11 have no server here, and Mesa's software
  # device finds no swrast driver in the build's folder: its exit status
  # counts those.
  BUILD_DIR="$build" bash "$src/tools/run_gl_simulated.sh" eglinfo >"$work/eglinfo.out" 2>"$work/eglinfo.err" || true
  for platform in GBM Surfaceless Device; do
    awk -v p="$platform platform:" '$0 == p {on = 1; next} / platform:$/ {on = 0} on' "$work/eglinfo.out" \
      >"$work/platform.txt"
    grep -q "EGL vendor string: Mesa Project" "$work/platform.txt" || fail "eglinfo: the $platform platform did not come up"
    grep -q "^0x01 32" "$work/platform.txt" || fail "eglinfo: the $platform platform lists no configuration"
  done
  # An option the run would not use is refused, not passed over.
  if BUILD_DIR="$build" bash "$src/tools/run_gl_simulated.sh" "$build/tools/gl_harness/gl_harness" --gbm-egl \
    --driver /nonexistent >"$work/driver.out" 2>"$work/driver.err"; then
    fail "gl_harness took --driver with --gbm-egl"
  fi
  grep -q "gl_harness: --driver does not apply to --gbm-egl" "$work/driver.err" || fail "no word on --driver"
  ;;
va)
  run vainfo run_vainfo.sh
  quiet vainfo
  grep -q "Driver version: tovi" "$work/vainfo.out" || fail "vainfo did not list the driver"
  stream
  decode=(ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128
    -hwaccel_output_format vaapi -i "$work/in.264" -f null -)
  run ffmpeg run_va_simulated.sh "${decode[@]}"
  quiet ffmpeg
  [ -s "$work/ffmpeg.out" ] && fail "ffmpeg -f null - wrote to standard output"
  # Level 4 is silence, the start-up's own lines included.
  QV_LOG_LEVEL=4 run silent run_va_simulated.sh "${decode[@]}"
  [ -s "$work/silent.err" ] && fail "QV_LOG_LEVEL=4 still prints"
  # A level the driver cannot take keeps the default, said once.
  QV_LOG_LEVEL=junk run junk run_va_simulated.sh "${decode[@]}"
  [ "$(grep -c 'QV_LOG_LEVEL="junk" is not a number from -1 to 4, ignored!' "$work/junk.err")" = 1 ] ||
    fail "QV_LOG_LEVEL=junk is not said once"
  grep -q "video debug" "$work/junk.err" && fail "QV_LOG_LEVEL=junk printed debug messages"
  ;;
vdpau)
  run vdpauinfo run_vdpau_simulated.sh vdpauinfo
  quiet vdpauinfo
  grep -q "Information string: qv vdpau drvier" "$work/vdpauinfo.out" || fail "vdpauinfo did not reach the driver"
  stream
  run ffmpeg run_vdpau_simulated.sh ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vdpau \
    -i "$work/in.264" -f null -
  quiet ffmpeg
  [ -s "$work/ffmpeg.out" ] && fail "ffmpeg -f null - wrote to standard output"
  # The DRI3 probe's word comes once per process, not per device.
  [ "$(grep -c "dri3" "$work/ffmpeg.err")" -le 1 ] || fail "the DRI3 probe spoke more than once"
  ;;
cl)
  run clinfo run_cl_simulated.sh clinfo
  quiet clinfo
  grep -q "Platform Name .*tovi OpenCL Platform" "$work/clinfo.out" || fail "clinfo did not list the platform"
  ;;
*)
  fail "unknown road $road"
  ;;
esac
echo "the README's $road commands ran clean"
