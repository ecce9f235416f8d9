// The removed commands of the core profile that return a value. Like every
// removed command they refuse with GL_INVALID_OPERATION whether or not the
// context's checks are on, and fetch no context of their own.
#include "gl/api/core/core_entries.h"
#include "gl/api/core/entry_frame.h"

GLuint glGenLists_core(GLsizei) {
    refuseRemovedCommand();
    return 0;
}

GLint glRenderMode_core(GLenum) {
    refuseRemovedCommand();
    return 0;
}

GLboolean glIsList_core(GLuint) {
    refuseRemovedCommand();
    return GL_FALSE;
}

// The caller's residence array is left as it is.
GLboolean glAreTexturesResident_core(GLsizei, const GLuint*, GLboolean*) {
    refuseRemovedCommand();
    return GL_FALSE;
}
