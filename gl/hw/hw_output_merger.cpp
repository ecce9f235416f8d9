// Output-merger state groups.
#include "gl/hw/hw_output_merger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/chip/checkerboard.h"
#include "core/chip/hw_format_list.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/chip/stm_records.h"
#include "core/chip/stm_small_state.h"
#include "core/gl/clear_view.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/scm_records.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_dirty_translation.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_raster_groups.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_viewport_words.h"

namespace {

// GL values the groups compare with.
constexpr uint32_t kGlZero = 0, kGlOne = 1;
constexpr uint32_t kGlFuncAdd = 0x8006, kGlMin = 0x8007, kGlMax = 0x8008, kGlFuncSubtract = 0x800A;
constexpr uint32_t kGlSrc1Color = 0x88F9, kGlOneMinusSrc1Color = 0x88FA, kGlSrc1Alpha = 0x8589,
                   kGlOneMinusSrc1Alpha = 0x88FB;
constexpr uint32_t kGlNever = 0x0200, kGlLess = 0x0201, kGlEqual = 0x0202, kGlLequal = 0x0203, kGlGreater = 0x0204,
                   kGlNotequal = 0x0205, kGlGequal = 0x0206, kGlAlways = 0x0207;
constexpr uint32_t kGlZeroOp = 0, kGlReplace = 0x1E01;
constexpr uint32_t kGlColorAttachment0 = 0x8CE0;

// Slot kinds of the surfaces' allocations.
constexpr uint32_t kSlotColorTarget = 32, kSlotDepth = 33, kSlotStencil = 34;
// Cache usages the surfaces switch to.
constexpr uint32_t kUsageColorTarget = 48, kUsageDepth = 49, kUsageStencil = 50;
// The format a slot without a view is recorded with.
constexpr uint32_t kUnboundFormat = 86;
// The interpolation-mode write: the resolution word's masked write and the
// five mode words with their header.
constexpr uint32_t kInterpolationModeWords = 9;
// The output-merger flag of the flat shade model.
// Interpolation modes of the pixel input layout: interpolated, centroid, and
// the constant form of a colour under the flat shade model.
constexpr uint8_t kModeInterpolated = 0, kModeFlatColour = 1, kModeCentroid = 2;

// Reg_Rt_Misc fields.
constexpr uint32_t kRtEnable = 0x1;
constexpr uint32_t kRtWriteMask = 0x3C;
constexpr uint32_t kRtDither = 0x40;
constexpr uint32_t kRtDestinationRead = 0x80;
constexpr uint32_t kRtFixedBlend = 0x200;
constexpr uint32_t kRtEuBlend = 0x400;
constexpr uint32_t kRtEuBlendFields = 0x1F600;
constexpr uint32_t kRtRop = 0x1F000000;
static_assert(hwreg::Rt_Misc_Rt_Enable.placedMask() == kRtEnable &&
              hwreg::Rt_Misc_Rt_Write_Mask.placedMask() == kRtWriteMask &&
              hwreg::Rt_Misc_Dither_En.placedMask() == kRtDither &&
              hwreg::Rt_Misc_D_Read_En.placedMask() == kRtDestinationRead &&
              hwreg::Rt_Misc_Eu_Blend_Enable.placedMask() == kRtEuBlend && hwreg::Rt_Misc_Rop.placedMask() == kRtRop);
// Reg_Rt_Depth: where a shader-blended slot finds its colour.
constexpr uint32_t kRtDepthEuFields = 0x3F800000;
// Reg_Bs_Blend_Ctl.
constexpr uint32_t kBlendFactors = 0x03FF03FF;
constexpr uint32_t kBlendEquations = 0xFC00;
// Reg_Zs_Ctl and the stencil face registers.
constexpr uint32_t kDepthCompare = 0x7;
constexpr uint32_t kFrontReference = 0x1FE0, kBackReference = 0x1FE000;
constexpr uint32_t kStencilCompareAndMask = 0xFF0007;
constexpr uint32_t kStencilOps = 0x7770;
constexpr uint32_t kStencilWriteMask = 0xFF000000;
// Reg_Zs_Req_Ctrl: alpha to coverage, destination allocation.
constexpr uint32_t kAlphaToCoverage = 0x8400000;
constexpr uint32_t kDestinationAlloc = 0x10000000;
static_assert(hwreg::Zs_Req_Ctrl_D_Alloc_En.placedMask() == kDestinationAlloc);
// Reg_Iu_Ctrl bit 21: the colour targets' cache mode.
constexpr uint32_t kIuCacheBit = 0x200000;
// Sample codes in the registers that carry them.
constexpr uint32_t kTasfeSampleCode = 0x38000000;
constexpr uint32_t kSampleCodeField = 0x1C0;
constexpr uint32_t kResolutionFields = 0xBF;
constexpr uint32_t kRastSampleFields = 0x1FFFEC00;
constexpr uint32_t kRastMsaa = 0x400;
// Reg_Ps_Out_Cfg bit 2: alpha to coverage.
constexpr uint32_t kPsAlphaToCoverage = 0x4;
// Tile size and checkerboard fields.
constexpr uint32_t kFfTileSize = 0x3C, kTasfeTileSize = 0x1E00, kCheckerboard = 0x1E;
static_assert(hwreg::Ff_Glb_Ctrl_Tile_Size.placedMask() == kFfTileSize &&
              hwreg::Tasfe_Ctrl_Misc_Tile_Size.placedMask() == kTasfeTileSize &&
              hwreg::Rast_Ctrl_Check_Board.placedMask() == kCheckerboard);
static_assert(cmdRegWriteMasked(hwreg::Zs_Ctl) == 0x43012E02 && cmdRegWrite(hwreg::Iu_Target_Size) == 0x43800801 &&
              cmdRegWriteMasked(hwreg::Rast_Ctrl) == 0x43012202 && cmdRegWriteMasked(hwreg::Iu_Ctrl_Ex) == 0x43800602);
// The sample-code register of the back end.
constexpr HwRegister kSampleCodeRegister = hwreg::Ff_0xCC;

// Output bytes of the dirty record the groups mark for later groups.
constexpr uint8_t kOut6FragmentInputs = 0x08;
constexpr uint8_t kOut6TargetsChanged = 0x60;
constexpr uint8_t kOut6Samples = 0x80;
constexpr uint8_t kOut6Checkerboard = 0x01;
constexpr uint8_t kOut0EuBlend = 0x04;

// The Z-cull key bytes this group owns.
constexpr uint8_t kZcullDepthBits = 0x3F;
constexpr uint8_t kZcullStencilOn = 0x80;
constexpr uint8_t kZcullDestinationAlloc = 0x04;  // byte 6

CIL2Server_v7q* serverOf(HwContext* hw) { return &hw->part.server; }

const HwFramebuffer* drawFb(const HwContext* hw) { return hw->drawFramebuffer; }

RM_VIEW_V7Q* targetView(const HwContext* hw, uint32_t slot) {
    const HwFramebuffer* fb = drawFb(hw);
    return fb && slot < kHwColorTargets ? fb->targets[slot] : nullptr;
}

bool integerTarget(const HwContext* hw, uint32_t slot) {
    return drawFb(hw) && (drawFb(hw)->integerTargets >> slot & 1);
}

bool floatTarget(const HwContext* hw, uint32_t slot) { return drawFb(hw) && (drawFb(hw)->floatTargets >> slot & 1); }

// The server remembers a bound colour target that holds a mark the next
// draw ends (a fast clear's content, a resolved copy), and forgets the slot
// when it is unbound or holds neither.
void rememberFastClearedTarget(HwContext* hw, uint32_t slot, RM_VIEW_V7Q* view) {
    RM_CLEAR_STATE_V7Q& c = serverOf(hw)->clear;
    const uint8_t bit = uint8_t(1u << slot);
    const bool fast = view && rmclear::viewHoldsMarks(view, view->pResource, RM_SUB_DRAW_ENDED_MARKS);
    c.fastClearedViews[slot] = fast ? view : nullptr;
    c.fastClearedTargets = uint8_t(fast ? c.fastClearedTargets | bit : c.fastClearedTargets & ~bit);
}

// The same for the depth and stencil views, one word for both.
void rememberFastClearedDepth(HwContext* hw) {
    const HwFramebuffer* fb = drawFb(hw);
    bool fast = false;
    for (const RM_VIEW_V7Q* view : {fb ? fb->depthView : nullptr, fb ? fb->stencilView : nullptr}) {
        const RM_RESOURCE_V7Q* r = view ? view->pResource : nullptr;
        if (!r) continue;
        const RM_RESOURCE_V7Q* companion = r->ppStencilResource ? *r->ppStencilResource : nullptr;
        fast = fast || rmclear::viewHoldsMarks(view, r, RM_SUB_DRAW_ENDED_MARKS) ||
               (companion && rmclear::viewHoldsMarks(view, companion, RM_SUB_DRAW_ENDED_MARKS));
    }
    serverOf(hw)->clear.depthFastCleared = fast ? 1 : 0;
}

// A draw writes its bound targets: what a fast clear left in them is
// theirs no longer, and a resolved copy of them is behind. Draws that find
// no such target bound pay one test.
void endFastClearedContent(HwContext* hw) {
    RM_CLEAR_STATE_V7Q& c = serverOf(hw)->clear;
    if (!c.fastClearedTargets && !c.depthFastCleared) return;
    RM_HWCTX_BINDINGS_V7Q bound{};
    for (uint32_t i = 0; i < kHwColorTargets; ++i) bound.renderTarget[i] = targetView(hw, i);
    bound.renderTargetMask = hw->draw.boundTargets;
    if (const HwFramebuffer* fb = drawFb(hw)) {
        if (fb->packedDepthStencil) {
            bound.depthBinding = fb->depthView ? 1 : 0;
            bound.depthStencil = fb->depthView;
        } else {
            bound.depthOnly = fb->depthView;
            bound.stencilOnly = fb->stencilView;
        }
    }
    rmClearBoundFastClearedFlags_v7q(&bound);
    for (RM_VIEW_V7Q*& v : c.fastClearedViews) v = nullptr;
    c.fastClearedTargets = 0;
    c.depthFastCleared = 0;
}

// The per-draw-buffer blend state; a context without its arrays blends as
// GL's defaults say.
struct SlotBlend {
    bool enabled;
    uint32_t srcRgb, dstRgb, srcAlpha, dstAlpha;
    uint32_t equationRgb, equationAlpha;
};

// The per-draw-buffer arrays hold the context's draw buffers only (one in
// a GL ES 1.x context): a target past them blends as the defaults say.
SlotBlend slotBlend(const GLContext* context, uint32_t slot) {
    const EnableState& e = context->state.enables;
    const ColorBufferState& c = context->state.colorBuffer;
    const bool held = slot < std::max(context->limits.maxDrawBuffers, 1u);
    auto at = [slot, held](const uint32_t* array, uint32_t fallback) { return array && held ? array[slot] : fallback; };
    return {e.blendEnables && held && e.blendEnables[slot] != 0,
            at(c.blendSrcRGB, kGlOne),
            at(c.blendDstRGB, kGlZero),
            at(c.blendSrcAlpha, kGlOne),
            at(c.blendDstAlpha, kGlZero),
            at(c.blendEquationRGB, kGlFuncAdd),
            at(c.blendEquationAlpha, kGlFuncAdd)};
}

bool replaceBlend(const SlotBlend& b) {
    auto plain = [](uint32_t eq) { return eq == kGlFuncAdd || eq == kGlFuncSubtract; };
    return b.srcRgb == kGlOne && b.dstRgb == kGlZero && b.srcAlpha == kGlOne && b.dstAlpha == kGlZero &&
           plain(b.equationRgb) && plain(b.equationAlpha);
}

bool secondSourceFactor(uint32_t f) {
    return f == kGlSrc1Color || f == kGlSrc1Alpha || f == kGlOneMinusSrc1Color || f == kGlOneMinusSrc1Alpha;
}

bool logicOpInEffect(const GLContext* context) {
    const bool rgba = context->visual.rgbaMode != 0 || context->api != kApiCompat;
    return rgba ? context->state.enables.colorLogicOp != 0 : context->state.enables.indexLogicOp != 0;
}

void addAllocation(HwContext* hw, const MM_ALLOCATION_V7Q* allocation, uint32_t kind, uint32_t subIndex, uint32_t* at,
                   uint64_t offset = 0) {
    if (!allocation || !allocation->hAllocation || !hw->part.service) return;
    CMARG_ADDALLOCATION arg{allocation->hAllocation, CM_ALLOCATION_WRITE, SlotBase[kind] + subIndex, kind, offset, at};
    cmAddAllocation(hw->part.service, &arg);
}

void freeSlot(HwContext* hw, uint32_t kind, uint32_t subIndex) {
    if (!hw->part.service) return;
    CMARG_ADDALLOCATION arg{nullptr, 0, SlotBase[kind] + subIndex, kind, CM_NO_OFFSET, hw->cmdCur};
    cmFreeSlot(hw->part.service, &arg);
}

void switchUsage(HwContext* hw, RM_RESOURCE_V7Q* resource, uint32_t usage) {
    if (resource) rmResourceCacheUsageSwitch_New(serverOf(hw), resource, usage, 1, 0, &hw->cmdCur);
}

// The colour mask of the draw buffer that feeds a slot, as Rt_Write_Mask.
uint32_t slotWriteMask(const GLContext* context, const HwContext* hw, uint32_t slot) {
    const uint32_t buffer = drawFb(hw) ? drawFb(hw)->drawBufferIndex[slot] % kHwColorTargets : slot;
    const uint8_t* m = context->state.colorBuffer.colorWriteMask[buffer];
    // A target that keeps GL's alpha in its red or green channel writes
    // that channel by the alpha's mask.
    const HwFramebuffer* fb = drawFb(hw);
    if (fb && (fb->alphaInRedTargets >> slot & 1)) return m[3] ? 1 : 0;
    if (fb && (fb->alphaInGreenTargets >> slot & 1)) return uint32_t((m[0] ? 1 : 0) | (m[3] ? 2 : 0));
    return uint32_t((m[0] ? 1 : 0) | (m[1] ? 2 : 0) | (m[2] ? 4 : 0) | (m[3] ? 8 : 0));
}

// The slot draw buffer 0 names, or -1.
int32_t firstDrawBufferSlot(const GLContext* context, const HwContext* hw) {
    const HwFramebuffer* fb = drawFb(hw);
    if (!fb) return -1;
    if (fb == &hw->windowFramebuffer) return fb->targets[0] ? 0 : -1;
    // A framebuffer object keeps its own draw buffers.
    const auto* object = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    const uint32_t* buffers = hwfboIsUser(object) ? object->drawBuffers : context->state.colorBuffer.drawBuffers;
    const uint32_t first = buffers ? buffers[0] : kGlColorAttachment0;
    if (first < kGlColorAttachment0 || first >= kGlColorAttachment0 + kHwColorTargets) return -1;
    const uint32_t slot = first - kGlColorAttachment0;
    return fb->targets[slot] ? int32_t(slot) : -1;
}

}  // namespace

bool hwDrawBufferZeroInteger(const GLContext* context, const HwContext* hw) {
    const int32_t slot = firstDrawBufferSlot(context, hw);
    return slot >= 0 && integerTarget(hw, uint32_t(slot));
}

namespace {

// Alpha-to-one is in effect: multisampling, and draw buffer 0 names no
// integer target (whose alpha would be no coverage's to give).
bool alphaToOneActive(const GLContext* context, const HwContext* hw) {
    const EnableState& e = context->state.enables;
    if (!e.multisample || !e.sampleAlphaToOne || !hwDrawFramebufferSampleBuffers(context, hw)) return false;
    const int32_t slot = firstDrawBufferSlot(context, hw);
    return slot < 0 || !integerTarget(hw, uint32_t(slot));
}

uint32_t samplesOfCode(uint32_t code) { return code >= 1 && code <= 4 ? 1u << code : 1; }

// A colour target's resource keeps its colour in the cache mode the first
// bound target sets; targets carry no other mode yet.
uint32_t resourceCacheFlag(const RM_RESOURCE_V7Q*) { return 1; }

uint32_t unorm(float v, float scale) {
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return uint32_t(c * scale + 0.5f);
}

uint32_t snorm8(float v) {
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f) * 127.0f;
    return uint32_t(int32_t(c >= 0 ? c + 0.5f : c - 0.5f)) & 0xFFFF;
}

// The number type of each chip format (the format list's mode column).
constexpr uint32_t kModeUnorm = 1, kModeSnorm = 2, kModeFloat = 5, kModeSrgb = 6;
#define HW_FORMAT_MODE(value, name, mapped, twoD, noAlpha, ds, compress, mask, flags, bw, bh, bd, cls, bits, uav, \
                       mode)                                                                                      \
    t[value] = mode;
#define HW_FORMAT_NO_MODE(value, bits)
constexpr std::array<uint8_t, HSF_FORMAT_COUNT> formatModes() {
    std::array<uint8_t, HSF_FORMAT_COUNT> t{};
    HSF_FORMAT_LIST(HW_FORMAT_MODE, HW_FORMAT_NO_MODE)
    return t;
}
#undef HW_FORMAT_MODE
#undef HW_FORMAT_NO_MODE
constexpr std::array<uint8_t, HSF_FORMAT_COUNT> kFormatModes = formatModes();
uint32_t formatMode(uint32_t format) { return format < HSF_FORMAT_COUNT ? kFormatModes[format] : 0; }

bool inList(uint32_t format, std::initializer_list<uint32_t> formats) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

void writeFramebufferSize(HwContext* hw, uint8_t bits) {
    const HwFramebuffer* fb = drawFb(hw);
    if (bits & 0x01) {
        if (!hwCmdRoom(hw, kHwRegWords)) return;
        const uint32_t height = fb ? fb->height & 0x7FFF : 0, width = fb ? fb->width & 0x7FFF : 0;
        hwPutReg(hw, hwreg::Iu_Target_Size, height | width << 15);
    }
    if (bits & 0x02) {
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Iu_Ctrl_Ex, hwreg::Iu_Ctrl_Ex_Y_Invert_En.bits(fb && fb->yInverted),
                    hwreg::Iu_Ctrl_Ex_Y_Invert_En.placedMask());
    }
}

// Without a depth buffer the depth test passes for every fragment and
// writes nothing, as if it were disabled: the unit is not engaged, whatever
// the depth surface registers still name from an earlier framebuffer.
void updateDepthZcullKey(GLContext* context, HwContext* hw) {
    const bool test = context->state.enables.depthTest && drawFb(hw) && drawFb(hw)->depthView;
    const uint32_t func = context->state.depth.func;
    const bool writes = context->state.depth.writeMask;
    uint8_t bits = 0;
    if (test) bits |= 0x01;
    if (func == kGlAlways) bits |= 0x02;
    if (func == kGlNever) bits |= 0x04;
    if (func == kGlEqual) bits |= 0x08;
    if (func == kGlNotequal) bits |= 0x10;
    if (test && !(func == kGlEqual || !writes || func == kGlNever)) bits |= 0x20;
    uint8_t& byte0 = hw->draw.zcullKey[0];
    byte0 = uint8_t((byte0 & ~kZcullDepthBits) | bits);
}

void writeIuCacheBit(HwContext* hw) {
    const RM_VIEW_V7Q* first = nullptr;
    for (uint32_t i = 0; i < kHwColorTargets && !first; ++i) first = targetView(hw, i);
    const uint8_t flag = uint8_t(first ? resourceCacheFlag(first->pResource) : 1);
    if (flag == hw->draw.iuCacheBit) return;
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Iu_Ctrl, flag ? kIuCacheBit : 0, kIuCacheBit);
    hw->draw.iuCacheBit = flag;
}

void refreshDepthFormatClass(HwContext* hw) {
    const RM_VIEW_V7Q* depth = drawFb(hw) ? drawFb(hw)->depthView : nullptr;
    uint32_t& flags = hw->draw.outputFlags;
    const HwDepthEncoding encoding = depth ? hwDepthEncodingOfFormat(depth->Format) : kHwDepth16;
    switch (encoding) {
    case kHwDepth16: flags = (flags & ~kHwOutputDepth24) | kHwOutputDepth16; break;
    case kHwDepth24: flags = (flags & ~kHwOutputDepth16) | kHwOutputDepth24; break;
    case kHwDepthFloat: flags &= ~(kHwOutputDepth16 | kHwOutputDepth24); break;
    default: break;
    }
}

}  // namespace

uint32_t hwBlendFactorCode(uint32_t factor) {
    switch (factor) {
    case kGlZero: return 0;
    case kGlOne: return 1;
    case 0x0300: return 2;   // GL_SRC_COLOR
    case 0x0301: return 3;   // GL_ONE_MINUS_SRC_COLOR
    case 0x0302: return 4;   // GL_SRC_ALPHA
    case 0x0303: return 5;   // GL_ONE_MINUS_SRC_ALPHA
    case 0x0304: return 6;   // GL_DST_ALPHA
    case 0x0305: return 7;   // GL_ONE_MINUS_DST_ALPHA
    case 0x0306: return 8;   // GL_DST_COLOR
    case 0x0307: return 9;   // GL_ONE_MINUS_DST_COLOR
    case 0x0308: return 10;  // GL_SRC_ALPHA_SATURATE
    case 0x8001: return 11;  // GL_CONSTANT_COLOR
    case 0x8002: return 12;  // GL_ONE_MINUS_CONSTANT_COLOR
    case 0x8003: return 13;  // GL_CONSTANT_ALPHA
    case 0x8004: return 14;  // GL_ONE_MINUS_CONSTANT_ALPHA
    case kGlSrc1Color: return 16;
    case kGlOneMinusSrc1Color: return 17;
    case kGlSrc1Alpha: return 18;
    case kGlOneMinusSrc1Alpha: return 19;
    default: return 0;
    }
}

namespace {

// A factor code as it reads with the fragment's alpha replaced by 1
// (GL_SAMPLE_ALPHA_TO_ONE), the second source's too: the source-alpha factors
// become constants, the saturate factor min(1, 1 - destination alpha) of the
// colour channels.
uint32_t alphaOneFactor(uint32_t code, bool one, bool alphaChannel) {
    if (!one) return code;
    switch (code) {
    case 4: return 1;                      // GL_SRC_ALPHA: one
    case 5: return 0;                      // GL_ONE_MINUS_SRC_ALPHA: zero
    case 10: return alphaChannel ? 1 : 7;  // GL_SRC_ALPHA_SATURATE
    case 18: return 1;                     // GL_SRC1_ALPHA: one
    case 19: return 0;                     // GL_ONE_MINUS_SRC1_ALPHA: zero
    default: return code;
    }
}

}  // namespace

uint32_t hwBlendEquationCode(uint32_t equation) {
    switch (equation) {
    case kGlFuncAdd: return 0;
    case kGlFuncSubtract: return 1;
    case 0x800B: return 2;  // GL_FUNC_REVERSE_SUBTRACT
    case kGlMax: return 3;
    case kGlMin: return 4;
    default: return 0;
    }
}

uint32_t hwCompareFuncCode(uint32_t func) { return func >= kGlNever && func <= kGlAlways ? func - kGlNever : 0; }

uint32_t hwStencilOpCode(uint32_t op) {
    switch (op) {
    case 0x1E00: return 0;  // GL_KEEP
    case kGlZeroOp: return 1;
    case kGlReplace: return 2;
    case 0x1E02: return 3;  // GL_INCR
    case 0x1E03: return 4;  // GL_DECR
    case 0x150A: return 5;  // GL_INVERT
    case 0x8507: return 6;  // GL_INCR_WRAP
    case 0x8508: return 7;  // GL_DECR_WRAP
    default: return 0;
    }
}

uint32_t hwLogicOpCode(uint32_t op) {
    // GL_CLEAR .. GL_SET in GL order.
    static constexpr uint8_t kCodes[16] = {30, 8, 9, 0, 10, 16, 12, 4, 20, 28, 1, 5, 2, 6, 24, 31};
    return op >= 0x1500 && op <= 0x150F ? kCodes[op - 0x1500] : 0;
}

uint32_t hwAlphaOneFormat(uint32_t format) {
    static constexpr struct {
        uint16_t from, to;
    } kVariants[] = {
        {4, 399}, {5, 400}, {6, 401}, {23, 396}, {24, 394}, {25, 397}, {26, 395}, {27, 398},  {55, 393},
        {56, 57}, {59, 61}, {86, 88}, {87, 392}, {97, 390}, {98, 389}, {99, 391}, {157, 388}, {162, 387},
    };
    for (const auto& v : kVariants)
        if (v.from == format) return v.to;
    return format;
}

uint16_t hwHalfTowardZero(float v) {
    uint32_t f;
    std::memcpy(&f, &v, sizeof f);
    const uint16_t sign = uint16_t((f >> 16) & 0x8000);
    const int32_t exponent = int32_t((f >> 23) & 0xFF);
    const uint32_t mantissa = f & 0x7FFFFF;
    if (exponent == 0xFF) return uint16_t(sign | 0x7C00 | (mantissa ? 0x200 | (mantissa >> 13) : 0));
    const int32_t e = exponent - 127 + 15;
    if (e >= 0x1F) return uint16_t(sign | 0x7BFF);
    if (e <= 0) {
        if (e < -10) return sign;
        // Subnormal half: the implicit one moves into the mantissa.
        return uint16_t(sign | ((mantissa | 0x800000) >> (14 - e)));
    }
    return uint16_t(sign | uint32_t(e) << 10 | mantissa >> 13);
}

void hwBlendColorWords(uint32_t format, const float c[4], uint32_t words[2]) {
    uint32_t v[4] = {};
    // Render-target formats outside the lists take the form of their number
    // type: every float target (the 32-bit ones too) half floats, every unsigned
    // normalised one (4-, 5-, 16-bit channels, luminance and alpha forms)
    // 8-bit values, every signed normalised one signed 8-bit values. A
    // target of another format blended with the constant read zeros before.
    // A view in a format the target is written through as another (a float
    // luminance texture's D32_FLOAT view) takes the written format's form.
    const uint32_t written =
        format < HSF_FORMAT_COUNT ? rmGetHwSurfFormatMappedDstFormat_v7q(Hw_Surf_Format(format)) : HSF_FORMAT_COUNT;
    const uint32_t mode = written < HSF_FORMAT_COUNT && rmGetHwSurfFormatbRtSupport_v7q(Hw_Surf_Format(written))
                              ? formatMode(written)
                              : 0;
    if (inList(format, {23, 82, 83, 84, 87, 90, 92, 110, 144, 396}) || mode == kModeFloat) {
        for (uint32_t i = 0; i < 4; ++i) v[i] = hwHalfTowardZero(c[i]);
    } else if (inList(format, {55, 63, 64, 65, 393})) {
        for (uint32_t i = 0; i < 4; ++i) v[i] = unorm(c[i], 1023.0f);
    } else if (inList(format, {98, 139, 180}) || mode == kModeSnorm) {
        for (uint32_t i = 0; i < 4; ++i) v[i] = snorm8(c[i]);
    } else if (inList(format, {86,  88,  89,  91,  93,  94,  96,  137, 153, 154, 155, 156, 157, 158,
                               159, 160, 161, 162, 163, 164, 176, 178, 184, 187, 189, 190, 387, 388}) ||
               mode == kModeUnorm || mode == kModeSrgb) {
        for (uint32_t i = 0; i < 4; ++i) {
            const float x = std::isnan(c[i]) ? 0.0f : std::clamp(c[i], 0.0f, 1.0f);
            v[i] = uint32_t(x * 255.0f);
        }
    }
    words[0] = v[0] << 16 | v[1];
    words[1] = v[2] << 16 | v[3];
}

uint32_t hwStencilFormatCode(const HwFramebuffer* fb) {
    if (!fb) return 0;
    if (fb->packedDepthStencil && fb->depthView) return 8;
    if (!fb->stencilView) return 0;
    const uint32_t format = fb->stencilView->Format;
    return std::min<uint32_t>(format < HSF_FORMAT_COUNT ? BitCountTable[format] : 0, 8);
}

uint32_t hwColorDrawBufferCount(const HwContext* hw) {
    for (uint32_t n = kHwColorTargets; n > 0; --n)
        if (targetView(hw, n - 1)) return n;
    return 0;
}

uint32_t hwShaderBlendQuad(const HwContext* hw) {
    const HwShader* fs = hw->draw.fragmentShader;
    const STM_SHADER_INSTANCE_V7Q* s = fs ? fs->instance : nullptr;
    const auto* info = s ? static_cast<const ScmShaderInfo*>(s->pShaderInfo) : nullptr;
    return info ? info->dstColorQuad : 0;
}

uint8_t hwFetchedTargets(const HwContext* hw, uint8_t quads[8]) {
    std::memset(quads, 0, 8);
    const HwShader* fs = hw->draw.fragmentShader;
    const STM_SHADER_INSTANCE_V7Q* s = fs ? fs->instance : nullptr;
    if (!s || !s->desc.inputTable.entries) return 0;
    uint8_t mask = 0;
    const ScmComponentTable& t = s->desc.inputTable;
    for (uint32_t i = 0; i < t.count; ++i) {
        const ScmComponentEntry& e = t.entries[i];
        if (e.semantic != SCM_SEMANTIC_TARGET_COLOUR || e.semanticIndex >= kHwColorTargets) continue;
        mask = uint8_t(mask | 1u << e.semanticIndex);
        quads[e.semanticIndex] = uint8_t(e.reg / 4);
    }
    return mask;
}

bool hwGetTargetFormatInfo(GLContext* context, HwContext* hw, uint32_t slot, uint32_t* channelCode) {
    if (channelCode) *channelCode = 0;
    const RM_VIEW_V7Q* view = targetView(hw, slot);
    const SlotBlend blend = slotBlend(context, slot);
    // Integer targets are never blended, nor any while the logic operation
    // is in effect.
    if (!blend.enabled || !view || integerTarget(hw, slot) || logicOpInEffect(context)) return false;
    // A target the fragment shader reads back is delivered to the shader,
    // and the fixed blender skips such a target: the shader blends it too.
    uint8_t quads[kHwColorTargets];
    if (hwFetchedTargets(hw, quads) >> slot & 1) return true;
    // The fixed blender would blend GL's alpha, kept in the red or green
    // channel, with the colour's factors: the shader blends it, after
    // which the alpha is moved into its channel.
    const HwFramebuffer* fb = drawFb(hw);
    if (fb && ((fb->alphaInRedTargets | fb->alphaInGreenTargets) >> slot & 1)) return true;
    const uint32_t eq = blend.equationRgb;
    if ((eq >= 0x9294 && eq <= 0x929C) || eq == 0x929E || eq == 0x92A0 || (eq >= 0x92AD && eq <= 0x92B0)) return true;
    const uint32_t format = view->Format;
    if (format >= HSF_FORMAT_COUNT) return false;
    // The 32-bit float formats first: their flag bytes are clear, and the
    // fixed blender has no 32-bit form of the constant colour.
    const uint32_t mapped = rmGetHwSurfFormatMappedDstFormat_v7q(Hw_Surf_Format(format));
    if (inList(mapped, {4, 40, 121, 194, 399})) return true;
    const uint32_t flagsRow = g_HwFormatTable[format].MappedDstFormat;
    const HW_SURF_FORMAT_INFO& flags = g_HwFormatTable[flagsRow < HSF_FORMAT_COUNT ? flagsRow : format];
    if (!flags.bUnorm && !flags.bSnorm) return false;
    const uint32_t code = rmGetChannelMask_v7q(Hw_Surf_Format(mapped));
    const uint32_t bits = mapped < HSF_FORMAT_COUNT ? BitCountTable[mapped] : 0;
    if (channelCode) *channelCode = code;
    switch (code) {
    case 1:
    case 8: return bits > 8;
    case 3: return bits > 16;
    case 7: return bits > 24;
    case 15:
    case 23: return bits > 32;
    default: return false;
    }
}

void hwEmitColorWriteMasks(GLContext* context, HwContext* hw) {
    HwDrawState& d = hw->draw;
    uint8_t written = d.writtenChannels;
    for (uint32_t i = 0; i < kHwColorTargets; ++i) {
        if (!(d.boundTargets >> i & 1)) continue;
        const uint32_t mask = slotWriteMask(context, hw, i);
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Rt_Misc.at(i), hwreg::Rt_Misc_Rt_Write_Mask.bits(mask), kRtWriteMask);
        const RM_VIEW_V7Q* view = targetView(hw, i);
        const uint32_t channels = view ? hwSurfaceFormatChannelMask(view->Format) : 15;
        written = uint8_t((mask & channels) ? written | 1u << i : written & ~(1u << i));
    }
    if (written != d.writtenChannels) hw->dirty.outputDirty[6] |= kOut6FragmentInputs;
    d.writtenChannels = written;
}

void hwEmitBlendState(GLContext* context, HwContext* hw) {
    HwDrawState& d = hw->draw;
    uint8_t* out = hw->dirty.outputDirty;
    const uint8_t oldReplace = d.replaceBlend;
    const uint32_t count = hwColorDrawBufferCount(hw);
    const uint32_t quad = hwShaderBlendQuad(hw);
    d.shaderBlendQuad = quad;
    uint8_t fetchQuads[8];
    const uint8_t fetched = hwFetchedTargets(hw, fetchQuads);
    if (out[0] & kOut0EuBlend) {
        d.fetchedTargets = fetched;
        std::memcpy(d.fetchedQuads, fetchQuads, sizeof d.fetchedQuads);
    }
    for (uint32_t i = 0; i < count; ++i) {
        RM_VIEW_V7Q* view = targetView(hw, i);
        if (!view) continue;
        const uint32_t bit = 1u << i;
        const SlotBlend b = slotBlend(context, i);
        uint32_t value = 0, mask = 0;
        if (out[0] & 0x01) {
            const bool one = d.alphaOneBlend && !integerTarget(hw, i);
            value |= alphaOneFactor(hwBlendFactorCode(b.srcRgb), one, false) |
                     alphaOneFactor(hwBlendFactorCode(b.dstRgb), one, false) << 5 |
                     alphaOneFactor(hwBlendFactorCode(b.srcAlpha), one, true) << 16 |
                     alphaOneFactor(hwBlendFactorCode(b.dstAlpha), one, true) << 21;
            mask |= kBlendFactors;
        }
        if (out[0] & 0x02) {
            value |= hwBlendEquationCode(b.equationRgb) << 10 | hwBlendEquationCode(b.equationAlpha) << 13;
            mask |= kBlendEquations;
        }
        if (mask) {
            if (!hwCmdRoom(hw, kHwMaskedWords)) return;
            hwPutMasked(hw, hwreg::Bs_Blend_Ctl.at(i), value, mask);
        }
        const bool replace = replaceBlend(b);
        d.replaceBlend = uint8_t(replace ? d.replaceBlend | bit : d.replaceBlend & ~bit);
        bool eu = false;
        const bool decided = (out[0] & 0x06) != 0;
        if (decided) {
            eu = hwGetTargetFormatInfo(context, hw, i, nullptr);
            if (eu != bool(d.euBlendMask & bit)) out[0] |= kOut0EuBlend;
        }
        if (out[0] & kOut0EuBlend) {
            out[6] |= kOut6FragmentInputs;
            if (!hwCmdRoom(hw, 2 * kHwMaskedWords)) return;
            if ((fetched & bit) && !eu) {
                // The shader reads the target's colour back: the chip
                // delivers it, as for blending in the shader, into the
                // register group the instance reads it from.
                const uint32_t format = rmGetEuBlendFormat_v7q(view->Format, view->Format);
                hwPutMasked(hw, hwreg::Rt_Misc.at(i), hwreg::Rt_Misc_Eub_Format.bits(format) | kRtEuBlend,
                            kRtEuBlendFields);
                hwPutMasked(hw, hwreg::Rt_Depth.at(i), (fetchQuads[i] & 0x3Fu) << 23, kRtDepthEuFields);
                d.euBlendMask &= ~bit;
            } else if (eu) {
                const uint32_t format = rmGetEuBlendFormat_v7q(view->Format, view->Format);
                hwPutMasked(hw, hwreg::Rt_Misc.at(i), hwreg::Rt_Misc_Eub_Format.bits(format) | kRtEuBlend,
                            kRtEuBlendFields);
                // The target's colour goes to the register group the
                // fragment code reads it from: the instance's first group,
                // the groups of the later targets after it (those of the
                // colours it reads back, where it reads any).
                hwPutMasked(hw, hwreg::Rt_Depth.at(i), ((quad + i) & 0x3F) << 23, kRtDepthEuFields);
                d.euBlendMask |= bit;
            } else {
                const bool fixed = b.enabled && !integerTarget(hw, i) && !replace && !logicOpInEffect(context);
                hwPutMasked(hw, hwreg::Rt_Misc.at(i), fixed ? kRtFixedBlend : 0, kRtFixedBlend | kRtEuBlend);
                hwPutMasked(hw, hwreg::Rt_Depth.at(i), 0, kRtDepthEuFields);
                d.euBlendMask &= ~bit;
            }
        }
        if (out[0] & 0x05) {
            const bool src1 = secondSourceFactor(b.srcRgb) || secondSourceFactor(b.dstRgb) ||
                              secondSourceFactor(b.srcAlpha) || secondSourceFactor(b.dstAlpha);
            const bool dual = !(decided && eu) && b.enabled && !integerTarget(hw, i) && !replace && src1;
            d.dualSourceMask = dual ? d.dualSourceMask | bit : d.dualSourceMask & ~bit;
            if (d.dualSourceMask) {
                d.outputFlags |= kHwOutputDualSource;
                d.fragmentOutputMask = 1;
            } else {
                d.outputFlags &= ~kHwOutputDualSource;
            }
        }
        if (out[0] & 0x08) {
            uint32_t words[2];
            hwBlendColorWords(view->Format, context->state.colorBuffer.blendColor, words);
            if (!hwCmdRoom(hw, 3)) return;
            hwPut(hw, cmdRegWrite(hwreg::Bs_Blend_Ctl.at(i).next(1), 2));
            hwPut(hw, words[0]);
            hwPut(hw, words[1]);
        }
    }
    d.outputFlags = d.euBlendMask ? d.outputFlags | kHwOutputEuBlending : d.outputFlags & ~kHwOutputEuBlending;
    if (d.replaceBlend != oldReplace) {
        out[9] = 1;
        out[0] |= kOut0EuBlend;
    }
    // Both enables follow the whole mask: one slot blended in the shader
    // (or read back by it) needs them whatever the slots after it chose.
    const bool anyEu = d.euBlendMask != 0 || d.fetchedTargets != 0;
    if (!hwCmdRoom(hw, 2 * kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Rast_Ctrl, hwreg::Rast_Ctrl_Eub_En.bits(anyEu), hwreg::Rast_Ctrl_Eub_En.placedMask());
    hwPutMasked(hw, hwreg::Iu_Ctrl_Ex, hwreg::Iu_Ctrl_Ex_Eu_Blending_En.bits(anyEu),
                hwreg::Iu_Ctrl_Ex_Eu_Blending_En.placedMask());
}

void hwEmitLogicOp(GLContext* context, HwContext* hw) {
    const uint32_t code = logicOpInEffect(context) ? hwLogicOpCode(context->state.colorBuffer.logicOpMode) : 0;
    const uint32_t count = hwColorDrawBufferCount(hw);
    for (uint32_t i = 0; i < count; ++i) {
        hw->dirty.outputDirty[9] = 1;
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Rt_Misc.at(i), hwreg::Rt_Misc_Rop.bits(code), kRtRop);
    }
}

void hwEmitDepthFunc(GLContext* context, HwContext* hw) {
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Zs_Ctl, hwCompareFuncCode(context->state.depth.func), kDepthCompare);
}

void hwUpdateStencilZcullKey(GLContext* context, HwContext* hw) {
    uint8_t* key = hw->draw.zcullKey;
    const bool on = context->state.enables.stencilTest;
    key[0] = uint8_t(on ? key[0] | kZcullStencilOn : key[0] & ~kZcullStencilOn);
    // Every stencil fact is derived again: a fact of the last state (a test
    // that passed always) must not survive a change that ends it.
    key[1] = 0;
    key[2] = 0;
    key[3] &= 0xC0;
    const uint32_t m = (1u << hwStencilFormatCode(drawFb(hw))) - 1;
    const bool depthTest = context->state.enables.depthTest;
    const uint32_t depthFunc = context->state.depth.func;
    // Bit positions of each face's facts: (byte, bit).
    struct Place {
        uint8_t byte, bit;
    };
    struct FacePlaces {
        Place passes, fails, lequalZero, greaterZero, failWrites, passWrites, depthFailWrites, sameOps;
        Place failSets, passSets, depthFailSets;
    };
    static constexpr FacePlaces kFaces[2] = {
        {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 0}, {2, 1}, {2, 2}},
        {{2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}},
    };
    for (uint32_t face = 0; face < 2; ++face) {
        const StencilFaceState& s = context->state.stencil.effective[face];
        const FacePlaces& p = kFaces[face];
        auto set = [key](Place place) { key[place.byte] |= uint8_t(1u << place.bit); };
        const uint32_t func = s.func;
        const bool zeroMask = s.valueMask == 0;
        if (!on || func == kGlAlways || (zeroMask && (func == kGlEqual || func == kGlLequal || func == kGlGequal)))
            set(p.passes);
        if (!on) continue;
        if (func == kGlNever || (zeroMask && (func == kGlLess || func == kGlGreater || func == kGlNotequal)))
            set(p.fails);
        const bool refZero = (uint32_t(s.ref) & s.valueMask) == 0;
        if (refZero && func == kGlLequal) set(p.lequalZero);
        if (refZero && func == kGlGreater) set(p.greaterZero);
        uint32_t fail = 0, depthFail = 0, depthPass = 0;
        if (s.writeMask != 0) {
            fail = hwStencilOpCode(s.failOp);
            depthFail = hwStencilOpCode(s.depthFailOp);
            depthPass = hwStencilOpCode(s.depthPassOp);
        }
        if (!depthTest || depthFunc == kGlAlways) depthFail = 0;
        if (depthTest && depthFunc == kGlNever) depthPass = 0;
        if (func == kGlAlways) fail = 0;
        if (func == kGlNever) depthFail = depthPass = 0;
        const bool writes = (s.writeMask & m) != 0;
        if (fail && writes) set(p.failWrites);
        const bool passWrites = depthPass && writes, depthFailWrites = depthFail && writes;
        if (passWrites) set(p.passWrites);
        if (depthFailWrites) set(p.depthFailWrites);
        if (passWrites && depthFailWrites && depthFail == depthPass) set(p.sameOps);
        if (s.writeMask == 255) {
            auto zeroOrReplace = [](uint32_t code) { return code == 1 || code == 2; };
            if (zeroOrReplace(fail)) set(p.failSets);
            if (zeroOrReplace(depthPass)) set(p.passSets);
            if (zeroOrReplace(depthFail)) set(p.depthFailSets);
        }
    }
}

void hwEmitStencilState(GLContext* context, HwContext* hw) {
    const uint8_t* out = hw->dirty.outputDirty;
    const uint32_t code = hwStencilFormatCode(drawFb(hw));
    const uint32_t m = (1u << code) - 1;
    const StencilFaceState* faces = context->state.stencil.effective;
    auto reference = [m](int32_t ref) { return uint32_t(std::clamp<int64_t>(ref, 0, int64_t(m))); };
    auto ops = [](const StencilFaceState& s) {
        return hwStencilOpCode(s.failOp) << 4 | hwStencilOpCode(s.depthFailOp) << 8 |
               hwStencilOpCode(s.depthPassOp) << 12;
    };
    uint32_t zs = 0, zsMask = 0;
    uint32_t regs[2] = {}, masks[2] = {};
    // The stencil unit tests every draw that has a stencil surface: with
    // GL's test off each face passes always and keeps its values. Turning
    // the test on or off writes both faces' functions and operations.
    const bool on = context->state.enables.stencilTest;
    const bool turned = (out[3] & 0x08) != 0;
    const struct {
        bool compare, operations, writeMask;
        uint32_t referenceShift, referenceMask;
    } faceBits[2] = {
        {turned || (out[2] & 0x20) != 0, turned || (out[2] & 0x40) != 0, (out[3] & 0x02) != 0, 5, kFrontReference},
        {turned || (out[2] & 0x80) != 0, turned || (out[3] & 0x01) != 0, (out[3] & 0x04) != 0, 13, kBackReference},
    };
    for (uint32_t f = 0; f < 2; ++f) {
        const StencilFaceState& s = faces[f];
        if (faceBits[f].compare) {
            zs |= (reference(s.ref) << faceBits[f].referenceShift) & faceBits[f].referenceMask;
            zsMask |= faceBits[f].referenceMask;
            regs[f] |= hwCompareFuncCode(on ? s.func : kGlAlways) | (s.valueMask & m & 0xFF) << 16;
            masks[f] |= kStencilCompareAndMask;
        }
        if (faceBits[f].operations) {
            regs[f] |= on ? ops(s) : 0;
            masks[f] |= kStencilOps;
        }
        if (faceBits[f].writeMask) {
            regs[f] |= (s.writeMask & m & 0xFF) << 24;
            masks[f] |= kStencilWriteMask;
        }
        // Without a stencil target nothing is kept: every value is 0.
        if (code == 0) regs[f] = 0;
    }
    if (code == 0) zs = 0;
    if (zsMask) {
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Zs_Ctl, zs, zsMask);
    }
    const HwRegister faceRegs[2] = {hwreg::Stencil_Front, hwreg::Stencil_Back};
    for (uint32_t f = 0; f < 2; ++f) {
        if (!masks[f]) continue;
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, faceRegs[f], regs[f], masks[f]);
    }
}

void hwEmitRenderTargets(GLContext* context, HwContext* hw) {
    HwDrawState& d = hw->draw;
    CIL2Server_v7q* server = serverOf(hw);
    const uint8_t changed = hw->dirty.outputDirty[8];
    constexpr uint32_t kTargetWords = 14;
    for (uint32_t i = 0; i < kHwColorTargets; ++i) {
        if (!(changed >> i & 1)) continue;
        const uint32_t bit = 1u << i;
        RM_VIEW_V7Q* view = targetView(hw, i);
        RM_RESOURCE_V7Q* resource = view ? view->pResource : nullptr;
        if (!resource) {
            if (!hwCmdRoom(hw, kHwMaskedWords)) return;
            hwPutMasked(hw, hwreg::Rt_Misc.at(i), 0, kRtEnable);
            freeSlot(hw, kSlotColorTarget, i);
            rememberFastClearedTarget(hw, i, nullptr);
            d.targetFormats[i] = kUnboundFormat;
            d.boundTargets &= uint8_t(~bit);
            d.alphaOneTargets &= uint8_t(~bit);
            continue;
        }
        if (!hwCmdRoom(hw, kTargetWords + RM_FLUSH_EU_CACHE_DWORDS + RM_INVALIDATE_EU_CACHE_DWORDS)) return;
        switchUsage(hw, resource, kUsageColorTarget);
        // The view's words come as register writes of target 0's layout:
        // the headers are rewritten for this slot.
        const uint32_t* w = view->Descriptor;
        hwPut(hw, cmdRegWrite(hwreg::Rt_Addr.at(i)));
        uint32_t* address = hw->cmdCur;
        const MM_ALLOCATION_V7Q* allocation = resource->pAllocation;
        // A target on an imported image plane starts at the plane.
        const uint64_t base = hwResourceBaseOffset(resource);
        hwPut(hw, allocation ? uint32_t((allocation->desc.gpuAddress + base) >> 8) : w[2]);
        hwPut(hw, cmdRegWriteMasked(hwreg::Rt_Depth.at(i)));
        hwPut(hw, (w[4] & ~(0x3Fu << 16)) | (resource->HwCompressFormat & 0x3F) << 16);
        hwPut(hw, w[5]);
        hwPut(hw, cmdRegWrite(hwreg::Rt_Slice.at(i)));
        hwPut(hw, w[7]);
        // The view's format word holds the format the chip writes (a
        // colour buffer kept in a depth or typeless format is written in
        // the colour format of its size).
        uint32_t format = (w[9] & hwreg::Rt_Fmt_Format.placedMask()) >> hwreg::Rt_Fmt_Format.shift;
        const SlotBlend b = slotBlend(context, i);
        if (!context->state.enables.framebufferSrgb && b.equationAlpha != kGlMin && b.equationAlpha != kGlMax) {
            format = hwFormatWithoutSrgb(format);
        }
        hwPut(hw, cmdRegWrite(hwreg::Rt_Fmt.at(i)));
        hwPut(hw, (w[9] & ~hwreg::Rt_Fmt_Format.placedMask()) | hwreg::Rt_Fmt_Format.bits(format));
        hwPut(hw, cmdRegWrite(hwreg::Rt_Size.at(i)));
        hwPut(hw, w[11]);
        hwPut(hw, cmdRegWriteMasked(hwreg::Rt_Misc.at(i)));
        hwPut(hw, w[13]);
        hwPut(hw, w[14]);
        addAllocation(hw, allocation, kSlotColorTarget, i, address, base);
        rmFlushEUCache_v7q(server, &hw->cmdCur);
        rmInvalidateEUCache_v7q(server, &hw->cmdCur);
        rmSetEUCacheNeedFlush_v7q(server, resource, 0);
        rmSetEUCacheNeedInvalidate_v7q(server, resource, 0);
        rememberFastClearedTarget(hw, i, view);
        d.targetFormats[i] = format;
        d.boundTargets |= uint8_t(bit);
        d.alphaOneTargets &= uint8_t(~bit);
        const uint32_t cacheBit = 1u << (kHwOutputCacheFlagShift + i);
        d.outputFlags = resourceCacheFlag(resource) ? d.outputFlags | cacheBit : d.outputFlags & ~cacheBit;
        hw->dirty.outputDirty[6] |= kOut6TargetsChanged;
    }
    // Checkerboard and tile size for the bound set.
    STM_CHECKBOARD_V7Q arg{};
    uint32_t checkerboard = 0, tile = 0;
    for (uint32_t i = 0; i < kHwColorTargets && arg.RtCount < STM_CHECKBOARD_MAX_RT; ++i) {
        RM_VIEW_V7Q* view = targetView(hw, i);
        if (!view || !view->pResource) continue;
        arg.pRtResource[arg.RtCount] = view->pResource;
        arg.RtFormat[arg.RtCount] = Hw_Surf_Format(d.targetFormats[i]);
        ++arg.RtCount;
    }
    arg.pDepthStencilView = drawFb(hw) ? drawFb(hw)->depthView : nullptr;
    arg.pStencilView = drawFb(hw) ? drawFb(hw)->stencilView : nullptr;
    arg.pCheckBoardCode = &checkerboard;
    arg.pTileSizeCode = &tile;
    const bool tileChosen = stmSetCheckBoardAndTileSize(server, &arg) != 0;
    const bool clusters = server->sliceMask != 1;
    constexpr uint32_t kSyncDwords = 64;
    if (tileChosen) {
        if (!hwCmdRoom(hw, 2 * kHwMaskedWords + kSyncDwords)) return;
        hwPutMasked(hw, hwreg::Ff_Glb_Ctrl, hwreg::Ff_Glb_Ctrl_Tile_Size.bits(tile), kFfTileSize);
        hwPutMasked(hw, hwreg::Tasfe_Ctrl_Misc, hwreg::Tasfe_Ctrl_Misc_Tile_Size.bits(tile), kTasfeTileSize);
        if (clusters && tile != d.lastTileSize) {
            hwmMultiGPCSync(server, &hw->cmdCur);
            d.lastTileSize = tile;
        }
    }
    if (!hwCmdRoom(hw, kHwMaskedWords + kSyncDwords)) return;
    hwPutMasked(hw, hwreg::Rast_Ctrl, hwreg::Rast_Ctrl_Check_Board.bits(checkerboard), kCheckerboard);
    if (clusters && checkerboard != d.lastCheckerboard) {
        hwmMultiGPCSync(server, &hw->cmdCur);
        d.lastCheckerboard = checkerboard;
    }
    hw->dirty.outputDirty[6] |= kOut6Checkerboard;
}

void hwEmitMultisampleState(GLContext* context, HwContext* hw) {
    HwDrawState& d = hw->draw;
    const uint8_t* out = hw->dirty.outputDirty;
    const HwFramebuffer* fb = drawFb(hw);
    const EnableState& e = context->state.enables;
    const bool sampleBuffers = hwDrawFramebufferSampleBuffers(context, hw);
    const bool msaa = e.multisample && sampleBuffers;
    const uint32_t code = fb && fb->sampleCode <= 4 ? fb->sampleCode : 0;
    const uint32_t samples = samplesOfCode(code);
    d.outputFlags =
        sampleBuffers ? d.outputFlags | kHwOutputOneSampleBuffer : d.outputFlags & ~kHwOutputOneSampleBuffer;
    hw->dirty.outputDirty[6] |= kOut6TargetsChanged;
    // A target blended by the shader, or read back by it, is read and
    // written sample by sample.
    const bool euBlending = d.euBlendMask != 0 || d.fetchedTargets != 0;
    const bool sampleShading = e.sampleShading && float(samples) * context->state.multisample.minSampleShading > 1.0f;
    // The per-sample frequency follows the sample-shading enable and its
    // minimum as well as the framebuffer's sample count.
    if ((out[4] & 0x01) || (out[5] & 0x03)) {
        const HwShaderDescriptor* fs = d.fragmentShader ? d.fragmentShader->desc : nullptr;
        const bool perSample =
            msaa ? (sampleShading || (fs && fs->perSample) || euBlending) : (sampleBuffers && euBlending);
        if (!hwCmdRoom(hw, 3 * kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Tasfe_Ctrl, code << 27, kTasfeSampleCode);
        hwPutMasked(hw, kSampleCodeRegister, code << 6, kSampleCodeField);
        hwPutMasked(hw, hwreg::Resolution_Ctrl, (code * 9) | hwreg::Resolution_Ctrl_Ps_Sample_Freq_En.bits(perSample),
                    kResolutionFields);
    }
    if (out[4] & 0x41) {
        const bool a2c = hwAlphaToCoverageActive(context, hw, msaa);
        if (!hwCmdRoom(hw, 2 * kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Zs_Req_Ctrl, a2c ? kAlphaToCoverage : 0, kAlphaToCoverage);
        hwPutMasked(hw, hwreg::Ps_Out_Cfg, a2c ? kPsAlphaToCoverage : 0, kPsAlphaToCoverage);
        hw->dirty.outputDirty[6] |= kOut6FragmentInputs;
        d.outputFlags = a2c ? d.outputFlags | kHwOutputAlphaToCoverage : d.outputFlags & ~kHwOutputAlphaToCoverage;
    }
    if (out[4] & 0x81) {
        // Alpha-to-one replaces the alpha of every colour the fragment
        // writes, not only draw buffer 0's: each target but the integer
        // ones takes the alpha-one variant of its format, and its own format
        // again once the replacement ends.
        const bool one = alphaToOneActive(context, hw);
        for (uint32_t i = 0; i < kHwColorTargets; ++i) {
            const uint8_t bit = uint8_t(1u << i);
            const bool variant = one && (d.boundTargets & bit) && !integerTarget(hw, i);
            if (!variant && !(d.alphaOneTargets & bit)) continue;
            const uint32_t format = variant ? hwAlphaOneFormat(d.targetFormats[i]) : d.targetFormats[i];
            if (!hwCmdRoom(hw, kHwMaskedWords)) return;
            hwPutMasked(hw, hwreg::Rt_Fmt.at(i), hwreg::Rt_Fmt_Format.bits(format), hwreg::Rt_Fmt_Format.placedMask());
            d.alphaOneTargets = uint8_t(variant ? d.alphaOneTargets | bit : d.alphaOneTargets & ~bit);
        }
    }
    if (((out[4] | uint32_t(out[5]) << 8) & 0x337) != 0) {
        const uint32_t all = (samples >= 32 ? 0xFFFFFFFFu : (1u << samples) - 1);
        uint32_t mask = all;
        if (msaa && e.sampleCoverage) {
            const MultisampleState& ms = context->state.multisample;
            const uint32_t n =
                std::min<uint32_t>(uint32_t(std::max(0.0f, ms.coverageValue * float(samples) + 0.5f)), 31);
            mask = ms.coverageInvert ? all & ~((1u << n) - 1) : (1u << n) - 1;
        }
        if (e.sampleMask) mask &= context->state.sampleMaskWord;
        // Multisample rasterisation only while GL_MULTISAMPLE is on: off, a
        // multisample buffer is drawn as a single-sample one would be, each
        // fragment covering every sample of its pixel.
        const uint32_t value = ((e.multisample ? mask : 0xFFFF) & 0xFFFF) << 13 | (msaa ? kRastMsaa : 0);
        if (!hwCmdRoom(hw, 2 * kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Rast_Ctrl, value & kRastSampleFields, kRastSampleFields);
        hwPutMasked(hw, hwreg::Iu_Ctrl_Ex, code << 6, kSampleCodeField);
        d.outputFlags =
            sampleShading ? d.outputFlags | kHwOutputSampleShading : d.outputFlags & ~kHwOutputSampleShading;
        hw->dirty.outputDirty[6] |= kOut6FragmentInputs;
    }
    hw->dirty.outputDirty[6] |= kOut6Samples;
}

void hwEmitStencilSurface(GLContext*, HwContext* hw) {
    const HwFramebuffer* fb = drawFb(hw);
    RM_VIEW_V7Q* view = fb ? fb->stencilView : nullptr;
    rememberFastClearedDepth(hw);
    if (!view || !view->pResource) {
        if (!fb || !fb->packedDepthStencil) {
            freeSlot(hw, kSlotStencil, 0);
            // The unit tests against whatever surface its address names:
            // without one it would go on reading (and writing) the last
            // framebuffer's stencil, a surface that may be gone.
            if (hwCmdRoom(hw, kHwRegWords)) hwPutReg(hw, hwreg::Stencil_Address, 0);
        }
        return;
    }
    RM_RESOURCE_V7Q* resource = view->pResource;
    RM_RESOURCE_V7Q* stencil =
        resource->ppStencilResource && *resource->ppStencilResource ? *resource->ppStencilResource : resource;
    if (!hwCmdRoom(hw, RM_DSV_WORDS)) return;
    switchUsage(hw, stencil, kUsageStencil);
    uint32_t* words = hw->cmdCur;
    const uint32_t count = std::min<uint32_t>(view->Descriptor[1], RM_DSV_WORDS - 2);
    for (uint32_t k = 0; k < count; ++k) hwPut(hw, view->Descriptor[2 + k]);
    if (count > 14) addAllocation(hw, stencil->pAllocation, kSlotStencil, 0, words + 14);
}

void hwEmitDepthSurface(GLContext*, HwContext* hw) {
    const HwFramebuffer* fb = drawFb(hw);
    RM_VIEW_V7Q* view = fb ? fb->depthView : nullptr;
    rememberFastClearedDepth(hw);
    if (!view || !view->pResource) {
        freeSlot(hw, kSlotDepth, 0);
        return;
    }
    RM_RESOURCE_V7Q* resource = view->pResource;
    if (!hwCmdRoom(hw, RM_DSV_WORDS)) return;
    switchUsage(hw, resource, kUsageDepth);
    RM_RESOURCE_V7Q* stencil = fb->stencilView && !fb->packedDepthStencil ? fb->stencilView->pResource : nullptr;
    if (stencil) switchUsage(hw, stencil, kUsageStencil);
    // The view's words: a count, then the register writes.
    uint32_t* words = hw->cmdCur;
    const uint32_t count = std::min<uint32_t>(view->Descriptor[1], RM_DSV_WORDS - 2);
    for (uint32_t k = 0; k < count; ++k) hwPut(hw, view->Descriptor[2 + k]);
    if (count > 12) addAllocation(hw, resource->pAllocation, kSlotDepth, 0, words + 12);
    // The words name the stencil plane of a packed format too: its address
    // is patched here as well, or these words would leave the stencil
    // register holding an address no allocation stands behind.
    RM_RESOURCE_V7Q* companion =
        fb->packedDepthStencil && resource->ppStencilResource ? *resource->ppStencilResource : nullptr;
    RM_RESOURCE_V7Q* patched = stencil ? stencil : companion;
    if (patched && patched->pAllocation && count > 14)
        addAllocation(hw, patched->pAllocation, kSlotStencil, 0, words + 14);
}

void hwEmitDestinationRead(GLContext* context, HwContext* hw) {
    HwDrawState& d = hw->draw;
    const EnableState& e = context->state.enables;
    const uint32_t mode = d.primitiveMode;
    const bool lines = (mode >= 1 && mode <= 3) || mode == 10 || mode == 11;
    const bool asLines = context->state.polygon.frontMode == 0x1B01 || context->state.polygon.backMode == 0x1B01;
    const bool smoothLines =
        e.lineSmooth && (lines || asLines) && !(e.multisample && hwDrawFramebufferSampleBuffers(context, hw));
    const uint32_t count = hwColorDrawBufferCount(hw);
    for (uint32_t i = 0; i < count; ++i) {
        const RM_VIEW_V7Q* view = targetView(hw, i);
        bool reads = false;
        if (view) {
            const SlotBlend b = slotBlend(context, i);
            if ((b.enabled && !integerTarget(hw, i) && !replaceBlend(b)) || logicOpInEffect(context) || smoothLines)
                reads = true;
            else if (slotWriteMask(context, hw, i) == 0xF)
                reads = false;
            else
                reads = (view->ViewFlags & RM_VIEW_FLAG_MASKED_WRITE) != 0;
        }
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Rt_Misc.at(i), reads ? kRtDestinationRead : 0, kRtDestinationRead);
        const uint16_t bit = uint16_t(1u << (4 + i));
        d.destinationRead = reads ? d.destinationRead | bit : d.destinationRead & uint16_t(~bit);
    }
    hw->dirty.outputDirty[6] |= kOut6Samples;
}

void hwEmitDestinationAlloc(GLContext*, HwContext* hw) {
    HwDrawState& d = hw->draw;
    uint8_t mask = 0;
    if (d.fragmentOutputMask)
        for (uint32_t i = 0; i < kHwColorTargets; ++i)
            if (targetView(hw, i) && (d.writtenChannels >> i & 1)) mask |= uint8_t(1u << i);
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Zs_Req_Ctrl, mask ? kDestinationAlloc : 0, kDestinationAlloc);
    if (mask != d.destinationAlloc) {
        uint8_t& byte6 = d.zcullKey[6];
        byte6 = uint8_t(mask ? byte6 | kZcullDestinationAlloc : byte6 & ~kZcullDestinationAlloc);
        hw->dirty.outputDirty[6] |= kOut6TargetsChanged;
    }
    d.destinationAlloc = mask;
}

void hwEmitDither(GLContext* context, HwContext* hw) {
    const uint8_t changed = hw->dirty.outputDirty[8];
    for (uint32_t i = 0; i < kHwColorTargets; ++i) {
        if (!(changed >> i & 1) || !targetView(hw, i)) continue;
        const bool dither = context->state.enables.dither && !floatTarget(hw, i);
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Rt_Misc.at(i), dither ? kRtDither : 0, kRtDither);
    }
}

namespace {

// The interpolation-unit modes of the bound pixel stage's inputs: the modes
// its input layout gives, constant colours under the flat shade model. GL
// draws keep the modes of flat and linear inputs as the layout has them.
// Only the fixed colours take the shade model: the driver makes them
// constant itself, input by input, rather than have the chip layer make
// every interpolated input constant, which GL gives user varyings no
// reason for.
void emitInterpolationModes(HwContext* hw) {
    const HwShader* fs = hw->draw.fragmentShader;
    STM_SHADER_INSTANCE_V7Q* s = fs ? fs->instance : nullptr;
    if (!s || !hwCmdRoom(hw, kInterpolationModeWords)) return;
    STM_PS_SHADER_INFO_V7Q info{};
    info.inputCount = std::min<uint32_t>(s->psInputCount, STM_PS_MAX_INPUTS);
    std::memcpy(info.interpMode, s->psInputMode, info.inputCount);
    info.inputDecl = s->desc.inputTable;
    if (hw->draw.fragmentShaderKey & kHwFragmentKeyFlat)
        for (uint32_t i = 0; i < info.inputCount && i < 64; ++i)
            if ((s->psShadeModelInputs >> i & 1) &&
                (info.interpMode[i] == kModeInterpolated || info.interpMode[i] == kModeCentroid))
                info.interpMode[i] = kModeFlatColour;
    static const uint32_t kLinkedDraw = 1;
    STM_OM_STATE_V7Q om{};
    om.pLinkedDraw = &kLinkedDraw;
    const STM_PSHADER_V7Q pixelShader{s, &info};
    stmUpdateIuIntpMode_v7q(serverOf(hw), &pixelShader, &om, &hw->cmdCur);
}

}  // namespace

void hwEmitRenderTargetState(GLContext* context, HwContext* hw) {
    // Another fragment instance reads the colours of the targets it blends
    // from registers of its own.
    if (hw->draw.euBlendMask && hwShaderBlendQuad(hw) != hw->draw.shaderBlendQuad)
        hw->dirty.outputDirty[0] |= kOut0EuBlend;
    // So does one that reads back the targets' colours: its delivery words,
    // the blend equations (byte 0 bit 1) that the fixed blender's skip of
    // such a target changes, and the multisample group (byte 5 bit 0),
    // which runs a reading shader per sample.
    uint8_t fetchQuads[8];
    const uint8_t fetched = hwFetchedTargets(hw, fetchQuads);
    if (fetched != hw->draw.fetchedTargets ||
        (fetched && std::memcmp(fetchQuads, hw->draw.fetchedQuads, sizeof fetchQuads) != 0)) {
        hw->dirty.outputDirty[0] |= kOut0EuBlend | 0x02;
        hw->dirty.outputDirty[5] |= 0x01;
    }
    // Alpha-to-one replaces the fragment's alpha in every target's blending:
    // the factors are written again where it comes or goes.
    const bool alphaOne = alphaToOneActive(context, hw);
    if (alphaOne != bool(hw->draw.alphaOneBlend)) {
        hw->draw.alphaOneBlend = alphaOne;
        hw->dirty.outputDirty[0] |= 0x01;
    }
    const uint8_t* out = hw->dirty.outputDirty;
    const bool any = out[0] | out[1] | out[2] | out[3] | out[4] | out[5] | out[8] | out[9] | out[10] | out[11];
    if (any) {
        if (out[2] & 0x01) hwEmitColorWriteMasks(context, hw);
        if (out[0] & 0x0F) hwEmitBlendState(context, hw);
        if (out[0] & 0xC0) hwEmitLogicOp(context, hw);
        if (out[2] & 0x02) hwEmitDepthFunc(context, hw);
        // A depth buffer that comes or goes changes the test the key holds.
        if (out[2] & 0x1E) updateDepthZcullKey(context, hw);
        if ((out[2] & 0xE0) || (out[3] & 0x0F)) {
            hwUpdateStencilZcullKey(context, hw);
            hwEmitStencilState(context, hw);
        }
        if (out[11] & 0x03) writeFramebufferSize(hw, out[11]);
        const uint8_t boundBefore = hw->draw.boundTargets;
        if (out[8]) hwEmitRenderTargets(context, hw);
        // A target that joined the bound set just now missed the write masks
        // written first: without them it would take no colour.
        if (hw->draw.boundTargets & ~boundBefore) hwEmitColorWriteMasks(context, hw);
        if (out[4] | out[5]) hwEmitMultisampleState(context, hw);
        if (out[3] & 0x40) hwEmitStencilSurface(context, hw);
        if (out[2] & 0x10) hwEmitDepthSurface(context, hw);
        if (out[3] & 0x80) hwEmitDepthBoundsState(context, hw);
        if (out[9]) hwEmitDestinationRead(context, hw);
        if (out[10]) hwEmitDestinationAlloc(context, hw);
        if (out[8]) writeIuCacheBit(hw);
    }
    endFastClearedContent(hw);
    if (hw->draw.fragmentShader && (out[1] & 0x02)) emitInterpolationModes(hw);
    if ((out[6] | out[7]) && (out[6] & 0x10)) refreshDepthFormatClass(hw);
    if (out[1] & 0x01) hwEmitDither(context, hw);
}
