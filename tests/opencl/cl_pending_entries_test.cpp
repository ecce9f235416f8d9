// Entries whose objects the driver does not make yet: they check the handles
// they are given (the kind's error for a wrong one) and refuse the call,
// creators with null and the code in errcode_ret.
#include <functional>

#include "cl_fixture.h"

namespace {

using cltest::ClDriver;

using ClPendingEntries = ClDriver;

TEST_F(ClPendingEntries, HandlesAreCheckedThenTheCallIsRefused) {
    load();
    ClObjectHandle* handles[] = {
        cliHandleCreate(nullptr, CLI_TYPE_CONTEXT, nullptr), cliHandleCreate(nullptr, CLI_TYPE_QUEUE, nullptr),
        cliHandleCreate(nullptr, CLI_TYPE_BUFFER, nullptr),  cliHandleCreate(nullptr, CLI_TYPE_PROGRAM, nullptr),
        cliHandleCreate(nullptr, CLI_TYPE_KERNEL, nullptr),  cliHandleCreate(nullptr, CLI_TYPE_EVENT, nullptr),
        cliHandleCreate(nullptr, CLI_TYPE_SAMPLER, nullptr),
    };
    const auto context = reinterpret_cast<cl_context>(handles[0]);
    const auto queue = reinterpret_cast<cl_command_queue>(handles[1]);
    const auto buffer = reinterpret_cast<cl_mem>(handles[2]);
    const auto program = reinterpret_cast<cl_program>(handles[3]);
    const auto event = reinterpret_cast<cl_event>(handles[5]);
    const auto wrongQueue = reinterpret_cast<cl_command_queue>(handles[0]);
    char byte = 0;
    struct Case {
        const char* what;
        std::function<cl_int()> call;
        cl_int result;
    };
    // For creators the case returns errcode_ret and checks the null result.
    auto creator = [](std::function<void*(cl_int*)> create) {
        return [create] {
            cl_int error = 1;
            return create(&error) == nullptr ? error : 1;
        };
    };
    const Case cases[] = {
        {"context info of a queue",
         [&] {
             return clGetContextInfo(reinterpret_cast<cl_context>(queue), CL_CONTEXT_NUM_DEVICES, 4, &byte, nullptr);
         },
         CL_INVALID_CONTEXT},
        {"flush a context", [&] { return clFlush(wrongQueue); }, CL_INVALID_COMMAND_QUEUE},
        {"queue without a context", creator([&](cl_int* e) { return clCreateCommandQueue(nullptr, nullptr, 0, e); }),
         CL_INVALID_CONTEXT},
        {"migrate SVM memory",
         [&] {
             const void* pointer = &byte;
             return clEnqueueSVMMigrateMem(queue, 1, &pointer, nullptr, 0, 0, nullptr, nullptr);
         },
         CL_INVALID_OPERATION},
        {"read a program",
         [&] {
             return clEnqueueReadBuffer(queue, reinterpret_cast<cl_mem>(program), 1, 0, 1, &byte, 0, nullptr, nullptr);
         },
         CL_INVALID_MEM_OBJECT},
        {"an image without a descriptor",
         creator([&](cl_int* e) { return clCreateImage(context, 0, nullptr, nullptr, nullptr, e); }),
         CL_INVALID_IMAGE_DESCRIPTOR},
        {"kernel of a buffer",
         creator([&](cl_int* e) { return clCreateKernel(reinterpret_cast<cl_program>(buffer), "k", e); }),
         CL_INVALID_PROGRAM},
        {"launch an event",
         [&] { return clEnqueueTask(queue, reinterpret_cast<cl_kernel>(event), 0, nullptr, nullptr); },
         CL_INVALID_KERNEL},
        {"context without devices",
         creator([&](cl_int* e) { return clCreateContext(nullptr, 0, nullptr, nullptr, nullptr, e); }),
         CL_INVALID_VALUE},
        {"context of a foreign device", creator([&](cl_int* e) {
             const auto foreign = reinterpret_cast<cl_device_id>(&byte);
             return clCreateContext(nullptr, 1, &foreign, nullptr, nullptr, e);
         }),
         CL_INVALID_DEVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(byte, 0);
    }
    // A creator without errcode_ret still returns null.
    EXPECT_EQ(clCreateProgramWithBuiltInKernels(context, 0, nullptr, nullptr, nullptr), nullptr);
    // Device operations of objects to come refuse too, with their own
    // signatures; Flush and Finish without a queue have nothing to submit.
    const ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    EXPECT_EQ(ops.Finish(nullptr), CL_SUCCESS);
    EXPECT_EQ(ops.Flush(nullptr), CL_SUCCESS);
    EXPECT_EQ(ops.ImageFormatToIndex(nullptr), 92u);
    EXPECT_EQ(ops.reserved52, nullptr);
    EXPECT_EQ(cliSortImageFormatTable(), 1);
}

}  // namespace
