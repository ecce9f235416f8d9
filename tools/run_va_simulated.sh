#!/usr/bin/env bash
# Runs a VA-API program (the command line given) over the video driver on the
# simulated platform (tools/sim_setup.sh), libva pointed at the build's lib
# folder. vainfo gets "--display drm" unless it names a display itself (it
# has no X server here).
#   BUILD_DIR   the build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sim_setup.sh
sim_require tovi_drv_video.so libvanta_pathshim.so libvanta_drmshim.so "tovi_drv_video vanta_pathshim vanta_drmshim"
# libva's display-less road takes only the video board's render node.
export VANTA_SIM_DRM_DEVICES=${VANTA_SIM_DRM_DEVICES-$VANTA_SIM_VIDEO_BOARD}
sim_setup tovi_drv_video.so
export LIBVA_DRIVERS_PATH="$SIM_LIB"
if [ "$(basename "${1:-}")" = vainfo ] && [[ " ${*:2} " != *" --display"* ]]; then
  set -- "$1" --display drm "${@:2}"
fi
LD_PRELOAD="$SIM_PRELOAD" "$@"
