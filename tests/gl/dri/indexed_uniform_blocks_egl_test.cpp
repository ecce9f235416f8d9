// A vertex shader that indexes a uniform block by a loop variable, drawn on
// the simulated GPU through libgbm and EGL. The shader cannot keep such a
// block in its constant registers: it reads it through the buffer its stage
// gets its constants from, which the GPU fills from the block's buffer
// before the draw. Each point takes the colour the block holds for its
// vertex, so the pixels show whether the copy held what the block's buffer
// held at the draw: the data given to glBufferData, then, after transform
// feedback wrote the same buffer on the GPU, the captured values.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

using dritest::EglSession;

constexpr int kPoints = 8;

// Point k at the centre of pixel (k, 0) of an 8 x 1 viewport, coloured with
// the block's entry k, found by a loop whose bound is a uniform (so the
// index stays a run-time value). The block is longer than the stage's
// constant registers, so the code loads its entries from memory.
const char* const kIndexingVertex =
    "#version 300 es\n"
    "layout(location = 0) in float slot;\n"
    "layout(std140) uniform Colours { vec4 colours[384]; };\n"
    "uniform int count;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    int k = int(slot);\n"
    "    colour = vec4(1.0, 0.0, 1.0, 1.0);\n"
    "    for (int i = 0; i < count; ++i)\n"
    "        if (i == k) colour = colours[i];\n"
    "    gl_Position = vec4((2.0 * slot + 1.0) / 8.0 - 1.0, 0.0, 0.0, 1.0);\n"
    "    gl_PointSize = 1.0;\n"
    "}\n";
// A block longer than the stage's constant registers: green when every
// entry holds `expected`, red when one does not.
const char* const kLongBlockVertex =
    "#version 300 es\n"
    "layout(location = 0) in float slot;\n"
    "layout(std140) uniform Long { int entries[384]; };\n"
    "uniform int expected;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "    for (int i = 0; i < entries.length(); ++i)\n"
    "        if (entries[i] != expected) colour = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "    gl_Position = vec4((2.0 * slot + 1.0) / 8.0 - 1.0, 0.0, 0.0, 1.0);\n"
    "    gl_PointSize = 1.0;\n"
    "}\n";
const char* const kColourFragment =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in vec4 colour;\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";

// Captures one colour per vertex: entry k of the block's buffer from the
// bytes of word k.
const char* const kCaptureVertex =
    "#version 300 es\n"
    "layout(location = 0) in vec4 bytes;\n"
    "out vec4 captured;\n"
    "void main() { captured = bytes / 255.0; gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
const char* const kEmptyFragment =
    "#version 300 es\n"
    "precision mediump float;\n"
    "out vec4 result;\n"
    "void main() { result = vec4(0.0); }\n";

using Rgba = std::array<uint8_t, 4>;
using Palette = std::array<Rgba, kPoints>;

// Two sets of colours no entry shares with the other set, none of them the
// shader's magenta for a missed entry or the black of the clear.
Palette palette(uint8_t seed) {
    Palette p{};
    for (int k = 0; k < kPoints; ++k)
        p[k] = {uint8_t(seed + 20 * k), uint8_t(250 - 25 * k), uint8_t(seed ^ (16 * k + 3)), 255};
    return p;
}

// The block's 384 entries: the palette's colours first, zeros after them.
constexpr int kColourEntries = 384;
std::vector<float> asFloats(const Palette& p) {
    std::vector<float> out;
    for (const Rgba& c : p)
        for (uint8_t v : c) out.push_back(float(v) / 255.0f);
    out.resize(kColourEntries * 4, 0.0f);
    return out;
}

// What the tests draw with besides the common commands.
struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glGetUniformBlockIndex);
    GL_PROC1(glUniformBlockBinding);
    GL_PROC1(glUniform1i);
    GL_PROC1(glBeginTransformFeedback);
    GL_PROC1(glEndTransformFeedback);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
};

class IndexedUniformBlocksEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglEs32, kPoints, 1, 0);
        if (HasFatalFailure()) return;
        indexing = g->program(kIndexingVertex, kColourFragment);
        ASSERT_NE(indexing, 0u);
        g->glUniformBlockBinding(indexing, g->glGetUniformBlockIndex(indexing, "Colours"), 2);
        std::vector<float> slots(kPoints);
        for (int k = 0; k < kPoints; ++k) slots[k] = float(k);
        slotBuffer = g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(slots.size() * 4), slots.data());
    }
    // The eight points coloured from the block bound at binding 2.
    void drawPoints() {
        g->glUseProgram(indexing);
        g->glUniform1i(g->glGetUniformLocation(indexing, "count"), kPoints);
        g->glBindBuffer(GL_ARRAY_BUFFER, slotBuffer);
        g->glVertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_POINTS, 0, kPoints);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
    void expectPixels(const Palette& want, const char* when) {
        SCOPED_TRACE(when);
        std::vector<uint8_t> rgba(kPoints * 4);
        g->glReadPixels(0, 0, kPoints, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int k = 0; k < kPoints; ++k)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(rgba[4 * k + c], want[k][c], 1) << "pixel " << k << " channel " << c;
    }

    GLuint indexing = 0, slotBuffer = 0;
};

// The block's buffer as glBufferData left it, then as it was given again.
TEST_F(IndexedUniformBlocksEgl, EntriesComeFromTheBuffersData) {
    const Palette first = palette(40), second = palette(7);
    std::vector<float> values = asFloats(first);
    const GLuint block = g->buffer(GL_UNIFORM_BUFFER, GLsizeiptr(values.size() * 4), values.data());
    g->glBindBufferBase(GL_UNIFORM_BUFFER, 2, block);
    drawPoints();
    expectPixels(first, "first data");
    values = asFloats(second);
    g->glBindBuffer(GL_UNIFORM_BUFFER, block);
    g->glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(values.size() * 4), values.data(), GL_DYNAMIC_DRAW);
    drawPoints();
    expectPixels(second, "data given again");
}

// The block's buffer written by transform feedback between two draws that
// read it, the binding left as it was.
TEST_F(IndexedUniformBlocksEgl, EntriesComeFromWhatTransformFeedbackWrote) {
    const Palette before = palette(40), captured = palette(7);
    const std::vector<float> values = asFloats(before);
    const GLuint block = g->buffer(GL_UNIFORM_BUFFER, GLsizeiptr(values.size() * 4), values.data());
    g->glBindBufferBase(GL_UNIFORM_BUFFER, 2, block);
    drawPoints();
    expectPixels(before, "before the capture");

    // One vertex per entry, its colour's bytes as four floats.
    std::vector<float> bytes;
    for (const Rgba& c : captured)
        for (uint8_t v : c) bytes.push_back(float(v));
    const GLuint source = g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size() * 4), bytes.data());
    const GLuint capture = g->program(kCaptureVertex, kEmptyFragment, "captured");
    ASSERT_NE(capture, 0u);
    g->glUseProgram(capture);
    g->glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, block);
    g->glEnable(GL_RASTERIZER_DISCARD);
    g->glBeginTransformFeedback(GL_POINTS);
    g->glDrawArrays(GL_POINTS, 0, kPoints);
    g->glEndTransformFeedback();
    g->glDisable(GL_RASTERIZER_DISCARD);
    g->glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    (void)source;

    drawPoints();
    expectPixels(captured, "after the capture");
}

// Every entry of a block of 384 registers reaches the stage, the last as
// well as the first: one entry that differs turns every point red.
TEST_F(IndexedUniformBlocksEgl, EveryEntryOfALongBlockIsRead) {
    const GLuint program = g->program(kLongBlockVertex, kColourFragment);
    ASSERT_NE(program, 0u);
    g->glUniformBlockBinding(program, g->glGetUniformBlockIndex(program, "Long"), 2);
    struct Case {
        const char* what;
        int odd;  // the entry that holds another value; -1 none
    } const cases[] = {
        {"all equal", -1}, {"the first differs", 0}, {"one in the middle differs", 200}, {"the last differs", 383}};
    for (const Case& c : cases) {
        std::vector<int32_t> words(384 * 4, 0);
        for (int i = 0; i < 384; ++i) words[4 * i] = i == c.odd ? 6 : 5;
        const GLuint block = g->buffer(GL_UNIFORM_BUFFER, GLsizeiptr(words.size() * 4), words.data());
        g->glBindBufferBase(GL_UNIFORM_BUFFER, 2, block);
        g->glUseProgram(program);
        g->glUniform1i(g->glGetUniformLocation(program, "expected"), 5);
        g->glBindBuffer(GL_ARRAY_BUFFER, slotBuffer);
        g->glVertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_POINTS, 0, kPoints);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        const Rgba colour = c.odd < 0 ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255};
        Palette want{};
        want.fill(colour);
        expectPixels(want, c.what);
    }
}

}  // namespace
