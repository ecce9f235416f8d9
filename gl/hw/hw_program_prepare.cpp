// Preparing a linked program for the chip: each present stage's executable
// from the compiler library goes to the back end as a new hardware shader,
// whose code is uploaded and whose stage words are built; the
// pre-rasterisation output buffer is shared among the stages by their
// demand, and the program's uniform storages are grown to what the compiled
// code reads.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/chip/stm_small_state.h"
#include "core/services/os.h"
#include "core/services/scm_interface.h"
#include "core/services/utl_crc32.h"
#include "core/services/utl_instance_cache.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/context/name_table.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_shader_descriptor.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/stm_stage_state.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/context/room_hooks.h"

namespace {

// Every non-empty subset of vertex, geometry, tessellation control and
// tessellation evaluation, smallest first.
constexpr uint8_t kStagePartitionSubsets[15][4] = {
    {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 0},
    {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1},
};
constexpr uint32_t kStageBufferUnits = 1024;
constexpr uint32_t kUnitsPerStage = 64;
constexpr uint32_t kEqualShare = 256;
constexpr uint32_t kFixedFunctionAllotment = 1024;
constexpr uint32_t kReuseBoard = 30;
constexpr uint32_t kBuildRecordStep = 256;
constexpr uint32_t kClipDistanceOutput = 20;

// Contexts on several threads prepare programs at once.
std::atomic<uint32_t> g_shaderIds[kHwStageCount];

// The context's build record of a program name; null without memory.
HwProgramBuild* buildRecord(HwContext* hw, uint32_t name) {
    if (name >= hw->programBuildCapacity) {
        const uint32_t capacity = (name / kBuildRecordStep) * kBuildRecordStep + kBuildRecordStep;
        auto* grown = static_cast<HwProgramBuild*>(realloc(hw->programBuilds, capacity * sizeof(HwProgramBuild)));
        if (!grown) return nullptr;
        std::memset(grown + hw->programBuildCapacity, 0,
                    (capacity - hw->programBuildCapacity) * sizeof(HwProgramBuild));
        hw->programBuilds = grown;
        hw->programBuildCapacity = capacity;
    }
    return &hw->programBuilds[name];
}

const OglStageExecutable* executableOf(const ProgramObject* program, uint32_t stage) {
    if (!glslCompilerOpen() || !program->compilerProgram) return nullptr;
    const GlslCompilerEntryPoints& e = g_compilerEntryPoints;
    PFN_OGL_Compiler_GetBinVertexExecutable get = nullptr;
    switch (stage) {
    case kHwStageVertex: get = e.OGL_Compiler_GetBinVertexExecutable; break;
    case kHwStageFragment: get = e.OGL_Compiler_GetBinFragmentExecutable; break;
    case kHwStageCompute: get = e.OGL_Compiler_GetBinComputerExecutable; break;
    case kHwStageGeometry: get = e.OGL_Compiler_GetBinGeometryExecutable; break;
    case kHwStageTessControl: get = e.OGL_Compiler_GetBinTessellationControlExecutable; break;
    default: get = e.OGL_Compiler_GetBinTessellationEvaluationExecutable; break;
    }
    return get ? get(program->compilerProgram) : nullptr;
}

bool hasStage(const ProgramObject* p, uint32_t stage) {
    switch (stage) {
    case kHwStageVertex: return p->hasVertex;
    case kHwStageFragment: return p->hasFragment;
    case kHwStageCompute: return p->hasCompute;
    case kHwStageGeometry: return p->hasGeometry;
    case kHwStageTessControl: return p->hasTessControl;
    default: return p->hasTessEval;
    }
}

// The program the stages of a separable program are judged on: the
// graphics program in use.
const ProgramObject* judgedProgram(GLContext* context, ProgramObject* program) {
    if (!program->separable) return program;
    ProgramObject* inUse = nullptr;
    getActiveStageProgramFF(context, &inUse, kWorkGraphics, kStageVertex);
    return inUse;
}

void freeStages(HwContext* hw, HwProgram* record) {
    for (uint32_t stage = 0; stage < kHwStageCount; ++stage) {
        HwShader*& s = hwProgramShader(record, stage);
        hwFreeShader(hw, s);
        s = nullptr;
    }
}

// One stage shader made from an executable, or cloned from another
// program's shader of the stage.
struct StageRequest {
    uint32_t stage;
    const void* executable;
    uint32_t length;
    uint32_t feedsRasterizer;
    uint32_t allotment;
    const HwShader* cloneOf;
};

uint32_t requestFlags(const StageRequest& q) {
    if (q.stage == kHwStageFragment || q.stage == kHwStageCompute) return 0;
    return (q.feedsRasterizer ? kHwRequestFeedsRasterizer : 0) |
           (q.allotment << kHwRequestAllotmentShift & kHwRequestAllotmentMask);
}

constexpr uint32_t headerBytes() { return (uint32_t(sizeof(HwShader)) + 15u) & ~15u; }

int createStage(HwContext* hw, const StageRequest& q, HwShader** slot) {
    if (!slot) return 0;
    *slot = nullptr;
    const uint32_t type = stmTypeOfHwStage(q.stage);
    const StmStageFacts* facts = stmStageFacts(type);
    const uint64_t dsBytes = scmGetScmDataStructSize ? scmGetScmDataStructSize(2) : 0;
    if (!hw || !facts || dsBytes == 0 || dsBytes > UINT32_MAX - headerBytes()) return 0;
    const uint32_t id = hwNextShaderId(q.stage);
    void* block = nullptr;
    if (osAllocMem(headerBytes() + uint32_t(dsBytes), coreTag("HWSH"), &block) != 0 || !block) return 0;
    std::memset(block, 0, headerBytes() + size_t(dsBytes));
    auto* sh = static_cast<HwShader*>(block);
    sh->dataStruct = reinterpret_cast<ScmDataStruct*>(static_cast<uint8_t*>(block) + headerBytes());
    sh->stageType = type;
    sh->boundInstance = -1;
    sh->instanceCache =
        utlCreateInstanceCache(stmInstanceItemBytes(type), facts->hashedBytes, 4, 1, UTL_INSTANCE_NO_EVICT);
    StageShaderState& st = hw->stageStates[q.stage];
    // The base instance is compiled for no state of the key but the
    // stage's template, and is filed under it: the current key is what the
    // draws of other shaders left, and a selection for that key would find
    // the base where an instance patched for it belongs. A compute shader
    // is compiled for the current key.
    uint8_t baseKey[kStmMaxKeyBytes] = {};
    std::memcpy(baseKey, st.keyTemplate, facts->templateBytes);
    const uint8_t* filedKey = q.stage == kHwStageCompute && st.currentKey ? st.currentKey : baseKey;
    uint32_t index = 0;
    const uint32_t found = utlLookupInstance(sh->instanceCache, filedKey, &index);
    utlReleaseInstance(sh->instanceCache, 0);
    auto* s = found == UTL_INSTANCE_NEW ? static_cast<STM_SHADER_INSTANCE_V7Q*>(utlGetInstance(sh->instanceCache, 0))
                                        : nullptr;
    if (!s) {
        hwFreeShader(hw, sh);
        return 0;
    }
    std::memcpy(stmInstanceKey(s), filedKey, facts->keyBytes);
    ScmShaderInfo* info = stmInstanceInfo(s, type);
    s->pShaderInfo = info;
    s->pDataStruct = sh->dataStruct;
    sh->io = ScmShaderIo{q.executable, q.length, info, sh->dataStruct, 0};
    sh->request = ScmCreateRequest{&hw->scmClient, requestFlags(q), &sh->io, 0, &s->desc};
    sh->instance = s;
    sh->shaderInfo = info;
    if (q.cloneOf) {
        sh->io.inputWords = q.cloneOf->io.inputWords;
        sh->io.inputLength = q.cloneOf->io.inputLength;
    }

    const uint8_t computeCompile = hw->computeCompile;
    if (q.stage == kHwStageCompute) hw->computeCompile = 1;
    uint32_t compiled = 0;
    if (!q.cloneOf) {
        compiled = scmCreateShaderObject ? scmCreateShaderObject(&sh->request) : 0;
    } else {
        if (scmSetShaderInterfaceOut) scmSetShaderInterfaceOut(&sh->request);
        std::memcpy(sh->dataStruct, q.cloneOf->dataStruct, size_t(dsBytes));
        if (q.cloneOf->shaderInfo) std::memcpy(info, q.cloneOf->shaderInfo, sizeof(ScmShaderInfo));
        if (scmSetCompilerShaderInfo) scmSetCompilerShaderInfo(&sh->request, sh->dataStruct, info);
        compiled = 1;
    }
    hw->computeCompile = computeCompile;
    // A compile that failed leaves an instance without code: nothing of it
    // is kept, so no upload or draw ever reads it.
    if (!compiled) {
        hw->stageRefused = 1;
        hwFreeShader(hw, sh);
        return 0;
    }
    if (q.stage == kHwStageVertex) hwVertexClipOutputMask(s);
    s->stageType = type;
    sh->shaderId = id;
    s->instanceNumber = q.stage == kHwStageCompute ? index : 0;
    s->shaderId = id;
    s->uniqueId = stmNextInstanceSerial();
    CIL2Server_v7q* server = &hw->part.server;
    stmCollectShaderResourceUsage_v7q(server, sh);
    stmUploadShaderCode_v7q(server, s, nullptr);
    stmBuildStageStateWords_v7q(server, sh);
    hwBuildShaderDescriptor(sh);
    if (q.stage == kHwStageCompute) stmUpdateFfcUavEnable(server, s);
    sh->resourceCount = gRoomHooks.hwStageResourceCount(s);
    sh->boundInstance = -1;
    *slot = sh;
    return 1;
}

uint32_t slotDwords(const STM_SHADER_INSTANCE_V7Q* s, uint32_t slot) {
    return slot < STM_CB_SLOTS ? s->cbSlots[slot].sizeDwords : 0;
}

uint32_t stageOfType(uint32_t type) {
    const StmStageFacts* f = stmStageFacts(type);
    return f ? f->hwStage : kHwStageVertex;
}

}  // namespace

uint32_t hwNextShaderId(uint32_t stage) { return stage < kHwStageCount ? g_shaderIds[stage].fetch_add(1) : 0; }

void hwVertexClipOutputMask(STM_SHADER_INSTANCE_V7Q* s) {
    uint8_t* key = stmInstanceKey(s);
    uint16_t word;
    std::memcpy(&word, key, sizeof word);
    word = uint16_t(word & ~0x7F80u);
    const ScmComponentTable& t = s->desc.outputTable;
    for (uint32_t i = 0; t.entries && i < t.count; ++i) {
        if (t.entries[i].semantic != kClipDistanceOutput) continue;
        const int bit = int(t.entries[i].semanticIndex) - 2;
        if (bit >= 0 && bit < 8) word = uint16_t(word | 1u << (7 + bit));
    }
    word = uint16_t((word & 0x7F80u) ? word | 0x8000u : word & ~0x8000u);
    std::memcpy(key, &word, sizeof word);
}

int hwCreateVertexShader(HwContext* hw, const void* exe, uint32_t length, HwShader** slot, uint32_t feeds,
                         uint32_t allotment) {
    return createStage(hw, {kHwStageVertex, exe, length, feeds, allotment, nullptr}, slot);
}
int hwCreateFragmentShader(HwContext* hw, const void* exe, uint32_t length, HwShader** slot) {
    return createStage(hw, {kHwStageFragment, exe, length, 0, 0, nullptr}, slot);
}
int hwCreateComputeShader(HwContext* hw, const void* exe, uint32_t length, HwShader** slot) {
    return createStage(hw, {kHwStageCompute, exe, length, 0, 0, nullptr}, slot);
}
int hwCreateGeometryShader(HwContext* hw, const void* exe, uint32_t length, HwShader** slot, uint32_t feeds,
                           uint32_t allotment) {
    return createStage(hw, {kHwStageGeometry, exe, length, feeds, allotment, nullptr}, slot);
}
int hwCreateTessControlShader(HwContext* hw, const void* exe, uint32_t length, HwShader** slot, uint32_t feeds,
                              uint32_t allotment) {
    return createStage(hw, {kHwStageTessControl, exe, length, feeds, allotment, nullptr}, slot);
}
int hwCreateTessEvalShader(HwContext* hw, const void* exe, uint32_t length, HwShader** slot, uint32_t feeds,
                           uint32_t allotment) {
    return createStage(hw, {kHwStageTessEval, exe, length, feeds, allotment, nullptr}, slot);
}
int hwCloneVertexShader(HwContext* hw, const HwShader* source, HwShader** slot, uint32_t feeds, uint32_t allotment) {
    if (!source) return 0;
    return createStage(hw, {kHwStageVertex, nullptr, 0, feeds, allotment, source}, slot);
}
int hwCloneFragmentShader(HwContext* hw, const HwShader* source, HwShader** slot) {
    if (!source) return 0;
    return createStage(hw, {kHwStageFragment, nullptr, 0, 0, 0, source}, slot);
}

intptr_t hwCreateStageShader(GLContext* context, const void* exe, uint32_t length, uint32_t type, void** slot) {
    HwContext* hw = hwctxOf(context);
    auto** out = reinterpret_cast<HwShader**>(slot);
    if (type == kGlFragmentShader) return hwCreateFragmentShader(hw, exe, length, out);
    if (type == kGlVertexShader) return hwCreateVertexShader(hw, exe, length, out, 1, kFixedFunctionAllotment);
    return 1;
}

void hwPartitionStageBuffer(const ProgramObject* program, uint32_t out[4]) {
    const uint8_t present[4] = {program->hasVertex, program->hasGeometry, program->hasTessControl,
                                program->hasTessEval};
    uint32_t n = 0;
    for (uint8_t p : present) n += p ? 1 : 0;
    const uint32_t budget = (16 - n) * kUnitsPerStage;
    uint32_t demand[4] = {};
    if (program->linkInfo)
        for (int k = 0; k < 4; ++k) demand[k] = program->linkInfo->stageBufferDemand[k];
    const uint64_t total = uint64_t(demand[0]) + demand[1] + demand[2] + demand[3];
    const uint8_t* chosen = nullptr;
    uint64_t used = 0;
    if (budget >= total) {
        chosen = kStagePartitionSubsets[14];
        used = total;
    } else {
        uint32_t bestMembers = 0;
        for (int e = 0; e < 14; ++e) {
            uint64_t sum = 0;
            uint32_t members = 0;
            for (int k = 0; k < 4; ++k) {
                sum += kStagePartitionSubsets[e][k] * uint64_t(demand[k]);
                members += kStagePartitionSubsets[e][k];
            }
            if (sum > budget || members <= bestMembers) continue;
            bestMembers = members;
            chosen = kStagePartitionSubsets[e];
            used = sum;
        }
    }
    if (used == 0) {
        for (int k = 0; k < 4; ++k) out[k] = kEqualShare;
        return;
    }
    uint32_t share[4];
    uint32_t given = 0;
    for (int k = 0; k < 4; ++k) {
        const float part = float(demand[k] * chosen[k]) / float(used) * float(budget / 4);
        share[k] = uint32_t(std::trunc(part)) * 4;
        given += share[k];
    }
    for (int k = 0; k < 4; ++k) {
        if (!chosen[k]) continue;
        share[k] += budget - given;
        break;
    }
    for (int k = 0; k < 4; ++k) out[k] = share[k] + (present[k] ? kUnitsPerStage : 0);
}

ProgramObject* hwFindProgramByExecutableCrc(GLContext* context, uint32_t crc, uint32_t column) {
    NameTable* table = context ? context->names.shaderPrograms : nullptr;
    if (!crc || !table || column > 1) return nullptr;
    const auto matches = [crc, column](void* object) -> ProgramObject* {
        auto* head = static_cast<ShaderProgramHead*>(object);
        if (!head || head->kind != kObjectKindProgram) return nullptr;
        auto* p = static_cast<ProgramObject*>(object);
        return p->executableCrc[column] == crc ? p : nullptr;
    };
    pthread_mutex_lock(&table->lock);
    ProgramObject* found = nullptr;
    if (table->direct) {
        for (uint32_t i = 0; !found && i < table->directLength; ++i) found = matches(table->direct[i]);
    } else if (table->buckets) {
        for (int32_t b = 0; !found && b < table->bucketCount; ++b)
            for (NameHashNode* n = table->buckets[b]; !found && n; n = n->next) found = matches(n->object);
    }
    pthread_mutex_unlock(&table->lock);
    return found;
}

namespace {

// The back end refused a stage: the program remembers which (its link and
// its draws say so), and the debug output hears it.
void noteRefusedStage(GLContext* context, ProgramObject* program, uint32_t glType) {
    program->backEndRefusedType = glType;
    constexpr uint32_t kShaderCompilerSource = 0x8248, kErrorType = 0x824C, kHighSeverity = 0x9146;
    char text[160];
    const int n =
        snprintf(text, sizeof text, "The shader back end cannot compile the %s shader of program %u for this GPU",
                 shaderStageWord(glType), program->head.name);
    if (n > 0)
        debugInsertMessage(context, kShaderCompilerSource, kErrorType, kHighSeverity, 2,
                           std::min(n, int(sizeof text) - 1), text);
}

}  // namespace

int hwBuildProgramShaders(GLContext* context, ProgramObject* program) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !program) return 0;
    // The immediates the back end places in constant slots reach the chip
    // only through scmGetImmediateConstants: without it the code would read
    // whatever those slots hold, so the program gets no hardware code.
    if (scmCreateShaderObject && !scmGetImmediateConstants) {
        constexpr uint32_t kShaderCompilerSource = 0x8248, kErrorType = 0x824C, kHighSeverity = 0x9146;
        static const char kText[] =
            "The shader back end has no scmGetImmediateConstants: the constants its code reads cannot be written";
        debugInsertMessage(context, kShaderCompilerSource, kErrorType, kHighSeverity, 1, int32_t(sizeof kText - 1),
                           kText);
        glRecordErrorIn(context, kGLInvalidOperation);
        return 0;
    }
    HwProgramBuild* build = buildRecord(hw, program->head.name);
    if (!build) return 0;
    HwProgram* record = hwProgramOf(program);
    if (record) {
        if (program->stateSerial == record->serial && program->stateSerial == build->serial) return 1;
        if (record->ready && build->built) {
            freeStages(hw, record);
            record->ready = 0;
            record->serial = 0;
        }
    } else {
        record = static_cast<HwProgram*>(calloc(1, sizeof(HwProgram)));
        if (!record) return 0;
        program->hwProgram = record;
        if (program->stateSerial == 0 && build->serial == 0) return 1;
    }
    uint32_t allot[4];
    hwPartitionStageBuffer(program, allot);
    const ProgramObject* judged = judgedProgram(context, program);
    const bool reuse = hwBoardId(hw) == kReuseBoard;
    program->backEndRefusedType = 0;
    hw->stageRefused = 0;
    const auto fail = [hw, record] {
        freeStages(hw, record);
        return 0;
    };
    // A stage whose shader could not be made: what the back end refused is
    // noted, and no stage of the build is kept.
    const auto failStage = [context, program, hw, record](uint32_t glType) {
        if (hw->stageRefused) noteRefusedStage(context, program, glType);
        freeStages(hw, record);
        return 0;
    };

    if (program->hasVertex) {
        const OglStageExecutable* exe = executableOf(program, kHwStageVertex);
        if (!exe) return 0;
        const uint32_t feeds = !judged || (!judged->hasGeometry && !judged->hasTessEval) ? 1 : 0;
        HwShader** slot = &record->vertex;
        bool made = false;
        if (reuse) {
            program->executableTaken[0] = 0;
            program->executableCrc[0] = 0;
            const uint32_t crc = utlGetCRC32(exe->words, exe->length * 4);
            ProgramObject* source = hwFindProgramByExecutableCrc(context, crc, 0);
            if (source && source != program) {
                made = true;
                HwProgram* from = hwProgramOf(source);
                if (from && from->vertex) {
                    program->executableTaken[0] = 1;
                    if (!hwCloneVertexShader(hw, from->vertex, slot, feeds, allot[0]))
                        return failStage(kGlVertexShader);
                }
            } else {
                program->executableCrc[0] = crc;
            }
        }
        if (!made && !hwCreateVertexShader(hw, exe->words, exe->length, slot, feeds, allot[0]))
            return failStage(kGlVertexShader);
    }
    if (program->hasFragment) {
        const OglStageExecutable* exe = executableOf(program, kHwStageFragment);
        if (!exe) return fail();
        bool made = false;
        if (reuse) {
            program->executableTaken[1] = 0;
            program->executableCrc[1] = 0;
            const uint32_t crc = utlGetCRC32(exe->words, exe->length * 4);
            ProgramObject* source = hwFindProgramByExecutableCrc(context, crc, 1);
            if (source && source != program) {
                made = true;
                HwProgram* from = hwProgramOf(source);
                if (from && from->fragment) {
                    program->executableTaken[1] = 1;
                    if (!hwCloneFragmentShader(hw, from->fragment, &record->fragment))
                        return failStage(kGlFragmentShader);
                }
            } else {
                program->executableCrc[1] = crc;
            }
        }
        if (!made && !hwCreateFragmentShader(hw, exe->words, exe->length, &record->fragment))
            return failStage(kGlFragmentShader);
    }
    if (program->hasCompute) {
        const OglStageExecutable* exe = executableOf(program, kHwStageCompute);
        if (!exe) {
            record->compute = nullptr;
            return fail();
        }
        if (!hwCreateComputeShader(hw, exe->words, exe->length, &record->compute)) return failStage(kGlComputeShader);
    }
    if (program->hasGeometry) {
        const OglStageExecutable* exe = executableOf(program, kHwStageGeometry);
        if (!exe) return fail();
        if (!hwCreateGeometryShader(hw, exe->words, exe->length, &record->geometry, 1, allot[1]))
            return failStage(kGlGeometryShader);
    }
    if (program->hasTessControl) {
        const OglStageExecutable* exe = executableOf(program, kHwStageTessControl);
        if (!exe) return fail();
        if (!hwCreateTessControlShader(hw, exe->words, exe->length, &record->tessControl, 0, allot[2]))
            return failStage(kGlTessControlShader);
    }
    if (program->hasTessEval) {
        const OglStageExecutable* exe = executableOf(program, kHwStageTessEval);
        if (!exe) return fail();
        const uint32_t feeds = !judged || !judged->hasGeometry ? 1 : 0;
        if (!hwCreateTessEvalShader(hw, exe->words, exe->length, &record->tessEval, feeds, allot[3]))
            return failStage(kGlTessEvaluationShader);
    }
    record->serial = program->stateSerial;
    build->serial = program->stateSerial;
    build->built = 1;
    return 1;
}

bool hwStorageTooSmall(const void* holder, uint64_t storageBytes, uint32_t dwords) {
    return !holder || storageBytes < uint64_t(dwords) * 4;
}

int hwGrowStageStorage(GLContext* context, ProgramObject* owner, HwProgram* record, uint32_t slot, uint32_t type) {
    if (slot == STM_LITERAL_NO_SLOT) return 1;
    const uint32_t stage = stageOfType(type);
    HwShader* shader = record ? hwProgramShader(record, stage) : nullptr;
    const uint32_t dwords = shader && shader->instance ? slotDwords(shader->instance, slot) : 0;
    if (slot >= kProgramStorageSlots) return 0;
    const uint64_t bytes = uint64_t((dwords + 3) / 4) * 16;
    UniformStorageHolder* grown = uniformStorageCreate(context, bytes, false, stage);
    if (!grown) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    UniformStorageHolder*& held = owner->uniformHolders[stage][slot];
    if (UniformStorageHolder* old = held) {
        if (old->storage && grown->storage && old->storage->words && grown->storage->words) {
            const uint64_t keep = std::min(old->storage->byteSize, grown->storage->byteSize);
            std::memcpy(grown->storage->words, old->storage->words, size_t(keep));
        }
        grown->shared = old->shared;
        grown->stage = old->stage;
        uniformStorageRelease(context, old);
    }
    held = grown;
    owner->uniformHolderWords[stage][slot] = 0;
    owner->uniformStorageBytes[stage][slot] = bytes;
    if (owner->uniformSlotCount[stage] < slot + 1) owner->uniformSlotCount[stage] = slot + 1;
    return 1;
}

bool hwSizeProgramStorages(GLContext* context, ProgramObject* program) {
    HwProgram* record = hwProgramOf(program);
    if (!record) return true;
    for (uint32_t stage : {kHwStageVertex, kHwStageFragment, kHwStageGeometry, kHwStageTessControl, kHwStageTessEval}) {
        HwShader* shader = hwProgramShader(record, stage);
        const STM_SHADER_INSTANCE_V7Q* s = shader ? shader->instance : nullptr;
        if (!s || !hasStage(program, stage)) continue;
        ProgramObject* owner = program;
        const uint32_t count = std::min(s->literalCount, STM_LITERAL_CONSTS);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t slot = s->literals[i].slot;
            if (slot == STM_LITERAL_NO_SLOT || slot >= kProgramStorageSlots) continue;
            if (hwStorageTooSmall(owner->uniformHolders[stage][slot], owner->uniformStorageBytes[stage][slot],
                                  slotDwords(s, slot)) &&
                !hwGrowStageStorage(context, owner, record, slot, s->stageType))
                return false;
        }
    }
    return true;
}

intptr_t hwPrepareProgram(GLContext* context, ProgramObject* program, intptr_t, uint8_t* rebuilt) {
    uint8_t answer = 0;
    if (hwBuildProgramShaders(context, program)) {
        HwProgram* record = hwProgramOf(program);
        // Storage the code reads but could not get leaves the program
        // without hardware code, as a failed build does.
        if (record && !record->ready && hwSizeProgramStorages(context, program)) {
            record->ready = 1;
            answer = 1;
        }
    }
    if (rebuilt) *rebuilt = answer;
    return 0;
}
