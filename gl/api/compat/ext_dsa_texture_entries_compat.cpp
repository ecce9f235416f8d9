// GL_EXT_direct_state_access in the compatibility set: the commands that
// name a texture (with its target), a texture unit or a matrix stack, the
// indexed enables and state queries and the client-state commands. Each is
// the selector-based command with the named texture bound, the named unit
// active or the named stack selected for that one call (ext_dsa_scopes.h):
// a texture name without a texture gets one of the target's kind, as
// glBindTexture makes it; name 0 is the target's default texture.
#include <optional>

#include "gl/api/compat/ext_dsa_entries_compat.h"
#include "gl/api/compat/ext_dsa_scopes.h"
#include "gl/api/enable_entries.h"
#include "gl/api/state_query_entries.h"
#include "gl/dispatch/unsupported_targets.h"

#define EXT_DSA_UNPAREN(...) __VA_ARGS__

// A command on a named texture: the selector-based command with the texture
// bound to its target on the active unit.
#define EXT_TEXTURE_ENTRY(ext, inner, PARAMS, ...)                                                      \
    void ext##_compat_body(GLContext* context, GLuint texture, GLenum target, EXT_DSA_UNPAREN PARAMS) { \
        if (insideBeginEnd(context)) return;                                                            \
        ExtDsaTextureScope scope(context, texture, target);                                             \
        if (scope.ok()) COMPAT_CALL(inner, target, __VA_ARGS__);                                        \
    }

// A command on a texture unit: the selector-based command with the unit
// active.
#define EXT_MULTI_ENTRY(ext, inner, PARAMS, ...)                                                        \
    void ext##_compat_body(GLContext* context, GLenum texunit, GLenum target, EXT_DSA_UNPAREN PARAMS) { \
        if (insideBeginEnd(context)) return;                                                            \
        ExtDsaUnitScope unit(context, texunit);                                                         \
        if (unit.ok()) COMPAT_CALL(inner, target, __VA_ARGS__);                                         \
    }

// Both forms of one texture command.
#define EXT_TEXTURE_AND_MULTI(textureEntry, multiEntry, inner, PARAMS, ...) \
    EXT_TEXTURE_ENTRY(textureEntry, inner, PARAMS, __VA_ARGS__)             \
    EXT_MULTI_ENTRY(multiEntry, inner, PARAMS, __VA_ARGS__)

// ---- Texture parameters, images and queries --------------------------------------

EXT_TEXTURE_AND_MULTI(glTextureParameterfEXT, glMultiTexParameterfEXT, glTexParameterf, (GLenum pname, GLfloat param),
                      pname, param)
EXT_TEXTURE_AND_MULTI(glTextureParameterfvEXT, glMultiTexParameterfvEXT, glTexParameterfv,
                      (GLenum pname, const GLfloat* params), pname, params)
EXT_TEXTURE_AND_MULTI(glTextureParameteriEXT, glMultiTexParameteriEXT, glTexParameteri, (GLenum pname, GLint param),
                      pname, param)
EXT_TEXTURE_AND_MULTI(glTextureParameterivEXT, glMultiTexParameterivEXT, glTexParameteriv,
                      (GLenum pname, const GLint* params), pname, params)
EXT_TEXTURE_AND_MULTI(glTextureParameterIivEXT, glMultiTexParameterIivEXT, glTexParameterIivEXT,
                      (GLenum pname, const GLint* params), pname, params)
EXT_TEXTURE_AND_MULTI(glTextureParameterIuivEXT, glMultiTexParameterIuivEXT, glTexParameterIuivEXT,
                      (GLenum pname, const GLuint* params), pname, params)
EXT_TEXTURE_AND_MULTI(glGetTextureParameterfvEXT, glGetMultiTexParameterfvEXT, glGetTexParameterfv,
                      (GLenum pname, GLfloat* params), pname, params)
EXT_TEXTURE_AND_MULTI(glGetTextureParameterivEXT, glGetMultiTexParameterivEXT, glGetTexParameteriv,
                      (GLenum pname, GLint* params), pname, params)
EXT_TEXTURE_AND_MULTI(glGetTextureParameterIivEXT, glGetMultiTexParameterIivEXT, glGetTexParameterIivEXT,
                      (GLenum pname, GLint* params), pname, params)
EXT_TEXTURE_AND_MULTI(glGetTextureParameterIuivEXT, glGetMultiTexParameterIuivEXT, glGetTexParameterIuivEXT,
                      (GLenum pname, GLuint* params), pname, params)
EXT_TEXTURE_AND_MULTI(glGetTextureLevelParameterfvEXT, glGetMultiTexLevelParameterfvEXT, glGetTexLevelParameterfv,
                      (GLint level, GLenum pname, GLfloat* params), level, pname, params)
EXT_TEXTURE_AND_MULTI(glGetTextureLevelParameterivEXT, glGetMultiTexLevelParameterivEXT, glGetTexLevelParameteriv,
                      (GLint level, GLenum pname, GLint* params), level, pname, params)

EXT_TEXTURE_AND_MULTI(glTextureImage1DEXT, glMultiTexImage1DEXT, glTexImage1D,
                      (GLint level, GLint internalformat, GLsizei width, GLint border, GLenum format, GLenum type,
                       const void* pixels),
                      level, internalformat, width, border, format, type, pixels)
EXT_TEXTURE_AND_MULTI(glTextureImage2DEXT, glMultiTexImage2DEXT, glTexImage2D,
                      (GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format,
                       GLenum type, const void* pixels),
                      level, internalformat, width, height, border, format, type, pixels)
EXT_TEXTURE_AND_MULTI(glTextureImage3DEXT, glMultiTexImage3DEXT, glTexImage3D,
                      (GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border,
                       GLenum format, GLenum type, const void* pixels),
                      level, internalformat, width, height, depth, border, format, type, pixels)
EXT_TEXTURE_AND_MULTI(glTextureSubImage1DEXT, glMultiTexSubImage1DEXT, glTexSubImage1D,
                      (GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type, const void* pixels),
                      level, xoffset, width, format, type, pixels)
EXT_TEXTURE_AND_MULTI(glTextureSubImage2DEXT, glMultiTexSubImage2DEXT, glTexSubImage2D,
                      (GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,
                       GLenum type, const void* pixels),
                      level, xoffset, yoffset, width, height, format, type, pixels)
EXT_TEXTURE_AND_MULTI(glTextureSubImage3DEXT, glMultiTexSubImage3DEXT, glTexSubImage3D,
                      (GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,
                       GLsizei depth, GLenum format, GLenum type, const void* pixels),
                      level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels)
EXT_TEXTURE_AND_MULTI(glCopyTextureImage1DEXT, glCopyMultiTexImage1DEXT, glCopyTexImage1D,
                      (GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLint border), level,
                      internalformat, x, y, width, border)
EXT_TEXTURE_AND_MULTI(glCopyTextureImage2DEXT, glCopyMultiTexImage2DEXT, glCopyTexImage2D,
                      (GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height,
                       GLint border),
                      level, internalformat, x, y, width, height, border)
EXT_TEXTURE_AND_MULTI(glCopyTextureSubImage1DEXT, glCopyMultiTexSubImage1DEXT, glCopyTexSubImage1D,
                      (GLint level, GLint xoffset, GLint x, GLint y, GLsizei width), level, xoffset, x, y, width)
EXT_TEXTURE_AND_MULTI(glCopyTextureSubImage2DEXT, glCopyMultiTexSubImage2DEXT, glCopyTexSubImage2D,
                      (GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height),
                      level, xoffset, yoffset, x, y, width, height)
EXT_TEXTURE_AND_MULTI(glCopyTextureSubImage3DEXT, glCopyMultiTexSubImage3DEXT, glCopyTexSubImage3D,
                      (GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y, GLsizei width,
                       GLsizei height),
                      level, xoffset, yoffset, zoffset, x, y, width, height)
EXT_TEXTURE_AND_MULTI(glGetTextureImageEXT, glGetMultiTexImageEXT, glGetTexImage,
                      (GLint level, GLenum format, GLenum type, void* pixels), level, format, type, pixels)

EXT_TEXTURE_AND_MULTI(glCompressedTextureImage1DEXT, glCompressedMultiTexImage1DEXT, glCompressedTexImage1D,
                      (GLint level, GLenum internalformat, GLsizei width, GLint border, GLsizei imageSize,
                       const void* bits),
                      level, internalformat, width, border, imageSize, bits)
EXT_TEXTURE_AND_MULTI(glCompressedTextureImage2DEXT, glCompressedMultiTexImage2DEXT, glCompressedTexImage2D,
                      (GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,
                       GLsizei imageSize, const void* bits),
                      level, internalformat, width, height, border, imageSize, bits)
EXT_TEXTURE_AND_MULTI(glCompressedTextureImage3DEXT, glCompressedMultiTexImage3DEXT, glCompressedTexImage3D,
                      (GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border,
                       GLsizei imageSize, const void* bits),
                      level, internalformat, width, height, depth, border, imageSize, bits)
EXT_TEXTURE_AND_MULTI(glCompressedTextureSubImage1DEXT, glCompressedMultiTexSubImage1DEXT, glCompressedTexSubImage1D,
                      (GLint level, GLint xoffset, GLsizei width, GLenum format, GLsizei imageSize, const void* bits),
                      level, xoffset, width, format, imageSize, bits)
EXT_TEXTURE_AND_MULTI(glCompressedTextureSubImage2DEXT, glCompressedMultiTexSubImage2DEXT, glCompressedTexSubImage2D,
                      (GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,
                       GLsizei imageSize, const void* bits),
                      level, xoffset, yoffset, width, height, format, imageSize, bits)
EXT_TEXTURE_AND_MULTI(glCompressedTextureSubImage3DEXT, glCompressedMultiTexSubImage3DEXT, glCompressedTexSubImage3D,
                      (GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,
                       GLsizei depth, GLenum format, GLsizei imageSize, const void* bits),
                      level, xoffset, yoffset, zoffset, width, height, depth, format, imageSize, bits)
EXT_TEXTURE_AND_MULTI(glGetCompressedTextureImageEXT, glGetCompressedMultiTexImageEXT, glGetCompressedTexImage,
                      (GLint lod, void* img), lod, img)

EXT_TEXTURE_AND_MULTI(glTextureBufferEXT, glMultiTexBufferEXT, glTexBufferARB, (GLenum internalformat, GLuint buffer),
                      internalformat, buffer)
EXT_TEXTURE_ENTRY(glTextureBufferRangeEXT, glTexBufferRange,
                  (GLenum internalformat, GLuint buffer, GLintptr offset, GLsizeiptr size), internalformat, buffer,
                  offset, size)
EXT_TEXTURE_ENTRY(glTextureStorage2DMultisampleEXT, glTexStorage2DMultisample,
                  (GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height,
                   GLboolean fixedsamplelocations),
                  samples, internalformat, width, height, fixedsamplelocations)
EXT_TEXTURE_ENTRY(glTextureStorage3DMultisampleEXT, glTexStorage3DMultisample,
                  (GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth,
                   GLboolean fixedsamplelocations),
                  samples, internalformat, width, height, depth, fixedsamplelocations)
// The immutable-storage commands of the extension take the target before the
// level count, unlike the texture-name commands of GL 4.5 with the same names
// less the suffix.
EXT_TEXTURE_ENTRY(glTextureStorage1DEXT, glTexStorage1D, (GLsizei levels, GLenum internalformat, GLsizei width), levels,
                  internalformat, width)
EXT_TEXTURE_ENTRY(glTextureStorage2DEXT, glTexStorage2D,
                  (GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height), levels, internalformat, width,
                  height)
EXT_TEXTURE_ENTRY(glTextureStorage3DEXT, glTexStorage3D,
                  (GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth), levels,
                  internalformat, width, height, depth)

void glGenerateTextureMipmapEXT_compat_body(GLContext* context, GLuint texture, GLenum target) {
    if (insideBeginEnd(context)) return;
    ExtDsaTextureScope scope(context, texture, target);
    if (scope.ok()) COMPAT_CALL(glGenerateMipmap, target);
}

void glGenerateMultiTexMipmapEXT_compat_body(GLContext* context, GLenum texunit, GLenum target) {
    if (insideBeginEnd(context)) return;
    ExtDsaUnitScope unit(context, texunit);
    if (unit.ok()) COMPAT_CALL(glGenerateMipmap, target);
}

// A renderbuffer as a texture's storage needs multisample-texture binding of
// renderbuffers, which the driver does not have; so does sparse storage.
void glTextureRenderbufferEXT_compat_body(GLContext* context, GLuint, GLenum, GLuint) {
    refuse(context, kGLInvalidOperation);
}
void glMultiTexRenderbufferEXT_compat_body(GLContext* context, GLenum, GLenum, GLuint) {
    refuse(context, kGLInvalidOperation);
}
void glTexturePageCommitmentEXT_compat_body(GLContext* context, GLuint, GLint, GLint, GLint, GLint, GLsizei, GLsizei,
                                            GLsizei, GLboolean) {
    refuse(context, kGLInvalidOperation);
}

// ---- Texture units: binding, environment, coordinate generation and arrays ------

void glBindMultiTextureEXT_compat_body(GLContext* context, GLenum texunit, GLenum target, GLuint texture) {
    if (insideBeginEnd(context)) return;
    ExtDsaUnitScope unit(context, texunit);
    if (unit.ok()) COMPAT_CALL(glBindTexture, target, texture);
}

EXT_MULTI_ENTRY(glMultiTexEnvfEXT, glTexEnvf, (GLenum pname, GLfloat param), pname, param)
EXT_MULTI_ENTRY(glMultiTexEnvfvEXT, glTexEnvfv, (GLenum pname, const GLfloat* params), pname, params)
EXT_MULTI_ENTRY(glMultiTexEnviEXT, glTexEnvi, (GLenum pname, GLint param), pname, param)
EXT_MULTI_ENTRY(glMultiTexEnvivEXT, glTexEnviv, (GLenum pname, const GLint* params), pname, params)
EXT_MULTI_ENTRY(glGetMultiTexEnvfvEXT, glGetTexEnvfv, (GLenum pname, GLfloat* params), pname, params)
EXT_MULTI_ENTRY(glGetMultiTexEnvivEXT, glGetTexEnviv, (GLenum pname, GLint* params), pname, params)
EXT_MULTI_ENTRY(glMultiTexGendEXT, glTexGend, (GLenum pname, GLdouble param), pname, param)
EXT_MULTI_ENTRY(glMultiTexGendvEXT, glTexGendv, (GLenum pname, const GLdouble* params), pname, params)
EXT_MULTI_ENTRY(glMultiTexGenfEXT, glTexGenf, (GLenum pname, GLfloat param), pname, param)
EXT_MULTI_ENTRY(glMultiTexGenfvEXT, glTexGenfv, (GLenum pname, const GLfloat* params), pname, params)
EXT_MULTI_ENTRY(glMultiTexGeniEXT, glTexGeni, (GLenum pname, GLint param), pname, param)
EXT_MULTI_ENTRY(glMultiTexGenivEXT, glTexGeniv, (GLenum pname, const GLint* params), pname, params)
EXT_MULTI_ENTRY(glGetMultiTexGendvEXT, glGetTexGendv, (GLenum pname, GLdouble* params), pname, params)
EXT_MULTI_ENTRY(glGetMultiTexGenfvEXT, glGetTexGenfv, (GLenum pname, GLfloat* params), pname, params)
EXT_MULTI_ENTRY(glGetMultiTexGenivEXT, glGetTexGeniv, (GLenum pname, GLint* params), pname, params)

void glMultiTexCoordPointerEXT_compat_body(GLContext* context, GLenum texunit, GLint size, GLenum type, GLsizei stride,
                                           const void* pointer) {
    if (insideBeginEnd(context)) return;
    ExtDsaClientUnitScope unit(context, texunit);
    if (unit.ok()) COMPAT_CALL(glTexCoordPointerEXT, size, type, stride, pointer);
}

// ---- Matrix stacks ----------------------------------------------------------------

namespace {

// The stack a matrix command names, made current for the call: the named
// mode, or for GL_TEXTUREi the texture stack of unit i.
class MatrixScope {
public:
    MatrixScope(GLContext* context, GLenum mode) : context_(context) {
        GLenum stack = mode;
        if (mode >= GL_TEXTURE0 && mode < GL_TEXTURE0 + 32) {
            unit_.emplace(context, mode);
            if (!unit_->ok()) {
                ok_ = false;
                return;
            }
            stack = GL_TEXTURE;
        }
        saved_ = extDsaGetInteger(context, GL_MATRIX_MODE);
        if (GLenum(saved_) == stack) return;
        COMPAT_CALL(glMatrixMode, stack);
        ok_ = GLenum(extDsaGetInteger(context, GL_MATRIX_MODE)) == stack;
        restore_ = ok_;
    }
    ~MatrixScope() {
        GLContext* context = context_;
        if (restore_) COMPAT_CALL(glMatrixMode, GLenum(saved_));
    }
    MatrixScope(const MatrixScope&) = delete;
    MatrixScope& operator=(const MatrixScope&) = delete;
    bool ok() const { return ok_; }

private:
    GLContext* context_;
    std::optional<ExtDsaUnitScope> unit_;
    GLint saved_ = 0;
    bool restore_ = false;
    bool ok_ = true;
};

}  // namespace

#define EXT_MATRIX_ENTRY(ext, inner, PARAMS, ...)                                     \
    void ext##_compat_body(GLContext* context, GLenum mode, EXT_DSA_UNPAREN PARAMS) { \
        if (insideBeginEnd(context)) return;                                          \
        MatrixScope scope(context, mode);                                             \
        if (scope.ok()) COMPAT_CALL(inner, __VA_ARGS__);                              \
    }
#define EXT_MATRIX_ENTRY0(ext, inner)                         \
    void ext##_compat_body(GLContext* context, GLenum mode) { \
        if (insideBeginEnd(context)) return;                  \
        MatrixScope scope(context, mode);                     \
        if (scope.ok()) COMPAT_CALL(inner);                   \
    }

EXT_MATRIX_ENTRY(glMatrixLoadfEXT, glLoadMatrixf, (const GLfloat* m), m)
EXT_MATRIX_ENTRY(glMatrixLoaddEXT, glLoadMatrixd, (const GLdouble* m), m)
EXT_MATRIX_ENTRY(glMatrixMultfEXT, glMultMatrixf, (const GLfloat* m), m)
EXT_MATRIX_ENTRY(glMatrixMultdEXT, glMultMatrixd, (const GLdouble* m), m)
EXT_MATRIX_ENTRY(glMatrixLoadTransposefEXT, glLoadTransposeMatrixf, (const GLfloat* m), m)
EXT_MATRIX_ENTRY(glMatrixLoadTransposedEXT, glLoadTransposeMatrixd, (const GLdouble* m), m)
EXT_MATRIX_ENTRY(glMatrixMultTransposefEXT, glMultTransposeMatrixf, (const GLfloat* m), m)
EXT_MATRIX_ENTRY(glMatrixMultTransposedEXT, glMultTransposeMatrixd, (const GLdouble* m), m)
EXT_MATRIX_ENTRY0(glMatrixLoadIdentityEXT, glLoadIdentity)
EXT_MATRIX_ENTRY0(glMatrixPopEXT, glPopMatrix)
EXT_MATRIX_ENTRY0(glMatrixPushEXT, glPushMatrix)
EXT_MATRIX_ENTRY(glMatrixRotatefEXT, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), angle, x, y, z)
EXT_MATRIX_ENTRY(glMatrixRotatedEXT, glRotated, (GLdouble angle, GLdouble x, GLdouble y, GLdouble z), angle, x, y, z)
EXT_MATRIX_ENTRY(glMatrixScalefEXT, glScalef, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
EXT_MATRIX_ENTRY(glMatrixScaledEXT, glScaled, (GLdouble x, GLdouble y, GLdouble z), x, y, z)
EXT_MATRIX_ENTRY(glMatrixTranslatefEXT, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
EXT_MATRIX_ENTRY(glMatrixTranslatedEXT, glTranslated, (GLdouble x, GLdouble y, GLdouble z), x, y, z)
EXT_MATRIX_ENTRY(glMatrixFrustumEXT, glFrustum,
                 (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar), left,
                 right, bottom, top, zNear, zFar)
EXT_MATRIX_ENTRY(glMatrixOrthoEXT, glOrtho,
                 (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar), left,
                 right, bottom, top, zNear, zFar)

// ---- Indexed enables and state queries ---------------------------------------------

namespace {

// The enables that belong to a texture unit: indexed by the unit.
bool unitEnable(GLenum cap) {
    switch (cap) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_GEN_S:
    case GL_TEXTURE_GEN_T:
    case GL_TEXTURE_GEN_R:
    case GL_TEXTURE_GEN_Q: return true;
    default: return false;
    }
}

// The state of the active texture unit the plain queries answer and the
// indexed ones do not (those answer the unit's bindings themselves).
bool unitState(GLenum pname) {
    switch (pname) {
    case GL_TEXTURE_MATRIX:
    case GL_TRANSPOSE_TEXTURE_MATRIX:
    case GL_TEXTURE_STACK_DEPTH:
    case GL_CURRENT_TEXTURE_COORDS:
    case GL_CURRENT_RASTER_TEXTURE_COORDS: return true;
    default: return unitEnable(pname);
    }
}

// The state of the client active texture unit (its coordinate array).
bool clientUnitState(GLenum pname) {
    switch (pname) {
    case GL_TEXTURE_COORD_ARRAY:
    case GL_TEXTURE_COORD_ARRAY_SIZE:
    case GL_TEXTURE_COORD_ARRAY_TYPE:
    case GL_TEXTURE_COORD_ARRAY_STRIDE:
    case GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING: return true;
    default: return false;
    }
}

// The unit an index names: past the units of its kind GL_INVALID_VALUE
// under the gate, and nothing read or written either way.
bool unitIndexInRange(GLContext* context, GLuint index, bool client) {
    const GLuint units = client ? 8u : context->limits.maxCombinedTextureImageUnits;
    if (index < units) return true;
    extDsaRefuse(context, kGLInvalidValue);
    return false;
}

// An indexed query: texture-unit state through the plain query with the
// unit selected, anything else through the indexed query.
template <typename T, typename Plain, typename Indexed>
void indexedQuery(GLContext* context, GLenum pname, GLuint index, T* data, Plain plain, Indexed indexed) {
    if (insideBeginEnd(context)) return;
    if (clientUnitState(pname)) {
        if (!unitIndexInRange(context, index, true)) return;
        ExtDsaClientUnitScope unit(context, GL_TEXTURE0 + index);
        if (unit.ok()) plain(pname, data);
        return;
    }
    if (unitState(pname)) {
        if (!unitIndexInRange(context, index, false)) return;
        ExtDsaUnitScope unit(context, GL_TEXTURE0 + index);
        if (unit.ok()) plain(pname, data);
        return;
    }
    indexed(pname, index, data);
}

}  // namespace

void glEnablei_dsacompat_body(GLContext* context, GLenum target, GLuint index) {
    if (!unitEnable(target)) return glEnablei_compat_body(context, target, index);
    if (insideBeginEnd(context) || !unitIndexInRange(context, index, false)) return;
    ExtDsaUnitScope unit(context, GL_TEXTURE0 + index);
    if (unit.ok()) COMPAT_CALL(glEnable, target);
}

void glDisablei_dsacompat_body(GLContext* context, GLenum target, GLuint index) {
    if (!unitEnable(target)) return glDisablei_compat_body(context, target, index);
    if (insideBeginEnd(context) || !unitIndexInRange(context, index, false)) return;
    ExtDsaUnitScope unit(context, GL_TEXTURE0 + index);
    if (unit.ok()) COMPAT_CALL(glDisable, target);
}

GLboolean glIsEnabledi_dsacompat_body(GLContext* context, GLenum target, GLuint index) {
    if (!unitEnable(target)) return glIsEnabledi_compat_body(context, target, index);
    if (insideBeginEnd(context) || !unitIndexInRange(context, index, false)) return GL_FALSE;
    ExtDsaUnitScope unit(context, GL_TEXTURE0 + index);
    return unit.ok() ? COMPAT_CALL(glIsEnabled, target) : GL_FALSE;
}

// The indexed query of the set itself is called as a body: the slots of
// glGetFloati_v and glGetDoublei_v hold these entries.
#define EXT_INDEXED_QUERY(ext, T, plainCommand, indexedBody)                                             \
    void ext##_body(GLContext* context, GLenum pname, GLuint index, T* data) {                           \
        indexedQuery(                                                                                    \
            context, pname, index, data, [context](GLenum p, T* d) { COMPAT_CALL(plainCommand, p, d); }, \
            [context](GLenum p, GLuint i, T* d) { indexedBody(context, p, i, d); });                     \
    }

EXT_INDEXED_QUERY(glGetFloati_v_dsacompat, GLfloat, glGetFloatv, glGetFloati_v_core_body)
EXT_INDEXED_QUERY(glGetDoublei_v_dsacompat, GLdouble, glGetDoublev, glGetDoublei_v_core_body)
namespace {

// The compatibility set's own indexed integer and boolean queries (plain
// functions that find the context themselves).
void integerIndexed(GLContext*, GLenum pname, GLuint index, GLint* data) { glGetIntegeri_v_compat(pname, index, data); }
void booleanIndexed(GLContext*, GLenum pname, GLuint index, GLboolean* data) {
    glGetBooleani_v_compat(pname, index, data);
}

}  // namespace

EXT_INDEXED_QUERY(glGetIntegerIndexedvEXT_compat, GLint, glGetIntegerv, integerIndexed)
EXT_INDEXED_QUERY(glGetBooleanIndexedvEXT_compat, GLboolean, glGetBooleanv, booleanIndexed)

namespace {

void pointerIndexed(GLContext* context, GLenum pname, GLuint index, void** data) {
    if (insideBeginEnd(context)) return;
    if (pname != GL_TEXTURE_COORD_ARRAY_POINTER) return extDsaRefuse(context, kGLInvalidEnum);
    if (!unitIndexInRange(context, index, true)) return;
    ExtDsaClientUnitScope unit(context, GL_TEXTURE0 + index);
    if (unit.ok()) COMPAT_CALL(glGetPointerv, pname, data);
}

}  // namespace

void glGetPointerIndexedvEXT_compat_body(GLContext* context, GLenum target, GLuint index, void** data) {
    pointerIndexed(context, target, index, data);
}

// ---- Client state ---------------------------------------------------------------------

namespace {

// The texture-coordinate array of a client unit enabled or disabled; no
// other array has an index.
void clientStateIndexed(GLContext* context, GLenum array, GLuint index, bool enable) {
    if (insideBeginEnd(context)) return;
    if (array != GL_TEXTURE_COORD_ARRAY) return extDsaRefuse(context, kGLInvalidEnum);
    if (!unitIndexInRange(context, index, true)) return;
    ExtDsaClientUnitScope unit(context, GL_TEXTURE0 + index);
    if (!unit.ok()) return;
    if (enable)
        COMPAT_CALL(glEnableClientState, array);
    else
        COMPAT_CALL(glDisableClientState, array);
}

// Every pixel-store value of packing and unpacking at its initial value, and
// no pixel buffer bound.
void pixelStoreDefaults(GLContext* context) {
    static const GLenum kZero[] = {
        GL_PACK_SWAP_BYTES,     GL_PACK_LSB_FIRST,   GL_PACK_ROW_LENGTH,    GL_PACK_IMAGE_HEIGHT,  GL_PACK_SKIP_ROWS,
        GL_PACK_SKIP_PIXELS,    GL_PACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES,  GL_UNPACK_LSB_FIRST,   GL_UNPACK_ROW_LENGTH,
        GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_IMAGES,
    };
    for (GLenum pname : kZero) COMPAT_CALL(glPixelStorei, pname, 0);
    COMPAT_CALL(glPixelStorei, GL_PACK_ALIGNMENT, 4);
    COMPAT_CALL(glPixelStorei, GL_UNPACK_ALIGNMENT, 4);
    COMPAT_CALL(glBindBuffer, GL_PIXEL_PACK_BUFFER, 0);
    COMPAT_CALL(glBindBuffer, GL_PIXEL_UNPACK_BUFFER, 0);
}

// The vertex-array state at its initial value: the default vertex array
// bound, every array disabled with its initial pointer, no array or element
// buffer, client unit 0.
void vertexArrayDefaults(GLContext* context) {
    COMPAT_CALL(glBindVertexArray, 0);
    COMPAT_CALL(glBindBuffer, GL_ARRAY_BUFFER, 0);
    COMPAT_CALL(glBindBuffer, GL_ELEMENT_ARRAY_BUFFER, 0);
    static const GLenum kArrays[] = {GL_VERTEX_ARRAY,    GL_NORMAL_ARRAY,    GL_COLOR_ARRAY,          GL_INDEX_ARRAY,
                                     GL_EDGE_FLAG_ARRAY, GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY};
    for (GLenum array : kArrays) COMPAT_CALL(glDisableClientState, array);
    COMPAT_CALL(glVertexPointer, 4, GL_FLOAT, 0, nullptr);
    COMPAT_CALL(glNormalPointer, GL_FLOAT, 0, nullptr);
    COMPAT_CALL(glColorPointer, 4, GL_FLOAT, 0, nullptr);
    COMPAT_CALL(glIndexPointerEXT, GL_FLOAT, 0, nullptr);
    COMPAT_CALL(glEdgeFlagPointer, 0, nullptr);
    COMPAT_CALL(glFogCoordPointer, GL_FLOAT, 0, nullptr);
    COMPAT_CALL(glSecondaryColorPointer, 3, GL_FLOAT, 0, nullptr);
    for (GLenum unit = GL_TEXTURE7 + 1; unit-- > GL_TEXTURE0;) {
        COMPAT_CALL(glClientActiveTexture, unit);
        COMPAT_CALL(glDisableClientState, GL_TEXTURE_COORD_ARRAY);
        COMPAT_CALL(glTexCoordPointerEXT, 4, GL_FLOAT, 0, nullptr);
    }
    const GLint attributes = extDsaGetInteger(context, GL_MAX_VERTEX_ATTRIBS);
    for (GLint i = 0; i < attributes; ++i) {
        COMPAT_CALL(glDisableVertexAttribArray, GLuint(i));
        COMPAT_CALL(glVertexAttribPointerNV, GLuint(i), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        COMPAT_CALL(glVertexAttribDivisorARB, GLuint(i), 0);
    }
}

void clientAttribDefault(GLContext* context, GLbitfield mask) {
    if (mask & GL_CLIENT_PIXEL_STORE_BIT) pixelStoreDefaults(context);
    if (mask & GL_CLIENT_VERTEX_ARRAY_BIT) vertexArrayDefaults(context);
}

}  // namespace

void glEnableClientStateIndexedEXT_compat_body(GLContext* context, GLenum array, GLuint index) {
    clientStateIndexed(context, array, index, true);
}
void glDisableClientStateIndexedEXT_compat_body(GLContext* context, GLenum array, GLuint index) {
    clientStateIndexed(context, array, index, false);
}

void glClientAttribDefaultEXT_compat_body(GLContext* context, GLbitfield mask) {
    if (insideBeginEnd(context)) return;
    clientAttribDefault(context, mask);
}

// The client state pushed as glPushClientAttrib pushes it, then the pushed
// groups set to their initial values; a full stack refuses both.
void glPushClientAttribDefaultEXT_compat_body(GLContext* context, GLbitfield mask) {
    if (insideBeginEnd(context)) return;
    const GLint depth = extDsaGetInteger(context, GL_CLIENT_ATTRIB_STACK_DEPTH);
    COMPAT_CALL(glPushClientAttrib, mask);
    if (extDsaGetInteger(context, GL_CLIENT_ATTRIB_STACK_DEPTH) != depth + 1) return;
    clientAttribDefault(context, mask);
}
