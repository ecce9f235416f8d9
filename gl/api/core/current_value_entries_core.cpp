// Entries of the current vertex values. A null pointer given to a v form
// stores nothing rather than taking the driver down.
#include "gl/api/core/current_value_entries_core.h"

#include <GL/glcorearb.h>

#include <type_traits>

#include "gl/api/core/entry_frame.h"
#include "gl/immediate/generic_attrib_setters.h"
#include "gl/immediate/packed_attrib_formats.h"

namespace {

template <typename T>
bool isNull(T argument) {
    if constexpr (std::is_pointer<T>::value)
        return argument == nullptr;
    else
        return false;
}

template <typename... Args>
bool anyNull(Args... args) {
    return (isNull(args) || ...);
}

bool indexRefused(GLContext* context, GLuint index) {
    if (index < context->limits.maxVertexAttribs) return false;
    refuse(context, kGLInvalidValue);
    return true;
}

template <typename... Params, typename... Args>
void genericEntry(GLContext* context, void (*impl)(GLContext*, GLuint, Params...), GLuint index, Args... args) {
    if (entryChecks(context) && indexRefused(context, index)) return;
    if (anyNull(args...)) return;
    impl(context, index, args...);
}

// The packed layouts each family accepts.
enum PackedTypes { kPacked4Types, kPackedTypes };

bool packedTypeAccepted(GLenum type, PackedTypes accepted) {
    if (type == GL_INT_2_10_10_10_REV || type == GL_UNSIGNED_INT_2_10_10_10_REV) return true;
    return accepted == kPackedTypes && type == GL_UNSIGNED_INT_10F_11F_11F_REV;
}

template <PackedTypes Accepted, typename Value>
void packedGenericEntry(GLContext* context, void (*impl)(GLContext*, GLuint, GLenum, GLboolean, Value), GLuint index,
                        GLenum type, GLboolean normalized, Value value) {
    if (entryChecks(context)) {
        if (indexRefused(context, index)) return;
        if (!packedTypeAccepted(type, Accepted)) return refuse(context, kGLInvalidEnum);
    }
    impl(context, index, type, normalized, value);
}

template <typename Value>
void packedLegacyEntry(GLContext* context, void (*impl)(GLContext*, GLenum, Value), GLenum type, Value value) {
    if (entryChecks(context) && !packedTypeAccepted(type, kPacked4Types)) return refuse(context, kGLInvalidEnum);
    impl(context, type, value);
}

// The texture unit is the setter's to test.
template <typename Value>
void packedMultiTexEntry(GLContext* context, void (*impl)(GLContext*, GLenum, GLenum, Value), GLenum texture,
                         GLenum type, Value value) {
    if (entryChecks(context) && !packedTypeAccepted(type, kPacked4Types)) return refuse(context, kGLInvalidEnum);
    impl(context, texture, type, value);
}

}  // namespace

void glVertexAttrib1d_core_body(GLContext* context, GLuint index, GLdouble x) {
    genericEntry(context, implVertexAttrib1d, index, x);
}
void glVertexAttrib1dv_core_body(GLContext* context, GLuint index, const GLdouble* v) {
    genericEntry(context, implVertexAttrib1dv, index, v);
}
void glVertexAttrib1f_core_body(GLContext* context, GLuint index, GLfloat x) {
    genericEntry(context, implVertexAttrib1f, index, x);
}
void glVertexAttrib1fv_core_body(GLContext* context, GLuint index, const GLfloat* v) {
    genericEntry(context, implVertexAttrib1fv, index, v);
}
void glVertexAttrib1s_core_body(GLContext* context, GLuint index, GLshort x) {
    genericEntry(context, implVertexAttrib1s, index, x);
}
void glVertexAttrib1sv_core_body(GLContext* context, GLuint index, const GLshort* v) {
    genericEntry(context, implVertexAttrib1sv, index, v);
}
void glVertexAttrib2d_core_body(GLContext* context, GLuint index, GLdouble x, GLdouble y) {
    genericEntry(context, implVertexAttrib2d, index, x, y);
}
void glVertexAttrib2dv_core_body(GLContext* context, GLuint index, const GLdouble* v) {
    genericEntry(context, implVertexAttrib2dv, index, v);
}
void glVertexAttrib2f_core_body(GLContext* context, GLuint index, GLfloat x, GLfloat y) {
    genericEntry(context, implVertexAttrib2f, index, x, y);
}
void glVertexAttrib2fv_core_body(GLContext* context, GLuint index, const GLfloat* v) {
    genericEntry(context, implVertexAttrib2fv, index, v);
}
void glVertexAttrib2s_core_body(GLContext* context, GLuint index, GLshort x, GLshort y) {
    genericEntry(context, implVertexAttrib2s, index, x, y);
}
void glVertexAttrib2sv_core_body(GLContext* context, GLuint index, const GLshort* v) {
    genericEntry(context, implVertexAttrib2sv, index, v);
}
void glVertexAttrib3d_core_body(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z) {
    genericEntry(context, implVertexAttrib3d, index, x, y, z);
}
void glVertexAttrib3dv_core_body(GLContext* context, GLuint index, const GLdouble* v) {
    genericEntry(context, implVertexAttrib3dv, index, v);
}
void glVertexAttrib3f_core_body(GLContext* context, GLuint index, GLfloat x, GLfloat y, GLfloat z) {
    genericEntry(context, implVertexAttrib3f, index, x, y, z);
}
void glVertexAttrib3fv_core_body(GLContext* context, GLuint index, const GLfloat* v) {
    genericEntry(context, implVertexAttrib3fv, index, v);
}
void glVertexAttrib3s_core_body(GLContext* context, GLuint index, GLshort x, GLshort y, GLshort z) {
    genericEntry(context, implVertexAttrib3s, index, x, y, z);
}
void glVertexAttrib3sv_core_body(GLContext* context, GLuint index, const GLshort* v) {
    genericEntry(context, implVertexAttrib3sv, index, v);
}
void glVertexAttrib4Nbv_core_body(GLContext* context, GLuint index, const GLbyte* v) {
    genericEntry(context, implVertexAttrib4Nbv, index, v);
}
void glVertexAttrib4Niv_core_body(GLContext* context, GLuint index, const GLint* v) {
    genericEntry(context, implVertexAttrib4Niv, index, v);
}
void glVertexAttrib4Nsv_core_body(GLContext* context, GLuint index, const GLshort* v) {
    genericEntry(context, implVertexAttrib4Nsv, index, v);
}
void glVertexAttrib4Nub_core_body(GLContext* context, GLuint index, GLubyte x, GLubyte y, GLubyte z, GLubyte w) {
    genericEntry(context, implVertexAttrib4Nub, index, x, y, z, w);
}
void glVertexAttrib4Nubv_core_body(GLContext* context, GLuint index, const GLubyte* v) {
    genericEntry(context, implVertexAttrib4Nubv, index, v);
}
void glVertexAttrib4Nuiv_core_body(GLContext* context, GLuint index, const GLuint* v) {
    genericEntry(context, implVertexAttrib4Nuiv, index, v);
}
void glVertexAttrib4Nusv_core_body(GLContext* context, GLuint index, const GLushort* v) {
    genericEntry(context, implVertexAttrib4Nusv, index, v);
}
void glVertexAttrib4bv_core_body(GLContext* context, GLuint index, const GLbyte* v) {
    genericEntry(context, implVertexAttrib4bv, index, v);
}
void glVertexAttrib4d_core_body(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    genericEntry(context, implVertexAttrib4d, index, x, y, z, w);
}
void glVertexAttrib4dv_core_body(GLContext* context, GLuint index, const GLdouble* v) {
    genericEntry(context, implVertexAttrib4dv, index, v);
}
void glVertexAttrib4f_core_body(GLContext* context, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    genericEntry(context, implVertexAttrib4f, index, x, y, z, w);
}
void glVertexAttrib4fv_core_body(GLContext* context, GLuint index, const GLfloat* v) {
    genericEntry(context, implVertexAttrib4fv, index, v);
}
void glVertexAttrib4iv_core_body(GLContext* context, GLuint index, const GLint* v) {
    genericEntry(context, implVertexAttrib4iv, index, v);
}
void glVertexAttrib4s_core_body(GLContext* context, GLuint index, GLshort x, GLshort y, GLshort z, GLshort w) {
    genericEntry(context, implVertexAttrib4s, index, x, y, z, w);
}
void glVertexAttrib4sv_core_body(GLContext* context, GLuint index, const GLshort* v) {
    genericEntry(context, implVertexAttrib4sv, index, v);
}
void glVertexAttrib4ubv_core_body(GLContext* context, GLuint index, const GLubyte* v) {
    genericEntry(context, implVertexAttrib4ubv, index, v);
}
void glVertexAttrib4uiv_core_body(GLContext* context, GLuint index, const GLuint* v) {
    genericEntry(context, implVertexAttrib4uiv, index, v);
}
void glVertexAttrib4usv_core_body(GLContext* context, GLuint index, const GLushort* v) {
    genericEntry(context, implVertexAttrib4usv, index, v);
}
void glVertexAttribI1i_core_body(GLContext* context, GLuint index, GLint x) {
    genericEntry(context, implVertexAttribI1i, index, x);
}
void glVertexAttribI2i_core_body(GLContext* context, GLuint index, GLint x, GLint y) {
    genericEntry(context, implVertexAttribI2i, index, x, y);
}
void glVertexAttribI3i_core_body(GLContext* context, GLuint index, GLint x, GLint y, GLint z) {
    genericEntry(context, implVertexAttribI3i, index, x, y, z);
}
void glVertexAttribI4i_core_body(GLContext* context, GLuint index, GLint x, GLint y, GLint z, GLint w) {
    genericEntry(context, implVertexAttribI4i, index, x, y, z, w);
}
void glVertexAttribI1ui_core_body(GLContext* context, GLuint index, GLuint x) {
    genericEntry(context, implVertexAttribI1ui, index, x);
}
void glVertexAttribI2ui_core_body(GLContext* context, GLuint index, GLuint x, GLuint y) {
    genericEntry(context, implVertexAttribI2ui, index, x, y);
}
void glVertexAttribI3ui_core_body(GLContext* context, GLuint index, GLuint x, GLuint y, GLuint z) {
    genericEntry(context, implVertexAttribI3ui, index, x, y, z);
}
void glVertexAttribI4ui_core_body(GLContext* context, GLuint index, GLuint x, GLuint y, GLuint z, GLuint w) {
    genericEntry(context, implVertexAttribI4ui, index, x, y, z, w);
}
void glVertexAttribI1iv_core_body(GLContext* context, GLuint index, const GLint* v) {
    genericEntry(context, implVertexAttribI1iv, index, v);
}
void glVertexAttribI2iv_core_body(GLContext* context, GLuint index, const GLint* v) {
    genericEntry(context, implVertexAttribI2iv, index, v);
}
void glVertexAttribI3iv_core_body(GLContext* context, GLuint index, const GLint* v) {
    genericEntry(context, implVertexAttribI3iv, index, v);
}
void glVertexAttribI4iv_core_body(GLContext* context, GLuint index, const GLint* v) {
    genericEntry(context, implVertexAttribI4iv, index, v);
}
void glVertexAttribI1uiv_core_body(GLContext* context, GLuint index, const GLuint* v) {
    genericEntry(context, implVertexAttribI1uiv, index, v);
}
void glVertexAttribI2uiv_core_body(GLContext* context, GLuint index, const GLuint* v) {
    genericEntry(context, implVertexAttribI2uiv, index, v);
}
void glVertexAttribI3uiv_core_body(GLContext* context, GLuint index, const GLuint* v) {
    genericEntry(context, implVertexAttribI3uiv, index, v);
}
void glVertexAttribI4uiv_core_body(GLContext* context, GLuint index, const GLuint* v) {
    genericEntry(context, implVertexAttribI4uiv, index, v);
}
void glVertexAttribI4bv_core_body(GLContext* context, GLuint index, const GLbyte* v) {
    genericEntry(context, implVertexAttribI4bv, index, v);
}
void glVertexAttribI4sv_core_body(GLContext* context, GLuint index, const GLshort* v) {
    genericEntry(context, implVertexAttribI4sv, index, v);
}
void glVertexAttribI4ubv_core_body(GLContext* context, GLuint index, const GLubyte* v) {
    genericEntry(context, implVertexAttribI4ubv, index, v);
}
void glVertexAttribI4usv_core_body(GLContext* context, GLuint index, const GLushort* v) {
    genericEntry(context, implVertexAttribI4usv, index, v);
}
void glVertexAttribP1ui_core_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized, GLuint value) {
    packedGenericEntry<kPackedTypes>(context, implVertexAttribP1ui, index, type, normalized, value);
}
void glVertexAttribP1uiv_core_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized,
                                   const GLuint* value) {
    packedGenericEntry<kPackedTypes>(context, implVertexAttribP1uiv, index, type, normalized, value);
}
void glVertexAttribP2ui_core_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized, GLuint value) {
    packedGenericEntry<kPackedTypes>(context, implVertexAttribP2ui, index, type, normalized, value);
}
void glVertexAttribP2uiv_core_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized,
                                   const GLuint* value) {
    packedGenericEntry<kPackedTypes>(context, implVertexAttribP2uiv, index, type, normalized, value);
}
void glVertexAttribP3ui_core_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized, GLuint value) {
    packedGenericEntry<kPackedTypes>(context, implVertexAttribP3ui, index, type, normalized, value);
}
void glVertexAttribP3uiv_core_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized,
                                   const GLuint* value) {
    packedGenericEntry<kPackedTypes>(context, implVertexAttribP3uiv, index, type, normalized, value);
}
void glVertexAttribP4ui_core_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized, GLuint value) {
    packedGenericEntry<kPacked4Types>(context, implVertexAttribP4ui, index, type, normalized, value);
}
void glVertexAttribP4uiv_core_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized,
                                   const GLuint* value) {
    packedGenericEntry<kPacked4Types>(context, implVertexAttribP4uiv, index, type, normalized, value);
}
void glVertexP2ui_core_body(GLContext* context, GLenum type, GLuint value) {
    packedLegacyEntry(context, implVertexP2ui, type, value);
}
void glVertexP2uiv_core_body(GLContext* context, GLenum type, const GLuint* value) {
    packedLegacyEntry(context, implVertexP2uiv, type, value);
}
void glVertexP3ui_core_body(GLContext* context, GLenum type, GLuint value) {
    packedLegacyEntry(context, implVertexP3ui, type, value);
}
void glVertexP3uiv_core_body(GLContext* context, GLenum type, const GLuint* value) {
    packedLegacyEntry(context, implVertexP3uiv, type, value);
}
void glVertexP4ui_core_body(GLContext* context, GLenum type, GLuint value) {
    packedLegacyEntry(context, implVertexP4ui, type, value);
}
void glVertexP4uiv_core_body(GLContext* context, GLenum type, const GLuint* value) {
    packedLegacyEntry(context, implVertexP4uiv, type, value);
}
void glTexCoordP1ui_core_body(GLContext* context, GLenum type, GLuint coords) {
    packedLegacyEntry(context, implTexCoordP1ui, type, coords);
}
void glTexCoordP1uiv_core_body(GLContext* context, GLenum type, const GLuint* coords) {
    packedLegacyEntry(context, implTexCoordP1uiv, type, coords);
}
void glTexCoordP2ui_core_body(GLContext* context, GLenum type, GLuint coords) {
    packedLegacyEntry(context, implTexCoordP2ui, type, coords);
}
void glTexCoordP2uiv_core_body(GLContext* context, GLenum type, const GLuint* coords) {
    packedLegacyEntry(context, implTexCoordP2uiv, type, coords);
}
void glTexCoordP3ui_core_body(GLContext* context, GLenum type, GLuint coords) {
    packedLegacyEntry(context, implTexCoordP3ui, type, coords);
}
void glTexCoordP3uiv_core_body(GLContext* context, GLenum type, const GLuint* coords) {
    packedLegacyEntry(context, implTexCoordP3uiv, type, coords);
}
void glTexCoordP4ui_core_body(GLContext* context, GLenum type, GLuint coords) {
    packedLegacyEntry(context, implTexCoordP4ui, type, coords);
}
void glTexCoordP4uiv_core_body(GLContext* context, GLenum type, const GLuint* coords) {
    packedLegacyEntry(context, implTexCoordP4uiv, type, coords);
}
void glMultiTexCoordP1ui_core_body(GLContext* context, GLenum texture, GLenum type, GLuint coords) {
    packedMultiTexEntry(context, implMultiTexCoordP1ui, texture, type, coords);
}
void glMultiTexCoordP1uiv_core_body(GLContext* context, GLenum texture, GLenum type, const GLuint* coords) {
    packedMultiTexEntry(context, implMultiTexCoordP1uiv, texture, type, coords);
}
void glMultiTexCoordP2ui_core_body(GLContext* context, GLenum texture, GLenum type, GLuint coords) {
    packedMultiTexEntry(context, implMultiTexCoordP2ui, texture, type, coords);
}
void glMultiTexCoordP2uiv_core_body(GLContext* context, GLenum texture, GLenum type, const GLuint* coords) {
    packedMultiTexEntry(context, implMultiTexCoordP2uiv, texture, type, coords);
}
void glMultiTexCoordP3ui_core_body(GLContext* context, GLenum texture, GLenum type, GLuint coords) {
    packedMultiTexEntry(context, implMultiTexCoordP3ui, texture, type, coords);
}
void glMultiTexCoordP3uiv_core_body(GLContext* context, GLenum texture, GLenum type, const GLuint* coords) {
    packedMultiTexEntry(context, implMultiTexCoordP3uiv, texture, type, coords);
}
void glMultiTexCoordP4ui_core_body(GLContext* context, GLenum texture, GLenum type, GLuint coords) {
    packedMultiTexEntry(context, implMultiTexCoordP4ui, texture, type, coords);
}
void glMultiTexCoordP4uiv_core_body(GLContext* context, GLenum texture, GLenum type, const GLuint* coords) {
    packedMultiTexEntry(context, implMultiTexCoordP4uiv, texture, type, coords);
}
void glNormalP3ui_core_body(GLContext* context, GLenum type, GLuint coords) {
    packedLegacyEntry(context, implNormalP3ui, type, coords);
}
void glNormalP3uiv_core_body(GLContext* context, GLenum type, const GLuint* coords) {
    packedLegacyEntry(context, implNormalP3uiv, type, coords);
}
void glColorP3ui_core_body(GLContext* context, GLenum type, GLuint color) {
    packedLegacyEntry(context, implColorP3ui, type, color);
}
void glColorP3uiv_core_body(GLContext* context, GLenum type, const GLuint* color) {
    packedLegacyEntry(context, implColorP3uiv, type, color);
}
void glColorP4ui_core_body(GLContext* context, GLenum type, GLuint color) {
    packedLegacyEntry(context, implColorP4ui, type, color);
}
void glColorP4uiv_core_body(GLContext* context, GLenum type, const GLuint* color) {
    packedLegacyEntry(context, implColorP4uiv, type, color);
}
void glSecondaryColorP3ui_core_body(GLContext* context, GLenum type, GLuint color) {
    packedLegacyEntry(context, implSecondaryColorP3ui, type, color);
}
void glSecondaryColorP3uiv_core_body(GLContext* context, GLenum type, const GLuint* color) {
    packedLegacyEntry(context, implSecondaryColorP3uiv, type, color);
}
void glVertexAttribL1d_core_body(GLContext* context, GLuint index, GLdouble x) {
    genericEntry(context, implVertexAttribL1d, index, x);
}
void glVertexAttribL2d_core_body(GLContext* context, GLuint index, GLdouble x, GLdouble y) {
    genericEntry(context, implVertexAttribL2d, index, x, y);
}
void glVertexAttribL3d_core_body(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z) {
    genericEntry(context, implVertexAttribL3d, index, x, y, z);
}
void glVertexAttribL4d_core_body(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    genericEntry(context, implVertexAttribL4d, index, x, y, z, w);
}
void glVertexAttribL1dv_core_body(GLContext* context, GLuint index, const GLdouble* v) {
    genericEntry(context, implVertexAttribL1dv, index, v);
}
void glVertexAttribL2dv_core_body(GLContext* context, GLuint index, const GLdouble* v) {
    genericEntry(context, implVertexAttribL2dv, index, v);
}
void glVertexAttribL3dv_core_body(GLContext* context, GLuint index, const GLdouble* v) {
    genericEntry(context, implVertexAttribL3dv, index, v);
}
void glVertexAttribL4dv_core_body(GLContext* context, GLuint index, const GLdouble* v) {
    genericEntry(context, implVertexAttribL4dv, index, v);
}
