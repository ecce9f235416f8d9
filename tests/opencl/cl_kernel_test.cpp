// Kernels: creation from a built program, argument values checked by kind,
// the queries, and every check of a launch before the device dispatches it.
#include <functional>

#include "cl_program_fixture.h"

namespace {

using cltest::assemble;
using cltest::ClProgramTest;

class ClKernelTest : public ClProgramTest {
protected:
    void SetUp() override {
        ClProgramTest::SetUp();
        program = fromBinary(assemble(cltest::twoKernelText()));
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
        queue = clCreateCommandQueue(ctx, dev, 0, nullptr);
        ASSERT_NE(queue, nullptr);
        buffer = clCreateBuffer(ctx, CL_MEM_READ_WRITE, 256, nullptr, nullptr);
        ASSERT_NE(buffer, nullptr);
        sampler = clCreateSampler(ctx, CL_TRUE, CL_ADDRESS_CLAMP, CL_FILTER_NEAREST, nullptr);
        ASSERT_NE(sampler, nullptr);
        baseline = cltest::liveHandles();
    }
    void TearDown() override {
        for (cl_kernel k : {vadd, shaped})
            if (k) clReleaseKernel(k);
        if (sampler) clReleaseSampler(sampler);
        if (buffer) clReleaseMemObject(buffer);
        if (queue) clReleaseCommandQueue(queue);
        if (program) clReleaseProgram(program);
        ClProgramTest::TearDown();
    }

    cl_kernel create(const char* name) {
        cl_int status = 1;
        cl_kernel k = clCreateKernel(program, name, &status);
        EXPECT_EQ(status, CL_SUCCESS);
        return k;
    }

    // vadd with every argument set.
    void readyVadd() {
        vadd = create("vadd");
        for (cl_uint i = 0; i < 3; ++i) ASSERT_EQ(clSetKernelArg(vadd, i, sizeof buffer, &buffer), CL_SUCCESS);
        const cl_int n = 64;
        ASSERT_EQ(clSetKernelArg(vadd, 3, sizeof n, &n), CL_SUCCESS);
    }

    static ClKernel* record(cl_kernel k) { return static_cast<ClKernel*>(reinterpret_cast<ClObjectHandle*>(k)->impl); }

    cl_program program = nullptr;
    cl_command_queue queue = nullptr;
    cl_mem buffer = nullptr;
    cl_sampler sampler = nullptr;
    cl_kernel vadd = nullptr;
    cl_kernel shaped = nullptr;
};

TEST_F(ClKernelTest, ArgumentsAreCheckedByKind) {
    vadd = create("vadd");
    shaped = create("shaped");
    ASSERT_NE(vadd, nullptr);
    ASSERT_NE(shaped, nullptr);
    const cl_mem noBuffer = nullptr;
    const cl_sampler noSampler = nullptr;
    const cl_mem samplerAsBuffer = reinterpret_cast<cl_mem>(sampler);
    const cl_sampler bufferAsSampler = reinterpret_cast<cl_sampler>(buffer);
    const cl_int n = 5;
    const cl_long wide = 5;
    struct Case {
        const char* what;
        cl_kernel* kernel;
        cl_uint index;
        size_t size;
        const void* value;
        cl_int status;
    };
    const Case cases[] = {
        {"an index past the arguments", &vadd, 4, sizeof n, &n, CL_INVALID_ARG_INDEX},
        {"a buffer of 4 bytes", &vadd, 0, 4, &buffer, CL_INVALID_ARG_SIZE},
        {"a buffer without a value (a null buffer)", &vadd, 0, sizeof buffer, nullptr, CL_SUCCESS},
        {"a sampler as buffer", &vadd, 0, sizeof buffer, &samplerAsBuffer, CL_INVALID_MEM_OBJECT},
        {"a null buffer", &vadd, 1, sizeof buffer, &noBuffer, CL_SUCCESS},
        {"a buffer", &vadd, 0, sizeof buffer, &buffer, CL_SUCCESS},
        {"an int of 8 bytes", &vadd, 3, sizeof wide, &wide, CL_INVALID_ARG_SIZE},
        {"an int", &vadd, 3, sizeof n, &n, CL_SUCCESS},
        {"a local with a value", &shaped, 0, 12, &n, CL_INVALID_ARG_VALUE},
        {"a local of 0 bytes", &shaped, 0, 0, nullptr, CL_INVALID_ARG_SIZE},
        {"a null image", &shaped, 2, sizeof buffer, &noBuffer, CL_INVALID_MEM_OBJECT},
        {"a buffer as image", &shaped, 2, sizeof buffer, &buffer, CL_INVALID_MEM_OBJECT},
        {"a null sampler", &shaped, 3, sizeof sampler, &noSampler, CL_INVALID_SAMPLER},
        {"a buffer as sampler", &shaped, 3, sizeof sampler, &bufferAsSampler, CL_INVALID_SAMPLER},
        {"a sampler of 4 bytes", &shaped, 3, 4, &sampler, CL_INVALID_ARG_SIZE},
        {"a sampler", &shaped, 3, sizeof sampler, &sampler, CL_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clSetKernelArg(*c.kernel, c.index, c.size, c.value), c.status);
    }
    EXPECT_EQ(record(vadd)->setArgCount, 3);
    EXPECT_EQ(record(shaped)->setArgCount, 1);
    // The kernel holds what its arguments name: the sampler outlives the
    // application's reference.
    EXPECT_EQ(clReleaseSampler(sampler), CL_SUCCESS);
    sampler = nullptr;
    EXPECT_EQ(cltest::liveHandles(), baseline + 2);

    // Two local arguments aligned to 16: 12 bytes then 100 take 16 and 112.
    ASSERT_EQ(clSetKernelArg(shaped, 0, 12, nullptr), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(shaped, 1, 100, nullptr), CL_SUCCESS);
    EXPECT_EQ(record(shaped)->args->args[0].valueSize, 16u);
    EXPECT_EQ(record(shaped)->args->args[1].valueSize, 112u);
    EXPECT_EQ(record(shaped)->args->localArgTotal, 128u);
    cl_ulong local = 0;
    EXPECT_EQ(clGetKernelWorkGroupInfo(shaped, dev, CL_KERNEL_LOCAL_MEM_SIZE, sizeof local, &local, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(local, 128u);

    // Only a change marks an argument for the device.
    ClKernel* k = record(vadd);
    k->changedArgs = 0;
    EXPECT_EQ(clSetKernelArg(vadd, 3, sizeof n, &n), CL_SUCCESS);
    EXPECT_EQ(k->changedArgs, 0u);
    const cl_int m = 6;
    EXPECT_EQ(clSetKernelArg(vadd, 3, sizeof m, &m), CL_SUCCESS);
    EXPECT_EQ(k->changedArgs, 1u << 3);
    // A buffer always counts as changed.
    EXPECT_EQ(clSetKernelArg(vadd, 0, sizeof buffer, &buffer), CL_SUCCESS);
    EXPECT_EQ(k->changedArgs, 1u << 3 | 1u);
}

TEST_F(ClKernelTest, QueriesAnswerFromTheBinary) {
    vadd = create("vadd");
    shaped = create("shaped");
    char name[16] = {};
    EXPECT_EQ(clGetKernelInfo(vadd, CL_KERNEL_FUNCTION_NAME, sizeof name, name, nullptr), CL_SUCCESS);
    EXPECT_STREQ(name, "vadd");
    cl_program owner = nullptr;
    EXPECT_EQ(clGetKernelInfo(vadd, CL_KERNEL_PROGRAM, sizeof owner, &owner, nullptr), CL_SUCCESS);
    EXPECT_EQ(owner, program);
    cl_context context = nullptr;
    EXPECT_EQ(clGetKernelInfo(vadd, CL_KERNEL_CONTEXT, sizeof context, &context, nullptr), CL_SUCCESS);
    EXPECT_EQ(context, ctx);
    EXPECT_EQ(clGetKernelInfo(vadd, 0x1195, sizeof name, name, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(clGetKernelInfo(vadd, CL_KERNEL_FUNCTION_NAME, 4, name, nullptr), CL_INVALID_VALUE);

    struct ArgCase {
        cl_kernel* kernel;
        cl_uint index;
        cl_kernel_arg_address_qualifier address;
        cl_kernel_arg_access_qualifier access;
        const char* name;
        const char* type;
    };
    const ArgCase args[] = {
        {&vadd, 0, CL_KERNEL_ARG_ADDRESS_GLOBAL, CL_KERNEL_ARG_ACCESS_NONE, "a", "float*"},
        {&vadd, 3, CL_KERNEL_ARG_ADDRESS_PRIVATE, CL_KERNEL_ARG_ACCESS_NONE, "n", "int"},
        {&shaped, 1, CL_KERNEL_ARG_ADDRESS_LOCAL, CL_KERNEL_ARG_ACCESS_NONE, "more", "float4*"},
        {&shaped, 2, CL_KERNEL_ARG_ADDRESS_GLOBAL, CL_KERNEL_ARG_ACCESS_READ_ONLY, "picture", "image2d_t"},
        {&shaped, 3, CL_KERNEL_ARG_ADDRESS_PRIVATE, CL_KERNEL_ARG_ACCESS_NONE, "smp", "sampler_t"},
    };
    for (const ArgCase& c : args) {
        SCOPED_TRACE(c.name);
        cl_kernel_arg_address_qualifier address = 0;
        EXPECT_EQ(
            clGetKernelArgInfo(*c.kernel, c.index, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof address, &address, nullptr),
            CL_SUCCESS);
        EXPECT_EQ(address, c.address);
        cl_kernel_arg_access_qualifier access = 0;
        EXPECT_EQ(
            clGetKernelArgInfo(*c.kernel, c.index, CL_KERNEL_ARG_ACCESS_QUALIFIER, sizeof access, &access, nullptr),
            CL_SUCCESS);
        EXPECT_EQ(access, c.access);
        // A buffer of exactly the reported size gets the name with its NUL.
        size_t size = 0;
        EXPECT_EQ(clGetKernelArgInfo(*c.kernel, c.index, CL_KERNEL_ARG_NAME, 0, nullptr, &size), CL_SUCCESS);
        std::string text(size, 'x');
        EXPECT_EQ(clGetKernelArgInfo(*c.kernel, c.index, CL_KERNEL_ARG_NAME, size, text.data(), nullptr), CL_SUCCESS);
        EXPECT_EQ(text, std::string(c.name) + '\0');
        char type[16] = {};
        EXPECT_EQ(clGetKernelArgInfo(*c.kernel, c.index, CL_KERNEL_ARG_TYPE_NAME, sizeof type, type, nullptr),
                  CL_SUCCESS);
        EXPECT_STREQ(type, c.type);
    }
    EXPECT_EQ(clGetKernelArgInfo(vadd, 4, CL_KERNEL_ARG_NAME, sizeof name, name, nullptr), CL_INVALID_ARG_INDEX);
    EXPECT_EQ(clGetKernelArgInfo(vadd, 0, 0x119F, sizeof name, name, nullptr), CL_INVALID_VALUE);

    struct GroupCase {
        cl_kernel* kernel;
        cl_kernel_work_group_info param;
        size_t value;
    };
    const size_t deviceMax = cliDeviceFromId(dev)->maxWorkGroupSize;
    const GroupCase groups[] = {
        {&vadd, CL_KERNEL_WORK_GROUP_SIZE, deviceMax},
        {&vadd, CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE, 64},
        {&shaped, CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE, 64},  // 16 times 64 / 16
        {&vadd, CL_KERNEL_PRIVATE_MEM_SIZE, 0},
    };
    for (const GroupCase& g : groups) {
        size_t value = 99;
        EXPECT_EQ(clGetKernelWorkGroupInfo(*g.kernel, dev, g.param, sizeof value, &value, nullptr), CL_SUCCESS);
        EXPECT_EQ(value, g.value) << std::hex << g.param;
    }
    size_t sizes[3] = {9, 9, 9};
    EXPECT_EQ(clGetKernelWorkGroupInfo(vadd, nullptr, CL_KERNEL_COMPILE_WORK_GROUP_SIZE, sizeof sizes, sizes, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(sizes[0] + sizes[1] + sizes[2], 0u);
    EXPECT_EQ(clGetKernelWorkGroupInfo(shaped, dev, CL_KERNEL_COMPILE_WORK_GROUP_SIZE, sizeof sizes, sizes, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(sizes[0], 16u);
    EXPECT_EQ(sizes[1], 1u);
    size_t zero = 0;
    const cl_device_id foreign = reinterpret_cast<cl_device_id>(&zero);
    EXPECT_EQ(clGetKernelWorkGroupInfo(vadd, foreign, CL_KERNEL_WORK_GROUP_SIZE, sizeof zero, &zero, nullptr),
              CL_INVALID_DEVICE);
    EXPECT_EQ(clGetKernelWorkGroupInfo(vadd, dev, 0x11B5, sizeof zero, &zero, nullptr), CL_INVALID_VALUE);
}

TEST_F(ClKernelTest, BadArgumentsOfTheOtherKernelEntriesChangeNothing) {
    vadd = create("vadd");
    const cl_bool yes = CL_TRUE, no = CL_FALSE;
    float svm[4] = {};
    size_t value = 7;
    size_t zero = 0;
    const cl_device_id foreign = reinterpret_cast<cl_device_id>(&zero);
    const size_t local[1] = {64};
    struct Case {
        const char* what;
        std::function<cl_int()> call;
        cl_int status;
    };
    const Case cases[] = {
        {"exec info of another kind", [&] { return clSetKernelExecInfo(vadd, 0x11B8, sizeof no, &no); },
         CL_INVALID_VALUE},
        {"exec info without a value",
         [&] { return clSetKernelExecInfo(vadd, CL_KERNEL_EXEC_INFO_SVM_FINE_GRAIN_SYSTEM, sizeof no, nullptr); },
         CL_INVALID_VALUE},
        {"exec info of 0 bytes",
         [&] { return clSetKernelExecInfo(vadd, CL_KERNEL_EXEC_INFO_SVM_FINE_GRAIN_SYSTEM, 0, &no); },
         CL_INVALID_VALUE},
        {"fine-grain system SVM",
         [&] { return clSetKernelExecInfo(vadd, CL_KERNEL_EXEC_INFO_SVM_FINE_GRAIN_SYSTEM, sizeof yes, &yes); },
         CL_INVALID_OPERATION},
        {"an SVM pointer past the arguments", [&] { return clSetKernelArgSVMPointer(vadd, 4, svm); },
         CL_INVALID_ARG_INDEX},
        {"a null SVM pointer", [&] { return clSetKernelArgSVMPointer(vadd, 0, nullptr); }, CL_INVALID_ARG_VALUE},
        {"an SVM pointer for a value", [&] { return clSetKernelArgSVMPointer(vadd, 3, svm); }, CL_INVALID_ARG_VALUE},
        {"an SVM pointer of a program",
         [&] { return clSetKernelArgSVMPointer(reinterpret_cast<cl_kernel>(program), 0, svm); }, CL_INVALID_KERNEL},
        {"sub-groups of a foreign device",
         [&] {
             return clGetKernelSubGroupInfoKHR(vadd, foreign, CL_KERNEL_MAX_SUB_GROUP_SIZE_FOR_NDRANGE_KHR,
                                               sizeof local, local, sizeof value, &value, nullptr);
         },
         CL_INVALID_DEVICE},
        {"a sub-group count without sizes",
         [&] {
             return clGetKernelSubGroupInfoKHR(vadd, dev, CL_KERNEL_SUB_GROUP_COUNT_FOR_NDRANGE_KHR, 0, nullptr,
                                               sizeof value, &value, nullptr);
         },
         CL_INVALID_VALUE},
        {"a sub-group answer of 4 bytes",
         [&] {
             return clGetKernelSubGroupInfoKHR(vadd, dev, CL_KERNEL_MAX_SUB_GROUP_SIZE_FOR_NDRANGE_KHR, sizeof local,
                                               local, 4, &value, nullptr);
         },
         CL_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(record(vadd)->setArgCount, 0);
        EXPECT_EQ(value, 7u);
        EXPECT_EQ(cltest::liveHandles(), baseline + 1);
    }
    // The answers past the checks.
    EXPECT_EQ(clSetKernelExecInfo(vadd, CL_KERNEL_EXEC_INFO_SVM_FINE_GRAIN_SYSTEM, sizeof no, &no), CL_SUCCESS);
    size_t size = 0;
    EXPECT_EQ(clGetKernelSubGroupInfoKHR(vadd, dev, CL_KERNEL_MAX_SUB_GROUP_SIZE_FOR_NDRANGE_KHR, sizeof local, local,
                                         0, nullptr, &size),
              CL_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(clGetKernelSubGroupInfoKHR(vadd, nullptr, CL_KERNEL_MAX_SUB_GROUP_SIZE_FOR_NDRANGE_KHR, sizeof local,
                                         local, sizeof value, &value, nullptr),
              CL_SUCCESS);
    EXPECT_TRUE(value == 32 || value == 64) << value;  // by the kernel's SIMD width
    EXPECT_EQ(clSetKernelArgSVMPointer(vadd, 0, svm), CL_SUCCESS);
    EXPECT_EQ(record(vadd)->args->args[0].svmValue, 1u);
    EXPECT_EQ(record(vadd)->setArgCount, 1);
    // A value set later replaces the raw pointer with storage of its own.
    EXPECT_EQ(clSetKernelArg(vadd, 0, sizeof buffer, &buffer), CL_SUCCESS);
    EXPECT_EQ(record(vadd)->args->args[0].svmValue, 0u);
    EXPECT_EQ(record(vadd)->setArgCount, 1);
}

TEST_F(ClKernelTest, KernelsOfAProgramAreMadeTogetherOrNotAtAll) {
    cl_uint count = 0;
    EXPECT_EQ(clCreateKernelsInProgram(program, 0, nullptr, &count), CL_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(cltest::liveHandles(), baseline);
    cl_kernel kernels[2] = {};
    EXPECT_EQ(clCreateKernelsInProgram(program, 1, kernels, &count), CL_INVALID_VALUE);
    EXPECT_EQ(kernels[0], nullptr);
    EXPECT_EQ(cltest::liveHandles(), baseline);
    ASSERT_EQ(clCreateKernelsInProgram(program, 2, kernels, &count), CL_SUCCESS);
    char name[16] = {};
    EXPECT_EQ(clGetKernelInfo(kernels[1], CL_KERNEL_FUNCTION_NAME, sizeof name, name, nullptr), CL_SUCCESS);
    EXPECT_STREQ(name, "shaped");
    vadd = kernels[0];
    shaped = kernels[1];
    // A kernel keeps its program; no kernel of an unknown name.
    cl_int status = 0;
    EXPECT_EQ(clCreateKernel(program, "nope", &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_KERNEL_NAME);
    EXPECT_EQ(clCreateKernel(program, nullptr, &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_VALUE);
    EXPECT_EQ(clReleaseProgram(program), CL_SUCCESS);
    program = nullptr;
    cl_uint references = 0;
    EXPECT_EQ(clGetKernelInfo(vadd, CL_KERNEL_REFERENCE_COUNT, sizeof references, &references, nullptr), CL_SUCCESS);
    EXPECT_EQ(references, 1u);
}

TEST_F(ClKernelTest, LaunchesAreCheckedInOrderBeforeTheDevice) {
    readyVadd();
    shaped = create("shaped");
    ASSERT_EQ(clSetKernelArg(shaped, 0, 16, nullptr), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(shaped, 1, 16, nullptr), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(shaped, 3, sizeof sampler, &sampler), CL_SUCCESS);
    // The image argument cannot be set until images exist: mark it set.
    ClKernel* s = record(shaped);
    s->args->args[2].isSet = 1;
    s->setArgCount = 4;
    cl_kernel unset = create("vadd");
    cl_context other = clCreateContext(nullptr, 1, &dev, nullptr, nullptr, nullptr);
    cl_command_queue otherQueue = clCreateCommandQueue(other, dev, 0, nullptr);
    cl_event foreignEvent = clCreateUserEvent(other, nullptr);
    cl_event userEvent = clCreateUserEvent(ctx, nullptr);
    const size_t g64[3] = {64, 64, 64}, g100[1] = {100};
    const size_t l0[1] = {0}, l8[1] = {8}, l16[1] = {16}, l1024[1] = {1024}, l512x2[2] = {512, 2};
    const size_t l32[1] = {32};
    const cl_event badEvent = reinterpret_cast<cl_event>(buffer);
    struct Case {
        const char* what;
        cl_command_queue q;
        cl_kernel k;
        cl_uint dims;
        const size_t* global;
        const size_t* local;
        cl_uint waits;
        const cl_event* list;
        cl_int status;
    };
    const Case cases[] = {
        {"a count without a list", queue, vadd, 1, g64, nullptr, 1, nullptr, CL_INVALID_EVENT_WAIT_LIST},
        {"a list without a count", queue, vadd, 1, g64, nullptr, 0, &userEvent, CL_INVALID_EVENT_WAIT_LIST},
        {"no queue", nullptr, vadd, 1, g64, nullptr, 0, nullptr, CL_INVALID_COMMAND_QUEUE},
        {"no kernel", queue, nullptr, 1, g64, nullptr, 0, nullptr, CL_INVALID_KERNEL},
        {"an event as kernel", queue, reinterpret_cast<cl_kernel>(userEvent), 1, g64, nullptr, 0, nullptr,
         CL_INVALID_KERNEL},
        {"a buffer in the wait list", queue, vadd, 1, g64, nullptr, 1, &badEvent, CL_INVALID_EVENT_WAIT_LIST},
        {"a queue of another context", otherQueue, vadd, 1, g64, nullptr, 0, nullptr, CL_INVALID_CONTEXT},
        {"an event of another context", queue, vadd, 1, g64, nullptr, 1, &foreignEvent, CL_INVALID_CONTEXT},
        {"an argument unset", queue, unset, 1, g64, nullptr, 0, nullptr, CL_INVALID_KERNEL_ARGS},
        {"no dimension", queue, vadd, 0, g64, nullptr, 0, nullptr, CL_INVALID_WORK_DIMENSION},
        {"four dimensions", queue, vadd, 4, g64, nullptr, 0, nullptr, CL_INVALID_WORK_DIMENSION},
        {"no global size", queue, vadd, 1, nullptr, nullptr, 0, nullptr, CL_INVALID_GLOBAL_WORK_SIZE},
        {"a local size of 0", queue, vadd, 1, g64, l0, 0, nullptr, CL_SUCCESS},
        {"a local size past the item size", queue, vadd, 1, g64, l1024, 0, nullptr, CL_INVALID_WORK_ITEM_SIZE},
        {"a group past the kernel's size", queue, vadd, 2, g64, l512x2, 0, nullptr, CL_INVALID_WORK_GROUP_SIZE},
        {"not the required size", queue, shaped, 1, g64, l8, 0, nullptr, CL_INVALID_WORK_GROUP_SIZE},
        {"no local size with a required one", queue, shaped, 1, g64, nullptr, 0, nullptr, CL_INVALID_WORK_GROUP_SIZE},
        // Past the checks the device dispatches the launch and the event
        // is made.
        {"the required size", queue, shaped, 1, g64, l16, 0, nullptr, CL_SUCCESS},
        {"a local size that does not divide", queue, vadd, 1, g100, l32, 0, nullptr, CL_SUCCESS},
        {"the driver's local size", queue, vadd, 3, g64, nullptr, 1, &userEvent, CL_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_event event = nullptr;
        const int before = cltest::liveHandles();
        EXPECT_EQ(clEnqueueNDRangeKernel(c.q, c.k, c.dims, nullptr, c.global, c.local, c.waits, c.list, &event),
                  c.status);
        const bool dispatched = c.status == CL_SUCCESS && c.local != l0;
        EXPECT_EQ(event != nullptr, dispatched);
        if (event) {
            EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
        }
        if (!dispatched) {
            EXPECT_EQ(cltest::liveHandles(), before);
        }
    }
    EXPECT_EQ(record(vadd)->localSizeGiven, 0u);
    EXPECT_EQ(clEnqueueTask(queue, vadd, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(clEnqueueTask(queue, unset, 0, nullptr, nullptr), CL_INVALID_KERNEL_ARGS);
    // Native kernels: checked, then refused by a device without them.
    auto native = [](void*) {};
    int args = 0;
    EXPECT_EQ(clEnqueueNativeKernel(queue, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, nullptr, nullptr),
              CL_INVALID_VALUE);
    EXPECT_EQ(clEnqueueNativeKernel(queue, native, &args, 0, 0, nullptr, nullptr, 0, nullptr, nullptr),
              CL_INVALID_VALUE);
    EXPECT_EQ(clEnqueueNativeKernel(queue, native, nullptr, 4, 0, nullptr, nullptr, 0, nullptr, nullptr),
              CL_INVALID_VALUE);
    const cl_int expected = (cliDeviceFromId(dev)->executionCapabilities & CL_EXEC_NATIVE_KERNEL)
                                ? CL_OUT_OF_RESOURCES
                                : CL_INVALID_OPERATION;
    EXPECT_EQ(clEnqueueNativeKernel(queue, native, &args, sizeof args, 0, nullptr, nullptr, 0, nullptr, nullptr),
              expected);
    EXPECT_EQ(clSetUserEventStatus(userEvent, CL_COMPLETE), CL_SUCCESS);
    EXPECT_EQ(clFinish(queue), CL_SUCCESS);
    for (cl_event e : {foreignEvent, userEvent}) EXPECT_EQ(clReleaseEvent(e), CL_SUCCESS);
    EXPECT_EQ(clReleaseKernel(unset), CL_SUCCESS);
    EXPECT_EQ(clReleaseCommandQueue(otherQueue), CL_SUCCESS);
    EXPECT_EQ(clReleaseContext(other), CL_SUCCESS);
}

}  // namespace
