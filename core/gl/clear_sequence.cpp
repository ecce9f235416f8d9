// Command sequences of the GPU clear ways. Until the sequences are written
// these ways answer "not available" so that no clear is reported done that
// did not happen; callers fall back on the CPU way through the option.
#include "core/gl/clear_view.h"

extern "C" {

CORE_STATUS rmiClearCompressionState_v7q(CIL2Server_v7q*, RM_RESOURCE_V7Q*, uint32_t, uint32_t**) {
    return CORE_ERR_NOT_AVAILABLE;
}

CORE_STATUS rmiClearCompressedView_v7q(CIL2Server_v7q*, RM_CLEAR_ARG_V7Q*, uint32_t**) {
    return CORE_ERR_NOT_AVAILABLE;
}

CORE_STATUS rmiGpuClearRenderTargetView_v7q(CIL2Server_v7q*, RM_CLEAR_ARG_V7Q*, uint32_t, const RM_CLEAR_RANGE_V7Q*,
                                            uint32_t, uint32_t**) {
    return CORE_ERR_NOT_AVAILABLE;
}

CORE_STATUS rmiGpuClearDepthStencilView_v7q(CIL2Server_v7q*, RM_CLEAR_ARG_V7Q*, uint32_t, const RM_CLEAR_RANGE_V7Q*,
                                            uint32_t, const RM_CLEAR_RANGE_V7Q*, uint32_t, uint32_t**) {
    return CORE_ERR_NOT_AVAILABLE;
}

}  // extern "C"
