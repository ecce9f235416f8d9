// The one-command selections of the GL_EXT_direct_state_access commands:
// each reads the caller's selection with the state query, selects with the
// binding command and reads back whether the selection took, and puts the
// caller's selection back when the command is done.
#include "gl/api/compat/ext_dsa_scopes.h"

GLint extDsaGetInteger(GLContext* context, GLenum pname) {
    GLint value = 0;
    COMPAT_CALL(glGetIntegerv, pname, &value);
    return value;
}

bool extDsaTextureBinding(GLenum target, GLenum* bindTarget, GLenum* bindingQuery) {
    switch (target) {
    case GL_TEXTURE_1D: *bindingQuery = GL_TEXTURE_BINDING_1D; break;
    case GL_TEXTURE_2D: *bindingQuery = GL_TEXTURE_BINDING_2D; break;
    case GL_TEXTURE_3D: *bindingQuery = GL_TEXTURE_BINDING_3D; break;
    case GL_TEXTURE_1D_ARRAY: *bindingQuery = GL_TEXTURE_BINDING_1D_ARRAY; break;
    case GL_TEXTURE_2D_ARRAY: *bindingQuery = GL_TEXTURE_BINDING_2D_ARRAY; break;
    case GL_TEXTURE_RECTANGLE: *bindingQuery = GL_TEXTURE_BINDING_RECTANGLE; break;
    case GL_TEXTURE_CUBE_MAP: *bindingQuery = GL_TEXTURE_BINDING_CUBE_MAP; break;
    case GL_TEXTURE_CUBE_MAP_ARRAY: *bindingQuery = GL_TEXTURE_BINDING_CUBE_MAP_ARRAY; break;
    case GL_TEXTURE_BUFFER: *bindingQuery = GL_TEXTURE_BINDING_BUFFER; break;
    case GL_TEXTURE_2D_MULTISAMPLE: *bindingQuery = GL_TEXTURE_BINDING_2D_MULTISAMPLE; break;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: *bindingQuery = GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY; break;
    case GL_TEXTURE_CUBE_MAP_POSITIVE_X:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Z:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z:
        *bindTarget = GL_TEXTURE_CUBE_MAP;
        *bindingQuery = GL_TEXTURE_BINDING_CUBE_MAP;
        return true;
    default: return false;
    }
    *bindTarget = target;
    return true;
}

namespace {

bool proxyTarget(GLenum target) {
    switch (target) {
    case GL_PROXY_TEXTURE_1D:
    case GL_PROXY_TEXTURE_2D:
    case GL_PROXY_TEXTURE_3D:
    case GL_PROXY_TEXTURE_1D_ARRAY:
    case GL_PROXY_TEXTURE_2D_ARRAY:
    case GL_PROXY_TEXTURE_RECTANGLE:
    case GL_PROXY_TEXTURE_CUBE_MAP:
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    default: return false;
    }
}

}  // namespace

ExtDsaTextureScope::ExtDsaTextureScope(GLContext* context, GLuint texture, GLenum target) : context_(context) {
    GLenum query = 0;
    if (!extDsaTextureBinding(target, &bindTarget_, &query)) {
        // A proxy has no texture object: only name 0 may go with it.
        if (proxyTarget(target) && texture != 0) {
            extDsaRefuse(context, kGLInvalidOperation);
            ok_ = false;
        }
        return;
    }
    saved_ = extDsaGetInteger(context, query);
    if (GLuint(saved_) == texture) return;
    COMPAT_CALL(glBindTexture, bindTarget_, texture);
    restore_ = true;
    ok_ = GLuint(extDsaGetInteger(context, query)) == texture;
}

ExtDsaTextureScope::~ExtDsaTextureScope() {
    GLContext* context = context_;
    if (restore_) COMPAT_CALL(glBindTexture, bindTarget_, GLuint(saved_));
}

ExtDsaUnitScope::ExtDsaUnitScope(GLContext* context, GLenum texunit) : context_(context) {
    saved_ = extDsaGetInteger(context, GL_ACTIVE_TEXTURE);
    if (GLenum(saved_) == texunit) return;
    COMPAT_CALL(glActiveTexture, texunit);
    ok_ = GLenum(extDsaGetInteger(context, GL_ACTIVE_TEXTURE)) == texunit;
    restore_ = ok_;
}

ExtDsaUnitScope::~ExtDsaUnitScope() {
    GLContext* context = context_;
    if (restore_) COMPAT_CALL(glActiveTexture, GLenum(saved_));
}

ExtDsaClientUnitScope::ExtDsaClientUnitScope(GLContext* context, GLenum texunit) : context_(context) {
    saved_ = extDsaGetInteger(context, GL_CLIENT_ACTIVE_TEXTURE);
    if (GLenum(saved_) == texunit) return;
    COMPAT_CALL(glClientActiveTexture, texunit);
    ok_ = GLenum(extDsaGetInteger(context, GL_CLIENT_ACTIVE_TEXTURE)) == texunit;
    restore_ = ok_;
}

ExtDsaClientUnitScope::~ExtDsaClientUnitScope() {
    GLContext* context = context_;
    if (restore_) COMPAT_CALL(glClientActiveTexture, GLenum(saved_));
}

ExtDsaBindScope::ExtDsaBindScope(GLContext* context, ExtDsaBinding binding, GLuint name, GLenum programTarget)
    : context_(context), binding_(binding), programTarget_(programTarget) {
    saved_ = bound();
    if (GLuint(saved_) == name) return;
    bind(name);
    restore_ = true;
    ok_ = GLuint(bound()) == name;
}

ExtDsaBindScope::~ExtDsaBindScope() {
    if (restore_) bind(GLuint(saved_));
}

GLint ExtDsaBindScope::bound() const {
    GLContext* context = context_;
    switch (binding_) {
    case ExtDsaBinding::DrawFramebuffer: return extDsaGetInteger(context, GL_DRAW_FRAMEBUFFER_BINDING);
    case ExtDsaBinding::ReadFramebuffer: return extDsaGetInteger(context, GL_READ_FRAMEBUFFER_BINDING);
    case ExtDsaBinding::Renderbuffer: return extDsaGetInteger(context, GL_RENDERBUFFER_BINDING);
    case ExtDsaBinding::VertexArray: return extDsaGetInteger(context, GL_VERTEX_ARRAY_BINDING);
    case ExtDsaBinding::ArrayBuffer: return extDsaGetInteger(context, GL_ARRAY_BUFFER_BINDING);
    case ExtDsaBinding::Program: {
        GLint value = 0;
        COMPAT_CALL(glGetProgramivARB, programTarget_, GL_PROGRAM_BINDING_ARB, &value);
        return value;
    }
    }
    return 0;
}

void ExtDsaBindScope::bind(GLuint name) const {
    GLContext* context = context_;
    switch (binding_) {
    case ExtDsaBinding::DrawFramebuffer: COMPAT_CALL(glBindFramebuffer, GL_DRAW_FRAMEBUFFER, name); return;
    case ExtDsaBinding::ReadFramebuffer: COMPAT_CALL(glBindFramebuffer, GL_READ_FRAMEBUFFER, name); return;
    case ExtDsaBinding::Renderbuffer: COMPAT_CALL(glBindRenderbuffer, GL_RENDERBUFFER, name); return;
    case ExtDsaBinding::VertexArray: COMPAT_CALL(glBindVertexArray, name); return;
    case ExtDsaBinding::ArrayBuffer: COMPAT_CALL(glBindBuffer, GL_ARRAY_BUFFER, name); return;
    case ExtDsaBinding::Program: COMPAT_CALL(glBindProgramARB, programTarget_, name); return;
    }
}

bool extDsaEnsureBuffer(GLContext* context, GLuint buffer) {
    if (buffer == 0) return extDsaRefuse(context, kGLInvalidOperation), false;
    if (COMPAT_CALL(glIsBuffer, buffer)) return true;
    return ExtDsaBindScope(context, ExtDsaBinding::ArrayBuffer, buffer).ok();
}

bool extDsaEnsureRenderbuffer(GLContext* context, GLuint renderbuffer) {
    if (renderbuffer == 0) return extDsaRefuse(context, kGLInvalidOperation), false;
    if (COMPAT_CALL(glIsRenderbuffer, renderbuffer)) return true;
    return ExtDsaBindScope(context, ExtDsaBinding::Renderbuffer, renderbuffer).ok();
}

bool extDsaEnsureFramebuffer(GLContext* context, GLuint framebuffer) {
    if (framebuffer == 0 || COMPAT_CALL(glIsFramebuffer, framebuffer)) return true;
    return ExtDsaBindScope(context, ExtDsaBinding::DrawFramebuffer, framebuffer).ok();
}

bool extDsaEnsureVertexArray(GLContext* context, GLuint vaobj) {
    if (vaobj == 0) return extDsaRefuse(context, kGLInvalidOperation), false;
    if (COMPAT_CALL(glIsVertexArray, vaobj)) return true;
    return ExtDsaBindScope(context, ExtDsaBinding::VertexArray, vaobj).ok();
}
