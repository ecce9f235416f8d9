// Values a draw hands its shaders beside the fetched attributes, in a
// compatibility context, through libgbm and EGL with the GLSL front end, the
// shader back end and the simulated GPU drawing: the draw parameters of
// GL_ARB_shader_draw_parameters (the draw's index in a multi-draw, its base
// vertex, its base instance) read in a vertex shader, and the primitive id
// the fragment stage reads of quads, which count as one primitive each
// however they are split into triangles.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 32, kHeight = 24;
constexpr GLenum kQuads = 0x0007, kPolygon = 0x0009;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glMultiDrawArraysIndirect);
    GL_PROC1(glMultiDrawElementsIndirect);
    GL_PROC1(glDrawArraysInstancedBaseInstance);
};

class DrawSystemValuesEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
    GLuint link(const char* vertex, const char* fragment) const {
        const GLuint vs = g->shader(GL_VERTEX_SHADER, vertex), fs = g->shader(GL_FRAGMENT_SHADER, fragment);
        EXPECT_NE(vs, 0u);
        EXPECT_NE(fs, 0u);
        if (!vs || !fs) return 0;
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vs);
        g->glAttachShader(p, fs);
        g->glBindAttribLocation(p, 0, "position");
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[512] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log;
        return ok ? p : 0;
    }
    // The red, green and blue bytes of a pixel in the second triangle of
    // each of the three horizontal strips (left of the middle, half-way
    // up), bottom first.
    std::vector<int> strips() {
        g->glFinish();
        std::vector<int> out;
        for (int strip = 0; strip < 3; ++strip) {
            uint8_t rgba[4] = {};
            g->glReadPixels(kWidth / 4, strip * kHeight / 3 + kHeight / 6, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            out.insert(out.end(), {rgba[0], rgba[1], rgba[2]});
        }
        return out;
    }
};

// Six vertices (two triangles) covering strip k of three, for k = 0, 1, 2,
// one strip after another.
std::vector<float> stripVertices() {
    std::vector<float> xy;
    for (int k = 0; k < 3; ++k) {
        const float y0 = -1.0f + 2.0f * float(k) / 3.0f, y1 = y0 + 2.0f / 3.0f;
        const float corners[] = {-1, y0, 1, y0, 1, y1, -1, y0, 1, y1, -1, y1};
        xy.insert(xy.end(), corners, corners + 12);
    }
    return xy;
}

// gl_DrawIDARB counts the draws of a multi-draw; gl_BaseVertexARB is an
// element draw's base vertex and 0 in an array draw; gl_BaseInstanceARB is
// the draw's base instance. The shader reads them beside its position
// attribute (fetched after them) and beside gl_VertexID and gl_InstanceID.
TEST_F(DrawSystemValuesEgl, VertexShadersReadTheDrawParameters) {
    const char* const fragment =
        "#version 140\n"
        "flat in ivec3 values;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(vec3(values) / 255.0, 1.0); }\n";
    const struct {
        const char* what;
        const char* values;  // the shader's three values
        std::vector<int> arrays, elements;
    } kCases[] = {
        {"all three",
         "gl_DrawIDARB, gl_BaseVertexARB, gl_BaseInstanceARB",
         {0, 0, 10, 1, 0, 11, 2, 0, 12},
         {0, 0, 10, 1, 6, 11, 2, 12, 12}},
        {"the draw's index and base vertex alone",
         "gl_DrawIDARB, gl_BaseVertexARB, 3",
         {0, 0, 3, 1, 0, 3, 2, 0, 3},
         {0, 0, 3, 1, 6, 3, 2, 12, 3}},
        {"the base instance alone",
         "0, 0, gl_BaseInstanceARB",
         {0, 0, 10, 0, 0, 11, 0, 0, 12},
         {0, 0, 10, 0, 0, 11, 0, 0, 12}},
        {"beside the vertex and instance ids",
         "gl_DrawIDARB, gl_VertexID - gl_BaseVertexARB, gl_InstanceID + 7",
         // The flat value is the provoking vertex's, the last of the
         // second triangle: vertex 6k + 5, index 5.
         {0, 5, 7, 1, 11, 7, 2, 17, 7},
         {0, 5, 7, 1, 5, 7, 2, 5, 7}},
    };
    const std::vector<float> xy = stripVertices();
    g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(xy.size() * sizeof(float)), xy.data());
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    // count, instances, first, base instance.
    const GLuint arrays[] = {6, 1, 0, 10, 6, 1, 6, 11, 6, 1, 12, 12};
    // count, instances, first index, base vertex, base instance: strip k's
    // vertices through indices 0-5 and a base vertex of 6k.
    const GLuint elements[] = {6, 1, 0, 0, 10, 6, 1, 0, 6, 11, 6, 1, 0, 12, 12};
    const GLuint indices[] = {0, 1, 2, 3, 4, 5};
    g->buffer(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices);
    GLuint commands = 0;
    g->glGenBuffers(1, &commands);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string vertex = std::string(
                                       "#version 140\n"
                                       "#extension GL_ARB_shader_draw_parameters : require\n"
                                       "in vec2 position;\n"
                                       "flat out ivec3 values;\n"
                                       "void main() {\n"
                                       "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                       "    values = ivec3(") +
                                   c.values + ");\n}\n";
        const GLuint p = link(vertex.c_str(), fragment);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        g->glBindBuffer(GL_DRAW_INDIRECT_BUFFER, commands);
        g->glBufferData(GL_DRAW_INDIRECT_BUFFER, sizeof arrays, arrays, GL_STATIC_DRAW);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glMultiDrawArraysIndirect(GL_TRIANGLES, nullptr, 3, 0);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(strips(), c.arrays) << "glMultiDrawArraysIndirect";
        g->glBufferData(GL_DRAW_INDIRECT_BUFFER, sizeof elements, elements, GL_STATIC_DRAW);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, 3, 0);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(strips(), c.elements) << "glMultiDrawElementsIndirect";
    }
}

// Each quad is one primitive of the fragment stage's gl_PrimitiveID (both
// of the triangles it is drawn as), and a polygon one for all of its
// triangles.
TEST_F(DrawSystemValuesEgl, QuadsAndPolygonsAreOnePrimitiveEach) {
    const GLuint p = link(
        "#version 150 compatibility\n"
        "in vec2 position;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n",
        "#version 150\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(float(gl_PrimitiveID + 1) / 255.0, 0.0, 0.0, 1.0); }\n");
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // Three quads, one a strip; counter-clockwise corners.
    std::vector<float> xy;
    for (int k = 0; k < 3; ++k) {
        const float y0 = -1.0f + 2.0f * float(k) / 3.0f, y1 = y0 + 2.0f / 3.0f;
        const float corners[] = {-1, y0, 1, y0, 1, y1, -1, y1};
        xy.insert(xy.end(), corners, corners + 8);
    }
    g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(xy.size() * sizeof(float)), xy.data());
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    // Below and above each strip's diagonal (from its lower left to its
    // upper right corner): the quad's two triangles.
    auto triangles = [&] {
        g->glFinish();
        std::vector<int> out;
        for (int strip = 0; strip < 3; ++strip)
            for (const int side : {0, 1}) {
                const int x = side ? kWidth / 4 : 3 * kWidth / 4;
                const int y = strip * kHeight / 3 + (side ? 3 * kHeight / 12 : kHeight / 12);
                uint8_t rgba[4] = {};
                g->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
                out.push_back(rgba[0]);
            }
        return out;
    };
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(kQuads, 0, 12);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(triangles(), (std::vector<int>{1, 1, 2, 2, 3, 3})) << "GL_QUADS";
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(kPolygon, 0, 4);
    g->glDrawArrays(kPolygon, 4, 4);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    // Each draw counts from 0 again.
    EXPECT_EQ(triangles(), (std::vector<int>{1, 1, 1, 1, 0, 0})) << "GL_POLYGON";
}

}  // namespace
