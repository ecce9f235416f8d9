// Entries of the ARB assembly-program commands (GL_ARB_vertex_program,
// GL_ARB_fragment_program): the target, format, length and index checks,
// the program queries answered from the bound program and the context's
// limits; the rest is gl/shader/arb_program.h's.
#include <cstring>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/program_entries_core.h"
#include "gl/shader/arb_program.h"

namespace {

// The target index, or kArbTargets with GL_INVALID_ENUM recorded while the
// context checks.
uint32_t checkedTarget(GLContext* context, GLenum target, bool checks) {
    const uint32_t t = arbTargetIndex(target);
    if (t == kArbTargets && checks) refuse(context, kGLInvalidEnum);
    return t;
}

// The four parameter reads: target and index checked against the target's
// environment or local parameter count, then the read.
template <typename T>
void getParameter(GLContext* context, GLenum target, GLuint index, T* params, bool local,
                  void (*read)(GLContext*, uint32_t, uint32_t, T*)) {
    const bool checks = entryChecks(context);
    const uint32_t t = checkedTarget(context, target, checks);
    if (t == kArbTargets) return;
    const ArbTargetLimits limits = arbTargetLimits(context, t);
    if (checks && index >= (local ? limits.localParameters : limits.envParameters))
        return refuse(context, kGLInvalidValue);
    read(context, t, index, params);
}

// glGetProgramivARB's answer for a pname; false for a pname it does not
// know. The counts of the program are those of its last translation's code
// (zero before a string compiled).
bool programivAnswer(GLContext* context, uint32_t t, GLenum pname, GLint* value) {
    const ArbProgram* program = arbBoundProgram(context, t);
    const ArbTargetLimits limits = arbTargetLimits(context, t);
    const GLLimits& l = context->limits;
    switch (pname) {
    case GL_PROGRAM_LENGTH_ARB: *value = program->textLength; return true;
    case GL_PROGRAM_FORMAT_ARB: *value = GLint(program->format); return true;
    case GL_PROGRAM_BINDING_ARB: *value = GLint(program->name); return true;
    case GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB: *value = GLint(program->underNativeLimits); return true;
    case GL_PROGRAM_NATIVE_INSTRUCTIONS_ARB: *value = GLint(program->nativeInstructionCount); return true;
    case GL_MAX_PROGRAM_INSTRUCTIONS_ARB: *value = 4096; return true;
    case GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB: *value = GLint(limits.nativeInstructions); return true;
    case GL_MAX_PROGRAM_TEMPORARIES_ARB:
    case GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB: *value = GLint(limits.temporaries); return true;
    case GL_MAX_PROGRAM_PARAMETERS_ARB:
    case GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB: *value = GLint(limits.parameters); return true;
    case GL_MAX_PROGRAM_ATTRIBS_ARB:
    case GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB: *value = GLint(l.maxProgramAttribs); return true;
    case GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB:
    case GL_MAX_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB: *value = GLint(limits.addressRegisters); return true;
    case GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB: *value = GLint(limits.localParameters); return true;
    case GL_MAX_PROGRAM_ENV_PARAMETERS_ARB: *value = GLint(limits.envParameters); return true;
    case GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB:
    case GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB: *value = GLint(l.maxProgramAluInstructions); return true;
    case GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB:
    case GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB: *value = GLint(l.maxProgramTexInstructions); return true;
    case GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB:
    case GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB: *value = GLint(l.maxProgramTexIndirections); return true;
    case GL_PROGRAM_INSTRUCTIONS_ARB: *value = GLint(program->counts.instructions); return true;
    case GL_PROGRAM_ALU_INSTRUCTIONS_ARB:
    case GL_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB: *value = GLint(program->counts.aluInstructions); return true;
    case GL_PROGRAM_TEX_INSTRUCTIONS_ARB:
    case GL_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB: *value = GLint(program->counts.texInstructions); return true;
    case GL_PROGRAM_TEX_INDIRECTIONS_ARB:
    case GL_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB: *value = GLint(program->counts.texIndirections); return true;
    case GL_PROGRAM_TEMPORARIES_ARB:
    case GL_PROGRAM_NATIVE_TEMPORARIES_ARB: *value = GLint(program->counts.temporaries); return true;
    case GL_PROGRAM_PARAMETERS_ARB:
    case GL_PROGRAM_NATIVE_PARAMETERS_ARB: *value = GLint(program->counts.parameters); return true;
    case GL_PROGRAM_ATTRIBS_ARB:
    case GL_PROGRAM_NATIVE_ATTRIBS_ARB: *value = GLint(program->counts.attribs); return true;
    case GL_PROGRAM_ADDRESS_REGISTERS_ARB:
    case GL_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB: *value = GLint(program->counts.addressRegisters); return true;
    default: return false;
    }
}

}  // namespace

void glProgramStringARB_core_body(GLContext* context, GLenum target, GLenum format, GLsizei len, const void* string) {
    const bool checks = entryChecks(context);
    const uint32_t t = checkedTarget(context, target, checks);
    if (t == kArbTargets) return;
    if (checks) {
        if (format != GL_PROGRAM_FORMAT_ASCII_ARB) return refuse(context, kGLInvalidEnum);
        if (len < 1 || !string) return refuse(context, kGLInvalidValue);
    }
    implProgramStringARB(context, t, format, len, string, arbBoundProgram(context, t));
}

void glBindProgramARB_core_body(GLContext* context, GLenum target, GLuint program) {
    const uint32_t t = checkedTarget(context, target, entryChecks(context));
    if (t != kArbTargets) implBindProgramARB(context, t, program);
}

void glGenProgramsARB_core_body(GLContext* context, GLsizei n, GLuint* programs) {
    if (entryChecks(context) && (n < 1 || !programs)) return refuse(context, kGLInvalidValue);
    implGenProgramsARB(context, n, programs);
}

void glDeleteProgramsARB_core_body(GLContext* context, GLsizei n, const GLuint* programs) {
    if (entryChecks(context) && (n < 1 || !programs)) return refuse(context, kGLInvalidValue);
    implDeleteProgramsARB(context, n, programs);
}

GLboolean glIsProgramARB_core_body(GLContext* context, GLuint program) {
    return implIsProgramARB(context, program) ? GL_TRUE : GL_FALSE;
}

void glProgramEnvParameter4dARB_core_body(GLContext* context, GLenum target, GLuint index, GLdouble x, GLdouble y,
                                          GLdouble z, GLdouble w) {
    const double v[4] = {x, y, z, w};
    implProgramEnvParameter4d(context, target, index, v);
}

void glProgramEnvParameter4dvARB_core_body(GLContext* context, GLenum target, GLuint index, const GLdouble* params) {
    if (params) implProgramEnvParameter4d(context, target, index, params);
}

void glProgramEnvParameter4fARB_core_body(GLContext* context, GLenum target, GLuint index, GLfloat x, GLfloat y,
                                          GLfloat z, GLfloat w) {
    const float v[4] = {x, y, z, w};
    implProgramEnvParameter4f(context, target, index, v);
}

void glProgramEnvParameter4fvARB_core_body(GLContext* context, GLenum target, GLuint index, const GLfloat* params) {
    if (params) implProgramEnvParameter4f(context, target, index, params);
}

void glProgramLocalParameter4dARB_core_body(GLContext* context, GLenum target, GLuint index, GLdouble x, GLdouble y,
                                            GLdouble z, GLdouble w) {
    const double v[4] = {x, y, z, w};
    implProgramLocalParameter4d(context, target, index, v);
}

void glProgramLocalParameter4dvARB_core_body(GLContext* context, GLenum target, GLuint index, const GLdouble* params) {
    if (params) implProgramLocalParameter4d(context, target, index, params);
}

void glProgramLocalParameter4fARB_core_body(GLContext* context, GLenum target, GLuint index, GLfloat x, GLfloat y,
                                            GLfloat z, GLfloat w) {
    const float v[4] = {x, y, z, w};
    implProgramLocalParameter4f(context, target, index, v);
}

void glProgramLocalParameter4fvARB_core_body(GLContext* context, GLenum target, GLuint index, const GLfloat* params) {
    if (params) implProgramLocalParameter4f(context, target, index, params);
}

void glGetProgramEnvParameterdvARB_core_body(GLContext* context, GLenum target, GLuint index, GLdouble* params) {
    getParameter(context, target, index, params, false, implGetProgramEnvParameterdv);
}

void glGetProgramEnvParameterfvARB_core_body(GLContext* context, GLenum target, GLuint index, GLfloat* params) {
    getParameter(context, target, index, params, false, implGetProgramEnvParameterfv);
}

void glGetProgramLocalParameterdvARB_core_body(GLContext* context, GLenum target, GLuint index, GLdouble* params) {
    getParameter(context, target, index, params, true, implGetProgramLocalParameterdv);
}

void glGetProgramLocalParameterfvARB_core_body(GLContext* context, GLenum target, GLuint index, GLfloat* params) {
    getParameter(context, target, index, params, true, implGetProgramLocalParameterfv);
}

void glGetProgramivARB_core_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    const bool checks = entryChecks(context);
    const uint32_t t = checkedTarget(context, target, checks);
    if (t == kArbTargets || !params || !arbBoundProgram(context, t)) return;
    GLint value = 0;
    if (!programivAnswer(context, t, pname, &value)) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    *params = value;
}

void glGetProgramStringARB_core_body(GLContext* context, GLenum target, GLenum pname, void* string) {
    const bool checks = entryChecks(context);
    const uint32_t t = checkedTarget(context, target, checks);
    if (t == kArbTargets) return;
    if (checks && pname != GL_PROGRAM_STRING_ARB) return refuse(context, kGLInvalidEnum);
    const ArbProgram* program = arbBoundProgram(context, t);
    if (!string || !program) return;
    // The text as given, without a terminator; a program without text
    // answers one zero byte.
    if (program->text)
        memcpy(string, program->text, size_t(program->textLength));
    else
        *static_cast<char*>(string) = '\0';
}
