#!/usr/bin/env bash
# Runs a GL program (the command line given) over the GL driver on the
# simulated platform, through libgbm and Mesa's EGL: a throw-away root
# holding the render node as a character device, the path and DRM shims
# preloaded, the loaders pointed at the build's tovi_dri.so. For example
#   bash tools/run_gl_simulated.sh build/tools/gl_harness/gl_harness --gbm-egl
#   BUILD_DIR   the build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sim_setup.sh
sim_setup tovi_dri.so
export MESA_LOADER_DRIVER_OVERRIDE=tovi
export GBM_DRIVERS_PATH="$SIM_LIB"
export LIBGL_DRIVERS_PATH="$SIM_LIB"
unset LIBGL_ALWAYS_SOFTWARE
LD_PRELOAD="$SIM_PRELOAD" "$@"
