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

#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_context.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/objects/vertex_array.h"
#include "gl/context/pending_values.h"
#include "tests/gl/dri/egl_session.h"
#include "gl/fixedfunc/pending_values.h"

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
    std::vector<float> colors;        // the red of every vertex, when colours were stored
    uint32_t slots = 0;               // the slots the layout holds
    std::vector<float> normals = {};  // the normal x of every vertex, when normals were stored
    float diffuse = 0;                // the red of the front diffuse material when drawn
    bool overlap = false;             // two slots of the layout share words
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
        if (b.attribMask & (1u << 2)) batch.normals.push_back(words[v * b.vertexSize + b.attribOffset[2]]);
    }
    batch.diffuse = context->state.lighting.front.diffuse[0];
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t j = i + 1; j < 32; ++j)
            if ((b.attribMask >> i & 1) && (b.attribMask >> j & 1) && b.attribSize[i] && b.attribSize[j])
                batch.overlap |= b.attribOffset[i] < b.attribOffset[j] + b.attribSize[j] &&
                                 b.attribOffset[j] < b.attribOffset[i] + b.attribSize[i];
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

// A material change inside glBegin/glEnd with lighting on draws the
// vertices given so far with the old material, as far as they make whole
// primitives, and carries into the next batch the vertices the primitive
// still needs (and the values given for the vertex being assembled); glEnd
// then draws the rest, leaving nothing pending. An earlier primitive of the
// batch is drawn first even when the primitive has no vertex yet, and the
// primitive then lays out its vertices afresh. Without lighting the
// material waits for the batch.
TEST_F(ImmediateBufferEgl, AMaterialChangeInsideAPrimitiveDrawsWhatCameBefore) {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glMaterialfv);
    GL_PROC1(glNormal3f);
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glDeleteLists);
    GL_PROC1(glTexCoord2f);
    const float dimmer[4] = {0.5f, 0.5f, 0.5f, 1};
    const float initial[4] = {0.8f, 0.8f, 0.8f, 1};
    struct Expected {
        uint32_t mode;
        std::vector<float> x;
        float diffuse;
    };
    struct Case {
        const char* what;
        GLenum mode;
        int before, after;  // vertices before and after the change
        bool lit = true;
        bool earlier = false;    // a pending triangle before the primitive
        bool assembled = false;  // a normal given for the vertex after the change, before it
        bool compiled = false;   // inside glNewList(GL_COMPILE_AND_EXECUTE)
        std::vector<Expected> expected;
        bool pendingAfterEnd = false;
        int addedAt = -1;  // the vertex after the change that brings a kind new to the layout
    } cases[] = {
        {"triangles",
         GL_TRIANGLES,
         3,
         3,
         true,
         false,
         false,
         false,
         {{GL_TRIANGLES, {0, 1, 2}, 0.8f}, {GL_TRIANGLES, {3, 4, 5}, 0.5f}}},
        {"a triangle strip keeps its last two vertices",
         GL_TRIANGLE_STRIP,
         4,
         2,
         true,
         false,
         false,
         false,
         {{GL_TRIANGLE_STRIP, {0, 1, 2, 3}, 0.8f}, {GL_TRIANGLE_STRIP, {2, 3, 4, 5}, 0.5f}}},
        {"a polygon keeps its first vertex",
         GL_POLYGON,
         3,
         2,
         true,
         false,
         false,
         false,
         {{GL_POLYGON, {0, 1, 2}, 0.8f}, {GL_POLYGON, {0, 2, 3, 4}, 0.5f}}},
        {"an incomplete triangle is carried",
         GL_TRIANGLES,
         4,
         2,
         true,
         false,
         false,
         false,
         {{GL_TRIANGLES, {0, 1, 2}, 0.8f}, {GL_TRIANGLES, {3, 4, 5}, 0.5f}}},
        {"the values given for the next vertex stay with it",
         GL_TRIANGLES,
         3,
         3,
         true,
         false,
         true,
         false,
         {{GL_TRIANGLES, {0, 1, 2}, 0.8f}, {GL_TRIANGLES, {3, 4, 5}, 0.5f}}},
        {"an earlier triangle before the first vertex",
         GL_TRIANGLES,
         0,
         3,
         true,
         true,
         false,
         false,
         {{GL_TRIANGLES, {10, 11, 12}, 0.8f}, {GL_TRIANGLES, {0, 1, 2}, 0.5f}},
         true},
        {"unlit: nothing handed over",
         GL_TRIANGLES,
         3,
         3,
         false,
         false,
         false,
         false,
         {{GL_TRIANGLES, {0, 1, 2, 3, 4, 5}, 0.5f}},
         true},
        {"compiled and executed",
         GL_TRIANGLES,
         3,
         3,
         true,
         false,
         false,
         true,
         {{GL_TRIANGLES, {0, 1, 2}, 0.8f}, {GL_TRIANGLES, {3, 4, 5}, 0.5f}}},
        {"a kind new to the layout after the change",
         GL_TRIANGLES,
         3,
         3,
         true,
         false,
         false,
         false,
         {{GL_TRIANGLES, {0, 1, 2}, 0.8f}, {GL_TRIANGLES, {3, 4, 5}, 0.5f}},
         false,
         1},
        {"a kind new to the layout in a strip's second half",
         GL_TRIANGLE_STRIP,
         4,
         3,
         true,
         false,
         false,
         false,
         {{GL_TRIANGLE_STRIP, {0, 1, 2, 3}, 0.8f}, {GL_TRIANGLE_STRIP, {2, 3, 4, 5, 6}, 0.5f}},
         false,
         2},
    };
    glEnable(GL_LIGHT0);
    const DispatchEntry plainEnd = gl->dispatch.dispatchBegin.slots[glslot::glEnd];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.lit ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, initial);
        flush();
        batches.clear();
        if (c.earlier) primitive(GL_TRIANGLES, 3, 10);
        if (c.compiled) glNewList(1, GL_COMPILE_AND_EXECUTE);
        begin(c.mode);
        int x = 0;
        for (; x < c.before; ++x) {
            glNormal3f(0, 0, 1);
            vertex(gl, float(x));
        }
        if (c.assembled) glNormal3f(1, 0, 0);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, dimmer);
        for (int i = 0; i < c.after; ++i, ++x) {
            if (!c.assembled || i) glNormal3f(0, 0, 1);
            if (i == c.addedAt) glTexCoord2f(0.5f, 0.25f);
            vertex(gl, float(x));
        }
        end();
        if (c.compiled) glEndList();
        EXPECT_EQ(gl->dispatch.dispatchBegin.slots[glslot::glEnd], plainEnd) << "glEnd is the plain one again";
        EXPECT_EQ(gl->beginEnd, uint32_t(c.pendingAfterEnd ? kBeginEndVcachePending : kBeginEndOutside));
        flush();
        ASSERT_EQ(batches.size(), c.expected.size());
        for (size_t i = 0; i < batches.size(); ++i) {
            EXPECT_EQ(batches[i].mode, c.expected[i].mode) << i;
            EXPECT_EQ(batches[i].x, c.expected[i].x) << i;
            EXPECT_FLOAT_EQ(batches[i].diffuse, c.expected[i].diffuse) << i;
            EXPECT_FALSE(batches[i].overlap) << i;
        }
        if (c.assembled) {
            ASSERT_EQ(batches[1].normals.size(), 3u);
            EXPECT_EQ(batches[1].normals[0], 1.0f);
        }
        if (c.compiled) glDeleteLists(1, 1);
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
}

// glRect between glBegin and glEnd is refused: GL_INVALID_OPERATION, and
// the open primitive neither takes the rectangle's corners nor ends there.
TEST_F(ImmediateBufferEgl, ARectangleInsideAPrimitiveIsRefused) {
    GL_PROC1(glRectf);
    GL_PROC1(glGetError);
    while (glGetError() != GL_NO_ERROR) {}
    begin(GL_TRIANGLES);
    vertex(gl, 0);
    vertex(gl, 1);
    glRectf(10, 10, 20, 20);
    EXPECT_EQ(gl->beginEnd, uint32_t(kBeginEndInside));
    vertex(gl, 2);
    end();
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    flush();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].x, (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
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
