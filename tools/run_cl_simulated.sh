#!/usr/bin/env bash
# Runs an OpenCL program (the command line given) over the OpenCL driver on
# the simulated platform (tools/sim_setup.sh), the ICD loader pointed at the
# build's tovi.icd. For example
#   bash tools/run_cl_simulated.sh clinfo
#   BUILD_DIR          the build folder (default: build)
#   VANTA_CL_PEER_ICD  another driver's .icd file the loader lists as well
#   VANTA_SIM_SETTINGS a settings file planted as the machine's own
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sim_setup.sh
# The driver loads the OpenCL C front end, which runs the kernel assembler.
sim_require libtovi_davevi.so tovioclcompiler.so libtovioclasm.so libvanta_pathshim.so libvanta_drmshim.so \
  "tovi_davevi vanta_ocl_frontend tovioclasm vanta_pathshim vanta_drmshim"
sim_setup libtovi_davevi.so
# VANTA_SIM_SETTINGS names a settings file the run finds at the fixed path
# of the driver stack's settings ("/etc/X11/reg_option.conf").
if [ -n "${VANTA_SIM_SETTINGS:-}" ]; then
  cp "$VANTA_SIM_SETTINGS" "$SIM_ROOT/etc/X11/reg_option.conf"
fi
export OCL_ICD_VENDORS="$(cd "$SIM_BUILD_DIR" && pwd)/icd/tovi.icd"
# VANTA_CL_PEER_ICD names another driver's .icd file (pocl's, for a program
# that compares the two): when it exists, the loader lists both.
if [ -n "${VANTA_CL_PEER_ICD:-}" ] && [ -f "$VANTA_CL_PEER_ICD" ]; then
  mkdir -p "$SIM_ROOT/icd"
  cp "$OCL_ICD_VENDORS" "$VANTA_CL_PEER_ICD" "$SIM_ROOT/icd/"
  export OCL_ICD_VENDORS="$SIM_ROOT/icd"
fi
# VANTA_SIM_PRELOAD_MORE: libraries loaded for the whole run besides the
# stand-ins (colon-separated).
LD_PRELOAD="$SIM_PRELOAD${VANTA_SIM_PRELOAD_MORE:+:$VANTA_SIM_PRELOAD_MORE}" "$@"
