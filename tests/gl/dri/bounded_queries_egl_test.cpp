// The bounded evaluator-map queries and the sample-position query of the
// core set, through libgbm and EGL in a GL 4.5 core context: maps never
// defined answer the GL's defaults, a buffer too small is refused and never
// written (with checks on or off), and a sample index must lie below the
// draw framebuffer's sample count.
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "gl/context/gl_context.h"
#include "tests/gl/dri/egl_surface_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;
using dritest::SurfaceKind;

// The legacy map enums the core header leaves out.
constexpr GLenum kMap1Color4 = 0x0D90;
constexpr GLenum kMap1Index = 0x0D91;
constexpr GLenum kMap1Vertex4 = 0x0D98;
constexpr GLenum kMap2Normal = 0x0DB2;
constexpr GLenum kMap2Vertex3 = 0x0DB7;
constexpr GLenum kCoeff = 0x0A00;
constexpr GLenum kOrder = 0x0A01;
constexpr GLenum kDomain = 0x0A02;

using GetnMapfv = void (*)(GLenum, GLenum, GLsizei, GLfloat*);
using GetnMapdv = void (*)(GLenum, GLenum, GLsizei, GLdouble*);
using GetnMapiv = void (*)(GLenum, GLenum, GLsizei, GLint*);

class BoundedQueries : public dritest::EglMachine {
protected:
    GLContext* start(SurfaceKind kind) {
        session.reset();
        session = std::make_unique<dritest::EglSurfaceSession>(fd, kind);
        return session->ok() ? EglSession::current() : nullptr;
    }
    void TearDown() override {
        session.reset();
        dritest::EglMachine::TearDown();
    }
    std::unique_ptr<dritest::EglSurfaceSession> session;
};

TEST_F(BoundedQueries, MapsAnswerWithinTheCallersSize) {
    GLContext* context = start(SurfaceKind::Window);
    ASSERT_NE(context, nullptr);
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    auto mapfv = glProcOf<GetnMapfv>("glGetnMapfvARB");
    auto mapdv = glProcOf<GetnMapdv>("glGetnMapdvARB");
    auto mapiv = glProcOf<GetnMapiv>("glGetnMapivARB");
    ASSERT_TRUE(getError && mapfv && mapdv && mapiv);

    struct Case {
        GLenum target, query;
        GLsizei bufSize;  // in values: each form gives it in its own bytes
        GLenum error;
        std::vector<double> values;  // what each of the three forms writes
    };
    const Case cases[] = {
        // Maps never defined: order 1, domain [0, 1], the default point.
        {kMap1Color4, kCoeff, 4, GL_NO_ERROR, {1, 1, 1, 1}},
        {kMap1Index, kCoeff, 1, GL_NO_ERROR, {1}},
        {kMap1Vertex4, kCoeff, 4, GL_NO_ERROR, {0, 0, 0, 1}},
        {kMap1Vertex4, kOrder, 1, GL_NO_ERROR, {1}},
        {kMap1Vertex4, kDomain, 2, GL_NO_ERROR, {0, 1}},
        {kMap2Normal, kCoeff, 3, GL_NO_ERROR, {0, 0, 1}},
        {kMap2Vertex3, kOrder, 2, GL_NO_ERROR, {1, 1}},
        {kMap2Vertex3, kDomain, 4, GL_NO_ERROR, {0, 1, 0, 1}},
        // A size below the values needed.
        {kMap2Vertex3, kDomain, 3, GL_INVALID_OPERATION, {}},
        {kMap1Color4, kCoeff, 3, GL_INVALID_OPERATION, {}},
        {kMap2Vertex3, kOrder, -1, GL_INVALID_OPERATION, {}},
        // Unknown targets and queries.
        {GL_TEXTURE_2D, kOrder, 8, GL_INVALID_ENUM, {}},
        {kMap2Vertex3, GL_TEXTURE_2D, 8, GL_INVALID_ENUM, {}},
    };
    constexpr float kUntouched = -7.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.target << " " << c.query << std::dec << " size " << c.bufSize);
        const size_t room = 8;
        for (int checked : {1, 0}) {
            context->validateArguments = uint8_t(checked);
            std::vector<float> f(room, kUntouched);
            std::vector<double> d(room, kUntouched);
            std::vector<GLint> i(room, -7);
            mapfv(c.target, c.query, c.bufSize * GLsizei(sizeof(GLfloat)), f.data());
            mapdv(c.target, c.query, c.bufSize * GLsizei(sizeof(GLdouble)), d.data());
            mapiv(c.target, c.query, c.bufSize * GLsizei(sizeof(GLint)), i.data());
            context->validateArguments = 1;
            EXPECT_EQ(getError(), checked ? c.error : GLenum(GL_NO_ERROR)) << "checked " << checked;
            for (size_t k = 0; k < room; ++k) {
                const bool written = k < c.values.size();
                EXPECT_EQ(f[k], written ? float(c.values[k]) : kUntouched) << k;
                EXPECT_EQ(d[k], written ? c.values[k] : double(kUntouched)) << k;
                EXPECT_EQ(i[k], written ? GLint(c.values[k]) : -7) << k;
            }
        }
    }
}

// The size counts bytes: room for two floats is room for one double only.
TEST_F(BoundedQueries, MapSizesCountBytes) {
    ASSERT_NE(start(SurfaceKind::Window), nullptr);
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    auto mapdv = glProcOf<GetnMapdv>("glGetnMapdvARB");
    auto mapfv = glProcOf<GetnMapfv>("glGetnMapfvARB");
    double d[4] = {-7, -7, -7, -7};
    mapdv(kMap2Vertex3, kOrder, 8, d);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(d[1], -7.0);
    mapdv(kMap2Vertex3, kOrder, 16, d);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(d[1], 1.0);
    float f[4] = {-7, -7, -7, -7};
    mapfv(kMap1Vertex4, kDomain, 4, f);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
    mapfv(kMap1Vertex4, kDomain, 8, f);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], -7.0f);
}

TEST_F(BoundedQueries, SamplePositionsAreBoundedByTheDrawFramebuffer) {
    GLContext* context = start(SurfaceKind::Window);
    ASSERT_NE(context, nullptr);
    ASSERT_LE(context->visual.samples, 1) << "the window's visual is single-sampled";
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    auto getMultisamplefv = glProcOf<PFNGLGETMULTISAMPLEFVPROC>("glGetMultisamplefv");
    auto genFramebuffers = glProcOf<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    auto bindFramebuffer = glProcOf<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    ASSERT_TRUE(getError && getMultisamplefv && genFramebuffers && bindFramebuffer);

    struct Case {
        bool object;  // a framebuffer object without attachments is bound for drawing
        GLenum pname;
        GLuint index;
        GLenum error;
    };
    const Case cases[] = {
        {false, GL_SAMPLE_POSITION, 0, GL_INVALID_VALUE},
        {false, GL_SAMPLES, 0, GL_INVALID_ENUM},
        {true, GL_SAMPLE_POSITION, 0, GL_INVALID_VALUE},
        {true, GL_SAMPLE_POSITION, 0xFFFFFFFFu, GL_INVALID_VALUE},
    };
    GLuint object = 0;
    genFramebuffers(1, &object);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object << " " << std::hex << c.pname << " " << c.index);
        bindFramebuffer(GL_DRAW_FRAMEBUFFER, c.object ? object : 0);
        GLfloat position[2] = {-1, -1};
        getMultisamplefv(c.pname, c.index, position);
        EXPECT_EQ(getError(), c.error);
        // Unchecked, no sample of that index exists to be written either.
        context->validateArguments = 0;
        getMultisamplefv(c.pname, c.index, position);
        context->validateArguments = 1;
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(position[0], -1.0f);
        EXPECT_EQ(position[1], -1.0f);
    }
}

}  // namespace
