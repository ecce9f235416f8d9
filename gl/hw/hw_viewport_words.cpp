// Viewport, scissor, depth-range, depth-bounds and point-rule words.
#include "gl/hw/hw_viewport_words.h"

#include <algorithm>
#include <cmath>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_dirty_state.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_framebuffer.h"

namespace {

constexpr uint32_t kGlLowerLeft = 0x8CA1;
constexpr uint32_t kGlZeroToOne = 0x935F;

// Bits of the raster-dirty bytes read here.
constexpr uint8_t kDirtyViewportTransform = 0x20;  // rasterDirty[0]
constexpr uint8_t kDirtyDepthRange = 0x40;         // rasterDirty[0]

// The depth kind field of the depth-buffer-info word.
constexpr uint32_t kDepthKindShift = 18;
constexpr uint32_t kDepthKindMask = 0x3u << kDepthKindShift;
static_assert(cmdRegWriteMasked(hwreg::Depth_Buffer_Info) == 0x43002602);
static_assert(cmdRegWrite(hwreg::Depth_Bound_Start, 2) == 0x43013802);
static_assert(cmdRegWrite(hwreg::Viewport_X) == 0x42002C01 && cmdRegWrite(hwreg::Viewport_Y) == 0x42006C01);
static_assert(cmdRegWrite(hwreg::Depth_Min) == 0x43014001 && cmdRegWrite(hwreg::Depth_Max) == 0x43018001);

// Where the guard band's precision is measured from.
constexpr float kGuardBandOrigin = 524288.0f;

// Point rules: sprites and GL ES points take their origin from the top;
// points without sprites take the pixels above a tie.
constexpr uint32_t kPointRuleSprite = 0, kPointRuleSpriteInverted = 2;
constexpr uint32_t kPointRulePlain = 3, kPointRulePlainInverted = 1;

const HwFramebuffer* drawFb(const HwContext* hw) { return hw->drawFramebuffer; }

bool yInverted(const HwContext* hw) { return drawFb(hw) && drawFb(hw)->yInverted; }

// Single-precision exponent of v, unbiased, as the chip's 8-bit field.
uint32_t exponentField(float v) { return (((hwFloatBits(v) >> 23) & 0xFF) - 127) & 0xFF; }

// A whole number as the 16.0 fixed-point field: what cpumFloatToFXnDotm
// gives for (float(v), 16, 0), the number saturated to 16 signed bits
// (every whole number that fits is exact as a float), without the general
// conversion.
uint32_t fixed16(int64_t v) { return uint32_t(std::clamp<int64_t>(v, -32768, 32767)) & 0xFFFF; }

// The encoding of a depth surface: its format first, else the kind its
// prebuilt words carry.
HwDepthEncoding depthEncoding(const HwFramebuffer* fb) {
    const RM_VIEW_V7Q* view = fb ? fb->depthView : nullptr;
    if (view) {
        const HwDepthEncoding byFormat = hwDepthEncodingOfFormat(view->Format);
        if (byFormat != kHwDepthNone) return byFormat;
    }
    return HwDepthEncoding(hwFramebufferDepthKind(fb));
}

bool depth16In24(const HwContext* hw) { return hw->part.server.depth16In24Layout != 0; }

uint32_t viewportCount(const GLContext* context, const HwContext* hw) {
    const bool perViewport = hwOutputListContains(hw->draw.vertexShader, kHwOutputViewportIndex) ||
                             hwOutputListContains(hw->draw.geometryShader, kHwOutputViewportIndex);
    if (!perViewport) return 1;
    return std::clamp<uint32_t>(context->state.viewport.usedViewportCount, 1, uint32_t(kMaxViewports));
}

void writeDepthRanges(GLContext* context, HwContext* hw) {
    const HwFramebuffer* fb = drawFb(hw);
    const uint32_t kind = hwFramebufferDepthKind(fb);
    const HwDepthEncoding encoding = depthEncoding(fb);
    if (!hwCmdRoom(hw, kMaxViewports * (kHwMaskedWords + 2 * kHwRegWords))) return;
    for (uint32_t i = 0; i < uint32_t(kMaxViewports); ++i) {
        const double* range = context->state.viewport.depthRanges[i];
        hwPutMasked(hw, hwreg::Depth_Buffer_Info, (kind << kDepthKindShift) & kDepthKindMask, kDepthKindMask);
        hwPutReg(hw, hwreg::Depth_Min.at(i),
                 hwEncodeDepthValue(encoding, std::min(range[0], range[1]), depth16In24(hw)));
        hwPutReg(hw, hwreg::Depth_Max.at(i),
                 hwEncodeDepthValue(encoding, std::max(range[0], range[1]), depth16In24(hw)));
    }
}

struct Transform {
    float sx, ox, sy, oy, sz, oz;
    float constantDepth;  // the depth of a viewport whose range is one value, else 0
};

Transform viewportTransform(const GLContext* context, const HwContext* hw, uint32_t i) {
    const float* vp = context->state.viewport.viewports[i];
    const float x = vp[0], y = vp[1], w = vp[2], h = vp[3];
    const float height = drawFb(hw) ? float(drawFb(hw)->height) : 0.0f;
    const bool lowerLeft = context->state.clipControl.origin == kGlLowerLeft;
    Transform t{};
    t.sx = w / 2;
    t.ox = x + w / 2;
    if (yInverted(hw)) {
        t.sy = lowerLeft ? -h / 2 : h / 2;
        t.oy = lowerLeft ? height - y + t.sy : height - y - t.sy;
    } else {
        t.sy = lowerLeft ? h / 2 : -h / 2;
        t.oy = lowerLeft ? y + t.sy : y - t.sy;
    }
    const double* range = context->state.viewport.depthRanges[i];
    const float n = float(std::clamp(range[0], 0.0, 1.0)), f = float(std::clamp(range[1], 0.0, 1.0));
    const bool zeroToOne = context->state.clipControl.depthMode == kGlZeroToOne;
    if (n == f) {
        t.sz = zeroToOne ? 1.0f : 0.5f;
        t.oz = zeroToOne ? 0.0f : 0.5f;
        t.constantDepth = n;
    } else {
        t.sz = zeroToOne ? f - n : (f - n) / 2;
        t.oz = zeroToOne ? n : (f + n) / 2;
    }
    return t;
}

// The transforms of the viewports the draw can select (viewportCount), in
// one reservation: binding a vertex or geometry stage marks this group
// (hwBindStagePrograms), so a stage that writes the viewport index finds
// the others written. The guard band's exponents are one register, left as
// the last viewport written sets them.
void writeViewportTransforms(GLContext* context, HwContext* hw) {
    constexpr uint32_t kWordsPerViewport = 7 * kHwRegWords + kHwMaskedWords;
    static_assert(kWordsPerViewport == 17);
    const uint32_t n = viewportCount(context, hw);
    if (!hwCmdRoom(hw, n * kWordsPerViewport)) return;
    for (uint32_t i = 0; i < n; ++i) {
        const Transform t = viewportTransform(context, hw, i);
        hwPutReg(hw, hwreg::Viewport_Half_Width.at(i), hwFloatBits(t.sx));
        hwPutReg(hw, hwreg::Viewport_Centre_X.at(i), hwFloatBits(t.ox));
        hwPutReg(hw, hwreg::Viewport_Neg_Half_Height.at(i), hwFloatBits(t.sy));
        hwPutReg(hw, hwreg::Viewport_Centre_Y.at(i), hwFloatBits(t.oy));
        hwPutReg(hw, hwreg::Viewport_Depth_Scale.at(i), hwFloatBits(t.sz));
        hwPutReg(hw, hwreg::Viewport_Depth_Offset.at(i), hwFloatBits(t.oz));
        const uint32_t exponents = hwreg::Gb_Exp0_X_Gb_Exp0.bits(exponentField((kGuardBandOrigin - t.ox) / t.sx)) |
                                   hwreg::Gb_Exp0_Y_Gb_Exp0.bits(exponentField((kGuardBandOrigin - t.oy) / t.sy));
        hwPutMasked(hw, hwreg::Gb_Exp0, exponents, 0xFFFF);
        hwPutReg(hw, hwreg::Depth_Const.at(i), hwFloatBits(t.constantDepth));
    }
}

}  // namespace

uint32_t hwFramebufferDepthKind(const HwFramebuffer* fb) {
    const RM_VIEW_V7Q* view = fb ? (fb->depthView ? fb->depthView : fb->stencilView) : nullptr;
    // The depth-stencil view's words open with its depth-buffer-info write.
    if (!view || view->Descriptor[2] != cmdRegWriteMasked(hwreg::Depth_Buffer_Info)) return kHwDepth24;
    return (view->Descriptor[3] & kDepthKindMask) >> kDepthKindShift;
}

HwDepthEncoding hwDepthEncodingOfFormat(uint32_t format) {
    switch (format) {
    case HSF_D32_FLOAT:
    case HSF_S8_UINT_D32_FLOAT: return kHwDepthFloat;
    case HSF_D24_UNORM:
    case HSF_S8_UINT_D24_UNORM: return kHwDepth24;
    case HSF_D16_UNORM: return kHwDepth16;
    default: return kHwDepthNone;
    }
}

uint32_t hwEncodeDepthValue(HwDepthEncoding encoding, double v, bool depth16In24) {
    auto unorm = [](double value, double scale, uint32_t limit) -> uint32_t {
        const double scaled = value * scale + 0.5;
        if (!(scaled > 0.0)) return 0;
        return scaled >= double(limit) ? limit : uint32_t(scaled);
    };
    switch (encoding) {
    case kHwDepthFloat: return hwFloatBits(float(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0)));
    case kHwDepth24: return unorm(v, 16777215.0, 0xFFFFFF);
    case kHwDepth16: {
        if (!depth16In24) return unorm(v, 65535.0, 0xFFFF);
        const uint32_t w = unorm(v, 16777215.0, 0xFFFFFF);
        const uint32_t high = w >> 16;
        if (high == 0) return (w & 0xFFFF) >> 2;
        if (high == 0xFF) return ((w & 0xFFFF) >> 2) + 0xC000;
        return ((w >> 9) & 0x7FFF) + 0x4000;
    }
    default: return 0;
    }
}

// A scissor box ending before it begins: first pixel 1, last pixel 0.
constexpr uint32_t kNoPixels = 0 << 16 | 1;

void hwEmitScissorState(GLContext* context, HwContext* hw) {
    const HwFramebuffer* fb = drawFb(hw);
    const int64_t width = fb ? fb->width : 0, height = fb ? fb->height : 0;
    const ScissorState& scissor = context->state.scissor;
    const uint32_t n = viewportCount(context, hw);
    if (!hwCmdRoom(hw, n * 2 * kHwRegWords)) return;
    for (uint32_t i = 0; i < n; ++i) {
        int64_t x, y, w, h;
        if (context->state.enables.scissorMask & (1u << i)) {
            const int32_t* box = scissor.boxes[scissor.boxesSpread ? i : 0];
            x = box[0], y = box[1], w = box[2], h = box[3];
        } else {
            const float* vp = context->state.viewport.viewports[i];
            x = int64_t(vp[0]), y = int64_t(vp[1]), w = int64_t(vp[2]), h = int64_t(vp[3]);
        }
        int64_t y0, y1;
        if (yInverted(hw)) {
            y0 = std::max<int64_t>(0, height - y - h);
            y1 = std::max(y0, height - y);
        } else {
            y0 = std::max<int64_t>(0, y);
            y1 = std::max(y0, y + h);
        }
        const int64_t x0 = std::max<int64_t>(0, x);
        const int64_t x1 = std::min(std::max(x0, x + w), width);
        y1 = std::min(y1, height);
        // The box holds its first and last pixel. A draw whose main pass
        // runs only for an active query or for the stores of the stages
        // before the rasterizer, under GL_RASTERIZER_DISCARD or with an
        // empty box, must reach no pixel: such a box ends before it begins.
        if (context->state.enables.rasterizerDiscard || x1 <= x0 || y1 <= y0) {
            hwPutReg(hw, hwreg::Viewport_X.at(i), kNoPixels);
            hwPutReg(hw, hwreg::Viewport_Y.at(i), kNoPixels);
            continue;
        }
        hwPutReg(hw, hwreg::Viewport_X.at(i), fixed16(x1 - 1) << 16 | fixed16(x0));
        hwPutReg(hw, hwreg::Viewport_Y.at(i), fixed16(y1 - 1) << 16 | fixed16(y0));
    }
}

void hwEmitViewportState(GLContext* context, HwContext* hw, const HwDirtyState* dirty) {
    if (dirty->rasterDirty[0] & kDirtyDepthRange) writeDepthRanges(context, hw);
    if (dirty->rasterDirty[0] & kDirtyViewportTransform) writeViewportTransforms(context, hw);
}

void hwEmitPointRuleState(GLContext* context, HwContext* hw, const HwDirtyState*) {
    // A core context has no GL_POINT_SPRITE to enable: its points are all
    // sprites, squares round their position of the size they were given,
    // never centred on a pixel or rounded to whole pixels as the older
    // points are. Smooth or multisampled points drawn as sprites that the
    // fragment stage trims (the draw's point emulation) keep their size too.
    const bool sprites = context->state.enables.pointSprite || context->coreProfile ||
                         hw->shaderStages.pointEmulation || context->api == kApiGles2;
    const bool inverted = yInverted(hw);
    const uint32_t rule = sprites ? (inverted ? kPointRuleSpriteInverted : kPointRuleSprite)
                                  : (inverted ? kPointRulePlainInverted : kPointRulePlain);
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Tasfe_Ctrl_Misc, hwreg::Tasfe_Ctrl_Misc_Rule_For_Point.bits(rule),
                hwreg::Tasfe_Ctrl_Misc_Rule_For_Point.placedMask());
}

void hwEmitDepthBoundsState(GLContext* context, HwContext* hw) {
    const HwFramebuffer* fb = drawFb(hw);
    const RM_VIEW_V7Q* view = fb ? fb->depthView : nullptr;
    if (!view || !view->pResource) return;
    const double lo = context->state.depth.boundsMin, hi = context->state.depth.boundsMax;
    uint32_t first = 0, second = 0;
    switch (const HwDepthEncoding encoding = hwDepthEncodingOfFormat(view->Format)) {
    case kHwDepthFloat:
        // Float depth keeps the order the application gave.
        first = hwEncodeDepthValue(encoding, lo, false);
        second = hwEncodeDepthValue(encoding, hi, false);
        break;
    case kHwDepth24:
    case kHwDepth16:
        first = hwEncodeDepthValue(encoding, std::min(lo, hi), depth16In24(hw));
        second = hwEncodeDepthValue(encoding, std::max(lo, hi), depth16In24(hw));
        break;
    default: break;
    }
    if (!hwCmdRoom(hw, 3)) return;
    hwPut(hw, cmdRegWrite(hwreg::Depth_Bound_Start, 2));
    hwPut(hw, first);
    hwPut(hw, second);
}

uint32_t hwSurfaceFormatChannelMask(uint32_t format) {
    struct Range {
        uint16_t first, last;
        uint8_t mask;
    };
    static constexpr Range kRanges[] = {
        {40, 42, 3},   {110, 114, 3}, {137, 140, 3}, {190, 191, 3}, {225, 226, 3}, {380, 380, 3},
        {57, 57, 7},   {64, 64, 7},   {82, 82, 7},   {88, 88, 7},   {91, 94, 7},   {153, 155, 7},
        {161, 161, 7}, {381, 381, 7}, {387, 401, 7}, {121, 123, 1}, {144, 144, 1}, {146, 149, 1},
        {168, 168, 1}, {178, 181, 1}, {185, 185, 1}, {379, 379, 1}, {184, 184, 8},
    };
    for (const Range& r : kRanges)
        if (format >= r.first && format <= r.last) return r.mask;
    return 15;
}
