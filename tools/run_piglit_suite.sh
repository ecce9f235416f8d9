#!/usr/bin/env bash
# Runs Debian's piglit suite (its opengl, shader and glslparser lists) on the
# GL driver of the simulated platform and on llvmpipe side by side, each test
# as a user runs it, and writes a table per family and per piglit folder
# (tests, llvmpipe pass, driver pass, fail, skip, crash, time-out) with the
# driver's failures clustered by their first error line.
#   bash tools/run_piglit_suite.sh [--sample N | --per-family N] [--seed S] [--filter REGEX]
#        [--family NAME] [--outside-list] [--jobs J] [--timeout SECONDS] [--no-peer] [--out DIR]
# --sample runs a seeded random sample (--per-family N: N of each family, for
# the small families a plain sample hardly reaches); --filter keeps the tests
# whose piglit name (e.g. spec@arb_texture_gather@...) matches; --outside-list leaves out the
# tests of tests/gl/piglit.list; --from FILE writes the tables of an earlier
# run's results.jsonl again (--recheck-skips with it: runs the driver's side
# of the tests it skipped again to learn the extension each needs, so the
# table can set apart the skips of extensions the device's rules leave off).
# The table goes to standard output and to
# DIR/table.md (default build/piglit-suite), each test's result to
# DIR/results.jsonl; the table ends with the piglit.list lines of the tests
# both drivers pass.
#   BUILD_DIR  the build folder (default: build, the optimised build; built
#              here when the GL driver is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build}
out=$BUILD_DIR/piglit-suite
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ ! -f "$BUILD_DIR/lib/tovi_dri.so" ] || [ ! -f "$BUILD_DIR/lib/libtoviGLSLCompiler.so" ]; then
  BUILD_TARGETS="tovi_dri tovibec toviarb_compiler vanta_glsl_frontend vanta_pathshim vanta_drmshim" bash tools/setup.sh
fi
exec python3 tools/piglit_suite.py --src "$PWD" --build "$BUILD_DIR" --out "$out" "${args[@]}"
