// The first fixed-function draw of a compatibility context, through libgbm
// and EGL on the simulated machine with the real shader back end: client
// arrays of positions and colours (glVertexPointer, glColorPointer), a
// modelview translation and one light given by their commands, and
// glDrawArrays without a program. The GPU's submission holds both generated
// stages' code, the draw packet, and the matrix and light constants the
// generated vertex program reads. A second draw with the same state makes
// no new program and copies no code again.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/fixedfunc/ff_fragment_state.h"
#include "gl/fixedfunc/ff_vertex_state.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::constantAt;
using dritest::EglSession;
using dritest::findWords;
using dritest::floats;
using dritest::glProcOf;
using dritest::holding;
using dritest::sentSince;
using dritest::Words;

constexpr uint32_t kVertexCodeCommand = 0x91800000;
constexpr uint32_t kFragmentCodeCommand = 0x94804000;
constexpr uint32_t kVertexConstantBlock = 3;

uint32_t handleOf(const RM_RESOURCE_V7Q* resource) {
    return resource && resource->pAllocation ? mmGetKMHandle(resource->pAllocation->hAllocation) : 0;
}

using FixedFunctionFirstDrawEgl = dritest::EglSessionTest;

TEST_F(FixedFunctionFirstDrawEgl, BothGeneratedStagesTheConstantsAndTheDrawReachTheGpu) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    ASSERT_EQ(gl->api, kApiCompat);
    using EnumFn = void (*)(GLenum);
    const auto enableClientState = glProcOf<EnumFn>("glEnableClientState");
    const auto enable = glProcOf<EnumFn>("glEnable");
    const auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    const auto getError = glProcOf<GLenum (*)()>("glGetError");
    const auto viewport = glProcOf<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    const auto flush = glProcOf<void (*)()>("glFlush");
    const auto vertexPointer = glProcOf<decltype(&::glVertexPointer)>("glVertexPointer");
    const auto colorPointer = glProcOf<decltype(&::glColorPointer)>("glColorPointer");
    const auto matrixMode = glProcOf<EnumFn>("glMatrixMode");
    const auto translatef = glProcOf<decltype(&::glTranslatef)>("glTranslatef");
    const auto lightfv = glProcOf<decltype(&::glLightfv)>("glLightfv");

    static const GLfloat positions[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    static const GLfloat colours[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    vertexPointer(3, GL_FLOAT, 0, positions);
    colorPointer(4, GL_FLOAT, 0, colours);
    enableClientState(GL_VERTEX_ARRAY);
    enableClientState(GL_COLOR_ARRAY);
    // A modelview that moves x by 0.5, and light 0 at (0, 1, 1, 0), a
    // direction the translation leaves alone.
    matrixMode(GL_MODELVIEW);
    translatef(0.5f, 0, 0);
    static const GLfloat lightPosition[] = {0, 1, 1, 0};
    lightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    enable(GL_LIGHTING);
    enable(GL_LIGHT0);
    enable(GL_COLOR_MATERIAL);
    viewport(0, 0, 64, 32);
    const uint32_t start = simGpuSubmissionCount();
    drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());

    const FFVertexState* v = gl->modules.ffVertex;
    const FFFragmentState* f = gl->modules.ffFragment;
    ASSERT_TRUE(v && v->currentEntry && f && f->currentEntry);
    const auto* vs = static_cast<const HwShader*>(v->currentEntry->hwShader);
    const auto* fs = static_cast<const HwShader*>(f->currentEntry->hwShader);
    ASSERT_TRUE(vs && vs->instance && fs && fs->instance);
    // The key holds what was drawn with: lighting with one directional
    // light, colour material on both faces' ambient and diffuse.
    EXPECT_EQ(ffKeyBits(v->key, kVkLighting, 1), 1u);
    EXPECT_EQ(ffLightKindCount(v->key, 4), 1u);
    EXPECT_EQ(ffKeyBits(v->key, kVkFrontMaterial, 4), uint32_t(kMatAmbient | kMatDiffuse));

    const dritest::Sent sent = sentSince(start);
    const Words all = sent.words();
    EXPECT_GE(std::count(all.begin(), all.end(), kVertexCodeCommand), 1);
    EXPECT_GE(std::count(all.begin(), all.end(), kFragmentCodeCommand), 1);
    const SimGpuSubmission* draw = holding(sent, {0x70000640,  // opcode 7, triangles, starts
                                                  1,           // one draw
                                                  3, 0});      // three vertices from vertex 0
    ASSERT_NE(draw, nullptr);
    const int64_t packet = findWords(*draw, {0x70000640, 1, 3, 0});
    // The generated program's constants before the packet: the modelview
    // rows, the product rows, and light 0 in slot 0.
    EXPECT_EQ(constantAt(*draw, kVertexConstantBlock, kVcModelview + 0, packet), floats({1, 0, 0, 0.5f}));
    EXPECT_EQ(constantAt(*draw, kVertexConstantBlock, kVcMvp + 0, packet), floats({1, 0, 0, 0.5f}));
    EXPECT_EQ(constantAt(*draw, kVertexConstantBlock, kVcMvp + 3, packet), floats({0, 0, 0, 1}));
    EXPECT_EQ(constantAt(*draw, kVertexConstantBlock, kVcLightPosition + 0, packet), floats({0, 1, 1, 0}));
    EXPECT_EQ(constantAt(*draw, kVertexConstantBlock, kVcLightDiffuse + 0, packet), floats({1, 1, 1, 1}));

    // The same state again: no new program, no new code; a moved matrix
    // reaches its constants.
    const uint32_t generated = v->cache.used + f->cache.used;
    const void* vertexEntry = v->currentEntry;
    // A copy of the code would fill the staging buffers again.
    for (const HwShader* sh : {vs, fs}) {
        uint64_t size = 0;
        void* staging = simGpuAllocationMemory(handleOf(sh->instance->pStagingResource), &size);
        ASSERT_NE(staging, nullptr);
        memset(staging, 0, size_t(sh->instance->desc.codeSize));
    }
    translatef(-0.25f, 0, 0);
    const uint32_t mark = simGpuSubmissionCount();
    drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    flush();
    EXPECT_EQ(v->cache.used + f->cache.used, generated);
    EXPECT_EQ(v->currentEntry, vertexEntry);
    for (const HwShader* sh : {vs, fs}) {
        uint64_t size = 0;
        const auto* staging =
            static_cast<const uint8_t*>(simGpuAllocationMemory(handleOf(sh->instance->pStagingResource), &size));
        EXPECT_EQ(std::count(staging, staging + sh->instance->desc.codeSize, 0), int64_t(sh->instance->desc.codeSize));
    }
    const dritest::Sent again = sentSince(mark);
    const SimGpuSubmission* second = holding(again, {0x70000640, 1, 3, 0});
    ASSERT_NE(second, nullptr);
    const int64_t secondPacket = findWords(*second, {0x70000640, 1, 3, 0});
    EXPECT_EQ(constantAt(*second, kVertexConstantBlock, kVcMvp + 0, secondPacket), floats({1, 0, 0, 0.25f}));
}

// Material and light-model values set before the first draw of a context,
// each to the zero the validation's copy of the state starts with, reach
// the generated vertex program as set: the lit colour of a quad facing the
// viewer is read back.
TEST_F(FixedFunctionFirstDrawEgl, ZeroesSetBeforeTheFirstDrawReachTheLighting) {
    using EnumFn = void (*)(GLenum);
    using VectorFn = void (*)(GLenum, GLenum, const GLfloat*);
    const float zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1};
    const struct {
        const char* what;
        bool light;        // GL_LIGHT0 on
        GLenum face;       // the material's face, 0: the light model
        GLenum pname;      // the material value set to zero
        uint8_t expected;  // red of the lit colour
    } cases[] = {
        // emission 0 + model ambient 0 x material ambient 0.2
        {"light-model ambient", false, 0, GL_LIGHT_MODEL_AMBIENT, 0},
        // model ambient 1 x material ambient 0
        {"material ambient", false, GL_FRONT_AND_BACK, GL_AMBIENT, 0},
        // model ambient 0.2 x 0.2 + light diffuse 1 x material diffuse 0
        {"material diffuse", true, GL_FRONT_AND_BACK, GL_DIFFUSE, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dritest::EglWindow window(*session, 16, 16);
        ASSERT_TRUE(window.open(dritest::kEglCompat));
        const auto enable = glProcOf<EnumFn>("glEnable");
        const auto lightModelfv = glProcOf<void (*)(GLenum, const GLfloat*)>("glLightModelfv");
        const auto materialfv = glProcOf<VectorFn>("glMaterialfv");
        const auto normal3f = glProcOf<void (*)(GLfloat, GLfloat, GLfloat)>("glNormal3f");
        const auto rectf = glProcOf<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glRectf");
        const auto readPixels =
            glProcOf<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels");
        const auto getError = glProcOf<GLenum (*)()>("glGetError");
        enable(GL_LIGHTING);
        if (c.light) enable(GL_LIGHT0);
        if (c.pname == GL_AMBIENT) lightModelfv(GL_LIGHT_MODEL_AMBIENT, one);
        if (c.face)
            materialfv(c.face, c.pname, zero);
        else
            lightModelfv(c.pname, zero);
        normal3f(0, 0, 1);
        rectf(-1, -1, 1, 1);
        uint8_t p[4] = {};
        readPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
        EXPECT_NEAR(p[0], c.expected, 1);
    }
}

// The current colour reaches the first draw of a context from client
// arrays that leave the colour out: a quad, and before it (a second case)
// a point elsewhere, both drawn with glDrawArrays as the first draws after
// the context went current on its window; nothing else ran before them.
TEST_F(FixedFunctionFirstDrawEgl, TheCurrentColourReachesTheFirstArrayDraw) {
    for (const bool pointFirst : {false, true}) {
        SCOPED_TRACE(pointFirst ? "a point first" : "the quad first");
        dritest::EglWindow window(*session, 32, 32);
        ASSERT_TRUE(window.open(dritest::kEglCompat));
        const auto color3f = glProcOf<void (*)(GLfloat, GLfloat, GLfloat)>("glColor3f");
        const auto vertexPointer = glProcOf<decltype(&::glVertexPointer)>("glVertexPointer");
        const auto enableClientState = glProcOf<void (*)(GLenum)>("glEnableClientState");
        const auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
        const auto readPixels =
            glProcOf<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels");
        const auto getError = glProcOf<GLenum (*)()>("glGetError");
        static const GLfloat quad[] = {-0.75f, -0.75f, 0.75f, -0.75f, 0.75f, 0.75f, -0.75f, 0.75f};
        static const GLfloat point[] = {-0.9f, 0.9f};
        color3f(0.2f, 0.6f, 1.0f);
        enableClientState(GL_VERTEX_ARRAY);
        if (pointFirst) {
            vertexPointer(2, GL_FLOAT, 0, point);
            drawArrays(GL_POINTS, 0, 1);
        }
        vertexPointer(2, GL_FLOAT, 0, quad);
        drawArrays(GL_QUADS, 0, 4);
        uint8_t p[4] = {};
        readPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
        EXPECT_NEAR(p[0], 51, 1);
        EXPECT_NEAR(p[1], 153, 1);
        EXPECT_NEAR(p[2], 255, 1);
    }
}

}  // namespace
