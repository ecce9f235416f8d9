// Device queues on the simulated GPU: the state a queue sends when it is
// made, the opening words of its command buffers, the queue fence that
// finish writes and waits for, profiled events marked by the submission
// hooks, and what a refused submission or a failing kernel call leaves.
#include <unistd.h>

#include <string>
#include <vector>

#include "cl_fixture.h"
#include "core/server/server_v7q.h"

namespace {

using cltest::ClDriver;
using ClQueueSubmit = ClDriver;

constexpr uint32_t kFenceHeader = 0x80000064;

ClDeviceQueue* deviceQueueOf(cl_command_queue queue) {
    return static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(queue)->impl)->deviceQueue;
}

// The submissions made on the queue's kernel context, from index `from` on.
std::vector<SimGpuSubmission> submissionsOf(const ClDeviceQueue* queue, size_t from = 0) {
    std::vector<SimGpuSubmission> out;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].context == queue->service->engine[0].hContext) out.push_back(all[i]);
    return out;
}

// The kernel handle of an allocation the submission lists at a patch whose
// location is the command dword `word`; 0 when no patch names that dword.
uint32_t patchedAllocation(const SimGpuSubmission& s, uint32_t word) {
    for (uint32_t i = 0; i < s.patchCount; ++i)
        if (s.patches[i].location == word * 4 && s.patches[i].kernelIndex < s.allocationCount)
            return s.allocations[s.patches[i].kernelIndex].hAllocation;
    return 0;
}

// The positions of the fence-write packets in the submission, in order.
std::vector<uint32_t> fencePackets(const SimGpuSubmission& s) {
    std::vector<uint32_t> at;
    for (uint32_t i = 0; i + 4 < s.wordCount; ++i)
        if (s.words[i] == kFenceHeader) at.push_back(i);
    return at;
}

const ClDeviceEvent* deviceEventOf(cl_event event) {
    const auto* record = static_cast<const ClEvent*>(reinterpret_cast<ClObjectHandle*>(event)->impl);
    return static_cast<const ClDeviceEvent*>(record->deviceEvent);
}

struct Queue {
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    void make(cl_device_id d, cl_command_queue_properties properties = 0) {
        context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
        ASSERT_NE(context, nullptr);
        cl_int error = 1;
        queue = clCreateCommandQueue(context, d, properties, &error);
        ASSERT_EQ(error, CL_SUCCESS);
    }
    ~Queue() {
        if (queue) clReleaseCommandQueue(queue);
        if (context) clReleaseContext(context);
    }
};

// The marker's submission (made at its end, before its kernel sync object is
// signalled) holds its start and end fences (1 and 2 into the event's own
// fences); the finish's holds the queue fence; each address is patched in
// by the kernel.
TEST_F(ClQueueSubmit, AMarkerAndFinishReachTheGpuAsFencedSubmissions) {
    load();
    Queue q;
    q.make(device());
    ClDeviceQueue* dq = deviceQueueOf(q.queue);
    ASSERT_NE(dq->service, nullptr);
    const uint64_t before = dq->fenceCount;
    EXPECT_EQ(clrtReadFence(dq->server, &dq->fence), before) << "creation waited for its own fence";
    const size_t first = simgpu::submissions().size();

    cl_event marker = nullptr;
    ASSERT_EQ(clEnqueueMarkerWithWaitList(q.queue, 0, nullptr, &marker), CL_SUCCESS);
    ASSERT_EQ(clFinish(q.queue), CL_SUCCESS);

    EXPECT_EQ(dq->fenceCount, before + 1) << "finish takes exactly one fence step";
    EXPECT_EQ(clrtReadFence(dq->server, &dq->fence), before + 1);
    const std::vector<SimGpuSubmission> subs = submissionsOf(dq, first);
    ASSERT_EQ(subs.size(), 2u);
    std::vector<std::pair<const SimGpuSubmission*, uint32_t>> packets;
    for (const SimGpuSubmission& s : subs) {
        // Opening words: marker, the queue's context id, the context
        // command, and the flag word under the length the core fills in.
        ASSERT_GE(s.wordCount, 9u);
        EXPECT_EQ(s.words[0], 0xFFFFFFFFu);
        EXPECT_EQ(s.words[1], uint32_t(dq->contextId));
        EXPECT_EQ(s.words[2], 0x10032009u);
        EXPECT_EQ(s.words[3] & 7u, 4u);
        for (uint32_t at : fencePackets(s)) packets.emplace_back(&s, at);
    }
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].first, &subs[0]) << "the marker's fences go together";
    EXPECT_EQ(packets[2].first, &subs[1]) << "the finish's in a submission of its own";
    const ClDeviceEvent* side = deviceEventOf(marker);
    struct Expected {
        const char* what;
        const ClrtFence* fence;
        uint64_t value;
    };
    const Expected expected[] = {{"the marker's start", &side->startFence, 1},
                                 {"the marker's end", &side->endFence, 2},
                                 {"the finish's queue fence", &dq->fence, before + 1}};
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        const SimGpuSubmission& s = *packets[i].first;
        const uint32_t at = packets[i].second;
        ASSERT_GE(at, 4u);
        const uint64_t address = expected[i].fence->allocation.desc.gpuAddress;
        EXPECT_EQ(s.words[at + 1], uint32_t(address));                  // fence address, low 32 bits
        EXPECT_EQ(s.words[at + 2], uint32_t(address >> 32) & 0xFF);     // its high byte
        EXPECT_EQ(s.words[at + 3], uint32_t(expected[i].value));        // value, low
        EXPECT_EQ(s.words[at + 4], uint32_t(expected[i].value >> 32));  // value, high
        EXPECT_EQ(patchedAllocation(s, at + 1), mmGetKMHandle(expected[i].fence->allocation.hAllocation))
            << "the kernel patches the fence's real address in";
        EXPECT_EQ(clrtReadFence(dq->server, const_cast<ClrtFence*>(expected[i].fence)), expected[i].value);
    }

    cl_int status = 1;
    EXPECT_EQ(clGetEventInfo(marker, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr), CL_SUCCESS);
    EXPECT_EQ(status, CL_COMPLETE);
    EXPECT_EQ(clReleaseEvent(marker), CL_SUCCESS);
}

TEST_F(ClQueueSubmit, AQueueSendsItsFirstStateForTheComputeOrThe3DPipe) {
    vanta::test::TempDir cwd;
    vanta::test::ScopedCwd inCwd(cwd.path());
    const std::string player = cwd.file("Player_" + std::to_string(getpid()) + ".txt");
    struct Case {
        const char* playerFile;  // null: none
        bool threeD;
    };
    const Case cases[] = {{nullptr, true}, {"bForceOCLTo3D=1\n", true}, {"bForceOCLTo3D=0\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerFile ? c.playerFile : "no Player file");
        if (c.playerFile) vanta::test::writeHostFile(player, c.playerFile);
        load();
        const size_t first = simgpu::submissions().size();
        {
            Queue q;
            q.make(device());
            ClDeviceQueue* dq = deviceQueueOf(q.queue);
            EXPECT_EQ(dq->server->forceTo3D, c.threeD ? 1u : 0u);
            EXPECT_EQ(dq->hwContextBuffer.hAllocation != nullptr, c.threeD) << "only the 3D pipe saves a context";
            EXPECT_EQ(dq->contextId >= 0, c.threeD);
            EXPECT_EQ(dq->initWord, 0u);
            const std::vector<SimGpuSubmission> subs = submissionsOf(dq, first);
            ASSERT_FALSE(subs.empty());
            const SimGpuSubmission& s = subs[0];
            if (c.threeD) {
                // The 3D pipe's 120 words of initial state, besides the
                // compute context and the blit's saved context.
                uint32_t words = 0;
                for (const SimGpuSubmission& sub : subs) words += sub.wordCount;
                EXPECT_GT(words, 120u);
                EXPECT_NE(patchedAllocation(s, 0), 0u) << "the context buffer is listed at the opening words";
            } else {
                // The two compute-state blocks right after the opening words.
                ASSERT_GE(s.wordCount, 4u + CLRT_COMPUTE_STATE1_DWORDS + CLRT_COMPUTE_STATE2_DWORDS);
                EXPECT_EQ(s.words[1], 0xFFFFFFFFu) << "no context id without a context buffer";
                const std::vector<uint32_t> sent(s.words + 4, s.words + 4 + CLRT_COMPUTE_STATE1_DWORDS);
                const std::vector<uint32_t> sent2(
                    s.words + 4 + CLRT_COMPUTE_STATE1_DWORDS,
                    s.words + 4 + CLRT_COMPUTE_STATE1_DWORDS + CLRT_COMPUTE_STATE2_DWORDS);
                EXPECT_EQ(sent, std::vector<uint32_t>(dq->computeState, dq->computeState + 16));
                EXPECT_EQ(sent2, std::vector<uint32_t>(dq->computeState2, dq->computeState2 + 19));
                EXPECT_EQ(sent[0], 0x47000202u);
                EXPECT_EQ(sent2[18], 0x1E8u);
                EXPECT_EQ(dq->computeState2Last, 0x1E8u);
            }
        }
        unload();
        EXPECT_EQ(simgpu::resetAndReport(), "");
        unlink(player.c_str());
    }
}

TEST_F(ClQueueSubmit, SubmissionHooksMarkProfiledEventsAndSwitchesWaitForTheFence) {
    load();
    Queue q;
    q.make(device(), CL_QUEUE_PROFILING_ENABLE);
    ClDeviceQueue* dq = deviceQueueOf(q.queue);
    cl_event events[2] = {};
    ASSERT_EQ(clEnqueueMarkerWithWaitList(q.queue, 0, nullptr, &events[0]), CL_SUCCESS);
    ASSERT_EQ(clEnqueueMarkerWithWaitList(q.queue, 0, nullptr, &events[1]), CL_SUCCESS);
    // Each marker is submitted at its end: the hooks stamp and let go of it.
    EXPECT_EQ(dq->pendingCount, 0u);
    EXPECT_EQ(dq->pendingEvents, nullptr);
    // Without kernel sync objects a marker waits in the list for a flush.
    cl_event unsynced = nullptr;
    simGpuFailCall("qvCreateSyncObject", 1, -12);
    ASSERT_EQ(clEnqueueMarkerWithWaitList(q.queue, 0, nullptr, &unsynced), CL_SUCCESS);
    EXPECT_EQ(dq->pendingCount, 1u);
    ASSERT_NE(dq->pendingEvents, nullptr);
    ASSERT_EQ(clFlush(q.queue), CL_SUCCESS);
    EXPECT_EQ(dq->pendingCount, 0u);
    EXPECT_EQ(dq->pendingEvents, nullptr);
    EXPECT_EQ(clReleaseEvent(unsynced), CL_SUCCESS);
    ASSERT_EQ(clFinish(q.queue), CL_SUCCESS);
    for (cl_event e : events) {
        cl_ulong submitted = 1;
        EXPECT_EQ(clGetEventProfilingInfo(e, CL_PROFILING_COMMAND_SUBMIT, sizeof submitted, &submitted, nullptr),
                  CL_SUCCESS);
        EXPECT_GT(submitted, 0u) << "stamped from the GPU clock, read through the time-stamp escape";
        EXPECT_EQ(clReleaseEvent(e), CL_SUCCESS);
    }

    // Switching a property waits for the queue's fence first.
    const uint64_t before = dq->fenceCount;
    ASSERT_EQ(clSetCommandQueueProperty(q.queue, CL_QUEUE_PROFILING_ENABLE, CL_FALSE, nullptr), CL_SUCCESS);
    EXPECT_EQ(dq->fenceCount, before + 1);
    EXPECT_EQ(clrtReadFence(dq->server, &dq->fence), before + 1);
    EXPECT_EQ(dq->profiling, 0u);
    EXPECT_EQ(dq->inOrder, 1u);
}

// A bare barrier is the queue's pipe barrier, on an out-of-order queue too:
// it gives a flush something to submit.
TEST_F(ClQueueSubmit, ABareBarrierWritesThePipeBarrierOnAnyQueue) {
    load();
    for (cl_command_queue_properties properties :
         {cl_command_queue_properties(0), cl_command_queue_properties(CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE)}) {
        SCOPED_TRACE(properties);
        Queue q;
        q.make(device(), properties);
        ClDeviceQueue* dq = deviceQueueOf(q.queue);
        ASSERT_EQ(clFinish(q.queue), CL_SUCCESS);
        const size_t first = simgpu::submissions().size();
        ASSERT_EQ(clFlush(q.queue), CL_SUCCESS);
        EXPECT_EQ(submissionsOf(dq, first).size(), 0u) << "nothing to submit";
        ASSERT_EQ(clEnqueueBarrier(q.queue), CL_SUCCESS);
        ASSERT_EQ(clFlush(q.queue), CL_SUCCESS);
        const std::vector<SimGpuSubmission> subs = submissionsOf(dq, first);
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_GT(subs[0].wordCount, 4u + 1u) << "the barrier's words after the opening ones";
        EXPECT_TRUE(fencePackets(subs[0]).empty()) << "a barrier has no event and no fence";
    }
}

// A sync object the kernel gave a GPU address is signalled by the GPU: a
// pipe flush, then the fence-signal packet with the address and the next
// value; nothing is submitted for it.
TEST_F(ClQueueSubmit, ASyncObjectWithAnAddressIsSignalledByThePacket) {
    load();
    Queue q;
    q.make(device());
    ClDeviceQueue* dq = deviceQueueOf(q.queue);
    ASSERT_EQ(clFinish(q.queue), CL_SUCCESS);
    ClrtSyncRecord record{};
    record.handle = 77;
    record.gpuAddress = 0x12'3456'7890ull;
    record.counter = 4;
    const size_t first = simgpu::submissions().size();
    EXPECT_EQ(clrtSignalSyncObject(dq, &record), CL_SUCCESS);
    EXPECT_EQ(submissionsOf(dq, first).size(), 0u);
    EXPECT_EQ(record.counter, 5u);
    EXPECT_EQ(record.value, 5u);
    ASSERT_EQ(clFlush(q.queue), CL_SUCCESS);
    const std::vector<SimGpuSubmission> subs = submissionsOf(dq, first);
    ASSERT_EQ(subs.size(), 1u);
    const SimGpuSubmission& s = subs[0];
    ASSERT_GE(s.wordCount, 5u);
    uint32_t at = 0;
    while (at + 5 <= s.wordCount && s.words[at] != 0x8000006Cu) ++at;
    ASSERT_LE(at + 5, s.wordCount) << "the packet";
    EXPECT_GT(at, 4u) << "after the opening words and the pipe flush";
    const std::vector<uint32_t> packet(s.words + at + 1, s.words + at + 5);
    EXPECT_EQ(packet, (std::vector<uint32_t>{0x34567890u, 0x12u, 5u, 0u}));
}

TEST_F(ClQueueSubmit, ARefusedSubmissionFailsTheQueueAndItsWaitsEnd) {
    load();
    Queue q;
    q.make(device());
    ClDeviceQueue* dq = deviceQueueOf(q.queue);
    cl_event marker = nullptr;
    ASSERT_EQ(clEnqueueMarkerWithWaitList(q.queue, 0, nullptr, &marker), CL_SUCCESS);
    simGpuFailCall("qvRender", 1, -5);
    EXPECT_EQ(clFinish(q.queue), CL_SUCCESS) << "finish reports success whatever the device says";
    EXPECT_EQ(dq->health, CLRT_QUEUE_FAILED);
    EXPECT_LT(clrtReadFence(dq->server, &dq->fence), dq->fenceCount) << "the refused fence was never written";
    EXPECT_EQ(clWaitForEvents(1, &marker), CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
    // Later waits write a barrier instead of spinning.
    EXPECT_EQ(clFinish(q.queue), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(marker), CL_SUCCESS);
}

// No command buffer opens for the queue's fence packet: nothing will ever
// write the next value, so the count stays at what the GPU was told, the
// queue fails as a refused submission fails it, and its waits end instead of
// spinning; a blocking command that needed that fence fails.
TEST_F(ClQueueSubmit, ARefusedFencePacketFailsTheQueueAndItsWaitsEnd) {
    load();
    Queue q;
    q.make(device());
    ClDeviceQueue* dq = deviceQueueOf(q.queue);
    ASSERT_EQ(clFinish(q.queue), CL_SUCCESS);
    const uint64_t count = dq->fenceCount;
    const SVC_BUFFER_HOOK hook = dq->service->bufferHook;
    dq->service->bufferHook = [](__ServiceRec*, __SvcCmdBufferHookRec*) -> uint32_t { return 0; };
    EXPECT_EQ(clrtQueueEmitFence(dq), 0);
    dq->service->bufferHook = hook;
    EXPECT_EQ(dq->fenceCount, count) << "no value that nothing will write";
    ASSERT_EQ(dq->health, CLRT_QUEUE_FAILED) << "else the wait spins for ever";
    clrtQueueWaitFence(dq);
    EXPECT_EQ(clFinish(q.queue), CL_SUCCESS);

    // The end of a blocking command: its queue fence cannot go in, so the
    // command fails.
    Queue r;
    r.make(device());
    ClDeviceQueue* rq = deviceQueueOf(r.queue);
    EXPECT_EQ(clrtCommandEnd(nullptr, rq, CL_TRUE, 0, nullptr, nullptr), CL_SUCCESS);
    rq->service->bufferHook = [](__ServiceRec*, __SvcCmdBufferHookRec*) -> uint32_t { return 0; };
    EXPECT_EQ(clrtCommandEnd(nullptr, rq, CL_TRUE, 0, nullptr, nullptr), CL_OUT_OF_RESOURCES);
    rq->service->bufferHook = hook;
    EXPECT_EQ(rq->health, CLRT_QUEUE_FAILED);
}

TEST_F(ClQueueSubmit, AKernelCallFailingAtAnyStepOfQueueCreationLeavesNothing) {
    load();
    const cl_device_id d = device();
    cl_context context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    const char* const operations[] = {"qvCreateContext",  "qvCreateAllocation", "qvBoMap",
                                      "qvAddHwCtxBuffer", "qvEscape",           "qvRender"};
    // How often a creation calls each operation.
    std::vector<uint32_t> calls;
    for (const char* operation : operations) calls.push_back(simGpuCallsOf(operation));
    cl_command_queue probe = clCreateCommandQueue(context, d, 0, nullptr);
    ASSERT_NE(probe, nullptr);
    for (size_t i = 0; i < calls.size(); ++i) calls[i] = simGpuCallsOf(operations[i]) - calls[i];
    ASSERT_EQ(clReleaseCommandQueue(probe), CL_SUCCESS);
    EXPECT_GE(calls[0], 1u);
    EXPECT_GE(calls[1], 1u);

    const uint32_t liveBefore = simGpuLiveAllocations();
    for (size_t i = 0; i < calls.size(); ++i) {
        for (uint32_t nth = 1; nth <= calls[i]; ++nth) {
            SCOPED_TRACE(std::string(operations[i]) + " #" + std::to_string(nth));
            simGpuFailCall(operations[i], nth, -12);
            cl_int error = 1;
            cl_command_queue queue = clCreateCommandQueue(context, d, 0, &error);
            if (queue) {
                // Only failures the queue survives (a refused submission
                // fails the queue, not its creation).
                EXPECT_EQ(error, CL_SUCCESS);
                EXPECT_EQ(clFinish(queue), CL_SUCCESS);
                EXPECT_EQ(clReleaseCommandQueue(queue), CL_SUCCESS);
            } else {
                EXPECT_EQ(error, CL_OUT_OF_HOST_MEMORY);
            }
            EXPECT_EQ(simGpuLiveAllocations(), liveBefore);
        }
    }
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
}

TEST_F(ClQueueSubmit, AKernelCallFailingAtAnyStepOfContextCreationLeavesNothing) {
    load();
    const cl_device_id d = device();
    // A context's device record makes GPU memory (its pipe information).
    const char* const operations[] = {"qvCreateAllocation", "qvBoMap", "qvEscape"};
    std::vector<uint32_t> calls;
    for (const char* operation : operations) calls.push_back(simGpuCallsOf(operation));
    cl_context probe = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    for (size_t i = 0; i < calls.size(); ++i) calls[i] = simGpuCallsOf(operations[i]) - calls[i];
    ASSERT_EQ(clReleaseContext(probe), CL_SUCCESS);
    EXPECT_GE(calls[0], 1u);

    const uint32_t live = simGpuLiveAllocations();
    const int handles = cltest::liveHandles();
    for (size_t i = 0; i < calls.size(); ++i) {
        for (uint32_t nth = 1; nth <= calls[i]; ++nth) {
            SCOPED_TRACE(std::string(operations[i]) + " #" + std::to_string(nth));
            simGpuFailCall(operations[i], nth, -12);
            cl_int error = 1;
            cl_context context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, &error);
            if (context) {
                EXPECT_EQ(error, CL_SUCCESS);
                EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
            } else {
                EXPECT_EQ(error, CL_OUT_OF_HOST_MEMORY);
            }
            EXPECT_EQ(simGpuLiveAllocations(), live);
            EXPECT_EQ(cltest::liveHandles(), handles);
        }
    }
}

}  // namespace
