// The raster and per-fragment state setters as each API set's application
// calls them, through libgbm and EGL: a value set is read back through the
// queries in the compatibility, GL ES 1.1 and GL ES 3.2 sets as in the core
// set; the compatibility entries refuse a call between glBegin and glEnd;
// the GL ES sets keep their own checks (GL ES 1.x hints and fixed-point
// forms, GL ES 2.0-3.2 blend factors and hints).
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

using FixedSetter1 = void (*)(GLint);
using FixedSetter2 = void (*)(GLint, GLint);
using FixedSetter4 = void (*)(GLint, GLint, GLint, GLint);
using EnumFixed = void (*)(GLenum, GLint);
using GetFixedv = void (*)(GLenum, GLint*);

// The entries are looked up in the set current when the test asks.
template <typename Fn>
Fn proc(const char* name) {
    return glProcOf<Fn>(name);
}

class StateSetterEntries : public dritest::EglSessionTest {
protected:
    GLContext* use(const dritest::EglApi& api) {
        if (!session->makeCurrent(api)) return nullptr;
        return EglSession::current();
    }
    GLenum error() { return proc<PFNGLGETERRORPROC>("glGetError")(); }
    std::vector<double> doubles(GLenum pname, int count) {
        GLfloat v[16] = {};
        proc<PFNGLGETFLOATVPROC>("glGetFloatv")(pname, v);
        return std::vector<double>(v, v + count);
    }
};

// One setter call and what the queries then report.
struct SetThenQuery {
    const char* what;
    std::function<void()> set;
    GLenum pname;
    std::vector<double> want;
};

std::vector<SetThenQuery> sharedCases() {
    return {
        {"depth func", [] { proc<decltype(&::glDepthFunc)>("glDepthFunc")(GL_GEQUAL); }, GL_DEPTH_FUNC, {GL_GEQUAL}},
        {"depth mask", [] { proc<decltype(&::glDepthMask)>("glDepthMask")(GL_FALSE); }, GL_DEPTH_WRITEMASK, {0}},
        {"colour mask",
         [] { proc<decltype(&::glColorMask)>("glColorMask")(1, 0, 1, 0); },
         GL_COLOR_WRITEMASK,
         {1, 0, 1, 0}},
        {"stencil func",
         [] { proc<decltype(&::glStencilFunc)>("glStencilFunc")(GL_EQUAL, 5, 0x0F); },
         GL_STENCIL_REF,
         {5}},
        {"stencil op",
         [] { proc<decltype(&::glStencilOp)>("glStencilOp")(GL_KEEP, GL_INCR, GL_INVERT); },
         GL_STENCIL_PASS_DEPTH_PASS,
         {GL_INVERT}},
        {"stencil mask", [] { proc<decltype(&::glStencilMask)>("glStencilMask")(0x3C); }, GL_STENCIL_WRITEMASK, {0x3C}},
        {"blend func",
         [] { proc<decltype(&::glBlendFunc)>("glBlendFunc")(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         GL_BLEND_DST_RGB,
         {GL_ONE_MINUS_SRC_ALPHA}},
        {"sample coverage",
         [] { proc<PFNGLSAMPLECOVERAGEPROC>("glSampleCoverage")(0.5f, GL_TRUE); },
         GL_SAMPLE_COVERAGE_VALUE,
         {0.5}},
        {"polygon offset",
         [] { proc<decltype(&::glPolygonOffset)>("glPolygonOffset")(2.0f, 3.0f); },
         GL_POLYGON_OFFSET_UNITS,
         {3.0}},
    };
}

TEST_F(StateSetterEntries, EverySetReadsBackInEveryApiSet) {
    std::vector<SetThenQuery> compat = sharedCases();
    compat.push_back({"alpha func",
                      [] { proc<decltype(&::glAlphaFunc)>("glAlphaFunc")(GL_GREATER, 0.25f); },
                      GL_ALPHA_TEST_REF,
                      {0.25}});
    compat.push_back(
        {"logic op", [] { proc<decltype(&::glLogicOp)>("glLogicOp")(GL_XOR); }, GL_LOGIC_OP_MODE, {GL_XOR}});
    compat.push_back(
        {"hint", [] { proc<decltype(&::glHint)>("glHint")(GL_FOG_HINT, GL_NICEST); }, GL_FOG_HINT, {GL_NICEST}});
    compat.push_back({"clear accum",
                      [] { proc<decltype(&::glClearAccum)>("glClearAccum")(0.5f, 0, 0, 1); },
                      GL_ACCUM_CLEAR_VALUE,
                      {0.5, 0, 0, 1}});
    compat.push_back({"blend colour",
                      [] { proc<PFNGLBLENDCOLORPROC>("glBlendColor")(0.25f, 0.5f, 0.75f, 1); },
                      GL_BLEND_COLOR,
                      {0.25, 0.5, 0.75, 1}});
    compat.push_back({"point parameter",
                      [] { proc<PFNGLPOINTPARAMETERFPROC>("glPointParameterf")(GL_POINT_FADE_THRESHOLD_SIZE, 2); },
                      GL_POINT_FADE_THRESHOLD_SIZE,
                      {2}});
    compat.push_back({"separate stencil",
                      [] { proc<PFNGLSTENCILFUNCSEPARATEPROC>("glStencilFuncSeparate")(GL_BACK, GL_LESS, 9, 1); },
                      GL_STENCIL_BACK_REF,
                      {9}});
    compat.push_back({"offset clamp",
                      [] { proc<PFNGLPOLYGONOFFSETCLAMPEXTPROC>("glPolygonOffsetClampEXT")(1, 1, 0.5f); },
                      GL_POLYGON_OFFSET_CLAMP_EXT,
                      {0.5}});
    compat.push_back({"indexed colour mask",
                      [] { proc<PFNGLCOLORMASKIPROC>("glColorMaski")(0, 0, 1, 1, 1); },
                      GL_COLOR_WRITEMASK,
                      {0, 1, 1, 1}});

    std::vector<SetThenQuery> es1 = sharedCases();
    es1.push_back({"alpha func",
                   [] { proc<decltype(&::glAlphaFunc)>("glAlphaFunc")(GL_LESS, 0.5f); },
                   GL_ALPHA_TEST_FUNC,
                   {GL_LESS}});
    es1.push_back({"hint",
                   [] { proc<decltype(&::glHint)>("glHint")(GL_GENERATE_MIPMAP_HINT, GL_FASTEST); },
                   GL_GENERATE_MIPMAP_HINT,
                   {GL_FASTEST}});
    es1.push_back({"fixed line width", [] { proc<FixedSetter1>("glLineWidthx")(0x28000); }, GL_LINE_WIDTH, {2.5}});
    es1.push_back({"fixed point size", [] { proc<FixedSetter1>("glPointSizex")(0x30000); }, GL_POINT_SIZE, {3.0}});
    es1.push_back({"fixed clear colour",
                   [] { proc<FixedSetter4>("glClearColorx")(0x8000, 0, 0x10000, 0); },
                   GL_COLOR_CLEAR_VALUE,
                   {0.5, 0, 1, 0}});
    es1.push_back(
        {"fixed clear depth", [] { proc<FixedSetter1>("glClearDepthx")(0x4000); }, GL_DEPTH_CLEAR_VALUE, {0.25}});
    es1.push_back({"fixed polygon offset",
                   [] { proc<FixedSetter2>("glPolygonOffsetx")(0x10000, 0x20000); },
                   GL_POLYGON_OFFSET_FACTOR,
                   {1.0}});
    es1.push_back(
        {"fixed alpha func", [] { proc<EnumFixed>("glAlphaFuncx")(GL_EQUAL, 0x8000); }, GL_ALPHA_TEST_REF, {0.5}});
    es1.push_back({"fixed point parameter",
                   [] { proc<EnumFixed>("glPointParameterx")(GL_POINT_SIZE_MIN, 0x20000); },
                   GL_POINT_SIZE_MIN,
                   {2.0}});

    std::vector<SetThenQuery> es2 = sharedCases();
    es2.push_back({"blend equation",
                   [] { proc<PFNGLBLENDEQUATIONSEPARATEPROC>("glBlendEquationSeparate")(GL_MIN, GL_MAX); },
                   GL_BLEND_EQUATION_ALPHA,
                   {GL_MAX}});
    es2.push_back({"separate blend",
                   [] {
                       proc<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate")(GL_ONE, GL_ZERO, GL_DST_ALPHA,
                                                                               GL_SRC_ALPHA_SATURATE);
                   },
                   GL_BLEND_DST_ALPHA,
                   {GL_SRC_ALPHA_SATURATE}});
    es2.push_back({"hint",
                   [] { proc<decltype(&::glHint)>("glHint")(GL_FRAGMENT_SHADER_DERIVATIVE_HINT, GL_NICEST); },
                   GL_FRAGMENT_SHADER_DERIVATIVE_HINT,
                   {GL_NICEST}});
    es2.push_back({"separate stencil mask",
                   [] { proc<PFNGLSTENCILMASKSEPARATEPROC>("glStencilMaskSeparate")(GL_BACK, 0x0F); },
                   GL_STENCIL_BACK_WRITEMASK,
                   {0x0F}});
    es2.push_back({"indexed blend",
                   [] { proc<PFNGLBLENDFUNCIPROC>("glBlendFunci")(0, GL_ONE, GL_ONE); },
                   GL_BLEND_SRC_RGB,
                   {GL_ONE}});

    struct Set {
        const dritest::EglApi* api;
        const std::vector<SetThenQuery>* cases;
    };
    for (const Set& set :
         {Set{&dritest::kEglCompat, &compat}, Set{&dritest::kEglEs11, &es1}, Set{&dritest::kEglEs32, &es2}}) {
        for (const SetThenQuery& c : *set.cases) {
            SCOPED_TRACE(::testing::Message() << set.api->what << ": " << c.what);
            ASSERT_NE(use(*set.api), nullptr);
            c.set();
            EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(doubles(c.pname, int(c.want.size())), c.want);
        }
    }
}

// The compatibility entries refuse between glBegin and glEnd whatever the
// checks, and change nothing.
TEST_F(StateSetterEntries, CompatibilityEntriesRefuseInsideBeginEnd) {
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum pname;
    };
    const Case cases[] = {
        {"depth func", [] { proc<decltype(&::glDepthFunc)>("glDepthFunc")(GL_NEVER); }, GL_DEPTH_FUNC},
        {"alpha func", [] { proc<decltype(&::glAlphaFunc)>("glAlphaFunc")(GL_NEVER, 1); }, GL_ALPHA_TEST_FUNC},
        {"colour mask", [] { proc<decltype(&::glColorMask)>("glColorMask")(0, 0, 0, 0); }, GL_COLOR_WRITEMASK},
        {"hint", [] { proc<decltype(&::glHint)>("glHint")(GL_FOG_HINT, GL_NICEST); }, GL_FOG_HINT},
        {"clear accum", [] { proc<decltype(&::glClearAccum)>("glClearAccum")(1, 1, 1, 1); }, GL_ACCUM_CLEAR_VALUE},
        {"draw buffer", [] { proc<decltype(&::glDrawBuffer)>("glDrawBuffer")(GL_FRONT); }, GL_DRAW_BUFFER},
        {"clip plane",
         [] {
             const GLdouble plane[4] = {1, 2, 3, 4};
             proc<decltype(&::glClipPlane)>("glClipPlane")(GL_CLIP_PLANE0, plane);
         },
         GL_CLIP_PLANE0},
    };
    GLContext* context = use(dritest::kEglCompat);
    ASSERT_NE(context, nullptr);
    for (const Case& c : cases) {
        for (uint8_t checks : {1, 0}) {
            SCOPED_TRACE(::testing::Message() << c.what << (checks ? "" : ", unchecked"));
            const std::vector<double> before = doubles(c.pname, 4);
            const float plane1 = context->state.transform.clipPlanes[0][1];
            context->beginEnd = kBeginEndInside;
            context->validateArguments = checks;
            c.call();
            context->validateArguments = 1;
            context->beginEnd = kBeginEndOutside;
            EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
            EXPECT_EQ(doubles(c.pname, 4), before);
            EXPECT_EQ(context->state.transform.clipPlanes[0][1], plane1);
        }
    }
    // Outside, the clip plane past the implementation's count is refused.
    const GLdouble plane[4] = {1, 2, 3, 4};
    proc<decltype(&::glClipPlane)>("glClipPlane")(GL_CLIP_PLANE0 + context->limits.limit5, plane);
    EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
    proc<decltype(&::glAlphaFunc)>("glAlphaFunc")(GL_ALWAYS + 1, 0.5f);
    EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
}

// The checks the GL ES sets make themselves: refused values change nothing.
TEST_F(StateSetterEntries, GlesChecksOfTheirOwn) {
    struct Case {
        const char* what;
        const dritest::EglApi* api;
        std::function<void()> call;
        GLenum error;
        GLenum pname;
        double value;  // what the query reads after the call
    };
    const Case cases[] = {
        // GL ES 1.x serves five hints; the mode is checked before the target.
        {"polygon smooth hint", &dritest::kEglEs11,
         [] { proc<decltype(&::glHint)>("glHint")(GL_POLYGON_SMOOTH_HINT, GL_NICEST); }, GL_INVALID_ENUM,
         GL_POLYGON_SMOOTH_HINT, GL_DONT_CARE},
        {"bad hint mode", &dritest::kEglEs11, [] { proc<decltype(&::glHint)>("glHint")(GL_FOG_HINT, 0); },
         GL_INVALID_ENUM, GL_FOG_HINT, GL_DONT_CARE},
        {"alpha func below the range", &dritest::kEglEs11,
         [] { proc<decltype(&::glAlphaFunc)>("glAlphaFunc")(GL_NEVER - 1, 0.5f); }, GL_INVALID_ENUM, GL_ALPHA_TEST_FUNC,
         GL_ALWAYS},
        {"zero fixed line width", &dritest::kEglEs11, [] { proc<FixedSetter1>("glLineWidthx")(0); }, GL_INVALID_VALUE,
         GL_LINE_WIDTH, 1.0},
        // GL ES 2.0-3.2: the derivative and mipmap hints only.
        {"fog hint", &dritest::kEglEs32, [] { proc<decltype(&::glHint)>("glHint")(GL_FOG_HINT, GL_NICEST); },
         GL_INVALID_ENUM, GL_GENERATE_MIPMAP_HINT, GL_DONT_CARE},
        // GL_EXT_blend_func_extended takes the dual-source factors on
        // either side; an unknown factor stays refused.
        {"dual-source destination", &dritest::kEglEs32,
         [] { proc<decltype(&::glBlendFunc)>("glBlendFunc")(GL_ONE, GL_SRC1_COLOR); }, GL_NO_ERROR, GL_BLEND_DST_RGB,
         GL_SRC1_COLOR},
        {"dual-source in the separate form", &dritest::kEglEs32,
         [] { proc<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate")(GL_SRC1_ALPHA, GL_ZERO, GL_ONE, GL_ZERO); },
         GL_NO_ERROR, GL_BLEND_SRC_RGB, GL_SRC1_ALPHA},
        {"no factor in the separate form", &dritest::kEglEs32,
         [] { proc<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate")(GL_ONE, GL_ZERO, GL_ONE, 0x8005); },
         GL_INVALID_ENUM, GL_BLEND_SRC_RGB, GL_ONE},
        {"GL_BLEND_EQUATION_RGB is no equation", &dritest::kEglEs32,
         [] { proc<PFNGLBLENDEQUATIONSEPARATEPROC>("glBlendEquationSeparate")(0x8009, GL_FUNC_ADD); }, GL_INVALID_ENUM,
         GL_BLEND_EQUATION_RGB, GL_FUNC_ADD},
        {"dual-source source", &dritest::kEglEs32,
         [] { proc<decltype(&::glBlendFunc)>("glBlendFunc")(GL_SRC1_COLOR, GL_ZERO); }, GL_NO_ERROR, GL_BLEND_SRC_RGB,
         GL_SRC1_COLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLContext* context = use(*c.api);
        ASSERT_NE(context, nullptr);
        c.call();
        EXPECT_EQ(error(), c.error);
        EXPECT_EQ(doubles(c.pname, 1)[0], c.value);
    }
    // Unchecked, a hint the set does not serve is ignored and a bad mode is
    // stored as given; the fixed-point sample coverage takes the low byte of
    // its flag.
    GLContext* context = use(dritest::kEglEs11);
    ASSERT_NE(context, nullptr);
    context->validateArguments = 0;
    proc<decltype(&::glHint)>("glHint")(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    proc<decltype(&::glHint)>("glHint")(GL_FOG_HINT, 0x1234);
    context->validateArguments = 1;
    EXPECT_EQ(doubles(GL_POLYGON_SMOOTH_HINT, 1)[0], GL_DONT_CARE);
    EXPECT_EQ(doubles(GL_FOG_HINT, 1)[0], 0x1234);
    using SampleCoveragex = void (*)(GLint, GLboolean);
    proc<SampleCoveragex>("glSampleCoveragex")(0x8000, GLboolean(0x100 & 0xFF));
    GLint fixed = 0;
    proc<GetFixedv>("glGetFixedv")(GL_SAMPLE_COVERAGE_VALUE, &fixed);
    EXPECT_EQ(fixed, 0x8000);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

}  // namespace
