// Capability and array enables as applications meet them, through libgbm and
// EGL on the simulated machine, in GL 4.5 core, compatibility, GL ES 1.1 and
// GL ES 3.2 contexts. glEnable and glDisable go through each set's entries;
// the core set's other enable commands are called as the shared
// implementations on the current context.
#include "gl/dispatch/gl_types.h"

#include <GL/glext.h>

#include <string>

#include "gl/api/enable_checks.h"
#include "gl/objects/vertex_array.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/state/enables.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

constexpr GLenum kPointSizeArrayOes = 0x8B9C;
constexpr GLenum kPrimitiveRestartNv = 0x8558;
#ifndef GL_TEXTURE_EXTERNAL_OES
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif

using ClientStateFn = void (*)(GLenum);

// The enable commands of the current context: by name, or for the core set
// the implementations behind the entries it will have.
struct Enables {
    GLContext* gl = nullptr;
    bool core = false;
    PFNGLENABLEPROC enableFn = nullptr;
    PFNGLDISABLEPROC disableFn = nullptr;
    PFNGLISENABLEDPROC isEnabledFn = nullptr;
    PFNGLENABLEIPROC enableiFn = nullptr;
    PFNGLDISABLEIPROC disableiFn = nullptr;
    PFNGLISENABLEDIPROC isEnablediFn = nullptr;
    ClientStateFn clientFn = nullptr;
    ClientStateFn noClientFn = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC attribFn = nullptr;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC noAttribFn = nullptr;
    PFNGLGETERRORPROC errorFn = nullptr;

    explicit Enables(bool isCore) : gl(EglSession::current()), core(isCore) {
        enableFn = glProcOf<PFNGLENABLEPROC>("glEnable");
        disableFn = glProcOf<PFNGLDISABLEPROC>("glDisable");
        isEnabledFn = glProcOf<PFNGLISENABLEDPROC>("glIsEnabled");
        enableiFn = glProcOf<PFNGLENABLEIPROC>("glEnablei");
        disableiFn = glProcOf<PFNGLDISABLEIPROC>("glDisablei");
        isEnablediFn = glProcOf<PFNGLISENABLEDIPROC>("glIsEnabledi");
        clientFn = glProcOf<ClientStateFn>("glEnableClientState");
        noClientFn = glProcOf<ClientStateFn>("glDisableClientState");
        attribFn = glProcOf<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
        noAttribFn = glProcOf<PFNGLDISABLEVERTEXATTRIBARRAYPROC>("glDisableVertexAttribArray");
        errorFn = glProcOf<PFNGLGETERRORPROC>("glGetError");
    }
    void enable(GLenum cap) { enableFn(cap); }
    void disable(GLenum cap) { disableFn(cap); }
    GLboolean isEnabled(GLenum cap) { return isEnabledFn(cap); }
    void enablei(GLenum cap, GLuint i) { core ? implEnableDisablei(gl, cap, i, 1) : enableiFn(cap, i); }
    void disablei(GLenum cap, GLuint i) { core ? implEnableDisablei(gl, cap, i, 0) : disableiFn(cap, i); }
    GLboolean isEnabledi(GLenum cap, GLuint i) { return core ? isEnabledIndexed(gl, cap, i) : isEnablediFn(cap, i); }
    void client(GLenum array, bool on) {
        if (core) return glRecordErrorIn(gl, kGLInvalidOperation);  // always refused there
        on ? clientFn(array) : noClientFn(array);
    }
    void attrib(GLuint index, bool on) {
        if (core) {
            if (!attribIndexAccepted(gl, index)) return;
            return on ? implEnableVertexAttribArray(gl, index) : implDisableVertexAttribArray(gl, index);
        }
        on ? attribFn(index) : noAttribFn(index);
    }
    GLenum error() { return errorFn(); }
};

// What the core profile's glEnable and glDisable do with a capability.
enum class Core {
    Passed,
    Removed,
    EnableRemoved,
    PointSprite,  // glEnable passes only while GL_ARB_compatibility is enabled
    ClientArray,  // unknown to the core profile's three commands (GL_INVALID_ENUM)
};

struct Cap {
    const char* name;
    GLenum cap;
    Core core;
    bool answered;         // glIsEnabled knows it
    bool accepted = true;  // glEnable knows it outside the core profile's refusal
};

#define CAP(name, core, answered) \
    { #name, name, Core::core, answered }
// Refused by the core profile, unknown to the other sets.
#define CORE_ONLY(name) \
    { #name, name, Core::Removed, false, false }

const Cap kCaps[] = {
    // Fixed-function vertex state.
    CAP(GL_LIGHTING, Removed, true),
    CAP(GL_COLOR_MATERIAL, Removed, true),
    CAP(GL_LIGHT0, Removed, true),
    CAP(GL_LIGHT7, Removed, true),
    CAP(GL_NORMALIZE, Removed, true),
    CAP(GL_RESCALE_NORMAL, Removed, true),
    CAP(GL_FOG, Removed, true),
    CAP(GL_COLOR_SUM, Removed, true),
    CAP(GL_CLIP_PLANE0, Passed, true),
    CAP(GL_CLIP_PLANE5, Passed, true),
    CAP(GL_TEXTURE_GEN_S, Removed, true),
    CAP(GL_TEXTURE_GEN_Q, Removed, true),
    CAP(GL_AUTO_NORMAL, Removed, true),
    CAP(GL_MAP1_COLOR_4, Passed, true),
    CAP(GL_MAP1_VERTEX_4, Passed, true),
    CAP(GL_MAP2_COLOR_4, Passed, true),
    CAP(GL_MAP2_VERTEX_4, Passed, true),
    CAP(GL_VERTEX_PROGRAM_TWO_SIDE, Removed, true),
    // Rasterization and multisample state.
    CAP(GL_POINT_SMOOTH, Removed, true),
    CAP(GL_POINT_SPRITE, PointSprite, true),
    CAP(GL_PROGRAM_POINT_SIZE, Passed, true),
    CAP(GL_LINE_SMOOTH, Passed, true),
    CAP(GL_LINE_STIPPLE, Removed, true),
    CAP(GL_POLYGON_SMOOTH, Passed, true),
    CAP(GL_POLYGON_STIPPLE, Removed, true),
    CAP(GL_CULL_FACE, Passed, true),
    CAP(GL_POLYGON_OFFSET_POINT, Passed, true),
    CAP(GL_POLYGON_OFFSET_LINE, Passed, true),
    CAP(GL_POLYGON_OFFSET_FILL, Passed, true),
    CAP(GL_DEPTH_CLAMP, Passed, true),
    CAP(GL_RASTERIZER_DISCARD, Passed, true),
    CAP(GL_FRAMEBUFFER_SRGB, Passed, true),
    CAP(GL_PRIMITIVE_RESTART, Passed, true),
    CAP(GL_PRIMITIVE_RESTART_FIXED_INDEX, Passed, true),
    CAP(GL_MULTISAMPLE, Passed, true),
    CAP(GL_SAMPLE_ALPHA_TO_COVERAGE, Passed, true),
    CAP(GL_SAMPLE_ALPHA_TO_ONE, Passed, true),
    CAP(GL_SAMPLE_COVERAGE, Passed, true),
    CAP(GL_SAMPLE_MASK, Passed, true),
    CAP(GL_SAMPLE_SHADING, Passed, true),
    // Fragment and framebuffer state.
    CAP(GL_ALPHA_TEST, Removed, true),
    CAP(GL_DEPTH_TEST, Passed, true),
    CAP(GL_STENCIL_TEST, Passed, true),
    CAP(GL_STENCIL_TEST_TWO_SIDE_EXT, Passed, true),
    CAP(GL_DEPTH_BOUNDS_TEST_EXT, Passed, true),
    CAP(GL_DITHER, Passed, true),
    CAP(GL_COLOR_LOGIC_OP, Passed, true),
    CAP(GL_BLEND, Passed, true),
    CAP(GL_SCISSOR_TEST, Passed, true),
    CAP(GL_BLEND_ADVANCED_COHERENT_KHR, Passed, true),
    // Texture units.
    CAP(GL_TEXTURE_1D, Removed, true),
    CAP(GL_TEXTURE_2D, Removed, true),
    CAP(GL_TEXTURE_3D, Removed, true),
    CAP(GL_TEXTURE_CUBE_MAP, EnableRemoved, true),
    CAP(GL_TEXTURE_RECTANGLE, Passed, true),
    CAP(GL_TEXTURE_EXTERNAL_OES, Passed, true),
    CAP(GL_TEXTURE_CUBE_MAP_SEAMLESS, Passed, true),
    CORE_ONLY(GL_TEXTURE_1D_ARRAY),
    CORE_ONLY(GL_TEXTURE_2D_ARRAY),
    // Programs, imaging and debug output.
    CAP(GL_VERTEX_PROGRAM_ARB, Passed, true),
    CAP(GL_FRAGMENT_PROGRAM_ARB, Passed, true),
    CAP(GL_VERTEX_SHADER_EXT, Passed, true),
    CAP(GL_FRAGMENT_SHADER_ATI, Passed, true),
    CAP(GL_CONVOLUTION_1D, Passed, true),
    CAP(GL_CONVOLUTION_2D, Passed, true),
    CAP(GL_SEPARABLE_2D, Passed, true),
    CAP(GL_HISTOGRAM, Passed, true),
    CAP(GL_MINMAX, Passed, true),
    CAP(GL_COLOR_TABLE, Passed, true),
    CAP(GL_POST_CONVOLUTION_COLOR_TABLE, Passed, true),
    CAP(GL_POST_COLOR_MATRIX_COLOR_TABLE, Passed, true),
    CAP(GL_DEBUG_OUTPUT, Passed, true),
    CAP(GL_DEBUG_OUTPUT_SYNCHRONOUS, Passed, true),
    // Client arrays through glEnable.
    CAP(GL_VERTEX_ARRAY, ClientArray, true),
    CAP(GL_NORMAL_ARRAY, ClientArray, true),
    CAP(GL_COLOR_ARRAY, ClientArray, true),
    CAP(GL_INDEX_ARRAY, ClientArray, true),
    CAP(GL_TEXTURE_COORD_ARRAY, ClientArray, true),
    CAP(GL_EDGE_FLAG_ARRAY, ClientArray, true),
};

#undef CAP
#undef CORE_ONLY

struct Api {
    const dritest::EglApi* egl;
    bool core;
};
const Api kApis[] = {{&dritest::kEglCore45, true},
                     {&dritest::kEglCompat, false},
                     {&dritest::kEglEs11, false},
                     {&dritest::kEglEs32, false}};

using EnablesThroughEgl = dritest::EglSessionTest;

// Every capability enabled and disabled in each of the four kinds of
// context: the core profile refuses the legacy ones (and glIsEnabled still
// answers them), glIsEnabled refuses what it does not know.
TEST_F(EnablesThroughEgl, EveryCapabilityInEveryApi) {
    for (const Api& api : kApis) {
        SCOPED_TRACE(api.egl->what);
        ASSERT_TRUE(session->makeCurrent(*api.egl));
        Enables e(api.core);
        ASSERT_TRUE(e.gl && e.enableFn && e.errorFn);
        for (const Cap& c : kCaps) {
            SCOPED_TRACE(c.name);
            for (bool on : {true, false}) {
                SCOPED_TRACE(on ? "enable" : "disable");
                const GLboolean before = c.answered ? e.isEnabled(c.cap) : GLboolean(0);
                e.error();
                on ? e.enable(c.cap) : e.disable(c.cap);
                const bool spriteRefused = !on || !extIsEnabled(EglSession::current(), "GL_ARB_compatibility");
                const bool refused = api.core && (c.core == Core::Removed || (on && c.core == Core::EnableRemoved) ||
                                                  (c.core == Core::PointSprite && spriteRefused));
                const bool unknown = api.core && c.core == Core::ClientArray;
                EXPECT_EQ(e.error(), refused                  ? GLenum(GL_INVALID_OPERATION)
                                     : c.accepted && !unknown ? GLenum(GL_NO_ERROR)
                                                              : GLenum(GL_INVALID_ENUM));
                const GLboolean answer = e.isEnabled(c.cap);
                if (!c.answered || unknown) {
                    EXPECT_EQ(answer, GL_FALSE);
                    EXPECT_EQ(e.error(), GLenum(GL_INVALID_ENUM));
                } else {
                    EXPECT_EQ(answer, refused ? before : GLboolean(on));
                    EXPECT_EQ(e.error(), GLenum(GL_NO_ERROR));
                }
            }
        }
    }
}

// The client-state arrays through the core profile's own glEnable,
// glDisable and glIsEnabled: unknown there, GL_INVALID_ENUM and nothing
// enabled; the compatibility profile's enable them.
TEST_F(EnablesThroughEgl, ClientArraysThroughTheCoreEntries) {
    for (const Api& api : {kApis[0], kApis[1]}) {
        SCOPED_TRACE(api.egl->what);
        ASSERT_TRUE(session->makeCurrent(*api.egl));
        Enables e(false);
        VertexArrayContext* arrays = e.gl->modules.vertexArrays;
        ASSERT_NE(arrays, nullptr);
        e.error();
        e.enable(GL_VERTEX_ARRAY);
        EXPECT_EQ(e.error(), api.core ? GLenum(GL_INVALID_ENUM) : GLenum(GL_NO_ERROR));
        EXPECT_EQ(arrays->currentVertexArray->enabledMask & 1u, api.core ? 0u : 1u);
        EXPECT_EQ(e.isEnabled(GL_VERTEX_ARRAY), api.core ? GLboolean(GL_FALSE) : GLboolean(GL_TRUE));
        EXPECT_EQ(e.error(), api.core ? GLenum(GL_INVALID_ENUM) : GLenum(GL_NO_ERROR));
        e.disable(GL_COLOR_ARRAY);
        EXPECT_EQ(e.error(), api.core ? GLenum(GL_INVALID_ENUM) : GLenum(GL_NO_ERROR));
        if (!api.core) e.disable(GL_VERTEX_ARRAY);
    }
}

// An unknown capability: glEnable and glDisable refuse it whatever the
// argument checks, glIsEnabled only while they are on; glDisable(0) turns
// the cube map off instead where driver option bit 6 asks for it.
TEST_F(EnablesThroughEgl, UnknownCapabilities) {
    for (const Api& api : kApis) {
        SCOPED_TRACE(api.egl->what);
        ASSERT_TRUE(session->makeCurrent(*api.egl));
        Enables e(api.core);
        for (uint8_t checks : {1, 0}) {
            SCOPED_TRACE(int(checks));
            e.gl->validateArguments = checks;
            for (GLenum cap : {GLenum(0x1234), GLenum(0), GLenum(0xF99999A0)}) {
                e.enable(cap);
                EXPECT_EQ(e.error(), GLenum(GL_INVALID_ENUM));
                e.disable(cap);
                EXPECT_EQ(e.error(), GLenum(GL_INVALID_ENUM));
                EXPECT_EQ(e.isEnabled(cap), GL_FALSE);
                EXPECT_EQ(e.error(), checks ? GLenum(GL_INVALID_ENUM) : GLenum(GL_NO_ERROR));
            }
        }
        e.gl->validateArguments = 1;
    }
    // Option bit 6: both values disable the active unit's cube map.
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Enables e(false);
    e.gl->hooks.GetDriverFlags = [](GLContext*, uint64_t* flags) { *flags = 0x40; };
    for (GLenum alias : {GLenum(0), GLenum(0xF99999A0)}) {
        e.enable(GL_TEXTURE_CUBE_MAP);
        e.disable(alias);
        EXPECT_EQ(e.error(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(e.isEnabled(GL_TEXTURE_CUBE_MAP), GL_FALSE);
    }
}

// The indexed enables of GL_BLEND (per draw buffer) and GL_SCISSOR_TEST (per
// viewport), in range and past it, with checks on and off; other
// capabilities ignore the index.
TEST_F(EnablesThroughEgl, IndexedEnables) {
    for (const Api& api : {kApis[0], kApis[1], kApis[3]}) {
        SCOPED_TRACE(api.egl->what);
        ASSERT_TRUE(session->makeCurrent(*api.egl));
        Enables e(api.core);
        const GLuint buffers = e.gl->limits.maxDrawBuffers;
        ASSERT_EQ(e.gl->limits.maxViewports, 16u);
        e.enable(GL_SCISSOR_TEST);
        EXPECT_EQ(e.gl->state.enables.scissorMask, 0xFFFFu);
        e.disablei(GL_SCISSOR_TEST, 3);
        EXPECT_EQ(e.gl->state.enables.scissorMask, 0xFFF7u);
        EXPECT_EQ(e.isEnabled(GL_SCISSOR_TEST), GL_TRUE);
        EXPECT_EQ(e.isEnabledi(GL_SCISSOR_TEST, 3), GL_FALSE);
        EXPECT_EQ(e.isEnabledi(GL_SCISSOR_TEST, 15), GL_TRUE);
        e.disable(GL_SCISSOR_TEST);
        e.enablei(GL_BLEND, 1);
        EXPECT_EQ(e.isEnabledi(GL_BLEND, 1), GL_TRUE);
        EXPECT_EQ(e.isEnabledi(GL_BLEND, 0), GL_FALSE);
        EXPECT_EQ(e.isEnabled(GL_BLEND), GL_FALSE);  // draw buffer 0
        e.enablei(GL_DEPTH_TEST, 5);                 // the index is ignored
        EXPECT_EQ(e.isEnabled(GL_DEPTH_TEST), GL_TRUE);
        EXPECT_EQ(e.isEnabledi(GL_DEPTH_TEST, 99), GL_TRUE);
        EXPECT_EQ(e.error(), GLenum(GL_NO_ERROR));
        for (uint8_t checks : {1, 0}) {
            SCOPED_TRACE(int(checks));
            e.gl->validateArguments = checks;
            const GLenum expected = checks ? GLenum(GL_INVALID_VALUE) : GLenum(GL_NO_ERROR);
            e.enablei(GL_BLEND, buffers);
            EXPECT_EQ(e.error(), expected);
            e.enablei(GL_SCISSOR_TEST, 16);
            EXPECT_EQ(e.error(), expected);
            e.disablei(GL_SCISSOR_TEST, 40);  // past the mask's 32 bits too
            EXPECT_EQ(e.error(), expected);
            EXPECT_EQ(e.isEnabledi(GL_BLEND, buffers), GL_FALSE);
            EXPECT_EQ(e.error(), expected);
            EXPECT_EQ(e.isEnabledi(GL_SCISSOR_TEST, 16), GL_FALSE);
            EXPECT_EQ(e.error(), expected);
            EXPECT_EQ(e.gl->state.enables.scissorMask, 0u);
        }
        e.gl->validateArguments = 1;
    }
}

// Client-state arrays and generic attribute arrays in the four kinds of
// context: the core profile refuses the client states; the attribute index
// is checked against the 16 generic arrays; GL ES 1.x has no attribute
// arrays (its set warns) and GL ES 3.2 no client states.
TEST_F(EnablesThroughEgl, ClientStatesAndAttributeArrays) {
    for (const Api& api : kApis) {
        SCOPED_TRACE(api.egl->what);
        ASSERT_TRUE(session->makeCurrent(*api.egl));
        Enables e(api.core);
        VertexArrayContext* arrays = e.gl->modules.vertexArrays;
        ASSERT_NE(arrays, nullptr);
        const bool clientStates = api.egl != &dritest::kEglEs32;
        const bool attribArrays = api.egl != &dritest::kEglEs11;
        ::testing::internal::CaptureStderr();
        e.client(GL_VERTEX_ARRAY, true);
        EXPECT_EQ(e.error(), api.core ? GLenum(GL_INVALID_OPERATION) : GLenum(GL_NO_ERROR));
        EXPECT_EQ(arrays->currentVertexArray->enabledMask & 1u, clientStates && !api.core ? 1u : 0u);
        e.attrib(15, true);
        EXPECT_EQ(e.error(), GLenum(GL_NO_ERROR));
        e.attrib(16, true);
        EXPECT_EQ(e.error(), attribArrays ? GLenum(GL_INVALID_VALUE) : GLenum(GL_NO_ERROR));
        EXPECT_EQ(arrays->currentVertexArray->enabledMask >> 16, attribArrays ? 0x8000u : 0u);
        // With checks off, an index past the generic bits is ignored.
        e.gl->validateArguments = 0;
        e.attrib(16, true);
        e.attrib(40, true);
        EXPECT_EQ(e.error(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(arrays->currentVertexArray->enabledMask >> 16, attribArrays ? 0x8000u : 0u);
        EXPECT_EQ(arrays->currentVertexArray->maxEnabledGeneric, attribArrays ? 15u : 0u);
        e.gl->validateArguments = 1;
        ::testing::internal::GetCapturedStderr();
    }
}

// The client-state cases: a repeated enable changes nothing, the texture
// coordinate array of the client unit, the shared point-size and index bit,
// NV primitive restart through the client states, the highest attribute
// never lowered, the draw path told only in a compatibility context.
TEST_F(EnablesThroughEgl, ClientStateCases) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Enables e(false);
    VertexArrayContext* arrays = e.gl->modules.vertexArrays;
    VertexArrayState* record = arrays->currentVertexArray;
    e.client(GL_VERTEX_ARRAY, true);
    EXPECT_EQ(arrays->arrayLayoutChanged, 1);
    arrays->arrayLayoutChanged = 0;
    e.client(GL_VERTEX_ARRAY, true);
    EXPECT_EQ(arrays->arrayLayoutChanged, 0);  // nothing changed, nothing told
    arrays->defaultVertexArray.clientActiveTexture = 2;
    e.client(GL_TEXTURE_COORD_ARRAY, true);
    EXPECT_EQ(record->enabledMask & (1u << 10), 1u << 10);
    EXPECT_EQ(e.isEnabled(GL_TEXTURE_COORD_ARRAY), GL_TRUE);
    arrays->defaultVertexArray.clientActiveTexture = 0;
    EXPECT_EQ(e.isEnabled(GL_TEXTURE_COORD_ARRAY), GL_FALSE);
    e.gl->hwDirty.pointBits = 0;
    e.client(kPointSizeArrayOes, true);
    EXPECT_EQ(e.isEnabled(GL_INDEX_ARRAY), GL_TRUE);
    EXPECT_EQ(e.gl->hwDirty.pointBits, POINT_SIZE_ARRAY);
    e.client(kPrimitiveRestartNv, true);
    EXPECT_EQ(e.isEnabled(GL_PRIMITIVE_RESTART), GL_TRUE);
    e.disable(GL_PRIMITIVE_RESTART);
    EXPECT_EQ(e.isEnabled(GL_PRIMITIVE_RESTART), GL_FALSE);
    e.attrib(5, true);
    e.attrib(5, false);
    EXPECT_EQ(record->maxEnabledGeneric, 5u);
    e.client(GL_LIGHTING, true);
    EXPECT_EQ(e.error(), GLenum(GL_INVALID_ENUM));
    // The direct-state-access form reaches the default record by name 0.
    auto enableVaoAttrib = glProcOf<PFNGLENABLEVERTEXARRAYATTRIBPROC>("glEnableVertexArrayAttrib");
    ASSERT_NE(enableVaoAttrib, nullptr);
    enableVaoAttrib(0, 1);
    EXPECT_EQ(e.error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(arrays->defaultVertexArray.enabledMask & (1u << 17), 1u << 17);
    enableVaoAttrib(77, 1);
    EXPECT_EQ(e.error(), GLenum(GL_INVALID_OPERATION));
    // Inside glBegin/glEnd the array commands are refused.
    e.gl->beginEnd = kBeginEndInside;
    e.client(GL_NORMAL_ARRAY, true);
    e.gl->beginEnd = kBeginEndOutside;
    EXPECT_EQ(e.error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(record->enabledMask & (1u << 2), 0u);
    // A generic attribute's pointer or format, and enables the client
    // attribute stack brings back, tell the draws compiled into lists too.
    const float generic[4] = {};
    using AttribPointerFn = PFNGLVERTEXATTRIBPOINTERPROC;
    using AttribFormatFn = PFNGLVERTEXATTRIBFORMATPROC;
    arrays->arrayLayoutChanged = 0;
    glProcOf<AttribPointerFn>("glVertexAttribPointer")(1, 2, GL_FLOAT, GL_FALSE, 0, generic);
    EXPECT_EQ(arrays->arrayLayoutChanged, 1);
    arrays->arrayLayoutChanged = 0;
    glProcOf<AttribFormatFn>("glVertexAttribFormat")(1, 3, GL_FLOAT, GL_FALSE, 0);
    EXPECT_EQ(arrays->arrayLayoutChanged, 1);
    using PushClientFn = void (*)(GLbitfield);
    using PopClientFn = void (*)();
    glProcOf<PushClientFn>("glPushClientAttrib")(GL_CLIENT_VERTEX_ARRAY_BIT);
    e.client(GL_COLOR_ARRAY, true);
    arrays->arrayLayoutChanged = 0;
    glProcOf<PopClientFn>("glPopClientAttrib")();
    EXPECT_EQ(arrays->arrayLayoutChanged, 1);
    EXPECT_EQ(record->enabledMask & (1u << 3), 0u);
    EXPECT_EQ(e.error(), GLenum(GL_NO_ERROR));

    // GL ES 3.2 only sets the bit.
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    Enables es(false);
    es.gl->modules.vertexArrays->arrayLayoutChanged = 0;  // a new context starts with it set
    es.attrib(3, true);
    EXPECT_EQ(es.gl->modules.vertexArrays->currentVertexArray->enabledMask, 1u << 19);
    EXPECT_EQ(es.gl->modules.vertexArrays->arrayLayoutChanged, 0);
}

}  // namespace
