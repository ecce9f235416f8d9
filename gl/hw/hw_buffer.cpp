// Buffer objects on the GPU: records, storage, uploads, maps and copies.
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_stage_bindings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_shadow.h"
#include "core/services/cm.h"
#include "core/services/os.h"
#include "core/services/svc_device.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/context/name_table.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_object.h"

std::atomic<uint32_t> g_persistentMaps{0};
std::atomic<uint8_t> g_hwBuffersShared{0};
std::atomic<uint32_t> g_hwBufferContentsEpoch{0};
std::atomic<uint64_t> g_hwBufferChangeMarks{0};

namespace {

constexpr uint32_t kBufferTag = coreTag("BUF0");
constexpr uint32_t kGlStaticDraw = 0x88E4;
constexpr uint32_t kGlMapRead = 0x1, kGlMapWrite = 0x2, kGlMapInvalidateBuffer = 0x8, kGlMapUnsynchronized = 0x20;
constexpr uint32_t kGlMapPersistent = 0x40;

// The board whose buffers mapped with the whole buffer invalidated stay
// mapped between locks.
constexpr uint32_t kBoardKeepsInvalidatedMaps = 25;
constexpr uint64_t kMiscBuffer = 1ull << 25;
constexpr uint64_t kBindPixel = 1ull << 3, kBindVertex = 1ull << 5, kBindIndex = 1ull << 6, kBindUniform = 1ull << 7;
constexpr uint64_t kBindDynamic = 1ull << 34, kBindStaticVertex = 1ull << 38;
constexpr uint32_t kAllocUsageVertex = 3, kAllocUsageIndex = 4, kAllocUsageFeedback = 5;
// The board whose static vertex buffers keep CPU access.
constexpr uint32_t kBoardNoStaticVertex = 25;

struct BindingUsage {
    uint8_t usage;
    uint8_t kind;
};
// Usage bits by buffer binding point.
constexpr BindingUsage kBindingUsage[kBufferBindingPoints] = {
    {HW_BUFFER_USAGE_VERTEX, 0},                          // array
    {HW_BUFFER_USAGE_INDEX, 0},                           // element array
    {HW_BUFFER_USAGE_PIXEL, 0},                           // pixel pack
    {HW_BUFFER_USAGE_PIXEL, 0},                           // pixel unpack
    {0, 0},                                               // no binding point
    {HW_BUFFER_USAGE_VERTEX, 0},                          // texture
    {HW_BUFFER_USAGE_FEEDBACK, 0},                        // transform feedback
    {HW_BUFFER_USAGE_UNIFORM, 0},                         // uniform
    {HW_BUFFER_USAGE_VERTEX, HW_BUFFER_SHADER_WRITABLE},  // atomic counter
    {HW_BUFFER_USAGE_VERTEX, HW_BUFFER_SHADER_WRITABLE},  // shader storage
    {HW_BUFFER_USAGE_COPY, 0},                            // copy read
    {HW_BUFFER_USAGE_COPY, 0},                            // copy write
    {HW_BUFFER_USAGE_VERTEX, 0},                          // draw indirect
    {HW_BUFFER_USAGE_VERTEX, 0},                          // dispatch indirect
    {HW_BUFFER_USAGE_FEEDBACK, 0},                        // query
    {HW_BUFFER_USAGE_VERTEX, 0},                          // parameter
};

CIL2Server_v7q* serverOf(HwContext* hw) { return &hw->part.server; }

uint32_t boardOf(HwContext* hw) {
    return hw->part.device && hw->part.device->hw ? hw->part.device->hw->adapter.deviceId : 0;
}

HwBuffer* copyRecord(const HwBuffer* record) {
    void* memory = nullptr;
    if (osAllocMem(sizeof(HwBuffer), kBufferTag, &memory) != OS_OK || !memory) return nullptr;
    auto* copy = static_cast<HwBuffer*>(memory);
    *copy = *record;
    return copy;
}

void emptyList(HwResourceBlock* block) { block->next = block->prev = block; }

RMARG_CALC_V7Q bufferCalc(uint64_t usage) {
    RMARG_CALC_V7Q calc{};
    calc.Flags = kMiscBuffer;
    calc.Usage = usage;
    calc.SubResourceCount = 1;
    calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_BUFFER;
    calc.Format = kHwBufferFormat;
    return calc;
}

// A zeroed block for a one-level buffer resource, or null.
HwResourceBlock* allocResourceBlock(HwContext* hw, uint64_t usage) {
    const RMARG_CALC_V7Q calc = bufferCalc(usage);
    return hwAllocResourceBlock(&hw->part, &calc);
}

void describeBuffer(HwContext* hw, const HwBuffer* record, uint32_t width, RM_RESOURCE_V7Q* r) {
    r->Pool = hwMemoryPoolCode(record->placement);
    r->Dimension = RESOURCE_DIMENSION_BUFFER;
    r->Width = width;
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Format = Hw_Surf_Format(kHwBufferFormat);
    r->BitCount = BitCountTable[kHwBufferFormat];
    r->Flags = kMiscBuffer;
    uint64_t bind = 0;
    if (record->usage & HW_BUFFER_USAGE_VERTEX) bind |= kBindVertex;
    if (record->usage & HW_BUFFER_USAGE_INDEX) bind |= kBindIndex;
    if (record->usage & HW_BUFFER_USAGE_UNIFORM) bind |= kBindUniform;
    if (record->usage & HW_BUFFER_USAGE_PIXEL) bind |= kBindPixel;
    if (record->kind & HW_BUFFER_DYNAMIC) bind |= kBindDynamic;
    if ((record->usage & HW_BUFFER_USAGE_VERTEX) && r->Pool == 6 && boardOf(hw) != kBoardNoStaticVertex)
        bind |= kBindStaticVertex;
    r->Usage = bind;
}

void freeBlock(HwResourceBlock* block) { free(block); }

bool createCore(HwContext* hw, HwResourceBlock* block) {
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = block->resource;
    if (rmCreateResource_v7q(serverOf(hw), &create) == CORE_OK) return true;
    // A half-built resource is taken apart before its block goes.
    rmDestroyResource_v7q(serverOf(hw), block->resource);
    return false;
}

// A resource over caller memory, in the buffer's format; null when it
// cannot be made.
HwResourceBlock* makeWrapper(HwContext* hw, const RM_RESOURCE_V7Q* like, const void* memory, uint32_t size) {
    HwResourceBlock* block = allocResourceBlock(hw, 0);
    if (!block) return nullptr;
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = RM_POOL_SYSTEM;
    r->Dimension = like->Dimension;
    r->Format = like->Format;
    r->BitCount = like->BitCount;
    r->Flags = kMiscBuffer;
    r->Width = size;
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    RM_PREALLOC_PACKED_INFO_V7Q info{};
    info.Width = size;
    info.Height = info.Depth = 1;
    info.CpuAddress = reinterpret_cast<uintptr_t>(memory);
    info.RowPitch = info.SlicePitch = size;
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    create.pPackedInfo = &info;
    if (rmCreateResource_v7q(serverOf(hw), &create) != CORE_OK) {
        rmDestroyResource_v7q(serverOf(hw), r);
        freeBlock(block);
        return nullptr;
    }
    return block;
}

void dropWrapper(HwContext* hw, HwResourceBlock* block) {
    rmDestroyResource_v7q(serverOf(hw), block->resource);
    freeBlock(block);
}

void blt(HwContext* hw, RM_RESOURCE_V7Q* src, uint32_t srcOffset, RM_RESOURCE_V7Q* dst, uint32_t dstOffset,
         uint32_t size) {
    RMARG_BUFFERBLT_V7Q arg{};
    arg.pSrc = src;
    arg.pDst = dst;
    arg.srcOffset = srcOffset;
    arg.dstOffset = dstOffset;
    arg.size = size;
    rmBufferBlt_v7q(serverOf(hw), &arg, nullptr);
}

HwBuffer* recordOf(BufferObject* object) { return object ? static_cast<HwBuffer*>(object->hardware) : nullptr; }

void freeRecord(HwBuffer* record) { osFreeMem(record); }

// Replaces the record by a copy of itself; false (record kept) when no
// memory is left for the copy.
bool renewRecord(BufferObject* object, HwBuffer* record, const HwBuffer& contents) {
    HwBuffer* copy = copyRecord(&contents);
    if (!copy) return false;
    freeRecord(record);
    object->hardware = copy;
    return true;
}

// Writes size bytes at offset through a CPU mapping.
int writeByLock(HwContext* hw, HwBuffer* record, uint32_t lockWord, uint32_t offset, uint32_t size, const void* data) {
    HwBufferLockRequest request{record, lockWord, nullptr};
    if (!hwBufferLock(hw, &request)) return 0;
    memcpy(static_cast<uint8_t*>(request.pointer) + offset, data, size);
    HwBufferLockRequest unlock{record, 0, nullptr};
    hwBufferUnlock(hw, &unlock);
    return 1;
}

}  // namespace

uint32_t hwMemoryPoolCode(uint32_t placement) {
    switch (placement) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 2;
    case 4: return 6;
    default: return 1;
    }
}

bool hwBufferResourceWidth(uint64_t size, uint8_t usage, uint32_t* width) {
    uint64_t w = size;
    if (usage & HW_BUFFER_USAGE_PIXEL) w = size / kHwPixelBufferBlock * kHwPixelBufferBlock + kHwPixelBufferBlock;
    if (w > UINT32_MAX) return false;
    *width = uint32_t(w);
    return true;
}

void hwResourceRelease(HwContext* hw, HwResourceBlock* block) {
    if (!block) return;
    if (block->shareCount) {
        --block->shareCount;
        return;
    }
    // No stage keeps a storage view over a resource that is going.
    hwDropResourceBindings(hw, block);
    rmDestroyResource_v7q(serverOf(hw), block->resource);
    freeBlock(block);
}

HwResourceBlock* hwCreateScratchBuffer(HwContext* hw, uint32_t size) {
    if (!hw || size == 0) return nullptr;
    HwBuffer record{};
    record.size = size;
    record.placement = 4;
    HwResourceBlock* block = allocResourceBlock(hw, 0);
    if (!block) return nullptr;
    describeBuffer(hw, &record, size, block->resource);
    if (!createCore(hw, block)) {
        freeBlock(block);
        return nullptr;
    }
    return block;
}

int hwBufferCreateResource(HwContext* hw, HwBuffer** record) {
    HwBuffer* old = *record;
    uint32_t width = 0;
    if (!hwBufferResourceWidth(old->size, old->usage, &width)) return 0;
    HwBuffer* copy = copyRecord(old);
    if (!copy) return 0;
    HwResourceBlock* block = allocResourceBlock(hw, 0);
    if (!block) {
        freeRecord(copy);
        return 0;
    }
    describeBuffer(hw, old, width, block->resource);
    if (!createCore(hw, block)) {
        freeBlock(block);
        freeRecord(copy);
        return 0;
    }
    freeRecord(old);
    copy->resource = block;
    hwBufferContentsChanged(copy);
    copy->nextOffset = 0;
    copy->remaining = copy->size;
    *record = copy;
    return 1;
}

int hwBufferRecreateResource(HwContext* hw, HwBuffer** record) {
    HwBuffer* old = *record;
    HwBuffer* fresh = copyRecord(old);
    if (!fresh) return 0;
    fresh->resource = nullptr;
    if (!hwBufferCreateResource(hw, &fresh)) {
        freeRecord(fresh);
        return 0;
    }
    if (old->resource) {
        RM_RESOURCE_V7Q* from = old->resource->resource;
        RM_RESOURCE_V7Q* to = fresh->resource->resource;
        const uint32_t bytes = from->Width < to->Width ? from->Width : to->Width;
        RMARG_BUFFERBLT_V7Q arg{};
        arg.pSrc = from;
        arg.pDst = to;
        arg.size = bytes;
        // The copy failing must not lose the new storage: it goes and the
        // buffer stays on its old record.
        if (rmBufferBlt_v7q(serverOf(hw), &arg, nullptr) != CORE_OK) {
            hwBufferDestroyResource(hw, &fresh);
            return 0;
        }
        hwResourceRelease(hw, old->resource);
    }
    freeRecord(old);
    *record = fresh;
    return 1;
}

void hwBufferDestroyResource(HwContext* hw, HwBuffer** record) {
    if (!*record) return;
    hwResourceRelease(hw, (*record)->resource);
    freeRecord(*record);
    *record = nullptr;
}

int hwBufferLock(HwContext* hw, HwBufferLockRequest* request) {
    HwBuffer* record = request->buffer;
    if (!record || !record->resource) return 0;
    bool whole = true;
    if (g_VmiMode) {
        whole = (request->lockWord & HW_LOCK_WHOLE) != 0;
        request->lockWord &= ~HW_LOCK_WHOLE;
    }
    if (request->lockWord & HW_LOCK_APPEND) {
        whole = false;
        request->lockWord &= ~HW_LOCK_APPEND;
    }
    RM_RESOURCE_V7Q* r = record->resource->resource;
    if (whole && hw->part.service && r->pAllocation && r->pAllocation->hAllocation &&
        cmCheckAllocationState(hw->part.service, 0, r->pAllocation->hAllocation) != 0)
        cmFlush(hw->part.service, 0);
    uint64_t address = 0;
    uint32_t rowPitch = 0, slicePitch = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = r;
    lock.AccessFlags = uint8_t(request->lockWord);
    lock.pAddress = &address;
    lock.pRowPitch = &rowPitch;
    lock.pSlicePitch = &slicePitch;
    if (rmLock_v7q(serverOf(hw), &lock) != CORE_OK || address == 0) return 0;
    request->pointer = reinterpret_cast<void*>(uintptr_t(address));
    if (whole) hwMarkBufferChanged(record);
    // A mapping the CPU may write through makes a kept vertex range stale,
    // and every copy of the buffer's bytes.
    if ((request->lockWord & (HW_LOCK_READ | HW_LOCK_WRITE)) != HW_LOCK_READ) {
        for (HwIndexRangeMemo& m : record->indexRanges) m.valid = 0;
        hwBufferContentsMayChange();
    }
    return 1;
}

void hwBufferUnlock(HwContext* hw, HwBufferLockRequest* request) {
    HwBuffer* record = request->buffer;
    if (!record || !record->resource) return;
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = record->resource->resource;
    unlock.AccessFlags = uint8_t(request->lockWord);
    rmUnlock_v7q(serverOf(hw), &unlock);
}

int hwBufferUploadByBlit(HwContext* hw, HwBuffer* record, uint32_t offset, uint32_t size, const void* source) {
    if (size == 0) return 1;
    if (!record || !record->resource) return 0;
    RM_RESOURCE_V7Q* dst = record->resource->resource;
    HwResourceBlock* wrapper = makeWrapper(hw, dst, source, size);
    if (!wrapper) return 0;
    RM_RESOURCE_V7Q* src = wrapper->resource;
    if (serverOf(hw)->options.LongLifeShadowSource == 1) {
        RMARG_CREATERESOURCE_V7Q request{};
        request.pMasterResource = src;
        if (rmGetShadowResource_v7q(serverOf(hw), &request, 1, nullptr) == CORE_OK && request.pResource)
            src = request.pResource;
    }
    RMARG_BUFFERBLT_V7Q arg{};
    arg.pSrc = src;
    arg.pDst = dst;
    arg.dstOffset = offset;
    arg.size = size;
    const CORE_STATUS status = rmBufferBlt_v7q(serverOf(hw), &arg, nullptr);
    dropWrapper(hw, wrapper);
    return status == CORE_OK ? 1 : 0;
}

// ---- Hooks ------------------------------------------------------------------

namespace {

// A buffer texture over a buffer whose storage was made again must take the
// new resource.
void rebindTextureOver(GLContext* context, BufferObject* object) {
    if (!(object->bindingMask & (1u << kBufferTexture)) || !object->textureBufferName || !context->names.textures ||
        !context->hooks.TexBuffer)
        return;
    void* found = nullptr;
    if (!nameTableLookup(context, context->names.textures, object->textureBufferName, &found)) return;
    auto* texture = static_cast<TextureObject*>(found);
    if (texture->buffer == object) context->hooks.TexBuffer(context, texture, 0);
}

}  // namespace

void hwBufferCreate(GLContext* context, BufferObject* object, uint32_t binding) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !object) return;
    HwBuffer* record = recordOf(object);
    if (!record) {
        const HwBuffer empty{};
        record = copyRecord(&empty);
        if (!record) return;
        object->hardware = record;
    }
    const uint8_t oldUsage = record->usage;
    const BindingUsage u = binding < kBufferBindingPoints ? kBindingUsage[binding] : BindingUsage{0, 0};
    record->usage = u.usage;
    record->kind |= u.kind;
    record->placement = 4;
    if (record->usage == oldUsage || !record->resource || record->size == 0) return;
    RM_RESOURCE_V7Q* r = record->resource->resource;
    MM_ALLOCATION_V7Q* allocation = r->pAllocation;
    if (record->usage & HW_BUFFER_USAGE_INDEX) {
        r->Usage |= kBindIndex;
        if (allocation) allocation->usage = kAllocUsageIndex;
    } else if (record->usage & HW_BUFFER_USAGE_VERTEX) {
        r->Usage |= kBindVertex;
        if (allocation) allocation->usage = kAllocUsageVertex;
    } else if (record->usage & HW_BUFFER_USAGE_UNIFORM) {
        r->Usage |= kBindUniform;
    } else if (record->usage & HW_BUFFER_USAGE_FEEDBACK) {
        if (allocation) allocation->usage = kAllocUsageFeedback;
    } else if (record->usage & HW_BUFFER_USAGE_COPY) {
    } else if (hwBufferRecreateResource(hw, &record)) {
        object->hardware = record;
        rebindTextureOver(context, object);
    }
}

void hwVertexBufferBindingChanged(GLContext* context, BufferObject* object, uint32_t binding) {
    (void)context;
    HwBuffer* record = recordOf(object);
    if (binding > kBufferElementArray || !record || !record->resource) return;
    HWM_SYNC_RESOURCE_V7Q* sync = record->resource->resource->pSyncInfo;
    if (sync) ++sync->drawRead;
}

void hwVertexBufferUnbound(GLContext* context, BufferObject* object, uint32_t binding) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* record = recordOf(object);
    if (!hw || binding > kBufferElementArray || !record || !record->resource) return;
    HWM_SYNC_RESOURCE_V7Q* sync = record->resource->resource->pSyncInfo;
    if (!sync || sync->drawRead == 0) return;
    if (--sync->drawRead == 0) hwmUpdateReadFenceToUnboundResource(serverOf(hw), sync, 1);
}

// A stage's constant registers (or the copy of a range it reads through
// memory) hold what a load read from the buffer when it ran: after new
// contents the next draw must load them again.
void hwReloadConstantsOfMappedBuffers(HwContext* hw) {
    if (!hw || g_persistentMaps.load(std::memory_order_relaxed) == 0) return;
    for (uint32_t stage = 0; stage < kHwDirtyStageCount; ++stage)
        hw->dirty.stageDirty[stage].constantMask |= hw->draw.bufferBackedSlots[stage];
}

void hwReloadConstantsFrom(HwContext* hw, const RM_RESOURCE_V7Q* r) {
    hwBufferContentsMayChange();
    if (!hw || !r) return;
    for (uint32_t stage = 0; stage < kHwDirtyStageCount; ++stage)
        for (uint32_t slots = hw->draw.bufferBackedSlots[stage]; slots; slots &= slots - 1) {
            const uint32_t slot = uint32_t(__builtin_ctz(slots));
            if (hw->draw.constantBindings[stage][slot].resource == r)
                hw->dirty.stageDirty[stage].constantMask |= 1u << slot;
        }
}

namespace {

void forgetPersistentMap(HwBuffer* record) {
    if (!record->persistent) return;
    record->persistent = 0;
    g_persistentMaps.fetch_sub(1, std::memory_order_relaxed);
}

void reloadConstantsFrom(HwContext* hw, const HwBuffer* record) {
    if (record && record->resource) hwReloadConstantsFrom(hw, record->resource->resource);
}

// A buffer texture's texels changed: render targets over the buffer's
// resource are stale.
int afterTexelWrite(GLContext* context, HwContext* hw, const HwBuffer* record, uint32_t binding, int result) {
    if (binding == kBufferTexture && record && record->resource)
        hwfboMarkResourceTargetsDirty(context, hw, record->resource->resource);
    reloadConstantsFrom(hw, record);
    return result;
}

int writeBufferData(GLContext* context, HwContext* hw, BufferObject* object, HwBuffer* record, const void* data);

}  // namespace

int hwBufferData(GLContext* context, BufferObject* object, uint32_t binding, const void* data) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* record = recordOf(object);
    if (!hw || !record) return 0;
    const int result = writeBufferData(context, hw, object, record, data);
    return afterTexelWrite(context, hw, recordOf(object), binding, result);
}

namespace {

// Takes the block's storage apart and makes it again at the record's
// description and width; the block (and every pointer to it) stays. False
// when the new storage cannot be made: the block is gone then, and the
// record has no storage.
bool remakeStorage(HwContext* hw, HwBuffer* record, uint32_t width) {
    HwResourceBlock* block = record->resource;
    // A storage view over the old storage would outlive it: the block is the
    // same, the allocation under it is not.
    hwDropResourceBindings(hw, block);
    rmDestroyResource_v7q(serverOf(hw), block->resource);
    // The block's description is rebuilt, the core's private area starts
    // clean.
    const RMARG_CALC_V7Q calc = bufferCalc(0);
    const uint32_t bytes = hwResourcePrivateSize(&hw->part, &calc);
    memset(block->resource, 0, bytes - kHwResourceBlockHeader);
    emptyList(block);
    describeBuffer(hw, record, width, block->resource);
    if (!createCore(hw, block)) {
        // Nothing must keep pointing at a destroyed resource.
        freeBlock(block);
        record->resource = nullptr;
        record->size = 0;
        record->remaining = 0;
        return false;
    }
    hwBufferContentsChanged(record);
    return true;
}

// The indexed bindings of the kind in the context that hold the buffer.
uint32_t indexedHolders(const GLContext* context, const BufferObject* object, uint32_t kind) {
    const BufferBindingState* state = context ? context->modules.buffers : nullptr;
    if (!state || !state->indexed[kind]) return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < state->indexedCounts[kind]; ++i) n += state->indexed[kind][i].buffer == object ? 1u : 0u;
    return n;
}

// The block kinds a draw or dispatch reaches the buffer through: their
// bindings name the storage again once marked.
constexpr uint32_t kBlockKinds[] = {kBufferUniform, kBufferShaderStorage, kBufferAtomicCounter};

// Whether new contents for the whole buffer are better put in fresh
// storage: commands not yet submitted read or write the present one, so
// writing it would flush them first. Only buffers that draws reach as
// vertices, elements, uniform, storage or atomic-counter blocks of this
// context move: every draw after names their storage again (the blocks'
// views are made anew from their marked bindings). Storage that something
// maps, shares, keeps views of or holds at another binding (stream output,
// textures) or in another context stays.
bool wantsFreshStorage(const GLContext* context, HwContext* hw, const BufferObject* object, const HwBuffer* record) {
    const HwResourceBlock* block = record->resource;
    if (!block || block->shareCount || record->mapped || record->persistent) return false;
    uint32_t drawnBindings = (1u << kBufferArray) | (1u << kBufferElementArray);
    for (const uint32_t kind : kBlockKinds) drawnBindings |= 1u << kind;
    if (object->bindingMask & ~drawnBindings) return false;
    uint32_t held = 0;
    for (const uint32_t kind : kBlockKinds) held += object->indexedHolders ? indexedHolders(context, object, kind) : 0;
    if (object->indexedHolders != held) return false;
    const RM_RESOURCE_V7Q* r = block->resource;
    if (r->Flags & (RM_FLAG_PREALLOCATED | RM_FLAG_IMPORTED)) return false;
    const MM_ALLOCATION_V7Q* a = r->pAllocation;
    return a && a->hAllocation && cmCheckAllocationState(serverOf(hw)->pService, 0, a->hAllocation) != 0;
}

int writeBufferData(GLContext* context, HwContext* hw, BufferObject* object, HwBuffer* record, const void* data) {
    const uint64_t n = object->size < 0 ? 0 : uint64_t(object->size);
    uint32_t width = 0;
    // A size the resource cannot hold is refused before anything changes.
    if (!hwBufferResourceWidth(n, record->usage, &width)) return 0;
    const uint32_t s = record->size;
    bool inPlace = false;
    if (s == n && n != 0 && data && wantsFreshStorage(context, hw, object, record)) {
        // The earlier draws keep reading the old storage, which goes once
        // they are submitted; the new contents go into storage of their own.
        if (!remakeStorage(hw, record, width)) return 0;
        record->remaining = uint32_t(n);
        // The storage and counter blocks' views of the old storage are gone:
        // their bindings make them again over the new one.
        for (const uint32_t kind : {kBufferShaderStorage, kBufferAtomicCounter})
            if ((object->bindingMask >> kind & 1) || indexedHolders(context, object, kind))
                markBufferBindingDirty(context, kind);
    } else if (s < n || (n == 0 && s != 0)) {
        record->size = uint32_t(n);
        if (object->usage == kGlStaticDraw) {
            record->kind &= uint8_t(~HW_BUFFER_DYNAMIC);
            record->placement = 4;
        } else {
            record->kind |= HW_BUFFER_DYNAMIC;
            record->placement = 2;
        }
        if (record->resource) {
            if (n == 0) {
                HwResourceBlock* block = record->resource;
                hwDropResourceBindings(hw, block);
                rmDestroyResource_v7q(serverOf(hw), block->resource);
                freeBlock(block);
                HwBuffer bare = *record;
                bare.resource = nullptr;
                if (!renewRecord(object, record, bare)) record->resource = nullptr;
                return 1;
            }
            // The block is reused for the larger storage.
            if (!remakeStorage(hw, record, width)) return 0;
            record->remaining = uint32_t(n);
            inPlace = true;
        } else {
            if (n == 0) return 1;
            if (!hwBufferCreateResource(hw, &record)) {
                record->size = 0;
                return 0;
            }
            object->hardware = record;
        }
    }
    if (record->size == 0 || !data) return 1;
    hwBufferContentsChanged(record);
    const uint32_t bytes = uint32_t(n);
    if (serverOf(hw)->options.OGLBufferDataByLock == 1)
        return writeByLock(hw, record, uint32_t(HW_LOCK_WRITE) | (inPlace ? 0u : uint32_t(HW_LOCK_WHOLE)), 0, bytes,
                           data);
    return hwBufferUploadByBlit(hw, record, 0, bytes, data);
}

}  // namespace

int hwBufferSubData(GLContext* context, BufferObject* object, uint32_t binding, int64_t offset, int64_t size,
                    const void* data) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* record = recordOf(object);
    if (!hw || !record || !record->resource || offset < 0 || size < 0 ||
        uint64_t(offset) + uint64_t(size) > record->size)
        return 0;
    hwBufferContentsChanged(record);
    int result = 0;
    if (serverOf(hw)->options.OGLBufferSubDataByLock == 1) {
        const uint32_t word =
            offset == 0 ? HW_LOCK_WRITE | HW_LOCK_RANGE | HW_LOCK_WHOLE : HW_LOCK_WRITE | HW_LOCK_RANGE;
        result = writeByLock(hw, record, word, uint32_t(offset), uint32_t(size), data);
    } else {
        result = hwBufferUploadByBlit(hw, record, uint32_t(offset), uint32_t(size), data);
    }
    return afterTexelWrite(context, hw, record, binding, result);
}

void* hwBufferMap(GLContext* context, BufferObject* object) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* record = recordOf(object);
    if (!hw || !record || !record->resource) return nullptr;
    // Locked write-only whatever the GL access.
    HwBufferLockRequest request{record, HW_LOCK_WRITE, nullptr};
    record->mapped = uint8_t(hwBufferLock(hw, &request));
    return record->mapped ? request.pointer : nullptr;
}

void* hwMapBufferRange(GLContext* context, BufferObject* object) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* record = recordOf(object);
    if (!hw || !record || !record->resource) return nullptr;
    const uint32_t access = object->mapAccessFlags;
    uint32_t word = access & (HW_LOCK_RANGE | HW_LOCK_WHOLE);
    const uint32_t rw = access & (kGlMapRead | kGlMapWrite);
    if (rw == kGlMapRead) word |= HW_LOCK_READ;
    if (rw == kGlMapWrite) word |= HW_LOCK_WRITE;
    const uint32_t board = boardOf(hw);
    if (board <= 1 && (access & kGlMapUnsynchronized) && object->mapOffset != 0) word |= HW_LOCK_RANGE;
    if (board == kBoardKeepsInvalidatedMaps && (access & kGlMapInvalidateBuffer))
        record->resource->lockBehaviour |= kHwLockKeepMapped;
    HwBufferLockRequest request{record, word, nullptr};
    record->mapped = uint8_t(hwBufferLock(hw, &request));
    if (record->mapped && (access & kGlMapPersistent) && !record->persistent) {
        record->persistent = 1;
        g_persistentMaps.fetch_add(1, std::memory_order_relaxed);
    }
    return record->mapped ? request.pointer : nullptr;
}

int hwBufferUnmap(GLContext* context, BufferObject* object) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* record = recordOf(object);
    if (!hw || !record || !record->resource) return 1;
    if (record->mapped) {
        HwBufferLockRequest request{record, 0, nullptr};
        hwBufferUnlock(hw, &request);
        reloadConstantsFrom(hw, record);
    }
    record->mapped = 0;
    forgetPersistentMap(record);
    return 1;
}

void hwFlushMappedBufferRange(GLContext* context, BufferObject* object) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* record = recordOf(object);
    if (!hw || !record || !record->resource || !object->mapPointer || object->size <= 0 ||
        uint64_t(object->size) > UINT32_MAX)
        return;
    RM_RESOURCE_V7Q* dst = record->resource->resource;
    const uint8_t* base = static_cast<const uint8_t*>(object->mapPointer) - object->mapOffset;
    HwResourceBlock* wrapper = makeWrapper(hw, dst, base, uint32_t(object->size));
    if (!wrapper) return;
    for (int32_t i = 0; i < object->flushedRangeCount; ++i) {
        const FlushedRange& range = object->flushedRanges[i];
        if (range.offset < 0 || range.length <= 0 || range.offset + range.length > object->size) continue;
        blt(hw, wrapper->resource, uint32_t(range.offset), dst, uint32_t(range.offset), uint32_t(range.length));
    }
    object->flushedRangeCount = 0;
    free(object->flushedRanges);
    object->flushedRanges = nullptr;
    dropWrapper(hw, wrapper);
    reloadConstantsFrom(hw, record);
}

void hwGetBufferSubData(GLContext* context, BufferObject* object, int64_t offset, int64_t size, void* destination) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* record = recordOf(object);
    if (!hw || !record || !record->resource || !destination || offset < 0 || size <= 0 ||
        uint64_t(offset) + uint64_t(size) > record->resource->resource->Width)
        return;
    HwBufferLockRequest request{record, HW_LOCK_READ, nullptr};
    if (!hwBufferLock(hw, &request)) return;
    memcpy(destination, static_cast<const uint8_t*>(request.pointer) + offset, size_t(size));
    HwBufferLockRequest unlock{record, 0, nullptr};
    hwBufferUnlock(hw, &unlock);
}

int hwCopyBufferSubData(GLContext* context, BufferObject* source, BufferObject* destination, int64_t readOffset,
                        int64_t writeOffset, int64_t size) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* from = recordOf(source);
    HwBuffer* to = recordOf(destination);
    if (!hw || !from || !to || !from->resource || !to->resource || readOffset < 0 || writeOffset < 0 || size < 0 ||
        uint64_t(readOffset) + uint64_t(size) > from->resource->resource->Width ||
        uint64_t(writeOffset) + uint64_t(size) > to->resource->resource->Width)
        return 0;
    hwBufferContentsChanged(to);
    RMARG_BUFFERBLT_V7Q arg{};
    arg.pSrc = from->resource->resource;
    arg.pDst = to->resource->resource;
    arg.srcOffset = uint32_t(readOffset);
    arg.dstOffset = uint32_t(writeOffset);
    arg.size = uint32_t(size);
    const int copied = rmBufferBlt_v7q(serverOf(hw), &arg, nullptr) == CORE_OK ? 1 : 0;
    reloadConstantsFrom(hw, to);
    return copied;
}

void hwBufferDelete(GLContext* context, BufferObject* object) {
    HwContext* hw = hwctxOf(context);
    HwBuffer* record = recordOf(object);
    if (!hw || !record) return;
    // No vertex stream may go on naming a record that is gone.
    for (HwVertexBufferBinding& stream : hw->draw.vertexBufferBindings)
        if (stream.buffer == record) stream.buffer = nullptr;
    HwVertexInputState& input = hw->drawPath.vertexInput;
    for (uint32_t b = 0; b < kHwInputBindings; ++b) {
        if (input.bindings[b].buffer != record) continue;
        input.bindings[b].buffer = nullptr;
        input.bindingBufferDirty |= uint16_t(1u << b);
        input.inputsValid = 0;
    }
    forgetPersistentMap(record);
    hwBufferDestroyResource(hw, &record);
    object->hardware = nullptr;
}

namespace {
intptr_t hwBufferHookZero(GLContext*) { return 0; }
intptr_t hwBufferHookNoop(GLContext*) { return 0; }
intptr_t hwReservedBufferHook(GLContext*) { return 1; }
}  // namespace

void hwFillBufferHooks(DriverHookTable* t) {
    t->EnsureBufferObject = hwBufferCreate;
    t->VertexBufferBound = hwVertexBufferBindingChanged;
    t->VertexBufferUnbound = hwVertexBufferUnbound;
    t->BufferData = hwBufferData;
    t->BufferSubData = hwBufferSubData;
    t->MapBuffer = hwBufferMap;
    t->UnmapBuffer = hwBufferUnmap;
    t->DeleteBuffer = hwBufferDelete;
    t->GetBufferSubData = hwGetBufferSubData;
    t->CopyBufferSubData = hwCopyBufferSubData;
    t->Reserved131 = hwBufferHookZero;
    t->Reserved132 = hwBufferHookNoop;
    t->MapBufferRange = hwMapBufferRange;
    t->FlushMappedBufferRange = hwFlushMappedBufferRange;
    t->FlushBufferPendingRange = hwReservedBufferHook;
}
