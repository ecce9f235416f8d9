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
    // Bound targets that hold marks a draw ends (fast-cleared content, a
    // resolved copy: RM_SUB_DRAW_ENDED_MARKS), remembered when the GL
    // hardware layer binds them and when a fast clear or a resolve marks a
    // bound one: the next draw's output state ends their marks, and draws
    // after it find nothing to end. Kept by the context's thread, like the
    // bound targets.
    RM_VIEW_V7Q* fastClearedViews[RM_BOUND_RT_SLOTS];  // by colour slot, null where not marked
    uint8_t fastClearedTargets;                        // bit n: fastClearedViews[n] is set
    uint32_t depthFastCleared;                         // non-zero: the bound depth or stencil view is marked
};
