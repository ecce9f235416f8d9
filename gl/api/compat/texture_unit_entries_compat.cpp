// glActiveTexture and glClientActiveTexture of the compatibility set:
// refused inside glBegin/glEnd, a unit past the combined image units (past
// the eight client units for the client one) GL_INVALID_ENUM under the
// gate.
#include "gl/api/compat/texture_unit_entries_compat.h"

#include <GL/gl.h>

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/objects/texture_object.h"

void glActiveTexture_compat_body(GLContext* context, GLenum texture) {
    if (insideBeginEnd(context)) return;
    const uint32_t unit = texture - GL_TEXTURE0;
    if (unit >= context->limits.maxCombinedTextureImageUnits) {
        // Unchecked, a unit past the records is dropped: every texture
        // command would index past them.
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    compatFlushPendingVertices(context);
    implActiveTexture(context, texture);
}

void glClientActiveTexture_compat_body(GLContext* context, GLenum texture) {
    if (insideBeginEnd(context)) return;
    // Eight texture-coordinate arrays, whatever the number of image units.
    if (texture - GL_TEXTURE0 > 7u) {
        // Unchecked, a unit past the arrays is dropped: the pointer and
        // enable commands would address an array that is none.
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    compatFlushPendingVertices(context);
    implClientActiveTexture(context, texture);
}

// No check of its own: the binding refuses a target it has no texture for.
void glBindTexture_compat_body(GLContext* context, GLenum target, GLuint texture) {
    if (insideBeginEnd(context)) return;
    implBindTexture(context, target, texture);
}
