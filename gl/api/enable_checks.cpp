// Checks the enable entries of every API set share.
#include "gl/api/enable_checks.h"

#include "gl/api/core/entry_frame.h"
#include "gl/state/enables.h"

namespace {
constexpr uint32_t kGlBlend = 0x0BE2;
constexpr uint32_t kGlScissorTest = 0x0C11;
}  // namespace

uint8_t isEnabledIndexed(GLContext* context, uint32_t cap, uint32_t index) {
    const EnableState& e = context->state.enables;
    uint32_t count;
    if (cap == kGlBlend)
        count = e.blendEnables ? context->limits.maxDrawBuffers : 0;
    else if (cap == kGlScissorTest)
        count = context->limits.maxViewports < uint32_t(kMaxViewports) ? context->limits.maxViewports
                                                                       : uint32_t(kMaxViewports);
    else
        return implIsEnabled(context, cap);
    if (index >= count) {
        if (entryChecks(context)) refuse(context, kGLInvalidValue);
        return 0;
    }
    return cap == kGlBlend ? (e.blendEnables[index] ? 1 : 0) : ((e.scissorMask >> index) & 1);
}

bool attribIndexAccepted(GLContext* context, uint32_t index) {
    if (entryChecks(context) && index >= context->limits.maxVertexAttribs) {
        refuse(context, kGLInvalidValue);
        return false;
    }
    return true;
}
