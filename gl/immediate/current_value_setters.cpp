#include "gl/immediate/current_value_setters.h"

#include <GL/gl.h>

#include <cstring>

#include "gl/dri/gl_context.h"
#include "gl/state/fixed_point.h"
#include "gl/state/gl_state_block.h"
#include "gl/state/pending_values.h"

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

void storeImmAttrib(GLContext* context, uint32_t target, const float* value) {
    const uint32_t unit = target - GL_TEXTURE0;
    if (unit >= uint32_t(kTexCoordUnits)) return;
    store(context, kAttribIdTexCoord0 + unit, value[0], value[1], value[2], value[3]);
}

void implColor4x(GLContext* context, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    store(context, kAttribIdColor, fixedToFloat(red), fixedToFloat(green), fixedToFloat(blue), fixedToFloat(alpha));
}
void implNormal3x(GLContext* context, int32_t nx, int32_t ny, int32_t nz) {
    store(context, kAttribIdNormal, fixedToFloat(nx), fixedToFloat(ny), fixedToFloat(nz), 1.0f);
}
void implMultiTexCoord4x(GLContext* context, uint32_t target, int32_t s, int32_t t, int32_t r, int32_t q) {
    const float v[4] = {fixedToFloat(s), fixedToFloat(t), fixedToFloat(r), fixedToFloat(q)};
    storeImmAttrib(context, target, v);
}
