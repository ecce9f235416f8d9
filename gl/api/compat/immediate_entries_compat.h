// The compatibility set's entries of the immediate mode: glBegin and glEnd
// with their checks, the per-vertex commands (position, normal, colours,
// fog coordinate, texture coordinates, edge flag, colour index), the
// rectangles and the double generic attributes. The per-vertex commands
// work between glBegin and glEnd and make no test there: they hand their
// arguments to the stores (gl/immediate/), a null array storing nothing.
#pragma once

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/immediate/imm_attrib_stores.h"
#include "gl/immediate/imm_vertex_assembly.h"

// An attribute entry: the store itself, a null array ignored.
template <auto Impl>
struct CompatAttribEntry_;
template <typename... Args, void (*Impl)(GLContext*, Args...)>
struct CompatAttribEntry_<Impl> {
    template <typename T>
    static bool isNull(T argument) {
        if constexpr (std::is_pointer<T>::value)
            return argument == nullptr;
        else
            return false;
    }
    static void call(GLContext* context, Args... args) {
        if ((isNull(args) || ...)) return;
        Impl(context, args...);
    }
};
#define COMPAT_ATTRIB_ENTRY(command, impl) \
    inline constexpr glsig::command* command##_compat = glEntry<&CompatAttribEntry_<impl>::call>

COMPAT_ATTRIB_ENTRY(glVertex2d, implVertex2d);
COMPAT_ATTRIB_ENTRY(glVertex2dv, implVertex2dv);
COMPAT_ATTRIB_ENTRY(glVertex2f, implVertex2f);
COMPAT_ATTRIB_ENTRY(glVertex2fv, implVertex2fv);
COMPAT_ATTRIB_ENTRY(glVertex2i, implVertex2i);
COMPAT_ATTRIB_ENTRY(glVertex2iv, implVertex2iv);
COMPAT_ATTRIB_ENTRY(glVertex2s, implVertex2s);
COMPAT_ATTRIB_ENTRY(glVertex2sv, implVertex2sv);
COMPAT_ATTRIB_ENTRY(glVertex3d, implVertex3d);
COMPAT_ATTRIB_ENTRY(glVertex3dv, implVertex3dv);
COMPAT_ATTRIB_ENTRY(glVertex3f, implVertex3f);
COMPAT_ATTRIB_ENTRY(glVertex3fv, implVertex3fv);
COMPAT_ATTRIB_ENTRY(glVertex3i, implVertex3i);
COMPAT_ATTRIB_ENTRY(glVertex3iv, implVertex3iv);
COMPAT_ATTRIB_ENTRY(glVertex3s, implVertex3s);
COMPAT_ATTRIB_ENTRY(glVertex3sv, implVertex3sv);
COMPAT_ATTRIB_ENTRY(glVertex4d, implVertex4d);
COMPAT_ATTRIB_ENTRY(glVertex4dv, implVertex4dv);
COMPAT_ATTRIB_ENTRY(glVertex4f, implVertex4f);
COMPAT_ATTRIB_ENTRY(glVertex4fv, implVertex4fv);
COMPAT_ATTRIB_ENTRY(glVertex4i, implVertex4i);
COMPAT_ATTRIB_ENTRY(glVertex4iv, implVertex4iv);
COMPAT_ATTRIB_ENTRY(glVertex4s, implVertex4s);
COMPAT_ATTRIB_ENTRY(glVertex4sv, implVertex4sv);
COMPAT_ATTRIB_ENTRY(glNormal3b, implNormal3b);
COMPAT_ATTRIB_ENTRY(glNormal3bv, implNormal3bv);
COMPAT_ATTRIB_ENTRY(glNormal3d, implNormal3d);
COMPAT_ATTRIB_ENTRY(glNormal3dv, implNormal3dv);
COMPAT_ATTRIB_ENTRY(glNormal3f, implNormal3f);
COMPAT_ATTRIB_ENTRY(glNormal3fv, implNormal3fv);
COMPAT_ATTRIB_ENTRY(glNormal3i, implNormal3i);
COMPAT_ATTRIB_ENTRY(glNormal3iv, implNormal3iv);
COMPAT_ATTRIB_ENTRY(glNormal3s, implNormal3s);
COMPAT_ATTRIB_ENTRY(glNormal3sv, implNormal3sv);
COMPAT_ATTRIB_ENTRY(glColor3b, implColor3b);
COMPAT_ATTRIB_ENTRY(glColor3bv, implColor3bv);
COMPAT_ATTRIB_ENTRY(glColor3d, implColor3d);
COMPAT_ATTRIB_ENTRY(glColor3dv, implColor3dv);
COMPAT_ATTRIB_ENTRY(glColor3f, implColor3f);
COMPAT_ATTRIB_ENTRY(glColor3fv, implColor3fv);
COMPAT_ATTRIB_ENTRY(glColor3i, implColor3i);
COMPAT_ATTRIB_ENTRY(glColor3iv, implColor3iv);
COMPAT_ATTRIB_ENTRY(glColor3s, implColor3s);
COMPAT_ATTRIB_ENTRY(glColor3sv, implColor3sv);
COMPAT_ATTRIB_ENTRY(glColor3ub, implColor3ub);
COMPAT_ATTRIB_ENTRY(glColor3ubv, implColor3ubv);
COMPAT_ATTRIB_ENTRY(glColor3ui, implColor3ui);
COMPAT_ATTRIB_ENTRY(glColor3uiv, implColor3uiv);
COMPAT_ATTRIB_ENTRY(glColor3us, implColor3us);
COMPAT_ATTRIB_ENTRY(glColor3usv, implColor3usv);
COMPAT_ATTRIB_ENTRY(glColor4b, implColor4b);
COMPAT_ATTRIB_ENTRY(glColor4bv, implColor4bv);
COMPAT_ATTRIB_ENTRY(glColor4d, implColor4d);
COMPAT_ATTRIB_ENTRY(glColor4dv, implColor4dv);
COMPAT_ATTRIB_ENTRY(glColor4f, implColor4f);
COMPAT_ATTRIB_ENTRY(glColor4fv, implColor4fv);
COMPAT_ATTRIB_ENTRY(glColor4i, implColor4i);
COMPAT_ATTRIB_ENTRY(glColor4iv, implColor4iv);
COMPAT_ATTRIB_ENTRY(glColor4s, implColor4s);
COMPAT_ATTRIB_ENTRY(glColor4sv, implColor4sv);
COMPAT_ATTRIB_ENTRY(glColor4ub, implColor4ub);
COMPAT_ATTRIB_ENTRY(glColor4ubv, implColor4ubv);
COMPAT_ATTRIB_ENTRY(glColor4ui, implColor4ui);
COMPAT_ATTRIB_ENTRY(glColor4uiv, implColor4uiv);
COMPAT_ATTRIB_ENTRY(glColor4us, implColor4us);
COMPAT_ATTRIB_ENTRY(glColor4usv, implColor4usv);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3b, implSecondaryColor3b);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3bv, implSecondaryColor3bv);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3d, implSecondaryColor3d);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3dv, implSecondaryColor3dv);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3f, implSecondaryColor3f);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3fv, implSecondaryColor3fv);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3i, implSecondaryColor3i);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3iv, implSecondaryColor3iv);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3s, implSecondaryColor3s);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3sv, implSecondaryColor3sv);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3ub, implSecondaryColor3ub);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3ubv, implSecondaryColor3ubv);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3ui, implSecondaryColor3ui);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3uiv, implSecondaryColor3uiv);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3us, implSecondaryColor3us);
COMPAT_ATTRIB_ENTRY(glSecondaryColor3usv, implSecondaryColor3usv);
COMPAT_ATTRIB_ENTRY(glFogCoordf, implFogCoordf);
COMPAT_ATTRIB_ENTRY(glFogCoordfv, implFogCoordfv);
COMPAT_ATTRIB_ENTRY(glFogCoordd, implFogCoordd);
COMPAT_ATTRIB_ENTRY(glFogCoorddv, implFogCoorddv);
COMPAT_ATTRIB_ENTRY(glTexCoord1s, implTexCoord1s);
COMPAT_ATTRIB_ENTRY(glTexCoord1sv, implTexCoord1sv);
COMPAT_ATTRIB_ENTRY(glTexCoord2d, implTexCoord2d);
COMPAT_ATTRIB_ENTRY(glTexCoord2dv, implTexCoord2dv);
COMPAT_ATTRIB_ENTRY(glTexCoord2f, implTexCoord2f);
COMPAT_ATTRIB_ENTRY(glTexCoord2fv, implTexCoord2fv);
COMPAT_ATTRIB_ENTRY(glTexCoord2i, implTexCoord2i);
COMPAT_ATTRIB_ENTRY(glTexCoord2iv, implTexCoord2iv);
COMPAT_ATTRIB_ENTRY(glTexCoord2s, implTexCoord2s);
COMPAT_ATTRIB_ENTRY(glTexCoord2sv, implTexCoord2sv);
COMPAT_ATTRIB_ENTRY(glTexCoord3d, implTexCoord3d);
COMPAT_ATTRIB_ENTRY(glTexCoord3dv, implTexCoord3dv);
COMPAT_ATTRIB_ENTRY(glTexCoord3f, implTexCoord3f);
COMPAT_ATTRIB_ENTRY(glTexCoord3fv, implTexCoord3fv);
COMPAT_ATTRIB_ENTRY(glTexCoord3i, implTexCoord3i);
COMPAT_ATTRIB_ENTRY(glTexCoord3iv, implTexCoord3iv);
COMPAT_ATTRIB_ENTRY(glTexCoord3s, implTexCoord3s);
COMPAT_ATTRIB_ENTRY(glTexCoord3sv, implTexCoord3sv);
COMPAT_ATTRIB_ENTRY(glTexCoord4d, implTexCoord4d);
COMPAT_ATTRIB_ENTRY(glTexCoord4dv, implTexCoord4dv);
COMPAT_ATTRIB_ENTRY(glTexCoord4f, implTexCoord4f);
COMPAT_ATTRIB_ENTRY(glTexCoord4fv, implTexCoord4fv);
COMPAT_ATTRIB_ENTRY(glTexCoord4i, implTexCoord4i);
COMPAT_ATTRIB_ENTRY(glTexCoord4iv, implTexCoord4iv);
COMPAT_ATTRIB_ENTRY(glTexCoord4s, implTexCoord4s);
COMPAT_ATTRIB_ENTRY(glEdgeFlag, implEdgeFlag);
COMPAT_ATTRIB_ENTRY(glEdgeFlagv, implEdgeFlagv);
COMPAT_ATTRIB_ENTRY(glIndexd, implIndexd);
COMPAT_ATTRIB_ENTRY(glIndexdv, implIndexdv);
COMPAT_ATTRIB_ENTRY(glIndexf, implIndexf);
COMPAT_ATTRIB_ENTRY(glIndexfv, implIndexfv);
COMPAT_ATTRIB_ENTRY(glIndexi, implIndexi);
COMPAT_ATTRIB_ENTRY(glIndexiv, implIndexiv);
COMPAT_ATTRIB_ENTRY(glIndexs, implIndexs);
COMPAT_ATTRIB_ENTRY(glIndexsv, implIndexsv);
COMPAT_ATTRIB_ENTRY(glIndexub, implIndexub);
COMPAT_ATTRIB_ENTRY(glIndexubv, implIndexubv);

// Texture coordinates built in the entry, and the eight units of glMultiTexCoord
// (a target past GL_TEXTURE7 is dropped, GL_INVALID_ENUM while the checks are on).
GL_ENTRY_FUNCTION(glTexCoord1d, glTexCoord1d_compat);
GL_ENTRY_FUNCTION(glTexCoord1dv, glTexCoord1dv_compat);
GL_ENTRY_FUNCTION(glTexCoord1f, glTexCoord1f_compat);
GL_ENTRY_FUNCTION(glTexCoord1fv, glTexCoord1fv_compat);
GL_ENTRY_FUNCTION(glTexCoord1i, glTexCoord1i_compat);
GL_ENTRY_FUNCTION(glTexCoord1iv, glTexCoord1iv_compat);
GL_ENTRY_FUNCTION(glTexCoord4sv, glTexCoord4sv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord1d, glMultiTexCoord1d_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord1dv, glMultiTexCoord1dv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord1f, glMultiTexCoord1f_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord1fv, glMultiTexCoord1fv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord1i, glMultiTexCoord1i_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord1iv, glMultiTexCoord1iv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord1s, glMultiTexCoord1s_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord1sv, glMultiTexCoord1sv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord2d, glMultiTexCoord2d_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord2dv, glMultiTexCoord2dv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord2f, glMultiTexCoord2f_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord2fv, glMultiTexCoord2fv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord2i, glMultiTexCoord2i_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord2iv, glMultiTexCoord2iv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord2s, glMultiTexCoord2s_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord2sv, glMultiTexCoord2sv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord3d, glMultiTexCoord3d_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord3dv, glMultiTexCoord3dv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord3f, glMultiTexCoord3f_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord3fv, glMultiTexCoord3fv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord3i, glMultiTexCoord3i_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord3iv, glMultiTexCoord3iv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord3s, glMultiTexCoord3s_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord3sv, glMultiTexCoord3sv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord4d, glMultiTexCoord4d_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord4dv, glMultiTexCoord4dv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord4f, glMultiTexCoord4f_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord4fv, glMultiTexCoord4fv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord4i, glMultiTexCoord4i_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord4iv, glMultiTexCoord4iv_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord4s, glMultiTexCoord4s_compat);
GL_ENTRY_FUNCTION(glMultiTexCoord4sv, glMultiTexCoord4sv_compat);

// Rectangles: a GL_POLYGON of four corners issued through the context's
// immediate-mode table, so the glBegin checks found there apply.
GL_ENTRY_FUNCTION(glRectd, glRectd_compat);
GL_ENTRY_FUNCTION(glRectdv, glRectdv_compat);
GL_ENTRY_FUNCTION(glRectf, glRectf_compat);
GL_ENTRY_FUNCTION(glRectfv, glRectfv_compat);
GL_ENTRY_FUNCTION(glRecti, glRecti_compat);
GL_ENTRY_FUNCTION(glRectiv, glRectiv_compat);
GL_ENTRY_FUNCTION(glRects, glRects_compat);
GL_ENTRY_FUNCTION(glRectsv, glRectsv_compat);

// Refused between glBegin and glEnd whatever the checks, then the index.
GL_ENTRY_FUNCTION(glVertexAttribL1d, glVertexAttribL1d_compat);
GL_ENTRY_FUNCTION(glVertexAttribL2d, glVertexAttribL2d_compat);
GL_ENTRY_FUNCTION(glVertexAttribL3d, glVertexAttribL3d_compat);
GL_ENTRY_FUNCTION(glVertexAttribL4d, glVertexAttribL4d_compat);
GL_ENTRY_FUNCTION(glVertexAttribL1dv, glVertexAttribL1dv_compat);
GL_ENTRY_FUNCTION(glVertexAttribL2dv, glVertexAttribL2dv_compat);
GL_ENTRY_FUNCTION(glVertexAttribL3dv, glVertexAttribL3dv_compat);
GL_ENTRY_FUNCTION(glVertexAttribL4dv, glVertexAttribL4dv_compat);
