// Sync objects with recording hooks and with the hardware layer's own
// hooks on the simulated GPU: fences and waits, the cached signalled
// status, a fence the chip cannot make, and deletion while another thread
// waits (run under the sanitizers).
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gl/context/gl_error.h"
#include "gl/objects/sync_object.h"
#include "tests/gl/objects/framebuffer_fixture.h"

namespace {

using fbtest::FramebufferObjectTest;

// What the recording sync hooks do: the fence answer, the wait answer,
// and a gate a wait blocks on until the test opens it. Like the chip, the
// wait answers "satisfied" for a complete fence; a fence not yet complete
// times out at once under a zero timeout and completes during a longer wait.
struct SyncHooks {
    int fenceResult = 1;
    bool complete = false;
    uint32_t waitResult = GL_CONDITION_SATISFIED;
    std::atomic<int> waits{0}, deletes{0};
    std::atomic<bool> inWait{false};
    bool blockWaits = false;
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
};
SyncHooks* g_sync = nullptr;

int recFence(GLContext*, SyncObject* sync) {
    sync->hwSync = sync;  // any non-null record
    return g_sync->fenceResult;
}
int recDeleteSync(GLContext*, SyncObject*) {
    ++g_sync->deletes;
    return 1;
}
uint32_t recWait(GLContext*, SyncObject*, uint32_t, uint64_t timeout, int) {
    ++g_sync->waits;
    if (g_sync->blockWaits) {
        std::unique_lock<std::mutex> lock(g_sync->m);
        g_sync->inWait = true;
        g_sync->cv.notify_all();
        g_sync->cv.wait(lock, [] { return g_sync->open; });
    }
    if (!g_sync->complete && timeout == 0) return GL_TIMEOUT_EXPIRED;
    return g_sync->waitResult;
}

class SyncObjectTest : public FramebufferObjectTest {
protected:
    void SetUp() override {
        FramebufferObjectTest::SetUp();
        g_sync = &hooks;
    }
    void TearDown() override {
        FramebufferObjectTest::TearDown();
        g_sync = nullptr;
    }
    GLContext* makeRecording() {
        GLContext* gl = make();
        if (gl) {
            gl->hooks.FenceSync = recFence;
            gl->hooks.DeleteSync = recDeleteSync;
            gl->hooks.ClientWaitSync = recWait;
        }
        return gl;
    }
    SyncHooks hooks;
};

TEST_F(SyncObjectTest, WaitsAnswerFromTheHookOnceAndThenFromTheObject) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    const uint32_t name = implFenceSync(gl, GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(isLiveSync(gl, name), 1);
    // Not complete: a zero timeout reports it, a longer wait sees it finish
    // (a look, then the wait).
    EXPECT_EQ(implClientWaitSync(gl, name, 0, 0, nullptr), uint32_t(GL_TIMEOUT_EXPIRED));
    EXPECT_EQ(syncPollStatus(gl, name), uint32_t(GL_UNSIGNALED));
    EXPECT_EQ(implClientWaitSync(gl, name, GL_SYNC_FLUSH_COMMANDS_BIT, 1000, nullptr),
              uint32_t(GL_CONDITION_SATISFIED));
    EXPECT_EQ(hooks.waits, 4);
    EXPECT_EQ(implClientWaitSync(gl, name, 0, 0, nullptr), uint32_t(GL_ALREADY_SIGNALED));
    EXPECT_EQ(syncPollStatus(gl, name), uint32_t(GL_SIGNALED));
    implWaitSync(gl, name, 0, GL_TIMEOUT_IGNORED, nullptr);
    EXPECT_EQ(hooks.waits, 4);

    // A fence the chip has finished before the first wait was already
    // signalled, whatever the timeout: one look, no wait.
    hooks.complete = true;
    const uint32_t done = implFenceSync(gl, GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    EXPECT_EQ(implClientWaitSync(gl, done, 0, 1000000, nullptr), uint32_t(GL_ALREADY_SIGNALED));
    EXPECT_EQ(hooks.waits, 5);
    implDeleteSync(gl, done, nullptr);
    EXPECT_EQ(glTakeError(gl), kGLNoError);

    struct Case {
        const char* what;
        bool client;
        uint64_t handle;
        uint32_t flags;
        uint64_t timeout;
    } cases[] = {
        {"client wait, flags 2", true, name, 2, 0},
        {"client wait, unknown handle", true, name + 100, 0, 0},
        {"server wait, flags 1", false, name, 1, GL_TIMEOUT_IGNORED},
        {"server wait, a time-out", false, name, 0, 5},
        {"server wait, handle 0", false, 0, 0, GL_TIMEOUT_IGNORED},
    };
    for (const Case& c : cases) {
        if (c.client)
            EXPECT_EQ(implClientWaitSync(gl, c.handle, c.flags, c.timeout, nullptr), uint32_t(GL_WAIT_FAILED))
                << c.what;
        else
            implWaitSync(gl, c.handle, c.flags, c.timeout, nullptr);
        EXPECT_EQ(glTakeError(gl), kGLInvalidValue) << c.what;
    }

    implDeleteSync(gl, name, nullptr);
    EXPECT_EQ(isLiveSync(gl, name), 0);
    EXPECT_EQ(hooks.deletes, 2);
}

TEST_F(SyncObjectTest, AFenceTheChipCannotMakeLeavesNoObject) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    hooks.fenceResult = 0;
    EXPECT_EQ(implFenceSync(gl, GL_SYNC_GPU_COMMANDS_COMPLETE, 0), 0u);
    EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
    hooks.fenceResult = 1;
    const uint32_t name = implFenceSync(gl, GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The failed fence's name was given back.
    EXPECT_EQ(name, 1u);
    EXPECT_EQ(isLiveSync(gl, 2), 0);
}

TEST_F(SyncObjectTest, DeletingWhileAnotherThreadWaitsDefersToTheWaiter) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    const uint32_t name = implFenceSync(gl, GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(name, 0u);
    hooks.blockWaits = true;
    uint32_t result = 0;
    std::thread waiter([&] { result = implClientWaitSync(gl, name, 0, ~0ull, nullptr); });
    {
        std::unique_lock<std::mutex> lock(hooks.m);
        hooks.cv.wait(lock, [&] { return hooks.inWait.load(); });
    }
    implDeleteSync(gl, name, nullptr);
    EXPECT_EQ(isLiveSync(gl, name), 0);
    EXPECT_EQ(hooks.deletes, 0);
    {
        std::lock_guard<std::mutex> lock(hooks.m);
        hooks.open = true;
    }
    hooks.cv.notify_all();
    waiter.join();
    EXPECT_EQ(result, uint32_t(GL_CONDITION_SATISFIED));
    EXPECT_EQ(hooks.deletes, 1);
}

TEST_F(SyncObjectTest, WaitsRacingDeletionsNeverTouchAFreedObject) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    for (int round = 0; round < 200; ++round) {
        const uint32_t name = implFenceSync(gl, GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        ASSERT_NE(name, 0u);
        std::thread waiter([&] { implClientWaitSync(gl, name, 0, 0, nullptr); });
        implDeleteSync(gl, name, nullptr);
        waiter.join();
        EXPECT_EQ(isLiveSync(gl, name), 0);
    }
    glTakeError(gl);  // a wait that lost the race records GL_INVALID_VALUE
    EXPECT_EQ(hooks.deletes, 200);
}

TEST_F(SyncObjectTest, AFenceOnTheSimulatedGpuSignals) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    if (!gl->hooks.FenceSync) GTEST_SKIP() << "no hardware sync hooks in this context";
    const uint32_t name = implFenceSync(gl, GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(name, 0u) << std::hex << glTakeError(gl);
    // Ten seconds: the simulated GPU runs on the CPU, slowly on a busy machine.
    const uint32_t first = implClientWaitSync(gl, name, GL_SYNC_FLUSH_COMMANDS_BIT, 10000000000ull, nullptr);
    EXPECT_TRUE(first == GL_CONDITION_SATISFIED || first == GL_ALREADY_SIGNALED) << std::hex << first;
    EXPECT_EQ(implClientWaitSync(gl, name, 0, 0, nullptr), uint32_t(GL_ALREADY_SIGNALED));
    implDeleteSync(gl, name, nullptr);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
}

}  // namespace
