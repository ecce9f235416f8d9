// The attribute stacks as a compatibility-profile application uses them,
// through libgbm and EGL on the simulated machine: every GL_*_BIT group
// pushed, changed and popped back, the groups not pushed left alone, the
// client stack, the depths and their errors. State without a compatibility
// entry yet is written into the context's state block directly.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/context/drawable.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "tests/gl/dri/egl_surface_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

// Commands of GL 1.0 and 1.1 have no pointer type of their own in the
// headers: decltype of the declaration names it without linking to it.

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(decltype(&::glPushAttrib), glPushAttrib);
    GL_PROC(decltype(&::glPopAttrib), glPopAttrib);
    GL_PROC(decltype(&::glPushClientAttrib), glPushClientAttrib);
    GL_PROC(decltype(&::glPopClientAttrib), glPopClientAttrib);
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC(PFNGLGETFLOATVPROC, glGetFloatv);
    GL_PROC(PFNGLGETDOUBLEVPROC, glGetDoublev);
    GL_PROC(PFNGLISENABLEDPROC, glIsEnabled);
    GL_PROC(PFNGLENABLEPROC, glEnable);
    GL_PROC(PFNGLDISABLEPROC, glDisable);
    GL_PROC(decltype(&::glEnableClientState), glEnableClientState);
    GL_PROC(decltype(&::glDisableClientState), glDisableClientState);
    GL_PROC(PFNGLPOINTSIZEPROC, glPointSize);
    GL_PROC(PFNGLLINEWIDTHPROC, glLineWidth);
    GL_PROC(decltype(&::glLineStipple), glLineStipple);
    GL_PROC(PFNGLCULLFACEPROC, glCullFace);
    GL_PROC(PFNGLPOLYGONMODEPROC, glPolygonMode);
    GL_PROC(decltype(&::glShadeModel), glShadeModel);
    GL_PROC(PFNGLCLEARCOLORPROC, glClearColor);
    GL_PROC(PFNGLCLEARDEPTHPROC, glClearDepth);
    GL_PROC(PFNGLCLEARSTENCILPROC, glClearStencil);
    GL_PROC(PFNGLVIEWPORTPROC, glViewport);
    GL_PROC(PFNGLSCISSORPROC, glScissor);
    GL_PROC(decltype(&::glGetClipPlane), glGetClipPlane);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(decltype(&::glDrawBuffer), glDrawBuffer);
};

using Values = std::vector<double>;

class AttribStacks : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        gl = std::make_unique<Gl>();
    }
    Values doubles(GLenum pname, int count) {
        double v[16] = {};
        gl->glGetDoublev(pname, v);
        return Values(v, v + count);
    }
    double enabled(GLenum cap) { return gl->glIsEnabled(cap) ? 1.0 : 0.0; }
    GLint integer(GLenum pname) {
        GLint v = -1;
        gl->glGetIntegerv(pname, &v);
        return v;
    }
    GLStateBlock& state() { return context->state; }
    GLContext* context = nullptr;
    std::unique_ptr<Gl> gl;
};

struct Group {
    const char* what;
    GLbitfield bit;
    // Sets the group's state to one of two distinct settings (0 or 1).
    std::function<void(Gl&, GLStateBlock&, int)> set;
    std::function<Values()> read;
};

// Each group pushed alone, changed and popped reads as it was; pushing
// every bit at once does the same for all of them together, and the depth
// goes back.
TEST_F(AttribStacks, EveryGroupComesBack) {
    auto cat = [](Values a, const Values& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Group> groups = {
        {"current", GL_CURRENT_BIT,
         [](Gl&, GLStateBlock& s, int v) {
             s.current.attribs[kCurrentAttribColor] = {0.25f * float(v), 0.5f, 0.75f, 1.0f};
             s.current.genericAttribs[3] = {float(v), 2, 3, 4};
             s.current.colorIndex = float(v + 1);
         },
         [&] {
             return cat(doubles(GL_CURRENT_COLOR, 4),
                        {double(state().current.genericAttribs[3].x), state().current.colorIndex});
         }},
        {"point", GL_POINT_BIT, [](Gl& g, GLStateBlock&, int v) { g.glPointSize(2.0f + float(v)); },
         [&] { return doubles(GL_POINT_SIZE, 1); }},
        {"line", GL_LINE_BIT,
         [](Gl& g, GLStateBlock&, int v) {
             g.glLineWidth(1.0f + float(v));
             g.glLineStipple(1 + v, 0xF0F0);
             v ? g.glEnable(GL_LINE_STIPPLE) : g.glDisable(GL_LINE_STIPPLE);
         },
         [&] {
             return cat(doubles(GL_LINE_WIDTH, 1), {double(integer(GL_LINE_STIPPLE_REPEAT)), enabled(GL_LINE_STIPPLE)});
         }},
        {"polygon", GL_POLYGON_BIT,
         [](Gl& g, GLStateBlock&, int v) {
             g.glCullFace(v ? GL_FRONT : GL_BACK);
             g.glPolygonMode(GL_FRONT_AND_BACK, v ? GL_LINE : GL_FILL);
             v ? g.glEnable(GL_CULL_FACE) : g.glDisable(GL_CULL_FACE);
         },
         [&] {
             return cat(doubles(GL_POLYGON_MODE, 2), {double(integer(GL_CULL_FACE_MODE)), enabled(GL_CULL_FACE)});
         }},
        {"polygon stipple", GL_POLYGON_STIPPLE_BIT,
         [](Gl&, GLStateBlock& s, int v) { s.polygonStipple.pattern[5] = uint8_t(0x11 * (v + 1)); },
         [&] { return Values{double(state().polygonStipple.pattern[5])}; }},
        {"pixel mode", GL_PIXEL_MODE_BIT,
         [](Gl&, GLStateBlock& s, int v) {
             s.pixelMode.redScale = 1.0f + float(v);
             s.defaultBuffers.readBuffer = v ? GL_FRONT : GL_BACK;
         },
         [&] {
             return Values{state().pixelMode.redScale, double(state().defaultBuffers.readBuffer)};
         }},
        {"lighting", GL_LIGHTING_BIT,
         [](Gl& g, GLStateBlock& s, int v) {
             g.glShadeModel(v ? GL_FLAT : GL_SMOOTH);
             s.lighting.lights[2].spotExponent = float(v + 3);
             v ? g.glEnable(GL_LIGHTING) : g.glDisable(GL_LIGHTING);
         },
         [&] {
             return Values{double(integer(GL_SHADE_MODEL)), state().lighting.lights[2].spotExponent,
                           enabled(GL_LIGHTING)};
         }},
        {"fog", GL_FOG_BIT,
         [](Gl& g, GLStateBlock& s, int v) {
             s.fog.density = 0.5f + float(v);
             v ? g.glEnable(GL_FOG) : g.glDisable(GL_FOG);
         },
         [&] {
             return Values{state().fog.density, enabled(GL_FOG)};
         }},
        {"depth buffer", GL_DEPTH_BUFFER_BIT,
         [](Gl& g, GLStateBlock&, int v) {
             g.glClearDepth(0.25 + 0.5 * v);
             v ? g.glEnable(GL_DEPTH_TEST) : g.glDisable(GL_DEPTH_TEST);
         },
         [&] { return cat(doubles(GL_DEPTH_CLEAR_VALUE, 1), {enabled(GL_DEPTH_TEST)}); }},
        {"accum buffer", GL_ACCUM_BUFFER_BIT,
         [](Gl&, GLStateBlock& s, int v) { s.accum.clearValue[1] = float(v) - 0.5f; },
         [&] { return Values{state().accum.clearValue[1]}; }},
        {"stencil buffer", GL_STENCIL_BUFFER_BIT,
         [](Gl& g, GLStateBlock&, int v) {
             g.glClearStencil(3 + v);
             v ? g.glEnable(GL_STENCIL_TEST) : g.glDisable(GL_STENCIL_TEST);
         },
         [&] {
             return Values{double(integer(GL_STENCIL_CLEAR_VALUE)), enabled(GL_STENCIL_TEST)};
         }},
        {"viewport", GL_VIEWPORT_BIT, [](Gl& g, GLStateBlock&, int v) { g.glViewport(v, 2, 10 + v, 20); },
         [&] { return doubles(GL_VIEWPORT, 4); }},
        {"transform", GL_TRANSFORM_BIT,
         [](Gl& g, GLStateBlock& s, int v) {
             s.transform.matrixMode = v ? GL_TEXTURE : GL_PROJECTION;
             s.transform.clipPlanes[0][1] = float(v + 1);
             v ? g.glEnable(GL_NORMALIZE) : g.glDisable(GL_NORMALIZE);
             v ? g.glEnable(GL_CLIP_PLANE0) : g.glDisable(GL_CLIP_PLANE0);
         },
         [&] {
             double plane[4] = {};
             gl->glGetClipPlane(GL_CLIP_PLANE0, plane);
             return Values{plane[1], enabled(GL_NORMALIZE), enabled(GL_CLIP_PLANE0), double(integer(GL_MATRIX_MODE))};
         }},
        {"enable", GL_ENABLE_BIT,
         [](Gl& g, GLStateBlock&, int v) {
             v ? g.glEnable(GL_BLEND) : g.glDisable(GL_BLEND);
             v ? g.glDisable(GL_DITHER) : g.glEnable(GL_DITHER);
         },
         [&] {
             return Values{enabled(GL_BLEND), enabled(GL_DITHER)};
         }},
        {"color buffer", GL_COLOR_BUFFER_BIT,
         [](Gl& g, GLStateBlock& s, int v) {
             g.glClearColor(0.25f * float(v), 0.5f, 0.0f, 1.0f);
             s.colorBuffer.blendSrcRGB[0] = v ? GL_SRC_ALPHA : GL_ONE;
             s.colorBuffer.logicOpMode = v ? GL_XOR : GL_COPY;
             // Its enables come back with it as well as with GL_ENABLE_BIT.
             for (GLenum cap : {GLenum(GL_ALPHA_TEST), GLenum(GL_COLOR_LOGIC_OP), GLenum(GL_FRAMEBUFFER_SRGB)})
                 v ? g.glEnable(cap) : g.glDisable(cap);
         },
         [&] {
             return cat(doubles(GL_COLOR_CLEAR_VALUE, 4),
                        {double(state().colorBuffer.blendSrcRGB[0]), double(state().colorBuffer.logicOpMode),
                         enabled(GL_ALPHA_TEST), enabled(GL_COLOR_LOGIC_OP), enabled(GL_FRAMEBUFFER_SRGB)});
         }},
        {"hint", GL_HINT_BIT, [](Gl&, GLStateBlock& s, int v) { s.hints.hints[2] = v ? GL_NICEST : GL_FASTEST; },
         [&] { return Values{double(state().hints.hints[2])}; }},
        {"eval", GL_EVAL_BIT,
         [](Gl&, GLStateBlock& s, int v) {
             s.eval.map1Order[1] = uint32_t(v + 2);
             s.enables.autoNormal = uint8_t(v);
         },
         [&] {
             return Values{double(state().eval.map1Order[1]), double(state().enables.autoNormal)};
         }},
        {"list", GL_LIST_BIT, [](Gl&, GLStateBlock& s, int v) { s.list.base = uint32_t(7 + v); },
         [&] { return Values{double(state().list.base)}; }},
        {"texture", GL_TEXTURE_BIT,
         [](Gl& g, GLStateBlock& s, int v) {
             s.texture.units[1].env.mode = v ? GL_DECAL : GL_MODULATE;
             s.texture.units[0].gen[0].eyePlane[2] = float(v);
             // The generic texture-buffer binding travels with the group.
             GLuint buffer = 0;
             g.glGenBuffers(1, &buffer);
             g.glBindBuffer(GL_TEXTURE_BUFFER, buffer);
         },
         [&] {
             return Values{double(state().texture.units[1].env.mode), state().texture.units[0].gen[0].eyePlane[2],
                           double(integer(GL_TEXTURE_BUFFER))};
         }},
        {"scissor", GL_SCISSOR_BIT,
         [](Gl& g, GLStateBlock&, int v) {
             g.glScissor(v, 0, 5 + v, 5);
             v ? g.glEnable(GL_SCISSOR_TEST) : g.glDisable(GL_SCISSOR_TEST);
         },
         [&] { return cat(doubles(GL_SCISSOR_BOX, 4), {enabled(GL_SCISSOR_TEST)}); }},
        {"multisample", GL_MULTISAMPLE_BIT,
         [](Gl& g, GLStateBlock& s, int v) {
             s.multisample.coverageValue = 0.5f + 0.25f * float(v);
             v ? g.glDisable(GL_MULTISAMPLE) : g.glEnable(GL_MULTISAMPLE);
         },
         [&] {
             return Values{state().multisample.coverageValue, enabled(GL_MULTISAMPLE)};
         }},
    };
    const GLint depth = integer(GL_ATTRIB_STACK_DEPTH);
    for (const Group& g : groups) {
        g.set(*gl, state(), 0);
        const Values before = g.read();
        gl->glPushAttrib(g.bit);
        EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depth + 1) << g.what;
        g.set(*gl, state(), 1);
        EXPECT_NE(g.read(), before) << g.what << ": the change shows";
        gl->glPopAttrib();
        EXPECT_EQ(g.read(), before) << g.what;
        EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depth) << g.what;
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << g.what;
    }

    std::vector<Values> before;
    for (const Group& g : groups) {
        g.set(*gl, state(), 0);
        before.push_back(g.read());
    }
    gl->glPushAttrib(GL_ALL_ATTRIB_BITS);
    for (const Group& g : groups) g.set(*gl, state(), 1);
    gl->glPopAttrib();
    for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].read(), before[i]) << "all bits: " << groups[i].what;
    EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depth);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A pop restores only what its push saved, and the mask words follow the
// groups they belong to.
TEST_F(AttribStacks, OnlyThePushedGroupsComeBack) {
    gl->glLineWidth(2.0f);
    gl->glPointSize(3.0f);
    gl->glPushAttrib(GL_POINT_BIT);
    gl->glLineWidth(5.0f);
    gl->glPointSize(4.0f);
    gl->glPopAttrib();
    EXPECT_EQ(doubles(GL_LINE_WIDTH, 1), Values{5.0});
    EXPECT_EQ(doubles(GL_POINT_SIZE, 1), Values{3.0});

    // The depth test, pushed enabled and disabled afterwards, is enabled
    // again in both mask words.
    gl->glEnable(GL_DEPTH_TEST);
    gl->glPushAttrib(GL_DEPTH_BUFFER_BIT);
    gl->glDisable(GL_DEPTH_TEST);
    EXPECT_FALSE(gl->glIsEnabled(GL_DEPTH_TEST));
    gl->glPopAttrib();
    EXPECT_TRUE(gl->glIsEnabled(GL_DEPTH_TEST));
    EXPECT_NE(state().writeMasks.pendingMaskWord & kPendingDepthTest, 0u);
    EXPECT_NE(state().writeMasks.committedMaskWord & kPendingDepthTest, 0u);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A framebuffer object bound at a GL_COLOR_BUFFER_BIT push gets its first
// draw buffer back at the pop; one bound only after the push keeps its own.
TEST_F(AttribStacks, AFramebufferObjectGetsItsDrawBufferBack) {
    auto drawBuffer = [&] { return integer(GL_DRAW_BUFFER); };
    // The compatibility set's framebuffer entries are not there yet.
    GLuint framebuffer = 0;
    glGenFramebuffers_core_body(context, 1, &framebuffer);
    glBindFramebuffer_core_body(context, GL_FRAMEBUFFER, framebuffer);
    ASSERT_EQ(drawBuffer(), GL_COLOR_ATTACHMENT0);
    gl->glPushAttrib(GL_COLOR_BUFFER_BIT);
    gl->glDrawBuffer(GL_COLOR_ATTACHMENT1);
    EXPECT_EQ(drawBuffer(), GL_COLOR_ATTACHMENT1);
    gl->glPopAttrib();
    EXPECT_EQ(drawBuffer(), GL_COLOR_ATTACHMENT0);

    glBindFramebuffer_core_body(context, GL_FRAMEBUFFER, 0);
    gl->glPushAttrib(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer_core_body(context, GL_FRAMEBUFFER, framebuffer);
    gl->glDrawBuffer(GL_COLOR_ATTACHMENT2);
    gl->glPopAttrib();
    EXPECT_EQ(drawBuffer(), GL_COLOR_ATTACHMENT2) << "the window was bound at the push";
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// Full and empty stacks with the checks on and off, and the commands
// between glBegin and glEnd.
TEST_F(AttribStacks, DepthsAndTheirErrors) {
    const GLint room = integer(GL_MAX_ATTRIB_STACK_DEPTH);
    const GLint clientRoom = integer(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH);
    EXPECT_EQ(room, 16);
    EXPECT_EQ(clientRoom, 16);
    struct Row {
        const char* what;
        std::function<void(Gl&)> push, pop;
        GLenum depthPname;
        GLint room;
    };
    const Row rows[] = {
        {"server", [](Gl& g) { g.glPushAttrib(GL_LINE_BIT); }, [](Gl& g) { g.glPopAttrib(); }, GL_ATTRIB_STACK_DEPTH,
         room},
        {"client", [](Gl& g) { g.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT); }, [](Gl& g) { g.glPopClientAttrib(); },
         GL_CLIENT_ATTRIB_STACK_DEPTH, clientRoom},
    };
    for (const Row& r : rows) {
        for (GLint i = 0; i < r.room; ++i) r.push(*gl);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << r.what;
        EXPECT_EQ(integer(r.depthPname), r.room) << r.what;
        r.push(*gl);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_STACK_OVERFLOW)) << r.what;
        context->validateArguments = 0;
        r.push(*gl);
        context->validateArguments = 1;
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << r.what << ", checks off";
        EXPECT_EQ(integer(r.depthPname), r.room) << r.what;
        for (GLint i = 0; i < r.room; ++i) r.pop(*gl);
        EXPECT_EQ(integer(r.depthPname), 0) << r.what;
        r.pop(*gl);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_STACK_UNDERFLOW)) << r.what;
        context->validateArguments = 0;
        r.pop(*gl);
        context->validateArguments = 1;
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << r.what << ", checks off";

        context->beginEnd = kBeginEndInside;
        r.push(*gl);
        context->beginEnd = kBeginEndOutside;
        EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION)) << r.what << " inside glBegin/glEnd";
        EXPECT_EQ(integer(r.depthPname), 0) << r.what;
    }
}

// The client stack: the pixel-store records and the array enables.
TEST_F(AttribStacks, ClientGroupsComeBack) {
    context->pixelStore.unpack.alignment = 1;
    context->pixelStore.pack.rowLength = 7;
    gl->glEnableClientState(GL_VERTEX_ARRAY);
    gl->glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    context->pixelStore.unpack.alignment = 8;
    context->pixelStore.pack.rowLength = 0;
    gl->glDisableClientState(GL_VERTEX_ARRAY);
    gl->glEnableClientState(GL_NORMAL_ARRAY);
    gl->glPopClientAttrib();
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 7);
    EXPECT_TRUE(gl->glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(gl->glIsEnabled(GL_NORMAL_ARRAY));

    // Only the pixel store pushed: the arrays keep their change.
    gl->glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    gl->glDisableClientState(GL_VERTEX_ARRAY);
    gl->glPopClientAttrib();
    EXPECT_FALSE(gl->glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A pop of the scissor or enable group recomputes the window's clip
// rectangle: the box within the window when the test is on, the whole
// window when it is off, in the window's own rows.
class AttribStacksOnAWindow : public dritest::EglMachine {};

TEST_F(AttribStacksOnAWindow, PopRecomputesTheWindowClipRectangle) {
    {
        dritest::EglSurfaceSession session(fd, dritest::SurfaceKind::Window, dritest::kEglCompat);
        ASSERT_TRUE(session.ok());
        GLContext* context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(context->drawDrawable, nullptr);
        Gl gl;
        const int32_t w = context->drawDrawable->width, h = context->drawDrawable->height;
        const int32_t* rect = context->modules.matrixStacks->windowClipRect;
        auto is = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            return rect[0] == x0 && rect[1] == y0 && rect[2] == x1 && rect[3] == y1;
        };
        const uint32_t flags = context->drawDrawable->flags;
        context->drawDrawable->flags &= ~uint32_t(kDrawableYFlipped);
        gl.glScissor(8, 4, 16, 8);
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glPushAttrib(GL_SCISSOR_BIT);
        gl.glScissor(0, 0, 1, 1);
        gl.glPopAttrib();
        EXPECT_TRUE(is(8, 4, 24, 12));
        EXPECT_EQ(context->modules.matrixStacks->windowClipStamp, context->drawDrawable->generation);
        // A y-flipped drawable: the rows counted from the other edge.
        context->drawDrawable->flags |= kDrawableYFlipped;
        gl.glPushAttrib(GL_ENABLE_BIT);
        gl.glPopAttrib();
        EXPECT_TRUE(is(8, h - 12, 24, h - 4));
        context->drawDrawable->flags &= ~uint32_t(kDrawableYFlipped);
        // A box outside the window clips everything; no test, nothing.
        gl.glScissor(w, 0, 4, 4);
        gl.glPushAttrib(GL_SCISSOR_BIT);
        gl.glPopAttrib();
        EXPECT_TRUE(is(0, 0, 0, 0));
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glPushAttrib(GL_ENABLE_BIT);
        gl.glPopAttrib();
        EXPECT_TRUE(is(0, 0, w, h));
        // Other groups leave it alone.
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glPushAttrib(GL_LINE_BIT);
        gl.glPopAttrib();
        EXPECT_TRUE(is(0, 0, w, h));
        context->drawDrawable->flags = flags;
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace
