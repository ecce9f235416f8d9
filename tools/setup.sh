#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing) and configures and
# builds the tree in $BUILD_DIR (default: build). Pass VANTA_SANITIZE=ON for the
# sanitizer build the tests use.
set -euo pipefail
cd "$(dirname "$0")/.."
PKGS=(build-essential cmake ninja-build pkg-config ccache libssl-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      libdrm-dev libx11-dev libx11-xcb-dev libxinerama-dev libxcb1-dev
      libxcb-dri2-0-dev libxcb-dri3-dev libxcb-present-dev libxcb-xfixes0-dev
      libva-dev libvdpau-dev opencl-headers ocl-icd-opencl-dev
      mesa-common-dev libgl-dev libegl-dev libglapi-mesa
      vainfo vdpauinfo clinfo binutils flex bison)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
BUILD_DIR=${BUILD_DIR:-build}
SAN=${VANTA_SANITIZE:-OFF}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DVANTA_SANITIZE="$SAN"
cmake --build "$BUILD_DIR" -j"$(nproc)"
