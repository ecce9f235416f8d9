#!/usr/bin/env bash
# Map and unmap of a 64 MiB buffer on this driver (the simulated platform)
# and on pocl, side by side in one process through the ICD loader, which
# lists both (tools/run_cl_simulated.sh with pocl's .icd as the peer).
#   benchmarks/cl_map_bench.sh [rounds]   (default 15)
#   BUILD_DIR   the build folder (default: build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-rel}
bench="$BUILD_DIR/benchmarks/cl_map_bench"
[ -x "$bench" ] || { echo "cl_map_bench.sh: $bench is not built" >&2; exit 1; }
VANTA_CL_PEER_ICD=/etc/OpenCL/vendors/pocl.icd bash tools/run_cl_simulated.sh "$bench" "${1:-15}"
