// Bad GLSL: the front end refuses it with glslang's message and its line,
// and a link fails with a message that names what is wrong.
#include <string>

#include <gtest/gtest.h>

#include "glsl_frontend_fixture.h"

namespace {

using namespace glsltest;

constexpr char kPassVertex[] = "void main() { gl_Position = vec4(0.0); }\n";
constexpr char kWhiteFragment[] = "void main() { gl_FragColor = vec4(1.0); }\n";

struct Bad {
    const char* what;
    const char* vertex;
    const char* fragment;
    bool es;
    bool compiles;         // both shaders compile; the link refuses
    const char* expected;  // text the failing log holds
};

TEST(GlslFrontEndErrors, BadGlslIsRefusedWithTheMessage) {
    const Bad rows[] = {
        {"syntax error", kPassVertex, "void main() {\n    gl_FragColor = vec4(1.0)\n}\n", false, false,
         "ERROR: 0:3: '' :  syntax error, unexpected RIGHT_BRACE"},
        {"undeclared name", kPassVertex, "void main() {\n    gl_FragColor = colour;\n}\n", false, false,
         "ERROR: 0:2: 'colour' : undeclared identifier"},
        {"type mismatch", "void main() {\n    float x = vec3(1.0);\n    gl_Position = vec4(x);\n}\n", kWhiteFragment,
         false, false, "ERROR: 0:2: '=' :  cannot convert from"},
        {"above the declared version",
         "#version 110\nvoid main() {\n    uint u = 1u;\n    gl_Position = vec4(0.0);\n}\n", kWhiteFragment, false,
         false, "ERROR: 0:3:"},
        {"ES without a float precision", "void main() { gl_Position = vec4(0.0); }\n",
         "void main() {\n    float x = 0.5;\n    gl_FragColor = vec4(x);\n}\n", true, false,
         "ERROR: 0:2: 'float' : type requires declaration of default precision qualifier"},
        {"varying of another type", "varying vec3 v;\nvoid main() { v = vec3(1.0); gl_Position = vec4(0.0); }\n",
         "varying vec4 v;\nvoid main() { gl_FragColor = v; }\n", false, true,
         "ERROR: Linking vertex and fragment stages: Types must match:"},
        {"varying the vertex shader lacks", kPassVertex, "varying vec4 v;\nvoid main() { gl_FragColor = v; }\n", false,
         true, "ERROR: Linking: fragment shader input \"v\" is not written by the vertex shader"},
        {"no main", "void helper() { gl_Position = vec4(0.0); }\n", kWhiteFragment, false, true, "Missing entry point"},
        {"uniform of two types", "uniform vec4 u;\nvoid main() { gl_Position = u; }\n",
         "uniform vec3 u;\nvoid main() { gl_FragColor = vec4(u, 1.0); }\n", false, true, "Types must match:"},
    };
    for (const Bad& b : rows) {
        SCOPED_TRACE(b.what);
        Program p(b.vertex, b.fragment, false, b.es);
        EXPECT_EQ(p.linkStatus, 0u);
        EXPECT_TRUE(p.vertex.empty() && p.fragment.empty());
        if (b.compiles) {
            EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
            EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
            EXPECT_NE(p.linkLog.find(b.expected), std::string::npos) << p.linkLog;
        } else {
            EXPECT_EQ(p.vsStatus && p.fsStatus, 0u);
            EXPECT_NE((p.vsLog + p.fsLog).find(b.expected), std::string::npos) << p.vsLog << p.fsLog;
            // A program with a shader that did not compile does not link.
            EXPECT_NE(p.linkLog.find("ERROR: Linking:"), std::string::npos);
        }
    }
}

TEST(GlslFrontEndErrors, WhatTheWriterDoesNotTranslateFailsTheLink) {
    const Bad rows[] = {
        {"a uniform block", "#version 330\nuniform Block { vec4 u; };\nvoid main() { gl_Position = u; }\n",
         "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", false, true,
         "uniform blocks are not translated"},
        {"a switch statement",
         "#version 330\nuniform int k;\nvoid main() {\n switch (k) { case 0: gl_Position = vec4(0.0); break; "
         "default: gl_Position = vec4(1.0); }\n}\n",
         "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", false, true,
         "does not translate: switch statements"},
        {"clip distances", "#version 330\nvoid main() { gl_Position = vec4(0.0); gl_ClipDistance[0] = 1.0; }\n",
         "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", false, true,
         "does not translate: the built-in gl_ClipDistance"},
    };
    for (const Bad& b : rows) {
        SCOPED_TRACE(b.what);
        Program p(b.vertex, b.fragment, false, b.es);
        EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
        EXPECT_EQ(p.linkStatus, 0u);
        EXPECT_NE(p.linkLog.find(b.expected), std::string::npos) << p.linkLog;
    }
}

// A geometry shader compiles (its errors are glslang's) and fails the link.
TEST(GlslFrontEndErrors, GeometryShadersCompileAndFailTheLink) {
    const GlslLibrary& g = library();
    const OglCompilerHandle gs = g.OGL_Compiler_CreateShader(1);
    g.OGL_Compiler_SetShaderSource(gs,
                                   "#version 330\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
                                   "void main() { gl_Position = vec4(0.0); EmitVertex(); }\n",
                                   0, 0);
    EXPECT_EQ(g.OGL_Compiler_CompileShader(gs, 0, 0), 1u) << infoLog(gs, 0);
    const OglCompilerHandle program = g.OGL_Compiler_CreateProgram();
    EXPECT_TRUE(g.OGL_Compiler_ProgramAttachShader(program, gs));
    EXPECT_EQ(g.OGL_Compiler_LinkProgram(program, 0, 0, nullptr), 0u);
    EXPECT_NE(infoLog(program, 1).find("geometry shaders are not translated"), std::string::npos)
        << infoLog(program, 1);
    EXPECT_EQ(g.OGL_Compiler_GetBinGeometryExecutable(program), nullptr);
    g.OGL_Compiler_DeleteProgram(program);
    g.OGL_Compiler_DeleteShader(gs);
}

}  // namespace
