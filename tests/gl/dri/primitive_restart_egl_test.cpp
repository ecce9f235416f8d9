// Primitive restart carried out by the simulated GPU: a triangle strip of
// two quads, the left and the right quarter of the window, joined by the
// restart index. The strip restarts there, so the middle of the window
// stays clear; taken as an ordinary index, the joining triangles would
// cover it. The restart index of glPrimitiveRestartIndex and the fixed one
// of the index type are both read from the draw state; switching the fixed
// index on and off between draws leaves the client's index as it was.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 64, kHeight = 32;

const char* const kVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kGreen =
    "#version 330 core\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glPrimitiveRestartIndex);
    GL_PROC1(glDrawElements);
};

class PrimitiveRestartEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override { dritest::EglSessionTest::SetUp(); }
    // Whether pixel (x, y) is green.
    static bool green(const std::vector<uint8_t>& rgba, int x, int y) {
        const uint8_t* p = &rgba[size_t(y * kWidth + x) * 4];
        return p[0] == 0 && p[1] == 255 && p[2] == 0;
    }
};

TEST_F(PrimitiveRestartEgl, TheStripRestartsAtTheIndexOfTheDrawState) {
    // Vertices 0-3: the left quad; 4-7: the right one.
    const float xy[] = {-1.0f, -1.0f, -1.0f, 1.0f, -0.5f, -1.0f, -0.5f, 1.0f,
                        0.5f,  -1.0f, 0.5f,  1.0f, 1.0f,  -1.0f, 1.0f,  1.0f};
    // The draws run in order in one context of each kind: the fixed index
    // switched on and off between draws leaves the index of
    // glPrimitiveRestartIndex, and the enable, as they were.
    const struct {
        const char* what;
        GLenum capability, type;
        uint32_t restart;  // the index that joins the quads
    } kCases[] = {
        {"glPrimitiveRestartIndex, 16-bit indices", GL_PRIMITIVE_RESTART, GL_UNSIGNED_SHORT, 1000},
        {"the fixed index of 8-bit indices", GL_PRIMITIVE_RESTART_FIXED_INDEX, GL_UNSIGNED_BYTE, 0xFF},
        {"glPrimitiveRestartIndex after the fixed index", GL_PRIMITIVE_RESTART, GL_UNSIGNED_SHORT, 1000},
        {"the fixed index of 32-bit indices", GL_PRIMITIVE_RESTART_FIXED_INDEX, GL_UNSIGNED_INT, 0xFFFFFFFFu},
        {"glPrimitiveRestartIndex of 8-bit indices", GL_PRIMITIVE_RESTART, GL_UNSIGNED_BYTE, 0xFF},
    };
    // A compatibility context draws from client memory (vertex array 0) as
    // older programs do.
    for (const dritest::EglApi* api : {&dritest::kEglCore45, &dritest::kEglCompat}) {
        SCOPED_TRACE(api->what);
        const bool client = api == &dritest::kEglCompat;
        openWindow(*api, kWidth, kHeight, 1);
        if (HasFatalFailure()) return;
        const GLuint p = g->program(kVertex, kGreen);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        if (client)
            g->glBindVertexArray(0);
        else
            g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, client ? xy : nullptr);
        g->glEnableVertexAttribArray(0);
        g->glPrimitiveRestartIndex(1000);
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.what);
            const uint32_t order[9] = {0, 1, 2, 3, c.restart, 4, 5, 6, 7};
            const size_t size = c.type == GL_UNSIGNED_BYTE ? 1 : c.type == GL_UNSIGNED_SHORT ? 2 : 4;
            std::vector<uint8_t> indices(9 * size);
            for (size_t i = 0; i < 9; ++i) std::memcpy(&indices[i * size], &order[i], size);
            if (!client) g->buffer(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size()), indices.data());
            const bool ownIndex = c.capability == GL_PRIMITIVE_RESTART && c.restart != 1000;
            if (ownIndex) g->glPrimitiveRestartIndex(c.restart);
            g->glEnable(c.capability);
            g->glClear(GL_COLOR_BUFFER_BIT);
            g->glDrawElements(GL_TRIANGLE_STRIP, 9, c.type, client ? indices.data() : nullptr);
            g->glDisable(c.capability);
            if (ownIndex) g->glPrimitiveRestartIndex(1000);
            EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            std::vector<uint8_t> rgba(kWidth * kHeight * 4);
            g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            for (int y = 0; y < kHeight; y += 4)
                for (int x = 0; x < kWidth; x += 4) {
                    const bool quad = x < kWidth / 4 || x >= 3 * kWidth / 4;
                    EXPECT_EQ(green(rgba, x, y), quad) << x << ", " << y;
                }
        }
        g.reset();
        window.reset();
    }
}

// The restart switch stays on across draws while clears and read-backs
// (the chip's blits, which save and restore the pipe's registers around
// them) come between: each draw restarts its strip without the switch being
// sent again.
TEST_F(PrimitiveRestartEgl, TheSwitchOutlivesTheBlitsBetweenDraws) {
    const float xy[] = {-1.0f, -1.0f, -1.0f, 1.0f, -0.5f, -1.0f, -0.5f, 1.0f,
                        0.5f,  -1.0f, 0.5f,  1.0f, 1.0f,  -1.0f, 1.0f,  1.0f};
    openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    if (HasFatalFailure()) return;
    const GLuint p = g->program(kVertex, kGreen);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glPrimitiveRestartIndex(1000);
    g->glEnable(GL_PRIMITIVE_RESTART);
    const uint16_t order[9] = {0, 1, 2, 3, 1000, 4, 5, 6, 7};
    g->buffer(GL_ELEMENT_ARRAY_BUFFER, sizeof order, order);
    for (int draw = 0; draw < 3; ++draw) {
        SCOPED_TRACE(draw);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawElements(GL_TRIANGLE_STRIP, 9, GL_UNSIGNED_SHORT, nullptr);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < kHeight; y += 4)
            for (int x = 0; x < kWidth; x += 4) {
                const bool quad = x < kWidth / 4 || x >= 3 * kWidth / 4;
                EXPECT_EQ(green(rgba, x, y), quad) << x << ", " << y;
            }
    }
}

}  // namespace
