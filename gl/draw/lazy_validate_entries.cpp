#include <initializer_list>

#include "gl/draw/lazy_validate_entries.h"

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/dri/gl_context.h"
#include "gl/draw/draw_commands.h"

namespace {

// Puts the direct entry of `slot` back into the copy and returns it with
// the command's type.
template <typename Signature>
Signature* restore(DispatchTable& table, int slot) {
    table.slots[slot] = dispatchTemplateCompat.slots[slot];
    return reinterpret_cast<Signature*>(table.slots[slot]);
}

template <typename Signature>
Signature* restoreDraw(GLContext* context, int slot) {
    return restore<Signature>(context->dispatch.dispatchCompat, slot);
}

}  // namespace

void lazyValidateArrayElement_body(GLContext* context, GLint i) {
    ContextDispatch& d = context->dispatch;
    for (DispatchTable* table : {&d.dispatchBegin, &d.dispatchReplay})
        restore<glsig::glArrayElement>(*table, glslot::glArrayElement);
    restore<glsig::glArrayElement>(d.dispatchCompat, glslot::glArrayElement)(i);
}

void lazyValidateDrawArrays_body(GLContext* context, GLenum mode, GLint first, GLsizei count) {
    if (!drawPrepareMode(context, mode)) return;
    restoreDraw<glsig::glDrawArrays>(context, glslot::glDrawArrays)(mode, first, count);
}

void lazyValidateDrawElements_body(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (!drawPrepareMode(context, mode)) return;
    restoreDraw<glsig::glDrawElements>(context, glslot::glDrawElements)(mode, count, type, indices);
}

void lazyValidateDrawRangeElements_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count,
                                        GLenum type, const void* indices) {
    if (!drawPrepareMode(context, mode)) return;
    restoreDraw<glsig::glDrawRangeElements>(context, glslot::glDrawRangeElements)(mode, start, end, count, type,
                                                                                  indices);
}

void lazyValidateDrawArraysInstanced_body(GLContext* context, GLenum mode, GLint first, GLsizei count,
                                          GLsizei instances) {
    if (!drawPrepareMode(context, mode)) return;
    restoreDraw<glsig::glDrawArraysInstancedARB>(context, glslot::glDrawArraysInstancedARB)(mode, first, count,
                                                                                            instances);
}

void lazyValidateDrawElementsInstanced_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                            const void* indices, GLsizei instances) {
    if (!drawPrepareMode(context, mode)) return;
    restoreDraw<glsig::glDrawElementsInstancedARB>(context, glslot::glDrawElementsInstancedARB)(mode, count, type,
                                                                                                indices, instances);
}

void lazyValidateDrawElementsBaseVertex_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                             const void* indices, GLint baseVertex) {
    if (!drawPrepareMode(context, mode)) return;
    restoreDraw<glsig::glDrawElementsBaseVertex>(context, glslot::glDrawElementsBaseVertex)(mode, count, type, indices,
                                                                                            baseVertex);
}

void lazyValidateDrawRangeElementsBaseVertex_body(GLContext* context, GLenum mode, GLuint start, GLuint end,
                                                  GLsizei count, GLenum type, const void* indices, GLint baseVertex) {
    if (!drawPrepareMode(context, mode)) return;
    restoreDraw<glsig::glDrawRangeElementsBaseVertex>(context, glslot::glDrawRangeElementsBaseVertex)(
        mode, start, end, count, type, indices, baseVertex);
}

void lazyValidateDrawElementsInstancedBaseVertex_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                                      const void* indices, GLsizei instances, GLint baseVertex) {
    if (!drawPrepareMode(context, mode)) return;
    restoreDraw<glsig::glDrawElementsInstancedBaseVertex>(context, glslot::glDrawElementsInstancedBaseVertex)(
        mode, count, type, indices, instances, baseVertex);
}
