#!/usr/bin/env bash
# Runs a VDPAU program (the command line given) over the VDPAU driver on the
# simulated platform: Xvfb on a free display, a throw-away root holding the
# GPU's device nodes, the path, drm and DRI2 (x11shim) stand-ins preloaded,
# libvdpau pointed at the build's lib folder.
#   BUILD_DIR   the build folder (default: build)
# The DRI2 stand-in appends one line per swap to $VANTA_X11SHIM_SWAP_LOG
# when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
LIB=$(cd "$BUILD_DIR/lib" && pwd)
SIM_ROOT=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$SIM_ROOT"
}
trap cleanup EXIT
mkdir -p "$SIM_ROOT/dev/dri" "$SIM_ROOT/sys/bus/pci/devices/0000:01:00.0/drm/card0" \
         "$SIM_ROOT/sys/bus/pci/devices/0000:01:00.0/drm/renderD128" "$SIM_ROOT/etc"
: > "$SIM_ROOT/dev/dri/renderD128"
: > "$SIM_ROOT/dev/dri/card0"
printf 'Debian GNU/Linux 12 \\n \\l\n' > "$SIM_ROOT/etc/issue"

# Xvfb picks a free display itself and writes its number; the second screen
# is there for the one-device-per-screen tests.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x720x24 -screen 1 640x480x24 3>"$SIM_ROOT/display" 2>"$SIM_ROOT/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 400); do
  [ -s "$SIM_ROOT/display" ] && break
  sleep 0.05
done
[ -s "$SIM_ROOT/display" ] || { cat "$SIM_ROOT/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$SIM_ROOT/display")"

export VANTA_SIM_ROOT="$SIM_ROOT"
# The video board (tools/sim_setup.sh), for libdrm and the kernel interface
# alike: the video driver's display-less back end takes no other.
source tools/sim_setup.sh
sim_cpuinfo "$SIM_ROOT"
export VANTA_SIM_DRM_DEVICES=${VANTA_SIM_DRM_DEVICES:-$VANTA_SIM_VIDEO_BOARD}
export VDPAU_DRIVER=tovi
export VDPAU_DRIVER_PATH="$LIB"
export LIBVA_DRIVERS_PATH="$LIB"
export LD_LIBRARY_PATH="$LIB${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
preload="$LIB/libvanta_pathshim.so:$LIB/libvanta_drmshim.so:$LIB/libvanta_x11shim.so"
# A sanitizer build's libraries need the sanitizer runtime loaded first.
asan=$(ldd "$LIB/libvdpau_tovi.so.1" | awk '/libasan/ {print $3}')
[ -n "$asan" ] && preload="$asan:$preload" && export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
tsan=$(ldd "$LIB/libvdpau_tovi.so.1" | awk '/libtsan/ {print $3}')
[ -n "$tsan" ] && preload="$tsan:$preload"
set +e
LD_PRELOAD="$preload" "$@"
status=$?
set -e
exit $status
