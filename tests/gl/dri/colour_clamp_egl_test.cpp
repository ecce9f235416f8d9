// Colour clamping of fixed-function draws into a floating-point target, on
// the simulated GPU: with GL_CLAMP_VERTEX_COLOR and GL_CLAMP_FRAGMENT_COLOR
// off (or GL_FIXED_ONLY, which is off for a float target) a colour outside
// [0, 1] reaches the target as given, from the current colour and from a
// colour array, fogged or not; with clamping on it is clamped. Each case
// draws after a draw with both clamps on, so a program or constant kept from
// the other setting shows.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <string>

#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/egl_session.h"

namespace {

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glViewport);
    GL_PROC(PFNGLCLAMPCOLORPROC, glClampColor);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glFogi);
    GL_PROC1(glFogf);
    GL_PROC1(glColor4f);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glColorPointer);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glReadPixels);
};

const float kPositions[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
const float kColour[4] = {7.0f, -2.75f, 0.25f, 0.75f};
const float kColours[16] = {7, -2.75f, 0.25f, 0.75f, 7, -2.75f, 0.25f, 0.75f,
                            7, -2.75f, 0.25f, 0.75f, 7, -2.75f, 0.25f, 0.75f};

class ColourClampEgl : public dritest::EglSessionTest {};

TEST_F(ColourClampEgl, FixedFunctionColoursKeepTheirRangeWhereClampingIsOff) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLuint fb = 0, texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 8, 8, 0, GL_RGBA, GL_FLOAT, nullptr);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glViewport(0, 0, 8, 8);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    g.glVertexPointer(2, GL_FLOAT, 0, kPositions);
    // Linear fog from 0 to a far end: the fog factor is 1 at depth 0, so a
    // fogged colour is the colour itself.
    g.glFogi(GL_FOG_MODE, GL_LINEAR);
    g.glFogf(GL_FOG_START, 0.0f);
    g.glFogf(GL_FOG_END, 1.0e6f);

    auto draw = [&](bool array) {
        if (array) {
            g.glEnableClientState(GL_COLOR_ARRAY);
            g.glColorPointer(4, GL_FLOAT, 0, kColours);
        } else {
            g.glDisableClientState(GL_COLOR_ARRAY);
            g.glColor4f(kColour[0], kColour[1], kColour[2], kColour[3]);
        }
        g.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    };
    struct Case {
        GLenum vertexClamp, fragmentClamp;
        bool array, fog, clamped;
    };
    const Case cases[] = {
        {GL_FALSE, GL_FALSE, false, false, false},
        {GL_FALSE, GL_FALSE, true, false, false},
        {GL_FALSE, GL_FALSE, false, true, false},
        {GL_FALSE, GL_FALSE, true, true, false},
        {GL_FIXED_ONLY, GL_FIXED_ONLY, false, false, false},
        {GL_FIXED_ONLY, GL_FIXED_ONLY, true, true, false},
        {GL_TRUE, GL_FALSE, false, false, true},
        {GL_TRUE, GL_FALSE, true, false, true},
        {GL_FALSE, GL_TRUE, true, true, true},
        {GL_TRUE, GL_TRUE, false, true, true},
    };
    for (const Case& c : cases) {
        char name[96];
        std::snprintf(name, sizeof name, "vertex clamp %#x, fragment clamp %#x, %s, fog %s", c.vertexClamp,
                      c.fragmentClamp, c.array ? "colour array" : "current colour", c.fog ? "on" : "off");
        SCOPED_TRACE(name);
        if (c.fog)
            g.glEnable(GL_FOG);
        else
            g.glDisable(GL_FOG);
        // A draw with both clamps on first, with the same colour source.
        g.glClampColor(GL_CLAMP_VERTEX_COLOR, GL_TRUE);
        g.glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_TRUE);
        draw(c.array);
        g.glClampColor(GL_CLAMP_VERTEX_COLOR, c.vertexClamp);
        g.glClampColor(GL_CLAMP_FRAGMENT_COLOR, c.fragmentClamp);
        draw(c.array);
        float pixel[4] = {};
        g.glReadPixels(4, 4, 1, 1, GL_RGBA, GL_FLOAT, pixel);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        for (int i = 0; i < 4; ++i) {
            const float want = c.clamped ? (kColour[i] < 0 ? 0.0f : kColour[i] > 1 ? 1.0f : kColour[i]) : kColour[i];
            EXPECT_FLOAT_EQ(pixel[i], want) << "component " << i;
        }
    }
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

}  // namespace
