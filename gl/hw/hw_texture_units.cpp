// Texture units on the chip: views, sampler words, border colours and the
// per-stage slots with their read counts.
#include "gl/hw/hw_texture_units.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/chip/border_color.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/cpum_fixed_point.h"
#include "core/services/mm.h"
#include "core/services/utl_instance_cache.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/sampler_object.h"
#include "gl/objects/texture_object.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/context/room_hooks.h"

struct HwBorderColourInstance {
    MM_ALLOCATION_V7Q allocation;  // first: the cache's owner frees it with the context
    HwBorderColourKey key;
};
static_assert(sizeof(HwBorderColourInstance) <= 288, "fits an instance of the allocation cache");

namespace {

// Unit dirty bits, by number.
constexpr uint64_t bit(uint32_t n) { return 1ull << n; }
constexpr uint64_t kRebindBits = 0x6020000000002ull;        // 1, 41, 49, 50
constexpr uint64_t kExpansionBits = 0x1008000000000006ull;  // 1, 2, 51, 60
constexpr uint64_t kSwizzleBits = 0xF80000000000004ull;     // 2, 55-59
constexpr uint64_t kAllSwizzleChannels = bit(59);           // every channel's selection changed
constexpr uint64_t kSamplerBits = 0x7FFFFFF000000001ull;    // 0, 36-62
// The unit's environment LOD bias (glTexEnv GL_TEXTURE_FILTER_CONTROL),
// which the sampler words add to the texture's.
constexpr uint64_t kEnvLodBiasBit = bit(14);
constexpr uint64_t kWrapBits = bit(38) | bit(39) | bit(40);

// Whether the current GLSL program reads the unit from a stage and was
// written for language version 1.30 or later.
bool readByGlsl130(const GLContext* context, uint32_t unit) {
    const ProgramObject* p = currentProgram(context);
    if (!p || p->glslVersion < 130 || unit >= 128) return false;
    for (uint32_t stage = 0; stage < uint32_t(kLinkStageCount); ++stage)
        if (p->unitStageMask[stage][unit / 64] >> (unit % 64) & 1) return true;
    return false;
}
constexpr uint64_t kBorderBits = 0x9C000000002ull;  // 1, 38, 39, 40, 43

// Stage-entry bits a unit change sets.
constexpr uint8_t kStageResourcesFlag = 0x08;
constexpr uint32_t kStageTextureConstants = 1u << 19;

// Allocation kind and flags of a border-colour descriptor.
constexpr uint32_t kBorderColourUsage = 11;
constexpr uint8_t kBorderColourFlags = 0x81;

// Swizzle codes of the view's word 5.
constexpr uint32_t kSwizzleOne = 5;
constexpr uint32_t kSwizzleMask = 0xFFF;

// Formats the swizzle and the expansions name.
constexpr bool oneOf(uint32_t f, std::initializer_list<uint32_t> list) {
    for (uint32_t x : list)
        if (x == f) return true;
    return false;
}

// The integer alpha, luminance, intensity and luminance-alpha images, kept
// in the red (and green) channels of integer formats.
constexpr bool isIntegerAlpha(uint32_t f) { return oneOf(f, {45, 46, 48, 49, 51, 52}); }
constexpr bool isIntegerLuminance(uint32_t f) { return oneOf(f, {55, 56, 58, 59, 61, 62}); }
constexpr bool isIntegerIntensity(uint32_t f) { return oneOf(f, {66, 67, 70, 71, 73, 74}); }
constexpr bool isIntegerLuminanceAlpha(uint32_t f) { return oneOf(f, {96, 97, 99, 100, 102, 103}); }

HwContext* hwOf(const GLContext* context) { return context ? context->hooks.HwContext : nullptr; }

TextureContextState* unitsOf(const GLContext* context) { return context->modules.textures; }

TextureObject* boundOf(const GLContext* context, uint32_t unit) {
    const TextureContextState* s = unitsOf(context);
    if (!s || !s->bindings || unit >= s->unitCount) return nullptr;
    return static_cast<TextureObject*>(s->bindings[unit].slots[kUnitSampledSlot]);
}

const SamplerObject* samplerOf(const GLContext* context, uint32_t unit) {
    const TextureContextState* s = unitsOf(context);
    if (!s || !s->bindings || unit >= s->unitCount) return nullptr;
    return static_cast<const SamplerObject*>(s->bindings[unit].slots[kUnitSamplerSlot]);
}

// The parameters a unit samples with: the bound sampler object's, else the
// texture's own.
const SamplerState& paramsOf(const GLContext* context, uint32_t unit, const TextureObject* texture) {
    const SamplerObject* sampler = samplerOf(context, unit);
    return sampler ? sampler->sampler : texture->params.sampler;
}

// The FormatIndex of a texture's image, kFormatNone without one.
const TextureImage* imageOf(const TextureObject* t, uint32_t face, uint32_t level) {
    return textureImage(t, face, level);
}
uint32_t formatOf(const TextureObject* t, uint32_t face, uint32_t level) {
    const TextureImage* image = imageOf(t, face, level);
    return image ? image->formatIndex : kFormatNone;
}
uint32_t baseFace(const TextureObject* t) { return t->isView ? uint32_t(t->params.viewMinLayer) : 0; }
uint32_t baseLevelOf(const TextureObject* t) { return t->params.baseLevel > 0 ? uint32_t(t->params.baseLevel) : 0; }
uint32_t baseFormat(const TextureObject* t) { return formatOf(t, baseFace(t), baseLevelOf(t)); }

bool hasDepth(uint32_t format) { return format < kFormatIndexCount && formatDesc(format).depth.bits != 0; }
bool hasStencil(uint32_t format) { return format < kFormatIndexCount && formatDesc(format).stencil.bits != 0; }

void markStages(HwContext* hw, uint32_t kind, bool constants, bool allGraphics) {
    auto mark = [&](uint32_t s) {
        hw->dirty.stageDirty[s].flags |= kStageResourcesFlag;
        if (constants) hw->dirty.stageDirty[s].constantMask |= kStageTextureConstants;
    };
    if (kind == 1) {
        mark(kHwDirtyCompute);
        return;
    }
    mark(kHwDirtyVertex);
    mark(kHwDirtyFragment);
    if (allGraphics) {
        mark(kHwDirtyGeometry);
        mark(kHwDirtyTessControl);
        mark(kHwDirtyTessEval);
    }
}

void setUnitBit(uint64_t* words, uint32_t unit) { words[unit / 64] |= 1ull << (unit % 64); }

// Resources and uploads of a texture about to be sampled, under the
// device's texture lock. The unit samples it only when it is complete with
// the unit's sampling state, which may be a sampler object's rather than
// the texture's own: its levels are uploaded whatever its own filters say.
void prepareStorage(GLContext* context, TextureObject* t) {
    // The storage is checked against the format it is kept in, which for
    // three-channel and other padded formats is not the image's own:
    // taking the image's would make the storage anew, and lose what was
    // drawn into it, at every bind.
    const TextureImage* base = imageOf(t, baseFace(t), baseLevelOf(t));
    const uint32_t format = base ? base->storageFormatIndex : kFormatNone;
    const int32_t top = hwTextureStorageTop(t);
    CountedMutex* lock = gRoomHooks.pointTextureMutex();
    pthread_mutex_lock(&lock->mutex);
    if (hwTextureCheckStorage(context, t, format, top > 0 ? uint32_t(top) : 0)) hwTextureCreateResource(context, t);
    if (hwTextureHasPendingLevels(context, t)) {
        if (t->targetIndex == kTexture3D)
            hwTextureUploadLevels3D(context, t);
        else
            hwTextureUploadLevels(context, t);
    }
    pthread_mutex_unlock(&lock->mutex);
}

uint32_t swizzleCode(uint32_t e, bool alphaAsOne) {
    switch (e) {
    case GL_RED: return 0;
    case GL_GREEN: return 1;
    case GL_BLUE: return 2;
    case GL_ALPHA: return alphaAsOne ? kSwizzleOne : 3;
    case GL_ZERO: return 4;
    case GL_ONE: return 5;
    default: return 0;
    }
}

// Whether any channel of the eight has one of the types (the second list
// only for red, alpha, luminance, intensity, depth and stencil).
bool anyType(const FormatDesc& d, bool withStencil, uint32_t anyChannel, uint32_t a, uint32_t b) {
    const FormatChannel* all[] = {&d.red,       &d.green,     &d.blue,  &d.alpha,
                                  &d.luminance, &d.intensity, &d.depth, &d.stencil};
    const FormatChannel* some[] = {&d.red, &d.alpha, &d.luminance, &d.intensity, &d.depth, &d.stencil};
    for (const FormatChannel* c : all) {
        if (c == &d.stencil && !withStencil) continue;
        if (c->type == anyChannel) return true;
    }
    for (const FormatChannel* c : some) {
        if (c == &d.stencil && !withStencil) continue;
        if (c->type == a || c->type == b) return true;
    }
    return false;
}

HwBorderColourKey borderKeyOf(const uint32_t colour[4], uint32_t format) {
    HwBorderColourKey key{};
    key.formatClass = hwBorderColourClass(format);
    float out[4];
    if (format < kFormatIndexCount) {
        const FormatDesc& d = formatDesc(format);
        const bool stencil = d.depth.bits == 0;
        static constexpr int kRgba[4] = {0, 1, 2, 3}, kRaba[4] = {0, 3, 2, 3}, kAgba[4] = {3, 1, 2, 3};
        // Luminance-alpha images kept as red-green take the border's alpha
        // in green, alpha images kept in red take it in red (the rows the
        // sampling expansion reads back as alpha).
        const int* order = oneOf(format, {101, 104, 397, 398}) || isIntegerLuminanceAlpha(format) ? kRaba
                           : oneOf(format, {47, 50, 53, 412, 413})                                ? kAgba
                                                                                                  : kRgba;
        if (anyType(d, stencil, GL_INT, GL_BYTE, GL_SHORT)) {
            for (int i = 0; i < 4; ++i) out[i] = float(int32_t(colour[order[i]]));
        } else if (anyType(d, stencil, GL_UNSIGNED_INT, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT)) {
            for (int i = 0; i < 4; ++i) out[i] = float(colour[order[i]]);
        } else {
            for (int i = 0; i < 4; ++i) memcpy(&out[i], &colour[order[i]], sizeof(float));
        }
    } else {
        for (int i = 0; i < 4; ++i) memcpy(&out[i], &colour[i], sizeof(float));
    }
    memcpy(key.colour, out, sizeof out);
    return key;
}

// Frees every instance but the first: their descriptors and entries.
void emptyBorderCache(HwContext* hw) {
    UTL_INSTANCE_CACHE* cache = hw->allocationCache;
    for (uint32_t i = 1; i < cache->capacity; ++i) {
        auto* instance = static_cast<HwBorderColourInstance*>(utlGetInstance(cache, i));
        if (!instance || (cache->entries[i].link & UTL_INSTANCE_FREE_BIT)) continue;
        if (instance->allocation.hAllocation) mmFree_v7q(&hw->part.server, &instance->allocation);
        utlDeleteInstance(cache, i, 0);
    }
}

// The instance of a key, made when missing; null when it cannot be made.
HwBorderColourInstance* borderInstance(HwContext* hw, const HwBorderColourKey& key) {
    UTL_INSTANCE_CACHE* cache = hw->allocationCache;
    if (!cache) return nullptr;
    uint32_t index = 0;
    uint32_t result = utlLookupInstance(cache, &key, &index);
    if (result == UTL_INSTANCE_FULL) {
        utlReleaseInstance(cache, 0);
        emptyBorderCache(hw);
        result = utlLookupInstance(cache, &key, &index);
    }
    HwBorderColourInstance* instance = nullptr;
    if (result == UTL_INSTANCE_FOUND || result == UTL_INSTANCE_NEW)
        instance = static_cast<HwBorderColourInstance*>(utlGetInstance(cache, index));
    if (instance && result == UTL_INSTANCE_NEW) {
        instance->key = key;
        STM_BORDERCOLOR_STATEKEY_V7Q colour{};
        memcpy(colour.Color, key.colour, sizeof colour.Color);
        STM_BORDERCOLOR_DESC_V7Q desc{};
        stmGenerateBCSharp_v7q(&desc, &colour);
        MMARG_ALLOC_V7Q arg{};
        arg.size = kHwBorderColourBytes;
        arg.flagsA = kBorderColourFlags;
        arg.usage = kBorderColourUsage;
        arg.allocation = &instance->allocation;
        arg.range = MM_RANGE_NONE;
        bool filled = false;
        if (mmAlloc_v7q(&hw->part.server, &arg) == CORE_OK && instance->allocation.hAllocation) {
            MMARG_LOCK lock{};
            lock.allocation = instance->allocation.hAllocation;
            if (mmLock_v7q(&hw->part.server, &lock) == CORE_OK && lock.cpuAddress) {
                auto* bytes = reinterpret_cast<uint8_t*>(uintptr_t(lock.cpuAddress));
                memset(bytes, 0, kHwBorderColourBytes);
                memcpy(bytes, &desc, sizeof desc);
                __SvcAllocation* handle = instance->allocation.hAllocation;
                MMARG_UNLOCK unlock{1, &handle};
                mmUnlock_v7q(&hw->part.server, &unlock);
                filled = true;
            }
        }
        if (!filled) {
            // An instance without its descriptor would be found again and
            // sampled as garbage: it goes.
            if (instance->allocation.hAllocation) mmFree_v7q(&hw->part.server, &instance->allocation);
            utlReleaseInstance(cache, 0);
            utlDeleteInstance(cache, index, 1);
            return nullptr;
        }
    }
    utlReleaseInstance(cache, 0);
    return instance;
}

// The unit's border colour, the last step of the sampler words.
void buildBorderColour(HwContext* hw, uint64_t d, const TextureObject* t, const SamplerState& p, HwSamplerSlot* slot) {
    if ((d & kBorderBits) && !slot->borderColour) {
        slot->hasBorderColour = 0;
        return;
    }
    if ((!(d & kBorderBits) && !(d & kHwUnitDefinition)) || !slot->borderColour) return;
    const HwBorderColourKey key = borderKeyOf(p.borderColor, baseFormat(t));
    slot->hasBorderColour = borderInstance(hw, key) ? 1 : 0;
    slot->borderKey = key;
}

}  // namespace

uint32_t hwEncodeSamplerLod(float lod) {
    if (!(lod > 0.0f)) return 0;
    const float whole = std::floor(lod);
    const float fraction = lod - whole;
    const uint32_t integer = lod >= 16.0f ? 0xF00u : uint32_t(whole) * 256u;
    const uint32_t frac = fraction >= 255.0f / 256.0f ? 256u : uint32_t(std::lround(fraction * 256.0f));
    return integer | frac;
}

uint32_t hwBorderColourClass(uint32_t f) {
    if (f <= 44) return 3;
    switch (f) {
    case 45:
    case 48:
    case 51:
    case 96:
    case 99:
    case 102: return 2;
    case 46:
    case 49:
    case 52:
    case 97:
    case 100:
    case 103: return 1;
    case 47:
    case 98: return 5;
    case 50:
    case 101: return 10;
    case 53:
    case 104: return 11;
    case 146:
    case 148:
    case 149:
    case 154:
    case 155:
    case 158:
    case 292:
    case 293: return 0;
    case 416: return 6;
    default: return 3;
    }
}

bool isClampWrapMode(uint32_t mode) { return mode == GL_CLAMP || mode == GL_CLAMP_TO_BORDER; }

void hwTextureUnitRebindNoop(GLContext*, uint32_t) {}

bool hwIsSeamlessCube(GLContext* context, TextureObject* texture, const SamplerState*) {
    // Samplers carry no per-texture seamless switch here; the context's
    // switch decides.
    const bool cube = texture->targetIndex == kTextureCubeMap || texture->targetIndex == kTextureCubeMapArray;
    return cube && context->state.enables.textureCubeMapSeamless;
}

void hwSelectDepthStencilView(TextureObject* texture, RM_VIEW_V7Q** unitView) {
    const HwTexture* hw = hwTextureOf(texture);
    if (!hw || !hw->shaderView) return;
    const uint32_t f = formatOf(texture, 0, texture->params.baseLevel > 0 ? uint32_t(texture->params.baseLevel) : 0);
    if (!hasDepth(f) || !hasStencil(f)) return;
    if (texture->params.depthStencilTextureMode == GL_STENCIL_INDEX)
        *unitView = hwViewCompanion(hw->shaderView);
    else if (texture->params.depthStencilTextureMode == GL_DEPTH_COMPONENT)
        *unitView = hw->shaderView;
}

void hwSetViewLevelRange(GLContext*, TextureObject* texture) {
    const HwTexture* hw = hwTextureOf(texture);
    RM_VIEW_V7Q* view = hw ? hw->shaderView : nullptr;
    if (!view) return;
    const int32_t b = texture->params.baseLevel > 0 ? texture->params.baseLevel : 0;
    const int32_t top = hwTextureStorageTop(texture);
    const int32_t e = top >= b ? top - b : 0;
    view->FirstSubresource = uint32_t(b);
    view->MipCount = uint32_t(e + 1);
    if (view->ViewDimension == RESOURCE_DIMENSION_BUFFER) return;
    const uint32_t mips = view->pResource ? view->pResource->MipLevels : 0;
    const uint32_t f = mips ? uint32_t(b) % mips : uint32_t(b);
    uint32_t& w = hwTextureViewWords(view)[3];
    w = (w & ~0x3FCu) | (f & 0xF) << 2 | ((uint32_t(e) + f) & 0xF) << 6;
}

void hwApplyTextureSwizzle(GLContext*, TextureObject* texture, RM_VIEW_V7Q* view, uint64_t d) {
    if (!view) return;
    uint32_t& w = hwTextureViewWords(view)[5];
    const uint32_t f = baseFormat(texture);
    const TextureImage* image = imageOf(texture, baseFace(texture), baseLevelOf(texture));
    const uint32_t* sw = texture->params.swizzle;
    if (oneOf(f, {101, 104, 397, 398}) || isIntegerLuminanceAlpha(f)) {
        w = (w & ~kSwizzleMask) | 1u << 9;
        return;
    }
    const uint32_t requested = image ? image->formatIndex : kFormatNone;
    const uint32_t stored = image ? image->storageFormatIndex : kFormatNone;
    // A luminance image kept in an RGBA format (sRGB luminance) reads red
    // where GL reads luminance, and alpha 1 without an alpha of its own;
    // the application's selections pick among those four.
    if (requested < kFormatIndexCount && stored < kFormatIndexCount) {
        const FormatDesc& r = formatDesc(requested);
        const FormatDesc& s = formatDesc(stored);
        if (r.luminance.bits && !r.red.bits && s.red.bits && !s.luminance.bits) {
            uint32_t v = 0;
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t code = swizzleCode(sw[c], false);
                if (code < 3) code = 0;
                if (code == 3 && !r.alpha.bits) code = kSwizzleOne;
                v |= code << (3 * c);
            }
            w = (w & ~kSwizzleMask) | v;
            return;
        }
    }
    // The chip has one BC1 format, whose three-colour blocks give a
    // transparent texel: an RGB DXT1 level (plain or sRGB) has no alpha,
    // which reads 1 there and at the border.
    const bool rgbDxt1 = requested == 225 || requested == 226;
    const bool whole = (requested == 299 && stored == 211) || (requested == 325 && (stored == 136 || stored == 307)) ||
                       (requested == 92 && stored == 92) || (requested == 93 && stored == 93) || rgbDxt1;
    if (whole) {
        uint32_t v = 0;
        for (uint32_t c = 0; c < 4; ++c) v |= swizzleCode(sw[c], true) << (3 * c);
        w = (w & ~kSwizzleMask) | v;
        return;
    }
    // Bits 55-58 mark the red, green, blue and alpha selections changed,
    // bit 59 all four.
    const bool channel[4] = {(d & (bit(55) | bit(59))) != 0, (d & (bit(56) | bit(59))) != 0,
                             (d & (bit(57) | bit(59))) != 0, (d & (bit(58) | bit(59))) != 0};
    // A colour format without alpha kept in a format with alpha (a generic
    // compressed RGB level stored as RGBA) reads its alpha as 1 through any
    // selection; the stored alpha would hand out the border colour's.
    bool alphaAsOne = false;
    if (requested < kFormatIndexCount && stored < kFormatIndexCount) {
        const FormatDesc& r = formatDesc(requested);
        const bool colour = (r.red.bits || r.luminance.bits) && !r.depth.bits && !r.stencil.bits;
        alphaAsOne = colour && !r.alpha.bits && !r.intensity.bits && formatDesc(stored).alpha.bits;
    }
    for (uint32_t c = 0; c < 4; ++c) {
        if (!channel[c]) continue;
        w = (w & ~(7u << (3 * c))) | swizzleCode(sw[c], alphaAsOne) << (3 * c);
    }
}

void hwSetTextureExpansion(GLContext* context, uint32_t unit, TextureObject* texture, HwSamplerSlot* slot) {
    const uint32_t f = baseFormat(texture);
    uint32_t code = 0;
    auto in = [f](uint32_t lo, uint32_t hi) { return f >= lo && f <= hi; };
    if (context->api == kApiGles1 || context->api == kApiGles2) {
        if (in(45, 53) || f == 416)
            code = 1;
        else if (f == 55 || f == 56 || in(58, 63) || f == 420)
            code = 3;
        else if (f == 64 || in(66, 68) || in(70, 75) || f == 423)
            code = 2;
        else if (f == 82 || f == 92)
            code = context->major < 3 ? 3 : 0;
        else if (in(96, 104))
            code = 4;
    } else if (!hasDepth(f) || (hasStencil(f) && texture->params.depthStencilTextureMode != GL_DEPTH_COMPONENT)) {
        // The signed-normalized alpha and intensity images (412, 413 and
        // 65) are stored in the red channel as the others of their lists,
        // and so are the integer alpha, luminance and intensity images.
        if (oneOf(f, {47, 50, 53, 412, 413}) || isIntegerAlpha(f))
            code = 1;
        else if (oneOf(f, {60, 63, 394, 395, 396}) || isIntegerLuminance(f))
            code = 3;
        else if (oneOf(f, {65, 69, 72, 75}) || isIntegerIntensity(f))
            code = 2;
    } else {
        switch (texture->params.depthTextureMode) {
        case GL_LUMINANCE: code = 3; break;
        case GL_INTENSITY: code = 2; break;
        // GLSL 1.30 and later ignore the mode for comparisons that return a
        // float, which read the first component: alpha would leave them 0.
        // Units a program of those versions reads take intensity, which
        // every other read of them sees too (the choice is the unit's).
        case GL_ALPHA: code = readByGlsl130(context, unit) ? 2 : 1; break;
        default: code = 0; break;
        }
    }
    hwSamplerPut(slot->words, kHwSamplerExpansion, code);
}

void hwBuildSamplerWords(GLContext* context, uint32_t unit, TextureObject* t, HwSamplerSlot* slot) {
    HwContext* hw = hwOf(context);
    const uint64_t* unitBits = context->hwDirty.textureUnitBits;
    const uint64_t d = unitBits ? unitBits[unit] : 0;
    const SamplerState& p = paramsOf(context, unit, t);
    uint32_t* w = slot->words;

    // 1. Wrap modes, or the seamless cube's.
    if (hwIsSeamlessCube(context, t, &p)) {
        const bool linear = p.magFilter == GL_LINEAR || p.minFilter == GL_LINEAR ||
                            p.minFilter == GL_LINEAR_MIPMAP_NEAREST || p.minFilter == GL_LINEAR_MIPMAP_LINEAR;
        const uint32_t wrap = linear ? 6 : 2;
        hwSamplerPut(w, kHwSamplerWrapS, wrap);
        hwSamplerPut(w, kHwSamplerWrapT, wrap);
        hwSamplerPut(w, kHwSamplerWrapR, wrap);
        hwSamplerPut(w, kHwSamplerCube, 0);
    } else {
        if (d & (bit(0) | bit(38))) hwSamplerPut(w, kHwSamplerWrapS, hwEncodeWrapMode(p.wrapS));
        if (d & (bit(0) | bit(39))) hwSamplerPut(w, kHwSamplerWrapT, hwEncodeWrapMode(p.wrapT));
        if (d & (bit(0) | bit(40))) hwSamplerPut(w, kHwSamplerWrapR, hwEncodeWrapMode(p.wrapR));
        hwSamplerPut(w, kHwSamplerCube, t->targetIndex == kTextureCubeMap || t->targetIndex == kTextureCubeMapArray);
    }
    // 2. Level-of-detail range. A texture sampled without mipmaps above
    // level 0 samples with the nearest mip filter (step 5): its range then
    // ends at 0.5, so that the nearest level is the view's first, the base
    // level, while minification and magnification are told apart as before.
    const bool baseOnly = p.minFilter != GL_NEAREST_MIPMAP_NEAREST && p.minFilter != GL_LINEAR_MIPMAP_NEAREST &&
                          p.minFilter != GL_NEAREST_MIPMAP_LINEAR && p.minFilter != GL_LINEAR_MIPMAP_LINEAR &&
                          t->params.baseLevel != 0;
    if (d & (bit(41) | bit(46) | bit(47) | bit(49))) {
        float mn = p.minLod, mx = p.maxLod;
        if (mx < 0.0f) mn = mx = 0.0f;
        if (mn < 0.0f) mn = 0.0f;
        if (mn > mx) mn = mx;
        if (baseOnly) {
            mn = std::fmin(mn, 0.5f);
            mx = std::fmin(mx, 0.5f);
        }
        hwSamplerPut(w, kHwSamplerMinLod, hwEncodeSamplerLod(mn));
        hwSamplerPut(w, kHwSamplerMaxLod, hwEncodeSamplerLod(mx));
    }
    // 3. Bias with the unit's environment bias, within the context's limit.
    if (d & (bit(14) | bit(45))) {
        float bias = p.lodBias;
        if (unit < uint32_t(kTextureUnitEnables)) bias += context->state.texture.units[unit].env.lodBias;
        const float limit = float(context->limits.maxTextureLodBias);
        if (bias > limit) bias = limit;
        if (bias < -limit) bias = -limit;
        hwSamplerPut(w, kHwSamplerLodBias, uint32_t(cpumFloatToFXnDotm(bias, 5, 8)) & 0x1FFF);
    }
    // 4-5. Filters.
    const uint32_t aniso = p.maxAnisotropy > 1.0f ? uint32_t(p.maxAnisotropy) : 1;
    if (d & (bit(41) | bit(48))) {
        hwSamplerPut(w, kHwSamplerMinFilter, hwEncodeMinFilter(p.minFilter, aniso));
        hwSamplerPut(w, kHwSamplerMipFilter, hwEncodeMipFilter(p.minFilter));
    }
    if (d & (bit(42) | bit(48))) hwSamplerPut(w, kHwSamplerMagFilter, hwEncodeMagFilter(p.magFilter, aniso));
    if (d & bit(48)) hwSamplerPut(w, kHwSamplerAnisotropy, (aniso > 16 ? 16 : aniso) - 1);
    // A base level above 0 sampled without mipmaps takes the nearest mip
    // filter (its range ends at 0.5, step 2); back at level 0, or on a unit
    // whose earlier texture had such a base level, the mip filter is the
    // minification filter's own again, else the unit kept sampling the
    // level the LOD chose.
    if (d & (bit(41) | bit(42) | bit(48) | bit(49))) {
        const uint32_t mip = hwEncodeMipFilter(p.minFilter);
        hwSamplerPut(w, kHwSamplerMipFilter, mip == 0 && t->params.baseLevel != 0 ? 1 : mip);
    }
    // 6. Depth comparison.
    if (d & (bit(52) | bit(60))) {
        const uint32_t f = baseFormat(t);
        const bool stencilSampled =
            hasDepth(f) && hasStencil(f) && t->params.depthStencilTextureMode == GL_STENCIL_INDEX;
        if (stencilSampled || p.compareMode == 0 || p.compareMode == GL_NONE) {
            slot->compare = 0;
            hwSamplerPut(w, kHwSamplerCompareMode, 0);
        } else if (p.compareMode == GL_COMPARE_REF_TO_TEXTURE) {
            slot->compare = 1;
            hwSamplerPut(w, kHwSamplerCompareMode, 1);
        }
    }
    // 7. Comparison function, and the texture's compare-fail value.
    if (d & bit(53)) hwSamplerPut(w, kHwSamplerCompareFunc, hwEncodeCompareFunc(p.compareFunc));
    if (d & bit(54)) hwSamplerPut(w, kHwSamplerFloatByte, uint32_t(int32_t(t->params.compareFailValue * 255.0f)));
    // 8.
    hwSamplerPut(w, kHwSamplerFixedBit, 1);
    // 9.
    if (hw) buildBorderColour(hw, d, t, p, slot);
}

MM_ALLOCATION_V7Q* hwSamplerBorderColour(HwContext* hw, HwSamplerSlot* slot) {
    if (!hw || !slot->hasBorderColour) return nullptr;
    HwBorderColourInstance* instance = borderInstance(hw, slot->borderKey);
    if (!instance) {
        slot->hasBorderColour = 0;
        return nullptr;
    }
    return &instance->allocation;
}

void hwBindTextureUnits(GLContext* context, uint32_t kind) {
    HwContext* hw = hwOf(context);
    const StateDirtySet& gl = context->hwDirty;
    if (!hw || !gl.textureUnitBits) return;
    HwTextureUnits& units = hw->textureUnits;
    uint64_t* viewChanged = &hw->dirty.resourceMasks[0];
    uint64_t* samplerChanged = &hw->dirty.resourceMasks[2];
    const TextureContextState* state = unitsOf(context);
    const uint32_t unitCount = state ? state->unitCount : 0;
    const bool es = context->api == kApiGles1 || context->api == kApiGles2;

    for (uint32_t u = 0; u < kHwTextureUnits && u < unitCount; ++u) {
        if (!(gl.textureUnitMask[u / 64] >> (u % 64) & 1)) continue;
        const uint64_t d = gl.textureUnitBits[u];
        TextureObject* t = boundOf(context, u);
        HwSamplerSlot* slot = &units.samplers[u];
        bool rebound = false;
        if (t && (d & kRebindBits)) {
            prepareStorage(context, t);
            const HwTexture* record = hwTextureOf(t);
            units.views[u] = record ? record->shaderView : nullptr;
            setUnitBit(viewChanged, u);
            markStages(hw, kind, true, true);
            if (d & kHwUnitContents) hwTextureUnitRebindNoop(context, u);
            if (d & (bit(49) | bit(50))) hwSetViewLevelRange(context, t);
            rebound = true;
        }
        if (kind == 0 && (d & kHwUnitContents) && !rebound) {
            units.views[u] = nullptr;
            setUnitBit(viewChanged, u);
            markStages(hw, kind, false, false);
        }
        if (t) {
            if (d & kExpansionBits) {
                uint32_t before[kHwSamplerWords];
                memcpy(before, slot->words, sizeof before);
                hwSetTextureExpansion(context, u, t, slot);
                // A program of another language version marks the image's
                // definition alone (the parameters are unchanged): the words
                // go out when the expansion changed.
                if (!(d & (kSamplerBits | kEnvLodBiasBit)) && memcmp(before, slot->words, sizeof before) != 0) {
                    setUnitBit(samplerChanged, u);
                    markStages(hw, kind, false, false);
                }
            }
            hwSelectDepthStencilView(t, &units.views[u]);
            // A view made anew (the texture rebound, or its storage made
            // again for a new size or format) holds the identity swizzle:
            // it takes every channel of the texture's swizzle, not only the
            // channels that changed.
            if ((d & kSwizzleBits) || rebound) {
                const bool fresh = rebound || (d & kHwUnitDefinition);
                hwApplyTextureSwizzle(context, t, units.views[u], fresh ? d | kAllSwizzleChannels : d);
                setUnitBit(viewChanged, u);
            }
            if (d & (kSamplerBits | kEnvLodBiasBit)) {
                if (d & kWrapBits) {
                    const SamplerState& p = paramsOf(context, u, t);
                    slot->borderColour =
                        isClampWrapMode(p.wrapS) || isClampWrapMode(p.wrapT) || isClampWrapMode(p.wrapR) ? 1 : 0;
                }
                hwBuildSamplerWords(context, u, t, slot);
                setUnitBit(samplerChanged, u);
                markStages(hw, kind, false, false);
            } else if ((d & (kHwUnitContents | kHwUnitDefinition)) && slot->borderColour) {
                // The border's descriptor is laid out for the texture's
                // format (a luminance-alpha image takes the border's alpha
                // in green): a level defined anew in another format on the
                // same texture needs it again, the other sampler words not.
                buildBorderColour(hw, d, t, paramsOf(context, u, t), slot);
                setUnitBit(samplerChanged, u);
                markStages(hw, kind, false, false);
            }
        }
        if ((d & bit(35)) || es) units.esUnits |= 1ull << (u % 64);
        if (d & kHwUnitContents) {
            const uint64_t b = 1ull << (u % 64);
            if (t && t->eglImage)
                units.externalImage[u / 64] |= b;
            else
                units.externalImage[u / 64] &= ~b;
        }
    }
}

void hwUpdateStageTextureSlots(GLContext* context, HwContext* hw, uint32_t stage) {
    if (!hw || stage >= kHwDirtyStageCount) return;
    HwStageTextures& s = hw->textureUnits.stages[stage];
    const TextureContextState* state = unitsOf(context);
    const uint32_t unitCount = state ? state->unitCount : 0;
    const bool fragment = stage == kHwDirtyFragment;
    const uint64_t changed = uint64_t(s.changedSlots[0]) | s.changedSlots[1];
    for (uint32_t i = 0; i < kHwStageTextureSlots; ++i) {
        if (!(changed >> i & 1)) continue;
        if (HwTexture* old = s.slots[i]) {
            HWM_SYNC_RESOURCE_V7Q* sync =
                old->storage && old->storage->resource ? old->storage->resource->pSyncInfo : nullptr;
            // The fragment stage's reads pair with the group-1 fence.
            uint32_t* count = sync ? (fragment ? &sync->computeRead : &sync->drawRead) : nullptr;
            if (count && *count > 0 && --*count == 0)
                hwmUpdateReadFenceToUnboundResource(&hw->part.server, sync, fragment ? 1 : 0);
        }
        s.slots[i] = nullptr;
        if (stage >= kHwDirtyCompute && !s.programSamples) continue;
        const uint32_t u = i < kHwStageSlotListMax ? s.slotUnits[i] : kHwNoUnit;
        TextureObject* t = u < unitCount ? boundOf(context, u) : nullptr;
        HwTexture* record = hwTextureOf(t);
        if (!record) continue;
        s.slots[i] = record;
        HWM_SYNC_RESOURCE_V7Q* sync =
            record->storage && record->storage->resource ? record->storage->resource->pSyncInfo : nullptr;
        if (sync) ++(fragment ? sync->computeRead : sync->drawRead);
    }
    s.changedSlots[0] = s.changedSlots[1] = 0;
}

bool hwUnitSkipsSrgbDecode(GLContext* context, uint32_t unit) {
    const TextureContextState* state = context ? unitsOf(context) : nullptr;
    if (!state || unit >= state->unitCount) return false;
    const TextureObject* t = boundOf(context, unit);
    return t && paramsOf(context, unit, t).srgbDecode == GL_SKIP_DECODE_EXT;
}
