// What the server keeps for the clears of render-target and depth-stencil
// views between one clear and the next.
#pragma once

#include <cstdint>

#include "core/chip/hwm_fence.h"
#include "core/chip/rm_tbr.h"

// API flavours of the GL hardware layer (RM_CLEAR_STATE_V7Q::apiFlavour).
enum : uint32_t {
    RM_API_FLAVOUR_CLEAR_DONE = 2,  // the hardware layer asks to hear when a clear was written
};

struct RM_CLEAR_STATE_V7Q {
    HWM_SYNC_FENCE_V7Q sync;  // the running clear's wait and fence: the cleared resource and its sync code
    uint32_t apiFlavour;      // set by the GL hardware layer
    uint32_t done;            // set by every clear on servers of flavour RM_API_FLAVOUR_CLEAR_DONE
    // The bound render targets at the last render-state refresh: a clear
    // refreshes the pipe's render-target state when they changed since, or
    // when a refresh is forced.
    RM_BOUND_VIEWS_V7Q refreshed;
    uint32_t refreshForced;
    uint32_t lastCheckBoardCode;  // checkerboard the GPCs were last synchronised on by a clear
};
