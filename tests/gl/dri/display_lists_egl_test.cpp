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
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dri/gl_context.h"
#include "gl/draw/immediate_buffer.h"
#include "gl/draw/vertex_array.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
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

class DisplayListsEgl : public dritest::EglSessionTest {
protected:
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
    // off; glCallList passes.
    for (uint8_t checks : {1, 0}) {
        context->validateArguments = checks;
        context->beginEnd = kBeginEndInside;
        gl.glNewList(3, GL_COMPILE);
        const GLenum newList = gl.glGetError();
        EXPECT_EQ(gl.glGenLists(2), 0u);
        const GLenum genLists = gl.glGetError();
        gl.glListBase(4);
        const GLenum listBase = gl.glGetError();
        gl.glCallList(77);
        const GLenum callList = gl.glGetError();
        context->beginEnd = kBeginEndOutside;
        context->validateArguments = 1;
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
    EXPECT_EQ(gl.glIsList(2), GLboolean(GL_FALSE));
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
    gl->glDrawArrays(14, 0, 3);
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
    gl->glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    const std::pair<GLuint, GLenum> errors[] = {{10, GL_INVALID_ENUM},
                                                {11, GL_INVALID_VALUE},
                                                {12, GL_INVALID_ENUM},
                                                {13, GL_NO_ERROR},
                                                {14, GL_INVALID_VALUE}};
    for (const auto& [list, error] : errors) {
        drawn.clear();
        gl->glCallList(list);
        gl->glFlush();
        EXPECT_EQ(gl->glGetError(), error) << "list " << list;
        EXPECT_TRUE(drawn.empty());
    }
}

// ---- Lists of state commands, read back as llvmpipe reads them -----------

std::vector<std::string>* g_rowNames = nullptr;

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

TEST_F(DisplayListsEgl, StateListsReadBackAsLlvmpipe) {
    dritest::PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(stateListsReadBack, &expected, &why)) << why;
    ASSERT_NE(compat(), nullptr);
    std::vector<std::string> names;
    g_rowNames = &names;
    dritest::PeerValues got;
    stateListsReadBack(got);
    g_rowNames = nullptr;
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << names[i] << ": " << got[i] << " where llvmpipe reads " << expected[i];
}

}  // namespace
