// Program records on the chip: freeing a program's hardware shaders with
// every instance's code, attaching generated stages, the hooks a program's
// use and its binary header go through, and the stage interface query the
// draw path reads output names from.
#include "gl/hw/hw_program.h"

#include <cstdlib>
#include <cstring>

#include "core/chip/hwm.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/os.h"
#include "core/services/scm_interface.h"
#include "core/services/utl_instance_cache.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_uniform_storage.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/stm_stage_state.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"

namespace {

constexpr uint32_t kBinaryHeaderBytes = 4;
// Submissions of this kind track their allocations per engine 1.
constexpr uint32_t kSecondSubmissionKind = 0x3101;
constexpr uint8_t kObjectChangedBit = 0x80;

// The draw path keeps pointers to the shaders it bound; a freed shader must
// not be found there.
void forgetShader(HwContext* hw, const HwShader* shader) {
    HwDrawState& d = hw->draw;
    for (HwShader** s :
         {&d.vertexShader, &d.fragmentShader, &d.tessControlShader, &d.tessEvalShader, &d.geometryShader})
        if (*s == shader) *s = nullptr;
    for (StageShaderState& st : hw->stageStates)
        if (st.shader == shader) st.shader = nullptr;
}

// Back-end memory goes back through its client's callbacks, whose owner
// is alive, so callbacks of no context serve when none is left.
ScmClientInfo* clientOf(HwContext* hw) { return hw ? &hw->scmClient : nullptr; }

}  // namespace

// ---- Client callbacks of the shader back end.
namespace {

uint32_t scmAllocate(uint64_t size, uint32_t, void** out) {
    if (!out) return 1;
    *out = size ? calloc(1, size) : nullptr;
    return size && !*out ? 1 : 0;
}
void scmRelease(void* p) { free(p); }
// The counted array whose first member is its buffer pointer.
uint32_t scmGrow(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize) {
    if (!record || !count || !elementSize) return 1;
    void*& buffer = *static_cast<void**>(record);
    const uint64_t n = *count + increment;
    if (n > UINT32_MAX / elementSize) return 1;
    void* grown = realloc(buffer, n * elementSize);
    if (!grown) return 1;
    std::memset(static_cast<uint8_t*>(grown) + *count * elementSize, 0, increment * elementSize);
    buffer = grown;
    *count = n;
    return 0;
}

// Float, boolean and integer constant registers of pixel shaders, the same
// of vertex shaders, float constant registers of geometry shaders; the last
// word (the lane-count logarithm) is not read by the back end.
constexpr uint32_t kScmConstantRegisterCounts[SCM_CONFIG_WORDS] = {224, 16, 16, 256, 16, 16, 256, 0};

}  // namespace

void hwInitStageShaderStates(HwContext* hw) {
    ScmClientInfo& c = hw->scmClient;
    c = ScmClientInfo{};
    const CIL2_HWM_INFO_V7Q* info = hw->part.server.pHWMInfo;
    c.chipCode = info ? info->chipId : 0;
    c.clientKind = SCM_CLIENT_GL;
    c.allocate = scmAllocate;
    c.release = scmRelease;
    c.grow = scmGrow;
    // The back end checks every constant a shader defines against these
    // counts: without them any defined constant refuses the compile.
    std::memcpy(c.configWords, kScmConstantRegisterCounts, sizeof kScmConstantRegisterCounts);
    // The back end's passes, the issue delays and the dependency checks are
    // the settings' (every pass and the delays on by default); a setting
    // turns a pass off for diagnosis.
    if (hw->part.serverUp) {
        const CIL2_REGOPTIONS_V7Q& o = hw->part.server.options;
        c.optionWord = compilerOptionWord(o);
        c.optionValues[SCM_OPTION_ISSUE_DELAYS] = uint8_t(o.UseOptDEC != 0);
        c.optionValues[SCM_OPTION_HW_DEPENDENCY_CHECK] = uint8_t(o.SimpleDRGroupChk != 0);
    }
    hw->stageKeys = StageKeyTable{};
    hw->stageKeys.client = &c;
    for (uint32_t stage = 0; stage < kHwStageCount; ++stage) {
        StageShaderState& st = hw->stageStates[stage];
        st.stageCode = stmTypeOfHwStage(stage);
        st.keyTable = &hw->stageKeys;
        if (hw->part.serverUp) stmCreateStageShaderState_v7q(&hw->part.server, &st);
    }
}

void hwDestroyStageShaderStates(HwContext* hw) {
    if (!hw->part.serverUp) return;
    for (StageShaderState& st : hw->stageStates) stmDestroyStageShaderState_v7q(&hw->part.server, &st);
}

void hwFreeShader(HwContext* hw, HwShader* shader) {
    if (!shader) return;
    CIL2Server_v7q* server = hw && hw->part.serverUp ? &hw->part.server : nullptr;
    if (hw) forgetShader(hw, shader);
    if (shader->dataStruct) stmDeleteShaderCompileInfo_v7q(server, clientOf(hw), nullptr, shader->dataStruct);
    if (UTL_INSTANCE_CACHE* cache = shader->instanceCache) {
        for (uint32_t i = 0; cache->entries && i < cache->capacity; ++i) {
            if (cache->entries[i].link & UTL_INSTANCE_FREE_BIT) continue;
            auto* s = static_cast<STM_SHADER_INSTANCE_V7Q*>(utlGetInstance(cache, i));
            s->pShaderInfo = stmInstanceInfo(s, shader->stageType);
            stmReleaseShaderInstance_v7q(server, clientOf(hw), s);
        }
        utlDestroyInstanceCache(cache);
    }
    osFreeMem(shader);
}

HwProgram* hwProgramOf(const ProgramObject* program) {
    return program ? static_cast<HwProgram*>(program->hwProgram) : nullptr;
}

intptr_t hwProgramHookOne(GLContext*) { return 1; }

intptr_t hwProgramHasHwCode(GLContext*, ProgramObject* program) {
    const HwProgram* record = hwProgramOf(program);
    return record && record->ready ? 1 : 0;
}

void hwProgramFreeStageCode(GLContext* context, void* shader) {
    hwFreeShader(hwctxOf(context), static_cast<HwShader*>(shader));
}

void hwProgramFreeAllStages(GLContext* context, void** slot) {
    if (!slot || !*slot) return;
    auto* record = static_cast<HwProgram*>(*slot);
    for (uint32_t stage :
         {kHwStageVertex, kHwStageFragment, kHwStageCompute, kHwStageGeometry, kHwStageTessControl, kHwStageTessEval}) {
        HwShader*& s = hwProgramShader(record, stage);
        hwProgramFreeStageCode(context, s);
        s = nullptr;
    }
    free(record);
    *slot = nullptr;
}

intptr_t hwProgramSetStageCode(GLContext*, ProgramObject* program, uint32_t type, void* shader) {
    if (!program) return 0;
    if (!program->hwProgram) {
        program->hwProgram = calloc(1, sizeof(HwProgram));
        if (!program->hwProgram) return 0;
    }
    HwProgram* record = hwProgramOf(program);
    if (type == kGlFragmentShader) record->fragment = static_cast<HwShader*>(shader);
    if (type == kGlVertexShader) record->vertex = static_cast<HwShader*>(shader);
    return 1;
}

intptr_t hwProgramUnbound(GLContext* context, ProgramObject* program) {
    HwContext* hw = hwctxOf(context);
    HwProgram* record = hwProgramOf(program);
    if (!hw || !program) return 1;
    if (record && record->vertex) hw->shaderStages.lastBoundSerial[kHwStagesVertex] = -1;
    if (record && record->fragment) hw->shaderStages.lastBoundSerial[kHwStagesFragment] = -1;
    const uint32_t engine = hw->part.allocationSelector == kSecondSubmissionKind ? 1 : 0;
    for (uint32_t slot = 0; slot < kProgramStorageSlots; ++slot) {
        for (uint32_t stage = 0; stage < kLinkStageCount; ++stage) {
            const UniformStorageHolder* holder = program->uniformHolders[stage][slot];
            const UniformStorage* storage = holder ? holder->storage : nullptr;
            const UniformStorageHw* hwStorage = storage ? hwUniformStorageRecord(storage->hwAllocation) : nullptr;
            const RM_RESOURCE_V7Q* r = hwStorage && hwStorage->resource ? hwStorage->resource->resource : nullptr;
            if (r && r->pAllocation && r->pAllocation->hAllocation && hw->part.service)
                cmClearAllocation(hw->part.service, engine, r->pAllocation->hAllocation);
        }
    }
    return 1;
}

intptr_t hwProgramBinaryHeaderSize(GLContext*) { return kBinaryHeaderBytes; }

void hwWriteProgramBinaryHeader(GLContext* context, ProgramObject* program) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !program) return;
    if (!program->binaryHeader) program->binaryHeader = calloc(1, kBinaryHeaderBytes);
    if (!program->binaryHeader) return;
    *static_cast<uint32_t*>(program->binaryHeader) = hw->part.server.adapterWord;
}

intptr_t hwCheckProgramBinaryHeader(GLContext* context, ProgramObject*, const void* header) {
    const HwContext* hw = hwctxOf(context);
    if (!hw || !header) return 0;
    uint32_t word;
    std::memcpy(&word, header, sizeof word);
    return word == hw->part.server.adapterWord ? 1 : 0;
}

void hwFreeProgramBinaryHeader(GLContext*, ProgramObject* program) {
    if (!program) return;
    free(program->binaryHeader);
    program->binaryHeader = nullptr;
}

uint32_t hwGetStageTargetMask(GLContext*, ProgramObject* program, uint32_t stage, uint32_t unit) {
    const HwProgram* record = hwProgramOf(program);
    if (!record || stage >= kHwStageCount) return 0;
    const HwShader* shader = hwProgramShader(const_cast<HwProgram*>(record), stage);
    const ProgramLinkInfo* info = program->linkInfo;
    if (!shader || !shader->instance || !info) return 0;
    const uint32_t* reads = shader->instance->samplerUse;
    // A sampler the compiler dropped from the code, or one whose slot the
    // code never reads, keeps its unit but no longer decides its kind.
    uint32_t mask = 0;
    for (uint32_t i = 0; i < info->samplerCount; ++i) {
        const LinkedSampler& sampler = info->samplers[i];
        const uint32_t kind = samplerTargetClass(sampler.typeCode);
        if (kind == 0 || !sampler.stageSlots) continue;
        const uint32_t elements = sampler.isArray ? sampler.arraySize : 1;
        for (uint32_t e = 0; e < elements; ++e) {
            const uint32_t* words = sampler.stageSlots + e * 2 * kLinkStageCount;
            if (!words[stage]) continue;
            const uint32_t slot = words[kLinkStageCount + stage];
            if (slot >= kProgramSamplerSlots || program->samplerUnits[stage][slot] != unit) continue;
            if (reads[slot / 32] >> (slot % 32) & 1) mask |= 1u << kind;
        }
    }
    return mask;
}

void hwMarkProgramChanged(GLContext*, void* object) {
    if (object) *static_cast<uint8_t*>(object) |= kObjectChangedBit;
}

void hwGetStageResources(GLContext* context, uint32_t stage, uint32_t* count, const LinkedVarying** table,
                         ProgramObject** program) {
    if (!count || !table || !program) return;
    *count = 0;
    *table = nullptr;
    *program = nullptr;
    if (stage != kHwStageFragment && stage != kHwStageVertex && stage != kHwStageGeometry && stage != kHwStageTessEval)
        return;
    getActiveStageProgramFF(context, program, kWorkGraphics, stage);
    const ProgramLinkInfo* info = *program ? (*program)->linkInfo : nullptr;
    if (!info) return;
    const LinkedVaryingTable& t = stage == kHwStageFragment   ? info->fragmentInputs
                                  : stage == kHwStageVertex   ? info->vertexOutputs
                                  : stage == kHwStageGeometry ? info->geometryOutputs
                                                              : info->tessEvalOutputs;
    if (t.count == 0) return;
    *count = t.count;
    *table = t.entries;
}

void hwFillProgramHooks(DriverHookTable* t) {
    t->Reserved156 = hwProgramHookOne;
    t->PrepareProgram = hwPrepareProgram;
    t->ProgramHasHardwareCode = hwProgramHasHwCode;
    t->Reserved159 = hwProgramFreeAllStages;
    t->CreateFixedFunctionProgram = hwProgramSetStageCode;
    t->CompileFixedFunctionProgram = hwCreateStageShader;
    t->DestroyProgramHardware = hwProgramFreeStageCode;
    t->ProgramUnbound = hwProgramUnbound;
    t->GetProgramBinaryHeaderSize = hwProgramBinaryHeaderSize;
    t->WriteProgramBinaryHeader = hwWriteProgramBinaryHeader;
    t->CheckProgramBinaryHeader = hwCheckProgramBinaryHeader;
    t->FreeProgramBinaryHeader = hwFreeProgramBinaryHeader;
    t->GetUnitSamplerKinds = hwGetStageTargetMask;
    t->ProgramChanged = hwMarkProgramChanged;
}
