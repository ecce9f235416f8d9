// The interfaces between the programs of one pipeline, through libgbm and
// EGL with the GLSL front end, the shader back end and the simulated GPU
// drawing: outputs and inputs that declare locations meet by location
// whatever their names, the two sides need not agree on interpolation, and
// an evaluation program of its own reads the patch a control program of
// another writes.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 16, kHeight = 16;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glCreateShaderProgramv);
    GL_PROC1(glGenProgramPipelines);
    GL_PROC1(glBindProgramPipeline);
    GL_PROC1(glUseProgramStages);
    GL_PROC1(glValidateProgramPipeline);
    GL_PROC1(glGetProgramPipelineiv);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glPatchParameteri);
};

const char* const kPosition = "layout(location = 0) in vec2 position;\n";

class SeparateInterfacesEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    GLuint separate(GLenum type, const std::string& text) const {
        const char* source = text.c_str();
        const GLuint p = g->glCreateShaderProgramv(type, 1, &source);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[1024] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log << "\n" << text;
        return ok ? p : 0;
    }
    // A pipeline of the programs given, stage by stage, validated.
    GLuint pipeline(const std::vector<std::pair<GLbitfield, GLuint>>& stages) const {
        GLuint p = 0;
        g->glGenProgramPipelines(1, &p);
        for (const auto& [bits, program] : stages) g->glUseProgramStages(p, bits, program);
        g->glValidateProgramPipeline(p);
        GLint valid = 0;
        g->glGetProgramPipelineiv(p, GL_VALIDATE_STATUS, &valid);
        EXPECT_EQ(valid, 1);
        g->glBindProgramPipeline(p);
        return p;
    }
    // The centre pixel of a triangle over the whole window (three patch
    // vertices where `patches`).
    std::vector<int> draw(bool patches = false) {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        if (patches) g->glPatchParameteri(GL_PATCH_VERTICES, 3);
        g->glDrawArrays(patches ? GL_PATCHES : GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        uint8_t rgba[4] = {};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
};

// The vertex program writes a and b at locations 2 and 3; the fragment
// programs read them under swapped names, under other names, or under the
// same names at the same locations. Each pair meets by location.
TEST_F(SeparateInterfacesEgl, LocatedVaryingsMeetByLocation) {
    const GLuint vertex = separate(GL_VERTEX_SHADER, std::string("#version 430 core\n") + kPosition +
                                                         "layout(location = 2) out vec4 a;\n"
                                                         "layout(location = 3) out vec4 b;\n"
                                                         "void main() {\n"
                                                         "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                                         "    a = vec4(1.0, 0.0, 0.0, 1.0);\n"
                                                         "    b = vec4(0.0, 1.0, 0.0, 1.0);\n"
                                                         "}\n");
    ASSERT_NE(vertex, 0u);
    struct Case {
        const char* what;
        const char* inputs;  // two inputs, first and second, at locations 2 and 3
    };
    const Case kCases[] = {
        {"the same names",
         "layout(location = 2) in vec4 a;\nlayout(location = 3) in vec4 b;\n"
         "#define FIRST a\n#define SECOND b\n"},
        {"swapped names",
         "layout(location = 3) in vec4 a;\nlayout(location = 2) in vec4 b;\n"
         "#define FIRST b\n#define SECOND a\n"},
        {"other names",
         "layout(location = 2) in vec4 x;\nlayout(location = 3) in vec4 y;\n"
         "#define FIRST x\n#define SECOND y\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Red from location 2 in the red channel, green from location 3
        // in the blue channel.
        const GLuint fragment =
            separate(GL_FRAGMENT_SHADER, std::string("#version 430 core\n") + c.inputs +
                                             "out vec4 colour;\n"
                                             "void main() { colour = vec4(FIRST.r, 0.0, SECOND.g, 1.0); }\n");
        ASSERT_NE(fragment, 0u);
        pipeline({{GL_VERTEX_SHADER_BIT, vertex}, {GL_FRAGMENT_SHADER_BIT, fragment}});
        EXPECT_EQ(draw(), (std::vector<int>{255, 0, 255, 255}));
    }
}

// A flat output read by a smooth input of another program (and the other
// way round) draws, with the value the vertices agree on.
TEST_F(SeparateInterfacesEgl, InterpolationNeedNotAgreeAcrossPrograms) {
    for (const auto& [out, in] :
         std::vector<std::pair<std::string, std::string>>{{"flat out", "smooth in"}, {"smooth out", "flat in"}}) {
        SCOPED_TRACE(out + " / " + in);
        const GLuint vertex = separate(GL_VERTEX_SHADER, std::string("#version 430 core\n") + kPosition + out +
                                                             " vec4 v;\n"
                                                             "void main() { gl_Position = vec4(position, 0.0, 1.0);"
                                                             " v = vec4(0.0, 1.0, 0.0, 1.0); }\n");
        const GLuint fragment = separate(GL_FRAGMENT_SHADER, "#version 430 core\n" + in +
                                                                 " vec4 v;\nout vec4 colour;\n"
                                                                 "void main() { colour = v; }\n");
        ASSERT_TRUE(vertex && fragment);
        pipeline({{GL_VERTEX_SHADER_BIT, vertex}, {GL_FRAGMENT_SHADER_BIT, fragment}});
        EXPECT_EQ(draw(), (std::vector<int>{0, 255, 0, 255}));
    }
}

// Five programs: the evaluation program reads the control program's patch
// output and its per-vertex output by location under names of its own, the
// geometry and fragment programs pass the colour on by location.
TEST_F(SeparateInterfacesEgl, FiveProgramsMeetByLocationPatchesToo) {
    const GLuint vertex = separate(GL_VERTEX_SHADER, std::string("#version 430 core\n") + kPosition +
                                                         "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n");
    const GLuint control = separate(GL_TESS_CONTROL_SHADER,
                                    "#version 430 core\n"
                                    "layout(vertices = 3) out;\n"
                                    "layout(location = 1) patch out vec4 shade;\n"
                                    "layout(location = 4) out vec4 part[];\n"
                                    "void main() {\n"
                                    "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                                    "    part[gl_InvocationID] = vec4(0.0, 0.0, 1.0, 0.0);\n"
                                    "    shade = vec4(1.0, 0.0, 0.0, 1.0);\n"
                                    "    gl_TessLevelOuter[0] = gl_TessLevelOuter[1] = gl_TessLevelOuter[2] = 1.0;\n"
                                    "    gl_TessLevelInner[0] = 1.0;\n"
                                    "}\n");
    const GLuint evaluation = separate(GL_TESS_EVALUATION_SHADER,
                                       "#version 430 core\n"
                                       "layout(triangles) in;\n"
                                       "layout(location = 1) patch in vec4 tint;\n"
                                       "layout(location = 4) in vec4 extra[];\n"
                                       "layout(location = 0) out vec4 c;\n"
                                       "void main() {\n"
                                       "    gl_Position = gl_TessCoord.x * gl_in[0].gl_Position +\n"
                                       "                  gl_TessCoord.y * gl_in[1].gl_Position +\n"
                                       "                  gl_TessCoord.z * gl_in[2].gl_Position;\n"
                                       "    c = tint + extra[0];\n"
                                       "}\n");
    const GLuint geometry = separate(GL_GEOMETRY_SHADER,
                                     "#version 430 core\n"
                                     "layout(triangles) in;\n"
                                     "layout(triangle_strip, max_vertices = 3) out;\n"
                                     "layout(location = 0) in vec4 g[];\n"
                                     "layout(location = 5) out vec4 f;\n"
                                     "void main() {\n"
                                     "    for (int k = 0; k < 3; ++k) {\n"
                                     "        gl_Position = gl_in[k].gl_Position;\n"
                                     "        f = g[k];\n"
                                     "        EmitVertex();\n"
                                     "    }\n"
                                     "}\n");
    const GLuint fragment = separate(GL_FRAGMENT_SHADER,
                                     "#version 430 core\n"
                                     "layout(location = 5) in vec4 shade;\n"
                                     "out vec4 colour;\n"
                                     "void main() { colour = shade; }\n");
    ASSERT_TRUE(vertex && control && evaluation && geometry && fragment);
    pipeline({{GL_VERTEX_SHADER_BIT, vertex},
              {GL_TESS_CONTROL_SHADER_BIT, control},
              {GL_TESS_EVALUATION_SHADER_BIT, evaluation},
              {GL_GEOMETRY_SHADER_BIT, geometry},
              {GL_FRAGMENT_SHADER_BIT, fragment}});
    EXPECT_EQ(draw(true), (std::vector<int>{255, 0, 255, 255}));
}

}  // namespace
