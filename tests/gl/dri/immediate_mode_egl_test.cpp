// The immediate mode of a compatibility context as an application drives
// it through libgbm and EGL: glBegin, the attribute commands and glVertex
// by name, glEnd. The batch the draw path receives (its vertex words and
// layout, in the order the attributes were first given, the position
// last), the vertex words and draw packet the simulated GPU receives, the
// current values left after glEnd and the packed formats read back as
// llvmpipe reads them, and the errors of the Begin/End rules.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/context/gl_context.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/objects/vertex_array.h"
#include "gl/context/gl_state_block.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/keep_every_attribute.h"
#include "tests/gl/dri/gpu_submissions.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Gl {
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glGetError);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glGetBooleanv);
    GL_PROC1(glFlush);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC1(glVertex2s);
    GL_PROC1(glVertex2f);
    GL_PROC1(glVertex3f);
    GL_PROC1(glVertex3d);
    GL_PROC1(glVertex4f);
    GL_PROC1(glColor3f);
    GL_PROC1(glColor4f);
    GL_PROC1(glColor3b);
    GL_PROC1(glColor3ub);
    GL_PROC1(glColor4s);
    GL_PROC1(glColor3ui);
    GL_PROC1(glColor4i);
    GL_PROC1(glColor3us);
    GL_PROC1(glNormal3f);
    GL_PROC1(glNormal3b);
    GL_PROC1(glNormal3s);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glTexCoord4f);
    GL_PROC1(glColor3s);
    GL_PROC1(glNormal3i);
    GL_PROC1(glTexCoord1i);
    GL_PROC1(glTexCoord4sv);
    GL_PROC1(glEdgeFlag);
    GL_PROC1(glIndexf);
    GL_PROC1(glRectf);
    GL_PROC(PFNGLSECONDARYCOLOR3FPROC, glSecondaryColor3f);
    GL_PROC(PFNGLSECONDARYCOLOR3UBPROC, glSecondaryColor3ub);
    GL_PROC(PFNGLFOGCOORDFPROC, glFogCoordf);
    GL_PROC1(glMultiTexCoord2f);
    GL_PROC1(glMultiTexCoord4f);
    GL_PROC(PFNGLACTIVETEXTUREPROC, glActiveTexture);
    GL_PROC(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f);
    GL_PROC(PFNGLVERTEXATTRIB2DPROC, glVertexAttrib2d);
    GL_PROC(PFNGLVERTEXATTRIBL2DPROC, glVertexAttribL2d);
    GL_PROC(PFNGLVERTEXATTRIBI4IPROC, glVertexAttribI4i);
    GL_PROC(PFNGLGETVERTEXATTRIBFVPROC, glGetVertexAttribfv);
    GL_PROC(PFNGLVERTEXATTRIBP1UIPROC, glVertexAttribP1ui);
    GL_PROC(PFNGLVERTEXATTRIBP3UIPROC, glVertexAttribP3ui);
    GL_PROC(PFNGLVERTEXATTRIBP4UIPROC, glVertexAttribP4ui);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(glsig::glColorP3ui*, glColorP3ui);
    GL_PROC(glsig::glColorP4ui*, glColorP4ui);
    GL_PROC(glsig::glSecondaryColorP3ui*, glSecondaryColorP3ui);
    GL_PROC(glsig::glNormalP3ui*, glNormalP3ui);
    GL_PROC(glsig::glTexCoordP2ui*, glTexCoordP2ui);
    GL_PROC(glsig::glTexCoordP4ui*, glTexCoordP4ui);
    GL_PROC(glsig::glMultiTexCoordP3ui*, glMultiTexCoordP3ui);
    GL_PROC(glsig::glVertexP2ui*, glVertexP2ui);
    GL_PROC(glsig::glVertexP3ui*, glVertexP3ui);
    GL_PROC(glsig::glVertexP4ui*, glVertexP4ui);
};

// One batch as the draw path received it.
struct Batch {
    uint32_t mode = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexSize = 0;
    uint32_t attribMask = 0;
    uint8_t offset[kImmediateAttribs] = {};
    uint8_t size[kImmediateAttribs] = {};
    uint64_t layoutCode = 0;
    std::vector<float> words;
    std::vector<uint8_t> edgeFlags;
    float generic3x = 0;  // the current value of generic attribute 3 at the draw
    // Attribute slot `slot` of vertex v.
    std::vector<float> at(uint32_t v, uint32_t slot) const {
        const float* p = words.data() + v * vertexSize + offset[slot];
        return std::vector<float>(p, p + size[slot]);
    }
};
std::vector<Batch>* g_batches = nullptr;
DriverHook g_draw = nullptr;

intptr_t recordDraw(GLContext* context) {
    const ImmediateBuffer& b = context->modules.vertexArrays->immediate;
    Batch batch;
    batch.mode = b.mode;
    batch.vertexCount = b.vertexCount;
    batch.vertexSize = b.vertexSize;
    batch.attribMask = b.attribMask;
    memcpy(batch.offset, b.attribOffset, sizeof batch.offset);
    memcpy(batch.size, b.attribSize, sizeof batch.size);
    batch.layoutCode = context->imm.layoutSignature;
    const auto* words = static_cast<const float*>(b.vertices);
    batch.words.assign(words, words + b.vertexCount * b.vertexSize);
    if (b.edgeFlags) batch.edgeFlags.assign(b.edgeFlags, b.edgeFlags + b.vertexCount);
    batch.generic3x = context->state.current.attribs[kCurrentAttribGeneric0 + 3].x;
    g_batches->push_back(batch);
    return g_draw ? g_draw(context) : 0;
}

using Floats = std::vector<float>;

float floatOf(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

class ImmediateModeEgl : public dritest::EglSessionTest {
protected:
    std::unique_ptr<dritest::EglWindow> window;
    GLContext* context = nullptr;
    std::unique_ptr<Gl> gl;
    std::vector<Batch> batches;

    void SetUp() override {
        EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session);
        ASSERT_TRUE(window->open(dritest::kEglCompat));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        dritest::keepEveryAttribute(context);
        gl = std::make_unique<Gl>();
        g_batches = &batches;
        g_draw = context->hooks.Draw;
        context->hooks.Draw = recordDraw;
    }
    void TearDown() override {
        if (context) context->hooks.Draw = g_draw;
        g_batches = nullptr;
        window.reset();
        EglSessionTest::TearDown();
    }
    void flush() { vcacheFlushVertices(context); }
    void points(int count) {
        for (int i = 0; i < count; ++i) gl->glVertex2f(float(i), 0);
    }
};

// Colour, normal, texture coordinate, position for three vertices: the
// layout follows the order of the first calls (colour 0, normal 4, unit 0
// at 7, the position last at 11), the words are the values given, and the
// simulated GPU receives the same words and the draw of three vertices. A
// second glBegin with only colour and position lays the vertex out anew.
TEST_F(ImmediateModeEgl, ATriangleReachesTheGpuLaidOutInCallOrder) {
    const uint32_t start = simGpuSubmissionCount();
    gl->glBegin(GL_TRIANGLES);
    for (int v = 0; v < 3; ++v) {
        gl->glColor3f(0.25f * v, 0.5f, 0.75f);
        gl->glNormal3f(0, 0, v);
        gl->glTexCoord2f(v, 2 * v);
        gl->glVertex3f(v, v + 0.5f, -v);
    }
    gl->glEnd();
    gl->glFlush();
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(batches.size(), 1u);
    const Batch& b = batches[0];
    EXPECT_EQ(b.mode, uint32_t(GL_TRIANGLES));
    EXPECT_EQ(b.vertexCount, 3u);
    EXPECT_EQ(b.vertexSize, 15u);
    EXPECT_EQ(b.layoutCode, ((4u * 64 + 6) * 64 + 23) * 64 + 2);  // colour, normal, unit 0, position
    EXPECT_EQ(b.offset[3], 0);                                    // colour
    EXPECT_EQ(b.offset[2], 4);                                    // normal
    EXPECT_EQ(b.offset[8], 7);                                    // texture unit 0
    EXPECT_EQ(b.offset[0], 11);                                   // position
    const std::vector<float> expected = {
        0.0f,  0.5f, 0.75f, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0.5f, 0,  1,  // vertex 0
        0.25f, 0.5f, 0.75f, 1, 0, 0, 1, 1, 2, 0, 1, 1, 1.5f, -1, 1,  // vertex 1
        0.5f,  0.5f, 0.75f, 1, 0, 0, 2, 2, 4, 0, 1, 2, 2.5f, -2, 1,  // vertex 2
    };
    EXPECT_EQ(b.words, expected);

    // The same words in an allocation of the submission that holds the
    // draw of three vertices.
    const dritest::Sent sent = dritest::sentSince(start);
    std::vector<uint32_t> bytes(expected.size());
    memcpy(bytes.data(), expected.data(), expected.size() * 4);
    bool drawn = false, uploaded = false;
    for (const SimGpuSubmission& s : sent.subs) {
        if (dritest::findWords(s, {0x70000640, 1, 3, 0}) < 0) continue;
        drawn = true;
        for (uint32_t i = 0; i < s.allocationCount && !uploaded; ++i) {
            uint64_t size = 0;
            const auto* memory =
                static_cast<const uint32_t*>(simGpuAllocationMemory(s.allocations[i].hAllocation, &size));
            if (memory && size >= bytes.size() * 4)
                uploaded = std::search(memory, memory + size / 4, bytes.begin(), bytes.end()) != memory + size / 4;
        }
    }
    EXPECT_TRUE(drawn) << "the draw packet of three triangle vertices";
    EXPECT_TRUE(uploaded) << "the vertex words in an allocation of the draw's submission";

    batches.clear();
    gl->glBegin(GL_TRIANGLES);
    gl->glColor4f(1, 0, 0, 0.5f);
    gl->glVertex2f(1, 2);
    gl->glVertex2f(3, 4);  // repeats the colour
    gl->glColor4f(0, 1, 0, 1);
    gl->glVertex2f(5, 6);
    gl->glEnd();
    flush();
    ASSERT_EQ(batches.size(), 1u);
    const Batch& c = batches[0];
    EXPECT_EQ(c.vertexSize, 8u);
    EXPECT_EQ(c.layoutCode, 4u * 64 + 2);
    EXPECT_EQ(c.words, (Floats{1, 0, 0, 0.5f, 1, 2, 0, 1, 1, 0, 0, 0.5f, 3, 4, 0, 1, 0, 1, 0, 1, 5, 6, 0, 1}));
}

// Where a value goes inside glBegin/glEnd: conversions, a second value for
// one vertex, a generic attribute before the first vertex and one arriving
// late (earlier vertices take its current value), edge flags per vertex
// where the mode admits them, a rectangle as a four-corner polygon.
TEST_F(ImmediateModeEgl, ValuesInsideBeginEnd) {
    gl->glBegin(GL_POINTS);
    gl->glVertex2s(-1, 3);
    gl->glVertex3d(0.1, 0, 0);
    gl->glEnd();
    flush();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].at(0, 0), (Floats{-1, 3, 0, 1}));
    EXPECT_EQ(batches[0].at(1, 0), (Floats{float(0.1), 0, 0, 1}));

    // Two colours for one vertex: the second stays.
    batches.clear();
    gl->glBegin(GL_POINTS);
    gl->glColor3b(-128, 0, 127);
    gl->glColor3f(0.5f, 0.5f, 0.5f);
    gl->glVertex2f(0, 0);
    gl->glColor3b(-128, 0, 127);
    gl->glVertex2f(0, 0);
    gl->glEnd();
    flush();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertexSize, 8u);
    EXPECT_EQ(batches[0].at(0, 3), (Floats{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(batches[0].at(1, 3), (Floats{-1, 0, 1, 1}));

    // Generic attribute 2 before the first vertex joins the layout behind
    // the colour; attribute 4 after two vertices re-lays the primitive.
    batches.clear();
    gl->glVertexAttrib4f(4, 9, 9, 9, 9);
    gl->glBegin(GL_TRIANGLES);
    gl->glColor3f(1, 1, 1);
    gl->glVertexAttrib4f(2, 1, 2, 3, 4);
    gl->glVertexAttrib4f(2, 5, 6, 7, 8);
    gl->glVertex2f(0, 0);
    gl->glVertex2f(1, 0);
    gl->glVertexAttrib4f(4, 7, 7, 7, 7);
    gl->glVertex2f(1, 1);
    gl->glEnd();
    flush();
    ASSERT_EQ(batches.size(), 1u);
    const Batch& g = batches[0];
    EXPECT_EQ(g.offset[3], 0);
    EXPECT_EQ(g.offset[16 + 2], 4);
    EXPECT_EQ(g.offset[0], 8);
    EXPECT_EQ(g.offset[16 + 4], 12);
    EXPECT_EQ(g.at(0, 18), (Floats{5, 6, 7, 8}));
    EXPECT_EQ(g.at(1, 18), (Floats{5, 6, 7, 8}));
    EXPECT_EQ(g.at(0, 20), (Floats{9, 9, 9, 9}));
    EXPECT_EQ(g.at(2, 20), (Floats{7, 7, 7, 7}));
    EXPECT_EQ(g.at(2, 0), (Floats{1, 1, 0, 1}));

    // Edge flags: kept per vertex for triangles; a strip only changes the
    // current flag.
    batches.clear();
    gl->glBegin(GL_TRIANGLES);
    gl->glVertex2f(0, 0);
    gl->glEdgeFlag(GL_FALSE);
    gl->glVertex2f(1, 0);
    gl->glVertex2f(1, 1);
    gl->glEnd();
    flush();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].edgeFlags, (std::vector<uint8_t>{1, 0, 0}));
    gl->glEdgeFlag(GL_TRUE);
    batches.clear();
    gl->glBegin(GL_TRIANGLE_STRIP);
    gl->glVertex2f(0, 0);
    gl->glEdgeFlag(GL_FALSE);
    gl->glVertex2f(1, 0);
    gl->glVertex2f(1, 1);
    gl->glEnd();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(batches[0].edgeFlags.empty());
    GLboolean flag = GL_TRUE;
    gl->glGetBooleanv(GL_EDGE_FLAG, &flag);
    EXPECT_EQ(flag, GL_FALSE);

    batches.clear();
    gl->glRectf(1, 2, 3, 4);
    flush();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].mode, uint32_t(GL_POLYGON));
    EXPECT_EQ(batches[0].words, (Floats{1, 2, 0, 1, 3, 2, 0, 1, 3, 4, 0, 1, 1, 4, 0, 1}));
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A batch wraps when its 8191st vertex is complete, not at the 8190th, and
// earlier when wide vertices reach the end of the area. Every edge flag of
// the 8191 vertices has its byte, and vertices of 72 words are carried
// whole.
TEST_F(ImmediateModeEgl, FullBatchesWrap) {
    // The plain set's limits: a recording vertex cache also wraps at its
    // stream's value-index limit (the cache's own tests).
    using SetOff = void (*)(GLContext*, int32_t);
    reinterpret_cast<SetOff>(context->ops.setVertexCacheOff)(context, 1);
    gl->glBegin(GL_POINTS);
    points(int(kImmMaxVertices));
    EXPECT_TRUE(batches.empty());
    gl->glVertex2f(0, 0);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertexCount, kImmMaxVertices + 1);
    gl->glEnd();
    flush();

    batches.clear();
    gl->glBegin(GL_TRIANGLES);
    for (uint32_t v = 0; v <= kImmMaxVertices; ++v) {
        gl->glEdgeFlag(v % 2 ? GL_FALSE : GL_TRUE);
        gl->glVertex2f(float(v), 0);
    }
    // The complete triangles are drawn; vertex 8190, whose flag was kept,
    // starts the next batch.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertexCount, kImmMaxVertices);
    EXPECT_EQ(batches[0].edgeFlags.back(), 0);  // vertex 8189
    EXPECT_EQ(context->imm.edgeFlags[0], 1);    // vertex 8190
    gl->glEnd();
    flush();

    // A colour, a normal, eight texture units, generic attributes 1 to 15
    // and the position: 103 words a vertex, so the area's limit comes
    // before the vertex count's, and the three vertices a strip carries
    // into the next batch are 309 words.
    batches.clear();
    gl->glBegin(GL_TRIANGLE_STRIP);
    const int total = 6000;
    for (int v = 0; v < total; ++v) {
        gl->glColor3f(1, 0, 0);
        gl->glNormal3f(0, 1, 0);
        for (GLenum unit = 0; unit < 8; ++unit) gl->glMultiTexCoord4f(GL_TEXTURE0 + unit, float(v), 0, 0, 1);
        for (GLuint i = 1; i < 16; ++i) gl->glVertexAttrib4f(i, float(v), float(i), 0, 1);
        gl->glVertex2f(float(v), 0);
    }
    gl->glEnd();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].vertexSize, 103u);
    // The position of vertex 5086 (at 5086 * 412 + 396 bytes) is the first
    // past the limit; the strip's complete pairs are drawn.
    EXPECT_EQ(batches[0].vertexCount, 5086u);
    // The strip goes on in the second batch from the last two vertices
    // drawn, whole.
    const Batch& second = batches[1];
    EXPECT_EQ(second.at(0, 0)[0], batches[0].at(batches[0].vertexCount - 2, 0)[0]);
    EXPECT_EQ(second.at(1, 16 + 15), batches[0].at(batches[0].vertexCount - 1, 16 + 15));
    EXPECT_EQ(second.at(2, 8 + 7), (Floats{5086, 0, 0, 1}));
    EXPECT_EQ(batches[0].vertexCount + second.vertexCount - 2, uint32_t(total));
}

// glEnd outside glBegin/glEnd with the checks off ends nothing: the batch
// held back is still drawn whole.
TEST_F(ImmediateModeEgl, AStrayGlEndKeepsTheHeldBackBatch) {
    gl->glBegin(GL_TRIANGLES);
    points(3);
    gl->glEnd();
    EXPECT_TRUE(batches.empty());
    context->validateArguments = 0;
    gl->glEnd();
    EXPECT_EQ(context->beginEnd, uint32_t(kBeginEndVcachePending));
    gl->glBegin(GL_LINES);
    points(2);
    gl->glEnd();
    context->validateArguments = 1;
    flush();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].mode, uint32_t(GL_TRIANGLES));
    EXPECT_EQ(batches[0].vertexCount, 3u);
}

// A generic value set after glEnd while a batch is held back: the batch is
// drawn with the value its vertices were given with.
TEST_F(ImmediateModeEgl, AGenericValueAfterGlEndDrawsTheHeldBackBatchFirst) {
    gl->glVertexAttribI4i(3, 0, 0, 0, 1);
    gl->glBegin(GL_TRIANGLES);
    points(3);
    gl->glEnd();
    gl->glVertexAttrib4f(3, 5, 5, 5, 5);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].generic3x, 0.0f);
}

// The errors of the Begin/End rules, with the checks on and off.
TEST_F(ImmediateModeEgl, BeginEndErrors) {
    struct Row {
        const char* what;
        bool checks;
        std::function<void(const Gl&)> run;
        GLenum error;
    };
    const std::vector<Row> rows = {
        {"nested glBegin", true, [](const Gl& g) { g.glBegin(GL_POINTS), g.glBegin(GL_POINTS), g.glEnd(); },
         GL_INVALID_OPERATION},
        {"nested glBegin, checks off", false, [](const Gl& g) { g.glBegin(GL_POINTS), g.glBegin(GL_LINES), g.glEnd(); },
         GL_NO_ERROR},
        {"glEnd alone", true, [](const Gl& g) { g.glEnd(); }, GL_INVALID_OPERATION},
        {"glBindBuffer inside", true,
         [](const Gl& g) { g.glBegin(GL_POINTS), g.glBindBuffer(GL_ARRAY_BUFFER, 0), g.glEnd(); },
         GL_INVALID_OPERATION},
        {"glGetFloatv inside", true,
         [](const Gl& g) {
             GLfloat v[4];
             g.glBegin(GL_POINTS), g.glGetFloatv(GL_CURRENT_COLOR, v), g.glEnd();
         },
         GL_INVALID_OPERATION},
        {"mode 15", true, [](const Gl& g) { g.glBegin(15); }, GL_INVALID_ENUM},
        {"GL_PATCHES", true, [](const Gl& g) { g.glBegin(GL_PATCHES), g.glEnd(); }, GL_NO_ERROR},
        {"glVertexAttribL2d inside, checks off", false,
         [](const Gl& g) { g.glBegin(GL_POINTS), g.glVertexAttribL2d(1, 1, 2), g.glEnd(); }, GL_INVALID_OPERATION},
        {"glVertexAttrib2d inside", true,
         [](const Gl& g) { g.glBegin(GL_POINTS), g.glVertexAttrib2d(1, 1, 2), g.glEnd(); }, GL_NO_ERROR},
        {"glMultiTexCoord2f of unit 8", true, [](const Gl& g) { g.glMultiTexCoord2f(GL_TEXTURE8, 1, 2); },
         GL_INVALID_ENUM},
        {"glMultiTexCoord2f of unit 8, checks off", false, [](const Gl& g) { g.glMultiTexCoord2f(GL_TEXTURE8, 1, 2); },
         GL_NO_ERROR},
        {"glColorP3ui of 10F_11F_11F", true, [](const Gl& g) { g.glColorP3ui(GL_UNSIGNED_INT_10F_11F_11F_REV, 0); },
         GL_INVALID_ENUM},
        {"glVertexAttribP4ui of 10F_11F_11F", true,
         [](const Gl& g) { g.glVertexAttribP4ui(1, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0); }, GL_INVALID_ENUM},
        {"glVertexAttribP1ui, bad index and type", true,
         [](const Gl& g) { g.glVertexAttribP1ui(99, GL_FLOAT, GL_FALSE, 0); }, GL_INVALID_VALUE},
        {"glIndexf does nothing", true, [](const Gl& g) { g.glIndexf(3); }, GL_NO_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        context->validateArguments = row.checks ? 1 : 0;
        row.run(*gl);
        context->validateArguments = 1;
        EXPECT_EQ(gl->glGetError(), row.error);
        EXPECT_EQ(context->beginEnd == kBeginEndInside, false);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
    // The texture coordinate of unit 7 is stored, of unit 8 not.
    gl->glMultiTexCoord2f(GL_TEXTURE7, 3, 4);
    const CurrentAttribSlot& t7 = context->state.current.attribs[kCurrentAttribTexCoord0 + 7];
    EXPECT_EQ((Floats{t7.x, t7.y, t7.z, t7.w}), (Floats{3, 4, 0, 1}));

    // An incomplete framebuffer object bound for drawing: no primitive.
    GLuint fbo = 0;
    gl->glGenFramebuffers(1, &fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glBegin(GL_TRIANGLES);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    EXPECT_NE(context->beginEnd, uint32_t(kBeginEndInside));
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &fbo);
}

// The current values a sequence leaves, read back with glGetFloatv and
// glGetVertexAttribfv: after glEnd of a batch the draw still holds back,
// for each conversion of the attribute commands, and for each packed word.
void readCurrent(const Gl& g, PeerValues& out) {
    const GLenum pnames[] = {GL_CURRENT_COLOR, GL_CURRENT_NORMAL, GL_CURRENT_TEXTURE_COORDS, GL_CURRENT_SECONDARY_COLOR,
                             GL_CURRENT_FOG_COORD};
    for (const GLenum pname : pnames) {
        GLfloat v[4] = {-7, -7, -7, -7};
        g.glGetFloatv(pname, v);
        // The secondary colour's alpha is the driver's own (0).
        const int n = pname == GL_CURRENT_FOG_COORD
                          ? 1
                          : (pname == GL_CURRENT_NORMAL || pname == GL_CURRENT_SECONDARY_COLOR ? 3 : 4);
        for (int i = 0; i < n; ++i) out.push_back(v[i]);
    }
    for (GLuint index : {1u, 2u}) {
        GLfloat v[4] = {-7, -7, -7, -7};
        g.glGetVertexAttribfv(index, GL_CURRENT_VERTEX_ATTRIB, v);
        for (float f : v) out.push_back(f);
    }
    out.push_back(g.glGetError());
}

struct ValueCase {
    const char* what;
    void (*run)(const Gl& g);
};
const std::vector<ValueCase>& valueCases() {
    static const std::vector<ValueCase> cases = {
        {"after glEnd, triangles held back",
         [](const Gl& g) {
             g.glBegin(GL_TRIANGLES);
             for (int v = 0; v < 3; ++v) {
                 g.glColor4f(0.1f * v, 0.2f, 0.3f, 0.4f);
                 g.glNormal3f(v, 1, 0);
                 g.glTexCoord2f(v, 5);
                 g.glSecondaryColor3f(0.5f, v, 0.25f);
                 g.glFogCoordf(2.0f * v);
                 g.glVertexAttrib4f(1, v, 1, 2, 3);
                 g.glVertex3f(v, 0, 0);
             }
             g.glEnd();
         }},
        {"the last vertex omits the colour",
         [](const Gl& g) {
             g.glBegin(GL_LINES);
             g.glColor3f(0.5f, 0.25f, 1);
             g.glVertex2f(0, 0);
             g.glVertex2f(1, 0);
             g.glEnd();
         }},
        {"unsigned colours",
         [](const Gl& g) {
             g.glColor3ui(0xFFFFFFFFu, 0, 0x80000000u);
             g.glSecondaryColor3ub(255, 0, 3);
         }},
        {"texture coordinates by value",
         [](const Gl& g) {
             g.glTexCoord1i(5);
             g.glColor3us(65535, 0, 1000);
         }},
        {"texture coordinates, four shorts",
         [](const Gl& g) {
             const GLshort v[4] = {1, 2, 3, 4};
             g.glTexCoord4sv(v);
         }},
        {"packed colour and normal, 2_10_10_10",
         [](const Gl& g) {
             g.glColorP3ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0x3FF);
             g.glNormalP3ui(GL_INT_2_10_10_10_REV, 0x200u | (0x1FFu << 10) | (0x3FFu << 20));
             g.glSecondaryColorP3ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0x155u << 10);
         }},
        {"packed colour with alpha, texture coordinates",
         [](const Gl& g) {
             g.glColorP4ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0xFFFFFFFFu);
             g.glTexCoordP4ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0xC0000000u);
         }},
        {"packed texture coordinates, signed",
         [](const Gl& g) {
             g.glTexCoordP2ui(GL_INT_2_10_10_10_REV, 0x3FFFFFFFu);
             g.glColorP3ui(GL_INT_2_10_10_10_REV, 0x1FFu | (0x200u << 10));
         }},
        {"packed generic attributes",
         [](const Gl& g) {
             g.glVertexAttribP4ui(1, GL_INT_2_10_10_10_REV, GL_FALSE, 0x00000200u);
             g.glVertexAttribP3ui(2, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0x3C0u | (0x1E0u << 22));
         }},
        {"packed generic attributes, normalised",
         [](const Gl& g) {
             g.glVertexAttribP4ui(1, GL_INT_2_10_10_10_REV, GL_TRUE, 0x201u | (0x1FFu << 10) | (0x3FFu << 20));
             g.glVertexAttribP4ui(2, GL_UNSIGNED_INT_2_10_10_10_REV, GL_TRUE, 0x7FFFFFFFu);
         }},
        {"packed values inside glBegin/glEnd",
         [](const Gl& g) {
             g.glBegin(GL_POINTS);
             g.glColorP3ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0x3FFu << 10);
             g.glMultiTexCoordP3ui(GL_TEXTURE0, GL_UNSIGNED_INT_2_10_10_10_REV, 7u | (9u << 20));
             g.glVertexP3ui(GL_INT_2_10_10_10_REV, 0x3FFFFFFFu);
             g.glEnd();
         }},
    };
    return cases;
}

void runValueCases(PeerValues& out) {
    const Gl g;
    // A complete framebuffer object, so that glBegin draws on either driver.
    GLuint fbo = 0, rb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    for (const ValueCase& c : valueCases()) {
        // The defaults first, so that every case starts alike.
        g.glColor4f(1, 1, 1, 1);
        g.glNormal3f(0, 0, 1);
        g.glTexCoord4f(0, 0, 0, 1);
        g.glSecondaryColor3f(0, 0, 0);
        g.glFogCoordf(0);
        g.glVertexAttrib4f(1, 0, 0, 0, 1);
        g.glVertexAttrib4f(2, 0, 0, 0, 1);
        c.run(g);
        readCurrent(g, out);
    }
}

// The peer's conversions may round the normalising products once where
// the chip's round twice: a unit in the last place apart is the same value.
bool sameValue(double a, double b) {
    if (a == b) return true;
    return std::fabs(a - b) <= std::ldexp(std::max(std::fabs(a), std::fabs(b)), -22);
}

TEST_F(ImmediateModeEgl, CurrentValuesAndPackedFormatsAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runValueCases, &expected, &why)) << why;
    PeerValues got;
    runValueCases(got);
    ASSERT_EQ(got.size(), expected.size());
    const size_t perCase = got.size() / valueCases().size();
    for (size_t at = 0; at < got.size(); ++at)
        EXPECT_TRUE(sameValue(got[at], expected[at])) << valueCases()[at / perCase].what << ", value " << at % perCase
                                                      << ": " << got[at] << " against " << expected[at];
}

// The signed normalisations: c / (2^(b-1) - 1), -1.0 at the most negative
// value (llvmpipe keeps the older (2c + 1) / (2^b - 1) for these commands);
// the packed signed alpha takes the same 1/511 as the other fields.
TEST_F(ImmediateModeEgl, SignedNormalisations) {
    const CurrentAttribSlot* attribs = context->state.current.attribs;
    const auto color = [&] {
        const CurrentAttribSlot& c = attribs[kCurrentAttribColor];
        return Floats{c.x, c.y, c.z, c.w};
    };
    const auto normal = [&] {
        const CurrentAttribSlot& n = attribs[kCurrentAttribNormal];
        return Floats{n.x, n.y, n.z};
    };
    gl->glColor3b(-128, 0, 127);
    EXPECT_EQ(color(), (Floats{-1, 0, 1, 1}));
    gl->glColor3s(32767, -32768, 100);
    EXPECT_EQ(color(), (Floats{1, -1, 100 * floatOf(0x38000100), 1}));  // 1/32767 as a float
    gl->glColor4i(-2147483647 - 1, 2147483647, 0, 1 << 30);
    EXPECT_EQ(color(), (Floats{-1, 1, 0, float(double(1 << 30) / 2147483647.0)}));
    gl->glNormal3b(-128, 127, 5);
    EXPECT_EQ(normal(), (Floats{-1, 1, 5 * floatOf(0x3C010204)}));  // 1/127 as a float
    gl->glNormal3i(-2147483647 - 1, 0, 2147483647);
    EXPECT_EQ(normal(), (Floats{-1, 0, 1}));
    gl->glColorP4ui(GL_INT_2_10_10_10_REV, 0x80000000u | 0x1FFu | (0x201u << 10));
    EXPECT_EQ(color(), (Floats{1, -1, 0, -1}));  // -512 and -511 both -1.0; the 2-bit w of -2 too
    gl->glColorP4ui(GL_UNSIGNED_INT_2_10_10_10_REV, 1u << 30);
    EXPECT_EQ(color()[3], 0x1.555556p-2f);  // alpha field 1: 1/3
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
