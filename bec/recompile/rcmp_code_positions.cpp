// Code positions that passes moving final code must carry along: branch and
// target positions of the fixups, the moves of the constant-patch table and
// the call entries. A remapping runs as many single moves; the marks keep a
// value that one move produced from being taken again by a later move.
#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

void moveOnce(uint32_t& field, uint32_t& moved, uint32_t from, uint32_t to) {
    if (field == from && !moved) {
        field = to;
        moved = 1;
    }
}

uint64_t loadHalf(const uint8_t* code, uint32_t word, uint32_t half) {
    uint64_t v;
    std::memcpy(&v, code + uint64_t(word) * 16 + half * 8, 8);
    return v;
}

void storeHalf(uint8_t* code, uint32_t word, uint32_t half, uint64_t v) {
    std::memcpy(code + uint64_t(word) * 16 + half * 8, &v, 8);
}

// Forms whose offset field is a branch offset; other forms keep operands
// there and a fixup of theirs is kept only for its positions.
bool hasOffsetField(uint32_t op) { return euInRange(op, EU_B, EU_BRL) || op == EU_JUMP; }

}  // namespace

void rcmpRemapFixupRegister(ScmDataStruct* ds, RcmpFixupList fixups, ScmConstPatchRecord* patches, uint32_t patchCount,
                            uint32_t from, uint32_t to, uint32_t wordLevel) {
    if (from == to) return;
    for (uint32_t i = 0; fixups.records && i < fixups.count; ++i) {
        ScmFixupRecord& r = fixups.records[i];
        if (wordLevel) {
            moveOnce(r.bundleIndex, r.bundleIndexMoved, from, to);
            moveOnce(r.targetBundle, r.targetBundleMoved, from, to);
        } else {
            moveOnce(r.instrIndex, r.instrIndexMoved, from, to);
            moveOnce(r.targetIndex, r.targetIndexMoved, from, to);
        }
    }
    if (!wordLevel) {
        for (uint32_t i = 0; patches && i < patchCount; ++i) {
            ScmConstPatchRecord& p = patches[i];
            if (p.instrIndex == from && !(p.slotComp & SCM_PATCH_NUMBERED)) {
                p.instrIndex = to;
                p.slotComp |= SCM_PATCH_NUMBERED;
            }
        }
        return;
    }
    if (!ds || !ds->callEntriesInUse) return;
    for (uint32_t i = 0; ds->callEntries && i < ds->callEntryCount; ++i) {
        ScmCallEntry& e = ds->callEntries[i];
        if (e.codeWord == from && !(e.flags & SCM_CALL_ENTRY_MOVED)) {
            e.codeWord = to;
            e.flags |= SCM_CALL_ENTRY_MOVED;
        }
    }
}

void rcmpResetFixups(ScmDataStruct* ds, RcmpFixupList fixups, ScmConstPatchRecord* patches, uint32_t patchCount) {
    for (uint32_t i = 0; fixups.records && i < fixups.count; ++i) {
        ScmFixupRecord& r = fixups.records[i];
        r.bundleIndexMoved = r.targetBundleMoved = r.instrIndexMoved = r.targetIndexMoved = 0;
    }
    for (uint32_t i = 0; patches && i < patchCount; ++i) patches[i].slotComp &= uint8_t(~SCM_PATCH_NUMBERED);
    if (!ds || !ds->callEntriesInUse) return;
    for (uint32_t i = 0; ds->callEntries && i < ds->callEntryCount; ++i)
        ds->callEntries[i].flags &= uint8_t(~SCM_CALL_ENTRY_MOVED);
}

namespace {

// Whether a branch's target fits its 17-bit offset field: a JUMP names the
// code word itself, other branches a signed distance.
bool offsetFits(const ScmFixupRecord& r) {
    if (r.absolute) return r.targetBundle <= EU_BRANCH_OFFSET_MASK;
    const int64_t d = int64_t(r.targetBundle) - int64_t(r.bundleIndex);
    constexpr int64_t kReach = (int64_t(EU_BRANCH_OFFSET_MASK) + 1) / 2;
    return d >= -kReach && d < kReach;
}

}  // namespace

int32_t rcmpPatchBranchOffsets(ScmDataStruct*, RcmpFixupList fixups, void* code, uint32_t wordCount) {
    auto* words = static_cast<uint8_t*>(code);
    // Words added since encoding can push a target out of reach; a wrapped
    // offset would send the branch elsewhere, so nothing is written then.
    for (uint32_t i = 0; words && fixups.records && i < fixups.count; ++i) {
        const ScmFixupRecord& r = fixups.records[i];
        if (r.bundleIndex < wordCount && !r.returnAddress && !offsetFits(r)) return SCM_E_INVALIDARG;
    }
    for (uint32_t i = 0; words && fixups.records && i < fixups.count; ++i) {
        const ScmFixupRecord& r = fixups.records[i];
        if (r.bundleIndex >= wordCount) continue;
        if (r.returnAddress) {
            // The IADDI in front of the call builds the return address; word
            // 0 is never looked at.
            for (uint32_t k = r.bundleIndex; k-- > 1;) {
                uint64_t lo = loadHalf(words, k, 0);
                if (euField(lo, 32, 8) != (EU_IADDI >> 24)) continue;
                euSetField(lo, 13, 13, (0u - r.bundleIndex) & EU_RETURN_IMM_MASK);
                storeHalf(words, k, 0, lo);
                break;
            }
            continue;
        }
        uint64_t hi = loadHalf(words, r.bundleIndex, 1);
        if (!hasOffsetField(euOpcodeOfWord(hi))) continue;
        // A JUMP names its target's code word itself.
        const uint32_t offset = r.absolute ? r.targetBundle : r.targetBundle - r.bundleIndex;
        euSetField(hi, 13, 17, offset & EU_BRANCH_OFFSET_MASK);
        storeHalf(words, r.bundleIndex, 1, hi);
    }
    return SCM_OK;
}
