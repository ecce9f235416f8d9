// Performance events: record size, code, process, thread, clock and
// arguments of every event, and the profiling status they depend on.
#include <sys/syscall.h>

#include <functional>

#include "core/services/svc_perf.h"
#include "svc_test_fixture.h"

namespace {

using svctest::KernelTap;
using svctest::kInjected;
using svctest::SimGpuTest;

using SvcPerf = SimGpuTest;

TEST_F(SvcPerf, EveryEventCarriesItsCodeSizeAndArguments) {
    ASSERT_NE(openService(1), nullptr);
    const int fd = device_.fd;
    struct Case {
        std::function<void()> send;
        uint32_t code, size, arg0, arg1;
    };
    const Case cases[] = {
        {[&] { svcSendGLDrawEnterPerfEvent(fd, 11, 12); }, 0x1000, 32, 11, 12},
        {[&] { svcSendGLDrawExitPerfEvent(fd, 13, 14); }, 0x1001, 32, 13, 14},
        {[&] { svcSendCmFlushEnterPerfEvent(fd); }, 0x1002, 24, 0, 0},
        {[&] { svcSendCmFlushExitPerfEvent(fd); }, 0x1003, 24, 0, 0},
        {[&] { svcSendSwapBufferEnterPerfEvent(fd); }, 0x1004, 24, 0, 0},
        {[&] { svcSendSwapBufferExitPerfEvent(fd); }, 0x1005, 24, 0, 0},
        {[&] { svcSendCLEnqueueNativeKernelEnterPerfEvent(fd, 1); }, 0x100F, 28, 1, 0},
        {[&] { svcSendCLEnqueueNativeKernelExitPerfEvent(fd, 2); }, 0x1010, 28, 2, 0},
        {[&] { svcSendCLEnqueueTaskEnterPerfEvent(fd, 3); }, 0x1011, 28, 3, 0},
        {[&] { svcSendCLEnqueueTaskExitPerfEvent(fd, 4); }, 0x1012, 28, 4, 0},
        {[&] { svcSendCLEnqueueNDRKernelEnterPerfEvent(fd, 5); }, 0x1013, 28, 5, 0},
        {[&] { svcSendCLEnqueueNDRKernelExitPerfEvent(fd, 6); }, 0x1014, 28, 6, 0},
        {[&] { svcSendmmLockEnterPerfEvent(fd, 7); }, 0x1050, 28, 7, 0},
        {[&] { svcSendmmLockExitPerfEvent(fd, 8); }, 0x1051, 28, 8, 0},
        {[&] { svcSendmmUnLockEnterPerfEvent(fd, 9); }, 0x1052, 28, 9, 0},
        {[&] { svcSendmmUnLockExitPerfEvent(fd, 10); }, 0x1053, 28, 10, 0},
        {[&] { svcSendmmAllocEnterPerfEvent(fd); }, 0x1054, 24, 0, 0},
        {[&] { svcSendmmAllocExitPerfEvent(fd, 15); }, 0x1055, 28, 15, 0},
        {[&] { svcSendmmFreeEnterPerfEvent(fd, 16); }, 0x1056, 28, 16, 0},
        {[&] { svcSendmmFreeExitPerfEvent(fd, 17); }, 0x1057, 28, 17, 0},
        {[&] { svcSendCommonPerfEvent(fd, 0x2345); }, 0x2345, 24, 0, 0},
    };
    KernelTap tap;
    const uint32_t pid = uint32_t(getpid());
    const uint32_t tid = uint32_t(syscall(SYS_gettid));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
        const uint64_t before = svcGetCurrentSystemTime();
        c.send();
        ASSERT_FALSE(tap.state().events.empty());
        const QV_PERF_EVENT& e = tap.state().events.back();
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.processId, pid);
        EXPECT_EQ(e.threadId, tid);
        EXPECT_GE(e.time, before);
        EXPECT_LE(e.time, svcGetCurrentSystemTime());
        EXPECT_EQ(e.args[0], c.arg0);
        EXPECT_EQ(e.args[1], c.arg1);
    }
    EXPECT_EQ(tap.state().events.size(), std::size(cases));
}

TEST_F(SvcPerf, ProfilingStatusMirrorsTheKernel) {
    __ServiceRec* s = openService(1);
    ASSERT_NE(s, nullptr);
    g_ProfilingActive = g_MiuProfilingActive = 1;
    __svcCheckProfilingActive(s);
    EXPECT_EQ(svcIsProfilingActive(), 0u);  // the simulated kernel profiles nothing
    EXPECT_EQ(svcIsMiuProfilingActive(), 0u);

    uint32_t status[2] = {9, 9};
    EXPECT_EQ(__svcGetPerfStatus(device_.fd, status), 1);
    simGpuFailCall("qvGetPerfStatus", 1, kInjected);
    status[0] = 9;
    EXPECT_EQ(__svcGetPerfStatus(device_.fd, status), 0);
    EXPECT_EQ(status[0], 0u);
}

}  // namespace
