// GL_EXT_direct_state_access in the compatibility set: the commands on named
// buffers, renderbuffers, framebuffers, vertex arrays and assembly programs
// (the double-precision program uniforms and glUnmapNamedBufferEXT are the
// dispatch library's names of the GL 4.x commands). A name without its object gets
// one on first use, as the binding command makes it (ext_dsa_scopes.h); the
// command is then the direct-state-access command of GL 4.5 where one
// exists, else the selector-based command with the object bound for the
// call.
#include <optional>

#include "gl/api/compat/ext_dsa_entries_compat.h"
#include "gl/api/compat/ext_dsa_scopes.h"

#define EXT_DSA_UNPAREN(...) __VA_ARGS__

// ---- Buffers ------------------------------------------------------------------------

#define EXT_BUFFER_ENTRY(ext, inner, PARAMS, ...)                                         \
    void ext##_compat_body(GLContext* context, GLuint buffer, EXT_DSA_UNPAREN PARAMS) {   \
        if (insideBeginEnd(context)) return;                                              \
        if (extDsaEnsureBuffer(context, buffer)) COMPAT_CALL(inner, buffer, __VA_ARGS__); \
    }

EXT_BUFFER_ENTRY(glNamedBufferDataEXT, glNamedBufferData, (GLsizeiptr size, const void* data, GLenum usage), size, data,
                 usage)
EXT_BUFFER_ENTRY(glNamedBufferSubDataEXT, glNamedBufferSubData, (GLintptr offset, GLsizeiptr size, const void* data),
                 offset, size, data)
EXT_BUFFER_ENTRY(glNamedBufferStorageEXT, glNamedBufferStorage, (GLsizeiptr size, const void* data, GLbitfield flags),
                 size, data, flags)
EXT_BUFFER_ENTRY(glGetNamedBufferParameterivEXT, glGetNamedBufferParameteriv, (GLenum pname, GLint* params), pname,
                 params)
EXT_BUFFER_ENTRY(glGetNamedBufferPointervEXT, glGetNamedBufferPointerv, (GLenum pname, void** params), pname, params)
EXT_BUFFER_ENTRY(glGetNamedBufferSubDataEXT, glGetNamedBufferSubData, (GLintptr offset, GLsizeiptr size, void* data),
                 offset, size, data)
EXT_BUFFER_ENTRY(glFlushMappedNamedBufferRangeEXT, glFlushMappedNamedBufferRange, (GLintptr offset, GLsizeiptr length),
                 offset, length)
EXT_BUFFER_ENTRY(glClearNamedBufferDataEXT, glClearNamedBufferData,
                 (GLenum internalformat, GLenum format, GLenum type, const void* data), internalformat, format, type,
                 data)
EXT_BUFFER_ENTRY(glClearNamedBufferSubDataEXT, glClearNamedBufferSubData,
                 (GLenum internalformat, GLsizeiptr offset, GLsizeiptr size, GLenum format, GLenum type,
                  const void* data),
                 internalformat, offset, size, format, type, data)

void* glMapNamedBufferEXT_compat_body(GLContext* context, GLuint buffer, GLenum access) {
    if (insideBeginEnd(context)) return nullptr;
    return extDsaEnsureBuffer(context, buffer) ? COMPAT_CALL(glMapNamedBuffer, buffer, access) : nullptr;
}

void* glMapNamedBufferRangeEXT_compat_body(GLContext* context, GLuint buffer, GLintptr offset, GLsizeiptr length,
                                           GLbitfield access) {
    if (insideBeginEnd(context)) return nullptr;
    return extDsaEnsureBuffer(context, buffer) ? COMPAT_CALL(glMapNamedBufferRange, buffer, offset, length, access)
                                               : nullptr;
}

void glNamedCopyBufferSubDataEXT_compat_body(GLContext* context, GLuint readBuffer, GLuint writeBuffer,
                                             GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size) {
    if (insideBeginEnd(context)) return;
    if (!extDsaEnsureBuffer(context, readBuffer) || !extDsaEnsureBuffer(context, writeBuffer)) return;
    COMPAT_CALL(glCopyNamedBufferSubData, readBuffer, writeBuffer, readOffset, writeOffset, size);
}

// ---- Renderbuffers ----------------------------------------------------------------

void glNamedRenderbufferStorageEXT_compat_body(GLContext* context, GLuint renderbuffer, GLenum internalformat,
                                               GLsizei width, GLsizei height) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureRenderbuffer(context, renderbuffer))
        COMPAT_CALL(glNamedRenderbufferStorage, renderbuffer, internalformat, width, height);
}

void glNamedRenderbufferStorageMultisampleEXT_compat_body(GLContext* context, GLuint renderbuffer, GLsizei samples,
                                                          GLenum internalformat, GLsizei width, GLsizei height) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureRenderbuffer(context, renderbuffer))
        COMPAT_CALL(glNamedRenderbufferStorageMultisample, renderbuffer, samples, internalformat, width, height);
}

// Coverage samples apart from colour samples need coverage multisampling,
// which the driver does not have: GL_INVALID_VALUE unless the two counts
// agree, when the storage is plain multisample storage.
void glNamedRenderbufferStorageMultisampleCoverageEXT_compat_body(GLContext* context, GLuint renderbuffer,
                                                                  GLsizei coverageSamples, GLsizei colorSamples,
                                                                  GLenum internalformat, GLsizei width,
                                                                  GLsizei height) {
    if (insideBeginEnd(context)) return;
    if (coverageSamples != colorSamples) return extDsaRefuse(context, kGLInvalidValue);
    if (extDsaEnsureRenderbuffer(context, renderbuffer))
        COMPAT_CALL(glNamedRenderbufferStorageMultisample, renderbuffer, colorSamples, internalformat, width, height);
}

void glGetNamedRenderbufferParameterivEXT_compat_body(GLContext* context, GLuint renderbuffer, GLenum pname,
                                                      GLint* params) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureRenderbuffer(context, renderbuffer))
        COMPAT_CALL(glGetNamedRenderbufferParameteriv, renderbuffer, pname, params);
}

// ---- Framebuffers (0: the default framebuffer) ----------------------------------------

GLenum glCheckNamedFramebufferStatusEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum target) {
    if (insideBeginEnd(context)) return 0;
    return extDsaEnsureFramebuffer(context, framebuffer)
               ? COMPAT_CALL(glCheckNamedFramebufferStatus, framebuffer, target)
               : GLenum(0);
}

namespace {

// An attachment command of the selector-based set on a named framebuffer:
// bound as the draw framebuffer for the call.
template <typename Attach>
void attachToNamed(GLContext* context, GLuint framebuffer, Attach attach) {
    if (insideBeginEnd(context)) return;
    ExtDsaBindScope bound(context, ExtDsaBinding::DrawFramebuffer, framebuffer);
    if (bound.ok()) attach();
}

}  // namespace

void glNamedFramebufferTexture1DEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum attachment,
                                                GLenum textarget, GLuint texture, GLint level) {
    attachToNamed(context, framebuffer, [&] {
        COMPAT_CALL(glFramebufferTexture1D, GL_DRAW_FRAMEBUFFER, attachment, textarget, texture, level);
    });
}

void glNamedFramebufferTexture2DEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum attachment,
                                                GLenum textarget, GLuint texture, GLint level) {
    attachToNamed(context, framebuffer, [&] {
        COMPAT_CALL(glFramebufferTexture2D, GL_DRAW_FRAMEBUFFER, attachment, textarget, texture, level);
    });
}

void glNamedFramebufferTexture3DEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum attachment,
                                                GLenum textarget, GLuint texture, GLint level, GLint zoffset) {
    attachToNamed(context, framebuffer, [&] {
        COMPAT_CALL(glFramebufferTexture3D, GL_DRAW_FRAMEBUFFER, attachment, textarget, texture, level, zoffset);
    });
}

void glNamedFramebufferTextureEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum attachment, GLuint texture,
                                              GLint level) {
    attachToNamed(context, framebuffer,
                  [&] { COMPAT_CALL(glFramebufferTexture, GL_DRAW_FRAMEBUFFER, attachment, texture, level); });
}

void glNamedFramebufferTextureLayerEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum attachment,
                                                   GLuint texture, GLint level, GLint layer) {
    attachToNamed(context, framebuffer, [&] {
        COMPAT_CALL(glFramebufferTextureLayer, GL_DRAW_FRAMEBUFFER, attachment, texture, level, layer);
    });
}

void glNamedFramebufferTextureFaceEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum attachment,
                                                  GLuint texture, GLint level, GLenum face) {
    attachToNamed(context, framebuffer, [&] {
        COMPAT_CALL(glFramebufferTextureFace, GL_DRAW_FRAMEBUFFER, attachment, texture, level, face);
    });
}

void glNamedFramebufferRenderbufferEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum attachment,
                                                   GLenum renderbuffertarget, GLuint renderbuffer) {
    attachToNamed(context, framebuffer, [&] {
        COMPAT_CALL(glFramebufferRenderbuffer, GL_DRAW_FRAMEBUFFER, attachment, renderbuffertarget, renderbuffer);
    });
}

void glGetNamedFramebufferAttachmentParameterivEXT_compat_body(GLContext* context, GLuint framebuffer,
                                                               GLenum attachment, GLenum pname, GLint* params) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureFramebuffer(context, framebuffer))
        COMPAT_CALL(glGetNamedFramebufferAttachmentParameteriv, framebuffer, attachment, pname, params);
}

void glFramebufferDrawBufferEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum mode) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureFramebuffer(context, framebuffer)) COMPAT_CALL(glNamedFramebufferDrawBuffer, framebuffer, mode);
}

void glFramebufferDrawBuffersEXT_compat_body(GLContext* context, GLuint framebuffer, GLsizei n, const GLenum* bufs) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureFramebuffer(context, framebuffer)) COMPAT_CALL(glNamedFramebufferDrawBuffers, framebuffer, n, bufs);
}

void glFramebufferReadBufferEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum mode) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureFramebuffer(context, framebuffer)) COMPAT_CALL(glNamedFramebufferReadBuffer, framebuffer, mode);
}

void glNamedFramebufferParameteriEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum pname, GLint param) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureFramebuffer(context, framebuffer))
        COMPAT_CALL(glNamedFramebufferParameteri, framebuffer, pname, param);
}

void glGetNamedFramebufferParameterivEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum pname,
                                                     GLint* params) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureFramebuffer(context, framebuffer))
        COMPAT_CALL(glGetNamedFramebufferParameteriv, framebuffer, pname, params);
}

// The framebuffer-dependent state of a named framebuffer: its draw buffers
// and read buffer as the plain queries give them with it bound, the
// parameters of the framebuffer query otherwise.
void glGetFramebufferParameterivEXT_compat_body(GLContext* context, GLuint framebuffer, GLenum pname, GLint* params) {
    if (insideBeginEnd(context)) return;
    const bool drawBuffer = pname == GL_DRAW_BUFFER || (pname >= GL_DRAW_BUFFER0 && pname <= GL_DRAW_BUFFER15);
    if (drawBuffer || pname == GL_READ_BUFFER) {
        ExtDsaBindScope bound(context, drawBuffer ? ExtDsaBinding::DrawFramebuffer : ExtDsaBinding::ReadFramebuffer,
                              framebuffer);
        if (bound.ok()) COMPAT_CALL(glGetIntegerv, pname, params);
        return;
    }
    if (extDsaEnsureFramebuffer(context, framebuffer))
        COMPAT_CALL(glGetNamedFramebufferParameteriv, framebuffer, pname, params);
}

// ---- Vertex arrays -------------------------------------------------------------------------

namespace {

// A pointer command of the selector-based set on a named vertex array, with
// the named buffer as the array buffer for the call (0: the offset is a
// client pointer).
template <typename Point>
void pointInNamed(GLContext* context, GLuint vaobj, GLuint buffer, Point point) {
    if (insideBeginEnd(context)) return;
    if (!extDsaEnsureVertexArray(context, vaobj)) return;
    if (buffer != 0 && !extDsaEnsureBuffer(context, buffer)) return;
    ExtDsaBindScope array(context, ExtDsaBinding::VertexArray, vaobj);
    if (!array.ok()) return;
    ExtDsaBindScope bound(context, ExtDsaBinding::ArrayBuffer, buffer);
    if (bound.ok()) point();
}

const void* offsetPointer(GLintptr offset) { return reinterpret_cast<const void*>(offset); }

// A command of the selector-based set on a named vertex array bound for the
// call.
template <typename Act>
void inNamedArray(GLContext* context, GLuint vaobj, Act act) {
    if (insideBeginEnd(context)) return;
    if (!extDsaEnsureVertexArray(context, vaobj)) return;
    ExtDsaBindScope array(context, ExtDsaBinding::VertexArray, vaobj);
    if (array.ok()) act();
}

bool textureCoordArrayUnit(GLenum array) { return array >= GL_TEXTURE0 && array < GL_TEXTURE0 + 8; }

void clientStateOfNamed(GLContext* context, GLuint vaobj, GLenum array, bool enable) {
    inNamedArray(context, vaobj, [&] {
        // GL_TEXTUREi: the texture-coordinate array of client unit i.
        std::optional<ExtDsaClientUnitScope> unit;
        if (textureCoordArrayUnit(array)) {
            unit.emplace(context, array);
            if (!unit->ok()) return;
            array = GL_TEXTURE_COORD_ARRAY;
        }
        if (enable)
            COMPAT_CALL(glEnableClientState, array);
        else
            COMPAT_CALL(glDisableClientState, array);
    });
}

bool textureCoordQuery(GLenum pname) {
    switch (pname) {
    case GL_TEXTURE_COORD_ARRAY:
    case GL_TEXTURE_COORD_ARRAY_SIZE:
    case GL_TEXTURE_COORD_ARRAY_TYPE:
    case GL_TEXTURE_COORD_ARRAY_STRIDE:
    case GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING: return true;
    default: return false;
    }
}

// The state of a vertex array the unindexed query answers.
bool vertexArrayQuery(GLenum pname) {
    switch (pname) {
    case GL_VERTEX_ARRAY:
    case GL_VERTEX_ARRAY_SIZE:
    case GL_VERTEX_ARRAY_TYPE:
    case GL_VERTEX_ARRAY_STRIDE:
    case GL_VERTEX_ARRAY_BUFFER_BINDING:
    case GL_COLOR_ARRAY:
    case GL_COLOR_ARRAY_SIZE:
    case GL_COLOR_ARRAY_TYPE:
    case GL_COLOR_ARRAY_STRIDE:
    case GL_COLOR_ARRAY_BUFFER_BINDING:
    case GL_EDGE_FLAG_ARRAY:
    case GL_EDGE_FLAG_ARRAY_STRIDE:
    case GL_EDGE_FLAG_ARRAY_BUFFER_BINDING:
    case GL_INDEX_ARRAY:
    case GL_INDEX_ARRAY_TYPE:
    case GL_INDEX_ARRAY_STRIDE:
    case GL_INDEX_ARRAY_BUFFER_BINDING:
    case GL_NORMAL_ARRAY:
    case GL_NORMAL_ARRAY_TYPE:
    case GL_NORMAL_ARRAY_STRIDE:
    case GL_NORMAL_ARRAY_BUFFER_BINDING:
    case GL_FOG_COORD_ARRAY:
    case GL_FOG_COORD_ARRAY_TYPE:
    case GL_FOG_COORD_ARRAY_STRIDE:
    case GL_FOG_COORD_ARRAY_BUFFER_BINDING:
    case GL_SECONDARY_COLOR_ARRAY:
    case GL_SECONDARY_COLOR_ARRAY_SIZE:
    case GL_SECONDARY_COLOR_ARRAY_TYPE:
    case GL_SECONDARY_COLOR_ARRAY_STRIDE:
    case GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING:
    case GL_CLIENT_ACTIVE_TEXTURE:
    case GL_ELEMENT_ARRAY_BUFFER_BINDING: return true;
    default: return textureCoordQuery(pname);
    }
}

bool vertexArrayPointerQuery(GLenum pname) {
    switch (pname) {
    case GL_VERTEX_ARRAY_POINTER:
    case GL_COLOR_ARRAY_POINTER:
    case GL_EDGE_FLAG_ARRAY_POINTER:
    case GL_INDEX_ARRAY_POINTER:
    case GL_NORMAL_ARRAY_POINTER:
    case GL_TEXTURE_COORD_ARRAY_POINTER:
    case GL_FOG_COORD_ARRAY_POINTER:
    case GL_SECONDARY_COLOR_ARRAY_POINTER: return true;
    default: return false;
    }
}

}  // namespace

void glVertexArrayVertexOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLint size, GLenum type,
                                              GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer,
                 [&] { COMPAT_CALL(glVertexPointer, size, type, stride, offsetPointer(offset)); });
}

void glVertexArrayColorOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLint size, GLenum type,
                                             GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer,
                 [&] { COMPAT_CALL(glColorPointer, size, type, stride, offsetPointer(offset)); });
}

void glVertexArrayEdgeFlagOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLsizei stride,
                                                GLintptr offset) {
    pointInNamed(context, vaobj, buffer, [&] { COMPAT_CALL(glEdgeFlagPointer, stride, offsetPointer(offset)); });
}

void glVertexArrayIndexOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLenum type,
                                             GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer, [&] { COMPAT_CALL(glIndexPointerEXT, type, stride, offsetPointer(offset)); });
}

void glVertexArrayNormalOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLenum type,
                                              GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer, [&] { COMPAT_CALL(glNormalPointer, type, stride, offsetPointer(offset)); });
}

void glVertexArrayTexCoordOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLint size,
                                                GLenum type, GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer,
                 [&] { COMPAT_CALL(glTexCoordPointerEXT, size, type, stride, offsetPointer(offset)); });
}

void glVertexArrayMultiTexCoordOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLenum texunit,
                                                     GLint size, GLenum type, GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer, [&] {
        ExtDsaClientUnitScope unit(context, texunit);
        if (unit.ok()) COMPAT_CALL(glTexCoordPointerEXT, size, type, stride, offsetPointer(offset));
    });
}

void glVertexArrayFogCoordOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLenum type,
                                                GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer, [&] { COMPAT_CALL(glFogCoordPointer, type, stride, offsetPointer(offset)); });
}

void glVertexArraySecondaryColorOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLint size,
                                                      GLenum type, GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer,
                 [&] { COMPAT_CALL(glSecondaryColorPointer, size, type, stride, offsetPointer(offset)); });
}

void glVertexArrayVertexAttribOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLuint index,
                                                    GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                                    GLintptr offset) {
    pointInNamed(context, vaobj, buffer, [&] {
        COMPAT_CALL(glVertexAttribPointerNV, index, size, type, normalized, stride, offsetPointer(offset));
    });
}

void glVertexArrayVertexAttribIOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLuint index,
                                                     GLint size, GLenum type, GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer,
                 [&] { COMPAT_CALL(glVertexAttribIPointerEXT, index, size, type, stride, offsetPointer(offset)); });
}

void glVertexArrayVertexAttribLOffsetEXT_compat_body(GLContext* context, GLuint vaobj, GLuint buffer, GLuint index,
                                                     GLint size, GLenum type, GLsizei stride, GLintptr offset) {
    pointInNamed(context, vaobj, buffer,
                 [&] { COMPAT_CALL(glVertexAttribLPointer, index, size, type, stride, offsetPointer(offset)); });
}

void glEnableVertexArrayEXT_compat_body(GLContext* context, GLuint vaobj, GLenum array) {
    clientStateOfNamed(context, vaobj, array, true);
}

void glDisableVertexArrayEXT_compat_body(GLContext* context, GLuint vaobj, GLenum array) {
    clientStateOfNamed(context, vaobj, array, false);
}

void glEnableVertexArrayAttribEXT_compat_body(GLContext* context, GLuint vaobj, GLuint index) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureVertexArray(context, vaobj)) COMPAT_CALL(glEnableVertexArrayAttrib, vaobj, index);
}

void glDisableVertexArrayAttribEXT_compat_body(GLContext* context, GLuint vaobj, GLuint index) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureVertexArray(context, vaobj)) COMPAT_CALL(glDisableVertexArrayAttrib, vaobj, index);
}

// The pointers answer as integers (their low 32 bits) as well.
void glGetVertexArrayIntegervEXT_compat_body(GLContext* context, GLuint vaobj, GLenum pname, GLint* param) {
    if (insideBeginEnd(context)) return;
    const bool pointer = vertexArrayPointerQuery(pname);
    if (!pointer && !vertexArrayQuery(pname)) return extDsaRefuse(context, kGLInvalidEnum);
    inNamedArray(context, vaobj, [&] {
        if (!pointer) return COMPAT_CALL(glGetIntegerv, pname, param);
        void* value = nullptr;
        COMPAT_CALL(glGetPointerv, pname, &value);
        if (param) *param = GLint(reinterpret_cast<intptr_t>(value));
    });
}

void glGetVertexArrayPointervEXT_compat_body(GLContext* context, GLuint vaobj, GLenum pname, void** param) {
    if (insideBeginEnd(context)) return;
    if (!vertexArrayPointerQuery(pname)) return extDsaRefuse(context, kGLInvalidEnum);
    inNamedArray(context, vaobj, [&] { COMPAT_CALL(glGetPointerv, pname, param); });
}

// Indexed: the texture-coordinate array of a client unit, or a generic
// attribute.
void glGetVertexArrayIntegeri_vEXT_compat_body(GLContext* context, GLuint vaobj, GLuint index, GLenum pname,
                                               GLint* param) {
    if (insideBeginEnd(context)) return;
    inNamedArray(context, vaobj, [&] {
        if (!textureCoordQuery(pname)) return COMPAT_CALL(glGetVertexAttribivNV, index, pname, param);
        if (index >= 8) return extDsaRefuse(context, kGLInvalidValue);
        ExtDsaClientUnitScope unit(context, GL_TEXTURE0 + index);
        if (unit.ok()) COMPAT_CALL(glGetIntegerv, pname, param);
    });
}

void glGetVertexArrayPointeri_vEXT_compat_body(GLContext* context, GLuint vaobj, GLuint index, GLenum pname,
                                               void** param) {
    if (insideBeginEnd(context)) return;
    if (pname != GL_TEXTURE_COORD_ARRAY_POINTER && pname != GL_VERTEX_ATTRIB_ARRAY_POINTER)
        return extDsaRefuse(context, kGLInvalidEnum);
    inNamedArray(context, vaobj, [&] {
        if (pname == GL_VERTEX_ATTRIB_ARRAY_POINTER) return COMPAT_CALL(glGetVertexAttribPointerv, index, pname, param);
        if (index >= 8) return extDsaRefuse(context, kGLInvalidValue);
        ExtDsaClientUnitScope unit(context, GL_TEXTURE0 + index);
        if (unit.ok()) COMPAT_CALL(glGetPointerv, pname, param);
    });
}

void glVertexArrayBindVertexBufferEXT_compat_body(GLContext* context, GLuint vaobj, GLuint bindingindex, GLuint buffer,
                                                  GLintptr offset, GLsizei stride) {
    if (insideBeginEnd(context)) return;
    if (!extDsaEnsureVertexArray(context, vaobj)) return;
    if (buffer != 0 && !extDsaEnsureBuffer(context, buffer)) return;
    COMPAT_CALL(glVertexArrayVertexBuffer, vaobj, bindingindex, buffer, offset, stride);
}

void glVertexArrayVertexAttribFormatEXT_compat_body(GLContext* context, GLuint vaobj, GLuint attribindex, GLint size,
                                                    GLenum type, GLboolean normalized, GLuint relativeoffset) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureVertexArray(context, vaobj))
        COMPAT_CALL(glVertexArrayAttribFormat, vaobj, attribindex, size, type, normalized, relativeoffset);
}

void glVertexArrayVertexAttribIFormatEXT_compat_body(GLContext* context, GLuint vaobj, GLuint attribindex, GLint size,
                                                     GLenum type, GLuint relativeoffset) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureVertexArray(context, vaobj))
        COMPAT_CALL(glVertexArrayAttribIFormat, vaobj, attribindex, size, type, relativeoffset);
}

void glVertexArrayVertexAttribLFormatEXT_compat_body(GLContext* context, GLuint vaobj, GLuint attribindex, GLint size,
                                                     GLenum type, GLuint relativeoffset) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureVertexArray(context, vaobj))
        COMPAT_CALL(glVertexArrayAttribLFormat, vaobj, attribindex, size, type, relativeoffset);
}

void glVertexArrayVertexAttribBindingEXT_compat_body(GLContext* context, GLuint vaobj, GLuint attribindex,
                                                     GLuint bindingindex) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureVertexArray(context, vaobj))
        COMPAT_CALL(glVertexArrayAttribBinding, vaobj, attribindex, bindingindex);
}

void glVertexArrayVertexBindingDivisorEXT_compat_body(GLContext* context, GLuint vaobj, GLuint bindingindex,
                                                      GLuint divisor) {
    if (insideBeginEnd(context)) return;
    if (extDsaEnsureVertexArray(context, vaobj)) COMPAT_CALL(glVertexArrayBindingDivisor, vaobj, bindingindex, divisor);
}

void glVertexArrayVertexAttribDivisorEXT_compat_body(GLContext* context, GLuint vaobj, GLuint index, GLuint divisor) {
    inNamedArray(context, vaobj, [&] { COMPAT_CALL(glVertexAttribDivisorARB, index, divisor); });
}

// ---- Assembly programs ----------------------------------------------------------------------

namespace {

// A program command of the selector-based set with the named program bound
// to its target for the call (created there on first use; 0: the target's
// default program). An unknown target is refused by the binding.
template <typename Act>
void onNamedProgram(GLContext* context, GLuint program, GLenum target, Act act) {
    if (insideBeginEnd(context)) return;
    if (target != GL_VERTEX_PROGRAM_ARB && target != GL_FRAGMENT_PROGRAM_ARB)
        return extDsaRefuse(context, kGLInvalidEnum);
    ExtDsaBindScope bound(context, ExtDsaBinding::Program, program, target);
    if (bound.ok()) act();
}

}  // namespace

void glNamedProgramStringEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLenum format, GLsizei len,
                                         const void* string) {
    onNamedProgram(context, program, target, [&] { COMPAT_CALL(glProgramStringARB, target, format, len, string); });
}

void glNamedProgramLocalParameter4dEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLuint index,
                                                   GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    onNamedProgram(context, program, target,
                   [&] { COMPAT_CALL(glProgramLocalParameter4dARB, target, index, x, y, z, w); });
}

void glNamedProgramLocalParameter4dvEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLuint index,
                                                    const GLdouble* params) {
    onNamedProgram(context, program, target,
                   [&] { COMPAT_CALL(glProgramLocalParameter4dvARB, target, index, params); });
}

void glNamedProgramLocalParameter4fEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLuint index,
                                                   GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    onNamedProgram(context, program, target,
                   [&] { COMPAT_CALL(glProgramLocalParameter4fARB, target, index, x, y, z, w); });
}

void glNamedProgramLocalParameter4fvEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLuint index,
                                                    const GLfloat* params) {
    onNamedProgram(context, program, target,
                   [&] { COMPAT_CALL(glProgramLocalParameter4fvARB, target, index, params); });
}

void glNamedProgramLocalParameters4fvEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLuint index,
                                                     GLsizei count, const GLfloat* params) {
    onNamedProgram(context, program, target,
                   [&] { COMPAT_CALL(glProgramLocalParameters4fvEXT, target, index, count, params); });
}

void glGetNamedProgramLocalParameterdvEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLuint index,
                                                      GLdouble* params) {
    onNamedProgram(context, program, target,
                   [&] { COMPAT_CALL(glGetProgramLocalParameterdvARB, target, index, params); });
}

void glGetNamedProgramLocalParameterfvEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLuint index,
                                                      GLfloat* params) {
    onNamedProgram(context, program, target,
                   [&] { COMPAT_CALL(glGetProgramLocalParameterfvARB, target, index, params); });
}

void glGetNamedProgramivEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLenum pname,
                                        GLint* params) {
    // The binding is the target's, not the named program's: it answers the
    // program bound there.
    if (pname == GL_PROGRAM_BINDING_ARB && (target == GL_VERTEX_PROGRAM_ARB || target == GL_FRAGMENT_PROGRAM_ARB)) {
        if (!insideBeginEnd(context)) COMPAT_CALL(glGetProgramivARB, target, pname, params);
        return;
    }
    onNamedProgram(context, program, target, [&] { COMPAT_CALL(glGetProgramivARB, target, pname, params); });
}

void glGetNamedProgramStringEXT_compat_body(GLContext* context, GLuint program, GLenum target, GLenum pname,
                                            void* string) {
    onNamedProgram(context, program, target, [&] { COMPAT_CALL(glGetProgramStringARB, target, pname, string); });
}

// The integer local parameters belong to the fourth-generation assembly
// programs, which the driver does not have.
void glNamedProgramLocalParameterI4iEXT_compat_body(GLContext* context, GLuint, GLenum, GLuint, GLint, GLint, GLint,
                                                    GLint) {
    refuse(context, kGLInvalidOperation);
}
void glNamedProgramLocalParameterI4ivEXT_compat_body(GLContext* context, GLuint, GLenum, GLuint, const GLint*) {
    refuse(context, kGLInvalidOperation);
}
void glNamedProgramLocalParametersI4ivEXT_compat_body(GLContext* context, GLuint, GLenum, GLuint, GLsizei,
                                                      const GLint*) {
    refuse(context, kGLInvalidOperation);
}
void glNamedProgramLocalParameterI4uiEXT_compat_body(GLContext* context, GLuint, GLenum, GLuint, GLuint, GLuint, GLuint,
                                                     GLuint) {
    refuse(context, kGLInvalidOperation);
}
void glNamedProgramLocalParameterI4uivEXT_compat_body(GLContext* context, GLuint, GLenum, GLuint, const GLuint*) {
    refuse(context, kGLInvalidOperation);
}
void glNamedProgramLocalParametersI4uivEXT_compat_body(GLContext* context, GLuint, GLenum, GLuint, GLsizei,
                                                       const GLuint*) {
    refuse(context, kGLInvalidOperation);
}
void glGetNamedProgramLocalParameterIivEXT_compat_body(GLContext* context, GLuint, GLenum, GLuint, GLint*) {
    refuse(context, kGLInvalidOperation);
}
void glGetNamedProgramLocalParameterIuivEXT_compat_body(GLContext* context, GLuint, GLenum, GLuint, GLuint*) {
    refuse(context, kGLInvalidOperation);
}

void* glMapNamedBufferEXT_core_body(GLContext* context, GLuint, GLenum) {
    refuse(context, kGLInvalidOperation);
    return nullptr;
}

void* glMapNamedBufferRangeEXT_core_body(GLContext* context, GLuint, GLintptr, GLsizeiptr, GLbitfield) {
    refuse(context, kGLInvalidOperation);
    return nullptr;
}

GLenum glCheckNamedFramebufferStatusEXT_core_body(GLContext* context, GLuint, GLenum) {
    refuse(context, kGLInvalidOperation);
    return 0;
}
