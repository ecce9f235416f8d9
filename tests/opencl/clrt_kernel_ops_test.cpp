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

// The GL side of a sharing context as a test gives it: its answer, the
// adapter description it reports and the share handle.
struct FakeGL {
    int result;
    QV_ADAPTER_INFO adapter;
    void* display;
    void* glContext;
};
FakeGL g_gl;
int fakeDeviceInfo(ClGLDeviceInfoRequest* request) {
    g_gl.display = request->display;
    g_gl.glContext = request->glContext;
    request->adapterInfo = &g_gl.adapter;
    request->deviceRecord = nullptr;
    request->shareHandle = reinterpret_cast<void*>(uintptr_t(0x5AE));
    return g_gl.result;
}

// A context that shares with GL on the same adapter gets a private copy of
// the device in its entry (its own core, the platform's queue slots), keeps
// the GL share handle, and gives the platform's device back when it goes.
// GL's refusals map to their codes; another adapter is refused; no copy is
// left behind by a refusal, nor when the context's record cannot be made.
TEST_F(ClrtKernelOps, AContextSharingWithGLGetsAPrivateCopyOfTheDevice) {
    load();
    ClDevice* platform = &g_clPlatform.devices[0];
    ASSERT_NE(platform->core, nullptr);
    ClGLInterface gl{};
    gl.isEgl = 1;
    gl.getDeviceInfo = fakeDeviceInfo;
    struct Case {
        const char* what;
        int result;
        bool otherAdapter;
        bool noPipeInformation;  // the context's record cannot be completed
        cl_int status;
    } const cases[] = {
        {"same adapter", 0, false, false, CL_SUCCESS},
        {"another adapter", 0, true, false, CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR},
        {"GL out of memory", 3, false, false, CL_OUT_OF_HOST_MEMORY},
        {"not a share group", 7, false, false, CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR},
        {"any other refusal", 4, false, false, CL_INVALID_OPERATION},
        {"no pipe information", 0, false, true, CL_OUT_OF_HOST_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_gl = FakeGL{c.result, platform->core->adapterInfo, nullptr, nullptr};
        if (c.otherAdapter) g_gl.adapter.deviceId ^= 1;
        ClContextDevice entry{reinterpret_cast<cl_device_id>(platform), platform, nullptr};
        ClContext context{};
        context.devices = &entry;
        context.numDevices = 1;
        context.glInterface = &gl;
        context.eglDisplay = reinterpret_cast<void*>(uintptr_t(0xD15));
        context.glContext = reinterpret_cast<void*>(uintptr_t(0xC7C));
        if (c.noPipeInformation) simGpuFailCall("qvCreateAllocation", 1, -12);
        ASSERT_EQ(platform->ops.CreateContext(&context, 0), c.status);
        EXPECT_EQ(g_gl.display, context.eglDisplay);
        EXPECT_EQ(g_gl.glContext, context.glContext);
        if (c.status != CL_SUCCESS) {
            EXPECT_EQ(entry.device, platform);
            EXPECT_EQ(entry.state, nullptr);
            continue;
        }
        ASSERT_NE(entry.device, platform);
        EXPECT_EQ(entry.device->contextOwned, 1);
        EXPECT_NE(entry.device->core, platform->core);
        EXPECT_EQ(entry.device->core->internalQueue, platform->core->internalQueue);
        EXPECT_EQ(context.glShareHandle, reinterpret_cast<void*>(uintptr_t(0x5AE)));
        // A slot taken through the copy is the platform's.
        const int32_t slot = clrtAllocQueueSlot(entry.device->core);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(platform->core->queueSlots[slot], 1u);
        clrtFreeQueueSlot(entry.device->core, slot);
        EXPECT_EQ(platform->core->queueSlots[slot], 0u);
        EXPECT_EQ(platform->ops.DestroyContext(&context, 0), CL_SUCCESS);
        EXPECT_EQ(entry.device, platform);
    }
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
