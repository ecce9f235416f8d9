#include "gl/shader/attribute_locations.h"

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_error.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"

namespace {

constexpr uint64_t kOptionAttribPrefixMatch = 1ull << 35;
constexpr uint64_t kOptionIgnoreWebglNames = 1ull << 41;
// Longer queries never match by prefix.
constexpr size_t kPrefixQueryLimit = 512;

// Built-in inputs (vertex and instance ids and the like) have no location.
bool takesNoLocation(uint32_t kind) { return kind == 12 || kind == 13 || kind == 16 || kind == 17 || kind == 18; }

bool beginsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace

int32_t implGetAttribLocation(GLContext* context, ProgramObject* program, const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!program->hasVertex || !info || !info->attributes || !name) return -1;
    const bool prefix = (ctxGetDriverFlags(context) & kOptionAttribPrefixMatch) && strlen(name) <= kPrefixQueryLimit;
    for (uint32_t i = 0; i < info->attributeCount; ++i) {
        const LinkedAttribute& a = info->attributes[i];
        if (!a.name) continue;
        if (strcmp(a.name, name) == 0) return takesNoLocation(a.kind) ? -1 : a.location;
        if (prefix && beginsWith(a.name, name)) return a.location;
    }
    return -1;
}

void implBindAttribLocation(GLContext* context, ProgramObject* program, uint32_t index, const char* name) {
    if ((ctxGetDriverFlags(context) & kOptionIgnoreWebglNames) &&
        (beginsWith(name, "webgl_") || beginsWith(name, "_webgl_")))
        return;
    if (!g_compilerEntryPoints.OGL_Compiler_BindAttribLocation(program->compilerProgram, index, name) &&
        glChecksArguments(context))
        glRecordErrorIn(context, kGLInvalidValue);
}
