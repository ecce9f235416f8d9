// Every mark of a context's two dirty sets cleared, the per-element arrays
// kept (those of texture units, lights, viewports and clip planes zeroed):
// the start of a test that watches what one call marks.
#pragma once

#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/context/state_dirty.h"

namespace dritest {

inline void clearDirtyMarks(GLContext* context) {
    const GLLimits& l = context->limits;
    for (StateDirtySet* set : {&context->hwDirty, &context->swDirty}) {
        StateDirtySet kept = *set;
        *set = StateDirtySet{};
        set->textureUnitBits = kept.textureUnitBits;
        set->lightBits = kept.lightBits;
        set->imageUnitBits = kept.imageUnitBits;
        set->viewportBits = kept.viewportBits;
        set->clipPlaneBits = kept.clipPlaneBits;
        set->uniformBlockBits = kept.uniformBlockBits;
        set->storageBlockBits = kept.storageBlockBits;
        if (set->textureUnitBits) std::fill_n(set->textureUnitBits, l.maxCombinedTextureImageUnits, 0);
        if (set->lightBits) std::fill_n(set->lightBits, kDirtyLightSlots, 0);
        if (set->viewportBits) std::fill_n(set->viewportBits, l.maxViewports, 0);
        if (set->clipPlaneBits) std::fill_n(set->clipPlaneBits, kDirtyClipPlanes, 0);
    }
}

}  // namespace dritest
