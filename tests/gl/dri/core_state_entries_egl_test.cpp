// The enable, hint, stencil, blend, depth, mask, clamp, multisample,
// barrier, point, polygon-mode and pixel-store commands as an application
// calls them: by name through libgbm and EGL in a GL 4.5 core context of the
// simulated machine, with the context's argument checks on and off. Each row
// names the error and what the state holds afterwards (or still holds), and
// the rows of a table run in order on one context.
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gl/api/core/fragment_entries_core.h"
#include "gl/api/core/raster_entries_core.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/state_dirty.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

// Enums the core header leaves out.
constexpr GLenum kGlLighting = 0x0B50;
constexpr GLenum kGlTexture2D = 0x0DE1;
constexpr GLenum kGlPointSprite = 0x8861;
constexpr GLenum kGlFogHint = 0x0C54;
constexpr GLenum kGlPointSizeMin = 0x8126;
constexpr GLenum kGlPointSizeMax = 0x8127;
constexpr GLenum kGlPointDistanceAttenuation = 0x8129;
constexpr GLenum kGlMultiplyKhr = 0x9294;
constexpr GLenum kGlClampVertexColor = 0x891A;
constexpr GLenum kGlClampFragmentColor = 0x891B;
constexpr GLenum kGlDepthTextureMode = 0x884B;
constexpr GLenum kGlGenerateMipmap = 0x8191;
constexpr GLenum kGlTexturePriority = 0x8066;
constexpr GLenum kGlIntensity = 0x8049;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLENABLEPROC, glEnable);
    GL_PROC(PFNGLDISABLEPROC, glDisable);
    GL_PROC(PFNGLISENABLEDPROC, glIsEnabled);
    GL_PROC(PFNGLENABLEIPROC, glEnablei);
    GL_PROC(PFNGLISENABLEDIPROC, glIsEnabledi);
    GL_PROC(PFNGLHINTPROC, glHint);
    GL_PROC(PFNGLSTENCILFUNCPROC, glStencilFunc);
    GL_PROC(PFNGLSTENCILOPPROC, glStencilOp);
    GL_PROC(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate);
    GL_PROC(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate);
    GL_PROC(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate);
    GL_PROC(PFNGLDEPTHFUNCPROC, glDepthFunc);
    GL_PROC(PFNGLDEPTHMASKPROC, glDepthMask);
    GL_PROC(PFNGLCOLORMASKPROC, glColorMask);
    GL_PROC(PFNGLCOLORMASKIPROC, glColorMaski);
    GL_PROC(PFNGLLOGICOPPROC, glLogicOp);
    GL_PROC(PFNGLBLENDCOLORPROC, glBlendColor);
    GL_PROC(PFNGLBLENDFUNCPROC, glBlendFunc);
    GL_PROC(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate);
    GL_PROC(PFNGLBLENDFUNCIPROC, glBlendFunci);
    GL_PROC(PFNGLBLENDEQUATIONPROC, glBlendEquation);
    GL_PROC(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate);
    GL_PROC(PFNGLBLENDEQUATIONIPROC, glBlendEquationi);
    GL_PROC(PFNGLCLAMPCOLORPROC, glClampColor);
    GL_PROC(PFNGLSAMPLECOVERAGEPROC, glSampleCoverage);
    GL_PROC(PFNGLSAMPLEMASKIPROC, glSampleMaski);
    GL_PROC(PFNGLMINSAMPLESHADINGPROC, glMinSampleShading);
    GL_PROC(PFNGLMEMORYBARRIERPROC, glMemoryBarrier);
    GL_PROC(PFNGLMEMORYBARRIERBYREGIONPROC, glMemoryBarrierByRegion);
    GL_PROC(PFNGLPOINTPARAMETERFPROC, glPointParameterf);
    GL_PROC(PFNGLPOINTPARAMETERFVPROC, glPointParameterfv);
    GL_PROC(PFNGLPOINTPARAMETERIPROC, glPointParameteri);
    GL_PROC(PFNGLPOLYGONMODEPROC, glPolygonMode);
    GL_PROC(PFNGLPIXELSTOREIPROC, glPixelStorei);
    GL_PROC(PFNGLPIXELSTOREFPROC, glPixelStoref);
    using DepthBoundsProc = void (*)(GLdouble, GLdouble);
    GL_PROC(DepthBoundsProc, glDepthBoundsEXT);
    GL_PROC(PFNGLGETBOOLEANVPROC, glGetBooleanv);
    GL_PROC(PFNGLGENTEXTURESPROC, glGenTextures);
    GL_PROC(PFNGLBINDTEXTUREPROC, glBindTexture);
    GL_PROC(PFNGLDELETETEXTURESPROC, glDeleteTextures);
    GL_PROC(PFNGLTEXPARAMETERIPROC, glTexParameteri);
    GL_PROC(PFNGLTEXPARAMETERFPROC, glTexParameterf);
    GL_PROC(PFNGLTEXPARAMETERIVPROC, glTexParameteriv);
    GL_PROC(PFNGLGETTEXPARAMETERIVPROC, glGetTexParameteriv);
};

struct Row {
    const char* what;
    bool checks;
    std::function<void(Gl&)> call;
    GLenum error;
    // What the call must have left in the context's state (or kept there),
    // with the marks it set since the row began.
    std::function<bool(const GLContext*)> state;
};

int g_hookCalls = 0;
intptr_t countingHook(GLContext*) { return ++g_hookCalls, 0; }
void countingBarrier(GLContext*, uint32_t) { ++g_hookCalls; }

class CoreStateEntries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ASSERT_GE(context->limits.maxDrawBuffers, 2u);
        compatibilityWas = extIsEnabled(context, "GL_ARB_compatibility");
    }
    void TearDown() override {
        extSetEnabled(&context->extensions, "GL_ARB_compatibility", compatibilityWas);
        context->forwardCompatible = 0;
        dritest::EglSessionTest::TearDown();
    }

    void run(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            StateDirtySet& d = context->hwDirty;
            d.groups = 0;
            d.hintBits = d.blendBits = 0;
            d.fragmentTestBits = 0;
            d.pointBits = d.multisampleBits = 0;
            context->validateArguments = row.checks ? 1 : 0;
            row.call(gl);
            context->validateArguments = 1;
            EXPECT_EQ(gl.glGetError(), row.error);
            if (row.state) {
                EXPECT_TRUE(row.state(context));
            }
        }
    }

public:
    GLContext* context = nullptr;
    Gl gl;
    uint8_t compatibilityWas = 0;
};

bool marked(const GLContext* c, uint32_t group) { return (c->hwDirty.groups & group) != 0; }

TEST_F(CoreStateEntries, EnablesRefuseTheLegacyCapabilitiesWhateverTheGate) {
    const GLuint buffers = context->limits.maxDrawBuffers;
    run({
        {"lighting", true, [](Gl& g) { g.glEnable(kGlLighting); }, GL_INVALID_OPERATION,
         [](const GLContext* c) { return !c->state.enables.lighting; }},
        {"lighting, unchecked", false, [](Gl& g) { g.glEnable(kGlLighting); }, GL_INVALID_OPERATION,
         [](const GLContext* c) { return !c->state.enables.lighting; }},
        {"2D texturing", true, [](Gl& g) { g.glDisable(kGlTexture2D); }, GL_INVALID_OPERATION, nullptr},
        {"enable the cube map target", true, [](Gl& g) { g.glEnable(GL_TEXTURE_CUBE_MAP); }, GL_INVALID_OPERATION,
         nullptr},
        {"disable the cube map target passes", true, [](Gl& g) { g.glDisable(GL_TEXTURE_CUBE_MAP); }, GL_NO_ERROR,
         nullptr},
        {"point sprite while the compatibility flag is set", true, [](Gl& g) { g.glEnable(kGlPointSprite); },
         GL_NO_ERROR, [](const GLContext* c) { return c->state.enables.pointSprite == 1; }},
        {"point sprite is never disabled", true, [](Gl& g) { g.glDisable(kGlPointSprite); }, GL_INVALID_OPERATION,
         [](const GLContext* c) { return c->state.enables.pointSprite == 1; }},
        {"depth test", true, [](Gl& g) { g.glEnable(GL_DEPTH_TEST); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.enables.depthTest || c->state.writeMasks.pendingMaskWord & 0x2; }},
        {"an unknown capability", true, [](Gl& g) { g.glEnable(0x1234); }, GL_INVALID_ENUM, nullptr},
        {"blend of the last draw buffer", true, [buffers](Gl& g) { g.glEnablei(GL_BLEND, buffers - 1); }, GL_NO_ERROR,
         [buffers](const GLContext* c) { return c->state.enables.blendEnables[buffers - 1] == 1; }},
        {"blend past the draw buffers", true, [buffers](Gl& g) { g.glEnablei(GL_BLEND, buffers); }, GL_INVALID_VALUE,
         nullptr},
        {"blend past the draw buffers, unchecked", false, [buffers](Gl& g) { g.glEnablei(GL_BLEND, buffers); },
         GL_NO_ERROR, nullptr},
    });
    EXPECT_EQ(gl.glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(gl.glIsEnabledi(GL_BLEND, buffers - 1), GL_TRUE);
    EXPECT_EQ(gl.glIsEnabledi(GL_BLEND, buffers), GL_FALSE);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
}

TEST_F(CoreStateEntries, HintsStencilDepthAndMasks) {
    run({
        {"line smooth hint", true, [](Gl& g) { g.glHint(GL_LINE_SMOOTH_HINT, GL_NICEST); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.hints.hints[2] == GL_NICEST && (c->hwDirty.hintBits & HINT_LINE_SMOOTH) &&
                    marked(c, DIRTY_HINTS);
         }},
        {"hint mode 0", true, [](Gl& g) { g.glHint(GL_LINE_SMOOTH_HINT, 0); }, GL_INVALID_ENUM,
         [](const GLContext* c) { return c->state.hints.hints[2] == GL_NICEST && !marked(c, DIRTY_HINTS); }},
        {"fog hint while the compatibility flag is set", true, [](Gl& g) { g.glHint(kGlFogHint, GL_FASTEST); },
         GL_NO_ERROR,
         [](const GLContext* c) { return c->state.hints.hints[4] == GL_FASTEST && (c->hwDirty.hintBits & HINT_FOG); }},
        {"unknown hint target", true, [](Gl& g) { g.glHint(0x1234, GL_NICEST); }, GL_INVALID_ENUM, nullptr},
        {"unknown hint target, unchecked", false, [](Gl& g) { g.glHint(0x1234, GL_NICEST); }, GL_NO_ERROR,
         [](const GLContext* c) { return !marked(c, DIRTY_HINTS); }},
        {"stencil func: negative reference stored as 0", true, [](Gl& g) { g.glStencilFunc(GL_LESS, -5, 0xFF); },
         GL_NO_ERROR,
         [](const GLContext* c) {
             const StencilState& s = c->state.stencil;
             return s.separate[0].func == GL_LESS && s.separate[1].ref == 0 && s.separate[1].valueMask == 0xFF &&
                    (c->hwDirty.fragmentTestBits & (FRAGMENT_STENCIL_FRONT_FUNC | FRAGMENT_STENCIL_BACK_FUNC)) ==
                        (FRAGMENT_STENCIL_FRONT_FUNC | FRAGMENT_STENCIL_BACK_FUNC);
         }},
        {"stencil func: not a compare function", true, [](Gl& g) { g.glStencilFunc(GL_KEEP, 1, 1); }, GL_INVALID_ENUM,
         [](const GLContext* c) { return c->state.stencil.separate[0].func == GL_LESS; }},
        {"stencil op: one not an op", true, [](Gl& g) { g.glStencilOp(GL_KEEP, GL_LESS, GL_KEEP); }, GL_INVALID_ENUM,
         nullptr},
        {"front stencil func alone", true, [](Gl& g) { g.glStencilFuncSeparate(GL_FRONT, GL_GREATER, 3, 7); },
         GL_NO_ERROR,
         [](const GLContext* c) {
             const StencilState& s = c->state.stencil;
             return s.separate[0].func == GL_GREATER && s.separate[0].ref == 3 && s.separate[1].func == GL_LESS &&
                    c->hwDirty.fragmentTestBits == FRAGMENT_STENCIL_FRONT_FUNC;
         }},
        {"separate func: not a face", true, [](Gl& g) { g.glStencilFuncSeparate(GL_CW, GL_LESS, 0, 0); },
         GL_INVALID_ENUM, nullptr},
        {"separate func: not a face, unchecked", false, [](Gl& g) { g.glStencilFuncSeparate(GL_CW, GL_NEVER, 0, 0); },
         GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.stencil.separate[0].func == GL_GREATER && c->hwDirty.fragmentTestBits == 0;
         }},
        {"back stencil ops alone", true,
         [](Gl& g) { g.glStencilOpSeparate(GL_BACK, GL_ZERO, GL_INCR_WRAP, GL_REPLACE); }, GL_NO_ERROR,
         [](const GLContext* c) {
             const StencilState& s = c->state.stencil;
             return s.separate[1].depthFailOp == GL_INCR_WRAP && s.separate[0].depthFailOp == GL_KEEP &&
                    c->hwDirty.fragmentTestBits == FRAGMENT_STENCIL_BACK_OPS;
         }},
        {"both write masks", true, [](Gl& g) { g.glStencilMaskSeparate(GL_FRONT_AND_BACK, 0x0F); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.stencil.separate[0].writeMask == 0x0F && c->state.stencil.separate[1].writeMask == 0x0F;
         }},
        {"depth func", true, [](Gl& g) { g.glDepthFunc(GL_GEQUAL); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.depth.func == GL_GEQUAL && (c->hwDirty.fragmentTestBits & FRAGMENT_DEPTH_FUNC);
         }},
        {"depth func: not a compare function", true, [](Gl& g) { g.glDepthFunc(GL_ZERO); }, GL_INVALID_ENUM,
         [](const GLContext* c) { return c->state.depth.func == GL_GEQUAL; }},
        {"depth writes off", true, [](Gl& g) { g.glDepthMask(GL_FALSE); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.depth.writeMask == 0; }},
        {"colour mask of buffer 1 goes to the pending word", true,
         [](Gl& g) { g.glColorMaski(1, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return ((c->state.writeMasks.pendingColorMaskWord >> 4) & 0xF) == 0x5 &&
                    (c->state.writeMasks.pendingColorMaskWord & 0xF) == 0xF;
         }},
        {"colour mask past the draw buffers", true,
         [](Gl& g) { g.glColorMaski(0xFFFFFFFFu, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }, GL_INVALID_VALUE, nullptr},
        {"colour mask past the draw buffers, unchecked", false,
         [](Gl& g) { g.glColorMaski(64, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }, GL_NO_ERROR,
         [](const GLContext* c) { return (c->state.writeMasks.pendingColorMaskWord & 0xF) == 0xF; }},
        {"logic op", true, [](Gl& g) { g.glLogicOp(GL_XOR); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.colorBuffer.logicOpMode == GL_XOR; }},
        {"logic op: not an op", true, [](Gl& g) { g.glLogicOp(GL_NEVER); }, GL_INVALID_ENUM,
         [](const GLContext* c) { return c->state.colorBuffer.logicOpMode == GL_XOR; }},
        {"depth bounds: the upper one clamped to 1", true, [](Gl& g) { g.glDepthBoundsEXT(0.8, 2.0); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.depth.boundsMin == 0.8f && c->state.depth.boundsMax == 1.0f; }},
        {"depth bounds: NaN is 1, below 0 is 0", true, [](Gl& g) { g.glDepthBoundsEXT(-3, std::nan("")); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.depth.boundsMin == 0.0f && c->state.depth.boundsMax == 1.0f; }},
        {"depth bounds out of order", true, [](Gl& g) { g.glDepthBoundsEXT(0.9, 0.1); }, GL_INVALID_VALUE,
         [](const GLContext* c) { return c->state.depth.boundsMax == 1.0f; }},
    });
}

TEST_F(CoreStateEntries, BlendingClampsMultisampleAndBarriers) {
    const GLuint last = context->limits.maxDrawBuffers - 1;
    g_hookCalls = 0;
    context->hooks.MemoryBarrier = countingBarrier;
    run({
        {"dual-source destination in glBlendFunc", true, [](Gl& g) { g.glBlendFunc(GL_ONE, GL_SRC1_COLOR); },
         GL_NO_ERROR, [](const GLContext* c) { return c->state.colorBuffer.blendDstRGB[0] == GL_SRC1_COLOR; }},
        {"an unknown destination in glBlendFunc", true, [](Gl& g) { g.glBlendFunc(GL_ONE, 0x0309); }, GL_INVALID_ENUM,
         [](const GLContext* c) { return c->state.colorBuffer.blendDstRGB[0] == GL_SRC1_COLOR; }},
        {"dual-source destination in glBlendFuncSeparate", true,
         [](Gl& g) { g.glBlendFuncSeparate(GL_ONE, GL_SRC1_COLOR, GL_ONE, GL_ONE); }, GL_NO_ERROR,
         [last](const GLContext* c) {
             return c->state.colorBuffer.blendDstRGB[last] == GL_SRC1_COLOR &&
                    c->state.colorBuffer.blendDstAlpha[0] == GL_ONE && (c->hwDirty.blendBits & BLEND_FUNCTIONS);
         }},
        {"saturate as source", true, [](Gl& g) { g.glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE); }, GL_NO_ERROR,
         [last](const GLContext* c) {
             const ColorBufferState& cb = c->state.colorBuffer;
             return cb.blendSrcRGB[last] == GL_SRC_ALPHA_SATURATE && cb.blendSrcAlpha[0] == GL_SRC_ALPHA_SATURATE &&
                    cb.blendDstAlpha[0] == GL_ONE;
         }},
        {"the same factors again mark nothing", true, [](Gl& g) { g.glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE); },
         GL_NO_ERROR, [](const GLContext* c) { return !marked(c, DIRTY_BLEND); }},
        {"saturate as destination", true, [](Gl& g) { g.glBlendFunc(GL_ONE, GL_SRC_ALPHA_SATURATE); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.colorBuffer.blendDstRGB[0] == GL_SRC_ALPHA_SATURATE; }},
        {"one buffer's factors", true, [last](Gl& g) { g.glBlendFunci(last, GL_ZERO, GL_SRC1_ALPHA); }, GL_NO_ERROR,
         [last](const GLContext* c) {
             return c->state.colorBuffer.blendDstRGB[last] == GL_SRC1_ALPHA &&
                    c->state.colorBuffer.blendDstRGB[0] == GL_SRC_ALPHA_SATURATE;
         }},
        {"factors past the draw buffers: the index first", true,
         [last](Gl& g) { g.glBlendFunci(last + 1, 0x1234, GL_ONE); }, GL_INVALID_VALUE, nullptr},
        {"factors past the draw buffers, unchecked", false, [last](Gl& g) { g.glBlendFunci(last + 1, GL_ONE, GL_ONE); },
         GL_NO_ERROR, [](const GLContext* c) { return !marked(c, DIRTY_BLEND); }},
        {"advanced equation", true, [](Gl& g) { g.glBlendEquation(kGlMultiplyKhr); }, GL_NO_ERROR,
         [last](const GLContext* c) {
             return c->state.colorBuffer.blendEquationAlpha[last] == kGlMultiplyKhr &&
                    (c->hwDirty.blendBits & BLEND_EQUATIONS);
         }},
        {"advanced equation in the separate form", true,
         [](Gl& g) { g.glBlendEquationSeparate(kGlMultiplyKhr, GL_FUNC_ADD); }, GL_INVALID_ENUM, nullptr},
        {"one buffer's equation", true, [](Gl& g) { g.glBlendEquationi(0, GL_MAX); }, GL_NO_ERROR,
         [last](const GLContext* c) {
             return c->state.colorBuffer.blendEquationRGB[0] == GL_MAX &&
                    c->state.colorBuffer.blendEquationRGB[last] == kGlMultiplyKhr;
         }},
        {"blend colour unclamped", true, [](Gl& g) { g.glBlendColor(2, -1, 0.5f, 1); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.colorBuffer.blendColor[0] == 2.0f && c->state.colorBuffer.blendColor[1] == -1.0f;
         }},
        {"fragment clamp with the compatibility flag", true,
         [](Gl& g) { g.glClampColor(kGlClampFragmentColor, GL_TRUE); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.colorBuffer.clampFragmentColor == GL_TRUE &&
                    c->state.enables.fragmentColorClamp == GL_TRUE &&
                    (c->hwDirty.framebufferBits & FRAMEBUFFER_FRAGMENT_CLAMP);
         }},
        {"read clamp: not a clamp", true, [](Gl& g) { g.glClampColor(GL_CLAMP_READ_COLOR, 7); }, GL_INVALID_ENUM,
         nullptr},
        {"read clamp", true, [](Gl& g) { g.glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.colorBuffer.clampReadColor == GL_FALSE; }},
        {"sample coverage clamped", true, [](Gl& g) { g.glSampleCoverage(3.0f, GL_TRUE); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.multisample.coverageValue == 1.0f && c->state.multisample.coverageInvert == 1 &&
                    (c->hwDirty.multisampleBits & MULTISAMPLE_COVERAGE_VALUE);
         }},
        {"min sample shading clamped", true, [](Gl& g) { g.glMinSampleShading(-2.0f); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.multisample.minSampleShading == 0.0f; }},
        {"sample mask word 0", true, [](Gl& g) { g.glSampleMaski(0, 0x5); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.sampleMaskWord == 0x5; }},
        {"sample mask past the words", true, [](Gl& g) { g.glSampleMaski(1, 0); }, GL_INVALID_VALUE,
         [](const GLContext* c) { return c->state.sampleMaskWord == 0x5; }},
        {"sample mask past the words, unchecked", false, [](Gl& g) { g.glSampleMaski(1000, 0); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.sampleMaskWord == 0x5; }},
        {"every barrier", true, [](Gl& g) { g.glMemoryBarrier(GL_ALL_BARRIER_BITS); }, GL_NO_ERROR, nullptr},
        {"no barrier", true, [](Gl& g) { g.glMemoryBarrier(0); }, GL_NO_ERROR, nullptr},
        {"a bit no barrier has", true, [](Gl& g) { g.glMemoryBarrier(0x10); }, GL_INVALID_VALUE, nullptr},
        {"a barrier a region barrier lacks", true,
         [](Gl& g) { g.glMemoryBarrierByRegion(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT); }, GL_INVALID_VALUE, nullptr},
    });
    EXPECT_EQ(g_hookCalls, 2);  // the two accepted glMemoryBarrier calls

    // In a forward-compatible context only the read clamp is taken.
    context->forwardCompatible = 1;
    const uint32_t vertexClamp = context->state.lighting.clampVertexColor;
    gl.glClampColor(kGlClampVertexColor, vertexClamp == GL_TRUE ? GL_FALSE : GL_TRUE);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(context->state.lighting.clampVertexColor, vertexClamp);
}

// The process-wide compatibility flag is set by every context creation in
// the driver; the rows that need it clear run the entries of this process's
// copy of the driver code, whose flag the test can clear, on the same
// context.
TEST_F(CoreStateEntries, LegacyValuesRefusedWithoutTheCompatibilityFlag) {
    extSetEnabled(&context->extensions, "GL_ARB_compatibility", false);
    run({
        {"fog hint", true, [this](Gl&) { glHint_core_body(context, kGlFogHint, GL_NICEST); }, GL_INVALID_OPERATION,
         [](const GLContext* c) { return c->state.hints.hints[4] == GL_DONT_CARE && !marked(c, DIRTY_HINTS); }},
        {"fog hint, unchecked", false, [this](Gl&) { glHint_core_body(context, kGlFogHint, GL_NICEST); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.hints.hints[4] == GL_NICEST; }},
        {"point sprite", true, [this](Gl&) { glEnable_core_body(context, kGlPointSprite); }, GL_INVALID_OPERATION,
         [](const GLContext* c) { return c->state.enables.pointSprite == 0; }},
        {"fragment clamp", true, [this](Gl&) { glClampColor_core_body(context, kGlClampFragmentColor, GL_TRUE); },
         GL_INVALID_ENUM, [](const GLContext* c) { return c->state.colorBuffer.clampFragmentColor != GL_TRUE; }},
        {"read clamp is always taken", true,
         [this](Gl&) { glClampColor_core_body(context, GL_CLAMP_READ_COLOR, GL_TRUE); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.colorBuffer.clampReadColor == GL_TRUE; }},
    });
}

TEST_F(CoreStateEntries, PointParametersAndPolygonModes) {
    const float maxSize = context->limits.pointSizeMax;
    const float attenuation[3] = {1, 2, 3};
    run({
        {"size maximum clamped to the limit", true, [](Gl& g) { g.glPointParameterf(kGlPointSizeMax, 1e6f); },
         GL_NO_ERROR,
         [maxSize](const GLContext* c) {
             return c->state.point.sizeMax == maxSize && (c->hwDirty.pointBits & POINT_SIZE_MAX) &&
                    marked(c, DIRTY_POINT);
         }},
        {"size minimum below the smallest size kept as given", true,
         [](Gl& g) { g.glPointParameterf(kGlPointSizeMin, 0.25f); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.point.sizeMin == 0.25f && (c->hwDirty.pointBits & POINT_SIZE_MIN); }},
        {"size minimum below 0", true, [](Gl& g) { g.glPointParameterf(kGlPointSizeMin, -1); }, GL_INVALID_VALUE,
         [](const GLContext* c) { return !marked(c, DIRTY_POINT); }},
        {"sprite origin not an origin", true, [](Gl& g) { g.glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_RED); },
         GL_INVALID_VALUE, [](const GLContext* c) { return c->state.point.spriteCoordOrigin == GL_UPPER_LEFT; }},
        {"sprite origin from a float", true,
         [](Gl& g) { g.glPointParameterf(GL_POINT_SPRITE_COORD_ORIGIN, float(GL_LOWER_LEFT)); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.point.spriteCoordOrigin == GL_LOWER_LEFT && (c->hwDirty.pointBits & POINT_SPRITE_ORIGIN);
         }},
        {"attenuation through the vector form", true,
         [&attenuation](Gl& g) { g.glPointParameterfv(kGlPointDistanceAttenuation, attenuation); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.point.distanceAttenuation[2] == 3.0f; }},
        {"attenuation through the scalar form", true,
         [](Gl& g) { g.glPointParameterf(kGlPointDistanceAttenuation, 1); }, GL_INVALID_ENUM, nullptr},
        {"fade threshold", true, [](Gl& g) { g.glPointParameteri(GL_POINT_FADE_THRESHOLD_SIZE, 4); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.point.fadeThresholdSize == 4.0f; }},
        {"polygon mode of one face", true, [](Gl& g) { g.glPolygonMode(GL_FRONT, GL_LINE); }, GL_INVALID_OPERATION,
         [](const GLContext* c) { return c->state.polygon.frontMode == GL_FILL; }},
        {"polygon mode of both faces", true, [](Gl& g) { g.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.polygon.frontMode == GL_LINE && c->state.polygon.backMode == GL_LINE;
         }},
        {"polygon mode not a mode", true, [](Gl& g) { g.glPolygonMode(GL_FRONT_AND_BACK, GL_FRONT); }, GL_INVALID_ENUM,
         nullptr},
        {"polygon mode of the back face, unchecked", false, [](Gl& g) { g.glPolygonMode(GL_BACK, GL_POINT); },
         GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.polygon.frontMode == GL_LINE && c->state.polygon.backMode == GL_POINT;
         }},
    });
}

TEST_F(CoreStateEntries, PixelStoreRecordsAndTheHook) {
    g_hookCalls = 0;
    context->hooks.PixelStoreChanged = countingHook;
    const PixelStoreRecords& p = context->pixelStore;
    ASSERT_EQ(p.unpack.alignment, 4);
    ASSERT_EQ(p.pack.alignment, 4);
    run({
        {"unpack alignment 3", true, [](Gl& g) { g.glPixelStorei(GL_UNPACK_ALIGNMENT, 3); }, GL_INVALID_VALUE,
         [](const GLContext* c) { return c->pixelStore.unpack.alignment == 4; }},
        {"unpack alignment 3, unchecked, is not stored", false, [](Gl& g) { g.glPixelStorei(GL_UNPACK_ALIGNMENT, 3); },
         GL_NO_ERROR, [](const GLContext* c) { return c->pixelStore.unpack.alignment == 4; }},
        {"pack alignment 8", true, [](Gl& g) { g.glPixelStorei(GL_PACK_ALIGNMENT, 8); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->pixelStore.pack.alignment == 8 && c->pixelStore.unpack.alignment == 4; }},
        {"negative skip images is taken", true, [](Gl& g) { g.glPixelStorei(GL_UNPACK_SKIP_IMAGES, -1); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->pixelStore.unpack.skipImages == -1; }},
        {"negative row length", true, [](Gl& g) { g.glPixelStorei(GL_PACK_ROW_LENGTH, -1); }, GL_INVALID_VALUE,
         [](const GLContext* c) { return c->pixelStore.pack.rowLength == 0; }},
        {"swap bytes stored as a flag", true, [](Gl& g) { g.glPixelStorei(GL_UNPACK_SWAP_BYTES, 5); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->pixelStore.unpack.swapBytes == 1; }},
        {"compressed block size", true, [](Gl& g) { g.glPixelStorei(GL_PACK_COMPRESSED_BLOCK_SIZE, 16); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->pixelStore.pack.compressedBlockSize == 16; }},
        {"unknown pname", true, [](Gl& g) { g.glPixelStorei(0x1234, 1); }, GL_INVALID_ENUM, nullptr},
        {"unknown pname, unchecked", false, [](Gl& g) { g.glPixelStorei(0x1234, 1); }, GL_NO_ERROR, nullptr},
        {"float row length rounded half away from zero", true,
         [](Gl& g) { g.glPixelStoref(GL_UNPACK_ROW_LENGTH, 2.5f); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->pixelStore.unpack.rowLength == 3; }},
        {"float alignment rounded", true, [](Gl& g) { g.glPixelStoref(GL_UNPACK_ALIGNMENT, 1.6f); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->pixelStore.unpack.alignment == 2; }},
        {"float LSB first is a flag", true, [](Gl& g) { g.glPixelStoref(GL_PACK_LSB_FIRST, 0.25f); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->pixelStore.pack.lsbFirst == 1; }},
        {"float skip pixels negative", true, [](Gl& g) { g.glPixelStoref(GL_UNPACK_SKIP_PIXELS, -1.0f); },
         GL_INVALID_VALUE, [](const GLContext* c) { return c->pixelStore.unpack.skipPixels == 0; }},
    });
    // Every call that was not refused told the hardware layer, unknown and
    // unstored ones included.
    EXPECT_EQ(g_hookCalls, 9);

    context->forwardCompatible = 1;
    gl.glPixelStorei(GL_UNPACK_LSB_FIRST, 1);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    gl.glPixelStoref(GL_UNPACK_LSB_FIRST, 1);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(p.unpack.lsbFirst, 0);
}

// The two private commands of the set: a player command reaches the hardware
// layer's debug control with its text (never a null one) and answers 0; a
// swap hint records nothing and marks nothing.
std::vector<std::string> g_playerLines;
void recordPlayerCommand(GLContext*, const char* line) { g_playerLines.push_back(line); }

TEST_F(CoreStateEntries, PlayerCommandsAndSwapHints) {
    using PlayerCommandNew = GLint (*)(const GLchar*);
    using AddSwapHintRect = void (*)(GLint, GLint, GLsizei, GLsizei);
    auto player = dritest::glProcOf<PlayerCommandNew>("glPlayerCommandNew");
    auto swapHint = dritest::glProcOf<AddSwapHintRect>("glAddSwapHintRectWIN");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(swapHint, nullptr);
    g_playerLines.clear();
    context->hooks.PlayerCommand = recordPlayerCommand;
    EXPECT_EQ(player("LH_CONTROL_CMD DUMP 1"), 0);
    EXPECT_EQ(player(nullptr), 0);
    EXPECT_EQ(g_playerLines, std::vector<std::string>{"LH_CONTROL_CMD DUMP 1"});
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));

    context->hwDirty.groups = 0;
    swapHint(0, 0, 16, 16);
    swapHint(-4, -4, -1, -1);  // no checks: nothing to refuse
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(context->hwDirty.groups, 0u);
}

// Quads, and the query whether they follow the provoking-vertex convention,
// are gone from the core profile after GL 3.2: the 4.5 context refuses the
// pname and writes nothing, a 3.2 one answers it.
TEST_F(CoreStateEntries, QuadsFollowProvokingVertexIsAPnameOfCore32Only) {
    auto* device = const_cast<GLDevice*>(context->services.device);
    ASSERT_NE(device, nullptr);
    const uint8_t major = device->glMajor, minor = device->glMinor;
    struct Case {
        uint8_t major, minor;
        bool checks;
        GLenum error;
        GLboolean value;  // what the query leaves in a variable that held 7
    };
    static const Case cases[] = {
        {4, 5, true, GL_INVALID_ENUM, 7},
        {4, 5, false, GL_NO_ERROR, 7},
        {3, 3, true, GL_INVALID_ENUM, 7},
        {3, 2, true, GL_NO_ERROR, GL_TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + (c.checks ? " checked" : " unchecked"));
        device->glMajor = c.major;
        device->glMinor = c.minor;
        context->validateArguments = c.checks ? 1 : 0;
        GLboolean value = 7;
        gl.glGetBooleanv(GL_QUADS_FOLLOW_PROVOKING_VERTEX_CONVENTION, &value);
        context->validateArguments = 1;
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(value, c.value);
    }
    device->glMajor = major;
    device->glMinor = minor;
}

// The core profile has no depth texture mode, generated mipmaps or texture
// priority: though the process-wide compatibility flag is on, the core
// context refuses them with GL_INVALID_ENUM (applications probe for it) and
// the texture keeps its values; the modern parameters beside them pass.
TEST_F(CoreStateEntries, LegacyTextureParametersRefusedInTheCoreProfile) {
    ASSERT_TRUE(context->coreProfile);
    ASSERT_TRUE(extIsEnabled(context, "GL_ARB_compatibility"));
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    const GLint intensity = GLint(kGlIntensity);
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Case cases[] = {
        {"depth texture mode", [&] { gl.glTexParameteri(GL_TEXTURE_2D, kGlDepthTextureMode, intensity); },
         GL_INVALID_ENUM},
        {"depth texture mode, vector", [&] { gl.glTexParameteriv(GL_TEXTURE_2D, kGlDepthTextureMode, &intensity); },
         GL_INVALID_ENUM},
        {"generate mipmap", [&] { gl.glTexParameteri(GL_TEXTURE_2D, kGlGenerateMipmap, GL_TRUE); }, GL_INVALID_ENUM},
        {"priority", [&] { gl.glTexParameterf(GL_TEXTURE_2D, kGlTexturePriority, 0.5f); }, GL_INVALID_ENUM},
        {"compare mode", [&] { gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE); },
         GL_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(gl.glGetError(), c.error);
    }
    GLint compare = 0;
    gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    EXPECT_EQ(compare, GLint(GL_COMPARE_REF_TO_TEXTURE));
    gl.glDeleteTextures(1, &texture);
}

}  // namespace
