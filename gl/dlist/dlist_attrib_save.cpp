// Colour, normal, texture-coordinate, vertex, multitexture, fog-coordinate,
// secondary-colour and generic-attribute commands in display lists. Every
// form records the single-precision vector command of its family, its
// components converted once, when recorded; the handlers pass the stored
// values straight to the vector command's execute entry.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/dlist/dlist_conversions.h"
#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/context/gl_context.h"

namespace {

// Converts n components (plain or normalised), fills the rest of width
// with 0, 0, 0, 1, and records them after the target or index when the
// command has one.
template <typename T>
void recordForm(GLContext* context, DlistOpcode opcode, uint32_t width, bool normalize, const T* in, uint32_t n,
                const uint32_t* head = nullptr) {
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < n; ++i) v[i] = normalize ? dlconv::normalized(in[i]) : dlconv::plain(in[i]);
    uint8_t payload[20];
    uint32_t at = 0;
    if (head) {
        memcpy(payload, head, 4);
        at = 4;
    }
    memcpy(payload + at, v, 4 * width);
    dlistRecord(context, opcode, payload, at + 4 * width);
}

template <typename T>
void recordColorBytes(GLContext* context, const T* in, uint32_t n) {
    uint8_t v[4] = {0, 0, 0, 255};
    for (uint32_t i = 0; i < n; ++i) v[i] = dlconv::colorByte(in[i]);
    dlistRecord(context, kDlColor4ubv, v, 4);
}

bool executing(const GLContext* context) { return context->listMode == GL_COMPILE_AND_EXECUTE; }

uint32_t loadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

const GLfloat* floatsAt(const uint8_t* p) { return reinterpret_cast<const GLfloat*>(p); }

}  // namespace

#define EXEC_FIRST(command, ...) \
    if (executing(context)) DLIST_EXECUTE(command, __VA_ARGS__)

// Scalar forms of one to four components, and the vector form. A vector
// form given no array records nothing and runs nothing, as the command
// called directly does.
#define SAVE1(cmd, T, op, width, norm)               \
    void cmd##_save_body(GLContext* context, T a) {  \
        EXEC_FIRST(cmd, a);                          \
        const T in[1] = {a};                         \
        recordForm(context, op, width, norm, in, 1); \
    }
#define SAVE2(cmd, T, op, width, norm)                   \
    void cmd##_save_body(GLContext* context, T a, T b) { \
        EXEC_FIRST(cmd, a, b);                           \
        const T in[2] = {a, b};                          \
        recordForm(context, op, width, norm, in, 2);     \
    }
#define SAVE3(cmd, T, op, width, norm)                        \
    void cmd##_save_body(GLContext* context, T a, T b, T c) { \
        EXEC_FIRST(cmd, a, b, c);                             \
        const T in[3] = {a, b, c};                            \
        recordForm(context, op, width, norm, in, 3);          \
    }
#define SAVE4(cmd, T, op, width, norm)                             \
    void cmd##_save_body(GLContext* context, T a, T b, T c, T d) { \
        EXEC_FIRST(cmd, a, b, c, d);                               \
        const T in[4] = {a, b, c, d};                              \
        recordForm(context, op, width, norm, in, 4);               \
    }
#define SAVEV(cmd, T, n, op, width, norm)                  \
    void cmd##_save_body(GLContext* context, const T* p) { \
        if (!p) return;                                    \
        EXEC_FIRST(cmd, p);                                \
        recordForm(context, op, width, norm, p, n);        \
    }
// The same with a target or index ahead of the components.
#define HSAVE1(cmd, H, T, op, width, norm)                  \
    void cmd##_save_body(GLContext* context, H h, T a) {    \
        EXEC_FIRST(cmd, h, a);                              \
        const T in[1] = {a};                                \
        const uint32_t head = h;                            \
        recordForm(context, op, width, norm, in, 1, &head); \
    }
#define HSAVE2(cmd, H, T, op, width, norm)                    \
    void cmd##_save_body(GLContext* context, H h, T a, T b) { \
        EXEC_FIRST(cmd, h, a, b);                             \
        const T in[2] = {a, b};                               \
        const uint32_t head = h;                              \
        recordForm(context, op, width, norm, in, 2, &head);   \
    }
#define HSAVE3(cmd, H, T, op, width, norm)                         \
    void cmd##_save_body(GLContext* context, H h, T a, T b, T c) { \
        EXEC_FIRST(cmd, h, a, b, c);                               \
        const T in[3] = {a, b, c};                                 \
        const uint32_t head = h;                                   \
        recordForm(context, op, width, norm, in, 3, &head);        \
    }
#define HSAVE4(cmd, H, T, op, width, norm)                              \
    void cmd##_save_body(GLContext* context, H h, T a, T b, T c, T d) { \
        EXEC_FIRST(cmd, h, a, b, c, d);                                 \
        const T in[4] = {a, b, c, d};                                   \
        const uint32_t head = h;                                        \
        recordForm(context, op, width, norm, in, 4, &head);             \
    }
#define HSAVEV(cmd, H, T, n, op, width, norm)                   \
    void cmd##_save_body(GLContext* context, H h, const T* p) { \
        if (!p) return;                                         \
        EXEC_FIRST(cmd, h, p);                                  \
        const uint32_t head = h;                                \
        recordForm(context, op, width, norm, p, n, &head);      \
    }

// ---- Colours: normalised floats, or bytes through glColor4ubv ---------------

#define COLOR3(sfx, T)                            \
    SAVE3(glColor3##sfx, T, kDlColor3fv, 3, true) \
    SAVEV(glColor3##sfx##v, T, 3, kDlColor3fv, 3, true)
#define COLOR4(sfx, T)                            \
    SAVE4(glColor4##sfx, T, kDlColor4fv, 4, true) \
    SAVEV(glColor4##sfx##v, T, 4, kDlColor4fv, 4, true)
COLOR3(d, GLdouble)
COLOR3(f, GLfloat)
COLOR3(i, GLint)
COLOR3(s, GLshort)
COLOR3(ui, GLuint)
COLOR3(us, GLushort)
COLOR4(d, GLdouble)
COLOR4(f, GLfloat)
COLOR4(i, GLint)
COLOR4(s, GLshort)
COLOR4(ui, GLuint)
COLOR4(us, GLushort)

#define COLOR_BYTES(sfx, T)                                                  \
    void glColor3##sfx##_save_body(GLContext* context, T r, T g, T b) {      \
        EXEC_FIRST(glColor3##sfx, r, g, b);                                  \
        const T in[3] = {r, g, b};                                           \
        recordColorBytes(context, in, 3);                                    \
    }                                                                        \
    void glColor3##sfx##v_save_body(GLContext* context, const T* v) {        \
        if (!v) return;                                                      \
        EXEC_FIRST(glColor3##sfx##v, v);                                     \
        recordColorBytes(context, v, 3);                                     \
    }                                                                        \
    void glColor4##sfx##_save_body(GLContext* context, T r, T g, T b, T a) { \
        EXEC_FIRST(glColor4##sfx, r, g, b, a);                               \
        const T in[4] = {r, g, b, a};                                        \
        recordColorBytes(context, in, 4);                                    \
    }                                                                        \
    void glColor4##sfx##v_save_body(GLContext* context, const T* v) {        \
        if (!v) return;                                                      \
        EXEC_FIRST(glColor4##sfx##v, v);                                     \
        recordColorBytes(context, v, 4);                                     \
    }
COLOR_BYTES(b, GLbyte)
COLOR_BYTES(ub, GLubyte)

// ---- Normals: normalised -----------------------------------------------------

#define NORMAL(sfx, T)                              \
    SAVE3(glNormal3##sfx, T, kDlNormal3fv, 3, true) \
    SAVEV(glNormal3##sfx##v, T, 3, kDlNormal3fv, 3, true)
NORMAL(b, GLbyte)
NORMAL(d, GLdouble)
NORMAL(f, GLfloat)
NORMAL(i, GLint)
NORMAL(s, GLshort)

// ---- Texture coordinates and vertices: never normalised ----------------------

#define PLAIN_FAMILY(cmd, n, op, width, T, sfx) \
    SAVE##n(cmd##sfx, T, op, width, false) SAVEV(cmd##sfx##v, T, n, op, width, false)
#define PLAIN_FORMS(cmd, n, op, width)           \
    PLAIN_FAMILY(cmd, n, op, width, GLdouble, d) \
    PLAIN_FAMILY(cmd, n, op, width, GLfloat, f)  \
    PLAIN_FAMILY(cmd, n, op, width, GLint, i)    \
    PLAIN_FAMILY(cmd, n, op, width, GLshort, s)
PLAIN_FORMS(glTexCoord1, 1, kDlTexCoord2fv, 2)
PLAIN_FORMS(glTexCoord2, 2, kDlTexCoord2fv, 2)
PLAIN_FORMS(glTexCoord3, 3, kDlTexCoord3fv, 3)
PLAIN_FORMS(glTexCoord4, 4, kDlTexCoord4fv, 4)
PLAIN_FORMS(glVertex2, 2, kDlVertex2fv, 2)
PLAIN_FORMS(glVertex3, 3, kDlVertex3fv, 3)
PLAIN_FORMS(glVertex4, 4, kDlVertex4fv, 4)

// ---- Multitexture: the target stored unchecked ahead of the coordinates -------

#define MULTITEX_FAMILY(n, op, width, T, sfx)                      \
    HSAVE##n(glMultiTexCoord##n##sfx, GLenum, T, op, width, false) \
        HSAVEV(glMultiTexCoord##n##sfx##v, GLenum, T, n, op, width, false)
#define MULTITEX_FORMS(n, op, width)           \
    MULTITEX_FAMILY(n, op, width, GLdouble, d) \
    MULTITEX_FAMILY(n, op, width, GLfloat, f)  \
    MULTITEX_FAMILY(n, op, width, GLint, i)    \
    MULTITEX_FAMILY(n, op, width, GLshort, s)
MULTITEX_FORMS(1, kDlMultiTexCoord2fv, 2)
MULTITEX_FORMS(2, kDlMultiTexCoord2fv, 2)
MULTITEX_FORMS(3, kDlMultiTexCoord3fv, 3)
MULTITEX_FORMS(4, kDlMultiTexCoord4fv, 4)

// ---- Fog coordinate and secondary colour ---------------------------------------

SAVE1(glFogCoordf, GLfloat, kDlFogCoordf, 1, false)
SAVEV(glFogCoordfv, GLfloat, 1, kDlFogCoordf, 1, false)
SAVE1(glFogCoordd, GLdouble, kDlFogCoordf, 1, false)
SAVEV(glFogCoorddv, GLdouble, 1, kDlFogCoordf, 1, false)

#define SECONDARY(sfx, T)                                           \
    SAVE3(glSecondaryColor3##sfx, T, kDlSecondaryColor3fv, 3, true) \
    SAVEV(glSecondaryColor3##sfx##v, T, 3, kDlSecondaryColor3fv, 3, true)
SECONDARY(b, GLbyte)
SECONDARY(d, GLdouble)
SECONDARY(f, GLfloat)
SECONDARY(i, GLint)
SECONDARY(s, GLshort)
SECONDARY(ub, GLubyte)
SECONDARY(ui, GLuint)
SECONDARY(us, GLushort)

// ---- Generic attributes: the index stored unchecked, w filled with 1 ----------

HSAVE1(glVertexAttrib1d, GLuint, GLdouble, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib1dvNV, GLuint, GLdouble, 1, kDlVertexAttrib4fv, 4, false)
HSAVE1(glVertexAttrib1f, GLuint, GLfloat, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib1fv, GLuint, GLfloat, 1, kDlVertexAttrib4fv, 4, false)
HSAVE1(glVertexAttrib1s, GLuint, GLshort, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib1svNV, GLuint, GLshort, 1, kDlVertexAttrib4fv, 4, false)
HSAVE2(glVertexAttrib2d, GLuint, GLdouble, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib2dv, GLuint, GLdouble, 2, kDlVertexAttrib4fv, 4, false)
HSAVE2(glVertexAttrib2f, GLuint, GLfloat, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib2fv, GLuint, GLfloat, 2, kDlVertexAttrib4fv, 4, false)
HSAVE2(glVertexAttrib2s, GLuint, GLshort, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib2svNV, GLuint, GLshort, 2, kDlVertexAttrib4fv, 4, false)
HSAVE3(glVertexAttrib3d, GLuint, GLdouble, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib3dv, GLuint, GLdouble, 3, kDlVertexAttrib4fv, 4, false)
HSAVE3(glVertexAttrib3f, GLuint, GLfloat, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib3fv, GLuint, GLfloat, 3, kDlVertexAttrib4fv, 4, false)
HSAVE3(glVertexAttrib3sNV, GLuint, GLshort, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib3svNV, GLuint, GLshort, 3, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib4Nbv, GLuint, GLbyte, 4, kDlVertexAttrib4fv, 4, true)
HSAVEV(glVertexAttrib4Niv, GLuint, GLint, 4, kDlVertexAttrib4fv, 4, true)
HSAVEV(glVertexAttrib4Nsv, GLuint, GLshort, 4, kDlVertexAttrib4fv, 4, true)
HSAVE4(glVertexAttrib4Nub, GLuint, GLubyte, kDlVertexAttrib4fv, 4, true)
HSAVEV(glVertexAttrib4Nubv, GLuint, GLubyte, 4, kDlVertexAttrib4fv, 4, true)
HSAVEV(glVertexAttrib4Nuiv, GLuint, GLuint, 4, kDlVertexAttrib4fv, 4, true)
HSAVEV(glVertexAttrib4Nusv, GLuint, GLushort, 4, kDlVertexAttrib4fv, 4, true)
HSAVEV(glVertexAttrib4bv, GLuint, GLbyte, 4, kDlVertexAttrib4fv, 4, false)
HSAVE4(glVertexAttrib4dNV, GLuint, GLdouble, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib4dvNV, GLuint, GLdouble, 4, kDlVertexAttrib4fv, 4, false)
HSAVE4(glVertexAttrib4fNV, GLuint, GLfloat, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib4fv, GLuint, GLfloat, 4, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib4iv, GLuint, GLint, 4, kDlVertexAttrib4fv, 4, false)
HSAVE4(glVertexAttrib4sNV, GLuint, GLshort, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib4svNV, GLuint, GLshort, 4, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib4ubv, GLuint, GLubyte, 4, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib4uiv, GLuint, GLuint, 4, kDlVertexAttrib4fv, 4, false)
HSAVEV(glVertexAttrib4usv, GLuint, GLushort, 4, kDlVertexAttrib4fv, 4, false)

// ---- Handlers ------------------------------------------------------------------

#define REPLAY_VECTOR(handler, cmd, size)                                \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) { \
        DLIST_EXECUTE(cmd, floatsAt(payload));                           \
        return payload + size;                                           \
    }
#define REPLAY_HEADED(handler, cmd, size)                                \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) { \
        DLIST_EXECUTE(cmd, loadU32(payload), floatsAt(payload + 4));     \
        return payload + size;                                           \
    }
REPLAY_VECTOR(dlExecColor3fv, glColor3fv, 12)
REPLAY_VECTOR(dlExecColor4fv, glColor4fv, 16)
REPLAY_VECTOR(dlExecNormal3fv, glNormal3fv, 12)
REPLAY_VECTOR(dlExecTexCoord2fv, glTexCoord2fv, 8)
REPLAY_VECTOR(dlExecTexCoord3fv, glTexCoord3fv, 12)
REPLAY_VECTOR(dlExecTexCoord4fv, glTexCoord4fv, 16)
REPLAY_VECTOR(dlExecVertex2fv, glVertex2fv, 8)
REPLAY_VECTOR(dlExecVertex3fv, glVertex3fv, 12)
REPLAY_VECTOR(dlExecVertex4fv, glVertex4fv, 16)
REPLAY_VECTOR(dlExecSecondaryColor3fv, glSecondaryColor3fv, 12)
REPLAY_HEADED(dlExecMultiTexCoord2fv, glMultiTexCoord2fv, 12)
REPLAY_HEADED(dlExecMultiTexCoord3fv, glMultiTexCoord3fv, 16)
REPLAY_HEADED(dlExecMultiTexCoord4fv, glMultiTexCoord4fv, 20)
REPLAY_HEADED(dlExecVertexAttrib4fv, glVertexAttrib4fv, 20)

const uint8_t* dlExecColor4ubv(GLContext* context, const uint8_t* payload) {
    DLIST_EXECUTE(glColor4ubv, payload);
    return payload + 4;
}

const uint8_t* dlExecFogCoordf(GLContext* context, const uint8_t* payload) {
    float coord;
    memcpy(&coord, payload, 4);
    DLIST_EXECUTE(glFogCoordf, coord);
    return payload + 4;
}
