// The glBegin/glEnd vertex buffer of a compatibility context made current
// through libgbm and EGL: glBegin, glEnd, glColor4f and glVertex4f through
// the application's entries, and every batch that reaches the
// draw path as the draw hook sees it. Incomplete primitives are trimmed,
// primitives of one mode join one draw, lines join a following strip
// through the index area, a full buffer wraps without losing a strip's or a
// polygon's vertices, an attribute arriving late takes the old current
// value for earlier vertices, and a changed normal draws the batch first.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <functional>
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
    uint32_t slots = 0;         // the slots the layout holds
};
std::vector<Batch>* g_batches = nullptr;
DriverHook g_draw = nullptr;

intptr_t recordDraw(GLContext* context) {
    const ImmediateBuffer& b = context->modules.vertexArrays->immediate;
    Batch batch{b.mode, b.vertexCount, b.indexCount, {}, {}, {}, b.attribMask};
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
    // Lit vertices read the normal; unlit ones would not park it.
    glProcOf<void (*)(GLenum)>("glEnable")(GL_LIGHTING);
    glProcOf<void (*)(GLenum)>("glEnable")(GL_LIGHT0);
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

// The procedures the input-mask cases set their state with.
struct MaskGl {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glPolygonMode);
    GL_PROC1(glGenTextures);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glFeedbackBuffer);
    GL_PROC1(glRenderMode);
    GL_PROC1(glNormal3f);
    GL_PROC1(glEdgeFlag);
    GL_PROC1(glMultiTexCoord4f);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);

    GLuint program(const char* vertex, const char* fragment) const {
        const GLuint p = glCreateProgram();
        for (const auto& [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
            if (!text) continue;
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            glAttachShader(p, s);
        }
        glBindAttribLocation(p, 0, "position");
        glBindAttribLocation(p, 1, "extra");
        glLinkProgram(p);
        return p;
    }
};

// Slots of the layout the cases look at.
constexpr uint32_t kNormal = 1u << 2, kColour = 1u << 3, kEdge = 1u << 6, kUnit0 = 1u << 8;
constexpr uint32_t kProbed = kNormal | kColour | kEdge | kUnit0;

// Every vertex brings a normal, a colour, an edge flag and unit 0's
// coordinate; the batch keeps those the programs in use read
// (with the edge flag when polygons are not filled and unit 0 in textured
// feedback), the others only change the current values.
TEST_F(ImmediateBufferEgl, VerticesKeepTheAttributesTheProgramsRead) {
    const MaskGl g;
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    const uint32_t texel = 0xFFFFFFFF;
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    std::vector<GLfloat> records(4096);
    const GLuint generic = g.program(
        "attribute vec4 position; attribute vec4 extra; void main() { gl_Position = position + extra; }", nullptr);
    const GLuint fragmentOnly = g.program(nullptr, "void main() { gl_FragColor = gl_TexCoord[0] + gl_Color; }");
    GLint linked[2] = {};
    g.glGetProgramiv(generic, GL_LINK_STATUS, &linked[0]);
    g.glGetProgramiv(fragmentOnly, GL_LINK_STATUS, &linked[1]);
    ASSERT_EQ(linked[0], GL_TRUE);
    ASSERT_EQ(linked[1], GL_TRUE);
    struct Case {
        const char* what;
        std::function<void()> set, undo;
        uint32_t kept;
    };
    const Case cases[] = {
        {"unlit, untextured: the colour", [] {}, [] {}, kColour},
        {"lit by light 0: the normal", [&] { g.glEnable(GL_LIGHTING), g.glEnable(GL_LIGHT0); },
         [&] { g.glDisable(GL_LIGHTING), g.glDisable(GL_LIGHT0); }, kNormal},
        {"lit with colour material: normal and colour",
         [&] { g.glEnable(GL_LIGHTING), g.glEnable(GL_LIGHT0), g.glEnable(GL_COLOR_MATERIAL); },
         [&] { g.glDisable(GL_LIGHTING), g.glDisable(GL_LIGHT0), g.glDisable(GL_COLOR_MATERIAL); }, kNormal | kColour},
        {"unit 0 textured: its coordinate", [&] { g.glEnable(GL_TEXTURE_2D); }, [&] { g.glDisable(GL_TEXTURE_2D); },
         kColour | kUnit0},
        {"polygons drawn as lines: the edge flag", [&] { g.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [&] { g.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }, kColour | kEdge},
        {"feedback with texture coordinates: unit 0",
         [&] {
             g.glFeedbackBuffer(GLsizei(records.size()), GL_3D_COLOR_TEXTURE, records.data());
             g.glRenderMode(GL_FEEDBACK);
         },
         [&] { g.glRenderMode(GL_RENDER); }, kColour | kUnit0},
        {"a GLSL vertex stage: its attributes alone", [&] { g.glUseProgram(generic); }, [&] { g.glUseProgram(0); }, 0},
        {"a GLSL fragment stage alone: what it takes from the fixed-function vertex stage",
         [&] { g.glUseProgram(fragmentOnly); }, [&] { g.glUseProgram(0); }, kColour | kUnit0},
    };
    // Each case twice: its state set after another case's draws.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            c.set();
            batches.clear();
            begin(GL_TRIANGLES);
            for (int i = 0; i < 3; ++i) {
                g.glNormal3f(0, 0, 1);
                color(0.5f);
                g.glEdgeFlag(GL_FALSE);
                g.glMultiTexCoord4f(GL_TEXTURE0, 0.25f, 0.5f, 0, 1);
                vertex(gl, float(i));
            }
            end();
            flush();
            c.undo();
            ASSERT_EQ(batches.size(), 1u);
            EXPECT_EQ(batches[0].slots & kProbed, c.kept);
            // What the vertex did not keep is current all the same.
            EXPECT_EQ(gl->state.current.attribs[3].x, 0.5f);
        }
    g.glDeleteProgram(generic);
    g.glDeleteProgram(fragmentOnly);
    g.glDeleteTextures(1, &texture);
}

}  // namespace
