// The per-stage shader state of a hardware context and the instances of a
// hardware shader. Each stage keeps its render-state key (the current key the
// state code writes, and the copy a lookup hashes), the prebuilt register
// sets of its enable bits and its stage buffer. Before a draw the instance
// that fits the current key is selected from the shader's instance cache, and
// a new one is built by the back end.
//
// An instance is one cache item: the STM_SHADER_INSTANCE_V7Q record, then its
// copy of the key it was built for, then its ScmShaderInfo.
#pragma once

#include <cstdint>

#include "core/chip/mm_chip.h"
#include "core/chip/stm_records.h"
#include "core/services/core_types.h"
#include "core/services/scm_records.h"

struct CIL2Server_v7q;
struct HwShader;
struct RM_RESOURCE_V7Q;

// What each shader type keeps, by type code less 0xFFFA: key bytes, the
// prefix the instance caches hash, the template the state code writes, the
// memory-manager ids of the two descriptor allocations, the hardware layer's
// stage number and the type's place in the key table.
struct StmStageFacts {
    uint32_t type;
    uint32_t keyBytes;
    uint32_t hashedBytes;
    uint32_t templateBytes;
    uint32_t descriptorId;
    uint32_t samplerDescriptorId;
    uint32_t hwStage;
    uint32_t keyTableIndex;
};
constexpr StmStageFacts kStmStageFacts[6] = {
    {0xFFFA, 4, 4, 4, 42, 43, 2, 5},        // compute
    {0xFFFB, 80, 72, 76, 19, 20, 5, 3},     // domain
    {0xFFFC, 72, 64, 68, 14, 15, 4, 4},     // hull
    {0xFFFD, 88, 80, 84, 24, 25, 3, 1},     // geometry
    {0xFFFE, 104, 88, 100, 9, 10, 0, 0},    // vertex
    {0xFFFF, 312, 248, 310, 29, 30, 1, 2},  // pixel
};
constexpr uint32_t kStmMaxKeyBytes = 312;

// Null for a code outside 0xFFFA-0xFFFF.
inline const StmStageFacts* stmStageFacts(uint32_t type) {
    return type >= 0xFFFA && type <= 0xFFFF ? &kStmStageFacts[type - 0xFFFA] : nullptr;
}
// The type code of a hardware-layer stage number (0 vertex ... 5
// tessellation evaluation).
inline uint32_t stmTypeOfHwStage(uint32_t stage) {
    for (const StmStageFacts& f : kStmStageFacts)
        if (f.hwStage == stage) return f.type;
    return 0;
}

// ---- Instance items.
// The key copy keeps the info record that follows it aligned.
inline uint32_t stmInstanceKeyArea(uint32_t type) {
    const StmStageFacts* f = stmStageFacts(type);
    return f ? (f->keyBytes + 7u) & ~7u : 0;
}
uint32_t stmShaderInfoBytes();
inline uint32_t stmInstanceItemBytes(uint32_t type) {
    return uint32_t(sizeof(STM_SHADER_INSTANCE_V7Q)) + stmInstanceKeyArea(type) + stmShaderInfoBytes();
}
inline uint8_t* stmInstanceKey(STM_SHADER_INSTANCE_V7Q* s) { return reinterpret_cast<uint8_t*>(s + 1); }
inline ScmShaderInfo* stmInstanceInfo(STM_SHADER_INSTANCE_V7Q* s, uint32_t type) {
    return reinterpret_cast<ScmShaderInfo*>(stmInstanceKey(s) + stmInstanceKeyArea(type));
}

// ---- The key table of a hardware context: the back end's client record,
// then per stage (vertex, geometry, pixel, domain, hull, compute) its
// back-end state, current key and key buffer, then one more state pointer.
struct StageKeyTriple {
    void* backEndState;
    uint8_t* currentKey;
    uint8_t* keyBuffer;
};
struct StageKeyTable {
    ScmClientInfo* client;
    StageKeyTriple stages[6];
    void* furtherState;
};

// A prebuilt register set: at most three masked writes.
constexpr uint32_t kStmStageSetWords = 9;

struct StageConstState {
    uint32_t words[16];
};

struct StageShaderState {
    uint32_t stageCode;  // shader type code
    uint32_t stageFlag;  // 1 for the compute and vertex stages
    HwShader* shader;    // the bound hardware shader
    uint8_t* currentKey;
    uint8_t* keyBuffer;
    StageKeyTable* keyTable;
    uint32_t keyLength;
    uint32_t keyChanged;  // the state code moved the current key since the last selection
    uint8_t keyTemplate[kStmMaxKeyBytes];
    uint8_t currentKeyBytes[kStmMaxKeyBytes];
    uint8_t keyBufferBytes[kStmMaxKeyBytes];
    // The first set clears the enable bits the second sets.
    uint32_t firstSet[kStmStageSetWords];
    uint32_t firstSetWords;
    uint32_t secondSet[kStmStageSetWords];
    uint32_t secondSetWords;
    uint32_t streamWords[2][2];  // geometry: one-word writes with bit 0 set, then clear
    StageConstState* constState;
    StageConstState constStateBlock;
    void* boundResources[16];
    RM_RESOURCE_V7Q* stageBuffer;
    // Made by the program code of the hardware layer; released here.
    MM_ALLOCATION_V7Q constantBuffer;
    void* memoryBlocks[5];
    RM_RESOURCE_V7Q* furtherResource;
    // Only for servers of client kind 0xA0000.
    MM_ALLOCATION_V7Q descriptors;
    MM_ALLOCATION_V7Q samplerDescriptors;
};

constexpr uint32_t kStmStageBufferBytes = 0x31000;
constexpr uint32_t kStmDescriptorBytes = 6144;
constexpr uint32_t kStmSamplerDescriptorBytes = 256;

extern "C" {

// ---- Instances.
// Selects the instance of the current key; 1 when the caller must build the
// returned instance with stmRecompileShaderInstance_v7q, else 0. Null out
// (and 0) without a shader or cache.
int stmSelectShaderInstance_v7q(CIL2Server_v7q* server, StageShaderState* state, STM_SHADER_INSTANCE_V7Q** out);
// Builds the instance for the key buffer; the back end's answer (non-zero
// success).
uint32_t stmRecompileShaderInstance_v7q(CIL2Server_v7q* server, StageShaderState* state,
                                        STM_SHADER_INSTANCE_V7Q* instance);
// Gives back an instance's code, staging copy and back-end memory.
void stmReleaseShaderInstance_v7q(CIL2Server_v7q* server, ScmClientInfo* client, STM_SHADER_INSTANCE_V7Q* instance);

// ---- Stage state.
CORE_STATUS stmCreateStageShaderState_v7q(CIL2Server_v7q* server, StageShaderState* state);
CORE_STATUS stmDestroyStageShaderState_v7q(CIL2Server_v7q* server, StageShaderState* state);
void stmSeedComputeStageState_v7q(StageShaderState* state);
void stmSeedDomainStageState_v7q(StageShaderState* state);
void stmSeedHullStageState_v7q(StageShaderState* state);
void stmSeedGeometryStageState_v7q(StageShaderState* state);
void stmInitDefaultConstState_v7q(StageShaderState* state);
void stmInitDefaultStageRegs_v7q(StageShaderState* state);

}  // extern "C"
