#include "gl/immediate/current_value_setters.h"

#include <GL/gl.h>

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

void store(GLContext* context, uint32_t id, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    uint32_t bits[4];
    memcpy(bits, v, sizeof bits);
    setCurrentAttrib(context, bits, id);
}

}  // namespace

void glColor4f_vcCurrent_body(GLContext* context, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    store(context, kAttribIdColor, red, green, blue, alpha);
}
void glColor4ub_vcCurrent_body(GLContext* context, GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) {
    store(context, kAttribIdColor, red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f);
}
void glNormal3f_vcCurrent_body(GLContext* context, GLfloat nx, GLfloat ny, GLfloat nz) {
    store(context, kAttribIdNormal, nx, ny, nz, 1.0f);
}
