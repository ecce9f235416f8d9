# Sourced (bash) by every script that runs a program on the simulated
# platform: run_gl_simulated.sh, run_va_simulated.sh, run_vdpau_simulated.sh,
# run_cl_simulated.sh and the main job (run_simulated.sh). One set-up for all,
# so that every client sees the same machine:
#   sim_require LIB... TARGETS  stops the script with the command that builds
#                      the targets when one of the libraries is not in the
#                      build's lib folder yet;
#   sim_setup LIB      makes a throw-away root (VANTA_SIM_ROOT) that stands for
#                      the machine's fixed paths, removed when the script exits:
#                        dev/dri/card0 and dev/dri/renderD128, character
#                          devices where the process may make them (libgbm
#                          takes nothing else) and plain files elsewhere;
#                        the PCI function's sysfs folders with both nodes;
#                        etc/issue and etc/X11/ (the settings file's folder);
#                        proc/cpuinfo: the simulated machine's processor, for
#                          which the video copy routines are chosen;
#                      (copied from the build's model root <build>/.sim_root,
#                      which the first run after a change of this file makes);
#                      names the simulated GPU for libdrm and the kernel
#                      interface (VANTA_SIM_DRM_DEVICES, unless set: the
#                      default board below); puts the build's lib folder first
#                      in LD_LIBRARY_PATH and sets SIM_LIB to it; sets
#                      SIM_PRELOAD to the path and drm shims, after the
#                      sanitizer runtime LIB was built with (then leak checks
#                      are off unless ASAN_OPTIONS says otherwise; the answer
#                      is kept as <build>/lib/.LIB.runtime);
#   sim_start_xvfb     starts Xvfb on a free display (two screens) and sets
#                      DISPLAY; it is stopped when the script exits.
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

SIM_BUILD_DIR=${BUILD_DIR:-build}
SIM_ROOT=
SIM_XVFB_PID=

sim_cleanup() {
  if [ -n "$SIM_XVFB_PID" ]; then
    kill "$SIM_XVFB_PID" 2>/dev/null
    wait "$SIM_XVFB_PID" 2>/dev/null
  fi
  [ -n "$SIM_ROOT" ] && rm -rf "$SIM_ROOT"
  return 0
}
trap sim_cleanup EXIT

# sim_require LIB... TARGETS: the libraries (file names in the lib folder)
# the run needs; the last argument lists the build targets that make them.
sim_require() {
  local targets=${*: -1} missing=()
  local lib
  for lib in "${@:1:$#-1}"; do
    [ -f "$SIM_BUILD_DIR/lib/$lib" ] || missing+=("$lib")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  {
    echo "$(basename "$0"): $SIM_BUILD_DIR/lib/ lacks ${missing[*]}; build them first with"
    echo "  BUILD_DIR=$SIM_BUILD_DIR BUILD_TARGETS=\"$targets\" bash tools/setup.sh"
  } >&2
  exit 1
}

# The simulated machine's processor, as its kernel describes it.
sim_cpuinfo() {
  [ -d "$1/proc" ] || mkdir -p "$1/proc"
  printf 'processor\t: 0\nCPU implementer\t: 0x70\nCPU part\t: 0x660\n' > "$1/proc/cpuinfo"
}

# A device node of the simulated root: the null device's numbers (the
# simulated kernel only needs a descriptor), or a plain file where the
# process may not make devices.
sim_node() { mknod "$1" c 1 3 2>/dev/null || : > "$1"; }

# sim_runtime_of LIB sets SIM_RUNTIME to the sanitizer runtime the library
# LIB of the lib folder needs first, if any: the first libasan or libtsan of
# its dynamic section. The answer is kept beside the library (.LIB.runtime)
# and read again while it is newer than the library: only the first run
# after a build pays for readelf.
sim_runtime_of() {
  local lib=$SIM_LIB/$1 kept=$SIM_LIB/.$1.runtime
  SIM_RUNTIME=
  if [ -f "$kept" ] && [ "$kept" -nt "$lib" ]; then
    read -r SIM_RUNTIME <"$kept" || :
    return 0
  fi
  SIM_RUNTIME=$(readelf -d "$lib" | awk '/NEEDED/ && /lib(asan|tsan)\.so/ && !found {gsub(/[][]/, "", $5); print $5; found = 1}')
  # Renamed into place whole: a run reading it meanwhile sees the old
  # answer or the new one. A lib folder the run may not write is no fault.
  if { printf '%s\n' "$SIM_RUNTIME" >"$kept.$$"; } 2>/dev/null; then
    mv -f "$kept.$$" "$kept" 2>/dev/null || rm -f "$kept.$$"
  fi
  return 0
}

# The simulated root's fixed contents, made in the folder given.
sim_fill_root() {
  local root=$1
  local pci="$root/sys/bus/pci/devices/0000:01:00.0"
  mkdir -p "$root/dev/dri" "$pci/drm/card0" "$pci/drm/renderD128" "$root/etc/X11" "$root/proc"
  sim_node "$root/dev/dri/card0"
  sim_node "$root/dev/dri/renderD128"
  printf 'Debian GNU/Linux 12 \\n \\l\n' > "$root/etc/issue"
  sim_cpuinfo "$root"
}

# This file, by a path that holds wherever the caller goes.
case ${BASH_SOURCE[0]} in
  /*) SIM_SETUP_FILE=${BASH_SOURCE[0]} ;;
  *) SIM_SETUP_FILE=$PWD/${BASH_SOURCE[0]} ;;
esac

# sim_copy_root DIR fills DIR with a copy of the build's model root
# (.sim_root beside its lib folder), which is made first where it is missing
# or older than this file; fails where the copy cannot be made (a model
# root of devices and a process that may not make them), and the caller
# fills the folder itself. One cp in place of a program for each folder and
# node.
sim_copy_root() {
  local model=${SIM_LIB%/lib}/.sim_root made
  if [ ! -d "$model" ] || [ ! "$model" -nt "$SIM_SETUP_FILE" ]; then
    made=$(mktemp -d "$model.XXXXXX" 2>/dev/null) || return 1
    sim_fill_root "$made"
    # A stale model is renamed aside before it is removed, never emptied
    # under its name: a run copying it meanwhile then fails (and fills its
    # root itself) instead of copying folders half removed. Another run may
    # have put a model in place meanwhile: either one serves.
    if [ -d "$model" ]; then
      mv -T "$model" "$made.old" 2>/dev/null || :
      rm -rf "$made.old"
    fi
    mv -T "$made" "$model" 2>/dev/null || rm -rf "$made"
  fi
  cp -a "$model/." "$1/" 2>/dev/null
}

# Each program that sim_setup and its callers start is a few milliseconds
# of every short test: the steps below stay in the shell where they can
# (the lib folder's path without a subshell, the root copied in one step,
# the sanitizer runtime read once per build).
sim_setup() {
  local driver=$1
  case $SIM_BUILD_DIR in
    /*) SIM_LIB=$SIM_BUILD_DIR/lib ;;
    *) SIM_LIB=$PWD/$SIM_BUILD_DIR/lib ;;
  esac
  [ -d "$SIM_LIB" ] || {
    echo "$(basename "$0"): no lib folder $SIM_LIB" >&2
    exit 1
  }
  SIM_ROOT=$(mktemp -d)
  sim_copy_root "$SIM_ROOT" || sim_fill_root "$SIM_ROOT"
  export VANTA_SIM_ROOT="$SIM_ROOT"
  export VANTA_SIM_DRM_DEVICES=${VANTA_SIM_DRM_DEVICES-$VANTA_SIM_DEFAULT_BOARD}
  export LD_LIBRARY_PATH="$SIM_LIB${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  SIM_PRELOAD="$SIM_LIB/libvanta_pathshim.so:$SIM_LIB/libvanta_drmshim.so"
  # A sanitizer build's libraries need the sanitizer runtime loaded first:
  # it is preloaded by the name the driver needs, which the loader finds
  # where ldd would (reading the dynamic section costs a fraction of an ldd
  # run, which every test paid).
  sim_runtime_of "$driver"
  if [ -n "$SIM_RUNTIME" ]; then
    SIM_PRELOAD="$SIM_RUNTIME:$SIM_PRELOAD"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
  fi
}

sim_start_xvfb() {
  # Xvfb picks a free display itself and writes its number; the second
  # screen is there for the one-device-per-screen tests.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x720x24 -screen 1 640x480x24 \
    3>"$SIM_ROOT/display" 2>"$SIM_ROOT/xvfb.log" &
  SIM_XVFB_PID=$!
  local _
  for _ in $(seq 400); do
    [ -s "$SIM_ROOT/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$SIM_ROOT/display" ]; then
    cat "$SIM_ROOT/xvfb.log" >&2
    echo "$(basename "$0"): Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$SIM_ROOT/display")"
}
