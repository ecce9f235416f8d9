// Rasteriser and set-up state groups.
#include "gl/hw/hw_raster_groups.h"

#include <cmath>

#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_viewport_words.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/shader/program_lookup.h"

namespace {

constexpr uint32_t kGlFront = 0x0404;
constexpr uint32_t kGlCcw = 0x0901;
constexpr uint32_t kGlUpperLeft = 0x8CA2;
constexpr uint32_t kGlLowerLeft = 0x8CA1;
constexpr uint32_t kGlZeroToOne = 0x935F;
constexpr uint32_t kGlPoint = 0x1B00, kGlLine = 0x1B01;
constexpr uint32_t kGlFirstVertexConvention = 0x8E4D;

// Boards with their own polygon-offset scale and line paths.
constexpr uint32_t kBoardOffsetScale = 7;
constexpr uint32_t kBoardPlainLines = 8;
constexpr uint32_t kBoardSmoothLines = 23;

// Reg_Tasfe_Ctrl bits.
constexpr uint32_t kCullEnable = 1u << 2;
constexpr uint32_t kCullFront = 1u << 3;
constexpr uint32_t kFrontFace = 1u << 4;
constexpr uint32_t kOffsetFill = 1u << 6;
constexpr uint32_t kOffsetLine = 1u << 7;
constexpr uint32_t kOffsetPoint = 1u << 8;
constexpr uint32_t kOffsetUnitsMode = 1u << 15;
constexpr uint32_t kPolygonModes = 0xFu << 18;
constexpr uint32_t kDepthRangeMode = 1u << 22;
constexpr uint32_t kSmoothLineMode = 1u << 30;
static_assert(hwreg::Tasfe_Ctrl_Zoffset_Point_En.placedMask() == kOffsetPoint &&
              hwreg::Tasfe_Ctrl_Leading_Vtx.placedMask() == 1u << 14 &&
              (hwreg::Tasfe_Ctrl_Front_Polygon_Mode.placedMask() | hwreg::Tasfe_Ctrl_Back_Polygon_Mode.placedMask()) ==
                  kPolygonModes &&
              hwreg::Tasfe_Ctrl_Raster_Mode.placedMask() == kSmoothLineMode);
// Reg_Zs_Req_Ctrl: the depth units' clip of depths outside the viewport's
// range (Zl1_Clip_En, Zl2_Clip_En) and bit 20, the depth clamp: the set-up
// keeps what lies past the near and far planes and the depth units clamp
// each depth into the viewport's range instead.
constexpr uint32_t kDepthClip = 0x3u << 18;
constexpr uint32_t kDepthClamp = 1u << 20;
static_assert((hwreg::Zs_Req_Ctrl_Zl1_Clip_En.placedMask() | hwreg::Zs_Req_Ctrl_Zl2_Clip_En.placedMask()) ==
              kDepthClip);
// Reg_Tasfe_Ctrl_Misc: lines are multisampled.
constexpr uint32_t kMsaaLines = 1u << 31;
// Reg_Pre_Setup_Ctrl: the point-sprite origin flip and its neighbours.
constexpr uint32_t kSpriteOriginFlip = 1u << 22;
constexpr uint32_t kSpriteOriginMask = 0x7u << 22;
// Reg_Csp_Misc_Control bits.
constexpr uint32_t kPrimitiveRestart = 1u << 0;
static_assert(hwreg::Csp_Misc_Control_Provokemode.placedMask() == 0x200 &&
              hwreg::Csp_Misc_Control_Flat_Quad.placedMask() == 0x800 && hwreg::Eu_Fe_Glb_Ogl_En.placedMask() == 0x800);
// The restart index register of the command stream processor.
constexpr HwRegister kRestartIndex = hwreg::Csp_0x33;
static_assert(cmdRegWriteMasked(kRestartIndex) == 0x4000CE02);
static_assert(cmdRegWriteMasked(hwreg::Tas_Ctrl) == 0x4202D202 && cmdRegWrite(hwreg::Point_Size) == 0x4202CC01 &&
              cmdRegWrite(hwreg::Zoffset_Units) == 0x4202D401 && cmdRegWrite(hwreg::Zoffset_Factor) == 0x4202D801 &&
              cmdRegWrite(hwreg::Zoffset_Clamp) == 0x4202DC01);

// The polygon-stipple texture's descriptor block opens with this word.
constexpr uint32_t kStippleBlockWord = 0x95000000;
// Largest value of the point-size and line-width fields.
constexpr uint32_t kSizeFieldMax = 0x7FFFFFF;

// Output-merger byte the point-size mode marks.
constexpr uint8_t kOutputFragmentInputs = 0x08;  // outputDirty[6]

CIL2Server_v7q* serverOf(HwContext* hw) { return &hw->part.server; }

bool yInverted(const HwContext* hw) { return hw->drawFramebuffer && hw->drawFramebuffer->yInverted; }

const HwShaderDescriptor* fragmentInstance(const HwContext* hw) {
    return hw->draw.fragmentShader ? hw->draw.fragmentShader->desc : nullptr;
}

uint32_t polygonModeCode(uint32_t mode) { return mode == kGlPoint ? 2 : mode == kGlLine ? 1 : 0; }

bool linePrimitive(uint32_t mode) { return (mode >= 1 && mode <= 3) || mode == 10 || mode == 11; }
bool polygonPrimitive(uint32_t mode) { return (mode >= 4 && mode <= 9) || mode == 12 || mode == 13; }

bool polygonsAsLines(const GLContext* context) {
    return context->state.polygon.frontMode == kGlLine || context->state.polygon.backMode == kGlLine;
}

// Polygon-offset units are given in depth steps: the chip takes them in
// the depth surface's units. A unit of a 24-bit buffer is two of its steps:
// the interpolated depths of two polygons one step apart near the near plane
// may round to one value, and GL's unit is the smallest difference that is
// guaranteed to be resolved.
struct OffsetScale {
    float scale;
    bool unitsMode;
};

OffsetScale offsetScale(const HwContext* hw) {
    const bool board7 = hwBoardId(hw) == kBoardOffsetScale;
    const RM_VIEW_V7Q* depth = hw->drawFramebuffer ? hw->drawFramebuffer->depthView : nullptr;
    if (!depth) return {1.0f, !board7};
    switch (hwDepthEncodingOfFormat(depth->Format)) {
    case kHwDepth16: return {std::ldexp(1.0f, board7 ? -15 : -16), false};
    case kHwDepth24: return {std::ldexp(1.0f, -23), false};
    case kHwDepthFloat: return {1.0f, !board7};
    default: return {0.0f, false};
    }
}

uint32_t sizeField(float v) {
    if (std::isnan(v) || !(v > 0.0f)) return 0;
    const double scaled = double(v) * 256.0;
    return scaled >= double(kSizeFieldMax) ? kSizeFieldMax : uint32_t(scaled);
}

uint32_t lineWidthField(float width) {
    if (std::isnan(width) || !(width > 0.0f)) return 0;
    const double whole = std::floor(double(width));
    if (whole >= double(kSizeFieldMax >> 8)) return kSizeFieldMax;
    return (uint32_t(whole) << 8 | uint32_t((double(width) - whole) * 255.0)) & kSizeFieldMax;
}

void writePixelCentre(GLContext* context, HwContext* hw, uint8_t bits) {
    const HwShaderDescriptor* instance = fragmentInstance(hw);
    uint32_t value = 0, mask = 0;
    if (bits & 0x20) {
        value |= hwreg::Iu_Ctrl_Ex_Pixel_Center_Integer_En.bits(instance ? instance->pixelCenterInteger : 0);
        mask |= hwreg::Iu_Ctrl_Ex_Pixel_Center_Integer_En.placedMask();
    }
    if (bits & 0x40) {
        const bool same = (context->state.clipControl.origin == kGlLowerLeft) == yInverted(hw);
        const bool upperLeft = instance && instance->originUpperLeft;
        value |= hwreg::Iu_Ctrl_Ex_Fragcoord_Invert_En.bits(same != upperLeft);
        mask |= hwreg::Iu_Ctrl_Ex_Fragcoord_Invert_En.placedMask();
    }
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Iu_Ctrl_Ex, value, mask);
}

void writeDepthRangeMode(GLContext* context, HwContext* hw) {
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    const bool minusOneToOne = context->state.clipControl.depthMode != kGlZeroToOne;
    hwPutMasked(hw, hwreg::Tasfe_Ctrl, minusOneToOne ? kDepthRangeMode : 0, kDepthRangeMode);
}

// GL_DEPTH_CLAMP: no near and far clipping, depths clamped to the range.
void writeDepthClamp(GLContext* context, HwContext* hw) {
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    const bool clamp = context->state.enables.depthClamp;
    hwPutMasked(hw, hwreg::Zs_Req_Ctrl, clamp ? kDepthClamp : kDepthClip, kDepthClip | kDepthClamp);
}

void writePostDepthCoverage(HwContext* hw) {
    const HwShaderDescriptor* instance = fragmentInstance(hw);
    if (!instance || !(hw->dirty.stageDirty[kHwDirtyFragment].flags & kHwStageProgramChanged)) return;
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Iu_Ctrl, hwreg::Iu_Ctrl_Post_Depth_Coverage_En.bits(instance->postDepthCoverage),
                hwreg::Iu_Ctrl_Post_Depth_Coverage_En.placedMask());
}

}  // namespace

bool hwDrawFramebufferSampleBuffers(const GLContext* context, const HwContext* hw) {
    const HwFramebuffer* fb = hw->drawFramebuffer;
    if (!fb) return false;
    if (fb == &hw->windowFramebuffer) return context->visual.sampleBuffers != 0;
    // A framebuffer object: its samples, or its sample-buffer word, which a
    // framebuffer of one sample sets too (the chip draws a surface of one
    // sample as its pixels).
    if (fb->sampleCode != 0) return true;
    const auto* object = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    return object && object->hw == fb && object->sampleBuffers != 0;
}

float hwChosenLineWidth(const GLContext* context, const HwContext* hw) {
    const bool multisampled = hw->drawFramebuffer && hw->drawFramebuffer->sampleCode != 0;
    return multisampled ? context->state.line.width : float(context->state.line.roundedWidth);
}

float hwClampedPointSize(const GLContext* context) {
    const PointState& p = context->state.point;
    float size = p.size;
    if (size > p.sizeMax) size = p.sizeMax;
    if (size < p.sizeMin) size = p.sizeMin;
    return size;
}

HwLineMode hwSmoothLineMode(GLContext* context, HwContext* hw) {
    const bool sampleBuffers = hwDrawFramebufferSampleBuffers(context, hw);
    const uint32_t mode = hw->draw.primitiveMode;
    bool smooth = context->state.enables.lineSmooth;
    if (smooth) {
        if (linePrimitive(mode))
            smooth = !sampleBuffers;
        else
            smooth = !(sampleBuffers || !polygonsAsLines(context) || !polygonPrimitive(mode));
    }
    const CIL2Server_v7q* server = serverOf(hw);
    const uint32_t board = hwBoardId(hw);
    const bool lineOption = server->userSetting.words[3] & 1;
    const bool noLines = !(mode >= 1 && mode <= 3) && !polygonsAsLines(context);
    const bool plain = !lineOption || noLines || server->sliceMask == 1 || rmTbrActive(server->renderPath) ||
                       board == kBoardOffsetScale || board == kBoardPlainLines;
    if (plain) return {sampleBuffers && context->state.enables.multisample, smooth};
    return {false, smooth && board == kBoardSmoothLines};
}

void hwEmitCullState(GLContext* context, HwContext* hw) {
    const uint8_t dirty = hw->dirty.rasterDirty[0];
    uint32_t value = 0, mask = 0;
    if (dirty & 0x04) {
        mask |= kCullEnable;
        if (context->state.enables.cullFace) value |= kCullEnable;
    }
    if (dirty & 0x02) {
        mask |= kCullFront;
        if (context->state.polygon.cullFaceMode == kGlFront) value |= kCullFront;
    }
    if (dirty & 0x01) {
        mask |= kFrontFace;
        const bool upperLeft = context->state.clipControl.origin == kGlUpperLeft;
        const bool ccw = context->state.polygon.frontFace == kGlCcw;
        if (upperLeft ^ !yInverted(hw) ^ ccw) value |= kFrontFace;
    }
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Tasfe_Ctrl, value, mask);
}

void hwEmitPolygonState(GLContext* context, HwContext* hw) {
    const uint8_t r2 = hw->dirty.rasterDirty[2], r3 = hw->dirty.rasterDirty[3];
    const PolygonState& polygon = context->state.polygon;
    const EnableState& enables = context->state.enables;
    uint32_t value = 0, mask = 0;
    if (r2 & 0x20) {
        const OffsetScale scale = offsetScale(hw);
        if (!hwCmdRoom(hw, 3 * kHwRegWords)) return;
        hwPutReg(hw, hwreg::Zoffset_Units, hwFloatBits(polygon.offsetUnits * scale.scale));
        hwPutReg(hw, hwreg::Zoffset_Factor, hwFloatBits(polygon.offsetFactor));
        hwPutReg(hw, hwreg::Zoffset_Clamp, hwFloatBits(polygon.offsetClamp));
        mask |= kOffsetUnitsMode;
        if (scale.unitsMode) value |= kOffsetUnitsMode;
    }
    if (r2 & 0x10) {
        mask |= kPolygonModes;
        value |= hwreg::Tasfe_Ctrl_Front_Polygon_Mode.bits(polygonModeCode(polygon.frontMode)) |
                 hwreg::Tasfe_Ctrl_Back_Polygon_Mode.bits(polygonModeCode(polygon.backMode));
    }
    const struct {
        bool dirty;
        uint32_t bit;
        uint8_t enabled;
    } offsets[] = {
        {(r3 & 0x01) != 0, kOffsetFill, enables.polygonOffsetFill},
        {(r2 & 0x40) != 0, kOffsetPoint, enables.polygonOffsetPoint},
        {(r2 & 0x80) != 0, kOffsetLine, enables.polygonOffsetLine},
    };
    for (const auto& o : offsets) {
        if (!o.dirty) continue;
        mask |= o.bit;
        if (o.enabled) value |= o.bit;
    }
    if (mask) {
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Tasfe_Ctrl, value, mask);
    }
    // The stipple texture's descriptors follow their block word; the context
    // has no stipple texture of its own yet, so the block stays empty.
    if (r3 & 0x0C) {
        if (!hwCmdRoom(hw, 1)) return;
        hwPut(hw, kStippleBlockWord);
    }
}

void hwEmitLineState(GLContext* context, HwContext* hw) {
    const uint8_t r2 = hw->dirty.rasterDirty[2];
    if (r2 & 0x01) {
        const float width = hwChosenLineWidth(context, hw);
        if (!hwCmdRoom(hw, 2 * kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Tas_Ctrl, lineWidthField(width), kSizeFieldMax);
        hwPutMasked(hw, hwreg::Pre_Setup_Ctrl, hwreg::Pre_Setup_Ctrl_Skip_Frustum_Rej.bits(width > 1.0f),
                    hwreg::Pre_Setup_Ctrl_Skip_Frustum_Rej.placedMask());
    }
    if (r2 & 0x02) {
        const HwLineMode m = hwSmoothLineMode(context, hw);
        if (!hwCmdRoom(hw, 3 * kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Tasfe_Ctrl_Misc, m.msaaLine ? kMsaaLines : 0, kMsaaLines);
        hwPutMasked(hw, hwreg::Tasfe_Ctrl, m.smoothLine ? kSmoothLineMode : 0, kSmoothLineMode);
        hwPutMasked(hw, hwreg::Rast_Ctrl, hwreg::Rast_Ctrl_Raster_Mode.bits(m.smoothLine),
                    hwreg::Rast_Ctrl_Raster_Mode.placedMask());
    }
}

void hwEmitPrimitiveRestart(GLContext* context, HwContext* hw) {
    const uint8_t r0 = hw->dirty.rasterDirty[0];
    if (r0 & 0x08) {
        const bool on = context->state.enables.primitiveRestart || context->state.enables.primitiveRestartFixedIndex;
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Csp_Misc_Control, on ? kPrimitiveRestart : 0, kPrimitiveRestart);
    }
    if (r0 & 0x10) {
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, kRestartIndex, hw->draw.primitiveRestartIndex, 0xFFFFFFFF);
    }
}

void hwEmitPointState(GLContext* context, HwContext* hw) {
    const uint8_t r1 = hw->dirty.rasterDirty[1];
    if (r1 & 0x10) {
        ProgramObject* program = nullptr;
        getActiveProgramForWork(context, &program, kWorkGraphics);
        const bool desktop = context->api == kApiCore || context->api == kApiCompat;
        const bool fixedSize = program && !context->state.enables.programPointSize && desktop;
        hw->draw.pointSizeMode = uint8_t((hw->draw.pointSizeMode & ~0x08) | (fixedSize ? 0x08 : 0));
        hw->dirty.outputDirty[6] |= kOutputFragmentInputs;
    }
    if (r1 & 0x20) {
        if (!hwCmdRoom(hw, kHwRegWords)) return;
        hwPutReg(hw, hwreg::Point_Size, sizeField(hwClampedPointSize(context)));
    }
}

void hwEmitEdgeFlagState(GLContext*, HwContext* hw) {
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    const bool edgeFlags = hw->draw.vertexShaderKey & kHwVertexKeyEdgeFlag;
    hwPutMasked(hw, hwreg::Pre_Setup_Ctrl, hwreg::Pre_Setup_Ctrl_Edge_Flag_En.bits(edgeFlags),
                hwreg::Pre_Setup_Ctrl_Edge_Flag_En.placedMask());
}

void hwEmitPointSpriteState(GLContext* context, HwContext* hw) {
    const uint8_t r1 = hw->dirty.rasterDirty[1];
    if (r1 & 0x40) {
        const bool sprites = context->state.enables.pointSprite;
        hw->draw.pointSpriteFlags = uint8_t((hw->draw.pointSpriteFlags & ~1) | (sprites ? 1 : 0));
    }
    if (r1 & 0x80) {
        const bool upperLeft = context->state.point.spriteCoordOrigin == kGlUpperLeft;
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Pre_Setup_Ctrl, upperLeft != yInverted(hw) ? kSpriteOriginFlip : 0, kSpriteOriginMask);
    }
}

void hwEmitProvokingVertex(GLContext* context, HwContext* hw) {
    const bool last = context->state.lighting.provokingVertex != kGlFirstVertexConvention;
    if (!hwCmdRoom(hw, 3 * kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Csp_Misc_Control, hwreg::Csp_Misc_Control_Provokemode.bits(last),
                hwreg::Csp_Misc_Control_Provokemode.placedMask());
    hwPutMasked(hw, hwreg::Tasfe_Ctrl, hwreg::Tasfe_Ctrl_Leading_Vtx.bits(last),
                hwreg::Tasfe_Ctrl_Leading_Vtx.placedMask());
    hwPutMasked(hw, hwreg::Eu_Fe_Glb, hwreg::Eu_Fe_Glb_Ogl_En.bits(last), hwreg::Eu_Fe_Glb_Ogl_En.placedMask());
    uint32_t& shadow = serverOf(hw)->pipelineConfigShadow[0];
    shadow = (shadow & ~hwreg::Eu_Fe_Glb_Ogl_En.placedMask()) | hwreg::Eu_Fe_Glb_Ogl_En.bits(last);
}

void hwEmitFlatQuad(GLContext*, HwContext* hw) {
    const bool flat = (hw->draw.vertexShaderKey & kHwVertexKeyFlat) || hw->draw.glFlatQuad;
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Csp_Misc_Control, hwreg::Csp_Misc_Control_Flat_Quad.bits(flat),
                hwreg::Csp_Misc_Control_Flat_Quad.placedMask());
}

void hwEmitFrustumRejectState(GLContext* context, HwContext* hw) {
    const bool skip =
        hw->draw.frustumSkip || hwChosenLineWidth(context, hw) > 1.0f || hwClampedPointSize(context) > 1.0f;
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Pre_Setup_Ctrl, hwreg::Pre_Setup_Ctrl_Skip_Frustum_Rej.bits(skip),
                hwreg::Pre_Setup_Ctrl_Skip_Frustum_Rej.placedMask());
}

void hwEmitDirtyStateGroups(GLContext* context, HwContext* hw) {
    const uint8_t* r = hw->dirty.rasterDirty;
    if (r[0] | r[1] | r[2] | r[3]) {
        if (r[0] & 0x07) hwEmitCullState(context, hw);
        if ((r[2] & 0xF0) || (r[3] & 0x0F)) hwEmitPolygonState(context, hw);
        if (r[2] & 0x0F) hwEmitLineState(context, hw);
        if (r[0] & 0x60) hwEmitViewportState(context, hw, &hw->dirty);
        if (r[0] & 0x80) hwEmitScissorState(context, hw);
        if (r[0] & 0x18) hwEmitPrimitiveRestart(context, hw);
        if (r[1] & 0x30) hwEmitPointState(context, hw);
        if (r[4] & 0x01) hwEmitEdgeFlagState(context, hw);
        if (r[1] & 0xC0) hwEmitPointSpriteState(context, hw);
        if (r[1] & 0x02) writeDepthRangeMode(context, hw);
        if (r[1] & 0x08) hwEmitProvokingVertex(context, hw);
        if (r[3] & 0x80) hwEmitFlatQuad(context, hw);
        if (r[3] & 0x10) hwEmitPointRuleState(context, hw, &hw->dirty);
    }
    // gl_FragCoord's conventions belong to the fragment program: a program
    // of other layout qualifiers writes them again.
    uint8_t centre = r[3] & 0x60;
    if (hw->dirty.stageDirty[kHwDirtyFragment].flags & kHwStageProgramChanged) centre |= 0x60;
    if (centre) writePixelCentre(context, hw, centre);
    if (r[4] & 0x0C) hwEmitFrustumRejectState(context, hw);
    if (r[4] & 0x10) writeDepthClamp(context, hw);
    writePostDepthCoverage(hw);
}
