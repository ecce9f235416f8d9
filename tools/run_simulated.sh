#!/usr/bin/env bash
# Sets up, builds, and runs the stack's main job on the simulated platform: the
# core comes up over the simulated GPU with the fixed system paths mapped into a
# throw-away folder, and prints what it found.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build}
# Only the programs, drivers and shims it runs with (the GL loader harness
# brings the GL driver, which loads the shader compilers and the GLSL front
# end at screen creation); the log stays in the build folder.
echo "Building vanta_sim_info, gl_harness, the compilers, the VA-API and the OpenCL driver in $BUILD_DIR (log: $BUILD_DIR/build.log)..."
BUILD_TARGETS="vanta_sim_info gl_harness tovibec toviarb_compiler vanta_glsl_frontend vanta_pathshim vanta_drmshim tovi_drv_video tovi_davevi" \
  VANTA_QUIET=1 bash tools/setup.sh
echo
SIM_ROOT=$(mktemp -d)
trap 'rm -rf "$SIM_ROOT"' EXIT
mkdir -p "$SIM_ROOT/etc/X11"
cp tools/vanta_sim_info/reg_option.conf.sample "$SIM_ROOT/etc/X11/reg_option.conf" 2>/dev/null || true
printf 'Debian GNU/Linux 12 \\n \\l\n' > "$SIM_ROOT/etc/issue"
export VANTA_SIM_ROOT="$SIM_ROOT"
# Unless VANTA_SIM_DRM_DEVICES names a board, the default one
# (tools/sim_setup.sh), which the VA-API steps replace with the video board.
preload=""
for lib in libvanta_pathshim.so libvanta_drmshim.so; do
  [ -f "$BUILD_DIR/lib/$lib" ] && preload="$preload:$PWD/$BUILD_DIR/lib/$lib"
done
export LD_LIBRARY_PATH="$PWD/$BUILD_DIR/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
LD_PRELOAD="${preload#:}" "$BUILD_DIR/tools/vanta_sim_info/vanta_sim_info" "$@"

# The GL driver as the system's loaders load it: through our own loader
# harness, then through libgbm and EGL on the simulated render node.
if [ -x "$BUILD_DIR/tools/gl_harness/gl_harness" ]; then
  echo
  echo "GL driver through the loader harness"
  VANTA_GL_DRIVER="$PWD/$BUILD_DIR/lib/tovi_dri.so" LD_PRELOAD="${preload#:}" \
    "$BUILD_DIR/tools/gl_harness/gl_harness"
  echo
  echo "GL driver through libgbm and EGL"
  MESA_LOADER_DRIVER_OVERRIDE=tovi GBM_DRIVERS_PATH="$PWD/$BUILD_DIR/lib" LIBGL_DRIVERS_PATH="$PWD/$BUILD_DIR/lib" \
    LD_PRELOAD="${preload#:}" "$BUILD_DIR/tools/gl_harness/gl_harness" --gbm-egl
fi

# The VA-API driver as libva loads it: vainfo on the simulated render node.
if [ -f "$BUILD_DIR/lib/tovi_drv_video.so" ] && command -v vainfo >/dev/null; then
  echo
  echo "VA-API driver through vainfo"
  BUILD_DIR="$BUILD_DIR" bash tools/run_vainfo.sh
fi

# H.264 decode as a real client drives it: ffmpeg decodes a small stream it
# made itself through libva into video memory. The simulated GPU executes
# nothing, so the pictures hold no image; what it received is summed up from
# its record: one decode job per picture on a video engine, with the slices
# it was asked to fetch (offset:bytes within the bitstream buffer).
if [ -f "$BUILD_DIR/lib/tovi_drv_video.so" ] && command -v ffmpeg >/dev/null; then
  echo
  echo "H.264 decode through ffmpeg and libva"
  stream="$SIM_ROOT/testsrc2_176x144.264"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 5 \
    -c:v libx264 -profile:v baseline -bf 0 -pix_fmt yuv420p "$stream"
  summary="$SIM_ROOT/video.summary"
  if VANTA_SIM_VIDEO_SUMMARY="$summary" BUILD_DIR="$BUILD_DIR" bash tools/run_va_simulated.sh \
       ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 \
       -hwaccel_output_format vaapi -i "$stream" -f null -; then
    echo "  ffmpeg decoded 5 frames of 176x144 with no VA-API error"
  else
    echo "  ffmpeg failed"
  fi
  if [ -f "$summary" ]; then
    echo "  the simulated GPU received $(wc -l < "$summary") video engine job(s):"
    sed 's/^/    /' "$summary"
  fi
fi

# The OpenCL driver as the ICD loader loads it: clinfo on the simulated render
# node lists the platform and its device.
if [ -f "$BUILD_DIR/lib/libtovi_davevi.so" ] && command -v clinfo >/dev/null; then
  echo
  echo "OpenCL driver through the ICD loader (clinfo -l)"
  BUILD_DIR="$BUILD_DIR" bash tools/run_cl_simulated.sh clinfo -l 2>&1 | sed 's/^/  /'
fi
