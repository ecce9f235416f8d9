// Raster positions the vertex pipeline of the chip computes, through libgbm
// and EGL on the simulated machine. GL computes one with the vertex shader
// alone, so a geometry shader that emits nothing and an evaluation shader
// that would move the vertex out of the view change none of its values,
// whether the stages are linked into one program or bound from separable
// programs in a pipeline, and the point reaches the simulated GPU as a
// draw it can run. An assembly vertex program's colours, texture
// coordinates and fog coordinate (the raster distance, fog on or off)
// reach the raster position as it wrote them.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/fbo_target.h"

namespace {

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glRasterPos4f);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glDeleteRenderbuffers);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glCreateShader);
    GL_PROC1(glShaderSource);
    GL_PROC1(glCompileShader);
    GL_PROC1(glGetShaderiv);
    GL_PROC1(glDeleteShader);
    GL_PROC1(glCreateProgram);
    GL_PROC1(glAttachShader);
    GL_PROC1(glLinkProgram);
    GL_PROC1(glGetProgramiv);
    GL_PROC1(glUseProgram);
    GL_PROC1(glDeleteProgram);
    GL_PROC1(glCreateShaderProgramv);
    GL_PROC1(glGenProgramPipelines);
    GL_PROC1(glBindProgramPipeline);
    GL_PROC1(glUseProgramStages);
    GL_PROC1(glDeleteProgramPipelines);
    GL_PROC1(glGenProgramsARB);
    GL_PROC1(glBindProgramARB);
    GL_PROC1(glProgramStringARB);
    GL_PROC1(glDeleteProgramsARB);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glActiveTexture);
};

// The vertex shader's values: a position in the view and a colour and
// first texture coordinate of their own in each case, so that a raster
// position left from an earlier case shows.
std::string vertexShader(float x, float y, float red) {
    return "#version 400 compatibility\n"
           "void main() {\n"
           "    gl_Position = vec4(" +
           std::to_string(x) + ", " + std::to_string(y) +
           ", 0.5, 1.0);\n"
           "    gl_FrontColor = vec4(" +
           std::to_string(red) +
           ", 0.25, 0.5, 1.0);\n"
           "    gl_TexCoord[0] = vec4(" +
           std::to_string(y) +
           ", 0.75, 0.125, 1.0);\n"
           "}\n";
}

// A geometry stage that takes triangles and emits nothing.
const char* const kGeometry =
    "#version 400 compatibility\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "void main() {}\n";
// An evaluation stage whose vertices lie outside the view.
const char* const kEvaluation =
    "#version 400 compatibility\n"
    "layout(quads) in;\n"
    "void main() { gl_Position = vec4(-2.0, -2.0, -2.0, 1.0); }\n";
const char* const kControl =
    "#version 400 compatibility\n"
    "layout(vertices = 1) out;\n"
    "void main() {\n"
    "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
    "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
    "}\n";

struct Stage {
    GLenum type;
    GLbitfield bit;
    const char* text;  // nullptr: the case's vertex shader
};

class RasterPosStages : public dritest::EglSessionTest {
protected:
    GLuint shader(const Gl& gl, GLenum type, const char* text) {
        const GLuint s = gl.glCreateShader(type);
        gl.glShaderSource(s, 1, &text, nullptr);
        gl.glCompileShader(s);
        GLint ok = 0;
        gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        EXPECT_EQ(ok, 1) << text;
        return s;
    }
};

TEST_F(RasterPosStages, OnlyTheVertexShaderComputesTheRasterPosition) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    constexpr int kSize = 64;
    dritest::FboTarget<Gl> target(gl, kSize, kSize);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, kSize, kSize);
    struct Case {
        const char* what;
        bool separable;
        std::vector<Stage> later;
    };
    const Case cases[] = {
        {"vertex shader alone", false, {}},
        {"linked geometry shader", false, {{GL_GEOMETRY_SHADER, GL_GEOMETRY_SHADER_BIT, kGeometry}}},
        {"linked tessellation shaders",
         false,
         {{GL_TESS_CONTROL_SHADER, GL_TESS_CONTROL_SHADER_BIT, kControl},
          {GL_TESS_EVALUATION_SHADER, GL_TESS_EVALUATION_SHADER_BIT, kEvaluation}}},
        {"linked evaluation shader alone",
         false,
         {{GL_TESS_EVALUATION_SHADER, GL_TESS_EVALUATION_SHADER_BIT, kEvaluation}}},
        {"separable vertex shader alone", true, {}},
        {"separable geometry shader", true, {{GL_GEOMETRY_SHADER, GL_GEOMETRY_SHADER_BIT, kGeometry}}},
        {"separable evaluation shader",
         true,
         {{GL_TESS_EVALUATION_SHADER, GL_TESS_EVALUATION_SHADER_BIT, kEvaluation}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Window (16 + 8k, 24 + 4k) for the case's clip position.
        const float x = (16.0f + 8.0f * float(index)) / 32.0f - 1.0f, y = (24.0f + 4.0f * float(index)) / 32.0f - 1.0f;
        const float red = 0.125f * float(++index);
        const std::string vertex = vertexShader(x, y, red);
        std::vector<GLuint> programs;
        GLuint pipeline = 0;
        if (c.separable) {
            gl.glGenProgramPipelines(1, &pipeline);
            gl.glBindProgramPipeline(pipeline);
            const char* text = vertex.c_str();
            programs.push_back(gl.glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &text));
            gl.glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, programs.back());
            for (const Stage& s : c.later) {
                programs.push_back(gl.glCreateShaderProgramv(s.type, 1, &s.text));
                gl.glUseProgramStages(pipeline, s.bit, programs.back());
            }
            for (GLuint p : programs) {
                GLint linked = 0;
                gl.glGetProgramiv(p, GL_LINK_STATUS, &linked);
                ASSERT_EQ(linked, 1);
            }
        } else {
            const GLuint p = gl.glCreateProgram();
            programs.push_back(p);
            std::vector<GLuint> shaders = {shader(gl, GL_VERTEX_SHADER, vertex.c_str())};
            for (const Stage& s : c.later) shaders.push_back(shader(gl, s.type, s.text));
            for (GLuint s : shaders) gl.glAttachShader(p, s);
            gl.glLinkProgram(p);
            for (GLuint s : shaders) gl.glDeleteShader(s);
            GLint linked = 0;
            gl.glGetProgramiv(p, GL_LINK_STATUS, &linked);
            ASSERT_EQ(linked, 1);
            gl.glUseProgram(p);
        }
        const uint32_t stops = simGpuExecutionMessageCount();
        gl.glRasterPos4f(0.5f, 0.5f, 0.5f, 1.0f);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(simGpuExecutionMessageCount(), stops) << "the simulated GPU stopped";
        GLfloat valid = 0, position[4] = {}, colour[4] = {}, coords[4] = {};
        gl.glGetFloatv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        gl.glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        gl.glGetFloatv(GL_CURRENT_RASTER_COLOR, colour);
        gl.glGetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, coords);
        EXPECT_EQ(valid, 1.0f);
        EXPECT_NEAR(position[0], 32.0f * (x + 1.0f), 1e-3);
        EXPECT_NEAR(position[1], 32.0f * (y + 1.0f), 1e-3);
        EXPECT_NEAR(position[2], 0.75f, 1e-5);  // depth of clip z 0.5
        EXPECT_NEAR(colour[0], red, 1e-5);
        EXPECT_NEAR(colour[1], 0.25f, 1e-5);
        EXPECT_NEAR(coords[0], y, 1e-5);
        EXPECT_NEAR(coords[1], 0.75f, 1e-5);
        gl.glUseProgram(0);
        gl.glBindProgramPipeline(0);
        if (pipeline) gl.glDeleteProgramPipelines(1, &pipeline);
        for (GLuint p : programs) gl.glDeleteProgram(p);
    }
}

// The program writes the outputs in an order of its own and leaves the
// back colours and most units out: each value must land where GL reads it.
// The fog coordinate is the raster distance with fog off too.
TEST_F(RasterPosStages, AnAssemblyProgramsColoursAndCoordinatesReachTheRasterPosition) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    constexpr int kSize = 64;
    dritest::FboTarget<Gl> target(gl, kSize, kSize);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, kSize, kSize);
    const std::string text =
        "!!ARBvp1.0\n"
        "MOV result.texcoord[3], {0.5, 0.25, 0.125, 1.0};\n"
        "MOV result.color.secondary, {0.75, 0.5, 0.25, 1.0};\n"
        "MOV result.position, {0.25, -0.5, 0.0, 1.0};\n"
        "MOV result.color, {0.125, 0.25, 0.375, 0.5};\n"
        "MOV result.texcoord[0], {0.0625, 0.75, 0.875, 0.5};\n"
        "MOV result.fogcoord, {3.5, 0, 0, 0};\n"
        "END\n";
    GLuint program = 0;
    gl.glGenProgramsARB(1, &program);
    gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
    gl.glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glEnable(GL_VERTEX_PROGRAM_ARB);
    const uint32_t stops = simGpuExecutionMessageCount();
    gl.glRasterPos4f(0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(simGpuExecutionMessageCount(), stops) << "the simulated GPU stopped";
    struct Value {
        const char* what;
        GLenum pname;
        GLenum unit;
        float expected[4];
    };
    const Value values[] = {
        {"position", GL_CURRENT_RASTER_POSITION, GL_TEXTURE0, {40.0f, 16.0f, 0.5f, 1.0f}},
        {"colour", GL_CURRENT_RASTER_COLOR, GL_TEXTURE0, {0.125f, 0.25f, 0.375f, 0.5f}},
        {"secondary colour", GL_CURRENT_RASTER_SECONDARY_COLOR, GL_TEXTURE0, {0.75f, 0.5f, 0.25f, 1.0f}},
        {"unit 0", GL_CURRENT_RASTER_TEXTURE_COORDS, GL_TEXTURE0, {0.0625f, 0.75f, 0.875f, 0.5f}},
        {"unit 3", GL_CURRENT_RASTER_TEXTURE_COORDS, GL_TEXTURE3, {0.5f, 0.25f, 0.125f, 1.0f}},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(v.what);
        gl.glActiveTexture(v.unit);
        GLfloat got[4] = {-1, -1, -1, -1};
        gl.glGetFloatv(v.pname, got);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], v.expected[i], 1e-5) << i;
    }
    gl.glActiveTexture(GL_TEXTURE0);
    GLfloat distance = -1;
    gl.glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
    EXPECT_EQ(distance, 3.5f);
    gl.glDisable(GL_VERTEX_PROGRAM_ARB);
    gl.glDeleteProgramsARB(1, &program);
}

}  // namespace
