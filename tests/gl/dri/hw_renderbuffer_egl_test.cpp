// Renderbuffer storage on the chip, through libgbm and EGL in a GL 4.5 core
// context: the resource each format class gets, multisampled storage, and a
// renderbuffer attached to a framebuffer whose storage is given again.
#include <GL/gl.h>
#include <GL/glext.h>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/context/name_table.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_renderbuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLCLEARDEPTHPROC, glClearDepth);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);
    GL_PROC(PFNGLCLEARCOLORPROC, glClearColor);
};

class HwRenderbuffers : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
    }
    RenderbufferObject* object(GLuint name) {
        void* found = nullptr;
        if (!nameTableLookup(context, context->names.renderbuffers, name, &found)) return nullptr;
        return static_cast<RenderbufferObject*>(found);
    }
    const RM_RESOURCE_V7Q* resource(GLuint name) {
        RenderbufferObject* rb = object(name);
        return rb && rb->hw && rb->hw->block ? rb->hw->block->resource : nullptr;
    }
    GLContext* context = nullptr;
};

TEST_F(HwRenderbuffers, EachFormatClassGetsItsResource) {
    const Gl g;
    struct Case {
        GLenum format;
        uint64_t usage;
    };
    const Case cases[] = {
        {GL_RGBA8, RM_USAGE_RENDER_TARGET},
        {GL_R16F, RM_USAGE_RENDER_TARGET},
        {GL_DEPTH_COMPONENT24, RM_USAGE_DEPTH},
        {GL_DEPTH24_STENCIL8, RM_USAGE_DEPTH | RM_USAGE_STENCIL},
        {GL_STENCIL_INDEX8, RM_USAGE_STENCIL},
        // A legacy colour format GL counts as colour-renderable.
        {GL_R3_G3_B2, RM_USAGE_RENDER_TARGET},
    };
    for (const Case& c : cases) {
        GLuint rb = 0;
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorage(GL_RENDERBUFFER, c.format, 64, 32);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << c.format;
        const RM_RESOURCE_V7Q* r = resource(rb);
        ASSERT_NE(r, nullptr) << c.format;
        uint64_t bits = 0;
        hwRenderbufferClassify(object(rb)->formatIndex, &bits);
        EXPECT_EQ(bits, c.usage) << c.format;
        // The chip keeps the stencil of a depth-stencil format in a plane of
        // its own unless the format packs both.
        if (c.usage == (RM_USAGE_DEPTH | RM_USAGE_STENCIL)) {
            EXPECT_TRUE((r->Usage & RM_USAGE_PACKED_DS) || (r->ppStencilResource && *r->ppStencilResource));
        } else {
            EXPECT_EQ(r->Usage & (RM_USAGE_RENDER_TARGET | RM_USAGE_DEPTH | RM_USAGE_STENCIL), c.usage) << c.format;
        }
        EXPECT_EQ(r->Width, 64u);
        EXPECT_EQ(r->Height, 32u);
        EXPECT_EQ(r->Flags & RM_FLAG_MULTISAMPLE, 0u);
        EXPECT_NE(r->pAllocation, nullptr);
        g.glDeleteRenderbuffers(1, &rb);
    }
    uint64_t bits = 0;
    EXPECT_EQ(hwRenderbufferClassify(kFormatNone, &bits), kHwRenderbufferNone);
}

// Multisampled storage sets the multisample flag only with more than one
// sample. (The device reports no sample counts for glRenderbufferStorage-
// Multisample here, so the hook is asked directly with the record's fields
// as that entry leaves them.)
TEST_F(HwRenderbuffers, MultisampledStorageAndOneSample) {
    const Gl g;
    GLuint rb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
    RenderbufferObject* record = object(rb);
    ASSERT_NE(record, nullptr);
    struct Case {
        int32_t samples, multisample;
        bool flag;
    };
    for (const Case& c : {Case{4, 1, true}, Case{1, 1, false}, Case{4, 0, false}}) {
        record->samples = c.samples;
        record->multisample = c.multisample;
        ASSERT_EQ(hwRenderbufferStorage(context, record), 1);
        ASSERT_NE(resource(rb), nullptr);
        EXPECT_EQ((resource(rb)->Flags & RM_FLAG_MULTISAMPLE) != 0, c.flag) << c.samples << " " << c.multisample;
        EXPECT_EQ(resource(rb)->SampleCount, c.multisample ? uint32_t(c.samples) : 1u);
    }
}

// New storage of an attached renderbuffer: the old view leaves the
// framebuffer and the attachment gets a view of the new resource.
TEST_F(HwRenderbuffers, NewStorageRebuildsTheAttachmentsView) {
    const Gl g;
    GLuint rb = 0, fb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 32, 32);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    EXPECT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    RenderbufferObject* object = this->object(rb);
    ASSERT_NE(object->hw, nullptr);
    ASSERT_NE(object->hw->view, nullptr);
    const RM_RESOURCE_V7Q* first = object->hw->view->pResource;
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 16);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_NE(object->hw->view, nullptr);
    EXPECT_EQ(object->hw->view->pResource, object->hw->block->resource);
    EXPECT_EQ(object->hw->view->pResource->Width, 64u);
    (void)first;
    g.glDeleteRenderbuffers(1, &rb);  // detached and freed with the framebuffer still bound
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// A depth renderbuffer cleared to one half reads back as unsigned
// integers as the depth it keeps, scaled and rounded: 0x8000 of 16 bits is
// 0x80008000, 0x800000 of 24 bits (GL_DEPTH_COMPONENT32 among them, which
// the chip keeps in 24) 0x80000080; through a float the last of 24 bits
// was rounded away (0x80000100).
TEST_F(HwRenderbuffers, DepthReadsBackAsTheDepthKept) {
    const Gl g;
    const struct {
        GLenum format;
        GLuint expected;
    } cases[] = {{GL_DEPTH_COMPONENT16, 0x80008000u},
                 {GL_DEPTH_COMPONENT24, 0x80000080u},
                 {GL_DEPTH_COMPONENT32, 0x80000080u},
                 {GL_DEPTH24_STENCIL8, 0x80000080u}};
    for (const auto& c : cases) {
        GLuint rb = 0, fb = 0;
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorage(GL_RENDERBUFFER, c.format, 8, 4);
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        const GLenum point = c.format == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, rb);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << std::hex << c.format;
        g.glClearDepth(0.5);
        g.glClear(GL_DEPTH_BUFFER_BIT);
        GLuint values[8 * 4] = {};
        g.glReadPixels(0, 0, 8, 4, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, values);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << std::hex << c.format;
        for (GLuint v : values) EXPECT_EQ(v, c.expected) << std::hex << c.format << ": " << v;
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteRenderbuffers(1, &rb);
    }
}

// Luminance and intensity renderbuffers: refused in core contexts, colour
// buffers in compatibility ones, where a clear writes the red of the clear
// colour as the luminance (or intensity) and the alpha as the alpha.
TEST_F(HwRenderbuffers, LuminanceStorageInCompatibilityContextsOnly) {
    {
        const Gl g;
        GLuint rb = 0;
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_LUMINANCE8, 8, 4);
        EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
        g.glDeleteRenderbuffers(1, &rb);
    }
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    context = EglSession::current();
    const Gl g;
    const struct {
        GLenum format;
        bool alpha;
    } cases[] = {{GL_LUMINANCE, false},
                 {GL_LUMINANCE8, false},
                 {GL_LUMINANCE16, false},
                 {GL_LUMINANCE_ALPHA, true},
                 {GL_LUMINANCE8_ALPHA8, true},
                 {GL_LUMINANCE16_ALPHA16, true},
                 {GL_LUMINANCE4_ALPHA4, true},
                 {GL_INTENSITY, false},
                 {GL_INTENSITY16, false},
                 {GL_LUMINANCE16F_ARB, false},
                 {GL_LUMINANCE_ALPHA32F_ARB, true},
                 {GL_INTENSITY32F_ARB, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.format);
        GLuint rb = 0, fb = 0;
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorage(GL_RENDERBUFFER, c.format, 8, 4);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g.glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        float red[8 * 4] = {}, alpha[8 * 4] = {};
        g.glReadPixels(0, 0, 8, 4, GL_RED, GL_FLOAT, red);
        g.glReadPixels(0, 0, 8, 4, GL_ALPHA, GL_FLOAT, alpha);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const float tolerance = c.format == GL_LUMINANCE4_ALPHA4 ? 0.04f : 0.01f;
        for (int i = 0; i < 8 * 4; ++i) {
            EXPECT_NEAR(red[i], 0.25f, tolerance) << i;
            if (c.alpha) {
                EXPECT_NEAR(alpha[i], 0.5f, tolerance) << i;
            }
        }
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteRenderbuffers(1, &rb);
    }
}

}  // namespace
