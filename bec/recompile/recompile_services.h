// The recompiler and the disassemblers as the rest of the back end calls
// them.
#pragma once

#include <cstdint>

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
// words; `wordCount` bounds what is written.
void rcmpPatchBranchOffsets(ScmDataStruct* ds, RcmpFixupList fixups, void* code, uint32_t wordCount);

// One recompile check or recompile: the context, the data struct of the
// stage in front, the current and resolved state keys of each shader type
// (vertex, geometry, pixel, domain, hull, compute; only the shader's own
// pair is set), the user clip planes (five floats a plane) and the instance
// being built.
struct ScmRecompileArgs {
    ScmContext* context;
    ScmDataStruct* previousStage;
    void* currentKeys[6];
    void* resolvedKeys[6];
    const float* clipPlaneTable;
    ScmShaderInfo* newInfo;
};

// A patch handler rewrites the unpacked words of the copy in place and
// returns a negative value when it fails, which ends the recompile. `index`
// is its place in its list shifted left by 16.
typedef int32_t (*RcmpPatchHandler)(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                    uint32_t index);

// The handler lists of the six shader types, one after another: pixel 23,
// vertex 13, compute 1, geometry 9, domain 8, hull 6.
constexpr uint32_t RCMP_PATCH_ENTRIES = 60;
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
void rcmpFreeFixupList(ScmDataStruct* ds, ScmRecompileWork* work);
