// The rectangle of glDrawTex* is built as a four-vertex fan in normalised
// device coordinates and drawn through the context's own dispatch table, so
// it takes the same road as any application draw. Everything it changes is
// saved first and put back afterwards; errors raised on the way are dropped.
#include "gl/draw/draw_texture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/context/fixed_point.h"
#include "gl/context/pending_values.h"
#include "gl/draw/lazy_validate_entries.h"

#ifndef GL_TEXTURE_EXTERNAL_OES
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif

namespace {

constexpr int kUnits = 8;

struct DrawTexSavedState {
    GLStateBlock state;
    VertexAttribArray vertex;
    VertexAttribArray texCoords[kUnits];
    BufferObject* vertexBuffer;
    BufferObject* texCoordBuffers[kUnits];
    uint32_t bufferBackedMask;
    uint32_t enabledMask;
    uint32_t vertexArrayDirty;
    uint32_t clientActiveTexture;
    uint32_t bufferNames[kBufferBindingPoints];
    uint32_t pendingError;
};

DispatchTable* activeTable(GLContext* context) {
    return reinterpret_cast<DispatchTable*>(reinterpret_cast<char*>(context) + context->dispatch.dispatchOffset -
                                            offsetof(DispatchTable, slots));
}

#define DRAW_TEX_CALL(table, command, ...) \
    reinterpret_cast<glsig::command*>((table)->slots[glslot::command])(__VA_ARGS__)

VertexArrayState* defaultArrays(GLContext* context) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays ? arrays->currentVertexArray : nullptr;
}

// The texture unit i draws with, or null.
TextureObject* unitTexture(GLContext* context, int unit) {
    const TextureUnitEnables& e = context->state.enables.unitEnables[unit];
    if (e.target2D) return boundTexture(context, uint32_t(unit), kTexture2D);
    if (e.targetExternal) return boundTexture(context, uint32_t(unit), kTextureExternal);
    return nullptr;
}

void drawTexSaveState(GLContext* context, DrawTexSavedState* saved) {
    saved->state = context->state;
    VertexArrayContext* arrays = context->modules.vertexArrays;
    VertexArrayState* va = defaultArrays(context);
    if (!arrays || !va) return;
    saved->vertex = va->attribs[kAttribPosition];
    saved->vertexBuffer = va->attribBuffers[kAttribPosition];
    for (int i = 0; i < kUnits; ++i) {
        saved->texCoords[i] = va->attribs[kAttribTexCoord0 + i];
        saved->texCoordBuffers[i] = va->attribBuffers[kAttribTexCoord0 + i];
    }
    saved->bufferBackedMask = va->bufferBackedMask;
    saved->enabledMask = va->enabledMask;
    saved->vertexArrayDirty = arrays->vertexArrayDirty;
    saved->clientActiveTexture = arrays->defaultVertexArray.clientActiveTexture;
}

void drawTexRestoreState(GLContext* context, const DrawTexSavedState& saved) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    VertexArrayState* va = defaultArrays(context);
    if (arrays && va) {
        va->enabledMask = saved.enabledMask;
        for (int i = 0; i < kUnits; ++i) {
            va->attribs[kAttribTexCoord0 + i] = saved.texCoords[i];
            va->attribBuffers[kAttribTexCoord0 + i] = saved.texCoordBuffers[i];
        }
        va->attribs[kAttribPosition] = saved.vertex;
        va->attribBuffers[kAttribPosition] = saved.vertexBuffer;
        va->bufferBackedMask = saved.bufferBackedMask;
        arrays->defaultVertexArray.clientActiveTexture = saved.clientActiveTexture;
        // The arrays changed under the draw entries: they choose again.
        arrays->vertexArrayDirty = saved.vertexArrayDirty | VA_DIRTY_FORMAT | VA_DIRTY_POINTER | VA_DIRTY_BUFFER;
        installLazyDrawEntries(context);
    }
    DispatchTable* table = activeTable(context);
    const auto setEnable = [&](GLenum cap, bool on) {
        if (on)
            DRAW_TEX_CALL(table, glEnable, cap);
        else
            DRAW_TEX_CALL(table, glDisable, cap);
    };
    setEnable(GL_CULL_FACE, saved.state.enables.cullFace != 0);
    setEnable(GL_LIGHTING, saved.state.enables.lighting != 0);
    setEnable(GL_FOG, saved.state.enables.fog != 0);
    for (uint32_t p = 0; p < 6; ++p) setEnable(GL_CLIP_PLANE0 + p, (saved.state.enables.clipPlaneMask >> p) & 1u);
    DRAW_TEX_CALL(table, glMatrixMode, saved.state.transform.matrixMode);
    context->state = saved.state;
}

float windowToNdc(float w, float origin, float size) { return size != 0.0f ? (w - origin) * 2.0f / size - 1.0f : 0.0f; }

}  // namespace

void drawTexImpl(GLContext* context, const DrawTexRect& rect) {
    const uint32_t pendingError = context->pendingError;
    std::unique_ptr<DrawTexSavedState> saved(new (std::nothrow) DrawTexSavedState());
    if (!saved) return glRecordErrorIn(context, kGLOutOfMemory);
    drawTexSaveState(context, saved.get());
    const BufferBindingState* buffers = context->modules.buffers;
    for (uint32_t k = 0; k < kBufferBindingPoints; ++k) saved->bufferNames[k] = buffers ? buffers->bindings[k].name : 0;

    DispatchTable* table = activeTable(context);
    static constexpr GLenum kModes[] = {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION};
    for (GLenum mode : kModes) {
        DRAW_TEX_CALL(table, glMatrixMode, mode);
        DRAW_TEX_CALL(table, glPushMatrix);
    }
    DRAW_TEX_CALL(table, glDisable, GL_LIGHTING);
    DRAW_TEX_CALL(table, glDisable, GL_CULL_FACE);
    for (GLenum p = 0; p < 6; ++p) DRAW_TEX_CALL(table, glDisable, GL_CLIP_PLANE0 + p);
    for (uint32_t k = 0; k < kBufferBindingPoints; ++k)
        if (saved->bufferNames[k]) bindBufferToBindingIndex(context, k, 0);
    if (context->state.fog.coordSource == GL_FOG_COORDINATE)
        DRAW_TEX_CALL(table, glEnable, GL_FOG);
    else
        DRAW_TEX_CALL(table, glDisable, GL_FOG);
    for (GLenum mode : kModes) {
        DRAW_TEX_CALL(table, glMatrixMode, mode);
        DRAW_TEX_CALL(table, glLoadIdentity);
    }

    const float z = rect.z < 0.0f ? -1.0f : rect.z > 1.0f ? 1.0f : (rect.z - 0.5f) * 2.0f;
    const float* vp = context->state.viewport.viewports[0];
    const float x0 = windowToNdc(rect.x, vp[0], vp[2]), x1 = windowToNdc(rect.x + rect.width, vp[0], vp[2]);
    const float y0 = windowToNdc(rect.y, vp[1], vp[3]), y1 = windowToNdc(rect.y + rect.height, vp[1], vp[3]);
    const float corners[16] = {x0, y0, z, 1, x1, y0, z, 1, x1, y1, z, 1, x0, y1, z, 1};
    DRAW_TEX_CALL(table, glEnableClientState, GL_VERTEX_ARRAY);
    DRAW_TEX_CALL(table, glVertexPointer, 4, GL_FLOAT, 0, corners);

    float coords[kUnits][16];
    for (int i = 0; i < kUnits; ++i) {
        TextureObject* texture = unitTexture(context, i);
        if (!texture) continue;
        const TextureImage* base = textureImage(texture, 0, texture->params.baseLevel);
        const float w = base && base->width > 0 ? float(base->width) : 1.0f;
        const float h = base && base->height > 0 ? float(base->height) : 1.0f;
        const int32_t* crop = texture->params.cropRect;
        const float s0 = float(crop[0]) / w, s1 = float(crop[0] + crop[2]) / w;
        const float t0 = float(crop[1]) / h, t1 = float(crop[1] + crop[3]) / h;
        const float unit[16] = {s0, t0, 0, 1, s1, t0, 0, 1, s1, t1, 0, 1, s0, t1, 0, 1};
        std::copy(unit, unit + 16, coords[i]);
        DRAW_TEX_CALL(table, glClientActiveTexture, GL_TEXTURE0 + GLenum(i));
        DRAW_TEX_CALL(table, glEnableClientState, GL_TEXTURE_COORD_ARRAY);
        DRAW_TEX_CALL(table, glTexCoordPointerEXT, 4, GL_FLOAT, 0, coords[i]);
    }
    DRAW_TEX_CALL(table, glDrawArrays, GL_TRIANGLE_FAN, 0, 4);
    DRAW_TEX_CALL(table, glFlush);

    for (uint32_t k = 0; k < kBufferBindingPoints; ++k)
        if (saved->bufferNames[k]) bindBufferToBindingIndex(context, k, saved->bufferNames[k]);
    for (GLenum mode : kModes) {
        DRAW_TEX_CALL(table, glMatrixMode, mode);
        DRAW_TEX_CALL(table, glPopMatrix);
    }
    drawTexRestoreState(context, *saved);
    context->pendingError = pendingError;
    // The state was put back after the draw: the next draw sets up afresh.
    ++context->callSerial;
}

void drawTexf(GLContext* context, float x, float y, float z, float width, float height) {
    if (!(width > 0.0f) || !(height > 0.0f)) return glRecordErrorIn(context, kGLInvalidValue);
    drawTexImpl(context, {x, y, z, width, height});
}

void drawTexs(GLContext* context, int16_t x, int16_t y, int16_t z, int16_t width, int16_t height) {
    drawTexi(context, x, y, z, width, height);
}

void drawTexi(GLContext* context, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return glRecordErrorIn(context, kGLInvalidValue);
    drawTexImpl(context, {float(x), float(y), float(z), float(width), float(height)});
}

void drawTexx(GLContext* context, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height) {
    drawTexf(context, fixedToFloat(x), fixedToFloat(y), fixedToFloat(z), fixedToFloat(width), fixedToFloat(height));
}
