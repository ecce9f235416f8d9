#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing) and configures and
# builds the tree in $BUILD_DIR (default: build).
#   VANTA_SANITIZE=ON   the sanitizer build the tests use
#   VANTA_FUZZ=ON       the libFuzzer build of fuzz/ (clang; tools/run_fuzz.sh)
#   VANTA_WERROR=ON     warnings are errors (CI)
#   BUILD_TARGETS="a b" build only these targets (and what they need)
# The build's output goes to $BUILD_DIR/build.log; the terminal gets a
# progress line at every tenth of the build's steps and the time each phase
# took (what failed is printed when the build fails).
#   VANTA_JOBS=N        parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
PKGS=(build-essential cmake ninja-build pkg-config ccache libssl-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      libdrm-dev libx11-dev libx11-xcb-dev libxinerama-dev libxcb1-dev
      libxcb-dri2-0-dev libxcb-dri3-dev libxcb-present-dev libxcb-xfixes0-dev
      libva-dev libvdpau-dev opencl-headers ocl-icd-opencl-dev
      mesa-common-dev libgl-dev libegl-dev libopengl-dev libglapi-mesa libgbm-dev libgbm1 libegl-mesa0 libgl1-mesa-dri libpng-dev
      vainfo vdpauinfo clinfo mesa-utils binutils flex bison ffmpeg xvfb libjpeg-turbo-progs libjpeg62-turbo-dev
      libavcodec-dev libavutil-dev libastcenc-dev
      clang-14 llvm-14 libclc-14 llvm-spirv-14
      glslang-dev glslang-tools
      piglit
      gstreamer1.0-vaapi gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad
      pocl-opencl-icd python3-pyopencl)
FUZZ=${VANTA_FUZZ:-OFF}
[ "$FUZZ" = ON ] && PKGS+=(clang libclang-rt-14-dev)
PKGS+=(${VANTA_EXTRA_PKGS:-})
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # Root installs directly; anyone else needs sudo, where the machine has it.
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
      SUDO=(sudo)
    else
      echo "setup: not root and no sudo: install these packages first: ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "setup: installing ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
BUILD_DIR=${BUILD_DIR:-build}
SAN=${VANTA_SANITIZE:-OFF}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
args=(-S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DVANTA_SANITIZE="$SAN" -DVANTA_FUZZ="$FUZZ"
      -DVANTA_WERROR="${VANTA_WERROR:-OFF}")
[ "$FUZZ" = ON ] && args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
args+=(${VANTA_CMAKE_ARGS:-})
build=(cmake --build "$BUILD_DIR" -j"${VANTA_JOBS:-$(nproc)}")
[ -n "${BUILD_TARGETS:-}" ] && build+=(--target ${BUILD_TARGETS})
# Minutes and seconds since $1 (a value of SECONDS).
elapsed() { local s=$((SECONDS - $1)); printf '%d min %02d s' $((s / 60)) $((s % 60)); }
# The whole output of configure and build goes to the log; the terminal gets
# a line at every tenth of the build's steps, so that a long build is neither
# silent nor a wall of compiler lines. A failure prints what ninja reported
# of each failed step (the log's end when configuring failed).
mkdir -p "$BUILD_DIR"
log="$BUILD_DIR/build.log"
failed() {
  if grep -q '^FAILED:' "$log"; then
    awk '/^FAILED:/ {n = 60} n > 0 {print; n--}' "$log" | head -n 400 >&2
  else
    tail -n 60 "$log" >&2
  fi
  echo "setup: the build failed; the whole log is $log" >&2
  exit 1
}
start=$SECONDS
echo "setup: configuring $BUILD_DIR (log: $log)"
cmake "${args[@]}" >"$log" 2>&1 || failed
echo "setup: configured $BUILD_DIR in $(elapsed $start)"
start=$SECONDS
"${build[@]}" 2>&1 | tee -a "$log" | awk -v dir="$BUILD_DIR" '
  /^\[[0-9]+\/[0-9]+\]/ {
    split(substr($1, 2), n, "/"); done = n[1] + 0; total = n[2] + 0
    tenth = total ? int(done * 10 / total) : 0
    if (tenth > shown) { printf "setup: building %s: %d%% (%d of %d steps)\n", dir, tenth * 10, done, total; fflush(); shown = tenth }
  }' || failed
echo "setup: built $BUILD_DIR in $(elapsed $start)"
