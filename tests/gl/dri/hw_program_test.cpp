// Programs on the chip: the program record and its hooks, hardware shaders
// made through the shader back end (a stand-in of the test's own behind the
// back end's entry pointers), the instance that fits the render state, the
// stages' shader state, and the share of the pre-rasterisation buffer.
#include "platform/testsupport/build_paths.h"
#include <GL/glcorearb.h>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/scm_interface.h"
#include "core/services/scm_state_records.h"
#include "core/services/utl_crc32.h"
#include "core/services/utl_instance_cache.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "core/chip/rm_view.h"
#include "gl/draw/draw_blend_check.h"
#include "gl/draw/draw_commands.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/draw/draw_view_width.h"
#include "gl/state/error_status.h"
#include "gl/context/state_dirty.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/stm_stage_state.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/bound_window_fixture.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/shader/context_modules.h"
#include "gl/draw/draw_shader_stages.h"

namespace {

using Words = std::vector<uint32_t>;

// The back end as the tests drive it: a compile gives a fixed code block
// (or fails), the rebuild check answers what the test asks. The block opens
// with the closing word of all ones: a stage that runs it ends at once
// (its outputs zero, so a triangle of such vertices covers nothing).
namespace backend {
uint32_t code[16] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xC0DE0001, 0xC0DE0002, 0xC0DE0003, 0xC0DE0004};
uint32_t createResult = 1;
uint32_t needRecompile = 0;
uint32_t recompileResult = 1;
uint32_t creates = 0, recompiles = 0, shaderReleases = 0, instanceReleases = 0;
ScmComponentEntry outputs[4];
uint8_t outputCount = 0;
// The texture slots the compiled code reads.
uint32_t readSlots = 0;
// A literal constant the compiled code expects in constant buffer 2.
uint32_t literalSlot = STM_LITERAL_NO_SLOT;
std::vector<ScmShaderIo> inputs;  // what each compile was handed

uint32_t create(ScmCreateRequest* r) {
    ++creates;
    inputs.push_back(*r->shaderIo);
    if (!createResult) return 0;
    ScmShaderDesc* d = r->shaderDesc;
    auto* s = reinterpret_cast<STM_SHADER_INSTANCE_V7Q*>(d);
    if (literalSlot != STM_LITERAL_NO_SLOT) {
        s->literalCount = 1;
        s->literals[0] = STM_LITERAL_CONST_V7Q{0x3F800000, 5, uint8_t(literalSlot)};
        d->constBuffers[literalSlot].flags = 1;  // declared
        d->constBuffers[literalSlot].size = 10;
    }
    const auto* words = static_cast<const uint32_t*>(r->shaderIo->inputWords);
    d->versionToken = words ? words[0] : 0;
    d->code = code;
    d->codeSize = sizeof code;
    d->outputTable.count = outputCount;
    d->outputTable.entries = outputCount ? outputs : nullptr;
    d->resourceMask[0] = readSlots;
    return 1;
}
uint32_t need(ScmInstanceRequest*, ScmCreateRequest*) { return needRecompile; }
uint32_t recompile(ScmInstanceRequest* q, ScmCreateRequest* r) {
    ++recompiles;
    if (!recompileResult) return 0;
    ScmShaderDesc* d = r->shaderDesc;
    d->versionToken = 0xFFFE0400;
    d->code = code;
    d->codeSize = sizeof code;
    d->resourceMask[0] = readSlots;
    return q->instanceInfo ? 1 : 0;
}
uint32_t interfaceOuts = 0, infoCopies = 0;
void interfaceOut(ScmCreateRequest*) { ++interfaceOuts; }
void copyInfo(ScmCreateRequest* r, ScmDataStruct*, ScmShaderInfo*) {
    ++infoCopies;
    // The copy binds the source's compile: the clone's description gets its code.
    r->shaderDesc->code = code;
    r->shaderDesc->codeSize = sizeof code;
    r->shaderDesc->versionToken = static_cast<const uint32_t*>(r->shaderIo->inputWords)[0];
}
void releaseShader(ScmReleaseRequest*) { ++shaderReleases; }
void releaseInstance(ScmReleaseRequest*) { ++instanceReleases; }
// The stand-in's code places no immediate in a constant slot.
uint32_t immediates(const ScmDataStruct*, ScmImmediateConstant*, uint32_t) { return 0; }
}  // namespace backend

constexpr uint32_t kVertexExe[] = {0xFFFE0400, 2};
constexpr uint32_t kFragmentExe[] = {0xFFFF0400, 2};

// The back end's entry points pointed at the stand-in for the object's
// life; the library's come back with it.
class BackEndStandIn {
public:
    BackEndStandIn() {
        backend::createResult = backend::recompileResult = 1;
        backend::needRecompile = 0;
        backend::creates = backend::recompiles = backend::shaderReleases = backend::instanceReleases = 0;
        backend::outputCount = 0;
        backend::literalSlot = STM_LITERAL_NO_SLOT;
        backend::readSlots = 0;
        backend::inputs.clear();
        backend::interfaceOuts = backend::infoCopies = 0;
        scmSetShaderInterfaceOut = backend::interfaceOut;
        scmSetCompilerShaderInfo = backend::copyInfo;
        scmCreateShaderObject = backend::create;
        scmNeedRecompile = backend::need;
        scmRecompile = backend::recompile;
        scmDeleteShaderInfo = backend::releaseShader;
        scmDeleteInstanceInfo = backend::releaseInstance;
        scmGetImmediateConstants = backend::immediates;
    }
    ~BackEndStandIn() {
        scmGetImmediateConstants = saved.immediates;
        scmCreateShaderObject = saved.create;
        scmNeedRecompile = saved.need;
        scmRecompile = saved.recompile;
        scmDeleteShaderInfo = saved.releaseShader;
        scmDeleteInstanceInfo = saved.releaseInstance;
        scmSetShaderInterfaceOut = saved.interfaceOut;
        scmSetCompilerShaderInfo = saved.copyInfo;
    }
    BackEndStandIn(const BackEndStandIn&) = delete;
    BackEndStandIn& operator=(const BackEndStandIn&) = delete;

private:
    struct Saved {
        PFN_scmCreateShaderObject create;
        PFN_scmNeedRecompile need;
        PFN_scmRecompile recompile;
        PFN_scmDeleteShaderInfo releaseShader;
        PFN_scmDeleteInstanceInfo releaseInstance;
        PFN_scmSetShaderInterfaceOut interfaceOut;
        PFN_scmSetCompilerShaderInfo copyInfo;
        PFN_scmGetImmediateConstants immediates;
    } saved{scmCreateShaderObject,    scmNeedRecompile,        scmRecompile,
            scmDeleteShaderInfo,      scmDeleteInstanceInfo,   scmSetShaderInterfaceOut,
            scmSetCompilerShaderInfo, scmGetImmediateConstants};
};

class HwProgramTest : public dritest::HarnessContext {
protected:
    // The device start binds the back end's entry points: the test's own
    // go in after it, and the library's come back before the context goes.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        standIn = std::make_unique<BackEndStandIn>();
        // The stages' internal buffers belong to the server: made here, they
        // are not counted as the shaders' own.
        for (uint32_t type : {0xFFFEu, 0xFFFFu}) {
            RM_RESOURCE_V7Q* internal = nullptr;
            stmGetStageInternalResource_v7q(&hw->part.server, type, &internal);
        }
        cmFlush(hw->part.service, 0);
        seen = simGpuSubmissionCount();
    }
    void TearDown() override {
        standIn.reset();
        HarnessContext::TearDown();
    }

    HwShader* make(uint32_t glType, const uint32_t* exe) {
        void* slot = nullptr;
        EXPECT_EQ(gl->hooks.CompileFixedFunctionProgram(gl, exe, 2, glType, &slot), 1);
        return static_cast<HwShader*>(slot);
    }

    // The words the engine received since the last call.
    Words submitted() {
        cmFlush(hw->part.service, 0);
        Words w;
        for (; seen < simGpuSubmissionCount(); ++seen) {
            SimGpuSubmission s{};
            if (simGpuSubmissionAt(seen, &s) == 0) w.insert(w.end(), s.words, s.words + s.wordCount);
        }
        return w;
    }
    uint32_t seen = 0;
    // GPU allocations alive once the recorded commands went out.
    uint32_t live() {
        submitted();
        return simGpuLiveAllocations();
    }

    std::unique_ptr<BackEndStandIn> standIn;
};

// Contexts on several threads make shaders at once: every shader of a
// stage gets an id of its own, the ids of one stage following each other.
TEST(HwShaderIds, ThreadsNeverShareAnId) {
    constexpr uint32_t kThreads = 8, kEach = 20000;
    for (uint32_t stage : {uint32_t(kHwStageVertex), uint32_t(kHwStageCount - 1)}) {
        SCOPED_TRACE(stage);
        std::vector<std::vector<uint32_t>> taken(kThreads);
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                taken[t].reserve(kEach);
                for (uint32_t i = 0; i < kEach; ++i) taken[t].push_back(hwNextShaderId(stage));
            });
        for (std::thread& thread : threads) thread.join();
        std::vector<uint32_t> all;
        for (const auto& ids : taken) all.insert(all.end(), ids.begin(), ids.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was given twice";
        EXPECT_EQ(all.back() - all.front(), kThreads * kEach - 1);
    }
    EXPECT_EQ(hwNextShaderId(kHwStageCount), 0u) << "no stage, no id";
}

TEST_F(HwProgramTest, StageShadersThroughTheBackEnd) {
    const uint32_t liveBefore = live();
    const struct {
        uint32_t glType;
        const uint32_t* exe;
        uint32_t type;
        uint32_t flags;        // request word: feeds the rasteriser, allotment 1024
        uint32_t codeCommand;  // the stage unit told of new code
    } rows[] = {
        {kGlVertexShader, kVertexExe, 0xFFFE, 0x100 | 1024u << 14, 0x91800000},
        {kGlFragmentShader, kFragmentExe, 0xFFFF, 0, 0x94804000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        HwShader* a = make(row.glType, row.exe);
        HwShader* b = make(row.glType, row.exe);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->shaderId, a->shaderId + 1);
        EXPECT_EQ(a->stageType, row.type);
        EXPECT_EQ(a->request.requestFlags, row.flags);
        EXPECT_EQ(a->request.clientInfo, &hw->scmClient);
        EXPECT_EQ(a->request.shaderIo, &a->io);
        EXPECT_EQ(a->io.inputWords, row.exe);
        EXPECT_EQ(a->io.inputLength, 2u);
        EXPECT_EQ(a->io.dataStruct, a->dataStruct);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(a->dataStruct),
                  reinterpret_cast<uint8_t*>(a) + ((sizeof(HwShader) + 15) & ~size_t(15)));
        // The base instance is entry 0 of the shader's cache, behind which
        // its key copy and info follow.
        STM_SHADER_INSTANCE_V7Q* s = a->instance;
        ASSERT_EQ(s, utlGetInstance(a->instanceCache, 0));
        EXPECT_EQ(a->request.shaderDesc, &s->desc);
        EXPECT_EQ(s->pShaderInfo, stmInstanceInfo(s, row.type));
        EXPECT_EQ(a->io.shaderInfo, s->pShaderInfo);
        EXPECT_EQ(s->stageType, row.type);
        EXPECT_EQ(s->shaderId, a->shaderId);
        EXPECT_EQ(a->boundInstance, -1);
        EXPECT_NE(s->pCodeResource, nullptr);
        const Words w = submitted();
        EXPECT_EQ(std::count(w.begin(), w.end(), row.codeCommand), 2);
        gl->hooks.DestroyProgramHardware(gl, a);
        gl->hooks.DestroyProgramHardware(gl, b);
    }
    EXPECT_EQ(live(), liveBefore);
    EXPECT_EQ(backend::shaderReleases, 4u);
    EXPECT_EQ(backend::instanceReleases, 4u);

    // Other stage types are not made through the fixed-function hook.
    void* slot = nullptr;
    EXPECT_EQ(gl->hooks.CompileFixedFunctionProgram(gl, kVertexExe, 2, kGlGeometryShader, &slot), 1);
    EXPECT_EQ(slot, nullptr);
    gl->hooks.DestroyProgramHardware(gl, nullptr);
}

TEST_F(HwProgramTest, AFailedCompileKeepsNothing) {
    const uint32_t liveBefore = live();
    backend::createResult = 0;
    void* slot = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ(gl->hooks.CompileFixedFunctionProgram(gl, kVertexExe, 2, kGlVertexShader, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(backend::creates, 1u);
    EXPECT_EQ(live(), liveBefore);
    EXPECT_TRUE(submitted().empty());
}

TEST_F(HwProgramTest, ClipDistanceOutputsMarkTheVertexKey) {
    // Outputs of kind 20 with index bytes 2 and 4: clip distances 0 and 2.
    backend::outputs[0] = ScmComponentEntry{0, 20, 2, {}, 0, 0, 0};
    backend::outputs[1] = ScmComponentEntry{0, 1, 0, {}, 0, 0, 0};
    backend::outputs[2] = ScmComponentEntry{0, 20, 4, {}, 0, 0, 0};
    backend::outputCount = 3;
    // A new shader's key starts as the stage's template, never as what
    // earlier draws left in the current key: bits 7-14 are rewritten, the
    // rest kept.
    hw->stageStates[kHwStageVertex].keyTemplate[0] = 0xFF;
    hw->stageStates[kHwStageVertex].keyTemplate[1] = 0xFF;
    hw->stageStates[kHwStageVertex].currentKey[0] = 0x55;
    hw->stageStates[kHwStageVertex].keyBuffer[0] = 0x55;
    HwShader* vs = make(kGlVertexShader, kVertexExe);
    ASSERT_NE(vs, nullptr);
    uint16_t word;
    std::memcpy(&word, stmInstanceKey(vs->instance), 2);
    EXPECT_EQ(word, 0x807F | 0x05u << 7);
    gl->hooks.DestroyProgramHardware(gl, vs);

    backend::outputCount = 1;
    backend::outputs[0].semantic = 1;
    vs = make(kGlVertexShader, kVertexExe);
    std::memcpy(&word, stmInstanceKey(vs->instance), 2);
    EXPECT_EQ(word, 0x007F);
    gl->hooks.DestroyProgramHardware(gl, vs);
}

TEST_F(HwProgramTest, ProgramRecordHooks) {
    ProgramObject program{};
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 0);
    HwShader* vs = make(kGlVertexShader, kVertexExe);
    HwShader* fs = make(kGlFragmentShader, kFragmentExe);
    // A type other than vertex or fragment makes the record and attaches
    // nothing.
    EXPECT_EQ(gl->hooks.CreateFixedFunctionProgram(gl, &program, kGlGeometryShader, vs), 1);
    auto* record = static_cast<HwProgram*>(program.hwProgram);
    ASSERT_NE(record, nullptr);
    for (uint32_t stage = 0; stage < kHwStageCount; ++stage) EXPECT_EQ(hwProgramShader(record, stage), nullptr);
    EXPECT_EQ(gl->hooks.CreateFixedFunctionProgram(gl, &program, kGlVertexShader, vs), 1);
    EXPECT_EQ(gl->hooks.CreateFixedFunctionProgram(gl, &program, kGlFragmentShader, fs), 1);
    EXPECT_EQ(record->vertex, vs);
    EXPECT_EQ(record->fragment, fs);
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 0);
    record->ready = 1;
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 1);

    // Unbinding makes the next draw bind both stages again.
    hw->shaderStages.lastBoundSerial[kHwStagesVertex] = 7;
    hw->shaderStages.lastBoundSerial[kHwStagesFragment] = 8;
    EXPECT_EQ(gl->hooks.ProgramUnbound(gl, &program), 1);
    EXPECT_EQ(hw->shaderStages.lastBoundSerial[kHwStagesVertex], -1);
    EXPECT_EQ(hw->shaderStages.lastBoundSerial[kHwStagesFragment], -1);

    gl->hooks.Reserved159(gl, &program.hwProgram);
    EXPECT_EQ(program.hwProgram, nullptr);
    EXPECT_EQ(backend::shaderReleases, 2u);

    // A compute-only record frees exactly its one shader.
    HwShader* cs = make(kGlVertexShader, kVertexExe);
    program.hwProgram = calloc(1, sizeof(HwProgram));
    static_cast<HwProgram*>(program.hwProgram)->compute = cs;
    gl->hooks.Reserved159(gl, &program.hwProgram);
    EXPECT_EQ(program.hwProgram, nullptr);
    EXPECT_EQ(backend::shaderReleases, 3u);
    gl->hooks.Reserved159(gl, &program.hwProgram);
}

TEST_F(HwProgramTest, BinaryHeaderNamesTheAdapter) {
    ProgramObject program{};
    EXPECT_EQ(gl->hooks.GetProgramBinaryHeaderSize(gl), 4);
    QV_ADAPTER_INFO adapter{};
    simGpuGetAdapterInfo(&adapter);
    gl->hooks.WriteProgramBinaryHeader(gl, &program);
    ASSERT_NE(program.binaryHeader, nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(program.binaryHeader), adapter.adapterWord);
    EXPECT_EQ(gl->hooks.CheckProgramBinaryHeader(gl, nullptr, program.binaryHeader), 1);
    EXPECT_EQ(gl->hooks.CheckProgramBinaryHeader(gl, nullptr, nullptr), 0);

    // The saved binary loaded on a screen of an adapter with another
    // identifier, and on one of the same adapter again.
    const uint32_t saved = *static_cast<uint32_t*>(program.binaryHeader);
    const struct {
        uint32_t adapterWord;
        intptr_t accepted;
    } loads[] = {{adapter.adapterWord + 0x100, 0}, {adapter.adapterWord, 1}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.adapterWord);
        QV_ADAPTER_INFO other = adapter;
        other.adapterWord = load.adapterWord;
        simGpuSetAdapterInfo(&other);
        const int otherFd = open(dritest::kRenderNode, O_RDWR | O_CLOEXEC);
        ASSERT_GE(otherFd, 0);
        {
            vanta::harness::DriScreenSession screen;
            ASSERT_TRUE(screen.create(driver, otherFd, vanta::harness::LoaderKind::Image));
            const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, 4, __DRI_CTX_ATTRIB_MINOR_VERSION, 5};
            unsigned error = 0;
            __DRIcontext* second = driver.imageDriver->createContextAttribs(
                screen.screen, __DRI_API_OPENGL_CORE, screen.configs[0], nullptr, 2, attribs, &error, nullptr);
            ASSERT_NE(second, nullptr);
            GLContext* secondGl = second->priv->context;
            EXPECT_EQ(secondGl->hooks.CheckProgramBinaryHeader(secondGl, nullptr, &saved), load.accepted);
            driver.core->destroyContext(second);
        }
        close(otherFd);
    }
    simGpuSetAdapterInfo(&adapter);
    gl->hooks.FreeProgramBinaryHeader(gl, &program);
    EXPECT_EQ(program.binaryHeader, nullptr);
    gl->hooks.FreeProgramBinaryHeader(gl, &program);
}

// The kinds a unit is sampled as come from the sampler elements bound to
// it whose slots the stage's compiled code reads, not from the declarations
// alone.
TEST_F(HwProgramTest, SampledKindsFollowTheSlotsTheCodeReads) {
    ASSERT_EQ(gl->hooks.GetUnitSamplerKinds, &hwGetStageTargetMask);
    backend::readSlots = 0;
    HwShader* vs = make(kGlVertexShader, kVertexExe);
    backend::readSlots = 0x5;  // slots 0 and 2
    HwShader* fs = make(kGlFragmentShader, kFragmentExe);
    ASSERT_TRUE(vs && fs);
    EXPECT_EQ(fs->instance->samplerUse[0], 0x5u);
    EXPECT_EQ(vs->instance->samplerUse[0], 0u);

    ProgramObject program{};
    ASSERT_EQ(gl->hooks.CreateFixedFunctionProgram(gl, &program, kGlVertexShader, vs), 1);
    ASSERT_EQ(gl->hooks.CreateFixedFunctionProgram(gl, &program, kGlFragmentShader, fs), 1);
    // Per element: six used flags, then six stage slots. The 2D sampler is
    // in both stages at slot 0; the two cube elements are fragment slots 1
    // and 2; the 2D array is declared but never reaches the code.
    constexpr uint32_t V = kHwStageVertex, F = kHwStageFragment;
    uint32_t slots2d[12] = {};
    slots2d[V] = slots2d[F] = 1;
    uint32_t slotsCube[24] = {};
    slotsCube[F] = slotsCube[12 + F] = 1;
    slotsCube[6 + F] = 1;
    slotsCube[12 + 6 + F] = 2;
    uint32_t slotsArray[12] = {};
    slotsArray[F] = 1;
    slotsArray[6 + F] = 3;
    LinkedSampler samplers[3] = {};
    samplers[0] = LinkedSampler{"tex", 39, 0, 0, nullptr, slots2d, 0, -1};        // sampler2D
    samplers[1] = LinkedSampler{"env", 41, 1, 2, nullptr, slotsCube, 1, -1};      // samplerCube[2]
    samplers[2] = LinkedSampler{"layers", 47, 0, 0, nullptr, slotsArray, 3, -1};  // sampler2DArray
    ProgramLinkInfo info{};
    info.samplerCount = 3;
    info.samplers = samplers;
    program.linkInfo = &info;
    for (uint32_t& unit : program.samplerUnits[F]) unit = 0;
    program.samplerUnits[F][0] = 3;
    program.samplerUnits[F][1] = 3;
    program.samplerUnits[F][2] = 5;
    program.samplerUnits[F][3] = 6;
    program.samplerUnits[V][0] = 3;

    constexpr uint32_t k2D = 1u << 2, kCube = 1u << 4;
    const struct {
        uint32_t stage, unit, expected;
    } cases[] = {
        {F, 3, k2D},               // the unread cube element on unit 3 adds nothing
        {F, 5, kCube},             // the read one decides unit 5
        {F, 6, 0},                 // the array never sampled
        {F, 1, 0},                 // nothing bound
        {V, 3, 0},                 // the vertex code reads no slot
        {kHwStageGeometry, 3, 0},  // no code for the stage
        {6, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gl->hooks.GetUnitSamplerKinds(gl, &program, c.stage, c.unit), c.expected)
            << "stage " << c.stage << " unit " << c.unit;

    // Rebinding the 2D sampler's slot moves its kind with it, so unit 5 now
    // holds two kinds and unit 3 none.
    program.samplerUnits[F][0] = 5;
    EXPECT_EQ(gl->hooks.GetUnitSamplerKinds(gl, &program, F, 5), k2D | kCube);
    EXPECT_EQ(gl->hooks.GetUnitSamplerKinds(gl, &program, F, 3), 0u);

    // A rebuilt instance reads what its own code reads.
    backend::readSlots = 0x1;
    backend::needRecompile = 1;
    StageShaderState& st = hw->stageStates[kHwStageVertex];
    st.shader = vs;
    st.currentKey[4] = 0x11;
    STM_SHADER_INSTANCE_V7Q* rebuilt = nullptr;
    ASSERT_EQ(stmSelectShaderInstance_v7q(&hw->part.server, &st, &rebuilt), 1);
    ASSERT_EQ(stmRecompileShaderInstance_v7q(&hw->part.server, &st, rebuilt), 1u);
    EXPECT_EQ(rebuilt->samplerUse[0], 0x1u);
    EXPECT_EQ(gl->hooks.GetUnitSamplerKinds(gl, &program, V, 3), k2D);

    program.linkInfo = nullptr;
    EXPECT_EQ(gl->hooks.GetUnitSamplerKinds(gl, &program, F, 5), 0u);
    gl->hooks.Reserved159(gl, &program.hwProgram);
}

// Selection with the back end's answers driven by the test.
TEST_F(HwProgramTest, InstanceSelectionAndRecompilation) {
    HwShader* vs = make(kGlVertexShader, kVertexExe);
    ASSERT_NE(vs, nullptr);
    StageShaderState& st = hw->stageStates[kHwStageVertex];
    st.shader = vs;
    CIL2Server_v7q* server = &hw->part.server;
    STM_SHADER_INSTANCE_V7Q* out = nullptr;

    // The back end keeps the base: entry 0, changed only when another was
    // selected before (none was: -1).
    EXPECT_EQ(stmSelectShaderInstance_v7q(server, &st, &out), 0);
    EXPECT_EQ(out, utlGetInstance(vs->instanceCache, 0));
    EXPECT_EQ(vs->boundInstance, 0);
    EXPECT_EQ(vs->changed, 1);
    vs->changed = 0;
    EXPECT_EQ(stmSelectShaderInstance_v7q(server, &st, &out), 0);
    EXPECT_EQ(vs->changed, 0);

    backend::needRecompile = 1;
    struct Step {
        uint32_t keyByte;  // byte of the current key changed before the selection
        uint8_t value;
        int rebuild;      // the caller must build the instance
        int32_t index;    // the instance selected
        uint8_t changed;  // the selection moved
    } steps[] = {
        {4, 0x11, 1, 1, 1},   // a new key: a new entry
        {4, 0x11, 0, 1, 0},   // the same key: found
        {95, 0x22, 0, 1, 0},  // past the 88 bytes hashed: the same instance
        {20, 0x33, 1, 2, 1},  // within them: another
        {20, 0x00, 0, 1, 1},  // back to the first
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keyByte);
        st.currentKey[step.keyByte] = step.value;
        vs->changed = 0;
        const int rebuild = stmSelectShaderInstance_v7q(server, &st, &out);
        EXPECT_EQ(rebuild, step.rebuild);
        EXPECT_EQ(vs->boundInstance, step.index);
        EXPECT_EQ(vs->changed, step.changed);
        ASSERT_EQ(out, vs->instance);
        EXPECT_EQ(out, utlGetInstance(vs->instanceCache, uint32_t(step.index)));
        if (rebuild) {
            EXPECT_EQ(out->shaderId, vs->shaderId);
            EXPECT_EQ(out->instanceNumber, uint32_t(step.index));
            EXPECT_EQ(stmRecompileShaderInstance_v7q(server, &st, out), 1u);
            EXPECT_EQ(vs->request.shaderDesc, &out->desc);
            EXPECT_EQ(std::memcmp(stmInstanceKey(out), st.keyBuffer, st.keyLength), 0);
            EXPECT_EQ(out->desc.code, backend::code);
        }
    }
    // A failed rebuild stays in the cache and is found again without code.
    backend::recompileResult = 0;
    st.currentKey[30] = 0x44;
    ASSERT_EQ(stmSelectShaderInstance_v7q(server, &st, &out), 1);
    EXPECT_EQ(stmRecompileShaderInstance_v7q(server, &st, out), 0u);
    EXPECT_EQ(stmSelectShaderInstance_v7q(server, &st, &out), 0);
    EXPECT_EQ(out->desc.code, nullptr);
    EXPECT_EQ(utlGetInstanceCnt(vs->instanceCache), 4u);
    gl->hooks.DestroyProgramHardware(gl, vs);
    EXPECT_EQ(backend::instanceReleases, 4u);
}

TEST_F(HwProgramTest, AFullCacheGivesBackAllButTheBase) {
    HwShader* vs = make(kGlVertexShader, kVertexExe);
    ASSERT_NE(vs, nullptr);
    StageShaderState& st = hw->stageStates[kHwStageVertex];
    st.shader = vs;
    CIL2Server_v7q* server = &hw->part.server;
    backend::needRecompile = 1;
    STM_SHADER_INSTANCE_V7Q* out = nullptr;
    const uint32_t liveBase = live();
    for (uint32_t n = 1; n < 1024; ++n) {
        std::memcpy(st.currentKey + 8, &n, sizeof n);
        ASSERT_EQ(stmSelectShaderInstance_v7q(server, &st, &out), 1);
        // A few instances get code on the chip.
        if (n > 1020) {
            ASSERT_EQ(stmRecompileShaderInstance_v7q(server, &st, out), 1u);
            out->desc.versionToken = 0xFFFE0400;
            ASSERT_EQ(stmUploadShaderCode_v7q(server, out, nullptr), 0u);
        }
    }
    EXPECT_EQ(utlGetInstanceCnt(vs->instanceCache), 1024u);
    EXPECT_EQ(live(), liveBase + 3 * 2);
    // The first key's instance (entry 1) is bound when the cache fills:
    // the new key's instance takes that entry, and the stage moves to it.
    const uint32_t first = 1;
    std::memcpy(st.currentKey + 8, &first, sizeof first);
    EXPECT_EQ(stmSelectShaderInstance_v7q(server, &st, &out), 0);
    EXPECT_EQ(vs->boundInstance, 1);
    vs->changed = 0;
    const uint32_t releasesBefore = backend::instanceReleases;
    const uint32_t n = 5000;
    std::memcpy(st.currentKey + 8, &n, sizeof n);
    EXPECT_EQ(stmSelectShaderInstance_v7q(server, &st, &out), 1);
    EXPECT_EQ(utlGetInstanceCnt(vs->instanceCache), 2u);
    EXPECT_EQ(vs->boundInstance, 1);
    EXPECT_EQ(vs->changed, 1) << "the bound instance was given back";
    EXPECT_EQ(backend::instanceReleases - releasesBefore, 1023u);
    EXPECT_EQ(live(), liveBase);
    // The base instance stayed with its code.
    EXPECT_NE(static_cast<STM_SHADER_INSTANCE_V7Q*>(utlGetInstance(vs->instanceCache, 0))->pCodeResource, nullptr);
    gl->hooks.DestroyProgramHardware(gl, vs);
}

// The compute stage a dispatch binds: by serial unless the dispatch asks
// for it again, with the instance that fits the compute key.
TEST_F(HwProgramTest, TheComputeStageOfADispatch) {
    HwShaderStages& st = hw->shaderStages;
    HwStageDirty& dirty = hw->dirty.stageDirty[kHwDirtyCompute];
    constexpr uint8_t kBound = kHwStageProgramChanged | kHwStageRegisters | kHwStageCode;
    const auto clear = [&] {
        hwResetComputeDirty(gl, hw);
        hwResetComputeBindingsDirty(gl, hw);
    };
    // Nothing current: no compute shader, nothing marked.
    clear();
    EXPECT_EQ(hwBindComputeProgram(gl, hw), -1);
    EXPECT_EQ(hwSetupComputeStage(gl, hw), 0);
    EXPECT_EQ(dirty.flags, 0);

    constexpr uint32_t kComputeExe[] = {0xFFFA0500, 2};
    ProgramObject program{};
    program.kind = kObjectKindProgram;
    program.hasCompute = 1;
    auto* record = static_cast<HwProgram*>(calloc(1, sizeof(HwProgram)));
    program.hwProgram = record;
    ASSERT_EQ(hwCreateComputeShader(hw, kComputeExe, 2, &record->compute), 1);
    HwShader* cs = record->compute;
    STM_SHADER_INSTANCE_V7Q* base = cs->instance;
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->stageType, 0xFFFAu);
    gl->modules.programs->current = &program;

    const struct {
        const char* what;
        uint8_t programChanged;  // the dispatch asks for the stage again
        uint32_t layout;         // the instance's resource layout word
        uint8_t marked;          // the stage's dirty flags
        uint8_t tables;          // its resource tables marked
    } steps[] = {
        {"first dispatch", 0, 0, kBound, 0},      {"the same shader", 0, 0, 0, 0},
        {"asked again", 1, 0, kBound, 0},         {"asked again with another layout", 1, 7, kBound, 1},
        {"the same shader after it", 0, 7, 0, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        clear();
        st.computeProgramChanged = step.programChanged;
        base->resourceLayout = step.layout;
        EXPECT_EQ(hwBindComputeProgram(gl, hw), 0);
        EXPECT_EQ(st.computeSerial, int32_t(cs->shaderId));
        EXPECT_EQ(st.computeInstance, base);
        EXPECT_EQ(hw->stageStates[kHwStageCompute].shader, cs);
        EXPECT_EQ(dirty.flags, step.marked);
        EXPECT_EQ(dirty.constantMask, step.marked ? kHwAllConstantRanges : 0u);
        EXPECT_EQ(st.computeTablesDirty, step.tables);
        EXPECT_EQ(st.computeProgramChanged, 0);
    }

    // A new compute key: the instance rebuilt for it becomes the stage's.
    StageShaderState& state = hw->stageStates[kHwStageCompute];
    ASSERT_EQ(state.keyLength, 4u);
    clear();
    backend::needRecompile = 1;
    state.currentKey[0] = 0x21;
    state.keyChanged = 1;
    EXPECT_EQ(hwSetupComputeStage(gl, hw), 0);
    EXPECT_EQ(backend::recompiles, 1u);
    EXPECT_EQ(state.keyChanged, 0u);
    EXPECT_NE(st.computeInstance, base);
    EXPECT_EQ(st.computeInstance, cs->instance);
    EXPECT_EQ(cs->changed, 0);
    EXPECT_EQ(dirty.flags, kBound);
    // Selection waits for the key to move again.
    clear();
    EXPECT_EQ(hwSetupComputeStage(gl, hw), 0);
    EXPECT_EQ(backend::recompiles, 1u);
    EXPECT_EQ(dirty.flags, 0);

    // A compute-only program frees exactly its shader and the record.
    gl->modules.programs->current = nullptr;
    state.shader = nullptr;
    gl->hooks.Reserved159(gl, &program.hwProgram);
    EXPECT_EQ(program.hwProgram, nullptr);
    EXPECT_EQ(backend::shaderReleases, 1u);
    EXPECT_EQ(backend::instanceReleases, 2u);
}

// A dispatch whose compute program has no code (the back end refused it)
// is refused with GL_INVALID_OPERATION, not dropped as done.
TEST_F(HwProgramTest, ADispatchWithoutComputeCodeIsRefused) {
    ProgramObject program{};
    program.kind = kObjectKindProgram;
    program.hasCompute = 1;
    program.hwProgram = calloc(1, sizeof(HwProgram));
    gl->modules.programs->current = &program;
    glTakeError(gl);
    gl->hooks.DispatchCompute(gl, 1, 1, 1);
    EXPECT_EQ(glTakeError(gl), uint32_t(GL_INVALID_OPERATION));
    gl->modules.programs->current = nullptr;
    gl->hooks.Reserved159(gl, &program.hwProgram);
}

// The stages' shader state a hardware context sets up.
TEST_F(HwProgramTest, StageShaderStateOfEachStage) {
    const struct {
        uint32_t stage, type, keyLength, flag;
        Words first, second;
    } rows[] = {
        {kHwStageVertex, 0xFFFE, 104, 1, {}, {}},
        {kHwStageCompute, 0xFFFA, 4, 1, {}, {}},
        {kHwStageTessControl, 0xFFFC, 72, 0, {}, {}},
        {kHwStageTessEval,
         0xFFFB,
         80,
         0,
         {0x41800A02, 0, 4},   // block 3 reg 2: clear bit 2
         {0x41800A02, 4, 4}},  // and set it
        {kHwStageGeometry,
         0xFFFD,
         88,
         0,
         {0x41800A02, 0, 8, 0x4000E602, 0, 2},  // block 3 reg 2 bit 3, block 0 reg 0x39 bit 1
         {0x41800A02, 8, 8, 0x4000E602, 2, 2}},
        {kHwStageFragment,
         0xFFFF,
         312,
         0,
         {0x44800202, 0, 1,      // block 9 reg 0 bit 0
          0x43800202, 0, 0xFFF,  // block 7 reg 0 bits 0-11
          0x43033202, 0, 0x3F},  // block 6 reg 0xCC bits 0-5
         {0x44800202, 1, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const StageShaderState& st = hw->stageStates[row.stage];
        EXPECT_EQ(st.stageCode, row.type);
        EXPECT_EQ(st.keyLength, row.keyLength);
        EXPECT_EQ(st.stageFlag, row.flag);
        EXPECT_EQ(Words(st.firstSet, st.firstSet + st.firstSetWords), row.first);
        EXPECT_EQ(Words(st.secondSet, st.secondSet + st.secondSetWords), row.second);
        ASSERT_NE(st.stageBuffer, nullptr);
        EXPECT_EQ(st.stageBuffer->Width, 0x31000u);
        EXPECT_EQ(st.descriptors.hAllocation, nullptr);
        const StageKeyTriple& t = hw->stageKeys.stages[stmStageFacts(row.type)->keyTableIndex];
        EXPECT_EQ(t.currentKey, st.currentKey);
        EXPECT_EQ(t.keyBuffer, st.keyBuffer);
    }
    EXPECT_EQ(hw->stageKeys.client, &hw->scmClient);
    EXPECT_EQ(hw->stageStates[kHwStageGeometry].streamWords[0][0], 0x4A800001u);
}

TEST_F(HwProgramTest, StageStateOfTheDescriptorClientKind) {
    CIL2Server_v7q* server = &hw->part.server;
    const uint32_t liveBefore = live();
    const uint32_t apiKind = server->apiKind;
    server->apiKind = 0xA0000;
    StageShaderState st{};
    StageKeyTable table{};
    st.keyTable = &table;
    st.stageCode = 0xFFFD;
    for (uint32_t i = 0; i < 84; ++i) st.keyTemplate[i] = uint8_t(i + 1);
    st.keyBufferBytes[100] = 0x5A;
    EXPECT_EQ(stmCreateStageShaderState_v7q(server, &st), 0u);
    server->apiKind = apiKind;
    EXPECT_NE(st.descriptors.hAllocation, nullptr);
    EXPECT_NE(st.samplerDescriptors.hAllocation, nullptr);
    EXPECT_EQ(st.descriptors.usage, 24u);
    EXPECT_EQ(st.samplerDescriptors.usage, 25u);
    EXPECT_EQ(live(), liveBefore + 3);
    // The template's second word is cleared before it is copied; the bytes
    // past it stay.
    EXPECT_EQ(st.keyBuffer[3], 4);
    EXPECT_EQ(st.keyBuffer[4], 0);
    EXPECT_EQ(st.currentKey[83], 84);
    EXPECT_EQ(st.keyBuffer[100], 0x5A);
    EXPECT_EQ(table.stages[1].currentKey, st.currentKey);
    EXPECT_EQ(stmDestroyStageShaderState_v7q(server, &st), 0u);
    EXPECT_EQ(st.stageBuffer, nullptr);
    EXPECT_EQ(st.descriptors.hAllocation, nullptr);
    EXPECT_EQ(st.samplerDescriptors.hAllocation, nullptr);
    EXPECT_EQ(live(), liveBefore);
}

// Stage executables as the compiler library hands them out: real streams.
namespace library {
std::vector<uint32_t> vertexWords, fragmentWords;
OglStageExecutable vertex{}, fragment{};
bool giveFragment = true;
const OglStageExecutable* getVertex(OglCompilerHandle) { return &vertex; }
const OglStageExecutable* getFragment(OglCompilerHandle) { return giveFragment ? &fragment : nullptr; }

std::vector<uint32_t> stream(const char* name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/streams/" + name + ".bin", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}
}  // namespace library

class HwProgramPrepareTest : public HwProgramTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HwProgramTest::SetUp());
        library::vertexWords = library::stream("vs40_arithmetic");
        library::fragmentWords = library::stream("ps40_arithmetic");
        ASSERT_FALSE(library::vertexWords.empty());
        ASSERT_FALSE(library::fragmentWords.empty());
        library::vertex = {0, uint32_t(library::vertexWords.size()), library::vertexWords.data()};
        library::fragment = {0, uint32_t(library::fragmentWords.size()), library::fragmentWords.data()};
        library::giveFragment = true;
        savedVertex = g_compilerEntryPoints.OGL_Compiler_GetBinVertexExecutable;
        savedFragment = g_compilerEntryPoints.OGL_Compiler_GetBinFragmentExecutable;
        g_compilerEntryPoints.OGL_Compiler_GetBinVertexExecutable = library::getVertex;
        g_compilerEntryPoints.OGL_Compiler_GetBinFragmentExecutable = library::getFragment;
        program.head.name = 5;
        program.kind = kObjectKindProgram;
        program.compilerProgram = 1;
        program.hasVertex = program.hasFragment = 1;
        info.stageBufferDemand[0] = 100;
        program.linkInfo = &info;
    }
    void TearDown() override {
        if (gl) {
            if (gl->modules.programs) gl->modules.programs->current = nullptr;
            gl->hooks.Reserved159(gl, &program.hwProgram);
            for (auto& stage : program.uniformHolders)
                for (UniformStorageHolder*& holder : stage) {
                    if (holder) uniformStorageRelease(gl, holder);
                    holder = nullptr;
                }
        }
        g_compilerEntryPoints.OGL_Compiler_GetBinVertexExecutable = savedVertex;
        g_compilerEntryPoints.OGL_Compiler_GetBinFragmentExecutable = savedFragment;
        HwProgramTest::TearDown();
    }
    uint8_t prepare() {
        uint8_t rebuilt = 0xFF;
        EXPECT_EQ(gl->hooks.PrepareProgram(gl, &program, 0, &rebuilt), 0);
        return rebuilt;
    }
    HwProgram* record() { return static_cast<HwProgram*>(program.hwProgram); }

    ProgramObject program{};
    ProgramLinkInfo info{};
    PFN_OGL_Compiler_GetBinVertexExecutable savedVertex = nullptr;
    PFN_OGL_Compiler_GetBinFragmentExecutable savedFragment = nullptr;
};

TEST_F(HwProgramPrepareTest, ProgramsGetTheirStagesOnce) {
    const uint32_t liveBefore = live();
    // Before the first link: an empty record that counts as ready.
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 0);
    EXPECT_EQ(prepare(), 1);
    ASSERT_NE(record(), nullptr);
    EXPECT_EQ(record()->vertex, nullptr);
    EXPECT_EQ(backend::creates, 0u);

    // The first link: both executables reach the back end.
    program.stateSerial = 1;
    EXPECT_EQ(prepare(), 0);  // the record was ready already: no sizing, no rebuilt report
    ASSERT_EQ(backend::inputs.size(), 2u);
    EXPECT_EQ(backend::inputs[0].inputWords, library::vertexWords.data());
    EXPECT_EQ(backend::inputs[0].inputLength, library::vertexWords.size());
    EXPECT_EQ(backend::inputs[1].inputWords, library::fragmentWords.data());
    ASSERT_NE(record()->vertex, nullptr);
    ASSERT_NE(record()->fragment, nullptr);
    // Only vertex and fragment: the vertex stage feeds the rasteriser and
    // takes the whole buffer.
    EXPECT_EQ(record()->vertex->request.requestFlags, 0x100u | 1024u << 14);
    EXPECT_EQ(record()->fragment->request.requestFlags, 0u);
    EXPECT_EQ(record()->serial, 1u);
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 1);

    // Nothing changed: nothing is built again.
    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(backend::creates, 2u);

    // A relink keeps the code until the next preparation builds it anew.
    program.stateSerial = 2;
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 1);
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(backend::creates, 4u);
    EXPECT_EQ(backend::shaderReleases, 2u);
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 1);

    gl->hooks.Reserved159(gl, &program.hwProgram);
    EXPECT_EQ(live(), liveBefore);
}

TEST_F(HwProgramPrepareTest, ABuildThatFailsLeavesNoHardwareCode) {
    program.stateSerial = 1;
    ASSERT_NE(gl->modules.programs, nullptr);
    gl->modules.programs->current = &program;
    const uint32_t liveBefore = live();
    const struct {
        const char* what;
        uint32_t createResult;
        bool fragment;
        uint8_t rebuilt;
        intptr_t hasCode;
        intptr_t drawAllowed;
        uint32_t refusedType;  // the stage the program names as refused
    } rows[] = {
        {"the back end refuses", 0, true, 0, 0, 0, GL_VERTEX_SHADER},
        {"both compile", 1, true, 1, 1, 1, 0},
        {"the fragment executable is missing", 1, false, 0, 0, 0, 0},
        {"the back end refuses the vertex stage", 0, true, 0, 0, 0, GL_VERTEX_SHADER},
        {"both compile again", 1, true, 1, 1, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ++program.stateSerial;
        backend::createResult = row.createResult;
        library::giveFragment = row.fragment;
        EXPECT_EQ(prepare(), row.rebuilt);
        EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), row.hasCode);
        EXPECT_EQ(gl->hooks.ValidateDrawPrograms(gl), row.drawAllowed);
        EXPECT_EQ(program.backEndRefusedType, row.refusedType);
        if (!row.hasCode) {
            EXPECT_EQ(record()->fragment, nullptr);
            if (row.createResult) {
                EXPECT_EQ(record()->vertex, nullptr);
            }
        }
    }
    gl->modules.programs->current = nullptr;
    gl->hooks.Reserved159(gl, &program.hwProgram);
    EXPECT_EQ(live(), liveBefore);
}

// A back end without scmGetImmediateConstants could not have the immediates
// it placed in constant slots written: the program gets no hardware code,
// the build records GL_INVALID_OPERATION and says why in the debug log.
TEST_F(HwProgramPrepareTest, ABackEndWithoutTheImmediateListBuildsNothing) {
    gl->contextFlags |= kCtxFlagDebug;
    gl->state.enables.debugOutput = 1;
    program.stateSerial = 1;
    scmGetImmediateConstants = nullptr;
    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 0);
    EXPECT_EQ(backend::creates, 0u);
    EXPECT_EQ(glTakeError(gl), uint32_t(kGLInvalidOperation));
    char text[256] = {};
    uint32_t source = 0, type = 0, id = 0, severity = 0;
    int32_t length = 0;
    ASSERT_EQ(implGetDebugMessageLog(gl, 1, sizeof text, &source, &type, &id, &severity, &length, text), 1u);
    EXPECT_EQ(source, uint32_t(GL_DEBUG_SOURCE_SHADER_COMPILER));
    EXPECT_EQ(type, uint32_t(GL_DEBUG_TYPE_ERROR));
    EXPECT_EQ(severity, uint32_t(GL_DEBUG_SEVERITY_HIGH));
    EXPECT_NE(std::string(text).find("scmGetImmediateConstants"), std::string::npos) << text;

    // With the entry back, the next build compiles both stages.
    scmGetImmediateConstants = backend::immediates;
    ++program.stateSerial;
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 1);
    EXPECT_EQ(glTakeError(gl), uint32_t(kGLNoError));
}

TEST_F(HwProgramPrepareTest, StoragesGrowToTheLiteralConstants) {
    backend::literalSlot = 2;
    program.stateSerial = 1;
    HwProgram* made = static_cast<HwProgram*>(calloc(1, sizeof(HwProgram)));
    program.hwProgram = made;  // linked before: not ready, so the sizing runs
    EXPECT_EQ(prepare(), 1);
    for (uint32_t stage : {kHwStageVertex, kHwStageFragment}) {
        SCOPED_TRACE(stage);
        ASSERT_NE(program.uniformHolders[stage][2], nullptr);
        EXPECT_EQ(program.uniformStorageBytes[stage][2], 48u);  // ten dwords in whole vectors
        EXPECT_EQ(program.uniformSlotCount[stage], 3u);
        EXPECT_EQ(program.uniformHolders[stage][2]->storage->byteSize, 48u);
    }

    // A storage that cannot be made: GL_OUT_OF_MEMORY and no hardware code.
    for (auto& stage : program.uniformHolders)
        for (UniformStorageHolder*& holder : stage) {
            if (holder) uniformStorageRelease(gl, holder);
            holder = nullptr;
        }
    std::memset(program.uniformStorageBytes, 0, sizeof program.uniformStorageBytes);
    const auto alloc = gl->hooks.AllocUniformStorage;
    gl->hooks.AllocUniformStorage = [](GLContext*, uint64_t) -> uint64_t { return 0; };
    program.stateSerial = 2;
    EXPECT_EQ(prepare(), 0);
    gl->hooks.AllocUniformStorage = alloc;
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, &program), 0);
    EXPECT_EQ(program.uniformHolders[kHwStageVertex][2], nullptr);
    EXPECT_EQ(gl->pendingError, 0x0505u);  // GL_OUT_OF_MEMORY
    gl->pendingError = 0;
}

// Board 30 compiles an executable once per share group: a second program
// with the same bytes clones the first one's shader.
TEST_F(HwProgramPrepareTest, IdenticalExecutablesShareTheirCodeOnBoard30) {
    uint16_t& board = hw->part.device->hw->adapter.deviceId;
    const uint16_t savedBoard = board;
    board = 30;
    uint32_t names[2] = {};
    ProgramObject* programs[2] = {};
    for (int i = 0; i < 2; ++i) {
        names[i] = createProgramObject(gl, 0);
        programs[i] = programLookup(gl, names[i]);
        ASSERT_NE(programs[i], nullptr);
        programs[i]->hasVertex = programs[i]->hasFragment = 1;
        programs[i]->stateSerial = 1;
        uint8_t rebuilt = 0;
        gl->hooks.PrepareProgram(gl, programs[i], 0, &rebuilt);
        EXPECT_EQ(rebuilt, 1);
    }
    const uint32_t crc = utlGetCRC32(library::vertexWords.data(), uint32_t(library::vertexWords.size() * 4));
    EXPECT_EQ(programs[0]->executableCrc[0], crc);
    EXPECT_EQ(programs[0]->executableTaken[0], 0);
    // The second compiled nothing: both stages are clones, and it keeps no
    // checksum, so it never serves as a source.
    EXPECT_EQ(backend::creates, 2u);
    EXPECT_EQ(backend::interfaceOuts, 2u);
    EXPECT_EQ(backend::infoCopies, 2u);
    EXPECT_EQ(programs[1]->executableCrc[0], 0u);
    EXPECT_EQ(programs[1]->executableTaken[0], 1);
    EXPECT_EQ(programs[1]->executableTaken[1], 1);
    const auto* a = static_cast<HwProgram*>(programs[0]->hwProgram);
    const auto* b = static_cast<HwProgram*>(programs[1]->hwProgram);
    ASSERT_NE(b->vertex, nullptr);
    EXPECT_NE(b->vertex, a->vertex);
    EXPECT_EQ(b->vertex->io.inputWords, a->vertex->io.inputWords);
    EXPECT_NE(b->vertex->instance->pCodeResource, nullptr);
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, programs[1]), 1);
    board = savedBoard;
    for (uint32_t name : names) shaderProgramDeleteName(gl, name);
}

// The stages before a draw, with a program in use whose shaders the test
// makes through the back end stand-in.
class HwShaderStagesTest : public HwProgramTest {
protected:
    void TearDown() override {
        if (gl) {
            if (gl->modules.programs) gl->modules.programs->current = nullptr;
            if (record) {
                record->fragment = fs;
                gl->hooks.Reserved159(gl, &program.hwProgram);
            }
        }
        HwProgramTest::TearDown();
    }
    // Makes the program's two stages and makes it current.
    void use() {
        vs = make(kGlVertexShader, kVertexExe);
        backend::outputCount = 0;
        fs = make(kGlFragmentShader, kFragmentExe);
        program.kind = kObjectKindProgram;
        program.hasVertex = program.hasFragment = 1;
        program.linkInfo = &info;
        record = static_cast<HwProgram*>(calloc(1, sizeof(HwProgram)));
        record->vertex = vs;
        record->fragment = fs;
        record->ready = 1;
        program.hwProgram = record;
        gl->modules.programs->current = &program;
        bindProgram();
    }
    // The program binding at validation notes the stages' shaders.
    void bindProgram() { hwBindProgramStages(gl, 0, kHwBindFull, 0); }
    void clearDirty() {
        hw->dirty = HwDirtyState{};
        gl->hwDirty.groups = 0;
    }
    uint8_t stageFlags(uint32_t stage) const { return hw->dirty.stageDirty[stage].flags; }

    HwShader* vs = nullptr;
    HwShader* fs = nullptr;
    HwProgram* record = nullptr;
    ProgramObject program{};
    ProgramLinkInfo info{};
};

TEST_F(HwShaderStagesTest, StagesAreBoundBySerial) {
    use();
    HwShaderStages& st = hw->shaderStages;
    const struct {
        const char* what;
        bool fragment;        // the program has its fragment shader
        uint8_t vertexDirty;  // the stage's entry is marked
        uint8_t fragmentDirty;
    } steps[] = {
        {"first draw", true, 1, 1},        {"the same program", true, 0, 0}, {"the fragment stage goes", false, 0, 1},
        {"still without it", false, 0, 0}, {"it comes back", true, 0, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        record->fragment = step.fragment ? fs : nullptr;
        bindProgram();
        clearDirty();
        hw->part.server.shader.poolUsed = 7;  // every staging buffer handed out
        hwBindStagePrograms(gl, hw);
        // Another program lets go of the stages' staging buffers.
        const bool changed = step.vertexDirty || step.fragmentDirty;
        EXPECT_EQ(hw->part.server.shader.poolUsed, changed ? 0 : 7);
        EXPECT_EQ(hw->draw.vertexShader, vs);
        EXPECT_EQ(hw->draw.fragmentShader, step.fragment ? fs : nullptr);
        EXPECT_EQ(st.lastBoundSerial[kHwStagesVertex], int32_t(vs->shaderId));
        EXPECT_EQ(st.lastBoundSerial[kHwStagesFragment], step.fragment ? int32_t(fs->shaderId) : -1);
        EXPECT_EQ(stageFlags(kHwDirtyVertex) != 0, step.vertexDirty != 0);
        EXPECT_EQ(stageFlags(kHwDirtyFragment) != 0, step.fragmentDirty != 0);
        // A vertex stage bound anew asks for the viewport facts again.
        EXPECT_EQ((hw->dirty.rasterDirty[0] & 0x80) != 0, step.vertexDirty != 0);
    }
    EXPECT_EQ(st.currentInstance[kHwStagesVertex], vs->instance);
    EXPECT_EQ(st.lastBoundSerial[kHwStagesGeometry], -1);
    EXPECT_EQ(hw->draw.geometryShader, nullptr);
}

TEST_F(HwShaderStagesTest, ClipDistancesAndPlanes) {
    backend::outputs[0] = ScmComponentEntry{0, 20, 2, {}, 0, 0, 0};  // a clip-distance output
    backend::outputCount = 1;
    use();
    hwBindStagePrograms(gl, hw);
    const HwShaderStages& st = hw->shaderStages;
    const struct {
        uint32_t planes;
        uint16_t vertexHalf, fragmentHalf;  // bits 7-14 / 4-9
        uint8_t enable;
    } rows[] = {
        {0x00, 0, 0, 0},
        {0x05, 0x05 << 7, 0x05 << 4, 0x05},  // planes 0 and 2, the program unchanged
        {0xC1, 0xC1 << 7, 0x01 << 4, 0xC1},  // planes 6 and 7 only in the vertex halfword
        {0x00, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.planes);
        gl->state.enables.clipPlaneMask = row.planes;
        hwSetupShaderStages(gl, hw);
        EXPECT_EQ(st.vertexClipHalf, row.vertexHalf);
        EXPECT_EQ(st.fragmentClipHalf, row.fragmentHalf);
        EXPECT_EQ(st.fragmentClipEnable, row.enable);
        EXPECT_EQ(st.vertexClipByte & kHwVertexClipWritten, kHwVertexClipWritten);
        // The fragment stage kills by the distances while any is enabled.
        EXPECT_EQ((st.fragmentClipByte & kHwFragmentClipWritten) != 0, row.planes != 0);
    }
}

// User clip planes reach the vertex stage as constants while its shader
// writes no clip distances; an application vertex shader that writes none
// has its instance rebuilt to measure its position against planes 0-5:
// their bits go into the vertex control word, their coefficients into the
// back end's plane table, and a change of them moves the serial the vertex
// key carries. Without a graphics program none applies.
TEST_F(HwShaderStagesTest, UserClipPlanesOfAProgramWithoutClipDistances) {
    use();
    hwBindStagePrograms(gl, hw);
    HwShaderStages& st = hw->shaderStages;
    for (uint32_t i = 0; i < kHwUserClipPlanes; ++i)
        for (uint32_t k = 0; k < 4; ++k) gl->state.transform.clipPlanes[i][k] = float(10 * i + k + 1);
    const struct {
        const char* what;
        uint32_t planes;
        uint32_t dirty;        // the GL side's groups
        bool program;          // a graphics program is in use
        bool shaderClips;      // its vertex stage writes clip distances
        uint32_t applied;      // plane bits of the vertex control word
        bool constantsMarked;  // the vertex constants are uploaded again
        float plane2x;         // GL's first coefficient of plane 2
        float constant2x;      // what the constants hold of it
        bool serialMoves;      // the rebuilt planes' coefficients changed
    } rows[] = {
        {"planes 0 and 2", 0x05, DIRTY_CLIP_PLANES, true, false, 0x05, true, 21.0f, 21.0f, true},
        {"unchanged state", 0x05, DIRTY_CLIP_PLANES, true, false, 0x05, false, 21.0f, 21.0f, false},
        {"plane 2 moved, the state clean", 0x05, 0, true, false, 0x05, false, 99.0f, 21.0f, true},
        {"plane 2 moved", 0x05, DIRTY_CLIP_PLANES, true, false, 0x05, true, 99.0f, 99.0f, false},
        {"the shader writes clip distances", 0x81, DIRTY_CLIP_PLANES, true, true, 0x00, false, 99.0f, 99.0f, false},
        {"planes 6 and 7 are not rebuilt", 0xC0, DIRTY_CLIP_PLANES, true, false, 0x00, true, 99.0f, 99.0f, false},
        {"no graphics program", 0x05, DIRTY_CLIP_PLANES, false, false, 0x00, false, 99.0f, 99.0f, false},
    };
    uint32_t serial = st.clipPlaneSerial;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        gl->state.transform.clipPlanes[2][0] = row.plane2x;
        gl->modules.programs->current = row.program ? &program : nullptr;
        gl->state.enables.clipPlaneMask = row.planes;
        st.fragmentClipByte = uint8_t(row.shaderClips ? kHwFragmentClipWritten : 0u);
        st.vertexClipByte = uint8_t(row.shaderClips ? kHwVertexClipWritten : 0u);
        clearDirty();
        gl->hwDirty.groups = row.dirty;
        hwUploadVertexStageConstants(gl, hw);
        EXPECT_EQ(st.vertexControl >> kHwVertexControlClipPlaneShift & 0xFF, row.applied);
        EXPECT_EQ((st.fragmentControl & kHwFragmentControlClipPlanes) != 0, row.applied != 0);
        EXPECT_EQ(hw->dirty.stageDirty[kHwDirtyVertex].constantMask != 0, row.constantsMarked);
        EXPECT_EQ(st.clipPlaneConstants[2][0], row.constant2x);
        EXPECT_EQ(st.clipPlaneConstants[0][3], 4.0f);
        EXPECT_EQ(st.clipPlaneConstants[1][0], 0.0f);  // plane 1 is not enabled
        EXPECT_EQ(st.clipPlaneSerial != serial, row.serialMoves);
        serial = st.clipPlaneSerial;
        if (!row.applied) continue;
        EXPECT_EQ(hw->stageKeys.furtherState, static_cast<void*>(st.clipPlaneTable));
        // GLSL: the planes as given, against gl_Position.
        const float plane0[5] = {0, 1, 2, 3, 4}, plane1[5] = {};
        const float plane2[5] = {0, row.plane2x, 22, 23, 24};
        EXPECT_TRUE(std::equal(plane0, plane0 + 5, st.clipPlaneTable[0]));
        EXPECT_TRUE(std::equal(plane1, plane1 + 5, st.clipPlaneTable[1]));
        EXPECT_TRUE(std::equal(plane2, plane2 + 5, st.clipPlaneTable[2]));
    }
    gl->modules.programs->current = &program;
}

// Board 5 tracks the image slots a stage both reads and writes: the
// vertex stage by each binding's flags, the pixel stage by its shader's
// flag; other boards track nothing.
TEST_F(HwShaderStagesTest, ImageSlotsReadAndWrittenOnBoard5) {
    use();
    hwBindStagePrograms(gl, hw);
    uint16_t& board = hw->part.device->hw->adapter.deviceId;
    const uint16_t savedBoard = board;
    RM_RESOURCE_V7Q resource{};
    resource.Width = 100;
    RM_VIEW_V7Q view{};
    view.pResource = &resource;
    view.Descriptor[3] = 100 | 50u << 15;  // width 100, height 50
    const uint8_t flags[4] = {
        kHwImageReadable | kHwImageSampled,  // read and written
        kHwImageReadable, kHwImageSampled,
        kHwImageReadable | kHwImageSampled,  // not in use: no view
    };
    for (uint32_t stage : {kHwStageVertex, kHwStageFragment}) {
        HwStageBindings* b = hwStageBindingsOf(hw, stage);
        ASSERT_NE(b, nullptr);
        b->imageCount = 4;
        for (uint32_t i = 0; i < 4; ++i) {
            b->images[i].flags = flags[i];
            b->images[i].view = i < 3 ? &view : nullptr;
        }
    }
    const struct {
        const char* what;
        uint16_t board;
        uint8_t fragmentFlag;  // the pixel shader's input-table flag
        uint32_t vertex, fragment, refresh;
    } rows[] = {
        {"board 5", 5, 0x80, 0x1, 0x7, 0x5},
        {"board 5, a pixel shader that writes no image it reads", 5, 0x00, 0x1, 0x0, 0x5},
        {"another board", 1, 0x80, 0x1, 0x0, 0x5},  // nothing is derived: the masks stay
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        board = row.board;
        fs->instance->desc.inputTable.flags = row.fragmentFlag;
        hwSetupImageBindings(gl, hw);
        const HwShaderStages& st = hw->shaderStages;
        EXPECT_EQ(st.samplers[kHwStagesVertex].readWriteSlots, row.vertex);
        EXPECT_EQ(st.samplers[kHwStagesFragment].readWriteSlots, row.fragment);
        EXPECT_EQ(st.samplers[kHwStagesVertex].viewRefreshSlots, row.refresh);
        // Board 5 addresses the views of images read through a texture slot
        // in 32-bit units; the height stays.
        EXPECT_EQ(view.Descriptor[3], (row.board == 5 ? 400u : 100u) | 50u << 15);
        view.Descriptor[3] = 100 | 50u << 15;
    }
    for (uint32_t stage : {kHwStageVertex, kHwStageFragment}) hwStageBindingsOf(hw, stage)->imageCount = 0;
    board = savedBoard;
}

// The width a view's descriptor carries against its resource's width.
TEST(ViewWidth, FollowsTheResourceWidth) {
    constexpr uint32_t kHeight = 3u << 15;  // the bits above the width
    const struct {
        const char* what;
        uint32_t width, pixelWidth;
        bool compressed;
        uint32_t before, flag;
        uint32_t changed, after;
    } rows[] = {
        {"unchanged", 64, 0, false, 64, 0, 0, 64},
        {"resized", 80, 0, false, 64, 0, 1, 80},
        {"only 15 bits are kept", 0x8005, 0, false, 5, 0, 0, 5},
        {"compressed: the pixel width", 16, 64, true, 16, 0, 1, 64},
        {"four times, unchanged", 64, 0, false, 64, 1, 1, 256},
        {"four times of 13 bits", 0x2003, 0, false, 0x2003, 1, 1, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RM_RESOURCE_V7Q resource{};
        resource.Width = row.width;
        resource.PixelWidth = row.pixelWidth;
        resource.Flags = row.compressed ? uint64_t(RM_FLAG_BLOCK_COMPRESSED) : 0;
        RM_VIEW_V7Q view{};
        view.pResource = &resource;
        view.Descriptor[3] = row.before | kHeight;
        EXPECT_EQ(hwViewWidthChanged(&view, row.flag), row.changed);
        EXPECT_EQ(view.Descriptor[3], row.after | kHeight);
    }
    RM_VIEW_V7Q noResource{};
    EXPECT_EQ(hwViewWidthChanged(&noResource, 1), 0u);
    EXPECT_EQ(hwViewWidthChanged(nullptr, 1), 0u);
}

TEST_F(HwShaderStagesTest, PointSizeFromTheShader) {
    backend::outputs[0] = ScmComponentEntry{0, 4, 0, {}, 0, 0, 0};  // writes the point size
    backend::outputCount = 1;
    use();
    hwBindStagePrograms(gl, hw);
    const struct {
        uint32_t primitive;
        uint8_t size, dirty;
    } rows[] = {{0, 1, 1}, {4, 0, 1}, {4, 0, 0}, {0, 1, 1}};  // points, triangles
    for (const auto& row : rows) {
        SCOPED_TRACE(row.primitive);
        hw->dirty.rasterDirty[1] = 0;
        hw->draw.primitiveMode = row.primitive;
        gl->hwDirty.groups = DIRTY_PRIMITIVE;
        hwSetupShaderStages(gl, hw);
        EXPECT_EQ(hw->shaderStages.shaderPointSize, row.size);
        EXPECT_EQ((hw->dirty.rasterDirty[1] & 0x10) != 0, row.dirty != 0);
    }
}

TEST_F(HwShaderStagesTest, AlphaTestAsIfAlphaWereOne) {
    use();
    hwBindStagePrograms(gl, hw);
    HwFramebuffer* const drawFb = hw->drawFramebuffer;
    const int32_t sampleBuffers = gl->visual.sampleBuffers;
    hw->drawFramebuffer = &hw->windowFramebuffer;
    gl->visual.sampleBuffers = 1;
    gl->state.enables.multisample = 1;
    const struct {
        uint32_t func;
        float ref;
        uint8_t alphaToOne;
        uint32_t stored;
    } rows[] = {
        {0x0201, 0.5f, 1, 1},  // GL_LESS: never
        {0x0205, 0.5f, 1, 8},  // GL_NOTEQUAL: always
        {0x0202, 1.0f, 1, 8},  // GL_EQUAL 1: always
        {0x0203, 1.0f, 1, 8},  // GL_LEQUAL 1: always
        {0x0203, 0.5f, 1, 4},  // GL_LEQUAL 0.5 kept
        {0x0201, 0.5f, 0, 2},  // without alpha to one: GL_LESS
        {0x0205, 0.5f, 0, 6},  // GL_NOTEQUAL
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.func);
        gl->state.colorBuffer.alphaFunc = row.func;
        gl->state.colorBuffer.alphaRef = row.ref;
        gl->state.enables.sampleAlphaToOne = row.alphaToOne;
        gl->hwDirty.groups = DIRTY_FRAGMENT_TESTS;
        hwSetupShaderStages(gl, hw);
        EXPECT_EQ(hw->shaderStages.alphaFunc, row.stored);
    }
    hw->drawFramebuffer = drawFb;
    gl->visual.sampleBuffers = sampleBuffers;
}

TEST_F(HwShaderStagesTest, PointEmulationAndTheSpriteMask) {
    use();
    hwBindStagePrograms(gl, hw);
    const uint8_t core = gl->coreProfile;
    gl->coreProfile = 0;
    PointState& point = gl->state.point;
    point.sizeMax = 64;
    point.sizeMin = 1;
    gl->state.texture.units[0].env.coordReplace = 1;
    gl->state.texture.units[3].env.coordReplace = 1;
    const struct {
        uint32_t primitive;
        uint8_t smooth, sprite;
        float size;
        uint8_t emulation;
        uint16_t mask;
    } rows[] = {
        {0, 1, 0, 2.0f, 1, 0x8009},  // smooth points above 1: emulated, unit 15 plus replaced units
        {0, 1, 0, 1.0f, 0, 0x0000},  // size 1: no emulation
        {0, 0, 1, 1.0f, 0, 0x0009},  // sprites: the units that replace coordinates
        {4, 0, 1, 1.0f, 0, 0x0000},  // triangles filled: no points
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mask);
        hw->draw.primitiveMode = row.primitive;
        gl->state.enables.pointSmooth = row.smooth;
        gl->state.enables.pointSprite = row.sprite;
        point.size = row.size;
        gl->hwDirty.groups = DIRTY_ALL_MARKER;
        hwSetupShaderStages(gl, hw);
        EXPECT_EQ(hw->shaderStages.pointEmulation, row.emulation);
        EXPECT_EQ(hw->shaderStages.pointSpriteMask, row.mask);
    }
    gl->coreProfile = core;
}

// A fragment input that shares its register with a sprite coordinate is
// found by the texture unit its semantic index names: from model 3 on the
// coordinates start at index 23, and the model is the version token's major
// byte.
TEST_F(HwShaderStagesTest, SpriteCoordinatesSharingARegisterByShaderModel) {
    use();
    hwBindStagePrograms(gl, hw);
    const uint8_t core = gl->coreProfile;
    gl->coreProfile = 0;
    gl->state.texture.units[0].env.coordReplace = 1;
    gl->state.texture.units[1].env.coordReplace = 1;
    gl->state.enables.pointSprite = 1;
    gl->state.enables.pointSmooth = 0;
    hw->draw.primitiveMode = 0;
    STM_SHADER_INSTANCE_V7Q* instance = fs->instance;
    ASSERT_NE(instance, nullptr);
    const STM_SHADER_INSTANCE_V7Q saved = *instance;
    ScmComponentEntry entries[2]{};
    entries[0].semantic = 5;  // two inputs of one register, different semantics
    entries[1].semantic = 6;
    entries[0].reg = 4;
    entries[1].reg = 5;
    const struct {
        uint32_t versionToken;
        uint8_t first, second;
        uint32_t share;
    } rows[] = {
        {0xFFFF0300, 23, 24, 1u << 23 | 1u << 24},  // model 3: units 0 and 1
        {0xFFFF0400, 23, 24, 1u << 23 | 1u << 24},  // model 4 alike
        {0xFFFF0200, 0, 1, 0x3},                    // model 2: the index is the unit
        {0xFFFF0200, 23, 24, 0},                    // model 2: index 23 names no unit
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.versionToken);
        instance->desc.versionToken = row.versionToken;
        entries[0].semanticIndex = row.first;
        entries[1].semanticIndex = row.second;
        instance->desc.inputTable.entries = entries;
        instance->desc.inputTable.count = 2;
        gl->hwDirty.groups = DIRTY_ALL_MARKER | DIRTY_TEXTURE_UNITS;
        hwSetupShaderStages(gl, hw);
        EXPECT_EQ(hw->shaderStages.spriteShareMask, row.share);
    }
    *instance = saved;
    gl->coreProfile = core;
}

TEST(HwBlendWords, FromTheGlBlendState) {
    const struct {
        uint32_t srcRgb, srcAlpha, dstRgb, dstAlpha, eqRgb, eqAlpha;
        uint64_t word;
    } rows[] = {
        // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA with GL_FUNC_ADD.
        {0x0302, 0x0302, 0x0303, 0x0303, 0x8006, 0x8006, 0x145104},
        // GL_ONE, GL_ZERO with GL_MIN and GL_MAX.
        {1, 1, 0, 0, 0x8007, 0x8008, 0x41 | 3ull << 24 | 4ull << 32},
        // GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_COLOR, GL_MULTIPLY_KHR, GL_HSL_LUMINOSITY_KHR.
        {0x8003, 0x8003, 0x8002, 0x8002, 0x9294, 0x92B0, 13 | 13 << 6 | 12 << 12 | 12 << 18 | 7ull << 24 | 19ull << 32},
        // Unknown factors and equations give 0.
        {0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(hwBlendWord(row.srcRgb, row.srcAlpha, row.dstRgb, row.dstAlpha, row.eqRgb, row.eqAlpha), row.word);
}

// The words go to the targets the fragment code blends: a 32-bit float
// target (the fixed blender has no 32-bit constant colour), not an RGBA8
// one, unless its equation is an advanced one.
TEST_F(HwShaderStagesTest, BlendWordsOfTheBoundTargets) {
    use();
    HwFramebuffer* const drawFb = hw->drawFramebuffer;
    HwFramebuffer fb{};
    RM_VIEW_V7Q view{};
    view.Format = Hw_Surf_Format(4);  // four 32-bit float channels
    fb.targets[0] = &view;            // target 1 has no view
    hw->drawFramebuffer = &fb;
    ColorBufferState& c = gl->state.colorBuffer;
    for (uint32_t i = 0; i < 2; ++i) {
        gl->state.enables.blendEnables[i] = 1;
        c.blendSrcRGB[i] = c.blendSrcAlpha[i] = 0x0302;
        c.blendDstRGB[i] = c.blendDstAlpha[i] = 0x0303;
        c.blendEquationRGB[i] = c.blendEquationAlpha[i] = 0x8006;
    }
    const HwShaderStages& st = hw->shaderStages;
    const struct {
        const char* what;
        uint8_t dirty;
    } steps[] = {{"blending on", 1}, {"only the blend colour", 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        c.blendColor[0] += 0.25f;
        hw->dirty.outputDirty[0] = 0;
        gl->hwDirty.groups = DIRTY_BLEND;
        hwSetupBlend(gl, hw);
        EXPECT_EQ(st.blendWords[0], 0x145104u);
        EXPECT_EQ(st.blendWords[1], 0u);
        EXPECT_EQ(st.blendControl >> 9 & 0xFF, 1u);
        EXPECT_EQ((hw->dirty.outputDirty[0] & 0x03) != 0, step.dirty != 0);
    }
    view.Format = Hw_Surf_Format(86);  // RGBA8: the fixed blender's
    const struct {
        const char* what;
        uint32_t equation;
        uint64_t word;
    } rgba8[] = {{"an RGBA8 target adds", 0x8006, 0}, {"an RGBA8 target multiplies", 0x9294, 0x145104u | 7ull << 24}};
    for (const auto& row : rgba8) {
        SCOPED_TRACE(row.what);
        c.blendEquationRGB[0] = row.equation;
        c.blendEquationAlpha[0] = 0x8006;
        gl->hwDirty.groups = DIRTY_BLEND;
        hwSetupBlend(gl, hw);
        EXPECT_EQ(st.blendWords[0], row.word);
        EXPECT_EQ(st.blendControl >> 9 & 0xFF, row.word ? 1u : 0u);
    }
    hw->drawFramebuffer = drawFb;
    for (uint32_t i = 0; i < 2; ++i) gl->state.enables.blendEnables[i] = 0;
}

TEST_F(HwShaderStagesTest, AdvancedBlendNeedsTheShadersSupport) {
    use();
    ColorBufferState& c = gl->state.colorBuffer;
    const struct {
        uint32_t eqRgb, eqAlpha, supported;
        intptr_t accepted;
    } rows[] = {
        {0x9294, 0x8006, 0x2, 0},                             // multiply, the shader declares screen only
        {0x9294, 0x8006, 0x1, 1},                             // multiply declared
        {0x8006, 0x9294, 0x2, 0},                             // the alpha equation is checked too
        {0x92B0, 0x92B0, 0x4000, 1}, {0x800A, 0x800B, 0, 1},  // subtract and reverse subtract need nothing
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.eqRgb);
        c.blendEquationRGB[0] = row.eqRgb;
        c.blendEquationAlpha[0] = row.eqAlpha;
        info.fragmentBlendSupportMask = row.supported;
        gl->hwDirty.groups = DIRTY_BLEND;
        EXPECT_EQ(gl->hooks.ValidateDrawPrograms(gl), row.accepted);
    }
    c.blendEquationRGB[0] = c.blendEquationAlpha[0] = 0x8006;
    // A program whose vertex stage was not built is refused whatever the
    // blending.
    record->vertex = nullptr;
    EXPECT_EQ(gl->hooks.ValidateDrawPrograms(gl), 0);
    record->vertex = vs;
}

TEST_F(HwShaderStagesTest, OneColourOutputBroadcast) {
    use();
    hwBindStagePrograms(gl, hw);
    LinkedFragmentOutput outputs[1] = {{"gl_FragColor", -1, 0, 0, 0, 0}};
    info.fragmentOutputs = outputs;
    info.fragmentOutputCount = 1;
    fs->instance->desc.outputMask = 0x1;
    const uint32_t bound = hw->boundColorTargets;
    const struct {
        uint32_t targets;
        uint8_t broadcast;
    } rows[] = {{0x3, 1}, {0x1, 0}, {0x7, 1}};
    for (const auto& row : rows) {
        hw->boundColorTargets = row.targets;
        hwMatchFragColorOutput(gl, hw);
        EXPECT_EQ(hw->shaderStages.broadcast, row.broadcast) << row.targets;
    }
    hw->boundColorTargets = bound;
    info.fragmentOutputs = nullptr;
    info.fragmentOutputCount = 0;
}

TEST_F(HwShaderStagesTest, ColourClampOutputsOfTheLastVertexStage) {
    // Outputs in registers 19 (front colour) and 21 (front secondary).
    backend::outputs[0] = ScmComponentEntry{0, 10, 0, {}, 0, 19, 0};
    backend::outputs[1] = ScmComponentEntry{0, 10, 1, {}, 0, 21, 0};
    backend::outputCount = 2;
    use();
    hwBindStagePrograms(gl, hw);
    LinkedVarying names[2] = {};
    names[0].name = "gl_FrontColor";
    names[1].name = "gl_FrontSecondaryColor";
    const struct {
        uint8_t clamp;
        uint32_t names;
        uint32_t mask;
    } rows[] = {
        {1, 1, 1u << 19},             // only the front colour is named
        {1, 2, 1u << 19 | 1u << 21},  // every colour named is clamped
        {0, 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mask);
        info.vertexOutputs = LinkedVaryingTable{0, row.names, names};
        gl->state.lighting.effectiveVertexClamp = row.clamp;
        gl->hwDirty.groups = DIRTY_LIGHTING;
        hwSetupColorClampOutputs(gl, hw);
        EXPECT_EQ(hw->shaderStages.colorClampMask[kHwStagesVertex], row.mask);
    }
    info.vertexOutputs = LinkedVaryingTable{};
}

// The vertex key record is the stage's, whatever shader is bound there: a
// shader bound again after another drew under a different key has its
// instance chosen again, not kept from its last draw (an instance that
// saturates its colours while vertex colours are no longer clamped).
TEST_F(HwShaderStagesTest, AShaderBoundAgainTakesTheInstanceOfTheCurrentKey) {
    backend::outputs[0] = ScmComponentEntry{0, 10, 0, {}, 0, 19, 0};
    backend::outputCount = 1;
    use();
    HwShader* other = make(kGlVertexShader, kVertexExe);
    ASSERT_NE(other, nullptr);
    LinkedVarying names[1] = {};
    names[0].name = "gl_FrontColor";
    info.vertexOutputs = LinkedVaryingTable{0, 1, names};
    backend::needRecompile = 1;  // every key has an instance of its own
    const StageShaderState& state = hw->stageStates[kHwStageVertex];
    const auto draw = [&](HwShader* shader, uint8_t clamp) {
        record->vertex = shader;
        bindProgram();
        hwBindStagePrograms(gl, hw);
        gl->state.lighting.effectiveVertexClamp = clamp;
        gl->hwDirty.groups = DIRTY_LIGHTING;
        hwSetupShaderStages(gl, hw);
        uint64_t mask = 0;
        std::memcpy(&mask, stmInstanceKey(shader->instance) + offsetof(ScmVertexState, clampOutputMask), sizeof mask);
        return mask;
    };
    EXPECT_EQ(draw(vs, 1), 1u << 19);
    const STM_SHADER_INSTANCE_V7Q* clamped = vs->instance;
    EXPECT_EQ(draw(other, 0), 0u);
    EXPECT_EQ(draw(vs, 0), 0u) << "the instance of the key the record holds";
    EXPECT_NE(vs->instance, clamped);
    EXPECT_EQ(state.shader, vs);
    record->vertex = vs;
    bindProgram();
    gl->hooks.DestroyProgramHardware(gl, other);
    info.vertexOutputs = LinkedVaryingTable{};
}

TEST(HwProgramPartition, SharesOfThePreRasterisationBuffer) {
    const struct {
        uint8_t vertex, geometry, tessControl, tessEval;
        uint32_t demand[4];
        uint32_t allotment[4];
    } rows[] = {
        {1, 0, 0, 0, {500, 0, 0, 0}, {1024, 0, 0, 0}},  // budget 960, all to the vertex stage
        {1, 0, 0, 0, {960, 0, 0, 0}, {1024, 0, 0, 0}},
        {1, 0, 0, 0, {0, 0, 0, 0}, {256, 256, 256, 256}},          // no demand: equal shares
        {1, 1, 0, 0, {600, 600, 0, 0}, {960, 64, 0, 0}},           // over budget: the three-member subset V,TC,TE
        {1, 1, 0, 0, {300, 300, 0, 0}, {512, 512, 0, 0}},          // within budget: by demand
        {1, 1, 1, 1, {100, 200, 300, 400}, {192, 320, 448, 64}},   // over budget: V,G,TC
        {1, 1, 1, 1, {900, 900, 900, 900}, {256, 256, 256, 256}},  // no subset fits
    };
    for (const auto& row : rows) {
        ProgramLinkInfo info{};
        std::memcpy(info.stageBufferDemand, row.demand, sizeof row.demand);
        ProgramObject program{};
        program.linkInfo = &info;
        program.hasVertex = row.vertex;
        program.hasGeometry = row.geometry;
        program.hasTessControl = row.tessControl;
        program.hasTessEval = row.tessEval;
        uint32_t out[4];
        hwPartitionStageBuffer(&program, out);
        EXPECT_EQ(Words(out, out + 4), Words(row.allotment, row.allotment + 4))
            << row.demand[0] << " " << row.demand[1];
    }
}

// Draws on a live context bound to a window, with a program whose stages
// the stand-in compiled: the stages' code and the draw packet reach the
// chip. A rebuild that leaves a stage without code writes nothing of the
// draw, now and for as long as that instance serves; a program without
// hardware code is refused with GL_INVALID_OPERATION.
class StageCodeDrawTest : public dritest::BoundWindow {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BoundWindow::SetUp());
        gl = bind(__DRI_API_OPENGL, 3, 0);
        ASSERT_NE(gl, nullptr);
        hw = hwctxOf(gl);
        ASSERT_NE(hw, nullptr);
        standIn = std::make_unique<BackEndStandIn>();
        seen = simGpuSubmissionCount();
    }
    void TearDown() override {
        if (gl && name) {
            gl->modules.programs->current = nullptr;
            shaderProgramDeleteName(gl, name);
        }
        release();
        standIn.reset();
        HarnessScreen::TearDown();
    }
    // A program with both stages made through the stand-in, in use.
    ProgramObject* useCompiledProgram() {
        name = createProgramObject(gl, 0);
        ProgramObject* p = programLookup(gl, name);
        if (!p) return nullptr;
        p->hasVertex = p->hasFragment = 1;
        gl->hooks.Reserved159(gl, &p->hwProgram);
        auto* record = static_cast<HwProgram*>(calloc(1, sizeof(HwProgram)));
        void* slot = nullptr;
        backend::outputs[0] = ScmComponentEntry{0, 0, 0, {}, 0, 0, 0};  // the position
        backend::outputCount = 1;
        gl->hooks.CompileFixedFunctionProgram(gl, kVertexExe, 2, kGlVertexShader, &slot);
        record->vertex = static_cast<HwShader*>(slot);
        backend::outputCount = 0;
        gl->hooks.CompileFixedFunctionProgram(gl, kFragmentExe, 2, kGlFragmentShader, &slot);
        record->fragment = static_cast<HwShader*>(slot);
        record->ready = 1;
        p->hwProgram = record;
        gl->modules.programs->current = p;
        return p;
    }
    // The words the engine received since the last call.
    Words submitted() {
        gl->hooks.Flush(gl);
        Words w;
        for (; seen < simGpuSubmissionCount(); ++seen) {
            SimGpuSubmission s{};
            if (simGpuSubmissionAt(seen, &s) == 0) w.insert(w.end(), s.words, s.words + s.wordCount);
        }
        return w;
    }
    static bool holds(const Words& words, const Words& run) {
        return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
    }

    GLContext* gl = nullptr;
    HwContext* hw = nullptr;
    uint32_t name = 0;
    uint32_t seen = 0;
    std::unique_ptr<BackEndStandIn> standIn;
};

TEST_F(StageCodeDrawTest, OnlyStagesWithCodeReachTheChip) {
    const Words packet = {0x70000640, 1, 3, 0};  // triangles: one draw of three vertices from 0
    ProgramObject* program = useCompiledProgram();
    ASSERT_NE(program, nullptr);
    HwProgram* record = static_cast<HwProgram*>(program->hwProgram);
    ASSERT_TRUE(record->vertex && record->fragment);
    const uint32_t stops = simGpuExecutionMessageCount();

    // Both stages' code went up when they were made, and the draw follows.
    drawArrays(gl, GL_TRIANGLES, 0, 3);
    EXPECT_EQ(implGetError(gl), uint32_t(GL_NO_ERROR));
    Words words = submitted();
    EXPECT_TRUE(holds(words, {0x91800000}));  // the vertex stage's new code
    EXPECT_TRUE(holds(words, {0x94804000}));  // the pixel stage's
    EXPECT_TRUE(holds(words, packet));

    // A state that asks for a rebuild the back end cannot make: the stage is
    // left without code, and nothing of the draw is written, nor of the next
    // one, which finds that instance again without a second attempt. The
    // debug output hears of the failed rebuild once.
    gl->contextFlags |= kCtxFlagDebug;
    gl->state.enables.debugOutput = 1;
    backend::needRecompile = 1;
    backend::recompileResult = 0;
    hw->stageStates[kHwStageVertex].currentKeyBytes[1] ^= 0x5A;
    for (int draw = 0; draw < 2; ++draw) {
        SCOPED_TRACE(draw);
        hw->stageStates[kHwStageVertex].keyChanged = 1;
        drawArrays(gl, GL_TRIANGLES, 0, 3);
        EXPECT_EQ(implGetError(gl), uint32_t(GL_NO_ERROR));
        EXPECT_FALSE(hwStagesHaveCode(hw));
        EXPECT_FALSE(holds(submitted(), packet));
        EXPECT_EQ(backend::recompiles, 1u);
    }
    char text[256] = {};
    uint32_t source = 0, type = 0, id = 0, severity = 0;
    int32_t length = 0;
    ASSERT_EQ(implGetDebugMessageLog(gl, 2, sizeof text, &source, &type, &id, &severity, &length, text), 1u);
    EXPECT_EQ(source, uint32_t(GL_DEBUG_SOURCE_SHADER_COMPILER));
    EXPECT_EQ(type, uint32_t(GL_DEBUG_TYPE_ERROR));
    EXPECT_EQ(severity, uint32_t(GL_DEBUG_SEVERITY_HIGH));
    EXPECT_NE(std::string(text).find("rebuild the vertex shader"), std::string::npos) << text;

    // Back to the state of the base instance: it draws again.
    backend::needRecompile = 0;
    hw->stageStates[kHwStageVertex].currentKeyBytes[1] ^= 0x5A;
    hw->stageStates[kHwStageVertex].keyChanged = 1;
    drawArrays(gl, GL_TRIANGLES, 0, 3);
    EXPECT_TRUE(hwStagesHaveCode(hw));
    EXPECT_TRUE(holds(submitted(), packet));

    // A program whose build left no hardware code is refused.
    gl->hooks.Reserved159(gl, &program->hwProgram);
    program->hwProgram = calloc(1, sizeof(HwProgram));
    drawArrays(gl, GL_TRIANGLES, 0, 3);
    EXPECT_EQ(implGetError(gl), uint32_t(GL_INVALID_OPERATION));
    EXPECT_FALSE(holds(submitted(), packet));
    EXPECT_EQ(simGpuExecutionMessageCount(), stops) << "the simulated GPU stopped";
}

}  // namespace
