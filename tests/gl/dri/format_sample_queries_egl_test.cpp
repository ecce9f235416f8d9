// The chip's multisample answers through the GL entry points, in contexts
// made through libgbm and EGL: glGetInternalformativ's sample counts by
// format class, target and API, and glGetMultisamplefv's sample patterns.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_format_queries.h"
#include "gl/objects/format_desc.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglApi;
using dritest::EglSession;

const EglApi kEglEs30{"GL ES 3.0", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0}};
const EglApi kEglEs31{"GL ES 3.1", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 1}};

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGETINTERNALFORMATIVPROC, glGetInternalformativ);
    GL_PROC(PFNGLGETMULTISAMPLEFVPROC, glGetMultisamplefv);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLTEXSTORAGE2DMULTISAMPLEPROC, glTexStorage2DMultisample);
};

constexpr GLint kUnwritten = -7;

std::vector<GLint> ask(const Gl& g, GLenum target, GLenum format, GLenum pname, GLsizei count) {
    std::vector<GLint> out(size_t(count), kUnwritten);
    g.glGetInternalformativ(target, format, pname, count, out.data());
    return out;
}

class FormatSampleQueries : public dritest::EglSessionTest {};

// The context's sample limits, set as a context with the sample switch has
// them and put back at the end of the scope.
class SampleLimits {
public:
    SampleLimits(GLContext* context, uint32_t colour, uint32_t depth) : context_(context), kept_(context->limits) {
        GLLimits& l = context->limits;
        l.maxSamples = l.maxColorTextureSamples = l.maxIntegerSamples = colour;
        l.maxDepthTextureSamples = depth;
    }
    ~SampleLimits() { context_->limits = kept_; }

private:
    GLContext* context_;
    GLLimits kept_;
};

// A desktop context that offers 16 samples: the counts halve from the
// class's largest (16 below 48 bits a pixel, 8 below 96, 4 above) down to 1;
// the caller's cells past the answer are left alone; only the multisample
// targets and renderable formats count.
TEST_F(FormatSampleQueries, DesktopCountsFollowTheFormatClass) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const SampleLimits sixteen(EglSession::current(), 16, 16);
    const Gl g;
    struct Case {
        const char* what;
        GLenum target, format, pname;
        std::vector<GLint> expected;
    };
    const Case cases[] = {
        {"RGBA8 renderbuffer", GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, {16, 8, 4, 2, 1, kUnwritten}},
        {"RGBA16F multisample texture", GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA16F, GL_SAMPLES, {8, 4, 2, 1, kUnwritten}},
        {"RGBA32F multisample array", GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_RGBA32F, GL_SAMPLES, {4, 2, 1, kUnwritten}},
        {"depth 24 stencil 8", GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GL_SAMPLES, {16, 8}},
        {"a 2D texture is not multisampled", GL_TEXTURE_2D, GL_RGBA8, GL_SAMPLES, {kUnwritten, kUnwritten}},
        {"counts of a small format", GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, {5}},
        {"counts of a medium format", GL_RENDERBUFFER, GL_RGBA16F, GL_NUM_SAMPLE_COUNTS, {4}},
        {"counts of a large format", GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA32F, GL_NUM_SAMPLE_COUNTS, {3}},
        {"counts of a 2D texture", GL_TEXTURE_2D, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ask(g, c.target, c.format, c.pname, GLsizei(c.expected.size())), c.expected) << c.what;
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
    // However many values are asked for, only the five counts are written
    // (a shift by the value's position would come round again past 31).
    const std::vector<GLint> many = ask(g, GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 40);
    for (size_t i = 0; i < many.size(); ++i) EXPECT_EQ(many[i], i < 5 ? 16 >> i : kUnwritten) << "value " << i;
}

// No format takes more samples than the context's limits say: GL_MAX_SAMPLES
// is the largest count a format answers, one more is refused for a
// renderbuffer and a multisample texture, and a depth limit below the colour
// one (as with the sample switch) cuts the depth formats' counts.
TEST_F(FormatSampleQueries, LimitsAreTheLargestCountsAFormatTakes) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    GLint most = -1, colour = -1;
    g.glGetIntegerv(GL_MAX_SAMPLES, &most);
    g.glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colour);
    ASSERT_GE(most, 1);
    EXPECT_EQ(ask(g, GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 1), std::vector<GLint>{most});
    EXPECT_EQ(ask(g, GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_SAMPLES, 1), std::vector<GLint>{std::min(most, colour)});

    GLuint rb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, most + 1, GL_RGBA8, 4, 4);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, most, GL_RGBA8, 4, 4);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
    g.glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, colour + 1, GL_RGBA8, 4, 4, GL_TRUE);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));

    const SampleLimits sixteenButDepth(EglSession::current(), 16, 4);
    EXPECT_EQ(ask(g, GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GL_SAMPLES, 4), (std::vector<GLint>{4, 2, 1, kUnwritten}));
    EXPECT_EQ(ask(g, GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GL_NUM_SAMPLE_COUNTS, 1), std::vector<GLint>{3});
    EXPECT_EQ(ask(g, GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1), std::vector<GLint>{5});
    g.glDeleteTextures(1, &texture);
    g.glDeleteRenderbuffers(1, &rb);
}

// GL ES 3.1 gives integer formats its integer-samples limit in every value;
// GL ES 3.0 the class counts (within the context's limits).
TEST_F(FormatSampleQueries, GlEs31IntegerFormatsTakeTheIntegerLimit) {
    ASSERT_TRUE(session->makeCurrent(kEglEs31));
    const Gl g;
    GLint limit = -1;
    g.glGetIntegerv(GL_MAX_INTEGER_SAMPLES, &limit);
    ASSERT_GE(limit, 0);
    EXPECT_EQ(ask(g, GL_RENDERBUFFER, GL_RGBA8UI, GL_SAMPLES, 3), (std::vector<GLint>{limit, limit, limit}));
    {
        const SampleLimits sixteen(EglSession::current(), 16, 16);
        EXPECT_EQ(ask(g, GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 3), (std::vector<GLint>{16, 8, 4}));
    }
    ASSERT_TRUE(session->makeCurrent(kEglEs30));
    const Gl g30;
    const SampleLimits sixteen(EglSession::current(), 16, 16);
    EXPECT_EQ(ask(g30, GL_RENDERBUFFER, GL_RGBA8UI, GL_SAMPLES, 3), (std::vector<GLint>{16, 8, 4}));
}

// GL ES's colour rule, asked of the hook itself: the GL entry refuses the
// formats ES cannot render before it asks the chip.
TEST_F(FormatSampleQueries, GlEsColourRuleOfTheCounts) {
    ASSERT_TRUE(session->makeCurrent(kEglEs30));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    const SampleLimits sixteen(context, 16, 16);
    struct Case {
        const char* what;
        FormatIndex format;
        int64_t counts;
    };
    const FormatIndex rgb32ui = [] {
        for (FormatIndex i = 0; i < kFormatEmpty; ++i) {
            const FormatDesc& d = formatDesc(i);
            if (d.red.type == GL_UNSIGNED_INT && d.red.bits == 32 && d.blue.bits && !d.alpha.bits) return i;
        }
        return kFormatNone;
    }();
    ASSERT_NE(rgb32ui, kFormatNone);
    const Case cases[] = {
        {"RGB integer without alpha", rgb32ui, 0},
        {"alpha 8", kFormatA8, 0},
        {"sRGB8", kFormatSrgb8, 0},
        {"R11F_G11F_B10F", kFormatR11fG11fB10f, formatDesc(kFormatR11fG11fB10f).caps & kFormatCapRender ? 5 : 0},
        {"RGBA32F", kFormatRgba32f, 3},
    };
    for (const Case& c : cases) {
        int64_t counts = -1;
        context->hooks.GetInternalformat(context, GL_RENDERBUFFER, c.format, GL_NUM_SAMPLE_COUNTS, 1, &counts);
        EXPECT_EQ(counts, c.counts) << c.what;
    }
    // A pname outside the query is refused.
    int64_t none = -1;
    context->hooks.GetInternalformat(context, GL_RENDERBUFFER, kFormatRgba32f, 0x82A1, 1, &none);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(Gl().glGetError(), GLenum(GL_INVALID_ENUM));
}

// glGetMultisamplefv reads the chip's patterns: sample 3 of a 4-sample
// framebuffer lies at (0.625, 0.875).
TEST_F(FormatSampleQueries, SamplePositionsOfAFourSampleFramebuffer) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    GLuint rb = 0, fb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 16, 16);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const float expected[4][2] = {{0.375f, 0.125f}, {0.875f, 0.375f}, {0.125f, 0.625f}, {0.625f, 0.875f}};
    for (GLuint i = 0; i < 4; ++i) {
        float at[2] = {-1, -1};
        g.glGetMultisamplefv(GL_SAMPLE_POSITION, i, at);
        EXPECT_EQ(at[0], expected[i][0]) << "sample " << i;
        EXPECT_EQ(at[1], expected[i][1]) << "sample " << i;
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// The five patterns, asked of the hook: the first and last pair of each,
// and nothing for a count without a pattern or an index past it.
TEST(SamplePositions, PatternsAndCountsWithoutOne) {
    struct Case {
        int32_t samples;
        uint32_t index;
        float x, y;  // -1: nothing written
    };
    const Case cases[] = {
        {1, 0, 0.5f, 0.5f},       {2, 1, 0.75f, 0.75f},   {8, 0, 0.9375f, 0.0625f},
        {8, 7, 0.6875f, 0.9375f}, {16, 0, 0.0625f, 0.0f}, {16, 15, 0.875f, 0.9375f},
        {3, 0, -1, -1},           {4, 4, -1, -1},         {32, 0, -1, -1},
    };
    for (const Case& c : cases) {
        float at[2] = {-1, -1};
        hwGetSamplePosition(nullptr, c.index, at, c.samples);
        EXPECT_EQ(at[0], c.x) << c.samples << " samples, sample " << c.index;
        EXPECT_EQ(at[1], c.y) << c.samples << " samples, sample " << c.index;
    }
}

}  // namespace
