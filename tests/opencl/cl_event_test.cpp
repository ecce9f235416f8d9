// Events as an application uses them: markers and barriers with their events,
// status through flush and finish, profiling, user events set from another
// thread, callbacks on their own threads, failed queues, and the bad
// arguments of every event entry.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cl_fixture.h"
#include "platform/heapfault/calloc_fault.h"

namespace {

using cltest::ClDriver;

using cltest::liveHandles;

// Callback threads release handles under the API mutex while the test polls:
// the count is taken under it too.
int liveHandlesLocked() {
    cliApiMutexLock();
    const int n = liveHandles();
    cliApiMutexUnlock();
    return n;
}

class ClEvents : public ClDriver {
protected:
    void SetUp() override {
        ClDriver::SetUp();
        load();
        d = device();
        context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
        ASSERT_NE(context, nullptr);
        queue = clCreateCommandQueue(context, d, 0, nullptr);
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(clReleaseCommandQueue(queue), CL_SUCCESS);
        EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
        EXPECT_EQ(liveHandles(), 0) << "every event went with its queue";
        ClDriver::TearDown();
    }
    cl_int status(cl_event e) {
        cl_int s = 99;
        EXPECT_EQ(clGetEventInfo(e, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof s, &s, nullptr), CL_SUCCESS);
        return s;
    }
    cl_device_id d = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
};

// Waits (without a time limit of its own) until done says so; the test
// runner's time-out catches a hang.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

struct CallbackLog {
    std::atomic<int> calls{0};
    std::atomic<int> lastStatus{99};
    std::atomic<bool> releaseIt{false};
    std::atomic<int> released{1};
    std::atomic<int> sawEvent{0};
    // How the callback's thread ended: its detach state as it exited.
    std::atomic<int> detachStateAtExit{-1};
};

// Runs as the callback's thread exits, after the driver's last word on it.
void recordDetachState(void* data) {
    pthread_attr_t attr;
    int state = -2;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getdetachstate(&attr, &state);
        pthread_attr_destroy(&attr);
    }
    static_cast<CallbackLog*>(data)->detachStateAtExit = state;
}
pthread_key_t exitKey() {
    static const pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, recordDetachState);
        return k;
    }();
    return key;
}

void CL_CALLBACK logCallback(cl_event event, cl_int status, void* data) {
    auto* log = static_cast<CallbackLog*>(data);
    log->lastStatus = status;
    cl_command_type type = 0;
    if (clGetEventInfo(event, CL_EVENT_COMMAND_TYPE, sizeof type, &type, nullptr) == CL_SUCCESS) ++log->sawEvent;
    if (log->releaseIt) {
        pthread_setspecific(exitKey(), log);
        log->released = clReleaseEvent(event);
    }
    ++log->calls;
}

// A command with an event is submitted when it ends, for the kernel sync
// object's signal to follow it: its event is complete at once here.
TEST_F(ClEvents, MarkerEventCompletesOnceSubmitted) {
    cl_event marker = nullptr;
    ASSERT_EQ(clEnqueueMarker(queue, &marker), CL_SUCCESS);
    cl_command_queue owner = nullptr;
    cl_command_type type = 0;
    cl_uint count = 0;
    cl_context eventContext = nullptr;
    EXPECT_EQ(clGetEventInfo(marker, CL_EVENT_COMMAND_QUEUE, sizeof owner, &owner, nullptr), CL_SUCCESS);
    EXPECT_EQ(clGetEventInfo(marker, CL_EVENT_COMMAND_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
    EXPECT_EQ(clGetEventInfo(marker, CL_EVENT_REFERENCE_COUNT, sizeof count, &count, nullptr), CL_SUCCESS);
    EXPECT_EQ(clGetEventInfo(marker, CL_EVENT_CONTEXT, sizeof eventContext, &eventContext, nullptr), CL_SUCCESS);
    EXPECT_EQ(owner, queue);
    EXPECT_EQ(type, cl_command_type(CL_COMMAND_MARKER));
    EXPECT_EQ(count, 1u) << "the queue's reference is not the application's";
    EXPECT_EQ(reinterpret_cast<ClObjectHandle*>(marker)->refCount, 2u);
    EXPECT_EQ(eventContext, context);
    EXPECT_EQ(status(marker), CL_COMPLETE);

    // A barrier with a wait list and no event pointer: the queue alone
    // keeps the event it made.
    cl_event second = nullptr;
    ASSERT_EQ(clEnqueueMarkerWithWaitList(queue, 0, nullptr, &second), CL_SUCCESS);
    const int before = liveHandles();
    EXPECT_EQ(clEnqueueBarrierWithWaitList(queue, 1, &second, nullptr), CL_SUCCESS);
    EXPECT_EQ(liveHandles(), before + 1);
    EXPECT_EQ(clEnqueueBarrier(queue), CL_SUCCESS);
    EXPECT_EQ(clEnqueueWaitForEvents(queue, 1, &second), CL_SUCCESS);
    EXPECT_EQ(clWaitForEvents(1, &second), CL_SUCCESS);
    EXPECT_EQ(status(second), CL_COMPLETE);
    EXPECT_EQ(reinterpret_cast<ClObjectHandle*>(second)->refCount, 4u) << "the queue holds it three times";
    EXPECT_EQ(clFinish(queue), CL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<ClObjectHandle*>(marker)->refCount, 1u) << "a finish lets go of what was held";
    EXPECT_EQ(reinterpret_cast<ClObjectHandle*>(second)->refCount, 1u);
    EXPECT_EQ(liveHandles(), before) << "the event the barrier made went with the finish";
    EXPECT_EQ(clReleaseEvent(marker), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(second), CL_SUCCESS);
    EXPECT_EQ(liveHandles(), 2) << "the fixture's context and queue are all that is left";
}

// The events a queue makes hold the queue, and the queue holds them and the
// events of its wait lists: whatever order the application releases things
// in, the queue, its events and its context all go once the last reference
// is released, and a user event set after its waiting queue went touches
// nothing that is gone.
TEST_F(ClEvents, QueuesEventsAndContextGoInAnyReleaseOrder) {
    struct Case {
        const char* order;  // c context, q queue, m marker, u user event, w event waiting on it
        bool finishFirst;
        cl_int userStatus;    // set just before the user event is released
        cl_int markerStatus;  // what the marker's callback receives
    };
    const Case cases[] = {
        // An error set while the marker is still queued fails its queue first.
        {"mwuqc", false, -5, CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST},
        {"cmwuq", false, -5, CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST},
        {"uqcmw", false, -5, CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST},
        {"qmwuc", false, CL_COMPLETE, CL_COMPLETE},
        {"cqmwu", false, CL_COMPLETE, CL_COMPLETE},
        {"qmwuc", true, CL_COMPLETE, CL_COMPLETE},
        {"cwmqu", true, CL_COMPLETE, CL_COMPLETE},
    };
    const int before = liveHandles();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + (c.finishFirst ? " after a finish" : ""));
        cl_context ctx = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
        cl_command_queue q = clCreateCommandQueue(ctx, d, 0, nullptr);
        // Events without kernel sync objects are not submitted at their end:
        // the marker is still queued when the error comes, whenever its
        // callback's thread first looks at it.
        if (c.userStatus < 0)
            for (uint32_t call = 1; call <= 6; ++call) simGpuFailCall("qvCreateSyncObject", call, -12);
        cl_event user = clCreateUserEvent(ctx, nullptr);
        cl_event marker = nullptr, waiting = nullptr;
        ASSERT_EQ(clEnqueueMarker(q, &marker), CL_SUCCESS);
        ASSERT_EQ(clEnqueueBarrierWithWaitList(q, 1, &user, &waiting), CL_SUCCESS);
        CallbackLog log;
        ASSERT_EQ(clSetEventCallback(marker, CL_COMPLETE, logCallback, &log), CL_SUCCESS);
        // A finish waits for the commands behind the unset user event, so
        // another thread sets it meanwhile; the release step then only lets
        // go of it.
        if (c.finishFirst) {
            std::thread setter([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_EQ(clSetUserEventStatus(user, c.userStatus), CL_SUCCESS);
            });
            EXPECT_EQ(clFinish(q), CL_SUCCESS);
            setter.join();
        }
        for (const char* step = c.order; *step; ++step) {
            switch (*step) {
            case 'c': EXPECT_EQ(clReleaseContext(ctx), CL_SUCCESS); break;
            case 'q': EXPECT_EQ(clReleaseCommandQueue(q), CL_SUCCESS); break;
            case 'm': EXPECT_EQ(clReleaseEvent(marker), CL_SUCCESS); break;
            case 'w': EXPECT_EQ(clReleaseEvent(waiting), CL_SUCCESS); break;
            case 'u':
                if (!c.finishFirst) {
                    EXPECT_EQ(clSetUserEventStatus(user, c.userStatus), CL_SUCCESS);
                }
                EXPECT_EQ(clReleaseEvent(user), CL_SUCCESS);
                break;
            }
        }
        // The marker's callback thread lets go of its event when it is done.
        waitUntil([&] { return log.calls.load() == 1; });
        waitUntil([&] { return liveHandlesLocked() == before; });
        EXPECT_EQ(log.lastStatus.load(), c.markerStatus);
    }
}

// A command's event follows the fences the GPU writes around the command:
// queued until the start fence holds 1, running until the end fence holds 2
// (an event whose kernel sync objects the kernel would not make is not
// submitted at its end, so the fences can be watched). Its kernel sync
// object is signalled once the command is submitted. A blocking command's
// event is complete when the call returns.
TEST_F(ClEvents, StatusFollowsTheCommandsStartAndEndFences) {
    cl_event marker = nullptr;
    simGpuFailCall("qvCreateSyncObject", 1, -12);
    const uint32_t submitted = simGpuSubmissionCount();
    ASSERT_EQ(clEnqueueMarker(queue, &marker), CL_SUCCESS);
    EXPECT_EQ(simGpuSubmissionCount(), submitted);
    auto* side = static_cast<ClDeviceEvent*>(
        static_cast<ClEvent*>(reinterpret_cast<ClObjectHandle*>(marker)->impl)->deviceEvent);
    ASSERT_NE(side->startFence.cpu, nullptr);
    ASSERT_NE(side->endFence.cpu, nullptr);
    EXPECT_EQ(side->startTarget, 1u);
    EXPECT_EQ(side->endTarget, 2u);
    EXPECT_EQ(status(marker), CL_QUEUED) << "nothing submitted";
    // As the GPU would, reaching the command and then finishing it.
    *side->startFence.cpu = 1;
    EXPECT_EQ(status(marker), CL_RUNNING);
    *side->endFence.cpu = 2;
    EXPECT_EQ(status(marker), CL_COMPLETE);

    // The fence record a waiter outside the API is given: the end fence.
    auto* info = static_cast<ClrtEventFenceInfo*>(g_clPlatform.devices[0].ops.GetEventFenceInfo(marker));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, 0u) << "no kernel sync object is described";
    EXPECT_EQ(info->endTarget, 2u);
    EXPECT_EQ(info->endFenceAllocation, side->endFence.allocation.hAllocation);
    EXPECT_EQ(info->endFenceCpu, reinterpret_cast<uint64_t>(side->endFence.cpu));
    std::free(info);
    cl_event synced = nullptr;
    ASSERT_EQ(clEnqueueMarker(queue, &synced), CL_SUCCESS);
    EXPECT_GT(simGpuSubmissionCount(), submitted) << "submitted at its end";
    info = static_cast<ClrtEventFenceInfo*>(g_clPlatform.devices[0].ops.GetEventFenceInfo(synced));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, 1u);
    EXPECT_NE(info->syncHandle, 0u);
    EXPECT_EQ(info->syncCounter, 1u);
    EXPECT_EQ(info->syncValue, 1u);
    uint64_t kernelValue = 0;
    EXPECT_EQ(simGpuSyncObjectValue(info->syncHandle, &kernelValue), 0);
    EXPECT_EQ(kernelValue, 1u) << "signalled once";
    std::free(info);
    EXPECT_EQ(status(synced), CL_COMPLETE);
    EXPECT_EQ(clWaitForEvents(1, &synced), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(synced), CL_SUCCESS);
    EXPECT_EQ(g_clPlatform.devices[0].ops.GetEventFenceInfo(nullptr), nullptr);
    cl_event user = clCreateUserEvent(context, nullptr);
    EXPECT_EQ(g_clPlatform.devices[0].ops.GetEventFenceInfo(user), nullptr) << "a user event has no fence";
    EXPECT_EQ(clSetUserEventStatus(user, CL_COMPLETE), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(user), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(marker), CL_SUCCESS);

    // A blocking read: its event is complete without a flush or finish of its own.
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    ASSERT_NE(buffer, nullptr);
    uint8_t bytes[64] = {};
    cl_event read = nullptr;
    ASSERT_EQ(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, sizeof bytes, bytes, 0, nullptr, &read), CL_SUCCESS);
    EXPECT_EQ(status(read), CL_COMPLETE);
    EXPECT_EQ(clReleaseEvent(read), CL_SUCCESS);
    // A non-blocking one is complete once waited for.
    ASSERT_EQ(clEnqueueReadBuffer(queue, buffer, CL_FALSE, 0, sizeof bytes, bytes, 0, nullptr, &read), CL_SUCCESS);
    EXPECT_EQ(clWaitForEvents(1, &read), CL_SUCCESS);
    EXPECT_EQ(status(read), CL_COMPLETE);
    EXPECT_EQ(clReleaseEvent(read), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
}

// A command that fails once its wait on an unset user event went in (its
// staging record runs out of memory) returns its error at once: it does not
// wait for its own end behind the user event, which the application can set
// only after the call returns. Every allocation of the write fails once;
// the alarm ends a run that waits for ever.
TEST_F(ClEvents, ACommandFailingBehindAnUnsetUserEventReturnsAtOnce) {
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    ASSERT_NE(buffer, nullptr);
    uint8_t bytes[64] = {};
    int failures = 0;
    alarm(120);
    for (uint32_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        cl_event user = clCreateUserEvent(context, nullptr);
        ASSERT_NE(user, nullptr);
        cl_event write = nullptr;
        vantaCallocFailAt(nth);
        const cl_int result = clEnqueueWriteBuffer(queue, buffer, CL_FALSE, 0, sizeof bytes, bytes, 1, &user, &write);
        const bool failed = vantaCallocFailed() != 0;
        vantaCallocFailAt(0);
        if (result != CL_SUCCESS) {
            ++failures;
            EXPECT_EQ(write, nullptr) << "no event handed out";
        }
        EXPECT_EQ(clSetUserEventStatus(user, CL_COMPLETE), CL_SUCCESS);
        EXPECT_EQ(clFinish(queue), CL_SUCCESS);
        if (write) {
            EXPECT_EQ(status(write), CL_COMPLETE);
            EXPECT_EQ(clReleaseEvent(write), CL_SUCCESS);
        }
        EXPECT_EQ(clReleaseEvent(user), CL_SUCCESS);
        if (!failed) break;
    }
    alarm(0);
    EXPECT_GT(failures, 0);
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
}

// Copies between an image and a buffer behind an unset user event return at
// once: they are GPU work behind the event's wait, not host copies that wait
// for it (the alarm ends a run that waits for ever). Until the event is set
// the destination holds what it held; then each copy's bytes land: into a
// buffer, into an image, into an image made over a buffer (which gives them
// back to its buffer, at its row pitch) and out of such an image after its
// buffer was written.
TEST_F(ClEvents, CopiesBetweenImagesAndBuffersBehindAnUnsetUserEventReturnAtOnce) {
    constexpr size_t kW = 8, kH = 4, kPitch = 1024;  // the device's pitch alignment, in bytes
    const cl_image_format format{CL_RGBA, CL_UNSIGNED_INT8};
    std::vector<uint8_t> pixels(kW * kH * 4), bytes(kPitch * kH);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(3 * i + 1);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(250 - i);
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = kW;
    desc.image_height = kH;
    cl_int error = 1;
    auto buffer = [&](const std::vector<uint8_t>& data) {
        return clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, data.size(),
                              const_cast<uint8_t*>(data.data()), &error);
    };
    cl_mem image =
        clCreateImage(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, &desc, pixels.data(), &error);
    ASSERT_EQ(error, CL_SUCCESS);
    cl_mem under = buffer(bytes);
    desc.image_row_pitch = kPitch;
    desc.buffer = under;
    cl_mem over = clCreateImage(context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    cl_command_queue other = clCreateCommandQueue(context, d, 0, nullptr);
    ASSERT_NE(other, nullptr);
    const size_t at[3] = {1, 1, 0}, box[3] = {6, 3, 1}, zero[3] = {0, 0, 0};
    const size_t rowBytes = box[0] * 4;
    // The pixels of box at `at` of an image of `pitch`-byte rows, packed.
    auto packed = [&](const std::vector<uint8_t>& from, size_t pitch) {
        std::vector<uint8_t> out;
        for (size_t y = 0; y < box[1]; ++y) {
            const auto row = from.begin() + long((at[1] + y) * pitch + at[0] * 4);
            out.insert(out.end(), row, row + long(rowBytes));
        }
        return out;
    };
    // Rows packed tight put into the box of an image of `pitch`-byte rows.
    auto placed = [&](std::vector<uint8_t> into, const uint8_t* rows, size_t pitch) {
        for (size_t y = 0; y < box[1]; ++y)
            std::memcpy(&into[(at[1] + y) * pitch + at[0] * 4], rows + y * rowBytes, rowBytes);
        return into;
    };
    // Bytes put into a copy of `into` from byte `at` on.
    auto placedAt = [](std::vector<uint8_t> into, const std::vector<uint8_t>& bytesAt, size_t from) {
        std::copy(bytesAt.begin(), bytesAt.end(), into.begin() + long(from));
        return into;
    };
    std::vector<uint8_t> fill(kPitch * kH);
    for (size_t i = 0; i < fill.size(); ++i) fill[i] = uint8_t(5 * i + 90);
    struct Case {
        const char* what;
        std::function<cl_int(cl_mem target, cl_event gate)> copy;
        cl_mem read;                  // where the bytes land (a buffer)
        std::vector<uint8_t> before;  // what it holds until the event is set
        std::function<std::vector<uint8_t>()> after;
    };
    cl_mem target = buffer(fill);
    ASSERT_NE(target, nullptr);
    const Case cases[] = {
        {"image into a buffer at an offset",
         [&](cl_mem t, cl_event gate) {
             return clEnqueueCopyImageToBuffer(queue, image, t, at, box, 40, 1, &gate, nullptr);
         },
         target, fill, [&] { return placedAt(fill, packed(pixels, kW * 4), 40); }},
        {"image into a buffer at an offset inside a pixel",
         [&](cl_mem t, cl_event gate) {
             return clEnqueueCopyImageToBuffer(queue, image, t, at, box, 41, 1, &gate, nullptr);
         },
         target, fill, [&] { return placedAt(fill, packed(pixels, kW * 4), 41); }},
        {"buffer from an offset inside a pixel into the image over a buffer",
         [&](cl_mem t, cl_event gate) {
             return clEnqueueCopyBufferToImage(queue, t, over, 3, at, box, 1, &gate, nullptr);
         },
         under, bytes, [&] { return placed(bytes, fill.data() + 3, kPitch); }},
        {"buffer into the image over a buffer, given back at its pitch",
         [&](cl_mem t, cl_event gate) {
             return clEnqueueCopyBufferToImage(queue, t, over, 8, at, box, 1, &gate, nullptr);
         },
         under, bytes, [&] { return placed(bytes, fill.data() + 8, kPitch); }},
        {"the image over a buffer into a buffer",
         [&](cl_mem t, cl_event gate) {
             return clEnqueueCopyImageToBuffer(queue, over, t, at, box, 0, 1, &gate, nullptr);
         },
         target, fill, [&] { return placedAt(fill, packed(bytes, kPitch), 0); }},
    };
    alarm(120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(clEnqueueWriteBuffer(queue, target, CL_TRUE, 0, fill.size(), fill.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        ASSERT_EQ(clEnqueueWriteBuffer(queue, under, CL_TRUE, 0, bytes.size(), bytes.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        cl_event gate = clCreateUserEvent(context, nullptr);
        ASSERT_NE(gate, nullptr);
        ASSERT_EQ(c.copy(target, gate), CL_SUCCESS);
        ASSERT_EQ(clFlush(queue), CL_SUCCESS);
        std::vector<uint8_t> seen(c.before.size(), 0);
        ASSERT_EQ(clEnqueueReadBuffer(other, c.read, CL_TRUE, 0, seen.size(), seen.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(seen, c.before) << "nothing ran before the event was set";
        EXPECT_EQ(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS);
        EXPECT_EQ(clFinish(queue), CL_SUCCESS);
        ASSERT_EQ(clEnqueueReadBuffer(queue, c.read, CL_TRUE, 0, seen.size(), seen.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(seen, c.after());
        EXPECT_EQ(clReleaseEvent(gate), CL_SUCCESS);
    }
    // The image itself took nothing it was not given.
    std::vector<uint8_t> back(pixels.size(), 0);
    const size_t whole[3] = {kW, kH, 1};
    ASSERT_EQ(clEnqueueReadImage(queue, image, CL_TRUE, zero, whole, 0, 0, back.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(back, pixels);
    alarm(0);
    EXPECT_EQ(clReleaseCommandQueue(other), CL_SUCCESS);
    for (cl_mem m : {over, under, image, target}) EXPECT_EQ(clReleaseMemObject(m), CL_SUCCESS);
}

// An event whose fences cannot be had makes the command fail with -6,
// writing no event and leaving no handle and no GPU memory behind.
TEST_F(ClEvents, FenceMemoryFailingAtAnyStepLeavesNoEvent) {
    cl_event warm = nullptr;  // the first marker may fill pools the others then use
    ASSERT_EQ(clEnqueueMarker(queue, &warm), CL_SUCCESS);
    ASSERT_EQ(clFinish(queue), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(warm), CL_SUCCESS);
    const uint32_t calls = simGpuCallsOf("qvCreateAllocation");
    cl_event made = nullptr;
    ASSERT_EQ(clEnqueueMarker(queue, &made), CL_SUCCESS);
    const uint32_t perEvent = simGpuCallsOf("qvCreateAllocation") - calls;
    ASSERT_EQ(clFinish(queue), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(made), CL_SUCCESS);
    ASSERT_GE(perEvent, 2u) << "a start and an end fence";
    for (uint32_t nth = 1; nth <= perEvent; ++nth) {
        SCOPED_TRACE(nth);
        const int handles = liveHandles();
        const uint32_t allocations = simGpuLiveAllocations();
        uint8_t mark = 0;
        cl_event out = reinterpret_cast<cl_event>(&mark);
        simGpuFailCall("qvCreateAllocation", nth, -12);
        EXPECT_EQ(clEnqueueMarker(queue, &out), CL_OUT_OF_HOST_MEMORY);
        EXPECT_EQ(out, reinterpret_cast<cl_event>(&mark)) << "nothing written";
        EXPECT_EQ(liveHandles(), handles);
        EXPECT_EQ(simGpuLiveAllocations(), allocations) << "no fence memory kept";
    }
    ASSERT_EQ(clEnqueueMarker(queue, &made), CL_SUCCESS) << "the next one is made";
    EXPECT_EQ(clReleaseEvent(made), CL_SUCCESS);
    EXPECT_EQ(clFinish(queue), CL_SUCCESS);
}

TEST_F(ClEvents, ProfilingTimesOnlyOnProfilingQueues) {
    cl_event plain = nullptr;
    ASSERT_EQ(clEnqueueMarker(queue, &plain), CL_SUCCESS);
    ASSERT_EQ(clFinish(queue), CL_SUCCESS);
    cl_ulong time = 7;
    size_t size = 0;
    for (cl_profiling_info param : {cl_profiling_info(CL_PROFILING_COMMAND_QUEUED),
                                    cl_profiling_info(CL_PROFILING_COMMAND_END), cl_profiling_info(0x1290)}) {
        SCOPED_TRACE(param);
        EXPECT_EQ(clGetEventProfilingInfo(plain, param, sizeof time, &time, &size), CL_PROFILING_INFO_NOT_AVAILABLE);
    }
    EXPECT_EQ(time, 7u);
    EXPECT_EQ(clReleaseEvent(plain), CL_SUCCESS);

    const cl_queue_properties profiling[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
    cl_command_queue timed = clCreateCommandQueueWithProperties(context, d, profiling, nullptr);
    cl_event e = nullptr;
    // Without its kernel sync objects the marker is not submitted at its end.
    simGpuFailCall("qvCreateSyncObject", 1, -12);
    ASSERT_EQ(clEnqueueMarker(timed, &e), CL_SUCCESS);
    EXPECT_EQ(clGetEventProfilingInfo(e, CL_PROFILING_COMMAND_START, sizeof time, &time, nullptr),
              CL_PROFILING_INFO_NOT_AVAILABLE)
        << "not complete yet";
    ASSERT_EQ(clFinish(timed), CL_SUCCESS);
    EXPECT_EQ(clGetEventProfilingInfo(e, CL_PROFILING_COMMAND_QUEUED, 0, nullptr, &size), CL_SUCCESS);
    EXPECT_EQ(size, 8u);
    // Queued and submitted from the GPU clock read through the time-stamp
    // escape, started and ended from the queries the command carried.
    cl_ulong times[4] = {};
    for (cl_uint i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clGetEventProfilingInfo(e, CL_PROFILING_COMMAND_QUEUED + i, sizeof time, &times[i], &size),
                  CL_SUCCESS);
        EXPECT_GT(times[i], 0u);
        EXPECT_EQ(times[i] % 38, 0u) << "in whole steps of the timer's resolution";
    }
    EXPECT_LE(times[0], times[1]);
    EXPECT_LE(times[2], times[3]);
    EXPECT_EQ(clGetEventProfilingInfo(e, CL_PROFILING_COMMAND_END, 4, &time, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(clGetEventProfilingInfo(e, 0x1284, sizeof time, &time, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(clReleaseEvent(e), CL_SUCCESS);
    EXPECT_EQ(clReleaseCommandQueue(timed), CL_SUCCESS);

    // GPU ticks to nanoseconds, rounded up to the timer resolution (38 ns).
    struct Case {
        uint64_t ticks, ns;
    };
    const Case cases[] = {{0, 0}, {1, 38}, {27, 1026}, {100, 3724}, {27000000, 1000000020}};
    for (const Case& c : cases) EXPECT_EQ(clrtTicksToNs(&g_clPlatform.devices[0], c.ticks), c.ns) << c.ticks;
}

TEST_F(ClEvents, UserEventSetFromAnotherThreadEndsTheWait) {
    cl_int error = 1;
    cl_event user = clCreateUserEvent(context, &error);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(error, CL_SUCCESS);
    cl_command_queue owner = queue;
    cl_command_type type = 0;
    EXPECT_EQ(clGetEventInfo(user, CL_EVENT_COMMAND_QUEUE, sizeof owner, &owner, nullptr), CL_SUCCESS);
    EXPECT_EQ(clGetEventInfo(user, CL_EVENT_COMMAND_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(type, cl_command_type(CL_COMMAND_USER));
    EXPECT_EQ(status(user), CL_SUBMITTED);
    std::atomic<int> setResult{1};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        setResult = clSetUserEventStatus(user, CL_COMPLETE);
    });
    EXPECT_EQ(clWaitForEvents(1, &user), CL_SUCCESS);
    setter.join();
    EXPECT_EQ(setResult.load(), CL_SUCCESS);
    EXPECT_EQ(status(user), CL_COMPLETE);
    EXPECT_EQ(clSetUserEventStatus(user, CL_COMPLETE), CL_INVALID_OPERATION) << "set once only";
    EXPECT_EQ(clReleaseEvent(user), CL_SUCCESS);
}

// A user event has two kernel sync objects per device on the device's
// internal queue. A command waiting on it starts the kernel-side wait of its
// own queue for the object's next value, which the kernel leaves pending; it
// is released when the status is set, by signalling the object; an error
// instead fails the waiting queue and leaves the wait. The objects go with
// the event.
TEST_F(ClEvents, UserEventsCarryKernelSyncObjectsPerDevice) {
    ClContext* owner = static_cast<ClContext*>(reinterpret_cast<ClObjectHandle*>(context)->impl);
    ClDeviceQueue* internal = static_cast<ClContextDeviceRecord*>(owner->devices[0].state)->internalQueue;
    const uint32_t created = simGpuCallsOf("qvCreateSyncObject");
    const uint32_t destroyed = simGpuCallsOf("qvDestroySyncObject");
    struct Case {
        const char* what;
        cl_int status;
        bool released;
    };
    const Case cases[] = {{"complete", CL_COMPLETE, true}, {"error", -5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_command_queue q = clCreateCommandQueue(context, d, 0, nullptr);
        cl_event user = clCreateUserEvent(context, nullptr);
        ASSERT_NE(user, nullptr);
        auto* side = static_cast<ClDeviceEvent*>(
            static_cast<ClEvent*>(reinterpret_cast<ClObjectHandle*>(user)->impl)->deviceEvent);
        ASSERT_NE(side->userEntries, nullptr);
        ClrtUserEventEntry& entry = side->userEntries[0];
        EXPECT_EQ(side->syncDeviceCount, 1u);
        EXPECT_EQ(entry.queue, internal);
        ASSERT_NE(entry.sync[1], nullptr);
        const uint32_t waits = simGpuCallsOf("qvWaitSyncObject");
        cl_event waiting = nullptr;
        ASSERT_EQ(clEnqueueMarkerWithWaitList(q, 1, &user, &waiting), CL_SUCCESS);
        EXPECT_EQ(simGpuCallsOf("qvWaitSyncObject"), waits + 1) << "the kernel-side wait";
        EXPECT_EQ(entry.waitPending, 1u) << "the kernel holds the queue's later commands for the next value";
        EXPECT_EQ(entry.waitSyncIndex, 1u);
        const uint32_t handle = entry.sync[1]->handle;
        ASSERT_EQ(clSetUserEventStatus(user, c.status), CL_SUCCESS);
        uint64_t value = 9;
        EXPECT_EQ(simGpuSyncObjectValue(handle, &value), 0);
        EXPECT_EQ(value, c.released ? 1u : 0u);
        EXPECT_EQ(entry.waitPending, c.released ? 0u : 1u);
        EXPECT_EQ(clReleaseEvent(waiting), CL_SUCCESS);
        EXPECT_EQ(clReleaseEvent(user), CL_SUCCESS);
        EXPECT_EQ(clReleaseCommandQueue(q), CL_SUCCESS);
    }
    EXPECT_EQ(simGpuCallsOf("qvCreateSyncObject") - created, simGpuCallsOf("qvDestroySyncObject") - destroyed)
        << "every object made goes";
    // Objects the kernel would not make leave the device uncounted.
    simGpuFailCall("qvCreateSyncObject", 2, -12);
    cl_event user = clCreateUserEvent(context, nullptr);
    ASSERT_NE(user, nullptr);
    const auto* side = static_cast<const ClDeviceEvent*>(
        static_cast<ClEvent*>(reinterpret_cast<ClObjectHandle*>(user)->impl)->deviceEvent);
    EXPECT_EQ(side->syncDeviceCount, 0u);
    EXPECT_EQ(side->userEntries[0].sync[0], nullptr) << "the one made went again";
    EXPECT_EQ(clSetUserEventStatus(user, CL_COMPLETE), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(user), CL_SUCCESS);
}

TEST_F(ClEvents, CallbacksRunOnceEachOnTheirOwnThreads) {
    struct Case {
        const char* what;
        cl_int setTo;
        cl_int type;
        cl_int expect;
        bool releaseInCallback;
    };
    const Case cases[] = {
        {"complete", CL_COMPLETE, CL_COMPLETE, CL_COMPLETE, false},
        {"error", -5, CL_COMPLETE, -5, false},
        {"released by its callback", CL_COMPLETE, CL_COMPLETE, CL_COMPLETE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_event user = clCreateUserEvent(context, nullptr);
        CallbackLog log;
        log.releaseIt = c.releaseInCallback;
        ASSERT_EQ(clSetEventCallback(user, c.type, logCallback, &log), CL_SUCCESS);
        ASSERT_EQ(clSetUserEventStatus(user, c.setTo), CL_SUCCESS);
        waitUntil([&] { return log.calls.load() == 1; });
        EXPECT_EQ(log.lastStatus.load(), c.expect);
        EXPECT_EQ(log.sawEvent.load(), 1) << "the callback may call the API";
        if (c.releaseInCallback)
            EXPECT_EQ(log.released.load(), CL_SUCCESS);
        else
            EXPECT_EQ(clReleaseEvent(user), CL_SUCCESS);
        // The event goes once the callback's thread lets go of it.
        waitUntil([&] { return liveHandlesLocked() == 2; });
        if (c.releaseInCallback) {
            // The thread destroyed its own event: nobody is left to join it,
            // so it detached itself.
            waitUntil([&] { return log.detachStateAtExit.load() != -1; });
            EXPECT_EQ(log.detachStateAtExit.load(), PTHREAD_CREATE_DETACHED);
        }
    }

    // Three registrations on a command event: three threads, each callback once.
    cl_event marker = nullptr;
    ASSERT_EQ(clEnqueueMarker(queue, &marker), CL_SUCCESS);
    CallbackLog logs[3];
    const cl_int types[] = {CL_SUBMITTED, CL_RUNNING, CL_COMPLETE};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(clSetEventCallback(marker, types[i], logCallback, &logs[i]), CL_SUCCESS);
    EXPECT_EQ(static_cast<ClEvent*>(reinterpret_cast<ClObjectHandle*>(marker)->impl)->callbackThreadCount, 3u);
    EXPECT_EQ(clFlush(queue), CL_SUCCESS);
    for (CallbackLog& log : logs) waitUntil([&] { return log.calls.load() >= 1; });
    const auto* handle = reinterpret_cast<ClObjectHandle*>(marker);
    EXPECT_EQ(clReleaseEvent(marker), CL_SUCCESS);
    waitUntil([&] {  // the queue's reference
        cliApiMutexLock();
        const bool queueOnly = handle->refCount == 1;
        cliApiMutexUnlock();
        return queueOnly;
    });
    EXPECT_EQ(clFinish(queue), CL_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(logs[i].calls.load(), 1);
        EXPECT_EQ(logs[i].lastStatus.load(), types[i]);
    }
}

// The failed queue runs nothing from the command that waits on the user
// event on; what it ran before keeps its status, though nobody asked for it
// before the error.
TEST_F(ClEvents, AUserEventSetToAnErrorFailsOnlyTheQueueWaitingOnIt) {
    cl_command_queue other = clCreateCommandQueue(context, d, 0, nullptr);
    cl_event user = clCreateUserEvent(context, nullptr);
    cl_event ahead = nullptr, ahead2 = nullptr, waiting = nullptr, behind = nullptr, free = nullptr;
    ASSERT_EQ(clEnqueueMarker(queue, &ahead), CL_SUCCESS);
    ASSERT_EQ(clEnqueueMarker(queue, &ahead2), CL_SUCCESS);
    ASSERT_EQ(clEnqueueMarkerWithWaitList(queue, 1, &user, &waiting), CL_SUCCESS);
    ASSERT_EQ(clEnqueueMarker(queue, &behind), CL_SUCCESS);
    ASSERT_EQ(clEnqueueMarker(other, &free), CL_SUCCESS);
    ASSERT_EQ(clSetUserEventStatus(user, -5), CL_SUCCESS);
    EXPECT_EQ(clWaitForEvents(1, &waiting), CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
    EXPECT_EQ(clWaitForEvents(1, &user), CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
    EXPECT_EQ(clWaitForEvents(1, &behind), CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
    EXPECT_EQ(clWaitForEvents(1, &free), CL_SUCCESS);
    EXPECT_EQ(clWaitForEvents(1, &ahead), CL_SUCCESS) << "it ran before the error";
    EXPECT_EQ(status(ahead2), CL_COMPLETE) << "it ran before the error";
    EXPECT_EQ(clFinish(queue), CL_SUCCESS) << "finish still returns";
    EXPECT_EQ(status(waiting), CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST) << "the failed queue ran nothing";
    EXPECT_EQ(status(behind), CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
    EXPECT_EQ(status(free), CL_COMPLETE);
    for (cl_event e : {user, ahead, ahead2, waiting, behind, free}) EXPECT_EQ(clReleaseEvent(e), CL_SUCCESS);
    EXPECT_EQ(clReleaseCommandQueue(other), CL_SUCCESS);
}

TEST_F(ClEvents, BadEventArgumentsWriteAndCreateNothing) {
    cl_context otherContext = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    cl_event foreignEvent = clCreateUserEvent(otherContext, nullptr);
    cl_event user = clCreateUserEvent(context, nullptr);
    cl_event marker = nullptr;
    ASSERT_EQ(clEnqueueMarker(queue, &marker), CL_SUCCESS);
    ASSERT_EQ(clFinish(queue), CL_SUCCESS);
    // Made last, so that no later object takes its handle's record.
    cl_event released = clCreateUserEvent(context, nullptr);
    ASSERT_EQ(clReleaseEvent(released), CL_SUCCESS);
    const auto queueAsEvent = reinterpret_cast<cl_event>(queue);
    const auto contextAsQueue = reinterpret_cast<cl_command_queue>(context);
    cl_event out = nullptr;
    char bytes[16] = {};
    const cl_event mixed[] = {user, foreignEvent};
    const cl_event withReleased[] = {user, released};
    const cl_event withQueue[] = {user, queueAsEvent};
    auto fn = logCallback;
    struct Case {
        const char* what;
        std::function<cl_int()> call;
        cl_int code;
    };
    const Case cases[] = {
        {"marker without an event pointer", [&] { return clEnqueueMarker(queue, nullptr); }, CL_INVALID_VALUE},
        {"marker on a context", [&] { return clEnqueueMarker(contextAsQueue, &out); }, CL_INVALID_COMMAND_QUEUE},
        {"count without a list", [&] { return clEnqueueMarkerWithWaitList(queue, 2, nullptr, &out); },
         CL_INVALID_EVENT_WAIT_LIST},
        {"list without a count", [&] { return clEnqueueBarrierWithWaitList(queue, 0, mixed, &out); },
         CL_INVALID_EVENT_WAIT_LIST},
        {"released event in a wait list", [&] { return clEnqueueMarkerWithWaitList(queue, 2, withReleased, &out); },
         CL_INVALID_EVENT_WAIT_LIST},
        {"queue in a wait list", [&] { return clEnqueueBarrierWithWaitList(queue, 2, withQueue, &out); },
         CL_INVALID_EVENT_WAIT_LIST},
        {"barrier on a context", [&] { return clEnqueueBarrier(contextAsQueue); }, CL_INVALID_COMMAND_QUEUE},
        {"enqueue wait for nothing", [&] { return clEnqueueWaitForEvents(queue, 0, mixed); }, CL_INVALID_VALUE},
        {"enqueue wait without a list", [&] { return clEnqueueWaitForEvents(queue, 1, nullptr); }, CL_INVALID_VALUE},
        {"enqueue wait for a released event", [&] { return clEnqueueWaitForEvents(queue, 2, withReleased); },
         CL_INVALID_EVENT},
        {"enqueue wait across contexts", [&] { return clEnqueueWaitForEvents(queue, 2, mixed); }, CL_INVALID_CONTEXT},
        {"wait for nothing", [&] { return clWaitForEvents(0, mixed); }, CL_INVALID_VALUE},
        {"wait without a list", [&] { return clWaitForEvents(1, nullptr); }, CL_INVALID_VALUE},
        {"wait for a queue", [&] { return clWaitForEvents(2, withQueue); }, CL_INVALID_EVENT},
        {"wait across contexts", [&] { return clWaitForEvents(2, mixed); }, CL_INVALID_CONTEXT},
        {"user event of a queue",
         [&] {
             cl_int e = 1;
             return clCreateUserEvent(reinterpret_cast<cl_context>(queue), &e) ? 1 : e;
         },
         CL_INVALID_CONTEXT},
        {"status above 0", [&] { return clSetUserEventStatus(user, 1); }, CL_INVALID_VALUE},
        {"status of a command event", [&] { return clSetUserEventStatus(marker, CL_COMPLETE); }, CL_INVALID_EVENT},
        {"status of a released event", [&] { return clSetUserEventStatus(released, CL_COMPLETE); }, CL_INVALID_EVENT},
        {"unknown event param", [&] { return clGetEventInfo(user, 0x11D5, sizeof bytes, bytes, nullptr); },
         CL_INVALID_VALUE},
        {"short event answer", [&] { return clGetEventInfo(user, CL_EVENT_CONTEXT, 4, bytes, nullptr); },
         CL_INVALID_VALUE},
        {"info of a queue", [&] { return clGetEventInfo(queueAsEvent, CL_EVENT_CONTEXT, 8, bytes, nullptr); },
         CL_INVALID_EVENT},
        {"profiling a user event",
         [&] { return clGetEventProfilingInfo(user, CL_PROFILING_COMMAND_END, 8, bytes, nullptr); },
         CL_PROFILING_INFO_NOT_AVAILABLE},
        {"profiling a non-profiling queue",
         [&] { return clGetEventProfilingInfo(marker, CL_PROFILING_COMMAND_END, 8, bytes, nullptr); },
         CL_PROFILING_INFO_NOT_AVAILABLE},
        {"profiling a released event",
         [&] { return clGetEventProfilingInfo(released, CL_PROFILING_COMMAND_END, 8, bytes, nullptr); },
         CL_INVALID_EVENT},
        {"callback without a function", [&] { return clSetEventCallback(user, CL_COMPLETE, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"callback type 3", [&] { return clSetEventCallback(user, 3, fn, nullptr); }, CL_INVALID_VALUE},
        {"callback of a released event", [&] { return clSetEventCallback(released, CL_COMPLETE, fn, nullptr); },
         CL_INVALID_EVENT},
        {"retain a released event", [&] { return clRetainEvent(released); }, CL_INVALID_EVENT},
    };
    const int before = liveHandles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(out, nullptr);
        for (char b : bytes) EXPECT_EQ(b, 0);
        EXPECT_EQ(liveHandles(), before);
    }
    EXPECT_EQ(status(user), CL_SUBMITTED) << "no failed call set the status";

    // The room for callback threads is full: the next registration is
    // refused and registers nothing.
    auto* record = static_cast<ClEvent*>(reinterpret_cast<ClObjectHandle*>(user)->impl);
    record->callbackThreadCount = 256;
    EXPECT_EQ(clSetEventCallback(user, CL_COMPLETE, fn, nullptr), CL_OUT_OF_HOST_MEMORY);
    EXPECT_EQ(record->callbacks, nullptr);
    record->callbackThreadCount = 0;

    for (cl_event e : {user, marker, foreignEvent}) EXPECT_EQ(clReleaseEvent(e), CL_SUCCESS);
    EXPECT_EQ(clReleaseContext(otherContext), CL_SUCCESS);
}

}  // namespace

namespace {

// A callback that lets go of its own event: its thread then destroys the
// event itself and ends detached, with nobody to join it.
void CL_CALLBACK releaseOwnEvent(cl_event event, cl_int, void* data) {
    // Slow enough that the unload comes while callbacks still run.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clReleaseEvent(event);
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// Many threads make contexts, queues, user events, markers and barriers,
// make bad calls on them, set the user events from other threads and let go
// of everything in any order while callbacks (some releasing their own
// events on detached threads) still run; the driver is then unloaded at
// once, as a process that exits. No thread of the driver may touch a record
// after its release (AddressSanitizer, ThreadSanitizer), and the unload
// leaves nothing behind.
using ClEventThreads = ClDriver;

TEST_F(ClEventThreads, ManyThreadsReleaseWhileCallbacksRunAndTheDriverUnloads) {
    load();
    const cl_device_id d = device();
    constexpr int kThreads = 6, kRounds = 8;
    std::atomic<int> callbacks{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                cl_int error = 1;
                cl_context context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, &error);
                if (!context) continue;
                cl_command_queue queue = clCreateCommandQueue(context, d, 0, &error);
                cl_event user = clCreateUserEvent(context, &error);
                cl_event marker = nullptr, barrier = nullptr;
                if (queue && user) {
                    clEnqueueMarkerWithWaitList(queue, 1, &user, &marker);
                    clEnqueueBarrierWithWaitList(queue, 0, nullptr, &barrier);
                }
                // Bad calls between the good ones.
                clEnqueueMarkerWithWaitList(queue, 1, nullptr, nullptr);
                clEnqueueBarrierWithWaitList(nullptr, 0, nullptr, nullptr);
                clSetUserEventStatus(marker, CL_COMPLETE);
                clSetEventCallback(user, 42, releaseOwnEvent, &callbacks);
                clGetContextInfo(reinterpret_cast<cl_context>(queue), CL_CONTEXT_NUM_DEVICES, 0, nullptr, nullptr);
                if (marker && clRetainEvent(marker) == CL_SUCCESS &&
                    clSetEventCallback(marker, CL_COMPLETE, releaseOwnEvent, &callbacks) != CL_SUCCESS)
                    clReleaseEvent(marker);
                if (user && clRetainEvent(user) == CL_SUCCESS &&
                    clSetEventCallback(user, CL_COMPLETE, releaseOwnEvent, &callbacks) != CL_SUCCESS)
                    clReleaseEvent(user);
                // The user event set from a thread of its own, the rest let go
                // of in an order that changes with the round.
                std::thread setter([user] { clSetUserEventStatus(user, CL_COMPLETE); });
                if ((r + t) % 2) clReleaseCommandQueue(queue);
                clReleaseContext(context);
                setter.join();
                if (barrier) clReleaseEvent(barrier);
                if (marker) clReleaseEvent(marker);
                if (user) clReleaseEvent(user);
                if ((r + t) % 2 == 0 && queue) clReleaseCommandQueue(queue);
            }
        });
    for (std::thread& t : threads) t.join();
    // The callbacks' threads may still be running: the unload takes them on.
    unload();
}

// Contexts and queues that come and go on 8 threads, two contexts of a
// thread alive at once (an in-order and an out-of-order queue each): every
// round fills, writes and copies buffers with values of its own and reads
// them back, so that a queue or context of one thread that lost or mixed up
// another's commands fails. VANTA_STRESS_CYCLES makes the run longer.
using ClContextThreads = ClDriver;

TEST_F(ClContextThreads, ContextsAndQueuesOnManyThreadsGiveBackWhatEachWrote) {
    load();
    const cl_device_id d = device();
    const char* cyclesText = std::getenv("VANTA_STRESS_CYCLES");
    const int rounds = cyclesText && std::atoi(cyclesText) > 0 ? std::atoi(cyclesText) : 3;
    constexpr int kThreads = 8;
    constexpr size_t kWords = 256;
    std::atomic<int> wrong{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                cl_int error = 1;
                cl_context contexts[2] = {clCreateContext(nullptr, 1, &d, nullptr, nullptr, &error),
                                          clCreateContext(nullptr, 1, &d, nullptr, nullptr, &error)};
                for (int c = 0; c < 2; ++c) {
                    if (!contexts[c]) {
                        ++refused;
                        continue;
                    }
                    const cl_queue_properties outOfOrder[] = {CL_QUEUE_PROPERTIES,
                                                              CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, 0};
                    cl_command_queue queue =
                        clCreateCommandQueueWithProperties(contexts[c], d, c ? outOfOrder : nullptr, &error);
                    cl_mem a = clCreateBuffer(contexts[c], CL_MEM_READ_WRITE, kWords * 4, nullptr, &error);
                    cl_mem b = clCreateBuffer(contexts[c], CL_MEM_READ_WRITE, kWords * 4, nullptr, &error);
                    if (!queue || !a || !b) {
                        ++refused;
                    } else {
                        const uint32_t mark = uint32_t(t << 16 | r << 4 | c);
                        std::vector<uint32_t> in(kWords), out(kWords, 0), filled(kWords, 0);
                        for (size_t i = 0; i < kWords; ++i) in[i] = mark ^ uint32_t(i * 2654435761u);
                        cl_event written = nullptr, copied = nullptr;
                        const bool ok =
                            clEnqueueFillBuffer(queue, a, &mark, 4, 0, kWords * 4, 0, nullptr, nullptr) == CL_SUCCESS &&
                            clEnqueueReadBuffer(queue, a, CL_TRUE, 0, kWords * 4, filled.data(), 0, nullptr, nullptr) ==
                                CL_SUCCESS &&
                            clEnqueueWriteBuffer(queue, a, CL_FALSE, 0, kWords * 4, in.data(), 0, nullptr, &written) ==
                                CL_SUCCESS &&
                            clEnqueueCopyBuffer(queue, a, b, 0, 0, kWords * 4, 1, &written, &copied) == CL_SUCCESS &&
                            clEnqueueReadBuffer(queue, b, CL_TRUE, 0, kWords * 4, out.data(), 1, &copied, nullptr) ==
                                CL_SUCCESS;
                        if (!ok) ++refused;
                        if (ok && (out != in || filled != std::vector<uint32_t>(kWords, mark))) ++wrong;
                        for (cl_event e : {written, copied})
                            if (e) clReleaseEvent(e);
                    }
                    for (cl_mem m : {a, b})
                        if (m) clReleaseMemObject(m);
                    // Half the rounds let go of the context before its queue.
                    if ((r + t) % 2) {
                        clReleaseContext(contexts[c]);
                        contexts[c] = nullptr;
                    }
                    if (queue) clReleaseCommandQueue(queue);
                }
                for (cl_context c : contexts)
                    if (c) clReleaseContext(c);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(refused.load(), 0) << "calls refused";
    EXPECT_EQ(wrong.load(), 0) << "buffers that read back another round's or another thread's values";
    unload();
}

}  // namespace
