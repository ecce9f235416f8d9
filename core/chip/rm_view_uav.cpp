// Unordered-access views and their counters.
//
// Counters are numbered process-wide; counter k of every server lives at
// byte RM_UAV_COUNTER_HEADER_BYTES + 4k of that server's counter buffer. The
// buffers grow in steps of RM_UAV_COUNTER_STEP counters: whenever the count
// reaches the limit, the limit moves on and each server's buffer is replaced
// by a larger one (old counters copied over) before a view of that server
// uses a counter beyond it.
#include <atomic>
#include <cstring>

#include "core/chip/hwm.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_view.h"
#include "core/chip/rm_view_internal.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

using namespace rmview;

static_assert(sizeof(CIL2Server_v7q::uavCounterView) == RM_UAV_WORDS * sizeof(uint32_t));
static_assert(RM_UAV_COUNTER_HEADER_BYTES == RM_UAV_COUNTER_BASE);

namespace {

// Shared by every server of the process; they only ever grow.
std::atomic<uint32_t> g_uavCounterCount{0};
std::atomic<uint32_t> g_uavCounterLimit{RM_UAV_COUNTER_STEP};

// Takes the next counter number, moving the limit on when the count reaches it.
uint32_t takeCounterNumber() {
    const uint32_t k = g_uavCounterCount.fetch_add(1);
    uint32_t limit = g_uavCounterLimit.load();
    while (k + 1 >= limit && !g_uavCounterLimit.compare_exchange_weak(limit, limit + RM_UAV_COUNTER_STEP)) {}
    return k;
}

uint64_t counterBufferBytes(uint32_t counters) { return RM_UAV_COUNTER_HEADER_BYTES + 4ull * counters; }

// Dimension codes of descriptor word 7.
enum : uint32_t {
    kUavCodeBuffer = 0,
    kUavCodeRawOrStructured = 11,
};

uint32_t uavDimensionCode(uint32_t dim, bool rawOrStructured) {
    switch (dim) {
    case RESOURCE_DIMENSION_BUFFER: return rawOrStructured ? kUavCodeRawOrStructured : kUavCodeBuffer;
    case RESOURCE_DIMENSION_1D: return 1;
    case RESOURCE_DIMENSION_2D: return 2;
    case RESOURCE_DIMENSION_3D: return 3;
    case RESOURCE_DIMENSION_1D_ARRAY: return 5;
    default: return 6;  // cube, cube array, 2D array
    }
}

// The server's counter view words describe its counter buffer as a raw
// buffer of 32-bit elements.
void describeCounterBuffer(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* buffer) {
    uint32_t* w = server->uavCounterView;
    std::memset(w, 0, sizeof server->uavCounterView);
    if (!buffer) return;
    const uint32_t elements = buffer->Width / 4;
    w[2] = addressWord(buffer->pAllocation[0].desc.gpuAddress);
    w[3] = sizeWord(elements, 1);
    w[4] = 4;
    w[5] = 0;
    w[6] = elements;
    w[7] = 0x17 | 4u << 8 | 1u << 23;
    w[8] = slotOf(buffer->pAllocation[0]);
}

void destroyBuffer(CIL2Server_v7q* server, RM_RESOURCE_V7Q* buffer) {
    if (!buffer) return;
    rmDestroyResource_v7q(server, buffer);
    osFreeMem(buffer);
}

// Makes sure the server's counter buffer reaches counter `index` and, when
// it can, the process-wide limit. A larger buffer that cannot be made or
// filled leaves the old one in place; that is a failure only when the old
// one does not hold the counter.
CORE_STATUS ensureCounterBuffer(CIL2Server_v7q* server, uint32_t index) {
    RM_RESOURCE_V7Q* old = server->pUavCounterBuffer;
    const uint64_t wanted = counterBufferBytes(g_uavCounterLimit.load());
    if (old && old->Width >= wanted) return CORE_OK;
    const bool oldHoldsIndex = old && old->Width >= counterBufferBytes(index + 1);
    if (wanted > UINT32_MAX) return oldHoldsIndex ? CORE_OK : CORE_ERR_OUT_OF_MEMORY;

    CORE_STATUS status = rmCreateUAVForUAVCounter(server, uint32_t(wanted));
    if (coreFailed(status)) return oldHoldsIndex ? CORE_OK : status;
    if (!old) return CORE_OK;

    // A buffer copy: the counters' bytes may be more than one row of a
    // surface holds.
    RMARG_BUFFERBLT_V7Q copy{};
    copy.pSrc = old;
    copy.pDst = server->pUavCounterBuffer;
    copy.size = old->Width;
    status = rmBufferBlt_v7q(server, &copy, nullptr);
    if (coreFailed(status)) {
        // Counters that cannot be carried over are not given up: keep the
        // buffer that has them.
        destroyBuffer(server, server->pUavCounterBuffer);
        server->pUavCounterBuffer = old;
        describeCounterBuffer(server, old);
        return oldHoldsIndex ? CORE_OK : status;
    }
    destroyBuffer(server, old);
    return CORE_OK;
}

// Numbers the view's counter, takes its pool item and clears the item.
CORE_STATUS setUpCounter(CIL2Server_v7q* server, RM_VIEW_V7Q* v) {
    auto* counter = reinterpret_cast<RM_UAV_COUNTER_V7Q*>(reinterpret_cast<uint8_t*>(v) + RM_UAV_COUNTER_RECORD_OFFSET);
    std::memset(counter, 0, sizeof *counter);
    std::memcpy(v->Descriptor, &counter, sizeof counter);
    counter->CounterIndex = takeCounterNumber();
    CORE_STATUS status = ensureCounterBuffer(server, counter->CounterIndex);
    if (coreFailed(status)) return status;
    counter->Marker = -1;
    counter->Value = -1;

    HWM_ALLOC_POOL_V7Q* pool = server->pPool[HWM_POOL_VIEW_DESC];
    if (!pool) return CORE_ERR_FAILED;
    status = hwmAllocPoolNew_v7q(server, pool, &counter->BlockIndex, &counter->ItemIndex, HWM_DRIVERID_VIEW_DESC);
    if (coreFailed(status)) return status;
    hwmAllocPoolGetAt_v7q(server, pool, counter->BlockIndex, counter->ItemIndex, &counter->pAllocation,
                          &counter->Offset);
    void* data = nullptr;
    status = hwmAllocPoolGetData_v7q(server, pool, counter->BlockIndex, counter->ItemIndex, &data);
    if (!data) return coreFailed(status) ? status : CORE_ERR_FAILED;
    std::memset(data, 0, RM_UAV_COUNTER_ITEM_BYTES);
    hwmAllocPoolReleaseData_v7q(server, pool, counter->BlockIndex, counter->ItemIndex, &data, 0);
    return CORE_OK;
}

}  // namespace

void rmDestroyUAVCounterBuffer(CIL2Server_v7q* server) {
    if (!server) return;
    destroyBuffer(server, server->pUavCounterBuffer);
    server->pUavCounterBuffer = nullptr;
    describeCounterBuffer(server, nullptr);
}

extern "C" {

CORE_STATUS rmCreateUAVForUAVCounter(CIL2Server_v7q* server, uint32_t size) {
    if (!server) return CORE_ERR_FAILED;
    RMARG_CALC_V7Q calc{RM_FLAG_UAV, 0, 0, 1, 1, RESOURCE_DIMENSION_BUFFER, HSF_R8_UNORM, 0};
    const uint32_t bytes = rmCalcPrivateResourceSize_v7q(server, &calc);
    void* memory = nullptr;
    if (bytes == 0 || osAllocMem(bytes, coreTag("DVY0"), &memory) != 0 || !memory) return CORE_ERR_OUT_OF_MEMORY;
    auto* buffer = static_cast<RM_RESOURCE_V7Q*>(memory);
    buffer->Pool = RM_POOL_INTERNAL;
    buffer->Dimension = RESOURCE_DIMENSION_BUFFER;
    buffer->Width = size;
    buffer->Height = buffer->Depth = buffer->MipLevels = buffer->ArraySize = 1;
    buffer->SubResourceCount = buffer->SampleCount = 1;
    buffer->Flags = RM_FLAG_UAV;
    buffer->Format = HSF_R8_UNORM;
    buffer->ClientWord = 1;

    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = buffer;
    const CORE_STATUS status = rmCreateResource_v7q(server, &create);
    if (coreFailed(status)) {
        destroyBuffer(server, buffer);
        return status;
    }
    server->pUavCounterBuffer = buffer;
    describeCounterBuffer(server, buffer);
    return status;
}

CORE_STATUS rmCreateUnorderedAccessView_v7q(CIL2Server_v7q* server, RM_CREATEVIEW_ARG_V7Q* arg) {
    Target t{};
    if (!arg || !resolveTarget(server, arg->pView, false, &t)) return CORE_ERR_FAILED;
    RM_VIEW_V7Q* v = arg->pView;
    const RM_RESOURCE_V7Q* r = t.r;
    uint32_t* w = words(v);
    std::memset(w, 0, RM_UAV_WORDS * sizeof *w);

    if (v->ViewFlags & RM_VIEW_FLAG_COUNTER) {
        const CORE_STATUS status = setUpCounter(server, v);
        if (coreFailed(status)) return status;
    }

    // A single 1D or 2D view of an array resource is an array view, but
    // for a 2D view of one slice of a multisample array: its address names
    // the sample where an array's names the layer.
    const bool multisampleSlice = r->SampleCount > 1 && v->ArrayCount == 1;
    if (r->ArraySize >= 2 && v->ViewDimension == RESOURCE_DIMENSION_1D) v->ViewDimension = RESOURCE_DIMENSION_1D_ARRAY;
    if (r->ArraySize >= 2 && v->ViewDimension == RESOURCE_DIMENSION_2D && !multisampleSlice)
        v->ViewDimension = RESOURCE_DIMENSION_2D_ARRAY;
    if (rmGetHwSurfFormatbTypeless_v7q(v->Format))
        v->Format = Hw_Surf_Format(rmGetHwSurfFormatMappedDstFormat_v7q(v->Format));
    const uint32_t dim = v->ViewDimension;
    const uint32_t bits = BitCountTable[v->Format];

    const bool block = rmIsBlockCompressResource_v7q(r) != 0;
    const uint32_t width = block || (r->Flags & RM_FLAG_YUY2) ? r->PixelWidth : r->Width;
    const uint32_t height = isOneD(dim) ? 1 : block ? r->PixelHeight : r->Height;
    const bool rawOrStructured =
        ((v->ViewFlags & RM_VIEW_FLAG_RAW) && (r->Flags & RM_FLAG_RAW_VIEW)) || (r->Flags & RM_FLAG_STRUCTURED);

    w[2] = addressWord(t.allocation->desc.gpuAddress);
    w[3] = sizeWord(width, height);
    w[4] = r->ArraySize;
    w[5] = t.slice;
    w[6] = v->ArrayCount;
    if (dim == RESOURCE_DIMENSION_BUFFER) {
        w[4] = (r->Flags & RM_FLAG_STRUCTURED) ? r->StructureStride : (bits + 7) / 8;
        w[5] = v->FirstElement;
        w[6] = v->ElementCount;
        v->FirstElementOffset = uint32_t(uint64_t(v->FirstElement) * bits / 8);
    } else if (dim == RESOURCE_DIMENSION_3D) {
        w[4] = (r->Flags & RM_FLAG_ASTC) ? r->PixelDepth : r->Depth;
        w[5] = v->FirstDepthSlice;
    }
    // Bits 24-25: the samples each pixel of a multisample resource holds
    // (log2), which the address of a texel and its sample follows.
    uint32_t sampleCode = 0;
    while (sampleCode < 3 && (2u << sampleCode) <= r->SampleCount) ++sampleCode;
    w[7] = (uavDimensionCode(dim, rawOrStructured) & 0xF) << 1 | (rmIsTiled(r) ? 1u << 5 : 0u) |
           (uint32_t(v->Format) & 0x1FF) << 8 | (r->MipLevels > 1 ? 1u << 17 : 0u) | (t.level & 0xF) << 18 |
           (arg->OptionA & 1) << 22 | (arg->OptionB & 1) << 23 | sampleCode << 24 | (r->HwCompressFormat & 0x3F) << 26;
    w[8] = slotOf(*t.allocation);
    w[10] = UavFmtTable[v->Format];
    return CORE_OK;
}

}  // extern "C"
