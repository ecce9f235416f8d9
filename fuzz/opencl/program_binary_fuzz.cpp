// A program binary as an application hands it to clCreateProgramWithBinary,
// bare and wrapped in a container, on a context of the simulated device; an
// accepted binary is built and its kernel names and kernels are read. Never a
// crash or a read outside the given bytes (the bytes are copied into a block
// of their own size for that), and never an accepted program binary that the
// driver's own check refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "opencl/cl_api.h"
#include "opencl/cl_program_binary.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace {

struct World {
    vanta::test::SimRoot root;
    cl_device_id device = nullptr;
    cl_context context = nullptr;

    World() {
        if (simGpuCreateDeviceFiles(root.root().c_str(), "0000:01:00.0", 128) != 0) std::abort();
        root.writeFile("/dev/dri/card0", "");
        if (cliLibraryInit() != 1) std::abort();
        if (clGetDeviceIDs(nullptr, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) std::abort();
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
        if (!context) std::abort();
    }
};

void readKernels(cl_program program) {
    size_t size = 0;
    // A binary whose build failed has no names: its size alone reads 0.
    if (clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &size) != CL_SUCCESS || size == 0) return;
    std::vector<char> names(size);
    if (clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, size, names.data(), nullptr) != CL_SUCCESS) std::abort();
    if (std::strlen(names.data()) != size - 1) std::abort();
    cl_uint count = 0;
    if (clCreateKernelsInProgram(program, 0, nullptr, &count) != CL_SUCCESS) return;
    std::vector<cl_kernel> kernels(count ? count : 1);
    if (clCreateKernelsInProgram(program, count, kernels.data(), &count) != CL_SUCCESS) return;
    for (cl_uint k = 0; k < count; ++k) {
        cl_uint args = 0;
        clGetKernelInfo(kernels[k], CL_KERNEL_NUM_ARGS, sizeof args, &args, nullptr);
        for (cl_uint a = 0; a < args; ++a) {
            char text[64];
            size_t length = 0;
            clGetKernelArgInfo(kernels[k], a, CL_KERNEL_ARG_NAME, 0, nullptr, &length);
            if (length <= sizeof text) clGetKernelArgInfo(kernels[k], a, CL_KERNEL_ARG_NAME, length, text, nullptr);
        }
        clReleaseKernel(kernels[k]);
    }
}

void tryBinary(const World& w, const std::vector<uint8_t>& bytes) {
    // A block of exactly the input's size, so that any read past it is seen.
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    const unsigned char* binary = copy;
    const size_t length = bytes.size();
    cl_int status = 0;
    cl_program program = clCreateProgramWithBinary(w.context, 1, &w.device, &length, &binary, nullptr, &status);
    if (program) {
        ClContainerParts parts{copy, length, nullptr, 0};
        if (cliIsProgramContainer(copy, length) && cliSplitContainer(copy, length, &parts) != CL_SUCCESS) std::abort();
        if (parts.trailerSize == 0 && cliCheckProgramBinary(parts.inner, parts.innerSize) != CL_SUCCESS) std::abort();
        if (clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr) == CL_SUCCESS) readKernels(program);
        clReleaseProgram(program);
    }
    std::free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    std::vector<uint8_t> bare(data, data + size);
    tryBinary(world, bare);
    // The same bytes as the inner binary of a container without a trailer.
    std::vector<uint8_t> wrapped(28 + size, 0);
    const uint64_t trailerAt = size + 20, inner = size;
    std::memcpy(wrapped.data(), "TNVS", 4);
    std::memcpy(wrapped.data() + 4, &trailerAt, 8);
    std::memcpy(wrapped.data() + 12, &inner, 8);
    if (size) std::memcpy(wrapped.data() + 20, data, size);
    tryBinary(world, wrapped);
    return 0;
}
