// The rasterization setters' entries through libgbm and EGL on the
// simulated machine: the checks of GL ES 1.1, GL ES 3.2 and compatibility
// contexts, and what reaches the state.
#include "gl/dispatch/gl_types.h"

#include <functional>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;
using RasterEntriesThroughEgl = dritest::EglSessionTest;

TEST_F(RasterEntriesThroughEgl, ChecksAndStores) {
    struct Row {
        const char* what;
        const dritest::EglApi* api;
        std::function<void()> call;
        GLenum error;
        std::function<bool(const GLContext*)> stored;  // null: nothing to look at
    };
    auto cullFace = [] { return glProcOf<void (*)(GLenum)>("glCullFace"); };
    auto frontFace = [] { return glProcOf<void (*)(GLenum)>("glFrontFace"); };
    auto lineWidth = [] { return glProcOf<void (*)(GLfloat)>("glLineWidth"); };
    auto polygonOffset = [] { return glProcOf<void (*)(GLfloat, GLfloat)>("glPolygonOffset"); };
    auto depthRangef = [] { return glProcOf<void (*)(GLfloat, GLfloat)>("glDepthRangef"); };
    auto pointSize = [] { return glProcOf<void (*)(GLfloat)>("glPointSize"); };
    auto shadeModel = [] { return glProcOf<void (*)(GLenum)>("glShadeModel"); };
    auto polygonMode = [] { return glProcOf<void (*)(GLenum, GLenum)>("glPolygonMode"); };
    const dritest::EglApi* es3 = &dritest::kEglEs32;
    const dritest::EglApi* es1 = &dritest::kEglEs11;
    const dritest::EglApi* compat = &dritest::kEglCompat;
    const Row rows[] = {
        {"cull front", es3, [&] { cullFace()(GL_FRONT); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.polygon.cullFaceMode == GL_FRONT; }},
        {"cull a winding", es3, [&] { cullFace()(GL_CW); }, GL_INVALID_ENUM, nullptr},
        {"clockwise", es1, [&] { frontFace()(GL_CW); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.polygon.frontFace == GL_CW; }},
        {"a face as winding", compat, [&] { frontFace()(GL_FRONT); }, GL_INVALID_ENUM, nullptr},
        {"line width 0", es3, [&] { lineWidth()(0.0f); }, GL_INVALID_VALUE, nullptr},
        {"line width 2", compat, [&] { lineWidth()(2.0f); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.line.width == 2.0f; }},
        {"polygon offset", es3, [&] { polygonOffset()(1.0f, 2.0f); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.polygon.offsetUnits == 2.0f; }},
        {"depth range clamped", es1, [&] { depthRangef()(-1.0f, 0.5f); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.viewport.depthRanges[0][0] == 0.0; }},
        {"point size 0", es1, [&] { pointSize()(0.0f); }, GL_INVALID_VALUE, nullptr},
        {"flat shading", es1, [&] { shadeModel()(GL_FLAT); }, GL_NO_ERROR,
         [](const GLContext* c) { return c->state.lighting.shadeModel == GL_FLAT; }},
        {"shade model of another enum", compat, [&] { shadeModel()(GL_FILL); }, GL_INVALID_ENUM, nullptr},
        {"back faces as lines", compat, [&] { polygonMode()(GL_BACK, GL_LINE); }, GL_NO_ERROR,
         [](const GLContext* c) {
             return c->state.polygon.backMode == GL_LINE && c->state.polygon.frontMode == GL_FILL &&
                    !c->state.polygon.bothFill;
         }},
        {"polygon mode of another enum", compat, [&] { polygonMode()(GL_FRONT, GL_FLAT); }, GL_INVALID_ENUM, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(session->makeCurrent(*r.api));
        auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
        r.call();
        EXPECT_EQ(getError(), r.error);
        if (r.stored) {
            EXPECT_TRUE(r.stored(EglSession::current()));
        }
    }
}

}  // namespace
