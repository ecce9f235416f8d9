// Views over the runtime's resources for a dispatch: unordered-access views
// and the texture descriptors of buffers read through the texture path, each
// a 120-byte view record the chip layer fills with the hardware descriptor.
#include <cstdlib>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "opencl/runtime/clrt_kernel_state.h"

// The chip layer fills only the bytes of its view's kind, but the runtime
// reads every view through the whole record: each record it allocates (and
// each copy it keeps in a slot) is the whole record.
static_assert(sizeof(RM_VIEW_V7Q) >= RM_SRV_SIZE && sizeof(RM_VIEW_V7Q) >= RM_UAV_SIZE);

extern "C" {

RM_VIEW_V7Q* clrtCreateUnorderedAccessView(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t format,
                                           uint32_t typeBit, uint64_t byteOffset, uint64_t size, uint32_t ffc,
                                           uint32_t l2) {
    // No format: the bytes as they are.
    const bool raw = format == CLRT_NONE;
    if (raw) format = HSF_R8_UINT;
    if (!resource || format >= HSF_FORMAT_COUNT) return nullptr;
    auto* view = static_cast<RM_VIEW_V7Q*>(std::calloc(1, sizeof(RM_VIEW_V7Q)));
    if (!view) return nullptr;
    view->pResource = resource;
    view->Format = Hw_Surf_Format(format);
    view->MipCount = 1;
    view->ArrayCount = 1;
    if (raw) view->ViewFlags = RM_VIEW_FLAG_RAW;
    if (typeBit == 4) {
        // A buffer: elements of the view's format from the byte offset on.
        const uint32_t bytes = (BitCountTable[format] + 7) / 8;
        view->ViewDimension = RESOURCE_DIMENSION_BUFFER;
        view->FirstElement = bytes ? uint32_t(byteOffset / bytes) : 0;
        view->ElementCount = bytes ? uint32_t(size / bytes) : 0;
        view->ViewFlags = RM_VIEW_FLAG_RAW;
    } else {
        // An image: every layer (or depth slice) of it, in the format the
        // view of its format is written through.
        view->ViewDimension = clrtViewDimension(typeBit);
        if (!raw) view->Format = Hw_Surf_Format(clrtUavViewFormat(format));
        view->MipCount = resource->MipLevels ? resource->MipLevels : 1;
        if (view->ViewDimension == RESOURCE_DIMENSION_3D)
            view->ArrayCount = resource->Depth;
        else if (resource->ArraySize > 1)
            view->ArrayCount = resource->ArraySize;
        view->ElementCount = resource->Width;
    }
    RM_CREATEVIEW_ARG_V7Q arg{view, ffc & 1, l2 & 1};
    if (rmCreateUnorderedAccessView_v7q(server, &arg) != CORE_OK) {
        std::free(view);
        return nullptr;
    }
    return view;
}

RM_VIEW_V7Q* clrtBufferViewDescriptor(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint64_t viewedBytes,
                                      uint32_t format, uint64_t firstElement, uint32_t stride, uint32_t kind) {
    if (!resource || format >= HSF_FORMAT_COUNT) return nullptr;
    auto* view = static_cast<RM_VIEW_V7Q*>(std::calloc(1, sizeof(RM_VIEW_V7Q)));
    if (!view) return nullptr;
    view->pResource = resource;
    view->ViewDimension = RESOURCE_DIMENSION_BUFFER;
    view->MipCount = 1;
    view->ArrayCount = 1;
    view->FirstElement = uint32_t(firstElement);
    view->ElementCount = resource->Width;
    view->Format = Hw_Surf_Format(format);
    if (kind == CLRT_VIEW_RAW) view->ViewFlags |= RM_VIEW_FLAG_RAW;
    RM_CREATEVIEW_ARG_V7Q arg{view, 0, 0};
    if (rmCreateShaderResourceView_v7q(server, &arg) != CORE_OK) {
        std::free(view);
        return nullptr;
    }
    // The element count the kernel may read, the view's kind code and the
    // element stride of a shuffled view, in the hardware words.
    uint32_t* hd = view->Descriptor + 2;
    const uint32_t bytes = (BitCountTable[format] + 7) / 8;
    const uint32_t n = bytes ? uint32_t(viewedBytes) / bytes : 0;
    hd[1] = (hd[1] & 0xC0000000u) | (n & 0x3FFFFFFFu);
    const uint32_t code = kind == CLRT_VIEW_RAW ? 8 : kind == CLRT_VIEW_SHUFFLED ? 9 : 0;
    hd[2] = (hd[2] & ~(0xFu << 24)) | code << 24;
    hd[4] = (hd[4] & ~(0xFFFu << 18)) | (kind == CLRT_VIEW_SHUFFLED ? (stride & 0xFFF) << 18 : 0);
    return view;
}

}  // extern "C"
