#!/usr/bin/env bash
# Runs a VA-API program (the command line given) over the video driver on the
# simulated platform: a throw-away root holding the render node, the path and
# DRM shims preloaded, libva pointed at the build's lib folder.
#   BUILD_DIR   the build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
LIB=$(cd "$BUILD_DIR/lib" && pwd)
SIM_ROOT=$(mktemp -d)
trap 'rm -rf "$SIM_ROOT"' EXIT
mkdir -p "$SIM_ROOT/dev/dri" "$SIM_ROOT/sys/bus/pci/devices/0000:01:00.0/drm/card0" \
         "$SIM_ROOT/sys/bus/pci/devices/0000:01:00.0/drm/renderD128" "$SIM_ROOT/etc"
: > "$SIM_ROOT/dev/dri/renderD128"
printf 'Debian GNU/Linux 12 \\n \\l\n' > "$SIM_ROOT/etc/issue"
export VANTA_SIM_ROOT="$SIM_ROOT"
# The simulated GPU as the video driver accepts it (vendor V2, device D6 of
# core/services/chip_ids.h), for libdrm and the kernel interface alike.
export VANTA_SIM_DRM_DEVICES=${VANTA_SIM_DRM_DEVICES:-0000:01:00.0=1f3b:0012}
export LIBVA_DRIVERS_PATH="$LIB"
export LD_LIBRARY_PATH="$LIB${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
preload="$LIB/libvanta_pathshim.so:$LIB/libvanta_drmshim.so"
# A sanitizer build's libraries need the sanitizer runtime loaded first.
asan=$(ldd "$LIB/tovi_drv_video.so" | awk '/libasan/ {print $3}')
[ -n "$asan" ] && preload="$asan:$preload" && export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
LD_PRELOAD="$preload" "$@"
