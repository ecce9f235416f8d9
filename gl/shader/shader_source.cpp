// Shader source: joining the application's strings, handing the text to the
// library (skipping unchanged text where the board deduplicates), and
// reading it back.
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/glsl_version_line.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"

namespace {

// The bytes string i contributes: its length entry when that is 0 or more,
// else the whole string. A null string contributes nothing.
uint64_t pieceLength(const char* const* strings, const int32_t* lengths, int32_t i) {
    if (!strings[i]) return 0;
    if (lengths && lengths[i] >= 0) return uint64_t(lengths[i]);
    return strlen(strings[i]);
}

// One text of the pieces, zero-filled beyond what they hold; `size` counts
// the terminator. Null without memory, or when the pieces together are
// longer than GL_SHADER_SOURCE_LENGTH can report (the sum is kept in 64
// bits so that no count of strings can wrap it, and nothing is read or
// allocated for such a sum).
char* joinSource(int32_t count, const char* const* strings, const int32_t* lengths, uint32_t* size) {
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += pieceLength(strings, lengths, i);
    if (total >= uint64_t(INT32_MAX)) return nullptr;
    char* text = static_cast<char*>(calloc(size_t(total) + 1, 1));
    if (!text) return nullptr;
    char* end = text;
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t n = pieceLength(strings, lengths, i);
        if (!n) continue;
        // A piece stops early at a zero byte inside it.
        const size_t copied = strnlen(strings[i], size_t(n));
        memcpy(end, strings[i], copied);
        end += copied;
    }
    *size = uint32_t(total) + 1;
    return text;
}

}  // namespace

uint32_t shaderSourceChecksum(const char* text, uint32_t length) {
    if (length == 0) return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i) {
        crc ^= uint8_t(text[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void implShaderSource(GLContext* context, uint32_t, int32_t count, const char* const* strings, const int32_t* lengths,
                      ShaderObject* shader) {
    if (count > 0 && !strings) count = 0;
    uint32_t size = 0;
    char* text = joinSource(count, strings, lengths, &size);
    if (!text) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    if (shader->compileStatus && shader->attachCount == 0 && !renewShaderObject(shader)) {
        free(text);
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    shader->extraWord1 = 0;
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    const uint32_t core = compileFlagCoreOnly(context), es = compileFlagEs(context);
    if (!shaderSourceDeduplicated(context)) {
        if (!c.OGL_Compiler_SetShaderSource(shader->compilerShader, text, core, es))
            glRecordErrorIn(context, kGLOutOfMemory);
    } else {
        const uint32_t checksum = shaderSourceChecksum(text, size);
        if (checksum != shader->sourceChecksum) {
            if (c.OGL_Compiler_SetShaderSource(shader->compilerShader, text, core, es)) {
                shader->sourceChecksum = checksum;
                shader->sourceChanged = 1;
            } else {
                glRecordErrorIn(context, kGLInvalidOperation);
            }
        }
    }
    if (strstr(text, "gl_PatchVerticesIn")) shader->readsPatchVerticesIn = 1;
    shader->sourceVersion = glslDeclaredVersion(text);
    free(text);
}

void implGetShaderSource(GLContext*, uint32_t, int32_t bufSize, int32_t* length, char* source, ShaderObject* shader) {
    // No room even for the terminator: nothing is written (a size of 0 or
    // below arrives unchecked).
    if (bufSize <= 0 || !source) {
        if (length) *length = 0;
        return;
    }
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    const uint32_t total = c.OGL_Compiler_GetShaderSourceLength(shader->compilerShader);
    const uint32_t n = uint32_t(bufSize - 1) < total ? uint32_t(bufSize - 1) : total;
    const char* text = n ? c.OGL_Compiler_GetShaderSource(shader->compilerShader) : nullptr;
    const size_t copied = text ? strnlen(text, n) : 0;
    if (copied) memcpy(source, text, copied);
    memset(source + copied, 0, n - copied + 1);
    if (length) *length = int32_t(n);
}
