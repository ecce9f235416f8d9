// The rasterization-state commands as an application calls them: by name
// through libgbm and EGL in a GL 4.5 core context of the simulated machine,
// with the context's argument checks on and off.
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gl/context/gl_error.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLCULLFACEPROC, glCullFace);
    GL_PROC(PFNGLFRONTFACEPROC, glFrontFace);
    GL_PROC(PFNGLLINEWIDTHPROC, glLineWidth);
    GL_PROC(PFNGLPOINTSIZEPROC, glPointSize);
    GL_PROC(PFNGLPOLYGONOFFSETPROC, glPolygonOffset);
    GL_PROC(PFNGLDEPTHRANGEPROC, glDepthRange);
    GL_PROC(PFNGLVIEWPORTARRAYVPROC, glViewportArrayv);
    GL_PROC(PFNGLVIEWPORTINDEXEDFPROC, glViewportIndexedf);
    GL_PROC(PFNGLVIEWPORTINDEXEDFVPROC, glViewportIndexedfv);
    GL_PROC(PFNGLSCISSORARRAYVPROC, glScissorArrayv);
    GL_PROC(PFNGLSCISSORINDEXEDVPROC, glScissorIndexedv);
    GL_PROC(PFNGLDEPTHRANGEARRAYVPROC, glDepthRangeArrayv);
    GL_PROC(PFNGLDEPTHRANGEINDEXEDPROC, glDepthRangeIndexed);
    GL_PROC(PFNGLCLIPCONTROLPROC, glClipControl);
};

class CoreRasterEntries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ASSERT_GE(context->limits.maxViewports, 2u);
    }

public:
    GLContext* context = nullptr;
    Gl gl;
};

struct Row {
    const char* what;
    bool checks;
    std::function<void(Gl&, GLContext*)> call;
    GLenum error;
    // What the call must have left in the context's state (or kept there).
    std::function<bool(const GLContext*)> state;
};

const float kBox[8] = {1, 2, 30, 40, 5, 6, 70, 80};
const double kRanges[4] = {0.25, 0.5, 0.125, 0.75};
const int32_t kBoxes[8] = {1, 2, 30, 40, 5, 6, 70, 80};

TEST_F(CoreRasterEntries, ChecksAndTheStateTheyLeave) {
    const GLuint last = context->limits.maxViewports - 1;
    const float nan = std::nanf("");
    const std::vector<Row> rows = {
        {"cull face", true, [](Gl& g, GLContext*) { g.glCullFace(GL_FRONT); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.polygon.cullFaceMode == GL_FRONT; }},
        {"cull face: not a face", true, [](Gl& g, GLContext*) { g.glCullFace(GL_CW); }, GL_INVALID_ENUM,
         [](const GLContext* c) { return c->state.polygon.cullFaceMode == GL_FRONT; }},
        {"front face: not a winding", true, [](Gl& g, GLContext*) { g.glFrontFace(GL_FRONT); }, GL_INVALID_ENUM,
         [](const GLContext* c) { return c->state.polygon.frontFace == GL_CCW; }},
        {"line width 0", true, [](Gl& g, GLContext*) { g.glLineWidth(0); }, GL_INVALID_VALUE,
         [](const GLContext* c) { return c->state.line.width == 1.0f; }},
        {"line width NaN passes the ordered test", true, [nan](Gl& g, GLContext*) { g.glLineWidth(nan); }, GL_NO_ERROR,
         nullptr},
        {"point size below 0", true, [](Gl& g, GLContext*) { g.glPointSize(-1); }, GL_INVALID_VALUE,
         [](const GLContext* c) { return c->state.point.size == 1.0f; }},
        {"point size NaN passes the ordered test", true, [nan](Gl& g, GLContext*) { g.glPointSize(nan); }, GL_NO_ERROR,
         nullptr},
        {"viewport array of two", true, [](Gl& g, GLContext*) { g.glViewportArrayv(0, 2, kBox); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.viewport.viewports[1][2] == 70.0f && c->state.viewport.viewports[1][3] == 80.0f;
         }},
        {"viewport array whose end wraps 32 bits", true,
         [](Gl& g, GLContext*) { g.glViewportArrayv(0xFFFFFFFFu, 1, kBox); }, GL_INVALID_VALUE, nullptr},
        {"viewport array whose end wraps 32 bits, unchecked", false,
         [](Gl& g, GLContext*) { g.glViewportArrayv(0xFFFFFFFFu, 2, kBox); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.viewport.viewports[0][2] != 70.0f; }},
        {"viewport array count < 0", true, [](Gl& g, GLContext*) { g.glViewportArrayv(0, -1, kBox); }, GL_INVALID_VALUE,
         nullptr},
        {"viewport array past the last", true, [last](Gl& g, GLContext*) { g.glViewportArrayv(last, 2, kBox); },
         GL_INVALID_VALUE, nullptr},
        {"indexed viewport at the last", true, [last](Gl& g, GLContext*) { g.glViewportIndexedf(last, 1, 2, 3, 4); },
         GL_NO_ERROR, [last](const GLContext* c) { return c->state.viewport.viewports[last][3] == 4.0f; }},
        {"indexed viewport past the last", true,
         [last](Gl& g, GLContext*) { g.glViewportIndexedf(last + 1, 1, 2, 3, 4); }, GL_INVALID_VALUE, nullptr},
        {"indexed viewport, negative width", true, [](Gl& g, GLContext*) { g.glViewportIndexedf(0, 1, 2, -3, 4); },
         GL_INVALID_VALUE, nullptr},
        {"indexed viewport from no values", true, [](Gl& g, GLContext*) { g.glViewportIndexedfv(0, nullptr); },
         GL_NO_ERROR, nullptr},
        {"scissor array whose end wraps 32 bits", true,
         [](Gl& g, GLContext*) { g.glScissorArrayv(0xFFFFFFFFu, 1, kBoxes); }, GL_INVALID_VALUE, nullptr},
        {"scissor array whose end wraps 32 bits, unchecked", false,
         [](Gl& g, GLContext*) { g.glScissorArrayv(0xFFFFFFFFu, 2, kBoxes); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.scissor.boxes[0][2] != 70; }},
        {"scissor array of two", true, [](Gl& g, GLContext*) { g.glScissorArrayv(0, 2, kBoxes); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.scissor.boxes[1][3] == 80; }},
        {"indexed scissor from no values", false, [](Gl& g, GLContext*) { g.glScissorIndexedv(0, nullptr); },
         GL_NO_ERROR, nullptr},
        {"depth range array whose end wraps 32 bits", true,
         [](Gl& g, GLContext*) { g.glDepthRangeArrayv(0xFFFFFFFFu, 1, kRanges); }, GL_INVALID_VALUE, nullptr},
        {"depth range array whose end wraps 32 bits, unchecked", false,
         [](Gl& g, GLContext*) { g.glDepthRangeArrayv(0xFFFFFFFFu, 2, kRanges); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.viewport.depthRanges[0][0] != 0.125; }},
        {"depth range array of two", true, [](Gl& g, GLContext*) { g.glDepthRangeArrayv(0, 2, kRanges); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.viewport.depthRanges[1][1] == 0.75; }},
        {"indexed depth range past the last, unchecked", false,
         [last](Gl& g, GLContext*) { g.glDepthRangeIndexed(last + 1, 0.5, 0.5); }, GL_NO_ERROR, nullptr},
        {"clip control", true, [](Gl& g, GLContext*) { g.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.clipControl.origin == GL_UPPER_LEFT && c->state.clipControl.depthMode == GL_ZERO_TO_ONE;
         }},
        {"clip control: not a depth mode", true,
         [](Gl& g, GLContext*) { g.glClipControl(GL_LOWER_LEFT, GL_LOWER_LEFT); }, GL_INVALID_ENUM,
         [](const GLContext* c) { return c->state.clipControl.origin == GL_UPPER_LEFT; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        context->validateArguments = row.checks ? 1 : 0;
        row.call(gl, context);
        context->validateArguments = 1;
        EXPECT_EQ(gl.glGetError(), row.error);
        if (row.state) {
            EXPECT_TRUE(row.state(context));
        }
    }
}

}  // namespace
