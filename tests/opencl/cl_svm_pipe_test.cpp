// Shared virtual memory through the API: allocations in the device's window
// found again from any pointer inside them, their refusals, the SVM copy,
// fill, map, unmap and free commands; pipes
// with their flags, sizes and queries.
#include <cstring>
#include <vector>

#include "cl_fixture.h"
#include "core/chip/rm_resource.h"

namespace {

using cltest::ClDriver;
using ClSvmPipes = ClDriver;

ClContext* contextOf(cl_context c) { return static_cast<ClContext*>(reinterpret_cast<ClObjectHandle*>(c)->impl); }

cl_command_type typeOf(cl_event event) {
    cl_command_type type = 0;
    EXPECT_EQ(clGetEventInfo(event, CL_EVENT_COMMAND_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
    return type;
}

// A refused command leaves the application's event pointer as it was and
// makes no handle.
struct Untouched {
    uint8_t mark = 0;
    cl_event event = reinterpret_cast<cl_event>(&mark);
    int handles = cltest::liveHandles();
    void check() const {
        EXPECT_EQ(event, reinterpret_cast<cl_event>(const_cast<uint8_t*>(&mark))) << "nothing written";
        EXPECT_EQ(cltest::liveHandles(), handles) << "nothing created";
    }
};

TEST_F(ClSvmPipes, SvmAllocationsLieInTheWindowAndAreFoundFromAnyPointerInThem) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    ClDevice* dev = contextOf(s.context)->devices[0].device;
    ASSERT_NE(dev->svm, nullptr);
    const int handles = cltest::liveHandles();

    auto* small = static_cast<uint8_t*>(clSVMAlloc(s.context, CL_MEM_READ_WRITE, 1, 0));
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(cliSvmIsInRange(dev, small));
    ClMemObject* a = cliSvmFindAllocation(dev, small);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size, 128u) << "alignment 0 rounds to 128 bytes";
    EXPECT_EQ(a->flags, cl_mem_flags(CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR));
    EXPECT_EQ(a->isSvm, 1u);
    small[127] = 0x7E;  // the allocation is the application's memory

    auto* big = static_cast<uint8_t*>(clSVMAlloc(s.context, 0, 3 * 4096 + 100, 4096));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(cliSvmFindAllocation(dev, big + 2 * 4096 + 12), cliSvmFindAllocation(dev, big));
    EXPECT_EQ(cliSvmFindAllocation(dev, big)->origin, 0u);
    EXPECT_EQ(cliSvmFindAllocation(dev, big + 2 * 4096 + 12)->origin, 2u * 4096 + 12) << "the offset of the pointer";
    EXPECT_EQ(cliSvmFindAllocation(dev, small + 128), nullptr) << "past the end of the small one";
    EXPECT_EQ(cltest::liveHandles(), handles + 2);
    // A buffer over memory of an allocation says so; one over plain host
    // memory does not.
    std::vector<uint8_t> plain(64);
    for (void* where : {static_cast<void*>(big + 64), static_cast<void*>(plain.data())}) {
        cl_mem over = clCreateBuffer(s.context, CL_MEM_USE_HOST_PTR, 64, where, nullptr);
        ASSERT_NE(over, nullptr);
        cl_bool uses = CL_FALSE;
        EXPECT_EQ(clGetMemObjectInfo(over, CL_MEM_USES_SVM_POINTER, sizeof uses, &uses, nullptr), CL_SUCCESS);
        EXPECT_EQ(uses, where == plain.data() ? CL_FALSE : CL_TRUE);
        EXPECT_EQ(clReleaseMemObject(over), CL_SUCCESS);
    }
    // Over an allocation's memory the buffer is a window on the allocation,
    // and keeps it while it lives.
    auto* shared = static_cast<uint8_t*>(clSVMAlloc(s.context, 0, 4096, 0));
    ASSERT_NE(shared, nullptr);
    const auto* sharedRecord = static_cast<const ClDeviceMem*>(cliSvmFindAllocation(dev, shared)->deviceResources[0]);
    cl_mem window = clCreateBuffer(s.context, CL_MEM_USE_HOST_PTR, 128, shared + 256, nullptr);
    ASSERT_NE(window, nullptr);
    const auto* windowRecord = static_cast<const ClDeviceMem*>(
        static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(window)->impl)->deviceResources[0]);
    EXPECT_EQ(windowRecord->resource, sharedRecord->resource) << "no copy";
    EXPECT_EQ(windowRecord->offset, 256u);
    const int withWindow = cltest::liveHandles();
    clSVMFree(s.context, shared);
    EXPECT_EQ(cltest::liveHandles(), withWindow) << "the buffer keeps the allocation";
    EXPECT_EQ(clReleaseMemObject(window), CL_SUCCESS);
    EXPECT_EQ(cltest::liveHandles(), withWindow - 2) << "both go with the buffer";
    // Window memory in no allocation, or past the end of one, is no host
    // memory a buffer can use.
    auto* last = static_cast<uint8_t*>(clSVMAlloc(s.context, 0, 4096, 0));
    ASSERT_NE(last, nullptr);
    for (uint8_t* where : {last + 4000, last + 0x100000}) {
        cl_int error = 1;
        EXPECT_EQ(clCreateBuffer(s.context, CL_MEM_USE_HOST_PTR, 128, where, &error), nullptr);
        EXPECT_EQ(error, CL_INVALID_HOST_PTR);
    }
    clSVMFree(s.context, last);

    struct Bad {
        const char* what;
        cl_context context;
        cl_svm_mem_flags flags;
        size_t size;
        cl_uint alignment;
    };
    const Bad bads[] = {
        {"alignment 48", s.context, 0, 64, 48},
        {"two access flags", s.context, CL_MEM_READ_WRITE | CL_MEM_READ_ONLY, 64, 0},
        {"fine-grain buffer", s.context, CL_MEM_SVM_FINE_GRAIN_BUFFER, 64, 0},
        {"size 0", s.context, 0, 0, 0},
        {"past the largest allocation", s.context, 0, size_t(dev->maxMemAllocSize) + 1, 0},
        {"more than the window holds", s.context, 0, size_t(SVC_SVM_WINDOW_SIZE), 0},
        {"no context", nullptr, 0, 64, 0},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(clSVMAlloc(b.context, b.flags, b.size, b.alignment), nullptr);
        EXPECT_EQ(cltest::liveHandles(), handles + 2) << "nothing kept";
    }

    // A pointer in no allocation changes nothing; a pointer inside one
    // frees it, once.
    uint8_t stray = 0;
    clSVMFree(s.context, &stray);
    EXPECT_EQ(cltest::liveHandles(), handles + 2);
    clSVMFree(s.context, big + 4096);
    EXPECT_EQ(cltest::liveHandles(), handles + 1);
    EXPECT_EQ(cliSvmFindAllocation(dev, big), nullptr) << "a freed allocation is not found";
    clSVMFree(s.context, small);
    EXPECT_EQ(cltest::liveHandles(), handles);
    void* next = clSVMAlloc(s.context, 0, 1, 0);
    EXPECT_GT(next, static_cast<void*>(big)) << "window space is not handed out twice";
    clSVMFree(s.context, next);
}

// Making an SVM allocation lists its memory with the internal queue's next
// submission, without an address to patch: the kernel takes that submission.
TEST_F(ClSvmPipes, SvmAllocationIsListedWithTheNextSubmissionAndTaken) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    ClContext* context = contextOf(s.context);
    ClDevice* dev = context->devices[0].device;
    ClDeviceQueue* internal = static_cast<ClContextDeviceRecord*>(context->devices[0].state)->internalQueue;
    ASSERT_NE(internal, nullptr);
    void* p = clSVMAlloc(s.context, CL_MEM_READ_WRITE, 4096, 0);
    ASSERT_NE(p, nullptr);
    const auto* record = static_cast<const ClDeviceMem*>(cliSvmFindAllocation(dev, p)->deviceResources[0]);
    const uint32_t handle = mmGetKMHandle(record->resource->pAllocation[0].hAllocation);
    const size_t first = simgpu::submissions().size();
    EXPECT_EQ(clrtFlushAndWait(internal), 1) << simgpu::lastRefusal();
    EXPECT_EQ(internal->health, 0u);
    ASSERT_TRUE(cltest::submissionsList(handle, first));
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    bool listedOnly = false;
    for (size_t i = first; i < all.size(); ++i)
        for (uint32_t k = 0; k < all[i].patchCount; ++k) {
            const QV_PATCH_ENTRY& patch = all[i].patches[k];
            if (all[i].allocations[patch.kernelIndex].hAllocation == handle)
                listedOnly = listedOnly || patch.addressOffset == QV_PATCH_LIST_ONLY;
        }
    EXPECT_TRUE(listedOnly);
    clSVMFree(s.context, p);
}

TEST_F(ClSvmPipes, SvmCommandsCopyFillMapAndFree) {
    load();
    const cl_device_id d = device();
    cltest::ContextQueue s;
    s.make(d);
    ClDevice* dev = contextOf(s.context)->devices[0].device;
    auto* a = static_cast<uint8_t*>(clSVMAlloc(s.context, CL_MEM_READ_WRITE, 4096, 0));
    auto* b = static_cast<uint8_t*>(clSVMAlloc(s.context, CL_MEM_READ_WRITE, 4096, 0));
    ASSERT_TRUE(a && b);
    ClMemObject* memA = cliSvmFindAllocation(dev, a);
    ClMemObject* memB = cliSvmFindAllocation(dev, b);
    std::vector<uint8_t> host(256);
    for (size_t i = 0; i < host.size(); ++i) host[i] = uint8_t(i * 3);

    // Host memory into an allocation: copied on the host, and the device
    // copies from a buffer over the host memory (allocations are host-visible
    // memory, which the chip layer may copy with the CPU).
    memA->hostWritten = 0;
    cl_event event = nullptr;
    ASSERT_EQ(clEnqueueSVMMemcpy(s.queue, CL_TRUE, a + 100, host.data(), host.size(), 0, nullptr, &event), CL_SUCCESS);
    EXPECT_EQ(std::memcmp(a + 100, host.data(), host.size()), 0);
    EXPECT_EQ(memA->hostWritten, 1u);
    EXPECT_EQ(typeOf(event), cl_command_type(CL_COMMAND_SVM_MEMCPY));
    EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
    // Between two allocations, and back to host memory without waiting: a
    // copy to host memory is the device's read of the allocation, with no
    // buffer over the host memory.
    ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
    const int handlesBefore = cltest::liveHandles();
    ASSERT_EQ(clEnqueueSVMMemcpy(s.queue, CL_FALSE, b, a + 100, 64, 0, nullptr, nullptr), CL_SUCCESS);
    std::vector<uint8_t> back(64, 0);
    ASSERT_EQ(clEnqueueSVMMemcpy(s.queue, CL_FALSE, back.data(), b, back.size(), 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(cltest::liveHandles(), handlesBefore) << "no buffer over the host memory";
    ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
    EXPECT_EQ(std::memcmp(back.data(), host.data(), back.size()), 0);
    // Plain host memory on both sides.
    ASSERT_EQ(clEnqueueSVMMemcpy(s.queue, CL_TRUE, back.data(), host.data() + 64, 64, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(back[0], host[64]);

    struct Copy {
        const char* what;
        void* destination;
        const void* source;
        size_t size;
        cl_int code;
    };
    const Copy copies[] = {
        {"onto itself", a, a, 16, CL_SUCCESS},
        {"one byte further", a + 1, a, 2, CL_MEM_COPY_OVERLAP},
        {"one byte back", a, a + 1, 2, CL_MEM_COPY_OVERLAP},
        {"no destination", nullptr, a, 16, CL_INVALID_VALUE},
        {"no source", a, nullptr, 16, CL_INVALID_VALUE},
        {"size 0", a, b, 0, CL_INVALID_VALUE},
        {"past the allocation's end", a + 4000, b, 200, CL_INVALID_VALUE},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.what);
        Untouched u;
        EXPECT_EQ(clEnqueueSVMMemcpy(s.queue, CL_TRUE, c.destination, c.source, c.size, 0, nullptr,
                                     c.code ? &u.event : nullptr),
                  c.code);
        if (c.code) u.check();
    }

    // Fills write the pattern on the host and send the range to the GPU.
    const uint32_t pattern = 0xC0DEF00Du;
    ASSERT_EQ(clEnqueueSVMMemFill(s.queue, b + 8, &pattern, sizeof pattern, 64, 0, nullptr, &event), CL_SUCCESS);
    EXPECT_EQ(typeOf(event), cl_command_type(CL_COMMAND_SVM_MEMFILL));
    EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
    ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
    EXPECT_EQ(memB->hostWritten, 1u);
    for (size_t at = 8; at < 72; at += 4) EXPECT_EQ(std::memcmp(b + at, &pattern, 4), 0) << at;
    EXPECT_NE(std::memcmp(b + 72, &pattern, 4), 0) << "nothing past the range";
    uint8_t outside = 0;
    struct Fill {
        const char* what;
        void* at;
        size_t patternSize, size;
        cl_int code;
    };
    const Fill fills[] = {
        {"an address off the pattern size", b + 2, 4, 16, CL_INVALID_VALUE},
        {"a 3-byte pattern", b, 3, 3, CL_INVALID_VALUE},
        {"a 256-byte pattern", b, 256, 256, CL_INVALID_VALUE},
        {"size not a multiple", b, 4, 6, CL_INVALID_VALUE},
        {"size 0", b, 4, 0, CL_INVALID_VALUE},
        {"past the allocation's end", b + 4032, 4, 128, CL_INVALID_VALUE},
        {"memory outside every allocation", &outside, 1, 1, CL_INVALID_VALUE},
    };
    uint8_t big[256] = {};
    for (const Fill& f : fills) {
        SCOPED_TRACE(f.what);
        Untouched u;
        EXPECT_EQ(clEnqueueSVMMemFill(s.queue, f.at, big, f.patternSize, f.size, 0, nullptr, &u.event), f.code);
        u.check();
    }

    // Maps keep a record until their unmap.
    ASSERT_EQ(clEnqueueSVMMap(s.queue, CL_TRUE, CL_MAP_WRITE, a + 16, 32, 0, nullptr, &event), CL_SUCCESS);
    EXPECT_EQ(typeOf(event), cl_command_type(CL_COMMAND_SVM_MAP));
    EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
    ASSERT_EQ(memA->mapCount, 1u);
    EXPECT_EQ(memA->maps[0].mappedPtr, a + 16);
    EXPECT_EQ(memA->maps[0].offsetOrRowPitch, 16u);
    for (const cl_map_flags flags : {cl_map_flags(8), cl_map_flags(CL_MAP_WRITE_INVALIDATE_REGION | CL_MAP_READ)}) {
        Untouched u;
        EXPECT_EQ(clEnqueueSVMMap(s.queue, CL_TRUE, flags, a, 32, 0, nullptr, &u.event), CL_INVALID_VALUE);
        u.check();
    }
    Untouched unmapStray;
    EXPECT_EQ(clEnqueueSVMUnmap(s.queue, a + 17, 0, nullptr, &unmapStray.event), CL_INVALID_VALUE);
    unmapStray.check();
    ASSERT_EQ(clEnqueueSVMUnmap(s.queue, a + 16, 0, nullptr, &event), CL_SUCCESS);
    EXPECT_EQ(typeOf(event), cl_command_type(CL_COMMAND_SVM_UNMAP));
    EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
    EXPECT_EQ(memA->mapCount, 0u);

    // Freeing through the queue: without a function the allocations go;
    // a function is called instead, and may call the API.
    ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
    const int handles = cltest::liveHandles();
    struct Seen {
        cl_context context;
        cl_uint count = 0;
        void* first = nullptr;
    } seen{s.context};
    void* one[] = {b};
    auto freeIt = [](cl_command_queue, cl_uint count, void* pointers[], void* data) {
        auto* w = static_cast<Seen*>(data);
        w->count = count;
        w->first = pointers[0];
        clSVMFree(w->context, pointers[0]);
    };
    ASSERT_EQ(clEnqueueSVMFree(s.queue, 1, one, freeIt, &seen, 0, nullptr, &event), CL_SUCCESS);
    EXPECT_EQ(typeOf(event), cl_command_type(CL_COMMAND_SVM_FREE));
    EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
    EXPECT_EQ(seen.count, 1u);
    EXPECT_EQ(seen.first, b);
    EXPECT_EQ(cliSvmFindAllocation(dev, b), nullptr);
    void* two[] = {a + 8};
    ASSERT_EQ(clEnqueueSVMFree(s.queue, 1, two, nullptr, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(cliSvmFindAllocation(dev, a), nullptr);
    ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
    EXPECT_EQ(cltest::liveHandles(), handles - 2);
    void* none[] = {&outside};
    for (cl_uint count : {0u, 1u}) {
        Untouched u;
        EXPECT_EQ(clEnqueueSVMFree(s.queue, count, count ? none : nullptr, nullptr, nullptr, 0, nullptr, &u.event),
                  CL_INVALID_VALUE);
        u.check();
    }
}

TEST_F(ClSvmPipes, PipesTakeTheirFlagsSizesAndQueries) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    ClDevice* dev = contextOf(s.context)->devices[0].device;
    cl_int error = 1;
    cl_mem pipe = clCreatePipe(s.context, 0, 16, 64, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    ASSERT_NE(pipe, nullptr);
    cl_mem_flags flags = 0;
    EXPECT_EQ(clGetMemObjectInfo(pipe, CL_MEM_FLAGS, sizeof flags, &flags, nullptr), CL_SUCCESS);
    EXPECT_EQ(flags, cl_mem_flags(0x201)) << "read-write, no host access";
    cl_mem_object_type type = 0;
    EXPECT_EQ(clGetMemObjectInfo(pipe, CL_MEM_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
    EXPECT_EQ(type, cl_mem_object_type(CL_MEM_OBJECT_PIPE));
    size_t size = 0;
    EXPECT_EQ(clGetMemObjectInfo(pipe, CL_MEM_SIZE, sizeof size, &size, nullptr), CL_SUCCESS);
    EXPECT_EQ(size, 16u * 64);

    struct Query {
        cl_pipe_info name;
        size_t room;
        cl_int code;
        cl_uint value;
    };
    const Query queries[] = {
        {CL_PIPE_PACKET_SIZE, 4, CL_SUCCESS, 16},
        {CL_PIPE_MAX_PACKETS, 8, CL_SUCCESS, 64},
        {CL_PIPE_PACKET_SIZE, 2, CL_INVALID_VALUE, 0},
        {0x1122, 4, CL_INVALID_VALUE, 0},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        cl_uint value = 0;
        size_t written = 0;
        EXPECT_EQ(clGetPipeInfo(pipe, q.name, q.room, &value, &written), q.code);
        EXPECT_EQ(value, q.value);
        if (q.code == CL_SUCCESS) {
            EXPECT_EQ(written, 4u);
        }
    }
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    cl_uint value = 0;
    EXPECT_EQ(clGetPipeInfo(buffer, CL_PIPE_PACKET_SIZE, sizeof value, &value, nullptr), CL_INVALID_MEM_OBJECT);

    const cl_pipe_properties properties[] = {0};
    struct Bad {
        const char* what;
        cl_context context;
        cl_mem_flags flags;
        cl_uint packetSize, maxPackets;
        const cl_pipe_properties* properties;
        cl_int code;
    };
    const Bad bads[] = {
        {"read only", s.context, CL_MEM_READ_ONLY, 16, 4, nullptr, CL_INVALID_VALUE},
        {"a property list", s.context, 0, 16, 4, properties, CL_INVALID_VALUE},
        {"packet size 0", s.context, 0, 0, 4, nullptr, CL_INVALID_PIPE_SIZE},
        {"no packets", s.context, 0, 16, 0, nullptr, CL_INVALID_PIPE_SIZE},
        {"packets past the device's largest", s.context, 0, dev->pipeMaxPacketSize + 1, 4, nullptr,
         CL_INVALID_PIPE_SIZE},
        {"no context", nullptr, 0, 16, 4, nullptr, CL_INVALID_CONTEXT},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        const int handles = cltest::liveHandles();
        error = 1;
        EXPECT_EQ(clCreatePipe(b.context, b.flags, b.packetSize, b.maxPackets, b.properties, &error), nullptr);
        EXPECT_EQ(error, b.code);
        EXPECT_EQ(cltest::liveHandles(), handles) << "nothing created";
    }
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(pipe), CL_SUCCESS);
}

}  // namespace
