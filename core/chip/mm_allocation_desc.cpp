// From a usage request to the allocation descriptor the kernel (or the
// allocation manager) places memory by: allocation type, pool, alignment,
// priority and memory attributes.
#include <array>

#include "core/chip/rm_resource.h"
#include "core/services/apm_patch.h"
#include "core/chip/mm_chip.h"
#include "core/services/options_registry.h"
#include "core/server/server_v7q.h"

namespace {

// ---- Allocation type by usage id (1-107; 0 for every other id). Usage ids
// 7-26 are five stages' groups of the same five kinds.
constexpr uint32_t kUsageCount = 108;
// clang-format off
constexpr std::array<uint8_t, kUsageCount> kTypeByUsage{
    // usage 0-9
    0, 25, 25, 1, 2, 16, 0, 18, 4, 5,
    // usage 10-19
    6, 7, 18, 4, 5, 6, 7, 18, 4, 5,
    // usage 20-29
    6, 7, 18, 4, 5, 6, 7, 19, 4, 5,
    // usage 30-39
    6, 7, 10, 12, 14, 20, 3, 0, 0, 0,
    // usage 40-49
    18, 4, 5, 6, 10, 0, 0, 0, 0, 0,
    // usage 50-59
    0, 0, 0, 0, 22, 23, 0, 37, 0, 0,
    // usage 60-69
    0, 17, 17, 24, 1, 38, 36, 26, 0, 0,
    // usage 70-79
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // usage 80-89
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // usage 90-99
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // usage 100-107
    0, 0, 0, 31, 32, 33, 34, 35,
};
// clang-format on

// ---- Priority of types 3-33; every other type is low.
constexpr uint32_t kPrioLow = 0x28000000;
constexpr uint32_t kPrioMid = 0x78000000;
constexpr uint32_t kPrioHigh = 0xA0000000;
constexpr uint32_t kPrioTop = 0xC8000000;
constexpr uint32_t kFirstPrioritisedType = 3;
constexpr std::array<uint32_t, 31> kPriorityByType{
    kPrioHigh, kPrioMid, kPrioLow, kPrioLow, kPrioHigh, kPrioHigh, kPrioTop, kPrioHigh,  // 3-10
    kPrioHigh, kPrioTop, kPrioTop, kPrioTop, kPrioTop,  kPrioLow,  kPrioMid, kPrioHigh,  // 11-18
    kPrioHigh, kPrioTop, kPrioTop, kPrioTop, kPrioLow,  kPrioLow,  kPrioMid, kPrioTop,   // 19-26
    kPrioTop,  kPrioTop, kPrioLow, kPrioLow, kPrioLow,  kPrioTop,  kPrioTop,             // 27-33
};

// ---- Alignment classes by type.
enum class Align : uint8_t { k4, k8, k64, k256, k4096, k32K, k64K, kSurface };
constexpr Align A4 = Align::k4, A8 = Align::k8, A64 = Align::k64, A256 = Align::k256, A4K = Align::k4096,
                A32K = Align::k32K, A64K = Align::k64K, ASurf = Align::kSurface;
// clang-format off
constexpr std::array<Align, 40> kAlignByType{
    // type 0-9
    A32K, A256, A256, A256, ASurf, A256, A256, A4, ASurf, ASurf,
    // type 10-19
    ASurf, A4, ASurf, A4, ASurf, A4, A4, A64, A256, A256,
    // type 20-29
    A4, A32K, A4, A4, A64, A256, A4K, A32K, A4, A4,
    // type 30-39
    A4, A256, A4, ASurf, A8, A256, A64K, A256, A64K, A32K,
};
// clang-format on

// ---- Descriptor bits the core fills (the kernel-interface library reads them).
// Byte 60, CPU access and tiling. The tiling bit is the one the kernel
// keeps with the buffer and hands back to whoever opens it, so a surface
// shared with another process or API is read with the layout it was made in.
constexpr uint8_t kCpuVisible = MM_DESC_CPU_VISIBLE;  // bit 0
constexpr uint8_t kAccessClassBit = 0x04;             // bit 2: low bit of the access class
constexpr uint8_t kTiled = MM_DESC_TILED;             // bit 7
// Byte 61, compression.
constexpr uint8_t kCompressed = 0x01;
// Byte 63, kernel fence (bit 0), and the caller's bits 4, 6 and 7 of flags A.
constexpr uint8_t kKernelFence = 0x01;
// Byte 64, resource bits (bits 7-9 of the word at 64 are the pool).
constexpr uint8_t kReservedMemory = 0x01;
constexpr uint32_t kPoolShift = 7;
constexpr uint32_t kAccessClassShift = 2;  // bits 2-3 of byte 65

enum : uint32_t {
    kPoolLocal = 2,
    kPoolNonLocal = 4,
    kPoolVideo = 6,
};

bool isVideoServer(const CIL2Server_v7q* server) {
    return server->apiKind == CIL2_API_VIDEO || server->apiKind == CIL2_API_VIDEO_ALT;
}

uint32_t appRecordNumber(const CIL2Server_v7q* server) {
    return server->pAppPatch ? server->pAppPatch->recordNumber : 0;
}

// A simulation model answers through pfnGetCModelInfo; pools follow its
// memory model while it is attached.
bool cmodelAttached() { return pfnGetCModelInfo != nullptr; }

// Applications and formats whose CPU-read resources choose their pool by
// their own bit rather than always going non-local.
bool nonLocalClassException(const CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource) {
    const uint32_t record = appRecordNumber(server);
    const bool app = (record >= 68 && record <= 71) || (record >= 74 && record <= 76);
    const uint32_t format = uint32_t(resource->Format);
    return app || format == 89 || format == 86;
}

bool wantsReservedMemory(const RM_RESOURCE_V7Q* resource) {
    return resource && (resource->Usage & RM_USAGE_MM_ALLOC_FLAG);
}

// Bytes 36-42 and the two attribute words, by pool and access class.
void setMemoryAttributes(CIL2Server_v7q* server, const MMARG_ALLOC_V7Q* arg, uint32_t pool, uint32_t c,
                         MM_ALLOCATION_DESC* desc) {
    uint32_t code = 1;
    uint32_t field = 0;  // bits 6-10 of the word at byte 40
    uint32_t words = 0;
    bool highMemoryRow = false;  // pool 2, and the default row of the other pools
    if (pool == kPoolLocal) {
        words = 1;
        highMemoryRow = true;
    } else if (pool == kPoolNonLocal) {
        if (c == 1) {
            code = 3, words = 4;
        } else if (c == 2) {
            code = 2, words = 2;
        } else {
            code = 2, field = 3, words = 6;
        }
    } else if (c == 1) {
        code = 3, words = 4;
    } else if (c == 2) {
        field = 2, words = 3;
    } else {
        field = 2, words = 7;
        highMemoryRow = true;
    }
    uint16_t word40 = uint16_t(code | field << 6);
    uint8_t* attributes = desc->memoryAttributes;  // [0] is byte 36
    if (arg->flagsA & MM_V7Q_A_ATTRIBUTE) {
        word40 |= 1u << 5 | 1u << 11;  // byte 40 bit 5, byte 41 bit 3
        attributes[pool == kPoolNonLocal && c != 1 ? 1 : 0] |= 0x80;
    }
    attributes[4] = uint8_t(word40);
    attributes[5] = uint8_t(word40 >> 8);
    if (highMemoryRow) {
        uint32_t& clearHighOnce = server->options.mmClearHighOnce;
        if (clearHighOnce) {
            attributes[0] &= 0x7F;
            clearHighOnce = 0;
        } else if (server->options.cmodel.BOOL_ALLOC_LOC_FROM_HIGH) {
            attributes[0] = 0x80;
        }
    }
    desc->attributeCode[0] = desc->attributeCode[1] = words;
}

}  // namespace

uint32_t mmGetAllocationType_v7q(uint32_t usage, const RM_RESOURCE_V7Q* resource) {
    if (usage != 0 || !resource) return usage < kUsageCount ? kTypeByUsage[usage] : 0;
    // Resources that came without a usage id: by what the resource is used
    // for, the first that applies.
    const uint64_t u = resource->Usage;
    const uint64_t f = resource->Flags;
    const bool multisampled = (f & RM_FLAG_MULTISAMPLE) != 0;
    const bool buffer = resource->Dimension == RESOURCE_DIMENSION_BUFFER;
    if (u & RM_USAGE_MM_ALLOC_FLAG) return 21;  // reserved memory: local, always
    if ((u & RM_USAGE_RENDER_TARGET) || (f & RM_FLAG_UAV)) return multisampled && (u & RM_USAGE_RENDER_TARGET) ? 8 : 10;
    if (u & (RM_USAGE_DEPTH | RM_USAGE_STENCIL)) return multisampled ? 9 : (u & RM_USAGE_DEPTH) ? 12 : 14;
    if (u & RM_USAGE_SHADER_RESOURCE) return 4;
    if (u & RM_USAGE_6) return 2;
    if (u & RM_USAGE_PERSISTENT_MAP) return 3;
    if (u & RM_USAGE_5) return 1;
    if (u & RM_USAGE_COUNTER) return 16;
    if ((f & RM_FLAG_VIDEO) || (u & RM_USAGE_VIDEO)) return 27;
    if (buffer && (u & RM_USAGE_ENLARGED)) return 18;  // a small buffer creation enlarged
    if (buffer && (f & RM_FLAG_STRUCTURED)) return 19;
    if (buffer && (f & RM_FLAG_RAW_VIEW)) return 39;
    return 0;
}

uint32_t mmGetAllocationAlignment_v7q(uint32_t type, const RM_RESOURCE_V7Q* resource) {
    switch (type < kAlignByType.size() ? kAlignByType[type] : Align::k4) {
    case Align::k4: return 4;
    case Align::k8: return 8;
    case Align::k64: return 64;
    case Align::k256: return 256;
    case Align::k4096: return 4096;
    case Align::k32K: return 0x8000;
    case Align::k64K: return 0x10000;
    case Align::kSurface:
        // Tiled surfaces are laid out in 64 KB tiles; compressed ones keep
        // their compression blocks on 32 KB boundaries.
        if (resource && (resource->Flags & RM_FLAG_TILED)) return 0x10000;
        if (resource && resource->HwCompressFormat != 0) return 0x8000;
        return 256;
    }
    return 4;
}

uint32_t mmGetAllocationPriority_v7q(uint32_t type) {
    const uint32_t i = type - kFirstPrioritisedType;
    return i < kPriorityByType.size() ? kPriorityByType[i] : kPrioLow;
}

extern "C" {

uint32_t mmGetAllocationPoolType_v7q(CIL2Server_v7q* server, MMARG_ALLOC_V7Q* arg, uint32_t type) {
    uint32_t p = arg->pool;
    bool forced = false;
    RM_RESOURCE_V7Q* resource = arg->resource;
    const CIL2_REGOPTIONS_V7Q& options = server->options;
    const uint64_t misc = resource ? resource->MiscFlags : 0;

    if (type == 21 || type == 24) {
        p = kPoolLocal, forced = true;
    } else if (type == 27 || type == 28 || type == 67) {
        forced = true;
        if (p == kPoolVideo) p = kPoolLocal;
    } else if ((type == 0 || type == 3 || type == 5 || type == 6) && !(arg->flagsA & MM_V7Q_A_KEEP_POOL)) {
        p = kPoolNonLocal;
        // The shadows the CPU reaches a resource through (locks and linear
        // copies) stay where the CPU reaches them, whatever the default
        // pool setting asks.
        if (resource && resource->Pool == RM_POOL_INTERNAL) forced = true;
    }

    if (resource) {
        if (resource->Pool == RM_POOL_SYSTEM) p = kPoolNonLocal;
        if (wantsReservedMemory(resource) && !options.mmHasReservedMemory) p = kPoolLocal, forced = true;
        if ((misc & RM_MISC_NONLOCAL_CLASS) && !(misc & RM_MISC_POOL_EXEMPT)) {
            forced = true;
            p = kPoolNonLocal;
            if (nonLocalClassException(server, resource))
                p = (misc & RM_MISC_NONLOCAL_CLASS_LOCAL) ? kPoolLocal : kPoolNonLocal;
        }
    }

    if (options.mmForceLocal) p = kPoolNonLocal, forced = true;
    if (isVideoServer(server) && p == kPoolLocal && !forced && !(misc & (RM_MISC_POOL_EXEMPT | RM_MISC_FORCE_POOL_2)))
        p = kPoolVideo;

    if (cmodelAttached() && type == 20) p = kPoolLocal, forced = true;
    const uint32_t record = appRecordNumber(server);
    if ((record == 60 || record == 61) && type == 1) p = kPoolLocal;

    if (!forced) {
        if (options.DefaultPoolSettings == 1)
            p = kPoolLocal;
        else if (options.DefaultPoolSettings == 2)
            p = kPoolNonLocal;
        if (options.mmForcePool) p = kPoolNonLocal;
    }

    if ((misc & RM_MISC_FORCE_POOL_2) || options.cmodel.BOOL_ENABLE_FORCE_MEMORY_TO_LOCAL) p = kPoolLocal;
    if (resource && p != kPoolLocal && !options.mmHasReservedMemory) resource->Usage &= ~RM_USAGE_MM_ALLOC_FLAG;
    return p;
}

CORE_STATUS mmCreateAllocationDesc_v7q(CIL2Server_v7q* server, MMARG_ALLOC_V7Q* arg, MM_ALLOCATION_DESC* desc) {
    if (!server || !arg || !desc) return CORE_ERR_REFUSED;
    *desc = MM_ALLOCATION_DESC{};
    const RM_RESOURCE_V7Q* resource = arg->resource;
    const uint32_t type = mmGetAllocationType_v7q(arg->usage, resource);
    const uint32_t pool = mmGetAllocationPoolType_v7q(server, arg, type);
    const uint32_t c = resource ? uint32_t(resource->MiscFlags >> RM_MISC_CACHE_MODE_SHIFT) & 3
                                : uint32_t(arg->flagsB & MM_V7Q_B_ACCESS_CLASS);
    const uint32_t alignment = mmGetAllocationAlignment_v7q(type, resource);
    const uint64_t size = (uint64_t(arg->size) + alignment - 1) & ~uint64_t(alignment - 1);
    if (size > UINT32_MAX) return CORE_ERR_OUT_OF_MEMORY;

    desc->alignment = alignment;
    desc->size = uint32_t(size);
    desc->priority = mmGetAllocationPriority_v7q(type);
    desc->allocationType = type;
    const uint16_t poolWord = uint16_t(pool << kPoolShift);
    desc->flagBytes[4] = uint8_t(poolWord);
    desc->flagBytes[5] = uint8_t(poolWord >> 8) | uint8_t(c << kAccessClassShift);
    desc->flagBytes[0] = uint8_t((c & 1) ? kAccessClassBit : 0);
    setMemoryAttributes(server, arg, pool, c, desc);
    desc->word52 = 2;
    desc->replaceLimit = 64;

    desc->flagBytes[3] = arg->flagsA & MM_V7Q_A_COPIED;
    if (resource) {
        desc->format = resource->Format;
        desc->width = resource->Width;
        desc->height = resource->Height;
        desc->depth = resource->Depth;
        desc->compressFormat = resource->HwCompressFormat;
        if (resource->Pool == RM_POOL_SYSTEM || (resource->Usage & RM_USAGE_PERSISTENT_MAP))
            desc->flagBytes[0] |= kCpuVisible;
        if (resource->HwCompressFormat != 0) desc->flagBytes[1] |= kCompressed;
        if (resource->Flags & RM_FLAG_TILED) desc->flagBytes[0] |= kTiled;
        if (wantsReservedMemory(resource)) desc->flagBytes[4] |= kReservedMemory;
    } else {
        if (arg->flagsA & MM_V7Q_A_CPU_VISIBLE) desc->flagBytes[0] |= kCpuVisible;
        if (arg->flagsB & MM_V7Q_B_KERNEL_FENCE) desc->flagBytes[3] |= kKernelFence;
    }

    if (arg->range != 0 && arg->range != MM_RANGE_NONE)
        desc->attributeCode[0] = desc->attributeCode[1] = (uint32_t(arg->range) + 3) & 31;
    return CORE_OK;
}

}  // extern "C"
