// The software rasterizer's view of the state: it takes the per-element
// marks of swDirty (texture units, lights, viewports, clip planes) and the
// blend marks, and leaves every other mark set for the groups it derives
// later.
#include <cstring>

#include "gl/dri/gl_context.h"
#include "gl/swrast/swrast_validate.h"

void swrast_validate_state(GLContext* context) {
    StateDirtySet& sw = context->swDirty;
    const uint32_t units = context->limits.maxCombinedTextureImageUnits;
    if (sw.textureUnitBits) std::memset(sw.textureUnitBits, 0, units * sizeof(uint64_t));
    if (sw.lightBits) std::memset(sw.lightBits, 0, kDirtyLightSlots * sizeof(uint16_t));
    const uint32_t viewports = context->limits.maxViewports;
    if (sw.viewportBits) std::memset(sw.viewportBits, 0, viewports ? viewports : 1);
    if (sw.clipPlaneBits) std::memset(sw.clipPlaneBits, 0, kDirtyClipPlanes);
    sw.blendBits = 0;
}
