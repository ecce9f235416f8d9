#include "gl/api/compat/program_entries_compat.h"

#include <GL/glcorearb.h>
#include <GL/glext.h>

#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/shader_object.h"

namespace {

bool geometryInput(GLint value) {
    return value == GL_POINTS || value == GL_LINES || value == GL_LINES_ADJACENCY || value == GL_TRIANGLES ||
           value == GL_TRIANGLES_ADJACENCY;
}

bool geometryOutput(GLint value) { return value == GL_POINTS || value == GL_LINE_STRIP || value == GL_TRIANGLE_STRIP; }

void tellCompiler(const ProgramObject* program, uint32_t selector, int32_t value) {
    if (g_compilerEntryPoints.OGL_Compiler_ProgramParameteri && program->compilerProgram)
        g_compilerEntryPoints.OGL_Compiler_ProgramParameteri(program->compilerProgram, selector, value);
}

}  // namespace

void glProgramParameteri_compat_body(GLContext* context, GLuint name, GLenum pname, GLint value) {
    if (insideBeginEnd(context)) return;
    const bool checks = entryChecks(context);
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (!object || object->kind != kObjectKindProgram) {
        if (checks) refuse(context, object ? kGLInvalidOperation : kGLInvalidValue);
        return;
    }
    auto* program = reinterpret_cast<ProgramObject*>(object);
    switch (pname) {
    case GL_PROGRAM_SEPARABLE:
        if (uint32_t(value) > 1) return refuse(context, kGLInvalidValue);
        program->separable = uint8_t(value);
        return;
    case GL_PROGRAM_BINARY_RETRIEVABLE_HINT:
        if (uint32_t(value) > 1) return refuse(context, kGLInvalidValue);
        program->binaryRetrievableHint = uint8_t(value);
        return;
    case GL_GEOMETRY_VERTICES_OUT_ARB:
        if (value < 0 || uint32_t(value) > context->limits.maxGeometryOutputVertices)
            return refuse(context, kGLInvalidValue);
        program->geometryVerticesOut = uint32_t(value);
        return tellCompiler(program, 0, value);
    case GL_GEOMETRY_INPUT_TYPE_ARB:
        if (!geometryInput(value)) return refuse(context, kGLInvalidValue);
        program->geometryInputType = uint32_t(value);
        return tellCompiler(program, 1, int32_t(glPrimToCompilerPrim(uint32_t(value))));
    case GL_GEOMETRY_OUTPUT_TYPE_ARB:
        if (!geometryOutput(value)) return refuse(context, kGLInvalidValue);
        program->geometryOutputType = uint32_t(value);
        return tellCompiler(program, 2, int32_t(glPrimToCompilerPrim(uint32_t(value))));
    default:
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
}
