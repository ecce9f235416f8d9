// GL's rules where the compatibility and GL ES 1 entries, display lists and
// the immediate mode had departed from them, through libgbm and EGL on the
// simulated machine: the commands refused between glBegin and glEnd (called
// directly and from a list), the names glGenLists gives, lists deleted while
// they are compiled, vector commands given no array while compiling, the
// parameter names a list replays as the direct entries take them, the value
// checks, and the current values after glIndex, a dropped trailing vertex and
// the packed signed colours.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/fbo_target.h"

namespace {

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glColor4f);
    GL_PROC1(glColor3fv);
    GL_PROC1(glColor4ubv);
    GL_PROC1(glNormal3fv);
    GL_PROC1(glTexCoord2fv);
    GL_PROC1(glMultiTexCoord2fv);
    GL_PROC1(glVertexAttrib4fv);
    GL_PROC1(glSecondaryColor3fv);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glIsEnabled);
    GL_PROC1(glClear);
    GL_PROC1(glViewport);
    GL_PROC1(glFlush);
    GL_PROC1(glFinish);
    GL_PROC1(glAlphaFunc);
    GL_PROC1(glGenLists);
    GL_PROC1(glIsList);
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glDeleteLists);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameteriv);
    GL_PROC1(glGetTexParameteriv);
    GL_PROC1(glTexEnvf);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glGetTexEnvfv);
    GL_PROC1(glGetTexEnviv);
    GL_PROC1(glBindTexture);
    GL_PROC1(glGenTextures);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glMaterialf);
    GL_PROC1(glGetMaterialfv);
    GL_PROC1(glIndexf);
    GL_PROC1(glIndexi);
    GL_PROC1(glSecondaryColor3f);
    GL_PROC1(glColorP4ui);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glDeleteRenderbuffers);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glGenBuffers);
    GL_PROC1(glBindBuffer);
    GL_PROC1(glBufferData);
    GL_PROC1(glDeleteBuffers);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDrawElements);
    GL_PROC1(glDrawRangeElements);
    GL_PROC1(glFeedbackBuffer);
    GL_PROC1(glRenderMode);
    GL_PROC1(glShadeModel);
    GL_PROC1(glPolygonMode);
    GL_PROC1(glEdgeFlag);
    GL_PROC1(glColorPointer);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glDrawElementsBaseVertex);
    GL_PROC1(glMultiDrawArrays);
    GL_PROC1(glMultiDrawElements);
    GL_PROC1(glPrimitiveRestartIndex);
    GL_PROC1(glCreateBuffers);
    GL_PROC1(glNamedBufferData);
    GL_PROC1(glGetNamedBufferSubData);
    GL_PROC1(glGetNamedBufferParameteriv);
    GL_PROC1(glCreateTextures);
    GL_PROC1(glTextureStorage2D);
    GL_PROC1(glGetTextureLevelParameteriv);
    GL_PROC1(glGenProgramsARB);
    GL_PROC1(glIsProgramARB);
    GL_PROC1(glBindProgramARB);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClearStencil);
    GL_PROC1(glScissor);
    GL_PROC1(glPixelTransferf);
    GL_PROC1(glTexParameterf);
    GL_PROC1(glListBase);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glReadPixels);
    GL_PROC1(glProvokingVertex);
    GL_PROC1(glLineStipple);
    GL_PROC1(glEdgeFlagPointer);
    GL_PROC1(glCullFace);
    GL_PROC1(glPolygonOffset);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glGetShaderiv);
    GL_PROC1(glDeleteShader);
    GL_PROC1(glRectf);
    GL_PROC1(glGetDebugMessageLog);
    GL_PROC1(glOrtho);
    GL_PROC1(glMateriali);
    GL_PROC1(glLightModelf);
    GL_PROC1(glLightModeli);
    GL_PROC1(glTexGenf);
    GL_PROC1(glGetTexGenfv);
    GL_PROC1(glGetTexParameterfv);
    GL_PROC1(glTexCoord4f);
    GL_PROC1(glTranslatef);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glRasterPos3f);
    GL_PROC1(glFogi);
    GL_PROC1(glFogCoordf);
    GL_PROC1(glDrawArraysInstanced);
    GL_PROC1(glCreateShader);
    GL_PROC1(glShaderSource);
    GL_PROC1(glCompileShader);
    GL_PROC1(glCreateProgram);
    GL_PROC1(glAttachShader);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glLinkProgram);
    GL_PROC1(glGetProgramiv);
    GL_PROC1(glUseProgram);
    GL_PROC1(glDeleteProgram);
    GL_PROC1(glVertexAttribPointer);
    GL_PROC1(glEnableVertexAttribArray);
    GL_PROC1(glDisableVertexAttribArray);
};

// A colour framebuffer object of the target's size bound for the draws.
struct Target : dritest::FboTarget<Gl> {
    explicit Target(const Gl& gl) : FboTarget(gl, 16, 16) {}
};

using GlRulesEgl = dritest::EglSessionTest;

// Drains the error queue; the last error seen.
GLenum drainErrors(const Gl& gl) {
    GLenum last = GL_NO_ERROR;
    for (GLenum e; (e = gl.glGetError()) != GL_NO_ERROR;) last = e;
    return last;
}

// The non-vertex commands GL refuses between glBegin and glEnd: called
// directly, and replayed from a list called there.
TEST_F(GlRulesEgl, CommandsBetweenBeginAndEndAreRefusedDirectlyAndFromAList) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    GLboolean answer = GL_TRUE;
    const Case cases[] = {
        {"glEnable", [&] { gl.glEnable(GL_BLEND); }},
        {"glDisable", [&] { gl.glDisable(GL_BLEND); }},
        {"glClear", [&] { gl.glClear(GL_COLOR_BUFFER_BIT); }},
        {"glViewport", [&] { gl.glViewport(0, 0, 8, 8); }},
        {"glFlush", [&] { gl.glFlush(); }},
        {"glFinish", [&] { gl.glFinish(); }},
        {"glIsEnabled", [&] { answer = gl.glIsEnabled(GL_BLEND); }},
        {"glAlphaFunc", [&] { gl.glAlphaFunc(GL_LESS, 0.5f); }},
        {"glClearColor", [&] { gl.glClearColor(0.25f, 0.5f, 0.75f, 1.0f); }},
        {"glClearDepth", [&] { gl.glClearDepth(0.5); }},
        {"glClearStencil", [&] { gl.glClearStencil(3); }},
        {"glScissor", [&] { gl.glScissor(1, 2, 3, 4); }},
        {"glPixelTransferf", [&] { gl.glPixelTransferf(GL_RED_SCALE, 2.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drainErrors(gl);
        gl.glBegin(GL_TRIANGLES);
        c.call();
        gl.glEnd();
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_EQ(answer, GLboolean(GL_FALSE));
    EXPECT_FALSE(gl.glIsEnabled(GL_BLEND));  // the refused glEnable changed nothing

    // From a list: the state commands of the list are refused there too.
    for (const char* what : {"glAlphaFunc", "glClear", "glEnable"}) {
        SCOPED_TRACE(what);
        const GLuint list = gl.glGenLists(1);
        gl.glNewList(list, GL_COMPILE);
        if (std::string(what) == "glAlphaFunc") gl.glAlphaFunc(GL_LESS, 0.5f);
        if (std::string(what) == "glClear") gl.glClear(GL_COLOR_BUFFER_BIT);
        if (std::string(what) == "glEnable") gl.glEnable(GL_BLEND);
        gl.glEndList();
        drainErrors(gl);
        gl.glBegin(GL_TRIANGLES);
        gl.glCallList(list);
        gl.glEnd();
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
        gl.glDeleteLists(list, 1);
    }
    EXPECT_FALSE(gl.glIsEnabled(GL_BLEND));
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
    GLfloat clear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f) << "the refused glClearColor changed nothing";
}

// The same commands compiled between a glBegin and glEnd of the list itself
// are the error they give when the list runs; a compiled array draw run from
// a list called between glBegin and glEnd is refused; glListBase executed at
// once in GL_COMPILE_AND_EXECUTE while its glBegin is open is refused.
TEST_F(GlRulesEgl, CommandsCompiledBetweenTheListsBeginAndEndAreRefusedWhenItRuns) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    ASSERT_TRUE(target.complete());
    static const GLfloat kPoints[] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f};
    gl.glVertexPointer(3, GL_FLOAT, 0, kPoints);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"glAlphaFunc", [&] { gl.glAlphaFunc(GL_GREATER, 0.5f); }},
        {"glClearColor", [&] { gl.glClearColor(0.25f, 0.5f, 0.75f, 1.0f); }},
        {"glEnable", [&] { gl.glEnable(GL_BLEND); }},
        {"glScissor", [&] { gl.glScissor(1, 2, 3, 4); }},
        // A name only the vector form takes, given to the scalar form: the
        // refusal inside comes before the refusal of the name.
        {"glTexParameterf(GL_TEXTURE_BORDER_COLOR)",
         [&] { gl.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 0.0f); }},
        {"glDrawArrays", [&] { gl.glDrawArrays(GL_POINTS, 0, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GLuint list = gl.glGenLists(1);
        gl.glNewList(list, GL_COMPILE);
        gl.glBegin(GL_POINTS);
        gl.glVertex2f(0.0f, 0.0f);
        c.call();
        gl.glEnd();
        gl.glEndList();
        EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR)) << "compiled";
        gl.glCallList(list);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
        gl.glDeleteLists(list, 1);
    }
    EXPECT_FALSE(gl.glIsEnabled(GL_BLEND));

    const GLuint draw = gl.glGenLists(1);
    gl.glNewList(draw, GL_COMPILE);
    gl.glDrawArrays(GL_POINTS, 0, 2);
    gl.glEndList();
    gl.glBegin(GL_POINTS);
    gl.glCallList(draw);
    gl.glEnd();
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION)) << "a compiled draw run between glBegin and glEnd";
    gl.glDisableClientState(GL_VERTEX_ARRAY);

    const GLuint base = gl.glGenLists(1);
    gl.glNewList(base, GL_COMPILE_AND_EXECUTE);
    gl.glBegin(GL_POINTS);
    gl.glListBase(9);
    gl.glEnd();
    gl.glEndList();
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    GLint listBase = -1;
    gl.glGetIntegerv(GL_LIST_BASE, &listBase);
    EXPECT_EQ(listBase, 0);
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

TEST_F(GlRulesEgl, ListNamesAreListsFromGlGenListsOnAndADeletedOpenListIsKept) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    const GLuint first = gl.glGenLists(3);
    ASSERT_NE(first, 0u);
    for (GLuint n = first; n < first + 3; ++n) EXPECT_TRUE(gl.glIsList(n)) << n;
    EXPECT_FALSE(gl.glIsList(first + 3));
    gl.glCallList(first);  // an empty list runs nothing
    gl.glDeleteLists(first, 3);
    for (GLuint n = first; n < first + 3; ++n) EXPECT_FALSE(gl.glIsList(n)) << n;

    // Deleted while it is compiled: the list ended under the name is a list
    // and its name is not handed out again.
    gl.glNewList(5, GL_COMPILE);
    gl.glEnable(GL_BLEND);
    gl.glDeleteLists(5, 1);
    gl.glEndList();
    EXPECT_TRUE(gl.glIsList(5));
    EXPECT_FALSE(gl.glIsEnabled(GL_BLEND));
    gl.glCallList(5);
    EXPECT_TRUE(gl.glIsEnabled(GL_BLEND));
    for (int i = 0; i < 8; ++i) EXPECT_NE(gl.glGenLists(1), 5u);
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

// A vector command given no array while a list is compiled records nothing
// and never faults, in both modes.
TEST_F(GlRulesEgl, VectorCommandsWithoutAnArrayWhileCompilingRecordNothing) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
        SCOPED_TRACE(mode);
        gl.glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
        const GLuint list = gl.glGenLists(1);
        gl.glNewList(list, mode);
        gl.glColor3fv(nullptr);
        gl.glColor4ubv(nullptr);
        gl.glNormal3fv(nullptr);
        gl.glTexCoord2fv(nullptr);
        gl.glMultiTexCoord2fv(GL_TEXTURE0, nullptr);
        gl.glVertexAttrib4fv(1, nullptr);
        gl.glSecondaryColor3fv(nullptr);
        gl.glEndList();
        gl.glCallList(list);
        GLfloat colour[4] = {};
        gl.glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 0.25f);
        EXPECT_FLOAT_EQ(colour[2], 0.75f);
        gl.glDeleteLists(list, 1);
    }
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

// Parameter names the direct entries take replay from a list.
TEST_F(GlRulesEgl, ListsReplayEveryParameterNameTheDirectEntriesTake) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    drainErrors(gl);
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<bool()> took;
    };
    const Case cases[] = {
        {"GL_TEXTURE_SWIZZLE_R", [&] { gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_GREEN); },
         [&] {
             GLint v = 0;
             gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, &v);
             return v == GL_GREEN;
         }},
        {"GL_TEXTURE_SWIZZLE_RGBA",
         [&] {
             const GLint s[4] = {GL_ALPHA, GL_BLUE, GL_GREEN, GL_RED};
             gl.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, s);
         },
         [&] {
             GLint v[4] = {};
             gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, v);
             return v[0] == GL_ALPHA && v[3] == GL_RED;
         }},
        {"GL_DEPTH_STENCIL_TEXTURE_MODE",
         [&] { gl.glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX); },
         [&] {
             GLint v = 0;
             gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_DEPTH_STENCIL_TEXTURE_MODE, &v);
             return v == GL_STENCIL_INDEX;
         }},
        {"GL_TEXTURE_LOD_BIAS", [&] { gl.glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 1.5f); },
         [&] {
             GLfloat v = 0;
             gl.glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &v);
             return v == 1.5f;
         }},
        {"GL_COORD_REPLACE", [&] { gl.glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE); },
         [&] {
             GLint v = 0;
             gl.glGetTexEnviv(GL_POINT_SPRITE, GL_COORD_REPLACE, &v);
             return v == GL_TRUE;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GLuint list = gl.glGenLists(1);
        gl.glNewList(list, GL_COMPILE);
        c.set();
        gl.glEndList();
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_FALSE(c.took());
        gl.glCallList(list);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(c.took());
        gl.glDeleteLists(list, 1);
    }
    gl.glDeleteTextures(1, &texture);
}

// The values GL refuses, the current values GL gives.
TEST_F(GlRulesEgl, ValueChecksAndCurrentValuesFollowGl) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    drainErrors(gl);
    gl.glMaterialf(GL_FRONT, GL_SHININESS, 129.0f);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
    gl.glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 3.0f);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
    gl.glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 0.5f);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
    gl.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 4.0f);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    GLfloat scale = 0;
    gl.glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
    EXPECT_EQ(scale, 4.0f);

    gl.glIndexf(5);
    GLfloat index = 0;
    gl.glGetFloatv(GL_CURRENT_INDEX, &index);
    EXPECT_EQ(index, 5.0f);
    gl.glIndexi(7);
    gl.glGetFloatv(GL_CURRENT_INDEX, &index);
    EXPECT_EQ(index, 7.0f);

    GLint mask = 0;
    gl.glGetIntegerv(GL_STENCIL_WRITEMASK, &mask);
    EXPECT_EQ(mask, 255);

    gl.glSecondaryColor3f(0.5f, 0.25f, 1.0f);
    GLfloat secondary[4] = {};
    gl.glGetFloatv(GL_CURRENT_SECONDARY_COLOR, secondary);
    EXPECT_EQ(secondary[3], 1.0f);

    // Signed 2-10-10-10, normalised: the 2-bit w gives -1, 0 or 1.
    struct Packed {
        GLuint word;
        GLfloat alpha;
    };
    for (const Packed& p : {Packed{0x4010041Fu, 1.0f}, Packed{0x0010041Fu, 0.0f}, Packed{0xC010041Fu, -1.0f},
                            Packed{0x8010041Fu, -1.0f}}) {
        gl.glColorP4ui(GL_INT_2_10_10_10_REV, p.word);
        GLfloat colour[4] = {};
        gl.glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[3], p.alpha) << std::hex << p.word;
        EXPECT_NEAR(colour[0], 31.0f / 511.0f, 1e-6f) << std::hex << p.word;
    }
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

// A colour given after a fourth vertex of GL_TRIANGLES, which is dropped,
// is the current colour after glEnd.
TEST_F(GlRulesEgl, TheColourAfterADroppedTrailingVertexIsTheCurrentColour) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    gl.glBegin(GL_TRIANGLES);
    gl.glColor4f(1, 0, 0, 1);
    gl.glVertex2f(0, 0);
    gl.glColor4f(0, 1, 0, 1);
    gl.glVertex2f(1, 0);
    gl.glColor4f(0, 0, 1, 1);
    gl.glVertex2f(0, 1);
    gl.glColor4f(1, 1, 0, 1);
    gl.glVertex2f(1, 1);  // dropped: no second triangle
    gl.glColor4f(0, 1, 1, 1);
    gl.glEnd();
    GLfloat colour[4] = {};
    gl.glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

// Feedback of indexed draws whose indices lie in the element buffer object:
// the triangle the indices name, at the draw's offset.
TEST_F(GlRulesEgl, FeedbackOfIndexedDrawsReadsTheElementBuffer) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    gl.glViewport(0, 0, 16, 16);
    static const GLfloat positions[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    gl.glVertexPointer(2, GL_FLOAT, 0, positions);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    // Two unused indices, then vertices 3, 0 and 2.
    const GLushort indices[] = {9, 9, 3, 0, 2};
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    for (bool range : {false, true}) {
        SCOPED_TRACE(range ? "glDrawRangeElements" : "glDrawElements");
        std::vector<GLfloat> fed(32, -7.0f);
        gl.glFeedbackBuffer(GLsizei(fed.size()), GL_2D, fed.data());
        gl.glRenderMode(GL_FEEDBACK);
        const void* offset = reinterpret_cast<const void*>(uintptr_t(2 * sizeof(GLushort)));
        if (range)
            gl.glDrawRangeElements(GL_TRIANGLES, 0, 3, 3, GL_UNSIGNED_SHORT, offset);
        else
            gl.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, offset);
        ASSERT_EQ(gl.glRenderMode(GL_RENDER), 2 + 3 * 2);
        EXPECT_EQ(fed[0], GLfloat(GL_POLYGON_TOKEN));
        EXPECT_EQ(fed[1], 3.0f);
        const GLfloat want[6] = {0, 16, 0, 0, 16, 16};
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(fed[size_t(2 + i)], want[i]) << i;
    }
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(1, &buffer);

    // A base vertex of 1 moves every index: 2, 0 and 1 name vertices 3, 1
    // and 2.
    const GLuint plain[] = {2, 0, 1};
    std::vector<GLfloat> fed(32, -7.0f);
    gl.glFeedbackBuffer(GLsizei(fed.size()), GL_2D, fed.data());
    gl.glRenderMode(GL_FEEDBACK);
    gl.glDrawElementsBaseVertex(GL_TRIANGLES, 3, GL_UNSIGNED_INT, plain, 1);
    ASSERT_EQ(gl.glRenderMode(GL_RENDER), 2 + 3 * 2);
    const GLfloat want[6] = {0, 16, 16, 0, 16, 16};  // vertices 3, 1, 2
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(fed[size_t(2 + i)], want[i]) << i;
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

// Feedback of an instanced draw reports every instance: fixed function
// twice the same triangle, a program moved by gl_InstanceID each at its
// place.
TEST_F(GlRulesEgl, FeedbackOfInstancedDrawsReportsEveryInstance) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    gl.glViewport(0, 0, 16, 16);
    static const GLfloat positions[] = {-1, -1, 0, -1, -1, 0};
    gl.glVertexPointer(2, GL_FLOAT, 0, positions);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    std::vector<GLfloat> fed(32, -7.0f);
    gl.glFeedbackBuffer(GLsizei(fed.size()), GL_2D, fed.data());
    gl.glRenderMode(GL_FEEDBACK);
    gl.glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 2);
    ASSERT_EQ(gl.glRenderMode(GL_RENDER), 2 * (2 + 3 * 2));
    const GLfloat same[6] = {0, 0, 8, 0, 0, 8};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(fed[size_t(8 * k)], GLfloat(GL_POLYGON_TOKEN)) << k;
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(fed[size_t(8 * k + 2 + i)], same[i]) << k << " " << i;
    }
    gl.glDisableClientState(GL_VERTEX_ARRAY);

    const char* vertex =
        "#version 140\n"
        "in vec2 p;\n"
        "void main() { gl_Position = vec4(p.x + 0.5 * float(gl_InstanceID), p.y, 0.0, 1.0); }\n";
    const char* fragment = "#version 140\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const GLuint program = gl.glCreateProgram();
    for (auto [type, text] :
         {std::pair{GLenum(GL_VERTEX_SHADER), vertex}, std::pair{GLenum(GL_FRAGMENT_SHADER), fragment}}) {
        const GLuint shader = gl.glCreateShader(type);
        gl.glShaderSource(shader, 1, &text, nullptr);
        gl.glCompileShader(shader);
        gl.glAttachShader(program, shader);
    }
    gl.glBindAttribLocation(program, 0, "p");
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    gl.glUseProgram(program);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    gl.glEnableVertexAttribArray(0);
    std::fill(fed.begin(), fed.end(), -7.0f);
    gl.glFeedbackBuffer(GLsizei(fed.size()), GL_2D, fed.data());
    gl.glRenderMode(GL_FEEDBACK);
    gl.glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 3);
    const GLint written = gl.glRenderMode(GL_RENDER);
    std::string got;
    for (GLfloat f : fed) got += std::to_string(f) + " ";
    ASSERT_EQ(written, 3 * (2 + 3 * 2)) << got;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fed[size_t(8 * k)], GLfloat(GL_POLYGON_TOKEN)) << k;
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(fed[size_t(8 * k + 2 + i)], same[i] + (i % 2 ? 0.0f : 4.0f * GLfloat(k))) << k << " " << i;
    }
    gl.glDisableVertexAttribArray(0);
    gl.glUseProgram(0);
    gl.glDeleteProgram(program);
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

// The flat shade model makes only the fixed colours constant, and of them
// those no interpolation qualifier names: a program's own smooth and
// noperspective varyings stay interpolated (red gl_Color, green
// gl_SecondaryColor, blue a smooth varying, alpha a noperspective one).
TEST_F(GlRulesEgl, TheFlatShadeModelMakesOnlyUnqualifiedFixedColoursConstant) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, 16, 16);
    struct Case {
        const char* what;
        GLenum model;
        const char* qualifier;  // of gl_FrontColor and gl_Color
        bool constant[4];       // per channel
    };
    const Case cases[] = {
        {"smooth model", GL_SMOOTH, "", {false, false, false, false}},
        {"flat model", GL_FLAT, "", {true, true, false, false}},
        {"flat model, smooth gl_Color", GL_FLAT, "smooth", {false, true, false, false}},
        {"flat model, noperspective gl_Color", GL_FLAT, "noperspective", {false, true, false, false}},
    };
    static const GLfloat positions[] = {-1, -1, 1, -1, -1, 1};
    static const GLfloat values[] = {0.0f, 0.5f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string redeclared = *c.qualifier ? std::string(c.qualifier) + " out vec4 gl_FrontColor;\n" : "";
        const std::string vertex = "#version 130\nin vec2 p;\nin float v;\n" + redeclared +
                                   "out float u;\nnoperspective out float n;\n"
                                   "void main() {\n"
                                   "    gl_Position = vec4(p, 0.0, 1.0);\n"
                                   "    gl_FrontColor = vec4(v);\n"
                                   "    gl_FrontSecondaryColor = vec4(v);\n"
                                   "    u = v;\n    n = v;\n"
                                   "}\n";
        const std::string colour = *c.qualifier ? std::string(c.qualifier) + " in vec4 gl_Color;\n" : "";
        const std::string fragment = "#version 130\n" + colour +
                                     "in float u;\nnoperspective in float n;\n"
                                     "void main() { gl_FragColor = vec4(gl_Color.r, gl_SecondaryColor.r, u, n); }\n";
        const GLuint program = gl.glCreateProgram();
        for (auto [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex.c_str()},
                                  std::pair{GLenum(GL_FRAGMENT_SHADER), fragment.c_str()}}) {
            const GLuint shader = gl.glCreateShader(type);
            gl.glShaderSource(shader, 1, &text, nullptr);
            gl.glCompileShader(shader);
            gl.glAttachShader(program, shader);
        }
        gl.glBindAttribLocation(program, 0, "p");
        gl.glBindAttribLocation(program, 1, "v");
        gl.glLinkProgram(program);
        GLint linked = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        ASSERT_TRUE(linked);
        gl.glUseProgram(program);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        gl.glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 0, values);
        gl.glEnableVertexAttribArray(0);
        gl.glEnableVertexAttribArray(1);
        gl.glShadeModel(c.model);
        gl.glClearColor(0, 0, 0, 0);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        uint8_t pixels[16 * 16][4] = {};
        gl.glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
        // Two pixels of the triangle far apart; the provoking (last) vertex
        // carries 1.
        const uint8_t* a = pixels[16 * 2 + 2];
        const uint8_t* b = pixels[16 * 3 + 10];
        for (int k = 0; k < 4; ++k) {
            if (c.constant[k]) {
                EXPECT_EQ(a[k], 255) << "channel " << k;
                EXPECT_EQ(b[k], 255) << "channel " << k;
            } else {
                EXPECT_LT(a[k], 255) << "channel " << k;
                EXPECT_NE(a[k], b[k]) << "channel " << k;
            }
        }
        gl.glDisableVertexAttribArray(0);
        gl.glDisableVertexAttribArray(1);
        gl.glUseProgram(0);
        gl.glDeleteProgram(program);
    }
    gl.glShadeModel(GL_SMOOTH);
}

// The feedback of what a flat-shaded line, the edge flags of a polygon drawn
// as lines and a long array draw compiled into a list give.
TEST_F(GlRulesEgl, FeedbackOfFlatLinesEdgeFlagsAndLongListDraws) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    gl.glViewport(0, 0, 16, 16);
    std::vector<GLfloat> fed(64, -7.0f);

    // A flat line has its last vertex's colour at both ends.
    gl.glShadeModel(GL_FLAT);
    gl.glFeedbackBuffer(GLsizei(fed.size()), GL_3D_COLOR, fed.data());
    gl.glRenderMode(GL_FEEDBACK);
    gl.glBegin(GL_LINES);
    gl.glColor4f(1, 0, 0, 1);
    gl.glVertex2f(-1, 0);
    gl.glColor4f(0, 1, 0, 1);
    gl.glVertex2f(1, 0);
    gl.glEnd();
    ASSERT_EQ(gl.glRenderMode(GL_RENDER), 1 + 2 * 7);
    EXPECT_TRUE(fed[0] == GLfloat(GL_LINE_TOKEN) || fed[0] == GLfloat(GL_LINE_RESET_TOKEN)) << fed[0];
    for (int v = 0; v < 2; ++v) {
        EXPECT_EQ(fed[size_t(1 + 7 * v + 3)], 0.0f) << v;  // red
        EXPECT_EQ(fed[size_t(1 + 7 * v + 4)], 1.0f) << v;  // green
    }
    gl.glShadeModel(GL_SMOOTH);

    // The edge flag set before glBegin is the first vertex's: its edge is
    // not drawn, the two after it are.
    gl.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    gl.glEdgeFlag(GL_FALSE);
    gl.glFeedbackBuffer(GLsizei(fed.size()), GL_2D, fed.data());
    gl.glRenderMode(GL_FEEDBACK);
    gl.glBegin(GL_TRIANGLES);
    gl.glVertex2f(-1, -1);
    gl.glEdgeFlag(GL_TRUE);
    gl.glVertex2f(1, -1);
    gl.glVertex2f(1, 1);
    gl.glEnd();
    EXPECT_EQ(gl.glRenderMode(GL_RENDER), 2 * (1 + 2 * 2));
    gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // An array draw of more triangles than one block takes, compiled into a
    // list: every triangle comes back whole, the last one too.
    constexpr GLsizei kTriangles = 21846;  // 65538 vertices
    std::vector<GLfloat> positions;
    for (GLsizei t = 0; t < kTriangles; ++t) {
        const GLfloat x = GLfloat(t % 7) / 8.0f - 0.5f;
        const GLfloat add[6] = {x, -0.5f, x + 0.25f, -0.5f, x, 0.5f};
        positions.insert(positions.end(), add, add + 6);
    }
    gl.glVertexPointer(2, GL_FLOAT, 0, positions.data());
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    const GLuint list = gl.glGenLists(1);
    gl.glNewList(list, GL_COMPILE);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3 * kTriangles);
    gl.glEndList();
    gl.glDisableClientState(GL_VERTEX_ARRAY);
    std::vector<GLfloat> all(size_t(kTriangles) * 8 + 8, -7.0f);
    gl.glFeedbackBuffer(GLsizei(all.size()), GL_2D, all.data());
    gl.glRenderMode(GL_FEEDBACK);
    gl.glCallList(list);
    ASSERT_EQ(gl.glRenderMode(GL_RENDER), kTriangles * 8);
    for (GLsizei t = 0; t < kTriangles; t += kTriangles - 1) {
        SCOPED_TRACE(t);
        const GLfloat* f = &all[size_t(t) * 8];
        EXPECT_EQ(f[0], GLfloat(GL_POLYGON_TOKEN));
        EXPECT_EQ(f[1], 3.0f);
        const GLfloat x = (GLfloat(t % 7) / 8.0f - 0.5f + 1) * 8;
        EXPECT_FLOAT_EQ(f[2], x);
        EXPECT_FLOAT_EQ(f[3], 4.0f);
        EXPECT_FLOAT_EQ(f[4], x + 2);
        EXPECT_FLOAT_EQ(f[7], 12.0f);
    }
    gl.glDeleteLists(list, 1);
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

// The commands that make or fill objects run at once while a list is
// compiled, as GL has it, and leave nothing in the list.
TEST_F(GlRulesEgl, ObjectCommandsRunAtOnceWhileCompiling) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    GLuint buffer = 0, texture = 0, program = 0;
    gl.glCreateBuffers(1, &buffer);
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    const uint32_t words[4] = {1, 2, 3, 4};
    const GLuint list = gl.glGenLists(1);
    gl.glNewList(list, GL_COMPILE);
    gl.glNamedBufferData(buffer, sizeof words, words, GL_STATIC_DRAW);
    gl.glTextureStorage2D(texture, 1, GL_RGBA8, 8, 4);
    gl.glGenProgramsARB(1, &program);
    gl.glEndList();
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
    GLint size = 0;
    gl.glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, GLint(sizeof words));
    uint32_t back[4] = {};
    gl.glGetNamedBufferSubData(buffer, 0, sizeof back, back);
    EXPECT_EQ(back[3], 4u);
    GLint width = 0;
    gl.glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 8);
    EXPECT_NE(program, 0u);
    gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
    EXPECT_TRUE(gl.glIsProgramARB(program));
    gl.glCallList(list);  // runs nothing of them again
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
    gl.glDeleteLists(list, 1);
}

TEST_F(GlRulesEgl, GlEs1HasNoColourMatrixMode) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs11));
    Gl gl;
    drainErrors(gl);
    gl.glMatrixMode(GL_COLOR);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM));
    GLint mode = 0;
    gl.glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    gl.glMatrixMode(GL_TEXTURE);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

// Quads, quad strips and polygons in the line and point polygon modes show
// their own edges and corners only: the chip draws them as triangles, whose
// inner edges stay hidden under either provoking-vertex convention.
TEST_F(GlRulesEgl, LineAndPointModesDrawOnlyTheEdgesOfQuadsAndPolygons) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, 16, 16);
    // A square from pixel 2 to pixel 13 on both axes.
    struct Shape {
        const char* what;
        GLenum mode;
        std::vector<std::pair<float, float>> corners;
    };
    const float lo = -0.6875f, hi = 0.6875f;
    const Shape shapes[] = {
        {"GL_QUADS", GL_QUADS, {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}}},
        {"GL_QUAD_STRIP", GL_QUAD_STRIP, {{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}}},
        {"GL_POLYGON", GL_POLYGON, {{lo, lo}, {hi, lo}, {hi, 0.0f}, {hi, hi}, {lo, hi}}},
    };
    for (const Shape& shape : shapes) {
        for (const GLenum convention : {GL_FIRST_VERTEX_CONVENTION, GL_LAST_VERTEX_CONVENTION}) {
            for (const GLenum mode : {GL_LINE, GL_POINT}) {
                SCOPED_TRACE(std::string(shape.what) + (convention == GL_LAST_VERTEX_CONVENTION ? " last" : " first") +
                             (mode == GL_LINE ? " GL_LINE" : " GL_POINT"));
                gl.glProvokingVertex(convention);
                gl.glPolygonMode(GL_FRONT_AND_BACK, mode);
                gl.glClearColor(0, 0, 0, 0);
                gl.glClear(GL_COLOR_BUFFER_BIT);
                gl.glColor4f(1, 1, 1, 1);
                gl.glBegin(shape.mode);
                for (const auto& [x, y] : shape.corners) gl.glVertex2f(x, y);
                gl.glEnd();
                uint32_t pixels[16 * 16] = {};
                gl.glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
                EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
                auto lit = [&](int x, int y) { return pixels[16 * y + x] != 0; };
                int count = 0;
                for (uint32_t p : pixels) count += p != 0;
                // Nothing inside: the diagonals of a split quad cross the centre.
                for (int k = 4; k <= 11; ++k) {
                    EXPECT_FALSE(lit(k, k)) << "pixel " << k << "," << k;
                    EXPECT_FALSE(lit(k, 15 - k)) << "pixel " << k << "," << 15 - k;
                }
                if (mode == GL_LINE) {
                    for (int k = 4; k <= 11; ++k) {
                        EXPECT_TRUE(lit(k, 2) || lit(k, 1)) << "bottom edge at " << k;
                        EXPECT_TRUE(lit(2, k) || lit(1, k)) << "left edge at " << k;
                    }
                } else {
                    // One pixel per corner (the polygon's fifth vertex on
                    // the right edge too).
                    EXPECT_EQ(count, int(shape.corners.size()));
                }
            }
        }
    }
    gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
}

// The scalar forms of glMaterial, glLightModel, glTexGen and the float
// glTexParameter take the vector names as the common drivers do, the value
// first and the rest zero, called directly and from a list; the integer
// glTexParameter still refuses the border colour.
TEST_F(GlRulesEgl, ScalarFormsTakeVectorNamesAsTheCommonDriversDo) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    struct Case {
        const char* what;
        std::function<void(float)> set;
        std::function<void(GLfloat*)> get;
        uint32_t count;
    };
    const Case cases[] = {
        {"glMaterialf GL_DIFFUSE", [&](float v) { gl.glMaterialf(GL_FRONT, GL_DIFFUSE, v); },
         [&](GLfloat* out) { gl.glGetMaterialfv(GL_FRONT, GL_DIFFUSE, out); }, 4},
        {"glMateriali GL_EMISSION", [&](float v) { gl.glMateriali(GL_FRONT, GL_EMISSION, GLint(v * 2147483647.0f)); },
         [&](GLfloat* out) { gl.glGetMaterialfv(GL_FRONT, GL_EMISSION, out); }, 4},
        {"glLightModelf GL_LIGHT_MODEL_AMBIENT", [&](float v) { gl.glLightModelf(GL_LIGHT_MODEL_AMBIENT, v); },
         [&](GLfloat* out) { gl.glGetFloatv(GL_LIGHT_MODEL_AMBIENT, out); }, 4},
        {"glTexGenf GL_OBJECT_PLANE", [&](float v) { gl.glTexGenf(GL_T, GL_OBJECT_PLANE, v); },
         [&](GLfloat* out) { gl.glGetTexGenfv(GL_T, GL_OBJECT_PLANE, out); }, 4},
        {"glTexParameterf GL_TEXTURE_BORDER_COLOR",
         [&](float v) { gl.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, v); },
         [&](GLfloat* out) { gl.glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, out); }, 4},
    };
    for (const Case& k : cases) {
        for (const bool fromList : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (fromList ? " from a list" : ""));
            drainErrors(gl);
            const float value = fromList ? 0.25f : 0.5f;
            GLuint list = 0;
            if (fromList) {
                list = gl.glGenLists(1);
                gl.glNewList(list, GL_COMPILE);
            }
            k.set(value);
            if (fromList) {
                gl.glEndList();
                gl.glCallList(list);
                gl.glDeleteLists(list, 1);
            }
            EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
            GLfloat got[4] = {-1, -1, -1, -1};
            k.get(got);
            EXPECT_NEAR(got[0], value, 1e-6);
            for (uint32_t i = 1; i < k.count; ++i) EXPECT_EQ(got[i], 0.0f) << "component " << i;
        }
    }
    drainErrors(gl);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 0);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM));
    gl.glMaterialf(GL_FRONT, 0x1234, 1.0f);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM));
    gl.glDeleteTextures(1, &texture);
}

// A list compiled outside any glBegin/glEnd and run between the caller's
// glBegin and glEnd: a wrong name of a command GL refuses there, and an
// array draw that drew nothing, are the refusal; the same lists run outside
// give GL_INVALID_ENUM and nothing.
TEST_F(GlRulesEgl, ListsCompiledOutsideAPrimitiveAreRefusedWhenRunInsideOne) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    ASSERT_TRUE(target.complete());
    gl.glDisableClientState(GL_VERTEX_ARRAY);
    struct Case {
        const char* what;
        std::function<void()> record;
        GLenum outside;
    };
    const Case cases[] = {
        {"glLightModelf of an unknown name", [&] { gl.glLightModelf(0x1234, 1.0f); }, GL_INVALID_ENUM},
        {"glTexEnvi of an unknown name", [&] { gl.glTexEnvi(GL_TEXTURE_ENV, 0x1234, 0); }, GL_INVALID_ENUM},
        {"glDrawArrays without arrays", [&] { gl.glDrawArrays(GL_TRIANGLES, 0, 3); }, GL_NO_ERROR},
        {"glDrawArrays of no vertices", [&] { gl.glDrawArrays(GL_TRIANGLES, 0, 0); }, GL_NO_ERROR},
        {"glDrawElements of no indices", [&] { gl.glDrawElements(GL_TRIANGLES, 0, GL_UNSIGNED_BYTE, nullptr); },
         GL_NO_ERROR},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const GLuint list = gl.glGenLists(1);
        gl.glNewList(list, GL_COMPILE);
        k.record();
        gl.glEndList();
        drainErrors(gl);
        gl.glBegin(GL_TRIANGLES);
        gl.glCallList(list);
        gl.glEnd();
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        gl.glCallList(list);
        EXPECT_EQ(gl.glGetError(), k.outside);
        gl.glDeleteLists(list, 1);
    }
}

// A raster position takes the current texture coordinates through the
// unit's texture matrix and its eye-space distance (or the current fog
// coordinate when the fog takes it from there), on the direct road and on
// the road through the chip (lighting on).
TEST_F(GlRulesEgl, RasterPositionsTakeTextureCoordinatesAndDistance) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, 16, 16);
    gl.glMatrixMode(GL_TEXTURE);
    gl.glLoadIdentity();
    gl.glTranslatef(1, 0, 0);
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
    gl.glTranslatef(0, 0, -0.5f);
    for (const bool lit : {false, true}) {
        for (const bool fogCoordinate : {false, true}) {
            SCOPED_TRACE(std::string(lit ? "through the chip" : "direct") +
                         (fogCoordinate ? ", fog coordinate" : ", eye distance"));
            if (lit)
                gl.glEnable(GL_LIGHTING);
            else
                gl.glDisable(GL_LIGHTING);
            gl.glFogi(GL_FOG_COORD_SRC, fogCoordinate ? GL_FOG_COORD : GL_FRAGMENT_DEPTH);
            gl.glFogCoordf(7);
            gl.glTexCoord4f(1, 2, 3, 4);
            gl.glRasterPos3f(0.25f, 0.5f, 0);
            EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
            GLfloat valid = 0, coords[4] = {}, distance = 0;
            gl.glGetFloatv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
            ASSERT_EQ(valid, 1.0f);
            gl.glGetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, coords);
            EXPECT_EQ(coords[0], 5.0f);  // x + w
            EXPECT_EQ(coords[1], 2.0f);
            EXPECT_EQ(coords[2], 3.0f);
            EXPECT_EQ(coords[3], 4.0f);
            gl.glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
            EXPECT_NEAR(distance, fogCoordinate ? 7.0 : std::sqrt(0.0625 + 0.25 + 0.25), 1e-5);
        }
    }
    gl.glDisable(GL_LIGHTING);
    gl.glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
}

// Stippled lines on the chip: the pattern's bit (counter / factor) mod 16,
// the counter counting a line's pixels from 0 at each segment of GL_LINES
// and at the glBegin of a strip; vertices at pixel centres, so a segment of
// n pixels takes counters 0 to n - 1, from its first vertex on (a line that
// runs left or down keeps its first pixel and leaves its last). Rows from
// the top: '#' drawn, '.' not.
// A white pen over a cleared RGBA8 framebuffer object of the size, drawn in
// window coordinates, with the debug output on.
// depth: a 24-bit depth buffer too, in rb[1].
void openStippleTarget(Gl& gl, int width, int height, GLuint* fb, GLuint* rb, bool depth = false) {
    gl.glGenFramebuffers(1, fb);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, *fb);
    gl.glGenRenderbuffers(depth ? 2 : 1, rb);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, *rb);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *rb);
    if (depth) {
        gl.glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    }
    ASSERT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl.glViewport(0, 0, width, height);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glOrtho(0, width, 0, height, -1, 1);
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
    gl.glClearColor(0, 0, 0, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glColor4f(1, 1, 1, 1);
    gl.glEnable(GL_DEBUG_OUTPUT);
}

// The driver's word on lines it cannot stipple (its id 4), as many as the
// log holds.
int unstippledMessages(Gl& gl) {
    int n = 0;
    GLenum source = 0, type = 0, severity = 0;
    GLuint id = 0;
    GLsizei length = 0;
    char text[512];
    while (gl.glGetDebugMessageLog(1, sizeof text, &source, &type, &id, &severity, &length, text) == 1)
        n += id == 4 && type == GL_DEBUG_TYPE_ERROR;
    return n;
}

TEST_F(GlRulesEgl, StippledLinesCountTheirPixelsFromEachSegmentOrStrip) {
    const dritest::EglApi debugCompat{"compatibility, debug",
                                      EGL_OPENGL_API,
                                      {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                       EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR}};
    ASSERT_TRUE(session->makeCurrent(debugCompat));
    Gl gl;
    constexpr int kWidth = 48, kHeight = 16;
    struct Case {
        GLenum mode;
        GLint factor;
        GLushort pattern;
        std::vector<std::pair<int, int>> vertices;  // pixel of each vertex
        float at = 0.5f;                            // where in its pixel along x
    };
    const Case cases[] = {
        {GL_LINES, 1, 0x00F3, {{0, 1}, {20, 1}, {22, 1}, {40, 1}}},      // each segment from 0
        {GL_LINE_STRIP, 1, 0x5555, {{0, 3}, {7, 3}, {26, 3}, {44, 3}}},  // counting on
        {GL_LINE_STRIP, 3, 0x0035, {{1, 5}, {47, 5}}},
        {GL_LINES, 2, 0x00C7, {{45, 7}, {2, 7}}},         // leftwards
        {GL_LINE_STRIP, 1, 0x0AF3, {{46, 15}, {46, 1}}},  // downwards
        {GL_LINES, 2, 0x0F0F, {{26, 15}, {44, 2}}},       // diagonal
        {GL_LINES, 1, 0xFFFF, {{2, 9}, {24, 9}}},         // the all-ones pattern stipples nothing
        // Off the centres: pixel 2 holds the first vertex, pixel 3 counts 1.
        {GL_LINES, 1, 0x0AAA, {{2, 13}, {30, 13}}, 0.8f},
    };
    const char* const expected[kHeight] = {
        "..........................#...................#.",  // 15
        "...........................##.................#.", "...#.#.#.#.#.#.....#.#.#.#.#.#..................",
        "..............................#.................", "...............................##.............#.",
        ".................................#............#.",
        "..######################......................#.",  // 9
        "..............................................#.",
        "........######................####......######..",  // 7
        "..............................................#.",
        ".###...###...######.............................",  // 5
        "..............................................#.",
        "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.##....",  // 3
        "................................................",
        "##..####........##....##..####........##........",  // 1
        "................................................",
    };
    GLuint fb = 0, rb = 0;
    ASSERT_NO_FATAL_FAILURE(openStippleTarget(gl, kWidth, kHeight, &fb, &rb));
    auto unstippled = [&] { return unstippledMessages(gl); };
    unstippled();
    gl.glEnable(GL_LINE_STIPPLE);
    for (const Case& c : cases) {
        gl.glLineStipple(c.factor, c.pattern);
        gl.glBegin(c.mode);
        for (const auto& [x, y] : c.vertices) gl.glVertex2f(float(x) + c.at, float(y) + 0.5f);
        gl.glEnd();
    }
    std::vector<uint32_t> pixels(kWidth * kHeight);
    gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
    for (int y = kHeight - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < kWidth; ++x) row += pixels[size_t(y * kWidth + x)] != 0 ? '#' : '.';
        EXPECT_EQ(row, expected[kHeight - 1 - y]) << "row " << y;
    }
    EXPECT_EQ(unstippled(), 0);

    // A loop counts on through its closing line (from its last vertex back
    // to its first), as a strip would: glBegin's loop with factor 1 and
    // 0x00FF gives the closing line counters 40 to 43, all off; an array
    // loop from vertex 2 of a buffer object, its colours in client memory,
    // factor 2 and 0x0F0F, gives the closing line counters 31 to 33 (bits
    // 15, 0, 0: its first pixel off).
    const char* const loops[kHeight] = {
        "................................................",  // 15
        "................................................", "................................................",
        "......................................#######...",  // 12
        "..............................#.............#...", "..............................#.................",
        "..............................########..........",  // 9
        "................................................", "................................................",
        "...########........##...........................",  // 6
        "....................#...........................", "....................#...........................",
        "....................#...........................",
        "..########........###...........................",  // 2
        "................................................", "................................................",
    };
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glLineStipple(1, 0x00FF);
    gl.glBegin(GL_LINE_LOOP);
    for (const auto& [x, y] : {std::pair{2, 2}, {20, 2}, {20, 6}, {2, 6}})
        gl.glVertex2f(float(x) + 0.5f, float(y) + 0.5f);
    gl.glEnd();
    const float positions[] = {0, 0, 0, 0, 30.5f, 9.5f, 44.5f, 9.5f, 44.5f, 12.5f, 30.5f, 12.5f};
    const uint8_t colours[6][4] = {
        {}, {}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    GLuint vb = 0;
    gl.glGenBuffers(1, &vb);
    gl.glBindBuffer(GL_ARRAY_BUFFER, vb);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
    gl.glVertexPointer(2, GL_FLOAT, 0, nullptr);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glLineStipple(2, 0x0F0F);
    gl.glDrawArrays(GL_LINE_LOOP, 2, 4);
    gl.glDisableClientState(GL_COLOR_ARRAY);
    gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
    for (int y = kHeight - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < kWidth; ++x) row += pixels[size_t(y * kWidth + x)] != 0 ? '#' : '.';
        EXPECT_EQ(row, loops[kHeight - 1 - y]) << "loops, row " << y;
    }
    EXPECT_EQ(unstippled(), 0);
    gl.glDisableClientState(GL_VERTEX_ARRAY);
    gl.glDeleteBuffers(1, &vb);
    gl.glDisable(GL_LINE_STIPPLE);
    gl.glDisable(GL_DEBUG_OUTPUT);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fb);
    gl.glDeleteRenderbuffers(1, &rb);
}

// Stippled lines of the other draw forms: indexed lines and strips (a
// restart index starting a new strip, a base vertex, several strips of one
// multi-draw), several strips of an array multi-draw, and adjacency lines,
// whose drawn segments alone are stippled; and lines whose vertices would
// need two distances (a vertex two indexed segments share, an indexed loop,
// several loops of one draw, each closing). Each case draws along a row of
// its own, vertices at pixel centres, so that a segment from x0 to x1 whose
// start lies at counter c covers pixels x0 to x1 - 1 with counters c on (a
// leftward one x0 down to x1 + 1).
TEST_F(GlRulesEgl, StippledLinesOfIndexedMultiAndAdjacencyDraws) {
    const dritest::EglApi debugCompat{"compatibility, debug",
                                      EGL_OPENGL_API,
                                      {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                       EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR}};
    ASSERT_TRUE(session->makeCurrent(debugCompat));
    Gl gl;
    constexpr int kWidth = 64, kHeight = 26;
    constexpr GLushort kPattern = 0x3C7B;
    GLuint fb = 0, rb = 0, eb = 0;
    ASSERT_NO_FATAL_FAILURE(openStippleTarget(gl, kWidth, kHeight, &fb, &rb));
    auto unstippled = [&] { return unstippledMessages(gl); };
    unstippled();
    gl.glGenBuffers(1, &eb);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glEnable(GL_LINE_STIPPLE);

    struct Segment {
        int x0, x1, counter;
    };
    struct Case {
        const char* name;
        GLint factor;
        std::vector<int> xs;  // the vertices' pixel columns, in their row
        std::function<void()> draw;
        std::vector<Segment> drawn;
    };
    const GLubyte lines[] = {2, 3, 0, 1};
    const GLushort restarted[] = {0, 1, 2, 0xFFFF, 3, 4};
    const GLuint strip[] = {0, 1, 2};
    const GLubyte firstStrip[] = {0, 1, 2}, secondStrip[] = {3, 4};
    const void* strips[] = {firstStrip, secondStrip};
    const GLsizei stripCounts[] = {3, 2};
    const GLint arrayFirsts[] = {0, 3};
    const GLubyte adjacency[] = {0, 1, 2, 3, 4, 5};
    const GLubyte shared[] = {0, 1, 1, 2, 2, 3};
    const GLubyte loop[] = {0, 1, 2};
    const GLushort loopInBuffer[] = {1, 2, 3};
    // Vertex 0 of the buffer case is not drawn: a copy taken from the
    // wrong vertex would be black.
    const GLubyte colours[4][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    std::vector<std::vector<float>> positions;
    GLuint vb = 0;
    gl.glGenBuffers(1, &vb);
    const Case cases[] = {
        {"glDrawElements GL_LINES",
         1,
         {2, 13, 20, 41},
         [&] { gl.glDrawElements(GL_LINES, 4, GL_UNSIGNED_BYTE, lines); },
         {{20, 41, 0}, {2, 13, 0}}},
        {"glDrawRangeElements GL_LINE_STRIP with a restart index, element buffer",
         1,
         {1, 9, 22, 30, 50},
         [&] {
             gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, eb);
             gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof restarted, restarted, GL_STATIC_DRAW);
             gl.glEnable(GL_PRIMITIVE_RESTART);
             gl.glPrimitiveRestartIndex(0xFFFF);
             gl.glDrawRangeElements(GL_LINE_STRIP, 0, 4, 6, GL_UNSIGNED_SHORT, nullptr);
             gl.glDisable(GL_PRIMITIVE_RESTART);
             gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
         },
         {{1, 9, 0}, {9, 22, 8}, {30, 50, 0}}},
        {"glDrawElementsBaseVertex GL_LINE_STRIP",
         1,
         {0, 0, 0, 4, 17, 39},
         [&] { gl.glDrawElementsBaseVertex(GL_LINE_STRIP, 3, GL_UNSIGNED_INT, strip, 3); },
         {{4, 17, 0}, {17, 39, 13}}},
        {"glMultiDrawElements GL_LINE_STRIP",
         1,
         {3, 12, 27, 33, 60},
         [&] { gl.glMultiDrawElements(GL_LINE_STRIP, stripCounts, GL_UNSIGNED_BYTE, strips, 2); },
         {{3, 12, 0}, {12, 27, 9}, {33, 60, 0}}},
        {"glMultiDrawArrays GL_LINE_STRIP",
         1,
         {2, 11, 25, 31, 47},
         [&] { gl.glMultiDrawArrays(GL_LINE_STRIP, arrayFirsts, stripCounts, 2); },
         {{2, 11, 0}, {11, 25, 9}, {31, 47, 0}}},
        {"glDrawArrays GL_LINES_ADJACENCY",
         1,
         {0, 3, 15, 20, 22, 25, 44, 50},
         [&] { gl.glDrawArrays(GL_LINES_ADJACENCY, 0, 8); },
         {{3, 15, 0}, {25, 44, 0}}},
        {"glDrawElements GL_LINE_STRIP_ADJACENCY",
         1,
         {0, 5, 18, 30, 40, 63},
         [&] { gl.glDrawElements(GL_LINE_STRIP_ADJACENCY, 6, GL_UNSIGNED_BYTE, adjacency); },
         {{5, 18, 0}, {18, 30, 13}, {30, 40, 25}}},
        {"glDrawElements GL_LINE_STRIP, factor 2, element buffer",
         2,
         {6, 29, 58},
         [&] {
             gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, eb);
             gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
             gl.glDrawElements(GL_LINE_STRIP, 3, GL_UNSIGNED_INT, nullptr);
             gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
         },
         {{6, 29, 0}, {29, 58, 23}}},
        {"glDrawElements GL_LINES sharing vertices",
         1,
         {2, 15, 31, 50},
         [&] { gl.glDrawElements(GL_LINES, 6, GL_UNSIGNED_BYTE, shared); },
         {{2, 15, 0}, {15, 31, 0}, {31, 50, 0}}},
        {"glDrawElements GL_LINE_LOOP",
         1,
         {2, 20, 40},
         [&] { gl.glDrawElements(GL_LINE_LOOP, 3, GL_UNSIGNED_BYTE, loop); },
         {{2, 20, 0}, {20, 40, 18}, {40, 2, 38}}},
        {"glMultiDrawArrays GL_LINE_LOOP",
         1,
         {1, 12, 25, 33, 55},
         [&] { gl.glMultiDrawArrays(GL_LINE_LOOP, arrayFirsts, stripCounts, 2); },
         {{1, 12, 0}, {12, 25, 11}, {25, 1, 24}, {33, 55, 0}, {55, 33, 22}}},
        {"glDrawElements GL_LINE_LOOP, positions in a buffer object, colours in client memory",
         1,
         {0, 8, 30, 47},
         [&] {
             const std::vector<float>& p = positions.back();
             gl.glBindBuffer(GL_ARRAY_BUFFER, vb);
             gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(p.size() * sizeof(float)), p.data(), GL_STATIC_DRAW);
             gl.glVertexPointer(2, GL_FLOAT, 0, nullptr);
             gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
             gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
             gl.glEnableClientState(GL_COLOR_ARRAY);
             gl.glDrawElements(GL_LINE_LOOP, 3, GL_UNSIGNED_SHORT, loopInBuffer);
             gl.glDisableClientState(GL_COLOR_ARRAY);
             gl.glColor4f(1, 1, 1, 1);
         },
         {{8, 30, 0}, {30, 47, 22}, {47, 8, 39}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<float>& p = positions.emplace_back();
        for (int x : c.xs) p.insert(p.end(), {float(x) + 0.5f, float(2 * i + 1) + 0.5f});
        gl.glVertexPointer(2, GL_FLOAT, 0, p.data());
        gl.glLineStipple(c.factor, kPattern);
        c.draw();
        EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR)) << c.name;
    }
    std::vector<uint32_t> pixels(kWidth * kHeight);
    gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string expected(kWidth, '.'), row;
        for (const Segment& s : c.drawn) {
            const int step = s.x1 > s.x0 ? 1 : -1;
            for (int x = s.x0, n = 0; x != s.x1; x += step, ++n)
                if (kPattern >> ((s.counter + n) / c.factor % 16) & 1) expected[size_t(x)] = '#';
        }
        const int y = int(2 * i + 1);
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t pixel = pixels[size_t(y * kWidth + x)];
            row += pixel == 0xFFFFFFFFu ? '#' : pixel == 0 ? '.' : '?';
        }
        EXPECT_EQ(row, expected) << c.name;
    }
    EXPECT_EQ(unstippled(), 0);
    gl.glDisableClientState(GL_VERTEX_ARRAY);
    gl.glDeleteBuffers(1, &eb);
    gl.glDeleteBuffers(1, &vb);
    gl.glDisable(GL_LINE_STIPPLE);
    gl.glDisable(GL_DEBUG_OUTPUT);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fb);
    gl.glDeleteRenderbuffers(1, &rb);
}

// Lines the viewport clips count their pattern from their own first vertex,
// outside the target, not from where they enter it: the counter at a pixel
// is its step from the first vertex, as if the target went on. Vertices at
// pixel centres, so that a segment from (x0, y0) to (x1, y1) along an axis
// or a diagonal covers its pixels from the first on and leaves its last.
TEST_F(GlRulesEgl, ClippedStippledLinesCountFromTheirOwnFirstVertex) {
    const dritest::EglApi debugCompat{"compatibility, debug",
                                      EGL_OPENGL_API,
                                      {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                       EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR}};
    ASSERT_TRUE(session->makeCurrent(debugCompat));
    Gl gl;
    constexpr int kSize = 32;
    struct Case {
        const char* name;
        GLenum mode;
        GLint factor;
        GLushort pattern;
        std::vector<std::pair<int, int>> vertices;  // pixel of each vertex
    };
    const Case cases[] = {
        {"a strip clipped on the left and at the top", GL_LINE_STRIP, 1, 0x0F0F, {{-13, 4}, {25, 4}, {25, 45}}},
        {"segments clipped at both ends", GL_LINES, 3, 0x3C7B, {{-21, 9}, {50, 9}, {40, 20}, {-7, 20}}},
        {"a diagonal from below the target", GL_LINES, 2, 0x0AF3, {{3, -17}, {30, 10}}},
        {"a loop whose first and closing lines are clipped", GL_LINE_LOOP, 1, 0x00FF, {{-9, 27}, {20, 27}, {20, -2}}},
    };
    GLuint fb = 0, rb = 0;
    ASSERT_NO_FATAL_FAILURE(openStippleTarget(gl, kSize, kSize, &fb, &rb));
    unstippledMessages(gl);
    gl.glEnable(GL_LINE_STIPPLE);
    std::vector<uint32_t> pixels(kSize * kSize);
    for (const Case& c : cases) {
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glLineStipple(c.factor, c.pattern);
        gl.glBegin(c.mode);
        for (const auto& [x, y] : c.vertices) gl.glVertex2f(float(x) + 0.5f, float(y) + 0.5f);
        gl.glEnd();
        gl.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR)) << c.name;
        std::vector<std::string> expected(kSize, std::string(kSize, '.'));
        std::vector<std::pair<int, int>> ends = c.vertices;
        if (c.mode == GL_LINE_LOOP) ends.push_back(ends.front());
        const size_t step = c.mode == GL_LINES ? 2 : 1;
        int counter = 0;
        for (size_t i = 0; i + 1 < ends.size(); i += step) {
            if (c.mode == GL_LINES) counter = 0;
            const auto [x0, y0] = ends[i];
            const auto [x1, y1] = ends[i + 1];
            const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
            for (int k = 0; k < n; ++k, ++counter) {
                const int x = x0 + k * (x1 > x0) - k * (x1 < x0), y = y0 + k * (y1 > y0) - k * (y1 < y0);
                if (x >= 0 && x < kSize && y >= 0 && y < kSize && (c.pattern >> (counter / c.factor % 16) & 1))
                    expected[size_t(y)][size_t(x)] = '#';
            }
        }
        for (int y = kSize - 1; y >= 0; --y) {
            std::string row;
            for (int x = 0; x < kSize; ++x) {
                const uint32_t pixel = pixels[size_t(y * kSize + x)];
                row += pixel == 0xFFFFFFFFu ? '#' : pixel == 0 ? '.' : '?';
            }
            EXPECT_EQ(row, expected[size_t(y)]) << c.name << ", row " << y;
        }
    }
    EXPECT_EQ(unstippledMessages(gl), 0);
    gl.glDisable(GL_LINE_STIPPLE);
    gl.glDisable(GL_DEBUG_OUTPUT);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fb);
    gl.glDeleteRenderbuffers(1, &rb);
}

// Polygons in line mode stipple their edges: the pattern starts at 0 at
// each polygon (each triangle of a list, strip or fan, each quad, the
// polygon) and counts on along its edges that show, from the edge leaving
// its last vertex for a triangle or quad, from the edge leaving the third
// vertex of a quad-strip quad in its winding order (2j, 2j + 1, 2j + 3,
// 2j + 2), from its first vertex for a polygon; an edge an edge flag hides
// neither shows nor counts. Vertices at pixel centres: an edge of n pixels
// along an axis or the diagonal starting at counter c covers its pixels
// from its first vertex on with counters c to c + n - 1 (leaving its last
// vertex's pixel). A face drawn filled beside stippled edges keeps every
// pixel, and the polygon offset of lines moves the edges as it does
// unstippled ones.
TEST_F(GlRulesEgl, StippledPolygonEdgesOfEveryForm) {
    const dritest::EglApi debugCompat{"compatibility, debug",
                                      EGL_OPENGL_API,
                                      {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                       EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR}};
    ASSERT_TRUE(session->makeCurrent(debugCompat));
    Gl gl;
    constexpr int kWidth = 64, kHeight = 16;
    constexpr GLushort kPattern = 0x3C7B;
    GLuint fb = 0, rb[2] = {}, eb = 0;
    ASSERT_NO_FATAL_FAILURE(openStippleTarget(gl, kWidth, kHeight, &fb, rb, true));
    auto unstippled = [&] { return unstippledMessages(gl); };
    unstippled();
    gl.glGenBuffers(1, &eb);
    gl.glEnable(GL_LINE_STIPPLE);

    struct Edge {
        int x0, y0, x1, y1, counter;
    };
    struct Fill {
        int x0, y0, x1, y1;  // pixels x0 to x1 - 1, y0 to y1 - 1
        char pixel;
    };
    struct Case {
        const char* name;
        GLint factor;
        std::function<void()> draw;
        std::vector<Edge> edges;
        std::vector<Fill> fills;
        GLushort pattern = kPattern;
    };
    auto at = [](std::initializer_list<std::pair<int, int>> pixels) {
        std::vector<float> p;
        for (const auto& [x, y] : pixels) p.insert(p.end(), {float(x) + 0.5f, float(y) + 0.5f});
        return p;
    };
    auto begin = [&](GLenum mode, const std::vector<float>& p, const std::vector<GLboolean>& flags = {}) {
        gl.glBegin(mode);
        for (size_t i = 0; i < p.size() / 2; ++i) {
            gl.glEdgeFlag(flags.empty() ? GL_TRUE : flags[i]);
            gl.glVertex2f(p[2 * i], p[2 * i + 1]);
        }
        gl.glEnd();
        gl.glEdgeFlag(GL_TRUE);
    };
    auto arrays = [&](const std::vector<float>& p) {
        gl.glVertexPointer(2, GL_FLOAT, 0, p.data());
        gl.glEnableClientState(GL_VERTEX_ARRAY);
    };
    const std::vector<float> square = at({{2, 2}, {14, 2}, {2, 14}, {14, 14}});
    const std::vector<float> fan = at({{20, 2}, {32, 2}, {32, 14}, {20, 14}});
    const std::vector<float> quads = at({{2, 2}, {22, 2}, {22, 12}, {2, 12}, {26, 2}, {46, 2}, {46, 12}, {26, 12}});
    const GLboolean quadFlags[] = {GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    const std::vector<float> shared = at({{2, 2}, {14, 2}, {2, 14}, {14, 14}, {20, 2}, {30, 2}, {20, 12}});
    const GLubyte sharedFirst[] = {0, 1, 2}, sharedSecond[] = {3, 2, 1};
    const void* sharedLists[] = {sharedFirst, sharedSecond};
    const GLsizei sharedCounts[] = {3, 3};
    const GLushort restarted[] = {6, 4, 5, 0xFFFF, 4, 5, 6};
    const GLubyte fanIndices[] = {0, 1, 2, 3};
    // Faces that differ: the first quad winds counter-clockwise (front,
    // lines), the second clockwise (back, filled red).
    const std::vector<float> faces = at({{2, 2}, {22, 2}, {22, 12}, {2, 12}, {26, 2}, {26, 12}, {46, 12}, {46, 2}});
    auto frontLinesBackFilled = [&] {
        gl.glPolygonMode(GL_BACK, GL_FILL);
        gl.glBegin(GL_QUADS);
        for (size_t i = 0; i < faces.size() / 2; ++i) {
            if (i == 4) gl.glColor4f(1, 0, 0, 1);
            gl.glVertex2f(faces[2 * i], faces[2 * i + 1]);
        }
        gl.glEnd();
        gl.glColor4f(1, 1, 1, 1);
    };
    const std::vector<float> frame = at({{2, 2}, {40, 2}, {40, 12}, {2, 12}});
    const std::vector<float> polygon = at({{2, 2}, {20, 2}, {26, 8}, {20, 14}, {2, 14}});
    const Case cases[] = {
        {"glBegin GL_TRIANGLES, a back face and a hidden edge",
         1,
         [&] {
             begin(GL_TRIANGLES, at({{2, 2}, {14, 2}, {2, 14}, {18, 2}, {18, 14}, {30, 2}, {34, 2}, {46, 2}, {34, 14}}),
                   {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE});
         },
         {{2, 14, 2, 2, 0},
          {2, 2, 14, 2, 12},
          {14, 2, 2, 14, 24},
          {30, 2, 18, 2, 0},
          {18, 2, 18, 14, 12},
          {18, 14, 30, 2, 24},
          {34, 14, 34, 2, 0},
          {46, 2, 34, 14, 12}},
         {}},
        {"glDrawArrays GL_TRIANGLE_STRIP",
         1,
         [&] {
             arrays(square);
             gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
         },
         {{2, 14, 2, 2, 0},
          {2, 2, 14, 2, 12},
          {14, 2, 2, 14, 24},
          {14, 14, 2, 14, 0},
          {2, 14, 14, 2, 12},
          {14, 2, 14, 14, 24}},
         {}},
        {"glDrawElementsBaseVertex GL_TRIANGLE_FAN, factor 2",
         2,
         [&] {
             std::vector<float> p = at({{0, 0}});
             p.insert(p.end(), fan.begin(), fan.end());
             arrays(p);
             gl.glDrawElementsBaseVertex(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_BYTE, fanIndices, 1);
         },
         {{32, 14, 20, 2, 0},
          {20, 2, 32, 2, 12},
          {32, 2, 32, 14, 24},
          {20, 14, 20, 2, 0},
          {20, 2, 32, 14, 12},
          {32, 14, 20, 14, 24}},
         {}},
        {"glDrawArrays GL_QUADS, an edge flag array hiding an edge",
         1,
         [&] {
             arrays(quads);
             gl.glEdgeFlagPointer(0, quadFlags);
             gl.glEnableClientState(GL_EDGE_FLAG_ARRAY);
             gl.glDrawArrays(GL_QUADS, 0, 8);
             gl.glDisableClientState(GL_EDGE_FLAG_ARRAY);
         },
         {{2, 12, 2, 2, 0},
          {2, 2, 22, 2, 10},
          {22, 12, 2, 12, 30},
          {26, 12, 26, 2, 0},
          {26, 2, 46, 2, 10},
          {46, 2, 46, 12, 30},
          {46, 12, 26, 12, 40}},
         {}},
        {"glBegin GL_QUAD_STRIP",
         1,
         [&] {
             begin(GL_QUAD_STRIP, at({{2, 2}, {2, 12}, {18, 2}, {18, 12}, {34, 2}, {34, 12}}));
         },
         {{18, 12, 18, 2, 0},
          {18, 2, 2, 2, 10},
          {2, 2, 2, 12, 26},
          {2, 12, 18, 12, 36},
          {34, 12, 34, 2, 0},
          {34, 2, 18, 2, 10},
          {18, 2, 18, 12, 26},
          {18, 12, 34, 12, 36}},
         {}},
        {"glDrawArrays GL_POLYGON",
         1,
         [&] {
             arrays(polygon);
             gl.glDrawArrays(GL_POLYGON, 0, 5);
         },
         {{2, 2, 20, 2, 0}, {20, 2, 26, 8, 18}, {26, 8, 20, 14, 24}, {20, 14, 2, 14, 30}, {2, 14, 2, 2, 48}},
         {}},
        {"glMultiDrawElements GL_TRIANGLES sharing vertices, and a restarted strip in an element buffer",
         1,
         [&] {
             arrays(shared);
             gl.glMultiDrawElements(GL_TRIANGLES, sharedCounts, GL_UNSIGNED_BYTE, sharedLists, 2);
             gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, eb);
             gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof restarted, restarted, GL_STATIC_DRAW);
             gl.glEnable(GL_PRIMITIVE_RESTART);
             gl.glPrimitiveRestartIndex(0xFFFF);
             gl.glDrawElements(GL_TRIANGLE_STRIP, 7, GL_UNSIGNED_SHORT, nullptr);
             gl.glDisable(GL_PRIMITIVE_RESTART);
             gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
         },
         {{2, 14, 2, 2, 0},
          {2, 2, 14, 2, 12},
          {14, 2, 2, 14, 24},
          {14, 2, 14, 14, 0},
          {14, 14, 2, 14, 12},
          {2, 14, 14, 2, 24},
          // The strip's triangles (6, 4, 5) and (4, 5, 6), each from 0.
          {30, 2, 20, 12, 0},
          {20, 12, 20, 2, 10},
          {20, 2, 30, 2, 20},
          {20, 12, 20, 2, 0},
          {20, 2, 30, 2, 10},
          {30, 2, 20, 12, 20}},
         {}},
        // A pattern whose bit 0 is clear, and one of no bits: the filled
        // face keeps every pixel.
        {"glBegin GL_QUADS, front faces as lines, back faces filled",
         1,
         frontLinesBackFilled,
         {{2, 12, 2, 2, 0}, {2, 2, 22, 2, 10}, {22, 2, 22, 12, 30}, {22, 12, 2, 12, 40}},
         {{26, 2, 46, 12, 'r'}},
         0x3C7A},
        {"glBegin GL_QUADS, front faces as lines, back faces filled, pattern 0",
         1,
         frontLinesBackFilled,
         {},
         {{26, 2, 46, 12, 'r'}},
         0},
        {"glPolygonOffset of lines over a filled quad at the same depth",
         1,
         [&] {
             gl.glEnable(GL_DEPTH_TEST);
             gl.glDepthFunc(GL_LESS);
             gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
             gl.glColor4f(1, 0, 0, 1);
             begin(GL_QUADS, frame);
             gl.glColor4f(1, 1, 1, 1);
             gl.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
             gl.glEnable(GL_POLYGON_OFFSET_LINE);
             gl.glPolygonOffset(0, -4);
             begin(GL_QUADS, frame);
             gl.glDisable(GL_POLYGON_OFFSET_LINE);
             gl.glPolygonOffset(0, 0);
             gl.glDisable(GL_DEPTH_TEST);
         },
         {{2, 12, 2, 2, 0}, {2, 2, 40, 2, 10}, {40, 2, 40, 12, 48}, {40, 12, 2, 12, 58}},
         {{2, 2, 40, 12, 'r'}}},
    };
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (const Case& c : cases) {
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        gl.glLineStipple(c.factor, c.pattern);
        c.draw();
        gl.glDisableClientState(GL_VERTEX_ARRAY);
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR)) << c.name;
        gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<std::string> expected(kHeight, std::string(kWidth, '.'));
        for (const Fill& f : c.fills)
            for (int y = f.y0; y < f.y1; ++y)
                for (int x = f.x0; x < f.x1; ++x) expected[size_t(y)][size_t(x)] = f.pixel;
        for (const Edge& e : c.edges) {
            const int n = std::max(std::abs(e.x1 - e.x0), std::abs(e.y1 - e.y0));
            const int sx = (e.x1 > e.x0) - (e.x1 < e.x0), sy = (e.y1 > e.y0) - (e.y1 < e.y0);
            for (int k = 0; k < n; ++k)
                if (c.pattern >> ((e.counter + k) / c.factor % 16) & 1)
                    expected[size_t(e.y0 + k * sy)][size_t(e.x0 + k * sx)] = '#';
        }
        for (int y = kHeight - 1; y >= 0; --y) {
            std::string row;
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t pixel = pixels[size_t(y * kWidth + x)];
                row += pixel == 0xFFFFFFFFu ? '#' : pixel == 0xFF0000FFu ? 'r' : pixel == 0 ? '.' : '?';
            }
            EXPECT_EQ(row, expected[size_t(y)]) << c.name << ", row " << y;
        }
    }
    EXPECT_EQ(unstippled(), 0);
    gl.glDeleteBuffers(1, &eb);
    gl.glDisable(GL_LINE_STIPPLE);
    gl.glDisable(GL_DEBUG_OUTPUT);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fb);
    gl.glDeleteRenderbuffers(2, rb);
}

// A GLSL 1.30 fragment shader with GL_ARB_fragment_coord_conventions may
// redeclare gl_FragCoord (a GLSL 1.10 one as a varying): pixel_center_integer
// puts the pixel centres on whole numbers (the fraction of x reads 0, not one
// half); so does origin_upper_left with it (the rows the next test checks).
TEST_F(GlRulesEgl, FragCoordRedeclaredBeforeGlsl140) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, 16, 16);
    struct Case {
        bool glsl110;
        const char* layout;
        bool compiles;
        uint8_t fraction;  // red and green of every pixel
    };
    auto fragment = [](const Case& c) {
        return std::string(c.glsl110 ? "" : "#version 130\n") +
               "#extension GL_ARB_fragment_coord_conventions : require\n" + c.layout +
               (c.glsl110 ? "varying vec4 gl_FragCoord;\nvoid main() { gl_FragColor ="
                          : "in vec4 gl_FragCoord;\nout vec4 c;\nvoid main() { c =") +
               " vec4(fract(gl_FragCoord.x), fract(gl_FragCoord.y), 0.0, 1.0); }\n";
    };
    const Case cases[] = {
        {false, "", true, 128},
        {false, "layout(pixel_center_integer) ", true, 0},
        {false, "layout(origin_upper_left) ", true, 128},
        {false, "layout(origin_upper_left, pixel_center_integer) ", true, 0},
        {true, "", true, 128},
        {true, "layout(pixel_center_integer) ", true, 0},
        {true, "layout(origin_upper_left, pixel_center_integer) ", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.glsl110 ? "1.10 " : "1.30 ") + c.layout);
        const std::string text = fragment(c);
        const char* vertex = c.glsl110 ? "void main() { gl_Position = gl_Vertex; }\n"
                                       : "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n";
        const GLuint program = gl.glCreateProgram();
        GLint compiled[2] = {};
        int k = 0;
        for (auto [type, source] :
             {std::pair{GLenum(GL_VERTEX_SHADER), vertex}, std::pair{GLenum(GL_FRAGMENT_SHADER), text.c_str()}}) {
            const GLuint shader = gl.glCreateShader(type);
            gl.glShaderSource(shader, 1, &source, nullptr);
            gl.glCompileShader(shader);
            gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled[k++]);
            gl.glAttachShader(program, shader);
            gl.glDeleteShader(shader);
        }
        EXPECT_TRUE(compiled[0]);
        EXPECT_EQ(compiled[1] != 0, c.compiles);
        if (c.compiles) {
            gl.glLinkProgram(program);
            GLint linked = 0;
            gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
            ASSERT_TRUE(linked);
            gl.glUseProgram(program);
            gl.glRectf(-1, -1, 1, 1);
            uint8_t pixels[16 * 16 * 4] = {};
            gl.glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            int wrong = 0;
            for (int p = 0; p < 16 * 16; ++p)
                wrong +=
                    std::abs(int(pixels[4 * p]) - c.fraction) > 1 || std::abs(int(pixels[4 * p + 1]) - c.fraction) > 1;
            EXPECT_EQ(wrong, 0) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]);
            gl.glUseProgram(0);
        }
        gl.glDeleteProgram(program);
    }
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

// The layout qualifiers of gl_FragCoord reach the interpolator (GLSL 1.50,
// and 1.30 with GL_ARB_fragment_coord_conventions): pixel_center_integer
// puts the centres on whole numbers, origin_upper_left counts rows from the
// top of the framebuffer. The programs are drawn one after another, so the
// state of each program is written again when the next one is bound (the
// last case is the first again).
TEST_F(GlRulesEgl, FragCoordLayoutQualifiersReachTheInterpolator) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, 16, 16);
    const char* vertex = "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n";
    const char* v150 = "#version 150 compatibility\n";
    const char* v130 = "#version 130\n#extension GL_ARB_fragment_coord_conventions : require\n";
    // split: main in a fragment shader of its own that calls the one which
    // redeclares and reads gl_FragCoord.
    struct Case {
        const char* version;
        const char* layout;
        bool integer, upperLeft, split;
    };
    const Case cases[] = {
        {v150, "", false, false, false},
        {v150, "layout(origin_upper_left) ", false, true, false},
        {v150, "layout(pixel_center_integer) ", true, false, false},
        {v150, "layout(origin_upper_left, pixel_center_integer) ", true, true, false},
        {v130, "layout(origin_upper_left) ", false, true, false},
        {v130, "layout(origin_upper_left, pixel_center_integer) ", true, true, false},
        {v150, "layout(pixel_center_integer) ", true, false, true},
        {v150, "layout(origin_upper_left, pixel_center_integer) ", true, true, true},
        {v150, "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + c.layout + (c.split ? "(two fragment shaders)" : ""));
        const std::string fragment = c.split ? std::string(c.version) + c.layout +
                                                   "in vec4 gl_FragCoord;\nvec2 coord() { return gl_FragCoord.xy; }\n"
                                             : std::string(c.version) + c.layout +
                                                   "in vec4 gl_FragCoord;\nout vec4 colour;\n"
                                                   "void main() { colour = vec4(gl_FragCoord.xy / 16.0, 0.0, 1.0); }\n";
        const std::string caller = std::string(c.version) +
                                   "out vec4 colour;\nvec2 coord();\n"
                                   "void main() { colour = vec4(coord() / 16.0, 0.0, 1.0); }\n";
        const GLuint program = gl.glCreateProgram();
        std::vector<std::pair<GLenum, const char*>> sources = {{GL_VERTEX_SHADER, vertex},
                                                               {GL_FRAGMENT_SHADER, fragment.c_str()}};
        if (c.split) sources.push_back({GL_FRAGMENT_SHADER, caller.c_str()});
        for (auto [type, source] : sources) {
            const GLuint shader = gl.glCreateShader(type);
            gl.glShaderSource(shader, 1, &source, nullptr);
            gl.glCompileShader(shader);
            GLint compiled = 0;
            gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
            EXPECT_TRUE(compiled);
            gl.glAttachShader(program, shader);
            gl.glDeleteShader(shader);
        }
        gl.glLinkProgram(program);
        GLint linked = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        ASSERT_TRUE(linked);
        gl.glUseProgram(program);
        gl.glRectf(-1, -1, 1, 1);
        uint8_t pixels[16 * 16 * 4] = {};
        gl.glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        int wrong = 0, first = -1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const double centre = c.integer ? 0.0 : 0.5;
                const double fx = x + centre, fy = (c.upperLeft ? 15 - y : y) + centre;
                const uint8_t* p = pixels + 4 * (16 * y + x);
                const bool bad = std::abs(int(p[0]) - int(std::lround(fx / 16 * 255))) > 1 ||
                                 std::abs(int(p[1]) - int(std::lround(fy / 16 * 255))) > 1;
                if (bad && first < 0) first = 16 * y + x;
                wrong += bad;
            }
        EXPECT_EQ(wrong, 0) << "first wrong pixel " << first << ": " << int(pixels[4 * std::max(first, 0)]) << ","
                            << int(pixels[4 * std::max(first, 0) + 1]);
        gl.glUseProgram(0);
        gl.glDeleteProgram(program);
    }
    EXPECT_EQ(drainErrors(gl), GLenum(GL_NO_ERROR));
}

}  // namespace
