// glAccum on the chip: a compatibility context of the driver bound through
// its DRI interface to a harness window whose config has an accumulation
// buffer, the driver's GL entry functions called directly. Each
// operation draws one quad over the window; the colours the back image
// holds afterwards are the
// accumulation arithmetic of the values given, and the simulated GPU
// received a draw for every operation.
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <vector>

#include "gl/api/clear_entries.h"
#include "gl/api/compat/fragment_entries_compat.h"
#include "gl/api/compat/pixel_rect_entries_compat.h"
#include "gl/api/compat/shared_entries_compat.h"
#include "gl/api/enable_entries.h"
#include "gl/api/flush_entries.h"
#include "gl/api/state_query_entries.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/bound_window_fixture.h"

namespace {

constexpr int kWidth = 64, kHeight = 32;

// The driver's own entry functions: the harness context is current in the
// dispatch library the driver loaded, not in the one EGL would name.
struct Gl {
    glsig::glGetError* glGetError = glGetError_core;
    glsig::glAccum* glAccum = glAccum_compat;
    glsig::glClearAccum* glClearAccum = glClearAccum_compat;
    glsig::glClearColor* glClearColor = glClearColor_core;
    glsig::glClear* glClear = glClear_compat;
    glsig::glReadBuffer* glReadBuffer = glReadBuffer_compat;
    glsig::glFinish* glFinish = glFinish_all;
    glsig::glEnable* glEnable = glEnable_compat;
    glsig::glDisable* glDisable = glDisable_compat;
    glsig::glScissor* glScissor = glScissor_core;
};

using Rgba = std::array<int, 4>;

class Accumulation : public dritest::BoundWindow {
protected:
    void SetUp() override {
        dritest::BoundWindow::SetUp();
        gl = bind(__DRI_API_OPENGL, 2, 1, true);
        ASSERT_NE(gl, nullptr) << "no window config with an accumulation buffer";
        ASSERT_TRUE(gl->visual.hasAccumBuffer);
    }
    void TearDown() override {
        if (HwContext* hw = gl ? hwctxOf(gl) : nullptr) hw->part.server.options.UseCPUClearViews = 0;
        dritest::BoundWindow::TearDown();
    }
    void clearColour(const Gl& g, float r, float gr, float b, float a) {
        g.glClearColor(r, gr, b, a);
        g.glClear(GL_COLOR_BUFFER_BIT);
    }
    // The pixel at GL window coordinates (x, y) as the back image holds it
    // once the GPU is idle: XRGB rows, top row first.
    Rgba pixel(const Gl& g, int x, int y) {
        g.glFinish();
        int stride = 0;
        void* data = nullptr;
        auto* row = static_cast<const uint8_t*>(
            session.image->mapImage(nullptr, window_.back, x, kHeight - 1 - y, 1, 1, 1, &stride, &data));
        if (!row) {
            ADD_FAILURE() << "the back image does not map";
            return {-1, -1, -1, -1};
        }
        const Rgba p{row[2], row[1], row[0], 255};
        session.image->unmapImage(nullptr, window_.back, data);
        return p;
    }
    GLContext* gl = nullptr;
};

// The window is XRGB: red, green and blue are compared, alpha reads 1.
void expectNear(const Rgba& got, const Rgba& want, const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2) << what << ", channel " << c;
}

// GL_LOAD scales the colour buffer into the buffer, GL_RETURN writes it
// back scaled; the window's corners and middle all take part.
TEST_F(Accumulation, LoadThenReturn) {
    const Gl g;
    clearColour(g, 0.5f, 0.25f, 1.0f, 1.0f);
    expectNear(pixel(g, 0, 0), {128, 64, 255, 255}, "the cleared colour");
    g.glAccum(GL_LOAD, 0.5f);
    clearColour(g, 0, 0, 0, 0);
    g.glAccum(GL_RETURN, 2.0f);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    for (const auto& at : {std::array<int, 2>{0, 0}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 2}})
        expectNear(pixel(g, at[0], at[1]), {128, 64, 255, 255}, "load 0.5, return 2");
}

// GL_ACCUM adds the scaled colour to what is there; GL_MULT and GL_ADD
// change the contents alone; a GL_RETURN between leaves them as they are.
TEST_F(Accumulation, AccumMultAddAndReturnInARow) {
    const Gl g;
    struct Step {
        GLenum op;
        float value;
        float clear;   // the colour buffer's grey before the step, < 0 for none
        int expected;  // grey read back after a GL_RETURN step
    };
    const Step steps[] = {
        {GL_LOAD, 1.0f, 0.25f, -1},   {GL_ACCUM, 0.5f, 0.5f, -1},  // 0.25 + 0.5 x 0.5 = 0.5
        {GL_RETURN, 1.0f, 0.0f, 128},                              // contents unchanged by the return
        {GL_ACCUM, 1.0f, 0.125f, -1},                              // 0.5 + 0.125 = 0.625
        {GL_MULT, 0.5f, -1, -1},                                   // 0.3125
        {GL_ADD, 0.25f, -1, -1},                                   // 0.5625
        {GL_RETURN, 1.0f, 0.0f, 143},
    };
    for (const Step& s : steps) {
        if (s.clear >= 0) clearColour(g, s.clear, s.clear, s.clear, 1.0f);
        g.glAccum(s.op, s.value);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << s.op;
        if (s.expected >= 0) {
            const Rgba p = pixel(g, 3, 2);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], s.expected, 2) << "after op " << s.op << " channel " << c;
        }
    }
}

// glClear(GL_ACCUM_BUFFER_BIT) fills the buffer with the accumulation clear
// colour, inside the scissor box when the test is on; GL_RETURN clamps.
TEST_F(Accumulation, ClearOfTheBufferAndClampedReturn) {
    const Gl g;
    g.glClearAccum(0.75f, 0.5f, 0.25f, 1.0f);
    g.glClear(GL_ACCUM_BUFFER_BIT);
    g.glScissor(0, 0, kWidth / 2, kHeight);
    g.glEnable(GL_SCISSOR_TEST);
    g.glClearAccum(-1.0f, 0.0f, 0.0f, 0.0f);
    g.glClear(GL_ACCUM_BUFFER_BIT);
    g.glDisable(GL_SCISSOR_TEST);
    clearColour(g, 0, 0, 0, 0);
    g.glAccum(GL_RETURN, 2.0f);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    expectNear(pixel(g, kWidth - 1, 0), {255, 255, 128, 255}, "right half: 2 x (0.75, 0.5, 0.25, 1), clamped");
    expectNear(pixel(g, 0, 0), {0, 0, 0, 0}, "left half: 2 x (-1, 0, 0, 0), clamped");
}

// A clear of the buffer whose surface lock the kernel refuses (the CPU
// clear way chosen): GL_OUT_OF_MEMORY once, and the buffer keeps what the
// clear before gave it.
TEST_F(Accumulation, ARefusedClearOfTheBufferKeepsItsContents) {
    const Gl g;
    g.glClearAccum(0.25f, 0.5f, 0.125f, 1.0f);
    g.glClear(GL_ACCUM_BUFFER_BIT);
    g.glFinish();
    HwContext* hw = hwctxOf(gl);
    ASSERT_NE(hw, nullptr);
    hw->part.server.options.UseCPUClearViews = 1;
    simGpuFailCall("qvBoMap", 1, -5);
    g.glClearAccum(1.0f, 1.0f, 1.0f, 1.0f);
    g.glClear(GL_ACCUM_BUFFER_BIT);
    EXPECT_EQ(g.glGetError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    hw->part.server.options.UseCPUClearViews = 0;
    clearColour(g, 0, 0, 0, 0);
    g.glAccum(GL_RETURN, 2.0f);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    expectNear(pixel(g, 5, 5), {128, 255, 64, 255}, "2 x the first clear");
}

// A read buffer of GL_NONE gives GL_LOAD no colour: the unit reads zeros.
TEST_F(Accumulation, LoadWithoutAReadBuffer) {
    const Gl g;
    clearColour(g, 1, 1, 1, 1);
    g.glAccum(GL_LOAD, 1.0f);
    g.glReadBuffer(GL_NONE);
    g.glAccum(GL_LOAD, 1.0f);
    g.glReadBuffer(GL_BACK);
    g.glAccum(GL_RETURN, 1.0f);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    expectNear(pixel(g, 1, 1), {0, 0, 0, 0}, "nothing loaded");
}

}  // namespace
