// The core entries' common frame through the system's GL dispatch library in
// a GL 4.5 core context: the first-error rule and the argument-checking
// gate, the removed commands, the no-op commands and the forwarders; and
// the generated-name test the query entries use.
#include <GL/glcorearb.h>

#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/entry_point.h"
#include "gl/dispatch/gl_entry_point_table.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_limits.h"
#include "gl/objects/name_generated.h"
#include "tests/gl/api/core_context_fixture.h"

namespace {

using apitest::CoreContextTest;

// Calls a function of a slot's signature with every argument zero and
// answers its result widened to 64 bits (0 for a command without one).
template <typename Signature>
struct ZeroCall;

template <typename Result, typename... Args>
struct ZeroCall<Result(Args...)> {
    static uint64_t call(void* function) {
        auto* typed = reinterpret_cast<Result (*)(Args...)>(function);
        if constexpr (std::is_void_v<Result>) {
            typed(Args()...);
            return 0;
        } else if constexpr (std::is_pointer_v<Result>) {
            return uint64_t(reinterpret_cast<uintptr_t>(typed(Args()...)));
        } else {
            return uint64_t(typed(Args()...));
        }
    }
};

// Every command name of the entry-point table with its slot's zero caller.
const std::map<std::string, uint64_t (*)(void*)>& zeroCallers() {
    static const auto callers = [] {
        std::map<DispatchEntry, uint64_t (*)(void*)> byEntry;
#define X(slot, name) \
    byEntry[reinterpret_cast<DispatchEntry>(&GLEntryPoint_<slot, glsig::name>::call)] = &ZeroCall<glsig::name>::call;
        GL_DISPATCH_SLOT_LIST(X)
#undef X
        std::map<std::string, uint64_t (*)(void*)> byName;
        const GLEntryPointTable& table = glEntryPointTable();
        for (int i = 0; i < table.count; ++i)
            for (const char* name : table.records[i].names)
                if (name) byName[name] = byEntry[table.records[i].entry];
        return byName;
    }();
    return callers;
}

// Calls the named command, as an application gets it from its loader, with
// zero arguments.
uint64_t callWithZeros(const char* name) {
    void* function = CoreContextTest::proc(name);
    auto it = zeroCallers().find(name);
    if (!function || it == zeroCallers().end() || !it->second) {
        ADD_FAILURE() << name << " has no entry point";
        return ~uint64_t(0);
    }
    return it->second(function);
}

// The commands the core profile removed.
const char* const kRemovedCommands[] = {
    // display lists
    "glNewList",
    "glEndList",
    "glCallList",
    "glCallLists",
    "glDeleteLists",
    "glGenLists",
    "glListBase",
    "glIsList",
    // begin/end and current vertex attributes
    "glBegin",
    "glEnd",
    "glEdgeFlag",
    "glEdgeFlagv",
    "glArrayElement",
    "glColor3b",
    "glColor3bv",
    "glColor3d",
    "glColor3dv",
    "glColor3f",
    "glColor3fv",
    "glColor3i",
    "glColor3iv",
    "glColor3s",
    "glColor3sv",
    "glColor3ub",
    "glColor3ubv",
    "glColor3ui",
    "glColor3uiv",
    "glColor3us",
    "glColor3usv",
    "glColor4b",
    "glColor4bv",
    "glColor4d",
    "glColor4dv",
    "glColor4f",
    "glColor4fv",
    "glColor4i",
    "glColor4iv",
    "glColor4s",
    "glColor4sv",
    "glColor4ub",
    "glColor4ubv",
    "glColor4ui",
    "glColor4uiv",
    "glColor4us",
    "glColor4usv",
    "glIndexd",
    "glIndexdv",
    "glIndexf",
    "glIndexfv",
    "glIndexi",
    "glIndexiv",
    "glIndexs",
    "glIndexsv",
    "glIndexub",
    "glIndexubv",
    "glNormal3b",
    "glNormal3bv",
    "glNormal3d",
    "glNormal3dv",
    "glNormal3f",
    "glNormal3fv",
    "glNormal3i",
    "glNormal3iv",
    "glNormal3s",
    "glNormal3sv",
    "glRectd",
    "glRectdv",
    "glRectf",
    "glRectfv",
    "glRecti",
    "glRectiv",
    "glRects",
    "glRectsv",
    "glTexCoord1d",
    "glTexCoord1dv",
    "glTexCoord1f",
    "glTexCoord1fv",
    "glTexCoord1i",
    "glTexCoord1iv",
    "glTexCoord1s",
    "glTexCoord1sv",
    "glTexCoord2d",
    "glTexCoord2dv",
    "glTexCoord2f",
    "glTexCoord2fv",
    "glTexCoord2i",
    "glTexCoord2iv",
    "glTexCoord2s",
    "glTexCoord2sv",
    "glTexCoord3d",
    "glTexCoord3dv",
    "glTexCoord3f",
    "glTexCoord3fv",
    "glTexCoord3i",
    "glTexCoord3iv",
    "glTexCoord3s",
    "glTexCoord3sv",
    "glTexCoord4d",
    "glTexCoord4dv",
    "glTexCoord4f",
    "glTexCoord4fv",
    "glTexCoord4i",
    "glTexCoord4iv",
    "glTexCoord4s",
    "glTexCoord4sv",
    "glVertex2d",
    "glVertex2dv",
    "glVertex2f",
    "glVertex2fv",
    "glVertex2i",
    "glVertex2iv",
    "glVertex2s",
    "glVertex2sv",
    "glVertex3d",
    "glVertex3dv",
    "glVertex3f",
    "glVertex3fv",
    "glVertex3i",
    "glVertex3iv",
    "glVertex3s",
    "glVertex3sv",
    "glVertex4d",
    "glVertex4dv",
    "glVertex4f",
    "glVertex4fv",
    "glVertex4i",
    "glVertex4iv",
    "glVertex4s",
    "glVertex4sv",
    "glMultiTexCoord1d",
    "glMultiTexCoord1dv",
    "glMultiTexCoord1f",
    "glMultiTexCoord1fv",
    "glMultiTexCoord1i",
    "glMultiTexCoord1iv",
    "glMultiTexCoord1s",
    "glMultiTexCoord1sv",
    "glMultiTexCoord2d",
    "glMultiTexCoord2dv",
    "glMultiTexCoord2f",
    "glMultiTexCoord2fv",
    "glMultiTexCoord2i",
    "glMultiTexCoord2iv",
    "glMultiTexCoord2s",
    "glMultiTexCoord2sv",
    "glMultiTexCoord3d",
    "glMultiTexCoord3dv",
    "glMultiTexCoord3f",
    "glMultiTexCoord3fv",
    "glMultiTexCoord3i",
    "glMultiTexCoord3iv",
    "glMultiTexCoord3s",
    "glMultiTexCoord3sv",
    "glMultiTexCoord4d",
    "glMultiTexCoord4dv",
    "glMultiTexCoord4f",
    "glMultiTexCoord4fv",
    "glMultiTexCoord4i",
    "glMultiTexCoord4iv",
    "glMultiTexCoord4s",
    "glMultiTexCoord4sv",
    "glFogCoordf",
    "glFogCoordfv",
    "glFogCoordd",
    "glFogCoorddv",
    "glSecondaryColor3b",
    "glSecondaryColor3bv",
    "glSecondaryColor3d",
    "glSecondaryColor3dv",
    "glSecondaryColor3f",
    "glSecondaryColor3fv",
    "glSecondaryColor3i",
    "glSecondaryColor3iv",
    "glSecondaryColor3s",
    "glSecondaryColor3sv",
    "glSecondaryColor3ub",
    "glSecondaryColor3ubv",
    "glSecondaryColor3ui",
    "glSecondaryColor3uiv",
    "glSecondaryColor3us",
    "glSecondaryColor3usv",
    // evaluators
    "glMap1d",
    "glMap1f",
    "glMap2d",
    "glMap2f",
    "glMapGrid1d",
    "glMapGrid1f",
    "glMapGrid2d",
    "glMapGrid2f",
    "glEvalCoord1d",
    "glEvalCoord1dv",
    "glEvalCoord1f",
    "glEvalCoord1fv",
    "glEvalCoord2d",
    "glEvalCoord2dv",
    "glEvalCoord2f",
    "glEvalCoord2fv",
    "glEvalMesh1",
    "glEvalPoint1",
    "glEvalMesh2",
    "glEvalPoint2",
    "glGetMapdv",
    "glGetMapfv",
    "glGetMapiv",
    // raster position and pixel rectangles
    "glBitmap",
    "glRasterPos2d",
    "glRasterPos2dv",
    "glRasterPos2f",
    "glRasterPos2fv",
    "glRasterPos2i",
    "glRasterPos2iv",
    "glRasterPos2s",
    "glRasterPos2sv",
    "glRasterPos3d",
    "glRasterPos3dv",
    "glRasterPos3f",
    "glRasterPos3fv",
    "glRasterPos3i",
    "glRasterPos3iv",
    "glRasterPos3s",
    "glRasterPos3sv",
    "glRasterPos4d",
    "glRasterPos4dv",
    "glRasterPos4f",
    "glRasterPos4fv",
    "glRasterPos4i",
    "glRasterPos4iv",
    "glRasterPos4s",
    "glRasterPos4sv",
    "glWindowPos2d",
    "glWindowPos2dv",
    "glWindowPos2f",
    "glWindowPos2fv",
    "glWindowPos2i",
    "glWindowPos2iv",
    "glWindowPos2s",
    "glWindowPos2sv",
    "glWindowPos3d",
    "glWindowPos3dv",
    "glWindowPos3f",
    "glWindowPos3fv",
    "glWindowPos3i",
    "glWindowPos3iv",
    "glWindowPos3s",
    "glWindowPos3sv",
    "glPixelZoom",
    "glPixelTransferf",
    "glPixelTransferi",
    "glPixelMapfv",
    "glPixelMapuiv",
    "glPixelMapusv",
    "glGetPixelMapfv",
    "glGetPixelMapuiv",
    "glGetPixelMapusv",
    "glGetnPixelMapfvARB",
    "glGetnPixelMapuivARB",
    "glGetnPixelMapusvARB",
    "glCopyPixels",
    "glDrawPixels",
    // fixed-function lighting, fog, texturing and clipping state
    "glClipPlane",
    "glColorMaterial",
    "glFogf",
    "glFogfv",
    "glFogi",
    "glFogiv",
    "glLightf",
    "glLightfv",
    "glLighti",
    "glLightiv",
    "glLightModelf",
    "glLightModelfv",
    "glLightModeli",
    "glLightModeliv",
    "glLineStipple",
    "glMaterialf",
    "glMaterialfv",
    "glMateriali",
    "glMaterialiv",
    "glPolygonStipple",
    "glShadeModel",
    "glTexEnvf",
    "glTexEnvfv",
    "glTexEnvi",
    "glTexEnviv",
    "glTexGend",
    "glTexGendv",
    "glTexGenf",
    "glTexGenfv",
    "glTexGeni",
    "glTexGeniv",
    "glAlphaFunc",
    "glGetLightfv",
    "glGetLightiv",
    "glGetMaterialfv",
    "glGetMaterialiv",
    "glGetPolygonStipple",
    "glGetTexEnvfv",
    "glGetTexEnviv",
    "glGetTexGendv",
    "glGetTexGenfv",
    "glGetTexGeniv",
    // matrix stacks
    "glFrustum",
    "glLoadIdentity",
    "glLoadMatrixf",
    "glLoadMatrixd",
    "glMatrixMode",
    "glMultMatrixf",
    "glMultMatrixd",
    "glOrtho",
    "glPopMatrix",
    "glPushMatrix",
    "glRotated",
    "glRotatef",
    "glScaled",
    "glScalef",
    "glTranslated",
    "glTranslatef",
    "glLoadTransposeMatrixf",
    "glLoadTransposeMatrixd",
    "glMultTransposeMatrixf",
    "glMultTransposeMatrixd",
    // selection and feedback
    "glFeedbackBuffer",
    "glSelectBuffer",
    "glRenderMode",
    "glInitNames",
    "glLoadName",
    "glPassThrough",
    "glPopName",
    "glPushName",
    // accumulation buffer
    "glClearAccum",
    "glAccum",
    // attribute stacks
    "glPopAttrib",
    "glPushAttrib",
    "glPopClientAttrib",
    "glPushClientAttrib",
    // client-side vertex arrays
    "glColorPointer",
    "glDisableClientState",
    "glEdgeFlagPointer",
    "glEnableClientState",
    "glIndexPointer",
    "glInterleavedArrays",
    "glNormalPointer",
    "glTexCoordPointer",
    "glVertexPointer",
    "glClientActiveTexture",
    "glFogCoordPointer",
    "glSecondaryColorPointer",
    // texture residency
    "glAreTexturesResident",
    "glPrioritizeTextures",
    // imaging subset
    "glColorTable",
    "glColorTableParameterfv",
    "glColorTableParameteriv",
    "glCopyColorTable",
    "glGetColorTable",
    "glGetColorTableParameterfv",
    "glGetColorTableParameteriv",
    "glColorSubTable",
    "glCopyColorSubTable",
    "glConvolutionFilter1D",
    "glConvolutionFilter2D",
    "glConvolutionParameterf",
    "glConvolutionParameterfv",
    "glConvolutionParameteri",
    "glConvolutionParameteriv",
    "glCopyConvolutionFilter1D",
    "glCopyConvolutionFilter2D",
    "glGetConvolutionFilter",
    "glGetConvolutionParameterfv",
    "glGetConvolutionParameteriv",
    "glGetSeparableFilter",
    "glSeparableFilter2D",
    "glGetHistogram",
    "glGetHistogramParameterfv",
    "glGetHistogramParameteriv",
    "glGetMinmax",
    "glGetMinmaxParameterfv",
    "glGetMinmaxParameteriv",
    "glHistogram",
    "glMinmax",
    "glResetHistogram",
    "glResetMinmax",
};
static_assert(sizeof(kRemovedCommands) / sizeof(kRemovedCommands[0]) == 381);

// Of those, the ones with a result; each answers 0.

// Commands the core set carries without implementing them.
const char* const kNoopCommands[] = {
    "glGenFragmentShadersATI",
    "glBindFragmentShaderATI",
    "glDeleteFragmentShaderATI",
    "glBeginFragmentShaderATI",
    "glEndFragmentShaderATI",
    "glPassTexCoordATI",
    "glSampleMapATI",
    "glColorFragmentOp1ATI",
    "glColorFragmentOp2ATI",
    "glColorFragmentOp3ATI",
    "glAlphaFragmentOp1ATI",
    "glAlphaFragmentOp2ATI",
    "glAlphaFragmentOp3ATI",
    "glSetFragmentShaderConstantATI",
    "glBindBufferOffsetEXT",
    "glProgramEnvParameters4fvEXT",
    "glProgramLocalParameters4fvEXT",
};
static_assert(sizeof(kNoopCommands) / sizeof(kNoopCommands[0]) == 17);

// The three ways a context's checks are decided.
enum class Gate { Open, ArgumentCheckingOff, NoErrorContext };

void setGate(GLContext* gl, Gate gate) {
    gl->validateArguments = gate == Gate::ArgumentCheckingOff ? 0 : 1;
    if (gate == Gate::NoErrorContext)
        gl->contextFlags |= kCtxFlagNoError;
    else
        gl->contextFlags &= ~uint32_t(kCtxFlagNoError);
}

TEST_F(CoreContextTest, TheFirstErrorIsKeptAndTheGateDecidesWhichChecksRun) {
    auto viewport = proc<PFNGLVIEWPORTPROC>("glViewport");
    auto clear = proc<PFNGLCLEARPROC>("glClear");
    auto getString = proc<PFNGLGETSTRINGPROC>("glGetString");
    auto genLists = proc<GLuint (*)(GLsizei)>("glGenLists");
    ASSERT_TRUE(viewport && clear && getString && genLists);
    struct Case {
        const char* what;
        Gate gate;
        void (*calls)(decltype(viewport), decltype(clear), decltype(getString), decltype(genLists));
        GLenum first;     // what glGetError answers, then GL_NO_ERROR
        float viewportX;  // viewport 0's x afterwards (64 x 32 window: 0 unless a call got through)
    } cases[] = {
        {"two refused calls: the first error stays", Gate::Open,
         [](auto viewport, auto clear, auto, auto) {
             viewport(5, 0, -1, 1);       // negative width: GL_INVALID_VALUE
             clear(GL_ACCUM_BUFFER_BIT);  // removed buffer: GL_INVALID_OPERATION
         },
         GL_INVALID_VALUE, 0},
        {"checking off: the bad viewport reaches the setter, which clamps its size", Gate::ArgumentCheckingOff,
         [](auto viewport, auto, auto, auto) { viewport(5, 0, -1, 1); }, GL_NO_ERROR, 5},
        {"no-error context: the same", Gate::NoErrorContext,
         [](auto viewport, auto, auto, auto) { viewport(5, 0, -1, 1); }, GL_NO_ERROR, 5},
        {"checking off: a removed command is still refused", Gate::ArgumentCheckingOff,
         [](auto, auto, auto, auto genLists) { EXPECT_EQ(genLists(5), 0u); }, GL_INVALID_OPERATION, 0},
        {"checking off: an unknown string is refused whatever the gate, first error kept", Gate::ArgumentCheckingOff,
         [](auto, auto, auto getString, auto genLists) {
             EXPECT_EQ(getString(0), nullptr);
             genLists(1);
         },
         GL_INVALID_ENUM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setGate(gl, c.gate);
        viewport(0, 0, 64, 32);
        ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));
        c.calls(viewport, clear, getString, genLists);
        EXPECT_EQ(takeError(), c.first);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(gl->state.viewport.viewports[0][0], c.viewportX);
    }
}

TEST_F(CoreContextTest, RemovedCommandsRefuseWhateverTheGateAndAnswerZero) {
    for (Gate gate : {Gate::Open, Gate::ArgumentCheckingOff}) {
        setGate(gl, gate);
        // Every removed command, asked of the loader by name and called with
        // its slot's signature: refused, and nothing answered.
        for (const char* name : kRemovedCommands) {
            SCOPED_TRACE(name);
            ASSERT_NE(proc(name), nullptr);
            ASSERT_NE(zeroCallers().count(name), 0u);
            EXPECT_EQ(callWithZeros(name), 0u);
            EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
        }
    }
    // glAreTexturesResident writes nothing into the caller's array.
    auto resident = proc<GLboolean (*)(GLsizei, const GLuint*, GLboolean*)>("glAreTexturesResident");
    const GLuint textures[2] = {1, 2};
    GLboolean residences[2] = {7, 7};
    EXPECT_EQ(resident(2, textures, residences), GL_FALSE);
    EXPECT_EQ(residences[0], 7);
    EXPECT_EQ(residences[1], 7);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(CoreContextTest, NoopCommandsHaveNoEffectAndRecordNothing) {
    for (const char* name : kNoopCommands) {
        SCOPED_TRACE(name);
        EXPECT_EQ(callWithZeros(name), 0u);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    }
    auto genShaders = proc<GLuint (*)(GLuint)>("glGenFragmentShadersATI");
    EXPECT_EQ(genShaders(1), 0u);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

// What the hooks of the forwarders were asked.
struct ForwardLog {
    int flushes = 0, finishes = 0, barriers = 0;
} g_forwards;

void logFlush(GLContext*) { ++g_forwards.flushes; }
void logFinish(GLContext*) { ++g_forwards.finishes; }
intptr_t logBarrier(GLContext*) { return ++g_forwards.barriers, 0; }

TEST_F(CoreContextTest, ForwardersReachTheirImplementationsWithNothingChecked) {
    gl->hooks.Flush = logFlush;
    gl->hooks.Finish = logFinish;
    gl->hooks.TextureBarrier = logBarrier;
    struct Case {
        const char* name;
        uint64_t result;  // of the call with zero arguments
        GLenum error;     // pending afterwards
        ForwardLog hooks;
    } cases[] = {
        {"glFlush", 0, GL_NO_ERROR, {1, 0, 0}},
        {"glFinish", 0, GL_NO_ERROR, {0, 1, 0}},
        {"glTextureBarrier", 0, GL_NO_ERROR, {0, 0, 1}},
        {"glGetGraphicsResetStatus", GL_NO_ERROR, GL_NO_ERROR, {}},
        {"glReleaseShaderCompiler", 0, GL_NO_ERROR, {}},
        {"glUnlockArraysEXT", 0, GL_NO_ERROR, {}},
        // No conditional render is active: refused by the implementation.
        {"glEndConditionalRender", 0, GL_INVALID_OPERATION, {}},
        // The bottom debug group cannot be popped.
        {"glPopDebugGroup", 0, GL_STACK_UNDERFLOW, {}},
    };
    for (Gate gate : {Gate::Open, Gate::ArgumentCheckingOff}) {
        setGate(gl, gate);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            g_forwards = {};
            EXPECT_EQ(callWithZeros(c.name), c.result);
            EXPECT_EQ(takeError(), c.error);
            EXPECT_EQ(g_forwards.flushes, c.hooks.flushes);
            EXPECT_EQ(g_forwards.finishes, c.hooks.finishes);
            EXPECT_EQ(g_forwards.barriers, c.hooks.barriers);
        }
    }
}

TEST_F(CoreContextTest, GetErrorTakesThePendingErrorAndTheResetStatusLeavesIt) {
    auto resetStatus = proc<GLenum (*)()>("glGetGraphicsResetStatus");
    gl->pendingError = GL_INVALID_VALUE;
    EXPECT_EQ(resetStatus(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(gl->pendingError, GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(gl->pendingError, GLenum(GL_NO_ERROR));
}

TEST_F(CoreContextTest, TheUnnamedSlotDoesNothing) {
    // No entry point reaches the slot: the context's own table does.
    auto* entry = reinterpret_cast<void (*)()>(gl->dispatch.dispatchCore.slots[glslot::reserved1081]);
    ASSERT_NE(entry, nullptr);
    entry();
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

TEST(NameWasGenerated, NameZeroByApiAndNamesAgainstTheUsedRanges) {
    NameRange ten{nullptr, 10, 1};
    NameRange oneToThree{&ten, 1, 3};
    struct Case {
        int32_t api;
        uint32_t name;
        bool generated;
    } cases[] = {
        {kApiCore, 0, true},  {kApiCompat, 0, true}, {kApiGles1, 0, false}, {kApiGles2, 0, false},
        {kApiCore, 1, true},  {kApiCore, 3, true},   {kApiCore, 10, true},  {kApiGles2, 3, true},
        {kApiCore, 4, false}, {kApiCore, 9, false},  {kApiCore, 11, false}, {kApiCore, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameWasGenerated(&c.api, &oneToThree, c.name), c.generated) << "api " << c.api << " name " << c.name;
    // A range reaching the top of the name space.
    NameRange top{nullptr, 0xFFFFFFF0u, 16};
    const int32_t core = kApiCore;
    EXPECT_TRUE(nameWasGenerated(&core, &top, 0xFFFFFFFFu));
    EXPECT_FALSE(nameWasGenerated(&core, &top, 0xFFFFFFEFu));
    EXPECT_FALSE(nameWasGenerated(&core, nullptr, 5));
}

}  // namespace
