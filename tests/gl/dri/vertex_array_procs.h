// The buffer and vertex-array commands the draw tests share, as an
// application gets them from the current context, with the one triangle
// most of those tests draw.
#pragma once

#include <GL/glcorearb.h>

#include "tests/gl/dri/egl_session.h"
#include "gl/draw/vertex_array.h"

namespace dritest {

struct VertexArrayProcs {
    PFNGLGETERRORPROC getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    PFNGLGENBUFFERSPROC genBuffers = glProcOf<PFNGLGENBUFFERSPROC>("glGenBuffers");
    PFNGLBINDBUFFERPROC bindBuffer = glProcOf<PFNGLBINDBUFFERPROC>("glBindBuffer");
    PFNGLBUFFERDATAPROC bufferData = glProcOf<PFNGLBUFFERDATAPROC>("glBufferData");
    PFNGLGENVERTEXARRAYSPROC genVertexArrays = glProcOf<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    PFNGLBINDVERTEXARRAYPROC bindVertexArray = glProcOf<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    PFNGLVERTEXATTRIBPOINTERPROC attribPointer = glProcOf<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableAttrib =
        glProcOf<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
    PFNGLVIEWPORTPROC viewport = glProcOf<PFNGLVIEWPORTPROC>("glViewport");
    PFNGLDRAWARRAYSPROC drawArrays = glProcOf<PFNGLDRAWARRAYSPROC>("glDrawArrays");
    PFNGLFLUSHPROC flush = glProcOf<PFNGLFLUSHPROC>("glFlush");

    // A buffer of the target holding the bytes; its name.
    GLuint buffer(GLenum target, const void* data, GLsizeiptr size) const {
        GLuint name = 0;
        genBuffers(1, &name);
        bindBuffer(target, name);
        bufferData(target, size, data, GL_STATIC_DRAW);
        return name;
    }
    // One triangle of four-component positions in a buffer, read as
    // attribute 0 of a new vertex array; the buffer's name.
    GLuint triangle() const {
        const GLfloat corners[] = {-1, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1};
        const GLuint vertices = buffer(GL_ARRAY_BUFFER, corners, sizeof corners);
        GLuint vao = 0;
        genVertexArrays(1, &vao);
        bindVertexArray(vao);
        attribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
        enableAttrib(0);
        return vertices;
    }
};

}  // namespace dritest
