#!/usr/bin/env bash
# The 64-bit Arm build, the product's target: cross-compiles the core, the
# simulated platform, the libraries and the tests with Debian's cross compiler
# against arm64 libraries (multiarch), and runs every test under
# qemu-aarch64-static, called explicitly. No sanitizers: they are unreliable
# under user-mode emulation.
#   ARM_BUILD_DIR  build folder (default build-arm64)
#   ARM_TARGETS    build only these test programs (e.g. "test_core_chip") and
#                  run only their tests; the whole run takes most of an hour
#   ARM_TESTS      gtest filter of the tests to run (e.g. "*BltCpu*")
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ARM_BUILD_DIR:-build-arm64}
TARGETS=${ARM_TARGETS:-}

SUDO=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then SUDO=(sudo); fi
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "arm64: adding the arm64 architecture to dpkg"
  "${SUDO[@]}" dpkg --add-architecture arm64
  "${SUDO[@]}" apt-get update -qq
fi
echo "arm64: building in $BUILD (aarch64-linux-gnu-g++, tests under qemu-aarch64-static)"
BUILD_TARGETS=$TARGETS BUILD_DIR=$BUILD VANTA_SANITIZE=OFF BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  VANTA_EXTRA_PKGS="g++-aarch64-linux-gnu qemu-user-static libssl-dev:arm64 libdrm-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libgbm-dev:arm64 libegl-dev:arm64" \
  VANTA_CMAKE_ARGS="-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/aarch64-linux-gnu.cmake -DVANTA_BENCHMARKS=OFF" \
  bash tools/setup.sh
built=$BUILD/lib/tovi_dri.so
[ -n "$TARGETS" ] && built=$BUILD/tests/${TARGETS%% *}
file -b "$built" | grep -q aarch64 || { echo "arm64: the build is not for aarch64" >&2; exit 1; }
# Left out under emulation: death tests (a fork of the emulated multi-threaded
# process can hang) and tests that start another program (an Arm program
# needs a binfmt registration to be started, a host program cannot load the
# Arm shims).
export GTEST_FILTER="${ARM_TESTS:-}-*DeathTest.*:ScmInterface.WithoutTheLibraryNothingIsBound:\
PathShim.PreloadLibraryRedirectsAnotherProgram:ApmServerRoad.*:SvcGetAppId2.MarkerSymbolOfAMappedApplicationLibrary:\
SvcGetAppName.*:SvcNeedFakeDXType.*"
only=()
[ -n "$TARGETS" ] && only=(-R "^(${TARGETS// /|})_[0-9]+\$")
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" --timeout 900 "${only[@]}"
