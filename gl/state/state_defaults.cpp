// The defaults a new context's GL state starts from, one initialiser per
// group. The context record starts zero-filled, so each stores only what is
// not zero.
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_state_block.h"
#include "gl/state/gl_state_block.h"

namespace {

constexpr CurrentAttribSlot kZeroOne{0, 0, 0, 1};
constexpr CurrentAttribSlot kOnes{1, 1, 1, 1};

uint32_t floatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The draw-buffer count the per-draw-buffer arrays were made for.
uint32_t drawBufferCount(const GLContext* context) { return context->limits.maxDrawBuffers; }

// A line width snapped into the implementation's range and onto its
// granularity.
float snapLineWidth(const GLLimits& limits, float width) {
    float w = width;
    if (w < limits.lineWidthMin) w = limits.lineWidthMin;
    if (w > limits.lineWidthMax) w = limits.lineWidthMax;
    if (limits.lineWidthGranularity > 0)
        w = limits.lineWidthMin +
            std::round((w - limits.lineWidthMin) / limits.lineWidthGranularity) * limits.lineWidthGranularity;
    return w;
}

}  // namespace

// The word records of every attribute and the double records of the generic
// ones share one allocation.
static_assert(kCurrentAttribSlots * sizeof(CurrentAttribSlot) == 512, "the double records start half way");
static_assert(512 + kGenericAttribs * sizeof(CurrentAttribDoubles) == 1024, "both fit the value allocation");

bool stateBlockAllocStorage(GLStateBlock* block, StateBlockStorage* storage, uint32_t drawBuffers) {
    if (drawBuffers == 0) drawBuffers = 1;
    for (uint32_t*& array : storage->perDrawBuffer) {
        if (!array) array = static_cast<uint32_t*>(calloc(drawBuffers, sizeof(uint32_t)));
        if (!array) return false;
    }
    if (!storage->blendEnables) storage->blendEnables = static_cast<uint8_t*>(calloc(drawBuffers, 1));
    if (!storage->attribValues) storage->attribValues = static_cast<uint8_t*>(calloc(1024, 1));
    if (!storage->attribSide) storage->attribSide = static_cast<uint8_t*>(calloc(32, 1));
    if (!storage->blendEnables || !storage->attribValues || !storage->attribSide) return false;
    storage->attribValuesUpper = storage->attribValues + 512;
    storage->ready = 1;

    ColorBufferState& cb = block->colorBuffer;
    cb.blendEquationRGB = storage->perDrawBuffer[0];
    cb.blendEquationAlpha = storage->perDrawBuffer[1];
    cb.blendSrcRGB = storage->perDrawBuffer[2];
    cb.blendDstRGB = storage->perDrawBuffer[3];
    cb.blendSrcAlpha = storage->perDrawBuffer[4];
    cb.blendDstAlpha = storage->perDrawBuffer[5];
    cb.drawBuffers = storage->perDrawBuffer[6];
    block->enables.blendEnables = storage->blendEnables;
    block->current.attribs = reinterpret_cast<CurrentAttribSlot*>(storage->attribValues);
    block->current.genericAttribs = block->current.attribs + kCurrentAttribGeneric0;
    block->current.genericAttribKinds = storage->attribSide;
    block->current.genericDoubles = reinterpret_cast<CurrentAttribDoubles*>(storage->attribValuesUpper);
    return true;
}

void stateBlockFreeStorage(StateBlockStorage* storage) {
    for (uint32_t*& array : storage->perDrawBuffer) {
        free(array);
        array = nullptr;
    }
    free(storage->blendEnables);
    free(storage->attribValues);
    free(storage->attribSide);
    *storage = StateBlockStorage{};
}

void initCurrentAttribState(GLContext* context) {
    CurrentState& c = context->state.current;
    for (int unit = 0; unit < kTexCoordUnits; ++unit) c.attribs[kCurrentAttribTexCoord0 + unit] = kZeroOne;
    c.attribs[kCurrentAttribNormal] = CurrentAttribSlot{0, 0, 1, 0};
    c.attribs[kCurrentAttribFogCoord].x = 0;
    c.attribs[kCurrentAttribColor] = kOnes;
    c.colorIndex = 1.0f;
    c.attribs[kCurrentAttribSecondaryColor] = kZeroOne;
    for (int i = 0; i < kGenericAttribs; ++i) {
        c.genericAttribs[i] = kZeroOne;
        c.genericAttribKinds[i] = kGenericValueWords;
        c.genericDoubles[i] = CurrentAttribDoubles{0, 0, 0, 1};
    }
}

void initHintState(GLContext* context) {
    for (uint32_t& hint : context->state.hints.hints) hint = GL_DONT_CARE;
}

void initRasterStateTables(GLContext* context) {
    GLStateBlock& s = context->state;
    CurrentState& c = s.current;
    c.rasterColorSelected = &c.rasterColor[0];
    c.rasterSecondaryColorSelected = &c.rasterSecondaryColor[0];
    c.rasterClipPos[2] = -1.0f;
    c.rasterClipPos[3] = 1.0f;
    c.rasterPos[0] = c.rasterPos[1] = c.rasterPos[2] = 0;
    c.rasterPos[3] = 1.0f;
    c.rasterColor[0] = c.rasterColor[1] = kOnes;
    c.rasterSecondaryColor[0] = c.rasterSecondaryColor[1] = kZeroOne;
    for (CurrentAttribSlot& t : c.rasterTexCoords) t = kZeroOne;
    c.rasterDistance = 1.0f;
    c.rasterPosValid = 1;
    s.enables.framebufferSrgb = context->api == kApiGles1 || context->api == kApiGles2 ? 1 : 0;
    s.enables.effectiveFragmentClamp = 1;
}

void initStencilState(GLContext* context) {
    StencilState& s = context->state.stencil;
    const StencilFaceState face{GL_ALWAYS, 0, 0xFFFFFFFFu, GL_KEEP, GL_KEEP, GL_KEEP, 0xFFFFFFFFu};
    for (int f = 0; f < 2; ++f) s.separate[f] = s.twoSide[f] = s.effective[f] = face;
    s.clearValue = 0;
    s.activeFace = GL_FRONT;
}

void initDepthState(GLContext* context) {
    DepthState& d = context->state.depth;
    d.func = GL_LESS;
    d.writeMask = 1;
    d.clearValue = 1.0f;
    d.boundsMin = 0;
    d.boundsMax = 1.0f;
}

void initPointState(GLContext* context) {
    PointState& p = context->state.point;
    p.size = 1.0f;
    p.sizeMin = 0;
    p.sizeMax = context->limits.pointSizeMax;
    p.fadeThresholdSize = 1.0f;
    p.distanceAttenuation[0] = 1.0f;
    p.spriteCoordOrigin = GL_UPPER_LEFT;
    p.roundedSize = 1.0f;
}

void initLineState(GLContext* context) {
    LineState& l = context->state.line;
    l.width = 1.0f;
    l.hwWidth = snapLineWidth(context->limits, 1.0f);
    l.roundedWidth = 1;
    l.stipplePattern = 0xFFFF;
    l.stippleRepeat = 1;
    context->state.enables.lineStipple = 0;
}

void initPolygonState(GLContext* context) {
    PolygonState& p = context->state.polygon;
    p.offsetFactor = p.offsetUnits = 0;
    p.reserved = 0;
    p.frontMode = p.backMode = GL_FILL;
    p.bothFill = 1;
    p.cullFaceMode = GL_BACK;
    p.frontFace = GL_CCW;
    // The edge flag is the first byte of its slot.
    reinterpret_cast<uint8_t*>(&context->state.current.attribs[kCurrentAttribEdgeFlag])[0] = 1;
    memset(context->state.polygonStipple.pattern, 0xFF, sizeof context->state.polygonStipple.pattern);
}

void initAccumClearState(GLContext* context) {
    for (float& v : context->state.accum.clearValue) v = 0;
}

void initMultisampleState(GLContext* context) {
    GLStateBlock& s = context->state;
    s.multisample.coverageInvert = 0;
    s.multisample.coverageValue = 1.0f;
    s.multisample.minSampleShading = 0;
    s.enables.multisample = 1;
    s.enables.sampleShading = s.enables.sampleAlphaToCoverage = s.enables.sampleAlphaToOne = 0;
    s.enables.sampleCoverage = 0;
}

void initBlendAlphaState(GLContext* context) {
    GLStateBlock& s = context->state;
    ColorBufferState& cb = s.colorBuffer;
    cb.alphaRef = 0;
    cb.clampFragmentColor = cb.clampReadColor = GL_FIXED_ONLY;
    cb.alphaFunc = GL_ALWAYS;
    const uint32_t buffers = drawBufferCount(context);
    for (uint32_t i = 0; i < buffers; ++i) {
        cb.blendSrcRGB[i] = cb.blendSrcAlpha[i] = GL_ONE;
        cb.blendDstRGB[i] = cb.blendDstAlpha[i] = GL_ZERO;
        cb.blendEquationRGB[i] = cb.blendEquationAlpha[i] = GL_FUNC_ADD;
        if (i < 8) memset(cb.colorWriteMask[i], 1, 4);
    }
    for (float& v : cb.blendColor) v = 0;
    s.enables.dither = 1;
    cb.logicOpMode = GL_COPY;
    if (context->visual.doubleBuffered) {
        cb.drawBuffers[0] = GL_BACK;
        context->status &= ~kCtxStatusFrontBufferRendering;
    } else {
        cb.drawBuffers[0] = GL_FRONT;
        context->status |= kCtxStatusFrontBufferRendering;
    }
    if (!context->visual.rgbaMode) cb.indexWriteMask = context->visual.redMask;
    for (uint32_t& v : cb.clearColor) v = floatBits(0.0f);
}

void initColorClampState(GLContext* context) {
    context->state.enables.fragmentColorClamp = GL_FIXED_ONLY;
    context->state.enables.readColorClamp = GL_FIXED_ONLY;
}

void initClipControlState(GLContext* context) {
    context->state.clipControl.origin = GL_LOWER_LEFT;
    context->state.clipControl.depthMode = GL_NEGATIVE_ONE_TO_ONE;
}

void initDepthRangeState(GLContext* context) {
    // Every slot the record has: the implementation's viewport count is at
    // most that many.
    for (auto& range : context->state.viewport.depthRanges) {
        range[0] = 0.0;
        range[1] = 1.0;
    }
}

void initScissorState(GLContext* context) { context->state.scissor.boxesSpread = 0; }

void initDrawReadBufferState(GLContext* context) {
    GLStateBlock& s = context->state;
    s.sampleMaskWord = 0xFFFFFFFFu;
    s.defaultBuffers.readBuffer = s.pixelMode.readBuffer;
    s.defaultBuffers.drawBuffer = s.colorBuffer.drawBuffers[0];
    s.multipleRenderTargets = 0;
}

void initWriteMaskState(GLContext* context) {
    WriteMaskState& w = context->state.writeMasks;
    w.committedMaskWord |= kWriteMaskDepth;
    w.pendingMaskWord = w.committedMaskWord;
    w.pendingColorMaskWord = w.committedColorMaskWord = 0xFFFFFFFFu;
}

void initPatchState(GLContext* context) {
    PatchState& p = context->state.patch;
    p.vertices = 3;
    for (float& v : p.defaultOuterLevel) v = 1.0f;
    for (float& v : p.defaultInnerLevel) v = 1.0f;
}
