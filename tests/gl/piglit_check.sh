#!/usr/bin/env bash
# Runs one test of Debian's piglit, as a user would, with "-auto -fbo"
# (glslparsertest and glslparsertest_gles2, which take no such options and
# never wait, without): first on llvmpipe (piglit's surfaceless platform, the
# machine's own Mesa), then on our GL driver through libgbm and EGL on
# piglit's gbm platform of the simulated platform (tools/run_gl_simulated.sh).
# Passes when both runs pass, the sanitizers report nothing and the simulated
# GPU carried out all our driver handed it; a test llvmpipe does not pass
# does not belong in the list.
#   piglit_check.sh SOURCE_DIR BUILD_DIR TEST [ARGUMENT...]
# shader_runner given several shader tests runs them in one process, one after
# the other, as piglit's own runner does without process isolation
# (-report-subtests: a result line for each); where the process stops before
# the last, the one it was running takes the process's result and the rest
# run in a new process. Each must pass on both drivers; the check names every
# one that does not.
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
# Programs that read piglit's data files (the compressed textures, for one)
# find them under its source folder: Debian's, beside its programs.
[ -n "${PIGLIT_SOURCE_DIR:-}" ] || export PIGLIT_SOURCE_DIR=$(cd "$bin/.." && pwd)
extra=(-auto -fbo)
case $name in glslparsertest | glslparsertest_gles2) extra=() ;; esac
set -- "$name" "${args[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The one line piglit ends with: PIGLIT: {"result": "pass" }
result() { grep -o '"result": "[a-z]*"' "$1" | tail -n 1 | cut -d'"' -f4; }

# The two runs of a program line: run_peer/run_ours ARGUMENT..., output on
# standard output.
run_peer() {
  env -u LD_PRELOAD -u VANTA_SIM_ROOT PIGLIT_PLATFORM=surfaceless_egl LIBGL_ALWAYS_SOFTWARE=1 \
    timeout 120 "$bin/$name" "$@" </dev/null 2>&1
}
run_ours() {
  LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$src/tests/gl/piglit_leaks.supp" \
    PIGLIT_PLATFORM=gbm WAFFLE_GBM_DEVICE=/dev/dri/renderD128 BUILD_DIR="$build" timeout 300 bash "$src/tools/run_gl_simulated.sh" \
    "$bin/$name" "$@" </dev/null 2>&1
}

# A line of the simulated GPU for work it did not carry out: a draw, blit or
# dispatch it dropped leaves a test that may still pass on what it probes.
stops() { grep -E '^simgpu: .*(stopped|not carried out)' "$1"; }

# Several shader tests: run_batch peer|ours LOG runs them (resuming after a
# process that stopped early) and leaves each one's result in results[].
batch=0
[[ "$name" == shader_runner* ]] && [ $# -gt 2 ] && batch=1
run_batch() {
  local who=$1 log=$2 part=$work/part.log
  local -a rest=("${@:3}") got
  results=()
  : >"$log"
  while [ ${#rest[@]} -gt 0 ]; do
    "run_$who" "${rest[@]}" -auto -fbo -report-subtests >"$part"
    cat "$part" >>"$log"
    mapfile -t got < <(sed -n 's/^PIGLIT: {"subtest": {".*" : "\([a-z]*\)"}}$/\1/p' "$part")
    results+=("${got[@]}")
    [ ${#got[@]} -ge ${#rest[@]} ] && break
    local last
    last=$(result "$part")
    results+=("${last:-crash}")
    rest=("${rest[@]:${#got[@]}+1}")
  done
}
# batch_verdict DRIVER FILE...: names each test without a pass; fails if any.
batch_verdict() {
  local driver=$1 i bad=0
  shift
  for ((i = 0; i < $#; i++)); do
    local r=${results[i]:-none}
    if [ "$r" != pass ]; then
      echo "piglit_check: $name ${*:i+1:1} gives $r on $driver" >&2
      bad=1
    fi
  done
  return $bad
}

if [ "$batch" = 1 ]; then
  if [ "${VANTA_PIGLIT_PEER:-1}" != 0 ]; then
    run_batch peer llvmpipe.log "${@:2}"
    if ! batch_verdict llvmpipe "${@:2}"; then
      cat llvmpipe.log
      echo "piglit_check: the tests above do not belong in the list" >&2
      exit 1
    fi
  fi
  # shader_runner keeps the log of a failed link in one pointer and drops it
  # at the next: across several tests the leak checker reports piglit's
  # leaks. The batches leave leaks to the tests run alone (those of failed
  # links among them) and to the driver's own tests.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" run_batch ours ours.log "${@:2}"
  cat ours.log
  if grep -q "Sanitizer\|runtime error" ours.log; then
    echo "piglit_check: $name with $(($# - 1)) shader tests made a sanitizer report" >&2
    exit 1
  fi
  if stops ours.log >/dev/null; then
    echo "piglit_check: $name with $(($# - 1)) shader tests made the simulated GPU stop" >&2
    exit 1
  fi
  batch_verdict "our driver" "${@:2}" || exit 1
  echo "piglit_check: $name passes $(($# - 1)) shader tests on our driver"
  exit 0
fi

if [ "${VANTA_PIGLIT_PEER:-1}" = 0 ]; then
  peer=pass
else
  run_peer "${@:2}" "${extra[@]}" >llvmpipe.log
  peer=$(result llvmpipe.log)
fi
if [ "$peer" != pass ]; then
  cat llvmpipe.log
  echo "piglit_check: $* gives ${peer:-no result} on llvmpipe: it does not belong in the list" >&2
  exit 1
fi

run_ours "${@:2}" "${extra[@]}" >ours.log
status=$?
ours=$(result ours.log)
cat ours.log
if grep -q "Sanitizer\|runtime error" ours.log; then
  echo "piglit_check: $* made a sanitizer report" >&2
  exit 1
fi
if stops ours.log >/dev/null; then
  echo "piglit_check: $* made the simulated GPU stop" >&2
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
