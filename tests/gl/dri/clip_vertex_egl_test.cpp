// gl_ClipVertex in a compatibility context, through libgbm and EGL with the
// GLSL front end, the shader back end and the simulated GPU drawing: the
// enabled user clip planes clip by the vertex program's gl_ClipVertex (not
// by gl_Position), in a vertex program alone, after a geometry program, and
// after a geometry program that hands on the vertex program's.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 64, kHeight = 32;
// The compatibility profile's user clip planes and their command, which the
// core header leaves out (a plane shares its enumerant with the clip
// distance): one of the first six and the last of the eight.
constexpr GLenum kClipPlanes[] = {GL_CLIP_DISTANCE3, GL_CLIP_DISTANCE7};
using ClipPlaneProc = void (*)(GLenum plane, const GLdouble* equation);

// gl_ClipVertex is gl_Position mirrored in x: a plane that keeps x >= 0
// keeps the window's left half.
const char* const kVertex =
    "#version 120\n"
    "attribute vec2 position;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    gl_ClipVertex = vec4(-position.x, position.y, 0.0, 1.0);\n"
    "}\n";
const char* const kPassVertex =
    "#version 150 compatibility\n"
    "in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kGeometry =
    "#version 150 compatibility\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "void main() {\n"
    "    for (int k = 0; k < 3; ++k) {\n"
    "        gl_Position = gl_in[k].gl_Position;\n"
    "        gl_ClipVertex = vec4(-gl_Position.x, gl_Position.yzw);\n"
    "        EmitVertex();\n"
    "    }\n"
    "}\n";
// The vertex program's gl_ClipVertex, mirrored, handed on by a geometry
// program.
const char* const kClipVertex150 =
    "#version 150 compatibility\n"
    "in vec2 position;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    gl_ClipVertex = vec4(-position.x, position.y, 0.0, 1.0);\n"
    "}\n";
const char* const kHandingGeometry =
    "#version 150 compatibility\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "void main() {\n"
    "    for (int k = 0; k < 3; ++k) {\n"
    "        gl_Position = gl_in[k].gl_Position;\n"
    "        gl_ClipVertex = gl_in[k].gl_ClipVertex;\n"
    "        EmitVertex();\n"
    "    }\n"
    "}\n";
const char* const kFragment =
    "#version 120\n"
    "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC(ClipPlaneProc, glClipPlane);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetProgramInfoLog);
};

class ClipVertexEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
    GLuint program(const std::vector<std::pair<GLenum, const char*>>& stages) const { return linkStages(stages); }
    // A triangle over the whole window; the green pixels of the left and
    // the right half.
    std::pair<int, int> draw() {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::pair<int, int> green;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &rgba[size_t(y * kWidth + x) * 4];
                if (p[0] == 0 && p[1] == 255) ++(x < kWidth / 2 ? green.first : green.second);
            }
        return green;
    }
};

TEST_F(ClipVertexEgl, EnabledPlanesClipByTheClipVertex) {
    const GLuint vertexOnly = program({{GL_VERTEX_SHADER, kVertex}, {GL_FRAGMENT_SHADER, kFragment}});
    const GLuint withGeometry =
        program({{GL_VERTEX_SHADER, kPassVertex}, {GL_GEOMETRY_SHADER, kGeometry}, {GL_FRAGMENT_SHADER, kFragment}});
    const GLuint handedOn = program(
        {{GL_VERTEX_SHADER, kClipVertex150}, {GL_GEOMETRY_SHADER, kHandingGeometry}, {GL_FRAGMENT_SHADER, kFragment}});
    ASSERT_TRUE(vertexOnly && withGeometry && handedOn);
    const int half = kWidth / 2 * kHeight;
    const GLdouble keepsPositiveX[] = {1.0, 0.0, 0.0, 0.0};
    for (const GLenum plane : kClipPlanes) {
        g->glClipPlane(plane, keepsPositiveX);
        for (const GLuint p : {vertexOnly, withGeometry, handedOn}) {
            SCOPED_TRACE(std::string(p == vertexOnly     ? "vertex program"
                                     : p == withGeometry ? "geometry program"
                                                         : "handed on") +
                         ", plane " + std::to_string(plane - GL_CLIP_DISTANCE0));
            g->glUseProgram(p);
            g->glEnable(plane);
            EXPECT_EQ(draw(), std::make_pair(half, 0));
            g->glDisable(plane);
            EXPECT_EQ(draw(), std::make_pair(half, half));
        }
    }
}

}  // namespace
