// interpolateAtCentroid through the GLSL front end, the shader back end and
// the simulated GPU: the back end reads the input from a copy of its slot,
// which the stage link must feed from the output the input itself links to,
// beside the program's other inputs. Each case draws a window-wide strip and
// reads the values of two inputs (u = position, c = -position) along a row.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 16;

const char* const kVertex =
    "#version 400 core\n"
    "layout(location = 0) in vec2 position;\n"
    "out vec2 u;\n"
    "centroid out vec2 c;\n"
    "flat out vec2 f;\n"
    "void main() { u = position; c = -position; f = vec2(0.25, 0.75); gl_Position = vec4(position, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {};

class CentroidCopiesEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kSize, kSize, 1);
        if (HasFatalFailure()) return;
        const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
    // The red and green bytes of the middle row after the fragment shader
    // wrote vec4(red * 0.5 + 0.5, green * 0.5 + 0.5, 0, 1).
    std::vector<int> draw(const std::string& red, const std::string& green) {
        const std::string fragment =
            "#version 440 core\nin vec2 u;\ncentroid in vec2 c;\nflat in vec2 f;\nout vec4 colour;\n"
            "void main() { colour = vec4((" +
            red + ") * 0.5 + 0.5, (" + green + ") * 0.5 + 0.5, 0.0, 1.0); }\n";
        const GLuint p = g->program(kVertex, fragment.c_str());
        EXPECT_NE(p, 0u) << fragment;
        if (!p) return {};
        g->glUseProgram(p);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR)) << fragment;
        std::vector<uint8_t> px(size_t(kSize) * 4);
        g->glReadPixels(0, kSize / 2, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<int> out;
        for (int x = 0; x < kSize; ++x) out.insert(out.end(), {px[size_t(x) * 4], px[size_t(x) * 4 + 1]});
        return out;
    }
};

TEST_F(CentroidCopiesEgl, ACentroidReadTakesTheInputItNames) {
    struct Case {
        const char* red;
        const char* green;
        double redSign, greenSign;  // of the position's x; 0 for f's constant
    };
    const Case cases[] = {
        {"interpolateAtCentroid(u).x", "c.x", 1, -1},
        {"u.x", "interpolateAtCentroid(c).x", 1, -1},
        {"interpolateAtCentroid(c).x", "u.x", -1, 1},
        {"interpolateAtCentroid(u).x", "interpolateAtCentroid(c).x", 1, -1},
        {"interpolateAtCentroid(u).x", "u.x", 1, 1},
        {"interpolateAtCentroid(c).x", "interpolateAtCentroid(u).x + 0.0 * f.x", -1, 1},
        // Reads of one input in two swizzles (GLSL 4.40 takes them) share
        // its copy.
        {"interpolateAtCentroid(u.yx).y", "interpolateAtCentroid(u.x)", 1, 1},
        {"interpolateAtCentroid(c.yx).y", "interpolateAtCentroid(c[0]) + 0.0 * interpolateAtCentroid(c.y)", -1, -1},
        // A component picked at run time (0 in every pixel of the row).
        {"interpolateAtCentroid(u[int(gl_FragCoord.y) / 64])", "interpolateAtCentroid(c)[int(gl_FragCoord.x) / 64]", 1,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.red) + ", " + c.green);
        const std::vector<int> row = draw(c.red, c.green);
        ASSERT_EQ(row.size(), size_t(kSize) * 2);
        for (int x = 0; x < kSize; ++x) {
            const double position = (x + 0.5) / (kSize / 2.0) - 1.0;
            const int red = int(std::lround((c.redSign * position * 0.5 + 0.5) * 255));
            const int green = int(std::lround((c.greenSign * position * 0.5 + 0.5) * 255));
            EXPECT_LE(std::abs(row[size_t(x) * 2] - red), 2) << "red of pixel " << x;
            EXPECT_LE(std::abs(row[size_t(x) * 2 + 1] - green), 2) << "green of pixel " << x;
        }
    }
}

// gl_FragCoord beside a centroid input: the position's y (in window
// pixels, bottom row 0) reaches every row, not one row's value everywhere.
TEST_F(CentroidCopiesEgl, FragCoordBesideACentroidInput) {
    const char* const fragments[] = {
        "#version 400 core\ncentroid in vec2 c;\nin vec2 u;\nout vec4 colour;\n"
        "void main() { colour = vec4(u.x * 0.5 + 0.5, gl_FragCoord.y / 16.0 + 0.0 * c.x, 0.0, 1.0); }\n",
        "#version 400 core\ncentroid in vec2 c;\nout vec4 colour;\n"
        "void main() { colour = vec4(gl_FragCoord.x / 16.0, gl_FragCoord.y / 16.0 + 0.0 * c.x, 0.0, 1.0); }\n",
    };
    for (const char* fragment : fragments) {
        SCOPED_TRACE(fragment);
        const GLuint p = g->program(kVertex, fragment);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
        g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (int y = 0; y < kSize; ++y) {
            const int green = int(std::lround((y + 0.5) / kSize * 255));
            for (int x = 0; x < kSize; x += 5)
                EXPECT_LE(std::abs(px[(size_t(y) * kSize + x) * 4 + 1] - green), 2)
                    << "green of pixel (" << x << ", " << y << ")";
        }
    }
}

// interpolateAtCentroid of a flat input is the provoking vertex's value:
// the strip's first triangle (lower left) takes its third vertex's x (-1),
// the second its fourth's (1), whatever the pixel.
TEST_F(CentroidCopiesEgl, ACentroidReadOfAFlatInputStaysFlat) {
    const char* const vertex =
        "#version 400 core\n"
        "layout(location = 0) in vec2 position;\n"
        "out vec2 u;\n"
        "flat out float f;\n"
        "void main() { u = position; f = position.x; gl_Position = vec4(position, 0.0, 1.0); }\n";
    const char* const fragments[] = {
        "#version 400 core\nflat in float f;\nout vec4 colour;\n"
        "void main() { colour = vec4(interpolateAtCentroid(f) * 0.5 + 0.5, 0.0, 0.0, 1.0); }\n",
        "#version 400 core\nin vec2 u;\nflat in float f;\nout vec4 colour;\n"
        "void main() { colour = vec4(interpolateAtCentroid(f) * 0.5 + 0.5, u.x * 0.5 + 0.5, 0.0, 1.0); }\n",
    };
    for (const char* fragment : fragments) {
        SCOPED_TRACE(fragment);
        const GLuint p = g->program(vertex, fragment);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
        g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (x + y == kSize - 1) continue;  // on the diagonal both triangles may own it
                const int red = x + y < kSize - 1 ? 0 : 255;
                EXPECT_LE(std::abs(px[(size_t(y) * kSize + x) * 4] - red), 1)
                    << "red of pixel (" << x << ", " << y << ")";
            }
    }
}

}  // namespace
