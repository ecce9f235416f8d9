#!/usr/bin/env bash
# Runs an OpenCL program (the command line given) over the OpenCL driver on
# the simulated platform: a throw-away root holding the render node, the
# path and DRM shims preloaded, the ICD loader pointed at the build's
# tovi.icd.
#   BUILD_DIR   the build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BUILD=$(cd "$BUILD_DIR" && pwd)
LIB=$BUILD/lib
SIM_ROOT=$(mktemp -d)
trap 'rm -rf "$SIM_ROOT"' EXIT
mkdir -p "$SIM_ROOT/dev/dri" "$SIM_ROOT/sys/bus/pci/devices/0000:01:00.0/drm/card0" \
         "$SIM_ROOT/sys/bus/pci/devices/0000:01:00.0/drm/renderD128" "$SIM_ROOT/etc"
: > "$SIM_ROOT/dev/dri/renderD128"
: > "$SIM_ROOT/dev/dri/card0"
export VANTA_SIM_ROOT="$SIM_ROOT"
# The default simulated board (tools/sim_setup.sh); set but empty, no GPU.
source tools/sim_setup.sh
export VANTA_SIM_DRM_DEVICES=${VANTA_SIM_DRM_DEVICES-$VANTA_SIM_DEFAULT_BOARD}
export OCL_ICD_VENDORS="$BUILD/icd/tovi.icd"
export LD_LIBRARY_PATH="$LIB${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
preload="$LIB/libvanta_pathshim.so:$LIB/libvanta_drmshim.so"
# A sanitizer build's libraries need the sanitizer runtime loaded first.
asan=$(ldd "$LIB/libtovi_davevi.so" | awk '/libasan/ {print $3}')
[ -n "$asan" ] && preload="$asan:$preload" && export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
LD_PRELOAD="$preload" "$@"
