#!/usr/bin/env bash
# Runs vainfo over the VA-API driver on the simulated platform (see
# run_va_simulated.sh). Extra arguments go to vainfo (e.g. -a).
#   BUILD_DIR   the build folder (default: build)
set -euo pipefail
exec bash "$(dirname "$0")/run_va_simulated.sh" vainfo --display drm --device /dev/dri/renderD128 "$@"
