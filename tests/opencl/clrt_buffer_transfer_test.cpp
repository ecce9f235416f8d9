// Buffers with device memory on the simulated GPU: creation with and without
// host data, sub-buffers as windows on their parent, reads and writes that
// reach the GPU as copies with their allocations listed and, when blocking,
// the queue's fence wait; the bad arguments of reads and writes; kernel
// calls failing while a buffer is made; pipes and their entries in the
// context's pipe-information buffer.
#include <cstring>
#include <string>
#include <vector>

#include "cl_fixture.h"
#include "core/chip/rm_resource.h"

namespace {

using cltest::ClDriver;
using ClBufferTransfer = ClDriver;

ClDeviceQueue* deviceQueueOf(cl_command_queue queue) {
    return static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(queue)->impl)->deviceQueue;
}

ClMemObject* memOf(cl_mem mem) { return static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(mem)->impl); }
ClDeviceMem* recordOf(cl_mem mem) { return static_cast<ClDeviceMem*>(memOf(mem)->deviceResources[0]); }

uint32_t kernelHandleOf(const ClDeviceMem* record) {
    return mmGetKMHandle(record->resource->pAllocation[0].hAllocation);
}

TEST_F(ClBufferTransfer, BuffersGetDeviceMemoryAndSubBuffersAWindowOnIt) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    ClDeviceQueue* internal = g_clPlatform.devices[0].core->internalQueue;
    std::vector<uint8_t> data(4096);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    struct Case {
        const char* what;
        cl_mem_flags flags;
        uint32_t kind;
        bool fenced;  // creation waits for the internal queue's fence
    };
    const Case cases[] = {
        {"GPU memory", CL_MEM_READ_WRITE, CLRT_MEM_GPU, false},
        {"GPU memory with a copy", CL_MEM_COPY_HOST_PTR, CLRT_MEM_GPU, true},
        {"GPU memory over host memory", CL_MEM_USE_HOST_PTR, CLRT_MEM_GPU, true},
        {"host-visible memory", CL_MEM_ALLOC_HOST_PTR, CLRT_MEM_HOST, false},
        {"host-visible with a copy", CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR, CLRT_MEM_HOST, false},
        {"host write only", CL_MEM_HOST_WRITE_ONLY, CLRT_MEM_HOST, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool withData = (c.flags & (CL_MEM_COPY_HOST_PTR | CL_MEM_USE_HOST_PTR)) != 0;
        const uint64_t fenceBefore = internal->fenceCount;
        cl_int error = 1;
        cl_mem buffer = clCreateBuffer(s.context, c.flags, data.size(), withData ? data.data() : nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        const ClDeviceMem* record = recordOf(buffer);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->resource, nullptr);
        EXPECT_EQ(record->kind, c.kind);
        EXPECT_EQ(record->size, data.size());
        EXPECT_EQ(record->offset, 0u);
        EXPECT_EQ(record->valid, 1u);
        EXPECT_EQ(record->resource->Width, data.size());
        EXPECT_EQ((record->flagsB & CLRT_MEM_HOST_VISIBLE) != 0, c.kind == CLRT_MEM_HOST);
        EXPECT_EQ(internal->fenceCount, fenceBefore + (c.fenced ? 1 : 0));

        // A sub-buffer shares the resource and carries its origin.
        const cl_buffer_region region{256, 64};
        cl_mem sub = clCreateSubBuffer(buffer, 0, CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        const ClDeviceMem* window = recordOf(sub);
        EXPECT_EQ(window->resource, record->resource);
        EXPECT_EQ(window->offset, 256u);
        EXPECT_EQ(window->size, 64u);
        EXPECT_EQ(clReleaseMemObject(sub), CL_SUCCESS);
        EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    }
}

// A buffer made from a GL buffer gets its record, kind and size from the
// object and no resource of its own (the GL buffer's comes with the
// acquire); it goes like any buffer record.
TEST_F(ClBufferTransfer, ABufferFromAGLBufferWaitsForItsResource) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    auto* context = static_cast<ClContext*>(reinterpret_cast<ClObjectHandle*>(s.context)->impl);
    const ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    for (const cl_mem_flags flags : {cl_mem_flags(CL_MEM_READ_WRITE), cl_mem_flags(CL_MEM_HOST_READ_ONLY)}) {
        SCOPED_TRACE(flags);
        void* slot = nullptr;
        ClMemObject mem{};
        mem.kind = CLI_TYPE_BUFFER;
        mem.flags = flags;
        mem.size = 4096;
        mem.deviceResources = &slot;
        ASSERT_EQ(ops.CreateFromGLBuffer(context, 0, &mem), CL_SUCCESS);
        const auto* record = static_cast<const ClDeviceMem*>(slot);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->resource, nullptr);
        EXPECT_EQ(record->size, 4096u);
        EXPECT_EQ(record->kind, flags == CL_MEM_READ_WRITE ? uint32_t(CLRT_MEM_GPU) : uint32_t(CLRT_MEM_HOST));
        EXPECT_EQ(ops.DestroyMemObject(context, 0, &mem), CL_SUCCESS);
        EXPECT_EQ(slot, nullptr);
    }
}

TEST_F(ClBufferTransfer, ReadsAndWritesReachTheGpuAsCopies) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    ClDeviceQueue* dq = deviceQueueOf(s.queue);
    cl_int error = 1;
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 1024, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const ClDeviceMem* record = recordOf(buffer);
    const uint32_t handle = kernelHandleOf(record);

    std::vector<uint8_t> in(512), out(512, 0);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(255 - i);
    size_t first = simgpu::submissions().size();
    uint64_t fence = dq->fenceCount;
    ASSERT_EQ(clEnqueueWriteBuffer(s.queue, buffer, CL_TRUE, 100, in.size(), in.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(dq->fenceCount, fence + 1) << "a blocking write waits for the queue's fence";
    EXPECT_EQ(clrtReadFence(dq->server, &dq->fence), dq->fenceCount);
    EXPECT_TRUE(cltest::submissionsList(handle, first)) << "the copy names the buffer's allocation";
    EXPECT_EQ(memOf(buffer)->hostWritten, 1u);

    first = simgpu::submissions().size();
    fence = dq->fenceCount;
    cl_event read = nullptr;
    ASSERT_EQ(clEnqueueReadBuffer(s.queue, buffer, CL_FALSE, 100, out.size(), out.data(), 0, nullptr, &read),
              CL_SUCCESS);
    EXPECT_EQ(dq->fenceCount, fence + 1)
        << "a non-blocking read writes the fence its staging waits for, and waits for nothing";
    ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
    EXPECT_TRUE(cltest::submissionsList(handle, first));
    cl_command_type type = 0;
    EXPECT_EQ(clGetEventInfo(read, CL_EVENT_COMMAND_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
    EXPECT_EQ(type, cl_command_type(CL_COMMAND_READ_BUFFER));
    EXPECT_EQ(clWaitForEvents(1, &read), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(read), CL_SUCCESS);
    // What the reads return is checked by SubBufferAndRectangleReadsTakeTheirBytes.

    // Size 0 is a command that moves nothing.
    EXPECT_EQ(clEnqueueReadBuffer(s.queue, buffer, CL_TRUE, 1024, 0, out.data(), 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
}

// What the copies move, read back: 4 bytes at offset 8 of a sub-buffer
// with origin 256 are the parent's bytes 264 to 267; a rectangle of 16 x 2
// bytes at a row pitch of 64 is bytes 0-15 and 64-79.
TEST_F(ClBufferTransfer, SubBufferAndRectangleReadsTakeTheirBytes) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    std::vector<uint8_t> data(1024);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 11 + 7);
    cl_int error = 1;
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_COPY_HOST_PTR, data.size(), data.data(), &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const cl_buffer_region region{256, 256};
    cl_mem sub = clCreateSubBuffer(buffer, 0, CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    uint8_t four[4] = {};
    ASSERT_EQ(clEnqueueReadBuffer(s.queue, sub, CL_TRUE, 8, 4, four, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(std::memcmp(four, data.data() + 264, 4), 0);
    const size_t origin[3] = {0, 0, 0}, box[3] = {16, 2, 1};
    std::vector<uint8_t> rows(32, 0);
    ASSERT_EQ(clEnqueueReadBufferRect(s.queue, buffer, CL_TRUE, origin, origin, box, 64, 0, 16, 0, rows.data(), 0,
                                      nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(std::memcmp(rows.data(), data.data(), 16), 0);
    EXPECT_EQ(std::memcmp(rows.data() + 16, data.data() + 64, 16), 0);
    EXPECT_EQ(clReleaseMemObject(sub), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
}

TEST_F(ClBufferTransfer, BadReadsAndWritesAreRefusedWithNothingEnqueued) {
    load();
    const cl_device_id d = device();
    cltest::ContextQueue s;
    s.make(d);
    cltest::ContextQueue other;
    other.make(d);
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    cl_mem foreign = clCreateBuffer(other.context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    cl_mem noAccess = clCreateBuffer(s.context, CL_MEM_HOST_NO_ACCESS, 64, nullptr, nullptr);
    cl_mem readOnly = clCreateBuffer(s.context, CL_MEM_HOST_READ_ONLY, 64, nullptr, nullptr);
    cl_mem writeOnly = clCreateBuffer(s.context, CL_MEM_HOST_WRITE_ONLY, 64, nullptr, nullptr);
    ASSERT_TRUE(buffer && foreign && noAccess && readOnly && writeOnly);
    cl_event userEvent = clCreateUserEvent(other.context, nullptr);
    cl_mem released = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    ASSERT_EQ(clReleaseMemObject(released), CL_SUCCESS);
    uint8_t bytes[128] = {};
    const cl_event none = nullptr;
    struct Case {
        const char* what;
        cl_mem mem;
        size_t offset, size;
        void* ptr;
        cl_uint count;
        const cl_event* list;
        cl_int read, write;  // expected codes
    };
    const Case cases[] = {
        {"null host pointer", buffer, 0, 8, nullptr, 0, nullptr, CL_INVALID_VALUE, CL_INVALID_VALUE},
        {"offset past the end", buffer, 65, 0, bytes, 0, nullptr, CL_INVALID_VALUE, CL_INVALID_VALUE},
        {"one byte past the end", buffer, 8, 57, bytes, 0, nullptr, CL_INVALID_VALUE, CL_INVALID_VALUE},
        {"wrapping sum", buffer, 8, SIZE_MAX - 4, bytes, 0, nullptr, CL_INVALID_VALUE, CL_INVALID_VALUE},
        {"buffer of another context", foreign, 0, 8, bytes, 0, nullptr, CL_INVALID_CONTEXT, CL_INVALID_CONTEXT},
        {"released buffer", released, 0, 8, bytes, 0, nullptr, CL_INVALID_MEM_OBJECT, CL_INVALID_MEM_OBJECT},
        {"no buffer", nullptr, 0, 8, bytes, 0, nullptr, CL_INVALID_MEM_OBJECT, CL_INVALID_MEM_OBJECT},
        {"count without a list", buffer, 0, 8, bytes, 1, nullptr, CL_INVALID_EVENT_WAIT_LIST,
         CL_INVALID_EVENT_WAIT_LIST},
        {"list without a count", buffer, 0, 8, bytes, 0, &none, CL_INVALID_EVENT_WAIT_LIST, CL_INVALID_EVENT_WAIT_LIST},
        {"event of another context", buffer, 0, 8, bytes, 1, &userEvent, CL_INVALID_CONTEXT, CL_INVALID_CONTEXT},
        {"host has no access", noAccess, 0, 8, bytes, 0, nullptr, CL_INVALID_OPERATION, CL_INVALID_OPERATION},
        {"host only reads", readOnly, 0, 8, bytes, 0, nullptr, CL_SUCCESS, CL_INVALID_OPERATION},
        {"host only writes", writeOnly, 0, 8, bytes, 0, nullptr, CL_INVALID_OPERATION, CL_SUCCESS},
    };
    ClDeviceQueue* dq = deviceQueueOf(s.queue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int handles = cltest::liveHandles();
        cl_event event = reinterpret_cast<cl_event>(&bytes[64]);
        const size_t before = simgpu::submissions().size();
        EXPECT_EQ(clEnqueueReadBuffer(s.queue, c.mem, CL_FALSE, c.offset, c.size, c.ptr, c.count, c.list, &event),
                  c.read);
        if (c.read == CL_SUCCESS) {
            EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
        } else {
            EXPECT_EQ(event, reinterpret_cast<cl_event>(&bytes[64])) << "nothing written";
        }
        event = reinterpret_cast<cl_event>(&bytes[64]);
        EXPECT_EQ(clEnqueueWriteBuffer(s.queue, c.mem, CL_FALSE, c.offset, c.size, c.ptr, c.count, c.list, &event),
                  c.write);
        if (c.write == CL_SUCCESS) {
            EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
        } else {
            EXPECT_EQ(event, reinterpret_cast<cl_event>(&bytes[64])) << "nothing written";
        }
        if (c.read != CL_SUCCESS && c.write != CL_SUCCESS) {
            EXPECT_EQ(cltest::liveHandles(), handles) << "nothing created";
            EXPECT_EQ(simgpu::submissions().size(), before) << "nothing sent";
        }
    }
    EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
    EXPECT_EQ(dq->health, 0u);
    for (cl_mem m : {buffer, foreign, noAccess, readOnly, writeOnly}) EXPECT_EQ(clReleaseMemObject(m), CL_SUCCESS);
    EXPECT_EQ(clReleaseEvent(userEvent), CL_SUCCESS);
}

TEST_F(ClBufferTransfer, AKernelCallFailingWhileABufferIsMadeLeavesNothing) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    std::vector<uint8_t> data(2048, 0x5A);
    const char* const operations[] = {"qvCreateAllocation", "qvBoMap", "qvRender"};
    const cl_mem_flags flagSets[] = {CL_MEM_READ_WRITE, CL_MEM_COPY_HOST_PTR,
                                     CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR};
    for (const cl_mem_flags flags : flagSets) {
        const bool withData = (flags & CL_MEM_COPY_HOST_PTR) != 0;
        // How often a creation calls each operation.
        std::vector<uint32_t> calls;
        for (const char* operation : operations) calls.push_back(simGpuCallsOf(operation));
        cl_mem probe = clCreateBuffer(s.context, flags, data.size(), withData ? data.data() : nullptr, nullptr);
        ASSERT_NE(probe, nullptr);
        for (size_t i = 0; i < calls.size(); ++i) calls[i] = simGpuCallsOf(operations[i]) - calls[i];
        ASSERT_EQ(clReleaseMemObject(probe), CL_SUCCESS);
        ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
        const uint32_t live = simGpuLiveAllocations();
        for (size_t i = 0; i < calls.size(); ++i) {
            for (uint32_t nth = 1; nth <= calls[i]; ++nth) {
                SCOPED_TRACE(std::string(operations[i]) + " #" + std::to_string(nth) + " flags " +
                             std::to_string(flags));
                const int handles = cltest::liveHandles();
                simGpuFailCall(operations[i], nth, -12);
                cl_int error = 1;
                cl_mem buffer = clCreateBuffer(s.context, flags, data.size(), withData ? data.data() : nullptr, &error);
                if (buffer) {
                    // Only failures the buffer survives (a refused submission
                    // fails the queue, not the buffer).
                    EXPECT_EQ(error, CL_SUCCESS);
                    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
                } else {
                    EXPECT_TRUE(error == CL_MEM_OBJECT_ALLOCATION_FAILURE || error == CL_OUT_OF_HOST_MEMORY ||
                                error == CL_INVALID_OPERATION)
                        << error;
                    EXPECT_EQ(cltest::liveHandles(), handles);
                }
                EXPECT_EQ(simGpuLiveAllocations(), live);
            }
        }
    }
}

TEST_F(ClBufferTransfer, PipesTakeTheNextIndexAndAnEntryUntilTheEntriesRunOut) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    auto* owner = static_cast<ClContext*>(reinterpret_cast<ClObjectHandle*>(s.context)->impl);
    auto* state = static_cast<ClContextDeviceRecord*>(owner->devices[0].state);
    ASSERT_NE(state->pipeInfo, nullptr);
    CIL2Server_v7q* server = state->internalQueue->server;
    const ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    // Pipe objects as their creator fills them: 16-byte packets, 7 + i of them.
    constexpr uint32_t kPipes = 17;
    ClMemObject pipes[kPipes] = {};
    void* slots[kPipes] = {};
    for (uint32_t i = 0; i < kPipes; ++i) {
        pipes[i].context = owner;
        pipes[i].kind = CLI_TYPE_PIPE;
        pipes[i].packetSize = 16;
        pipes[i].maxPackets = 7 + i;
        pipes[i].deviceResources = &slots[i];
    }
    auto entry = [&](uint32_t index) {
        ClrtLockRequest lock{state->pipeInfo, CLRT_LOCK_READ, nullptr};
        std::vector<uint64_t> words(2, ~0ull);
        if (clrtLockResource(server, &lock)) {
            std::memcpy(words.data(), lock.cpu + index * CLRT_PIPE_INFO_ENTRY_BYTES, 16);
            clrtUnlockResource(server, &lock);
        }
        return words;
    };
    for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(ops.CreateMemObject(owner, 0, &pipes[i]), CL_SUCCESS);
    for (uint32_t i = 0; i < 3; ++i) {
        const auto* pipe = static_cast<const ClDevicePipe*>(slots[i]);
        EXPECT_EQ(pipe->index, i);
        EXPECT_EQ(pipe->bufferSize, 16u * (8 + i)) << "one packet more than the pipe holds";
        EXPECT_EQ(pipe->resource->Width, 16u * (8 + i));
        EXPECT_EQ(entry(i), (std::vector<uint64_t>{8 + i, 0}));
    }
    // Indices are never reused: after the first pipe goes the next is 3.
    EXPECT_EQ(ops.DestroyMemObject(owner, 0, &pipes[0]), CL_SUCCESS);
    EXPECT_EQ(slots[0], nullptr);
    ASSERT_EQ(ops.CreateMemObject(owner, 0, &pipes[3]), CL_SUCCESS);
    EXPECT_EQ(static_cast<const ClDevicePipe*>(slots[3])->index, 3u);
    EXPECT_EQ(entry(3), (std::vector<uint64_t>{11, 0}));
    for (uint32_t i = 4; i < 16; ++i) ASSERT_EQ(ops.CreateMemObject(owner, 0, &pipes[i]), CL_SUCCESS) << i;
    // The 17th pipe of the context has no entry left: refused, nothing made.
    const uint32_t live = simGpuLiveAllocations();
    EXPECT_EQ(ops.CreateMemObject(owner, 0, &pipes[16]), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(slots[16], nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), live);
    EXPECT_EQ(state->pipeCount, 16u);
    for (uint32_t i = 1; i < 16; ++i) EXPECT_EQ(ops.DestroyMemObject(owner, 0, &pipes[i]), CL_SUCCESS);
}

TEST_F(ClBufferTransfer, CopiesBetweenBuffersAndTheirBadArguments) {
    load();
    const cl_device_id d = device();
    cltest::ContextQueue s;
    s.make(d);
    cltest::ContextQueue other;
    other.make(d);
    cl_mem a = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 256, nullptr, nullptr);
    cl_mem b = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 128, nullptr, nullptr);
    cl_mem foreign = clCreateBuffer(other.context, CL_MEM_READ_WRITE, 256, nullptr, nullptr);
    ASSERT_TRUE(a && b && foreign);
    const size_t first = simgpu::submissions().size();
    cl_event copy = nullptr;
    ASSERT_EQ(clEnqueueCopyBuffer(s.queue, a, b, 16, 0, 128, 0, nullptr, &copy), CL_SUCCESS);
    ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
    EXPECT_TRUE(cltest::submissionsList(kernelHandleOf(recordOf(a)), first));
    EXPECT_TRUE(cltest::submissionsList(kernelHandleOf(recordOf(b)), first));
    EXPECT_EQ(memOf(b)->hostWritten, 1u);
    cl_command_type type = 0;
    EXPECT_EQ(clGetEventInfo(copy, CL_EVENT_COMMAND_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
    EXPECT_EQ(type, cl_command_type(CL_COMMAND_COPY_BUFFER));
    EXPECT_EQ(clReleaseEvent(copy), CL_SUCCESS);

    struct Case {
        const char* what;
        cl_mem source, destination;
        size_t sourceOffset, destinationOffset, size;
        cl_int code;
    };
    const Case cases[] = {
        {"apart within one buffer", a, a, 0, 128, 128, CL_SUCCESS},
        {"overlapping within one buffer", a, a, 0, 127, 128, CL_MEM_COPY_OVERLAP},
        {"the same range", a, a, 8, 8, 1, CL_MEM_COPY_OVERLAP},
        {"past the source", b, a, 1, 0, 128, CL_INVALID_VALUE},
        {"past the destination", a, b, 0, 64, 65, CL_INVALID_VALUE},
        {"wrapping sum", a, b, 8, 0, SIZE_MAX - 4, CL_INVALID_VALUE},
        {"a buffer of another context", a, foreign, 0, 0, 8, CL_INVALID_CONTEXT},
        {"no source", nullptr, b, 0, 0, 8, CL_INVALID_MEM_OBJECT},
        {"no destination", a, nullptr, 0, 0, 8, CL_INVALID_MEM_OBJECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int handles = cltest::liveHandles();
        uint8_t unwritten = 0;
        cl_event event = reinterpret_cast<cl_event>(&unwritten);
        EXPECT_EQ(clEnqueueCopyBuffer(s.queue, c.source, c.destination, c.sourceOffset, c.destinationOffset, c.size, 0,
                                      nullptr, &event),
                  c.code);
        if (c.code == CL_SUCCESS) {
            EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
        } else {
            EXPECT_EQ(event, reinterpret_cast<cl_event>(&unwritten)) << "nothing written";
            EXPECT_EQ(cltest::liveHandles(), handles) << "nothing created";
        }
    }
    EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
    for (cl_mem m : {a, b, foreign}) EXPECT_EQ(clReleaseMemObject(m), CL_SUCCESS);
}

TEST_F(ClBufferTransfer, MapsCopyOutAndUnmapsWriteBack) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    auto* queue = static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(s.queue)->impl);
    const ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    std::vector<uint8_t> host(512, 0x11);
    cl_mem plain = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 512, nullptr, nullptr);
    cl_mem over = clCreateBuffer(s.context, CL_MEM_USE_HOST_PTR, host.size(), host.data(), nullptr);
    ASSERT_TRUE(plain && over);
    struct Case {
        const char* what;
        cl_mem mem;
        bool ownMemory;
    };
    const Case cases[] = {{"GPU buffer", plain, true}, {"buffer over host memory", over, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClMemObject* mem = memOf(c.mem);
        const uint32_t handle = kernelHandleOf(recordOf(c.mem));
        size_t first = simgpu::submissions().size();
        void* mapped = nullptr;
        ASSERT_EQ(ops.MapBuffer(queue, mem, CL_TRUE, CL_MAP_READ, 64, 128, 0, nullptr, nullptr, &mapped, nullptr),
                  CL_SUCCESS);
        ASSERT_NE(mapped, nullptr);
        if (!c.ownMemory) {
            EXPECT_EQ(mapped, host.data() + 64) << "the application's own memory";
        }
        EXPECT_TRUE(cltest::submissionsList(handle, first)) << "the data is copied out";
        // The mapping as the API layer lists it.
        ClMapRecord record{};
        record.mappedPtr = mapped;
        record.offsetOrRowPitch = 64;
        record.sizeOrSlicePitch = 128;
        mem->maps = &record;
        mem->mapCount = 1;
        uint8_t stray = 0;
        EXPECT_EQ(ops.UnmapMemObject(queue, mem, &stray, 0, nullptr, nullptr), CL_INVALID_VALUE)
            << "a pointer no mapping gave";
        first = simgpu::submissions().size();
        // A read-only mapping is still written back.
        EXPECT_EQ(ops.UnmapMemObject(queue, mem, mapped, 0, nullptr, nullptr), CL_SUCCESS);
        ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
        EXPECT_TRUE(cltest::submissionsList(handle, first)) << "the data is copied back";
        mem->maps = nullptr;
        mem->mapCount = 0;
    }
    for (cl_mem m : {plain, over}) EXPECT_EQ(clReleaseMemObject(m), CL_SUCCESS);
}

// Where the CPU reaches a buffer's storage as it is, a map hands out the
// storage itself: the pointer lies at the range's place in the allocation's
// memory, and neither the map nor the unmap copies anything (no submission
// lists the allocation). Each live mapping holds one lock of the storage,
// and the unmap gives it back.
TEST_F(ClBufferTransfer, MapsOfHostVisibleStorageAreTheStorage) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    struct Case {
        const char* what;
        cl_mem_flags flags;
        size_t origin;  // of a sub-buffer mapped instead (0: the buffer)
        cl_map_flags map;
    };
    const Case cases[] = {
        {"host-visible memory, read and write", CL_MEM_ALLOC_HOST_PTR, 0, CL_MAP_READ | CL_MAP_WRITE},
        {"host-visible memory, invalidated", CL_MEM_ALLOC_HOST_PTR, 0, CL_MAP_WRITE_INVALIDATE_REGION},
        {"host read only", CL_MEM_HOST_READ_ONLY, 0, CL_MAP_READ},
        {"host write only", CL_MEM_HOST_WRITE_ONLY, 0, CL_MAP_WRITE},
        {"a sub-buffer of host-visible memory", CL_MEM_ALLOC_HOST_PTR, 1024, CL_MAP_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_int error = 1;
        cl_mem buffer = clCreateBuffer(s.context, c.flags, 4096, nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        cl_mem mapped = buffer;
        if (c.origin) {
            const cl_buffer_region region{c.origin, 512};
            mapped = clCreateSubBuffer(buffer, 0, CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
            ASSERT_EQ(error, CL_SUCCESS);
        }
        const ClDeviceMem* record = recordOf(buffer);
        const MM_ALLOCATION_V7Q& allocation = record->resource->pAllocation[0];
        const uint32_t handle = kernelHandleOf(record);
        uint64_t bytes = 0;
        auto* storage = static_cast<uint8_t*>(simGpuAllocationMemory(handle, &bytes));
        ASSERT_NE(storage, nullptr);
        storage += allocation.hAllocation->baseOffset;
        ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
        const size_t first = simgpu::submissions().size();
        void* pointer = clEnqueueMapBuffer(s.queue, mapped, CL_TRUE, c.map, 64, 128, 0, nullptr, nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        EXPECT_EQ(pointer, storage + c.origin + 64) << "the storage itself";
        EXPECT_EQ(allocation.LockCount, 1u) << "the mapping holds a lock";
        EXPECT_EQ(clEnqueueUnmapMemObject(s.queue, mapped, pointer, 0, nullptr, nullptr), CL_SUCCESS);
        ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
        EXPECT_EQ(allocation.LockCount, 0u) << "the unmap gave it back";
        EXPECT_FALSE(cltest::submissionsList(handle, first)) << "nothing copied either way";
        if (mapped != buffer) {
            EXPECT_EQ(clReleaseMemObject(mapped), CL_SUCCESS);
        }
        EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    }
}

// GPU memory keeps the copy: a map for reading copies the range out, an
// invalidating map promises to write every byte and reads nothing, and
// either is written back at its unmap.
TEST_F(ClBufferTransfer, InvalidatingMapsOfGpuMemoryReadNothing) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    cl_int error = 1;
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 4096, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const uint32_t handle = kernelHandleOf(recordOf(buffer));
    const struct {
        cl_map_flags map;
        bool copiedOut;
    } cases[] = {{CL_MAP_READ, true}, {CL_MAP_WRITE, true}, {CL_MAP_WRITE_INVALIDATE_REGION, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
        size_t first = simgpu::submissions().size();
        void* pointer = clEnqueueMapBuffer(s.queue, buffer, CL_TRUE, c.map, 256, 1024, 0, nullptr, nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        EXPECT_EQ(cltest::submissionsList(handle, first), c.copiedOut);
        first = simgpu::submissions().size();
        EXPECT_EQ(clEnqueueUnmapMemObject(s.queue, buffer, pointer, 0, nullptr, nullptr), CL_SUCCESS);
        ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
        EXPECT_TRUE(cltest::submissionsList(handle, first)) << "written back";
    }
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
}

}  // namespace
