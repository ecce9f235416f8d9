// clGetDeviceInfo: every query of the range 0x1000-0x105A answers a field of
// the device record; the table says which field and how wide the answer is.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "opencl/cl_api.h"

namespace {

enum class Answer : uint8_t {
    U32,            // 4 bytes
    U64,            // 8 bytes
    U32AsU64,       // a 32-bit field widened to 8 bytes
    String,         // a text pointer; the answer includes the terminator
    WorkItemSizes,  // 8 bytes per work-item dimension
    Extensions,     // the device's extension string
    Platform,       // the platform pointer as an id
};

struct InfoRow {
    cl_device_info param;
    Answer answer;
    size_t offset;
};

#define ROW(param, answer, field) \
    { param, Answer::answer, offsetof(ClDevice, field) }

constexpr InfoRow kRows[] = {
    ROW(CL_DEVICE_TYPE, U32AsU64, deviceType),
    ROW(CL_DEVICE_VENDOR_ID, U32, vendorId),
    ROW(CL_DEVICE_MAX_COMPUTE_UNITS, U32, maxComputeUnits),
    ROW(CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, U32, maxWorkItemDimensions),
    ROW(CL_DEVICE_MAX_WORK_GROUP_SIZE, U64, maxWorkGroupSize),
    ROW(CL_DEVICE_MAX_WORK_ITEM_SIZES, WorkItemSizes, maxWorkItemSizes),
    ROW(CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR, U32, preferredVectorWidth[0]),
    ROW(CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT, U32, preferredVectorWidth[1]),
    ROW(CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT, U32, preferredVectorWidth[2]),
    ROW(CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG, U32, preferredVectorWidth[3]),
    ROW(CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT, U32, preferredVectorWidth[4]),
    ROW(CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE, U32, preferredVectorWidth[5]),
    ROW(CL_DEVICE_MAX_CLOCK_FREQUENCY, U32, maxClockFrequency),
    ROW(CL_DEVICE_ADDRESS_BITS, U32, addressBits),
    ROW(CL_DEVICE_MAX_READ_IMAGE_ARGS, U32, maxReadImageArgs),
    ROW(CL_DEVICE_MAX_WRITE_IMAGE_ARGS, U32, maxWriteImageArgs),
    ROW(CL_DEVICE_MAX_MEM_ALLOC_SIZE, U64, maxMemAllocSize),
    ROW(CL_DEVICE_IMAGE2D_MAX_WIDTH, U64, image2dMaxWidth),
    ROW(CL_DEVICE_IMAGE2D_MAX_HEIGHT, U64, image2dMaxHeight),
    ROW(CL_DEVICE_IMAGE3D_MAX_WIDTH, U64, image3dMaxWidth),
    ROW(CL_DEVICE_IMAGE3D_MAX_HEIGHT, U64, image3dMaxHeight),
    ROW(CL_DEVICE_IMAGE3D_MAX_DEPTH, U64, image3dMaxDepth),
    ROW(CL_DEVICE_IMAGE_SUPPORT, U32, imageSupport),
    ROW(CL_DEVICE_MAX_PARAMETER_SIZE, U64, maxParameterSize),
    ROW(CL_DEVICE_MAX_SAMPLERS, U32, maxSamplers),
    ROW(CL_DEVICE_MEM_BASE_ADDR_ALIGN, U32, memBaseAddrAlign),
    ROW(CL_DEVICE_MIN_DATA_TYPE_ALIGN_SIZE, U32, minDataTypeAlignSize),
    ROW(CL_DEVICE_SINGLE_FP_CONFIG, U64, singleFpConfig),
    ROW(CL_DEVICE_GLOBAL_MEM_CACHE_TYPE, U32, globalMemCacheType),
    ROW(CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE, U32, globalMemCachelineSize),
    ROW(CL_DEVICE_GLOBAL_MEM_CACHE_SIZE, U64, globalMemCacheSize),
    ROW(CL_DEVICE_GLOBAL_MEM_SIZE, U64, globalMemSize),
    ROW(CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE, U64, maxConstantBufferSize),
    ROW(CL_DEVICE_MAX_CONSTANT_ARGS, U32, maxConstantArgs),
    ROW(CL_DEVICE_LOCAL_MEM_TYPE, U32, localMemType),
    ROW(CL_DEVICE_LOCAL_MEM_SIZE, U64, localMemSize),
    ROW(CL_DEVICE_ERROR_CORRECTION_SUPPORT, U32, errorCorrectionSupport),
    ROW(CL_DEVICE_PROFILING_TIMER_RESOLUTION, U64, profilingTimerResolution),
    ROW(CL_DEVICE_ENDIAN_LITTLE, U32, endianLittle),
    ROW(CL_DEVICE_AVAILABLE, U32, available),
    ROW(CL_DEVICE_COMPILER_AVAILABLE, U32, compilerAvailable),
    ROW(CL_DEVICE_EXECUTION_CAPABILITIES, U64, executionCapabilities),
    ROW(CL_DEVICE_QUEUE_PROPERTIES, U64, queueProperties),
    ROW(CL_DEVICE_NAME, String, name),
    ROW(CL_DEVICE_VENDOR, String, vendor),
    ROW(CL_DRIVER_VERSION, String, driverVersion),
    ROW(CL_DEVICE_PROFILE, String, profile),
    ROW(CL_DEVICE_VERSION, String, version),
    ROW(CL_DEVICE_EXTENSIONS, Extensions, extensions),
    ROW(CL_DEVICE_PLATFORM, Platform, platform),
    ROW(CL_DEVICE_DOUBLE_FP_CONFIG, U64, doubleFpConfig),
    ROW(CL_DEVICE_HALF_FP_CONFIG, U64, halfFpConfig),
    ROW(CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF, U32, preferredVectorWidth[6]),
    ROW(CL_DEVICE_HOST_UNIFIED_MEMORY, U32, hostUnifiedMemory),
    ROW(CL_DEVICE_NATIVE_VECTOR_WIDTH_CHAR, U32, nativeVectorWidth[0]),
    ROW(CL_DEVICE_NATIVE_VECTOR_WIDTH_SHORT, U32, nativeVectorWidth[1]),
    ROW(CL_DEVICE_NATIVE_VECTOR_WIDTH_INT, U32, nativeVectorWidth[2]),
    ROW(CL_DEVICE_NATIVE_VECTOR_WIDTH_LONG, U32, nativeVectorWidth[3]),
    ROW(CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT, U32, nativeVectorWidth[4]),
    ROW(CL_DEVICE_NATIVE_VECTOR_WIDTH_DOUBLE, U32, nativeVectorWidth[5]),
    ROW(CL_DEVICE_NATIVE_VECTOR_WIDTH_HALF, U32, nativeVectorWidth[6]),
    ROW(CL_DEVICE_OPENCL_C_VERSION, String, openclCVersion),
    ROW(CL_DEVICE_LINKER_AVAILABLE, U32, linkerAvailable),
    ROW(CL_DEVICE_BUILT_IN_KERNELS, String, builtInKernels),
    ROW(CL_DEVICE_IMAGE_MAX_BUFFER_SIZE, U64, imageMaxBufferSize),
    ROW(CL_DEVICE_IMAGE_MAX_ARRAY_SIZE, U64, imageMaxArraySize),
    ROW(CL_DEVICE_PARENT_DEVICE, U64, parentDevice),
    ROW(CL_DEVICE_PARTITION_MAX_SUB_DEVICES, U32, partitionMaxSubDevices),
    ROW(CL_DEVICE_PARTITION_PROPERTIES, U64, partitionProperties),
    ROW(CL_DEVICE_PARTITION_AFFINITY_DOMAIN, U64, partitionAffinityDomain),
    ROW(CL_DEVICE_PARTITION_TYPE, U64, partitionType),
    ROW(CL_DEVICE_REFERENCE_COUNT, U32, referenceCount),
    ROW(CL_DEVICE_PREFERRED_INTEROP_USER_SYNC, U32, preferredInteropUserSync),
    ROW(CL_DEVICE_PRINTF_BUFFER_SIZE, U64, printfBufferSize),
    ROW(CL_DEVICE_IMAGE_PITCH_ALIGNMENT, U32, imagePitchAlignment),
    ROW(CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT, U32, imageBaseAddressAlignment),
    ROW(CL_DEVICE_MAX_READ_WRITE_IMAGE_ARGS, U32, maxReadWriteImageArgs),
    ROW(CL_DEVICE_MAX_GLOBAL_VARIABLE_SIZE, U64, maxGlobalVariableSize),
    ROW(CL_DEVICE_QUEUE_ON_DEVICE_PROPERTIES, U64, queueProperties),
    ROW(CL_DEVICE_QUEUE_ON_DEVICE_PREFERRED_SIZE, U32, queueOnDevicePreferredSize),
    ROW(CL_DEVICE_QUEUE_ON_DEVICE_MAX_SIZE, U32, queueOnDeviceMaxSize),
    ROW(CL_DEVICE_MAX_ON_DEVICE_QUEUES, U32, maxOnDeviceQueues),
    ROW(CL_DEVICE_MAX_ON_DEVICE_EVENTS, U32, maxOnDeviceEvents),
    ROW(CL_DEVICE_SVM_CAPABILITIES, U64, svmCapabilities),
    ROW(CL_DEVICE_GLOBAL_VARIABLE_PREFERRED_TOTAL_SIZE, U64, globalVariablePreferredTotalSize),
    ROW(CL_DEVICE_MAX_PIPE_ARGS, U32, maxPipeArgs),
    ROW(CL_DEVICE_PIPE_MAX_ACTIVE_RESERVATIONS, U32, pipeMaxActiveReservations),
    ROW(CL_DEVICE_PIPE_MAX_PACKET_SIZE, U32, pipeMaxPacketSize),
    ROW(CL_DEVICE_PREFERRED_PLATFORM_ATOMIC_ALIGNMENT, U32, preferredPlatformAtomicAlignment),
    ROW(CL_DEVICE_PREFERRED_GLOBAL_ATOMIC_ALIGNMENT, U32, preferredGlobalAtomicAlignment),
    ROW(CL_DEVICE_PREFERRED_LOCAL_ATOMIC_ALIGNMENT, U32, preferredLocalAtomicAlignment),
};

#undef ROW

// One row per query, in query order, so a query finds its row by index.
constexpr bool rowsAreDense() {
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].param != CL_DEVICE_TYPE + i) return false;
    return true;
}
static_assert(rowsAreDense());
static_assert(kRows[std::size(kRows) - 1].param == 0x105A);

const char* textAt(const ClDevice* d, size_t offset) {
    const char* text;
    memcpy(&text, reinterpret_cast<const char*>(d) + offset, sizeof text);
    // A device that never opened has no texts; it answers empty ones.
    return text ? text : "";
}

}  // namespace

extern "C" CL_API_ENTRY cl_int CL_API_CALL clGetDeviceInfo(cl_device_id id, cl_device_info param, size_t valueSize,
                                                           void* value, size_t* sizeRet) {
    ClApiFrame frame(clGetDeviceInfo);
    if (!cliValidateDeviceId(id)) return cliErrorReturn(CL_INVALID_DEVICE);
    if (param < CL_DEVICE_TYPE || param >= CL_DEVICE_TYPE + std::size(kRows)) return cliErrorReturn(CL_INVALID_VALUE);
    const ClDevice* d = cliDeviceFromId(id);
    const InfoRow& row = kRows[param - CL_DEVICE_TYPE];
    const char* field = reinterpret_cast<const char*>(d) + row.offset;
    switch (row.answer) {
    case Answer::U32: return cliAnswerQuery(field, sizeof(uint32_t), valueSize, value, sizeRet);
    case Answer::U64: return cliAnswerQuery(field, sizeof(uint64_t), valueSize, value, sizeRet);
    case Answer::U32AsU64: {
        uint32_t narrow;
        memcpy(&narrow, field, sizeof narrow);
        const cl_ulong wide = narrow;
        return cliAnswerQuery(&wide, sizeof wide, valueSize, value, sizeRet);
    }
    case Answer::String: {
        const char* text = textAt(d, row.offset);
        return cliAnswerQuery(text, strlen(text) + 1, valueSize, value, sizeRet);
    }
    case Answer::WorkItemSizes:
        return cliAnswerQuery(field, sizeof(uint64_t) * std::min<uint32_t>(d->maxWorkItemDimensions, 3), valueSize,
                              value, sizeRet);
    case Answer::Extensions: {
        size_t size = 0;
        cliBuildExtensionString(d->extensions, nullptr, &size);
        std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
        if (!text) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
        cliBuildExtensionString(d->extensions, text.get(), nullptr);
        return cliAnswerQuery(text.get(), size, valueSize, value, sizeRet);
    }
    case Answer::Platform: {
        const cl_platform_id platform = cliPlatformToId(d->platform);
        return cliAnswerQuery(&platform, sizeof platform, valueSize, value, sizeRet);
    }
    }
    return cliErrorReturn(CL_INVALID_VALUE);
}
