// The common part of the compatibility entry tables: the GL headers with
// their prototypes, the commands every table uses and the recorder of a
// table's calls. A table's own command list derives from `CompatTableGl`.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "tests/gl/dri/peer_sequence.h"

namespace dritest {

struct CompatTableGl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);

    GLint integer(GLenum pname) const {
        GLint v = -12345;
        glGetIntegerv(pname, &v);
        return v;
    }
};

// Records the calls of a table, their errors read through its glGetError.
inline PeerRecorder recorder(const CompatTableGl& g, PeerValues& out) { return PeerRecorder{g.glGetError, out}; }

}  // namespace dritest
