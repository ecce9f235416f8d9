#!/usr/bin/env bash
# Runs a VDPAU program (the command line given) over the VDPAU driver on the
# simulated platform (tools/sim_setup.sh) with an X server: Xvfb on a free
# display, the DRI2 stand-in (x11shim) preloaded besides the path and drm
# shims, libvdpau pointed at the build's lib folder. For example
#   bash tools/run_vdpau_simulated.sh vdpauinfo
#   BUILD_DIR   the build folder (default: build)
# The DRI2 stand-in appends one line per swap to $VANTA_X11SHIM_SWAP_LOG
# when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sim_setup.sh
sim_require libvdpau_tovi.so.1 libvanta_pathshim.so libvanta_drmshim.so libvanta_x11shim.so \
  "vdpau_tovi vanta_pathshim vanta_drmshim vanta_x11shim"
# The video board, for libdrm and the kernel interface alike: the video
# driver's display-less back end takes no other.
export VANTA_SIM_DRM_DEVICES=${VANTA_SIM_DRM_DEVICES-$VANTA_SIM_VIDEO_BOARD}
sim_setup libvdpau_tovi.so.1
sim_start_xvfb
export VDPAU_DRIVER=tovi
export VDPAU_DRIVER_PATH="$SIM_LIB"
export LIBVA_DRIVERS_PATH="$SIM_LIB"
# The driver's GL interop makes a GLX context, for which Mesa loads its
# software driver and sets up, once, state it never frees; the driver's
# unload takes Mesa along, so a sanitizer build's leak check would find that
# state unreachable. Loaded for the whole run, Mesa keeps it reachable.
preload="$SIM_PRELOAD:$SIM_LIB/libvanta_x11shim.so"
if [[ "$SIM_PRELOAD" == *libasan* ]]; then
  for mesa in /usr/lib/*/dri/swrast_dri.so; do
    [ -e "$mesa" ] && preload="$preload:$mesa" && break
  done
fi
LD_PRELOAD="$preload" "$@"
