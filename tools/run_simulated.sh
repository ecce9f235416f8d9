#!/usr/bin/env bash
# Sets up, builds, and runs the stack's main job on the simulated platform
# (tools/sim_setup.sh): the core comes up over the simulated GPU and prints
# what it found; then each driver runs under a real client, and the job ends
# with three results to look at, each checked (tools/run_results.sh): a GL
# scene, an OpenCL Mandelbrot and a decoded H.264 frame as PNG files under
# $BUILD_DIR/out, and a closing table. The exit status is 0 only when every
# line of that table passes.
#   run_simulated.sh [--quick] [vanta_sim_info's options]
#   --quick   no llvmpipe comparison and no video decode (under a minute on a
#             built tree)
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build}
quick=0
args=()
for a in "$@"; do
  if [ "$a" = --quick ]; then quick=1; else args+=("$a"); fi
done
# Only the programs, drivers and shims it runs with (the GL loader harness
# brings the GL driver, which loads the shader compilers and the GLSL front
# end at screen creation); the log stays in the build folder.
echo "Building vanta_sim_info, gl_harness, gl_scene, cl_mandelbrot, the compilers, the VA-API and the OpenCL driver in $BUILD_DIR (log: $BUILD_DIR/build.log)..."
BUILD_TARGETS="vanta_sim_info gl_harness gl_scene cl_mandelbrot tovi_dri tovibec toviarb_compiler vanta_glsl_frontend vanta_pathshim \
vanta_drmshim tovi_drv_video tovi_davevi vanta_ocl_frontend tovioclasm" bash tools/setup.sh
echo
# The core and our own loader harness in one simulated root; the scripts
# below make their own.
(
  source tools/sim_setup.sh
  sim_setup tovi_dri.so
  # The settings file the core reads, with the sample's settings.
  cp tools/vanta_sim_info/reg_option.conf.sample "$SIM_ROOT/etc/X11/reg_option.conf"
  LD_PRELOAD="$SIM_PRELOAD" "$BUILD_DIR/tools/vanta_sim_info/vanta_sim_info" ${args[@]+"${args[@]}"}

  # The GL driver as the system's loaders load it: through our own loader
  # harness, then (below) through libgbm and EGL on the simulated render node.
  echo
  echo "GL driver through the loader harness"
  VANTA_GL_DRIVER="$SIM_LIB/tovi_dri.so" LD_PRELOAD="$SIM_PRELOAD" "$BUILD_DIR/tools/gl_harness/gl_harness"
)
echo
echo "GL driver through libgbm and EGL"
bash tools/run_gl_simulated.sh "$BUILD_DIR/tools/gl_harness/gl_harness" --gbm-egl

# The VA-API driver as libva loads it: vainfo on the simulated render node.
if command -v vainfo >/dev/null; then
  echo
  echo "VA-API driver through vainfo"
  bash tools/run_vainfo.sh
fi

# H.264 decode as a real client drives it: ffmpeg decodes a small stream it
# made itself through libva into video memory; what the simulated GPU
# received is summed up from its record: one decode job per picture on a
# video engine, with the slices it was asked to fetch (offset:bytes within
# the bitstream buffer). The decoded frame itself is checked below.
if [ $quick = 0 ] && command -v ffmpeg >/dev/null; then
  echo
  echo "H.264 decode through ffmpeg and libva"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  stream="$work/testsrc2_176x144.264"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 5 \
    -c:v libx264 -profile:v baseline -bf 0 -pix_fmt yuv420p "$stream"
  summary="$work/video.summary"
  if VANTA_SIM_VIDEO_SUMMARY="$summary" bash tools/run_va_simulated.sh \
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
if command -v clinfo >/dev/null; then
  echo
  echo "OpenCL driver through the ICD loader (clinfo -l)"
  bash tools/run_cl_simulated.sh clinfo -l 2>&1 | sed 's/^/  /'
fi

# The three results and the closing table.
echo
if [ $quick = 1 ]; then
  bash tools/run_results.sh --quick
else
  bash tools/run_results.sh
fi
