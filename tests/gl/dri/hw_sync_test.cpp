// GL sync objects and barriers on the simulated GPU: fences made through the
// hook table (by default the simulated kernel gives no signal address, so the
// fence is signalled from the CPU at once), fences refused when nothing
// would signal them, the sync-signal command with its sync
// entry in the submission, the wait statuses, and the pipe flush of every
// barrier. The tear-down's leak check sees every kernel object given back.
#include <GL/gl.h>
#include <GL/glext.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/chip/hw_cache_words.h"
#include "core/services/cm.h"
#include "core/services/kinterface.h"
#include "core/services/mm.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_device_sync.h"
#include "gl/hw/hw_sync.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/sync_object.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

class HwSyncTest : public dritest::HarnessContext {
public:
    // Words of every submission from the first-th on.
    static std::vector<uint32_t> submittedWords(uint32_t first) {
        std::vector<uint32_t> words;
        for (uint32_t n = first; n < simGpuSubmissionCount(); ++n) {
            SimGpuSubmission s{};
            if (simGpuSubmissionAt(n, &s) != 0) break;
            words.insert(words.end(), s.words, s.words + s.wordCount);
        }
        return words;
    }
    // Whether the words hold a pipe flush: its L2 flush and invalidate pair.
    static bool holdsPipeFlush(const std::vector<uint32_t>& words) {
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == HWM_CACHE_L2_FLUSH && words[i + 1] == HWM_CACHE_L2_INVALIDATE) return true;
        return false;
    }
};

TEST_F(HwSyncTest, FencesAreSignalledAndWaitedFor) {
    // Only fence objects get a record.
    SyncObject other{};
    other.type = 0x1234;
    EXPECT_EQ(gl->hooks.FenceSync(gl, &other), 0);
    EXPECT_EQ(other.hwSync, nullptr);

    SyncObject fence{};
    fence.type = kGlSyncFence;
    ASSERT_EQ(gl->hooks.FenceSync(gl, &fence), 1);
    auto* record = static_cast<HwSync*>(fence.hwSync);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->signalValue, 1u);
    EXPECT_EQ(record->signalAddress, 0u);  // the simulated kernel gives none
    // Without a signal address the fence was signalled from the CPU.
    uint64_t value = 0;
    ASSERT_EQ(simGpuSyncObjectValue(record->handle, &value), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(gl->hooks.ClientWaitSync(gl, &fence, 0, 1000, 0), kGlConditionSatisfied);
    EXPECT_EQ(gl->hooks.ClientWaitSync(gl, &fence, 0, 0, 1), kGlConditionSatisfied);

    // A fence whose kernel object cannot be made leaves nothing.
    SyncObject refused{};
    refused.type = kGlSyncFence;
    simGpuFailCall("qvCreateSyncObject", 1, -12);
    EXPECT_EQ(gl->hooks.FenceSync(gl, &refused), 0);
    EXPECT_EQ(refused.hwSync, nullptr);

    const uint32_t handle = record->handle;
    EXPECT_EQ(gl->hooks.DeleteSync(gl, &fence), 1);
    EXPECT_EQ(fence.hwSync, nullptr);
    EXPECT_EQ(simGpuSyncObjectValue(handle, &value), -1);
}

// A fence that nothing would signal is not made: the sync-signal command
// finds no command space, or the CPU signal is refused. Its kernel object
// goes again (the tear-down's leak check sees every one), and glFenceSync
// answers GL_OUT_OF_MEMORY with no name.
TEST_F(HwSyncTest, AFenceThatNothingSignalsIsRefused) {
    __ServiceRec* service = hw->part.service;
    ASSERT_NE(service, nullptr);
    // A kernel that gives a signal address: the command goes into the
    // stream, and the submission signals the fence.
    simGpuSetSyncSignalAddress(0x40000);
    SyncObject streamed{};
    streamed.type = kGlSyncFence;
    ASSERT_EQ(gl->hooks.FenceSync(gl, &streamed), 1);
    EXPECT_EQ(static_cast<HwSync*>(streamed.hwSync)->signalAddress, 0x40000u);
    EXPECT_EQ(gl->hooks.ClientWaitSync(gl, &streamed, 0, 0, 0), kGlConditionSatisfied);
    gl->hooks.DeleteSync(gl, &streamed);

    // No engine selected: the command manager gives no space.
    const uint32_t selected = service->selectedMask, inside = service->insideReservation;
    service->selectedMask = 0;
    SyncObject starved{};
    starved.type = kGlSyncFence;
    EXPECT_EQ(gl->hooks.FenceSync(gl, &starved), 0);
    EXPECT_EQ(starved.hwSync, nullptr);
    glTakeError(gl);
    EXPECT_EQ(implFenceSync(gl, GL_SYNC_GPU_COMMANDS_COMPLETE, 0), 0u);
    EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
    DevSyncRecord eglFence{kEglSyncFence, -1, nullptr, nullptr};
    EXPECT_EQ(devSyncCreate(gl, &eglFence), 0);
    EXPECT_EQ(eglFence.hwSync, nullptr);
    service->selectedMask = selected;
    service->insideReservation = inside;

    // No signal address, and the CPU signal is refused.
    simGpuSetSyncSignalAddress(0);
    const struct {
        const char* what;
        int (*make)(GLContext*);
    } refused[] = {
        {"GL fence",
         [](GLContext* c) {
             SyncObject fence{};
             fence.type = kGlSyncFence;
             const int made = c->hooks.FenceSync(c, &fence);
             return made + (fence.hwSync != nullptr ? 10 : 0);
         }},
        {"EGL fence",
         [](GLContext* c) {
             DevSyncRecord fence{kEglSyncFence, -1, nullptr, nullptr};
             const int made = devSyncCreate(c, &fence);
             return made + (fence.hwSync != nullptr ? 10 : 0);
         }},
    };
    for (const auto& r : refused) {
        simGpuFailCall("qvSignalSyncObject", 1, -5);
        EXPECT_EQ(r.make(gl), 0) << r.what;
    }
}

TEST_F(HwSyncTest, WaitStatuses) {
    const struct {
        uint32_t kernel, gl;
    } cases[] = {
        {QV_WAIT_STATUS_SIGNALED, kGlConditionSatisfied},
        {QV_WAIT_STATUS_TIMEOUT, kGlTimeoutExpired},
        {0xFFFFFFFFu, kGlWaitFailed},  // the kernel call failed
        {7, kGlWaitFailed},
    };
    for (const auto& c : cases) EXPECT_EQ(hwSyncWaitStatus(c.kernel), c.gl) << c.kernel;

    // A value never reached times out (nothing is in flight on the
    // simulated GPU).
    SyncObject fence{};
    fence.type = kGlSyncFence;
    ASSERT_EQ(gl->hooks.FenceSync(gl, &fence), 1);
    static_cast<HwSync*>(fence.hwSync)->signalValue = 5;
    EXPECT_EQ(gl->hooks.ClientWaitSync(gl, &fence, 0, 0, 0), kGlTimeoutExpired);
    gl->hooks.DeleteSync(gl, &fence);
}

TEST_F(HwSyncTest, TheSignalCommandAndItsSyncEntry) {
    SyncObject fence{};
    fence.type = kGlSyncFence;
    ASSERT_EQ(gl->hooks.FenceSync(gl, &fence), 1);
    const uint32_t handle = static_cast<HwSync*>(fence.hwSync)->handle;
    const uint32_t first = simGpuSubmissionCount();
    ASSERT_EQ(hwSyncInsertSignal(gl, hw, handle, 0x123456789ABCull, 11), 1);
    cmFlush(hw->part.service, 0);
    ASSERT_GT(simGpuSubmissionCount(), first);
    const std::vector<uint32_t> words = submittedWords(first);
    EXPECT_TRUE(holdsPipeFlush(words));
    const uint32_t expected[] = {
        0x80000064,  // sync-signal command
        0x56789ABC,  // signal address, low word
        0x1234,      // ... high word
        11,          // value, low word
        0,           // ... high word
    };
    bool found = false;
    for (size_t i = 0; i + 5 <= words.size() && !found; ++i) found = memcmp(&words[i], expected, sizeof expected) == 0;
    ASSERT_TRUE(found);
    // The submission carries the sync entry at the value's position.
    bool entry = false;
    for (uint32_t n = first; n < simGpuSubmissionCount(); ++n) {
        SimGpuSubmission s{};
        simGpuSubmissionAt(n, &s);
        for (uint32_t k = 0; k < s.syncCount; ++k)
            if (s.syncs[k].hSyncObject == handle && s.syncs[k].value == 11) entry = true;
    }
    EXPECT_TRUE(entry);
    gl->hooks.DeleteSync(gl, &fence);
}

TEST_F(HwSyncTest, BarriersFlushThePipe) {
    const struct {
        const char* what;
        void (*run)(GLContext*);
    } cases[] = {
        {"texture barrier", [](GLContext* c) { c->hooks.TextureBarrier(c); }},
        {"memory barrier, every bit", [](GLContext* c) { c->hooks.MemoryBarrier(c, 0xFFFFFFFFu); }},
        {"memory barrier, no bit", [](GLContext* c) { c->hooks.MemoryBarrier(c, 0); }},
        {"memory barrier by region", [](GLContext* c) { c->hooks.MemoryBarrierByRegion(c, 0x2); }},
    };
    for (const auto& c : cases) {
        const uint32_t first = simGpuSubmissionCount();
        c.run(gl);
        cmFlush(hw->part.service, 0);
        EXPECT_TRUE(holdsPipeFlush(submittedWords(first))) << c.what;
    }
}

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(HwSyncTest, DeviceSyncsForEgl) {
    // The callbacks sit in the device record.
    GLDevice* device = gl->services.device;
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->sharedObjectOps[0], reinterpret_cast<void*>(&devSyncCreate));
    EXPECT_EQ(device->sharedObjectOps[4], reinterpret_cast<void*>(&devSyncDupFd));

    // A fence is signalled at once on a kernel without a signal address.
    DevSyncRecord fence{kEglSyncFence, -1, nullptr, nullptr};
    ASSERT_EQ(devSyncCreate(gl, &fence), 1);
    ASSERT_NE(fence.hwSync, nullptr);
    DevSyncWaitRequest wait{&fence, 1, 1000000};
    EXPECT_EQ(devSyncClientWait(gl, &wait), kEglSignaled);
    EXPECT_EQ(devSyncServerWait(gl, &fence), 1);
    EXPECT_EQ(devSyncDestroy(gl, &fence), 1);
    EXPECT_EQ(fence.hwSync, nullptr);

    // A native fence asked for with fd -1 carries a new descriptor, which
    // a dup copies and the destruction closes.
    DevSyncRecord made{kEglSyncNativeFence, -1, nullptr, nullptr};
    ASSERT_EQ(devSyncCreate(gl, &made), 1);
    ASSERT_NE(made.hwSync, nullptr);
    const int fd = made.hwSync->fd;
    ASSERT_GE(fd, 0);
    EXPECT_EQ(made.hwSync->signalValue, 11u);
    const int copy = devSyncDupFd(gl, &made);
    ASSERT_GE(copy, 0);
    EXPECT_NE(copy, fd);
    close(copy);
    EXPECT_EQ(devSyncDestroy(gl, &made), 1);
    EXPECT_FALSE(isOpen(fd));

    // Around an existing descriptor it only wraps it: no kernel object.
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[1]);
    DevSyncRecord wrapped{kEglSyncNativeFence, pipeFds[0], nullptr, nullptr};
    ASSERT_EQ(devSyncCreate(gl, &wrapped), 1);
    EXPECT_EQ(wrapped.hwSync->handle, 0u);
    EXPECT_EQ(wrapped.hwSync->signalValue, 0u);
    EXPECT_EQ(wrapped.hwSync->fd, pipeFds[0]);
    EXPECT_EQ(devSyncServerWait(gl, &wrapped), 1);
    EXPECT_EQ(devSyncDestroy(gl, &wrapped), 1);

    // No descriptor from the kernel: refused, nothing left.
    DevSyncRecord refused{kEglSyncNativeFence, -1, nullptr, nullptr};
    simGpuFailCall("qvCreateFenceFd", 1, -24);
    EXPECT_EQ(devSyncCreate(gl, &refused), 0);
    EXPECT_EQ(refused.hwSync, nullptr);

    // OpenCL events have no record; other types are refused.
    DevSyncRecord event{kEglSyncClEvent, -1, nullptr, nullptr};
    EXPECT_EQ(devSyncCreate(gl, &event), 1);
    EXPECT_EQ(event.hwSync, nullptr);
    DevSyncRecord other{0x1234, -1, nullptr, nullptr};
    EXPECT_EQ(devSyncCreate(gl, &other), 0);
}

TEST_F(HwSyncTest, OpenClEventCounterWithATimeOut) {
    // The event's counter lives in a buffer's allocation.
    BufferObject buffer{};
    buffer.size = 64;
    gl->hooks.EnsureBufferObject(gl, &buffer, 0);
    ASSERT_EQ(gl->hooks.BufferData(gl, &buffer, 0, nullptr), 1);
    auto* record = static_cast<HwBuffer*>(buffer.hardware);
    ASSERT_NE(record->resource, nullptr);
    MM_ALLOCATION_V7Q* allocation = &record->resource->resource->pAllocation[0];
    uint64_t size = 0;
    auto* counter = static_cast<uint64_t*>(simGpuAllocationMemory(mmGetKMHandle(allocation->hAllocation), &size));
    ASSERT_NE(counter, nullptr);
    ASSERT_GE(size, 8u);

    DevSyncClEvent clEvent{0, 0, allocation, 10};
    DevSyncRecord event{kEglSyncClEvent, -1, nullptr, &clEvent};
    ASSERT_EQ(devSyncCreate(gl, &event), 1);
    const struct {
        uint64_t counter, timeout;
        uint32_t result;
    } cases[] = {
        {5, 2000000, kEglTimeoutExpired},  // below the target: the time-out runs out
        {10, 0, kEglTimeoutExpired},       // at the target is not past it
        {11, 2000000, kEglConditionSatisfied},
    };
    for (const auto& c : cases) {
        *counter = c.counter;
        DevSyncWaitRequest wait{&event, 0, c.timeout};
        EXPECT_EQ(devSyncClientWait(gl, &wait), c.result) << c.counter;
    }
    EXPECT_EQ(devSyncDestroy(gl, &event), 1);
    gl->hooks.DeleteBuffer(gl, &buffer);
}

}  // namespace
