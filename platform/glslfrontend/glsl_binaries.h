// The stand-in's own binary formats. A shader binary carries the source of
// the shader's last successful compile with its stage and language flags, so
// that SetShaderBinary compiles it again (pipelines rebuild their merged
// programs from stage binaries); a program binary carries the sources of the
// last successful link and the locations bound for it. Both are
// little-endian words followed by the text, and every read is bounded by
// the size given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/glslfrontend/glsl_program.h"

namespace glslfe {

constexpr uint32_t kShaderBinaryMagic = 0x42534756;   // "VGSB"
constexpr uint32_t kProgramBinaryMagic = 0x42504756;  // "VGPB"
constexpr uint32_t kBinaryVersion = 1;

struct ShaderBinary {
    uint32_t stage = 0;
    LanguageFlags flags;
    std::string source;
};

struct ProgramBinary {
    LanguageFlags flags;
    std::vector<ShaderSource> sources;
    LinkBindings bindings;
};

size_t shaderBinaryLength(const std::string& source);
// Writes at most `size` bytes; a shorter buffer gets a cut binary that
// reading refuses.
void writeShaderBinary(const ShaderBinary& b, void* buffer, size_t size);
bool readShaderBinary(const void* data, size_t size, ShaderBinary* out);

size_t programBinaryLength(const std::vector<ShaderSource>& sources, const LinkBindings& bindings);
void writeProgramBinary(const std::vector<ShaderSource>& sources, LanguageFlags flags, const LinkBindings& bindings,
                        void* buffer, size_t size);
bool readProgramBinary(const void* data, size_t size, ProgramBinary* out);

}  // namespace glslfe
