// The polygon-stipple texture of a hardware context and the context's list
// of texture records.
#include "gl/hw/hw_context_textures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/cm.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"

namespace {

constexpr uint32_t kStippleSize = 32;
constexpr Hw_Surf_Format kStippleFormat = HSF_L8_UNORM;  // one byte per texel
constexpr uint32_t kGlNever = 0x0200, kGlLess = 0x0201;
constexpr uint32_t kGlNearest = 0x2600, kGlRepeat = 0x2901;

void fillTexture(RM_RESOURCE_V7Q* r, uint32_t pool, uint32_t width, uint32_t height, Hw_Surf_Format format,
                 uint64_t usage) {
    r->Pool = pool;
    r->Dimension = RESOURCE_DIMENSION_2D;
    r->Width = width;
    r->Height = height;
    r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Usage = usage;
    r->Format = format;
}

}  // namespace

HwResourceBlock* hwMakeTexelStaging(HwPart* part, const RM_RESOURCE_V7Q* like, const uint8_t* texels) {
    RMARG_CALC_V7Q calc{0, RM_USAGE_SHADER_RESOURCE, 0, 1, 1, RESOURCE_DIMENSION_2D, uint32_t(like->Format), 0};
    HwResourceBlock* block = hwAllocResourceBlock(part, &calc);
    if (!block) return nullptr;
    RM_RESOURCE_V7Q* r = block->resource;
    fillTexture(r, RM_POOL_SYSTEM, like->Width, like->Height, like->Format, RM_USAGE_SHADER_RESOURCE);
    RM_PREALLOC_PACKED_INFO_V7Q info{};
    info.Width = like->Width;
    info.Height = like->Height;
    info.Depth = 1;
    info.CpuAddress = reinterpret_cast<uintptr_t>(texels);
    info.RowPitch = like->Width;
    info.SlicePitch = like->Width * like->Height;
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    create.pPackedInfo = &info;
    if (rmCreateResource_v7q(&part->server, &create) != CORE_OK) {
        hwDestroyResourceBlock(part, block);
        return nullptr;
    }
    return block;
}

bool hwCopyWholeImage(HwPart* part, RM_RESOURCE_V7Q* src, RM_RESOURCE_V7Q* dst, uint32_t level) {
    RMARG_BLT_V7Q arg{};
    arg.pSrc = src;
    arg.pDst = dst;
    arg.dstSubresource = level;
    arg.subresourceCount = 1;
    arg.srcBox = CIL2_BOX{0, 0, int32_t(src->Width), int32_t(src->Height), 0, 1};
    arg.dstBox = CIL2_BOX{0, 0, int32_t(src->Width >> level), int32_t(src->Height >> level), 0, 1};
    return rmBlt_v7q(&part->server, &arg, nullptr) == CORE_OK;
}

namespace {

constexpr uint32_t kPointSize = 64;
constexpr uint32_t kPointLevels = 7;  // 64 x 64 down to 1 x 1
constexpr Hw_Surf_Format kPointFormat = HSF_R8_UNORM;
static_assert(kPointFormat == 178, "the point mask is the chip's 8-bit single-channel format");

// A disc of radius 31.5 about the centre: texels whose centre lies strictly
// inside it are set, so the corners and the outermost rows and columns stay
// clear.
void roundPointMask(uint8_t texels[kPointSize * kPointSize]) {
    constexpr float kCentre = kPointSize / 2.0f;
    constexpr float kRadiusSquared = 992.25f;
    for (uint32_t y = 0; y < kPointSize; ++y) {
        for (uint32_t x = 0; x < kPointSize; ++x) {
            const float dx = float(x) + 0.5f - kCentre, dy = float(y) + 0.5f - kCentre;
            texels[y * kPointSize + x] = std::fma(dx, dx, dy * dy) < kRadiusSquared ? 0xFF : 0x00;
        }
    }
}

void stippleSamplerWords(uint32_t words[kHwSamplerWords]) {
    HwSamplerParams p{};
    p.compareFunc = kGlNever;
    p.wrapS = p.wrapT = p.wrapR = kGlRepeat;
    p.minFilter = p.magFilter = kGlNearest;
    memset(words, 0, kHwSamplerWords * sizeof *words);
    hwSetSamplerWords(words, p);
}

void destroyStipple(HwContext* hw, HwContextTextures* t) {
    hwFreeView(t->stippleView);
    t->stippleView = nullptr;
    hwDestroyResourceBlock(&hw->part, t->stippleBlock);
    t->stippleBlock = nullptr;
}

bool createStipple(HwContext* hw, HwContextTextures* t) {
    RMARG_CALC_V7Q calc{0, RM_USAGE_SHADER_RESOURCE, 0, 1, 1, RESOURCE_DIMENSION_2D, kStippleFormat, 0};
    HwResourceBlock* block = hwAllocResourceBlock(&hw->part, &calc);
    if (!block) return false;
    fillTexture(block->resource, RM_POOL_INTERNAL, kStippleSize, kStippleSize, kStippleFormat,
                RM_USAGE_SHADER_RESOURCE);
    if (!hwCreateBlockResource(&hw->part, block)) return false;
    // The sampler reads level 0 and only it: the view covers that level.
    RM_VIEW_V7Q* view = hwCreateResourceViewFor(&hw->part, block, kStippleFormat, RESOURCE_DIMENSION_2D, 0, 1, 0, 1);
    if (!view) {
        hwDestroyResourceBlock(&hw->part, block);
        return false;
    }
    t->stippleBlock = block;
    t->stippleView = view;
    stippleSamplerWords(t->stippleSampler);
    return true;
}

}  // namespace

int hwCreatePointTexture(GLDeviceHw* device) {
    if (!device) return 0;
    if (device->pointTexture) return 1;
    HwPart* part = &device->part;
    RMARG_CALC_V7Q calc{0, RM_USAGE_SHADER_RESOURCE, 0, kPointLevels, 1, RESOURCE_DIMENSION_2D, kPointFormat, 1};
    HwResourceBlock* block = hwAllocResourceBlock(part, &calc);
    if (!block) return 0;
    RM_RESOURCE_V7Q* r = block->resource;
    fillTexture(r, RM_POOL_INTERNAL, kPointSize, kPointSize, kPointFormat, RM_USAGE_SHADER_RESOURCE);
    r->MipLevels = r->SubResourceCount = kPointLevels;
    if (!hwCreateBlockResource(part, block)) return 0;
    RM_VIEW_V7Q* view =
        hwCreateResourceViewFor(part, block, kPointFormat, RESOURCE_DIMENSION_2D, 0, 1, 0, kPointLevels);
    if (!view) {
        hwDestroyResourceBlock(part, block);
        return 0;
    }
    device->pointTexture = r;
    device->pointView = view;
    device->pointTextureFilled = 0;
    hwRoundPointSamplerWords(device->pointSampler);
    return 1;
}

void hwDestroyPointTexture(GLDeviceHw* device) {
    if (!device || !device->pointTexture) return;
    hwFreeView(device->pointView);
    device->pointView = nullptr;
    hwDestroyResourceBlock(&device->part, hwResourceBlockOf(static_cast<RM_RESOURCE_V7Q*>(device->pointTexture)));
    device->pointTexture = nullptr;
    device->pointTextureFilled = 0;
}

int hwFillRoundPointTexture(GLContext*, HwContext* hw) {
    GLDeviceHw* device = hw && hw->part.device ? hw->part.device->hw : nullptr;
    if (!device || !device->pointTexture) return 0;
    if (device->pointTextureFilled) return 1;
    auto* texture = static_cast<RM_RESOURCE_V7Q*>(device->pointTexture);
    uint8_t texels[kPointSize * kPointSize];
    roundPointMask(texels);
    HwResourceBlock* staging = hwMakeTexelStaging(&hw->part, texture, texels);
    if (!staging) return 0;
    // Every level gets the full-size mask scaled down by the copy. A failed
    // copy leaves the flag clear, so a later make-current tries again; the
    // staging copy goes on that path too.
    bool copied = true;
    for (uint32_t level = 0; level < kPointLevels && copied; ++level)
        copied = hwCopyWholeImage(&hw->part, staging->resource, texture, level);
    // Every context of the device samples the mask, most of them from
    // command streams of their own: the copies go to the chip now, before
    // another context can draw with it, and the staging copy they read is
    // then free to go at once, on the failed path too.
    const bool submitted = hw->part.service && !coreFailed(cmFlush(hw->part.service, 0));
    hwDestroyResourceBlock(&hw->part, staging);
    if (!copied || !submitted) return 0;
    device->pointTextureFilled = 1;
    return 1;
}

int hwCreateContextTextures(GLContext*, HwContext* hw) {
    if (!hw) return 0;
    if (!hw->textures) hw->textures = static_cast<HwContextTextures*>(calloc(1, sizeof(HwContextTextures)));
    HwContextTextures* t = hw->textures;
    if (!t) return 0;
    if (!t->stippleBlock && !createStipple(hw, t)) return 0;
    t->depthFunction = kGlLess;
    return 1;
}

void hwDestroyTextureList(HwContext* hw) {
    HwContextTextures* t = hw ? hw->textures : nullptr;
    if (!t) return;
    while (HwContextTextureNode* node = t->list) {
        t->list = node->next;
        hwDestroyResourceBlock(&hw->part, node->block);
        free(node->cpuCopy);
        free(node->extra);
        free(node);
    }
}

void hwDestroyContextTextures(HwContext* hw) {
    if (!hw || !hw->textures) return;
    hwDestroyTextureList(hw);
    hwBitmapCacheDestroy(hw);
    destroyStipple(hw, hw->textures);
    free(hw->textures);
    hw->textures = nullptr;
}

void hwBindPolygonStipple(GLContext* context, HwContext* hw) {
    HwContextTextures* t = hw ? hw->textures : nullptr;
    // A bitmap's pattern holds the unit while it is drawn.
    if (!t || hw->shaderStages.bitmapMode) return;
    HwTextureUnits& units = hw->textureUnits;
    const bool on = hw->draw.stippleActive && t->stippleView;
    units.views[kHwBitmapUnit] = on ? t->stippleView : nullptr;
    if (on) {
        HwSamplerSlot sampler{};
        memcpy(sampler.words, t->stippleSampler, sizeof sampler.words);
        units.samplers[kHwBitmapUnit] = sampler;
    }
    constexpr uint64_t kUnitBit = 1ull << (kHwBitmapUnit % 64);
    hw->dirty.resourceMasks[kHwBitmapUnit / 64] |= kUnitBit;
    hw->dirty.resourceMasks[2 + kHwBitmapUnit / 64] |= kUnitBit;
    hwBuildStageSlotList(context, hw, kHwStageFragment);
}

void hwUpdatePolygonStippleTexture(GLContext* context, HwContext* hw) {
    HwContextTextures* t = hw ? hw->textures : nullptr;
    if (!context || !t) return;
    uint32_t pattern[32];
    memcpy(pattern, context->state.polygonStipple.pattern, sizeof pattern);
    uint8_t texels[kStippleSize * kStippleSize];
    if (!hwConvertStipplePattern(pattern, t->lastPattern, texels, &t->allOnes) || !t->stippleBlock) return;
    RM_RESOURCE_V7Q* texture = t->stippleBlock->resource;
    HwResourceBlock* staging = hwMakeTexelStaging(&hw->part, texture, texels);
    if (!staging) return;
    hwCopyWholeImage(&hw->part, staging->resource, texture);
    // The staging copy goes whether or not the copy was accepted.
    hwDestroyResourceBlock(&hw->part, staging);
}
