// The context's record of each device and the small kernel operations of
// the device table.
#include "cl_fixture.h"

namespace {

using ClrtKernelOps = cltest::ClDriver;

TEST_F(ClrtKernelOps, AContextRecordsEachDevicesInternalQueue) {
    load();
    cl_device_id d = device();
    cl_context context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    auto* owner = static_cast<ClContext*>(reinterpret_cast<ClObjectHandle*>(context)->impl);
    EXPECT_EQ(owner->devices[0].device, &g_clPlatform.devices[0]) << "no GL sharing: the platform's device";
    const auto* record = static_cast<const ClContextDeviceRecord*>(owner->devices[0].state);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(g_clPlatform.devices[0].core, nullptr);
    EXPECT_EQ(record->internalQueue, g_clPlatform.devices[0].core->internalQueue);
    ASSERT_NE(record->pipeInfo, nullptr);
    EXPECT_EQ(record->pipeInfo->size, 16u * 16u) << "one 16-byte entry per pipe argument";
    EXPECT_EQ(record->pipeInfo->kind, uint32_t(CLRT_MEM_HOST));
    EXPECT_EQ(record->pipeCount, 0u);
    ClCommandRecord command{owner, 0, nullptr};
    EXPECT_EQ(g_clPlatform.devices[0].ops.GetContextDeviceQueue(&command), CL_SUCCESS);
    EXPECT_EQ(command.deviceQueue, record->internalQueue);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
}

TEST_F(ClrtKernelOps, SmallKernelOperations) {
    load();
    const ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    int word = 7;
    EXPECT_EQ(ops.EnqueueNativeKernel(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, nullptr, nullptr),
              CL_OUT_OF_RESOURCES)
        << "native kernels are not supported";
    EXPECT_EQ(ops.SetKernelArg(nullptr, 0, 0, sizeof word, &word), CL_SUCCESS);
    EXPECT_EQ(ops.SetKernelExecInfo(nullptr, 0, CL_KERNEL_EXEC_INFO_SVM_FINE_GRAIN_SYSTEM, sizeof word, &word),
              CL_SUCCESS);
    EXPECT_EQ(word, 7);
}

}  // namespace
