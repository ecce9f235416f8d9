// Images over a shared buffer that carries its own fences (imported by file
// descriptor with a second descriptor for the fences): another process or
// API may be writing the buffer, and may read what a kernel writes into it.
// A launch waits, before its commands, for the buffer's fences, and after
// them attaches a fence of its own that the GPU signals once the launch's
// commands have run.
#include <cstdlib>

#include "core/services/svc_sync.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

// The import flag: the image's host words are {buffer descriptor, the
// buffer's descriptor for its fences or -1}.
constexpr cl_mem_flags kImportFlag = 0x100000;
constexpr uint32_t kNoDescriptor = 0xFFFFFFFF;
constexpr uint32_t kWaitFlag = 1;
constexpr int32_t kWaitTimeout = 2000000;
// The kind of fence descriptor asked for, and the value its signal writes.
constexpr uint64_t kFenceKind = 18;

bool isImageArgument(const ClKernelArg& a) {
    return !a.isPointer && a.basicType >= CLRT_TYPE_FIRST_IMAGE && a.basicType <= CLRT_TYPE_LAST_IMAGE;
}

ClMemObject* imageOf(const ClKernelArg& a) {
    if (!isImageArgument(a) || a.svmValue || !a.value || a.valueSize < sizeof(void*)) return nullptr;
    auto* handle = *static_cast<ClObjectHandle**>(a.value);
    auto* mem = handle ? static_cast<ClMemObject*>(handle->impl) : nullptr;
    return mem && (mem->kind & CLI_TYPE_IMAGE) ? mem : nullptr;
}

int32_t fenceDescriptor(const ClMemObject* image) {
    return image->externalWords[1] == kNoDescriptor ? -1 : int32_t(image->externalWords[1]);
}

}  // namespace

extern "C" {

cl_int clrtCollectFencedImages(ClKernel* kernel, ClKernelDeviceState* state) {
    std::free(state->fencedImages);
    state->fencedImages = nullptr;
    state->fencedImageCount = 0;
    state->flagsB &= uint8_t(~CLRT_FLAGS_B_FENCED_IMAGES);
    const ClKernelArgs* args = kernel->args;
    uint32_t count = 0;
    for (uint32_t i = 0; i < args->count; ++i) {
        const ClMemObject* image = imageOf(args->args[i]);
        count += image && (image->flags & kImportFlag) && fenceDescriptor(image) >= 0;
    }
    if (!count) return CL_SUCCESS;
    state->fencedImages = static_cast<ClMemObject**>(std::calloc(count, sizeof(ClMemObject*)));
    if (!state->fencedImages) return CL_OUT_OF_HOST_MEMORY;
    for (uint32_t i = 0; i < args->count; ++i) {
        ClMemObject* image = imageOf(args->args[i]);
        if (image && (image->flags & kImportFlag) && fenceDescriptor(image) >= 0)
            state->fencedImages[state->fencedImageCount++] = image;
    }
    state->flagsB |= CLRT_FLAGS_B_FENCED_IMAGES;
    return CL_SUCCESS;
}

void clrtWaitFencedImages(ClDeviceQueue* queue, const ClKernelDeviceState* state) {
    for (uint32_t i = 0; i < state->fencedImageCount; ++i) {
        const __SvcWaitBufferFence wait{fenceDescriptor(state->fencedImages[i]), kWaitFlag, kWaitTimeout, 1};
        // A fence that cannot be waited for leaves the buffer as it is; the
        // launch goes on, as the other user's writes are theirs to order.
        svcWaitBufferFence(queue->service, &wait);
    }
}

cl_int clrtSignalFencedImages(ClDeviceQueue* queue, const ClKernelDeviceState* state) {
    for (uint32_t i = 0; i < state->fencedImageCount; ++i) {
        __SvcCreateFenceFD fence{kFenceKind, -1, 0, 0};
        if (!svcCreateFenceFD(queue->service, &fence) || fence.fd < 0) continue;
        const __SvcSetBufferFence attach{fenceDescriptor(state->fencedImages[i]), fence.fd, 1};
        const bool attached = svcSetBufferFence(queue->service, &attach) == 1;
        // An attached fence the GPU is never told to signal would hold the
        // buffer's other users for ever.
        const bool signalled = !attached || clrtWriteFenceSignal(queue, fence.value, kFenceKind);
        svcDestroyFenceFD(queue->service, fence.fd);
        if (!signalled) return CL_OUT_OF_RESOURCES;
    }
    return CL_SUCCESS;
}

}  // extern "C"
