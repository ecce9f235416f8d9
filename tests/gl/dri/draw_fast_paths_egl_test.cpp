// The draw entries of a compatibility context made current through libgbm
// and EGL: the pointer commands send the draw entries back to their lazy
// installers only when the layout changed, tell the hardware which buffers
// the arrays read, and mark a move from one buffer to another as a buffer
// change only; GL ES 1's draws check their mode every time.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/draw/draw_fast_paths.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glArrayElement);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glNormalPointer);
    GL_PROC1(glColorPointer);
    GL_PROC1(glTexCoordPointer);
    GL_PROC1(glInterleavedArrays);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
};

const void* offset(uintptr_t bytes) { return reinterpret_cast<const void*>(bytes); }

// Client data: vertices count from 0, normals from 100, float colours from
// 200, texture coordinates from 300, byte colours from 0.
struct ClientData {
    float vertices[64], normals[64], colours[64], texCoords[64];
    GLubyte byteColours[64];
    ClientData() {
        for (int i = 0; i < 64; ++i) {
            vertices[i] = float(i);
            normals[i] = float(100 + i);
            colours[i] = float(200 + i);
            texCoords[i] = float(300 + i);
            byteColours[i] = GLubyte(i);
        }
    }
};

class DrawFastPathsEgl : public dritest::EglSessionTest {
protected:
    std::unique_ptr<dritest::EglWindow> window;
    GLContext* gl = nullptr;
    std::unique_ptr<Gl> g;
    ClientData data;

    void SetUp() override {
        EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session);
        ASSERT_TRUE(window->open(dritest::kEglCompat));
        gl = EglSession::current();
        ASSERT_NE(gl, nullptr);
        g = std::make_unique<Gl>();
        // Every array counts as read, whatever the fixed-function state.
        gl->forcedInputMaskMode = 1;
        gl->forcedInputMask = ~0u;
        gl->drawPathsStale = 1;
    }
    void TearDown() override {
        window.reset();
        EglSessionTest::TearDown();
    }
    void disableAll() {
        for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
            g->glDisableClientState(a);
    }
    DispatchEntry compatSlot(int slot) const { return gl->dispatch.dispatchCompat.slots[slot]; }
};

TEST_F(DrawFastPathsEgl, OnlyALayoutChangeSendsTheDrawEntriesBackToTheirInstallers) {
    // The driver's own entries: the lazy installers a layout change puts
    // into the slots, and the compatibility entries the first draw installs.
    VertexArrayContext* arrays = gl->modules.vertexArrays;
    disableAll();
    g->glVertexPointer(3, GL_FLOAT, 0, data.vertices);
    g->glEnableClientState(GL_VERTEX_ARRAY);
    const DispatchEntry lazy = compatSlot(glslot::glDrawArrays);
    const DispatchEntry lazyElements = compatSlot(glslot::glDrawElements);
    const DispatchEntry lazyElement = gl->dispatch.dispatchBegin.slots[glslot::glArrayElement];
    const DispatchEntry direct = gl->drawFastPaths[kFastDrawArrays];
    ASSERT_NE(lazy, direct);
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), lazy);
    g->glDrawArrays(GL_POINTS, 0, 3);
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), direct);

    // A new pointer alone keeps the chosen entry.
    arrays->arrayLayoutChanged = 0;
    g->glVertexPointer(3, GL_FLOAT, 0, data.vertices + 3);
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), direct);
    EXPECT_EQ(arrays->vertexArrayDirty, uint32_t(VA_DIRTY_POINTER));
    EXPECT_EQ(arrays->arrayLayoutChanged, 0);
    // A new size is a new layout.
    g->glVertexPointer(2, GL_FLOAT, 0, data.vertices);
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), lazy);
    EXPECT_EQ(compatSlot(glslot::glDrawElements), lazyElements);
    EXPECT_EQ(gl->dispatch.dispatchBegin.slots[glslot::glArrayElement], lazyElement);
    EXPECT_EQ(arrays->arrayLayoutChanged, 1);
    g->glDrawArrays(GL_POINTS, 0, 3);
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), direct);

    // So is a generic array's new format.
    g->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, data.normals);
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), lazy);
    g->glDrawArrays(GL_POINTS, 0, 3);
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), direct);

    // Moving the array from one buffer to another changes the buffer only;
    // from client memory into a buffer, the way it is read too.
    GLuint buffers[2] = {};
    g->glGenBuffers(2, buffers);
    for (GLuint b : buffers) {
        g->glBindBuffer(GL_ARRAY_BUFFER, b);
        g->glBufferData(GL_ARRAY_BUFFER, sizeof data.vertices, data.vertices, GL_STATIC_DRAW);
    }
    g->glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g->glVertexPointer(2, GL_FLOAT, 0, offset(0));
    EXPECT_EQ(arrays->vertexArrayDirty & (VA_DIRTY_FORMAT | VA_DIRTY_BUFFER),
              uint32_t(VA_DIRTY_FORMAT | VA_DIRTY_BUFFER));
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), lazy);
    g->glDrawArrays(GL_POINTS, 0, 3);
    g->glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    g->glVertexPointer(2, GL_FLOAT, 0, offset(0));
    EXPECT_EQ(arrays->vertexArrayDirty, uint32_t(VA_DIRTY_BUFFER));
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), direct);
    g->glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Binding a vertex array object brings a layout of its own.
    GLuint vao = 0;
    g->glGenVertexArrays(1, &vao);
    g->glDrawArrays(GL_POINTS, 0, 3);
    ASSERT_EQ(compatSlot(glslot::glDrawArrays), direct);
    g->glBindVertexArray(vao);
    EXPECT_EQ(compatSlot(glslot::glDrawArrays), lazy);
    g->glBindVertexArray(0);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

// Which buffers the fixed-function arrays read, as the hardware hears it.
std::vector<std::pair<bool, BufferObject*>>* g_told = nullptr;
void toldBound(GLContext*, BufferObject* b, uint32_t binding) {
    if (g_told && binding == kBufferArray) g_told->push_back({true, b});
}
void toldUnbound(GLContext*, BufferObject* b, uint32_t binding) {
    if (g_told && binding == kBufferArray) g_told->push_back({false, b});
}

TEST_F(DrawFastPathsEgl, TheHardwareHearsWhichBuffersTheArraysRead) {
    GLuint buffers[2] = {};
    g->glGenBuffers(2, buffers);
    BufferObject* objects[2] = {};
    for (int i = 0; i < 2; ++i) {
        g->glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
        g->glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        objects[i] = gl->modules.buffers->bindings[kBufferArray].buffer;
        ASSERT_NE(objects[i], nullptr);
    }
    const auto bound = gl->hooks.VertexBufferBound;
    const auto unbound = gl->hooks.VertexBufferUnbound;
    std::vector<std::pair<bool, BufferObject*>> told;
    g_told = &told;
    gl->hooks.VertexBufferBound = toldBound;
    gl->hooks.VertexBufferUnbound = toldUnbound;
    using Told = std::vector<std::pair<bool, BufferObject*>>;
    const struct {
        int buffer;  // -1: client memory
        Told expected;
    } steps[] = {
        {0, {{true, objects[0]}}},   {0, {}},  {1, {{false, objects[0]}, {true, objects[1]}}},
        {-1, {{false, objects[1]}}}, {-1, {}},
    };
    for (const auto& s : steps) {
        g->glBindBuffer(GL_ARRAY_BUFFER, s.buffer < 0 ? 0 : buffers[s.buffer]);
        told.clear();
        g->glColorPointer(4, GL_UNSIGNED_BYTE, 0, s.buffer < 0 ? data.byteColours : offset(0));
        EXPECT_EQ(told, s.expected) << "buffer " << s.buffer;
    }
    gl->hooks.VertexBufferBound = bound;
    gl->hooks.VertexBufferUnbound = unbound;
    g_told = nullptr;
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

// Without argument checks an unknown interleaved format records nothing.
TEST_F(DrawFastPathsEgl, AnUnknownInterleavedFormatIsAnErrorOnlyWhenChecked) {
    g->glInterleavedArrays(GL_RGBA, 0, data.vertices);
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_ENUM));
    gl->contextFlags |= kCtxFlagNoError;
    g->glInterleavedArrays(GL_RGBA, 0, data.vertices);
    gl->contextFlags &= ~kCtxFlagNoError;
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

namespace {

// GL ES 1 draws through its installers every time: each call checks its
// mode, and a draw still reaches the hardware.
class DrawFastPathsEs1Egl : public dritest::EglSessionTest {};

TEST_F(DrawFastPathsEs1Egl, EveryDrawChecksItsMode) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglEs11));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const auto getError = dritest::glProcOf<decltype(&::glGetError)>("glGetError");
    const auto drawArrays = dritest::glProcOf<decltype(&::glDrawArrays)>("glDrawArrays");
    const auto drawElements = dritest::glProcOf<decltype(&::glDrawElements)>("glDrawElements");
    const auto vertexPointer = dritest::glProcOf<decltype(&::glVertexPointer)>("glVertexPointer");
    const auto enableClientState = dritest::glProcOf<decltype(&::glEnableClientState)>("glEnableClientState");
    static const float vertices[] = {0, 0, 1, 0, 0, 1};
    static const GLubyte indices[] = {0, 1, 2};
    vertexPointer(2, GL_FLOAT, 0, vertices);
    enableClientState(GL_VERTEX_ARRAY);
    for (int i = 0; i < 2; ++i) {
        drawArrays(15, 0, 3);
        EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM)) << "call " << i;
        drawElements(15, 3, GL_UNSIGNED_BYTE, indices);
        EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM)) << "call " << i;
    }
    const uint32_t draws = gl->drawCount;
    drawArrays(GL_TRIANGLES, 0, 3);
    drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, indices);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(gl->drawCount, draws + 2);
}

}  // namespace
