#!/usr/bin/env bash
# clinfo through the ICD loader over the driver on the simulated platform:
# the platform and the simulated device with their values, the other board's
# name, a machine without the GPU, and the settings that follow the program's
# name (clinfo run under the names the driver knows).
set -euo pipefail
src=$1 build=$2
run() { BUILD_DIR="$build" bash "$src/tools/run_cl_simulated.sh" "$@"; }
# A failure shows the whole output of the run it looked at.
fail() { printf '%s\n' "$out"; echo "FAIL: $*"; exit 1; }
# "<label>   <value>" as clinfo prints it (indented or not).
expect() {
  local label=$2 value=$3
  grep -qE "^ *$label +$value\$" <<<"$1" || fail "$label is not \"$value\""
}

out=$(run clinfo 2>&1) || fail "clinfo failed"
# No pipe into head: with pipefail, an early exit of head would fail the check.
head -n 40 <<<"$out"
expect "$out" "Number of platforms" "1"
expect "$out" "Platform Name" "tovi OpenCL Platform"
expect "$out" "Platform Version" "OpenCL 2.0 23.00.20"
expect "$out" "Platform Profile" "FULL_PROFILE"
expect "$out" "Platform Extensions function suffix" "Tovi"
expect "$out" "Platform Extensions" "cl_khr_global_int32_base_atomics .*cl_khr_depth_images cl_khr_fp16 cles_khr_int64 cl_khr_icd cl_khr_subgroups"
expect "$out" "Number of devices" "1"
expect "$out" "Device Name" "Wend"
expect "$out" "Device Version" "OpenCL 2.0 23.00.20"
expect "$out" "Driver Version" "2.0"
expect "$out" "Device OpenCL C Version" "OpenCL C 2.0 23.00.20"
expect "$out" "Device Profile" "EMBEDDED_PROFILE"
expect "$out" "Max compute units" "24"
expect "$out" "Max work group size" "512"
expect "$out" "Max work item sizes" "512x512x512"
expect "$out" "Global memory size" "2147483648 \(2GiB\)"
expect "$out" "Max memory allocation" "536870912 \(512MiB\)"
expect "$out" "Image support" "Yes"
expect "$out" "Profiling timer resolution" "38ns"
expect "$out" "Device Extensions" "cl_khr_global_int32_base_atomics .*cl_khr_depth_images cl_khr_fp16 cles_khr_int64 cl_khr_icd cl_khr_subgroups"
expect "$out" "Half-precision Floating-point support" "\(cl_khr_fp16\)"
grep -q "cl_vy_" <<<"$out" && fail "vendor extensions are not listed"
# clinfo builds a small kernel through the driver and the front end of the
# simulated platform, and runs to its end.
expect "$out" "Preferred work group size multiple \(kernel\)" "64"
grep -q "ICD loader Profile" <<<"$out" || fail "clinfo did not run to its end"

out=$(run clinfo -l 2>&1)
[ "$(grep -c "Platform #" <<<"$out")" = 1 ] || fail "clinfo -l: not one platform"
[ "$(grep -c "Device #" <<<"$out")" = 1 ] || fail "clinfo -l: not one device"

out=$(VANTA_SIM_DRM_DEVICES=0000:01:00.0=1f3b:0012 run clinfo 2>&1)
expect "$out" "Device Name" "TOVI M40"
expect "$out" "Device Vendor ID" "0x1f3b"

# No GPU: the platform stays, with cl_khr_icd, and lists no device.
out=$(VANTA_SIM_DRM_DEVICES= run clinfo 2>&1)
expect "$out" "Number of platforms" "1"
expect "$out" "Number of devices" "0"
grep -qE "Platform Extensions +.*cl_khr_icd" <<<"$out" || fail "no cl_khr_icd without a GPU"

# The program's name: clinfo under the names of the application table.
names=$(mktemp -d)
trap 'rm -rf "$names"' EXIT
for name in clpeak test_allocations sisoftware gimp-2.10; do ln -s "$(command -v clinfo)" "$names/$name"; done
out=$(run "$names/clpeak" 2>&1)
# One compute-unit count whoever asks.
expect "$out" "Max compute units" "24"
expect "$out" "Global memory size" "1073741824 \(1024MiB\)"
expect "$out" "Max memory allocation" "268435456 \(256MiB\)"
out=$(run "$names/sisoftware" 2>&1)
expect "$out" "Max compute units" "24"
expect "$out" "Max memory allocation" "268435456 \(256MiB\)"
out=$(run "$names/test_allocations" 2>&1)
expect "$out" "Global memory size" "4294967295 \(4GiB\)"
expect "$out" "Max memory allocation" "1073741823 \(1024MiB\)"
out=$(run "$names/gimp-2.10" 2>&1)
expect "$out" "Image support" "No"
echo "clinfo checks passed"
