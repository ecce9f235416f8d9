// The language version read from the #version line of shader sources.
#include <gtest/gtest.h>

#include "gl/shader/glsl_version_line.h"

namespace {

TEST(GlslVersionLine, TheFirstDirectiveAfterCommentsNamesTheVersionElseTheDefault) {
    const struct {
        const char* text;
        uint16_t version;
    } cases[] = {
        {"#version 130\nvoid main() {}\n", 130},
        {"  \t# version\t150 compatibility\n", 150},
        {"// a comment\n/* and\n another */\n#version 330 core\n", 330},
        {"\\\n#version 120\n", 120},
        {"void main() {}\n#version 130\n", kGlslDefaultVersion},
        {"#define X\n#version 130\n", kGlslDefaultVersion},
        {"/* never closed #version 130", kGlslDefaultVersion},
        {"#version\n", kGlslDefaultVersion},
        {"#versions 130\n", kGlslDefaultVersion},
        {"#version 99999\n", kGlslDefaultVersion},
        {"", kGlslDefaultVersion},
    };
    for (const auto& c : cases) EXPECT_EQ(glslDeclaredVersion(c.text), c.version) << c.text;
}

}  // namespace
