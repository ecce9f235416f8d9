// The recompiler and the disassemblers as the rest of the back end calls
// them.
#pragma once

#include <cstdint>

#include "core/services/scm_state_records.h"

struct ScmContext;
struct ScmDataStruct;
struct ScmShaderInfo;
struct ScmRecompileWork;

constexpr int32_t RCMP_E_HANDLER = int32_t(0x80004005);

// Numbers the instance's constant-patch records by the code word and the
// place in its group of the move each names; 0 or 0x8007000E.
int32_t scmNumberTableEntriesByGroup(ScmDataStruct* ds, const void* code, uint32_t wordCount);

struct ScmFixupRecord;
struct ScmConstPatchRecord;

// A fixup list as the code-moving passes see it.
struct RcmpFixupList {
    ScmFixupRecord* records;
    uint32_t count;
};

// Moves every recorded position equal to `from` to `to`, each field at most
// once until the marks are reset: instruction positions of the fixups and the
// constant-patch records (wordLevel 0), or the code words of the fixups and
// the call entries (wordLevel 1).
void rcmpRemapFixupRegister(ScmDataStruct* ds, RcmpFixupList fixups, ScmConstPatchRecord* patches, uint32_t patchCount,
                            uint32_t from, uint32_t to, uint32_t wordLevel);
// Clears the marks of one remapping.
void rcmpResetFixups(ScmDataStruct* ds, RcmpFixupList fixups, ScmConstPatchRecord* patches, uint32_t patchCount);
// Writes every fixup's branch offset (or return address) into 128-bit code
// words; `wordCount` bounds what is written. 0x80070057, with nothing
// written, when a target is out of its branch's reach.
int32_t rcmpPatchBranchOffsets(ScmDataStruct* ds, RcmpFixupList fixups, void* code, uint32_t wordCount);

// One recompile check or recompile: the context, the data struct of the
// stage in front, the current and resolved state keys of each shader type
// (vertex, geometry, pixel, domain, hull, compute; only the shader's own
// pair is set), the user clip planes (five floats a plane) and the instance
// being built.
struct ScmRecompileArgs {
    ScmContext* context;
    ScmDataStruct* previousStage;
    // The geometry and domain stages the request names, or null: the
    // stage in front of the pixel stage is the first of them present.
    ScmDataStruct* geometryStage;
    ScmDataStruct* domainStage;
    void* currentKeys[6];
    void* resolvedKeys[6];
    const float* clipPlaneTable;
    ScmShaderInfo* newInfo;
};

// Stages in the order of the key pairs.
enum RcmpStage : int {
    RCMP_STAGE_VERTEX = 0,
    RCMP_STAGE_GEOMETRY = 1,
    RCMP_STAGE_PIXEL = 2,
    RCMP_STAGE_DOMAIN = 3,
    RCMP_STAGE_HULL = 4,
    RCMP_STAGE_COMPUTE = 5,
};

// The vertex key: the driver's state word without its bit 15 (bits 0-5
// clip planes, 6 planes active, 7-14 clip distances, 15 spare, 16-23 flags,
// 24-26 texture heap, 27-29 sampler heap), then the driver's fields. The
// keys of the other types have the layout of their state records.
struct RcmpVertexKey {
    uint32_t state;
    uint8_t zero[12];
    uint16_t inputMasks[6];  // signed norm, unsigned norm, signed int, unsigned int, unscaled w, legacy samplers
    uint32_t cubeCodes[8];
    uint32_t multisampleFetchMask[4];
    uint32_t threeComponentFetchMask;
    uint64_t clampOutputMask;
    uint32_t srgbDecodeMask;
};
static_assert(sizeof(RcmpVertexKey) == 96);

// The stage of a version token (-1 for none), the size of its key, and the
// copies between a driver's state record and a key.
int rcmpStageOf(uint32_t versionToken);
uint32_t rcmpKeySize(int stage);
void rcmpKeyFromState(int stage, void* key, const void* state);
void rcmpKeyToState(int stage, void* state, const void* key);
struct ScmInstanceRequest;
// Fills `args` for the data struct's shader type: both keys from the
// request's state record; 0, 0x80070057 for a type without keys, or
// 0x8007000E (nothing kept) when a key cannot be allocated.
int32_t scmBuildStateKey(ScmRecompileArgs* args, ScmDataStruct* ds, ScmContext* ctx, const ScmInstanceRequest* req);
void scmFreeStateKey(ScmRecompileArgs* args, uint32_t versionToken);
// 1 when the data struct's current instance needs patching for the current
// key, with the patch mask, size estimate and patch-entry count left in the
// data struct's recompile work record and the resolved key filled; else 0.
extern "C" uint32_t scmNeedRecompile_v7q(ScmRecompileArgs* args, ScmDataStruct* ds);

// A patch handler rewrites the unpacked words of the copy in place and
// returns a negative value when it fails, which ends the recompile. `index`
// is its place in its list shifted left by 16.
typedef int32_t (*RcmpPatchHandler)(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                    uint32_t index);

// The handler lists of the six shader types, one after another: pixel 24,
// vertex 13, compute 1, geometry 9, domain 8, hull 6.
constexpr uint32_t RCMP_PATCH_ENTRIES = 62;
extern const RcmpPatchHandler rcmpPatchTable[RCMP_PATCH_ENTRIES];
// The list of a shader type (its first entry and length, and which entry
// selects the resource heaps); false for a type with none.
bool rcmpPatchList(uint32_t shaderType, uint32_t* first, uint32_t* length, uint32_t* heapEntry);

// Packs unpacked words back into code words (at most `capacity`), moving
// every fixup to the code words its positions fall in; 0, or 0x80004005 when
// the words need more room than there is.
int32_t rcmpRepackCode(ScmDataStruct* ds, void* out, uint32_t capacity, uint32_t* outCount, const uint64_t* words,
                       uint32_t wordCount, RcmpFixupList fixups, uint32_t forceExtension);
// Builds the patched instance `args->newInfo` from the data struct's current
// instance with the handlers of `ds->recompile.patchMask`; 0, 0x8007000E, or
// 0x80004005 when a handler fails.
extern "C" int32_t scmRecompile_v7q(ScmRecompileArgs* args, ScmDataStruct* ds);
void rcmpStoreInstanceCounts(ScmRecompileArgs* args, ScmDataStruct* ds, const ScmRecompileWork* work);
// A rebuild that fails leaves the driver without the instance its draws
// need: one line on stderr says which shader and why, after the words
// "shader rebuild failed".
void rcmpReportRebuildFailure(const ScmDataStruct* ds, const char* format, ...) __attribute__((format(printf, 2, 3)));
void rcmpFreeFixupList(ScmDataStruct* ds, ScmRecompileWork* work);
