// The OpenCL driver's objects on a simulated machine: a simulated root with
// the GPU's render node (and the primary node the trace events go to), the
// library's load step run by the test once it has planted what it needs,
// and its unload step and the simulated kernel's leak check at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opencl/cl_api.h"
#include "opencl/cl_objects.h"
#include "opencl/runtime/clrt_platform.h"
#include "platform/drmshim/drmshim.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace cltest {

class ClDriver : public ::testing::Test {
protected:
    void SetUp() override {
        vantaDrmShimResetDevices();
        ASSERT_EQ(simGpuCreateDeviceFiles(sim.root().c_str(), "0000:01:00.0", 128), 0);
        sim.writeFile("/dev/dri/card0", "");
    }

    void TearDown() override {
        if (loaded) unload();
        vantaDrmShimResetDevices();
        EXPECT_EQ(simgpu::resetAndReport(), "") << "the unload left kernel objects behind";
    }

    // The library's load step, as its constructor runs it.
    void load() {
        ASSERT_FALSE(loaded);
        ASSERT_EQ(cliLibraryInit(), 1);
        loaded = true;
    }

    void unload() {
        loaded = false;
        EXPECT_EQ(cliLibraryFini(), 1);
    }

    // The only platform and, when there is one, its first device.
    cl_platform_id platform() {
        cl_platform_id p = nullptr;
        EXPECT_EQ(clGetPlatformIDs(1, &p, nullptr), CL_SUCCESS);
        return p;
    }
    cl_device_id device() {
        cl_device_id d = nullptr;
        EXPECT_EQ(clGetDeviceIDs(nullptr, CL_DEVICE_TYPE_ALL, 1, &d, nullptr), CL_SUCCESS);
        return d;
    }

    void useNoGpu() { ASSERT_EQ(vantaDrmShimSetDevices(nullptr, 0), 0); }

    vanta::test::SimRoot sim;
    bool loaded = false;
};

// A device query's answer as raw bytes.
inline std::string deviceInfo(cl_device_id d, cl_device_info param) {
    size_t size = 0;
    if (clGetDeviceInfo(d, param, 0, nullptr, &size) != CL_SUCCESS) return "<error>";
    std::string out(size, '\0');
    if (clGetDeviceInfo(d, param, size, out.data(), nullptr) != CL_SUCCESS) return "<error>";
    return out;
}

template <typename T>
T deviceValue(cl_device_id d, cl_device_info param) {
    T value{};
    EXPECT_EQ(clGetDeviceInfo(d, param, sizeof value, &value, nullptr), CL_SUCCESS) << std::hex << param;
    return value;
}

inline std::string deviceText(cl_device_id d, cl_device_info param) {
    const std::string raw = deviceInfo(d, param);
    return raw.empty() ? raw : raw.substr(0, raw.size() - 1);
}

// How many handles of any kind are alive. The pool is the API mutex's: a
// front end's completion on a thread of its own may be releasing handles.
inline int liveHandles() {
    const bool lock = !cliApiMutexHeld();
    if (lock) cliApiMutexLock();
    int n = 0;
    for (uint32_t slot = 0; slot < CLI_POOL_RECORDS; ++slot)
        if (cliHandlePoolRecord(slot)->refCount > 0) ++n;
    if (lock) cliApiMutexUnlock();
    return n;
}

// Whether any submission from index `from` on lists the allocation.
inline bool submissionsList(uint32_t handle, size_t from) {
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = from; i < all.size(); ++i)
        for (uint32_t a = 1; a < all[i].allocationCount; ++a)
            if (all[i].allocations[a].hAllocation == handle) return true;
    return false;
}

// A context on one device with a command queue, released at the end.
struct ContextQueue {
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    void make(cl_device_id d) {
        context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
        ASSERT_NE(context, nullptr);
        queue = clCreateCommandQueue(context, d, 0, nullptr);
        ASSERT_NE(queue, nullptr);
    }
    ~ContextQueue() {
        if (queue) clReleaseCommandQueue(queue);
        if (context) clReleaseContext(context);
    }
};

}  // namespace cltest
