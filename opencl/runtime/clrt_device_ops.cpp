// The device-operations table. An operation whose objects the runtime does
// not make yet answers CL_INVALID_OPERATION with its real signature, so the
// API layer can already reach every slot.
#include <cstdlib>
#include <cstring>

#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_platform.h"
#include "opencl/runtime/clrt_sampler_state.h"
#include "opencl/runtime/clrt_svm_window.h"

namespace {

template <typename Fn>
struct NotBuilt;

template <typename... Args>
struct NotBuilt<cl_int (*)(Args...)> {
    static cl_int call(Args...) { return CL_INVALID_OPERATION; }
};

template <typename Slot>
void notBuilt(Slot& slot) {
    slot = &NotBuilt<Slot>::call;
}

}  // namespace

extern "C" {

cl_int clrtCreateSubDevices(ClDevice* device, const cl_device_partition_property*, cl_uint, cl_device_id* outDevices,
                            cl_uint* numDevicesRet) {
    // Partitioning is not supported: the device is its own only sub-device.
    if (outDevices) outDevices[0] = reinterpret_cast<cl_device_id>(device);
    if (numDevicesRet) *numDevicesRet = 1;
    return CL_SUCCESS;
}

cl_int clrtCreateMemObject(ClContext* context, uint32_t devicePosition, ClMemObject* mem) {
    if (mem->kind == CLI_TYPE_BUFFER && mem->isSvm) return clrtCreateSvmBufferResource(context, devicePosition, mem);
    if (mem->kind == CLI_TYPE_BUFFER) return clrtCreateBufferResource(context, devicePosition, mem);
    if (mem->kind == CLI_TYPE_PIPE) return clrtCreatePipe(context, devicePosition, mem);
    if (mem->kind & CLI_TYPE_IMAGE) return clrtCreateImage(context, devicePosition, mem);
    return CL_SUCCESS;
}

cl_int clrtDestroyMemObject(ClContext* context, uint32_t deviceIndex, ClMemObject* mem) {
    if (mem->kind == CLI_TYPE_BUFFER && mem->isSvm)
        clrtDestroySvmBufferResource(context, deviceIndex, mem);
    else if (mem->kind == CLI_TYPE_BUFFER) {
        clrtFreeOwnedMappings(context, mem, deviceIndex);
        clrtDestroyBufferResource(context, deviceIndex, mem);
    }
    if (mem->kind == CLI_TYPE_PIPE) clrtDestroyPipe(context, deviceIndex, mem);
    if (mem->kind & CLI_TYPE_IMAGE) {
        clrtFreeOwnedImageMappings(mem, deviceIndex);
        clrtDestroyImage(context, deviceIndex, mem);
    }
    return CL_SUCCESS;
}

cl_int clrtEnqueueNativeKernel(ClCommandQueue*, void(CL_CALLBACK*)(void*), void*, size_t, cl_uint, const cl_mem*,
                               const void**, cl_uint, const cl_event*, ClEvent*) {
    return CL_OUT_OF_RESOURCES;
}

// Argument changes reach the device through the kernel's dirty-argument mask.
cl_int clrtSetKernelArg(ClKernel*, uint32_t, cl_uint, size_t, const void*) { return CL_SUCCESS; }

// The SVM pointer list goes into the device memory of the SVM allocation
// that holds it, at the list's own place there (the GPU reads the list
// where the application put it). A list that lies in no SVM allocation of
// the device, or runs past the end of the one it starts in, is refused.
cl_int clrtSetKernelExecInfo(ClKernel* kernel, uint32_t entry, cl_kernel_exec_info param, size_t size,
                             const void* value) {
    if (param == CL_KERNEL_EXEC_INFO_SVM_FINE_GRAIN_SYSTEM) return CL_SUCCESS;
    const ClProgram* program = kernel->program;
    ClDevice* device = program->entries[entry].device;
    const ClMemObject* allocation = cliSvmFindAllocation(device, value);
    if (!allocation) return CL_INVALID_VALUE;
    // The look-up's origin belongs to launches; the list's own offset is
    // worked out here.
    const uint64_t offset = uint64_t(uintptr_t(value) - uintptr_t(allocation->hostPtr));
    if (offset > allocation->bufferSize || size > allocation->bufferSize - offset) return CL_INVALID_VALUE;
    const ClContext* context = program->context;
    uint32_t position = 0;
    while (position < context->numDevices && context->devices[position].device != device) ++position;
    auto* d = position < context->numDevices && allocation->deviceResources
                  ? static_cast<ClDeviceMem*>(allocation->deviceResources[position])
                  : nullptr;
    ClDeviceQueue* queue = device->core ? device->core->internalQueue : nullptr;
    if (!d || !queue) return CL_OUT_OF_HOST_MEMORY;
    ClrtLockRequest lock{d, CLRT_LOCK_WRITE, nullptr};
    if (!clrtLockResource(queue->server, &lock)) return CL_OUT_OF_HOST_MEMORY;
    uint8_t* at = lock.cpu + d->offset + offset;
    if (at != value) std::memmove(at, value, size);
    clrtUnlockResource(queue->server, &lock);
    return CL_SUCCESS;
}

void clrtInstallDeviceOps(ClDevice* device) {
    ClDeviceOps& o = device->ops;
    o = ClDeviceOps{};
    o.CreateContext = clrtCreateContext;
    o.DestroyContext = clrtDestroyContext;
    o.CreateCommandQueue = clrtCreateCommandQueue;
    o.DestroyCommandQueue = clrtDestroyCommandQueue;
    o.Flush = clrtFlush;
    o.Finish = clrtFinish;
    o.CreateMemObject = clrtCreateMemObject;
    o.DestroyMemObject = clrtDestroyMemObject;
    o.ReadBuffer = clrtReadBuffer;
    o.WriteBuffer = clrtWriteBuffer;
    o.CopyBuffer = clrtCopyBuffer;
    o.ReadBufferRect = clrtReadBufferRect;
    o.WriteBufferRect = clrtWriteBufferRect;
    o.CopyBufferRect = clrtCopyBufferRect;
    o.ReadImage = clrtSyncedReadImage;
    o.WriteImage = clrtSyncedWriteImage;
    o.CopyImage = clrtSyncedCopyImage;
    o.CopyImageToBuffer = clrtSyncedCopyImageToBuffer;
    o.CopyBufferToImage = clrtSyncedCopyBufferToImage;
    o.MapBuffer = clrtMapBuffer;
    o.MapImage = clrtSyncedMapImage;
    o.UnmapMemObject = clrtSyncedUnmapMemObject;
    o.MigrateMemObjects = clrtMigrateMemObjects;
    o.CreateSampler = clrtCreateSampler;
    o.DestroySampler = clrtDestroySampler;
    o.CreateProgram = clrtCreateProgram;
    o.DestroyProgram = clrtDestroyProgram;
    o.CreateKernel = clrtCreateKernel;
    o.DestroyKernel = clrtDestroyKernel;
    o.ChooseLocalWorkSize = clrtChooseLocalWorkSize;
    o.EnqueueNDRange = clrtEnqueueNDRange;
    o.EnqueueNativeKernel = clrtEnqueueNativeKernel;
    o.CreateEvent = clrtCreateEvent;
    o.CreateUserEvent = clrtCreateUserEvent;
    o.DestroyEvent = clrtDestroyEvent;
    o.UpdateEventStatus = clrtUpdateEventStatus;
    o.GetEventProfilingInfo = clrtGetEventProfilingInfo;
    o.FinishEvent = clrtFinishEvent;
    o.WaitForEvent = clrtWaitForEvent;
    o.EnqueueMarker = clrtEnqueueMarker;
    o.EnqueueWaitForEvents = clrtEnqueueWaitForEvents;
    o.EnqueueBarrier = clrtEnqueueBarrier;
    o.CreateFromGLBuffer = clrtCreateFromGLBuffer;
    o.CreateFromGLTexture = clrtCreateFromGLTexture;
    o.CreateFromGLRenderbuffer = clrtCreateFromGLRenderbuffer;
    o.AcquireGLObjects = clrtAcquireGLObjects;
    o.ReleaseGLObjects = clrtReleaseGLObjects;
    o.SetCommandQueueProperty = clrtSetCommandQueueProperty;
    o.ImageFormatToIndex = clrtImageFormatToIndex;
    o.GetSupportedImageFormats = clrtGetSupportedImageFormats;
    o.IsImageFormatSupported = clrtIsImageFormatSupported;
    o.GetBuildOptionsString = clrtGetBuildOptionsString;
    o.PlayerCommand = clrtPlayerCommand;
    o.GetCompilerTarget = clrtGetCompilerTarget;
    o.WrapLibraryBinary = clrtWrapLibraryBinary;
    o.WrapProgramBinary = clrtWrapProgramBinary;
    o.SetKernelArg = clrtSetKernelArg;
    o.GetContextDeviceQueue = clrtGetContextDeviceQueue;
    o.SetUserEventStatus = clrtSetUserEventStatus;
    o.CreateSubDevices = clrtCreateSubDevices;
    o.FillImage = clrtSyncedFillImage;
    o.EnqueueMarkerWithWaitList = clrtEnqueueBarrierWithWaitList;
    o.EnqueueBarrierWithWaitList = clrtEnqueueBarrierWithWaitList;
    o.GetEventFenceInfo = clrtGetEventFenceInfo;
    o.GetKernelSubGroupInfo = clrtGetKernelSubGroupInfo;
    o.EnqueueSVMFree = clrtEnqueueSVMFree;
    o.SetKernelExecInfo = clrtSetKernelExecInfo;
    o.SetEventCallback = clrtSetEventCallback;
}

}  // extern "C"
