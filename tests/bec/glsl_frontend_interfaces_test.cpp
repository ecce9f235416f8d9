// How the stages of a program meet: blocks paired by their locations, the
// inputs of a pipeline's stage that meet no output by name, and geometry
// shaders of one stage sharing the input primitive one of them declares.
#include <string>

#include <gtest/gtest.h>

#include "glsl_frontend_fixture.h"

namespace {

using namespace glsltest;

// Blocks at locations meet the producer's block at the same location,
// whatever their names (here the two names swapped).
TEST(GlslFrontEndInterfaces, BlocksAtLocationsMeetByLocation) {
    const std::string vertex =
        "#version 150\n#extension GL_ARB_separate_shader_objects : require\nin vec4 p;\n"
        "layout(location = 0) out block { vec4 a; } one;\nlayout(location = 2) out block2 { vec4 a; } two;\n"
        "void main() { one.a = p; two.a = p.yxzw; gl_Position = p; }\n";
    const std::string fragment =
        "#version 150\n#extension GL_ARB_separate_shader_objects : require\n"
        "layout(location = 2) in block { vec4 a; } one;\nlayout(location = 0) in block2 { vec4 a; } two;\n"
        "out vec4 c;\nvoid main() { c = one.a + two.a; }\n";
    StagedProgram p({{kVertex, vertex}, {kFragment, fragment}});
    EXPECT_TRUE(p.compiled) << p.compileLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    // GLSL 4.20 takes the locations without the directive.
    auto at420 = [](std::string text) {
        text.replace(0, text.find("\n", text.find("require")) + 1, "#version 420\n");
        return text;
    };
    StagedProgram core({{kVertex, at420(vertex)}, {kFragment, at420(fragment)}});
    EXPECT_TRUE(core.compiled) << core.compileLog;
    EXPECT_EQ(core.linkStatus, 1u) << core.linkLog;
}

// Plain inputs at the locations of an output block's members meet those
// members, between the programs of a pipeline.
TEST(GlslFrontEndInterfaces, InputsMeetBlockMembersAtTheirLocations) {
    const std::string vertex =
        "#version 440\nin vec4 p;\nlayout(location = 0) out block {\n  layout(location = 2) vec4 c;\n  vec4 d;\n"
        "  layout(location = 0) vec4 a;\n  vec4 b;\n} name;\n"
        "void main() { name.a = p; name.b = p.yxzw; name.c = p.zwxy; name.d = p.wzyx; gl_Position = p; }\n";
    const std::string fragment =
        "#version 440\nlayout(location = 0) in vec4 a;\nlayout(location = 1) in vec4 b;\n"
        "layout(location = 2) in vec4 c;\nlayout(location = 3) in vec4 d;\nout vec4 color;\n"
        "void main() { color = a + b + c + d; }\n";
    StagedProgram p({{kVertex, vertex}, {kFragment, fragment}}, nullptr, true, true);
    EXPECT_TRUE(p.compiled) << p.compileLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
}

// Between the programs of a pipeline an input no output meets by name or
// location takes the next output that meets none, while their types agree;
// within one program it fails the link.
TEST(GlslFrontEndInterfaces, APipelinesUnmatchedInputsTakeTheFreeOutputsInOrder) {
    const std::string vertex =
        "#version 150\nin vec4 p;\nout vec4 col0;\nout vec4 col1;\nout float col2;\n"
        "void main() { col0 = p; col1 = p.wzyx; col2 = p.x; gl_Position = p; }\n";
    auto geometry = [](const char* inputs, const char* read) {
        return std::string("#version 150\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n") +
               inputs + "out vec4 color;\nvoid main() {\n  for (int i = 0; i < 3; i++) {\n" +
               "    gl_Position = gl_in[i].gl_Position;\n    color = " + read + ";\n    EmitVertex();\n  }\n}\n";
    };
    const std::string paired = geometry("in vec4 color0[];\nin vec4 color1[];\n", "color0[i] + color1[i]");
    StagedProgram pipeline({{kVertex, vertex}, {kGeometry, paired}}, nullptr, true, true);
    EXPECT_TRUE(pipeline.compiled) << pipeline.compileLog;
    EXPECT_EQ(pipeline.linkStatus, 1u) << pipeline.linkLog;
    StagedProgram program({{kVertex, vertex}, {kGeometry, paired}});
    EXPECT_EQ(program.linkStatus, 0u);
    // A third input of another type than the third output ends the
    // pairing there.
    StagedProgram mismatched({{kVertex, vertex},
                              {kGeometry, geometry("in vec4 color0[];\nin vec4 color1[];\nin vec2 color2[];\n",
                                                   "color0[i] + color1[i] + color2[i].xyxy")}},
                             nullptr, true, true);
    EXPECT_EQ(mismatched.linkStatus, 0u);
    EXPECT_NE(mismatched.linkLog.find("color2"), std::string::npos) << mismatched.linkLog;
}

// An unsized input array of a geometry shader takes the size of the input
// primitive another geometry shader of the stage declares (not 2, from its
// highest index read).
TEST(GlslFrontEndInterfaces, GeometryShadersOfAStageShareTheInputPrimitive) {
    StagedProgram p({{kVertex, "#version 150\nin int v;\nflat out int toGs;\nvoid main() { toGs = v; }\n"},
                     {kGeometry,
                      "#version 150\nlayout(triangles) in;\nlayout(points, max_vertices = 1) out;\nvoid emit();\n"
                      "void main() { gl_Position = vec4(0.0); emit(); }\n"},
                     {kGeometry,
                      "#version 150\nflat in int toGs[];\nflat out int k;\n"
                      "void emit() { k = toGs[1]; EmitVertex(); }\n"},
                     {kFragment, "#version 150\nflat in int k;\nout vec4 c;\nvoid main() { c = vec4(k); }\n"}});
    EXPECT_TRUE(p.compiled) << p.compileLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
}

}  // namespace
