// glAccum and the accumulation clear on the chip.
#include "gl/hw/hw_accum.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/chip/rm_view.h"
#include "core/gl/clear_view.h"
#include "gl/context/active_dispatch.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_clear.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_target_binding.h"
#include "gl/hw/hw_texture_units.h"

namespace {

// Unit 0 carries the accumulation contents, unit 1 the colour buffer.
constexpr uint32_t kAccumUnit = 0;
constexpr uint32_t kColourUnit = 1;
constexpr uint64_t kBothUnits = 1u << kAccumUnit | 1u << kColourUnit;

// The sampler of both units: all zero but the three address modes (5 each)
// in the 16-bit field at byte 6.
constexpr uint32_t kAccumSamplerWord1 = 0x016Du << 16;

struct Surface {
    RM_VIEW_V7Q* target;
    RM_VIEW_V7Q* texture;
};

DrawableBufferSet* drawSet(GLContext* context) { return static_cast<DrawableBufferSet*>(context->drawBuffers); }

HwDrawableResources* accumPair(GLContext* context) {
    DrawableBufferSet* set = drawSet(context);
    return set ? set->buffers[kBufAccum].resources : nullptr;
}

// The spare surface becomes current: the views and resources trade places.
void swapSurfaces(HwDrawableResources* pair) {
    std::swap(pair->resource, pair->second);
    std::swap(pair->renderTarget, pair->secondRenderTarget);
    std::swap(pair->shaderResource, pair->secondShaderResource);
}

Surface currentSurface(const HwDrawableResources* pair) {
    return pair ? Surface{pair->renderTarget, pair->shaderResource} : Surface{};
}

Surface spareSurface(const HwDrawableResources* pair) {
    return pair ? Surface{pair->secondRenderTarget, pair->secondShaderResource} : Surface{};
}

// Position and the coordinates of units 0 and 1.
constexpr uint32_t kQuadInputs = 1u | 1u << 8 | 1u << 9;

bool knownOperation(uint32_t operation) { return operation >= GL_ACCUM && operation <= GL_ADD; }

// The colour buffer an operation reads (every operation but GL_RETURN, by
// the read buffer on the read drawable) or writes (GL_RETURN, by the first
// draw buffer on the draw drawable).
Surface colourBuffer(GLContext* context, uint32_t operation) {
    const bool ret = operation == GL_RETURN;
    const uint32_t* drawBuffers = context->state.colorBuffer.drawBuffers;
    const uint32_t buffer = ret ? (drawBuffers ? drawBuffers[0] : GL_NONE) : context->state.pixelMode.readBuffer;
    const HwDrawableResources* r = hwfboWindowColourBuffer(ret ? context->drawBuffers : context->readBuffers, buffer);
    return r ? Surface{r->renderTarget, r->shaderResource} : Surface{};
}

// What one operation renders into and samples.
struct Binding {
    RM_VIEW_V7Q* target;
    RM_VIEW_V7Q* unit0;
    RM_VIEW_V7Q* unit1;
};

Binding bindingFor(GLContext* context, uint32_t operation) {
    const DrawableRecord* draw = context->drawDrawable;
    HwDrawableResources* pair = accumPair(context);
    if (!draw || draw->width <= 0 || draw->height <= 0 || !knownOperation(operation)) return {};
    const Surface colour = colourBuffer(context, operation);
    if (pair && (operation == GL_ACCUM || operation == GL_MULT || operation == GL_ADD)) swapSurfaces(pair);
    const Surface current = currentSurface(pair), spare = spareSurface(pair);
    switch (operation) {
    case GL_ACCUM: return {current.target, spare.texture, colour.texture};
    case GL_LOAD: return {current.target, nullptr, colour.texture};
    case GL_RETURN: return {colour.target, current.texture, nullptr};
    default: return {current.target, spare.texture, nullptr};  // GL_MULT, GL_ADD
    }
}

// The full-window quad, t running against y to match the drawables'
// top-down rows.
void drawQuad(GLContext* context) {
    static constexpr float kCorners[4][6] = {
        {-1, -1, 1, 1, 0, 1},
        {1, -1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 0},
        {-1, 1, 1, 1, 0, 0},
    };
    ACTIVE_GL(context, glBegin, GL_QUADS);
    for (const float* c : kCorners) {
        ACTIVE_GL(context, glMultiTexCoord2f, GL_TEXTURE0, c[4], c[5]);
        ACTIVE_GL(context, glMultiTexCoord2f, GL_TEXTURE1, c[4], c[5]);
        ACTIVE_GL(context, glVertex4fv, c);
    }
    ACTIVE_GL(context, glEnd);
}

void markUnits(HwContext* hw) {
    hw->dirty.resourceMasks[0] |= kBothUnits;
    hw->dirty.resourceMasks[2] |= kBothUnits;
}

// Puts a framebuffer record back as the draw target set with its own fields.
void bindRecord(GLContext* context, HwContext* hw, HwFramebuffer* record) {
    if (!record) {
        hwSetDrawFramebuffer(context, hw, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        return;
    }
    RM_VIEW_V7Q* targets[kHwColorTargets];
    memcpy(targets, record->targets, sizeof targets);
    hwSetDrawFramebuffer(context, hw, record->yInverted, record->integerTargets, record->floatTargets,
                         record->packedDepthStencil, targets, record->depthView, record->stencilView, record, 0,
                         static_cast<FramebufferObject*>(context->drawFramebuffer));
}

}  // namespace

void hwAccum(GLContext* context, uint32_t operation, float) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !hw->initialised) return;
    HwTextureUnits& units = hw->textureUnits;
    HwFramebuffer* saved = hw->drawFramebuffer;
    RM_VIEW_V7Q* savedViews[2] = {units.views[kAccumUnit], units.views[kColourUnit]};
    const HwSamplerSlot savedSamplers[2] = {units.samplers[kAccumUnit], units.samplers[kColourUnit]};

    HwSamplerSlot sampler{};
    sampler.words[1] = kAccumSamplerWord1;
    units.samplers[kAccumUnit] = units.samplers[kColourUnit] = sampler;

    const Binding b = bindingFor(context, operation);
    units.views[kAccumUnit] = b.unit0;
    units.views[kColourUnit] = b.unit1;
    markUnits(hw);

    // The quad's own target set: the chosen target alone, at the drawable's
    // size and orientation; none at all for an empty drawable.
    HwFramebuffer set{};
    RM_VIEW_V7Q* targets[kHwColorTargets] = {b.target};
    const DrawableRecord* draw = context->drawDrawable;
    const uint8_t yInverted = draw && (draw->flags & kDrawableYFlipped) ? 1 : 0;
    hwSetDrawFramebuffer(context, hw, yInverted, 0, 0, 0, targets, nullptr, nullptr, &set, 0,
                         static_cast<FramebufferObject*>(context->drawFramebuffer));
    if (draw) {
        set.width = uint32_t(std::max(draw->width, 0));
        set.height = uint32_t(std::max(draw->height, 0));
    }

    // The quad is drawn at its glEnd, while the set is installed. Its
    // coordinates must reach both units whatever the application's texture
    // state says the fixed-function stages read, so its vertices keep the
    // position and both coordinates; the application's mask is worked out
    // again at its next primitive.
    const uint8_t join = context->imm.joinPrimitives;
    const uint32_t forcedMode = context->forcedInputMaskMode, forcedMask = context->forcedInputMask;
    context->forcedInputMaskMode = 1;
    context->forcedInputMask = kQuadInputs;
    context->drawPathsStale = 1;
    context->imm.joinPrimitives = 0;
    drawQuad(context);
    context->forcedInputMaskMode = forcedMode;
    context->forcedInputMask = forcedMask;
    context->drawPathsStale = 1;
    context->imm.joinPrimitives = 1;
    if (operation == GL_RETURN) ACTIVE_GL(context, glFlush);
    context->imm.joinPrimitives = join;

    bindRecord(context, hw, saved);
    units.views[kAccumUnit] = savedViews[0];
    units.views[kColourUnit] = savedViews[1];
    units.samplers[kAccumUnit] = savedSamplers[0];
    units.samplers[kColourUnit] = savedSamplers[1];
    markUnits(hw);
}

bool hwClearAccumBuffer(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    const DrawableRecord* draw = context ? context->drawDrawable : nullptr;
    const HwDrawableResources* pair = context ? accumPair(context) : nullptr;
    RM_VIEW_V7Q* view = pair ? pair->renderTarget : nullptr;
    if (!hw || !draw || !view) return true;
    const Hw_Surf_Format format = view->Format;
    const float* value = context->state.accum.clearValue;
    HwClearColorInput input{};
    memcpy(input.words, value, sizeof input.words);
    memset(input.writeMask, 1, sizeof input.writeMask);
    HwPackedClear packed{};
    if (format == HSF_R16G16B16A16_FLOAT || format == HSF_R16G16B16X16_FLOAT || format == HSF_R32G32B32A32_FLOAT)
        packed = hwPackClearColor(format, input);
    // The unused channel of the padded format holds 1.0.
    if (format == HSF_R16G16B16X16_FLOAT) packed.value[0] = (packed.value[0] & 0xFFFFFFFFFFFFull) | 0x3C00ull << 48;
    const int32_t* box = (context->state.enables.scissorMask & 1) ? context->state.scissor.boxes[0] : nullptr;
    const HwClearRect rect = hwClearRect(uint32_t(draw->width), uint32_t(draw->height), box, true);
    if (rect.rect.left >= rect.rect.right || rect.rect.top >= rect.rect.bottom) return true;
    RM_CLEAR_ARG_V7Q arg{};
    arg.pView = view;
    arg.Rect = rect.rect;
    arg.Flags = RM_CLEAR_PREPARE_COMPRESSED | (box ? 0u : uint32_t(RM_CLEAR_WHOLE_SUBRESOURCE));
    arg.ColorWriteMask = 0xF;
    memcpy(arg.Value, packed.value, sizeof arg.Value);
    return !coreFailed(rmClearRenderTargetView_v7q(&hw->part.server, &arg, nullptr));
}

void hwFillAccumHooks(DriverHookTable* table) { table->Accum = hwAccum; }
