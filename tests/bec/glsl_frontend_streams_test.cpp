// GLSL through the simulated platform's front end: real sources compiled
// and linked by the library, each stage's tokens walked and read by the
// back end.
#include <gtest/gtest.h>

#include "glsl_frontend_fixture.h"
#include "parse_fixture.h"
#include "token_streams.h"

namespace {

using namespace glsltest;

TEST(GlslFrontEnd, Smoke) {
    Program p(R"(
uniform mat4 mvp;
attribute vec4 pos;
attribute vec4 colour;
varying vec4 c;
void main() { gl_Position = mvp * pos; c = colour; }
)",
              R"(
varying vec4 c;
void main() { gl_FragColor = c * 0.5; }
)");
    EXPECT_EQ(p.linkStatus, 1u) << p.vsLog << p.fsLog << p.linkLog;
    for (auto* s : {&p.vertex, &p.fragment}) {
        for (uint32_t w : *s) printf("%08x ", w);
        printf("\n");
        EXPECT_FALSE(tokens::walk(*s).empty());
        bectest::Parsed parsed(*s);
        EXPECT_EQ(parsed.status, SCM_OK);
    }
}

}  // namespace
