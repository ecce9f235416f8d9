#!/usr/bin/env bash
# Runs one test of Debian's piglit, as a user would, with "-auto -fbo"
# (glslparsertest, which takes no such options and never waits, without): first
# on llvmpipe (piglit's surfaceless platform, the machine's own Mesa), then
# on our GL driver through libgbm and EGL on piglit's gbm platform of the
# simulated platform (tools/run_gl_simulated.sh). Passes when both runs pass
# and the sanitizers report nothing; a test llvmpipe does not pass does not
# belong in the list.
#   piglit_check.sh SOURCE_DIR BUILD_DIR TEST [ARGUMENT...]
#   VANTA_PIGLIT_BIN   piglit's program folder (default: Debian's)
#   VANTA_PIGLIT_PEER  0: leave the llvmpipe run out (ctest's runs of the list,
#                      whose lines all passed it when they were added)
set -uo pipefail
src=$1
build=$2
shift 2
name=$1
bin=${VANTA_PIGLIT_BIN:-}
if [ -z "$bin" ]; then
  for dir in /usr/lib/*/piglit/bin; do
    [ -x "$dir/$name" ] && bin=$dir
  done
fi
if [ -z "$bin" ] || [ ! -x "$bin/$name" ]; then
  echo "piglit_check: no piglit program $name (tools/setup.sh installs Debian's piglit)" >&2
  exit 1
fi
# Arguments under piglit's own tests folders (tests/spec/... and
# generated_tests/spec/... for shader_runner and glslparsertest) are named
# relative to them, so the list holds no machine's paths.
args=()
for a in "${@:2}"; do
  if [[ "$a" == tests/* || "$a" == generated_tests/* ]] && [ -e "$bin/../$a" ]; then a=$(cd "$bin/.." && pwd)/$a; fi
  args+=("$a")
done
extra=(-auto -fbo)
[ "$name" = glslparsertest ] && extra=()
set -- "$name" "${args[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The one line piglit ends with: PIGLIT: {"result": "pass" }
result() { grep -o '"result": "[a-z]*"' "$1" | tail -n 1 | cut -d'"' -f4; }

if [ "${VANTA_PIGLIT_PEER:-1}" = 0 ]; then
  peer=pass
else
  env -u LD_PRELOAD -u VANTA_SIM_ROOT PIGLIT_PLATFORM=surfaceless_egl LIBGL_ALWAYS_SOFTWARE=1 \
    timeout 120 "$bin/$name" "${@:2}" "${extra[@]}" </dev/null >llvmpipe.log 2>&1
  peer=$(result llvmpipe.log)
fi
if [ "$peer" != pass ]; then
  cat llvmpipe.log
  echo "piglit_check: $* gives ${peer:-no result} on llvmpipe: it does not belong in the list" >&2
  exit 1
fi

LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$src/tests/gl/piglit_leaks.supp" \
  PIGLIT_PLATFORM=gbm WAFFLE_GBM_DEVICE=/dev/dri/renderD128 BUILD_DIR="$build" timeout 300 bash "$src/tools/run_gl_simulated.sh" \
  "$bin/$name" "${@:2}" "${extra[@]}" </dev/null >ours.log 2>&1
status=$?
ours=$(result ours.log)
cat ours.log
if grep -q "Sanitizer\|runtime error" ours.log; then
  echo "piglit_check: $* made a sanitizer report" >&2
  exit 1
fi
if [ "$ours" != pass ]; then
  echo "piglit_check: $* gives ${ours:-no result} (exit status $status) on our driver" >&2
  exit 1
fi
if [ "${VANTA_PIGLIT_PEER:-1}" = 0 ]; then
  echo "piglit_check: $* passes on our driver"
else
  echo "piglit_check: $* passes on llvmpipe and on our driver"
fi
