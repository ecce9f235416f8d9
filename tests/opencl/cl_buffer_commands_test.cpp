// The buffer commands past plain reads, writes and copies: rectangle reads,
// writes and copies with their bounds and overlap, fills laid out as one
// write, maps with their records and unmaps, migrations; each bad argument
// answers its code with nothing enqueued and nothing created.
#include <cstring>
#include <vector>

#include "cl_fixture.h"
#include "core/chip/rm_resource.h"

namespace {

using cltest::ClDriver;
using ClBufferCommands = ClDriver;

ClMemObject* memOf(cl_mem mem) { return static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(mem)->impl); }

uint32_t kernelHandleOf(cl_mem mem) {
    const auto* record = static_cast<ClDeviceMem*>(memOf(mem)->deviceResources[0]);
    return mmGetKMHandle(record->resource->pAllocation[0].hAllocation);
}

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
    size_t submissions = simgpu::submissions().size();
    void check() const {
        EXPECT_EQ(event, reinterpret_cast<cl_event>(const_cast<uint8_t*>(&mark))) << "nothing written";
        EXPECT_EQ(cltest::liveHandles(), handles) << "nothing created";
        EXPECT_EQ(simgpu::submissions().size(), submissions) << "nothing sent";
    }
};

TEST_F(ClBufferCommands, RectangleTransfersCheckTheirBoundsAndReachTheGpu) {
    load();
    const cl_device_id d = device();
    cltest::ContextQueue s;
    s.make(d);
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 4096, nullptr, nullptr);
    cl_mem other = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 4096, nullptr, nullptr);
    cl_mem noAccess = clCreateBuffer(s.context, CL_MEM_HOST_NO_ACCESS, 4096, nullptr, nullptr);
    ASSERT_TRUE(buffer && other && noAccess);
    std::vector<uint8_t> host(8192, 0x5A);

    // A 16 x 4 x 2 box: rows of 64 bytes, slices of 1,024 in the buffer;
    // the host side packed (pitches default).
    const size_t origin[3] = {8, 2, 1};
    const size_t zero[3] = {0, 0, 0};
    const size_t region[3] = {16, 4, 2};
    struct Good {
        const char* what;
        cl_command_type type;
    };
    const Good goods[] = {{"write", CL_COMMAND_WRITE_BUFFER_RECT},
                          {"read", CL_COMMAND_READ_BUFFER_RECT},
                          {"copy", CL_COMMAND_COPY_BUFFER_RECT}};
    for (const Good& g : goods) {
        SCOPED_TRACE(g.what);
        const size_t first = simgpu::submissions().size();
        cl_event event = nullptr;
        cl_int status = CL_INVALID_VALUE;
        if (g.type == CL_COMMAND_WRITE_BUFFER_RECT)
            status = clEnqueueWriteBufferRect(s.queue, buffer, CL_TRUE, origin, zero, region, 64, 1024, 0, 0,
                                              host.data(), 0, nullptr, &event);
        else if (g.type == CL_COMMAND_READ_BUFFER_RECT)
            status = clEnqueueReadBufferRect(s.queue, buffer, CL_FALSE, origin, zero, region, 64, 1024, 0, 0,
                                             host.data(), 0, nullptr, &event);
        else
            status = clEnqueueCopyBufferRect(s.queue, buffer, other, origin, zero, region, 64, 1024, 0, 0, 0, nullptr,
                                             &event);
        ASSERT_EQ(status, CL_SUCCESS);
        ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
        EXPECT_TRUE(cltest::submissionsList(kernelHandleOf(buffer), first)) << "the rows move as GPU copies";
        EXPECT_EQ(typeOf(event), g.type);
        EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
    }
    EXPECT_EQ(memOf(other)->hostWritten, 1u);

    // Bounds: the first byte and the end of the last row must lie in the
    // buffer (4,096 bytes); a row holds the region's width and a slice its
    // rows, on both sides; every sum is taken in 64 bits without wrapping.
    constexpr size_t kHalf = SIZE_MAX / 2 + 1;  // 2^63: twice it wraps to 0
    struct Bad {
        const char* what;
        cl_mem mem;
        size_t origin[3], region[3];
        size_t rowPitch, slicePitch;
        void* ptr;
        cl_int read, write;
        size_t hostRowPitch = 0, hostSlicePitch = 0;
    };
    const Bad bads[] = {
        {"the whole buffer", buffer, {0, 0, 0}, {64, 16, 4}, 64, 1024, host.data(), CL_SUCCESS, CL_SUCCESS},
        {"one slice past the end",
         buffer,
         {0, 0, 1},
         {64, 16, 4},
         64,
         1024,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE},
        {"origin past the end", buffer, {4097, 0, 0}, {1, 1, 1}, 0, 0, host.data(), CL_INVALID_VALUE, CL_INVALID_VALUE},
        {"wrapping slice offset",
         buffer,
         {0, 0, 2},
         {1, 1, 1},
         1,
         kHalf,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE},
        // Two slices of 2^63 bytes past the first: the end wraps to 1.
        {"wrapping slice span",
         buffer,
         {0, 0, 0},
         {1, 1, 3},
         1,
         kHalf,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE},
        // 2^32 rows of 2^32 bytes: the default slice wraps to 0.
        {"wrapping default slice pitch",
         buffer,
         {0, 0, 0},
         {1, size_t(1) << 32, 1},
         size_t(1) << 32,
         0,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE},
        {"wrapping default host slice pitch",
         buffer,
         {0, 0, 0},
         {1, 2, 1},
         0,
         0,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE,
         kHalf},
        // Rows of one byte for a region 512 KiB wide: every row would run
        // over the ones after it and past the buffer.
        {"a row shorter than the region",
         buffer,
         {0, 0, 0},
         {512 * 1024, 1, 1},
         1,
         1,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE},
        {"a row shorter than the region, in bounds",
         buffer,
         {0, 0, 0},
         {64, 2, 1},
         32,
         0,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE},
        {"a slice shorter than its rows",
         buffer,
         {0, 0, 0},
         {64, 2, 2},
         64,
         64,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE},
        {"a host row shorter than the region",
         buffer,
         {0, 0, 0},
         {64, 1, 1},
         0,
         0,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE,
         32},
        {"a host slice shorter than its rows",
         buffer,
         {0, 0, 0},
         {64, 2, 2},
         0,
         0,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE,
         64,
         64},
        // The last row ends at the buffer's end; the padding after it is not
        // needed.
        {"the last row ends the buffer", buffer, {64, 0, 0}, {64, 32, 1}, 128, 0, host.data(), CL_SUCCESS, CL_SUCCESS},
        {"null host pointer", buffer, {0, 0, 0}, {1, 1, 1}, 0, 0, nullptr, CL_INVALID_VALUE, CL_INVALID_VALUE},
        // One row whose width, added to its start, wraps past the top of the
        // address space to a small end inside the buffer.
        {"a row that wraps to an end inside the buffer",
         buffer,
         {100, 0, 0},
         {SIZE_MAX - 10, 1, 1},
         0,
         0,
         host.data(),
         CL_INVALID_VALUE,
         CL_INVALID_VALUE},
        {"no host access",
         noAccess,
         {0, 0, 0},
         {1, 1, 1},
         0,
         0,
         host.data(),
         CL_INVALID_OPERATION,
         CL_INVALID_OPERATION},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        Untouched read;
        EXPECT_EQ(clEnqueueReadBufferRect(s.queue, b.mem, CL_FALSE, b.origin, zero, b.region, b.rowPitch, b.slicePitch,
                                          b.hostRowPitch, b.hostSlicePitch, b.ptr, 0, nullptr,
                                          b.read ? &read.event : nullptr),
                  b.read);
        if (b.read) read.check();
        Untouched write;
        EXPECT_EQ(clEnqueueWriteBufferRect(s.queue, b.mem, CL_FALSE, b.origin, zero, b.region, b.rowPitch, b.slicePitch,
                                           b.hostRowPitch, b.hostSlicePitch, b.ptr, 0, nullptr,
                                           b.write ? &write.event : nullptr),
                  b.write);
        if (b.write) write.check();
    }
    Untouched noRegion;
    EXPECT_EQ(clEnqueueReadBufferRect(s.queue, buffer, CL_FALSE, zero, zero, nullptr, 0, 0, 0, 0, host.data(), 0,
                                      nullptr, &noRegion.event),
              CL_INVALID_VALUE);
    noRegion.check();

    // Copies inside one buffer: boxes that meet in all three coordinates
    // overlap; sharing x and y but not z does not; an empty box meets
    // nothing.
    struct Copy {
        const char* what;
        size_t source[3], destination[3], region[3];
        cl_int code;
    };
    const Copy copies[] = {
        {"apart in z", {0, 0, 0}, {0, 0, 1}, {16, 4, 1}, CL_SUCCESS},
        {"apart in x", {0, 0, 0}, {16, 0, 0}, {16, 4, 2}, CL_SUCCESS},
        {"meeting in every coordinate", {0, 0, 0}, {15, 3, 1}, {16, 4, 2}, CL_MEM_COPY_OVERLAP},
        {"the same box", {4, 4, 1}, {4, 4, 1}, {1, 1, 1}, CL_MEM_COPY_OVERLAP},
        {"destination past the end", {0, 0, 0}, {0, 0, 3}, {16, 4, 2}, CL_INVALID_VALUE},
        // Nothing to copy, however far its rows would reach (64 slices of
        // 1,024 bytes): no row is walked.
        {"an empty region", {0, 0, 0}, {0, 0, 0}, {0, 16, 64}, CL_SUCCESS},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.what);
        Untouched u;
        EXPECT_EQ(clEnqueueCopyBufferRect(s.queue, buffer, buffer, c.source, c.destination, c.region, 64, 1024, 64,
                                          1024, 0, nullptr, c.code ? &u.event : nullptr),
                  c.code);
        if (c.code) u.check();
    }
    EXPECT_EQ(clEnqueueCopyBufferRect(s.queue, noAccess, buffer, zero, zero, region, 0, 0, 0, 0, 0, nullptr, nullptr),
              CL_SUCCESS)
        << "copies do not touch the host";
    EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
    for (cl_mem m : {buffer, other, noAccess}) EXPECT_EQ(clReleaseMemObject(m), CL_SUCCESS);
}

TEST_F(ClBufferCommands, FillsLayThePatternOutAsOneWrite) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 1024, nullptr, nullptr);
    cl_mem noAccess = clCreateBuffer(s.context, CL_MEM_HOST_NO_ACCESS, 1024, nullptr, nullptr);
    ASSERT_TRUE(buffer && noAccess);
    uint8_t pattern[256];
    for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = uint8_t(i);

    struct Case {
        const char* what;
        cl_mem mem;
        const void* pattern;
        size_t patternSize, offset, size;
        cl_int code;
    };
    const Case cases[] = {
        {"three copies of 128 bytes", buffer, pattern, 128, 128, 384, CL_SUCCESS},
        {"one byte over the whole buffer", buffer, pattern, 1, 0, 1024, CL_SUCCESS},
        {"a buffer the host may not touch", noAccess, pattern, 4, 0, 64, CL_SUCCESS},
        {"a 3-byte pattern", buffer, pattern, 3, 0, 3, CL_INVALID_VALUE},
        {"a 256-byte pattern", buffer, pattern, 256, 0, 256, CL_INVALID_VALUE},
        {"no pattern", buffer, nullptr, 4, 0, 4, CL_INVALID_VALUE},
        {"pattern size 0", buffer, pattern, 0, 0, 4, CL_INVALID_VALUE},
        {"offset not a multiple", buffer, pattern, 8, 4, 8, CL_INVALID_VALUE},
        {"size not a multiple", buffer, pattern, 8, 0, 12, CL_INVALID_VALUE},
        {"past the end", buffer, pattern, 16, 1024 - 16, 32, CL_INVALID_VALUE},
        {"no buffer", nullptr, pattern, 4, 0, 4, CL_INVALID_MEM_OBJECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Untouched u;
        const size_t first = simgpu::submissions().size();
        const cl_int code =
            clEnqueueFillBuffer(s.queue, c.mem, c.pattern, c.patternSize, c.offset, c.size, 0, nullptr, &u.event);
        EXPECT_EQ(code, c.code);
        if (c.code != CL_SUCCESS) {
            u.check();
            continue;
        }
        EXPECT_EQ(typeOf(u.event), cl_command_type(CL_COMMAND_FILL_BUFFER));
        EXPECT_EQ(clReleaseEvent(u.event), CL_SUCCESS);
        EXPECT_TRUE(cltest::submissionsList(kernelHandleOf(c.mem), first))
            << "the pattern reaches the buffer as one copy";
        EXPECT_EQ(memOf(c.mem)->hostWritten, 1u);
    }
    EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
    for (cl_mem m : {buffer, noAccess}) EXPECT_EQ(clReleaseMemObject(m), CL_SUCCESS);
}

// A fill without an event does not wait for the GPU: its copy goes with the
// queue's next submission.
TEST_F(ClBufferCommands, FillsDoNotWaitForTheGpu) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 1024, nullptr, nullptr);
    ASSERT_NE(buffer, nullptr);
    const uint32_t word = 0x600DF00Du;
    const size_t first = simgpu::submissions().size();
    ASSERT_EQ(clEnqueueFillBuffer(s.queue, buffer, &word, sizeof word, 0, 1024, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_FALSE(cltest::submissionsList(kernelHandleOf(buffer), first)) << "nothing of the fill was submitted";
    ASSERT_EQ(clFlush(s.queue), CL_SUCCESS);
    EXPECT_TRUE(cltest::submissionsList(kernelHandleOf(buffer), first)) << "the flush submits the fill's copy";
    EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
}

TEST_F(ClBufferCommands, MapsKeepARecordEachUntilTheirUnmap) {
    load();
    const cl_device_id d = device();
    cltest::ContextQueue s;
    s.make(d);
    cltest::ContextQueue other;
    other.make(d);
    std::vector<uint8_t> host(512, 0x33);
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 512, nullptr, nullptr);
    cl_mem over = clCreateBuffer(s.context, CL_MEM_USE_HOST_PTR, host.size(), host.data(), nullptr);
    ASSERT_TRUE(buffer && over);
    ClMemObject* mem = memOf(buffer);
    mem->hostWritten = 0;

    cl_int error = 1;
    cl_event event = nullptr;
    void* first = clEnqueueMapBuffer(s.queue, buffer, CL_TRUE, CL_MAP_READ, 0, 64, 0, nullptr, &event, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(typeOf(event), cl_command_type(CL_COMMAND_MAP_BUFFER));
    EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
    EXPECT_EQ(mem->hostWritten, 0u) << "a read map writes nothing";
    void* second = clEnqueueMapBuffer(s.queue, buffer, CL_FALSE, CL_MAP_WRITE, 128, 256, 0, nullptr, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(mem->hostWritten, 1u);
    cl_uint count = 0;
    EXPECT_EQ(clGetMemObjectInfo(buffer, CL_MEM_MAP_COUNT, sizeof count, &count, nullptr), CL_SUCCESS);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(mem->mapCount, 2u);
    EXPECT_EQ(mem->maps[0].mappedPtr, first);
    EXPECT_EQ(mem->maps[1].blocking, 0u);

    // Unmapping the first moves the second into its place intact.
    ASSERT_EQ(clEnqueueUnmapMemObject(s.queue, buffer, first, 0, nullptr, &event), CL_SUCCESS);
    EXPECT_EQ(typeOf(event), cl_command_type(CL_COMMAND_UNMAP_MEM_OBJECT));
    EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
    ASSERT_EQ(mem->mapCount, 1u);
    EXPECT_EQ(mem->maps[0].mappedPtr, second);
    EXPECT_EQ(mem->maps[0].offsetOrRowPitch, 128u);
    EXPECT_EQ(mem->maps[0].sizeOrSlicePitch, 256u);
    // A pointer no map returned, and one already unmapped.
    for (void* stray : {static_cast<void*>(host.data()), first}) {
        Untouched u;
        EXPECT_EQ(clEnqueueUnmapMemObject(s.queue, buffer, stray, 0, nullptr, &u.event), CL_INVALID_VALUE);
        u.check();
    }
    ASSERT_EQ(clEnqueueUnmapMemObject(s.queue, buffer, second, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(mem->mapCount, 0u);
    EXPECT_EQ(mem->maps, nullptr);

    // A buffer over host memory maps to that memory.
    void* mapped =
        clEnqueueMapBuffer(s.queue, over, CL_TRUE, CL_MAP_READ | CL_MAP_WRITE, 32, 32, 0, nullptr, nullptr, &error);
    EXPECT_EQ(mapped, host.data() + 32);
    EXPECT_EQ(clEnqueueUnmapMemObject(s.queue, over, mapped, 0, nullptr, nullptr), CL_SUCCESS);

    cl_mem noAccess = clCreateBuffer(s.context, CL_MEM_HOST_NO_ACCESS, 64, nullptr, nullptr);
    cl_mem readOnly = clCreateBuffer(s.context, CL_MEM_HOST_READ_ONLY, 64, nullptr, nullptr);
    cl_mem writeOnly = clCreateBuffer(s.context, CL_MEM_HOST_WRITE_ONLY, 64, nullptr, nullptr);
    cl_mem foreign = clCreateBuffer(other.context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    ASSERT_TRUE(noAccess && readOnly && writeOnly && foreign);
    struct Case {
        const char* what;
        cl_mem mem;
        cl_map_flags flags;
        size_t offset, size;
        cl_int code;
    };
    const Case cases[] = {
        {"unknown flag bit", buffer, 8, 0, 8, CL_INVALID_VALUE},
        {"invalidate with read", buffer, CL_MAP_WRITE_INVALIDATE_REGION | CL_MAP_READ, 0, 8, CL_INVALID_VALUE},
        {"one byte past the end", buffer, CL_MAP_READ, 8, 505, CL_INVALID_VALUE},
        {"wrapping range", buffer, CL_MAP_READ, 8, SIZE_MAX - 4, CL_INVALID_VALUE},
        {"no host access", noAccess, CL_MAP_READ, 0, 8, CL_INVALID_OPERATION},
        {"read of a write-only buffer", writeOnly, CL_MAP_READ, 0, 8, CL_INVALID_OPERATION},
        {"write of a read-only buffer", readOnly, CL_MAP_WRITE, 0, 8, CL_INVALID_OPERATION},
        {"invalidate of a read-only buffer", readOnly, CL_MAP_WRITE_INVALIDATE_REGION, 0, 8, CL_INVALID_OPERATION},
        {"buffer of another context", foreign, CL_MAP_READ, 0, 8, CL_INVALID_CONTEXT},
        {"no buffer", nullptr, CL_MAP_READ, 0, 8, CL_INVALID_MEM_OBJECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Untouched u;
        error = 1;
        EXPECT_EQ(clEnqueueMapBuffer(s.queue, c.mem, CL_FALSE, c.flags, c.offset, c.size, 0, nullptr, &u.event, &error),
                  nullptr);
        EXPECT_EQ(error, c.code);
        u.check();
        if (c.mem) {
            EXPECT_EQ(memOf(c.mem)->mapCount, 0u);
        }
    }

    // A buffer released with a live mapping gives the mapping's memory back
    // (the leak check of the sanitizer build sees it).
    ASSERT_NE(clEnqueueMapBuffer(s.queue, buffer, CL_TRUE, CL_MAP_READ, 0, 64, 0, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
    for (cl_mem m : {buffer, over, noAccess, readOnly, writeOnly, foreign})
        EXPECT_EQ(clReleaseMemObject(m), CL_SUCCESS);
}

TEST_F(ClBufferCommands, MigrationsCheckTheirObjectsAndFlags) {
    load();
    const cl_device_id d = device();
    cltest::ContextQueue s;
    s.make(d);
    cltest::ContextQueue other;
    other.make(d);
    cl_mem a = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    cl_mem b = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    cl_mem foreign = clCreateBuffer(other.context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    cl_mem released = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
    ASSERT_EQ(clReleaseMemObject(released), CL_SUCCESS);
    const cl_mem both[] = {a, b};
    const cl_mem withForeign[] = {a, foreign};
    const cl_mem withReleased[] = {a, released};
    const cl_mem withQueue[] = {a, reinterpret_cast<cl_mem>(s.queue)};
    struct Case {
        const char* what;
        cl_uint count;
        const cl_mem* objects;
        cl_mem_migration_flags flags;
        cl_int code;
    };
    const Case cases[] = {
        {"to the device", 2, both, 0, CL_SUCCESS},
        {"to the host, with another bit", 2, both, CL_MIGRATE_MEM_OBJECT_HOST | 4, CL_INVALID_VALUE},
        {"only an unknown bit", 2, both, 4, CL_INVALID_VALUE},
        {"no objects", 0, both, 0, CL_INVALID_VALUE},
        {"a null list", 2, nullptr, 0, CL_INVALID_VALUE},
        {"an object of another context", 2, withForeign, 0, CL_INVALID_CONTEXT},
        {"a released object", 2, withReleased, 0, CL_INVALID_MEM_OBJECT},
        {"a queue as an object", 2, withQueue, 0, CL_INVALID_MEM_OBJECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Untouched u;
        EXPECT_EQ(clEnqueueMigrateMemObjects(s.queue, c.count, c.objects, c.flags, 0, nullptr, &u.event), c.code);
        if (c.code != CL_SUCCESS) {
            u.check();
            continue;
        }
        EXPECT_EQ(typeOf(u.event), cl_command_type(CL_COMMAND_MIGRATE_MEM_OBJECTS));
        EXPECT_EQ(clWaitForEvents(1, &u.event), CL_SUCCESS);
        EXPECT_EQ(clReleaseEvent(u.event), CL_SUCCESS);
    }
    EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
    for (cl_mem m : {a, b, foreign}) EXPECT_EQ(clReleaseMemObject(m), CL_SUCCESS);
}

}  // namespace
