# Sourced by the run_*_simulated.sh scripts (bash): the set-up every client
# on the simulated platform needs. Defines sim_setup, which takes the driver
# library the client will load (for the sanitizer check) and
#   - makes a throw-away root (VANTA_SIM_ROOT) with the render node, made a
#     character device where the process may make one (libgbm takes nothing
#     else) and a plain file elsewhere, the PCI function's sysfs folders,
#     /etc/issue and the simulated machine's /proc/cpuinfo (the processor the
#     video copy routines are chosen for); it is removed when the script exits;
#   - names the simulated GPU for libdrm and the kernel interface
#     (VANTA_SIM_DRM_DEVICES, unless set: the default board below);
#   - puts the build's lib folder first in LD_LIBRARY_PATH and sets SIM_LIB
#     to it;
#   - sets SIM_PRELOAD to the path and drm shims, after the sanitizer
#     runtime when the driver was built with the sanitizers (then leak
#     checks are off unless ASAN_OPTIONS says otherwise).
# BUILD_DIR names the build folder (default: build).
#
# The board every script simulates unless VANTA_SIM_DRM_DEVICES names
# another ("<PCI name>=<vendor>:<device>", the drm shim's list): "Wend"
# (vendor V1, device D5 of core/services/chip_ids.h), with GL 4.5 and GL ES
# 3.2, the simulated kernel's own default. "TOVI M40" (vendor V2, device D6)
# is 0000:01:00.0=1f3b:0012: GL ES 3.0 at most there, and the only board
# whose render node the video drivers' display-less back end takes, so the
# VA-API and VDPAU scripts simulate it unless told otherwise.
VANTA_SIM_DEFAULT_BOARD=0000:01:00.0=1f3a:7040
VANTA_SIM_VIDEO_BOARD=0000:01:00.0=1f3b:0012

# The simulated machine's processor, as its kernel describes it.
sim_cpuinfo() {
  mkdir -p "$1/proc"
  printf 'processor\t: 0\nCPU implementer\t: 0x70\nCPU part\t: 0x660\n' > "$1/proc/cpuinfo"
}

sim_setup() {
  local driver=$1
  SIM_LIB=$(cd "${BUILD_DIR:-build}/lib" && pwd)
  SIM_ROOT=$(mktemp -d)
  trap 'rm -rf "$SIM_ROOT"' EXIT
  mkdir -p "$SIM_ROOT/dev/dri" "$SIM_ROOT/sys/bus/pci/devices/0000:01:00.0/drm/card0" \
           "$SIM_ROOT/sys/bus/pci/devices/0000:01:00.0/drm/renderD128" "$SIM_ROOT/etc"
  # The null device's numbers: the simulated kernel only needs a descriptor.
  mknod "$SIM_ROOT/dev/dri/renderD128" c 1 3 2>/dev/null || : > "$SIM_ROOT/dev/dri/renderD128"
  printf 'Debian GNU/Linux 12 \\n \\l\n' > "$SIM_ROOT/etc/issue"
  sim_cpuinfo "$SIM_ROOT"
  export VANTA_SIM_ROOT="$SIM_ROOT"
  export VANTA_SIM_DRM_DEVICES=${VANTA_SIM_DRM_DEVICES:-$VANTA_SIM_DEFAULT_BOARD}
  export LD_LIBRARY_PATH="$SIM_LIB${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  SIM_PRELOAD="$SIM_LIB/libvanta_pathshim.so:$SIM_LIB/libvanta_drmshim.so"
  # A sanitizer build's libraries need the sanitizer runtime loaded first.
  local asan
  asan=$(ldd "$SIM_LIB/$driver" | awk '/libasan/ {print $3}')
  if [ -n "$asan" ]; then
    SIM_PRELOAD="$asan:$SIM_PRELOAD"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
  fi
}
