// The #version line of shader sources, as an application writes them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gl/shader/glsl_version_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (glslDeclaredVersion(text.c_str()) >= 10000) __builtin_trap();
    return 0;
}
