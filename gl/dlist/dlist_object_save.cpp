// Buffer and texture clears, object creation, buffer storage, framebuffer
// invalidation, the named-framebuffer and vertex-array commands that take
// arrays, and the texture parameters of direct state access in display
// lists. Scalars are stored as given and arrays copied when the command is
// compiled; the live entry checks everything each time the list runs. A
// creation command creates new objects at every execution, writing their
// names over the copy it keeps.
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
#include "gl/objects/format_index.h"

using dlfields::aligned;
using dlfields::at;
using dlfields::recordParts;
using dlfields::refusedInsideBeginEnd;
using dlfields::wholeWords;

namespace {

// The bytes of the one pixel a clear reads: the bits per pixel of the
// format the pair (format, type) maps to; 0 for a pair it does not know.
uint32_t clearValueBytes(GLenum format, GLenum type) {
    uint8_t sized = 0;
    return formatDesc(formatIndexFromFormatType(format, type, &sized)).bitsPerPixel / 8;
}

}  // namespace

// ---- Buffer and texture clears: the scalars, then one pixel of clear value -----------
// A null value (zeros in the GL) stores zeros.

void glClearBufferData_save_body(GLContext* context, GLenum target, GLenum internalformat, GLenum format, GLenum type,
                                 const void* data) {
    EXEC_FIRST(glClearBufferData, target, internalformat, format, type, data);
    recordParts(context, kDlClearBufferData,
                {{&target, 4}, {&internalformat, 4}, {&format, 4}, {&type, 4}, {data, clearValueBytes(format, type)}});
}
const uint8_t* dlExecClearBufferData(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLenum format = at<GLenum>(payload, 8), type = at<GLenum>(payload, 12);
    DLIST_EXECUTE(glClearBufferData, at<GLenum>(payload, 0), at<GLenum>(payload, 4), format, type, payload + 16);
    return payload + 16 + wholeWords(clearValueBytes(format, type));
}
void glClearNamedBufferData_save_body(GLContext* context, GLuint buffer, GLenum internalformat, GLenum format,
                                      GLenum type, const void* data) {
    EXEC_FIRST(glClearNamedBufferData, buffer, internalformat, format, type, data);
    recordParts(context, kDlClearNamedBufferData,
                {{&buffer, 4}, {&internalformat, 4}, {&format, 4}, {&type, 4}, {data, clearValueBytes(format, type)}});
}
const uint8_t* dlExecClearNamedBufferData(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLenum format = at<GLenum>(payload, 8), type = at<GLenum>(payload, 12);
    DLIST_EXECUTE(glClearNamedBufferData, at<GLuint>(payload, 0), at<GLenum>(payload, 4), format, type, payload + 16);
    return payload + 16 + wholeWords(clearValueBytes(format, type));
}

#define CLEAR_BUFFER_SUB(cmd, Name, opcode, handler)                                                               \
    void cmd##_save_body(GLContext* context, Name object, GLenum internalformat, GLintptr offset, GLsizeiptr size, \
                         GLenum format, GLenum type, const void* data) {                                           \
        EXEC_FIRST(cmd, object, internalformat, offset, size, format, type, data);                                 \
        const int64_t wideOffset = offset, wideSize = size;                                                        \
        recordParts(context, opcode,                                                                               \
                    {{&object, 4},                                                                                 \
                     {&internalformat, 4},                                                                         \
                     {&wideOffset, 8},                                                                             \
                     {&wideSize, 8},                                                                               \
                     {&format, 4},                                                                                 \
                     {&type, 4},                                                                                   \
                     {data, clearValueBytes(format, type)}});                                                      \
    }                                                                                                              \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                                           \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                        \
        const GLenum format = at<GLenum>(payload, 24), type = at<GLenum>(payload, 28);                             \
        DLIST_EXECUTE(cmd, at<Name>(payload, 0), at<GLenum>(payload, 4), GLintptr(at<int64_t>(payload, 8)),        \
                      GLsizeiptr(at<int64_t>(payload, 16)), format, type, payload + 32);                           \
        return payload + 32 + wholeWords(clearValueBytes(format, type));                                           \
    }
CLEAR_BUFFER_SUB(glClearBufferSubData, GLenum, kDlClearBufferSubData, dlExecClearBufferSubData)
CLEAR_BUFFER_SUB(glClearNamedBufferSubData, GLuint, kDlClearNamedBufferSubData, dlExecClearNamedBufferSubData)

void glClearTexImage_save_body(GLContext* context, GLuint texture, GLint level, GLenum format, GLenum type,
                               const void* data) {
    EXEC_FIRST(glClearTexImage, texture, level, format, type, data);
    recordParts(context, kDlClearTexImage,
                {{&texture, 4}, {&level, 4}, {&format, 4}, {&type, 4}, {data, clearValueBytes(format, type)}});
}
const uint8_t* dlExecClearTexImage(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLenum format = at<GLenum>(payload, 8), type = at<GLenum>(payload, 12);
    DLIST_EXECUTE(glClearTexImage, at<GLuint>(payload, 0), at<GLint>(payload, 4), format, type, payload + 16);
    return payload + 16 + wholeWords(clearValueBytes(format, type));
}
void glClearTexSubImage_save_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                  GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                                  GLenum type, const void* data) {
    EXEC_FIRST(glClearTexSubImage, texture, level, xoffset, yoffset, zoffset, width, height, depth, format, type, data);
    const auto head = dlfields::pack(texture, level, xoffset, yoffset, zoffset, width, height, depth, format, type);
    recordParts(context, kDlClearTexSubImage,
                {{head.data(), int64_t(head.size())}, {data, clearValueBytes(format, type)}});
}
const uint8_t* dlExecClearTexSubImage(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLenum format = at<GLenum>(payload, 32), type = at<GLenum>(payload, 36);
    DLIST_EXECUTE(glClearTexSubImage, at<GLuint>(payload, 0), at<GLint>(payload, 4), at<GLint>(payload, 8),
                  at<GLint>(payload, 12), at<GLint>(payload, 16), at<GLsizei>(payload, 20), at<GLsizei>(payload, 24),
                  at<GLsizei>(payload, 28), format, type, payload + 40);
    return payload + 40 + wholeWords(clearValueBytes(format, type));
}

// ---- Framebuffer invalidation: the attachments copied -------------------------------

#define INVALIDATE_WHOLE(cmd, Name, opcode, handler)                                               \
    void cmd##_save_body(GLContext* context, Name object, GLsizei n, const GLenum* attachments) {  \
        EXEC_FIRST(cmd, object, n, attachments);                                                   \
        if (n > 0 && !attachments) return;                                                         \
        recordParts(context, opcode, {{&object, 4}, {&n, 4}, {attachments, 4 * int64_t(n)}});      \
    }                                                                                              \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                           \
        if (refusedInsideBeginEnd(context)) return nullptr;                                        \
        const GLsizei n = at<GLsizei>(payload, 4);                                                 \
        DLIST_EXECUTE(cmd, at<Name>(payload, 0), n, reinterpret_cast<const GLenum*>(payload + 8)); \
        return payload + 8 + 4 * uint32_t(n);                                                      \
    }
INVALIDATE_WHOLE(glInvalidateFramebuffer, GLenum, kDlInvalidateFramebuffer, dlExecInvalidateFramebuffer)
INVALIDATE_WHOLE(glInvalidateNamedFramebufferData, GLuint, kDlInvalidateNamedFramebufferData,
                 dlExecInvalidateNamedFramebufferData)
INVALIDATE_WHOLE(glNamedFramebufferDrawBuffers, GLuint, kDlNamedFramebufferDrawBuffers,
                 dlExecNamedFramebufferDrawBuffers)

#define INVALIDATE_SUB(cmd, Name, opcode, handler)                                                                \
    void cmd##_save_body(GLContext* context, Name object, GLsizei n, const GLenum* attachments, GLint x, GLint y, \
                         GLsizei width, GLsizei height) {                                                         \
        EXEC_FIRST(cmd, object, n, attachments, x, y, width, height);                                             \
        if (n > 0 && !attachments) return;                                                                        \
        const auto head = dlfields::pack(object, n, x, y, width, height);                                         \
        recordParts(context, opcode, {{head.data(), int64_t(head.size())}, {attachments, 4 * int64_t(n)}});       \
    }                                                                                                             \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                                          \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                       \
        const GLsizei n = at<GLsizei>(payload, 4);                                                                \
        DLIST_EXECUTE(cmd, at<Name>(payload, 0), n, reinterpret_cast<const GLenum*>(payload + 24),                \
                      at<GLint>(payload, 8), at<GLint>(payload, 12), at<GLsizei>(payload, 16),                    \
                      at<GLsizei>(payload, 20));                                                                  \
        return payload + 24 + 4 * uint32_t(n);                                                                    \
    }
INVALIDATE_SUB(glInvalidateSubFramebuffer, GLenum, kDlInvalidateSubFramebuffer, dlExecInvalidateSubFramebuffer)
INVALIDATE_SUB(glInvalidateNamedFramebufferSubData, GLuint, kDlInvalidateNamedFramebufferSubData,
               dlExecInvalidateNamedFramebufferSubData)

// ---- Buffer storage: the initial contents as they were when compiled ----------------
// Storage without contents stores zeros; a size whose payload would not fit
// is GL_INVALID_VALUE when the list runs.

#define STORAGE(cmd, Name, opcode, handler)                                                                      \
    void cmd##_save_body(GLContext* context, Name object, GLsizeiptr size, const void* data, GLbitfield flags) { \
        EXEC_FIRST(cmd, object, size, data, flags);                                                              \
        const int64_t wideSize = size;                                                                           \
        const uint32_t unused = 0;                                                                               \
        recordParts(context, opcode,                                                                             \
                    {{&object, 4}, {&unused, 4}, {&wideSize, 8}, {&flags, 4}, {&unused, 4}, {data, wideSize}});  \
    }                                                                                                            \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                                         \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                      \
        const int64_t size = at<int64_t>(payload, 8);                                                            \
        DLIST_EXECUTE(cmd, at<Name>(payload, 0), GLsizeiptr(size), payload + 24, at<GLbitfield>(payload, 16));   \
        return payload + 24 + wholeWords(uint32_t(size));                                                        \
    }
STORAGE(glBufferStorage, GLenum, kDlBufferStorage, dlExecBufferStorage)
STORAGE(glNamedBufferStorage, GLuint, kDlNamedBufferStorage, dlExecNamedBufferStorage)

// ---- Object creation: the name array, written over at every execution ----------------
// The names the caller's array held after the command ran (none in
// GL_COMPILE mode: zeros); a negative count is GL_INVALID_VALUE.

#define CREATE(cmd, opcode, handler)                                                          \
    void cmd##_save_body(GLContext* context, GLsizei n, GLuint* names) {                      \
        EXEC_FIRST(cmd, n, names);                                                            \
        const bool written = dlfields::executing(context);                                    \
        recordParts(context, opcode, {{&n, 4}, {written ? names : nullptr, 4 * int64_t(n)}}); \
    }                                                                                         \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                      \
        if (refusedInsideBeginEnd(context)) return nullptr;                                   \
        const GLsizei n = at<GLsizei>(payload, 0);                                            \
        DLIST_EXECUTE(cmd, n, reinterpret_cast<GLuint*>(const_cast<uint8_t*>(payload + 4)));  \
        return payload + 4 + 4 * uint32_t(n);                                                 \
    }
CREATE(glCreateTransformFeedbacks, kDlCreateTransformFeedbacks, dlExecCreateTransformFeedbacks)
CREATE(glCreateBuffers, kDlCreateBuffers, dlExecCreateBuffers)
CREATE(glCreateFramebuffers, kDlCreateFramebuffers, dlExecCreateFramebuffers)
CREATE(glCreateRenderbuffers, kDlCreateRenderbuffers, dlExecCreateRenderbuffers)
CREATE(glCreateVertexArrays, kDlCreateVertexArrays, dlExecCreateVertexArrays)
CREATE(glCreateSamplers, kDlCreateSamplers, dlExecCreateSamplers)
CREATE(glCreateProgramPipelines, kDlCreateProgramPipelines, dlExecCreateProgramPipelines)

#define CREATE_TARGETED(cmd, opcode, handler)                                                                        \
    void cmd##_save_body(GLContext* context, GLenum target, GLsizei n, GLuint* names) {                              \
        EXEC_FIRST(cmd, target, n, names);                                                                           \
        const bool written = dlfields::executing(context);                                                           \
        recordParts(context, opcode, {{&target, 4}, {&n, 4}, {written ? names : nullptr, 4 * int64_t(n)}});          \
    }                                                                                                                \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                                             \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                          \
        const GLsizei n = at<GLsizei>(payload, 4);                                                                   \
        DLIST_EXECUTE(cmd, at<GLenum>(payload, 0), n, reinterpret_cast<GLuint*>(const_cast<uint8_t*>(payload + 8))); \
        return payload + 8 + 4 * uint32_t(n);                                                                        \
    }
CREATE_TARGETED(glCreateTextures, kDlCreateTextures, dlExecCreateTextures)
CREATE_TARGETED(glCreateQueries, kDlCreateQueries, dlExecCreateQueries)

// ---- Named framebuffer clears and vertex buffers ----------------------------------

// The values the buffer takes (four for a colour, one for depth or
// stencil), their byte count stored; an unknown buffer keeps none.
#define CLEAR_NAMED(sfx, T)                                                                              \
    void glClearNamedFramebuffer##sfx##_save_body(GLContext* context, GLuint framebuffer, GLenum buffer, \
                                                  GLint drawbuffer, const T* value) {                    \
        EXEC_FIRST(glClearNamedFramebuffer##sfx, framebuffer, buffer, drawbuffer, value);                \
        const int32_t count = clearBufferParamCount(buffer);                                             \
        const int32_t bytes = value && count > 0 ? 4 * count : 0;                                        \
        recordParts(context, kDlClearNamedFramebuffer##sfx,                                              \
                    {{&framebuffer, 4}, {&buffer, 4}, {&drawbuffer, 4}, {&bytes, 4}, {value, bytes}});   \
    }                                                                                                    \
    const uint8_t* dlExecClearNamedFramebuffer##sfx(GLContext* context, const uint8_t* payload) {        \
        if (refusedInsideBeginEnd(context)) return nullptr;                                              \
        DLIST_EXECUTE(glClearNamedFramebuffer##sfx, at<GLuint>(payload, 0), at<GLenum>(payload, 4),      \
                      at<GLint>(payload, 8), reinterpret_cast<const T*>(payload + 16));                  \
        return payload + 16 + at<uint32_t>(payload, 12);                                                 \
    }
CLEAR_NAMED(iv, GLint)
CLEAR_NAMED(uiv, GLuint)
CLEAR_NAMED(fv, GLfloat)

void glVertexArrayVertexBuffers_save_body(GLContext* context, GLuint vaobj, GLuint first, GLsizei count,
                                          const GLuint* buffers, const GLintptr* offsets, const GLsizei* strides) {
    EXEC_FIRST(glVertexArrayVertexBuffers, vaobj, first, count, buffers, offsets, strides);
    if (count < 0 || count > 0x7FFFFFFF / 16) return dlistSaveErrorInvalidValue(context);
    const int64_t c = count;
    recordParts(context, kDlVertexArrayVertexBuffers,
                {{&vaobj, 4}, {&first, 4}, {&count, 4}, {buffers, 4 * c}, {offsets, 8 * c}, {strides, 4 * c}});
}
const uint8_t* dlExecVertexArrayVertexBuffers(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const uint32_t c = at<uint32_t>(payload, 8);
    DLIST_EXECUTE(glVertexArrayVertexBuffers, at<GLuint>(payload, 0), at<GLuint>(payload, 4), GLsizei(c),
                  reinterpret_cast<const GLuint*>(payload + 12), aligned<GLintptr>(payload + 12 + 4 * c, c).data(),
                  reinterpret_cast<const GLsizei*>(payload + 12 + 12 * c));
    return payload + 12 + 16 * c;
}

// ---- Texture parameters of direct state access ---------------------------------------

// Exactly the bytes the name takes, their count stored; an unknown name is
// GL_INVALID_VALUE when the list runs.
#define TEXTURE_PARAMETER_ARRAY(sfx, T)                                                                             \
    void glTextureParameter##sfx##_save_body(GLContext* context, GLuint texture, GLenum pname, const T* params) {   \
        EXEC_FIRST(glTextureParameter##sfx, texture, pname, params);                                                \
        const int32_t bytes = textureParameterParamCount(pname);                                                    \
        if (bytes < 0) return dlistSaveErrorInvalidValue(context);                                                  \
        if (!params) return;                                                                                        \
        recordParts(context, kDlTextureParameter##sfx, {{&texture, 4}, {&pname, 4}, {&bytes, 4}, {params, bytes}}); \
    }                                                                                                               \
    const uint8_t* dlExecTextureParameter##sfx(GLContext* context, const uint8_t* payload) {                        \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                         \
        DLIST_EXECUTE(glTextureParameter##sfx, at<GLuint>(payload, 0), at<GLenum>(payload, 4),                      \
                      reinterpret_cast<const T*>(payload + 12));                                                    \
        return payload + 12 + at<uint32_t>(payload, 8);                                                             \
    }
TEXTURE_PARAMETER_ARRAY(fv, GLfloat)
TEXTURE_PARAMETER_ARRAY(Iiv, GLint)
TEXTURE_PARAMETER_ARRAY(Iuiv, GLuint)
TEXTURE_PARAMETER_ARRAY(iv, GLint)

// The one- and three-dimensional compressed sub-images are never kept: the
// list reports GL_INVALID_OPERATION in their place, and nothing runs now.
void glCompressedTextureSubImage1D_save_body(GLContext* context, GLuint, GLint, GLint, GLsizei, GLenum, GLsizei,
                                             const void*) {
    dlistSaveErrorInvalidOperation(context);
}
void glCompressedTextureSubImage3D_save_body(GLContext* context, GLuint, GLint, GLint, GLint, GLint, GLsizei, GLsizei,
                                             GLsizei, GLenum, GLsizei, const void*) {
    dlistSaveErrorInvalidOperation(context);
}
