// Setting a stage's shader state up when a hardware context is made, and
// taking it down with the context: keys seeded from the stage's template and
// entered into the key table, the prebuilt register sets of the stage's
// enable bits, the stage buffer and, for the D3D-style client kind, the two
// descriptor allocations.
#include <cstring>
#include <initializer_list>

#include "core/chip/cmd_words.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"
#include "core/services/scm_interface.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/stm_stage_state.h"

namespace {

constexpr uint32_t kStageBufferPool = 6;
constexpr uint32_t kDescriptorFlags = 0x81;

struct MaskedWrite {
    uint32_t block, reg, value, mask;
};

// Geometry stream enable: block 21 reg 0, one data word.
constexpr uint32_t kStreamHeader = cmdRegWrite(hwRegisterAt(21, 0));
static_assert(kStreamHeader == 0x4A800001);

void putSet(uint32_t* out, uint32_t& count, std::initializer_list<MaskedWrite> writes) {
    count = 0;
    for (const MaskedWrite& w : writes) {
        out[count++] = cmdRegWriteMasked(hwRegisterAt(w.block, w.reg));
        out[count++] = w.value;
        out[count++] = w.mask;
    }
}

// The common part of every seeding: template into both keys, the pointers
// into the key table.
void seedKeys(StageShaderState* st, uint32_t flag) {
    const StmStageFacts* f = stmStageFacts(st->stageCode);
    st->currentKey = st->currentKeyBytes;
    st->keyBuffer = st->keyBufferBytes;
    std::memcpy(st->keyBufferBytes, st->keyTemplate, f->templateBytes);
    std::memcpy(st->currentKeyBytes, st->keyTemplate, f->templateBytes);
    st->keyLength = f->keyBytes;
    st->stageFlag = flag;
    if (st->keyTable) {
        StageKeyTriple& t = st->keyTable->stages[f->keyTableIndex];
        t.currentKey = st->currentKey;
        t.keyBuffer = st->keyBuffer;
    }
    st->constState = &st->constStateBlock;
    st->firstSetWords = st->secondSetWords = 0;
}

void freeResource(CIL2Server_v7q* server, RM_RESOURCE_V7Q*& r) {
    if (!r) return;
    rmDestroyResource_v7q(server, r);
    osFreeMem(r);
    r = nullptr;
}

void freeAllocation(CIL2Server_v7q* server, MM_ALLOCATION_V7Q& a) {
    if (a.hAllocation) mmFree_v7q(server, &a);
    a = MM_ALLOCATION_V7Q{};
}

CORE_STATUS allocDescriptors(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t id) {
    MMARG_ALLOC_V7Q arg{};
    arg.size = bytes;
    arg.flagsA = kDescriptorFlags;
    arg.usage = id;
    arg.allocation = a;
    arg.range = MM_RANGE_NONE;
    return mmAlloc_v7q(server, &arg);
}

}  // namespace

extern "C" {

void stmSeedComputeStageState_v7q(StageShaderState* st) { seedKeys(st, 1); }

void stmSeedDomainStageState_v7q(StageShaderState* st) {
    seedKeys(st, 0);
    putSet(st->firstSet, st->firstSetWords, {{3, 2, 0, 4}});
    putSet(st->secondSet, st->secondSetWords, {{3, 2, 4, 4}});
}

void stmSeedHullStageState_v7q(StageShaderState* st) { seedKeys(st, 0); }

void stmSeedGeometryStageState_v7q(StageShaderState* st) {
    std::memset(st->keyTemplate + 4, 0, 4);
    seedKeys(st, 0);
    putSet(st->firstSet, st->firstSetWords, {{3, 2, 0, 8}, {0, 0x39, 0, 2}});
    putSet(st->secondSet, st->secondSetWords, {{3, 2, 8, 8}, {0, 0x39, 2, 2}});
    st->streamWords[0][0] = st->streamWords[1][0] = kStreamHeader;
    st->streamWords[0][1] = 1;
    st->streamWords[1][1] = 0;
}

void stmInitDefaultConstState_v7q(StageShaderState* st) { seedKeys(st, 1); }

void stmInitDefaultStageRegs_v7q(StageShaderState* st) {
    seedKeys(st, 0);
    putSet(st->firstSet, st->firstSetWords, {{9, 0, 0, 1}, {7, 0, 0, 0xFFF}, {6, 0xCC, 0, 0x3F}});
    putSet(st->secondSet, st->secondSetWords, {{9, 0, 1, 1}});
}

CORE_STATUS stmCreateStageShaderState_v7q(CIL2Server_v7q* server, StageShaderState* st) {
    if (!server || !st) return CORE_ERR_FAILED;
    const StmStageFacts* f = stmStageFacts(st->stageCode);
    if (!f) return CORE_ERR_FAILED;
    for (void*& r : st->boundResources) r = nullptr;
    switch (st->stageCode) {
    case kStmShaderCompute: stmSeedComputeStageState_v7q(st); break;
    case kStmShaderDomain: stmSeedDomainStageState_v7q(st); break;
    case kStmShaderHull: stmSeedHullStageState_v7q(st); break;
    case kStmShaderGeometry: stmSeedGeometryStageState_v7q(st); break;
    case kStmShaderVertex: stmInitDefaultConstState_v7q(st); break;
    default: stmInitDefaultStageRegs_v7q(st); break;
    }
    CORE_STATUS status =
        stmCreateByteBuffer_v7q(server, kStageBufferPool, kStmStageBufferBytes, 0, 0, &st->stageBuffer);
    if (status != CORE_OK) return status;
    if (server->apiKind != CIL2_API_D3D_STYLE) return status;
    // Only the second allocation's status is told.
    allocDescriptors(server, &st->descriptors, kStmDescriptorBytes, f->descriptorId);
    return allocDescriptors(server, &st->samplerDescriptors, kStmSamplerDescriptorBytes, f->samplerDescriptorId);
}

CORE_STATUS stmDestroyStageShaderState_v7q(CIL2Server_v7q* server, StageShaderState* st) {
    if (!server || !st) return CORE_OK;
    freeResource(server, st->stageBuffer);
    freeAllocation(server, st->constantBuffer);
    for (void*& block : st->memoryBlocks) {
        osFreeMem(block);
        block = nullptr;
    }
    freeResource(server, st->furtherResource);
    freeAllocation(server, st->descriptors);
    freeAllocation(server, st->samplerDescriptors);
    return CORE_OK;
}

}  // extern "C"

uint32_t stmShaderInfoBytes() {
    const uint64_t bytes = scmGetScmDataStructSize ? scmGetScmDataStructSize(1) : 0;
    return bytes >= sizeof(ScmShaderInfo) && bytes < 0x10000 ? uint32_t((bytes + 7) & ~7ull)
                                                             : uint32_t(sizeof(ScmShaderInfo));
}
