// Contexts made through the driver's own records on a simulated screen, as
// a loader makes them: versions per API, the loader's errors, share groups,
// the forward-compatible core switch, and destruction.
#include <cstring>
#include <thread>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/dispatch_setup.h"
#include "gl/state/attrib_stacks.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/immediate/dispatch_setup.h"
#include "tools/gl_harness/dri_harness.h"

extern "C" const __DRIextension** __driDriverGetExtensions_tovi(void);

namespace {

using vanta::harness::DriDriver;
using vanta::harness::DriScreenSession;
using vanta::harness::LoaderKind;

class ContextHarnessTest : public dritest::SimMachine {
protected:
    void SetUp() override {
        SimMachine::SetUp();
        ASSERT_TRUE(driver.fromList(__driDriverGetExtensions_tovi()));
        ASSERT_TRUE(session.create(driver, fd, LoaderKind::Image));
    }
    void TearDown() override {
        session.destroy();
        SimMachine::TearDown();
    }

    __DRIcontext* make(int api, unsigned major, unsigned minor, unsigned* error, __DRIcontext* shared = nullptr,
                       uint32_t flags = 0) {
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, major, __DRI_CTX_ATTRIB_MINOR_VERSION, minor,
                                    __DRI_CTX_ATTRIB_FLAGS,         flags};
        return driver.imageDriver->createContextAttribs(session.screen, api, session.configs[0], shared, 3, attribs,
                                                        error, nullptr);
    }

    static GLContext* glContextOf(__DRIcontext* c) { return c->priv->context; }

    DriDriver driver;
    DriScreenSession session;
};

TEST_F(ContextHarnessTest, EachApiIsCheckedAgainstItsOwnMaximum) {
    struct Case {
        int api;
        unsigned major, minor;
        unsigned error;
        int32_t apiCode;
    } cases[] = {
        {__DRI_API_OPENGL_CORE, 4, 5, __DRI_CTX_ERROR_SUCCESS, kApiCore},
        {__DRI_API_OPENGL_CORE, 4, 6, __DRI_CTX_ERROR_BAD_VERSION, 0},
        {__DRI_API_OPENGL, 3, 0, __DRI_CTX_ERROR_SUCCESS, kApiCompat},
        {__DRI_API_GLES3, 3, 2, __DRI_CTX_ERROR_SUCCESS, kApiGles2},
        {__DRI_API_GLES3, 3, 3, __DRI_CTX_ERROR_BAD_VERSION, 0},
        {__DRI_API_GLES2, 2, 0, __DRI_CTX_ERROR_SUCCESS, kApiGles2},
        {__DRI_API_GLES, 1, 1, __DRI_CTX_ERROR_SUCCESS, kApiGles1},
        {__DRI_API_GLES, 2, 0, __DRI_CTX_ERROR_BAD_VERSION, 0},
        {7, 1, 0, __DRI_CTX_ERROR_BAD_API, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.api << " " << c.major << "." << c.minor);
        unsigned error = 99;
        __DRIcontext* context = make(c.api, c.major, c.minor, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(context != nullptr, c.error == __DRI_CTX_ERROR_SUCCESS);
        if (!context) continue;
        GLContext* gl = glContextOf(context);
        ASSERT_NE(gl, nullptr);
        EXPECT_EQ(gl->api, c.apiCode);
        EXPECT_EQ(gl->services.creating, context);
        EXPECT_EQ(gl->services.device, session.screen->priv->binding.device);
        driver.core->destroyContext(context);
    }
}

TEST_F(ContextHarnessTest, CoreProfileVersionsAbove30SetTheCoreByte) {
    unsigned error = 0;
    __DRIcontext* core31 = make(__DRI_API_OPENGL_CORE, 3, 1, &error);
    __DRIcontext* core30 = make(__DRI_API_OPENGL_CORE, 3, 0, &error);
    ASSERT_TRUE(core31 && core30);
    EXPECT_EQ(core31->priv->version.coreProfile, 1);
    EXPECT_EQ(glContextOf(core31)->profileMask, 1);
    EXPECT_EQ(glContextOf(core31)->dispatch.dispatchOffset,
              dispatchOffsetOf(glContextOf(core31), &glContextOf(core31)->dispatch.dispatchCore));
    EXPECT_EQ(core30->priv->version.coreProfile, 0);
    EXPECT_EQ(glContextOf(core30)->profileMask, 2);
    EXPECT_EQ(glContextOf(core30)->dispatch.dispatchOffset, 0u);
    driver.core->destroyContext(core31);
    driver.core->destroyContext(core30);
}

TEST_F(ContextHarnessTest, AForwardCompatible33ContextRunsOnTheCoreCopy) {
    unsigned error = 0;
    __DRIcontext* c = make(__DRI_API_OPENGL, 3, 3, &error, nullptr, __DRI_CTX_FLAG_FORWARD_COMPATIBLE);
    ASSERT_NE(c, nullptr);
    GLContext* gl = glContextOf(c);
    EXPECT_EQ(gl->api, kApiCore);
    EXPECT_EQ(gl->forwardCompatible, 1);
    EXPECT_EQ(gl->dispatch.dispatchOffset, dispatchOffsetOf(gl, &gl->dispatch.dispatchCore));
    driver.core->destroyContext(c);
}

// The context copy: the groups of the mask by value into the destination's
// own storage; the multisample group and the scissor enables stay behind.
// A GL ES 1.x context has no attribute stacks.
TEST_F(ContextHarnessTest, AContextCopyTakesTheGroupsByValue) {
    unsigned error = 0;
    __DRIcontext* from = make(__DRI_API_OPENGL, 3, 0, &error);
    __DRIcontext* to = make(__DRI_API_OPENGL, 3, 0, &error);
    __DRIcontext* es1 = make(__DRI_API_GLES, 1, 1, &error);
    ASSERT_TRUE(from && to && es1);
    GLContext* s = glContextOf(from);
    GLContext* d = glContextOf(to);
    s->state.colorBuffer.blendSrcRGB[0] = 0x0302;  // GL_SRC_ALPHA
    s->state.colorBuffer.clearColor[1] = 0x3F000000u;
    s->state.enables.dither = 0;
    s->state.line.width = 4.0f;
    s->state.point.size = 7.0f;
    s->state.multisample.coverageValue = 0.25f;
    s->state.scissor.boxes[0][2] = 33;
    s->state.enables.scissorMask = 1;
    const float pointSize = d->state.point.size;
    const float coverage = d->state.multisample.coverageValue;
    const uint32_t scissorMask = d->state.enables.scissorMask;

    auto copy = reinterpret_cast<int (*)(GLContext*, GLContext*, uint32_t)>(d->ops.copyContext);
    ASSERT_NE(copy, nullptr);
    // GL_COLOR_BUFFER_BIT, GL_LINE_BIT, GL_MULTISAMPLE_BIT, GL_SCISSOR_BIT
    EXPECT_EQ(copy(d, s, 0x4000 | 0x4 | 0x20000000 | 0x80000), 1);
    EXPECT_EQ(d->state.colorBuffer.blendSrcRGB[0], 0x0302u);
    EXPECT_NE(d->state.colorBuffer.blendSrcRGB, s->state.colorBuffer.blendSrcRGB) << "its own storage";
    EXPECT_EQ(d->state.colorBuffer.clearColor[1], 0x3F000000u);
    EXPECT_EQ(d->state.enables.dither, 0) << "the colour-buffer enables go with the copy";
    EXPECT_EQ(d->state.line.width, 4.0f);
    EXPECT_EQ(d->state.scissor.boxes[0][2], 33);
    EXPECT_EQ(d->state.enables.scissorMask, scissorMask);
    EXPECT_EQ(d->state.point.size, pointSize) << "not in the mask";
    EXPECT_EQ(d->state.multisample.coverageValue, coverage) << "never copied";
    s->state.colorBuffer.blendSrcRGB[0] = 1;  // GL_ONE
    EXPECT_EQ(d->state.colorBuffer.blendSrcRGB[0], 0x0302u);

    EXPECT_EQ(attribStackRoom(glContextOf(es1)), 0u);
    EXPECT_EQ(clientAttribStackRoom(glContextOf(es1)), 0u);
    EXPECT_EQ(attribStackRoom(d), 16u);
    driver.core->destroyContext(from);
    driver.core->destroyContext(to);
    driver.core->destroyContext(es1);
}

TEST_F(ContextHarnessTest, SharedContextsShareNameTablesUntilTheLastIsDestroyed) {
    unsigned error = 0;
    __DRIcontext* first = make(__DRI_API_OPENGL, 2, 1, &error);
    __DRIcontext* second = make(__DRI_API_OPENGL, 2, 1, &error, first);
    ASSERT_TRUE(first && second);
    GLContext* a = glContextOf(first);
    GLContext* b = glContextOf(second);
    EXPECT_EQ(second->priv->version.shared, 1);
    EXPECT_EQ(a->names.textures, b->names.textures);
    EXPECT_EQ(a->names.textures->refCount, 2);
    EXPECT_EQ(a->names.displayLists, b->names.displayLists);
    EXPECT_NE(a->names.vertexArrays, b->names.vertexArrays);
    EXPECT_EQ(b->sharedObjects, a);
    // The first goes first; its record stays as the group's block.
    driver.core->destroyContext(first);
    EXPECT_EQ(b->names.textures->refCount, 1);
    driver.core->destroyContext(second);
}

TEST_F(ContextHarnessTest, ADebugContextLogsAndReadsItsDefaults) {
    unsigned error = 0;
    __DRIcontext* c = make(__DRI_API_OPENGL_CORE, 4, 5, &error, nullptr, __DRI_CTX_FLAG_DEBUG);
    ASSERT_NE(c, nullptr);
    GLContext* gl = glContextOf(c);
    EXPECT_EQ(gl->contextFlags & kCtxFlagDebug, kCtxFlagDebug);
    EXPECT_EQ(gl->state.enables.debugOutput, 1);
    EXPECT_EQ(gl->debug.current, &gl->debug.bottom);
    EXPECT_NE(gl->limits.extensions, nullptr);
    EXPECT_EQ(gl->limits.maxTextureSize, 16384u);
    driver.core->destroyContext(c);
}

// Creation writes the process-wide services record and copies it: two
// threads creating contexts at once must each get their own handle and
// device in their copy.
TEST_F(ContextHarnessTest, ContextsMadeOnTwoThreadsKeepTheirOwnServices) {
    DriScreenSession other;
    ASSERT_TRUE(other.create(driver, fd, LoaderKind::Image));
    std::vector<int> mixed(2, 0);
    auto work = [&](int which) {
        DriScreenSession& s = which == 0 ? session : other;
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, 2, __DRI_CTX_ATTRIB_MINOR_VERSION, 1};
        for (int i = 0; i < 20; ++i) {
            unsigned error = 0;
            __DRIcontext* c = driver.imageDriver->createContextAttribs(s.screen, __DRI_API_OPENGL, s.configs[0],
                                                                       nullptr, 2, attribs, &error, nullptr);
            if (!c) {
                ++mixed[size_t(which)];
                continue;
            }
            const GLContext* gl = glContextOf(c);
            if (gl->services.creating != c || gl->services.device != s.screen->priv->binding.device)
                ++mixed[size_t(which)];
            driver.core->destroyContext(c);
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(mixed, (std::vector<int>{0, 0}));
    other.destroy();
}

}  // namespace
