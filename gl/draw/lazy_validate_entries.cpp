// The lazy draw entries: each validates the vertex inputs once, puts the
// draw entry chosen for the array layout (the context's fast-path slot)
// back into its dispatch slot and forwards the call to it. A refused mode
// leaves the lazy entry in place.
#include "gl/draw/lazy_validate_entries.h"

#include <initializer_list>
#include <GL/gl.h>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_context.h"
#include "gl/draw/draw_commands.h"
#include "gl/draw/draw_fast_paths.h"
#include "gl/context/immediate_buffer.h"
#include "gl/context/room_hooks.h"

namespace {

// The chosen entry of `path`; the defaults when none was chosen yet (a
// context whose vertex arrays were never set up).
DispatchEntry fastPath(GLContext* context, DrawFastPath path) {
    if (!context->drawFastPaths[path]) selectDrawFastPaths(context);
    return context->drawFastPaths[path];
}

// Stores the fast path of `path` into `slot` of the live compatibility copy
// and returns it with the command's type.
template <typename Signature>
Signature* install(GLContext* context, DrawFastPath path, int slot) {
    const DispatchEntry entry = fastPath(context, path);
    context->dispatch.dispatchCompat.slots[slot] = entry;
    return reinterpret_cast<Signature*>(entry);
}

// Edge flags matter to filled polygons only.
uint32_t perModeInputs(uint32_t mode) {
    const bool polygons = mode == GL_TRIANGLES || mode == GL_QUADS || mode == GL_POLYGON || mode == 12;
    return polygons ? ~0u : ~(1u << 6);
}

}  // namespace

// No mode to refuse: the vertex inputs are validated for the primitive of
// the last glBegin or draw, and the path goes into the table the attribute
// entries are issued through (the immediate-mode copies keep their lazy
// entry until a glArrayElement reaches them there).
void lazyValidateArrayElement_body(GLContext* context, GLint i) {
    if (context->drawPathsStale) {
        gRoomHooks.immValidateDrawPaths(context);
        context->drawPathsStale = 0;
    }
    context->consumedAttribMask = context->programInputMask & perModeInputs(context->drawPrimitive);
    vertexArrayUpdateEnabledMask(context);
    DispatchTable* table = context->execDispatch ? context->execDispatch : &context->dispatch.dispatchCompat;
    table->slots[glslot::glArrayElement] = fastPath(context, kFastArrayElement);
    reinterpret_cast<glsig::glArrayElement*>(table->slots[glslot::glArrayElement])(i);
}

void lazyValidateDrawArrays_body(GLContext* context, GLenum mode, GLint first, GLsizei count) {
    if (!drawPrepareMode(context, mode)) return;
    install<glsig::glDrawArrays>(context, kFastDrawArrays, glslot::glDrawArrays)(mode, first, count);
}

void lazyValidateDrawElements_body(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (!drawPrepareMode(context, mode)) return;
    install<glsig::glDrawElements>(context, kFastDrawElements, glslot::glDrawElements)(mode, count, type, indices);
}

void lazyValidateDrawRangeElements_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count,
                                        GLenum type, const void* indices) {
    if (!drawPrepareMode(context, mode)) return;
    install<glsig::glDrawRangeElements>(context, kFastDrawRangeElements, glslot::glDrawRangeElements)(
        mode, start, end, count, type, indices);
}

void lazyValidateDrawArraysInstanced_body(GLContext* context, GLenum mode, GLint first, GLsizei count,
                                          GLsizei instances) {
    if (!drawPrepareMode(context, mode)) return;
    install<glsig::glDrawArraysInstancedARB>(context, kFastDrawArraysInstanced, glslot::glDrawArraysInstancedARB)(
        mode, first, count, instances);
}

void lazyValidateDrawElementsInstanced_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                            const void* indices, GLsizei instances) {
    if (!drawPrepareMode(context, mode)) return;
    install<glsig::glDrawElementsInstancedARB>(context, kFastDrawElementsInstanced, glslot::glDrawElementsInstancedARB)(
        mode, count, type, indices, instances);
}

void lazyValidateDrawElementsBaseVertex_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                             const void* indices, GLint baseVertex) {
    if (!drawPrepareMode(context, mode)) return;
    install<glsig::glDrawElementsBaseVertex>(context, kFastDrawElementsBaseVertex, glslot::glDrawElementsBaseVertex)(
        mode, count, type, indices, baseVertex);
}

void lazyValidateDrawRangeElementsBaseVertex_body(GLContext* context, GLenum mode, GLuint start, GLuint end,
                                                  GLsizei count, GLenum type, const void* indices, GLint baseVertex) {
    if (!drawPrepareMode(context, mode)) return;
    install<glsig::glDrawRangeElementsBaseVertex>(context, kFastDrawRangeElementsBaseVertex,
                                                  glslot::glDrawRangeElementsBaseVertex)(mode, start, end, count, type,
                                                                                         indices, baseVertex);
}

void lazyValidateDrawElementsInstancedBaseVertex_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                                      const void* indices, GLsizei instances, GLint baseVertex) {
    if (!drawPrepareMode(context, mode)) return;
    install<glsig::glDrawElementsInstancedBaseVertex>(context, kFastDrawElementsInstancedBaseVertex,
                                                      glslot::glDrawElementsInstancedBaseVertex)(
        mode, count, type, indices, instances, baseVertex);
}

void installLazyDrawEntries(GLContext* context) {
    ContextDispatch& d = context->dispatch;
    const auto entry = [](auto function) { return reinterpret_cast<DispatchEntry>(function); };
    for (DispatchTable* table : {&d.dispatchCompat, &d.dispatchBegin, &d.dispatchReplay})
        table->slots[glslot::glArrayElement] = entry(lazyValidateArrayElement);
    DispatchEntry* slots = d.dispatchCompat.slots;
    slots[glslot::glDrawArrays] = entry(lazyValidateDrawArrays);
    slots[glslot::glDrawElements] = entry(lazyValidateDrawElements);
    slots[glslot::glDrawRangeElements] = entry(lazyValidateDrawRangeElements);
    slots[glslot::glDrawArraysInstancedARB] = entry(lazyValidateDrawArraysInstanced);
    slots[glslot::glDrawElementsInstancedARB] = entry(lazyValidateDrawElementsInstanced);
    slots[glslot::glDrawElementsBaseVertex] = entry(lazyValidateDrawElementsBaseVertex);
    slots[glslot::glDrawRangeElementsBaseVertex] = entry(lazyValidateDrawRangeElementsBaseVertex);
    slots[glslot::glDrawElementsInstancedBaseVertex] = entry(lazyValidateDrawElementsInstancedBaseVertex);
}
