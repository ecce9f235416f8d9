// The compatibility set's draw-side entries through libgbm and EGL: the
// patch parameters and glClientActiveTexture read back as llvmpipe's (run
// in the same test), the lazy draw validation (armed by a state change,
// replaced by the chosen draw entry at the next draw of each command, kept
// after a refused mode), and glArrayElement, which issues an element's
// attributes through the attribute table, the position last.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_context.h"
#include "gl/draw/draw_fast_paths.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glEnable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glDrawElements);
    GL_PROC1(glArrayElement);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glNormalPointer);
    GL_PROC1(glColorPointer);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glTexCoordPointer);
    GL_PROC1(glClientActiveTexture);
    GL_PROC(PFNGLPATCHPARAMETERIPROC, glPatchParameteri);
    GL_PROC(PFNGLPATCHPARAMETERFVPROC, glPatchParameterfv);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLMAPBUFFERPROC, glMapBuffer);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
};

// Each step's error, then the state the step reads back.
void runPatchAndClientUnit(PeerValues& out) {
    const Gl g;
    const GLfloat outer[4] = {2, 3, 4, 5}, inner[2] = {6, 7};
    const GLfloat* none = nullptr;
    GLint maxVertices = 0;
    g.glGetIntegerv(GL_MAX_PATCH_VERTICES, &maxVertices);
    const auto state = [&] {
        out.push_back(g.glGetError());
        GLint v = 0;
        g.glGetIntegerv(GL_PATCH_VERTICES, &v);
        out.push_back(v);
        g.glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &v);
        out.push_back(v - GL_TEXTURE0);
        GLfloat levels[6] = {};
        g.glGetFloatv(GL_PATCH_DEFAULT_OUTER_LEVEL, levels);
        g.glGetFloatv(GL_PATCH_DEFAULT_INNER_LEVEL, levels + 4);
        out.insert(out.end(), levels, levels + 6);
    };
    state();
    g.glPatchParameteri(GL_PATCH_VERTICES, 5);
    state();
    g.glPatchParameteri(GL_PATCH_VERTICES, 0);
    state();
    g.glPatchParameteri(GL_PATCH_VERTICES, maxVertices + 1);
    state();
    g.glPatchParameteri(GL_PATCH_DEFAULT_INNER_LEVEL, 3);
    state();
    g.glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, outer);
    state();
    g.glPatchParameterfv(GL_PATCH_DEFAULT_INNER_LEVEL, inner);
    state();
    g.glPatchParameterfv(GL_PATCH_VERTICES, none);
    state();
    g.glClientActiveTexture(GL_TEXTURE3);
    state();
    // The texture-coordinate array commands address the client unit.
    g.glTexCoordPointer(3, GL_FLOAT, 12, nullptr);
    GLint size = 0;
    g.glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &size);
    out.push_back(size);
    g.glClientActiveTexture(GL_TEXTURE0);
    g.glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &size);
    out.push_back(size);
    // Eight client units, whatever the image units.
    g.glClientActiveTexture(GL_TEXTURE8);
    state();
}

class CompatDrawEntries : public dritest::EglSessionTest {
protected:
    GLContext* current() { return EglSession::current(); }
    DispatchEntry liveSlot(int slot) { return current()->dispatch.dispatchCompat.slots[slot]; }
};

TEST_F(CompatDrawEntries, PatchParametersAndTheClientUnitReadBackAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runPatchAndClientUnit, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runPatchAndClientUnit(got);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t at = 0; at < got.size(); ++at) EXPECT_EQ(got[at], expected[at]) << "value " << at;
}

// Unchanged default levels mark nothing; a changed one marks its item.
// Nothing is taken between glBegin and glEnd (llvmpipe, without a drawable,
// refuses the glBegin itself, so this is not compared with it).
TEST_F(CompatDrawEntries, SameDefaultLevelsMarkNothingAndBeginEndRefuses) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLContext* c = current();
    const GLfloat ones[4] = {1, 1, 1, 1}, changed[4] = {1, 2, 1, 1};
    c->hwDirty.patchBits = c->swDirty.patchBits = 0;
    g.glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, ones);
    g.glPatchParameterfv(GL_PATCH_DEFAULT_INNER_LEVEL, ones);
    EXPECT_EQ(c->hwDirty.patchBits, 0);
    g.glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, changed);
    EXPECT_EQ(c->hwDirty.patchBits, PATCH_OUTER_LEVEL);
    EXPECT_EQ(c->swDirty.patchBits, PATCH_OUTER_LEVEL);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    // Refused between glBegin and glEnd, whatever the checks.
    c->validateArguments = 0;
    g.glBegin(GL_POINTS);
    g.glPatchParameteri(GL_PATCH_VERTICES, 7);
    g.glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, ones);
    g.glClientActiveTexture(GL_TEXTURE1);
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    GLint vertices = 0, unit = 0;
    g.glGetIntegerv(GL_PATCH_VERTICES, &vertices);
    g.glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(vertices, 3);
    EXPECT_EQ(unit, GL_TEXTURE0);
    GLfloat outer[4] = {};
    g.glGetFloatv(GL_PATCH_DEFAULT_OUTER_LEVEL, outer);
    EXPECT_EQ(outer[1], 2.0f);
}

TEST_F(CompatDrawEntries, AStateChangeArmsTheLazyEntriesAndEachDrawPutsItsPathBack) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    static const GLfloat positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    g.glVertexPointer(3, GL_FLOAT, 0, positions);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glDrawElements(GL_POINTS, 0, GL_UNSIGNED_SHORT, nullptr);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const DispatchEntry drawArraysPath = current()->drawFastPaths[kFastDrawArrays];
    ASSERT_NE(drawArraysPath, nullptr);
    EXPECT_EQ(liveSlot(glslot::glDrawArrays), drawArraysPath);

    // The lazy entries are the driver's own functions: what arming stores
    // is told apart from the chosen paths.
    g.glEnable(GL_LIGHTING);
    const DispatchEntry lazyArrays = liveSlot(glslot::glDrawArrays);
    const DispatchEntry lazyElements = liveSlot(glslot::glDrawElements);
    const DispatchEntry lazyRange = liveSlot(glslot::glDrawRangeElementsBaseVertex);
    EXPECT_NE(lazyArrays, drawArraysPath);
    EXPECT_NE(lazyElements, current()->drawFastPaths[kFastDrawElements]);
    EXPECT_NE(lazyRange, current()->drawFastPaths[kFastDrawRangeElementsBaseVertex]);
    // A refused mode leaves the lazy entry in place.
    g.glDrawArrays(0x10, 0, 3);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(liveSlot(glslot::glDrawArrays), lazyArrays);
    // The first draw validates and goes on through the chosen path; the
    // other commands stay lazy.
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(liveSlot(glslot::glDrawArrays), drawArraysPath);
    EXPECT_EQ(liveSlot(glslot::glDrawElements), lazyElements);
    EXPECT_EQ(liveSlot(glslot::glDrawRangeElementsBaseVertex), lazyRange);
    // Draws inside glBegin/glEnd are refused.
    g.glBegin(GL_TRIANGLES);
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
}

// glArrayElement inside glBegin(GL_POINTS) after arming validates with the
// mask of points (no edge flags) and installs the path into the table the
// attribute calls go through.
TEST_F(CompatDrawEntries, ArrayElementValidatesForTheModeOfGlBegin) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLContext* c = current();
    g.glEnable(GL_LIGHTING);
    const DispatchEntry lazy = c->dispatch.dispatchBegin.slots[glslot::glArrayElement];
    ASSERT_NE(lazy, c->drawFastPaths[kFastArrayElement]);
    g.glBegin(GL_POINTS);
    g.glArrayElement(0);
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(c->drawPathsStale, 0);
    EXPECT_EQ(c->consumedAttribMask & (1u << 6), 0u) << "edge flags are read by filled polygons only";
    ASSERT_NE(c->execDispatch, nullptr);
    EXPECT_EQ(c->execDispatch->slots[glslot::glArrayElement], c->drawFastPaths[kFastArrayElement]);
    EXPECT_EQ(c->dispatch.dispatchBegin.slots[glslot::glArrayElement], lazy)
        << "the immediate-mode copy keeps its lazy entry";
}

// What glArrayElement issues, recorded from the attribute table.
struct Issued {
    static inline std::vector<std::string> calls;
    static inline std::vector<float> values;
    static void colour(const GLubyte* v) {
        calls.push_back("colour");
        for (int i = 0; i < 4; ++i) values.push_back(v[i]);
    }
    static void texCoord(GLenum unit, const GLfloat* v) {
        note("texcoord " + std::to_string(unit - GL_TEXTURE0), v, 2);
    }
    static void vertex(const GLfloat* v) { note("vertex", v, 2); }
    static void attribute(GLuint index, const GLfloat* v) { note("attribute " + std::to_string(index), v, 4); }
    static void note(const std::string& what, const GLfloat* v, int n) {
        calls.push_back(what);
        values.insert(values.end(), v, v + n);
    }
};

// A layout without a specialised function goes through the array capture:
// each array converted to its command (texture coordinates by unit, the
// colour as unsigned bytes, the position in its own size), the position
// last; an array in a mapped buffer records GL_INVALID_OPERATION and issues
// nothing.
TEST_F(CompatDrawEntries, ArrayElementIssuesTheElementsAttributesAndThePositionLast) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLContext* c = current();
    ASSERT_NE(c->execDispatch, nullptr);
    DispatchTable saved = *c->execDispatch;
    DispatchEntry* slots = c->execDispatch->slots;
    slots[glslot::glColor4ubv] = reinterpret_cast<DispatchEntry>(&Issued::colour);
    slots[glslot::glMultiTexCoord2fv] = reinterpret_cast<DispatchEntry>(&Issued::texCoord);
    slots[glslot::glVertex2fv] = reinterpret_cast<DispatchEntry>(&Issued::vertex);
    slots[glslot::glVertexAttrib4fv] = reinterpret_cast<DispatchEntry>(&Issued::attribute);
    Issued::calls.clear();
    Issued::values.clear();
    static const GLubyte colours[] = {0, 0, 0, 0, 255, 51, 0, 255};
    static const GLshort positions[] = {0, 0, 7, -2};
    static const GLfloat coords[] = {0, 0, 0.5f, 0.25f};
    static const GLfloat generic[] = {0, 0, 0, 0, 1, 2, 3, 4};
    g.glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    g.glVertexPointer(2, GL_SHORT, 0, positions);
    g.glClientActiveTexture(GL_TEXTURE2);
    g.glTexCoordPointer(2, GL_FLOAT, 0, coords);
    g.glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 0, generic);
    g.glEnableVertexAttribArray(3);
    for (const GLenum array : {GL_COLOR_ARRAY, GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY}) g.glEnableClientState(array);
    g.glBegin(GL_POINTS);
    g.glArrayElement(1);
    g.glArrayElement(-1);  // no element: nothing is read before the arrays
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(Issued::calls, (std::vector<std::string>{"attribute 3", "texcoord 2", "colour", "vertex"}));
    EXPECT_EQ(Issued::values, (std::vector<float>{1, 2, 3, 4,       // generic attribute 3
                                                  0.5f, 0.25f,      // unit 2
                                                  255, 51, 0, 255,  // colour bytes
                                                  7.0f, -2.0f}));   // shorts as floats

    // The colour array in a buffer that is mapped: an error, no commands.
    Issued::calls.clear();
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof colours, colours, GL_STATIC_DRAW);
    g.glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
    ASSERT_NE(g.glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY), nullptr);
    g.glBegin(GL_POINTS);
    g.glArrayElement(1);
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_TRUE(Issued::calls.empty());
    g.glUnmapBuffer(GL_ARRAY_BUFFER);
    g.glBindBuffer(GL_ARRAY_BUFFER, 0);
    g.glDeleteBuffers(1, &buffer);
    *c->execDispatch = saved;
}

// What glArrayElement issues, each call named by its command's short form,
// with the values it was given. Only the specialised functions call the
// two- and three-component and unsigned-byte forms; the generic one issues
// four-component colours, texture coordinates by unit and positions.
struct FastIssued {
    static inline std::vector<std::string> calls;
    static inline std::vector<float> values;
    template <int N>
    static void floats(const char* what, const GLfloat* v) {
        calls.push_back(what);
        values.insert(values.end(), v, v + N);
    }
    static void v2(const GLfloat* v) { floats<2>("V2", v); }
    static void v3(const GLfloat* v) { floats<3>("V3", v); }
    static void v4(const GLfloat* v) { floats<4>("V4", v); }
    static void c3(const GLfloat* v) { floats<3>("C3", v); }
    static void c4(const GLfloat* v) { floats<4>("C4", v); }
    static void n3(const GLfloat* v) { floats<3>("N3", v); }
    static void t2(const GLfloat* v) { floats<2>("T2", v); }
    static void t4(const GLfloat* v) { floats<4>("T4", v); }
    static void c4ub(const GLubyte* v) {
        calls.push_back("C4ub");
        for (int i = 0; i < 4; ++i) values.push_back(v[i]);
    }
};

// The array layout chooses glArrayElement's function at the first call
// after it changed: each listed float layout (and unsigned-byte colours)
// gets a specialised function of its own that issues texture coordinate,
// colour, normal, then position, each element at pointer + index x stride;
// other layouts, and arrays in a buffer object, keep the generic one.
TEST_F(CompatDrawEntries, ArrayElementTakesTheFastFunctionOfItsLayout) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLContext* c = current();
    ASSERT_NE(c->execDispatch, nullptr);
    // Every array counts as read, whatever the fixed-function state: the
    // layouts are chosen among the enabled arrays.
    c->forcedInputMaskMode = 1;
    c->forcedInputMask = ~0u;
    c->drawPathsStale = 1;
    // Element 1 of each array; interleaved C4f N3f T2f V3f in 12 floats.
    static const GLfloat xy[] = {0, 0, 1, 2};
    static const GLfloat xyz[] = {0, 0, 0, 1, 2, 3};
    static const GLfloat xyzw[] = {0, 0, 0, 0, 1, 2, 3, 4};
    static const GLdouble xyzDouble[] = {0, 0, 0, 1, 2, 3};
    static const GLubyte rgba[] = {0, 0, 0, 0, 10, 20, 30, 40};
    static const GLfloat mixed[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto vertices = [&](GLint size, const GLfloat* p, GLsizei stride = 0) {
        g.glVertexPointer(size, GL_FLOAT, stride, p);
        g.glEnableClientState(GL_VERTEX_ARRAY);
    };
    const auto normals = [&] {
        g.glNormalPointer(GL_FLOAT, 0, xyz);
        g.glEnableClientState(GL_NORMAL_ARRAY);
    };
    const auto colours = [&](GLint size, GLenum type) {
        const void* data = type == GL_UNSIGNED_BYTE ? static_cast<const void*>(rgba) : size == 3 ? xyz : xyzw;
        g.glColorPointer(size, type, 0, data);
        g.glEnableClientState(GL_COLOR_ARRAY);
    };
    const auto texCoords = [&](GLint size) {
        g.glTexCoordPointer(size, GL_FLOAT, 0, size == 2 ? xy : xyzw);
        g.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    };
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    struct Case {
        const char* what;
        std::function<void()> arrays;
        bool specialised;
        std::vector<std::string> calls;
        std::vector<float> values;
    } cases[] = {
        {"V2f", [&] { vertices(2, xy); }, true, {"V2"}, {1, 2}},
        {"V3f", [&] { vertices(3, xyz); }, true, {"V3"}, {1, 2, 3}},
        {"N3f V3f",
         [&] {
             vertices(3, xyz);
             normals();
         },
         true,
         {"N3", "V3"},
         {1, 2, 3, 1, 2, 3}},
        {"C4ub V2f",
         [&] {
             vertices(2, xy);
             colours(4, GL_UNSIGNED_BYTE);
         },
         true,
         {"C4ub", "V2"},
         {10, 20, 30, 40, 1, 2}},
        {"C4ub V3f",
         [&] {
             vertices(3, xyz);
             colours(4, GL_UNSIGNED_BYTE);
         },
         true,
         {"C4ub", "V3"},
         {10, 20, 30, 40, 1, 2, 3}},
        {"C3f V3f",
         [&] {
             vertices(3, xyz);
             colours(3, GL_FLOAT);
         },
         true,
         {"C3", "V3"},
         {1, 2, 3, 1, 2, 3}},
        {"C4f N3f V3f",
         [&] {
             vertices(3, xyz);
             normals();
             colours(4, GL_FLOAT);
         },
         true,
         {"C4", "N3", "V3"},
         {1, 2, 3, 4, 1, 2, 3, 1, 2, 3}},
        {"T2f V3f",
         [&] {
             vertices(3, xyz);
             texCoords(2);
         },
         true,
         {"T2", "V3"},
         {1, 2, 1, 2, 3}},
        {"T4f V4f",
         [&] {
             vertices(4, xyzw);
             texCoords(4);
         },
         true,
         {"T4", "V4"},
         {1, 2, 3, 4, 1, 2, 3, 4}},
        {"N3f T2f V3f",
         [&] {
             vertices(3, xyz);
             normals();
             texCoords(2);
         },
         true,
         {"T2", "N3", "V3"},
         {1, 2, 1, 2, 3, 1, 2, 3}},
        {"C4ub T2f V3f",
         [&] {
             vertices(3, xyz);
             colours(4, GL_UNSIGNED_BYTE);
             texCoords(2);
         },
         true,
         {"T2", "C4ub", "V3"},
         {1, 2, 10, 20, 30, 40, 1, 2, 3}},
        {"C3f T2f V3f",
         [&] {
             vertices(3, xyz);
             colours(3, GL_FLOAT);
             texCoords(2);
         },
         true,
         {"T2", "C3", "V3"},
         {1, 2, 1, 2, 3, 1, 2, 3}},
        {"C4f N3f T2f V3f interleaved",
         [&] {
             constexpr GLsizei kStride = 12 * sizeof(GLfloat);
             g.glColorPointer(4, GL_FLOAT, kStride, mixed);
             g.glNormalPointer(GL_FLOAT, kStride, mixed + 4);
             g.glTexCoordPointer(2, GL_FLOAT, kStride, mixed + 7);
             vertices(3, mixed + 9, kStride);
             for (GLenum a : {GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY}) g.glEnableClientState(a);
         },
         true,
         {"T2", "C4", "N3", "V3"},
         {8, 9, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12}},
        {"C4f N3f T4f V4f",
         [&] {
             vertices(4, xyzw);
             normals();
             colours(4, GL_FLOAT);
             texCoords(4);
         },
         true,
         {"T4", "C4", "N3", "V4"},
         {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3, 4}},
        // Vertex size 4 alone is no listed layout: the generic function
        // issues the position as four floats.
        {"V4f alone", [&] { vertices(4, xyzw); }, false, {"V4"}, {1, 2, 3, 4}},
        // Nor are float colours of four with a position of three, a pair of
        // coordinates with a position of four, or doubles.
        {"C4f V3f",
         [&] {
             vertices(3, xyz);
             colours(4, GL_FLOAT);
         },
         false,
         {"C4", "V3"},
         {1, 2, 3, 4, 1, 2, 3}},
        {"T2f V4f",
         [&] {
             vertices(4, xyzw);
             texCoords(2);
         },
         false,
         {"T2", "V4"},
         {1, 2, 1, 2, 3, 4}},
        {"V3d",
         [&] {
             g.glVertexPointer(3, GL_DOUBLE, 0, xyzDouble);
             g.glEnableClientState(GL_VERTEX_ARRAY);
         },
         false,
         {"V3"},
         {1, 2, 3}},
        // In a buffer object the array is no client memory: the generic
        // function reads the element through the buffer.
        {"V3f in a buffer",
         [&] {
             g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
             g.glBufferData(GL_ARRAY_BUFFER, sizeof xyz, xyz, GL_STATIC_DRAW);
             vertices(3, nullptr);
             g.glBindBuffer(GL_ARRAY_BUFFER, 0);
         },
         false,
         {"V3"},
         {1, 2, 3}},
    };
    const DispatchTable saved = *c->execDispatch;
    // The driver's functions are told apart by their addresses: one of its
    // own for each specialised layout, one generic for the others.
    std::set<DispatchEntry> specialised, generic;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (GLenum a : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
            g.glDisableClientState(a);
        k.arrays();
        DispatchEntry* slots = c->execDispatch->slots;
        const auto put = [&](int slot, auto function) { slots[slot] = reinterpret_cast<DispatchEntry>(function); };
        put(glslot::glVertex2fv, &FastIssued::v2);
        put(glslot::glVertex3fv, &FastIssued::v3);
        put(glslot::glVertex4fv, &FastIssued::v4);
        put(glslot::glColor3fv, &FastIssued::c3);
        put(glslot::glColor4fv, &FastIssued::c4);
        put(glslot::glColor4ubv, &FastIssued::c4ub);
        put(glslot::glNormal3fv, &FastIssued::n3);
        put(glslot::glTexCoord2fv, &FastIssued::t2);
        put(glslot::glTexCoord4fv, &FastIssued::t4);
        FastIssued::calls.clear();
        FastIssued::values.clear();
        g.glBegin(GL_POINTS);
        g.glArrayElement(1);
        const DispatchEntry chosen = c->execDispatch->slots[glslot::glArrayElement];
        g.glEnd();
        EXPECT_EQ(FastIssued::calls, k.calls);
        EXPECT_EQ(FastIssued::values, k.values);
        EXPECT_EQ(c->drawFastPaths[kFastArrayElement], chosen);
        if (k.specialised)
            EXPECT_TRUE(specialised.insert(chosen).second) << "a function of its own";
        else
            generic.insert(chosen);
        *c->execDispatch = saved;
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_EQ(specialised.size(), 14u);
    EXPECT_EQ(generic.size(), 1u);
    for (DispatchEntry f : generic) EXPECT_EQ(specialised.count(f), 0u);
    g.glDeleteBuffers(1, &buffer);
}

}  // namespace
