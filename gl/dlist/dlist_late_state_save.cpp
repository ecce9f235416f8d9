// Queries, programs, transform feedback and conditional rendering,
// per-buffer and fragment state, buffer clears, integer texture parameters,
// samplers and syncs, viewport and scissor arrays, compute, image and vertex
// bindings, invalidation, direct-state-access scalars, clip control, debug
// groups and the late extension commands in display lists. Each save
// function runs its command first in GL_COMPILE_AND_EXECUTE mode, then
// records its arguments unchanged (arrays copied); the handlers replay
// through the command's live entry, which checks everything each time the
// list runs. Object names stay names: the list resolves them when it runs.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_param_counts.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"

using dlfields::at;
using dlfields::pack;
using dlfields::PayloadPart;
using dlfields::recordFields;
using dlfields::recordParts;
using dlfields::refusedInsideBeginEnd;

namespace {

// Payloads that only hold room: the bytes are never read.
constexpr uint64_t kUnread = 0;

// The sampler parameter arrays keep four value slots; the border colour
// fills all of them, every other name the first.
uint32_t samplerValueCount(GLenum pname) { return pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1; }

}  // namespace

// ---- Queries, programs, transform feedback and conditional rendering -----------

// Only the occlusion query is kept: any other target leaves GL_INVALID_ENUM
// in the list (after running at once in GL_COMPILE_AND_EXECUTE mode).
void glBeginQuery_save_body(GLContext* context, GLenum target, GLuint id) {
    EXEC_FIRST(glBeginQuery, target, id);
    if (target != GL_SAMPLES_PASSED) return dlistSaveErrorInvalidEnum(context);
    recordFields(context, kDlBeginQuery, target, id);
}
void glEndQuery_save_body(GLContext* context, GLenum target) {
    EXEC_FIRST(glEndQuery, target);
    if (target != GL_SAMPLES_PASSED) return dlistSaveErrorInvalidEnum(context);
    recordFields(context, kDlEndQuery, target);
}
REPLAY_FIELDS(dlExecBeginQuery, glBeginQuery, true, GLenum, GLuint)
REPLAY_FIELDS(dlExecEndQuery, glEndQuery, true, GLenum)
SAVE_FIELDS(glUseProgram, kDlUseProgram, (GLuint program), program)
REPLAY_FIELDS(dlExecUseProgram, glUseProgram, true, GLuint)
SAVE_FIELDS(glBeginTransformFeedback, kDlBeginTransformFeedback, (GLenum mode), mode)
REPLAY_FIELDS(dlExecBeginTransformFeedback, glBeginTransformFeedback, true, GLenum)
SAVE_FIELDS(glBeginConditionalRender, kDlBeginConditionalRender, (GLuint id, GLenum mode), id, mode)
REPLAY_FIELDS(dlExecBeginConditionalRender, glBeginConditionalRender, true, GLuint, GLenum)

// The two ends carry eight bytes that nothing reads.
void glEndTransformFeedback_save_body(GLContext* context) {
    EXEC_FIRST(glEndTransformFeedback);
    recordFields(context, kDlEndTransformFeedback, kUnread);
}
void glEndConditionalRender_save_body(GLContext* context) {
    EXEC_FIRST(glEndConditionalRender);
    recordFields(context, kDlEndConditionalRender, kUnread);
}
REPLAY_AT(dlExecEndTransformFeedback, true, 8, glEndTransformFeedback)
REPLAY_AT(dlExecEndConditionalRender, true, 8, glEndConditionalRender)

SAVE_FIELDS(glUniformBlockBinding, kDlUniformBlockBinding, (GLuint program, GLuint block, GLuint binding), program,
            block, binding)
REPLAY_FIELDS(dlExecUniformBlockBinding, glUniformBlockBinding, true, GLuint, GLuint, GLuint)
SAVE_FIELDS(glQueryCounter, kDlQueryCounter, (GLuint id, GLenum target), id, target)
REPLAY_FIELDS(dlExecQueryCounter, glQueryCounter, true, GLuint, GLenum)
SAVE_FIELDS(glBindTransformFeedback, kDlBindTransformFeedback, (GLenum target, GLuint id), target, id)
REPLAY_FIELDS(dlExecBindTransformFeedback, glBindTransformFeedback, true, GLenum, GLuint)
SAVE_FIELDS(glBeginQueryIndexed, kDlBeginQueryIndexed, (GLenum target, GLuint index, GLuint id), target, index, id)
REPLAY_FIELDS(dlExecBeginQueryIndexed, glBeginQueryIndexed, true, GLenum, GLuint, GLuint)
SAVE_FIELDS(glEndQueryIndexed, kDlEndQueryIndexed, (GLenum target, GLuint index), target, index)
REPLAY_FIELDS(dlExecEndQueryIndexed, glEndQueryIndexed, true, GLenum, GLuint)
SAVE_FIELDS(glProgramParameteri, kDlProgramParameteri, (GLuint program, GLenum pname, GLint value), program, pname,
            value)
REPLAY_FIELDS(dlExecProgramParameteri, glProgramParameteri, true, GLuint, GLenum, GLint)
SAVE_FIELDS(glUseProgramStages, kDlUseProgramStages, (GLuint pipeline, GLbitfield stages, GLuint program), pipeline,
            stages, program)
REPLAY_FIELDS(dlExecUseProgramStages, glUseProgramStages, true, GLuint, GLbitfield, GLuint)

// ---- Per-buffer and fragment state, buffer clears ---------------------------------

void glDrawBuffers_save_body(GLContext* context, GLsizei n, const GLenum* bufs) {
    EXEC_FIRST(glDrawBuffers, n, bufs);
    if (n > 0 && !bufs) return;
    recordParts(context, kDlDrawBuffers, {{&n, 4}, {bufs, 4 * int64_t(n)}});
}
const uint8_t* dlExecDrawBuffers(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLsizei n = at<GLsizei>(payload, 0);
    DLIST_EXECUTE(glDrawBuffers, n, reinterpret_cast<const GLenum*>(payload + 4));
    return payload + 4 + 4 * uint32_t(n);
}

SAVE_FIELDS(glColorMaski, kDlColorMaski, (GLuint index, GLboolean r, GLboolean g, GLboolean b, GLboolean a), index, r,
            g, b, a)
REPLAY_FIELDS(dlExecColorMaski, glColorMaski, true, GLuint, GLboolean, GLboolean, GLboolean, GLboolean)
SAVE_FIELDS(glEnablei, kDlEnablei, (GLenum target, GLuint index), target, index)
REPLAY_FIELDS(dlExecEnablei, glEnablei, true, GLenum, GLuint)
SAVE_FIELDS(glDisablei, kDlDisablei, (GLenum target, GLuint index), target, index)
REPLAY_FIELDS(dlExecDisablei, glDisablei, true, GLenum, GLuint)
SAVE_FIELDS(glClampColorARB, kDlClampColor, (GLenum target, GLenum clamp), target, clamp)
REPLAY_FIELDS(dlExecClampColor, glClampColorARB, true, GLenum, GLenum)

// A colour clear keeps its four values, any other buffer one: the caller's
// array is read no further.
#define CLEAR_BUFFER(sfx, T)                                                                                   \
    void glClearBuffer##sfx##_save_body(GLContext* context, GLenum buffer, GLint drawbuffer, const T* value) { \
        EXEC_FIRST(glClearBuffer##sfx, buffer, drawbuffer, value);                                             \
        if (!value) return;                                                                                    \
        T v[4] = {};                                                                                           \
        memcpy(v, value, buffer == GL_COLOR ? sizeof v : sizeof v[0]);                                         \
        recordFields(context, kDlClearBuffer##sfx, buffer, drawbuffer, v[0], v[1], v[2], v[3]);                \
    }                                                                                                          \
    const uint8_t* dlExecClearBuffer##sfx(GLContext* context, const uint8_t* payload) {                        \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                    \
        T v[4];                                                                                                \
        memcpy(v, payload + 8, sizeof v);                                                                      \
        DLIST_EXECUTE(glClearBuffer##sfx, at<GLenum>(payload, 0), at<GLint>(payload, 4), v);                   \
        return payload + 24;                                                                                   \
    }
CLEAR_BUFFER(iv, GLint)
CLEAR_BUFFER(uiv, GLuint)
CLEAR_BUFFER(fv, GLfloat)
SAVE_FIELDS(glClearBufferfi, kDlClearBufferfi, (GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil), buffer,
            drawbuffer, depth, stencil)
REPLAY_FIELDS(dlExecClearBufferfi, glClearBufferfi, true, GLenum, GLint, GLfloat, GLint)

SAVE_FIELDS(glProvokingVertexEXT, kDlProvokingVertex, (GLenum mode), mode)
REPLAY_FIELDS(dlExecProvokingVertex, glProvokingVertexEXT, true, GLenum)
SAVE_FIELDS(glSampleMaski, kDlSampleMaski, (GLuint maskNumber, GLbitfield mask), maskNumber, mask)
REPLAY_FIELDS(dlExecSampleMaski, glSampleMaski, true, GLuint, GLbitfield)
SAVE_FIELDS(glMinSampleShadingARB, kDlMinSampleShading, (GLfloat value), value)
REPLAY_FIELDS(dlExecMinSampleShading, glMinSampleShadingARB, true, GLfloat)
SAVE_FIELDS(glBlendEquationiARB, kDlBlendEquationi, (GLuint buf, GLenum mode), buf, mode)
REPLAY_FIELDS(dlExecBlendEquationi, glBlendEquationiARB, true, GLuint, GLenum)
SAVE_FIELDS(glBlendEquationSeparateiARB, kDlBlendEquationSeparatei, (GLuint buf, GLenum rgb, GLenum alpha), buf, rgb,
            alpha)
REPLAY_FIELDS(dlExecBlendEquationSeparatei, glBlendEquationSeparateiARB, true, GLuint, GLenum, GLenum)
SAVE_FIELDS(glBlendFunciARB, kDlBlendFunci, (GLuint buf, GLenum src, GLenum dst), buf, src, dst)
REPLAY_FIELDS(dlExecBlendFunci, glBlendFunciARB, true, GLuint, GLenum, GLenum)
SAVE_FIELDS(glBlendFuncSeparateiARB, kDlBlendFuncSeparatei,
            (GLuint buf, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha), buf, srcRGB, dstRGB, srcAlpha,
            dstAlpha)
REPLAY_FIELDS(dlExecBlendFuncSeparatei, glBlendFuncSeparateiARB, true, GLuint, GLenum, GLenum, GLenum, GLenum)
SAVE_FIELDS(glPatchParameteri, kDlPatchParameteri, (GLenum pname, GLint value), pname, value)
REPLAY_FIELDS(dlExecPatchParameteri, glPatchParameteri, true, GLenum, GLint)
SAVE_FIELDS(glDepthRangef, kDlDepthRangef, (GLfloat n, GLfloat f), n, f)
REPLAY_FIELDS(dlExecDepthRangef, glDepthRangef, true, GLfloat, GLfloat)
SAVE_FIELDS(glClearDepthf, kDlClearDepthf, (GLfloat d), d)
REPLAY_FIELDS(dlExecClearDepthf, glClearDepthf, true, GLfloat)

// ---- Integer texture parameters, multisample images, samplers and syncs ----------

// Exactly the values the name takes; a name without a count is
// GL_INVALID_ENUM when the list runs.
#define TEX_PARAMETER_I(sfx, T, handler)                                                                        \
    void glTexParameter##sfx##EXT_save_body(GLContext* context, GLenum target, GLenum pname, const T* params) { \
        EXEC_FIRST(glTexParameter##sfx##EXT, target, pname, params);                                            \
        const int32_t count = texParameterParamCount(pname);                                                    \
        if (count < 0) return dlistSaveErrorInvalidEnum(context);                                               \
        if (!params) return;                                                                                    \
        recordParts(context, kDlTexParameter##sfx, {{&target, 4}, {&pname, 4}, {params, 4 * count}});           \
    }                                                                                                           \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                                        \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                     \
        const GLenum pname = at<GLenum>(payload, 4);                                                            \
        DLIST_EXECUTE(glTexParameter##sfx##EXT, at<GLenum>(payload, 0), pname,                                  \
                      reinterpret_cast<const T*>(payload + 8));                                                 \
        return payload + 8 + 4 * uint32_t(texParameterParamCount(pname));                                       \
    }
TEX_PARAMETER_I(Iiv, GLint, dlExecTexParameterIiv)
TEX_PARAMETER_I(Iuiv, GLuint, dlExecTexParameterIuiv)

// The handle keeps all its bits.
void glDeleteSync_save_body(GLContext* context, GLsync sync) {
    EXEC_FIRST(glDeleteSync, sync);
    recordFields(context, kDlDeleteSync, uint64_t(reinterpret_cast<uintptr_t>(sync)));
}
const uint8_t* dlExecDeleteSync(GLContext* context, const uint8_t* payload) {
    DLIST_EXECUTE(glDeleteSync, reinterpret_cast<GLsync>(uintptr_t(at<uint64_t>(payload, 0))));
    return payload + 8;
}
void glWaitSync_save_body(GLContext* context, GLsync sync, GLbitfield flags, GLuint64 timeout) {
    EXEC_FIRST(glWaitSync, sync, flags, timeout);
    recordFields(context, kDlWaitSync, uint64_t(reinterpret_cast<uintptr_t>(sync)), flags, uint32_t(0), timeout);
}
const uint8_t* dlExecWaitSync(GLContext* context, const uint8_t* payload) {
    DLIST_EXECUTE(glWaitSync, reinterpret_cast<GLsync>(uintptr_t(at<uint64_t>(payload, 0))), at<GLbitfield>(payload, 8),
                  at<GLuint64>(payload, 16));
    return payload + 24;
}

void glTexImage2DMultisample_save_body(GLContext* context, GLenum target, GLsizei samples, GLenum internalformat,
                                       GLsizei width, GLsizei height, GLboolean fixedsamplelocations) {
    EXEC_FIRST(glTexImage2DMultisample, target, samples, internalformat, width, height, fixedsamplelocations);
    recordFields(context, kDlTexImage2DMultisample, target, samples, internalformat, width, height,
                 uint8_t(fixedsamplelocations), uint8_t(0), uint16_t(0));
}
REPLAY_AT(dlExecTexImage2DMultisample, false, 24, glTexImage2DMultisample, at<GLenum>(payload, 0),
          at<GLsizei>(payload, 4), at<GLenum>(payload, 8), at<GLsizei>(payload, 12), at<GLsizei>(payload, 16),
          payload[20])
void glTexImage3DMultisample_save_body(GLContext* context, GLenum target, GLsizei samples, GLenum internalformat,
                                       GLsizei width, GLsizei height, GLsizei depth, GLboolean fixedsamplelocations) {
    EXEC_FIRST(glTexImage3DMultisample, target, samples, internalformat, width, height, depth, fixedsamplelocations);
    recordFields(context, kDlTexImage3DMultisample, target, samples, internalformat, width, height, depth,
                 uint8_t(fixedsamplelocations), uint8_t(0), uint16_t(0));
}
REPLAY_AT(dlExecTexImage3DMultisample, false, 28, glTexImage3DMultisample, at<GLenum>(payload, 0),
          at<GLsizei>(payload, 4), at<GLenum>(payload, 8), at<GLsizei>(payload, 12), at<GLsizei>(payload, 16),
          at<GLsizei>(payload, 20), payload[24])

// The sampler commands replay between glBegin and glEnd too.
SAVE_FIELDS(glBindSampler, kDlBindSampler, (GLuint unit, GLuint sampler), unit, sampler)
REPLAY_FIELDS(dlExecBindSampler, glBindSampler, false, GLuint, GLuint)
SAVE_FIELDS(glSamplerParameteri, kDlSamplerParameteri, (GLuint sampler, GLenum pname, GLint param), sampler, pname,
            param)
REPLAY_FIELDS(dlExecSamplerParameteri, glSamplerParameteri, false, GLuint, GLenum, GLint)
SAVE_FIELDS(glSamplerParameterf, kDlSamplerParameterf, (GLuint sampler, GLenum pname, GLfloat param), sampler, pname,
            param)
REPLAY_FIELDS(dlExecSamplerParameterf, glSamplerParameterf, false, GLuint, GLenum, GLfloat)

// The array forms: four value slots, filled from the first by the values
// the name takes, the rest zero.
#define SAMPLER_ARRAY(sfx, T)                                                                                    \
    void glSamplerParameter##sfx##_save_body(GLContext* context, GLuint sampler, GLenum pname, const T* param) { \
        EXEC_FIRST(glSamplerParameter##sfx, sampler, pname, param);                                              \
        if (!param) return;                                                                                      \
        T v[4] = {};                                                                                             \
        memcpy(v, param, sizeof(T) * samplerValueCount(pname));                                                  \
        recordFields(context, kDlSamplerParameter##sfx, sampler, pname, v[0], v[1], v[2], v[3]);                 \
    }                                                                                                            \
    const uint8_t* dlExecSamplerParameter##sfx(GLContext* context, const uint8_t* payload) {                     \
        T v[4];                                                                                                  \
        memcpy(v, payload + 8, sizeof v);                                                                        \
        DLIST_EXECUTE(glSamplerParameter##sfx, at<GLuint>(payload, 0), at<GLenum>(payload, 4), v);               \
        return payload + 24;                                                                                     \
    }
SAMPLER_ARRAY(iv, GLint)
SAMPLER_ARRAY(fv, GLfloat)
SAMPLER_ARRAY(Iiv, GLint)
SAMPLER_ARRAY(Iuiv, GLuint)

// ---- Viewport, scissor and depth-range arrays -------------------------------------

// first, count, then count elements of 16 bytes; a negative count or one
// whose payload would not fit is GL_INVALID_VALUE when the list runs.
#define INDEXED_ARRAY(cmd, T, opcode, handler)                                              \
    void cmd##_save_body(GLContext* context, GLuint first, GLsizei count, const T* v) {     \
        EXEC_FIRST(cmd, first, count, v);                                                   \
        if (count > 0 && !v) return;                                                        \
        recordParts(context, opcode, {{&first, 4}, {&count, 4}, {v, 16 * int64_t(count)}}); \
    }                                                                                       \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                    \
        if (refusedInsideBeginEnd(context)) return nullptr;                                 \
        const GLsizei count = at<GLsizei>(payload, 4);                                      \
        DLIST_EXECUTE(cmd, at<GLuint>(payload, 0), count,                                   \
                      dlfields::aligned<T>(payload + 8, 16 / sizeof(T) * count).data());    \
        return payload + 8 + 16 * uint32_t(count);                                          \
    }
INDEXED_ARRAY(glViewportArrayv, GLfloat, kDlViewportArrayv, dlExecViewportArrayv)
INDEXED_ARRAY(glScissorArrayv, GLint, kDlScissorArrayv, dlExecScissorArrayv)
INDEXED_ARRAY(glDepthRangeArrayv, GLdouble, kDlDepthRangeArrayv, dlExecDepthRangeArrayv)

SAVE_FIELDS(glViewportIndexedf, kDlViewportIndexedf, (GLuint index, GLfloat x, GLfloat y, GLfloat w, GLfloat h), index,
            x, y, w, h)
REPLAY_FIELDS(dlExecViewportIndexedf, glViewportIndexedf, true, GLuint, GLfloat, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glScissorIndexed, kDlScissorIndexed,
            (GLuint index, GLint left, GLint bottom, GLsizei width, GLsizei height), index, left, bottom, width, height)
REPLAY_FIELDS(dlExecScissorIndexed, glScissorIndexed, true, GLuint, GLint, GLint, GLsizei, GLsizei)
#define INDEXED_VECTOR(cmd, T, opcode, handler)                              \
    void cmd##_save_body(GLContext* context, GLuint index, const T* v) {     \
        EXEC_FIRST(cmd, index, v);                                           \
        if (v) recordFields(context, opcode, index, v[0], v[1], v[2], v[3]); \
    }                                                                        \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {     \
        if (refusedInsideBeginEnd(context)) return nullptr;                  \
        T v[4];                                                              \
        memcpy(v, payload + 4, sizeof v);                                    \
        DLIST_EXECUTE(cmd, at<GLuint>(payload, 0), v);                       \
        return payload + 20;                                                 \
    }
INDEXED_VECTOR(glViewportIndexedfv, GLfloat, kDlViewportIndexedfv, dlExecViewportIndexedfv)
INDEXED_VECTOR(glScissorIndexedv, GLint, kDlScissorIndexedv, dlExecScissorIndexedv)
void glDepthRangeIndexed_save_body(GLContext* context, GLuint index, GLdouble n, GLdouble f) {
    EXEC_FIRST(glDepthRangeIndexed, index, n, f);
    recordFields(context, kDlDepthRangeIndexed, index, uint32_t(0), n, f);
}
REPLAY_AT(dlExecDepthRangeIndexed, true, 24, glDepthRangeIndexed, at<GLuint>(payload, 0), at<GLdouble>(payload, 8),
          at<GLdouble>(payload, 16))

// ---- Images, compute, copies, framebuffer parameters, invalidation, views ----------

void glBindImageTexture_save_body(GLContext* context, GLuint unit, GLuint texture, GLint level, GLboolean layered,
                                  GLint layer, GLenum access, GLenum format) {
    EXEC_FIRST(glBindImageTexture, unit, texture, level, layered, layer, access, format);
    recordFields(context, kDlBindImageTexture, unit, texture, level, uint8_t(layered), uint8_t(0), uint16_t(0), layer,
                 access, format);
}
REPLAY_AT(dlExecBindImageTexture, true, 28, glBindImageTexture, at<GLuint>(payload, 0), at<GLuint>(payload, 4),
          at<GLint>(payload, 8), payload[12], at<GLint>(payload, 16), at<GLenum>(payload, 20), at<GLenum>(payload, 24))
SAVE_FIELDS(glDispatchCompute, kDlDispatchCompute, (GLuint x, GLuint y, GLuint z), x, y, z)
REPLAY_FIELDS(dlExecDispatchCompute, glDispatchCompute, true, GLuint, GLuint, GLuint)
// GL refuses an indirect dispatch while a list is compiled: nothing is kept
// and, in GL_COMPILE_AND_EXECUTE mode too, nothing runs.
void glDispatchComputeIndirect_save_body(GLContext* context, GLintptr) {
    glRecordErrorIn(context, kGLInvalidOperation);
}
REPLAY_FIELDS(dlExecDispatchComputeIndirect, glDispatchComputeIndirect, true, GLintptr)
SAVE_FIELDS(glCopyImageSubData, kDlCopyImageSubData,
            (GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX, GLint srcY, GLint srcZ, GLuint dstName,
             GLenum dstTarget, GLint dstLevel, GLint dstX, GLint dstY, GLint dstZ, GLsizei width, GLsizei height,
             GLsizei depth),
            srcName, srcTarget, srcLevel, srcX, srcY, srcZ, dstName, dstTarget, dstLevel, dstX, dstY, dstZ, width,
            height, depth)
REPLAY_FIELDS(dlExecCopyImageSubData, glCopyImageSubData, false, GLuint, GLenum, GLint, GLint, GLint, GLint, GLuint,
              GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei)
SAVE_FIELDS(glFramebufferParameteri, kDlFramebufferParameteri, (GLenum target, GLenum pname, GLint param), target,
            pname, param)
REPLAY_FIELDS(dlExecFramebufferParameteri, glFramebufferParameteri, true, GLenum, GLenum, GLint)
SAVE_FIELDS(glInvalidateTexSubImage, kDlInvalidateTexSubImage,
            (GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth),
            texture, level, x, y, z, width, height, depth)
REPLAY_FIELDS(dlExecInvalidateTexSubImage, glInvalidateTexSubImage, true, GLuint, GLint, GLint, GLint, GLint, GLsizei,
              GLsizei, GLsizei)
SAVE_FIELDS(glInvalidateTexImage, kDlInvalidateTexImage, (GLuint texture, GLint level), texture, level)
REPLAY_FIELDS(dlExecInvalidateTexImage, glInvalidateTexImage, true, GLuint, GLint)
void glInvalidateBufferSubData_save_body(GLContext* context, GLuint buffer, GLintptr offset, GLsizeiptr length) {
    EXEC_FIRST(glInvalidateBufferSubData, buffer, offset, length);
    recordFields(context, kDlInvalidateBufferSubData, buffer, uint32_t(0), int64_t(offset), int64_t(length));
}
REPLAY_AT(dlExecInvalidateBufferSubData, true, 24, glInvalidateBufferSubData, at<GLuint>(payload, 0),
          GLintptr(at<int64_t>(payload, 8)), GLsizeiptr(at<int64_t>(payload, 16)))
SAVE_FIELDS(glInvalidateBufferData, kDlInvalidateBufferData, (GLuint buffer), buffer)
REPLAY_FIELDS(dlExecInvalidateBufferData, glInvalidateBufferData, true, GLuint)
SAVE_FIELDS(glShaderStorageBlockBinding, kDlShaderStorageBlockBinding, (GLuint program, GLuint block, GLuint binding),
            program, block, binding)
REPLAY_FIELDS(dlExecShaderStorageBlockBinding, glShaderStorageBlockBinding, true, GLuint, GLuint, GLuint)
SAVE_FIELDS(glTextureView, kDlTextureView,
            (GLuint texture, GLenum target, GLuint orig, GLenum internalformat, GLuint minlevel, GLuint numlevels,
             GLuint minlayer, GLuint numlayers),
            texture, target, orig, internalformat, minlevel, numlevels, minlayer, numlayers)
REPLAY_FIELDS(dlExecTextureView, glTextureView, true, GLuint, GLenum, GLuint, GLenum, GLuint, GLuint, GLuint, GLuint)

// ---- Separate vertex formats and bindings -----------------------------------------

void glBindVertexBuffer_save_body(GLContext* context, GLuint bindingindex, GLuint buffer, GLintptr offset,
                                  GLsizei stride) {
    EXEC_FIRST(glBindVertexBuffer, bindingindex, buffer, offset, stride);
    recordFields(context, kDlBindVertexBuffer, bindingindex, buffer, int64_t(offset), stride, uint32_t(0));
}
REPLAY_AT(dlExecBindVertexBuffer, true, 24, glBindVertexBuffer, at<GLuint>(payload, 0), at<GLuint>(payload, 4),
          GLintptr(at<int64_t>(payload, 8)), at<GLsizei>(payload, 16))
void glVertexAttribFormat_save_body(GLContext* context, GLuint attribindex, GLint size, GLenum type,
                                    GLboolean normalized, GLuint relativeoffset) {
    EXEC_FIRST(glVertexAttribFormat, attribindex, size, type, normalized, relativeoffset);
    recordFields(context, kDlVertexAttribFormat, attribindex, size, type, uint8_t(normalized), uint8_t(0), uint16_t(0),
                 relativeoffset);
}
REPLAY_AT(dlExecVertexAttribFormat, true, 20, glVertexAttribFormat, at<GLuint>(payload, 0), at<GLint>(payload, 4),
          at<GLenum>(payload, 8), payload[12], at<GLuint>(payload, 16))
SAVE_FIELDS(glVertexAttribIFormat, kDlVertexAttribIFormat, (GLuint index, GLint size, GLenum type, GLuint offset),
            index, size, type, offset)
REPLAY_FIELDS(dlExecVertexAttribIFormat, glVertexAttribIFormat, true, GLuint, GLint, GLenum, GLuint)
SAVE_FIELDS(glVertexAttribLFormat, kDlVertexAttribLFormat, (GLuint index, GLint size, GLenum type, GLuint offset),
            index, size, type, offset)
REPLAY_FIELDS(dlExecVertexAttribLFormat, glVertexAttribLFormat, true, GLuint, GLint, GLenum, GLuint)
SAVE_FIELDS(glVertexAttribBinding, kDlVertexAttribBinding, (GLuint index, GLuint binding), index, binding)
REPLAY_FIELDS(dlExecVertexAttribBinding, glVertexAttribBinding, true, GLuint, GLuint)
SAVE_FIELDS(glVertexBindingDivisor, kDlVertexBindingDivisor, (GLuint binding, GLuint divisor), binding, divisor)
REPLAY_FIELDS(dlExecVertexBindingDivisor, glVertexBindingDivisor, true, GLuint, GLuint)

// ---- Direct state access with scalar arguments, clip control ----------------------

SAVE_FIELDS(glClipControl, kDlClipControl, (GLenum origin, GLenum depth), origin, depth)
REPLAY_FIELDS(dlExecClipControl, glClipControl, true, GLenum, GLenum)
SAVE_FIELDS(glTransformFeedbackBufferBase, kDlTransformFeedbackBufferBase, (GLuint xfb, GLuint index, GLuint buffer),
            xfb, index, buffer)
REPLAY_FIELDS(dlExecTransformFeedbackBufferBase, glTransformFeedbackBufferBase, true, GLuint, GLuint, GLuint)
void glTransformFeedbackBufferRange_save_body(GLContext* context, GLuint xfb, GLuint index, GLuint buffer,
                                              GLintptr offset, GLsizeiptr size) {
    EXEC_FIRST(glTransformFeedbackBufferRange, xfb, index, buffer, offset, size);
    recordFields(context, kDlTransformFeedbackBufferRange, xfb, index, buffer, uint32_t(0), int64_t(offset),
                 int64_t(size));
}
REPLAY_AT(dlExecTransformFeedbackBufferRange, true, 32, glTransformFeedbackBufferRange, at<GLuint>(payload, 0),
          at<GLuint>(payload, 4), at<GLuint>(payload, 8), GLintptr(at<int64_t>(payload, 16)),
          GLsizeiptr(at<int64_t>(payload, 24)))
SAVE_FIELDS(glCopyNamedBufferSubData, kDlCopyNamedBufferSubData,
            (GLuint readBuffer, GLuint writeBuffer, GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size),
            readBuffer, writeBuffer, int64_t(readOffset), int64_t(writeOffset), int64_t(size))
REPLAY_FIELDS(dlExecCopyNamedBufferSubData, glCopyNamedBufferSubData, true, GLuint, GLuint, GLintptr, GLintptr,
              GLsizeiptr)
SAVE_FIELDS(glNamedFramebufferParameteri, kDlNamedFramebufferParameteri,
            (GLuint framebuffer, GLenum pname, GLint param), framebuffer, pname, param)
REPLAY_FIELDS(dlExecNamedFramebufferParameteri, glNamedFramebufferParameteri, true, GLuint, GLenum, GLint)
SAVE_FIELDS(glNamedFramebufferDrawBuffer, kDlNamedFramebufferDrawBuffer, (GLuint framebuffer, GLenum buf), framebuffer,
            buf)
REPLAY_FIELDS(dlExecNamedFramebufferDrawBuffer, glNamedFramebufferDrawBuffer, true, GLuint, GLenum)
SAVE_FIELDS(glNamedFramebufferReadBuffer, kDlNamedFramebufferReadBuffer, (GLuint framebuffer, GLenum src), framebuffer,
            src)
REPLAY_FIELDS(dlExecNamedFramebufferReadBuffer, glNamedFramebufferReadBuffer, true, GLuint, GLenum)
SAVE_FIELDS(glClearNamedFramebufferfi, kDlClearNamedFramebufferfi,
            (GLuint framebuffer, GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil), framebuffer, buffer,
            drawbuffer, depth, stencil)
REPLAY_FIELDS(dlExecClearNamedFramebufferfi, glClearNamedFramebufferfi, true, GLuint, GLenum, GLint, GLfloat, GLint)
SAVE_FIELDS(glCopyTextureSubImage1D, kDlCopyTextureSubImage1D,
            (GLuint texture, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width), texture, level, xoffset, x,
            y, width)
REPLAY_FIELDS(dlExecCopyTextureSubImage1D, glCopyTextureSubImage1D, true, GLuint, GLint, GLint, GLint, GLint, GLsizei)
SAVE_FIELDS(glCopyTextureSubImage2D, kDlCopyTextureSubImage2D,
            (GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
             GLsizei height),
            texture, level, xoffset, yoffset, x, y, width, height)
REPLAY_FIELDS(dlExecCopyTextureSubImage2D, glCopyTextureSubImage2D, true, GLuint, GLint, GLint, GLint, GLint, GLint,
              GLsizei, GLsizei)
SAVE_FIELDS(glCopyTextureSubImage3D, kDlCopyTextureSubImage3D,
            (GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y, GLsizei width,
             GLsizei height),
            texture, level, xoffset, yoffset, zoffset, x, y, width, height)
REPLAY_FIELDS(dlExecCopyTextureSubImage3D, glCopyTextureSubImage3D, true, GLuint, GLint, GLint, GLint, GLint, GLint,
              GLint, GLsizei, GLsizei)
SAVE_FIELDS(glTextureParameterf, kDlTextureParameterf, (GLuint texture, GLenum pname, GLfloat param), texture, pname,
            param)
REPLAY_FIELDS(dlExecTextureParameterf, glTextureParameterf, true, GLuint, GLenum, GLfloat)
SAVE_FIELDS(glTextureParameteri, kDlTextureParameteri, (GLuint texture, GLenum pname, GLint param), texture, pname,
            param)
REPLAY_FIELDS(dlExecTextureParameteri, glTextureParameteri, true, GLuint, GLenum, GLint)
SAVE_FIELDS(glBindTextureUnit, kDlBindTextureUnit, (GLuint unit, GLuint texture), unit, texture)
REPLAY_FIELDS(dlExecBindTextureUnit, glBindTextureUnit, true, GLuint, GLuint)
SAVE_FIELDS(glVertexArrayElementBuffer, kDlVertexArrayElementBuffer, (GLuint vaobj, GLuint buffer), vaobj, buffer)
REPLAY_FIELDS(dlExecVertexArrayElementBuffer, glVertexArrayElementBuffer, true, GLuint, GLuint)
void glVertexArrayVertexBuffer_save_body(GLContext* context, GLuint vaobj, GLuint bindingindex, GLuint buffer,
                                         GLintptr offset, GLsizei stride) {
    EXEC_FIRST(glVertexArrayVertexBuffer, vaobj, bindingindex, buffer, offset, stride);
    recordFields(context, kDlVertexArrayVertexBuffer, vaobj, bindingindex, buffer, uint32_t(0), int64_t(offset), stride,
                 uint32_t(0));
}
REPLAY_AT(dlExecVertexArrayVertexBuffer, true, 32, glVertexArrayVertexBuffer, at<GLuint>(payload, 0),
          at<GLuint>(payload, 4), at<GLuint>(payload, 8), GLintptr(at<int64_t>(payload, 16)), at<GLsizei>(payload, 24))
SAVE_FIELDS(glVertexArrayAttribBinding, kDlVertexArrayAttribBinding, (GLuint vaobj, GLuint index, GLuint binding),
            vaobj, index, binding)
REPLAY_FIELDS(dlExecVertexArrayAttribBinding, glVertexArrayAttribBinding, true, GLuint, GLuint, GLuint)
void glVertexArrayAttribFormat_save_body(GLContext* context, GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                         GLboolean normalized, GLuint relativeoffset) {
    EXEC_FIRST(glVertexArrayAttribFormat, vaobj, attribindex, size, type, normalized, relativeoffset);
    recordFields(context, kDlVertexArrayAttribFormat, vaobj, attribindex, size, type, uint8_t(normalized), uint8_t(0),
                 uint16_t(0), relativeoffset);
}
REPLAY_AT(dlExecVertexArrayAttribFormat, true, 24, glVertexArrayAttribFormat, at<GLuint>(payload, 0),
          at<GLuint>(payload, 4), at<GLint>(payload, 8), at<GLenum>(payload, 12), payload[16], at<GLuint>(payload, 20))
SAVE_FIELDS(glVertexArrayAttribIFormat, kDlVertexArrayAttribIFormat,
            (GLuint vaobj, GLuint index, GLint size, GLenum type, GLuint offset), vaobj, index, size, type, offset)
REPLAY_FIELDS(dlExecVertexArrayAttribIFormat, glVertexArrayAttribIFormat, true, GLuint, GLuint, GLint, GLenum, GLuint)
SAVE_FIELDS(glVertexArrayAttribLFormat, kDlVertexArrayAttribLFormat,
            (GLuint vaobj, GLuint index, GLint size, GLenum type, GLuint offset), vaobj, index, size, type, offset)
REPLAY_FIELDS(dlExecVertexArrayAttribLFormat, glVertexArrayAttribLFormat, true, GLuint, GLuint, GLint, GLenum, GLuint)
SAVE_FIELDS(glVertexArrayBindingDivisor, kDlVertexArrayBindingDivisor, (GLuint vaobj, GLuint binding, GLuint divisor),
            vaobj, binding, divisor)
REPLAY_FIELDS(dlExecVertexArrayBindingDivisor, glVertexArrayBindingDivisor, true, GLuint, GLuint, GLuint)

// ---- Debug groups, labels, argument-less commands, binaries, late extensions -------

// The message or label: exactly length bytes, no terminator. A negative
// length (a terminated string) is measured; a null string keeps none.
namespace {

int32_t debugTextBytes(GLsizei length, const GLchar* text) {
    if (!text) return 0;
    return length >= 0 ? length : int32_t(strnlen(text, 0x7FFFFFF0));
}

}  // namespace

// Two words, then the text.
#define SAVE_TEXT(cmd, opcode, handler)                                                                         \
    void cmd##_save_body(GLContext* context, GLenum first, GLuint second, GLsizei length, const GLchar* text) { \
        EXEC_FIRST(cmd, first, second, length, text);                                                           \
        const int32_t bytes = debugTextBytes(length, text);                                                     \
        recordParts(context, opcode, {{&first, 4}, {&second, 4}, {&bytes, 4}, {text, bytes}});                  \
    }                                                                                                           \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                                        \
        const uint32_t bytes = at<uint32_t>(payload, 8);                                                        \
        DLIST_EXECUTE(cmd, at<GLenum>(payload, 0), at<GLuint>(payload, 4), GLsizei(bytes),                      \
                      reinterpret_cast<const GLchar*>(payload + 12));                                           \
        return payload + 12 + dlfields::wholeWords(bytes);                                                      \
    }
SAVE_TEXT(glPushDebugGroup, kDlPushDebugGroup, dlExecPushDebugGroup)
SAVE_TEXT(glObjectLabel, kDlObjectLabel, dlExecObjectLabel)
void glPopDebugGroup_save_body(GLContext* context) {
    EXEC_FIRST(glPopDebugGroup);
    dlistRecord(context, kDlPopDebugGroup, nullptr, 0);
}
const uint8_t* dlExecPopDebugGroup(GLContext* context, const uint8_t* payload) {
    DLIST_EXECUTE(glPopDebugGroup);
    return payload;
}
void glTextureBarrier_save_body(GLContext* context) {
    EXEC_FIRST(glTextureBarrier);
    dlistRecord(context, kDlTextureBarrier, nullptr, 0);
}
const uint8_t* dlExecTextureBarrier(GLContext* context, const uint8_t* payload) {
    DLIST_EXECUTE(glTextureBarrier);
    return payload;
}
SAVE_NO_ARGS(glPauseTransformFeedback, kDlPauseTransformFeedback, dlExecPauseTransformFeedback)
SAVE_NO_ARGS(glResumeTransformFeedback, kDlResumeTransformFeedback, dlExecResumeTransformFeedback)
SAVE_NO_ARGS(glReleaseShaderCompiler, kDlReleaseShaderCompiler, dlExecReleaseShaderCompiler)

// Exactly the values the name takes; an unknown name is GL_INVALID_VALUE.
void glPatchParameterfv_save_body(GLContext* context, GLenum pname, const GLfloat* values) {
    EXEC_FIRST(glPatchParameterfv, pname, values);
    const int32_t count = patchParameterParamCount(pname);
    if (count < 0) return dlistSaveErrorInvalidValue(context);
    if (!values) return;
    const int32_t bytes = 4 * count;
    recordParts(context, kDlPatchParameterfv, {{&pname, 4}, {&bytes, 4}, {values, bytes}});
}
const uint8_t* dlExecPatchParameterfv(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glPatchParameterfv, at<GLenum>(payload, 0), reinterpret_cast<const GLfloat*>(payload + 8));
    return payload + 8 + at<uint32_t>(payload, 4);
}

// A negative count or length is GL_INVALID_VALUE when the list runs.
void glShaderBinary_save_body(GLContext* context, GLsizei count, const GLuint* shaders, GLenum binaryformat,
                              const void* binary, GLsizei length) {
    EXEC_FIRST(glShaderBinary, count, shaders, binaryformat, binary, length);
    if (count < 0 || length < 0) return dlistSaveErrorInvalidValue(context);
    recordParts(context, kDlShaderBinary,
                {{&count, 4}, {&binaryformat, 4}, {&length, 4}, {shaders, 4 * int64_t(count)}, {binary, length}});
}
const uint8_t* dlExecShaderBinary(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const uint32_t count = at<uint32_t>(payload, 0), length = at<uint32_t>(payload, 8);
    DLIST_EXECUTE(glShaderBinary, GLsizei(count), reinterpret_cast<const GLuint*>(payload + 12), at<GLenum>(payload, 4),
                  payload + 12 + 4 * count, GLsizei(length));
    return payload + 12 + dlfields::wholeWords(4 * count + length);
}
void glProgramBinary_save_body(GLContext* context, GLuint program, GLenum binaryFormat, const void* binary,
                               GLsizei length) {
    EXEC_FIRST(glProgramBinary, program, binaryFormat, binary, length);
    if (length < 0) return dlistSaveErrorInvalidValue(context);
    recordParts(context, kDlProgramBinary, {{&program, 4}, {&binaryFormat, 4}, {&length, 4}, {binary, length}});
}
const uint8_t* dlExecProgramBinary(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const uint32_t length = at<uint32_t>(payload, 8);
    DLIST_EXECUTE(glProgramBinary, at<GLuint>(payload, 0), at<GLenum>(payload, 4), payload + 12, GLsizei(length));
    return payload + 12 + dlfields::wholeWords(length);
}

SAVE_FIELDS(glDepthBoundsEXT, kDlDepthBounds, (GLclampd zmin, GLclampd zmax), zmin, zmax)
REPLAY_FIELDS(dlExecDepthBounds, glDepthBoundsEXT, true, GLclampd, GLclampd)
// The nameless slot's opcode: no save function records it.
const uint8_t* dlExecUnnamedSlot1081(GLContext* context, const uint8_t* payload) {
    DLIST_EXECUTE(reserved1081);
    return payload;
}
SAVE_FIELDS(glActiveStencilFaceEXT, kDlActiveStencilFace, (GLenum face), face)
REPLAY_FIELDS(dlExecActiveStencilFace, glActiveStencilFaceEXT, true, GLenum)
SAVE_FIELDS(glBindMultiTexture, kDlBindMultiTexture, (GLenum texunit, GLenum target, GLuint texture), texunit, target,
            texture)
REPLAY_FIELDS(dlExecBindMultiTexture, glBindMultiTexture, true, GLenum, GLenum, GLuint)
