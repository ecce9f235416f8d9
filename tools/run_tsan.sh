#!/usr/bin/env bash
# Builds the drivers, the simulated platform and the tests that run threads
# with ThreadSanitizer in their own build folder, and runs those tests:
# the many-threads stress tests of the shared hardware records (servers on
# threads), of the core services' start and end, of EGL displays on gbm, of
# VA displays decoding H.264 on threads (and the rest of the VA tests), of
# the video log's timers, of VDPAU devices decoding on threads (on Xvfb,
# through the VDPAU launcher; the rest of the VDPAU tests too), the
# make-current tests whose events come from other threads, and every OpenCL
# test: the event callbacks on threads of their own (and the stress test
# that unloads the driver while they run), the contexts and queues made,
# used and let go of on 8 threads, the builds a front end completes on a
# thread of its own. Any report fails the run; tools/tsan.supp passes over
# races inside system libraries.
#   TSAN_BUILD_DIR          build folder (default build-tsan)
#   VANTA_STRESS_THREADS    threads of the EGL, VA and VDPAU stress tests (default 8, 16, 4)
#   VANTA_STRESS_CYCLES     cycles per thread (default 3, 2, 2; the OpenCL one 3)
#   TSAN_OPTIONS            added to the options here (halt_on_error=0 lists every report)
# Not part of CI: the second instrumented build does not fit its time budget.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${TSAN_BUILD_DIR:-build-tsan}
BUILD_DIR=$BUILD BUILD_TYPE=${BUILD_TYPE:-Debug} VANTA_SANITIZE=OFF \
  VANTA_CMAKE_ARGS="-DVANTA_TSAN=ON -DVANTA_BENCHMARKS=OFF ${VANTA_CMAKE_ARGS:-}" \
  BUILD_TARGETS="test_gl_dri test_core_chip test_core_services test_Linux_video_common test_Linux_video_va test_Linux_video_vdpau test_opencl tovibec tovi_drv_video vdpau_tovi" \
  bash tools/setup.sh

export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1 suppressions=$ROOT/tools/tsan.supp ${TSAN_OPTIONS:-}"
export LD_LIBRARY_PATH="$PWD/$BUILD/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export VANTA_BUILD_DIR="$PWD/$BUILD"
mkdir -p "$BUILD/testwork"
cd "$BUILD/testwork"
timeout 600 ../tests/test_core_chip --gtest_filter='HwmSetup.*'
timeout 600 ../tests/test_core_services --gtest_filter='SvcEnumeration.*ManyThreads*'
timeout 600 ../tests/test_Linux_video_common --gtest_filter='QvLog.*Thread*'
timeout 600 ../tests/test_Linux_video_va
timeout 600 env BUILD_DIR="$VANTA_BUILD_DIR" bash "$ROOT/tools/run_vdpau_simulated.sh" \
  "$VANTA_BUILD_DIR/tests/test_Linux_video_vdpau"
VANTA_SIM_RECORD=1 timeout 600 ../tests/test_opencl
VANTA_SIM_RECORD=1 timeout 600 ../tests/test_gl_dri --gtest_filter='EglThreadsTest.*:MakeCurrentTest.*:DrawableBuffersTest.Freed*'
echo "tsan: no reports"
