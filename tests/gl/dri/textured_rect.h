// An immediate-mode quad from (x0, y0) to (x1, y1) in clip units, its
// texture coordinates running from (0, 0) to (1, 1); G is any set of GL
// entries with glBegin, glTexCoord2f, glVertex2f and glEnd.
#pragma once

#include <GL/gl.h>

namespace dritest {

template <typename G>
void texturedRect(const G& g, float x0, float y0, float x1, float y1) {
    g.glBegin(GL_QUADS);
    g.glTexCoord2f(0, 0);
    g.glVertex2f(x0, y0);
    g.glTexCoord2f(1, 0);
    g.glVertex2f(x1, y0);
    g.glTexCoord2f(1, 1);
    g.glVertex2f(x1, y1);
    g.glTexCoord2f(0, 1);
    g.glVertex2f(x0, y1);
    g.glEnd();
}

}  // namespace dritest
