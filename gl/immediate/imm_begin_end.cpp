// glBegin and glEnd: the checks, then the immediate buffer's Begin/End
// state machine (gl/immediate/imm_vertex_buffer.cpp) once make-current bound it.
#include "gl/immediate/imm_begin_end.h"

#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/dispatch_setup.h"
#include "gl/context/gl_context.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/context/gl_error.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/immediate/vcache_stream.h"
#include "gl/context/state_dirty.h"
#include "gl/context/pending_vertices.h"
#include "gl/fixedfunc/lighting_state.h"
#include "gl/immediate/dispatch_setup.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/state/draw_submit.h"

namespace {

constexpr GLenum kLastPrimitiveMode = 14;  // GL_PATCHES

// A framebuffer object (not the window's) bound for drawing that is not
// complete.
bool drawFramebufferIncomplete(GLContext* context) {
    auto* object = static_cast<FramebufferObject*>(context->drawFramebuffer);
    return object && object->head.name && !checkFramebufferCompleteness(context, object);
}

// With the checks on: the mode, then the framebuffer, then nesting. With
// them off a nested glBegin or an unknown mode still starts nothing.
void begin(GLContext* context, GLenum mode) {
    if (glChecksArguments(context)) {
        if (mode > kLastPrimitiveMode) return glRecordErrorIn(context, kGLInvalidEnum);
        if (drawFramebufferIncomplete(context)) return glRecordErrorIn(context, kGLInvalidFramebufferOperation);
        if (context->beginEnd == kBeginEndInside) return glRecordErrorIn(context, kGLInvalidOperation);
        if (const ProgramObject* program = currentProgram(context); program && programSamplersConflict(program))
            return glRecordErrorIn(context, kGLInvalidOperation);
        if (!checkDualSourceDrawBuffers(context)) return;
    } else if (mode > kLastPrimitiveMode || context->beginEnd == kBeginEndInside) {
        return;
    }
    // The primitive the vertices inside belong to: the lazy validation of
    // glArrayElement keeps the inputs of this mode.
    if (context->drawPrimitive != mode) {
        context->drawPrimitive = mode;
        stateMark(context, DIRTY_PRIMITIVE, &StateDirtySet::primitiveBits, uint8_t(PRIMITIVE_MODE));
    }
    if (context->imm.layout && context->imm.vertexBase) return immBeginPrimitive(context, mode);
    context->beginEnd = kBeginEndInside;
    context->dispatch.dispatchOffset = dispatchOffsetOf(context, &context->dispatch.dispatchBegin);
}

// glEnd outside glBegin/glEnd is refused with the checks on, and ends
// nothing with them off: a batch held back stays as it is.
void end(GLContext* context) {
    if (context->beginEnd != kBeginEndInside) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    if (context->imm.layout && context->imm.vertexBase) {
        immEndPrimitive(context);
    } else {
        context->beginEnd = kBeginEndOutside;
        context->dispatch.dispatchOffset = dispatchOffsetOf(context, &context->dispatch.dispatchCompat);
    }
    // Material changes a program was not to see before the primitive
    // ended: its vertices are drawn under the old material first.
    if (context->imm.deferredMaterialCount) {
        flushPendingVertices(context);
        applyDeferredMaterials(context);
    }
}

}  // namespace

void immBegin_body(GLContext* context, GLenum mode) { begin(context, mode); }
void immEnd_body(GLContext* context) { end(context); }
// The recording set's glBegin and glEnd also write the stream's Begin entry
// (naming the write position) and End entry (naming the words of the
// batch's complete vertices).
void vcacheBegin_body(GLContext* context, GLenum mode) {
    begin(context, mode);
    const ImmediateState& s = context->imm;
    if (context->beginEnd == kBeginEndInside && vcacheRecording(context))
        vcacheAppendMarker(context, uint16_t(kVcOpBegin + mode), uint32_t(s.vertexWrite - s.vertexBase));
}
void vcacheEnd_body(GLContext* context) {
    const ImmediateState& s = context->imm;
    if (context->beginEnd == kBeginEndInside && vcacheRecording(context))
        vcacheAppendMarker(context, kVcOpEnd, s.layout[0].count * s.vertexStride);
    end(context);
}

void immEndAfterMaterialChange_body(GLContext* context) {
    ImmediateState& s = context->imm;
    if (s.materialSavedEnd && s.insideTable) s.insideTable->slots[glslot::glEnd] = s.materialSavedEnd;
    s.materialSavedEnd = nullptr;
    s.materialMark = 0;
    end(context);
    if (context->beginEnd == kBeginEndVcachePending) vcacheFlushVertices(context);
}

void immRejectEndOutside_body(GLContext* context) {
    if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
}
