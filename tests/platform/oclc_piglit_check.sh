#!/usr/bin/env bash
# Runs one OpenCL program of Debian's piglit (cl-program-tester with one of
# its tests/cl/program tests, or a cl-api-* or cl-custom-* program) over our
# OpenCL driver through the ICD loader on the simulated platform
# (tools/run_cl_simulated.sh), and first on pocl (Debian's pocl-opencl-icd),
# the peer. Passes when both pass and the sanitizers report nothing; a test
# pocl does not pass does not belong in the list.
#   oclc_piglit_check.sh SOURCE_DIR BUILD_DIR PROGRAM [ARGUMENT...]
#   VANTA_PIGLIT_PEER  0: leave the pocl run out (ctest's runs of the list,
#                      whose lines all passed it when they were added)
set -uo pipefail
src=$1
build=$2
shift 2
name=$1
bin=
for dir in /usr/lib/*/piglit/bin; do
  [ -x "$dir/$name" ] && bin=$dir
done
if [ -z "$bin" ]; then
  echo "oclc_piglit_check: no piglit program $name (tools/setup.sh installs Debian's piglit)" >&2
  exit 1
fi
# Tests under piglit's own folder are named relative to it.
args=()
for a in "${@:2}"; do
  if [[ "$a" == tests/* ]] && [ -e "$bin/../$a" ]; then a=$(cd "$bin/.." && pwd)/$a; fi
  args+=("$a")
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
result() { grep -o '"result": "[a-z]*"' "$1" | tail -n 1 | cut -d'"' -f4; }
status=0
if [ "${VANTA_PIGLIT_PEER:-1}" != 0 ]; then
  pocl=/etc/OpenCL/vendors/pocl.icd
  env -u LD_PRELOAD OCL_ICD_VENDORS=$pocl timeout 300 "$bin/$name" "${args[@]}" </dev/null >peer.out 2>&1
  peer=$(result peer.out)
  echo "pocl: ${peer:-no result}"
  if [ "$peer" != pass ]; then
    tail -n 20 peer.out
    status=1
  fi
fi
# The leak check scans no thread-local storage: GCC 12's leak checker
# crashed in its scan of the tester's thread-local blocks now and then
# ("Tracer caught signal 11", depending on the allocations before them), as
# it does in the programs that load pocl (tests/opencl/extra.cmake). Memory
# held only from there would be reported; none is passed over.
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}use_tls=0" \
  BUILD_DIR="$build" timeout 600 bash "$src/tools/run_cl_simulated.sh" "$bin/$name" "${args[@]}" </dev/null >ours.out 2>&1
ours=$(result ours.out)
echo "tovi: ${ours:-no result}"
# Leaks of the test program's own: blocks its own code allocated (the
# allocation's caller is piglit's program or library) and never freed, as
# some of piglit's programs do with their context record and host buffers.
# Every other report counts, and so does a leak report with any block the
# driver or another library allocated.
own_leaks_only() {
  grep -E "Sanitizer|runtime error" ours.out | grep -vqE "ERROR: LeakSanitizer|SUMMARY: AddressSanitizer: [0-9]+ byte\(s\) leaked" && return 1
  awk '/leak of [0-9]+ byte/ { block = 1; next }
       block && /^ *#1 / { if ($0 !~ /\/piglit\/(bin|lib)\//) foreign = 1; block = 0 }
       END { exit foreign }' ours.out
}
if [ "$ours" != pass ] || { grep -qE "Sanitizer|runtime error" ours.out && ! own_leaks_only; }; then
  tail -n 40 ours.out
  status=1
fi
exit $status
