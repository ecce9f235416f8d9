// The shapes of the vertex cache's attribute entries. The recording and the
// replay-compare sets serve the same 186 commands and must build the same
// value block from the same arguments, bit for bit, since the replay
// compares 32-bit patterns: one list of the commands (VC_ATTRIB_FORMS) and
// one set of shape templates give both sets their entries.
//
// A family F supplies kConv (how components convert) and take(block, data):
// block holds the converted value (missing components 0, 0, 0, 1), data is
// the address the value is said to come from, the entry's own block or,
// for the forms whose argument already has the stored layout, the caller's
// array. Indexed families (texture unit, generic attribute) take the unit
// or index first.
#pragma once

#include <GL/gl.h>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/context/ctx_process_init.h"
#include "gl/immediate/normalising_factors.h"

namespace vcforms {

enum class Conv { ByValue, Normalise };

inline float normalise(GLbyte c) {
    const float v = float(c) * immnorm::kSignedByteFactor;
    return v <= -1.0f ? -1.0f : v;
}
inline float normalise(GLshort c) {
    const float v = float(c) * immnorm::kSignedShortFactor;
    return v <= -1.0f ? -1.0f : v;
}
inline float normalise(GLint c) {
    const double v = double(float(c)) * immnorm::kSignedIntFactor;
    return v <= -1.0 ? -1.0f : float(v);
}
inline float normalise(GLubyte c) { return conversionTables().ubyteToFloat[c]; }
inline float normalise(GLushort c) { return float(c) * immnorm::kUnsignedShortFactor; }
inline float normalise(GLuint c) { return float(double(float(c)) * immnorm::kUnsignedIntFactor); }
inline float normalise(GLfloat c) { return c; }
inline float normalise(GLdouble c) { return float(c); }

template <Conv C, typename T>
inline float convert(T c) {
    if constexpr (C == Conv::Normalise)
        return normalise(c);
    else
        return float(c);
}

template <Conv C, typename T>
inline void fill(float* block, const T* given, int n) {
    block[0] = block[1] = block[2] = 0.0f;
    block[3] = 1.0f;
    for (int i = 0; i < n; ++i) block[i] = convert<C>(given[i]);
}

// The forms of a family without an index. A null array is dropped.
template <class F, typename T>
struct Forms {
    static void run(const T* given, int n) {
        float block[4];
        fill<F::kConv>(block, given, n);
        F::take(block, block);
    }
    static void s1(T a) { run(&a, 1); }
    static void s2(T a, T b) {
        const T g[2] = {a, b};
        run(g, 2);
    }
    static void s3(T a, T b, T c) {
        const T g[3] = {a, b, c};
        run(g, 3);
    }
    static void s4(T a, T b, T c, T d) {
        const T g[4] = {a, b, c, d};
        run(g, 4);
    }
    static void v1(const T* p) {
        if (p) run(p, 1);
    }
    static void v2(const T* p) {
        if (p) run(p, 2);
    }
    static void v3(const T* p) {
        if (p) run(p, 3);
    }
    static void v4(const T* p) {
        if (p) run(p, 4);
    }
    // The caller's array is the value, in the stored layout already.
    static void direct(const GLfloat* p) {
        if (p) F::take(p, p);
    }
};

// The forms of a family that takes a texture target or an attribute index
// first.
template <class F, typename T>
struct IndexedForms {
    static void run(GLuint index, const T* given, int n) {
        float block[4];
        fill<F::kConv>(block, given, n);
        F::take(index, block, block);
    }
    static void s1(GLuint i, T a) { run(i, &a, 1); }
    static void s2(GLuint i, T a, T b) {
        const T g[2] = {a, b};
        run(i, g, 2);
    }
    static void s3(GLuint i, T a, T b, T c) {
        const T g[3] = {a, b, c};
        run(i, g, 3);
    }
    static void s4(GLuint i, T a, T b, T c, T d) {
        const T g[4] = {a, b, c, d};
        run(i, g, 4);
    }
    static void v1(GLuint i, const T* p) {
        if (p) run(i, p, 1);
    }
    static void v2(GLuint i, const T* p) {
        if (p) run(i, p, 2);
    }
    static void v3(GLuint i, const T* p) {
        if (p) run(i, p, 3);
    }
    static void v4(GLuint i, const T* p) {
        if (p) run(i, p, 4);
    }
    static void direct(GLuint i, const GLfloat* p) {
        if (p) F::take(i, p, p);
    }
};

// One slot of a set: the entry, checked against the slot's signature.
struct SlotEntry {
    int slot;
    DispatchEntry entry;
};
template <typename Sig>
constexpr DispatchEntry entryOf(Sig* fn) {
    return reinterpret_cast<DispatchEntry>(fn);
}

}  // namespace vcforms

// The 186 attribute commands of the vertex cache's sets:
// X(command, family, argument type, shape). Families: Position, Color,
// Normal, TexCoord (unit 0), MultiTexCoord, SecondaryColor, FogCoord,
// Generic (converted by value), GenericNorm (normalised).
#define VC_ATTRIB_FORMS(X)                                  \
    X(glVertex2d, Position, GLdouble, s2)                   \
    X(glVertex2dv, Position, GLdouble, v2)                  \
    X(glVertex2f, Position, GLfloat, s2)                    \
    X(glVertex2fv, Position, GLfloat, v2)                   \
    X(glVertex2i, Position, GLint, s2)                      \
    X(glVertex2iv, Position, GLint, v2)                     \
    X(glVertex2s, Position, GLshort, s2)                    \
    X(glVertex2sv, Position, GLshort, v2)                   \
    X(glVertex3d, Position, GLdouble, s3)                   \
    X(glVertex3dv, Position, GLdouble, v3)                  \
    X(glVertex3f, Position, GLfloat, s3)                    \
    X(glVertex3fv, Position, GLfloat, v3)                   \
    X(glVertex3i, Position, GLint, s3)                      \
    X(glVertex3iv, Position, GLint, v3)                     \
    X(glVertex3s, Position, GLshort, s3)                    \
    X(glVertex3sv, Position, GLshort, v3)                   \
    X(glVertex4d, Position, GLdouble, s4)                   \
    X(glVertex4dv, Position, GLdouble, v4)                  \
    X(glVertex4f, Position, GLfloat, s4)                    \
    X(glVertex4fv, Position, GLfloat, direct)               \
    X(glVertex4i, Position, GLint, s4)                      \
    X(glVertex4iv, Position, GLint, v4)                     \
    X(glVertex4s, Position, GLshort, s4)                    \
    X(glVertex4sv, Position, GLshort, v4)                   \
    X(glColor3b, Color, GLbyte, s3)                         \
    X(glColor3bv, Color, GLbyte, v3)                        \
    X(glColor3d, Color, GLdouble, s3)                       \
    X(glColor3dv, Color, GLdouble, v3)                      \
    X(glColor3f, Color, GLfloat, s3)                        \
    X(glColor3fv, Color, GLfloat, v3)                       \
    X(glColor3i, Color, GLint, s3)                          \
    X(glColor3iv, Color, GLint, v3)                         \
    X(glColor3s, Color, GLshort, s3)                        \
    X(glColor3sv, Color, GLshort, v3)                       \
    X(glColor3ub, Color, GLubyte, s3)                       \
    X(glColor3ubv, Color, GLubyte, v3)                      \
    X(glColor3ui, Color, GLuint, s3)                        \
    X(glColor3uiv, Color, GLuint, v3)                       \
    X(glColor3us, Color, GLushort, s3)                      \
    X(glColor3usv, Color, GLushort, v3)                     \
    X(glColor4b, Color, GLbyte, s4)                         \
    X(glColor4bv, Color, GLbyte, v4)                        \
    X(glColor4d, Color, GLdouble, s4)                       \
    X(glColor4dv, Color, GLdouble, v4)                      \
    X(glColor4f, Color, GLfloat, s4)                        \
    X(glColor4fv, Color, GLfloat, direct)                   \
    X(glColor4i, Color, GLint, s4)                          \
    X(glColor4iv, Color, GLint, v4)                         \
    X(glColor4s, Color, GLshort, s4)                        \
    X(glColor4sv, Color, GLshort, v4)                       \
    X(glColor4ub, Color, GLubyte, s4)                       \
    X(glColor4ubv, Color, GLubyte, v4)                      \
    X(glColor4ui, Color, GLuint, s4)                        \
    X(glColor4uiv, Color, GLuint, v4)                       \
    X(glColor4us, Color, GLushort, s4)                      \
    X(glColor4usv, Color, GLushort, v4)                     \
    X(glNormal3b, Normal, GLbyte, s3)                       \
    X(glNormal3bv, Normal, GLbyte, v3)                      \
    X(glNormal3d, Normal, GLdouble, s3)                     \
    X(glNormal3dv, Normal, GLdouble, v3)                    \
    X(glNormal3f, Normal, GLfloat, s3)                      \
    X(glNormal3fv, Normal, GLfloat, direct)                 \
    X(glNormal3i, Normal, GLint, s3)                        \
    X(glNormal3iv, Normal, GLint, v3)                       \
    X(glNormal3s, Normal, GLshort, s3)                      \
    X(glNormal3sv, Normal, GLshort, v3)                     \
    X(glTexCoord1d, TexCoord, GLdouble, s1)                 \
    X(glTexCoord1dv, TexCoord, GLdouble, v1)                \
    X(glTexCoord1f, TexCoord, GLfloat, s1)                  \
    X(glTexCoord1fv, TexCoord, GLfloat, v1)                 \
    X(glTexCoord1i, TexCoord, GLint, s1)                    \
    X(glTexCoord1iv, TexCoord, GLint, v1)                   \
    X(glTexCoord1s, TexCoord, GLshort, s1)                  \
    X(glTexCoord1sv, TexCoord, GLshort, v1)                 \
    X(glTexCoord2d, TexCoord, GLdouble, s2)                 \
    X(glTexCoord2dv, TexCoord, GLdouble, v2)                \
    X(glTexCoord2f, TexCoord, GLfloat, s2)                  \
    X(glTexCoord2fv, TexCoord, GLfloat, v2)                 \
    X(glTexCoord2i, TexCoord, GLint, s2)                    \
    X(glTexCoord2iv, TexCoord, GLint, v2)                   \
    X(glTexCoord2s, TexCoord, GLshort, s2)                  \
    X(glTexCoord2sv, TexCoord, GLshort, v2)                 \
    X(glTexCoord3d, TexCoord, GLdouble, s3)                 \
    X(glTexCoord3dv, TexCoord, GLdouble, v3)                \
    X(glTexCoord3f, TexCoord, GLfloat, s3)                  \
    X(glTexCoord3fv, TexCoord, GLfloat, v3)                 \
    X(glTexCoord3i, TexCoord, GLint, s3)                    \
    X(glTexCoord3iv, TexCoord, GLint, v3)                   \
    X(glTexCoord3s, TexCoord, GLshort, s3)                  \
    X(glTexCoord3sv, TexCoord, GLshort, v3)                 \
    X(glTexCoord4d, TexCoord, GLdouble, s4)                 \
    X(glTexCoord4dv, TexCoord, GLdouble, v4)                \
    X(glTexCoord4f, TexCoord, GLfloat, s4)                  \
    X(glTexCoord4fv, TexCoord, GLfloat, direct)             \
    X(glTexCoord4i, TexCoord, GLint, s4)                    \
    X(glTexCoord4iv, TexCoord, GLint, v4)                   \
    X(glTexCoord4s, TexCoord, GLshort, s4)                  \
    X(glTexCoord4sv, TexCoord, GLshort, v4)                 \
    X(glMultiTexCoord1d, MultiTexCoord, GLdouble, s1)       \
    X(glMultiTexCoord1dv, MultiTexCoord, GLdouble, v1)      \
    X(glMultiTexCoord1f, MultiTexCoord, GLfloat, s1)        \
    X(glMultiTexCoord1fv, MultiTexCoord, GLfloat, v1)       \
    X(glMultiTexCoord1i, MultiTexCoord, GLint, s1)          \
    X(glMultiTexCoord1iv, MultiTexCoord, GLint, v1)         \
    X(glMultiTexCoord1s, MultiTexCoord, GLshort, s1)        \
    X(glMultiTexCoord1sv, MultiTexCoord, GLshort, v1)       \
    X(glMultiTexCoord2d, MultiTexCoord, GLdouble, s2)       \
    X(glMultiTexCoord2dv, MultiTexCoord, GLdouble, v2)      \
    X(glMultiTexCoord2f, MultiTexCoord, GLfloat, s2)        \
    X(glMultiTexCoord2fv, MultiTexCoord, GLfloat, v2)       \
    X(glMultiTexCoord2i, MultiTexCoord, GLint, s2)          \
    X(glMultiTexCoord2iv, MultiTexCoord, GLint, v2)         \
    X(glMultiTexCoord2s, MultiTexCoord, GLshort, s2)        \
    X(glMultiTexCoord2sv, MultiTexCoord, GLshort, v2)       \
    X(glMultiTexCoord3d, MultiTexCoord, GLdouble, s3)       \
    X(glMultiTexCoord3dv, MultiTexCoord, GLdouble, v3)      \
    X(glMultiTexCoord3f, MultiTexCoord, GLfloat, s3)        \
    X(glMultiTexCoord3fv, MultiTexCoord, GLfloat, v3)       \
    X(glMultiTexCoord3i, MultiTexCoord, GLint, s3)          \
    X(glMultiTexCoord3iv, MultiTexCoord, GLint, v3)         \
    X(glMultiTexCoord3s, MultiTexCoord, GLshort, s3)        \
    X(glMultiTexCoord3sv, MultiTexCoord, GLshort, v3)       \
    X(glMultiTexCoord4d, MultiTexCoord, GLdouble, s4)       \
    X(glMultiTexCoord4dv, MultiTexCoord, GLdouble, v4)      \
    X(glMultiTexCoord4f, MultiTexCoord, GLfloat, s4)        \
    X(glMultiTexCoord4fv, MultiTexCoord, GLfloat, direct)   \
    X(glMultiTexCoord4i, MultiTexCoord, GLint, s4)          \
    X(glMultiTexCoord4iv, MultiTexCoord, GLint, v4)         \
    X(glMultiTexCoord4s, MultiTexCoord, GLshort, s4)        \
    X(glMultiTexCoord4sv, MultiTexCoord, GLshort, v4)       \
    X(glSecondaryColor3b, SecondaryColor, GLbyte, s3)       \
    X(glSecondaryColor3bv, SecondaryColor, GLbyte, v3)      \
    X(glSecondaryColor3d, SecondaryColor, GLdouble, s3)     \
    X(glSecondaryColor3dv, SecondaryColor, GLdouble, v3)    \
    X(glSecondaryColor3f, SecondaryColor, GLfloat, s3)      \
    X(glSecondaryColor3fv, SecondaryColor, GLfloat, direct) \
    X(glSecondaryColor3i, SecondaryColor, GLint, s3)        \
    X(glSecondaryColor3iv, SecondaryColor, GLint, v3)       \
    X(glSecondaryColor3s, SecondaryColor, GLshort, s3)      \
    X(glSecondaryColor3sv, SecondaryColor, GLshort, v3)     \
    X(glSecondaryColor3ub, SecondaryColor, GLubyte, s3)     \
    X(glSecondaryColor3ubv, SecondaryColor, GLubyte, v3)    \
    X(glSecondaryColor3ui, SecondaryColor, GLuint, s3)      \
    X(glSecondaryColor3uiv, SecondaryColor, GLuint, v3)     \
    X(glSecondaryColor3us, SecondaryColor, GLushort, s3)    \
    X(glSecondaryColor3usv, SecondaryColor, GLushort, v3)   \
    X(glFogCoordd, FogCoord, GLdouble, s1)                  \
    X(glFogCoorddv, FogCoord, GLdouble, v1)                 \
    X(glFogCoordf, FogCoord, GLfloat, s1)                   \
    X(glFogCoordfv, FogCoord, GLfloat, direct)              \
    X(glVertexAttrib1d, Generic, GLdouble, s1)              \
    X(glVertexAttrib1dvNV, Generic, GLdouble, v1)           \
    X(glVertexAttrib1f, Generic, GLfloat, s1)               \
    X(glVertexAttrib1fv, Generic, GLfloat, v1)              \
    X(glVertexAttrib1s, Generic, GLshort, s1)               \
    X(glVertexAttrib1svNV, Generic, GLshort, v1)            \
    X(glVertexAttrib2d, Generic, GLdouble, s2)              \
    X(glVertexAttrib2dv, Generic, GLdouble, v2)             \
    X(glVertexAttrib2f, Generic, GLfloat, s2)               \
    X(glVertexAttrib2fv, Generic, GLfloat, v2)              \
    X(glVertexAttrib2s, Generic, GLshort, s2)               \
    X(glVertexAttrib2svNV, Generic, GLshort, v2)            \
    X(glVertexAttrib3d, Generic, GLdouble, s3)              \
    X(glVertexAttrib3dv, Generic, GLdouble, v3)             \
    X(glVertexAttrib3f, Generic, GLfloat, s3)               \
    X(glVertexAttrib3fv, Generic, GLfloat, v3)              \
    X(glVertexAttrib3sNV, Generic, GLshort, s3)             \
    X(glVertexAttrib3svNV, Generic, GLshort, v3)            \
    X(glVertexAttrib4bv, Generic, GLbyte, v4)               \
    X(glVertexAttrib4dNV, Generic, GLdouble, s4)            \
    X(glVertexAttrib4dvNV, Generic, GLdouble, v4)           \
    X(glVertexAttrib4fNV, Generic, GLfloat, s4)             \
    X(glVertexAttrib4fv, Generic, GLfloat, direct)          \
    X(glVertexAttrib4iv, Generic, GLint, v4)                \
    X(glVertexAttrib4sNV, Generic, GLshort, s4)             \
    X(glVertexAttrib4svNV, Generic, GLshort, v4)            \
    X(glVertexAttrib4ubv, Generic, GLubyte, v4)             \
    X(glVertexAttrib4uiv, Generic, GLuint, v4)              \
    X(glVertexAttrib4usv, Generic, GLushort, v4)            \
    X(glVertexAttrib4Nbv, GenericNorm, GLbyte, v4)          \
    X(glVertexAttrib4Niv, GenericNorm, GLint, v4)           \
    X(glVertexAttrib4Nsv, GenericNorm, GLshort, v4)         \
    X(glVertexAttrib4Nub, GenericNorm, GLubyte, s4)         \
    X(glVertexAttrib4Nubv, GenericNorm, GLubyte, v4)        \
    X(glVertexAttrib4Nuiv, GenericNorm, GLuint, v4)         \
    X(glVertexAttrib4Nusv, GenericNorm, GLushort, v4)
