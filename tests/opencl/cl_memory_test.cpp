// Buffers and sub-buffers as an application makes them: creation with each
// host-pointer flag, the queries, inherited flags, parents kept by their
// sub-buffers, destructor callbacks in their order, one table of bad
// arguments, and a device that cannot make the storage.
#include <functional>
#include <vector>

#include "cl_fixture.h"

namespace {

using cltest::ClDriver;

using cltest::liveHandles;

class ClBuffers : public ClDriver {
protected:
    void SetUp() override {
        ClDriver::SetUp();
        load();
        d = device();
        context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
        EXPECT_EQ(liveHandles(), 0) << "every buffer went";
        ClDriver::TearDown();
    }
    template <typename T>
    T info(cl_mem mem, cl_mem_info param) {
        T value{};
        size_t size = 0;
        EXPECT_EQ(clGetMemObjectInfo(mem, param, sizeof value, &value, &size), CL_SUCCESS) << std::hex << param;
        EXPECT_EQ(size, sizeof value) << std::hex << param;
        return value;
    }
    cl_device_id d = nullptr;
    cl_context context = nullptr;
};

TEST_F(ClBuffers, BuffersWithEachHostPointerFlagAnswerTheirQueries) {
    char host[256] = {};
    struct Case {
        cl_mem_flags flags;
        bool givesHost;
    };
    const Case cases[] = {
        {0, false},
        {CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, true},
        {CL_MEM_USE_HOST_PTR | CL_MEM_HOST_READ_ONLY, true},
        {CL_MEM_WRITE_ONLY | CL_MEM_ALLOC_HOST_PTR, false},
        {CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR | 0x200000, true},  // 0x200000 is accepted, means nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        cl_int error = 1;
        cl_mem buffer = clCreateBuffer(context, c.flags, sizeof host, c.givesHost ? host : nullptr, &error);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(error, CL_SUCCESS);
        EXPECT_EQ(info<cl_mem_object_type>(buffer, CL_MEM_TYPE), cl_mem_object_type(CL_MEM_OBJECT_BUFFER));
        EXPECT_EQ(info<cl_mem_flags>(buffer, CL_MEM_FLAGS), c.flags) << "as given";
        EXPECT_EQ(info<size_t>(buffer, CL_MEM_SIZE), sizeof host);
        // Only a pointer the buffer uses is its host pointer.
        EXPECT_EQ(info<void*>(buffer, CL_MEM_HOST_PTR), (c.flags & CL_MEM_USE_HOST_PTR) ? host : nullptr);
        EXPECT_EQ(info<cl_uint>(buffer, CL_MEM_MAP_COUNT), 0u);
        EXPECT_EQ(info<cl_uint>(buffer, CL_MEM_REFERENCE_COUNT), 1u);
        EXPECT_EQ(info<cl_context>(buffer, CL_MEM_CONTEXT), context);
        EXPECT_EQ(info<cl_mem>(buffer, CL_MEM_ASSOCIATED_MEMOBJECT), nullptr);
        EXPECT_EQ(info<size_t>(buffer, CL_MEM_OFFSET), 0u);
        EXPECT_EQ(info<cl_bool>(buffer, CL_MEM_USES_SVM_POINTER), cl_bool(CL_FALSE));
        EXPECT_EQ(static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(buffer)->impl)->hostWritten, 1u);
        EXPECT_EQ(clRetainMemObject(buffer), CL_SUCCESS);
        EXPECT_EQ(info<cl_uint>(buffer, CL_MEM_REFERENCE_COUNT), 2u);
        EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
        EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    }
    EXPECT_EQ(liveHandles(), 1) << "the context alone";
}

TEST_F(ClBuffers, SubBuffersInheritFlagsAndKeepTheirParent) {
    char host[1024] = {};
    cl_mem parent = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR | CL_MEM_HOST_WRITE_ONLY,
                                   sizeof host, host, nullptr);
    ASSERT_NE(parent, nullptr);
    const cl_buffer_region region{256, 128};
    cl_int error = 1;
    cl_mem sub = clCreateSubBuffer(parent, 0, CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(info<cl_mem_flags>(sub, CL_MEM_FLAGS),
              cl_mem_flags(CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR | CL_MEM_HOST_WRITE_ONLY))
        << "access, host access and host-pointer flags of the parent";
    EXPECT_EQ(info<void*>(sub, CL_MEM_HOST_PTR), host + 256);
    EXPECT_EQ(info<size_t>(sub, CL_MEM_SIZE), 128u);
    EXPECT_EQ(info<size_t>(sub, CL_MEM_OFFSET), 256u);
    EXPECT_EQ(info<cl_mem>(sub, CL_MEM_ASSOCIATED_MEMOBJECT), parent);
    EXPECT_EQ(info<cl_uint>(parent, CL_MEM_REFERENCE_COUNT), 2u) << "the sub-buffer's reference counts";
    EXPECT_EQ(static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(sub)->impl)->hostWritten, 0u);

    // Own flags replace the inherited ones of their group only.
    cl_mem hostless = clCreateSubBuffer(parent, CL_MEM_HOST_NO_ACCESS, CL_BUFFER_CREATE_TYPE_REGION, &region, nullptr);
    ASSERT_NE(hostless, nullptr);
    EXPECT_EQ(info<cl_mem_flags>(hostless, CL_MEM_FLAGS),
              cl_mem_flags(CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR | CL_MEM_HOST_NO_ACCESS));
    EXPECT_EQ(clReleaseMemObject(hostless), CL_SUCCESS);

    // A region of size 0 at the very end is accepted.
    const cl_buffer_region atEnd{sizeof host, 0};
    cl_mem empty = clCreateSubBuffer(parent, 0, CL_BUFFER_CREATE_TYPE_REGION, &atEnd, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(clReleaseMemObject(empty), CL_SUCCESS);

    // The parent released first stays until its sub-buffer goes.
    auto* parentHandle = reinterpret_cast<ClObjectHandle*>(parent);
    EXPECT_EQ(clReleaseMemObject(parent), CL_SUCCESS);
    EXPECT_EQ(parentHandle->refCount, 1u);
    EXPECT_EQ(clGetMemObjectInfo(parent, CL_MEM_SIZE, 0, nullptr, nullptr), CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(info<cl_mem>(sub, CL_MEM_ASSOCIATED_MEMOBJECT), parent);
    EXPECT_EQ(clReleaseMemObject(sub), CL_SUCCESS);
    EXPECT_EQ(parentHandle->refCount, 0u);
}

struct Calls {
    std::vector<int> order;
    std::vector<cl_mem> handles;
    std::vector<size_t> sizes;  // the object can still be queried
};
template <int Tag>
void CL_CALLBACK record(cl_mem mem, void* data) {
    auto* calls = static_cast<Calls*>(data);
    calls->order.push_back(Tag);
    calls->handles.push_back(mem);
    size_t size = 0;
    clGetMemObjectInfo(mem, CL_MEM_SIZE, sizeof size, &size, nullptr);
    calls->sizes.push_back(size);
}

TEST_F(ClBuffers, DestructorCallbacksRunNewestFirstWithTheObject) {
    cl_mem buffer = clCreateBuffer(context, 0, 64, nullptr, nullptr);
    Calls calls;
    ASSERT_EQ(clSetMemObjectDestructorCallback(buffer, record<1>, &calls), CL_SUCCESS);
    ASSERT_EQ(clSetMemObjectDestructorCallback(buffer, record<2>, &calls), CL_SUCCESS);
    ASSERT_EQ(clSetMemObjectDestructorCallback(buffer, record<3>, &calls), CL_SUCCESS);
    EXPECT_EQ(clSetMemObjectDestructorCallback(buffer, nullptr, &calls), CL_INVALID_VALUE)
        << "a null function is refused, not called later";
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    EXPECT_EQ(calls.order, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(calls.handles, (std::vector<cl_mem>{buffer, buffer, buffer}));
    EXPECT_EQ(calls.sizes, (std::vector<size_t>{0, 0, 0})) << "the handle is no longer the application's";
    EXPECT_EQ(clSetMemObjectDestructorCallback(buffer, record<1>, &calls), CL_INVALID_MEM_OBJECT);
}

TEST_F(ClBuffers, BadArgumentsCreateAndWriteNothing) {
    char host[64] = {};
    cl_mem parent = clCreateBuffer(context, CL_MEM_READ_ONLY, 1024, nullptr, nullptr);
    cl_mem writeOnly = clCreateBuffer(context, CL_MEM_WRITE_ONLY, 1024, nullptr, nullptr);
    const cl_buffer_region inside{0, 64};
    cl_mem sub = clCreateSubBuffer(parent, 0, CL_BUFFER_CREATE_TYPE_REGION, &inside, nullptr);
    cl_mem released = clCreateBuffer(context, 0, 16, nullptr, nullptr);
    ASSERT_EQ(clReleaseMemObject(released), CL_SUCCESS);
    cl_command_queue queue = clCreateCommandQueue(context, d, 0, nullptr);
    const uint64_t maxAlloc = g_clPlatform.devices[0].maxMemAllocSize;
    const uint32_t alignment = g_clPlatform.devices[0].memBaseAddrAlign / 8;
    ASSERT_GT(alignment, 1u);
    const cl_buffer_region misaligned{alignment / 2, 16};
    const cl_buffer_region wrapping{~size_t(0) - 15, 32};  // origin + size wraps to 16
    const cl_buffer_region pastEnd{1000, 25};
    const cl_buffer_region unaligned0{1, 0};

    using Create = std::function<cl_mem(cl_int*)>;
    struct Case {
        const char* what;
        Create create;
        cl_int code;
    };
    auto buffer = [&](cl_mem_flags flags, size_t size, void* ptr) {
        return [=](cl_int* e) { return clCreateBuffer(context, flags, size, ptr, e); };
    };
    auto subOf = [&](cl_mem of, cl_mem_flags flags, cl_buffer_create_type type, const void* info) {
        return [=](cl_int* e) { return clCreateSubBuffer(of, flags, type, info, e); };
    };
    const Case cases[] = {
        {"use and copy", buffer(CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR, 64, host), CL_INVALID_VALUE},
        {"copy without a pointer", buffer(CL_MEM_COPY_HOST_PTR, 64, nullptr), CL_INVALID_HOST_PTR},
        {"use without a pointer", buffer(CL_MEM_USE_HOST_PTR, 64, nullptr), CL_INVALID_HOST_PTR},
        {"pointer without a flag", buffer(CL_MEM_ALLOC_HOST_PTR, 64, host), CL_INVALID_HOST_PTR},
        {"size 0", buffer(0, 0, nullptr), CL_INVALID_BUFFER_SIZE},
        {"a byte past the largest allocation", buffer(0, maxAlloc + 1, nullptr), CL_INVALID_BUFFER_SIZE},
        {"flag 0x40", buffer(0x40, 64, nullptr), CL_INVALID_VALUE},
        {"kernel read and write", buffer(CL_MEM_KERNEL_READ_AND_WRITE, 64, nullptr), CL_INVALID_VALUE},
        {"fine-grain SVM", buffer(CL_MEM_SVM_FINE_GRAIN_BUFFER, 64, nullptr), CL_INVALID_VALUE},
        {"a layout request on a buffer", buffer(0x40000000, 64, host), CL_INVALID_VALUE},
        {"a queue for a context",
         [&](cl_int* e) { return clCreateBuffer(reinterpret_cast<cl_context>(queue), 0, 64, nullptr, e); },
         CL_INVALID_CONTEXT},
        {"sub-buffer of a sub-buffer", subOf(sub, 0, CL_BUFFER_CREATE_TYPE_REGION, &inside), CL_INVALID_MEM_OBJECT},
        {"sub-buffer of a released buffer", subOf(released, 0, CL_BUFFER_CREATE_TYPE_REGION, &inside),
         CL_INVALID_MEM_OBJECT},
        {"sub-buffer of a queue", subOf(reinterpret_cast<cl_mem>(queue), 0, CL_BUFFER_CREATE_TYPE_REGION, &inside),
         CL_INVALID_MEM_OBJECT},
        {"misaligned origin", subOf(parent, 0, CL_BUFFER_CREATE_TYPE_REGION, &misaligned),
         CL_MISALIGNED_SUB_BUFFER_OFFSET},
        {"misaligned empty region", subOf(parent, 0, CL_BUFFER_CREATE_TYPE_REGION, &unaligned0),
         CL_MISALIGNED_SUB_BUFFER_OFFSET},
        {"wrapping region", subOf(parent, 0, CL_BUFFER_CREATE_TYPE_REGION, &wrapping), CL_INVALID_VALUE},
        {"region past the end", subOf(parent, 0, CL_BUFFER_CREATE_TYPE_REGION, &pastEnd), CL_INVALID_VALUE},
        {"unknown create type", subOf(parent, 0, 0x1221, &inside), CL_INVALID_VALUE},
        {"no region", subOf(parent, 0, CL_BUFFER_CREATE_TYPE_REGION, nullptr), CL_INVALID_VALUE},
        {"writable part of a read-only buffer", subOf(parent, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &inside),
         CL_INVALID_VALUE},
        {"readable part of a write-only buffer",
         subOf(writeOnly, CL_MEM_READ_ONLY, CL_BUFFER_CREATE_TYPE_REGION, &inside), CL_INVALID_VALUE},
        {"host pointer on a sub-buffer", subOf(parent, CL_MEM_ALLOC_HOST_PTR, CL_BUFFER_CREATE_TYPE_REGION, &inside),
         CL_INVALID_VALUE},
    };
    const int before = liveHandles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_int error = 1;
        EXPECT_EQ(c.create(&error), nullptr);
        EXPECT_EQ(error, c.code);
        EXPECT_EQ(c.create(nullptr), nullptr) << "no errcode_ret";
        EXPECT_EQ(liveHandles(), before);
    }
    EXPECT_EQ(info<cl_uint>(parent, CL_MEM_REFERENCE_COUNT), 2u) << "no failed call kept the parent";

    // Queries: a short buffer, an unknown name and a foreign handle write nothing.
    char bytes[8] = {};
    size_t size = 99;
    EXPECT_EQ(clGetMemObjectInfo(parent, CL_MEM_SIZE, 4, bytes, &size), CL_INVALID_VALUE);
    EXPECT_EQ(clGetMemObjectInfo(parent, 0x110A, sizeof bytes, bytes, &size), CL_INVALID_VALUE);
    EXPECT_EQ(clGetMemObjectInfo(parent, 0x10FF, sizeof bytes, bytes, &size), CL_INVALID_VALUE);
    EXPECT_EQ(clGetMemObjectInfo(reinterpret_cast<cl_mem>(context), CL_MEM_SIZE, 8, bytes, &size),
              CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(clGetMemObjectInfo(released, CL_MEM_SIZE, 8, bytes, &size), CL_INVALID_MEM_OBJECT);
    for (char b : bytes) EXPECT_EQ(b, 0);
    EXPECT_EQ(size, 99u);
    EXPECT_EQ(clGetMemObjectInfo(parent, CL_MEM_TYPE, 0, nullptr, &size), CL_SUCCESS) << "the size alone";
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(clRetainMemObject(released), CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(clReleaseMemObject(reinterpret_cast<cl_mem>(queue)), CL_INVALID_MEM_OBJECT);

    for (cl_mem m : {sub, parent, writeOnly}) EXPECT_EQ(clReleaseMemObject(m), CL_SUCCESS);
    EXPECT_EQ(clReleaseCommandQueue(queue), CL_SUCCESS);
}

// A device that cannot make the storage: its code comes back, nothing is
// left behind, and a device that made its part gives it back.
int g_created = 0, g_destroyed = 0;
cl_int failingCreate(ClContext*, uint32_t, ClMemObject*) { return CL_MEM_OBJECT_ALLOCATION_FAILURE; }
cl_int countingCreate(ClContext*, uint32_t, ClMemObject*) { return ++g_created, CL_SUCCESS; }
cl_int countingDestroy(ClContext*, uint32_t, ClMemObject*) { return ++g_destroyed, CL_SUCCESS; }

TEST_F(ClBuffers, ADeviceThatCannotMakeTheStorage) {
    ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    const ClDeviceOps saved = ops;
    ops.CreateMemObject = countingCreate;
    ops.DestroyMemObject = countingDestroy;
    cl_mem parent = clCreateBuffer(context, 0, 256, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    ops.CreateMemObject = failingCreate;
    const int before = liveHandles();
    const cl_buffer_region region{0, 64};
    cl_int error = 1;
    EXPECT_EQ(clCreateBuffer(context, 0, 64, nullptr, &error), nullptr);
    EXPECT_EQ(error, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    EXPECT_EQ(clCreateSubBuffer(parent, 0, CL_BUFFER_CREATE_TYPE_REGION, &region, &error), nullptr);
    EXPECT_EQ(error, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    EXPECT_EQ(liveHandles(), before);
    EXPECT_EQ(reinterpret_cast<ClObjectHandle*>(parent)->refCount, 1u);
    EXPECT_EQ(reinterpret_cast<ClObjectHandle*>(context)->refCount, 2u) << "the parent's reference only";
    EXPECT_EQ(clReleaseMemObject(parent), CL_SUCCESS);
    EXPECT_EQ(g_created, 1);
    EXPECT_EQ(g_destroyed, 1);
    ops = saved;
}

}  // namespace
