// The child launches a kernel leaves in its enqueue buffer, replayed on the
// simulated device. The input is written where a parent's records go (block
// 0) and where each child's own records go (blocks 2 and 3), then replayed:
// whatever it holds, the replay reads only inside the buffer and the
// children's constant words, and ends (every block is replayed at most once).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_kernel_state.h"
#include "oclasm/vyoclasm.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace {

// A parent with two images and a value; a child reading one image and
// writing another (order 1); a child with two argument words (order 2).
const char kProgram[] =
    ".globl _parent\n_parent:\nNOP\n.section .opencl_driver_data\n"
    "IsKKK: y\nEnqueueOrder: 0\n"
    "enqueue_uSlotIndex: 0\noffset_uSlotIndex: 1\nprofiling_uSlotIndex: 2\n"
    "constant_buffer_size: 28\nimage_size: 2\n"
    "argument_binding_info: total_argument_size: 3\n"
    "arg_index: 0, address_qualifier: global read_only, arg_name: a, arg_type_qualifier: 0, is_pointer: n, type: "
    "image2d_t, typename: image2d_t, size: 8 bytes, in_memory: n, offset: 13\n"
    "arg_index: 1, address_qualifier: global read_only, arg_name: b, arg_type_qualifier: 0, is_pointer: n, type: "
    "image2d_t, typename: image2d_t, size: 8 bytes, in_memory: n, offset: 20\n"
    "arg_index: 2, address_qualifier: private, arg_name: n, arg_type_qualifier: 0, is_pointer: n, type: int, "
    "typename: int, size: 4 bytes, in_memory: n, offset: 27\n"
    "uav_image_totalsize: 2\n"
    "arg_index: 0, tSlotIndex: 0, uSlotIndex: 0xFFFFFFFF, resourceType: normalImage, tiled_format: y, "
    "imageWidthCBNo: 13, imageHeightCBNo: 14, imageDepthCBNo: 15, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 16, imageChOrderCBNo: 17, imageRowPitchCBNo: 18, imageSlicePitchCBNo: 19\n"
    "arg_index: 1, tSlotIndex: 1, uSlotIndex: 0xFFFFFFFF, resourceType: normalImage, tiled_format: y, "
    "imageWidthCBNo: 20, imageHeightCBNo: 21, imageDepthCBNo: 22, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 23, imageChOrderCBNo: 24, imageRowPitchCBNo: 25, imageSlicePitchCBNo: 26\n"
    ".globl _images\n_images:\nNOP\n.section .opencl_driver_data\n"
    "IsKKK: y\nIsDeviceEnqueue: y\nEnqueueOrder: 1\n"
    "enqueue_uSlotIndex: 0\noffset_uSlotIndex: 1\nprofiling_uSlotIndex: 2\n"
    "FrequencyCBNO: 15\nconstant_buffer_size: 32\nimage_size: 1\nuav_size: 1\n"
    "argument_binding_info: total_argument_size: 2\n"
    "uav_image_totalsize: 2\n"
    "arg_index: 0, tSlotIndex: 0, uSlotIndex: 0xFFFFFFFF, resourceType: normalImage, tiled_format: y, "
    "imageWidthCBNo: 16, imageHeightCBNo: 17, imageDepthCBNo: 18, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 19, imageChOrderCBNo: 20, imageRowPitchCBNo: 21, imageSlicePitchCBNo: 22\n"
    "arg_index: 1, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 3, bFFC_En: y, bL2Cache_En: y, resourceType: normalImage, "
    "tiled_format: y, imageWidthCBNo: 25, imageHeightCBNo: 26, imageDepthCBNo: 27, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 28, imageChOrderCBNo: 29, imageRowPitchCBNo: 30, imageSlicePitchCBNo: 31\n"
    ".globl _plain\n_plain:\nNOP\n.section .opencl_driver_data\n"
    "IsKKK: y\nIsDeviceEnqueue: y\nEnqueueOrder: 2\n"
    "enqueue_uSlotIndex: 0\noffset_uSlotIndex: 1\nprofiling_uSlotIndex: 2\n"
    "FrequencyCBNO: 15\nconstant_buffer_size: 16\n"
    "argument_binding_info: total_argument_size: 0\n";

constexpr uint64_t kBlockBytes = 0x40000;
// Blocks 0 (the parent's), 2 and 3 (the children's, orders 1 and 2).
constexpr uint32_t kBlocks[] = {0, 2, 3};

struct World {
    vanta::test::SimRoot root;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_kernel parent = nullptr;

    World() {
        // The replay is what is fuzzed: the simulated GPU takes the child
        // dispatches without running their code, which for the sizes an
        // input names could take longer than any fuzzing run.
        simGpuSetExecution(0);
        if (simGpuCreateDeviceFiles(root.root().c_str(), "0000:01:00.0", 128) != 0) std::abort();
        root.writeFile("/dev/dri/card0", "");
        if (cliLibraryInit() != 1) std::abort();
        if (clGetDeviceIDs(nullptr, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) std::abort();
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
        queue = context ? clCreateCommandQueueWithProperties(context, device, nullptr, nullptr) : nullptr;
        if (!queue) std::abort();
        const oclasm::__CLC_BinaryFlagRec flags{CL_PROGRAM_BINARY_TYPE_EXECUTABLE, 0, 0};
        void* binary = nullptr;
        char* log = nullptr;
        if (build_object_with_VYOCLASM(0xA000, &flags, kProgram, &binary, &log) != 0 || !binary) std::abort();
        uint32_t length = 0;
        std::memcpy(&length, binary, 4);
        const size_t size = length;
        const auto* bytes = static_cast<const unsigned char*>(binary);
        cl_program program = clCreateProgramWithBinary(context, 1, &device, &size, &bytes, nullptr, nullptr);
        free_object_with_VYOCLASM(&binary, &log);
        if (!program || clBuildProgram(program, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) std::abort();
        parent = clCreateKernel(program, "parent", nullptr);
        if (!parent) std::abort();
        const cl_image_format formats[2] = {{CL_RGBA, CL_UNORM_INT8}, {CL_R, CL_FLOAT}};
        for (cl_uint i = 0; i < 2; ++i) {
            cl_image_desc desc{};
            desc.image_type = CL_MEM_OBJECT_IMAGE2D;
            desc.image_width = 16 << i;
            desc.image_height = 8;
            cl_mem image = clCreateImage(context, CL_MEM_READ_WRITE, &formats[i], &desc, nullptr, nullptr);
            if (!image || clSetKernelArg(parent, i, sizeof image, &image) != CL_SUCCESS) std::abort();
        }
        const cl_int n = 5;
        if (clSetKernelArg(parent, 2, sizeof n, &n) != CL_SUCCESS) std::abort();
        // The parent's launch makes the queue's enqueue buffer.
        const size_t global = 32, local = 32;
        if (clEnqueueNDRangeKernel(queue, parent, 1, nullptr, &global, &local, 0, nullptr, nullptr) != CL_SUCCESS ||
            clFinish(queue) != CL_SUCCESS)
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size > 0x10000) return 0;
    auto* queue = static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(world.queue)->impl);
    auto* parent = static_cast<ClKernel*>(reinterpret_cast<ClObjectHandle*>(world.parent)->impl);
    ClDeviceQueue* dq = queue->deviceQueue;
    cliApiMutexLock();
    ClDeviceMem* m = dq->queueBuffers[CLRT_ENQUEUE_BUFFER];
    if (!m) std::abort();
    ClrtLockRequest lock{m, CLRT_LOCK_WRITE, nullptr};
    if (!clrtLockResource(dq->server, &lock)) std::abort();
    for (uint32_t block : kBlocks) {
        uint8_t* at = lock.cpu + m->offset + block * kBlockBytes;
        if (size) std::memcpy(at, data, size);
        std::memset(at + size, 0, 4);
    }
    clrtUnlockResource(dq->server, &lock);
    const cl_int status = clrtProcessDeviceEnqueue(queue, parent, 0);
    if (status != CL_SUCCESS && status != CL_OUT_OF_RESOURCES && status != CL_OUT_OF_HOST_MEMORY) std::abort();
    // The reload flag never outlives the replay.
    if (dq->reloadKernel) std::abort();
    cliApiMutexUnlock();
    if (clFinish(world.queue) != CL_SUCCESS) std::abort();
    return 0;
}
