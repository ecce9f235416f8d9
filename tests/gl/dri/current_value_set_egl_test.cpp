// The current-value set of a compatibility context through libgbm and EGL:
// the immediate-mode commands outside glBegin/glEnd. A vertex does nothing;
// a colour or normal the vertex pipeline reads waits as a pending value
// (the current value unchanged until something reads it); the other
// attributes draw a batch kept open after glEnd only when their value
// changes (or the batch carries them), and then set the current value; the
// texture-unit and generic-index checks.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/immediate_buffer.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/keep_every_attribute.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glGetError);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glGetBooleanv);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glVertex2f);
    GL_PROC1(glVertex3f);
    GL_PROC1(glColor3f);
    GL_PROC1(glColor3b);
    GL_PROC1(glNormal3s);
    GL_PROC1(glTexCoord1f);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glTexCoord4s);
    GL_PROC1(glEdgeFlag);
    GL_PROC1(glMultiTexCoord2f);
    GL_PROC(PFNGLFOGCOORDFPROC, glFogCoordf);
    GL_PROC(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f);
    GL_PROC(PFNGLVERTEXATTRIB2FPROC, glVertexAttrib2f);
    GL_PROC(PFNGLGETVERTEXATTRIBFVPROC, glGetVertexAttribfv);
};

using Floats = std::vector<float>;

class CurrentValueSetEgl : public dritest::EglSessionTest {
protected:
    std::unique_ptr<dritest::EglWindow> window;
    GLContext* context = nullptr;
    std::unique_ptr<Gl> gl;

    void SetUp() override {
        EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session);
        ASSERT_TRUE(window->open(dritest::kEglCompat));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        // Every colour, normal and coordinate is read, so each waits or
        // draws the batch as the compare scheme says.
        dritest::keepEveryAttribute(context);
        gl = std::make_unique<Gl>();
    }
    void TearDown() override {
        window.reset();
        EglSessionTest::TearDown();
    }
    Floats current(int slot) const {
        const CurrentAttribSlot& v = context->state.current.attribs[slot];
        return {v.x, v.y, v.z, v.w};
    }
    Floats query(GLenum pname, int n = 4) {
        float v[4] = {};
        gl->glGetFloatv(pname, v);
        return Floats(v, v + n);
    }
    // A batch of two points kept open after glEnd.
    void openBatch() {
        gl->glBegin(GL_POINTS);
        gl->glVertex2f(0, 0);
        gl->glVertex2f(1, 1);
        gl->glEnd();
        ASSERT_EQ(context->beginEnd, uint32_t(kBeginEndVcachePending));
    }
};

// Colour and normal wait: the current value is unchanged, the pending one
// holds the converted value, an open batch stays open; reading the state
// commits it. A vertex outside glBegin/glEnd changes nothing.
TEST_F(CurrentValueSetEgl, AColourOrNormalWaitsAsAPendingValue) {
    gl->glColor3f(0.5f, 0.5f, 0.5f);
    (void)query(GL_CURRENT_COLOR);
    openBatch();
    gl->glColor3b(-128, 127, 0);
    EXPECT_EQ(context->beginEnd, uint32_t(kBeginEndVcachePending));
    EXPECT_EQ(context->pendingStateFlags & kPendingColor, kPendingColor);
    EXPECT_EQ(current(kCurrentAttribColor), (Floats{0.5f, 0.5f, 0.5f, 1}));
    const CurrentAttribSlot& p = context->pendingCurrentAttribs[kCurrentAttribColor];
    EXPECT_EQ((Floats{p.x, p.y, p.z, p.w}), (Floats{-1, 1, 0, 1}));
    gl->glNormal3s(-32768, 0, 32767);
    EXPECT_EQ(context->pendingStateFlags & kPendingNormal, kPendingNormal);
    gl->glVertex3f(1, 2, 3);
    EXPECT_EQ(context->beginEnd, uint32_t(kBeginEndVcachePending));
    EXPECT_EQ(query(GL_CURRENT_COLOR), (Floats{-1, 1, 0, 1}));
    EXPECT_EQ(query(GL_CURRENT_NORMAL, 3), (Floats{-1, 0, 1}));
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// The compare scheme with a batch open: an equal value of an attribute the
// batch does not carry leaves it open, a different one draws it first; all
// components count (glTexCoord1f compares q and t too); -0.0 equals +0.0.
TEST_F(CurrentValueSetEgl, AnEqualValueLeavesTheBatchOpen) {
    gl->glTexCoord2f(0.5f, 0.5f);
    gl->glFogCoordf(0.0f);
    openBatch();
    gl->glTexCoord2f(0.5f, 0.5f);
    EXPECT_EQ(context->beginEnd, uint32_t(kBeginEndVcachePending));
    gl->glFogCoordf(-0.0f);
    EXPECT_EQ(context->beginEnd, uint32_t(kBeginEndVcachePending));
    gl->glTexCoord1f(0.5f);  // (0.5, 0, 0, 1) against (0.5, 0.5, 0, 1)
    EXPECT_EQ(context->beginEnd, uint32_t(kBeginEndOutside));
    EXPECT_EQ(current(kCurrentAttribTexCoord0), (Floats{0.5f, 0, 0, 1}));
    gl->glTexCoord4s(-32768, 0, 0, 1);  // by value, never normalised
    EXPECT_EQ(current(kCurrentAttribTexCoord0)[0], -32768.0f);
}

// Texture unit and generic index checks; attribute 0 of a compatibility
// context is the position, which does nothing outside glBegin/glEnd; the
// edge flag is stored as the byte given.
TEST_F(CurrentValueSetEgl, TheChecksOfTheUnitAndIndex) {
    gl->glMultiTexCoord2f(GL_TEXTURE0 + 8, 1, 1);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_ENUM));
    gl->glMultiTexCoord2f(GL_TEXTURE7, 0.25f, 0.75f);
    EXPECT_EQ(current(kCurrentAttribTexCoord0 + 7), (Floats{0.25f, 0.75f, 0, 1}));
    GLint max = 0;
    gl->glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &max);
    gl->glVertexAttrib2f(GLuint(max), 1, 2);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
    gl->glVertexAttrib2f(GLuint(max - 1), 1, 2);
    float v[4] = {};
    gl->glGetVertexAttribfv(GLuint(max - 1), GL_CURRENT_VERTEX_ATTRIB, v);
    EXPECT_EQ(Floats(v, v + 4), (Floats{1, 2, 0, 1}));
    gl->glVertexAttrib4f(0, 9, 9, 9, 9);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glEdgeFlag(2);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&context->state.current.attribs[kCurrentAttribEdgeFlag])[0], 2);
}

}  // namespace
