// The recompiler and the disassemblers as the rest of the back end calls
// them.
#pragma once

#include <cstdint>

struct ScmDataStruct;
struct ScmShaderInfo;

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
