// The glBegin/glEnd vertex buffer of a compatibility context made current
// through libgbm and EGL: glBegin, glEnd, glColor4f and glVertex4f through
// the application's entries, and every batch that reaches the
// draw path as the draw hook sees it. Incomplete primitives are trimmed,
// primitives of one mode join one draw, lines join a following strip
// through the index area, a full buffer wraps without losing a strip's or a
// polygon's vertices, an attribute arriving late takes the old current
// value for earlier vertices, and a changed normal draws the batch first.
#include <GL/gl.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "gl/dri/gl_context.h"
#include "gl/draw/immediate_buffer.h"
#include "gl/draw/vcache_flush.h"
#include "gl/draw/vertex_array.h"
#include "gl/state/pending_values.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;
using BeginProc = void (*)(GLenum);
using EndProc = void (*)();

// One batch as the draw path received it.
struct Batch {
    uint32_t mode;
    uint32_t vertices;
    int32_t indexCount;
    std::vector<float> x;  // the position x of every vertex
    std::vector<uint16_t> indices;
    std::vector<float> colors;  // the red of every vertex, when colours were stored
};
std::vector<Batch>* g_batches = nullptr;
DriverHook g_draw = nullptr;

intptr_t recordDraw(GLContext* context) {
    const ImmediateBuffer& b = context->modules.vertexArrays->immediate;
    Batch batch{b.mode, b.vertexCount, b.indexCount, {}, {}, {}};
    const auto* words = static_cast<const float*>(b.vertices);
    for (uint32_t v = 0; v < b.vertexCount; ++v) {
        batch.x.push_back(words[v * b.vertexSize + b.attribOffset[0]]);
        if (b.attribMask & (1u << 3)) batch.colors.push_back(words[v * b.vertexSize + b.attribOffset[3]]);
    }
    for (int32_t i = 0; i < b.indexCount; ++i) batch.indices.push_back(b.indices[i]);
    g_batches->push_back(batch);
    return g_draw ? g_draw(context) : 0;
}

using Vertex4fProc = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
Vertex4fProc g_vertex4f = nullptr;
Vertex4fProc g_color4f = nullptr;

void vertex(GLContext*, float x) { g_vertex4f(x, 0, 0, 1); }
void color(float red) { g_color4f(red, 0, 0, 1); }

class ImmediateBufferEgl : public dritest::EglSessionTest {
protected:
    std::unique_ptr<dritest::EglWindow> window;
    GLContext* gl = nullptr;
    std::vector<Batch> batches;
    BeginProc begin = nullptr;
    EndProc end = nullptr;

    void SetUp() override {
        EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session);
        ASSERT_TRUE(window->open(dritest::kEglCompat));
        gl = EglSession::current();
        ASSERT_NE(gl, nullptr);
        ASSERT_NE(gl->imm.vertexBase, nullptr);
        begin = glProcOf<BeginProc>("glBegin");
        end = glProcOf<EndProc>("glEnd");
        g_vertex4f = glProcOf<Vertex4fProc>("glVertex4f");
        g_color4f = glProcOf<Vertex4fProc>("glColor4f");
        g_batches = &batches;
        g_draw = gl->hooks.Draw;
        gl->hooks.Draw = recordDraw;
    }
    void TearDown() override {
        if (gl) gl->hooks.Draw = g_draw;
        g_batches = nullptr;
        window.reset();
        EglSessionTest::TearDown();
    }
    void primitive(GLenum mode, int count, float firstX = 0) {
        begin(mode);
        for (int i = 0; i < count; ++i) vertex(gl, firstX + float(i));
        end();
    }
    void flush() { vcacheFlushVertices(gl); }
};

TEST_F(ImmediateBufferEgl, TrimsJoinsAndIndexesBatches) {
    struct Case {
        const char* what;
        std::vector<std::pair<GLenum, int>> primitives;
        std::vector<Batch> expected;  // mode, vertices, index count
    };
    const Case cases[] = {
        {"seven triangle vertices: the seventh dropped", {{GL_TRIANGLES, 7}}, {{GL_TRIANGLES, 6, 0, {}, {}, {}}}},
        {"two triangle vertices: nothing", {{GL_TRIANGLES, 2}}, {}},
        {"two triangle pairs: one draw", {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}, {{GL_TRIANGLES, 6, 0, {}, {}, {}}}},
        {"ten lines then a three-vertex strip: 14 indices",
         {{GL_LINES, 10}, {GL_LINE_STRIP, 3}},
         {{GL_LINE_STRIP, 13, 14, {}, {}, {}}}},
        {"a strip is drawn at its glEnd", {{GL_TRIANGLE_STRIP, 5}}, {{GL_TRIANGLE_STRIP, 5, 0, {}, {}, {}}}},
        {"200 line vertices pending: a strip draws them first",
         {{GL_LINES, 200}, {GL_LINE_STRIP, 3}},
         {{GL_LINES, 200, 0, {}, {}, {}}, {GL_LINE_STRIP, 3, 0, {}, {}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        batches.clear();
        for (const auto& p : c.primitives) primitive(p.first, p.second);
        flush();
        EXPECT_EQ(gl->beginEnd, uint32_t(kBeginEndOutside));
        ASSERT_EQ(batches.size(), c.expected.size());
        for (size_t i = 0; i < batches.size(); ++i) {
            EXPECT_EQ(batches[i].mode, c.expected[i].mode);
            EXPECT_EQ(batches[i].vertices, c.expected[i].vertices);
            EXPECT_EQ(batches[i].indexCount, c.expected[i].indexCount);
        }
    }
    // The joined lines: (0 1) .. (8 9) as lines, then the strip's two
    // segments (10 11) (11 12).
    batches.clear();
    primitive(GL_LINES, 10);
    primitive(GL_LINE_STRIP, 3, 10);
    flush();
    ASSERT_EQ(batches.size(), 1u);
    const std::vector<uint16_t> lines = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12};
    EXPECT_EQ(batches[0].indices, lines);
}

// 9000 strip vertices: the 8190 first are drawn when the buffer is full,
// the strip's last vertices start the next batch, and the two batches
// together hold every triangle of the strip.
TEST_F(ImmediateBufferEgl, AFullBufferWrapsWithoutLosingTheStripOrThePolygonsFirstVertex) {
    primitive(GL_TRIANGLE_STRIP, 9000);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].vertices, kImmMaxVertices);
    const uint32_t carried = 9000 - kImmMaxVertices;
    EXPECT_EQ(batches[1].vertices, carried + 2);
    EXPECT_EQ(batches[1].x.front(), float(kImmMaxVertices - 2));
    EXPECT_EQ(batches[1].x.back(), 8999.0f);

    batches.clear();
    primitive(GL_POLYGON, 8200, 1000);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].x.front(), 1000.0f);  // the polygon's first vertex
    EXPECT_EQ(batches[1].x[1], batches[0].x.back());
}

// A colour first given after two vertices: those two take the colour that
// was current before; the batch's last colour becomes current.
TEST_F(ImmediateBufferEgl, ALateColourGivesEarlierVerticesTheOldCurrentColour) {
    gl->state.current.attribs[3] = {0.25f, 0, 0, 1};
    begin(GL_TRIANGLES);
    vertex(gl, 0);
    vertex(gl, 1);
    color(0.75f);
    vertex(gl, 2);
    end();
    flush();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices, 3u);
    EXPECT_EQ(batches[0].colors, (std::vector<float>{0.25f, 0.25f, 0.75f}));
    EXPECT_EQ(gl->state.current.attribs[3].x, 0.75f);
}

// A normal parked outside glBegin/glEnd that differs from the one the
// pending batch was collected with draws the batch before the next
// primitive; an equal one lets the primitive join.
TEST_F(ImmediateBufferEgl, AChangedNormalDrawsThePendingBatchFirst) {
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed);
        batches.clear();
        primitive(GL_TRIANGLES, 3);
        const CurrentAttribSlot& now = gl->state.current.attribs[2];
        const float value[3] = {now.x, now.y, changed ? now.z + 1 : now.z};
        uint32_t normal[3];
        memcpy(normal, value, sizeof normal);
        setPendingColorNormal(gl, normal, kAttribIdNormal);
        primitive(GL_TRIANGLES, 3);
        EXPECT_EQ(batches.size(), changed ? 1u : 0u);
        flush();
        EXPECT_EQ(batches.size(), changed ? 2u : 1u);
    }
}

}  // namespace
