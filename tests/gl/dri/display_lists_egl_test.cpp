// Display lists as an application reaches them through libgbm and EGL in a
// compatibility context: the errors of the list commands, the list state
// queries, the commands that act at once while a list is compiled, and
// lists replayed through the context's own glBegin and glEnd (the
// attribute entries of the context's copies are replaced by entries of the
// test that note what they are given), lists of state commands whose state
// reads back as llvmpipe's, and a list that draws into a window:
// the batch and the vertex words the simulated GPU receives are those of the
// same commands issued directly.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_context.h"
#include "gl/context/immediate_buffer.h"
#include "gl/objects/vertex_array.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/keep_every_attribute.h"
#include "tests/gl/dri/gpu_submissions.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

struct Noted {
    std::string command;
    std::vector<float> values;
    bool operator==(const Noted& o) const { return command == o.command && values == o.values; }
};
std::ostream& operator<<(std::ostream& os, const Noted& n) {
    os << n.command;
    for (float v : n.values) os << " " << v;
    return os;
}
std::vector<Noted> g_noted;

void noteColor3fv(const GLfloat* v) { g_noted.push_back({"glColor3fv", {v[0], v[1], v[2]}}); }
void noteVertex3fv(const GLfloat* v) { g_noted.push_back({"glVertex3fv", {v[0], v[1], v[2]}}); }
void noteColor3f(GLfloat r, GLfloat g, GLfloat b) { g_noted.push_back({"glColor3f", {r, g, b}}); }
void noteVertex3f(GLfloat x, GLfloat y, GLfloat z) { g_noted.push_back({"glVertex3f", {x, y, z}}); }

struct ListCommands {
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glCallLists);
    GL_PROC1(glGenLists);
    GL_PROC1(glDeleteLists);
    GL_PROC1(glIsList);
    GL_PROC1(glListBase);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glColor3f);
    GL_PROC1(glVertex3f);
    GL_PROC1(glGetError);
    GL_PROC1(glGetIntegerv);
    GLint integer(GLenum pname) const {
        GLint v = -7;
        glGetIntegerv(pname, &v);
        return v;
    }
};

std::vector<std::string>* g_rowNames = nullptr;

class DisplayListsEgl : public dritest::EglSessionTest {
protected:
    // Runs the sequence on llvmpipe, then here, and compares the numbers
    // read back, row by row.
    void readsBackAsLlvmpipe(void (*sequence)(dritest::PeerValues&)) {
        dritest::PeerValues expected;
        std::string why;
        ASSERT_TRUE(dritest::runOnLlvmpipe(sequence, &expected, &why)) << why;
        ASSERT_NE(compat(), nullptr);
        std::vector<std::string> names;
        g_rowNames = &names;
        dritest::PeerValues got;
        sequence(got);
        g_rowNames = nullptr;
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << names[i] << ": " << got[i] << " where llvmpipe reads " << expected[i];
    }
    GLContext* compat() {
        if (!session->makeCurrent(dritest::kEglCompat)) return nullptr;
        return EglSession::current();
    }
    // The colour and vertex commands of the outside and inside copies note
    // their calls.
    static void noteAttributes(GLContext* context) {
        for (DispatchTable* t : {&context->dispatch.dispatchCompat, &context->dispatch.dispatchBegin}) {
            t->slots[glslot::glColor3fv] = reinterpret_cast<DispatchEntry>(noteColor3fv);
            t->slots[glslot::glVertex3fv] = reinterpret_cast<DispatchEntry>(noteVertex3fv);
            t->slots[glslot::glColor3f] = reinterpret_cast<DispatchEntry>(noteColor3f);
            t->slots[glslot::glVertex3f] = reinterpret_cast<DispatchEntry>(noteVertex3f);
        }
        // With the normal read the draw paths never put the plain glVertex3fv
        // back over the noting one.
        dritest::keepEveryAttribute(context);
        g_noted.clear();
    }
};

TEST_F(DisplayListsEgl, ListCommandErrors) {
    GLContext* context = compat();
    ASSERT_NE(context, nullptr);
    ListCommands gl;
    const GLint one = 1;
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Case cases[] = {
        {"glNewList(0, GL_COMPILE)", [&] { gl.glNewList(0, GL_COMPILE); }, GL_INVALID_VALUE},
        {"glNewList(1, GL_RENDER)", [&] { gl.glNewList(1, GL_RENDER); }, GL_INVALID_ENUM},
        {"glNewList(0, 0): the mode first", [&] { gl.glNewList(0, 0); }, GL_INVALID_ENUM},
        {"glEndList with no list open", [&] { gl.glEndList(); }, GL_INVALID_OPERATION},
        {"glCallList(0)", [&] { gl.glCallList(0); }, GL_INVALID_VALUE},
        {"glCallLists(-1)", [&] { gl.glCallLists(-1, GL_INT, &one); }, GL_INVALID_VALUE},
        {"glCallLists(0)", [&] { gl.glCallLists(0, 0x1234, &one); }, GL_NO_ERROR},
        {"glCallLists(GL_DOUBLE)", [&] { gl.glCallLists(1, GL_DOUBLE, &one); }, GL_INVALID_ENUM},
        {"glGenLists(-1)", [&] { EXPECT_EQ(gl.glGenLists(-1), 0u); }, GL_INVALID_VALUE},
        {"glGenLists(0)", [&] { EXPECT_EQ(gl.glGenLists(0), 0u); }, GL_NO_ERROR},
        {"glDeleteLists(5, -1)", [&] { gl.glDeleteLists(5, -1); }, GL_INVALID_VALUE},
        {"glDeleteLists(5, 0)", [&] { gl.glDeleteLists(5, 0); }, GL_NO_ERROR},
        {"glCallList of no list", [&] { gl.glCallList(77); }, GL_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(gl.integer(GL_LIST_MODE), 0);
        EXPECT_EQ(gl.integer(GL_LIST_INDEX), 0);
    }
    // Between glBegin and glEnd the name commands are refused, checks on or
    // off; glCallList passes. (glGetError is itself refused there: each
    // error is read after leaving.)
    for (uint8_t checks : {1, 0}) {
        const auto inside = [&](const std::function<void()>& call) {
            context->validateArguments = checks;
            context->beginEnd = kBeginEndInside;
            call();
            context->beginEnd = kBeginEndOutside;
            context->validateArguments = 1;
            return gl.glGetError();
        };
        const GLenum newList = inside([&] { gl.glNewList(3, GL_COMPILE); });
        const GLenum genLists = inside([&] { EXPECT_EQ(gl.glGenLists(2), 0u); });
        const GLenum listBase = inside([&] { gl.glListBase(4); });
        const GLenum callList = inside([&] { gl.glCallList(77); });
        EXPECT_EQ(newList, GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(genLists, GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(listBase, GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(callList, GLenum(GL_NO_ERROR));
        EXPECT_EQ(gl.integer(GL_LIST_BASE), 0);
    }
}

// While a list is open the state queries name it; a second glNewList is
// refused and the open list goes on recording; glGenLists, glIsList and
// glGetError act at once; glColor3f is only recorded.
TEST_F(DisplayListsEgl, CompileModeRecordsAndActsAtOnce) {
    GLContext* context = compat();
    ASSERT_NE(context, nullptr);
    noteAttributes(context);
    ListCommands gl;
    EXPECT_EQ(gl.glGenLists(3), 1u);
    EXPECT_EQ(gl.integer(GL_MAX_LIST_NESTING), 64);
    gl.glNewList(2, GL_COMPILE);
    EXPECT_EQ(gl.integer(GL_LIST_MODE), GL_COMPILE);
    EXPECT_EQ(gl.integer(GL_LIST_INDEX), 2);
    gl.glNewList(3, GL_COMPILE_AND_EXECUTE);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gl.integer(GL_LIST_INDEX), 2);
    EXPECT_EQ(gl.glGenLists(1), 4u);
    // The name of the list being compiled is in use.
    EXPECT_EQ(gl.glIsList(2), GLboolean(GL_TRUE));
    // Indexed queries answer too, rather than leave the outputs unwritten.
    GLint box[4] = {-1, -1, -1, -1};
    glProcOf<PFNGLGETINTEGERI_VPROC>("glGetIntegeri_v")(GL_VIEWPORT, 0, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_GE(box[2], 0);
    gl.glColor3f(0.25f, 0.5f, 1);
    EXPECT_TRUE(g_noted.empty());
    gl.glEndList();
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(gl.integer(GL_LIST_MODE), 0);
    EXPECT_EQ(gl.glIsList(2), GLboolean(GL_TRUE));
    gl.glCallList(2);
    EXPECT_EQ(g_noted, (std::vector<Noted>{{"glColor3fv", {0.25f, 0.5f, 1}}}));
    gl.glDeleteLists(1, 4);
    EXPECT_EQ(gl.glIsList(2), GLboolean(GL_FALSE));
    g_noted.clear();
    gl.glCallList(2);
    EXPECT_TRUE(g_noted.empty());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

// The buffer commands act at once while a list is compiled: a buffer made,
// bound and filled then answers its size, in GL_COMPILE mode and in
// GL_COMPILE_AND_EXECUTE mode alike. Once the list's glBegin has run (a
// primitive is open) they are refused, and glGetError itself answers 0
// there: the error is read after glEnd, and no name was written.
TEST_F(DisplayListsEgl, BufferCommandsActAtOnceWhileCompiling) {
    ASSERT_NE(compat(), nullptr);
    ListCommands gl;
    auto genBuffers = glProcOf<PFNGLGENBUFFERSPROC>("glGenBuffers");
    auto bindBuffer = glProcOf<PFNGLBINDBUFFERPROC>("glBindBuffer");
    auto bufferData = glProcOf<PFNGLBUFFERDATAPROC>("glBufferData");
    auto parameter = glProcOf<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
    const uint8_t bytes[81] = {1, 2, 3};
    const GLuint list = gl.glGenLists(2);
    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
        SCOPED_TRACE(mode == GL_COMPILE ? "GL_COMPILE" : "GL_COMPILE_AND_EXECUTE");
        gl.glNewList(mode == GL_COMPILE ? list : list + 1, mode);
        GLuint buffer = 0;
        genBuffers(1, &buffer);
        EXPECT_NE(buffer, 0u);
        bindBuffer(GL_ARRAY_BUFFER, buffer);
        bufferData(GL_ARRAY_BUFFER, sizeof bytes, bytes, GL_STATIC_DRAW);
        GLint size = -1;
        parameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, GLint(sizeof bytes));
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        gl.glBegin(GL_POINTS);
        GLuint inside = 0;
        genBuffers(1, &inside);
        // Compiled only, the glBegin opened nothing.
        EXPECT_EQ(inside != 0, mode == GL_COMPILE);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        gl.glEnd();
        EXPECT_EQ(gl.glGetError(), mode == GL_COMPILE ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_OPERATION));
        gl.glEndList();
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        size = -1;
        parameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, GLint(sizeof bytes));
    }
    gl.glDeleteLists(list, 2);
}

// A triangle whose last colour follows its last vertex is not turned into
// a compiled block: it replays through the context's own glBegin and glEnd,
// its colours and vertices reaching the inside copy in order, and the
// context is outside glBegin/glEnd after it. In GL_COMPILE_AND_EXECUTE mode
// the commands also run while recorded, and recording goes on after the
// list's glBegin.
TEST_F(DisplayListsEgl, TriangleListReplaysThroughBeginAndEnd) {
    GLContext* context = compat();
    ASSERT_NE(context, nullptr);
    noteAttributes(context);
    ListCommands gl;
    const std::vector<Noted> replayed = {
        {"glColor3fv", {1, 0, 0}}, {"glVertex3fv", {-1, -1, 0}}, {"glColor3fv", {0, 1, 0}}, {"glVertex3fv", {1, -1, 0}},
        {"glColor3fv", {0, 0, 1}}, {"glVertex3fv", {0, 1, 0}},   {"glColor3fv", {1, 1, 1}},
    };
    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
        SCOPED_TRACE(mode);
        g_noted.clear();
        gl.glNewList(5, mode);
        gl.glBegin(GL_TRIANGLES);
        EXPECT_EQ(context->beginEnd, mode == GL_COMPILE ? kBeginEndOutside : kBeginEndInside);
        gl.glColor3f(1, 0, 0);
        gl.glVertex3f(-1, -1, 0);
        gl.glColor3f(0, 1, 0);
        gl.glVertex3f(1, -1, 0);
        gl.glColor3f(0, 0, 1);
        gl.glVertex3f(0, 1, 0);
        gl.glColor3f(1, 1, 1);
        gl.glEnd();
        gl.glEndList();
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(context->beginEnd, kBeginEndOutside);
        if (mode == GL_COMPILE) {
            EXPECT_TRUE(g_noted.empty());
        } else {
            ASSERT_EQ(g_noted.size(), 7u);
            EXPECT_EQ(g_noted[1], (Noted{"glVertex3f", {-1, -1, 0}}));
        }
        g_noted.clear();
        gl.glCallList(5);
        EXPECT_EQ(g_noted, replayed);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(context->beginEnd, kBeginEndOutside);
    }
}

// ---- A list that draws ---------------------------------------------------

// One batch as the draw path received it: its vertices slot by slot, each
// value widened to four components (packed colours unpacked), so that a
// list's compiled block compares with the glBegin/glEnd batch of the same
// commands whatever the interleaved layout; the raw words are kept to find
// the upload.
struct DrawnBatch {
    uint32_t mode = 0;
    uint32_t vertexCount = 0;
    uint32_t slots = 0;
    std::vector<float> values;
    std::vector<uint16_t> indices;
    std::vector<float> words;
    bool operator==(const DrawnBatch& o) const { return mode == o.mode && slots == o.slots && values == o.values; }
};
std::ostream& operator<<(std::ostream& os, const DrawnBatch& b) {
    os << "mode " << b.mode << ", " << b.vertexCount << " vertices, slots " << b.slots << ":";
    for (float v : b.values) os << " " << v;
    os << "; indices";
    for (uint16_t i : b.indices) os << " " << i;
    return os;
}
std::vector<DrawnBatch>* g_drawn = nullptr;
constexpr uint32_t kArrayDraw = 0xFFFF;
DriverHook g_realDraw = nullptr;

intptr_t noteDraw(GLContext* context) {
    const DrawDescription& d = context->draw;
    const VertexBinding& binding = d.bindings[0];
    DrawnBatch batch;
    batch.mode = d.primitive;
    if (d.layoutKind == kDrawLayoutArrays) {
        // A draw from the application's arrays: noted, not read.
        batch.mode = kArrayDraw;
        g_drawn->push_back(batch);
        return g_realDraw ? g_realDraw(context) : 0;
    }
    batch.vertexCount = uint32_t(d.last);
    std::vector<const DrawStream*> streams;
    for (uint32_t e = 0; e < binding.elementCount; ++e) streams.push_back(&binding.elements[e]);
    std::sort(streams.begin(), streams.end(),
              [](const DrawStream* x, const DrawStream* y) { return x->attribIndex < y->attribIndex; });
    const auto* base = reinterpret_cast<const uint8_t*>(uintptr_t(binding.base));
    for (const DrawStream* s : streams) batch.slots |= 1u << s->attribIndex;
    for (uint32_t v = 0; v < batch.vertexCount; ++v) {
        for (const DrawStream* s : streams) {
            float value[4] = {0, 0, 0, 1};
            const uint8_t* at = base + size_t(v) * binding.stride + s->offset;
            for (int c = 0; c < s->components && c < 4; ++c) {
                if (s->type == GL_UNSIGNED_BYTE)
                    value[c] = float(at[c]) * (1.0f / 255.0f);
                else
                    memcpy(&value[c], at + 4 * c, 4);
            }
            batch.values.insert(batch.values.end(), value, value + 4);
        }
    }
    // The vertices in the order the primitives take them: an index list
    // and an unindexed strip (as its triangles) give the same sequence.
    std::vector<uint32_t> order;
    if (d.indexCountPtr && d.indices) {
        const auto* indices = static_cast<const uint16_t*>(d.indices);
        order.assign(indices, indices + *d.indexCountPtr);
    } else if (batch.mode == GL_TRIANGLE_STRIP) {
        for (uint32_t i = 0; i + 2 < batch.vertexCount; ++i)
            order.insert(order.end(), {i % 2 ? i + 1 : i, i % 2 ? i : i + 1, i + 2});
        batch.mode = GL_TRIANGLES;
    }
    if (!order.empty()) {
        const size_t width = streams.size() * 4;
        std::vector<float> ordered;
        for (uint32_t i : order)
            ordered.insert(ordered.end(), batch.values.begin() + i * width, batch.values.begin() + (i + 1) * width);
        batch.values = ordered;
        batch.indices.assign(order.begin(), order.end());
    }
    const auto* words = reinterpret_cast<const float*>(base);
    batch.words.assign(words, words + size_t(batch.vertexCount) * binding.stride / 4);
    g_drawn->push_back(batch);
    return g_realDraw ? g_realDraw(context) : 0;
}

struct DrawCommands {
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glColor3f);
    GL_PROC1(glColor4ub);
    GL_PROC1(glNormal3s);
    GL_PROC1(glTexCoord2d);
    GL_PROC1(glVertex3f);
    GL_PROC1(glVertex3fv);
    GL_PROC1(glColor4fv);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glColorPointer);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glDrawElements);
    GL_PROC1(glVertex2i);
    GL_PROC1(glFlush);
    GL_PROC1(glGetError);
    GL_PROC1(glGetFloatv);
};

class DisplayListDraws : public dritest::EglSessionTest {
protected:
    std::unique_ptr<dritest::EglWindow> window;
    GLContext* context = nullptr;
    std::unique_ptr<DrawCommands> gl;
    std::vector<DrawnBatch> drawn;

    void SetUp() override {
        EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session);
        ASSERT_TRUE(window->open(dritest::kEglCompat));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        // Issued directly, the vertices keep every attribute, as the list's
        // block does.
        dritest::keepEveryAttribute(context);
        gl = std::make_unique<DrawCommands>();
        g_drawn = &drawn;
        g_realDraw = context->hooks.Draw;
        context->hooks.Draw = noteDraw;
    }
    void TearDown() override {
        if (context) context->hooks.Draw = g_realDraw;
        g_drawn = nullptr;
        window.reset();
        EglSessionTest::TearDown();
    }
    // A triangle with a colour per vertex, then a strip whose commands take
    // other source types (converted when recorded, as glVertex2i and the
    // byte colour are when issued).
    void triangles() {
        gl->glBegin(GL_TRIANGLES);
        gl->glColor3f(1, 0, 0);
        gl->glVertex3f(-1, -1, 0);
        gl->glColor3f(0, 1, 0);
        gl->glVertex3f(1, -1, 0);
        gl->glColor3f(0, 0, 1);
        gl->glVertex3f(0, 1, 0.5f);
        gl->glEnd();
        gl->glBegin(GL_TRIANGLE_STRIP);
        gl->glColor4ub(255, 128, 0, 64);
        gl->glNormal3s(0, 0, 32767);
        gl->glTexCoord2d(0.25, 0.75);
        gl->glVertex2i(-2, 3);
        gl->glVertex2i(2, 3);
        gl->glColor4ub(0, 0, 255, 255);
        gl->glVertex2i(0, -3);
        gl->glEnd();
    }
    // What the simulated GPU received since a count holds the words of a
    // batch in an allocation of a submission that holds the draw packet
    // (when one is given).
    static bool uploaded(uint32_t since, const DrawnBatch& batch, const dritest::Words& packet) {
        std::vector<uint32_t> bytes(batch.words.size());
        memcpy(bytes.data(), batch.words.data(), bytes.size() * 4);
        for (const SimGpuSubmission& s : dritest::sentSince(since).subs) {
            if (!packet.empty() && dritest::findWords(s, packet) < 0) continue;
            for (uint32_t i = 0; i < s.allocationCount; ++i) {
                uint64_t size = 0;
                const auto* memory =
                    static_cast<const uint32_t*>(simGpuAllocationMemory(s.allocations[i].hAllocation, &size));
                if (memory && size >= bytes.size() * 4 &&
                    std::search(memory, memory + size / 4, bytes.begin(), bytes.end()) != memory + size / 4)
                    return true;
            }
        }
        return false;
    }
};

// The list draws what the same commands draw when issued directly: the same
// batches (mode, layout, vertex words) reach the draw path, and the same
// vertex words reach the simulated GPU with the draw of their vertices.
// GL_COMPILE draws nothing while recording; GL_COMPILE_AND_EXECUTE draws at
// once and again at every glCallList. The current colour afterwards is the
// last one of the list in both ways.
TEST_F(DisplayListDraws, AListDrawsTheVerticesOfItsCommands) {
    triangles();
    gl->glFlush();
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(drawn.size(), 2u);
    const std::vector<DrawnBatch> direct = drawn;
    EXPECT_EQ(direct[0].vertexCount, 3u);
    EXPECT_EQ(direct[1].vertexCount, 3u);
    GLfloat directColour[4];
    gl->glGetFloatv(GL_CURRENT_COLOR, directColour);

    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
        SCOPED_TRACE(mode == GL_COMPILE ? "GL_COMPILE" : "GL_COMPILE_AND_EXECUTE");
        gl->glColor3f(0.5f, 0.5f, 0.5f);
        drawn.clear();
        gl->glNewList(7, mode);
        triangles();
        gl->glEndList();
        gl->glFlush();
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        if (mode == GL_COMPILE) {
            EXPECT_TRUE(drawn.empty());
        } else {
            EXPECT_EQ(drawn, direct);
        }
        for (int call = 0; call < 2; ++call) {
            drawn.clear();
            const uint32_t since = simGpuSubmissionCount();
            gl->glCallList(7);
            gl->glFlush();
            EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(drawn, direct);
            ASSERT_EQ(drawn.size(), 2u);
            // Opcode 7, triangles, three vertices from the first.
            EXPECT_TRUE(uploaded(since, drawn[0], {0x70000640, 1, 3, 0})) << "the triangle's words with its draw";
            EXPECT_TRUE(uploaded(since, drawn[1], {})) << "the strip's words";
            GLfloat colour[4];
            gl->glGetFloatv(GL_CURRENT_COLOR, colour);
            EXPECT_EQ(std::vector<float>(colour, colour + 4), std::vector<float>(directColour, directColour + 4));
        }
    }
}

// Array draws in a list read the client arrays when the list is compiled:
// changing the arrays after glEndList does not change what the list draws,
// which is what glBegin/glEnd with the values of that moment draw; the
// current colour after the list is the last element's. Refused arguments
// become errors of the list.
TEST_F(DisplayListDraws, ArrayDrawsCopyTheArraysWhenCompiled) {
    float positions[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0};
    float colours[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0.5f};
    const GLushort indices[] = {3, 1, 0};
    auto values = [](const std::vector<DrawnBatch>& batches) {
        std::vector<float> all;
        for (const DrawnBatch& b : batches) {
            EXPECT_EQ(b.mode, uint32_t(GL_TRIANGLES));
            all.insert(all.end(), b.values.begin(), b.values.end());
        }
        return all;
    };
    for (const std::vector<int>& primitive : {std::vector<int>{0, 1, 2}, std::vector<int>{3, 1, 0}}) {
        gl->glBegin(GL_TRIANGLES);
        for (int v : primitive) {
            gl->glColor4fv(colours + 4 * v);
            gl->glVertex3fv(positions + 3 * v);
        }
        gl->glEnd();
    }
    gl->glFlush();
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<float> direct = values(drawn);
    ASSERT_EQ(direct.size(), 6u * 8u);
    GLfloat directColour[4];
    gl->glGetFloatv(GL_CURRENT_COLOR, directColour);

    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
        SCOPED_TRACE(mode == GL_COMPILE ? "GL_COMPILE" : "GL_COMPILE_AND_EXECUTE");
        float p[12], c[16];
        memcpy(p, positions, sizeof p);
        memcpy(c, colours, sizeof c);
        gl->glEnableClientState(GL_VERTEX_ARRAY);
        gl->glEnableClientState(GL_COLOR_ARRAY);
        gl->glVertexPointer(3, GL_FLOAT, 0, p);
        gl->glColorPointer(4, GL_FLOAT, 0, c);
        drawn.clear();
        gl->glNewList(9, mode);
        gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        gl->glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
        gl->glEndList();
        gl->glFlush();
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        // Executed at once, the draws are array draws.
        EXPECT_EQ(drawn.size(), mode == GL_COMPILE ? 0u : 2u);
        for (const DrawnBatch& b : drawn) EXPECT_EQ(b.mode, kArrayDraw);
        // The arrays change, then go away.
        for (float& f : p) f = 7;
        for (float& f : c) f = 0;
        gl->glDisableClientState(GL_VERTEX_ARRAY);
        gl->glDisableClientState(GL_COLOR_ARRAY);
        gl->glColor3f(0.5f, 0.5f, 0.5f);
        drawn.clear();
        gl->glCallList(9);
        gl->glFlush();
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(values(drawn), direct);
        GLfloat colour[4];
        gl->glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(std::vector<float>(colour, colour + 4), std::vector<float>(directColour, directColour + 4));
    }

    // Refused arguments replay as errors; a draw with no position array
    // records nothing.
    gl->glNewList(10, GL_COMPILE);
    gl->glDrawArrays(GL_PATCHES + 1, 0, 3);
    gl->glEndList();
    gl->glNewList(11, GL_COMPILE);
    gl->glDrawArrays(GL_TRIANGLES, 0, -1);
    gl->glEndList();
    gl->glNewList(12, GL_COMPILE);
    gl->glDrawElements(GL_TRIANGLES, 3, GL_FLOAT, indices);
    gl->glEndList();
    gl->glNewList(13, GL_COMPILE);
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);
    gl->glEndList();
    // A negative first is refused, not read before the array.
    gl->glEnableClientState(GL_VERTEX_ARRAY);
    gl->glVertexPointer(3, GL_FLOAT, 0, positions);
    gl->glNewList(14, GL_COMPILE);
    gl->glDrawArrays(GL_TRIANGLES, -1, 3);
    gl->glEndList();
    // Patches are kept; without an evaluation shader they draw nothing and
    // replay the draw's error.
    gl->glNewList(15, GL_COMPILE);
    gl->glDrawArrays(GL_PATCHES, 0, 3);
    gl->glEndList();
    gl->glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    const std::pair<GLuint, GLenum> errors[] = {{10, GL_INVALID_ENUM},  {11, GL_INVALID_VALUE},
                                                {12, GL_INVALID_ENUM},  {13, GL_NO_ERROR},
                                                {14, GL_INVALID_VALUE}, {15, GL_INVALID_OPERATION}};
    for (const auto& [list, error] : errors) {
        drawn.clear();
        gl->glCallList(list);
        gl->glFlush();
        EXPECT_EQ(gl->glGetError(), error) << "list " << list;
        EXPECT_TRUE(drawn.empty());
    }
}

// The draws that amount to plain draws capture the elements they name when
// compiled: range, base-vertex, multi and indirect draws (the indirect
// commands read from client memory or the draw-indirect buffer while
// compiling), and glArrayElement between glBegin and glEnd. Each list,
// called after the arrays and the commands changed, draws what glBegin and
// glEnd with those elements' values draw. Refused arguments are errors of
// the list. In GL_COMPILE_AND_EXECUTE mode the plain draws execute at once
// as well.
TEST_F(DisplayListDraws, ForwardedDrawsCaptureTheElementsTheyName) {
    GL_PROC(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements);
    GL_PROC(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex);
    GL_PROC(PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC, glDrawRangeElementsBaseVertex);
    GL_PROC(PFNGLMULTIDRAWARRAYSPROC, glMultiDrawArrays);
    GL_PROC(PFNGLMULTIDRAWELEMENTSPROC, glMultiDrawElements);
    GL_PROC(PFNGLMULTIDRAWELEMENTSBASEVERTEXPROC, glMultiDrawElementsBaseVertex);
    GL_PROC(PFNGLDRAWARRAYSINDIRECTPROC, glDrawArraysIndirect);
    GL_PROC(PFNGLDRAWELEMENTSINDIRECTPROC, glDrawElementsIndirect);
    GL_PROC(PFNGLMULTIDRAWARRAYSINDIRECTPROC, glMultiDrawArraysIndirect);
    GL_PROC(PFNGLMULTIDRAWELEMENTSINDIRECTPROC, glMultiDrawElementsIndirect);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC1(glArrayElement);
    // Sixteen elements: vertex i at (i, -i, i / 16), colour (i / 16, 1, 0, 1).
    std::vector<float> positions(48), colours(64);
    for (int i = 0; i < 16; ++i) {
        positions[size_t(3 * i)] = float(i), positions[size_t(3 * i + 1)] = float(-i);
        positions[size_t(3 * i + 2)] = float(i) / 16;
        colours[size_t(4 * i)] = float(i) / 16, colours[size_t(4 * i + 1)] = 1, colours[size_t(4 * i + 3)] = 1;
    }
    const std::vector<float> keptPositions = positions, keptColours = colours;
    auto values = [&] {
        std::vector<float> all;
        for (const DrawnBatch& b : drawn) all.insert(all.end(), b.values.begin(), b.values.end());
        drawn.clear();
        return all;
    };
    auto immediate = [&](const std::vector<int>& elements) {
        drawn.clear();
        gl->glBegin(GL_TRIANGLES);
        for (int e : elements) {
            gl->glColor4fv(keptColours.data() + 4 * e);
            gl->glVertex3fv(keptPositions.data() + 3 * e);
        }
        gl->glEnd();
        gl->glFlush();
        return values();
    };
    const GLushort indices[6] = {0, 1, 2, 3, 1, 0};
    const GLushort* indexLists[2] = {indices, indices + 3};
    const GLint firsts[3] = {0, 3, 6};
    const GLsizei counts[3] = {3, 0, 3}, elementCounts[2] = {3, 3};
    const GLint bases[2] = {10, 4};
    GLuint commands[10] = {3, 1, 6, 0, 3, 1, 9, 0};
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    struct Case {
        const char* what;
        std::function<void()> compile;
        std::vector<int> elements;
        GLenum error;
    };
    const Case cases[] = {
        {"glDrawRangeElements",
         [&] { glDrawRangeElements(GL_TRIANGLES, 0, 3, 3, GL_UNSIGNED_SHORT, indices + 3); },
         {3, 1, 0},
         GL_NO_ERROR},
        {"glDrawRangeElements with end before start",
         [&] { glDrawRangeElements(GL_TRIANGLES, 3, 0, 3, GL_UNSIGNED_SHORT, indices); },
         {},
         GL_INVALID_VALUE},
        {"glDrawElementsBaseVertex",
         [&] { glDrawElementsBaseVertex(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices, 10); },
         {10, 11, 12},
         GL_NO_ERROR},
        {"glDrawRangeElementsBaseVertex",
         [&] { glDrawRangeElementsBaseVertex(GL_TRIANGLES, 0, 3, 3, GL_UNSIGNED_SHORT, indices + 3, 4); },
         {7, 5, 4},
         GL_NO_ERROR},
        {"glMultiDrawArrays of counts 3, 0, 3",
         [&] { glMultiDrawArrays(GL_TRIANGLES, firsts, counts, 3); },
         {0, 1, 2, 6, 7, 8},
         GL_NO_ERROR},
        {"glMultiDrawElements",
         [&] {
             glMultiDrawElements(GL_TRIANGLES, elementCounts, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void* const*>(indexLists), 2);
         },
         {0, 1, 2, 3, 1, 0},
         GL_NO_ERROR},
        {"glMultiDrawElementsBaseVertex",
         [&] {
             glMultiDrawElementsBaseVertex(GL_TRIANGLES, elementCounts, GL_UNSIGNED_SHORT,
                                           reinterpret_cast<const void* const*>(indexLists), 2, bases);
         },
         {10, 11, 12, 7, 5, 4},
         GL_NO_ERROR},
        {"glDrawArraysIndirect from client memory",
         [&] { glDrawArraysIndirect(GL_TRIANGLES, commands); },
         {6, 7, 8},
         GL_NO_ERROR},
        {"glMultiDrawArraysIndirect of two commands",
         [&] { glMultiDrawArraysIndirect(GL_TRIANGLES, commands, 2, 0); },
         {6, 7, 8, 9, 10, 11},
         GL_NO_ERROR},
        {"glMultiDrawArraysIndirect of a stride of 6",
         [&] { glMultiDrawArraysIndirect(GL_TRIANGLES, commands, 2, 6); },
         {},
         GL_INVALID_VALUE},
        {"glDrawArraysIndirect from the draw-indirect buffer",
         [&] {
             glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffers[0]);
             glBufferData(GL_DRAW_INDIRECT_BUFFER, sizeof commands, commands, GL_STATIC_DRAW);
             glDrawArraysIndirect(GL_TRIANGLES, reinterpret_cast<const void*>(16));
             glDrawArraysIndirect(GL_TRIANGLES, reinterpret_cast<const void*>(32));
             glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
         },
         {9, 10, 11},
         GL_INVALID_OPERATION},
        {"glDrawElementsIndirect without an element array buffer",
         [&] { glDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_SHORT, commands); },
         {},
         GL_INVALID_OPERATION},
        {"glDrawElementsIndirect and glMultiDrawElementsIndirect",
         [&] {
             glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
             glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
             // {count, instances, first index, base vertex, base instance}
             const GLuint elementCommands[10] = {3, 1, 3, 2, 0, 3, 1, 0, 8, 0};
             glDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_SHORT, elementCommands);
             glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_SHORT, elementCommands, 2, 0);
             glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
         },
         {5, 3, 2, 5, 3, 2, 8, 9, 10},
         GL_NO_ERROR},
        {"glArrayElement between glBegin and glEnd",
         [&] {
             gl->glBegin(GL_TRIANGLES);
             glArrayElement(4);
             glArrayElement(5);
             glArrayElement(6);
             gl->glEnd();
         },
         {4, 5, 6},
         GL_NO_ERROR},
    };
    GLuint list = 20;
    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == GL_COMPILE ? ", GL_COMPILE" : ", GL_COMPILE_AND_EXECUTE"));
            const std::vector<float> expected = immediate(c.elements);
            positions = keptPositions, colours = keptColours;
            commands[2] = 6;
            gl->glEnableClientState(GL_VERTEX_ARRAY);
            gl->glEnableClientState(GL_COLOR_ARRAY);
            gl->glVertexPointer(3, GL_FLOAT, 0, positions.data());
            gl->glColorPointer(4, GL_FLOAT, 0, colours.data());
            gl->glNewList(++list, mode);
            c.compile();
            gl->glEndList();
            gl->glFlush();
            // Nothing is refused at once; executed at once, the plain draws
            // draw (glArrayElement between glBegin and glEnd draws nothing
            // here even when issued directly).
            EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
            if (std::string(c.what).rfind("glArrayElement", 0) != 0) {
                EXPECT_EQ(!drawn.empty(), mode == GL_COMPILE_AND_EXECUTE && !c.elements.empty());
            }
            // The arrays and the client commands change, then the arrays go away.
            std::fill(positions.begin(), positions.end(), 7.0f);
            commands[2] = 0;
            gl->glDisableClientState(GL_VERTEX_ARRAY);
            gl->glDisableClientState(GL_COLOR_ARRAY);
            drawn.clear();
            gl->glCallList(list);
            gl->glFlush();
            EXPECT_EQ(gl->glGetError(), c.error);
            EXPECT_EQ(values(), expected);
        }
}

// ---- Lists of state commands, read back as llvmpipe reads them -----------

// Compiles state commands into lists, executes them, and reads the state
// back; the list errors are read as numbers too. Runs against llvmpipe and
// against this driver. The raster position, the colour index and the
// stencil references are recorded and replayed but not read back: the
// compatibility raster-position entries are not built yet, there is no
// colour-index visual, and llvmpipe's context here has no stencil bits to
// clamp the references to.
void stateListsReadBack(dritest::PeerValues& out) {
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glGetError);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGetBooleanv);
    GL_PROC1(glGetClipPlane);
    GL_PROC1(glGetLightfv);
    GL_PROC1(glGetMaterialfv);
    GL_PROC1(glGetTexEnvfv);
    GL_PROC1(glGetTexGendv);
    GL_PROC1(glGetTexGeniv);
    GL_PROC1(glGetTexParameterfv);
    GL_PROC1(glViewport);
    GL_PROC1(glRasterPos2f);
    GL_PROC1(glRasterPos4sv);
    GL_PROC1(glIndexub);
    GL_PROC1(glCullFace);
    GL_PROC1(glFrontFace);
    GL_PROC1(glHint);
    GL_PROC1(glLineStipple);
    GL_PROC1(glLineWidth);
    GL_PROC1(glPointSize);
    GL_PROC1(glPolygonMode);
    GL_PROC1(glScissor);
    GL_PROC1(glShadeModel);
    GL_PROC1(glPolygonOffset);
    GL_PROC1(glColorMaterial);
    GL_PROC1(glClipPlane);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClearStencil);
    GL_PROC1(glClearAccum);
    GL_PROC1(glStencilMask);
    GL_PROC1(glColorMask);
    GL_PROC1(glDepthMask);
    GL_PROC1(glAlphaFunc);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glLogicOp);
    GL_PROC1(glStencilFunc);
    GL_PROC1(glStencilOp);
    GL_PROC1(glDepthFunc);
    GL_PROC(PFNGLBLENDCOLORPROC, glBlendColor);
    GL_PROC(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate);
    GL_PROC(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate);
    GL_PROC(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate);
    GL_PROC(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate);
    GL_PROC(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate);
    GL_PROC1(glPushAttrib);
    GL_PROC1(glPopAttrib);
    GL_PROC1(glFogfv);
    GL_PROC1(glFogf);
    GL_PROC1(glFogi);
    GL_PROC1(glLightfv);
    GL_PROC1(glLightf);
    GL_PROC1(glLightModeli);
    GL_PROC1(glMaterialf);
    GL_PROC1(glMaterialiv);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glTexEnvfv);
    GL_PROC1(glTexGeni);
    GL_PROC1(glTexGendv);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameterfv);
    GL_PROC1(glPushName);
    GL_PROC1(glInitNames);

    auto row = [&](const char* name, std::initializer_list<double> values) {
        for (double v : values) out.push_back(v);
        if (g_rowNames)
            for (size_t i = 0; i < values.size(); ++i) g_rowNames->push_back(name);
    };
    auto floats = [&](const char* name, GLenum pname, int n) {
        GLfloat v[16] = {};
        glGetFloatv(pname, v);
        for (int i = 0; i < n; ++i) row(name, {v[i]});
    };
    auto ints = [&](const char* name, GLenum pname, int n) {
        GLint v[16] = {};
        glGetIntegerv(pname, v);
        for (int i = 0; i < n; ++i) row(name, {double(v[i])});
    };
    auto error = [&](const char* name) { row(name, {double(glGetError())}); };

    // The errors of the list commands themselves.
    glNewList(1, GL_COMPILE);
    glNewList(2, GL_COMPILE);
    error("glNewList inside glNewList");
    glEndList();
    glEndList();
    error("glEndList without glNewList");

    glViewport(0, 0, 64, 32);
    const GLdouble plane[4] = {1, -2, 0.5, 3};
    const GLfloat fogColour[4] = {0.25f, 0.5f, 0.75f, 1};
    const GLfloat diffuse[4] = {0.5f, 0.25f, 0.125f, 1};
    const GLint ambient[4] = {0x40000000, 0x7FFFFFFF, 0x40000000, 0x7FFFFFFF};
    const GLfloat envColour[4] = {1, 0.5f, 0, 0.25f};
    const GLdouble objectPlane[4] = {0.5, 1.5, -2, 4};
    const GLfloat border[4] = {0.125f, 0.25f, 0.5f, 1};
    const GLshort raster[4] = {2, 4, 0, 2};
    glNewList(1, GL_COMPILE);
    glRasterPos2f(0.5f, -0.5f);
    glIndexub(200);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glHint(GL_FOG_HINT, GL_NICEST);
    glLineStipple(200, 0x1234);
    glLineWidth(2.5f);
    glPointSize(3);
    glPolygonMode(GL_FRONT, GL_LINE);
    glScissor(1, 2, 3, 4);
    glShadeModel(GL_FLAT);
    glPolygonOffset(1.5f, 2);
    glColorMaterial(GL_BACK, GL_EMISSION);
    glClipPlane(GL_CLIP_PLANE1, plane);
    glPushName(5);
    glInitNames();
    glEndList();
    glNewList(2, GL_COMPILE);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glClearDepth(2.0);
    glClearStencil(5);
    glClearAccum(0.5f, 0.25f, 0, 1);
    glStencilMask(0xF0);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glAlphaFunc(GL_GREATER, 0.5f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glLogicOp(GL_XOR);
    glStencilFunc(GL_LEQUAL, 3, 0x7F);
    glStencilOp(GL_KEEP, GL_INCR, GL_DECR);
    glDepthFunc(GL_GEQUAL);
    glBlendColor(0.125f, 0.25f, 0.5f, 0.75f);
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_COLOR, GL_SRC_ALPHA);
    glStencilOpSeparate(GL_BACK, GL_INVERT, GL_ZERO, GL_REPLACE);
    glStencilFuncSeparate(GL_BACK, GL_NOTEQUAL, 9, 0x0F);
    glStencilMaskSeparate(GL_BACK, 0x3C);
    // A group pushed and popped inside the list: the width set between
    // them does not stay.
    glPushAttrib(GL_LINE_BIT);
    glLineWidth(7);
    glPopAttrib();
    glEndList();
    glNewList(3, GL_COMPILE);
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogf(GL_FOG_DENSITY, 0.75f);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 2);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glMaterialf(GL_FRONT, GL_SHININESS, 20);
    glMaterialiv(GL_BACK, GL_AMBIENT, ambient);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGendv(GL_T, GL_OBJECT_PLANE, objectPlane);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glRasterPos4sv(raster);
    glEndList();
    error("compiling");
    // Nothing changed while compiling.
    floats("line width before", GL_LINE_WIDTH, 1);
    ints("cull face before", GL_CULL_FACE_MODE, 1);
    glCallList(1);
    error("list 1");
    ints("cull face", GL_CULL_FACE_MODE, 1);
    ints("front face", GL_FRONT_FACE, 1);
    ints("fog hint", GL_FOG_HINT, 1);
    ints("stipple repeat", GL_LINE_STIPPLE_REPEAT, 1);
    ints("stipple pattern", GL_LINE_STIPPLE_PATTERN, 1);
    floats("line width", GL_LINE_WIDTH, 1);
    floats("point size", GL_POINT_SIZE, 1);
    ints("polygon mode", GL_POLYGON_MODE, 2);
    ints("scissor box", GL_SCISSOR_BOX, 4);
    ints("shade model", GL_SHADE_MODEL, 1);
    floats("offset factor", GL_POLYGON_OFFSET_FACTOR, 1);
    floats("offset units", GL_POLYGON_OFFSET_UNITS, 1);
    ints("colour material face", GL_COLOR_MATERIAL_FACE, 1);
    ints("colour material mode", GL_COLOR_MATERIAL_PARAMETER, 1);
    GLdouble eq[4] = {};
    glGetClipPlane(GL_CLIP_PLANE1, eq);
    for (double v : eq) row("clip plane 1", {v});
    ints("name stack depth", GL_NAME_STACK_DEPTH, 1);
    glCallList(2);
    error("list 2");
    floats("clear colour", GL_COLOR_CLEAR_VALUE, 4);
    floats("clear depth", GL_DEPTH_CLEAR_VALUE, 1);
    ints("clear stencil", GL_STENCIL_CLEAR_VALUE, 1);
    floats("clear accum", GL_ACCUM_CLEAR_VALUE, 4);
    ints("stencil write mask", GL_STENCIL_WRITEMASK, 1);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean b : mask) row("colour mask", {double(b)});
    glGetBooleanv(GL_DEPTH_WRITEMASK, mask);
    row("depth mask", {double(mask[0])});
    ints("alpha func", GL_ALPHA_TEST_FUNC, 1);
    floats("alpha ref", GL_ALPHA_TEST_REF, 1);
    ints("logic op", GL_LOGIC_OP_MODE, 1);
    ints("stencil func", GL_STENCIL_FUNC, 1);
    ints("stencil value mask", GL_STENCIL_VALUE_MASK, 1);
    ints("stencil fail", GL_STENCIL_FAIL, 1);
    ints("stencil depth fail", GL_STENCIL_PASS_DEPTH_FAIL, 1);
    ints("stencil depth pass", GL_STENCIL_PASS_DEPTH_PASS, 1);
    ints("depth func", GL_DEPTH_FUNC, 1);
    floats("blend colour", GL_BLEND_COLOR, 4);
    ints("blend equation rgb", GL_BLEND_EQUATION_RGB, 1);
    ints("blend equation alpha", GL_BLEND_EQUATION_ALPHA, 1);
    ints("blend src rgb", GL_BLEND_SRC_RGB, 1);
    ints("blend dst rgb", GL_BLEND_DST_RGB, 1);
    ints("blend src alpha", GL_BLEND_SRC_ALPHA, 1);
    ints("blend dst alpha", GL_BLEND_DST_ALPHA, 1);
    ints("back stencil fail", GL_STENCIL_BACK_FAIL, 1);
    ints("back stencil depth fail", GL_STENCIL_BACK_PASS_DEPTH_FAIL, 1);
    ints("back stencil depth pass", GL_STENCIL_BACK_PASS_DEPTH_PASS, 1);
    ints("back stencil func", GL_STENCIL_BACK_FUNC, 1);
    ints("back stencil value mask", GL_STENCIL_BACK_VALUE_MASK, 1);
    ints("back stencil write mask", GL_STENCIL_BACK_WRITEMASK, 1);
    floats("line width after the attribute stack", GL_LINE_WIDTH, 1);
    ints("attribute stack depth", GL_ATTRIB_STACK_DEPTH, 1);
    glCallList(3);
    error("list 3");
    floats("fog colour", GL_FOG_COLOR, 4);
    floats("fog density", GL_FOG_DENSITY, 1);
    ints("fog mode", GL_FOG_MODE, 1);
    GLfloat v[4] = {};
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, v);
    for (float f : v) row("light 1 diffuse", {f});
    glGetLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, v);
    row("light 0 spot exponent", {v[0]});
    ints("two-sided lighting", GL_LIGHT_MODEL_TWO_SIDE, 1);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
    row("front shininess", {v[0]});
    glGetMaterialfv(GL_BACK, GL_AMBIENT, v);
    for (float f : v) row("back ambient", {f});
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, v);
    row("texture environment mode", {v[0]});
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
    for (float f : v) row("texture environment colour", {f});
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    row("s generation mode", {double(mode)});
    glGetTexGendv(GL_T, GL_OBJECT_PLANE, eq);
    for (double d : eq) row("t object plane", {d});
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, v);
    row("minification filter", {v[0]});
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, v);
    for (float f : v) row("border colour", {f});
    // Executed again, a list sets the same state again.
    glLineWidth(1);
    glCallList(1);
    floats("line width again", GL_LINE_WIDTH, 1);
    error("at the end");
    // GL_COMPILE_AND_EXECUTE: the commands act while recorded, errors
    // included, and again when the list runs.
    glNewList(4, GL_COMPILE_AND_EXECUTE);
    glLineWidth(4);
    glPopAttrib();
    glEndList();
    error("compiling and executing a glPopAttrib on an empty stack");
    floats("line width set while compiling", GL_LINE_WIDTH, 1);
    glLineWidth(1);
    glCallList(4);
    error("a recorded glPopAttrib on an empty stack");
    floats("line width set by the list", GL_LINE_WIDTH, 1);
}

TEST_F(DisplayListsEgl, StateListsReadBackAsLlvmpipe) { readsBackAsLlvmpipe(stateListsReadBack); }

// Raster positions, rectangles, polygon and line state and the attribute
// stack in lists: each list is executed, then the state read back. Every
// form of a raster-position family records the one float form, converted
// when compiled; a position outside the clip volume makes the raster
// position invalid; a rectangle in a list draws and leaves the state
// alone; attribute groups pushed by one list are popped by another, and a
// glPopAttrib on an empty stack in a list reports its error each time.
// Not read: the raster texture coordinates and distance, which the raster
// position of this driver does not yet derive as llvmpipe does, and a
// stipple factor above 255, which this driver clamps to 255 where
// llvmpipe keeps 256.
void rasterListsReadBack(dritest::PeerValues& out) {
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glGetError);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGetPolygonStipple);
    GL_PROC1(glViewport);
    GL_PROC1(glColor4f);
    GL_PROC1(glTexCoord4f);
    GL_PROC1(glRasterPos2f);
    GL_PROC1(glRasterPos3d);
    GL_PROC1(glRasterPos2i);
    GL_PROC1(glRasterPos4sv);
    GL_PROC1(glRasterPos3fv);
    GL_PROC1(glRectf);
    GL_PROC1(glRecti);
    GL_PROC1(glRectsv);
    GL_PROC1(glPolygonMode);
    GL_PROC1(glPolygonOffset);
    GL_PROC1(glPolygonStipple);
    GL_PROC1(glLineWidth);
    GL_PROC1(glLineStipple);
    GL_PROC1(glCullFace);
    GL_PROC1(glFrontFace);
    GL_PROC1(glPointSize);
    GL_PROC1(glShadeModel);
    GL_PROC1(glEnable);
    GL_PROC1(glIsEnabled);
    GL_PROC1(glPushAttrib);
    GL_PROC1(glPopAttrib);

    auto row = [&](const char* name, std::initializer_list<double> values) {
        for (double v : values) out.push_back(v);
        if (g_rowNames)
            for (size_t i = 0; i < values.size(); ++i) g_rowNames->push_back(name);
    };
    auto floats = [&](const char* name, GLenum pname, int n) {
        GLfloat v[16] = {};
        glGetFloatv(pname, v);
        for (int i = 0; i < n; ++i) row(name, {v[i]});
    };
    auto ints = [&](const char* name, GLenum pname, int n) {
        GLint v[16] = {};
        glGetIntegerv(pname, v);
        for (int i = 0; i < n; ++i) row(name, {double(v[i])});
    };
    auto error = [&](const char* name) { row(name, {double(glGetError())}); };
    auto raster = [&](const char* name) {
        floats(name, GL_CURRENT_RASTER_POSITION, 4);
        ints(name, GL_CURRENT_RASTER_POSITION_VALID, 1);
    };

    glViewport(0, 0, 64, 32);
    const GLshort outside[4] = {2, 4, 0, 2};
    const GLfloat inside[3] = {-0.75f, 0.25f, 0.5f};
    const GLshort corner[2] = {0, 0}, far[2] = {1, 1};
    GLubyte stipple[128];
    for (int i = 0; i < 128; ++i) stipple[i] = GLubyte(i * 37 + 5);
    glNewList(1, GL_COMPILE);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    glTexCoord4f(0.5f, 0.25f, 0, 1);
    glRasterPos2f(0.5f, -0.5f);
    glEndList();
    glNewList(2, GL_COMPILE);
    glRasterPos3d(0.25, 0.5, -0.5);
    glEndList();
    glNewList(3, GL_COMPILE);
    glRasterPos2i(0, 0);
    glRasterPos4sv(outside);
    glEndList();
    glNewList(4, GL_COMPILE);
    glRasterPos3fv(inside);
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
    glRecti(0, 0, 1, 1);
    glRectsv(corner, far);
    glEndList();
    glNewList(5, GL_COMPILE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glPolygonMode(GL_BACK, GL_POINT);
    glPolygonOffset(-1.5f, 4);
    glPolygonStipple(stipple);
    glLineWidth(3.5f);
    glLineStipple(200, 0xF0F0);
    glCullFace(GL_FRONT_AND_BACK);
    glFrontFace(GL_CW);
    glPointSize(6);
    glShadeModel(GL_FLAT);
    glEndList();
    glNewList(6, GL_COMPILE);
    glPushAttrib(GL_POLYGON_BIT | GL_LINE_BIT);
    glEnable(GL_POLYGON_STIPPLE);
    glEnable(GL_LINE_STIPPLE);
    glEndList();
    glNewList(7, GL_COMPILE);
    glPushAttrib(GL_POINT_BIT | GL_LIGHTING_BIT);
    glPointSize(9);
    glShadeModel(GL_SMOOTH);
    glPopAttrib();
    glPopAttrib();
    glPopAttrib();
    glEndList();
    error("compiling");
    raster("raster position before");

    glCallList(1);
    error("list 1");
    raster("raster position 2f");
    floats("raster colour", GL_CURRENT_RASTER_COLOR, 4);
    glCallList(2);
    raster("raster position 3d");
    glCallList(3);
    raster("raster position 4sv outside the clip volume");
    glCallList(4);
    error("list 4");
    raster("raster position 3fv, rectangles after it");
    floats("current colour after the rectangles", GL_CURRENT_COLOR, 4);

    glCallList(5);
    error("list 5");
    ints("polygon mode", GL_POLYGON_MODE, 2);
    floats("polygon offset factor", GL_POLYGON_OFFSET_FACTOR, 1);
    floats("polygon offset units", GL_POLYGON_OFFSET_UNITS, 1);
    GLubyte back[128] = {};
    glGetPolygonStipple(back);
    int same = 0;
    for (int i = 0; i < 128; ++i) same += back[i] == stipple[i];
    row("polygon stipple bytes as given", {double(same)});
    floats("line width", GL_LINE_WIDTH, 1);
    ints("line stipple repeat", GL_LINE_STIPPLE_REPEAT, 1);
    ints("line stipple pattern", GL_LINE_STIPPLE_PATTERN, 1);
    ints("cull face", GL_CULL_FACE_MODE, 1);
    ints("front face", GL_FRONT_FACE, 1);
    floats("point size", GL_POINT_SIZE, 1);
    ints("shade model", GL_SHADE_MODEL, 1);

    glCallList(6);
    error("list 6");
    ints("attribute stack depth after a push", GL_ATTRIB_STACK_DEPTH, 1);
    row("polygon stipple on", {double(glIsEnabled(GL_POLYGON_STIPPLE))});
    row("line stipple on", {double(glIsEnabled(GL_LINE_STIPPLE))});
    glLineWidth(1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glCallList(7);
    error("list 7: one pop too many");
    ints("attribute stack depth after the pops", GL_ATTRIB_STACK_DEPTH, 1);
    floats("point size popped", GL_POINT_SIZE, 1);
    ints("shade model popped", GL_SHADE_MODEL, 1);
    floats("line width popped", GL_LINE_WIDTH, 1);
    ints("polygon mode popped", GL_POLYGON_MODE, 2);
    row("polygon stipple popped", {double(glIsEnabled(GL_POLYGON_STIPPLE))});
    row("line stipple popped", {double(glIsEnabled(GL_LINE_STIPPLE))});
    glCallList(7);
    error("list 7 again: the pops find the stack empty");
    ints("attribute stack depth at the end", GL_ATTRIB_STACK_DEPTH, 1);
}

TEST_F(DisplayListsEgl, RasterAndPrimitiveStateListsReadBackAsLlvmpipe) { readsBackAsLlvmpipe(rasterListsReadBack); }

// ---- Transform, pixel-transfer and texture-binding lists, read back as llvmpipe --

// The numbers a sequence reads back, with a name for each.
struct Rows {
    dritest::PeerValues& out;
    GL_PROC1(glGetError);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glGetIntegerv);
    void row(const char* name, double v) {
        out.push_back(v);
        if (g_rowNames) g_rowNames->push_back(name);
    }
    // Rounded to five decimals: rotations in single precision differ from
    // llvmpipe's in their last bits.
    void floats(const char* name, GLenum pname, int n) {
        GLfloat v[16] = {};
        glGetFloatv(pname, v);
        for (int i = 0; i < n; ++i) row(name, std::round(double(v[i]) * 1e5) / 1e5 + 0.0);
    }
    void ints(const char* name, GLenum pname, int n) {
        GLint v[16] = {};
        glGetIntegerv(pname, v);
        for (int i = 0; i < n; ++i) row(name, v[i]);
    }
    void error(const char* name) { row(name, glGetError()); }
};

// Matrix, viewport, depth-range, enable, sample-coverage, point-parameter,
// pixel-zoom, pixel-transfer, pixel-map and texture-binding commands
// compiled into lists, the caller's arrays changed afterwards, the lists
// executed and the state read back.
void transformListsReadBack(dritest::PeerValues& out) {
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glOrtho);
    GL_PROC1(glFrustum);
    GL_PROC1(glLoadMatrixd);
    GL_PROC1(glMultMatrixf);
    GL_PROC1(glRotated);
    GL_PROC1(glRotatef);
    GL_PROC1(glTranslatef);
    GL_PROC1(glTranslated);
    GL_PROC1(glScaled);
    GL_PROC1(glScalef);
    GL_PROC1(glPushMatrix);
    GL_PROC1(glPopMatrix);
    GL_PROC1(glViewport);
    GL_PROC1(glDepthRange);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glPixelZoom);
    GL_PROC1(glPixelTransferf);
    GL_PROC1(glPixelTransferi);
    GL_PROC1(glPixelMapfv);
    GL_PROC1(glPixelMapuiv);
    GL_PROC1(glPixelMapusv);
    GL_PROC1(glGetPixelMapfv);
    GL_PROC1(glGetPixelMapusv);
    GL_PROC1(glBindTexture);
    GL_PROC1(glGetTexParameterfv);
    GL_PROC1(glLoadTransposeMatrixf);
    GL_PROC1(glMultTransposeMatrixd);
    GL_PROC(PFNGLSAMPLECOVERAGEPROC, glSampleCoverage);
    GL_PROC(PFNGLPOINTPARAMETERFVPROC, glPointParameterfv);
    GL_PROC(PFNGLPOINTPARAMETERFPROC, glPointParameterf);
    GL_PROC(PFNGLPOINTPARAMETERIPROC, glPointParameteri);
    GL_PROC(PFNGLACTIVETEXTUREPROC, glActiveTexture);
    GL_PROC1(glPrioritizeTextures);
    Rows r{out};

    GLdouble md[16] = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, -1, 2, 1};
    GLfloat mf[16] = {2, 0, 0, 0, 0, 1, 0.25f, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLfloat mt[16] = {1, 0, 0, 3, 0, 1, 0, 4, 0, 0, 1, 5, 0, 0, 0, 1};
    GLdouble mtd[16] = {1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glNewList(1, GL_COMPILE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -1, 1, 0.5, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(md);
    glMultMatrixf(mf);
    glRotated(90, 0, 0, 1);
    glTranslatef(1, 2, 3);
    glScaled(2, 0.5, 1);
    glPushMatrix();
    glRotatef(30, 1, 0, 0);
    glTranslated(5, 5, 5);
    glScalef(3, 3, 3);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadTransposeMatrixf(mt);
    glMultTransposeMatrixd(mtd);
    glViewport(1, 2, 30, 20);
    glDepthRange(0.25, 0.75);
    glFrustum(-1, 1, -1, 1, 0, 10);
    glEndList();
    r.error("compiling the matrix list");
    r.ints("matrix mode after compiling", GL_MATRIX_MODE, 1);
    r.floats("modelview untouched by compiling", GL_MODELVIEW_MATRIX, 16);
    // Later changes of the caller's arrays do not reach the list.
    for (auto* m : {md, mtd}) std::fill(m, m + 16, 9.0);
    std::fill(mf, mf + 16, 9.0f);
    std::fill(mt, mt + 16, 9.0f);
    glCallList(1);
    r.error("glFrustum with a zero near plane, replayed");
    r.ints("matrix mode", GL_MATRIX_MODE, 1);
    r.floats("modelview", GL_MODELVIEW_MATRIX, 16);
    r.floats("projection", GL_PROJECTION_MATRIX, 16);
    r.floats("texture matrix", GL_TEXTURE_MATRIX, 16);
    r.ints("viewport", GL_VIEWPORT, 4);
    r.floats("depth range", GL_DEPTH_RANGE, 2);
    r.ints("modelview stack depth", GL_MODELVIEW_STACK_DEPTH, 1);
    glMatrixMode(GL_MODELVIEW);
    // Acting at once as well: the error now and at every call.
    glNewList(2, GL_COMPILE_AND_EXECUTE);
    glFrustum(-1, 1, -1, 1, 0, 10);
    glTranslatef(0, 0, -1);
    glEndList();
    r.error("glFrustum while compiling and executing");
    r.floats("modelview moved while compiling", GL_MODELVIEW_MATRIX, 16);

    GLfloat attenuation[3] = {1, 0.5f, 0.25f};
    GLfloat red[4] = {0, 0.25f, 0.5f, 1};
    GLuint index[2] = {3, 1};
    GLushort green[3] = {0, 0x8000, 0xFFFF};
    GLuint texture = 7;
    GLfloat priority = 0.25f;
    glNewList(3, GL_COMPILE);
    glEnable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glSampleCoverage(0.5f, GL_TRUE);
    glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
    glPointParameterf(GL_POINT_SIZE_MIN, 2);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    glPixelZoom(2, -1);
    glPixelTransferf(GL_RED_SCALE, 0.5f);
    glPixelTransferi(GL_MAP_COLOR, 1);
    glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 4, red);
    glPixelMapusv(GL_PIXEL_MAP_G_TO_G, 3, green);
    glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 2, index);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPrioritizeTextures(1, &texture, &priority);
    glActiveTexture(GL_TEXTURE0);
    glEndList();
    r.ints("lighting after compiling", GL_LIGHTING, 1);
    r.ints("texture 2D binding of unit 1 after compiling", GL_TEXTURE_BINDING_2D, 1);
    attenuation[1] = red[1] = priority = 9;
    green[1] = 9;
    glCallList(3);
    r.error("the state list");
    r.ints("lighting", GL_LIGHTING, 1);
    r.ints("dither", GL_DITHER, 1);
    r.floats("sample coverage value", GL_SAMPLE_COVERAGE_VALUE, 1);
    r.ints("sample coverage invert", GL_SAMPLE_COVERAGE_INVERT, 1);
    r.floats("point distance attenuation", GL_POINT_DISTANCE_ATTENUATION, 3);
    r.floats("point size minimum", GL_POINT_SIZE_MIN, 1);
    r.ints("point sprite origin", GL_POINT_SPRITE_COORD_ORIGIN, 1);
    r.floats("zoom x", GL_ZOOM_X, 1);
    r.floats("zoom y", GL_ZOOM_Y, 1);
    r.floats("red scale", GL_RED_SCALE, 1);
    r.ints("map colour", GL_MAP_COLOR, 1);
    r.ints("red map size", GL_PIXEL_MAP_R_TO_R_SIZE, 1);
    r.ints("green map size", GL_PIXEL_MAP_G_TO_G_SIZE, 1);
    r.ints("index map size", GL_PIXEL_MAP_I_TO_I_SIZE, 1);
    GLfloat map[4] = {};
    glGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, map);
    for (float f : map) r.row("red map", f);
    GLushort greens[3] = {};
    glGetPixelMapusv(GL_PIXEL_MAP_G_TO_G, greens);
    for (GLushort g : greens) r.row("green map", g);
    r.ints("active texture", GL_ACTIVE_TEXTURE, 1);
    glActiveTexture(GL_TEXTURE1);
    r.ints("texture 2D binding of unit 1", GL_TEXTURE_BINDING_2D, 1);
    GLfloat got = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &got);
    r.row("texture priority", got);
    glActiveTexture(GL_TEXTURE0);
    // Sizes refused when the list runs: a negative size while compiling,
    // an empty map when executed.
    glNewList(4, GL_COMPILE);
    glPixelMapfv(GL_PIXEL_MAP_I_TO_I, -2, red);
    glEndList();
    glNewList(5, GL_COMPILE);
    glPixelMapfv(GL_PIXEL_MAP_I_TO_I, 0, nullptr);
    glEndList();
    r.error("compiling refused sizes");
    glCallList(4);
    r.error("a negative pixel-map size");
    glCallList(5);
    r.error("an empty pixel map");
    r.ints("index map size kept", GL_PIXEL_MAP_I_TO_I_SIZE, 1);
}

TEST_F(DisplayListsEgl, TransformListsReadBackAsLlvmpipe) { readsBackAsLlvmpipe(transformListsReadBack); }

// A pixel map compiled while a pixel-unpack buffer is bound takes its values
// from the buffer; executed while another buffer is bound, the list sets the
// values it holds. Values outside the buffer are refused as the command
// refuses them.
TEST_F(DisplayListsEgl, PixelMapsTakeTheirValuesFromTheUnpackBufferWhenCompiled) {
    ASSERT_NE(compat(), nullptr);
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glGetError);
    GL_PROC1(glPixelMapfv);
    GL_PROC1(glGetPixelMapfv);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    const GLfloat first[4] = {0.125f, 0.25f, 0.5f, 1}, second[4] = {1, 1, 1, 1};
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[0]);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, sizeof first, first, GL_STATIC_DRAW);
    glNewList(1, GL_COMPILE);
    glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 4, nullptr);
    glEndList();
    glNewList(2, GL_COMPILE);
    glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 4, reinterpret_cast<const GLfloat*>(uintptr_t(4)));
    glEndList();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[1]);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, sizeof second, second, GL_STATIC_DRAW);
    glCallList(1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    GLfloat map[4] = {};
    glGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, map);
    EXPECT_EQ(std::vector<float>(map, map + 4), std::vector<float>(first, first + 4));
    glCallList(2);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    glDeleteBuffers(2, buffers);
}

// ---- Uniforms and integer attributes in lists, read back as llvmpipe --------

const char* const kUniformVertex =
    "#version 130\n"
    "uniform float f;\n"
    "uniform vec4 v;\n"
    "uniform ivec2 iv;\n"
    "uniform uvec3 uv;\n"
    "uniform mat3 m;\n"
    "uniform mat2x3 m23;\n"
    "uniform float arr[3];\n"
    "void main() {\n"
    "    vec3 a = m * vec3(f) + m23 * vec2(arr[0] + arr[1] + arr[2]);\n"
    "    gl_Position = v + vec4(a, float(iv.x + iv.y) + float(uv.x + uv.y + uv.z));\n"
    "}\n";
const char* const kUniformFragment =
    "#version 130\n"
    "void main() { gl_FragColor = vec4(1.0); }\n";

// Uniform commands compiled into a list while the program is current, the
// caller's arrays and the uniforms changed afterwards, the list executed
// and the uniforms read back; the errors of wrong types and counts show at
// each execution. Integer generic attributes set by a list read back as
// integers.
void uniformListsReadBack(dritest::PeerValues& out) {
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLGETUNIFORMFVPROC, glGetUniformfv);
    GL_PROC(PFNGLGETUNIFORMIVPROC, glGetUniformiv);
    GL_PROC(PFNGLGETUNIFORMUIVPROC, glGetUniformuiv);
    GL_PROC(PFNGLUNIFORM1FPROC, glUniform1f);
    GL_PROC(PFNGLUNIFORM4FPROC, glUniform4f);
    GL_PROC(PFNGLUNIFORM2IPROC, glUniform2i);
    GL_PROC(PFNGLUNIFORM3UIVPROC, glUniform3uiv);
    GL_PROC(PFNGLUNIFORM1FVPROC, glUniform1fv);
    GL_PROC(PFNGLUNIFORM2IVPROC, glUniform2iv);
    GL_PROC(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv);
    GL_PROC(PFNGLUNIFORMMATRIX2X3FVPROC, glUniformMatrix2x3fv);
    GL_PROC(PFNGLVERTEXATTRIBI4IPROC, glVertexAttribI4i);
    GL_PROC(PFNGLVERTEXATTRIBI4BVPROC, glVertexAttribI4bv);
    GL_PROC(PFNGLVERTEXATTRIBI1UIPROC, glVertexAttribI1ui);
    GL_PROC(PFNGLGETVERTEXATTRIBIIVPROC, glGetVertexAttribIiv);
    GL_PROC(PFNGLGETVERTEXATTRIBIUIVPROC, glGetVertexAttribIuiv);
    Rows r{out};

    GLuint program = glCreateProgram();
    for (auto [kind, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kUniformVertex},
                              std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, kUniformFragment}}) {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    r.row("linked", linked);
    glUseProgram(program);
    const GLint f = glGetUniformLocation(program, "f"), v = glGetUniformLocation(program, "v");
    const GLint iv = glGetUniformLocation(program, "iv"), uv = glGetUniformLocation(program, "uv");
    const GLint m = glGetUniformLocation(program, "m"), m23 = glGetUniformLocation(program, "m23");
    const GLint arr = glGetUniformLocation(program, "arr");
    GLuint uvs[3] = {0xFFFFFFFFu, 7, 0x80000000u};
    GLfloat mat[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    GLfloat mat23[6] = {0.5f, 1, 1.5f, 2, 2.5f, 3};
    GLfloat arrs[3] = {0.25f, -0.5f, 8};
    GLint twos[4] = {1, 2, 3, 4};
    glNewList(1, GL_COMPILE);
    glUniform1f(f, -2.5f);
    glUniform4f(v, 1, 2, 3, 4);
    glUniform2i(iv, -1, 0x7FFFFFFF);
    glUniform3uiv(uv, 1, uvs);
    glUniformMatrix3fv(m, 1, GL_TRUE, mat);
    glUniformMatrix2x3fv(m23, 1, GL_FALSE, mat23);
    glUniform1fv(arr + 1, 2, arrs);
    glUniform1fv(arr, 0, arrs);
    glUniform1f(-1, 3);
    glEndList();
    r.error("compiling the uniform list");
    GLfloat got[9] = {};
    glGetUniformfv(program, f, got);
    r.row("f untouched by compiling", got[0]);
    std::fill(uvs, uvs + 3, 1u);
    std::fill(mat, mat + 9, 0.0f);
    std::fill(arrs, arrs + 3, 0.0f);
    glCallList(1);
    r.error("the uniform list");
    glGetUniformfv(program, f, got);
    r.row("f", got[0]);
    glGetUniformfv(program, v, got);
    for (int i = 0; i < 4; ++i) r.row("v", got[i]);
    GLint ints[3] = {};
    glGetUniformiv(program, iv, ints);
    for (int i = 0; i < 2; ++i) r.row("iv", ints[i]);
    GLuint uints[3] = {};
    glGetUniformuiv(program, uv, uints);
    for (GLuint u : uints) r.row("uv", u);
    glGetUniformfv(program, m, got);
    for (int i = 0; i < 9; ++i) r.row("m, transposed when the list ran", got[i]);
    glGetUniformfv(program, m23, got);
    for (int i = 0; i < 6; ++i) r.row("m23", got[i]);
    for (int i = 0; i < 3; ++i) {
        glGetUniformfv(program, arr + i, got);
        r.row("arr", got[0]);
    }
    // Wrong types and counts are found when the list runs, every time.
    glNewList(2, GL_COMPILE);
    glUniform1f(v, 1);
    glEndList();
    glNewList(3, GL_COMPILE);
    glUniform2iv(iv, 2, twos);
    glEndList();
    r.error("compiling wrong uniforms");
    for (int k = 0; k < 2; ++k) {
        glCallList(2);
        r.error("a float for a vec4");
        glCallList(3);
        r.error("two ivec2 for one");
    }

    const GLbyte bytes[4] = {-1, 2, -128, 127};
    glNewList(4, GL_COMPILE);
    glVertexAttribI4i(2, 1, 2, 3, 4);
    glVertexAttribI4bv(3, bytes);
    glVertexAttribI1ui(4, 0xFFFFFFFFu);
    glEndList();
    glCallList(4);
    r.error("the integer attribute list");
    GLint attrib[4] = {};
    for (GLuint index : {2u, 3u}) {
        glGetVertexAttribIiv(index, GL_CURRENT_VERTEX_ATTRIB, attrib);
        for (GLint a : attrib) r.row("integer attribute", a);
    }
    GLuint uattrib[4] = {};
    glGetVertexAttribIuiv(4, GL_CURRENT_VERTEX_ATTRIB, uattrib);
    for (GLuint a : uattrib) r.row("unsigned attribute", a);
    glUseProgram(0);
}

TEST_F(DisplayListsEgl, UniformListsReadBackAsLlvmpipe) { readsBackAsLlvmpipe(uniformListsReadBack); }

// Per-buffer, indexed-viewport, sampler, direct-state-access, clip-control,
// 64-bit and packed attribute commands that both drivers record: the lists
// leave the state alone while compiled, and executed after the arrays they
// copied changed, read back as llvmpipe's; an argument error is reported at
// every execution, never while compiling.
void lateListsReadBack(dritest::PeerValues& out) {
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glGenTextures);
    GL_PROC1(glGetTexParameteriv);
    GL_PROC1(glGetTexParameterfv);
    GL_PROC(PFNGLENABLEIPROC, glEnablei);
    GL_PROC(PFNGLISENABLEDIPROC, glIsEnabledi);
    GL_PROC(PFNGLCOLORMASKIPROC, glColorMaski);
    GL_PROC(PFNGLGETBOOLEANI_VPROC, glGetBooleani_v);
    GL_PROC(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v);
    GL_PROC(PFNGLGETFLOATI_VPROC, glGetFloati_v);
    GL_PROC(PFNGLGETDOUBLEI_VPROC, glGetDoublei_v);
    GL_PROC(PFNGLBLENDFUNCIPROC, glBlendFunci);
    GL_PROC(PFNGLBLENDEQUATIONIPROC, glBlendEquationi);
    GL_PROC(PFNGLCLEARDEPTHFPROC, glClearDepthf);
    GL_PROC(PFNGLVIEWPORTINDEXEDFPROC, glViewportIndexedf);
    GL_PROC(PFNGLVIEWPORTARRAYVPROC, glViewportArrayv);
    GL_PROC(PFNGLSCISSORINDEXEDPROC, glScissorIndexed);
    GL_PROC(PFNGLDEPTHRANGEINDEXEDPROC, glDepthRangeIndexed);
    GL_PROC(PFNGLGENSAMPLERSPROC, glGenSamplers);
    GL_PROC(PFNGLBINDSAMPLERPROC, glBindSampler);
    GL_PROC(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri);
    GL_PROC(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv);
    GL_PROC(PFNGLGETSAMPLERPARAMETERIVPROC, glGetSamplerParameteriv);
    GL_PROC(PFNGLGETSAMPLERPARAMETERFVPROC, glGetSamplerParameterfv);
    GL_PROC(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex);
    GL_PROC(PFNGLPATCHPARAMETERIPROC, glPatchParameteri);
    GL_PROC(PFNGLPATCHPARAMETERFVPROC, glPatchParameterfv);
    GL_PROC(PFNGLCLIPCONTROLPROC, glClipControl);
    GL_PROC(PFNGLTEXTUREPARAMETERIPROC, glTextureParameteri);
    GL_PROC(PFNGLTEXTUREPARAMETERFVPROC, glTextureParameterfv);
    GL_PROC(PFNGLVERTEXATTRIBL2DPROC, glVertexAttribL2d);
    GL_PROC(PFNGLVERTEXATTRIBL4DVPROC, glVertexAttribL4dv);
    GL_PROC(PFNGLGETVERTEXATTRIBLDVPROC, glGetVertexAttribLdv);
    GL_PROC(PFNGLVERTEXATTRIBP4UIVPROC, glVertexAttribP4uiv);
    GL_PROC(PFNGLGETVERTEXATTRIBFVPROC, glGetVertexAttribfv);
    Rows r{out};

    GLuint sampler = 0, texture = 0;
    glGenSamplers(1, &sampler);
    glGenTextures(1, &texture);
    GL_PROC1(glBindTexture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLfloat viewports[8] = {1, 2, 30, 40, 5, 6, 70, 80};
    GLfloat border[4] = {0.25f, 0.5f, 0.75f, 1};
    GLfloat outer[4] = {2, 3, 4, 5};
    GLdouble attrib[4] = {0.1, 0.2, 1e300, -0.3};
    GLuint packedWord = 0x3FF003FFu;  // x 1023, y 0, z 1023, w 0
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"glEnablei", [&] { glEnablei(GL_BLEND, 1); }},
        {"glColorMaski", [&] { glColorMaski(1, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }},
        {"glBlendFunci", [&] { glBlendFunci(1, GL_ONE, GL_SRC_ALPHA); }},
        {"glBlendEquationi", [&] { glBlendEquationi(1, GL_FUNC_SUBTRACT); }},
        {"glClearDepthf", [&] { glClearDepthf(0.25f); }},
        {"glViewportIndexedf", [&] { glViewportIndexedf(1, 3, 4, 50, 60); }},
        {"glViewportArrayv", [&] { glViewportArrayv(2, 2, viewports); }},
        {"glScissorIndexed", [&] { glScissorIndexed(1, 7, 8, 9, 10); }},
        {"glDepthRangeIndexed", [&] { glDepthRangeIndexed(2, 0.125, 0.875); }},
        {"glBindSampler", [&] { glBindSampler(3, sampler); }},
        {"glSamplerParameteri", [&] { glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST); }},
        {"glSamplerParameterfv", [&] { glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border); }},
        {"glProvokingVertex", [&] { glProvokingVertex(GL_FIRST_VERTEX_CONVENTION); }},
        {"glPatchParameteri", [&] { glPatchParameteri(GL_PATCH_VERTICES, 7); }},
        {"glPatchParameterfv", [&] { glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, outer); }},
        {"glClipControl", [&] { glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE); }},
        {"glTextureParameteri", [&] { glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST); }},
        {"glTextureParameterfv", [&] { glTextureParameterfv(texture, GL_TEXTURE_BORDER_COLOR, border); }},
        {"glVertexAttribL2d", [&] { glVertexAttribL2d(5, 0.5, 1e-300); }},
        {"glVertexAttribL4dv", [&] { glVertexAttribL4dv(6, attrib); }},
        {"glVertexAttribP4uiv", [&] { glVertexAttribP4uiv(7, GL_UNSIGNED_INT_2_10_10_10_REV, GL_TRUE, &packedWord); }},
    };
    // One list per command, so that an error names its command.
    GLuint list = 10;
    for (const auto& c : commands) {
        glNewList(list++, GL_COMPILE);
        c.second();
        glEndList();
    }
    r.error("compiling the late lists");
    r.row("blend 1 untouched by compiling", glIsEnabledi(GL_BLEND, 1));
    GL_PROC1(glGetIntegerv);
    attrib[0] = 99;
    packedWord = 0;
    border[0] = 0;
    list = 10;
    for (const auto& c : commands) {
        glCallList(list++);
        r.error(c.first);
    }
    r.row("blend 1", glIsEnabledi(GL_BLEND, 1));
    GLboolean mask[4] = {};
    glGetBooleani_v(GL_COLOR_WRITEMASK, 1, mask);
    for (GLboolean m : mask) r.row("colour mask 1", m);
    GLint v[4] = {};
    for (GLenum pname : {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_EQUATION_RGB}) {
        glGetIntegeri_v(pname, 1, v);
        r.row("blend state of buffer 1", v[0]);
    }
    r.floats("clear depth", GL_DEPTH_CLEAR_VALUE, 1);
    GLfloat f[4] = {};
    for (GLuint i : {1u, 2u, 3u}) {
        glGetFloati_v(GL_VIEWPORT, i, f);
        for (GLfloat x : f) r.row("viewport", x);
    }
    glGetIntegeri_v(GL_SCISSOR_BOX, 1, v);
    for (GLint x : v) r.row("scissor 1", x);
    GLdouble d[2] = {};
    glGetDoublei_v(GL_DEPTH_RANGE, 2, d);
    r.row("depth range 2 near", d[0]);
    r.row("depth range 2 far", d[1]);
    GLint binding = -1;
    GL_PROC1(glActiveTexture);
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_SAMPLER_BINDING, &binding);
    glActiveTexture(GL_TEXTURE0);
    r.row("sampler bound to unit 3", binding == GLint(sampler));
    GLint param = 0;
    glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &param);
    r.row("sampler min filter", param);
    glGetSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, f);
    for (GLfloat x : f) r.row("sampler border colour as compiled", x);
    r.ints("provoking vertex", GL_PROVOKING_VERTEX, 1);
    r.ints("patch vertices", GL_PATCH_VERTICES, 1);
    r.floats("patch outer level", GL_PATCH_DEFAULT_OUTER_LEVEL, 4);
    r.ints("clip origin", GL_CLIP_ORIGIN, 1);
    r.ints("clip depth mode", GL_CLIP_DEPTH_MODE, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &param);
    r.row("texture mag filter by name", param);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, f);
    for (GLfloat x : f) r.row("texture border colour as compiled", x);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLdouble ld[4] = {};
    glGetVertexAttribLdv(5, GL_CURRENT_VERTEX_ATTRIB, ld);
    r.row("attribute 5 x", ld[0]);
    r.row("attribute 5 y, a double", ld[1]);
    glGetVertexAttribLdv(6, GL_CURRENT_VERTEX_ATTRIB, ld);
    for (GLdouble x : ld) r.row("attribute 6 as compiled", x);
    glGetVertexAttribfv(7, GL_CURRENT_VERTEX_ATTRIB, f);
    for (GLfloat x : f) r.row("packed attribute 7 as compiled", x);
    // Nothing checked while compiling: bad arguments report at every run.
    glNewList(4, GL_COMPILE);
    glEnablei(GL_BLEND, 999);
    glEndList();
    r.error("compiling a bad index");
    glCallList(4);
    r.error("a bad index in a list");
    glCallList(4);
    r.error("again");
}

TEST_F(DisplayListsEgl, LateListsReadBackAsLlvmpipe) { readsBackAsLlvmpipe(lateListsReadBack); }

// While a list executes, the images its commands hand over are client
// memory inside the list, stored tightly: the texture uploads read them
// with the tight unpack state and never through the bound unpack buffer,
// whatever the application set (the list's entries are stood in for by
// marking the context as executing a list around direct calls).
TEST_F(DisplayListsEgl, ImagesOfARunningListAreTightClientMemory) {
    GLContext* context = compat();
    ASSERT_NE(context, nullptr);
    ListCommands gl;
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glPixelStorei);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D);
    GL_PROC(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D);
    GL_PROC(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage);
    // Three by two RGBA texels, tightly packed.
    std::vector<uint8_t> texels(24);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i + 1);
    const std::vector<uint8_t> block = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    GLuint textures[2] = {}, buffer = 0;
    glGenTextures(2, textures);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    const std::vector<uint8_t> other(64, 0xEE);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, other.data(), GL_STATIC_DRAW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    auto* running = reinterpret_cast<DlistRecord*>(&buffer);  // only tested for null
    struct Case {
        const char* what;
        std::function<void()> upload;
        std::function<std::vector<uint8_t>()> read;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"glTexImage2D",
         [&] {
             glBindTexture(GL_TEXTURE_2D, textures[0]);
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
         },
         [&] {
             std::vector<uint8_t> got(24);
             glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
             return got;
         },
         texels},
        {"glTexSubImage2D",
         [&] {
             glBindTexture(GL_TEXTURE_2D, textures[0]);
             std::vector<uint8_t> reversed(texels.rbegin(), texels.rend());
             glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, reversed.data());
         },
         [&] {
             std::vector<uint8_t> got(24);
             glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
             return got;
         },
         std::vector<uint8_t>(texels.rbegin(), texels.rend())},
        {"glCompressedTexSubImage2D",
         [&] {
             glBindTexture(GL_TEXTURE_2D, textures[1]);
             glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, block.data());
         },
         [&] {
             std::vector<uint8_t> got(8);
             glGetCompressedTexImage(GL_TEXTURE_2D, 0, got.data());
             return got;
         },
         block},
    };
    // The compressed texture's storage, made outside any list.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8, other.data());
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context->executingList = running;
        c.upload();
        context->executingList = nullptr;
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        EXPECT_EQ(c.read(), c.expected);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The commands llvmpipe runs at once while compiling but this driver
// records: object creation, buffer clears, debug groups, glDepthRangef and
// the queries (only the occlusion query is kept; a timer query leaves
// GL_INVALID_ENUM in the list). Nothing acts while compiling; each
// execution creates, clears and pushes again with the values compiled.
TEST_F(DisplayListsEgl, LateListsRecordWhatLlvmpipeRunsAtOnce) {
    ASSERT_NE(compat(), nullptr);
    ListCommands gl;
    GL_PROC(PFNGLDEPTHRANGEFPROC, glDepthRangef);
    GL_PROC(PFNGLBEGINQUERYPROC, glBeginQuery);
    GL_PROC(PFNGLENDQUERYPROC, glEndQuery);
    GL_PROC(PFNGLGENQUERIESPROC, glGenQueries);
    GL_PROC(PFNGLPUSHDEBUGGROUPPROC, glPushDebugGroup);
    GL_PROC(PFNGLPOPDEBUGGROUPPROC, glPopDebugGroup);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
    GL_PROC(PFNGLCLEARBUFFERDATAPROC, glClearBufferData);
    GL_PROC(PFNGLCREATEBUFFERSPROC, glCreateBuffers);
    GL_PROC(PFNGLISBUFFERPROC, glIsBuffer);
    GL_PROC1(glGetFloatv);
    GLuint buffer = 0, query = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const uint8_t zeros[16] = {};
    glBufferData(GL_ARRAY_BUFFER, 16, zeros, GL_STATIC_DRAW);
    glGenQueries(1, &query);
    GLubyte rgba[4] = {1, 2, 3, 4};
    GLuint created[2] = {0, 0};
    gl.glNewList(1, GL_COMPILE);
    glCreateBuffers(2, created);
    glClearBufferData(GL_ARRAY_BUFFER, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 7, 5, "group");
    glDepthRangef(-1, 0.5f);
    glBeginQuery(GL_TIME_ELAPSED, query);
    gl.glEndList();
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(created[0], 0u);
    uint8_t got[16] = {};
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 16, got);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(gl.integer(GL_DEBUG_GROUP_STACK_DEPTH), 1);
    GLfloat range[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[1], 1.0f);
    // What the same clear does issued directly, on a buffer of its own.
    GLuint other = 0;
    glGenBuffers(1, &other);
    glBindBuffer(GL_ARRAY_BUFFER, other);
    glBufferData(GL_ARRAY_BUFFER, 16, zeros, GL_STATIC_DRAW);
    glClearBufferData(GL_ARRAY_BUFFER, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 16, got);
    const std::vector<uint8_t> direct(got, got + 16);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLint buffersBefore = glIsBuffer(other + 1) + glIsBuffer(other + 2);
    rgba[0] = 99;
    for (int run = 1; run <= 2; ++run) {
        gl.glCallList(1);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM)) << "the timer query, at every execution";
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, 16, got);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 16), direct) << "as a direct clear with the value compiled";
        EXPECT_EQ(gl.integer(GL_DEBUG_GROUP_STACK_DEPTH), 1 + run);
        glGetFloatv(GL_DEPTH_RANGE, range);
        EXPECT_EQ(range[0], 0.0f);
        EXPECT_EQ(range[1], 0.5f);
    }
    EXPECT_EQ(created[0], 0u) << "the names made by the list are the list's";
    EXPECT_EQ(glIsBuffer(other + 1) + glIsBuffer(other + 2) - buffersBefore, 2) << "two buffers per execution";
    glPopDebugGroup();
    glPopDebugGroup();
    // The occlusion query begins and ends at every execution.
    gl.glNewList(2, GL_COMPILE);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    glEndQuery(GL_SAMPLES_PASSED);
    gl.glEndList();
    for (int run = 0; run < 2; ++run) {
        gl.glCallList(2);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    }
    gl.glDeleteLists(1, 2);
}

}  // namespace

// ---- Images in lists, read back as llvmpipe ----------------------------------------

namespace {

// The image commands compiled with an unpack state other than the default
// (alignment, row length, skips, swapped bytes, LSB-first bitmaps), the
// caller's memory and the unpack state changed afterwards, the lists
// executed and the textures, the stipple, the raster position and a
// framebuffer read back.
void imageListsReadBack(dritest::PeerValues& out) {
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage1D);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexSubImage1D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glPolygonStipple);
    GL_PROC1(glGetPolygonStipple);
    GL_PROC1(glBitmap);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D);
    GL_PROC(PFNGLWINDOWPOS2IPROC, glWindowPos2i);
    GL_PROC(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D);
    GL_PROC(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D);
    GL_PROC(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage);
    Rows r{out};
    const auto tightUnpack = [&] {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
        glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
    };
    const auto texels = [&](const char* name, GLenum target, GLenum format, GLenum type, size_t bytes) {
        std::vector<uint8_t> got(bytes, 0xCD);
        glGetTexImage(target, 0, format, type, got.data());
        for (uint8_t b : got) r.row(name, b);
    };
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> source(256);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 3);
    const auto spoil = [&] { std::fill(source.begin(), source.end(), 0xEE); };
    const auto refill = [&] {
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 3);
    };
    GLuint textures[4] = {};
    glGenTextures(4, textures);

    // A 3 x 2 RGBA image read with alignment 8, row length 5 and one pixel
    // skipped; a sub-image with a skipped row in GL_COMPILE_AND_EXECUTE mode.
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    glNewList(1, GL_COMPILE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    glEndList();
    r.error("glTexImage2D compiled");
    tightUnpack();
    spoil();
    glCallList(1);
    r.error("glTexImage2D list");
    texels("glTexImage2D texels", GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, 24);
    refill();
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
    glNewList(2, GL_COMPILE_AND_EXECUTE);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    glEndList();
    tightUnpack();
    texels("glTexSubImage2D at once", GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, 24);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    spoil();
    glCallList(2);
    r.error("glTexSubImage2D list");
    texels("glTexSubImage2D texels", GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, 24);

    // Packed 8_8_8_8 pixels with swapped bytes (each pixel swapped as a
    // whole), in one dimension.
    refill();
    glBindTexture(GL_TEXTURE_1D, textures[1]);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, 1);
    glNewList(3, GL_COMPILE);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, source.data());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 1, 2, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, source.data() + 40);
    glEndList();
    tightUnpack();
    spoil();
    glCallList(3);
    r.error("glTexImage1D list");
    texels("glTexImage1D texels", GL_TEXTURE_1D, GL_RGBA, GL_UNSIGNED_BYTE, 16);

    // A 3 x 2 x 2 luminance volume with alignment 4 (rows 4 bytes apart) and
    // a packed sub-volume.
    refill();
    glBindTexture(GL_TEXTURE_3D, textures[2]);
    glNewList(4, GL_COMPILE);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE8, 3, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, source.data());
    glTexSubImage3D(GL_TEXTURE_3D, 0, 1, 1, 1, 2, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, source.data() + 100);
    glEndList();
    spoil();
    glCallList(4);
    r.error("glTexImage3D list");
    texels("glTexImage3D texels", GL_TEXTURE_3D, GL_LUMINANCE, GL_UNSIGNED_BYTE, 12);

    // Compressed blocks kept as given.
    refill();
    glBindTexture(GL_TEXTURE_2D, textures[3]);
    glNewList(5, GL_COMPILE);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, 4, 0, 16, source.data());
    glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 4, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, source.data() + 64);
    glEndList();
    spoil();
    glCallList(5);
    r.error("glCompressedTexImage2D list");
    {
        std::vector<uint8_t> got(16, 0xCD);
        glGetCompressedTexImage(GL_TEXTURE_2D, 0, got.data());
        for (uint8_t b : got) r.row("compressed blocks", b);
    }

    // The stipple compiled LSB first replays MSB first.
    refill();
    glPixelStorei(GL_UNPACK_LSB_FIRST, 1);
    glNewList(6, GL_COMPILE);
    glPolygonStipple(source.data());
    glEndList();
    tightUnpack();
    spoil();
    glCallList(6);
    r.error("glPolygonStipple list");
    {
        std::vector<uint8_t> got(128, 0xCD);
        glGetPolygonStipple(got.data());
        for (size_t i = 0; i < 8; ++i) r.row("stipple", got[i]);
        r.row("stipple last", got[127]);
    }

    // Bitmaps move the raster position when replayed.
    glWindowPos2i(5, 6);
    glNewList(7, GL_COMPILE);
    glBitmap(10, 3, 0, 0, 3, 4, source.data());
    glBitmap(0, 0, 0, 0, -1, 0.5f, nullptr);
    glEndList();
    glCallList(7);
    r.floats("raster position after glBitmap", GL_CURRENT_RASTER_POSITION, 2);
}

}  // namespace

TEST_F(DisplayListsEgl, ImageListsReadBackAsLlvmpipe) { readsBackAsLlvmpipe(imageListsReadBack); }

// What llvmpipe cannot show (it has no imaging subset, and runs the
// direct-state-access sub-images at once): colour tables and filters
// replayed from their compiled images, proxies acting at once, the checks
// the direct-state-access sub-images make while compiling, and images
// compiled while a pixel-unpack buffer is bound, read from that buffer.
TEST_F(DisplayListsEgl, ImagingAndUnpackBufferImagesReplay) {
    ASSERT_NE(compat(), nullptr);
    ListCommands gl;
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glColorTable);
    GL_PROC1(glGetColorTable);
    GL_PROC1(glGetColorTableParameteriv);
    GL_PROC1(glConvolutionFilter2D);
    GL_PROC1(glGetConvolutionFilter);
    GL_PROC(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D);
    GL_PROC(PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC, glCompressedTextureSubImage2D);
    GL_PROC(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D);
    GL_PROC(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    std::vector<uint8_t> source(64);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i + 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // A colour table of four RGBA entries read one pixel in.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    gl.glNewList(1, GL_COMPILE);
    glColorTable(GL_COLOR_TABLE, GL_RGBA8, 4, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    glColorTable(GL_PROXY_COLOR_TABLE, GL_RGBA8, 8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glColorTable(GL_COLOR_TABLE, GL_RGBA8, 7, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    gl.glEndList();
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    GLint width = -1;
    glGetColorTableParameteriv(GL_PROXY_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
    EXPECT_EQ(width, 8) << "the proxy acts at once";
    glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
    EXPECT_EQ(width, 0) << "the table waits for the list";
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    std::vector<uint8_t> expected(source.begin() + 4, source.begin() + 20);
    std::fill(source.begin(), source.end(), 0xEE);
    gl.glCallList(1);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM)) << "a width of 7 is kept as GL_INVALID_ENUM";
    std::vector<uint8_t> got(16, 0xCD);
    glGetColorTable(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(got, expected);

    // A 3 x 2 luminance filter, rows 4 bytes apart.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 10);
    gl.glNewList(2, GL_COMPILE);
    glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_LUMINANCE, 3, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, source.data());
    gl.glEndList();
    std::fill(source.begin(), source.end(), 0xEE);
    gl.glCallList(2);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    got.assign(6, 0xCD);
    glGetConvolutionFilter(GL_CONVOLUTION_2D, GL_LUMINANCE, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(got, (std::vector<uint8_t>{0, 10, 20, 40, 50, 60}));

    // Sub-images of direct state access: the texture and its kind are
    // looked at while compiling.
    GLuint textures[3] = {};
    glGenTextures(3, textures);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_CUBE_MAP, textures[1]);
    glBindTexture(GL_TEXTURE_2D, textures[2]);
    std::vector<uint8_t> blocks(64, 0x3C);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 5, 5, 0, 64, blocks.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i + 100);
    struct Case {
        const char* what;
        std::function<void()> compile;
        GLenum atOnce, atCall;
    };
    const Case cases[] = {
        {"two RGBA texels into row 1",
         [&] { glTextureSubImage2D(textures[0], 0, 0, 1, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, source.data()); },
         GL_NO_ERROR, GL_NO_ERROR},
        {"a cube map",
         [&] { glTextureSubImage2D(textures[1], 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, source.data()); },
         GL_NO_ERROR, GL_INVALID_ENUM},
        {"an unknown texture",
         [&] { glTextureSubImage2D(99, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, source.data()); }, GL_NO_ERROR,
         GL_INVALID_OPERATION},
        {"DXT5 of 5 x 5 in 64 bytes",
         [&] {
             glCompressedTextureSubImage2D(textures[2], 0, 0, 0, 5, 5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 64,
                                           source.data());
         },
         GL_NO_ERROR, GL_NO_ERROR},
        {"DXT5 of 5 x 5 in 63 bytes",
         [&] {
             glCompressedTextureSubImage2D(textures[2], 0, 0, 0, 5, 5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 63,
                                           source.data());
         },
         GL_NO_ERROR, GL_INVALID_VALUE},
        {"compressed into a cube map",
         [&] {
             glCompressedTextureSubImage2D(textures[1], 0, 0, 0, 4, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16,
                                           source.data());
         },
         GL_INVALID_ENUM, GL_NO_ERROR},
    };
    GLuint list = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl.glNewList(++list, GL_COMPILE);
        c.compile();
        gl.glEndList();
        EXPECT_EQ(gl.glGetError(), c.atOnce);
        gl.glCallList(list);
        EXPECT_EQ(gl.glGetError(), c.atCall);
    }
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    got.assign(16, 0xCD);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 8, got.end()),
              std::vector<uint8_t>(source.begin(), source.begin() + 8));
    glBindTexture(GL_TEXTURE_2D, textures[2]);
    got.assign(64, 0xCD);
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, got.data());
    EXPECT_EQ(got, source);

    // With a pixel-unpack buffer bound while compiling, the image comes from
    // the buffer at the pointer's offset; past the buffer's end, the list
    // keeps GL_INVALID_OPERATION. The list replays the same bytes after the
    // buffer changed and was unbound.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    std::vector<uint8_t> inBuffer(32);
    for (size_t i = 0; i < inBuffer.size(); ++i) inBuffer[i] = uint8_t(200 + i);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 32, inBuffer.data(), GL_STATIC_DRAW);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    gl.glNewList(20, GL_COMPILE);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(8));
    gl.glEndList();
    gl.glNewList(21, GL_COMPILE);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(24));
    gl.glEndList();
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 32, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.glCallList(20);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glCallList(21);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    got.assign(16, 0xCD);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 8),
              std::vector<uint8_t>(inBuffer.begin() + 8, inBuffer.begin() + 16));
    glBindTexture(GL_TEXTURE_2D, 0);
}
