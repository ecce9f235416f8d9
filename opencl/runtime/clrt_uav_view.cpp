// Unordered-access views over the runtime's resources: a 120-byte view
// record the chip layer fills with the hardware descriptor a dispatch binds.
#include <cstdlib>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "opencl/runtime/clrt_kernel_state.h"

extern "C" {

RM_VIEW_V7Q* clrtCreateUnorderedAccessView(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t format,
                                           uint32_t typeBit, uint64_t byteOffset, uint64_t size, uint32_t ffc,
                                           uint32_t l2) {
    if (!resource || format >= HSF_FORMAT_COUNT) return nullptr;
    auto* view = static_cast<RM_VIEW_V7Q*>(std::calloc(1, RM_UAV_SIZE));
    if (!view) return nullptr;
    view->pResource = resource;
    view->Format = Hw_Surf_Format(format);
    view->MipCount = 1;
    view->ArrayCount = 1;
    if (typeBit == 4) {
        // A buffer: elements of the view's format from the byte offset on.
        const uint32_t bytes = (BitCountTable[format] + 7) / 8;
        view->ViewDimension = RESOURCE_DIMENSION_BUFFER;
        view->FirstElement = bytes ? uint32_t(byteOffset / bytes) : 0;
        view->ElementCount = bytes ? uint32_t(size / bytes) : 0;
        view->ViewFlags = RM_VIEW_FLAG_RAW;
    } else {
        view->ViewDimension = clrtViewDimension(typeBit);
    }
    RM_CREATEVIEW_ARG_V7Q arg{view, ffc & 1, l2 & 1};
    if (rmCreateUnorderedAccessView_v7q(server, &arg) != CORE_OK) {
        std::free(view);
        return nullptr;
    }
    return view;
}

}  // extern "C"
