// Make-current and unbind through the driver's records on a simulated
// screen: the dummy drawable, the dispatch copy each DRI API runs on, the
// half binding that is refused, posted events from other threads, and the
// loader's flush operations.
#include <atomic>
#include <thread>
#include <vector>

#include "gl/context/dispatch_setup.h"
#include "gl/context/drawable.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/dri/glapi_binding.h"
#include "gl/context/make_current.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/immediate/dispatch_setup.h"
#include "gl/dri/make_current.h"

namespace {

class MakeCurrentTest : public dritest::HarnessScreen {
protected:
    __DRIcontext* make(int api, unsigned major, unsigned minor) {
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, major, __DRI_CTX_ATTRIB_MINOR_VERSION, minor};
        unsigned error = 0;
        return driver.imageDriver->createContextAttribs(session.screen, api, session.configs[0], nullptr, 2, attribs,
                                                        &error, nullptr);
    }
    __DRIdrawable* drawable() {
        return driver.imageDriver->createNewDrawable(session.screen, session.configs[0], nullptr);
    }

    static GLContext* glOf(__DRIcontext* c) { return c->priv->context; }
    static void* current() { return glapiFunctions().getContext(); }
};

TEST_F(MakeCurrentTest, WithoutDrawablesTheScreensDummyIsBoundAndReused) {
    __DRIcontext* c = make(__DRI_API_OPENGL_CORE, 4, 5);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(driver.core->bindContext(c, nullptr, nullptr));
    GLContext* gl = glOf(c);
    EXPECT_EQ(current(), gl);
    DrawableRecord* dummy = gl->drawDrawable;
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(gl->readDrawable, dummy);
    EXPECT_EQ(dummy->visual.colorBits, 24);
    EXPECT_EQ(dummy->visual.alphaBits, 0);
    EXPECT_EQ(dummy->refCount, 2);
    EXPECT_EQ(gl->attachmentCapacity, 256u);
    ASSERT_NE(gl->drawBuffers, nullptr);
    EXPECT_EQ(gl->drawBuffers, dummy->bufferSets);
    EXPECT_EQ(dummy->bufferSets->refCount, 1);
    EXPECT_EQ(gl->dispatch.dispatchOffset, dispatchOffsetOf(gl, &gl->dispatch.dispatchCore));
    EXPECT_TRUE(gl->status & kCtxStatusNoClientMemoryTracking);

    ASSERT_TRUE(driver.core->unbindContext(c));
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(gl->drawDrawable, nullptr);
    EXPECT_EQ(dummy->refCount, 1);
    EXPECT_EQ(dummy->bufferSets->refCount, 0);

    // A second context uses the same dummy.
    __DRIcontext* other = make(__DRI_API_OPENGL_CORE, 4, 5);
    ASSERT_TRUE(driver.core->bindContext(other, nullptr, nullptr));
    EXPECT_EQ(glOf(other)->drawDrawable, dummy);
    ASSERT_TRUE(driver.core->unbindContext(other));
    driver.core->destroyContext(other);
    driver.core->destroyContext(c);
}

TEST_F(MakeCurrentTest, EachDriApiRunsOnItsDispatchCopy) {
    struct Case {
        int api;
        unsigned major, minor;
        DispatchTable ContextDispatch::*copy;
    } cases[] = {
        {__DRI_API_OPENGL, 3, 0, &ContextDispatch::dispatchCompat},
        {__DRI_API_OPENGL_CORE, 4, 5, &ContextDispatch::dispatchCore},
        {__DRI_API_GLES, 1, 1, &ContextDispatch::dispatchEs1},
        {__DRI_API_GLES2, 2, 0, &ContextDispatch::dispatchEs2},
        {__DRI_API_GLES3, 3, 2, &ContextDispatch::dispatchEs2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.api);
        __DRIcontext* c = make(k.api, k.major, k.minor);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(driver.core->bindContext(c, nullptr, nullptr));
        GLContext* gl = glOf(c);
        EXPECT_EQ(gl->dispatch.dispatchOffset, dispatchOffsetOf(gl, &(gl->dispatch.*k.copy)));
        ASSERT_TRUE(driver.core->unbindContext(c));
        driver.core->destroyContext(c);
    }
}

TEST_F(MakeCurrentTest, ExactlyOneDrawableIsRefusedAndTheBindingStays) {
    __DRIcontext* c = make(__DRI_API_OPENGL_CORE, 4, 5);
    __DRIdrawable* d = drawable();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(driver.core->bindContext(c, d, d));
    GLContext* gl = glOf(c);
    DrawableRecord* bound = gl->drawDrawable;
    ASSERT_EQ(bound, d->priv->record);
    const int32_t refs = d->refCount;

    EXPECT_FALSE(driver.core->bindContext(c, d, nullptr));
    EXPECT_FALSE(driver.core->bindContext(c, nullptr, d));
    EXPECT_EQ(gl->drawDrawable, bound);
    EXPECT_EQ(gl->readDrawable, bound);
    EXPECT_EQ(c->draw, d);
    EXPECT_EQ(c->read, d);
    EXPECT_EQ(d->refCount, refs);
    EXPECT_EQ(current(), gl);

    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyContext(c);
    driver.core->destroyDrawable(d);
}

TEST_F(MakeCurrentTest, EventsPostedFromOtherThreadsAreNeverLost) {
    __DRIcontext* c = make(__DRI_API_OPENGL_CORE, 4, 5);
    ASSERT_TRUE(driver.core->bindContext(c, nullptr, nullptr));
    GLContext* gl = glOf(c);
    // Bits the event processing leaves alone, one per posting thread, while
    // the owner keeps taking its own bits out of the same word.
    constexpr int kThreads = 6;
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go) {}
            for (int n = 0; n < 20000; ++n) {
                gl->pendingEvent.fetch_and(~(0x1000u << i));
                ctxPostEvent(gl, kEventNotify | (0x1000u << i), 1);
            }
            ++done;
        });
    }
    go = true;
    while (done < kThreads) ctxProcessEvents(gl);
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_TRUE(gl->pendingEvent.load() & (0x1000u << i)) << i;
    ctxProcessEvents(gl);
    EXPECT_EQ(gl->pendingEvent.load() & kEventNotify, 0u);
    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyContext(c);
}

TEST_F(MakeCurrentTest, FrameEndWithoutArgumentMarksTheContextMultiThreaded) {
    __DRIcontext* c = make(__DRI_API_OPENGL, 3, 0);
    GLContext* gl = glOf(c);
    ctxPostEvent(gl, kEventFrameEnd, 0);
    EXPECT_EQ(gl->pendingEvent.load(), kEventFrameEnd | kEventMultiThreaded);
    gl->pendingEvent = 0;
    ctxPostEvent(gl, kEventFrameEnd, 1);
    EXPECT_EQ(gl->pendingEvent.load(), kEventFrameEnd);
    gl->pendingEvent = 0;
    driver.core->destroyContext(c);
}

TEST_F(MakeCurrentTest, FlushWithFlagsSubmitsOnlyWhenAsked) {
    __DRIcontext* c = make(__DRI_API_OPENGL_CORE, 4, 5);
    ASSERT_TRUE(driver.core->bindContext(c, nullptr, nullptr));
    const uint32_t start = simGpuSubmissionCount();
    session.flush->flush_with_flags(c, nullptr, 0, __DRI2_THROTTLE_SWAPBUFFER);
    EXPECT_EQ(simGpuSubmissionCount(), start);
    session.flush->flush_with_flags(c, nullptr, __DRI2_FLUSH_CONTEXT, __DRI2_THROTTLE_SWAPBUFFER);
    EXPECT_EQ(simGpuSubmissionCount(), start + 1);
    session.flush->flush_with_flags(c, nullptr, __DRI2_FLUSH_DRAWABLE, __DRI2_THROTTLE_SWAPBUFFER);
    EXPECT_EQ(simGpuSubmissionCount(), start + 2);
    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyContext(c);
}

TEST_F(MakeCurrentTest, InvalidateMakesTheNextFetchAskTheLoader) {
    __DRIdrawable* d = drawable();
    ASSERT_NE(d, nullptr);
    const uint32_t stamp = d->stamp;
    session.flush->invalidate(d);
    EXPECT_EQ(d->stamp, stamp + 1);
    driver.core->destroyDrawable(d);
}

}  // namespace
