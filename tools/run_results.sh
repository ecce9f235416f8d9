#!/usr/bin/env bash
# The main job's three results, each a file to look at and each checked, on
# the simulated platform (the build's drivers, tools/sim_setup.sh):
#   GL      a scene through libgbm and EGL (gl_scene): written as a PNG and
#           compared with the same program under Mesa's llvmpipe
#   OpenCL  a Mandelbrot through the ICD loader (cl_mandelbrot): compared
#           with the host's computation and written as a PNG
#   video   an H.264 stream ffmpeg makes, decoded by ffmpeg through libva:
#           the first frame downloaded, written as a PNG, its MD5 compared
#           with ffmpeg's software decode of the same frame
# then a closing table, one line per driver: what ran, the check, PASS or
# FAIL, the file. The exit status is 0 only when every line passes.
#   run_results.sh [--quick] [--no-video] [--out DIR]
#   --quick     no llvmpipe comparison and no video decode
#   --no-video  no video decode
#   --out DIR   where the files go (default: $BUILD_DIR/out)
#   BUILD_DIR   the build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
quick=0 video=1 out=
while [ $# -gt 0 ]; do
  case $1 in
  --quick) quick=1 video=0 ;;
  --no-video) video=0 ;;
  --out)
    [ $# -ge 2 ] || { echo "run_results.sh: --out needs a folder" >&2; exit 2; }
    out=$2
    shift
    ;;
  *) echo "run_results.sh: unknown option $1 (--quick, --no-video, --out DIR)" >&2; exit 2 ;;
  esac
  shift
done
out=${out:-$build/out}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The pixels of the GL scene (256 x 256) that may differ from llvmpipe's by
# more than 2 in a channel: edges of triangles and blocks that the two
# rasterizers place differently. 1% is 655 pixels.
glBound=0.01

rows=()
# row DRIVER WHAT CHECK RESULT FILE
row() { rows+=("$1|$2|$3|$4|$5"); }
# A failure's reason, from the step's own error output.
reason() { grep -v '^$' "$1" | tail -n 3 | sed 's/^/    /'; }

echo "GL scene through libgbm and EGL"
scene="$out/gl_scene.png"
rm -f "$scene"
if BUILD_DIR="$build" bash tools/run_gl_simulated.sh "$build/tools/scene_png/gl_scene" --out "$scene" \
  >"$work/gl.out" 2>"$work/gl.err"; then
  sed 's/^/  /' "$work/gl.out"
  if [ $quick = 1 ]; then
    row GL "gl_scene (libgbm, EGL)" "drawn and written; no llvmpipe comparison (--quick)" PASS "$scene"
  else
    peer="$out/gl_scene_llvmpipe.png"
    rm -f "$peer"
    # The same program on Mesa's software driver: the loaders not pointed
    # at the build, no stand-ins loaded; Mesa's own leaks are not ours.
    if ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" env -u MESA_LOADER_DRIVER_OVERRIDE -u LIBGL_DRIVERS_PATH -u GBM_DRIVERS_PATH LIBGL_ALWAYS_SOFTWARE=1 \
      GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=0 "$build/tools/scene_png/gl_scene" --surfaceless --out "$peer" \
      >"$work/peer.out" 2>"$work/peer.err"; then
      sed 's/^/  /' "$work/peer.out"
      if "$build/tools/scene_png/gl_scene" --diff "$scene" "$peer" "$glBound" >"$work/diff.out" 2>"$work/diff.err"; then
        echo "  against llvmpipe: $(cat "$work/diff.out")"
        row GL "gl_scene (libgbm, EGL)" "pixels off llvmpipe's by >2 under $glBound" PASS "$scene"
      else
        echo "  against llvmpipe: $(cat "$work/diff.out" "$work/diff.err")"
        row GL "gl_scene (libgbm, EGL)" "pixels off llvmpipe's by >2 under $glBound" FAIL "$scene"
      fi
    else
      echo "  llvmpipe could not draw the scene:"
      reason "$work/peer.err"
      row GL "gl_scene (libgbm, EGL)" "llvmpipe drew no peer picture" FAIL "$scene"
    fi
  fi
else
  echo "  the scene was not drawn:"
  reason "$work/gl.err"
  row GL "gl_scene (libgbm, EGL)" "the scene was not drawn" FAIL "$scene"
fi
# The driver's warnings and errors stay visible.
[ -s "$work/gl.err" ] && sed 's/^/  /' "$work/gl.err" | head -n 20 >&2

echo
echo "OpenCL Mandelbrot through the ICD loader"
mandel="$out/cl_mandelbrot.png"
rm -f "$mandel"
if BUILD_DIR="$build" bash tools/run_cl_simulated.sh "$build/tools/scene_png/cl_mandelbrot" --out "$mandel" \
  >"$work/cl.out" 2>"$work/cl.err"; then
  sed 's/^/  /' "$work/cl.out"
  row OpenCL "cl_mandelbrot (ICD loader)" "every pixel as the host computes it" PASS "$mandel"
else
  sed 's/^/  /' "$work/cl.out"
  echo "  the kernel's picture is not the host's:"
  reason "$work/cl.err"
  row OpenCL "cl_mandelbrot (ICD loader)" "every pixel as the host computes it" FAIL "$mandel"
fi
[ -s "$work/cl.err" ] && sed 's/^/  /' "$work/cl.err" | head -n 20 >&2

if [ $video = 1 ]; then
  echo
  echo "H.264 frame through ffmpeg and libva"
  frame="$out/h264_frame.png"
  rm -f "$frame"
  check="frame 1's MD5 as ffmpeg's software decode"
  if ! command -v ffmpeg >/dev/null; then
    echo "  ffmpeg is not installed"
    row VA-API "ffmpeg -hwaccel vaapi" "$check" FAIL "(ffmpeg missing)"
  else
    stream="$work/testsrc2_176x144.264"
    ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 5 \
      -c:v libx264 -profile:v baseline -bf 0 -pix_fmt yuv420p "$stream"
    ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 -i "$stream" -frames:v 1 -pix_fmt nv12 \
      -f rawvideo "$work/soft.nv12"
    if BUILD_DIR="$build" bash tools/run_va_simulated.sh ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 \
      -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 -hwaccel_output_format vaapi -i "$stream" \
      -vf hwdownload,format=nv12 -frames:v 1 -f rawvideo "$work/hw.nv12" >"$work/va.out" 2>"$work/va.err" &&
      [ -s "$work/hw.nv12" ]; then
      ffmpeg -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt nv12 -s 176x144 -i "$work/hw.nv12" \
        "$frame"
      hw=$(md5sum <"$work/hw.nv12" | cut -d' ' -f1)
      soft=$(md5sum <"$work/soft.nv12" | cut -d' ' -f1)
      echo "  $frame: 176x144, MD5 $hw; ffmpeg's software decode: $soft"
      if [ "$hw" = "$soft" ]; then
        row VA-API "ffmpeg -hwaccel vaapi (H.264)" "$check" PASS "$frame"
      else
        # A frame of one value throughout is a picture the engine never
        # wrote.
        if [ "$(od -An -v -tu1 "$work/hw.nv12" | tr -s ' ' '\n' | grep -v '^$' | sort -u | wc -l)" -le 1 ]; then
          echo "  FAIL: the decoded frame holds one value throughout: the simulated GPU's video engine wrote no picture"
        else
          echo "  FAIL: the decoded frame differs from ffmpeg's software decode"
        fi
        row VA-API "ffmpeg -hwaccel vaapi (H.264)" "$check" FAIL "$frame"
      fi
    else
      echo "  FAIL: ffmpeg could not decode and download a frame through libva:"
      reason "$work/va.err"
      row VA-API "ffmpeg -hwaccel vaapi (H.264)" "$check" FAIL "(no frame)"
    fi
    [ -s "$work/va.err" ] && sed 's/^/  /' "$work/va.err" | head -n 20 >&2
  fi
fi

echo
echo "Results"
failed=0
printf '  %-7s %-30s %-52s %-6s %s\n' driver "what ran" check result file
for r in "${rows[@]}"; do
  IFS='|' read -r driver what chk result file <<<"$r"
  printf '  %-7s %-30s %-52s %-6s %s\n' "$driver" "$what" "$chk" "$result" "$file"
  [ "$result" = PASS ] || failed=1
done
exit $failed
