// GPU contexts, the command space of a hardware context and its
// initialisation stream, on a bare hardware context of a device opened over
// the simulated GPU: what the records hold, what the simulated kernel
// receives, and failures on the way.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/chip/hw_registers.h"
#include "core/chip/mm_chip.h"
#include "core/chip/stm_init.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/svc_device.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_init_stream.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/dri_fixture.h"
#include "tests/gl/dri/init_stream_words.h"

extern "C" const __DRIextension** __driDriverGetExtensions_tovi(void);

namespace {

using dritest::findStream;
using dritest::kInitStream;
using dritest::streamsSince;
using vanta::harness::DriDriver;
using vanta::harness::DriScreenSession;
using vanta::harness::LoaderKind;

// The register a write header names, from the register description.
std::string registerName(uint32_t header) {
    const uint32_t block = (header >> 23) & 0x1F, offset = (header >> 10) & 0x1FFF;
    uint32_t count = 0;
    const HwRegister* const* regs = hwRegisters(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (regs[i]->name && regs[i]->block == block && regs[i]->offset == offset) return regs[i]->name;
    return "?";
}

class HwContextTest : public dritest::SimMachine {
protected:
    void SetUp() override {
        SimMachine::SetUp();
        ASSERT_TRUE(driver.fromList(__driDriverGetExtensions_tovi()));
        ASSERT_TRUE(session.create(driver, fd, LoaderKind::Image));
        device = session.screen->priv->binding.device;
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        for (auto& c : contexts) destroy(c);
        session.destroy();
        g_VmiMode = 0;
        SimMachine::TearDown();
    }

    struct Made {
        dritest::ContextPtr gl;
        void* binding = nullptr;
    };
    Made& make(int32_t api = kApiCore) {
        contexts.push_back(Made{dritest::bareContext(device, api, 4, 5), nullptr});
        Made& m = contexts.back();
        EXPECT_EQ(device->callbacks.createHwContext(device, m.gl.get()), 1);
        return m;
    }
    static HwContext* hwOf(Made& m) { return m.gl->hooks.HwContext; }
    int makeCurrent(Made& m) { return m.gl->hooks.MakeCurrent(m.gl.get(), &m.binding); }
    void destroy(Made& m) {
        if (!m.gl) return;
        if (m.gl->hooks.HwContext) m.gl->hooks.DestroyContext(m.gl.get());
        if (m.binding) device->callbacks.freeObject(device, 0, m.binding);
        m.binding = nullptr;
        m.gl.reset();
    }

    DriDriver driver;
    DriScreenSession session;
    GLDevice* device = nullptr;
    std::vector<Made> contexts;
};

TEST(HwInitStream, EveryWordAsTheChipReadsIt) {
    uint32_t words[kHwInitStreamDwords + 1] = {};
    words[kHwInitStreamDwords] = 0xDEADBEEF;
    EXPECT_EQ(hwWriteInitStream(words), words + kHwInitStreamDwords);
    EXPECT_EQ(words[kHwInitStreamDwords], 0xDEADBEEFu) << "nothing past the stream";
    for (uint32_t i = 0; i < kHwInitStreamDwords; ++i) EXPECT_EQ(words[i], kInitStream[i]) << "word " << i;
    // Each header names its register as the register description does.
    const char* const names[] = {"Reg_Point_Size", "Reg_Tasfe_Ctrl", "Reg_Tasfe_Ctrl_Misc", "Reg_Pre_Setup_Ctrl",
                                 "Reg_Ps_Cfg",     "Reg_Eu_Fe_Glb",  "Reg_Zs_Req_Ctrl",     "Reg_Rast_Ctrl",
                                 "Reg_Sg_Ctrl",    "Reg_Iu_Ctrl",    "Reg_Iu_Ctrl_Ex",      "Reg_Tu_Si_Ctl"};
    EXPECT_EQ(registerName(words[0]), names[0]);
    for (uint32_t row = 1; row < 12; ++row) {
        const uint32_t header = words[2 + 3 * (row - 1)];
        EXPECT_EQ(registerName(header), names[row]);
        EXPECT_EQ(header & 0x27F, 0x202u) << names[row] << ": a masked write of one value and its mask";
    }
}

TEST_F(HwContextTest, FirstMakeCurrentSendsTheStreamOnceBehindTheCoreState) {
    Made& a = make();
    HwContext* hw = hwOf(a);
    const uint32_t coreWords = stmCalcInitHwCmdSize_v7q(&hw->part.server);
    uint32_t before = simGpuSubmissionCount();
    ASSERT_EQ(makeCurrent(a), 1);
    ASSERT_EQ(streamsSince(before), 1u);
    for (uint32_t n = before; n < simGpuSubmissionCount(); ++n) {
        SimGpuSubmission s{};
        simGpuSubmissionAt(n, &s);
        const int64_t at = findStream(s.words, s.length / 4);
        if (at < 0) continue;
        EXPECT_EQ(s.context, hw->part.service->engine[0].hContext);
        // The core's initial state comes right before, in the same
        // reservation.
        ASSERT_GE(at, int64_t(coreWords));
        std::vector<uint32_t> core(coreWords);
        uint32_t* pos = core.data();
        stmInitHardware_v7q(&hw->part.server, &pos);
        ASSERT_EQ(pos, core.data() + coreWords);
        EXPECT_EQ(std::vector<uint32_t>(s.words + at - coreWords, s.words + at), core);
    }
    // Current again: no stream.
    EXPECT_EQ(a.gl->hooks.LoseCurrent(a.gl.get(), nullptr, 0), 1);
    before = simGpuSubmissionCount();
    ASSERT_EQ(makeCurrent(a), 1);
    EXPECT_EQ(streamsSince(before), 0u);
    // A second context sends its own.
    Made& b = make();
    before = simGpuSubmissionCount();
    ASSERT_EQ(makeCurrent(b), 1);
    EXPECT_EQ(streamsSince(before), 1u);
}

TEST_F(HwContextTest, GpuContextRecordsOfTheDeviceAndOfAContext) {
    struct Case {
        const char* what;
        int32_t vmi;
        uint32_t secondary, primary;
    } cases[] = {
        {"a context's own", 0, 1, 0},
        {"a context's own in VM mode", 1, 1, 0},
    };
    // Destruction answers whose record it was.
    for (uint32_t secondary : {0u, 1u}) {
        __ServiceRec* made = nullptr;
        ASSERT_TRUE(hwCreateGpuContext(device, &made, secondary));
        EXPECT_EQ(hwDestroyGpuContext(&made), secondary);
        EXPECT_EQ(made, nullptr);
    }
    // The device's own record: made at open.
    __ServiceRec* deviceGpu = device->hw->gpuContext;
    ASSERT_NE(deviceGpu, nullptr);
    EXPECT_EQ(hwGpuContextSecondary(deviceGpu), 0u);
    EXPECT_EQ(hwGpuContextPrimary(deviceGpu), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_VmiMode = c.vmi;
        Made& m = make();
        ASSERT_EQ(makeCurrent(m), 1);
        __ServiceRec* gpu = static_cast<HwContextBinding*>(m.binding)->gpuContext;
        EXPECT_EQ(hwGpuContextSecondary(gpu), c.secondary);
        EXPECT_EQ(hwGpuContextPrimary(gpu), c.primary);
        EXPECT_EQ(gpu->engineCount, c.vmi ? 2u : svcGetGPUNumber(gpu));
        EXPECT_EQ(gpu->engineMask, 1u);
        // The name ends inside its field.
        const char* name = hwGpuContextName(gpu);
        EXPECT_LT(strnlen(name, kHwGpuContextNameBytes), size_t(kHwGpuContextNameBytes));
        // One temporary buffer for the one engine of the mask, handed to
        // the command manager.
        EXPECT_NE(hwGpuContextStaging(gpu, 0), nullptr);
        EXPECT_EQ(gpu->engine[0].tempSpace, hwGpuContextStaging(gpu, 0));
        EXPECT_EQ(hwGpuContextStaging(gpu, 1), nullptr);
        // Bound to the context's part while current; lose-current gives the
        // part the device's record back.
        const HwPart* owner = nullptr;
        EXPECT_TRUE(hwGpuContextBound(gpu, &owner));
        EXPECT_EQ(owner, &hwOf(m)->part);
        EXPECT_EQ(m.gl->hooks.LoseCurrent(m.gl.get(), nullptr, 0), 1);
        EXPECT_FALSE(hwGpuContextBound(gpu, &owner));
        EXPECT_EQ(owner, nullptr);
        EXPECT_EQ(hwOf(m)->part.service, deviceGpu);
        EXPECT_EQ(hwOf(m)->part.server.pService, deviceGpu);
        g_VmiMode = 0;
    }
}

// The loader's acquire and release hooks of a bound GPU context.
int g_acquired = 0, g_released = 0;
void* g_releasedValue = nullptr;
void* acquireHook(void* argument) {
    ++g_acquired;
    return argument;
}
void releaseHook(void*, void* value) {
    ++g_released;
    g_releasedValue = value;
}

TEST_F(HwContextTest, HighPriorityMakesTheKernelContextsOnceOverManyMakeCurrents) {
    Made& m = make();
    HwContext* hw = hwOf(m);
    int token = 0;
    hw->services.contextPriority = SVC_GPU_CONTEXT_PRIORITY_HIGH;
    hw->services.acquireGpu = acquireHook;
    hw->services.releaseGpu = releaseHook;
    hw->services.loaderArgument = &token;
    g_acquired = g_released = 0;
    const uint32_t kernelContexts = simGpuCallsOf("qvCreateContext");
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(makeCurrent(m), 1) << i;
        __ServiceRec* gpu = static_cast<HwContextBinding*>(m.binding)->gpuContext;
        EXPECT_EQ(hwGpuContextLoaderValue(gpu), &token);
        ASSERT_EQ(m.gl->hooks.LoseCurrent(m.gl.get(), nullptr, 0), 1);
    }
    // The context's record made its kernel context once, when it was
    // created; neither record made one again.
    EXPECT_EQ(simGpuCallsOf("qvCreateContext"), kernelContexts + 1);
    EXPECT_EQ(g_acquired, 10);
    EXPECT_EQ(g_released, 10);
    EXPECT_EQ(g_releasedValue, &token);
}

TEST_F(HwContextTest, KernelFailuresOfTheFirstMakeCurrentLeaveNothing) {
    // The kernel calls of a first make-current, each made to fail in turn.
    std::map<std::string, uint32_t> calls;
    uint32_t streamSubmission = 0;  // which submission of the make-current carries the stream
    {
        Made& probe = make();
        const uint32_t first = simGpuCallCount();
        const uint32_t firstSubmission = simGpuSubmissionCount();
        ASSERT_EQ(makeCurrent(probe), 1);
        for (uint32_t n = firstSubmission; n < simGpuSubmissionCount(); ++n)
            if (streamsSince(n) == 1 && streamsSince(n + 1) == 0) streamSubmission = n - firstSubmission + 1;
        for (uint32_t i = first; i < simGpuCallCount(); ++i) {
            SimGpuCall call{};
            simGpuCallAt(i, &call);
            ++calls[call.operation];
        }
        destroy(probe);
    }
    ASSERT_TRUE(calls.count("qvCreateContext"));
    ASSERT_TRUE(calls.count("qvRender"));
    struct Injection {
        std::string operation;
        uint32_t nth;
        bool fails;  // the make-current must fail
    };
    std::vector<Injection> injections;
    for (const auto& [operation, count] : calls) {
        // A refused unmap leaves the kernel's mapping by definition, and a
        // refused destroy (of the point mask's staging copy) its allocation.
        if (operation != "qvBoUnmap" && operation != "qvDestroyAllocation")
            injections.push_back({operation, 1, operation == "qvCreateContext"});
    }
    // The submission that carries the initial state.
    ASSERT_GT(streamSubmission, 0u);
    injections.push_back({"qvRender", streamSubmission, true});
    for (const Injection& i : injections) {
        SCOPED_TRACE(i.operation + " call " + std::to_string(i.nth));
        Made& m = make();
        simGpuFailCall(i.operation.c_str(), i.nth, -5);
        const int made = makeCurrent(m);
        if (i.fails) {
            EXPECT_EQ(made, 0);
            EXPECT_EQ(hwOf(m)->initialised, 0);
        }
        // Whatever failed, the context goes with everything it made.
        destroy(m);
    }
}

// A context destroyed while its commands are still unsubmitted (no
// lose-current came first) sends them before its kernel context goes (the
// release of its save memory submits): an allocation those commands name,
// freed meanwhile, waits for that submission and is then given back rather
// than lost with the lists.
TEST_F(HwContextTest, ADestroyedContextSubmitsWhatItsFreesWaitFor) {
    Made& m = make();
    ASSERT_EQ(makeCurrent(m), 1);
    HwContext* hw = hwOf(m);
    const uint32_t live = simGpuLiveAllocations();
    MM_ALLOCATION_V7Q memory{};  // an allocation of the chip layer's own
    MMARG_ALLOC_V7Q request{};
    request.size = 4096;
    request.pool = 2;
    request.usage = 3;
    request.allocation = &memory;
    request.range = MM_RANGE_NONE;
    ASSERT_EQ(mmAlloc_v7q(&hw->part.server, &request), CORE_OK);
    ASSERT_EQ(simGpuLiveAllocations(), live + 1);
    const uint32_t handle = mmGetKMHandle(memory.hAllocation);

    // A marker the command processor steps over (no command of its own),
    // then the address word that names the allocation.
    ASSERT_TRUE(hwCmdGetSpace(hw, 2));
    *hw->cmdCur++ = 0x0EA5F00D;
    CMARG_ADDALLOCATION named{};
    named.allocation = memory.hAllocation;
    named.offset = CM_NO_OFFSET;
    named.location = hw->cmdCur;
    cmAddAllocation(hw->part.service, &named);
    *hw->cmdCur++ = 0;
    hwCmdCommit(hw);
    ASSERT_EQ(mmFree_v7q(&hw->part.server, &memory), CORE_OK);
    EXPECT_NE(simGpuAllocationMemory(handle, nullptr), nullptr) << "the free waits for the commands that name it";

    const uint32_t submissions = simGpuSubmissionCount(), stops = simGpuExecutionMessageCount();
    destroy(m);
    EXPECT_EQ(simGpuAllocationMemory(handle, nullptr), nullptr) << "given back after the submission";
    ASSERT_GT(simGpuSubmissionCount(), submissions);
    SimGpuSubmission sent{};
    ASSERT_EQ(simGpuSubmissionAt(submissions, &sent), 0);
    bool found = false;
    for (uint32_t w = 0; w < sent.wordCount; ++w) found = found || sent.words[w] == 0x0EA5F00Du;
    EXPECT_TRUE(found) << "the context's last commands reached the GPU";
    EXPECT_EQ(simGpuExecutionMessageCount(), stops) << "the simulated GPU stopped";
}

TEST_F(HwContextTest, CommandSpaceReservesCommitsAndCopiesOut) {
    Made& m = make();
    ASSERT_EQ(makeCurrent(m), 1);
    HwContext* hw = hwOf(m);
    CIL2Server_v7q* server = &hw->part.server;
    __SvcEngineRec& engine = hw->part.service->engine[0];

    // Committing with nothing written releases nothing and holds no space.
    ASSERT_TRUE(hwCmdGetSpace(hw, 8));
    uint32_t* writePos = engine.writePos;
    hwCmdCommit(hw);
    EXPECT_EQ(hw->cmdBegin, nullptr);
    EXPECT_EQ(hw->cmdCur, nullptr);
    EXPECT_EQ(engine.writePos, writePos);

    // A refused reservation leaves no space.
    EXPECT_FALSE(hwCmdGetSpace(hw, SVC_CMD_BUFFER_DWORDS * 2));
    EXPECT_EQ(hw->cmdBegin, nullptr);

    // With tile-based rendering on, the temporary space starts with twenty
    // zero dwords that count as written.
    server->options.EnableTBR = server->options.EnableTBRPerDrawMode = 1;
    memset(engine.tempSpace, 0xAB, 4 * kHwTbrHeadDwords);
    ASSERT_TRUE(hwCmdBeginDraw(hw));
    EXPECT_EQ(hw->cmdBegin, engine.tempSpace);
    ASSERT_EQ(hwCmdWritten(hw), kHwTbrHeadDwords);
    for (uint32_t i = 0; i < kHwTbrHeadDwords; ++i) EXPECT_EQ(hw->cmdBegin[i], 0u) << i;
    EXPECT_EQ(server->tempSpaceFlags[0], 1u);
    EXPECT_EQ(server->tempSpaceFlags[1], 1u);
    *hw->cmdCur++ = 0x12345678;

    // A closed run restarts: the copy's first word begins it again; a
    // wanted decision becomes a begun one while a tile path is chosen.
    struct CopyCase {
        uint32_t decision, bufferState, renderPath;
        uint32_t firstWord, decisionAfter;
    } copies[] = {
        {2, 3, 0, kHwTbrRestartWord, 2},  // closed run
        {2, 1, 0, 0, 2},                  // open run: the head stays zero
        {1, 0, 1, 0, 2},                  // wanted, tile path chosen
        {1, 0, 0, 0, 1},                  // wanted, direct path
    };
    for (const CopyCase& c : copies) {
        if (!hw->cmdBegin) {
            ASSERT_TRUE(hwCmdBeginDraw(hw));
            *hw->cmdCur++ = 0x12345678;
        }
        server->tbrDecision = c.decision;
        server->tbrBufferState = c.bufferState;
        server->renderPath = c.renderPath;
        ASSERT_TRUE(hwCmdCopyTempSpace(hw, 2));
        EXPECT_NE(hw->cmdBegin, engine.tempSpace);
        EXPECT_EQ(hw->cmdBegin[0], c.firstWord);
        EXPECT_EQ(hw->cmdBegin[kHwTbrHeadDwords], 0x12345678u);
        EXPECT_EQ(hwCmdWritten(hw), kHwTbrHeadDwords + 1);
        EXPECT_EQ(server->tempSpaceFlags[1], 0u);
        EXPECT_EQ(server->tbrDecision, c.decisionAfter);
        // The extra dwords are room for the draw packet; no more.
        EXPECT_TRUE(hwCmdRoom(hw, 2));
        const uint32_t* before = engine.writePos;
        hwCmdCommit(hw);
        EXPECT_EQ(engine.writePos, before + kHwTbrHeadDwords + 1);
    }
    server->options.EnableTBR = server->options.EnableTBRPerDrawMode = 0;
    server->renderPath = 0;
    server->tbrDecision = 0;
}

TEST_F(HwContextTest, StateThatWouldPassTheEndIsDroppedWhole) {
    Made& m = make();
    ASSERT_EQ(makeCurrent(m), 1);
    HwContext* hw = hwOf(m);
    __SvcEngineRec& engine = hw->part.service->engine[0];
    // The buffer is open (its header written) before the draw.
    ASSERT_TRUE(hwCmdGetSpace(hw, 0));
    hwCmdCommit(hw);
    const uint32_t* writePos = engine.writePos;
    const uint32_t patches = engine.patchListCount;

    ASSERT_TRUE(hwCmdBeginDraw(hw));
    *hw->cmdCur++ = 0x11111111;
    // Three dwords fit where the space ends; a fourth does not, and every
    // later group is refused too.
    hw->cmdCur = hw->cmdEnd - 3;
    EXPECT_TRUE(hwCmdRoom(hw, 3));
    EXPECT_FALSE(hwCmdRoom(hw, 4));
    EXPECT_FALSE(hwCmdRoom(hw, 1));
    EXPECT_FALSE(hwCmdCopyTempSpace(hw, 4));
    EXPECT_EQ(hw->cmdBegin, nullptr);
    hwCmdCommit(hw);
    EXPECT_EQ(engine.writePos, writePos) << "nothing of the draw reached the buffer";
    EXPECT_EQ(engine.patchListCount, patches);

    // A draw whose temporary space is refused writes and commits nothing.
    void* temp = engine.tempSpace;
    engine.tempSpace = nullptr;
    EXPECT_FALSE(hwEmitDrawState(m.gl.get(), hw));
    EXPECT_EQ(hw->cmdBegin, nullptr);
    hwCmdCommit(hw);
    engine.tempSpace = temp;
    EXPECT_EQ(engine.writePos, writePos);
}

}  // namespace
