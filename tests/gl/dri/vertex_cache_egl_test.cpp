// The vertex cache of a compatibility context driven through libgbm and
// EGL; the cache is on from the context's creation and the tests drive
// glBegin/glEnd by name. The test reads the context's records only: the
// driver's code and process-wide values are those of the loaded driver,
// not the copies linked into the test. The recorded stream, a batch kept
// after two draws and replayed without assembling its vertices again, a
// replay that departs from its batch and draws what the plain set draws,
// the compare rules of the replay entries, and the specialised glVertex3fv
// with its reverting neighbours.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <functional>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/objects/vertex_array.h"
#include "gl/immediate/vcache_stream.h"
#include "gl/context/pending_values.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/keep_every_attribute.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glFlush);
    GL_PROC1(glClear);
    GL_PROC1(glClearColor);
    GL_PROC1(glReadPixels);
    GL_PROC1(glGetError);
    GL_PROC1(glVertex2f);
    GL_PROC1(glVertex3f);
    GL_PROC1(glVertex3fv);
    GL_PROC1(glVertex4fv);
    GL_PROC1(glColor3f);
    GL_PROC1(glColor4f);
    GL_PROC1(glColor4fv);
    GL_PROC1(glNormal3f);
    GL_PROC1(glNormal3b);
    GL_PROC1(glEdgeFlag);
    GL_PROC1(glMultiTexCoord2f);
    GL_PROC(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f);
    GL_PROC(PFNGLFOGCOORDFPROC, glFogCoordf);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glColorPointer);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glDrawElements);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glViewport);
    GL_PROC1(glScissor);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
};

// One draw as the draw path received it.
struct Batch {
    uint32_t vertexCount = 0;
    uint32_t vertexSize = 0;
    const void* vertices = nullptr;
    std::vector<uint32_t> words;
};
std::vector<Batch>* g_batches = nullptr;
DriverHook g_draw = nullptr;

intptr_t recordDraw(GLContext* context) {
    const ImmediateBuffer& b = context->modules.vertexArrays->immediate;
    Batch batch;
    batch.vertexCount = b.vertexCount;
    batch.vertexSize = b.vertexSize;
    batch.vertices = b.vertices;
    const auto* words = static_cast<const uint32_t*>(b.vertices);
    batch.words.assign(words, words + b.vertexCount * b.vertexSize);
    g_batches->push_back(batch);
    return g_draw ? g_draw(context) : 0;
}

constexpr int kVertices = 36;  // past the 30 a kept batch needs

class VertexCacheEgl : public dritest::EglSessionTest {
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
        // The cache's entries for every attribute, the normal's specialised
        // vertex among them, are what is looked at.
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
    // The cache is on from creation: the first make-current made the
    // stream and the recording set is in the immediate-mode copy.
    void expectCacheOn() {
        ASSERT_EQ(context->imm.vcacheMode, 1);
        ASSERT_NE(context->imm.vcStreamBase, nullptr);
        ASSERT_EQ(context->dispatch.dispatchCompat.slots[glslot::glBegin],
                  context->dispatch.dispatchBegin.slots[glslot::glBegin]);  // the cache's glBegin in both
    }
    // The context operation that switches the cache off, and back on through
    // the context's flags: the next make-current makes and attaches the
    // stream and installs the recording set.
    void cacheOff() {
        using SetOff = void (*)(GLContext*, int32_t);
        reinterpret_cast<SetOff>(context->ops.setVertexCacheOff)(context, 1);
        ASSERT_EQ(context->imm.vcStreamBase, nullptr);
    }
    void cacheBackOn() {
        context->vertexCacheOff = 0;
        context->imm.vcacheMode = 1;
        context->vertexCacheEnable = 1;
        context->vertexCacheFlags[0] = context->vertexCacheFlags[1] = 1;
        EGLDisplay dpy = eglGetCurrentDisplay();
        EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
        EGLContext egl = eglGetCurrentContext();
        ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
        ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, egl));
        expectCacheOn();
    }
    const uint32_t* ownArea() const { return context->imm.ownVertexArea; }
    // Colour and position of kVertices triangle vertices; `change` replaces
    // the colour of that vertex.
    void sequence(int change = -1, float changed = 0.5f) {
        gl->glBegin(GL_TRIANGLES);
        for (int v = 0; v < kVertices; ++v) {
            gl->glColor4f(v == change ? changed : 0.25f, float(v) / 64, 1.0f, 1.0f);
            gl->glVertex3f(float(v), float(v % 3), -1.0f);
        }
        gl->glEnd();
        gl->glFlush();
    }
    std::vector<uint32_t> drawnOnce(int change = -1) {
        batches.clear();
        sequence(change);
        EXPECT_EQ(batches.size(), 1u);
        return batches.empty() ? std::vector<uint32_t>{} : batches[0].words;
    }
    const VertexCacheEntry* stream() const { return context->imm.vcStreamBase; }
    // A frame ends: batches kept in it may be replayed from now on.
    void nextFrame() { ASSERT_TRUE(window->swapAndRelease()); }
    // A batch kept and, in the next frame, selected for replay.
    void keepTheSequence() {
        sequence();
        sequence();
        nextFrame();
        ASSERT_EQ(context->imm.vcacheReplaying, 1);
    }
};

// glBegin, two colours for one vertex, glVertex3f and glVertex4fv: one
// entry per command in call order, the Begin naming the write position, both
// colours the same word, the End the words of the complete vertices; the
// 4fv form names the caller's array, the 3f form the entry's own copy; with
// the client page table unused every entry names the default page word,
// whose bit 6 is cleared once it enters the page-word set.
TEST_F(VertexCacheEgl, TheStreamHoldsOneEntryPerCommand) {
    expectCacheOn();
    const float v4[4] = {1, 2, 3, 1};
    gl->glBegin(GL_TRIANGLES);
    gl->glColor4f(1, 0, 0, 1);
    gl->glColor4f(0, 1, 0, 1);
    gl->glVertex3f(0, 0, 0);
    gl->glVertex4fv(v4);
    gl->glColor3f(0, 0, 1);
    gl->glVertex3f(5, 5, 5);
    gl->glEnd();
    const VertexCacheEntry* e = stream();
    ASSERT_EQ(context->imm.vcStreamCursor - e, 8);
    const struct {
        uint16_t opcode, valueIndex;
    } expected[] = {
        {kVcOpBegin + GL_TRIANGLES, 0},  // glBegin: the write position
        {kVcOpColor, 0},                 // the colour laid out at word 0
        {kVcOpColor, 0},                 // its second value, the same word
        {kVcOpPosition, 4},              // the position closes the layout
        {kVcOpPosition, 12},             // vertex 1 (8 words a vertex)
        {kVcOpColor, 16},
        {kVcOpPosition, 20},
        {kVcOpEnd, 24},  // three vertices of eight words
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(e[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(e[i].valueIndex, expected[i].valueIndex) << i;
    }
    EXPECT_EQ(e[0].data, nullptr);
    EXPECT_EQ(e[4].data, static_cast<const void*>(v4));
    EXPECT_NE(e[3].data, nullptr);
    EXPECT_NE(e[3].data, static_cast<const void*>(v4));
    // One page word for every entry, the default one: bits 0 and 2 clear
    // (a replay compares values), bit 6 cleared by the registration.
    ASSERT_NE(e[1].pageWord, nullptr);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(e[i].pageWord, e[1].pageWord) << i;
    EXPECT_EQ(*e[1].pageWord, 0xFFFFFFB0ull);
    EXPECT_NE(context->imm.vcPageNodes, nullptr);
    EXPECT_EQ(context->imm.vcPageNodes->listNext, nullptr);  // one node
    // The second colour is the one in the vertex.
    const auto* words = context->imm.vertexBase;
    float green;
    memcpy(&green, words + 1, 4);
    EXPECT_EQ(green, 1.0f);
}

// The same batch drawn with and without the cache: the first two draws
// record (the second keeps the batch), the third is replayed: compared
// command by command, drawn from the kept copy, the context's own vertex
// area untouched. A fourth with one colour changed departs half-way:
// recording takes over behind the matched commands and the batch drawn
// holds exactly the words the plain set draws for that sequence.
TEST_F(VertexCacheEgl, AKeptBatchIsReplayedAndAMismatchRecordsAgain) {
    cacheOff();
    const std::vector<uint32_t> plain = drawnOnce();
    const std::vector<uint32_t> plainChanged = drawnOnce(20);
    ASSERT_EQ(plain.size(), size_t(kVertices) * 8);
    ASSERT_NE(plain, plainChanged);
    cacheBackOn();
    EXPECT_EQ(drawnOnce(), plain);  // recorded, fingerprint taken
    EXPECT_EQ(context->imm.vcacheReplaying, 0);
    EXPECT_EQ(drawnOnce(), plain);  // recorded again and kept
    // Kept in this frame, replayed only from the next one on.
    EXPECT_EQ(context->imm.vcacheReplaying, 0);
    EXPECT_EQ(drawnOnce(), plain);
    EXPECT_EQ(batches[0].vertices, static_cast<const void*>(context->imm.ownVertexArea));
    nextFrame();
    ASSERT_EQ(context->imm.vcacheReplaying, 1);
    ASSERT_NE(context->imm.vcSelected, nullptr);

    // Replay: the own area keeps a marker word, the draw reads the copy.
    uint32_t* own = context->imm.ownVertexArea;
    own[0] = 0xDEADBEEF;
    EXPECT_EQ(drawnOnce(), plain);
    EXPECT_EQ(batches[0].vertices, static_cast<const void*>(context->imm.vcSelected->values));
    EXPECT_EQ(own[0], 0xDEADBEEF);
    EXPECT_EQ(context->imm.vcacheReplaying, 1);  // the next one selected again

    // A changed colour at vertex 20: 41 commands matched, then recording.
    EXPECT_EQ(drawnOnce(20), plainChanged);
    EXPECT_EQ(batches[0].vertices, static_cast<const void*>(own));
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// What reaches the window: six cells across the 64 x 32 window, two
// triangles each in one glBegin/glEnd, coloured by cell. Drawn three times
// the batch is recorded, kept and replayed from its copy, and every cell
// shows its colour each time; a fourth draw whose fourth cell has another
// colour departs there, and the matched cells (restored from the copy) and
// the recorded ones show what they were given.
TEST_F(VertexCacheEgl, AReplayedAndADepartingBatchDrawTheirPixels) {
    expectCacheOn();
    constexpr int kCells = 6;
    const auto cellColour = [](int cell, int changed) {
        return cell == changed ? std::array<float, 3>{1.0f, 1.0f, 0.0f}
                               : std::array<float, 3>{float(cell) / 5, 1.0f - float(cell) / 5, 0.5f};
    };
    const auto draw = [&](int changed) {
        batches.clear();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glBegin(GL_TRIANGLES);
        for (int cell = 0; cell < kCells; ++cell) {
            const std::array<float, 3> c = cellColour(cell, changed);
            const float x0 = -1.0f + 2.0f * float(cell) / kCells, x1 = -1.0f + 2.0f * float(cell + 1) / kCells;
            const float corners[6][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, -1}, {x1, 1}, {x0, 1}};
            for (const auto& v : corners) {
                gl->glColor3f(c[0], c[1], c[2]);
                gl->glVertex2f(v[0], v[1]);
            }
        }
        gl->glEnd();
        uint8_t pixels[kCells][4] = {};
        for (int cell = 0; cell < kCells; ++cell)
            gl->glReadPixels((2 * cell + 1) * 64 / (2 * kCells), 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels[cell]);
        for (int cell = 0; cell < kCells; ++cell) {
            const std::array<float, 3> c = cellColour(cell, changed);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(pixels[cell][i], c[i] * 255.0f, 1.0f) << "cell " << cell << " channel " << i;
        }
    };
    draw(-1);  // recorded, fingerprint taken
    draw(-1);  // recorded again and kept
    nextFrame();
    ASSERT_EQ(context->imm.vcacheReplaying, 1);
    const void* kept = context->imm.vcSelected->values;
    draw(-1);  // replayed: drawn from the kept copy
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices, kept);
    draw(3);  // departs at the fourth cell's first colour
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices, static_cast<const void*>(context->imm.ownVertexArea));
    EXPECT_EQ(batches[0].vertexCount, uint32_t(kCells * 6));
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A read of the whole framebuffer closes what was drawn before it: a batch
// seen once before such a read is drawn again as a new one (seen, then kept
// at the draw after), while a read of part of it, or a batch already kept,
// leaves the cache as it was.
TEST_F(VertexCacheEgl, AWholeFramebufferReadForgetsBatchesSeenOnce) {
    expectCacheOn();
    EGLint width = 0, height = 0;
    ASSERT_TRUE(eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_READ), EGL_WIDTH, &width));
    ASSERT_TRUE(eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_READ), EGL_HEIGHT, &height));
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    const auto readAll = [&] { gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()); };
    const auto readOne = [&] { gl->glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()); };

    sequence();  // seen
    readOne();
    sequence();  // kept: a partial read changes nothing
    nextFrame();
    EXPECT_EQ(context->imm.vcacheReplaying, 1);

    // Another batch, of more vertices (the fingerprint tells it apart).
    const auto other = [&] {
        gl->glBegin(GL_TRIANGLES);
        for (int v = 0; v < kVertices + 3; ++v) {
            gl->glColor4f(0.75f, float(v) / 64, 0.0f, 1.0f);
            gl->glVertex3f(float(v), float(v % 3), -1.0f);
        }
        gl->glEnd();
        gl->glFlush();
    };
    other();  // seen (the replay departs)
    readAll();
    other();  // seen again, as a new batch
    nextFrame();
    EXPECT_EQ(context->imm.vcacheReplaying, 0);
    other();  // kept now
    nextFrame();
    EXPECT_EQ(context->imm.vcacheReplaying, 1);

    readAll();  // kept batches stay
    batches.clear();
    other();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_NE(batches[0].vertices, static_cast<const void*>(context->imm.ownVertexArea));
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// The frame statistics decide whether the cache stays on: a program that
// draws the same batch every frame has it replayed and keeps the cache; one
// whose batches change every frame has batches fingerprinted and kept that
// are never drawn again, and after five such frames the cache is switched
// off (the plain set draws from then on, the stream is gone).
TEST_F(VertexCacheEgl, FramesThatNeverReplayTurnTheCacheOff) {
    expectCacheOn();
    for (int frame = 0; frame < 8; ++frame) {
        sequence();
        ASSERT_TRUE(window->swapAndRelease());
    }
    EXPECT_EQ(context->imm.vcacheMode, 1);
    EXPECT_NE(context->imm.vcStreamBase, nullptr);
    EXPECT_EQ(context->imm.vcacheReplaying, 1);

    const std::vector<uint32_t> kept = drawnOnce();
    for (int frame = 0; frame < 6; ++frame) {
        EXPECT_EQ(context->imm.vcacheMode, 1) << frame;
        sequence(frame, 0.5f + float(frame) / 16);  // a new batch each frame
        ASSERT_TRUE(window->swapAndRelease());
    }
    // Six frames of new batches after one that replayed: still on, the
    // replay having paid off once.
    EXPECT_EQ(context->imm.vcacheMode, 1);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// The replay cursor is the process's: a context made current on a thread
// other than the one that made the process's first context current has its
// cache switched off there, while this thread's context keeps its own.
TEST_F(VertexCacheEgl, AContextOnASecondThreadHasNoCache) {
    expectCacheOn();
    bool opened = false;
    int mode = -1, flag = -1;
    std::thread other([&] {
        dritest::EglWindow second(*session);
        opened = second.open(dritest::kEglCompat);
        if (GLContext* c = EglSession::current()) {
            mode = c->imm.vcacheMode;
            flag = c->vertexCacheFlags[0];
        }
    });
    other.join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(context->imm.vcacheMode, 1);
    keepTheSequence();  // and still keeps and replays
}

// A context that never replays a batch loses its cache after five frames.
TEST_F(VertexCacheEgl, ACacheThatNeverPaysOffIsSwitchedOff) {
    expectCacheOn();
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(context->imm.vcacheMode, 1) << frame;
        sequence(frame, 0.5f + float(frame) / 16);
        sequence(frame + 20, 0.5f + float(frame) / 16);
        ASSERT_TRUE(window->swapAndRelease());
    }
    EXPECT_EQ(context->imm.vcacheMode, 0);
    EXPECT_EQ(context->imm.vcStreamBase, nullptr);
    EXPECT_EQ(context->vertexCacheFlags[0], 0);
    // The plain set draws what it drew with the cache.
    const std::vector<uint32_t> plain = drawnOnce();
    EXPECT_EQ(plain.size(), size_t(kVertices) * 8);
    EXPECT_EQ(context->imm.vcStreamBase, nullptr);
}

// The compare rules, from the middle of a replay: only the converted words
// count (glColor3f matches a colour recorded by glColor4f with alpha 1.0),
// a bad texture target or generic index is refused without moving the
// replay on (the next commands still match), words not values are compared
// (-0.0 is not +0.0), and an edge flag always ends the replay.
TEST_F(VertexCacheEgl, TheReplayEntriesCompareWords) {
    expectCacheOn();
    keepTheSequence();
    const void* kept = context->imm.vcSelected->values;

    // Refused commands, then the whole batch still matches.
    batches.clear();
    gl->glBegin(GL_TRIANGLES);
    gl->glColor3f(0.25f, 0.0f, 1.0f);  // recorded as glColor4f(.25, 0, 1, 1)
    // (glGetError is refused between glBegin and glEnd: the pending error
    // is taken from the context.)
    gl->glMultiTexCoord2f(GL_TEXTURE0 + 8, 1, 1);
    EXPECT_EQ(glTakeError(context), uint32_t(GL_INVALID_ENUM));
    gl->glVertexAttrib4f(context->limits.maxVertexAttribs, 1, 2, 3, 4);
    EXPECT_EQ(glTakeError(context), uint32_t(GL_INVALID_VALUE));
    gl->glVertex3f(0.0f, 0.0f, -1.0f);
    for (int v = 1; v < kVertices; ++v) {
        gl->glColor4f(0.25f, float(v) / 64, 1.0f, 1.0f);
        gl->glVertex3f(float(v), float(v % 3), -1.0f);
    }
    gl->glEnd();
    gl->glFlush();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices, kept);
    EXPECT_EQ(context->imm.vcacheReplaying, 1);

    // -0.0 against the recorded +0.0: recording takes over.
    gl->glBegin(GL_TRIANGLES);
    gl->glColor4f(0.25f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(context->imm.vcacheReplaying, 1);
    gl->glVertex3f(-0.0f, 0.0f, -1.0f);
    EXPECT_EQ(context->imm.vcacheReplaying, 0);
    gl->glEnd();
    gl->glFlush();

    // A kept batch again, and an edge flag right after glBegin.
    keepTheSequence();
    gl->glBegin(GL_TRIANGLES);
    EXPECT_EQ(context->imm.vcacheReplaying, 1);
    gl->glEdgeFlag(GL_TRUE);
    EXPECT_EQ(context->imm.vcacheReplaying, 0);
    EXPECT_EQ(context->beginEnd, uint32_t(kBeginEndInside));
    gl->glEnd();
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A colour given for every vertex but the last, and a colour after the last
// vertex: the kept copy holds the word that colour entry names, so the
// replay compares it inside the copy.
TEST_F(VertexCacheEgl, TheKeptCopyHoldsEveryValueItsEntriesName) {
    expectCacheOn();
    auto batch = [&] {
        gl->glBegin(GL_POINTS);
        for (int v = 0; v < kVertices; ++v) {
            gl->glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
            gl->glVertex2f(float(v), 0.0f);
        }
        gl->glColor4f(0.75f, 0.5f, 0.5f, 1.0f);  // after the last vertex
        gl->glEnd();
        gl->glFlush();
    };
    batch();
    batch();
    nextFrame();
    ASSERT_EQ(context->imm.vcacheReplaying, 1);
    batch();  // compared to its end: the trailing colour read from the copy
    EXPECT_EQ(context->imm.vcacheReplaying, 1);
    ASSERT_EQ(batches.size(), 3u);
}

// Commands that add entries without adding vertices (a colour repeated past
// the stream's 81,900 entries) stay inside the stream: the batch restarts
// its stream and is not kept.
TEST_F(VertexCacheEgl, TheStreamNeverRunsPastItsEnd) {
    expectCacheOn();
    gl->glBegin(GL_POINTS);
    gl->glColor4f(1, 1, 1, 1);
    gl->glVertex2f(0, 0);
    for (uint32_t i = 0; i < kVcStreamEntries + 10; ++i) gl->glColor4f(1, 0, 0, 1);
    gl->glVertex2f(1, 0);
    gl->glEnd();
    EXPECT_LT(context->imm.vcStreamCursor, stream() + kVcStreamEntries);
    EXPECT_EQ(context->imm.vcacheBatchCacheable, 0);
    gl->glFlush();
    EXPECT_EQ(batches.size(), 1u);
}

// The specialised glVertex3fv, reached as a replay reaches it: a normal
// between the primitives of a replayed batch becomes pending and
// specialises the replay copy (a second one changes nothing); the replay
// handed back to recording specialises the immediate-mode copy too. There
// each vertex carries the pending normal and records one combined entry; a
// reverting vertex entry puts slot 137 back, a reverting normal entry its
// own slot as well.
TEST_F(VertexCacheEgl, TheSpecialisedVertexCarriesThePendingNormal) {
    expectCacheOn();
    ContextDispatch& d = context->dispatch;
    const DispatchTable generalBegin = d.dispatchBegin;
    const DispatchTable generalReplay = d.dispatchReplay;
    auto twoPrimitives = [&] {
        gl->glBegin(GL_POINTS);
        for (int v = 0; v < kVertices; ++v) gl->glVertex3f(float(v), 0, 0);
        gl->glEnd();
        gl->glBegin(GL_POINTS);
        gl->glVertex3f(9, 9, 9);
        gl->glEnd();
        gl->glFlush();
    };
    twoPrimitives();
    twoPrimitives();
    nextFrame();
    ASSERT_EQ(context->imm.vcacheReplaying, 1);

    gl->glBegin(GL_POINTS);
    for (int v = 0; v < kVertices; ++v) gl->glVertex3f(float(v), 0, 0);
    gl->glEnd();
    gl->glNormal3f(0, 1, 0);
    EXPECT_EQ(context->pendingStateFlags & kPendingNormal, kPendingNormal);
    const int reverting[] = {glslot::glNormal3b, glslot::glNormal3f,  glslot::glNormal3sv, glslot::glVertex3d,
                             glslot::glVertex3f, glslot::glVertex3sv, glslot::glVertex3fv};
    for (int slot : reverting) EXPECT_NE(d.dispatchReplay.slots[slot], generalReplay.slots[slot]) << slot;
    EXPECT_EQ(d.dispatchReplay.slots[glslot::glVertex2f], generalReplay.slots[glslot::glVertex2f]);
    const DispatchTable specialisedReplay = d.dispatchReplay;
    gl->glNormal3f(0, 1, 0);
    EXPECT_EQ(memcmp(&specialisedReplay, &d.dispatchReplay, sizeof specialisedReplay), 0);

    // glVertex3fv against a recorded glVertex3f: recording takes over and
    // the immediate-mode copy follows the replay copy.
    gl->glBegin(GL_POINTS);
    const float p[3] = {5, 5, 5};
    gl->glVertex3fv(p);
    EXPECT_EQ(context->imm.vcacheReplaying, 0);
    for (int slot : reverting) EXPECT_NE(d.dispatchBegin.slots[slot], generalBegin.slots[slot]) << slot;
    const DispatchTable specialised = d.dispatchBegin;
    gl->glEnd();
    gl->glFlush();

    // A fresh batch: the normal committed by glBegin rides with each vertex.
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9};
    gl->glBegin(GL_TRIANGLES);
    gl->glVertex3fv(a);
    gl->glVertex3fv(b);
    gl->glVertex3fv(c);
    const VertexCacheEntry* e = stream();
    ASSERT_EQ(context->imm.vcStreamCursor - e, 4);
    EXPECT_EQ(e[1].opcode, kVcOpNormalPosition);
    EXPECT_EQ(e[1].valueIndex, 0);   // the normal; the position three words on
    EXPECT_EQ(e[3].valueIndex, 14);  // vertex 2 of seven words
    EXPECT_EQ(context->imm.vertexStride, 7u);
    const float expected[] = {0, 1, 0, 4, 5, 6, 1};  // vertex 1: normal, position
    EXPECT_EQ(memcmp(context->imm.vertexBase + 7, expected, sizeof expected), 0);

    // glVertex3f: slot 137 general again, slot 136 keeps its reverting entry.
    gl->glVertex3f(0, 0, 0);
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glVertex3fv], generalBegin.slots[glslot::glVertex3fv]);
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glVertex3f], specialised.slots[glslot::glVertex3f]);
    // A reverting normal entry: its own slot general as well.
    gl->glNormal3b(0, 0, 127);
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glNormal3b], generalBegin.slots[glslot::glNormal3b]);
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glNormal3f], specialised.slots[glslot::glNormal3f]);
    EXPECT_EQ(context->imm.vcStreamCursor[-1].opcode, kVcOpNormal);
    gl->glVertex3f(1, 1, 1);
    gl->glVertex3f(2, 2, 2);
    gl->glEnd();
    gl->glFlush();
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A kept batch of combined entries is replayed: positions compared word for
// word at three words past the normal. A generic attribute index past the
// sixteen, whose opcode would be the combined entry's, is refused and never
// taken for the next vertex: the whole batch still replays.
TEST_F(VertexCacheEgl, CombinedEntriesReplayAndAreNeverTakenForAnAttribute) {
    expectCacheOn();
    // The specialisation, reached as above.
    auto twoPrimitives = [&] {
        gl->glBegin(GL_POINTS);
        for (int v = 0; v < kVertices; ++v) gl->glVertex3f(float(v), 0, 0);
        gl->glEnd();
        gl->glBegin(GL_POINTS);
        gl->glVertex3f(9, 9, 9);
        gl->glEnd();
        gl->glFlush();
    };
    twoPrimitives();
    twoPrimitives();
    nextFrame();
    gl->glBegin(GL_POINTS);
    for (int v = 0; v < kVertices; ++v) gl->glVertex3f(float(v), 0, 0);
    gl->glEnd();
    gl->glNormal3f(0, 1, 0);
    gl->glBegin(GL_POINTS);
    const float p[3] = {5, 5, 5};
    gl->glVertex3fv(p);
    gl->glEnd();
    gl->glFlush();

    auto combined = [&](bool alias) {
        gl->glBegin(GL_POINTS);
        for (int v = 0; v < kVertices; ++v) {
            const float q[3] = {float(v), 1, 2};
            gl->glVertex3fv(q);
            // The words of the next entry: normal (0, 1, 0), x of vertex v + 1.
            if (alias && v == 0) gl->glVertexAttrib4f(17, 0, 1, 0, 1);
        }
        gl->glEnd();
        gl->glFlush();
    };
    // The batch selected after the glVertex3fv above is the two-primitive
    // one: the first run departs from it, the next two keep the new batch.
    combined(false);
    combined(false);
    combined(false);
    nextFrame();
    ASSERT_EQ(context->imm.vcacheReplaying, 1);
    ASSERT_EQ(context->imm.vcBatchStart[1].opcode, kVcOpNormalPosition);
    const void* kept = context->imm.vcSelected->values;
    batches.clear();
    combined(true);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices, kept);
    EXPECT_EQ(context->imm.vcacheReplaying, 1);
}

// Array draws of client arrays (two floats of position, four bytes of
// colour; six cells of two triangles across the window): the first draw is
// recorded as a draw start naming first vertex and count, one entry per
// array naming its address and a draw end; the second keeps it; from the
// next frame on the same draw is drawn from the kept copy, and a colour
// changed in the client array departs from it and draws the new colour. The
// current colour is what glColor left, whatever the arrays held. The same
// vertices through glDrawElements replay the batch too (the vertices, not
// the way they were named, are compared).
TEST_F(VertexCacheEgl, ArrayDrawsAreRecordedKeptReplayedAndDepart) {
    expectCacheOn();
    constexpr int kCells = 6;
    float positions[kCells * 6][2];
    uint8_t colours[kCells * 6][4];
    const auto cellColour = [](int cell) {
        return std::array<uint8_t, 4>{uint8_t(40 * cell), uint8_t(255 - 40 * cell), 128, 255};
    };
    for (int cell = 0; cell < kCells; ++cell) {
        const float x0 = -1.0f + 2.0f * float(cell) / kCells, x1 = -1.0f + 2.0f * float(cell + 1) / kCells;
        const float corners[6][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, -1}, {x1, 1}, {x0, 1}};
        for (int v = 0; v < 6; ++v) {
            memcpy(positions[cell * 6 + v], corners[v], sizeof corners[v]);
            memcpy(colours[cell * 6 + v], cellColour(cell).data(), 4);
        }
    }
    gl->glColor4f(0.125f, 0.25f, 0.375f, 0.5f);
    gl->glVertexPointer(2, GL_FLOAT, 0, positions);
    gl->glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    gl->glEnableClientState(GL_VERTEX_ARRAY);
    gl->glEnableClientState(GL_COLOR_ARRAY);
    const auto expectCells = [&](const char* what) {
        for (int cell = 0; cell < kCells; ++cell) {
            uint8_t pixel[4] = {};
            gl->glReadPixels((2 * cell + 1) * 64 / (2 * kCells), 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(pixel[i], colours[cell * 6][i], 1.0) << what << ": cell " << cell << " channel " << i;
        }
        float current[4] = {};
        gl->glGetFloatv(GL_CURRENT_COLOR, current);
        EXPECT_EQ(current[0], 0.125f) << what;
        EXPECT_EQ(current[3], 0.5f) << what;
    };
    const auto draw = [&](const char* what, const GLushort* indices = nullptr) {
        batches.clear();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        if (indices)
            gl->glDrawElements(GL_TRIANGLES, kCells * 6, GL_UNSIGNED_SHORT, indices);
        else
            gl->glDrawArrays(GL_TRIANGLES, 0, kCells * 6);
        expectCells(what);
        EXPECT_EQ(batches.size(), 1u) << what;
        return batches.empty() ? nullptr : batches[0].vertices;
    };
    const void* own = context->imm.ownVertexArea;
    EXPECT_EQ(draw("recorded"), own);
    EXPECT_EQ(batches[0].vertexCount, uint32_t(kCells * 6));
    EXPECT_EQ(draw("kept"), own);
    const VcacheCachedBatch* kept = context->imm.vcBatches;
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->state, uint32_t(kVcBatchComplete));
    // Draw start, the vertex and colour arrays, draw end, end of batch.
    ASSERT_EQ(kept->streamCount, 5u);
    const VertexCacheEntry* e = kept->stream;
    EXPECT_EQ(e[0].opcode, kVcOpDrawStart + GL_TRIANGLES);
    int32_t first = -1, count = -1;
    memcpy(&first, &e[0].data, 4);
    memcpy(&count, &e[0].pageWord, 4);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, kCells * 6);
    EXPECT_EQ(e[1].opcode, kVcOpDrawArray0);  // the vertex array
    EXPECT_EQ(e[1].data, static_cast<const void*>(positions));
    EXPECT_EQ(e[2].opcode, kVcOpDrawArray0 + 2);  // the colour array
    EXPECT_EQ(e[2].data, static_cast<const void*>(colours));
    EXPECT_NE(e[2].pageWord, nullptr);
    EXPECT_EQ(e[3].opcode, kVcOpDrawEnd);
    EXPECT_EQ(e[3].valueIndex, kCells * 6 * kept->vertexSize);
    EXPECT_EQ(e[4].opcode, kVcOpEndOfBatch);
    EXPECT_EQ(draw("kept in this frame"), own);

    nextFrame();
    ASSERT_EQ(context->imm.vcacheReplaying, 1);
    EXPECT_EQ(draw("replayed"), static_cast<const void*>(kept->values));
    ASSERT_EQ(context->imm.vcacheReplaying, 1);
    GLushort indices[kCells * 6];
    for (int i = 0; i < kCells * 6; ++i) indices[i] = GLushort(i);
    EXPECT_EQ(draw("replayed by elements", indices), static_cast<const void*>(kept->values));

    // One cell's colour changed in the client array: drawn afresh.
    for (int v = 0; v < 6; ++v) colours[3 * 6 + v][0] = 250;
    EXPECT_EQ(draw("departing"), own);
    gl->glDisableClientState(GL_COLOR_ARRAY);
    gl->glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// The batch a glEnd leaves open is drawn with the state it was given: a
// viewport or scissor box set after it draws it first. A batch over the
// whole window's left half, then the viewport moved to the right half (or
// the scissor box shrunk to one pixel): the left half shows the batch's
// colour and the right half the clear colour.
TEST_F(VertexCacheEgl, AViewportOrScissorSetAfterABatchDrawsItFirst) {
    expectCacheOn();
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"glViewport", [&] { gl->glViewport(32, 0, 32, 32); }},
        {"glScissor", [&] { gl->glScissor(0, 0, 1, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gl->glViewport(0, 0, 32, 32);
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(0, 0, 64, 32);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glBegin(GL_TRIANGLES);
        gl->glColor3f(0.0f, 1.0f, 0.0f);
        const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
        for (const auto& v : corners) gl->glVertex2f(v[0], v[1]);
        gl->glEnd();
        c.change();
        uint8_t left[4] = {}, right[4] = {};
        gl->glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
        gl->glReadPixels(48, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
        EXPECT_EQ(std::vector<int>(left, left + 3), (std::vector<int>{0, 255, 0}));
        EXPECT_EQ(std::vector<int>(right, right + 3), (std::vector<int>{0, 0, 0}));
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glViewport(0, 0, 64, 32);
    }
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
