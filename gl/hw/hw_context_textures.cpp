// The polygon-stipple texture of a hardware context and the context's list
// of texture records.
#include "gl/hw/hw_context_textures.h"

#include <cstdlib>
#include <cstring>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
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

// A one-level resource over CPU memory holding an image of the texture's
// size and format, tightly packed; null when it cannot be made.
HwResourceBlock* makeStaging(HwPart* part, const RM_RESOURCE_V7Q* like, const uint8_t* texels) {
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

bool copyImage(HwPart* part, RM_RESOURCE_V7Q* src, RM_RESOURCE_V7Q* dst) {
    RMARG_BLT_V7Q arg{};
    arg.pSrc = src;
    arg.pDst = dst;
    arg.subresourceCount = 1;
    arg.srcBox = CIL2_BOX{0, 0, int32_t(src->Width), int32_t(src->Height), 0, 1};
    arg.dstBox = arg.srcBox;
    return rmBlt_v7q(&part->server, &arg, nullptr) == CORE_OK;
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
    destroyStipple(hw, hw->textures);
    free(hw->textures);
    hw->textures = nullptr;
}

void hwUpdatePolygonStippleTexture(GLContext* context, HwContext* hw) {
    HwContextTextures* t = hw ? hw->textures : nullptr;
    if (!context || !t) return;
    uint32_t pattern[32];
    memcpy(pattern, context->state.polygonStipple.pattern, sizeof pattern);
    uint8_t texels[kStippleSize * kStippleSize];
    if (!hwConvertStipplePattern(pattern, t->lastPattern, texels, &t->allOnes) || !t->stippleBlock) return;
    RM_RESOURCE_V7Q* texture = t->stippleBlock->resource;
    HwResourceBlock* staging = makeStaging(&hw->part, texture, texels);
    if (!staging) return;
    copyImage(&hw->part, staging->resource, texture);
    // The staging copy goes whether or not the copy was accepted.
    hwDestroyResourceBlock(&hw->part, staging);
}
