// Raster-position and window-position entries. The context the entry found
// goes straight to the raster-position code; a vector form given no vector
// sets nothing.
#include "gl/api/compat/raster_pos_entries_compat.h"

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/context/gl_context.h"
#include "gl/swrast/raster_pos.h"

namespace {

void raster(GLContext* context, float x, float y, float z, float w) {
    if (!insideBeginEnd(context)) rasterPosIn(context, x, y, z, w);
}

template <int N, typename T>
void rasterVector(GLContext* context, const T* v) {
    if (insideBeginEnd(context) || !v) return;
    rasterPosIn(context, float(v[0]), float(v[1]), N > 2 ? float(v[2]) : 0.0f, N > 3 ? float(v[3]) : 1.0f);
}

void window(GLContext* context, float x, float y, float z, bool hasZ) {
    if (!insideBeginEnd(context)) windowPosIn(context, x, y, z, hasZ);
}

template <int N, typename T>
void windowVector(GLContext* context, const T* v) {
    if (insideBeginEnd(context) || !v) return;
    windowPosIn(context, float(v[0]), float(v[1]), N > 2 ? float(v[2]) : 0.0f, N > 2);
}

}  // namespace

#define RASTER_POS_COMPAT_BODIES(t, T)                                                                                 \
    void glRasterPos2##t##_compat_body(GLContext* c, T x, T y) { raster(c, float(x), float(y), 0, 1); }                \
    void glRasterPos3##t##_compat_body(GLContext* c, T x, T y, T z) { raster(c, float(x), float(y), float(z), 1); }    \
    void glRasterPos4##t##_compat_body(GLContext* c, T x, T y, T z, T w) {                                             \
        raster(c, float(x), float(y), float(z), float(w));                                                             \
    }                                                                                                                  \
    void glRasterPos2##t##v_compat_body(GLContext* c, const T* v) { rasterVector<2>(c, v); }                           \
    void glRasterPos3##t##v_compat_body(GLContext* c, const T* v) { rasterVector<3>(c, v); }                           \
    void glRasterPos4##t##v_compat_body(GLContext* c, const T* v) { rasterVector<4>(c, v); }                           \
    void glWindowPos2##t##_compat_body(GLContext* c, T x, T y) { window(c, float(x), float(y), 0, false); }            \
    void glWindowPos3##t##_compat_body(GLContext* c, T x, T y, T z) { window(c, float(x), float(y), float(z), true); } \
    void glWindowPos2##t##v_compat_body(GLContext* c, const T* v) { windowVector<2>(c, v); }                           \
    void glWindowPos3##t##v_compat_body(GLContext* c, const T* v) { windowVector<3>(c, v); }

RASTER_POS_COMPAT_BODIES(d, GLdouble)
RASTER_POS_COMPAT_BODIES(f, GLfloat)
RASTER_POS_COMPAT_BODIES(i, GLint)
RASTER_POS_COMPAT_BODIES(s, GLshort)
