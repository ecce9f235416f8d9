// The end of the pipeline: system-value slots, the code and the component
// tables of the instance, and the interface tables kept in the data struct.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kInputSystemValues[] = {24, 65, 25, 64, 66, 0, 29, 26, 35, 55, 32, 37, 5, 59, 22, 20, 21, 27};
constexpr uint32_t kOutputSystemValues[] = {0, 32, 4, 11, 33, 12, 34, 22, 23, 27, 63, 26};
constexpr uint32_t kCodeWordBytes = 16;
constexpr uint32_t kCodeSpareBytes = 16;
constexpr uint32_t kOutputPointSize = 4;  // its presence marks property byte 2 bit 6
// A private-memory slot holds one 32-bit component of an invocation.
constexpr uint64_t kPrivateSlotBytes = 4;

bool slotUsed(const ScmSlotTable& t, uint32_t s) {
    for (const ScmSlotEntry& e : t.slots[s])
        if (e.flags & SCM_SLOT_USED) return true;
    return false;
}

// Records where each listed semantic sits; `masks` also gathers the used
// components per semantic, `full` writes the component too.
template <size_t N>
void recordSlots(ScmSlotTable& t, ScmSemanticRecord* map, uint32_t mapBase, uint32_t mapCount,
                 const uint32_t (&codes)[N], bool masks, bool (*full)(uint32_t)) {
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        if (!slotUsed(t, s)) continue;
        t.slotMask |= 1ull << (s % 64);
        for (uint32_t code : codes) {
            uint32_t c = 0;
            if (!irFindInputComponent(&t, s, code, &c) || code - mapBase >= mapCount) continue;
            ScmSemanticRecord& r = map[code - mapBase];
            r.present = 1;
            r.slot = s;
            if (full(code)) r.component = c;
        }
        if (!masks) continue;
        for (uint32_t c = 0; c < 4; ++c) {
            const ScmSlotEntry& e = t.slots[s][c];
            if ((e.flags & SCM_SLOT_USED) && e.semantic - mapBase < mapCount)
                map[e.semantic - mapBase].componentMask |= 1u << c;
        }
    }
}

bool always(uint32_t) { return true; }
// Outputs 11 and 34 record where they are, not which component.
bool outputWithComponent(uint32_t code) { return code != 11 && code != 34; }

constexpr uint32_t kPatchCodes[] = {38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};

uint32_t entryFlags(const ScmSlotEntry& e) {
    auto bit = [](uint32_t v, uint32_t from, uint32_t to) { return ((v >> from) & 1u) << to; };
    return bit(e.flags, 4, 0) | bit(e.flags, 5, 1) | bit(e.flags, 7, 2) | bit(e.flags2, 0, 3) | bit(e.flags2, 1, 4) |
           bit(e.flags2, 2, 5) | bit(e.flags2, 3, 6) | bit(e.flags2, 5, 7) | bit(e.flags2, 7, 8) |
           (uint32_t(e.marks) & 0x7) << 9 | ((uint32_t(e.marks) >> 3) & 0x3F) << 12 |
           ((e.flags2 & SCM_SLOT_SHADE_MODEL) ? SCM_ENTRY_SHADE_MODEL : 0u);
}

int32_t fillTable(ScmContext* ctx, const ScmSlotTable& t, ScmComponentTable& out) {
    uint32_t count = 0;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s)
        for (const ScmSlotEntry& e : t.slots[s]) count += e.flags & SCM_SLOT_USED;
    out.count = uint8_t(count);
    out.slotMask = 0;
    out.flags = 0;
    out.entries = nullptr;
    if (!count) return SCM_OK;
    void* p = nullptr;
    const int32_t st = irAlloc(ctx, uint64_t(count) * sizeof(ScmComponentEntry), &p);
    if (scmFailed(st)) return st;
    out.entries = static_cast<ScmComponentEntry*>(p);
    uint32_t n = 0;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        if (!slotUsed(t, s)) continue;
        if (s < 48) out.slotMask |= 1ull << s;
        for (uint32_t c = 0; c < 4; ++c) {
            const ScmSlotEntry& e = t.slots[s][c];
            if (!(e.flags & SCM_SLOT_USED)) continue;
            ScmComponentEntry& o = out.entries[n++];
            o.flags = entryFlags(e);
            o.semantic = e.semantic;
            o.semanticIndex = uint8_t(e.semanticIndex);
            o.reg = uint8_t(e.reg);
            o.slot = uint8_t(s);
            o.component = uint8_t(c);
        }
    }
    return SCM_OK;
}

template <typename T>
int32_t copyTable(ScmContext* ctx, const T* from, uint32_t count, T** to) {
    void* p = nullptr;
    const int32_t s = irAlloc(ctx, uint64_t(count) * sizeof(T), &p);
    if (scmFailed(s)) return s;
    std::memcpy(p, from, uint64_t(count) * sizeof(T));
    *to = static_cast<T*>(p);
    return SCM_OK;
}

}  // namespace

void scmRecordSystemValueSlots(ScmDataStruct* ds) {
    recordSlots(ds->inputSlots, ds->inputSemanticMap, 0, SCM_SEMANTIC_CODES, kInputSystemValues, true, always);
    recordSlots(ds->outputSlots, ds->outputSemanticMap, 0, SCM_SEMANTIC_CODES, kOutputSystemValues, true,
                outputWithComponent);
    if (ds->outputSemanticMap[kOutputPointSize].present) reinterpret_cast<uint8_t*>(ds->shaderProps)[2] |= 0x40;
    const uint32_t type = scmShaderType(ds->versionToken);
    if (type == SCM_TYPE_HULL || type == SCM_TYPE_DOMAIN)
        recordSlots(ds->patchSlots, ds->patchSemanticMap, SCM_PATCH_SEMANTIC_FIRST, SCM_PATCH_SEMANTICS, kPatchCodes,
                    false, always);
}

int32_t scmFillShaderInfoTables(ScmDataStruct* ds) {
    ScmContext* ctx = ds->context;
    ScmShaderInfo* info = ds->shaderInfo;
    info->inputTable.entries = info->outputTable.entries = info->patchTable.entries = nullptr;
    int32_t s = fillTable(ctx, ds->inputSlots, info->inputTable);
    if (!scmFailed(s)) s = fillTable(ctx, ds->outputSlots, info->outputTable);
    if (!scmFailed(s)) s = fillTable(ctx, ds->patchSlots, info->patchTable);
    if (scmFailed(s)) return s;
    info->inputTable.flags = (ds->inputSemanticMap[26].present ? 1u : 0u) |
                             (ds->inputSemanticMap[24].present ? 2u : 0u) |
                             (ds->inputSemanticMap[56].present ? 4u : 0u);
    return SCM_OK;
}

namespace {

int32_t copyOutputCode(ScmContext* ctx, ScmDataStruct* ds);

// The private memory an invocation of the final code touches: a read or
// write at a fixed slot reaches that slot and the components it repeats
// over; one at a run-time index may reach any slot of the arrays kept in
// memory. The driver sizes the stage's scratch allocation from it.
uint32_t privateMemoryBytes(const ScmDataStruct* ds) {
    const IrProgram* prog = ds->program;
    const uint64_t arrays = 4ull * ds->privateArraySize;
    uint64_t slots = 0;
    for (const IrInstr* i = prog->functions ? prog->functions[0].firstIr : nullptr; i; i = i->next) {
        if (i->opcode != EU_PM_RD && i->opcode != EU_PM_WR) continue;
        const IrOperand& at = i->src[1];
        const uint64_t end = at.opType == IR_REG_IMMEDIATE ? uint64_t(at.reg) + i->repeat + 1 : arrays;
        slots = std::max(slots, std::max(end, arrays));
    }
    return uint32_t(std::min<uint64_t>(slots * kPrivateSlotBytes, UINT32_MAX));
}

}  // namespace

int32_t scmCopyOutputCode(ScmContext* ctx, ScmDataStruct* ds) {
    ScmShaderInfo* info = ds->shaderInfo;
    info->code = info->extraTable = nullptr;
    info->inputTable.entries = info->outputTable.entries = info->patchTable.entries = nullptr;
    const int32_t s = copyOutputCode(ctx, ds);
    // A failed copy leaves nothing of this compile in the instance.
    if (scmFailed(s)) scmDeleteShaderInstance_v7q(ctx, info);
    return s;
}

namespace {

int32_t copyOutputCode(ScmContext* ctx, ScmDataStruct* ds) {
    ScmShaderInfo* info = ds->shaderInfo;
    IrProgram* prog = ds->program;
    void* code = nullptr;
    int32_t s = irAlloc(ctx, uint64_t(ds->codeWordCount) * kCodeWordBytes + kCodeSpareBytes, &code);
    if (scmFailed(s)) return s;
    info->code = code;
    // One word per issue group; never more words than were counted.
    uint8_t* out = static_cast<uint8_t*>(code);
    uint32_t words = 0;
    for (IrInstr* i = prog->functions ? prog->functions[0].firstIr : nullptr; i && words < ds->codeWordCount;
         i = i->next) {
        // Only the first instruction of a group keeps the group's code word.
        if (i->prev && (i->prev->groupFlags & IR_GROUP_PAIRED)) continue;
        std::memcpy(out + uint64_t(words++) * kCodeWordBytes, i->code, kCodeWordBytes);
    }
    info->dataStruct = ds;
    info->codeSize = ds->codeWordCount * kCodeWordBytes;
    std::memcpy(info->props, ds->shaderProps, sizeof info->props);
    info->outputMask = ds->outputMask;
    if (scmFailed(s = scmFillShaderInfoTables(ds))) return s;
    if (scmShaderType(ds->versionToken) == SCM_TYPE_HULL && ctx->clientKind != SCM_CLIENT_NO_FRONT_END) {
        uint32_t& w = ds->shaderProps[2];
        const uint32_t a = ((w >> 14) - 1) & 7, b = ((w >> 17) - 1) & 7;
        w = (w & ~(0x3Fu << 14)) | a << 14 | b << 17;
    }
    // The instance owns the constant-patch table from here on.
    info->extraTable = prog->extraTable;
    info->extraCount = prog->extraTable ? prog->extraCount : 0;
    if (info->extraCount) ds->recompileFlags |= 0x02;  // a patched copy carries these entries too
    prog->extraTable = nullptr;
    prog->extraCount = 0;
    // The data struct keeps the code words of functions entered by table.
    irFree(ctx, ds->callEntries);
    ds->callEntries = prog->callTable;
    ds->callEntryCount = prog->callTable ? prog->callTableCount : 0;
    ds->callEntriesInUse = ds->callEntryCount ? 1 : 0;
    prog->callTable = nullptr;
    prog->callTableCount = 0;
    info->inputRegCount = ds->inputSlots.componentCount / 4;
    info->outputRegCount = ds->outputSlots.componentCount / 4;
    info->outputSlotCount = ds->outputSlots.slotCount;
    info->gprCount = (ds->gprComponentCount + 3) / 4;
    info->modeByte = ds->modeByte;
    info->groupMode = ds->groupMode;
    info->scratchBytes = privateMemoryBytes(ds);

    std::memcpy(ds->programWords, prog->programWords, sizeof ds->programWords);
    ds->interfaceCount = prog->interfaceCount;
    ds->functionTableCount = prog->functionTableCount;
    ds->functionBodyCount = prog->bodyCount;
    if (!ds->interfaceCount || !ds->functionTableCount || !ds->functionBodyCount) return SCM_OK;
    ds->interfaces = nullptr;
    ds->functionTables = nullptr;
    ds->functionBodies = nullptr;
    s = copyTable(ctx, prog->interfaces, ds->interfaceCount, &ds->interfaces);
    if (!scmFailed(s)) s = copyTable(ctx, prog->functionTables, ds->functionTableCount, &ds->functionTables);
    if (!scmFailed(s)) s = copyTable(ctx, prog->bodies, ds->functionBodyCount, &ds->functionBodies);
    if (scmFailed(s)) {
        irFree(ctx, ds->interfaces);
        irFree(ctx, ds->functionTables);
        irFree(ctx, ds->functionBodies);
        ds->interfaces = nullptr;
        ds->functionTables = nullptr;
        ds->functionBodies = nullptr;
        ds->interfaceCount = ds->functionTableCount = ds->functionBodyCount = 0;
    }
    return s;
}

}  // namespace
