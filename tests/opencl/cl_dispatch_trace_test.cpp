// The ICD dispatch tables: every slot of the loader's table is callable,
// slots the driver does not serve refuse the call, and the traced table
// sends an enter and an exit event around each wrapped entry.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "cl_fixture.h"

namespace {

using cltest::ClDriver;

constexpr size_t kSlots = sizeof(cl_icd_dispatch) / sizeof(void*);

void* slotOf(const cl_icd_dispatch* table, size_t index) {
    void* slot;
    memcpy(&slot, reinterpret_cast<const char*>(table) + index * sizeof(void*), sizeof slot);
    return slot;
}

// The indices the driver serves without a wrapper in either table.
bool isUnwrapped(size_t index) { return index == 0 || index == 1 || index == 4 || index == 65 || index == 107; }

// Other platforms' sharing entries, the extension's device entries, the GL
// sync event, and the OpenCL 2.1 and later slots.
bool isRefusedSlot(size_t i) {
    return (i >= 75 && i <= 80) || (i >= 89 && i <= 92) || (i >= 109 && i <= 122) || i >= 137;
}

using ClDispatch = ClDriver;

TEST_F(ClDispatch, EverySlotHoldsAFunction) {
    const cl_icd_dispatch* plain = cliPlainDispatch();
    const cl_icd_dispatch* traced = cliTracedDispatch();
    ASSERT_EQ(kSlots, 149u);
    for (size_t i = 0; i < kSlots; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(slotOf(plain, i), nullptr);
        EXPECT_NE(slotOf(traced, i), nullptr);
        // Served entries are wrapped in the traced table; refusals and the
        // four untraced entries are the same in both.
        const bool same = isUnwrapped(i) || isRefusedSlot(i);
        EXPECT_EQ(slotOf(plain, i) == slotOf(traced, i), same);
    }
    EXPECT_EQ(plain->clGetExtensionFunctionAddressForPlatform, &clGetExtensionFunctionAddressForPlatform);
    EXPECT_EQ(plain->clGetPlatformIDs, &clGetPlatformIDs);
    EXPECT_EQ(plain->clGetGLContextInfoKHR, &clGetGLContextInfoKHR);
    EXPECT_EQ(plain->clGetKernelSubGroupInfoKHR, &clGetKernelSubGroupInfoKHR);
}

TEST_F(ClDispatch, SlotsTheDriverDoesNotServeRefuseTheCall) {
    const cl_icd_dispatch* t = cliPlainDispatch();
    cl_int error = 0;
    EXPECT_EQ(t->clCreateProgramWithIL(nullptr, nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_OPERATION);
    EXPECT_EQ(t->clCreateBufferWithProperties(nullptr, nullptr, 0, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(t->clGetHostTimer(nullptr, nullptr), CL_INVALID_OPERATION);
    EXPECT_EQ(t->clRetainDeviceEXT(nullptr), CL_INVALID_OPERATION);
    EXPECT_EQ(t->clSetContextDestructorCallback(nullptr, nullptr, nullptr), CL_INVALID_OPERATION);
    using OtherPlatformEntry = cl_int (*)();
    EXPECT_EQ(reinterpret_cast<OtherPlatformEntry>(t->clGetDeviceIDsFromD3D10KHR)(), CL_INVALID_OPERATION);
}

// The OpenCL 1.2 entries the driver implements are its own in the table:
// the GL texture import answers for its context, not with a refusal.
TEST_F(ClDispatch, ImplementedOpenCl12EntriesAreServed) {
    load();
    const cl_icd_dispatch* t = cliPlainDispatch();
    EXPECT_EQ(t->clCreateFromGLTexture, &clCreateFromGLTexture);
    EXPECT_EQ(t->clCreateProgramWithBuiltInKernels, &clCreateProgramWithBuiltInKernels);
    EXPECT_EQ(t->clUnloadPlatformCompiler, &clUnloadPlatformCompiler);
    cl_int error = 0;
    EXPECT_EQ(t->clCreateFromGLTexture(nullptr, 0, 0, 0, 0, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_CONTEXT);
}

// Codes of the events the simulated kernel received from the first-th on.
std::vector<uint32_t> eventCodes(size_t first) {
    std::vector<uint32_t> codes;
    const std::vector<QV_PERF_EVENT> events = simgpu::perfEvents();
    for (size_t i = first; i < events.size(); ++i) codes.push_back(events[i].code);
    return codes;
}

TEST_F(ClDispatch, TracedEntriesSendTheirCodesAroundTheCall) {
    load();
    sim.writeFile("/etc/Enable_clPerfEvent", "");
    const cl_device_id d = device();
    const cl_context context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    auto* queue = reinterpret_cast<ClObjectHandle*>(clCreateCommandQueue(context, d, 0, nullptr));
    ASSERT_NE(queue, nullptr);
    ASSERT_EQ(queue->dispatch, cliTracedDispatch());
    ASSERT_EQ(clReleaseContext(context), CL_SUCCESS);
    const auto q = reinterpret_cast<cl_command_queue>(queue);
    const cl_int untraced = clFinish(q);
    size_t first = simGpuPerfEventCount();
    EXPECT_EQ(first, 0u) << "direct calls are not traced";
    EXPECT_EQ(queue->dispatch->clFinish(q), untraced);
    EXPECT_EQ(eventCodes(first), (std::vector<uint32_t>{0x705E, 0x705F}));  // index 47
    const std::vector<QV_PERF_EVENT> events = simgpu::perfEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].size, 24u);
    EXPECT_EQ(events[0].processId, uint32_t(getpid()));
    EXPECT_LE(events[0].time, events[1].time);

    // The enumeration, platform query, context creation and extension look-up
    // are never traced.
    first = simGpuPerfEventCount();
    const cl_icd_dispatch* t = cliTracedDispatch();
    cl_uint n = 0;
    EXPECT_EQ(t->clGetPlatformIDs(0, nullptr, &n), CL_SUCCESS);
    char name[64];
    EXPECT_EQ(t->clGetPlatformInfo(nullptr, CL_PLATFORM_NAME, sizeof name, name, nullptr), CL_SUCCESS);
    cl_int error = 0;
    t->clCreateContext(nullptr, 0, nullptr, nullptr, nullptr, &error);
    EXPECT_NE(t->clGetExtensionFunctionAddress("clIcdGetPlatformIDsKHR"), nullptr);
    EXPECT_EQ(eventCodes(first), std::vector<uint32_t>{});

    // A traced device query (index 3), and a wrapper of the last traced index.
    EXPECT_EQ(t->clGetDeviceInfo(device(), CL_DEVICE_NAME, sizeof name, name, nullptr), CL_SUCCESS);
    EXPECT_STREQ(name, "Wend");
    t->clGetKernelSubGroupInfoKHR(nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(eventCodes(first), (std::vector<uint32_t>{0x7006, 0x7007, 0x7110, 0x7111}));

    // Without the primary node the events are lost, not the call.
    first = simGpuPerfEventCount();
    unlink(sim.hostPath("/dev/dri/card0").c_str());
    EXPECT_EQ(queue->dispatch->clFinish(q), untraced);
    EXPECT_EQ(eventCodes(first), std::vector<uint32_t>{});
    EXPECT_EQ(clReleaseCommandQueue(q), CL_SUCCESS);
}

}  // namespace
