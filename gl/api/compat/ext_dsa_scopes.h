// The selections the GL_EXT_direct_state_access commands of the
// compatibility set make for the length of one command. Each command names
// the object (or texture unit, or matrix) it acts on; it is carried out as
// the selector-based command it stands for, with the named object selected
// for that one call and the caller's selection put back afterwards, so the
// checks, errors and effects are exactly those of the selector-based
// command. A selection refused (a name bound to another target, a unit past
// the units) leaves its error recorded and the command undone.
//
// Every call goes through the compatibility copy of the dispatch table: the
// entries an application's own call reaches outside glBegin/glEnd.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"

template <typename Signature>
Signature* extDsaCompatEntry(GLContext* context, int slot) {
    return reinterpret_cast<Signature*>(context->dispatch.dispatchCompat.slots[slot]);
}

// Calls the command's compatibility entry.
#define COMPAT_CALL(command, ...) extDsaCompatEntry<glsig::command>(context, glslot::command)(__VA_ARGS__)

GLint extDsaGetInteger(GLContext* context, GLenum pname);

// An argument the command refuses: its error under the gate; the command
// does nothing either way.
inline void extDsaRefuse(GLContext* context, uint32_t code) {
    if (entryChecks(context)) refuse(context, code);
}

// The binding target and binding query of a texture target (a cube face
// selects the cube map); false for a proxy or unknown target, which names no
// object: the command then runs without a selection and refuses or answers
// as its selector-based form does.
bool extDsaTextureBinding(GLenum target, GLenum* bindTarget, GLenum* bindingQuery);

// The named texture bound to the target's binding point of the active unit
// (created there on first use, as glBindTexture does). A proxy target takes
// only name 0 (GL_INVALID_OPERATION for any other). `ok` is false when the
// binding was refused.
class ExtDsaTextureScope {
public:
    ExtDsaTextureScope(GLContext* context, GLuint texture, GLenum target);
    ~ExtDsaTextureScope();
    ExtDsaTextureScope(const ExtDsaTextureScope&) = delete;
    ExtDsaTextureScope& operator=(const ExtDsaTextureScope&) = delete;
    bool ok() const { return ok_; }

private:
    GLContext* context_;
    GLenum bindTarget_ = 0;
    GLint saved_ = 0;
    bool restore_ = false;
    bool ok_ = true;
};

// The named unit made the active texture unit (GL_INVALID_ENUM past the
// units, from glActiveTexture).
class ExtDsaUnitScope {
public:
    ExtDsaUnitScope(GLContext* context, GLenum texunit);
    ~ExtDsaUnitScope();
    ExtDsaUnitScope(const ExtDsaUnitScope&) = delete;
    ExtDsaUnitScope& operator=(const ExtDsaUnitScope&) = delete;
    bool ok() const { return ok_; }

private:
    GLContext* context_;
    GLint saved_ = 0;
    bool restore_ = false;
    bool ok_ = true;
};

// The named unit made the client active texture unit (the texture-coordinate
// arrays).
class ExtDsaClientUnitScope {
public:
    ExtDsaClientUnitScope(GLContext* context, GLenum texunit);
    ~ExtDsaClientUnitScope();
    ExtDsaClientUnitScope(const ExtDsaClientUnitScope&) = delete;
    ExtDsaClientUnitScope& operator=(const ExtDsaClientUnitScope&) = delete;
    bool ok() const { return ok_; }

private:
    GLContext* context_;
    GLint saved_ = 0;
    bool restore_ = false;
    bool ok_ = true;
};

// An object bound to one binding point for the length of the command:
// framebuffers (draw or read), renderbuffers, vertex arrays, array buffers
// and assembly programs. The bind creates a name's object on first use where
// the binding command does; `ok` is false when the bind was refused.
enum class ExtDsaBinding { DrawFramebuffer, ReadFramebuffer, Renderbuffer, VertexArray, ArrayBuffer, Program };

class ExtDsaBindScope {
public:
    // `programTarget` is the assembly-program target for Program.
    ExtDsaBindScope(GLContext* context, ExtDsaBinding binding, GLuint name, GLenum programTarget = 0);
    ~ExtDsaBindScope();
    ExtDsaBindScope(const ExtDsaBindScope&) = delete;
    ExtDsaBindScope& operator=(const ExtDsaBindScope&) = delete;
    bool ok() const { return ok_; }

private:
    GLint bound() const;
    void bind(GLuint name) const;
    GLContext* context_;
    ExtDsaBinding binding_;
    GLenum programTarget_;
    GLint saved_ = 0;
    bool restore_ = false;
    bool ok_ = true;
};

// The object of a name made, when it has none yet, the way its binding
// command makes one (buffers, renderbuffers, framebuffers, vertex arrays):
// false (with the bind's error) when the name cannot have one. Name 0 is
// GL_INVALID_OPERATION for the kinds without a default object.
bool extDsaEnsureBuffer(GLContext* context, GLuint buffer);
bool extDsaEnsureRenderbuffer(GLContext* context, GLuint renderbuffer);
bool extDsaEnsureFramebuffer(GLContext* context, GLuint framebuffer);  // 0: the default framebuffer
bool extDsaEnsureVertexArray(GLContext* context, GLuint vaobj);
