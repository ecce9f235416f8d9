// GL errors recorded through the system's dispatch library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/dri/glapi_binding.h"
#include "platform/testsupport/test_support.h"

namespace {

class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        glapiLoad();
        ASSERT_TRUE(glapiComplete()) << "libglapi.so.0 did not bind";
        context.reset(static_cast<GLContext*>(calloc(1, sizeof(GLContext))));
        context->validateArguments = 1;
    }
    void TearDown() override { glapiFunctions().setContext(nullptr); }

    struct Free {
        void operator()(GLContext* c) const { free(c); }
    };
    std::unique_ptr<GLContext, Free> context;
};

TEST_F(ErrorTest, FirstErrorStaysUntilTaken) {
    glapiFunctions().setContext(context.get());
    EXPECT_EQ(glCurrentContext(), context.get());
    glRecordError(kGLInvalidEnum);
    glRecordError(kGLInvalidValue);
    EXPECT_EQ(glTakeError(context.get()), kGLInvalidEnum);
    EXPECT_EQ(glTakeError(context.get()), kGLNoError);
    glRecordError(kGLOutOfMemory);
    EXPECT_EQ(glTakeError(context.get()), kGLOutOfMemory);
}

TEST_F(ErrorTest, NothingIsRecordedWithoutACurrentContext) {
    glapiFunctions().setContext(nullptr);
    EXPECT_EQ(glCurrentContext(), nullptr);
    glRecordError(kGLInvalidOperation);  // must not fault
    EXPECT_EQ(context->pendingError, kGLNoError);
}

TEST_F(ErrorTest, ArgumentChecksFollowTheContext) {
    EXPECT_TRUE(glChecksArguments(context.get()));
    context->contextFlags = kCtxFlagNoError;
    EXPECT_FALSE(glChecksArguments(context.get()));
    context->contextFlags = kCtxFlagDebug;
    context->validateArguments = 0;
    EXPECT_FALSE(glChecksArguments(context.get()));
}

TEST(Glapi, PerfModeCountsPresenceOnly) {
    vanta::test::SimRoot sim;
    {
        vanta::test::ScopedEnv unset("OGL_PERF_EVENT", nullptr);
        EXPECT_FALSE(glapiPerfModeOn());
        sim.writeFile("/etc/Enable_PerfEvent", "");
        EXPECT_TRUE(glapiPerfModeOn());
    }
    vanta::test::SimRoot clean;
    vanta::test::ScopedEnv empty("OGL_PERF_EVENT", "");
    EXPECT_TRUE(glapiPerfModeOn());
}

TEST(Glapi, NopHandlerSpeaksOnlyWithACurrentContext) {
    glapiLoad();
    ASSERT_TRUE(glapiComplete());
    GLContext* context = static_cast<GLContext*>(calloc(1, sizeof(GLContext)));
    testing::internal::CaptureStderr();
    glapiNopHandler("glFrobnicate");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    glapiFunctions().setContext(context);
    testing::internal::CaptureStderr();
    glapiNopHandler("glFrobnicate");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "glFrobnicate is no-op\n");
    glapiFunctions().setContext(nullptr);
    free(context);
}

TEST(Glapi, ScreenTableIsTheLibrarySize) {
    glapiLoad();
    size_t entries = 0;
    void** table = glapiInstallDispatch(&entries);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(entries, glapiFunctions().getDispatchTableSize());
    for (size_t i = 0; i < entries; ++i) EXPECT_NE(table[i], nullptr) << i;
    free(table);
}

}  // namespace
