// Compiling a shader, and the reuse of an identical compiled shader where
// the board deduplicates source.
#include "gl/context/gl_context.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"

bool shaderCompileMatches(const ShaderObject* shader, const ShaderObject* candidate) {
    // The context's compile flags are not part of the rule: one board runs
    // one kind of context at a time.
    return shader && candidate && shader->kind == kObjectKindShader && candidate->kind == kObjectKindShader &&
           shader->type == candidate->type && shader->head.name != candidate->head.name &&
           shader->sourceChecksum == candidate->sourceChecksum && candidate->compileStatus && !candidate->sourceChanged;
}

ShaderObject* findCompiledTwinShader(GLContext*, const ShaderObject* shader, NameTable* table) {
    if (!table) return nullptr;
    const auto candidate = [&](void* object) -> ShaderObject* {
        auto* head = static_cast<ShaderProgramHead*>(object);
        if (!head || head->kind != kObjectKindShader) return nullptr;
        auto* other = reinterpret_cast<ShaderObject*>(head);
        return shaderCompileMatches(shader, other) ? other : nullptr;
    };
    pthread_mutex_lock(&table->lock);
    ShaderObject* found = nullptr;
    if (table->direct) {
        for (uint32_t name = 0; name < table->directLength && !found; ++name) found = candidate(table->direct[name]);
    } else if (table->buckets) {
        for (int32_t b = 0; b < table->bucketCount && !found; ++b)
            for (NameHashNode* node = table->buckets[b]; node && !found; node = node->next)
                found = candidate(node->object);
    }
    pthread_mutex_unlock(&table->lock);
    return found;
}

void implCompileShader(GLContext* context, uint32_t, ShaderObject* shader) {
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    shader->compileRequested = 1;
    // The text compiled now is the one a later link takes.
    shader->compiledVersion = shader->sourceVersion;
    const uint32_t core = compileFlagCoreOnly(context), es = compileFlagEs(context);
    if (!shaderSourceDeduplicated(context)) {
        shader->compileStatus = c.OGL_Compiler_CompileShader(shader->compilerShader, core, es) ? 1 : 0;
        return;
    }
    if (shader->compileStatus && !shader->sourceChanged) return;
    if (ShaderObject* twin = findCompiledTwinShader(context, shader, context->names.shaderPrograms))
        shader->compileStatus = c.OGL_Compiler_CopyShaderObject(twin->compilerShader, shader->compilerShader) ? 1 : 0;
    else
        shader->compileStatus = c.OGL_Compiler_CompileShader(shader->compilerShader, core, es) ? 1 : 0;
    if (shader->compileStatus) shader->sourceChanged = 0;
}
