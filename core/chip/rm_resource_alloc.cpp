// Creation paths of a resource: what its format makes of it, its layout, and
// its memory: allocations of its own (with a separate stencil surface and a
// counter entry where the usage asks), client memory, or a linear shadow
// laid out after its master.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/chip/hwm.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_resource_private.h"
#include "core/server/server_v7q.h"
#include "core/chip/mm_chip.h"
#include "core/services/os.h"
#include "core/services/svc_sync.h"
#include "core/services/utl_math.h"

namespace {

constexpr uint32_t kTagResource = coreTag("DVY0");
constexpr uint64_t kU32Max = 0xFFFFFFFFu;
constexpr uint8_t kRequestFlags = 0x80;
constexpr uint8_t kRequestFlagsVideo = 0x88;
constexpr uint32_t kCounterDataBytes = 64;
constexpr uint32_t kCounterCommandWord2 = 0x31B00007u;

constexpr auto ceilDiv = &utl::ceilDiv<uint32_t>;

void setFlag(uint64_t& word, uint64_t bit, bool on) { word = on ? word | bit : word & ~bit; }

// The chips whose kernels place CPU-visible memory by the resource's needs.
bool choosesCpuVisibility(uint32_t chip) { return chip == 4 || (chip >= 8 && chip <= 10); }

// The requests of one creation: at most one kernel call's worth.
template <uint32_t N>
struct RequestBlockOf {
    static constexpr uint32_t kCapacity = N;
    MM_ALLOCATION_DESC desc[N];
    MM_ALLOCATION_V7Q* record[N];
    MMARG_ALLOC_ENTRY entry[N];
};
using RequestBlock = RequestBlockOf<RM_MAX_ALLOCATIONS>;
// Most resources make one allocation or a few: their requests stand on the
// stack, cleared as the heap's block is (a resource's creation cleared some
// 16 KiB of heap for every buffer).
using SmallRequestBlock = RequestBlockOf<4>;
struct OsFree {
    void operator()(void* p) const { osFreeMem(p); }
};

uint32_t segmentBits(const CIL2Server_v7q* server, const MM_ALLOCATION_DESC& desc) {
    uint32_t flags = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t segment = uint32_t(server->segmentDesc[i]);
        if (segment < 1 || segment > 32) continue;
        const uint32_t bit = 1u << (segment - 1);
        if ((desc.attributeCode[0] & bit) && (desc.attributeCode[1] & bit)) flags |= 1u << i;
    }
    return flags;
}

CORE_STATUS takeCounterEntry(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    auto* entry = static_cast<RM_COUNTER_ENTRY_V7Q*>(r->pCounterEntry);
    HWM_ALLOC_POOL_V7Q* pool = server->pPool[HWM_POOL_RESOURCE_DESC];
    if (!entry || !pool) return CORE_ERR_FAILED;
    CORE_STATUS status =
        hwmAllocPoolNew_v7q(server, pool, &entry->BlockIndex, &entry->ItemIndex, HWM_DRIVERID_RESOURCE_DESC);
    if (status != CORE_OK) return status;
    hwmAllocPoolGetAt_v7q(server, pool, entry->BlockIndex, entry->ItemIndex, &entry->pAllocation, &entry->Offset);
    void* data = nullptr;
    status = hwmAllocPoolGetData_v7q(server, pool, entry->BlockIndex, entry->ItemIndex, &data);
    if (data) {
        std::memset(data, 0, kCounterDataBytes);
        hwmAllocPoolReleaseData_v7q(server, pool, entry->BlockIndex, entry->ItemIndex, &data, 0);
    }
    entry->pCommandWords = entry->CommandWords;
    entry->CommandWords[0] = 0;
    entry->CommandWords[2] = kCounterCommandWord2;
    return coreFailed(status) ? status : CORE_OK;
}

// A depth resource that asked for a stencil part of its own gets it as a
// second resource: the head copied, 8-bit stencil, made alongside. Null
// when there is none.
CORE_STATUS makeStencilPart(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint64_t requested, RM_RESOURCE_V7Q** out) {
    *out = nullptr;
    if (!(requested & RM_USAGE_DEPTH) || !(requested & RM_USAGE_STENCIL) || (requested & RM_USAGE_PACKED_DS) ||
        !r->ppStencilResource || !*r->ppStencilResource)
        return CORE_OK;
    RM_RESOURCE_V7Q* stencil = *r->ppStencilResource;
    std::memcpy(stencil, r, RM_DESCRIPTION_HEAD_SIZE);
    stencil->Format = HSF_R8_UINT;
    stencil->Usage = RM_USAGE_STENCIL;
    stencil->pMaster = r;
    *out = stencil;
    return rmiCreateResourceInternal_v7q(server, stencil);
}

// One descriptor and record per allocation: the resource's own (one, or one
// per subresource, all alike), then the stencil part's. *count of them.
uint32_t allocationCount(const RM_RESOURCE_V7Q* r, const RM_RESOURCE_V7Q* stencil) {
    const uint32_t own = (r->Usage & RM_USAGE_PER_SUBRESOURCE_MASK) ? r->SubResourceCount : 1;
    return own + (stencil ? 1 : 0);
}

template <class Block>
CORE_STATUS describeAllocations(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, RM_RESOURCE_V7Q* stencil, Block& req,
                                uint32_t* count) {
    const uint32_t own = (r->Usage & RM_USAGE_PER_SUBRESOURCE_MASK) ? r->SubResourceCount : 1;
    *count = allocationCount(r, stencil);
    if (*count > Block::kCapacity) return CORE_ERR_FAILED;
    const uint32_t layoutSize = r->pAllocation[0].desc.size;
    CORE_STATUS status = rmiCreateAllocationDesc_v7q(server, r, layoutSize, &req.desc[0]);
    if (coreFailed(status)) return status;
    req.record[0] = &r->pAllocation[0];
    for (uint32_t i = 1; i < own; ++i) {
        r->pAllocation[i] = r->pAllocation[0];
        req.desc[i] = req.desc[0];
        req.record[i] = &r->pAllocation[i];
    }
    r->AllocationCount = own;
    if (stencil) {
        status = rmiCreateAllocationDesc_v7q(server, stencil, stencil->pAllocation[0].desc.size, &req.desc[own]);
        if (coreFailed(status)) return status;
        req.record[own] = &stencil->pAllocation[0];
    }
    return CORE_OK;
}

// What the kernel is handed with the allocations: the resource's description
// head where its usage asks, else the marker.
struct PrivateData {
    uint8_t head[200] = {};
    uint64_t marker = MM_PRIVATE_DATA_MARKER;
};
void attachPrivateData(const RM_RESOURCE_V7Q* r, PrivateData& data, MMARG_ALLOC& alloc) {
    if (r->Usage & RM_USAGE_HEAD_AS_PRIVATE_DATA) {
        std::memcpy(data.head, r, RM_DESCRIPTION_HEAD_SIZE);
        alloc.privateData = uint64_t(uintptr_t(data.head));
        alloc.privateSize = sizeof data.head;
    } else {
        alloc.privateData = uint64_t(uintptr_t(&data.marker));
        alloc.privateSize = sizeof data.marker;
    }
}

// The first allocations are the client's memory: their records exist, and
// their descriptors take the memory's address, size and compression.
template <class Block>
void takeImports(CIL2Server_v7q* server, const RMARG_CREATERESOURCE_V7Q* arg, RM_RESOURCE_V7Q* r, Block& req,
                 uint32_t imports) {
    for (uint32_t j = 0; j < imports; ++j) {
        const RM_IMPORTED_ALLOCATION_V7Q& in = arg->pImports[j];
        MM_ALLOCATION_DESC& d = req.desc[j];
        req.entry[j].existing = in.hAllocation;
        if (!in.pAllocation) continue;
        d.gpuAddress = in.pAllocation->desc.gpuAddress;
        d.word8 = in.pAllocation->desc.word8;
        d.size = in.pAllocation->desc.size;
        if (server->apiKind == CIL2_API_3D) {
            d.flagBytes[0] = uint8_t((d.flagBytes[0] & ~MM_DESC_CPU_VISIBLE) |
                                     (in.pAllocation->desc.flagBytes[0] & MM_DESC_CPU_VISIBLE));
        }
        r->HwCompressFormat = in.pAllocation->desc.compressFormat;
    }
}

// The memory manager makes what is not imported: imported entries in one
// call, the rest in a second; otherwise all in one, video resources in
// reserved memory.
template <class Block>
CORE_STATUS allocate(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r, MMARG_ALLOC& alloc, Block& req, uint32_t count,
                     uint32_t imports) {
    if (!imports) {
        if ((r->Usage & (RM_USAGE_MM_ALLOC_FLAG | RM_USAGE_VIDEO)) || (r->Flags & RM_FLAG_VIDEO))
            alloc.flags = MM_ALLOC_FLAG_RESERVED;
        alloc.count = count;
        alloc.entries = req.entry;
        return mmAlloc(server->pService, &alloc);
    }
    alloc.count = imports;
    alloc.entries = req.entry;
    CORE_STATUS status = mmAlloc(server->pService, &alloc);
    if (status == CORE_OK && count > imports) {
        alloc.count = count - imports;
        alloc.entries = req.entry + imports;
        status = mmAlloc(server->pService, &alloc);
    }
    return status;
}

// The records take their handles and descriptors, their segment bits and
// compression slots. A compressed resource without a slot is not compressed.
template <class Block>
void recordAllocations(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, Block& req, uint32_t count, uint32_t imports) {
    const bool compressed = r->HwCompressFormat != 0;
    for (uint32_t j = 0; j < count; ++j) {
        MM_ALLOCATION_V7Q& a = *req.record[j];
        a.hAllocation = req.entry[j].existing;
        a.desc = req.desc[j];
        a.segmentFlags = segmentBits(server, a.desc);
        const uint8_t usageByte = uint8_t(r->Usage);
        const bool inSegment = a.segmentFlags != 0;
        a.stateBits = uint8_t((inSegment ? 1 : 0) | (inSegment && !(usageByte & 0x80) && (usageByte & 0x60) ? 2 : 0));
        // Imported memory keeps the fence descriptor its exporter shares.
        if (j >= imports) cmAllocationAttachBufferFd(a.hAllocation, -1);
        if (compressed) {
            rmiGetBLSlotIdx_v7q(server, &a);
            if (a.BLSlotIndex == 0xFFFFFFFFu) r->HwCompressFormat = 0;
        } else {
            a.BLSlotIndex = 0xFFFFFFFFu;
        }
    }
}

// What the format alone makes of a resource: its block size and the flags
// that describe the format.
void setFormatFlags(RM_RESOURCE_V7Q* r) {
    const HW_SURF_FORMAT_INFO& row = g_HwFormatTable[r->Format];
    r->Flags &= ~(RM_FLAG_BLOCK_COMPRESSED | RM_FLAG_ASTC | RM_FLAG_YUY2 | RM_FLAG_SRGB | RM_FLAG_SNORM |
                  RM_FLAG_UNORM | RM_FLAG_DS_LAYOUT_MASK);
    if (row.bBlockCompressed || row.bASTC) {
        r->Flags |= row.bBlockCompressed ? RM_FLAG_BLOCK_COMPRESSED : RM_FLAG_ASTC;
        r->BlockWidth = row.BlockWidth;
        r->BlockHeight = row.BlockHeight;
        r->BlockDepth = row.BlockDepth;
    } else if (row.bYUY2) {
        r->Flags |= RM_FLAG_YUY2;
    }
    if (row.bSrgb) r->Flags |= RM_FLAG_SRGB;
    if (row.bSnorm)
        r->Flags |= RM_FLAG_SNORM;
    else if (row.bUnorm)
        r->Flags |= RM_FLAG_UNORM;
    r->Flags |= uint64_t(row.CompatibleDsFmt & 0xF) << RM_FLAG_DS_LAYOUT_SHIFT;
}

// The 32-bit float depth formats with a stencil part take 32 bits a pixel
// when only their depth is used. A texture of the depth-stencil format that
// keeps no stencil in its own surface holds the depth alone too: it is
// drawn, copied and sampled as 32-bit float depth, and its levels and
// layers must lie where the texture unit looks for them.
void setBitCount(RM_RESOURCE_V7Q* r) {
    const uint64_t u = r->Usage;
    if (u & RM_USAGE_96BPP) {
        r->BitCount = 96;
        return;
    }
    r->BitCount = BitCountTable[r->Format];
    const bool noStencilInside = !(u & RM_USAGE_STENCIL) && !(u & RM_USAGE_PACKED_DS);
    const bool depthOnly = (u & RM_USAGE_DEPTH) && noStencilInside;
    if ((r->Format == 48 || r->Format == 49 || r->Format == 404) && depthOnly) r->BitCount = 32;
    if (r->Format == HSF_S8_UINT_D32_FLOAT && noStencilInside) r->BitCount = 32;
}

void setMsaaMode(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    uint32_t mode = 0;
    if (r->Flags & RM_FLAG_MULTISAMPLE) {
        const uint32_t n = r->SampleCount;
        mode = n >= 16 ? HW_MSAA_16X : n >= 8 ? HW_MSAA_8X : n >= 4 ? HW_MSAA_4X : n >= 2 ? HW_MSAA_2X : HW_MSAA_1X;
        if (rmChipCode(server) == 9 && (r->Format == 4 || r->Format == 23) && mode == HW_MSAA_2X) mode = HW_MSAA_4X;
    }
    r->MsaaMode = HW_MSAA_MODE(mode);
}

// The allocation's usage code: the first usage in this order that the
// resource has.
void setAllocationUsage(RM_RESOURCE_V7Q* r) {
    if (!r->pAllocation) return;
    const uint64_t u = r->Usage;
    uint32_t& code = r->pAllocation[0].usage;
    if (u & RM_USAGE_RENDER_TARGET)
        code = RM_ALLOC_USAGE_RENDER_TARGET;
    else if (r->Flags & RM_FLAG_UAV)
        code = RM_ALLOC_USAGE_UAV;
    else if (u & RM_USAGE_DEPTH)
        code = RM_ALLOC_USAGE_DEPTH;
    else if (u & RM_USAGE_STENCIL)
        code = RM_ALLOC_USAGE_STENCIL;
    else if (u & RM_USAGE_SHADER_RESOURCE)
        code = RM_ALLOC_USAGE_SHADER_RESOURCE;
    else if (u & RM_USAGE_6)
        code = RM_ALLOC_USAGE_6;
    else if (u & RM_USAGE_5)
        code = RM_ALLOC_USAGE_5;
    else if (u & RM_USAGE_COUNTER)
        code = RM_ALLOC_USAGE_COUNTER;
}

// Block formats are sized in blocks and packed YUV in pixel pairs; the
// pixel size is kept.
void countInElements(RM_RESOURCE_V7Q* r) {
    if (r->Flags & (RM_FLAG_BLOCK_COMPRESSED | RM_FLAG_ASTC)) {
        r->PixelWidth = r->Width;
        r->PixelHeight = r->Height;
        r->PixelDepth = r->Depth;
        r->Width = ceilDiv(r->Width, r->BlockWidth);
        r->Height = ceilDiv(r->Height, r->BlockHeight);
        r->Depth = ceilDiv(r->Depth, r->BlockDepth);
    } else if (r->Flags & RM_FLAG_YUY2) {
        r->PixelWidth = r->Width;
        r->Width = (r->Width + 1) & ~1u;
    }
}

// Which caches may hold the resource, as the settings say.
void setCacheability(const CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    setFlag(r->MiscFlags, RM_MISC_UAV_FF_CACHEABLE, o.UavFFCacheable != 0);
    setFlag(r->MiscFlags, RM_MISC_D_L2_CACHEABLE, o.D_L2Cacheable && r->MsaaMode == HW_MSAA_1X);
    r->MiscFlags &= ~RM_MISC_BIT40;
    setFlag(r->MiscFlags, RM_MISC_UAV_L2_CACHEABLE, o.UavL2Cacheable && server->apiKind != CIL2_API_D3D_STYLE);
    setFlag(r->MiscFlags, RM_MISC_CSP_L2_CACHEABLE, o.CspL2Cacheable != 0);
}

// The allocations of a resource whose parts are made: described, the
// imported ones taken, the rest made, and their records filled.
template <class Block>
CORE_STATUS makeAllocations(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg, RM_RESOURCE_V7Q* r,
                            RM_RESOURCE_V7Q* stencil, Block& req, uint32_t imports) {
    uint32_t count = 0;
    CORE_STATUS status = describeAllocations(server, r, stencil, req, &count);
    if (coreFailed(status)) return status;

    PrivateData data;
    MMARG_ALLOC alloc{};
    alloc.resource = r->pOwner;
    attachPrivateData(r, data, alloc);
    for (uint32_t j = 0; j < count; ++j) {
        MMARG_ALLOC_ENTRY& e = req.entry[j];
        e = MMARG_ALLOC_ENTRY{};
        e.firstWord = arg->AllocationWord;
        e.desc = &req.desc[j];
        e.word24 = sizeof(MM_ALLOCATION_DESC);
    }
    takeImports(server, arg, r, req, imports);
    status = allocate(server, r, alloc, req, count, imports);
    if (status != CORE_OK) return status;
    recordAllocations(server, r, req, count, imports);
    return CORE_OK;
}

}  // namespace

void rmDescribeFromPackedInfo(RM_RESOURCE_V7Q* r, uint32_t j, const RM_PREALLOC_PACKED_INFO_V7Q& info) {
    RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[j];
    const uint32_t B = r->BitCount;
    uint32_t width = info.Width, height = info.Height, depth = std::max(info.Depth, 1u);
    const uint64_t givenRow = info.RowPitch ? info.RowPitch : uint64_t(info.Width) * B / 8;
    const uint64_t givenSlice = info.SlicePitch ? info.SlicePitch : givenRow * info.Height;
    s.RowPitch = uint32_t(std::min(givenRow, kU32Max));
    s.SlicePitch = uint32_t(std::min(givenSlice, kU32Max));
    s.MipLevel = r->MipLevels ? j % r->MipLevels : 0;
    if (r->Flags & (RM_FLAG_BLOCK_COMPRESSED | RM_FLAG_ASTC)) {
        width = ceilDiv(width, r->BlockWidth);
        height = ceilDiv(height, r->BlockHeight);
        depth = std::max(ceilDiv(depth, std::max<uint32_t>(r->BlockDepth, 1)), 1u);
        s.RowBytes = uint32_t(uint64_t(width) * B / 8);
    } else if (r->Flags & RM_FLAG_YUY2) {
        s.RowBytes = uint32_t(uint64_t(width) * B / 8);
        width = (width + 1) & ~1u;
    } else {
        s.RowBytes = uint32_t((uint64_t(width) * B + 7) / 8);
    }
    s.Width = width;
    s.Height = height;
    s.AlignedHeight = height;
    s.Depth = depth;
    s.PitchInPixels = width;
    s.TileWord = 0;
    const bool is3D = r->Dimension == RESOURCE_DIMENSION_3D;
    const uint32_t capacity = rmSliceRecordsOf(j, is3D ? r->Depth : 1, r->SubResourceCount > 1);
    s.SliceCount = is3D ? std::min(depth, capacity) : 1;
    if (!s.pSliceInfo) return;
    if (is3D) {
        for (uint32_t k = 0; k < s.SliceCount; ++k) {
            s.pSliceInfo[k].SliceIndex = k;
            s.pSliceInfo[k].SliceCpuAddress = info.CpuAddress + uint64_t(k) * s.SlicePitch;
        }
    } else {
        s.pSliceInfo[0].SliceIndex = r->MipLevels ? j / r->MipLevels : 0;
        s.pSliceInfo[0].SliceCpuAddress = info.CpuAddress;
    }
}

extern "C" {

CORE_STATUS rmiUpdateResourceInfo_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    if (!server || !r || r->Format >= HSF_FORMAT_COUNT) return CORE_ERR_FAILED;
    setFormatFlags(r);
    rmiDecideLinearOrTiled_v7q(server, r);
    setBitCount(r);
    setMsaaMode(server, r);
    setAllocationUsage(r);
    if (rmShadowKind(r) == 0) {
        countInElements(r);
        if (r->Dimension != RESOURCE_DIMENSION_BUFFER) rmiSetHwCompressFormat_v7q(server, r);
    }
    setCacheability(server, r);
    return CORE_OK;
}

CORE_STATUS rmiCreateResourceInternal_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    CORE_STATUS status = rmiUpdateResourceInfo_v7q(server, r);
    if (coreFailed(status)) return status;
    status = rmiUpdateSubResourceInfo_v7q(server, r);
    if (coreFailed(status)) return status;
    status = rmiCalcResourceLayout_v7q(server, r);
    if (coreFailed(status)) return status;
    r->AllocationCount = 1;
    return status;
}

CORE_STATUS rmiCreateAllocationDesc_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t size,
                                        MM_ALLOCATION_DESC* desc) {
    if (!server || !r || !r->pAllocation || !desc) return CORE_ERR_FAILED;
    MMARG_ALLOC_V7Q request{};
    request.size = size;
    request.flagsA = (r->Flags & RM_FLAG_VIDEO) ? kRequestFlagsVideo : kRequestFlags;
    request.pool = r->Pool;
    request.usage = r->pAllocation[0].usage;
    request.resource = r;
    request.allocation = &r->pAllocation[0];
    request.range = MM_RANGE_NONE;
    const CORE_STATUS status = mmCreateAllocationDesc_v7q(server, &request, desc);
    if (status != CORE_OK) return status;
    if (choosesCpuVisibility(rmChipCode(server))) {
        const bool visible = !(r->Usage & RM_USAGE_NO_CPU_VISIBLE) && r->HwCompressFormat == 0;
        desc->flagBytes[0] =
            uint8_t(visible ? desc->flagBytes[0] | MM_DESC_CPU_VISIBLE : desc->flagBytes[0] & ~MM_DESC_CPU_VISIBLE);
    }
    r->pAllocation[0].pResource = r;
    return CORE_OK;
}

CORE_STATUS rmiCreateResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg) {
    if (!server || !arg || !arg->pResource) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pResource;
    const uint64_t requested = r->Usage;
    if ((r->Usage & RM_USAGE_DEPTH) && !(r->Usage & RM_USAGE_PACKED_DS)) r->Usage &= ~RM_USAGE_STENCIL;
    const bool imported = (r->Flags & RM_FLAG_IMPORTED) && arg->ImportCount != 0;
    if (imported && arg->pImports[0].pAllocation)
        r->HwCompressFormat = arg->pImports[0].pAllocation->desc.compressFormat;

    CORE_STATUS status = rmiCreateResourceInternal_v7q(server, r);
    if (coreFailed(status)) return status;
    RM_RESOURCE_V7Q* stencil = nullptr;
    status = makeStencilPart(server, r, requested, &stencil);
    if (coreFailed(status)) return status;
    if (r->Usage & RM_USAGE_COUNTER) {
        status = takeCounterEntry(server, r);
        if (coreFailed(status)) return status;
    }

    const uint32_t imports = imported ? uint32_t(arg->ImportCount) : 0;
    if (std::max(allocationCount(r, stencil), imports) <= SmallRequestBlock::kCapacity) {
        SmallRequestBlock req{};
        return makeAllocations(server, arg, r, stencil, req, imports);
    }
    void* block = nullptr;
    if (osAllocMem(sizeof(RequestBlock), kTagResource, &block) != OS_OK) return CORE_ERR_OUT_OF_MEMORY;
    std::unique_ptr<RequestBlock, OsFree> req(static_cast<RequestBlock*>(block));
    return makeAllocations(server, arg, r, stencil, *req, imports);
}

CORE_STATUS rmiCreatePreAllocatedResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg) {
    if (!server || !arg || !arg->pResource || !arg->pPackedInfo) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pResource;
    setFlag(r->Usage, RM_USAGE_PACKED_DS, rmIsPackedFormat_v7q(r->Format) != 0);
    setFlag(r->Usage, RM_USAGE_96BPP, rmIs96BppFormat_v7q(r->Format) != 0);
    const CORE_STATUS status = rmiUpdateResourceInfo_v7q(server, r);
    if (coreFailed(status)) return status;
    for (uint32_t j = 0; j < r->SubResourceCount; ++j) rmDescribeFromPackedInfo(r, j, arg->pPackedInfo[j]);
    return CORE_OK;
}

CORE_STATUS rmiCreateShadowResourceByCopyLayout_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg) {
    if (!server || !arg || !arg->pResource || !arg->pMasterResource) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pResource;
    const RM_RESOURCE_V7Q* master = arg->pMasterResource;
    if (!master->pSubResourceInfo || r->SubResourceCount > master->SubResourceCount) return CORE_ERR_FAILED;
    const uint8_t flags = arg->RequestFlags;
    setFlag(r->Usage, RM_USAGE_SHADOW_OPTION_42, (flags & RM_CREATE_COPY_ROW_PITCH) != 0);
    setFlag(r->Usage, RM_USAGE_SHADOW_OPTION_43, (flags & RM_CREATE_COPY_TIGHT_ROWS) != 0);
    setFlag(r->Usage, RM_USAGE_96BPP, (flags & RM_CREATE_96BPP) != 0);
    CORE_STATUS status = rmiUpdateResourceInfo_v7q(server, r);
    if (coreFailed(status)) return status;
    r->pMaster = const_cast<RM_RESOURCE_V7Q*>(master);

    const uint32_t kind = rmShadowKind(r);
    const bool hwLinear = (r->Flags & RM_FLAG_HW_LINEAR_PITCH) != 0;
    const uint32_t bytes = r->BitCount / 8;
    const bool is3D = r->Dimension == RESOURCE_DIMENSION_3D;
    // Sizes first: the hardware linear pitch of a level reads subresource 0.
    for (uint32_t j = 0; j < r->SubResourceCount; ++j) {
        const RM_SUBRESOURCEINFO_V7Q& m = master->pSubResourceInfo[j];
        RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[j];
        s.Width = m.Width;
        s.Height = m.Height;
        s.Depth = m.Depth;
        s.MipLevel = m.MipLevel;
        s.RowBytes = m.RowBytes;
    }
    uint64_t offset = 0;
    for (uint32_t j = 0; j < r->SubResourceCount; ++j) {
        const RM_SUBRESOURCEINFO_V7Q& m = master->pSubResourceInfo[j];
        RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[j];
        uint64_t rowPitch;
        if (kind != 1) {
            s.AlignedHeight = m.AlignedHeight;
            rowPitch = m.RowPitch;
            s.PitchInPixels = m.PitchInPixels;
            // A tiled copy is addressed like its master.
            s.TileWord = m.TileWord;
            s.SubFlags = uint8_t((s.SubFlags & ~RM_SUB_SMALL_MIP) | (m.SubFlags & RM_SUB_SMALL_MIP));
        } else if (hwLinear) {
            uint32_t rp = 0, sp = 0;
            rmiCalcHwLinearPitch_v7q(server, r, j, &rp, &sp);
            rowPitch = rp;
            s.PitchInPixels = bytes ? rp / bytes : 0;
            s.AlignedHeight = s.Height;
        } else if (flags & RM_CREATE_COPY_ROW_PITCH) {
            rowPitch = m.RowPitch;
            s.AlignedHeight = s.Height;
            s.PitchInPixels = m.Width;
        } else {
            rowPitch = (uint64_t(s.Width) * r->BitCount / 8) << r->MsaaMode;
            s.AlignedHeight = s.Height;
            s.PitchInPixels = s.Width;
        }
        const uint64_t slicePitch = uint64_t(s.AlignedHeight) * rowPitch;
        if (rowPitch > kU32Max || slicePitch > kU32Max) return CORE_ERR_OUT_OF_MEMORY;
        s.RowPitch = uint32_t(rowPitch);
        s.SlicePitch = uint32_t(slicePitch);
        const uint32_t capacity = rmSliceRecordsOf(j, is3D ? r->Depth : 1, r->SubResourceCount > 1);
        s.SliceCount = std::min(std::max(m.SliceCount, 1u), capacity);
        for (uint32_t k = 0; k < s.SliceCount; ++k) {
            s.pSliceInfo[k].SliceIndex = m.pSliceInfo ? m.pSliceInfo[k].SliceIndex : k;
            s.pSliceInfo[k].SliceOffset = uint32_t(std::min(offset, kU32Max));
            offset += s.SlicePitch;
        }
    }
    if (offset > kU32Max) return CORE_ERR_OUT_OF_MEMORY;
    r->AllocationCount = 1;

    MMARG_ALLOC_V7Q request{};
    request.size = uint32_t(offset);
    request.flagsA = kRequestFlags;
    request.pool = r->Pool;
    request.usage = r->pAllocation[0].usage;
    request.resource = r;
    request.allocation = &r->pAllocation[0];
    request.range = MM_RANGE_NONE;
    status = mmAlloc_v7q(server, &request);
    if (status == CORE_OK) r->pAllocation[0].BLSlotIndex = 0xFFFFFFFFu;
    return status;
}

}  // extern "C"
