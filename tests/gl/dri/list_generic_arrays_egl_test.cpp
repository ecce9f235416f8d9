// Array draws of generic attributes compiled into a display list, through
// libgbm and EGL with the GLSL front end, the shader back end and the
// simulated GPU drawing: the list draws the elements the arrays held when it
// was compiled, whether they came from client memory or from a buffer, with
// generic attribute 0 giving the vertex (the position it aliases).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 8, kHeight = 8;
// The display-list commands, which the core header leaves out.
constexpr GLenum kCompile = 0x1300;
using NewList = void (*)(GLuint, GLenum);
using EndList = void (*)();
using CallList = void (*)(GLuint);

const char* const kVertex =
    "#version 150\n"
    "in vec4 position;\n"
    "in vec4 colour;\n"
    "out vec4 shade;\n"
    "void main() { gl_Position = position; shade = colour; }\n";
const char* const kFragment =
    "#version 150\n"
    "in vec4 shade;\n"
    "out vec4 result;\n"
    "void main() { result = shade; }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glDeleteBuffers);
    GL_PROC1(glDisableVertexAttribArray);
    GL_PROC(NewList, glNewList);
    GL_PROC(EndList, glEndList);
    GL_PROC(CallList, glCallList);
};

class ListGenericArraysEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
        if (HasFatalFailure()) return;
        // Client arrays are read outside a vertex array object.
        g->glBindVertexArray(0);
        const GLuint vs = g->shader(GL_VERTEX_SHADER, kVertex), fs = g->shader(GL_FRAGMENT_SHADER, kFragment);
        ASSERT_TRUE(vs && fs);
        program = g->glCreateProgram();
        g->glAttachShader(program, vs);
        g->glAttachShader(program, fs);
        g->glBindAttribLocation(program, 0, "position");
        g->glBindAttribLocation(program, 1, "colour");
        g->glLinkProgram(program);
        GLint ok = 0;
        g->glGetProgramiv(program, GL_LINK_STATUS, &ok);
        ASSERT_EQ(ok, 1);
        g->glUseProgram(program);
    }
    // The red and green of the window's centre pixel.
    std::vector<int> centre() {
        g->glFinish();
        uint8_t rgba[4] = {};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1]};
    }
    GLuint program = 0;
};

// A strip over the window with a colour per vertex, in a list compiled from
// arrays that are then changed or deleted: calling the list draws the colour
// the arrays held at compile time, for each source of the two arrays.
TEST_F(ListGenericArraysEgl, ReplaysTheElementsTheArraysHeldWhenCompiled) {
    struct Case {
        const char* what;
        bool positionInBuffer, colourInBuffer;
    };
    const Case kCases[] = {
        {"client memory", false, false},
        {"buffers", true, true},
        {"position in a buffer, colour in client memory", true, false},
        {"position in client memory, colour in a buffer", false, true},
    };
    GLuint list = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<float> xy = {-1, -1, 1, -1, -1, 1, 1, 1};
        std::vector<float> rgba;
        for (int v = 0; v < 4; ++v) rgba.insert(rgba.end(), {1.0f, 0.0f, 0.0f, 1.0f});
        std::vector<GLuint> buffers;
        auto source = [&](GLuint index, int size, std::vector<float>& values, bool inBuffer) {
            if (inBuffer) {
                buffers.push_back(g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(values.size() * 4), values.data()));
                g->glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, 0, nullptr);
            } else {
                g->glBindBuffer(GL_ARRAY_BUFFER, 0);
                g->glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, 0, values.data());
            }
            g->glEnableVertexAttribArray(index);
        };
        source(0, 2, xy, c.positionInBuffer);
        source(1, 4, rgba, c.colourInBuffer);
        g->glNewList(list, kCompile);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        g->glEndList();
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(centre(), (std::vector<int>{0, 0})) << "GL_COMPILE draws nothing";

        // The arrays now hold green and then go away.
        for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 0.0f, rgba[i + 1] = 1.0f;
        if (!buffers.empty()) g->glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
        g->glDisableVertexAttribArray(0);
        g->glDisableVertexAttribArray(1);
        g->glCallList(list);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(centre(), (std::vector<int>{255, 0}));
        ++list;
    }
}

}  // namespace
