// How the work-items of a work-group spread over the EU's hardware threads:
// the thread pattern chosen from the local size and the kernel's binding
// values, the threads a group then takes, the local size the driver picks
// when the application gives none, the local size x written for a dispatch,
// and the sub-group queries, which are answered by the same two functions.
#include "core/services/utl_math.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

constexpr uint32_t kPatternLinear = 0;
constexpr uint32_t kPatternRows = 1;
constexpr uint32_t kPatternTiles = 2;
constexpr uint32_t kPatternOther = 3;

// Kernels below this code size take the row and tile patterns more readily
// in 64-wide mode.
constexpr uint32_t kSmallCodeBytes = 1600;

constexpr uint64_t kQueryMaxSubGroupSize = 0x2033;
constexpr uint64_t kQuerySubGroupCount = 0x2034;

using utl::ceilDiv;
bool multipleOf(uint64_t value, uint64_t of) { return value % of == 0; }

// The shape of a kernel's current instance; a kernel without device state
// is taken as 32-wide with linear threads.
ClrtThreadShape shapeOf(const ClKernelDeviceState* state) {
    const ClKernelBodyBinding* body = state ? state->bodyBinding : nullptr;
    if (!body) return ClrtThreadShape{0, 0, 0, 0};
    return ClrtThreadShape{uint32_t(body->threadMode), uint32_t(body->patternMode), body->euAsm,
                           uint32_t(body->binarySize)};
}

}  // namespace

extern "C" {

uint32_t clrtThreadWidth(uint32_t threadMode) { return threadMode ? 64 : 32; }

uint32_t clrtChooseThreadPattern(const ClrtThreadShape* shape, const uint64_t local[3]) {
    const uint64_t x = local[0], y = local[1], z = local[2];
    if (shape->euAsm != 0 || shape->patternMode == 0) return shape->patternMode;
    const bool smallCode = shape->binarySize < kSmallCodeBytes;
    switch (shape->threadMode) {
    case 0:
        if (multipleOf(x, 32)) return kPatternRows;
        if (y == 1) return z == 1 ? kPatternRows : kPatternLinear;
        if (!multipleOf(x, 8)) return kPatternLinear;
        return multipleOf(y, 4) ? kPatternTiles : kPatternLinear;
    case 1:
        if (multipleOf(x, 64)) return kPatternRows;
        if (y == 1 && z == 1) return kPatternRows;
        if (multipleOf(x, 8) && multipleOf(y, 8)) return kPatternTiles;
        if (smallCode && multipleOf(x, 32)) return kPatternRows;
        if (!multipleOf(x, 8)) return kPatternLinear;
        return smallCode && multipleOf(y, 4) ? kPatternTiles : kPatternLinear;
    default: return kPatternOther;
    }
}

uint32_t clrtThreadsPerGroup(const uint64_t local[3], uint32_t pattern, uint32_t threadMode) {
    const uint64_t x = local[0], y = local[1], z = local[2];
    const uint64_t width = clrtThreadWidth(threadMode);
    // The hardware's thread count is 32 bits wide; larger groups wrap, as the
    // chip's own arithmetic does.
    switch (pattern) {
    case kPatternRows: return static_cast<uint32_t>(ceilDiv(x, width) * y * z);
    case kPatternTiles: return static_cast<uint32_t>(ceilDiv(x, 8) * z * (threadMode ? ceilDiv(y, 8) : ceilDiv(y, 4)));
    default: return static_cast<uint32_t>(ceilDiv(x * y * z, width));
    }
}

void clrtDefaultLocalSize(const ClrtThreadShape* shape, size_t local[3]) {
    if (shape->threadMode > 1) return;
    const bool wide = shape->threadMode == 1;
    switch (shape->patternMode) {
    case kPatternLinear:
    case kPatternRows:
        local[0] = wide ? 64 : 32;
        local[1] = 1;
        local[2] = 1;
        return;
    case kPatternTiles:
        local[0] = 8;
        local[1] = wide ? 8 : 4;
        local[2] = 1;
        return;
    default: return;
    }
}

uint64_t clrtDispatchLocalSizeX(const ClrtThreadShape* shape, bool localSizeGiven, bool usesBarrier, uint64_t globalX,
                                uint64_t localX) {
    if (localSizeGiven || usesBarrier) return localX;
    const uint64_t width = clrtThreadWidth(shape->threadMode);
    return multipleOf(globalX, width) ? width : localX;
}

cl_int clrtSubGroupInfo(const ClrtThreadShape* shape, uint64_t param, const size_t* inputs, uint32_t inputCount,
                        cl_ulong* value) {
    switch (param) {
    case kQueryMaxSubGroupSize: *value = clrtThreadWidth(shape->threadMode); return CL_SUCCESS;
    case kQuerySubGroupCount: {
        uint64_t local[3] = {1, 1, 1};
        for (uint32_t i = 0; i < inputCount && i < 3; ++i) local[i] = inputs[i];
        *value = clrtThreadsPerGroup(local, clrtChooseThreadPattern(shape, local), shape->threadMode);
        return CL_SUCCESS;
    }
    default: return CL_INVALID_VALUE;
    }
}

cl_int clrtChooseLocalWorkSize(ClCommandQueue* queue, ClKernel* kernel, size_t localSizes[3]) {
    const int32_t entry = kernel && queue ? clrtKernelEntryForQueue(kernel, queue->device) : -1;
    const ClrtThreadShape shape = shapeOf(entry < 0 ? nullptr : clrtKernelState(kernel, uint32_t(entry)));
    clrtDefaultLocalSize(&shape, localSizes);
    return CL_SUCCESS;
}

cl_int clrtGetKernelSubGroupInfo(ClKernel* kernel, uint32_t entryIndex, cl_kernel_sub_group_info param,
                                 const size_t* inputs, uint32_t inputCount, cl_ulong* value) {
    const ClrtThreadShape shape = shapeOf(kernel ? clrtKernelState(kernel, entryIndex) : nullptr);
    return clrtSubGroupInfo(&shape, param, inputs, inputCount, value);
}

}  // extern "C"
