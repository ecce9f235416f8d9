// The GL ES forms of desktop functionality, called as a GL ES 3.2
// application calls them through libgbm and EGL: the viewport array's
// indexed boxes and single-precision depth ranges, texture views, draws with
// a base instance, and depth reads of framebuffer objects that have colour
// buffers too. Each command is reached under its GL ES name.
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <cstring>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGETFLOATVPROC, glGetFloatv);
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v);
    GL_PROC(PFNGLGETFLOATI_VOESPROC, glGetFloati_vOES);
    GL_PROC(PFNGLVIEWPORTINDEXEDFOESPROC, glViewportIndexedfOES);
    GL_PROC(PFNGLVIEWPORTARRAYVOESPROC, glViewportArrayvOES);
    GL_PROC(PFNGLSCISSORINDEXEDOESPROC, glScissorIndexedOES);
    GL_PROC(PFNGLDEPTHRANGEINDEXEDFOESPROC, glDepthRangeIndexedfOES);
    GL_PROC(PFNGLDEPTHRANGEARRAYFVOESPROC, glDepthRangeArrayfvOES);
    GL_PROC(PFNGLENABLEIOESPROC, glEnableiOES);
    GL_PROC(PFNGLISENABLEDIOESPROC, glIsEnablediOES);
    GL_PROC(PFNGLGENTEXTURESPROC, glGenTextures);
    GL_PROC(PFNGLBINDTEXTUREPROC, glBindTexture);
    GL_PROC(PFNGLTEXSTORAGE3DPROC, glTexStorage3D);
    GL_PROC(PFNGLTEXSTORAGE2DPROC, glTexStorage2D);
    GL_PROC(PFNGLTEXTUREVIEWOESPROC, glTextureViewOES);
    GL_PROC(PFNGLTEXTUREVIEWEXTPROC, glTextureViewEXT);
    GL_PROC(PFNGLGETTEXPARAMETERIVPROC, glGetTexParameteriv);
    GL_PROC(PFNGLDRAWARRAYSINSTANCEDBASEINSTANCEEXTPROC, glDrawArraysInstancedBaseInstanceEXT);
    GL_PROC(PFNGLDRAWELEMENTSINSTANCEDBASEINSTANCEEXTPROC, glDrawElementsInstancedBaseInstanceEXT);
    GL_PROC(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXBASEINSTANCEEXTPROC, glDrawElementsInstancedBaseVertexBaseInstanceEXT);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLVIEWPORTPROC, glViewport);
    GL_PROC(PFNGLCLEARDEPTHFPROC, glClearDepthf);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);
    GL_PROC(PFNGLFINISHPROC, glFinish);
};

class EsExtensionEntries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
        ASSERT_NE(EglSession::current(), nullptr);
    }
};

// The origin of a viewport stays within GL_VIEWPORT_BOUNDS_RANGE; every
// indexed box and range reads back through the float query, and a range of
// indices past GL_MAX_VIEWPORTS changes nothing.
TEST_F(EsExtensionEntries, ViewportArraysClampAndReadBack) {
    const Gl g;
    GLint viewports = 0;
    g.glGetIntegerv(GL_MAX_VIEWPORTS_OES, &viewports);
    ASSERT_GE(viewports, 16);
    float bounds[2] = {};
    g.glGetFloatv(GL_VIEWPORT_BOUNDS_RANGE_OES, bounds);
    ASSERT_LT(bounds[0], 0.0f);

    g.glViewportIndexedfOES(1, bounds[0] * 4, bounds[1] * 4, 20.0f, 30.0f);
    float box[4] = {};
    g.glGetFloati_vOES(GL_VIEWPORT, 1, box);
    EXPECT_EQ(box[0], bounds[0]);
    EXPECT_EQ(box[1], bounds[1]);
    EXPECT_EQ(box[2], 20.0f);
    EXPECT_EQ(box[3], 30.0f);
    const float two[8] = {-5.5f, 2.0f, 8.0f, 9.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    g.glViewportArrayvOES(2, 2, two);
    g.glGetFloati_vOES(GL_VIEWPORT, 2, box);
    EXPECT_EQ(box[0], -5.5f);

    g.glScissorIndexedOES(3, 4, 5, 60, 70);
    g.glGetFloati_vOES(GL_SCISSOR_BOX, 3, box);
    EXPECT_EQ(box[0], 4.0f);
    EXPECT_EQ(box[1], 5.0f);
    EXPECT_EQ(box[2], 60.0f);
    EXPECT_EQ(box[3], 70.0f);
    GLint ints[4] = {};
    g.glGetIntegeri_v(GL_SCISSOR_BOX, 3, ints);
    EXPECT_EQ(ints[2], 60);

    g.glDepthRangeIndexedfOES(4, 0.25f, 0.75f);
    const float ranges[4] = {0.5f, 1.0f, 0.0f, 0.125f};
    g.glDepthRangeArrayfvOES(5, 2, ranges);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    float range[2] = {};
    g.glGetFloati_vOES(GL_DEPTH_RANGE, 4, range);
    EXPECT_EQ(range[0], 0.25f);
    EXPECT_EQ(range[1], 0.75f);
    g.glGetFloati_vOES(GL_DEPTH_RANGE, 6, range);
    EXPECT_EQ(range[1], 0.125f);

    g.glDepthRangeArrayfvOES(GLuint(viewports) - 1, 2, ranges);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glDepthRangeIndexedfOES(GLuint(viewports), 0.0f, 1.0f);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glGetFloati_vOES(GL_DEPTH_RANGE, GLuint(viewports) - 1, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 1.0f);

    g.glEnableiOES(GL_SCISSOR_TEST, 7);
    EXPECT_EQ(g.glIsEnablediOES(GL_SCISSOR_TEST, 7), GL_TRUE);
    EXPECT_EQ(g.glIsEnablediOES(GL_SCISSOR_TEST, 6), GL_FALSE);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// A view of an immutable texture under either name takes its levels and
// layers; a view of a mutable one is refused.
TEST_F(EsExtensionEntries, TextureViewsOfImmutableStorage) {
    const Gl g;
    GLuint names[4] = {};
    g.glGenTextures(4, names);
    g.glBindTexture(GL_TEXTURE_2D_ARRAY, names[0]);
    g.glTexStorage3D(GL_TEXTURE_2D_ARRAY, 3, GL_RGBA8, 16, 16, 6);
    g.glTextureViewOES(names[1], GL_TEXTURE_2D, names[0], GL_RGBA8UI, 1, 2, 4, 1);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glBindTexture(GL_TEXTURE_2D, names[1]);
    GLint value = 0;
    g.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_VIEW_MIN_LEVEL_OES, &value);
    EXPECT_EQ(value, 1);
    g.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_VIEW_NUM_LEVELS_OES, &value);
    EXPECT_EQ(value, 2);
    g.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_VIEW_MIN_LAYER_OES, &value);
    EXPECT_EQ(value, 4);
    // A view keeps the immutable level count of the texture it views.
    g.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &value);
    EXPECT_EQ(value, 3);
    g.glTextureViewEXT(names[2], GL_TEXTURE_2D_ARRAY, names[0], GL_RGBA8, 0, 3, 0, 6);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glBindTexture(GL_TEXTURE_2D, names[3]);
    g.glTextureViewOES(names[3] + 1, GL_TEXTURE_2D, names[3], GL_RGBA8, 0, 1, 0, 1);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
}

// The base-instance draws are reached under their GL ES names and check
// their counts as the other GL ES draws do (what they draw: the piglit lines
// of ext_base_instance).
TEST_F(EsExtensionEntries, BaseInstanceDrawsAreGlesDraws) {
    const Gl g;
    ASSERT_NE(g.glDrawArraysInstancedBaseInstanceEXT, nullptr);
    ASSERT_NE(g.glDrawElementsInstancedBaseInstanceEXT, nullptr);
    ASSERT_NE(g.glDrawElementsInstancedBaseVertexBaseInstanceEXT, nullptr);
    const GLushort indices[3] = {0, 1, 2};
    g.glDrawArraysInstancedBaseInstanceEXT(GL_TRIANGLES, 0, 3, -1, 2);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glDrawElementsInstancedBaseInstanceEXT(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices, -1, 2);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glDrawElementsInstancedBaseVertexBaseInstanceEXT(GL_TRIANGLES, -1, GL_UNSIGNED_SHORT, indices, 1, 0, 2);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glDrawElementsInstancedBaseVertexBaseInstanceEXT(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices, 1, 0, 2);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Depth is read from a framebuffer object whatever colour buffers it has
// (GL_NV_read_depth), as floats or in the depth bits of
// GL_UNSIGNED_INT_24_8; a type GL ES does not read it in is refused.
TEST_F(EsExtensionEntries, DepthReadsBesideColourBuffers) {
    const Gl g;
    GLuint fbo = 0, rb[2] = {};
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(2, rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 8, 8);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glViewport(0, 0, 8, 8);
    g.glClearDepthf(0.25f);
    g.glClear(GL_DEPTH_BUFFER_BIT);
    g.glFinish();
    float depth[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    g.glReadPixels(2, 2, 2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    for (float d : depth) EXPECT_NEAR(d, 0.25f, 1e-3f);
    // GL_UNSIGNED_INT_24_8 holds the depth in its top 24 bits.
    GLuint packed[4] = {};
    g.glReadPixels(2, 2, 2, 2, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT_24_8, packed);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    for (GLuint p : packed) EXPECT_NEAR(double(p >> 8) / double(0xFFFFFF), 0.25, 1e-3) << std::hex << p;
    GLubyte bytes[4] = {};
    g.glReadPixels(2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, bytes);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
}

}  // namespace

namespace {

struct ClearGl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENTEXTURESPROC, glGenTextures);
    GL_PROC(PFNGLBINDTEXTUREPROC, glBindTexture);
    GL_PROC(PFNGLTEXSTORAGE2DPROC, glTexStorage2D);
    GL_PROC(PFNGLTEXTUREVIEWOESPROC, glTextureViewOES);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCLEARBUFFERIVPROC, glClearBufferiv);
    GL_PROC(PFNGLCLEARBUFFERUIVPROC, glClearBufferuiv);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);
    GL_PROC(PFNGLFINISHPROC, glFinish);
    GL_PROC(PFNGLVIEWPORTPROC, glViewport);
};

// An integer clear value outside the range of a narrow integer target
// stores the nearest value the target holds, through a texture or a view of
// another integer format alike; in range, the value itself.
TEST_F(EsExtensionEntries, IntegerClearsSaturateToTheTarget) {
    const ClearGl g;
    struct Case {
        const char* what;
        GLenum storage, view;  // view 0: the texture itself
        bool isSigned;
        GLint value[4];
        GLint want[4];
    };
    const Case kCases[] = {
        {"rgba8i", GL_RGBA8I, 0, true, {2147483647, -2147483647 - 1, 300, -75}, {127, -128, 127, -75}},
        {"rgba16i", GL_RGBA16I, 0, true, {40000, -40000, -1, 5}, {32767, -32768, -1, 5}},
        {"rgba32i",
         GL_RGBA32I,
         0,
         true,
         {2147483647, -2147483647 - 1, 300, -75},
         {2147483647, -2147483647 - 1, 300, -75}},
        {"rgba8ui viewed as rgba8i", GL_RGBA8UI, GL_RGBA8I, true, {2147483647, -2, 0, 1}, {127, -2, 0, 1}},
        {"rgba16ui", GL_RGBA16UI, 0, false, {-1, 70000, 65535, 7}, {65535, 65535, 65535, 7}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        GLuint fbo = 0, tex[2] = {};
        g.glGenTextures(2, tex);
        g.glBindTexture(GL_TEXTURE_2D, tex[0]);
        g.glTexStorage2D(GL_TEXTURE_2D, 1, c.storage, 4, 4);
        if (c.view) g.glTextureViewOES(tex[1], GL_TEXTURE_2D, tex[0], c.view, 0, 1, 0, 1);
        g.glGenFramebuffers(1, &fbo);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.view ? tex[1] : tex[0], 0);
        g.glViewport(0, 0, 4, 4);
        if (c.isSigned)
            g.glClearBufferiv(GL_COLOR, 0, c.value);
        else
            g.glClearBufferuiv(GL_COLOR, 0, reinterpret_cast<const GLuint*>(c.value));
        g.glFinish();
        GLint got[4] = {7, 7, 7, 7};
        g.glReadPixels(1, 1, 1, 1, GL_RGBA_INTEGER, c.isSigned ? GL_INT : GL_UNSIGNED_INT, got);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.want[k]) << "channel " << k;
    }
}

}  // namespace
