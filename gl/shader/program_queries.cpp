// glGetProgramiv's answers and the program info log.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/program_binary.h"
#include "gl/shader/shader_object.h"

namespace {

// A name of the form base[n] with n other than 0: a further element of an
// arrayed attribute, which GL_ACTIVE_ATTRIBUTES does not count.
bool laterArrayElement(const char* name) {
    const size_t length = name ? strlen(name) : 0;
    if (length <= 3 || name[length - 1] != ']') return false;
    const char* open = strrchr(name, '[');
    if (!open || open + 1 >= name + length - 1) return false;
    for (const char* p = open + 1; p < name + length - 1; ++p)
        if (*p < '0' || *p > '9') return false;
    return !(open[1] == '0' && open + 2 == name + length - 1);
}

int32_t activeAttributes(const ProgramLinkInfo* info) {
    int32_t count = 0;
    for (uint32_t i = 0; i < info->attributeCount; ++i) {
        const LinkedAttribute& a = info->attributes[i];
        if (!(a.arraySize > 1 && laterArrayElement(a.name))) ++count;
    }
    return count;
}

int32_t activeUniformMaxLength(const ProgramLinkInfo* info) {
    uint32_t longest = info->uniformMaxNameLength > info->samplerMaxNameLength ? info->uniformMaxNameLength
                                                                               : info->samplerMaxNameLength;
    for (uint32_t i = 0; i < info->samplerCount; ++i)
        if (info->samplers[i].isArray) return int32_t(longest + 3);  // room for "[0]"
    return int32_t(longest);
}

}  // namespace

void programGetiv(GLContext* context, ProgramObject* p, uint32_t pname, int32_t* params) {
    const bool checks = glChecksArguments(context);
    const ProgramLinkInfo* info = p->linkInfo;
    // Stage queries need a linked program with the stage while checking is
    // on; with checking off they read whatever the last link left.
    const auto needs = [&](uint8_t stage) {
        if (!checks || (p->linkStatus && stage)) return true;
        glRecordErrorIn(context, kGLInvalidOperation);
        return false;
    };
    switch (pname) {
    case GL_DELETE_STATUS: *params = p->deletePending; return;
    case GL_LINK_STATUS: *params = p->linkStatus; return;
    case GL_VALIDATE_STATUS: *params = p->validateFlags == 0 ? 1 : 0; return;
    case GL_INFO_LOG_LENGTH:
        *params =
            p->linkedOnce ? int32_t(g_compilerEntryPoints.OGL_Compiler_GetInfoLogLength(p->compilerProgram, 1)) : 0;
        return;
    case GL_ATTACHED_SHADERS: *params = int32_t(p->attachedCount); return;
    case GL_ACTIVE_UNIFORMS: *params = int32_t(info->uniformResourceCount); return;
    case GL_ACTIVE_UNIFORM_MAX_LENGTH: *params = activeUniformMaxLength(info); return;
    case GL_ACTIVE_ATTRIBUTES: *params = activeAttributes(info); return;
    case GL_ACTIVE_ATTRIBUTE_MAX_LENGTH: *params = int32_t(info->attributeMaxNameLength); return;
    case GL_ACTIVE_UNIFORM_BLOCKS: *params = int32_t(info->uniformBlockCount); return;
    case GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH: *params = int32_t(info->blockMaxNameLength); return;
    case GL_ACTIVE_ATOMIC_COUNTER_BUFFERS: *params = int32_t(info->atomicBufferCount); return;
    case GL_TRANSFORM_FEEDBACK_BUFFER_MODE: *params = int32_t(info->xfbLinkedBufferMode); return;
    case GL_TRANSFORM_FEEDBACK_VARYINGS:
        *params = int32_t(info->xfbFromShader && info->xfbShaderVaryingCount ? info->xfbShaderVaryingCount
                                                                             : info->xfbVaryingCount);
        return;
    case GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH: *params = int32_t(info->xfbVaryingMaxNameLength); return;
    case GL_PROGRAM_BINARY_RETRIEVABLE_HINT: *params = p->linkedRetrievableHint; return;
    case GL_PROGRAM_SEPARABLE: *params = p->linkedOnce ? p->separable : 0; return;
    // A program that is not linked has no binary to give.
    case GL_PROGRAM_BINARY_LENGTH:
        *params =
            p->linkStatus && ensureProgramBinaryInfo(context, p) ? int32_t(getProgramBinaryLength(context, p)) : 0;
        return;
    case GL_COMPUTE_WORK_GROUP_SIZE:
        // A failed link has no work-group size to tell either.
        if (needs(p->hasCompute))
            for (int i = 0; i < 3; ++i) params[i] = int32_t(info->computeLocalSize[i]);
        return;
    case GL_GEOMETRY_VERTICES_OUT:
        if (needs(p->hasGeometry)) *params = info->geometryMaxOutputVertices;
        return;
    case GL_GEOMETRY_SHADER_INVOCATIONS:
        if (needs(p->hasGeometry)) *params = info->geometryInvocations;
        return;
    case GL_GEOMETRY_INPUT_TYPE:
        if (needs(p->hasGeometry)) *params = int32_t(compilerPrimToGlEnum(info->geometryPrimitive & 0xF));
        return;
    case GL_GEOMETRY_OUTPUT_TYPE:
        if (needs(p->hasGeometry)) *params = int32_t(compilerPrimToGlEnum(info->geometryPrimitive >> 4));
        return;
    case GL_TESS_CONTROL_OUTPUT_VERTICES:
        if (needs(p->hasTessControl)) *params = info->tessControlOutputVertices;
        return;
    case GL_TESS_GEN_MODE:
        // Tested whatever the gate: a mode of a program without the stage
        // would be a made-up value.
        if (!p->linkStatus || !p->hasTessEval) return glRecordErrorIn(context, kGLInvalidOperation);
        *params = int32_t(tessModeToEnum(info->tessellation & 0x3));
        return;
    case GL_TESS_GEN_SPACING:
        if (needs(p->hasTessEval)) *params = int32_t(tessSpacingToEnum((info->tessellation >> 2) & 0x3));
        return;
    case GL_TESS_GEN_VERTEX_ORDER:
        if (needs(p->hasTessEval)) *params = int32_t(tessVertexOrderToEnum((info->tessellation >> 4) & 0x3));
        return;
    case GL_TESS_GEN_POINT_MODE:
        if (needs(p->hasTessEval)) *params = tessPointModeToEnum((info->tessellation >> 6) & 0x3) == GL_POINT ? 1 : 0;
        return;
    case GL_COMPLETION_STATUS_KHR:
        // A link is done when glLinkProgram returns.
        if (extIsEnabled(context, "GL_KHR_parallel_shader_compile")) {
            *params = 1;
            return;
        }
        if (checks) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    default:
        if (checks) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
}

void implGetProgramInfoLog(GLContext*, ProgramObject* program, int32_t bufSize, int32_t* length, char* infoLog) {
    copyCompilerInfoLog(program->compilerProgram, 1, program->linkedOnce, bufSize, length, infoLog);
}

void implGetAttachedShaders(GLContext* context, ProgramObject* program, int32_t maxCount, int32_t* count,
                            uint32_t* shaders) {
    if (maxCount < 0) return glRecordErrorIn(context, kGLInvalidValue);
    const uint32_t wanted = uint32_t(maxCount) < program->attachedCount ? uint32_t(maxCount) : program->attachedCount;
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < program->shaderCapacity && n < wanted; ++slot)
        if (const ShaderObject* shader = program->attachedShaders[slot]) shaders[n++] = shader->head.name;
    if (count) *count = int32_t(n);
}

uint32_t implGetHandleARB(GLContext* context, uint32_t pname) {
    if (pname != GL_PROGRAM_OBJECT_ARB) return 0;
    const ProgramObject* current = currentProgram(context);
    return current ? current->head.name : 0;
}

void implGetInfoLogARB(GLContext*, uint32_t, int32_t maxLength, int32_t* length, char* infoLog, const void* object,
                       OglCompilerHandle compilerHandle) {
    const uint32_t kind = static_cast<const ShaderProgramHead*>(object)->kind == kObjectKindShader ? 0 : 1;
    copyCompilerInfoLog(compilerHandle, kind, true, maxLength, length, infoLog);
}
