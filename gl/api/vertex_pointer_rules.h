// The rules every generic-attribute pointer entry applies, whatever its
// profile: the common head of checks, the accepted types, and the size and
// type code a pointer is stored under.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_limits.h"
#include "gl/objects/vertex_array.h"

inline bool packed2101010(GLenum type) {
    return type == GL_UNSIGNED_INT_2_10_10_10_REV || type == GL_INT_2_10_10_10_REV;
}

inline bool pointerTypeAccepted(GLenum type) {
    return (type >= GL_BYTE && type <= GL_FLOAT) || type == GL_DOUBLE || type == GL_HALF_FLOAT || type == GL_FIXED ||
           packed2101010(type) || type == GL_UNSIGNED_INT_10F_11F_11F_REV;
}

// The stored size and code of a pointer's size and type.
inline void storedPair(GLint size, GLenum type, uint32_t* storedSize, uint32_t* storedType) {
    *storedSize = uint32_t(size);
    *storedType = type;
    const bool bgra = size == GL_BGRA;
    if (type == GL_UNSIGNED_BYTE && bgra) {
        *storedSize = 4, *storedType = ATTRIB_TYPE_UBYTE_BGRA;
    } else if (type == GL_UNSIGNED_INT_2_10_10_10_REV) {
        *storedSize = 4, *storedType = bgra ? ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA : ATTRIB_TYPE_UINT_2_10_10_10_REV;
    } else if (type == GL_INT_2_10_10_10_REV) {
        *storedSize = 4, *storedType = bgra ? ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA : ATTRIB_TYPE_INT_2_10_10_10_REV;
    } else if (type == GL_UNSIGNED_INT_10F_11F_11F_REV) {
        *storedType = ATTRIB_TYPE_UINT_10F_11F_11F_REV;
    }
}

// The first failing check of the pointer entries' common head, or 0.
inline uint32_t pointerHeadError(const GLContext* context, GLuint index, GLint size, GLsizei stride, bool bgraAllowed) {
    const GLLimits& l = context->limits;
    if (index >= l.maxVertexAttribs || stride < 0) return kGLInvalidValue;
    if (!((size >= 1 && size <= 4) || (bgraAllowed && size == GL_BGRA))) return kGLInvalidValue;
    if (uint32_t(stride) > l.maxVertexAttribStride) return kGLInvalidValue;
    return 0;
}
