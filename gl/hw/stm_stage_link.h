// Linkage between the shader stages of a draw: the 113-dword stage link
// block that routes the outputs of the last stage in front of the
// rasteriser to the fragment stage's inputs and sizes the stages' on-chip
// buffers, one block cached per combination of bound instances; the
// attribute link registers of the vertex stage; and the built-in varying
// resolution between the two sides.
#pragma once

#include <cstdint>

#include "core/services/utl_instance_cache.h"

struct GLContext;
struct HwContext;
struct HwShader;
struct STM_SHADER_INSTANCE_V7Q;

constexpr uint32_t kStageLinkWords = 113;
// The direct path writes the whole block but only the register writes up
// to the tessellation factor word take effect: what follows overwrites the
// rest.
constexpr uint32_t kStageLinkDirectWords = 59;
// Output slots of a stage and fragment input registers the block can hold.
constexpr uint32_t kStageLinkSlots = 48;
constexpr uint32_t kStageLinkPointers = 7;

// Bits of the stage set's control byte.
enum : uint8_t {
    kStageSetKind5System = 0x01,  // kind-5 fragment inputs are system inputs
    kStageSetDirect = 0x02,       // no cache: the block is linked for every draw
};
// Bits of the stage set's code byte.
enum : uint8_t {
    kStageSetNoPointSize = 0x08,  // the point-size output is not linked
    kStageSetFeedShift = 4,       // bits 4-6: the feeding stage's code
};
// Codes of the stage that feeds the rasteriser.
enum : uint32_t {
    kStageFeedVertex = 0,
    kStageFeedTessEval = 2,
    kStageFeedGeometry = 3,
};

// One cached block: the 113 dwords, then the seven pointers it was built
// for.
struct StageLinkEntry {
    uint32_t block[kStageLinkWords];
    const void* key[kStageLinkPointers];
};

// The bound combination of stages and its cache of built blocks; part of
// the hardware context's draw state. The five stages' instance numbers and
// the two pointers after them are the cache key.
struct StageSet {
    STM_SHADER_INSTANCE_V7Q* vertex;
    STM_SHADER_INSTANCE_V7Q* tessControl;
    STM_SHADER_INSTANCE_V7Q* tessEval;
    STM_SHADER_INSTANCE_V7Q* geometry;
    STM_SHADER_INSTANCE_V7Q* fragment;
    const void* sixth;
    const uint32_t* directCount;  // the count word of the direct path's output record
    uint8_t control;              // kStageSet*
    uint8_t codeByte;             // kStageSetNoPointSize, feeding code in bits 4-6
    uint8_t primitiveByte;        // bits 2-4 and 5-7 read by the kind-5 input rule
    uint8_t nameMatching;         // outputs may match inputs by name hash and tag
    uint32_t countField;          // bits 2-9 the draw's primitive code, bits 4-9 a patch count
    uint32_t pointWord;
    uint32_t* current;          // the block emitted or built last
    UTL_INSTANCE_CACHE* cache;  // StageLinkEntry instances, keyed as above
    int32_t lastEmitted;        // cache index emitted last, -1 after a direct emit or none
    uint32_t templateBlock[kStageLinkWords];
};

// What the emitter keeps of the block-3 registers it wrote, and the
// tessellation factor override; in the hardware context's shader state.
struct StageLinkContext {
    uint32_t bufferBases[2];
    uint32_t bufferSizes[2];
    uint32_t interfaceRegister;   // block 3 register 2, merged under its mask
    uint32_t tessEvalCount;       // dword 10 bits 6-11
    uint32_t geometryInputCount;  // dword 26 bits 0-5
    uint32_t geometryBudget;      // dword 26 bits 17-25
    uint32_t outputCount;         // dword 1 bits 12-17
    uint32_t tessFactorOverride;  // 0 = none
    uint32_t clientKind;          // the back end's client kind of the context
    uint32_t chipCode;            // 0xA0000 and 0xC0000 renumber primitive codes above 11
    uint8_t remapParity;          // what hwVaryingRemapParity answered last
    uint8_t programStateDirty;    // the attribute link registers are to be written again
    const void* linkedVertex;     // the vertex instance they were written for
    const void* linkedFragment;   // the fragment instance the parity was taken for
    uint8_t linkedTargets;        // the bound colour targets they were written for
};

// One vertex attribute slot as the attribute link registers read it.
struct StageLinkAttrib {
    uint8_t enabled;
    uint8_t classCode;  // the format's 4-bit class
    uint8_t byteSize;
};
// The vertex input of a draw as the attribute link registers read it.
struct StageLinkVertexInput {
    uint32_t count;  // attribute slots of the draw
    StageLinkAttrib attribs[32];
    uint8_t packedSingleStream;  // one packed stream feeds every attribute
    uint8_t flags;               // bit 1, 2, 4, 5, 7 read by the tail words
    uint8_t modeField;           // three bits
};

extern "C" {

// Writes the template block (headers and masks; data zero) of a stage set
// and makes its cache; the set is left with nothing bound. 1, or 0 when the
// cache cannot be made.
uint32_t stmInitStageLinkDefaults_v7q(HwContext* hw, StageSet* set);
void stmFreeStageLinkState_v7q(StageSet* set);

// Writes the block of the bound stages at *pos and advances it (by 113, or
// by 59 on the direct path; not at all when the cached block emitted last
// is still the one bound).
void stmEmitStageLinkBlock_v7q(StageLinkContext* link, StageSet* set, uint32_t** pos, uint32_t direct);
// Fills one block (a copy of the template) for the bound stages.
void stmLinkStages_v7q(StageLinkContext* link, StageSet* set, STM_SHADER_INSTANCE_V7Q* feeding, uint32_t* block,
                       uint32_t direct);
// The instance that feeds the rasteriser; its code goes into the set.
STM_SHADER_INSTANCE_V7Q* stmLinkGetPrevStage_v7q(StageSet* set);
// ORs the three fields of one output slot into the block.
void stmSetLinkSlotBits(uint32_t* block, uint32_t slot, uint32_t mask, uint32_t target, uint32_t mode);
uint32_t stmPrimitiveClass_v7q(uint32_t chipCode, uint32_t primitiveCode);
uint32_t stmTessTopologyClass(uint32_t topology);
uint32_t stmGeometryTopologyClass(uint32_t topology);

// The attribute link registers of the vertex stage at *pos (vertex may be
// null): the number of words written.
uint32_t stmEmitStageLinkState_v7q(StageLinkContext* link, const StageLinkVertexInput* input, const HwShader* vertex,
                                   uint32_t** pos);

}  // extern "C"

// Built-in varying resolution: bit 0 of the parity says whether the two
// sides name their built-in varyings differently. Each side's code: 1 for
// a generated program, 2 when the context's enable byte of the side's
// assembly program is set, else 0 (hwVaryingSideCode).
uint32_t hwVaryingRemapParity(const GLContext* context, const StageSet* set, uint8_t vertexSide, uint8_t fragmentSide,
                              uint8_t hasFragmentProgram);
// The side code of the bound vertex (fragment = false) or fragment stage.
uint8_t hwVaryingSideCode(const GLContext* context, const STM_SHADER_INSTANCE_V7Q* instance, bool fragment);
// Whether an instance is the current one of a generated (fixed-function)
// program of the context.
bool hwInstanceGenerated(const GLContext* context, const STM_SHADER_INSTANCE_V7Q* instance);
// Brings the interface entries of both sides to the hardware kinds.
void hwResolveStageInterfaceKinds(GLContext* context, StageSet* set);
// Gives both sides' entries back the kinds the back end wrote, for a pair
// of stages that names its built-in varyings alike: an instance resolved
// for one partner may meet another that does not resolve.
void hwRestoreStageInterfaceKinds(StageSet* set);
// The hardware kind and index of one built-in varying of kind 27; the
// class mask says which classes the program's variable table holds.
void hwResolveBuiltinVaryingKind(uint32_t index, bool generated, uint32_t classMask, uint32_t* kind,
                                 uint32_t* outIndex);
