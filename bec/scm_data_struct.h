// The compiler data struct: the caller-allocated per-shader store a compile
// zeroes and fills and the later exports read (slot tables, resource, UAV and
// constant-buffer records, interface tables, fixups, the IR while a compile
// runs), with the operations that initialise it and walk its slot tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bec/scm_context.h"
#include "core/services/scm_records.h"

struct IrProgram;
struct IlInstr;
struct IrInterface;
struct IrFunctionTable;
struct IrBodyEntry;

// Shader types in the high half of a normalised version token.
constexpr uint32_t SCM_TYPE_PIXEL = 0xFFFF;
constexpr uint32_t SCM_TYPE_VERTEX = 0xFFFE;
constexpr uint32_t SCM_TYPE_GEOMETRY = 0xFFFD;
constexpr uint32_t SCM_TYPE_HULL = 0xFFFC;
constexpr uint32_t SCM_TYPE_DOMAIN = 0xFFFB;
constexpr uint32_t SCM_TYPE_COMPUTE = 0xFFFA;

inline uint32_t scmShaderType(uint32_t versionToken) { return versionToken >> 16; }
inline uint32_t scmMajorVersion(uint32_t versionToken) { return (versionToken >> 8) & 0xFF; }

constexpr uint32_t SCM_SLOTS = 53;
// An export names its output slot in the low six bits of its destination.
constexpr uint32_t SCM_OUTPUT_WRITE_SLOTS = 64;
constexpr uint32_t SCM_OUTPUT_SLOTS_RESET = 48;
constexpr uint32_t SCM_SEMANTIC_NONE = 78;
constexpr uint32_t SCM_SEMANTIC_CODES = 79;
// Output records 78 + n: texture coordinate n of models 1-3.
constexpr uint32_t SCM_OUTPUT_SEMANTIC_RECORDS = SCM_SEMANTIC_CODES + 16;
constexpr uint32_t SCM_PATCH_SEMANTIC_FIRST = 38;
constexpr uint32_t SCM_PATCH_SEMANTICS = 12;  // codes 38-49

// One component of a slot.
struct ScmSlotEntry {
    uint8_t flags;   // bit 0 used, 3 declared, 4 interpolated, 5 centroid, 7 perspective
    uint8_t flags2;  // bit 0 per-sample, 1 face, 2-3 interpolation forms, 5 position form, 6 shade model,
                     // 7 centroid copy
    uint16_t marks;  // bits 0-2 gradient marks, 3-8 source slot
    uint32_t semantic;
    uint32_t semanticIndex;
    uint32_t reg;
    uint16_t words[2];
    uint8_t bytes[2];
};
constexpr uint8_t SCM_SLOT_USED = 0x01;
// Second flag of a pixel input: a fixed colour, constant under the flat shade
// model.
constexpr uint8_t SCM_SLOT_SHADE_MODEL = 0x40;

struct ScmSlotTable {
    uint64_t slotMask;
    uint32_t count;
    uint32_t componentCount;
    ScmSlotEntry slots[SCM_SLOTS][4];
    uint16_t firstSlot;
    uint16_t lastSlot;
    uint16_t slotCount;
    uint16_t secondCount;
    int32_t lastIndex;
};

struct ScmSemanticRecord {
    uint32_t present;
    uint32_t slot;
    uint32_t component;
    uint32_t componentMask;
};

struct ScmListNode {
    ScmListNode* next;
    uint32_t a;
    uint32_t b;
    uint8_t c;
};

struct ScmResourceRecord {
    uint32_t dimension;
    uint32_t word;
};

// A declared resource as the encoder binds it: kind and hardware slot. Entry
// n also records resource slot 129 + n (declared when its kind is nonzero)
// and the low slot the binding moved it to.
struct ScmResourceSlotEntry {
    uint32_t kind;
    uint8_t hwSlot;
};

struct ScmUavRecord {
    uint8_t dimension;  // 0 = not declared
    uint32_t samplerRead;
    uint8_t samplerSlot;  // 255 at reset
    uint32_t returnType;
    uint32_t sampleIndex;
};

struct ScmTgsmEntry {
    uint8_t kind;  // 12 raw, 13 structured
    uint32_t stride;
    uint32_t size;
    uint32_t base;
};
constexpr uint32_t SCM_TGSM_INITIAL = 16;

// Resource slots: the highest the instructions may name, the slot of the
// buffer loads that read constants through the sampler, and the first of the
// 32 high slots bound into free low ones.
constexpr uint32_t SCM_LOW_RESOURCE_SLOTS = 128;
constexpr uint32_t SCM_BUFFER_LOAD_SLOT = 128;
constexpr uint32_t SCM_FIRST_HIGH_SLOT = 129;
constexpr uint32_t SCM_HIGH_SLOTS = 32;
// Binding requests, bits of shader-property byte 4: the high slots and slot
// 128 are in use and wait to be bound.
constexpr uint32_t SCM_BINDING_PROP_BYTE = 4;
constexpr uint8_t SCM_BIND_SLOT_128 = 0x04;
constexpr uint8_t SCM_BIND_HIGH_SLOTS = 0x08;
// tableFlags bit 3: the encoder maps the high slots through their bound slots.
constexpr uint32_t SCM_TABLE_HIGH_SLOTS_BOUND = 0x08;

struct ScmConstBuffer {
    uint16_t flags;  // bit 0 declared
    uint8_t flags2;  // bit 3: read through the sampler at resource slot 128
    uint16_t start;
    uint16_t size;  // in 32-bit components
    uint16_t regMask;
    uint32_t words[4];
    uint64_t word;
    uint16_t tail;
    // The low resource slot a buffer read through the sampler is bound to
    // when every such buffer gets a slot of its own.
    uint16_t boundSlot;
};
// The constant buffers of models 4/5 (slots 0-17) are the ones a program may
// read through the sampler.
constexpr uint32_t SCM_SAMPLED_CONST_BUFFERS = 18;

struct ScmFloatConstGroup {
    uint32_t header[8];
    uint32_t regs[16][4];
};

struct ScmSecondEntry {
    uint8_t kind;
    uint32_t words[3];
};

// One immediate move whose value the driver supplies from a constant slot:
// filled by the encoder, renumbered when code moves, owned by the instance
// after the output copy. The driver reads the layout.
struct ScmConstPatchRecord {
    uint32_t kind;         // 1
    uint32_t instrIndex;   // position of the move
    uint32_t bundleIndex;  // code word of the move, numbered after the post-pass
    uint32_t reserved;
    uint8_t countByte;  // patches: how many immediates the entry covers
    uint8_t kindByte;   // patches: what the kind names further (a texture slot)
    uint16_t constOffset;
    uint8_t slotComp;    // bits 0-4 constant-buffer slot, 5-6 component, 7 numbered or remapped
    uint8_t patchFlags;  // bits 0-1 issue options, 2-3 source modifiers, 4 place in its group
    uint8_t reserved3[2];
};
static_assert(sizeof(ScmConstPatchRecord) == 24);
static_assert(offsetof(ScmConstPatchRecord, constOffset) == 18 && offsetof(ScmConstPatchRecord, slotComp) == 20 &&
              offsetof(ScmConstPatchRecord, patchFlags) == 21);
constexpr uint8_t SCM_PATCH_NUMBERED = 0x80;
// recompileFlags bits.
constexpr uint8_t SCM_RECOMPILE_HAS_CODE_PATCHES = 0x02;
constexpr uint8_t SCM_RECOMPILE_FETCH_MARKS = 0x08;
// Patch code saves registers from this private-memory slot on.
constexpr uint32_t SCM_FIRST_PATCH_SAVE_SLOT = 20;
constexpr uint8_t SCM_PATCH_SECOND_IN_GROUP = 0x10;

// One patched branch offset or return-address constant. Code that moves
// instructions finds every offset to re-patch through these.
struct ScmFixupRecord {
    uint32_t bundleIndex;   // code word of the branch (or of the call whose return address is built)
    uint32_t targetBundle;  // code word of the target
    uint32_t instrIndex;    // position of the branch
    uint32_t targetIndex;   // position of the target
    uint32_t bundleIndexCopy;
    uint32_t bundleIndexMoved;
    uint32_t targetBundleMoved;
    uint32_t instrIndexMoved;
    uint32_t targetIndexMoved;
    uint32_t absolute;       // 1 for JUMP
    uint32_t returnAddress;  // 1 for the return-address constant of a call
};
static_assert(sizeof(ScmFixupRecord) == 44);

// The recompiler's working record: counts the patch handlers raise as they
// add instructions, inputs and outputs, what the recompile check decided,
// and the fixups of the copy being built (which the recompiler owns).
struct ScmRecompileWork {
    uint32_t instrCount;  // unpacked instruction words
    uint32_t inputCount;
    uint32_t outputCount;
    uint32_t thirdCount;
    uint32_t tempRegs;      // register components, a multiple of 4
    uint32_t sizeEstimate;  // code words the patched copy may take at most
    uint64_t patchMask;     // bit k: handler k of the shader type's list
    uint32_t extraPatchEntries;
    uint32_t codePatchCapacity;  // entries the new instance's table has room for
    ScmFixupRecord* fixups;
    uint32_t fixupCount;
    uint32_t fixupCapacity;
};

// The code word at which a function's body starts, for calls through a
// table; code that moves code words moves these with them.
struct ScmCallEntry {
    uint32_t function;
    uint32_t codeWord;
    uint8_t reserved[3];
    uint8_t flags;  // bit 7 moved by the current remapping
};
static_assert(sizeof(ScmCallEntry) == 12);
constexpr uint8_t SCM_CALL_ENTRY_MOVED = 0x80;

// Counts the sizing walk gathers from the token stream.
struct ScmSizeCounters {
    uint32_t ilRecords;
    uint32_t dstOperands;
    uint32_t srcOperands;
    uint32_t labels;
    uint32_t irInstrs;
    uint32_t uses;
    uint32_t defs;
    uint32_t labels2;
    uint64_t heapEstimate;
};

// An immediate placed in a constant slot; nodes come from malloc and stay
// with the compiled shader until it is deleted.
struct ScmImmConstant {
    uint32_t value;
    uint32_t slot;
    uint8_t range;
    ScmImmConstant* next;
};
constexpr uint32_t SCM_IMM_SLOTS = 128;
constexpr uint8_t SCM_NO_RANGE = 255;

struct ScmOwnerCallbacks {
    ScmAllocateFn allocate;
    ScmReleaseFn release;
    ScmGrowFn grow;
};

struct ScmDataStruct {
    uint32_t versionToken;
    uint32_t shaderType;
    ScmShaderInfo* shaderInfo;
    uint32_t shaderProps[4];
    // The list of item entries (never added to by a compile).
    ScmListNode* listHead;
    uint32_t listCount;
    uint32_t word255;
    uint32_t constComponentMap[32];
    // Resources.
    uint32_t resourceMask[SCM_RESOURCE_MASK_WORDS];
    uint32_t resourceCount;
    uint32_t resourceWords[2];
    uint32_t resourceLimit;
    uint32_t resourcesIndexed;  // 1 once a resource slot is chosen at run time
    ScmResourceRecord resources[SCM_RESOURCE_RECORDS];
    // UAVs.
    uint32_t uavMask;
    uint32_t uavReadOnlyMask;
    ScmUavRecord uavs[SCM_UAV_RECORDS];
    uint32_t uavTail[2];
    uint8_t uavTailByte;
    // What the memory instructions record for the binding that follows:
    // views reached by atomics, shared-memory registers used (bit = register
    // AND 63), views read through the sampler (bit 3), the driver constants
    // of per-view parameters (bit 0, with the views in viewParamMask) and
    // the append and consume counters (bit 5).
    uint32_t uavAtomicMask;
    uint64_t tgsmUsedMask;
    uint8_t uavSamplerFlags;
    uint8_t driverConstFlags;
    uint32_t viewParamMask;
    uint8_t counterFlags;
    // Thread-group shared memory.
    ScmTgsmEntry* tgsm;
    uint32_t tgsmCount;
    uint32_t tgsmCapacity;
    // Records set by the EU-assembly directives.
    uint16_t recordMask;
    uint16_t recordWord;
    uint32_t records[16][6];
    ScmConstBuffer constBuffers[SCM_CONST_BUFFERS];
    uint32_t constTotal;
    ScmFloatConstGroup floatConstGroups[SCM_FLOAT_CONST_GROUPS];
    uint32_t groupSize[3];
    uint32_t groupMode;
    // Pixel programs: bit 0 pixel centres on integers, bit 1 rows counted
    // from the top, bit 2 the coverage input after the depth and stencil
    // tests (the global flags' bits 22, 23 and 21).
    uint32_t fragCoordFlags;
    // The driver buffer of the sample positions `eval_sample_index` reads:
    // 20 for the GL front end, 32 for other clients; 0 when none is read.
    uint32_t samplePositionWord;
    // Private memory a program's subroutine stack needs (bytes per lane
    // slot); 0 without one.
    uint32_t stackMemorySize;
    uint8_t modeByte;
    uint8_t descBytes[4];
    // Interface tables copied from the program at the end of a compile.
    uint32_t interfaceCount;
    IrInterface* interfaces;
    uint32_t functionTableCount;
    IrFunctionTable* functionTables;
    uint32_t functionBodyCount;
    IrBodyEntry* functionBodies;
    uint32_t programWords[3];
    uint32_t interfaceSpare;
    // Interface calls read function addresses from the driver's buffer 21:
    // bits 0-2 mark that the program does, and the table's size in words.
    uint8_t functionPointerFlags;
    uint16_t functionPointerTableSize;
    ScmContext* context;
    uint32_t jobFlags;
    const void* bindingTable;
    uint8_t stageFlags;
    ScmSlotTable inputSlots;
    ScmSemanticRecord inputSemanticMap[SCM_SEMANTIC_CODES];
    ScmSlotTable outputSlots;
    ScmSemanticRecord outputSemanticMap[SCM_OUTPUT_SEMANTIC_RECORDS];
    ScmSlotTable patchSlots;
    ScmSemanticRecord patchSemanticMap[SCM_PATCH_SEMANTICS];
    uint32_t outputMask;
    uint64_t optionFlags;
    uint32_t ilCount;
    IlInstr* ilList;
    IrProgram* program;
    uint32_t codeWordCount;
    uint32_t encodedInstrCount;
    uint32_t samplerInstrCount;
    // The output writes (the EMIT family) of the final code: a patch that
    // works on every write of an output sizes its copy by them, as a
    // geometry program writes its outputs at every vertex it emits.
    uint32_t outputWriteCount;
    uint32_t predicateCount;
    uint32_t gprComponentCount;
    // Nonzero: the register count is fixed, so code added after allocation
    // takes its registers from the top of the allocated ones.
    uint32_t gprNoGrowth;
    uint32_t constBudget;
    // Constants read through the sampler (1 single, 3 several buffers) and
    // whether a relatively read buffer had no declared size.
    uint32_t sampledConstMode;
    uint8_t unsizedConstBuffer;
    uint64_t appliedPatchMask;  // filled by the recompiler
    // What the recompile check reads besides the instance: bit 1 the
    // instance has code-patch entries, bit 3 fetch marks set, bit 4 built
    // from pre-assembled code; the previous stage computes no user clip
    // planes; pixel patches the compile allows (bits 0, 1, 2: patches 0, 5, 14).
    uint8_t recompileFlags;
    uint8_t noUserClipPlanes;
    uint8_t pixelPatchBits;
    // Registers saved by patch code: the next free private-memory slot (0:
    // none used yet) and whether an instance needs private memory for them.
    uint32_t nextPrivateSlot;
    uint8_t usesPrivateMemory;
    // Samplers only fetched through (bit per slot), and those a patch gave
    // back to the driver.
    uint32_t fetchSamplerMarks;
    uint32_t releasedSamplerMask;
    uint32_t controlPointWord;  // bits 0-5 input, 6-11 output control points
    // Hull phases, as the translation records them. Bits 4-5: a block that
    // writes patch constants and ends without a branch runs as one phase from
    // its first ENUM on, so those writes meet every value written there.
    uint8_t hullFlags;
    // Hull programs without a control-point phase copy their input control
    // points through: the pass-through phases made, and bit 0 of the flag
    // byte and of the mask beside it marking that one was made.
    uint16_t passThroughCount;
    uint8_t passThroughFlags;
    uint16_t passThroughMask;
    uint64_t uavCoherentMask;  // globally coherent UAVs
    uint64_t uavRovMask;       // rasterizer-ordered UAVs
    uint8_t gsByte;            // bits 2-7 the geometry instance count
    uint32_t recursionWord;    // 32 when a function of the program calls itself
    ScmSizeCounters sizeCounters;
    const void* inputWords;  // the token stream of the compile
    uint32_t inputLength;
    ScmSecondEntry* secondTable;
    uint32_t secondCount;
    ScmFixupRecord* fixups;
    uint32_t fixupCount;
    uint32_t fixupCapacity;
    // What the recompile check left for the recompiler and what the patch
    // handlers change, with the fixups of the copy being built.
    ScmRecompileWork recompile;
    // The recompiler's code buffer, kept across recompiles of this shader:
    // capacity in code words.
    void* recompileCode;
    uint32_t recompileCodeCapacity;
    // Function entries by code word; nothing fills them until calls through
    // tables are encoded.
    ScmCallEntry* callEntries;
    uint32_t callEntryCount;
    uint8_t callEntriesInUse;
    // The translation's program-end records: vertex views, kill-mask
    // writes, and the input slot that carries the coverage mask.
    uint32_t viewCount;
    uint32_t killMaskCount;
    ScmSemanticRecord coverageInput;
    // Immediates placed in constant slots: the list, the slots in use and
    // the constant range being filled.
    ScmImmConstant* immConstants;
    uint32_t immConstantCount;
    uint32_t immSlotMap[SCM_IMM_SLOTS / 32];
    uint8_t immRange;
    // Register allocation: the spill slot counter (predicate spill registers
    // while predicates are allocated, private-memory slots after), the first
    // predicate number made for reloads, the highest hardware predicate
    // handed out, half mode (64: half-precision registers in use), the
    // private-memory vec4 slots indexed arrays already take, and the layout
    // option words of the input layout.
    uint32_t spillCounter;
    uint32_t firstReloadPredicate;
    uint32_t highestPredicate;
    uint32_t halfMode;
    uint32_t privateArraySize;
    uint32_t layoutFlags;
    uint32_t inputFlags;
    uint32_t pixelInputFlags;
    uint32_t tableFlags;
    // The encoder: what the request asks (auxiliary word, compile word with
    // its forced extension words and heaps), the sampler and resource
    // summaries it gathers, and the facts it records (tableFlags bit 1 patch
    // table allocated, bit 3 texture slots above 128 remapped; layoutFlags
    // bit 0 EMITMSK present; accessFlags bit 7 memory access).
    uint64_t requestAux;
    uint32_t compileWord;
    uint16_t samplerMask;
    uint16_t samplerMax;
    uint32_t resourceUseMask[4];
    uint32_t resourceMaskA[4];
    uint32_t resourceMaskB[4];
    uint32_t resourceMaskC[4];
    uint8_t accessFlags;  // bit 7 memory access present
    uint8_t callTableMode;
    uint8_t constShiftFlag;
    uint32_t computeMode;
    ScmResourceSlotEntry resourceTable[32];
    // The return format of each texture slot's declaration (without the
    // request's auxiliary word); 7-10 are the integer formats.
    uint32_t textureFormats[SCM_LOW_RESOURCE_SLOTS];
    // Pixel inputs: read through an index, packed several slots to a
    // register, and where the special inputs were placed (bit 0 z input, 1
    // code-32 input, 2 code-37 input, 5 the z input's interpolation bit).
    uint8_t indexedInputs;
    uint8_t inputsPacked;
    uint8_t specialInputPlacement;
    // Bit 0: the packed layout put inputs other than the point size into
    // the point-size slot's registers.
    uint8_t pointSizeSlotShared;
    // Interpolation instructions stay in the code (else finalisation drops them).
    uint8_t keepInterpolationInstrs;
    // The program asks for an output slot above the used ones, which unit
    // operations that request a slot name; finalisation records its number.
    uint8_t extraOutputSlotRequest;
    uint32_t extraOutputSlot;
    // The callbacks the compile allocated this data struct's memory and its
    // instances' with. Later calls allocate and free through them whatever
    // client record they are handed, so a block always goes back where it
    // came from; releasing the data struct keeps them for the instances.
    ScmOwnerCallbacks owner;
    // The output writes of the final code by output slot (the low six bits
    // of an export's destination), and the indexed writes, whose slot only
    // the run knows and which may land in any: a patch that works on every
    // write of one output sizes its copy by them.
    uint16_t outputSlotWrites[SCM_OUTPUT_WRITE_SLOTS];
    uint32_t indexedOutputWrites;
    // The record's size is part of the interface: the GL driver allocates
    // and copies data structs by the size the library reports, so fields
    // added later take room from here.
    uint8_t reservedTail[1280 - 2 * SCM_OUTPUT_WRITE_SLOTS - 4];
};
static_assert(sizeof(ScmDataStruct) == 30304, "the data struct's size is what scmGetScmDataStructSize reports");

// One output write of the final code (an EMIT-family word): counted in
// all, and by the slot of its destination byte unless its destination is a
// register that indexes the outputs.
inline void scmCountOutputWrite(ScmDataStruct* ds, bool indexed, uint32_t destination) {
    ++ds->outputWriteCount;
    if (indexed) {
        ++ds->indexedOutputWrites;
        return;
    }
    uint16_t& n = ds->outputSlotWrites[destination % SCM_OUTPUT_WRITE_SLOTS];
    if (n != UINT16_MAX) ++n;
}
inline void scmResetOutputWrites(ScmDataStruct* ds) {
    ds->outputWriteCount = 0;
    ds->indexedOutputWrites = 0;
    for (uint16_t& n : ds->outputSlotWrites) n = 0;
}
// The writes that may reach output slot `slot`.
inline uint32_t scmOutputSlotWrites(const ScmDataStruct* ds, uint32_t slot) {
    return (slot < SCM_OUTPUT_WRITE_SLOTS ? ds->outputSlotWrites[slot] : 0u) + ds->indexedOutputWrites;
}
// The bytes of shared memory a compute shader declares (its fourth
// per-type word, which the description reports).
inline uint32_t& scmSharedMemoryWord(ScmDataStruct* ds) { return ds->shaderProps[3]; }
// Records the context's callbacks as the data struct's owner.
void scmRecordOwnerCallbacks(ScmDataStruct* ds, const ScmContext* ctx);
// The data struct's owner callbacks in the context, when it has any.
void scmUseOwnerCallbacks(const ScmDataStruct* ds, ScmContext* ctx);
// Frees the list of immediates placed in constant slots.
void scmFreeImmConstants(ScmDataStruct* ds);

// Option mask applied to the client's option word.
constexpr uint64_t SCM_OPTION_MASK = 0x6DDAFF72DE7FFEull;
constexpr uint64_t SCM_OPTION_MASK_NO_UNROLL = 0x6DDABF72DE7FFEull;

// Job bits.
constexpr uint32_t SCM_JOB_WIDE = 1u << 7;
constexpr uint32_t SCM_JOB_MOVED_OUTPUTS = 1u << 8;

int32_t scmInitDataStruct(ScmContext* ctx, ScmDataStruct* ds);
void scmResetSlotTables(ScmDataStruct* ds);
uint32_t irFindInputComponent(const ScmSlotTable* table, uint32_t slot, uint32_t semantic, uint32_t* component);
uint32_t irNextInputComponent(const ScmSlotTable* table, uint32_t* slot, uint32_t* component, uint32_t semantic,
                              uint32_t semanticIndex);

// Frees the tables a compile keeps in the data struct (not the list) and
// nulls them; the rest of the record stays as it is.
void scmReleaseDataStructTables(ScmContext* ctx, ScmDataStruct* ds);

// The end of the pipeline: the instance record from the final IR.
void scmRecordSystemValueSlots(ScmDataStruct* ds);
int32_t scmCopyOutputCode(ScmContext* ctx, ScmDataStruct* ds);
// Gives back the code and the tables of an instance (also an export).
extern "C" uint32_t scmDeleteShaderInstance_v7q(ScmContext* ctx, ScmShaderInfo* info);
int32_t scmFillShaderInfoTables(ScmDataStruct* ds);
