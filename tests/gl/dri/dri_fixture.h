// A simulated machine for the GL driver's tests: a simulated root with the
// GPU's render node, the node opened as a loader opens it, and the leak
// check of the simulated kernel interface at the end.
#pragma once

#include "platform/testsupport/build_paths.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/gl/clear_words.h"
#include "gl/context/dri_records.h"
#include "gl/context/dri_services.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_limits.h"
#include "gl/hw/hw_context.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"
#include "gl/dri/dri_services.h"
#include "gl/dri/gl_limits.h"
#include "tools/gl_harness/dri_harness.h"

extern "C" const __DRIextension** __driDriverGetExtensions_tovi(void);

namespace dritest {

constexpr const char kRenderNode[] = "/dev/dri/renderD128";

class SimMachine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(simGpuCreateDeviceFiles(sim.root().c_str(), "0000:01:00.0", 128), 0);
        sim.writeFile("/etc/issue", "Debian GNU/Linux 12 \\n \\l\n");
        fd = open(kRenderNode, O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        if (fd >= 0) close(fd);
        EXPECT_EQ(simgpu::resetAndReport(), "");
    }

    vanta::test::SimRoot sim;
    int fd = -1;
};

// Whether a submission from the first-th on writes the clear-value block
// with the given first packed word: a clear the chip was asked to draw.
inline bool clearValueSubmitted(uint32_t first, uint32_t packed) {
    for (uint32_t n = first; n < simGpuSubmissionCount(); ++n) {
        SimGpuSubmission s{};
        if (simGpuSubmissionAt(n, &s) != 0) return false;
        for (uint32_t w = 0; w + 1 < s.wordCount; ++w)
            if (s.words[w] == clrw::kClearValueBlock && s.words[w + 1] == packed) return true;
    }
    return false;
}

// A GL context record with only what the hardware layer reads filled: the
// services of the screen (naming the device), the API and version, the
// default limits and the default hook table.
struct ContextDeleter {
    void operator()(GLContext* c) const {
        free(const_cast<char*>(c->limits.extensions));
        free(c);
    }
};
using ContextPtr = std::unique_ptr<GLContext, ContextDeleter>;

inline ContextPtr bareContext(GLDevice* device, int32_t api, int32_t major, int32_t minor) {
    ContextPtr c(static_cast<GLContext*>(calloc(1, sizeof(GLContext))));
    c->services = servicesSnapshot();
    c->services.device = device;
    c->api = api;
    c->major = major;
    c->minor = minor;
    limitsFillDefaults(&c->limits, api);
    hookTableInitDefaults(&c->hooks);
    return c;
}

// The built driver next to the build's other libraries.
inline std::string driverPath() { return std::string(VANTA_LIB_DIR) + "/tovi_dri.so"; }

// A screen of the linked driver made through the harness's image loader.
class HarnessScreen : public SimMachine {
protected:
    void SetUp() override {
        SimMachine::SetUp();
        ASSERT_TRUE(driver.fromList(__driDriverGetExtensions_tovi()));
        ASSERT_TRUE(session.create(driver, fd, vanta::harness::LoaderKind::Image));
    }
    void TearDown() override {
        session.destroy();
        SimMachine::TearDown();
    }

    vanta::harness::DriDriver driver;
    vanta::harness::DriScreenSession session;
};

// A screen whose test makes any number of contexts (of any API and
// version) and reads their GL records; they go in reverse order of making.
class HarnessContexts : public HarnessScreen {
protected:
    void TearDown() override {
        for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) driver.core->destroyContext(*it);
        contexts.clear();
        HarnessScreen::TearDown();
    }
    // A context sharing objects with share when one is given.
    GLContext* makeContext(int api, unsigned major, unsigned minor, GLContext* share = nullptr) {
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, major, __DRI_CTX_ATTRIB_MINOR_VERSION, minor};
        unsigned error = 0;
        __DRIcontext* c = driver.imageDriver->createContextAttribs(
            session.screen, api, session.configs[0], share ? handle(share) : nullptr, 2, attribs, &error, nullptr);
        if (!c) return nullptr;
        contexts.push_back(c);
        return c->priv->context;
    }
    __DRIcontext* handle(GLContext* gl) {
        for (__DRIcontext* c : contexts)
            if (c->priv->context == gl) return c;
        return nullptr;
    }
    // Destroys one context before the tear-down.
    void destroy(GLContext* gl) {
        __DRIcontext* c = handle(gl);
        for (auto it = contexts.begin(); it != contexts.end(); ++it)
            if (*it == c) {
                contexts.erase(it);
                break;
            }
        driver.core->destroyContext(c);
    }

    std::vector<__DRIcontext*> contexts;
};

// A 4.5 context of one API made current without drawables, with its GL and
// hardware records at hand.
class HarnessContext : public HarnessScreen {
protected:
    void SetUp() override { SetUpContext(__DRI_API_OPENGL_CORE); }
    void SetUpContext(int api) {
        HarnessScreen::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, 4, __DRI_CTX_ATTRIB_MINOR_VERSION, 5};
        unsigned error = 0;
        context = driver.imageDriver->createContextAttribs(session.screen, api, session.configs[0], nullptr, 2, attribs,
                                                           &error, nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(driver.core->bindContext(context, nullptr, nullptr));
        gl = context->priv->context;
        hw = hwctxOf(gl);
        ASSERT_NE(hw, nullptr);
    }
    void TearDown() override {
        if (context) {
            driver.core->unbindContext(context);
            driver.core->destroyContext(context);
            context = nullptr;
        }
        HarnessScreen::TearDown();
    }

public:
    __DRIcontext* context = nullptr;
    GLContext* gl = nullptr;
    HwContext* hw = nullptr;
};

}  // namespace dritest
