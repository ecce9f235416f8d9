// Patches that give a shader an output it did not write: an input passed
// straight through (semantics 15 and 68 of vertex shaders) and the point
// size of a domain shader. Each adds its table entries and exports the value
// before the program starts. Beside them, the vertex id a vertex shader
// reads taken from an added input in place of the chip's count.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemPointSize = 26;
// The chip's vertex id, and the semantic of an attribute with no system
// meaning, which the added input that replaces the id is.
constexpr uint32_t kSemVertexId = 25, kSemPlainInput = 27;
constexpr uint8_t kAddedEntry = 0x05;  // added by a patch, interpolated
constexpr uint64_t kEmit = 0x070E00E400000000ull;
constexpr uint64_t kMove = 0x0000005200000000ull;             // MOV, one component, bits unchanged
constexpr uint64_t kLoadSystemValue = 0x000200E100000000ull;  // ILD_SGV
constexpr uint64_t kWaitLoad = 0x000000FD00200000ull;         // CHECK of the load
constexpr uint32_t kPointSizeValue = 2;
constexpr uint8_t kEmitOneComponent = 0x02, kLoadModifier = 0x42;
constexpr uint32_t kInputSlots = 32, kOutputSlots = 48, kNoSlot = 255;

uint32_t lowestFree(uint64_t mask, uint32_t slots) {
    for (uint32_t s = 0; s < slots; ++s)
        if (!((mask >> s) & 1)) return s;
    return kNoSlot;
}

uint32_t nextSlotAfterUsed(const ScmComponentTable& t) {
    if (!t.count || !t.entries) return 1;
    uint32_t high = 0;
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.entries[i].slot > high) high = t.entries[i].slot;
    return high + 1;
}

ScmComponentEntry entry(uint32_t semantic, uint32_t reg, uint32_t slot) {
    ScmComponentEntry e{};
    e.flags = kAddedEntry;
    e.semantic = semantic;
    e.reg = uint8_t(reg);
    e.slot = uint8_t(slot);
    return e;
}

uint64_t emitOf(uint32_t reg, uint32_t slot) {
    uint64_t w = rcmpWithReg(rcmpWithReg(kEmit, RCMP_SRC0, reg), RCMP_DST, slot);
    euSetField(w, RCMP_MODIFIER, 8, kEmitOneComponent);
    return w;
}

// A new input register past the counted registers needs room of its own.
void coverRegister(ScmRecompileWork* work, uint32_t reg) {
    if (reg < work->tempRegs) return;
    const uint32_t grown = work->tempRegs + 4;
    work->tempRegs = grown > reg + 4 ? grown : reg + 4;
}

void copyAll(RcmpRewrite& rw) {
    for (uint32_t i = 0; i < rw.oldCount(); ++i) rw.copy(i);
}

int32_t forwardSemantic(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                        uint32_t semantic) {
    ScmShaderInfo* info = ds->shaderInfo;
    const uint32_t reg = 4 * work->inputCount;
    const uint32_t in = lowestFree(info->inputTable.slotMask, kInputSlots);
    const uint32_t out = lowestFree(info->outputTable.slotMask, kOutputSlots);
    if (scmFailed(rcmpAppendComponentEntry(ds, &info->inputTable, entry(semantic, reg, in))) ||
        scmFailed(rcmpAppendComponentEntry(ds, &info->outputTable, entry(semantic, reg, out))))
        return SCM_E_OUTOFMEMORY;
    RcmpRewrite rw(args, ds, work, words);
    rw.insert(emitOf(reg, out));
    copyAll(rw);
    work->inputCount += 1;
    work->outputCount += 1;
    coverRegister(work, reg);
    return rw.finish();
}

}  // namespace

int32_t rcmpPatchForwardSemantic15(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                   uint32_t) {
    return forwardSemantic(args, ds, work, words, 15);
}

int32_t rcmpPatchForwardSemantic68(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                   uint32_t) {
    return forwardSemantic(args, ds, work, words, 68);
}

// A vertex the chip fetches as a copy of another (the lines of a stippled
// draw whose ends each need their own distance go out as an unindexed draw
// of copies) keeps the vertex id of the vertex it copies: the driver hands
// that id in as an added integer input, which replaces the chip's count in
// the id's register before the program reads it.
int32_t rcmpPatchVertexIdInput(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                               uint32_t) {
    ScmShaderInfo* info = ds->shaderInfo;
    const int32_t id = rcmpFindInput(info->inputTable, kSemVertexId, 0);
    // The recompile check asks for this patch only where the id is read.
    if (id < 0) return SCM_E_UNEXPECTED;
    const uint32_t idReg = info->inputTable.entries[id].reg;
    const uint32_t reg = 4 * work->inputCount;
    const uint32_t in = lowestFree(info->inputTable.slotMask, kInputSlots);
    // Every input slot taken leaves no room for the id.
    if (in == kNoSlot) return SCM_E_INVALIDARG;
    if (scmFailed(rcmpAppendComponentEntry(ds, &info->inputTable, entry(kSemPlainInput, reg, in))))
        return SCM_E_OUTOFMEMORY;
    RcmpRewrite rw(args, ds, work, words);
    rw.insert(rcmpWithReg(rcmpWithReg(kMove, RCMP_DST, idReg), RCMP_SRC0, reg));
    copyAll(rw);
    work->inputCount += 1;
    coverRegister(work, reg);
    return rw.finish();
}

int32_t rcmpPatchDomainPointSize(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                 uint32_t) {
    ScmShaderInfo* info = ds->shaderInfo;
    uint32_t slot = kNoSlot, at = 0, reg = 4 * work->inputCount;
    if (rcmpFindComponentEntry(&info->inputTable, &slot, &at, kSemPointSize, 255)) {
        // A shader that reads the point size already loads it into its own register.
        reg = info->inputTable.entries[at].reg;
    } else {
        if (scmFailed(rcmpAppendComponentEntry(ds, &info->inputTable,
                                               entry(kSemPointSize, reg, nextSlotAfterUsed(info->inputTable)))))
            return SCM_E_OUTOFMEMORY;
        work->inputCount += 1;
    }
    const uint32_t out = nextSlotAfterUsed(info->outputTable);
    if (scmFailed(rcmpAppendComponentEntry(ds, &info->outputTable, entry(kSemPointSize, reg, out))))
        return SCM_E_OUTOFMEMORY;
    info->outputTable.flags |= 1;
    RcmpRewrite rw(args, ds, work, words);
    uint64_t load = rcmpWithReg(rcmpWithReg(kLoadSystemValue, RCMP_SRC0, kPointSizeValue), RCMP_DST, reg);
    euSetField(load, RCMP_MODIFIER, 8, kLoadModifier);
    rw.insert(load);
    rw.insert(kWaitLoad);
    rw.insert(emitOf(reg, out));
    copyAll(rw);
    work->outputCount += 1;
    coverRegister(work, reg);
    return rw.finish();
}
