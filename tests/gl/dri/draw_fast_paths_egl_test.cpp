// The draw entries of a compatibility context made current through libgbm
// and EGL: glArrayElement takes the specialised function of the active
// fixed-function array layout (or the generic one), and the function issues
// its attribute commands in order from the element's address; the pointer
// commands send the draw entries back to their lazy installers only when
// the layout changed, tell the hardware which buffers the arrays read, and
// mark a move from one buffer to another as a buffer change only.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/draw/draw_fast_paths.h"
#include "gl/draw/vertex_array.h"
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

// One attribute command as the element issued it: its slot and the first
// value it read.
struct Issued {
    int slot;
    float first;
    bool operator==(const Issued& o) const { return slot == o.slot && first == o.first; }
};
std::vector<Issued>* g_issued = nullptr;

template <int Slot>
void issuedFloats(const GLfloat* v) {
    g_issued->push_back({Slot, v[0]});
}
template <int Slot>
void issuedBytes(const GLubyte* v) {
    g_issued->push_back({Slot, float(v[0])});
}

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
        g_issued = nullptr;
        window.reset();
        EglSessionTest::TearDown();
    }
    void disableAll() {
        for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
            g->glDisableClientState(a);
    }
    DispatchEntry compatSlot(int slot) const { return gl->dispatch.dispatchCompat.slots[slot]; }
};

TEST_F(DrawFastPathsEgl, GlArrayElementTakesTheFunctionOfItsLayout) {
    namespace s = glslot;
    GLuint buffer = 0;
    g->glGenBuffers(1, &buffer);
    g->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    g->glBufferData(GL_ARRAY_BUFFER, sizeof data.vertices, data.vertices, GL_STATIC_DRAW);
    g->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Sizes of the vertex, normal, colour and texture-coordinate arrays (0:
    // disabled), the colour in bytes, and the function with the commands
    // element 2 issues (unchecked for the generic function).
    struct Layout {
        const char* what;
        int v, n, c, t;
        bool byteColour;
        bool specialised;
        std::vector<Issued> issued;
        std::function<void(const Gl&, const ClientData&)> extra = nullptr;
    };
    const std::vector<Layout> layouts = {
        {"V2", 2, 0, 0, 0, false, true, {{s::glVertex2fv, 4}}},
        {"V3", 3, 0, 0, 0, false, true, {{s::glVertex3fv, 6}}},
        {"V4 alone", 4, 0, 0, 0, false, false, {}},
        {"N3 V3", 3, 3, 0, 0, false, true, {{s::glNormal3fv, 106}, {s::glVertex3fv, 6}}},
        {"C4ub V2", 2, 0, 4, 0, true, true, {{s::glColor4ubv, 8}, {s::glVertex2fv, 4}}},
        {"C4ub V3", 3, 0, 4, 0, true, true, {{s::glColor4ubv, 8}, {s::glVertex3fv, 6}}},
        {"C3f V3", 3, 0, 3, 0, false, true, {{s::glColor3fv, 206}, {s::glVertex3fv, 6}}},
        {"C4f V3", 3, 0, 4, 0, false, false, {}},
        {"C4f N3 V3", 3, 3, 4, 0, false, true, {{s::glColor4fv, 208}, {s::glNormal3fv, 106}, {s::glVertex3fv, 6}}},
        {"T2 V3", 3, 0, 0, 2, false, true, {{s::glTexCoord2fv, 304}, {s::glVertex3fv, 6}}},
        {"T4 V4", 4, 0, 0, 4, false, true, {{s::glTexCoord4fv, 308}, {s::glVertex4fv, 8}}},
        {"T2 V4", 4, 0, 0, 2, false, false, {}},
        {"N3 T2 V3", 3, 3, 0, 2, false, true, {{s::glTexCoord2fv, 304}, {s::glNormal3fv, 106}, {s::glVertex3fv, 6}}},
        {"C4ub T2 V3", 3, 0, 4, 2, true, true, {{s::glTexCoord2fv, 304}, {s::glColor4ubv, 8}, {s::glVertex3fv, 6}}},
        {"C3f T2 V3", 3, 0, 3, 2, false, true, {{s::glTexCoord2fv, 304}, {s::glColor3fv, 206}, {s::glVertex3fv, 6}}},
        {"C4f N3 T2 V3",
         3,
         3,
         4,
         2,
         false,
         true,
         {{s::glTexCoord2fv, 304}, {s::glColor4fv, 208}, {s::glNormal3fv, 106}, {s::glVertex3fv, 6}}},
        {"C4f N3 T4 V4",
         4,
         3,
         4,
         4,
         false,
         true,
         {{s::glTexCoord4fv, 308}, {s::glColor4fv, 208}, {s::glNormal3fv, 106}, {s::glVertex4fv, 8}}},
        {"V3 of doubles",
         3,
         0,
         0,
         0,
         false,
         false,
         {},
         [](const Gl& gl, const ClientData& d) { gl.glVertexPointer(3, GL_DOUBLE, 0, d.vertices); }},
        // The specialised functions read client memory.
        {"V3 in a buffer object",
         3,
         0,
         0,
         0,
         false,
         false,
         {},
         [buffer](const Gl& gl, const ClientData&) {
             gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
             gl.glVertexPointer(3, GL_FLOAT, 0, offset(0));
             gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
         }},
    };
    std::set<DispatchEntry> specialised, generic;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        disableAll();
        g->glVertexPointer(l.v, GL_FLOAT, 0, data.vertices);
        g->glEnableClientState(GL_VERTEX_ARRAY);
        if (l.n) {
            g->glNormalPointer(GL_FLOAT, 0, data.normals);
            g->glEnableClientState(GL_NORMAL_ARRAY);
        }
        if (l.c) {
            if (l.byteColour)
                g->glColorPointer(l.c, GL_UNSIGNED_BYTE, 0, data.byteColours);
            else
                g->glColorPointer(l.c, GL_FLOAT, 0, data.colours);
            g->glEnableClientState(GL_COLOR_ARRAY);
        }
        if (l.t) {
            g->glTexCoordPointer(l.t, GL_FLOAT, 0, data.texCoords);
            g->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (l.extra) l.extra(*g, data);
        g->glBegin(GL_POINTS);
        DispatchTable* inside = gl->execDispatch;
        ASSERT_NE(inside, nullptr);
        // The attribute commands of the table the element issues through,
        // recorded instead of stored.
        DispatchTable saved = *inside;
        std::vector<Issued> issued;
        g_issued = &issued;
        const auto put = [inside](int slot, auto f) { inside->slots[slot] = reinterpret_cast<DispatchEntry>(f); };
        put(s::glVertex2fv, issuedFloats<s::glVertex2fv>);
        put(s::glVertex3fv, issuedFloats<s::glVertex3fv>);
        put(s::glVertex4fv, issuedFloats<s::glVertex4fv>);
        put(s::glNormal3fv, issuedFloats<s::glNormal3fv>);
        put(s::glColor3fv, issuedFloats<s::glColor3fv>);
        put(s::glColor4fv, issuedFloats<s::glColor4fv>);
        put(s::glColor4ubv, issuedBytes<s::glColor4ubv>);
        put(s::glTexCoord2fv, issuedFloats<s::glTexCoord2fv>);
        put(s::glTexCoord4fv, issuedFloats<s::glTexCoord4fv>);
        g->glArrayElement(2);
        const DispatchEntry chosen = inside->slots[s::glArrayElement];
        for (int slot : {s::glVertex2fv, s::glVertex3fv, s::glVertex4fv, s::glNormal3fv, s::glColor3fv, s::glColor4fv,
                         s::glColor4ubv, s::glTexCoord2fv, s::glTexCoord4fv})
            inside->slots[slot] = saved.slots[slot];
        g_issued = nullptr;
        g->glEnd();
        EXPECT_EQ(gl->drawFastPaths[kFastArrayElement], chosen);
        // The driver's functions are known by what they do: each
        // specialised layout has its own, the others share the generic one.
        if (l.specialised) {
            EXPECT_EQ(issued, l.issued);
            EXPECT_TRUE(specialised.insert(chosen).second);
        } else {
            generic.insert(chosen);
        }
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_EQ(specialised.size(), 14u);
    ASSERT_EQ(generic.size(), 1u);
    EXPECT_EQ(specialised.count(*generic.begin()), 0u);
}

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
