// A core 4.5 context current on a window for each test, with the context's
// hardware record at hand. The CPU clear ways a test may switch on are
// switched off again before the window goes.
#pragma once

#include <memory>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "tests/gl/dri/egl_session.h"

namespace dritest {

class ClearWindowTest : public EglSessionTest {
protected:
    void SetUp() override {
        EglSessionTest::SetUp();
        window = std::make_unique<EglWindow>(*session);
        ASSERT_TRUE(window->open(kEglCore45));
        gl = EglSession::current();
        ASSERT_NE(gl, nullptr);
        hw = hwctxOf(gl);
        ASSERT_NE(hw, nullptr);
    }
    void TearDown() override {
        if (hw) hw->part.server.options.UseCPUClearViews = 0;
        window.reset();
        EglSessionTest::TearDown();
    }

    std::unique_ptr<EglWindow> window;
    GLContext* gl = nullptr;
    HwContext* hw = nullptr;
};

}  // namespace dritest
