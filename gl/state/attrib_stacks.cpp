// The server and client attribute stacks. A server entry is an image of the
// whole state block with storage of its own behind the image's pointers
// (per-draw-buffer arrays, blend enables, current values), so a group is
// saved and restored by value and an entry never points into the live
// state. Entries are made at the first use of their level and kept: a
// program pushing in a loop allocates once.
#include "gl/state/attrib_stacks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/services/os.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/context/pixel_store.h"
#include "gl/state/enables.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_validation.h"
#include "gl/state/context_modules.h"
#include "gl/state/gl_state_block.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

// The GL_*_BIT groups of the server stack.
enum : uint32_t {
    kCurrentBit = 0x1,
    kPointBit = 0x2,
    kLineBit = 0x4,
    kPolygonBit = 0x8,
    kPolygonStippleBit = 0x10,
    kPixelModeBit = 0x20,
    kLightingBit = 0x40,
    kFogBit = 0x80,
    kDepthBufferBit = 0x100,
    kAccumBufferBit = 0x200,
    kStencilBufferBit = 0x400,
    kViewportBit = 0x800,
    kTransformBit = 0x1000,
    kEnableBit = 0x2000,
    kColorBufferBit = 0x4000,
    kHintBit = 0x8000,
    kEvalBit = 0x10000,
    kListBit = 0x20000,
    kTextureBit = 0x40000,
    kScissorBit = 0x80000,
    kMultisampleBit = 0x20000000,
};
// The client groups.
enum : uint32_t { kClientPixelStoreBit = 0x1, kClientVertexArrayBit = 0x2 };

// The mask-word bits that travel with their groups.
constexpr uint32_t kDepthMaskWordBits = kPendingDepthTest | kPendingDepthWrite;
constexpr uint32_t kLineMaskWordBits = kPendingLineStipple;
constexpr uint32_t kPolygonMaskWordBits = kPendingPolygonOffsetFill;
constexpr uint32_t kEnableMaskWordBits = kPendingPolygonOffsetFill | kPendingDepthTest | kPendingLineStipple;

// The sizes of the current-value storage of a state block.
constexpr size_t kAttribValueBytes = 1024, kAttribSideBytes = 32;

// The texture units whose records, bindings and enables GL_TEXTURE_BIT
// saves.
constexpr uint32_t kSavedTextureUnits = 8;

}  // namespace

struct AttribStackEntry {
    GLStateBlock image;
    StateBlockStorage storage;  // behind the image's pointers
    uint32_t savedMask;
    uint32_t savedBound[kSavedTextureUnits][kTextureTargets];  // texture names bound at the push
    TextureParams savedParams[kSavedTextureUnits][kTextureTargets];
    uint32_t savedTextureBuffer;  // name bound to GL_TEXTURE_BUFFER at the push
    // A framebuffer object bound for drawing at a GL_COLOR_BUFFER_BIT push
    // and its first draw buffer then; name 0 when the window was bound.
    uint32_t savedDrawFramebuffer;
    uint32_t savedDrawBuffer;
};

struct ClientAttribStackEntry {
    PixelStoreRecords pixelStore;
    uint32_t pixelPackBuffer, pixelUnpackBuffer;
    uint32_t arrayBuffer, elementArrayBuffer;
    uint32_t enabledMask;
    uint32_t clientActiveTexture;
    uint32_t savedMask;
};

struct AttribStacks {
    AttribStackEntry** server;  // one pointer per level, null until the level is used
    uint32_t serverRoom, serverUsed;
    ClientAttribStackEntry** client;
    uint32_t clientRoom, clientUsed;
};

namespace {

uint32_t drawBufferCount(const GLContext* context) {
    return context->limits.maxDrawBuffers ? context->limits.maxDrawBuffers : 1;
}

size_t roundUp8(size_t bytes) { return (bytes + 7) & ~size_t(7); }

// One block per entry: the record, then the storage behind its image's
// pointers (blend enables, the seven per-draw-buffer arrays, the current
// values and their kinds), so that an entry is made or refused as a whole.
AttribStackEntry* makeServerEntry(GLContext* context) {
    const uint32_t n = drawBufferCount(context);
    const size_t head = roundUp8(sizeof(AttribStackEntry));
    const size_t enables = roundUp8(n);
    const size_t arrays = roundUp8(size_t(n) * sizeof(uint32_t));
    const size_t bytes = head + enables + 7 * arrays + kAttribValueBytes + kAttribSideBytes;
    void* block = nullptr;
    if (bytes > UINT32_MAX || osAllocMem(uint32_t(bytes), OS_TAG_GENERAL, &block) != 0 || !block) return nullptr;
    memset(block, 0, bytes);
    auto* entry = static_cast<AttribStackEntry*>(block);
    uint8_t* at = static_cast<uint8_t*>(block) + head;
    StateBlockStorage& storage = entry->storage;
    storage.blendEnables = at;
    at += enables;
    for (uint32_t*& array : storage.perDrawBuffer) {
        array = reinterpret_cast<uint32_t*>(at);
        at += arrays;
    }
    storage.attribValues = at;
    storage.attribSide = at + kAttribValueBytes;
    // Every array is in place, so this only points the image at them.
    stateBlockAllocStorage(&entry->image, &storage, n);
    return entry;
}

void freeServerEntry(AttribStackEntry* entry) { osFreeMem(entry); }

// ---- Group copies: values only, each block keeps its own storage -----------------

void copyEnables(EnableState& to, const EnableState& from, uint32_t drawBuffers) {
    uint8_t* ownBlendEnables = to.blendEnables;
    to = from;
    to.blendEnables = ownBlendEnables;
    if (ownBlendEnables && from.blendEnables) memcpy(ownBlendEnables, from.blendEnables, drawBuffers);
}

void copyColorBuffer(ColorBufferState& to, const ColorBufferState& from, uint32_t drawBuffers) {
    uint32_t* ColorBufferState::*const arrays[] = {
        &ColorBufferState::blendEquationRGB, &ColorBufferState::blendEquationAlpha, &ColorBufferState::blendSrcRGB,
        &ColorBufferState::blendDstRGB,      &ColorBufferState::blendSrcAlpha,      &ColorBufferState::blendDstAlpha,
        &ColorBufferState::drawBuffers};
    uint32_t* own[7];
    for (int i = 0; i < 7; ++i) own[i] = to.*arrays[i];
    to = from;
    for (int i = 0; i < 7; ++i) {
        to.*arrays[i] = own[i];
        if (own[i] && from.*arrays[i]) memcpy(own[i], from.*arrays[i], drawBuffers * sizeof(uint32_t));
    }
}

void copyCurrent(CurrentState& to, const CurrentState& from) {
    if (to.attribs && from.attribs) memcpy(to.attribs, from.attribs, kCurrentAttribSlots * sizeof(CurrentAttribSlot));
    if (to.genericDoubles && from.genericDoubles)
        memcpy(to.genericDoubles, from.genericDoubles, kGenericAttribs * sizeof(CurrentAttribDoubles));
    if (to.genericAttribKinds && from.genericAttribKinds)
        memcpy(to.genericAttribKinds, from.genericAttribKinds, kGenericAttribs);
    to.colorIndex = from.colorIndex;
    memcpy(to.rasterClipPos, from.rasterClipPos, sizeof to.rasterClipPos);
    memcpy(to.rasterPos, from.rasterPos, sizeof to.rasterPos);
    to.rasterColor[0] = from.rasterColor[0];
    to.rasterColor[1] = from.rasterColor[1];
    to.rasterSecondaryColor[0] = from.rasterSecondaryColor[0];
    to.rasterSecondaryColor[1] = from.rasterSecondaryColor[1];
    // The selected raster colours point into their own block.
    to.rasterColorSelected = &to.rasterColor[from.rasterColorSelected == &from.rasterColor[1] ? 1 : 0];
    to.rasterSecondaryColorSelected =
        &to.rasterSecondaryColor[from.rasterSecondaryColorSelected == &from.rasterSecondaryColor[1] ? 1 : 0];
    memcpy(to.rasterTexCoords, from.rasterTexCoords, sizeof to.rasterTexCoords);
    to.rasterDistance = from.rasterDistance;
    to.rasterPointSize = from.rasterPointSize;
    to.rasterPosValid = from.rasterPosValid;
}

// Bits of both mask words taken from a saved committed word.
void restoreMaskWordBits(WriteMaskState& masks, uint32_t savedCommitted, uint32_t bits) {
    masks.pendingMaskWord = (masks.pendingMaskWord & ~bits) | (savedCommitted & bits);
    masks.committedMaskWord = (masks.committedMaskWord & ~bits) | (savedCommitted & bits);
}

void saveTextureBindings(GLContext* context, AttribStackEntry* entry) {
    const BufferBindingState* buffers = context->modules.buffers;
    entry->savedTextureBuffer = buffers ? buffers->bindings[kBufferTexture].name : 0;
    const TextureContextState* textures = context->modules.textures;
    if (!textures || !textures->units) return;
    for (uint32_t u = 0; u < kSavedTextureUnits && u < textures->unitCount; ++u)
        for (uint32_t j = 0; j < kTextureTargets; ++j) {
            entry->savedBound[u][j] = textures->units[u].boundName[j];
            entry->savedParams[u][j] = textures->units[u].params[j];
        }
}

// ---- Restores, in the order a pop makes them --------------------------------------

// A pop gives a context back its own saved state; a context copy hands it
// another context's, without the hooks and marks that concern the
// framebuffers and texture objects of the source.
enum class Restore { Pop, Copy };

// The framebuffer object bound for drawing, or null for the window.
FramebufferObject* namedDrawFramebuffer(const GLContext* context) {
    auto* draw = static_cast<FramebufferObject*>(context->drawFramebuffer);
    return draw && draw->head.name != 0 ? draw : nullptr;
}

// A framebuffer object gets back the first draw buffer it had at the push;
// only the one that was bound then (another was never saved).
void restoreSavedDrawBuffer(GLContext* context, const AttribStackEntry& entry) {
    FramebufferObject* draw = namedDrawFramebuffer(context);
    if (!draw || draw->head.name != entry.savedDrawFramebuffer) return;
    draw->drawBuffers[0] = entry.savedDrawBuffer;
    ++draw->changeCount;
}

void restoreColorBuffer(GLContext* context, const AttribStackEntry& entry, Restore mode) {
    const GLStateBlock& saved = entry.image;
    GLStateBlock& s = context->state;
    const uint32_t n = drawBufferCount(context);
    copyColorBuffer(s.colorBuffer, saved.colorBuffer, n);
    if (s.enables.blendEnables && saved.enables.blendEnables)
        memcpy(s.enables.blendEnables, saved.enables.blendEnables, n);
    s.writeMasks.pendingColorMaskWord = saved.writeMasks.committedColorMaskWord;
    s.writeMasks.committedColorMaskWord = saved.writeMasks.committedColorMaskWord;
    // The enables of the colour-buffer group belong to both it and
    // GL_ENABLE_BIT: a pop of either gives them back, as a copy does.
    const EnableState& e = saved.enables;
    s.enables.alphaTest = e.alphaTest;
    s.enables.dither = e.dither;
    s.enables.logicOp = e.logicOp;
    s.enables.colorLogicOp = e.colorLogicOp;
    s.enables.indexLogicOp = e.indexLogicOp;
    s.enables.framebufferSrgb = e.framebufferSrgb;
    s.enables.fragmentColorClamp = e.fragmentColorClamp;
    s.enables.readColorClamp = e.readColorClamp;
    if (mode == Restore::Pop) {
        restoreSavedDrawBuffer(context, entry);
        if (context->hooks.DrawBufferChanged)
            context->hooks.DrawBufferChanged(context, static_cast<FramebufferObject*>(context->drawFramebuffer));
    }
    stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits, uint32_t(0x3F));
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_COLOR));
    stateMark(context, DIRTY_FRAMEBUFFER, &StateDirtySet::framebufferBits, uint8_t(FRAMEBUFFER_FRAGMENT_CLAMP));
    stateMark(context, DIRTY_BLEND, &StateDirtySet::blendBits,
              uint8_t(BLEND_EQUATIONS | BLEND_FUNCTIONS | BLEND_ENABLES | BLEND_COLOR));
    stateMark(context, DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits, uint8_t(RASTER_FRAMEBUFFER_SRGB));
    stateMarkPixel(context, PIXEL_DRAW_BUFFER);
}

void restoreCurrent(GLContext* context, const GLStateBlock& saved, Restore mode) {
    copyCurrent(context->state.current, saved.current);
    context->pendingStateFlags &= uint16_t(~(kPendingNormal | kPendingColor));
    if (mode == Restore::Pop) stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, uint16_t(0x1FFF));
}

void restoreDepth(GLContext* context, const GLStateBlock& saved) {
    GLStateBlock& s = context->state;
    s.depth = saved.depth;
    s.enables.depthTest = saved.enables.depthTest;
    restoreMaskWordBits(s.writeMasks, saved.writeMasks.committedMaskWord, kDepthMaskWordBits);
    stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits,
              uint32_t(FRAGMENT_DEPTH_FUNC | FRAGMENT_DEPTH_WRITE_MASK | FRAGMENT_DEPTH_TEST | FRAGMENT_DEPTH_BOUNDS |
                       FRAGMENT_DEPTH_BOUNDS_TEST));
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_DEPTH));
}

void markAllClipPlanes(GLContext* context, uint8_t bits) {
    for (uint32_t p = 0; p < uint32_t(kDirtyClipPlanes); ++p) stateMarkClipPlane(context, p, bits);
}

void markAllLights(GLContext* context, uint16_t bits) {
    for (uint32_t l = 0; l < uint32_t(kLights); ++l) stateMarkLight(context, l, bits);
}

void restoreEnables(GLContext* context, const GLStateBlock& saved) {
    GLStateBlock& s = context->state;
    copyEnables(s.enables, saved.enables, drawBufferCount(context));
    restoreMaskWordBits(s.writeMasks, saved.writeMasks.committedMaskWord, kEnableMaskWordBits);
    if (context->hooks.ColorMaterialChanged) context->hooks.ColorMaterialChanged(context);
    for (uint32_t u = 0; u < kSavedTextureUnits; ++u) updateTextureUnitEnables(context, u);
    stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits,
              uint32_t(FRAGMENT_ALPHA_TEST | FRAGMENT_LOGIC_OP_ENABLE | FRAGMENT_DITHER | FRAGMENT_DEPTH_TEST |
                       FRAGMENT_STENCIL_TEST | FRAGMENT_DEPTH_BOUNDS_TEST));
    stateMark(context, DIRTY_POLYGON, &StateDirtySet::polygonBits,
              uint16_t(POLYGON_CULL_FACE | POLYGON_OFFSET_POINT | POLYGON_OFFSET_LINE | POLYGON_OFFSET_FILL |
                       POLYGON_SMOOTH | POLYGON_STIPPLE));
    stateMark(context, DIRTY_LINE, &StateDirtySet::lineBits, uint8_t(LINE_SMOOTH | LINE_STIPPLE_ACTIVE));
    stateMark(context, DIRTY_POINT, &StateDirtySet::pointBits, uint16_t(POINT_SMOOTH));
    stateMark(context, DIRTY_FOG, &StateDirtySet::fogBits, uint8_t(FOG_ENABLE));
    stateMark(context, DIRTY_NORMALIZE, &StateDirtySet::normalBits, uint8_t(NORMAL_NORMALIZE | NORMAL_RESCALE));
    stateMark(context, DIRTY_COLOR_SUM, &StateDirtySet::colorSumBits, uint8_t(COLOR_SUM_ENABLE));
    stateMark(context, DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits,
              uint8_t(RASTER_DISCARD | RASTER_FRAMEBUFFER_SRGB | RASTER_DEPTH_CLAMP | RASTER_PRIMITIVE_RESTART |
                      RASTER_PRIMITIVE_RESTART_FIXED_INDEX));
    stateMark(context, DIRTY_EVALUATORS, &StateDirtySet::evaluatorBits, EVALUATOR_ALL);
    stateMark(context, DIRTY_MULTISAMPLE, &StateDirtySet::multisampleBits,
              uint16_t(MULTISAMPLE_ENABLE | MULTISAMPLE_ALPHA_TO_COVERAGE | MULTISAMPLE_ALPHA_TO_ONE |
                       MULTISAMPLE_SAMPLE_COVERAGE | MULTISAMPLE_SAMPLE_MASK | MULTISAMPLE_SAMPLE_SHADING));
    stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits,
              uint32_t(LIGHTING_ENABLE | LIGHTING_COLOR_MATERIAL_ENABLE));
    stateMark(context, DIRTY_BLEND, &StateDirtySet::blendBits, uint8_t(BLEND_ENABLES));
    stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceProgramPointSize);
    stateMark(context, DIRTY_PROGRAM_PARAMS, &StateDirtySet::programParamBits,
              uint16_t(0xF | PROGRAM_PARAM_VERTEX_SHADER_EXT | PROGRAM_PARAM_FRAGMENT_SHADER_ATI));
    markAllClipPlanes(context, CLIP_PLANE_ENABLE);
    markAllLights(context, LIGHT_ENABLE);
    for (uint32_t u = 0; u < kSavedTextureUnits; ++u)
        stateMarkTextureUnit(context, u, TEXTURE_UNIT_BINDING | 0xF0ull | TEXTURE_UNIT_CUBE_MAP_SEAMLESS);
}

void restoreLighting(GLContext* context, const GLStateBlock& saved) {
    GLStateBlock& s = context->state;
    s.lighting = saved.lighting;
    s.enables.lighting = saved.enables.lighting;
    s.enables.colorMaterialEnable = saved.enables.colorMaterialEnable;
    memcpy(s.enables.lights, saved.enables.lights, sizeof s.enables.lights);
    if (context->hooks.ColorMaterialChanged) context->hooks.ColorMaterialChanged(context);
    stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits, 0xFFFFFFFFu);
    markAllLights(context, 0xFFFF);
}

void restoreLine(GLContext* context, const GLStateBlock& saved) {
    GLStateBlock& s = context->state;
    s.line = saved.line;
    s.enables.lineSmooth = saved.enables.lineSmooth;
    s.enables.lineStippleActive = saved.enables.lineStippleActive;
    s.enables.lineStipple = saved.enables.lineStipple;
    restoreMaskWordBits(s.writeMasks, saved.writeMasks.committedMaskWord, kLineMaskWordBits);
    stateMark(context, DIRTY_LINE, &StateDirtySet::lineBits, uint8_t(0xFF));
}

void restorePixelMode(GLContext* context, const GLStateBlock& saved, Restore mode) {
    GLStateBlock& s = context->state;
    s.pixelMode = saved.pixelMode;
    s.defaultBuffers.readBuffer = saved.defaultBuffers.readBuffer;
    if (mode == Restore::Pop && context->hooks.ReadBufferChanged)
        context->hooks.ReadBufferChanged(context, static_cast<FramebufferObject*>(context->readFramebuffer));
    if (context->hooks.PixelTransferChanged) context->hooks.PixelTransferChanged(context);
    if (context->hooks.PixelZoomChanged) context->hooks.PixelZoomChanged(context);
    stateMarkPixel(context, uint16_t(PIXEL_READ_BUFFER | PIXEL_TRANSFER | PIXEL_ZOOM));
}

void restorePolygon(GLContext* context, const GLStateBlock& saved) {
    GLStateBlock& s = context->state;
    const EnableState& e = saved.enables;
    s.polygon = saved.polygon;
    s.enables.polygonSmooth = e.polygonSmooth;
    s.enables.polygonStipple = e.polygonStipple;
    s.enables.cullFace = e.cullFace;
    s.enables.polygonOffsetPoint = e.polygonOffsetPoint;
    s.enables.polygonOffsetLine = e.polygonOffsetLine;
    s.enables.polygonOffsetFill = e.polygonOffsetFill;
    restoreMaskWordBits(s.writeMasks, saved.writeMasks.committedMaskWord, kPolygonMaskWordBits);
    stateMark(context, DIRTY_POLYGON, &StateDirtySet::polygonBits, uint16_t(0x1FF));
}

void restoreTransform(GLContext* context, const GLStateBlock& saved) {
    GLStateBlock& s = context->state;
    s.transform = saved.transform;
    s.clipControl = saved.clipControl;
    s.enables.normalize = saved.enables.normalize;
    s.enables.rescaleNormal = saved.enables.rescaleNormal;
    s.enables.depthClamp = saved.enables.depthClamp;
    s.enables.clipPlaneMask = saved.enables.clipPlaneMask;
    stateMark(context, DIRTY_NORMALIZE, &StateDirtySet::normalBits, uint8_t(0xFF));
    stateMark(context, DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits,
              uint8_t(RASTER_DEPTH_CLAMP | RASTER_CLIP_ORIGIN | RASTER_CLIP_DEPTH_MODE));
    markAllClipPlanes(context, 0xFF);
    // The matrix functions follow the mode given back (contexts without
    // matrix stacks have no mode).
    if (context->modules.matrixStacks) matrixMode(context, s.transform.matrixMode);
}

void restoreTexture(GLContext* context, const AttribStackEntry& entry, Restore mode) {
    GLStateBlock& s = context->state;
    const GLStateBlock& saved = entry.image;
    TextureContextState* textures = context->modules.textures;
    const uint32_t units = textures && textures->units ? std::min(kSavedTextureUnits, textures->unitCount) : 0;
    for (uint32_t u = 0; u < units; ++u)
        for (uint32_t j = 0; j < kTextureTargets; ++j) {
            if (textures->units[u].boundName[j] != entry.savedBound[u][j])
                bindTextureToUnit(context, u, TextureTargetIndex(j), entry.savedBound[u][j]);
            if (mode == Restore::Copy) continue;
            // The texture bound again gets the parameters it had at the push.
            if (auto* texture = static_cast<TextureObject*>(textures->bindings[u].slots[j]))
                texture->params = entry.savedParams[u][j];
            textures->units[u].params[j] = entry.savedParams[u][j];
        }
    for (uint32_t u = 0; u < kSavedTextureUnits; ++u) {
        s.texture.units[u] = saved.texture.units[u];
        s.enables.unitEnables[u] = saved.enables.unitEnables[u];
    }
    s.texture.activeUnit = saved.texture.activeUnit;
    for (uint32_t u = 0; u < kSavedTextureUnits; ++u) {
        updateTextureUnitEnables(context, u);
        stateMarkTextureUnit(context, u, ~0ull);
    }
    if (context->hooks.TextureUnitChanged) context->hooks.TextureUnitChanged(context, s.texture.activeUnit);
    // A copy leaves the destination's buffer bindings alone: the buffer is
    // the source's.
    const BufferBindingState* buffers = context->modules.buffers;
    if (mode == Restore::Pop && buffers && buffers->bindings[kBufferTexture].name != entry.savedTextureBuffer)
        bindBufferToBindingIndex(context, kBufferTexture, entry.savedTextureBuffer);
}

void restoreServerGroups(GLContext* context, const AttribStackEntry& entry, Restore mode) {
    GLStateBlock& s = context->state;
    const GLStateBlock& saved = entry.image;
    const uint32_t m = entry.savedMask;
    if (m & kAccumBufferBit) {
        s.accum = saved.accum;
        stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_ACCUM));
    }
    if (m & kColorBufferBit) restoreColorBuffer(context, entry, mode);
    if (m & kCurrentBit) restoreCurrent(context, saved, mode);
    if (m & kDepthBufferBit) restoreDepth(context, saved);
    if (m & kEnableBit) restoreEnables(context, saved);
    if (m & kEvalBit) {
        s.eval = saved.eval;
        memcpy(s.enables.map1, saved.enables.map1, sizeof s.enables.map1);
        memcpy(s.enables.map2, saved.enables.map2, sizeof s.enables.map2);
        s.enables.autoNormal = saved.enables.autoNormal;
        stateMark(context, DIRTY_EVALUATORS, &StateDirtySet::evaluatorBits, EVALUATOR_ALL);
    }
    if (m & kFogBit) {
        s.fog = saved.fog;
        s.enables.fog = saved.enables.fog;
        s.enables.colorSum = saved.enables.colorSum;
        stateMark(context, DIRTY_FOG, &StateDirtySet::fogBits, uint8_t(0xFF));
    }
    if (m & kHintBit) {
        s.hints = saved.hints;
        stateMark(context, DIRTY_HINTS, &StateDirtySet::hintBits, uint8_t(0xFF));
    }
    if (m & kLightingBit) restoreLighting(context, saved);
    if (m & kLineBit) restoreLine(context, saved);
    if (m & kListBit) s.list = saved.list;
    if (m & kPixelModeBit) restorePixelMode(context, saved, mode);
    if (m & kPointBit) {
        s.point = saved.point;
        s.enables.pointSmooth = saved.enables.pointSmooth;
        stateMark(context, DIRTY_POINT, &StateDirtySet::pointBits, uint16_t(0xFF));
    }
    if (m & kPolygonBit) restorePolygon(context, saved);
    if (m & kPolygonStippleBit) {
        s.polygonStipple = saved.polygonStipple;
        s.enables.polygonStipple = saved.enables.polygonStipple;
        stateMark(context, DIRTY_POLYGON, &StateDirtySet::polygonBits,
                  uint16_t(POLYGON_STIPPLE | POLYGON_STIPPLE_PATTERN));
    }
    if (m & kScissorBit) {
        s.scissor = saved.scissor;
        if (mode == Restore::Pop) s.enables.scissorMask = saved.enables.scissorMask;
        if (context->limits.maxViewports) stateMarkGroup(context, DIRTY_SCISSORS);
    }
    if (m & kStencilBufferBit) {
        s.stencil = saved.stencil;
        s.enables.stencilTest = saved.enables.stencilTest;
        stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits, uint32_t(0x7E00));
        stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_STENCIL));
    }
    if (m & kTextureBit) restoreTexture(context, entry, mode);
    if (m & kTransformBit) restoreTransform(context, saved);
    if (m & kViewportBit) {
        s.viewport = saved.viewport;
        const uint32_t viewports = context->limits.maxViewports < uint32_t(kMaxViewports) ? context->limits.maxViewports
                                                                                          : uint32_t(kMaxViewports);
        for (uint32_t v = 0; v < viewports; ++v) stateMarkViewport(context, v, 0xFF);
    }
    if (m & kMultisampleBit) {
        const EnableState& e = saved.enables;
        s.multisample = saved.multisample;
        s.enables.multisample = e.multisample;
        s.enables.sampleShading = e.sampleShading;
        s.enables.sampleAlphaToCoverage = e.sampleAlphaToCoverage;
        s.enables.sampleAlphaToOne = e.sampleAlphaToOne;
        s.enables.sampleCoverage = e.sampleCoverage;
        stateMark(context, DIRTY_MULTISAMPLE, &StateDirtySet::multisampleBits, uint16_t(0xFFFF));
    }
}

void saveServerGroups(GLContext* context, AttribStackEntry* entry, uint32_t mask) {
    const GLStateBlock& s = context->state;
    GLStateBlock& image = entry->image;
    const uint32_t n = drawBufferCount(context);
    // The enables and the mask words travel with every push; the pop takes
    // back only those of the groups pushed.
    copyEnables(image.enables, s.enables, n);
    image.writeMasks = s.writeMasks;
    if (mask & kCurrentBit) copyCurrent(image.current, s.current);
    if (mask & kPointBit) image.point = s.point;
    if (mask & kLineBit) image.line = s.line;
    if (mask & kPolygonBit) image.polygon = s.polygon;
    if (mask & kPolygonStippleBit) image.polygonStipple = s.polygonStipple;
    if (mask & kPixelModeBit) {
        image.pixelMode = s.pixelMode;
        image.defaultBuffers.readBuffer = s.defaultBuffers.readBuffer;
    }
    if (mask & kLightingBit) image.lighting = s.lighting;
    if (mask & kFogBit) image.fog = s.fog;
    if (mask & kDepthBufferBit) image.depth = s.depth;
    if (mask & kAccumBufferBit) image.accum = s.accum;
    if (mask & kStencilBufferBit) image.stencil = s.stencil;
    if (mask & kViewportBit) image.viewport = s.viewport;
    if (mask & kTransformBit) {
        image.transform = s.transform;
        image.clipControl = s.clipControl;
    }
    if (mask & kColorBufferBit) {
        copyColorBuffer(image.colorBuffer, s.colorBuffer, n);
        const FramebufferObject* draw = namedDrawFramebuffer(context);
        entry->savedDrawFramebuffer = draw ? draw->head.name : 0;
        entry->savedDrawBuffer = draw ? draw->drawBuffers[0] : 0;
    }
    if (mask & kHintBit) image.hints = s.hints;
    if (mask & kEvalBit) image.eval = s.eval;
    if (mask & kListBit) image.list = s.list;
    if (mask & kTextureBit) {
        for (uint32_t u = 0; u < kSavedTextureUnits; ++u) image.texture.units[u] = s.texture.units[u];
        image.texture.activeUnit = s.texture.activeUnit;
        saveTextureBindings(context, entry);
    }
    if (mask & kScissorBit) image.scissor = s.scissor;
    if (mask & kMultisampleBit) image.multisample = s.multisample;
}

AttribStacks* stacksOf(const GLContext* context) { return context->modules.attribStacks; }

}  // namespace

void attribStacksInit(GLContext* context) {
    auto* stacks = static_cast<AttribStacks*>(calloc(1, sizeof(AttribStacks)));
    if (!stacks) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    const uint32_t server = context->limits.maxAttribStackDepth;
    const uint32_t client = context->limits.maxClientAttribStackDepth;
    if (server) {
        stacks->server = static_cast<AttribStackEntry**>(calloc(server, sizeof(AttribStackEntry*)));
        if (!stacks->server) {
            // Without the server stack the client one is not made either.
            glRecordErrorIn(context, kGLOutOfMemory);
            context->modules.attribStacks = stacks;
            return;
        }
        stacks->serverRoom = server;
    }
    if (client) {
        stacks->client = static_cast<ClientAttribStackEntry**>(calloc(client, sizeof(ClientAttribStackEntry*)));
        if (stacks->client)
            stacks->clientRoom = client;
        else
            glRecordErrorIn(context, kGLOutOfMemory);
    }
    context->modules.attribStacks = stacks;
}

void attribStacksFree(GLContext* context) {
    AttribStacks* stacks = context->modules.attribStacks;
    if (!stacks) return;
    for (uint32_t i = 0; i < stacks->serverRoom && stacks->server[i]; ++i) freeServerEntry(stacks->server[i]);
    for (uint32_t i = 0; i < stacks->clientRoom && stacks->client[i]; ++i) free(stacks->client[i]);
    free(stacks->server);
    free(stacks->client);
    free(stacks);
    context->modules.attribStacks = nullptr;
}

void implPushAttrib(GLContext* context, uint32_t mask) {
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    AttribStacks* stacks = stacksOf(context);
    if (!stacks || stacks->serverUsed >= stacks->serverRoom) return;
    AttribStackEntry*& slot = stacks->server[stacks->serverUsed];
    if (!slot) slot = makeServerEntry(context);
    if (!slot) return glRecordErrorIn(context, kGLOutOfMemory);
    slot->savedMask = mask;
    ++stacks->serverUsed;
    saveServerGroups(context, slot, mask);
}

void implPopAttrib(GLContext* context) {
    flushPendingVertices(context);
    AttribStacks* stacks = stacksOf(context);
    if (!stacks || stacks->serverUsed == 0) return;
    AttribStackEntry* entry = stacks->server[--stacks->serverUsed];
    restoreServerGroups(context, *entry, Restore::Pop);
    armLazyDrawValidation(context);
    updatePendingMaskFlags(context, kPendingMaskWord);
    updatePendingMaskFlags(context, kPendingColorMaskWord);
    if (entry->savedMask & (kEnableBit | kScissorBit)) computeScissorClipRect(context);
    entry->savedMask = 0;
}

void implPushClientAttrib(GLContext* context, uint32_t mask) {
    AttribStacks* stacks = stacksOf(context);
    if (!stacks || stacks->clientUsed >= stacks->clientRoom) return;
    ClientAttribStackEntry*& slot = stacks->client[stacks->clientUsed];
    if (!slot) slot = static_cast<ClientAttribStackEntry*>(calloc(1, sizeof(ClientAttribStackEntry)));
    if (!slot) return glRecordErrorIn(context, kGLOutOfMemory);
    ClientAttribStackEntry& entry = *slot;
    entry.savedMask = mask;
    ++stacks->clientUsed;
    const BufferBindingState* buffers = context->modules.buffers;
    if (mask & kClientPixelStoreBit) {
        entry.pixelStore = context->pixelStore;
        entry.pixelPackBuffer = buffers ? buffers->bindings[kBufferPixelPack].name : 0;
        entry.pixelUnpackBuffer = buffers ? buffers->bindings[kBufferPixelUnpack].name : 0;
    }
    if (mask & kClientVertexArrayBit) {
        const VertexArrayState* arrays = currentVertexArray(context);
        const VertexArrayContext* vertexArrays = context->modules.vertexArrays;
        entry.arrayBuffer = buffers ? buffers->bindings[kBufferArray].name : 0;
        entry.elementArrayBuffer = arrays ? arrays->elementBufferName : 0;
        entry.enabledMask = arrays ? arrays->enabledMask : 0;
        entry.clientActiveTexture = vertexArrays ? vertexArrays->defaultVertexArray.clientActiveTexture : 0;
    }
}

void implPopClientAttrib(GLContext* context) {
    AttribStacks* stacks = stacksOf(context);
    if (!stacks || stacks->clientUsed == 0) return;
    ClientAttribStackEntry& entry = *stacks->client[--stacks->clientUsed];
    const BufferBindingState* buffers = context->modules.buffers;
    if (entry.savedMask & kClientPixelStoreBit) {
        context->pixelStore = entry.pixelStore;
        if (context->hooks.PixelStoreChanged) context->hooks.PixelStoreChanged(context);
        if (buffers && buffers->bindings[kBufferPixelPack].name != entry.pixelPackBuffer)
            bindBufferToBindingIndex(context, kBufferPixelPack, entry.pixelPackBuffer);
        if (buffers && buffers->bindings[kBufferPixelUnpack].name != entry.pixelUnpackBuffer)
            bindBufferToBindingIndex(context, kBufferPixelUnpack, entry.pixelUnpackBuffer);
    }
    if (entry.savedMask & kClientVertexArrayBit) {
        VertexArrayState* arrays = currentVertexArray(context);
        VertexArrayContext* vertexArrays = context->modules.vertexArrays;
        if (arrays && arrays->enabledMask != entry.enabledMask) {
            arrays->enabledMask = entry.enabledMask;
            if (vertexArrays) vertexArrays->vertexArrayDirty |= 0x7;
            // Array draws compiled into a display list take a fresh layout.
            if (vertexArrays) vertexArrays->arrayLayoutChanged = 1;
            armLazyDrawValidation(context);
        }
        if (buffers && buffers->bindings[kBufferArray].name != entry.arrayBuffer)
            bindBufferToBindingIndex(context, kBufferArray, entry.arrayBuffer);
        if (arrays && arrays->elementBufferName != entry.elementArrayBuffer)
            bindVertexArrayElementBuffer(context, kBufferElementArray, entry.elementArrayBuffer, nullptr, arrays);
        if (vertexArrays) vertexArrays->defaultVertexArray.clientActiveTexture = entry.clientActiveTexture;
        if (context->hooks.ClientTextureUnitChanged) context->hooks.ClientTextureUnitChanged(context);
    }
    entry.savedMask = 0;
}

uint32_t attribStackDepth(const GLContext* context) {
    const AttribStacks* stacks = stacksOf(context);
    return stacks ? stacks->serverUsed : 0;
}

uint32_t clientAttribStackDepth(const GLContext* context) {
    const AttribStacks* stacks = stacksOf(context);
    return stacks ? stacks->clientUsed : 0;
}

uint32_t attribStackRoom(const GLContext* context) {
    const AttribStacks* stacks = stacksOf(context);
    return stacks ? stacks->serverRoom : 0;
}

uint32_t clientAttribStackRoom(const GLContext* context) {
    const AttribStacks* stacks = stacksOf(context);
    return stacks ? stacks->clientRoom : 0;
}

int ctxCopyState(GLContext* destination, GLContext* source, uint32_t mask) {
    flushPendingVertices(source);
    flushPendingVertices(destination);
    if (source->pendingStateFlags) commitPendingCurrentState(source);
    if (destination->pendingStateFlags) commitPendingCurrentState(destination);
    // The per-draw-buffer arrays are copied by count: both contexts must
    // have the same number.
    if (drawBufferCount(source) != drawBufferCount(destination)) return 0;
    // The source's groups go through an entry of the destination's shape,
    // then into the destination as a pop would put them.
    AttribStackEntry* entry = makeServerEntry(destination);
    if (!entry) {
        glRecordErrorIn(destination, kGLOutOfMemory);
        return 0;
    }
    entry->savedMask = mask & ~kMultisampleBit;
    saveServerGroups(source, entry, entry->savedMask);
    restoreServerGroups(destination, *entry, Restore::Copy);
    freeServerEntry(entry);
    armLazyDrawValidation(destination);
    return 1;
}
