// Dirty marking, marking everything, the per-element arrays and the three
// shared compare-and-copy routines.
#include "gl/context/state_dirty.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/state_compare.h"
#include "gl/context/state_mark.h"

namespace {

using stateMarks::forSets;
using stateMarks::kHardwareOnlyGroups;
using stateMarks::mirrorsToSoftware;
using stateMarks::raise;

uint32_t textureUnitCount(const GLContext* context) { return context->limits.maxCombinedTextureImageUnits; }
uint32_t viewportCount(const GLContext* context) {
    return context->limits.maxViewports < uint32_t(kMaxViewports) ? context->limits.maxViewports
                                                                  : uint32_t(kMaxViewports);
}
uint32_t lightCount() { return kLights; }

// An array of `count` zeroed elements, made only when absent (at least one
// element, so that a zero limit still leaves a valid pointer).
template <typename T>
bool allocMissing(T*& array, uint32_t count) {
    if (!array) array = static_cast<T*>(calloc(count ? count : 1, sizeof(T)));
    return array != nullptr;
}

template <typename T>
void freeArray(T*& array) {
    free(array);
    array = nullptr;
}

void markUnit(StateDirtySet& set, uint32_t unit, uint64_t bits) {
    set.textureUnitMask[unit / 64] |= 1ull << (unit % 64);
    set.textureUnitBits[unit] |= bits;
    set.groups |= DIRTY_TEXTURE_UNITS;
}

void syncMaterial(uint32_t& bits, const Material& live, Material& copy, uint32_t first) {
    syncItem(bits, first << 0, live.colorIndexes, copy.colorIndexes, 3);
    syncItem(bits, first << 1, live.emission, copy.emission, 4);
    syncItem(bits, first << 2, live.specular, copy.specular, 4);
    syncItem(bits, first << 3, &live.shininess, &copy.shininess);
    syncItem(bits, first << 4, live.ambient, copy.ambient, 4);
    syncItem(bits, first << 5, live.diffuse, copy.diffuse, 4);
}

void setGroup(StateDirtySet& set, uint32_t group, bool on) {
    set.groups = on ? set.groups | group : set.groups & ~group;
}

void syncHint(uint8_t& bits, int hint, const GLStateBlock* state, GLStateBlock* copy) {
    syncItem(bits, uint8_t(1u << hint), &state->hints.hints[hint], &copy->hints.hints[hint]);
}

void syncStencilFace(uint32_t& bits, uint32_t funcBit, uint32_t opsBit, const StencilFaceState& live,
                     StencilFaceState& copy) {
    if (bits & funcBit) {
        const uint32_t l[3] = {live.func, uint32_t(live.ref), live.valueMask};
        const uint32_t c[3] = {copy.func, uint32_t(copy.ref), copy.valueMask};
        if (sameItem(l, c, 3)) {
            bits &= ~funcBit;
        } else {
            copy.func = live.func;
            copy.ref = live.ref;
            copy.valueMask = live.valueMask;
        }
    }
    if (bits & opsBit) {
        const uint32_t l[3] = {live.failOp, live.depthFailOp, live.depthPassOp};
        const uint32_t c[3] = {copy.failOp, copy.depthFailOp, copy.depthPassOp};
        if (sameItem(l, c, 3)) {
            bits &= ~opsBit;
        } else {
            copy.failOp = live.failOp;
            copy.depthFailOp = live.depthFailOp;
            copy.depthPassOp = live.depthPassOp;
        }
    }
}

}  // namespace

template void stateMark<uint8_t>(GLContext*, uint32_t, uint8_t StateDirtySet::*, uint8_t);
template void stateMark<uint16_t>(GLContext*, uint32_t, uint16_t StateDirtySet::*, uint16_t);
template void stateMark<uint32_t>(GLContext*, uint32_t, uint32_t StateDirtySet::*, uint32_t);

void stateMarkGroup(GLContext* context, uint32_t group) {
    if (group & kHardwareOnlyGroups)
        raise(context->hwDirty.groups, group);
    else
        forSets(context, [&](StateDirtySet& set) { raise(set.groups, group); });
}

void stateMarkTextureUnit(GLContext* context, uint32_t unit, uint64_t bits) {
    if (unit >= textureUnitCount(context) || unit >= 128) return;
    forSets(context, [&](StateDirtySet& set) { markUnit(set, unit, bits); });
}

void stateMarkLight(GLContext* context, uint32_t light, uint16_t bits) {
    if (light >= uint32_t(kDirtyLightSlots)) return;
    forSets(context, [&](StateDirtySet& set) {
        set.lightBits[light] |= bits;
        set.groups |= DIRTY_LIGHTS;
    });
}

void stateMarkViewport(GLContext* context, uint32_t viewport, uint8_t bits) {
    if (viewport >= viewportCount(context)) return;
    forSets(context, [&](StateDirtySet& set) {
        raise(set.viewportBits[viewport], bits);
        raise(set.groups, uint32_t(DIRTY_VIEWPORTS));
    });
}

// A plain OR over the run: one pass the compiler can widen, where the
// single-viewport mark tests each byte before storing it.
void stateMarkViewports(GLContext* context, uint32_t count, uint8_t bits) {
    count = std::min(count, viewportCount(context));
    if (count == 0) return;
    forSets(context, [&](StateDirtySet& set) {
        for (uint32_t i = 0; i < count; ++i) set.viewportBits[i] |= bits;
        raise(set.groups, uint32_t(DIRTY_VIEWPORTS));
    });
}

void stateMarkClipPlane(GLContext* context, uint32_t plane, uint8_t bits) {
    if (plane >= uint32_t(kDirtyClipPlanes)) return;
    forSets(context, [&](StateDirtySet& set) {
        set.clipPlaneBits[plane] |= bits;
        set.groups |= DIRTY_CLIP_PLANES;
    });
}

void stateMarkImageUnit(GLContext* context, uint32_t unit) {
    if (unit >= uint32_t(kDirtyImageUnits)) return;
    StateDirtySet& hw = context->hwDirty;
    hw.imageUnitMask |= 1ull << unit;
    hw.imageUnitBits[unit] = 0xFF;
    // The program's images are bound again at the next draw: the unit's
    // binding is what they read.
    hw.resourceBits |= kResourceImages;
    hw.groups |= DIRTY_IMAGE_UNITS;
}

void stateMarkUniformBlock(GLContext* context, uint32_t binding) {
    if (binding >= context->limits.maxUniformBufferBindings) return;
    context->hwDirty.uniformBlockBits[binding] |= BLOCK_BINDING_ASSIGNED;
    context->hwDirty.groups |= DIRTY_UNIFORM_BLOCKS;
}

void stateMarkStorageBlock(GLContext* context, uint32_t binding) {
    if (binding >= context->limits.maxShaderStorageBufferBindings) return;
    context->hwDirty.storageBlockBits[binding] |= BLOCK_BINDING_ASSIGNED;
    context->hwDirty.groups |= DIRTY_STORAGE_BLOCKS;
}

// Pixel-transfer state matters only to the software rasterizer of a
// compatibility context: its detail goes to swDirty, while its group bit goes
// to hwDirty, where no validation clears it, so that every draw runs the
// state validation until everything is marked again.
void stateMarkPixel(GLContext* context, uint16_t bits) {
    if (!mirrorsToSoftware(context)) return;
    context->swDirty.pixelBits |= bits;
    context->hwDirty.groups |= DIRTY_PIXEL_TRANSFER;
}

void stateMarkAllDirty(GLContext* context) {
    const int32_t api = context->api;
    const bool fixedFunction = api == kApiCompat || api == kApiGles1;
    StateDirtySet& hw = context->hwDirty;
    StateDirtySet& sw = context->swDirty;
    // A bare context record (one the loader only probes) has no arrays.
    if (!hw.textureUnitBits) return;

    forSets(context, [](StateDirtySet& set) { set.groups = 0xFFFFFFFFu; });
    forSets(context, [](StateDirtySet& set) { set.framebufferBits = 0xFF; });
    for (StateDirtySet* set : {&hw, &sw}) {
        set->textureUnitMask[0] = ~0ull;
        set->textureUnitMask[1] = 0xFFFF;
    }
    forSets(context, [&](StateDirtySet& set) {
        for (uint32_t unit = 0; unit < textureUnitCount(context) && unit < 128; ++unit) markUnit(set, unit, ~0ull);
    });
    for (int unit = 0; unit < kDirtyImageUnits; ++unit) {
        hw.imageUnitMask |= 1ull << unit;
        hw.imageUnitBits[unit] = 0xFF;
    }
    forSets(context, [&](StateDirtySet& set) {
        set.blendBits = 0xFF;
        for (uint32_t v = 0; v < viewportCount(context); ++v) set.viewportBits[v] = 0xFF;
        set.groups |= DIRTY_VIEWPORTS | DIRTY_SCISSORS;
        set.currentBits = 0xFFFF;
        set.programParamBits = 0xFFFF;
        set.resourceBits = 0xFFFF;
        set.programBits = 0xFF;
        for (int plane = 0; plane < kDirtyClipPlanes; ++plane) set.clipPlaneBits[plane] = 0xFF;
        set.multisampleBits = 0xFFFF;
        set.clearBits = 0xFF;
        set.patchBits = 0xFF;
        set.hintBits = 0xFF;
        set.fragmentTestBits = 0xFFFFFFFFu;
        if (fixedFunction) {
            set.lightingBits = 0xFFFFFFFFu;
            for (uint32_t light = 0; light < lightCount(); ++light) set.lightBits[light] = 0xFFFF;
            set.evaluatorBits |= EVALUATOR_ALL;
            set.matrixBits = set.normalBits = set.colorSumBits = set.fogBits = 0xFF;
        }
        set.rasterMiscBits = 0xFF;
        set.primitiveBits = 0xFF;
        set.polygonBits = 0xFFFF;
        set.lineBits = 0xFF;
        // The sprite-origin and size-crossing marks are events, not state: a
        // pending one stays and none is added.
        set.pointBits |= 0xFF;
    });
    for (uint32_t b = 0; b < context->limits.maxUniformBufferBindings; ++b) hw.uniformBlockBits[b] = 0xFF;
    for (uint32_t b = 0; b < context->limits.maxShaderStorageBufferBindings; ++b) hw.storageBlockBits[b] = 0xFF;
    if (mirrorsToSoftware(context)) sw.pixelBits = 0xFFFF;
    hw.groups &= ~(DIRTY_PIXEL_TRANSFER | DIRTY_ALL_MARKER);
}

bool stateDirtyAllocArrays(GLContext* context) {
    const GLLimits& l = context->limits;
    StateDirtySet& hw = context->hwDirty;
    StateDirtySet& sw = context->swDirty;
    bool ok = true;
    for (StateDirtySet* set : {&hw, &sw}) {
        ok = allocMissing(set->textureUnitBits, l.maxCombinedTextureImageUnits) && ok;
        ok = allocMissing(set->lightBits, kDirtyLightSlots) && ok;
        ok = allocMissing(set->viewportBits, l.maxViewports) && ok;
        ok = allocMissing(set->clipPlaneBits, kDirtyClipPlanes) && ok;
    }
    ok = allocMissing(hw.imageUnitBits, kDirtyImageUnits) && ok;
    ok = allocMissing(hw.uniformBlockBits, l.maxUniformBufferBindings) && ok;
    ok = allocMissing(hw.storageBlockBits, l.maxShaderStorageBufferBindings) && ok;
    return ok;
}

void stateDirtyFreeArrays(GLContext* context) {
    for (StateDirtySet* set : {&context->hwDirty, &context->swDirty}) {
        freeArray(set->textureUnitBits);
        freeArray(set->lightBits);
        freeArray(set->imageUnitBits);
        freeArray(set->viewportBits);
        freeArray(set->clipPlaneBits);
        freeArray(set->uniformBlockBits);
        freeArray(set->storageBlockBits);
    }
}

void syncHwStateCopyA(GLContext* context, const GLStateBlock* state, GLStateBlock* copy, int32_t api) {
    StateDirtySet& hw = context->hwDirty;
    uint32_t& bits = hw.lightingBits;
    const LightingState& live = state->lighting;
    LightingState& last = copy->lighting;
    if (api == kApiCore || api == kApiCompat)
        syncItem(bits, uint32_t(LIGHTING_PROVOKING_VERTEX), &live.provokingVertex, &last.provokingVertex);
    if (api != kApiCompat && api != kApiGles1) {
        if (bits == 0) setGroup(hw, DIRTY_LIGHTING, false);
        return;
    }
    syncItem(bits, uint32_t(LIGHTING_ENABLE), &state->enables.lighting, &copy->enables.lighting);
    syncItem(bits, uint32_t(LIGHTING_COLOR_MATERIAL_ENABLE), &state->enables.colorMaterialEnable,
             &copy->enables.colorMaterialEnable);
    syncItem(bits, uint32_t(LIGHTING_SHADE_MODEL), &live.shadeModel, &last.shadeModel);
    if (bits & (LIGHTING_MODEL_AMBIENT | LIGHTING_MODEL_TWO_SIDE | LIGHTING_MODEL_LOCAL_VIEWER |
                LIGHTING_MODEL_COLOR_CONTROL)) {
        syncItem(bits, uint32_t(LIGHTING_MODEL_AMBIENT), live.lightModelAmbient, last.lightModelAmbient, 4);
        syncItem(bits, uint32_t(LIGHTING_MODEL_LOCAL_VIEWER), &live.lightModelLocalViewer, &last.lightModelLocalViewer);
        syncItem(bits, uint32_t(LIGHTING_MODEL_TWO_SIDE), &live.lightModelTwoSide, &last.lightModelTwoSide);
        syncItem(bits, uint32_t(LIGHTING_MODEL_COLOR_CONTROL), &live.lightModelColorControl,
                 &last.lightModelColorControl);
    }
    if (bits & 0x1F80u) syncMaterial(bits, live.front, last.front, LIGHTING_FRONT_COLOR_INDEXES);
    if (bits & 0x7E000u) syncMaterial(bits, live.back, last.back, LIGHTING_BACK_COLOR_INDEXES);
    {
        // Face and mode travel together.
        const uint32_t l[2] = {live.colorMaterialFace, live.colorMaterialMode};
        uint32_t c[2] = {last.colorMaterialFace, last.colorMaterialMode};
        syncItem(bits, uint32_t(LIGHTING_COLOR_MATERIAL), l, c, 2);
        last.colorMaterialFace = c[0];
        last.colorMaterialMode = c[1];
    }
    if (api == kApiCompat) context->swDirty.lightingBits = bits;
    if (bits == 0) setGroup(hw, DIRTY_LIGHTING, false);
}

void syncHwStateCopyB(GLContext* context, const GLStateBlock* state, GLStateBlock* copy, int32_t api) {
    // Each API compares only the hints it has, in this order.
    static constexpr int kCore[] = {2, 3, 6, 7};
    static constexpr int kCompat[] = {2, 3, 6, 7, 0, 1, 4, 5};
    static constexpr int kEs1[] = {2, 0, 1, 4, 5};
    static constexpr int kEs2[] = {7, 5};
    StateDirtySet& hw = context->hwDirty;
    auto sync = [&](const auto& hints) {
        for (int hint : hints) syncHint(hw.hintBits, hint, state, copy);
    };
    switch (api) {
    case kApiCore: sync(kCore); break;
    case kApiCompat:
        sync(kCompat);
        context->swDirty.hintBits = hw.hintBits;
        break;
    case kApiGles1: sync(kEs1); break;
    case kApiGles2: sync(kEs2); break;
    default: break;
    }
    setGroup(hw, DIRTY_HINTS, hw.hintBits != 0);
}

void syncHwStateCopyC(GLContext* context, GLStateBlock* state, GLStateBlock* copy) {
    StateDirtySet& hw = context->hwDirty;
    uint32_t& bits = hw.fragmentTestBits;
    const ColorBufferState& cb = state->colorBuffer;
    ColorBufferState& lastCb = copy->colorBuffer;
    const EnableState& en = state->enables;
    EnableState& lastEn = copy->enables;

    if (bits & FRAGMENT_ALPHA_FUNC) {
        const bool same = cb.alphaFunc == lastCb.alphaFunc && cb.alphaRef == lastCb.alphaRef;
        if (same) {
            bits &= ~uint32_t(FRAGMENT_ALPHA_FUNC);
        } else {
            lastCb.alphaFunc = cb.alphaFunc;
            lastCb.alphaRef = cb.alphaRef;
        }
    }
    syncItem(bits, uint32_t(FRAGMENT_ALPHA_TEST), &en.alphaTest, &lastEn.alphaTest);
    syncItem(bits, uint32_t(FRAGMENT_LOGIC_OP), &cb.logicOpMode, &lastCb.logicOpMode);
    syncItem(bits, uint32_t(FRAGMENT_LOGIC_OP_ENABLE), &en.colorLogicOp, &lastEn.colorLogicOp);
    if (bits & FRAGMENT_COLOR_WRITE_MASKS) {
        // Four channel bytes per draw buffer, compared and copied as one run
        // of the whole array: a run taken from the first buffer's row reads
        // past that row.
        const uint32_t buffers = std::min(context->limits.maxDrawBuffers, 8u);
        const size_t bytes = size_t(buffers) * sizeof cb.colorWriteMask[0];
        if (memcmp(cb.colorWriteMask, lastCb.colorWriteMask, bytes) == 0)
            bits &= ~uint32_t(FRAGMENT_COLOR_WRITE_MASKS);
        else
            memcpy(lastCb.colorWriteMask, cb.colorWriteMask, bytes);
    }
    syncItem(bits, uint32_t(FRAGMENT_DITHER), &en.dither, &lastEn.dither);
    if (bits & (FRAGMENT_DEPTH_FUNC | FRAGMENT_DEPTH_WRITE_MASK | FRAGMENT_DEPTH_TEST)) {
        syncItem(bits, uint32_t(FRAGMENT_DEPTH_FUNC), &state->depth.func, &copy->depth.func);
        syncItem(bits, uint32_t(FRAGMENT_DEPTH_TEST), &en.depthTest, &lastEn.depthTest);
        syncItem(bits, uint32_t(FRAGMENT_DEPTH_WRITE_MASK), &state->depth.writeMask, &copy->depth.writeMask);
    }
    {
        const float l[2] = {state->depth.boundsMin, state->depth.boundsMax};
        float c[2] = {copy->depth.boundsMin, copy->depth.boundsMax};
        syncItem(bits, uint32_t(FRAGMENT_DEPTH_BOUNDS), l, c, 2);
        copy->depth.boundsMin = c[0];
        copy->depth.boundsMax = c[1];
    }
    syncItem(bits, uint32_t(FRAGMENT_DEPTH_BOUNDS_TEST), &en.depthBoundsTest, &lastEn.depthBoundsTest);
    if (bits & 0xFE00u) {
        stencilSelectEffectiveBackState(state);
        const StencilFaceState* live = state->stencil.effective;
        StencilFaceState* last = copy->stencil.effective;
        syncStencilFace(bits, FRAGMENT_STENCIL_FRONT_FUNC, FRAGMENT_STENCIL_FRONT_OPS, live[0], last[0]);
        syncStencilFace(bits, FRAGMENT_STENCIL_BACK_FUNC, FRAGMENT_STENCIL_BACK_OPS, live[1], last[1]);
        syncItem(bits, uint32_t(FRAGMENT_STENCIL_FRONT_WRITE_MASK), &live[0].writeMask, &last[0].writeMask);
        syncItem(bits, uint32_t(FRAGMENT_STENCIL_BACK_WRITE_MASK), &live[1].writeMask, &last[1].writeMask);
        syncItem(bits, uint32_t(FRAGMENT_STENCIL_TEST), &en.stencilTest, &lastEn.stencilTest);
    }
    if (context->api == kApiCompat) context->swDirty.fragmentTestBits = bits;
    setGroup(hw, DIRTY_FRAGMENT_TESTS, bits != 0);
}

uint32_t glTypeSize(uint32_t type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case 0x1412: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
    case 0x8D61: return 2;  // GL_HALF_FLOAT_OES
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case 0x140C:
    case 0x140D:
    case 0x140E:
    case 0x140F:
    case 0x1410:
    case 0x1413:
    case 0x1414: return 4;
    case GL_DOUBLE: return 8;
    default: return 0;
    }
}
