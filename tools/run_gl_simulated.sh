#!/usr/bin/env bash
# Runs a GL program (the command line given) over the GL driver on the
# simulated platform (tools/sim_setup.sh), through libgbm and Mesa's EGL, the
# loaders pointed at the build's tovi_dri.so. For example
#   bash tools/run_gl_simulated.sh build/tools/gl_harness/gl_harness --gbm-egl
#   bash tools/run_gl_simulated.sh eglinfo
#   BUILD_DIR   the build folder (default: build)
#   VANTA_GL_X11=1  an X11 client: Xvfb on a free display and the DRI2
#                   stand-in (x11shim) preloaded, as libEGL's X11 platform
#                   needs; the stand-in appends a line per swap to
#                   $VANTA_X11SHIM_SWAP_LOG when that is set
set -euo pipefail
# (The folders are found without a program each: this script starts every
# piglit test of our driver.)
case $0 in */*) cd "${0%/*}/.." ;; *) cd .. ;; esac
source tools/sim_setup.sh
# The GL driver loads the shader compilers and the GLSL library at screen
# creation.
sim_require tovi_dri.so libtovibec.so libtoviarb_compiler.so libtoviGLSLCompiler.so libvanta_pathshim.so \
  libvanta_drmshim.so "tovi_dri gl_harness tovibec toviarb_compiler vanta_glsl_frontend vanta_pathshim vanta_drmshim"
sim_setup tovi_dri.so
export MESA_LOADER_DRIVER_OVERRIDE=tovi
export GBM_DRIVERS_PATH="$SIM_LIB"
# The system's drivers after ours: libEGL's software device (the one every
# EGL device list ends with) loads Mesa's swrast from there.
system_dri=
for dir in /usr/lib/*/dri; do
  if [ -d "$dir" ]; then
    system_dri=$dir
    break
  fi
done
export LIBGL_DRIVERS_PATH="$SIM_LIB${system_dri:+:$system_dri}"
unset LIBGL_ALWAYS_SOFTWARE
preload=$SIM_PRELOAD
if [ "${VANTA_GL_X11:-0}" = 1 ]; then
  sim_require libvanta_x11shim.so vanta_x11shim
  sim_start_xvfb
  preload="$preload:$SIM_LIB/libvanta_x11shim.so"
fi
LD_PRELOAD="$preload" "$@"
