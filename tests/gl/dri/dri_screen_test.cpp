// Screens made through the driver's own extension records, as a loader
// makes them: configurations, API mask, renderer and option queries,
// teardown and the failures on the way.
#include <xf86drm.h>

#include <cstring>
#include <set>

#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "platform/heapfault/heapfault.h"
#include "tests/gl/dri/dri_fixture.h"
#include "tools/gl_harness/dri_harness.h"

extern "C" const __DRIextension** __driDriverGetExtensions_tovi(void);

namespace {

using vanta::harness::DriDriver;
using vanta::harness::DriScreenSession;
using vanta::harness::LoaderKind;

class ScreenTest : public dritest::SimMachine {
protected:
    void SetUp() override {
        SimMachine::SetUp();
        ASSERT_TRUE(driver.fromList(__driDriverGetExtensions_tovi()));
    }
    DriDriver driver;
};

// The driver's list: the loaders' four records and the CL-sharing record the
// EGL library's interface for OpenCL looks for.
TEST_F(ScreenTest, DriverListHoldsItsRecordsAndScreenListTheFive) {
    EXPECT_EQ(
        vanta::harness::extensionNames(__driDriverGetExtensions_tovi()),
        (std::vector<std::string>{"DRI_Core", "DRI_IMAGE_DRIVER", "DRI_DRI2", "DRI_DriverVtable", "QV_CLSharing"}));
    for (LoaderKind kind : {LoaderKind::Image, LoaderKind::Dri2}) {
        DriScreenSession s;
        ASSERT_TRUE(s.create(driver, fd, kind));
        EXPECT_EQ(vanta::harness::extensionNames(driver.core->getExtensions(s.screen)),
                  (std::vector<std::string>{"DRI_TexBuffer", "DRI2_Flush", "DRI_IMAGE", "DRI_RENDERER_QUERY",
                                            "DRI_CONFIG_QUERY"}));
        EXPECT_EQ(s.configCount(), 36);
        // Desktop, GL ES 1, GL ES 2, core profile and GL ES 3.
        EXPECT_EQ(driver.dri2->getAPIMask(s.screen), 0x1fu);
        EXPECT_EQ(driver.imageDriver->getAPIMask(s.screen), 0x1fu);
        // The records the loader reads carry the versions it expects.
        EXPECT_EQ(s.configQuery->base.version, 2);
        EXPECT_EQ(s.image->base.version, 17);
    }
}

TEST_F(ScreenTest, ScreenRecordsTheLoaderAndDevice) {
    DriScreenSession s;
    ASSERT_TRUE(s.create(driver, fd, LoaderKind::Dri2));
    const __DRIscreen* screen = s.screen;
    EXPECT_EQ(screen->fd, fd);
    EXPECT_EQ(screen->drmMajor, 1);  // the simulated kernel driver's version
    EXPECT_NE(screen->dri2Loader, nullptr);
    EXPECT_NE(screen->useInvalidate, nullptr);
    EXPECT_EQ(screen->imageLoader, nullptr);
    EXPECT_EQ(screen->maxCoreVersion, 45);
    EXPECT_EQ(screen->maxCompatVersion, 45);
    EXPECT_EQ(screen->maxGles1Version, 11);
    EXPECT_EQ(screen->maxGles2Version, 32);
    EXPECT_STREQ(screen->priv->osName, "Unknown");
    EXPECT_EQ(screen->priv->notUbuntu, 1);
}

TEST_F(ScreenTest, RendererQueriesAnswerFromTheDevice) {
    DriScreenSession s;
    ASSERT_TRUE(s.create(driver, fd, LoaderKind::Image));
    QV_ADAPTER_INFO adapter{};
    simGpuGetAdapterInfo(&adapter);
    struct Case {
        int attribute;
        std::vector<unsigned> values;
    };
    const Case cases[] = {
        {__DRI2_RENDERER_VENDOR_ID, {adapter.vendorId}},
        {__DRI2_RENDERER_DEVICE_ID, {adapter.deviceId}},
        {__DRI2_RENDERER_VERSION, {23, 0, 20}},
        {__DRI2_RENDERER_ACCELERATED, {1}},
        {__DRI2_RENDERER_VIDEO_MEMORY, {unsigned(adapter.videoMemorySize >> 20)}},
        {__DRI2_RENDERER_UNIFIED_MEMORY_ARCHITECTURE, {1}},
        {__DRI2_RENDERER_PREFERRED_PROFILE, {8}},  // core profile
        {__DRI2_RENDERER_OPENGL_CORE_PROFILE_VERSION, {4, 5}},
        {__DRI2_RENDERER_OPENGL_COMPATIBILITY_PROFILE_VERSION, {4, 5}},
        {__DRI2_RENDERER_OPENGL_ES_PROFILE_VERSION, {1, 1}},
        {__DRI2_RENDERER_OPENGL_ES2_PROFILE_VERSION, {3, 2}},
        {__DRI2_RENDERER_HAS_TEXTURE_3D, {1}},
        {__DRI2_RENDERER_HAS_FRAMEBUFFER_SRGB, {1}},
        {__DRI2_RENDERER_HAS_CONTEXT_PRIORITY, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        std::vector<unsigned> got(c.values.size(), 0xdead);
        ASSERT_EQ(s.renderer->queryInteger(s.screen, c.attribute, got.data()), 0);
        EXPECT_EQ(got, c.values);
    }
    unsigned value = 0xdead;
    EXPECT_EQ(s.renderer->queryInteger(s.screen, __DRI2_RENDERER_PREFER_BACK_BUFFER_REUSE, &value), -1);
    EXPECT_EQ(value, 0xdeadu);

    const char* text = nullptr;
    ASSERT_EQ(s.renderer->queryString(s.screen, __DRI2_RENDERER_DEVICE_ID, &text), 0);
    EXPECT_STREQ(text, "Wend");
    ASSERT_EQ(s.renderer->queryString(s.screen, __DRI2_RENDERER_VENDOR_ID, &text), 0);
    EXPECT_STRNE(text, "");
    EXPECT_EQ(s.renderer->queryString(s.screen, 2, &text), -1);
}

TEST_F(ScreenTest, VideoMemoryIsAnsweredInMebibytes) {
    QV_ADAPTER_INFO adapter{};
    simGpuGetAdapterInfo(&adapter);
    adapter.videoMemorySize = 2ull << 30;
    simGpuSetAdapterInfo(&adapter);
    DriScreenSession s;
    ASSERT_TRUE(s.create(driver, fd, LoaderKind::Image));
    unsigned mib = 0;
    ASSERT_EQ(s.renderer->queryInteger(s.screen, __DRI2_RENDERER_VIDEO_MEMORY, &mib), 0);
    EXPECT_EQ(mib, 2048u);
}

TEST_F(ScreenTest, BoardM40OffersGles30AndItsOwnNames) {
    QV_ADAPTER_INFO adapter{};
    simGpuGetAdapterInfo(&adapter);
    adapter.deviceId = 18;
    simGpuSetAdapterInfo(&adapter);
    DriScreenSession s;
    ASSERT_TRUE(s.create(driver, fd, LoaderKind::Image));
    const GLDevice* device = s.screen->priv->binding.device;
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->renderer, "TOVI M40");
    EXPECT_STREQ(device->esVersion, "OpenGL ES 3.0 23.00.20");
    EXPECT_STREQ(device->esslVersion, "OpenGL ES GLSL ES 3.00");
    EXPECT_STREQ(device->glVersion, "4.5 23.00.20");
    EXPECT_STREQ(device->glslVersion, "4.50");
    EXPECT_STREQ(device->es1Version, "OpenGL ES-CM 1.1");
    EXPECT_EQ(s.screen->maxGles2Version, 30);
    // GL ES 3 stays in the mask: 3.0 is a GL ES 3 version.
    EXPECT_EQ(driver.dri2->getAPIMask(s.screen), 0x1fu);
}

TEST_F(ScreenTest, OtherBoardsOfferGles32) {
    DriScreenSession s;
    ASSERT_TRUE(s.create(driver, fd, LoaderKind::Image));
    const GLDevice* device = s.screen->priv->binding.device;
    EXPECT_STREQ(device->esVersion, "OpenGL ES 3.2 23.00.20");
    EXPECT_STREQ(device->esslVersion, "OpenGL ES GLSL ES 3.20");
    EXPECT_STREQ(device->glVersion, "4.5 23.00.20");
    EXPECT_STREQ(device->glslVersion, "4.50");
    EXPECT_EQ(device->contextFlagsAnswer, 1);
    EXPECT_EQ(device->releaseBehaviorAnswer, 0x82FC);
}

TEST_F(ScreenTest, OptionQueriesReadTheEnvironment) {
    DriScreenSession s;
    ASSERT_TRUE(s.create(driver, fd, LoaderKind::Image));
    const auto* q = s.configQuery;
    int vblank = -1;
    {
        vanta::test::ScopedEnv unset("VBLANK_MODE", nullptr);
        EXPECT_EQ(q->configQueryi(s.screen, "vblank_mode", &vblank), 0);
        EXPECT_EQ(vblank, 2);
    }
    {
        vanta::test::ScopedEnv off("VBLANK_MODE", "0");
        EXPECT_EQ(q->configQueryi(s.screen, "vblank_mode", &vblank), 0);
        EXPECT_EQ(vblank, 0);
    }
    int other = 77;
    EXPECT_EQ(q->configQueryi(s.screen, "no_such_option", &other), 0);
    EXPECT_EQ(other, 77);

    unsigned char age = 9;
    {
        vanta::test::ScopedEnv unset("DISABLE_BUFFER_AGE", nullptr);
        EXPECT_EQ(q->configQueryb(s.screen, "glx_disable_ext_buffer_age", &age), 0);
        EXPECT_EQ(age, 0);
    }
    {
        vanta::test::ScopedEnv on("DISABLE_BUFFER_AGE", "1");
        EXPECT_EQ(q->configQueryb(s.screen, "glx_disable_ext_buffer_age", &age), 0);
        EXPECT_EQ(age, 1);
    }
    float f = 1.5f;
    EXPECT_NE(q->configQueryf(s.screen, "vblank_mode", &f), 0);
    EXPECT_EQ(f, 1.5f);
    char* text = nullptr;
    EXPECT_EQ(q->configQuerys(s.screen, "anything", &text), 0);
    EXPECT_EQ(text, nullptr);
}

// libgbm hands the driver any character device, /dev/null included: the
// screen is made without a DRM version.
TEST_F(ScreenTest, DescriptorThatIsNotDrmHasNoVersion) {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    EXPECT_EQ(drmGetVersion(null), nullptr);
    {
        DriScreenSession s;
        ASSERT_TRUE(s.create(driver, null, LoaderKind::Dri2));
        EXPECT_EQ(s.screen->drmMajor, 0);
        EXPECT_EQ(s.screen->drmMinor, 0);
        EXPECT_EQ(s.screen->drmPatch, 0);
    }
    close(null);
}

// Every kernel-interface call screen creation makes, failed in turn, leaves
// no screen and nothing held.
TEST_F(ScreenTest, KernelFailuresFailScreenCreationCleanly) {
    for (const char* call : {"qvBufmgrCreate", "qvCreateDevice", "qvQueryInfo"}) {
        SCOPED_TRACE(call);
        for (uint32_t nth = 1; nth <= 2; ++nth) {
            simGpuFailCall(call, nth, -5);
            DriScreenSession s;
            const bool made = s.create(driver, fd, LoaderKind::Image);
            if (!made) {
                EXPECT_EQ(s.configs, nullptr);
            }
            s.destroy();
            EXPECT_EQ(simgpu::resetAndReport(), "");
        }
    }
    // The first buffer manager is the screen's own, the second the device's.
    simGpuFailCall("qvBufmgrCreate", 1, -5);
    DriScreenSession s;
    EXPECT_FALSE(s.create(driver, fd, LoaderKind::Image));
    simGpuFailCall("qvCreateDevice", 1, -5);
    EXPECT_FALSE(s.create(driver, fd, LoaderKind::Image));
}

TEST_F(ScreenTest, HeapFailuresAtDeviceOpenFailScreenCreationCleanly) {
    vantaHeapReset();
    {
        DriScreenSession s;
        ASSERT_TRUE(s.create(driver, fd, LoaderKind::Image));
    }
    const uint32_t allocations = vantaHeapAllocCount();
    ASSERT_GT(allocations, 0u);
    EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
    // The core goes on without some of its own records (a server without
    // its counter buffers, say); whatever the outcome, nothing is held.
    uint32_t failed = 0;
    for (uint32_t nth = 1; nth <= allocations; ++nth) {
        SCOPED_TRACE(nth);
        vantaHeapReset();
        vantaHeapFailAlloc(nth);
        {
            DriScreenSession s;
            if (!s.create(driver, fd, LoaderKind::Image)) {
                ++failed;
                EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
            }
        }
        EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
        EXPECT_EQ(simgpu::resetAndReport(), "");
    }
    EXPECT_GT(failed, 0u);
    vantaHeapReset();
}

TEST_F(ScreenTest, TwoScreensOnOneDescriptorEachOwnTheirDevice) {
    DriScreenSession a, b;
    ASSERT_TRUE(a.create(driver, fd, LoaderKind::Image));
    ASSERT_TRUE(b.create(driver, fd, LoaderKind::Dri2));
    EXPECT_NE(a.screen->priv->binding.device, b.screen->priv->binding.device);
    a.destroy();
    unsigned value = 0;
    EXPECT_EQ(b.renderer->queryInteger(b.screen, __DRI2_RENDERER_ACCELERATED, &value), 0);
}

// A loader that hands back its own driver record gets it used.
TEST_F(ScreenTest, DriverRecordFromTheLoaderReplacesOurs) {
    static int initCalls;
    initCalls = 0;
    static DriverApi replacement;
    replacement = g_driverApiRecord;
    replacement.InitScreen = [](__DRIscreen*) -> const __DRIconfig** {
        ++initCalls;
        return nullptr;
    };
    const __DRIDriverVtableExtension vtable = {{__DRI_DRIVER_VTABLE, 1}, &replacement};
    const __DRIextension* driverList[] = {&vtable.base, nullptr};
    const __DRIconfig** configs = reinterpret_cast<const __DRIconfig**>(1);
    EXPECT_EQ(driver.dri2->createNewScreen2(0, fd, nullptr, driverList, &configs, nullptr), nullptr);
    EXPECT_EQ(initCalls, 1);
    EXPECT_EQ(configs, nullptr);
}

}  // namespace
