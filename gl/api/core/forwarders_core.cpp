// Core entries that check nothing: each hands the call to the context's
// implementation.
#include "gl/api/core/core_entries.h"
#include "gl/api/core/entry_frame.h"
#include "gl/context/debug_output.h"
#include "gl/api/swap_hints.h"
#include "gl/draw/draw_commands.h"
#include "gl/objects/conditional_render.h"
#include "gl/objects/player_commands.h"
#include "gl/objects/texture_barrier.h"
#include "gl/shader/shader_commands.h"
#include "gl/state/error_status.h"
#include "gl/state/state_setters.h"

GLuint glCreateProgram_core_body(GLContext* context) { return implCreateProgram(context); }

void glEndConditionalRender_core_body(GLContext* context) { implEndConditionalRender(context); }

void glReleaseShaderCompiler_core_body(GLContext* context) { implReleaseShaderCompiler(context); }

void glMaxShaderCompilerThreads_core_body(GLContext* context, GLuint count) {
    implMaxShaderCompilerThreads(context, count);
}

void glPopDebugGroup_core_body(GLContext* context) { implPopDebugGroup(context); }

GLenum glGetGraphicsResetStatus_core_body(GLContext* context) { return implGetGraphicsResetStatus(context); }

void glTextureBarrier_core_body(GLContext* context) { implTextureBarrier(context); }

// The colours a fragment shader reads back are delivered by the chip behind
// the wait for the earlier pixels' writes, in draw order, whatever the
// shader's coherence: the barrier has nothing left to order.
void glFramebufferFetchBarrier_core_body(GLContext*) {}

void glLockArraysEXT_core_body(GLContext* context, GLint first, GLsizei count) { lockArrays(context, first, count); }

void glUnlockArraysEXT_core_body(GLContext* context) { unlockArrays(context); }

void glAddSwapHintRectWIN_core_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height) {
    implAddSwapHintRectWIN(context, x, y, width, height);
}

GLint glPlayerCommandNew_core_body(GLContext* context, const GLchar* command) {
    return playerCommandNew(context, command);
}

void reservedSlot_core_body(GLContext* context) { implReservedSlotNoop(context); }
