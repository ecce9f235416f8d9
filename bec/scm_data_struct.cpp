// Data-struct initialisation: option mask, slot tables, resource and
// constant limits, and the walks over the slot tables.
#include "bec/scm_data_struct.h"

#include <cstring>

#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSmallPoolElement = 32;
constexpr uint32_t kSmallPoolPerChunk = 256;
constexpr uint32_t kTableEntriesInitial = 16;
constexpr uint32_t kTgsmResetBase = 24;

// Register-number counters of a fresh program, in their order.
constexpr uint32_t kTempCounterStart = 12119;
constexpr uint32_t kTempCounter2Start = 13663;
constexpr uint32_t kCounter12135Start = 12135;
constexpr uint32_t kPredCounterStart = 2111;
constexpr uint32_t kSpillCounterStart = 50400;
constexpr uint32_t kLaterRegCounterStart = 10240;
// Lowering passes number their temporaries (counter - 37800) x 4.
constexpr uint32_t kLowerTempStart = 50400;
constexpr uint32_t kScheduleModeDefault = 2;

constexpr uint32_t kBudgetMax = 1024;

bool isType(const ScmDataStruct* ds, uint32_t type) { return scmShaderType(ds->versionToken) == type; }

uint32_t resourceSlotLimit(const ScmContext* ctx, uint32_t type) {
    if (ctx->clientKind == SCM_CLIENT_GL || ctx->chipCode <= 9) return 17;
    if (ctx->chipCode > 11) {
        if (type == SCM_TYPE_COMPUTE) return 176;
        return type == SCM_TYPE_PIXEL ? 27 : 17;
    }
    if (type == SCM_TYPE_VERTEX) return 41;
    return type == SCM_TYPE_GEOMETRY ? 33 : 53;
}

// Budget by vertex, geometry, hull and domain.
struct StageBudgets {
    uint32_t vertex, geometry, hull, domain;
    uint32_t of(uint32_t type) const {
        switch (type) {
        case SCM_TYPE_VERTEX: return vertex;
        case SCM_TYPE_GEOMETRY: return geometry;
        case SCM_TYPE_HULL: return hull;
        default: return domain;
        }
    }
};

uint32_t constantBudget(const ScmContext* ctx, uint32_t type, uint32_t jobFlags) {
    const bool large = (ctx->optionBitsB & 0x04) != 0;
    const uint32_t requested = ((jobFlags >> 15) & 0x1FF) * 4;
    const uint32_t clientRequest = requested < kBudgetMax ? requested : kBudgetMax;
    uint32_t budget;
    if (type == SCM_TYPE_COMPUTE)
        budget = 1024;
    else if (type == SCM_TYPE_PIXEL)
        budget = large ? 256 : 1024;
    else if (ctx->clientKind == SCM_CLIENT_GL)
        budget = large ? StageBudgets{256, 1024, 384, clientRequest}.of(type) : clientRequest;
    else if (ctx->chipCode <= 9)
        budget = large ? StageBudgets{256, 1024, 384, 1024}.of(type) : 1024;
    else if (ctx->chipCode <= 11)
        budget = (large ? StageBudgets{256, 1024, 384, 0} : StageBudgets{512, 512, 0, 0}).of(type);
    else
        budget = (large ? StageBudgets{256, 1024, 384, 128} : StageBudgets{512, 256, 128, 128}).of(type);
    return ctx->optionValues[14] ? kBudgetMax : budget;
}

void resetTrailer(ScmSlotTable& t, uint16_t firstSlot) {
    t.firstSlot = firstSlot;
    t.slotCount = 0;
    t.secondCount = 0;
    t.lastIndex = -1;
}

int32_t allocTable(ScmContext* ctx, IrTable& t, uint32_t entryBytes) {
    t.count = 0;
    t.capacity = kTableEntriesInitial;
    return irAlloc(ctx, uint64_t(entryBytes) * kTableEntriesInitial, &t.entries);
}

}  // namespace

void scmResetSlotTables(ScmDataStruct* ds) {
    resetTrailer(ds->inputSlots, SCM_SLOTS);
    resetTrailer(ds->outputSlots, SCM_OUTPUT_SLOTS_RESET);
    for (auto& slot : ds->inputSlots.slots)
        for (ScmSlotEntry& e : slot) {
            e.flags &= 0xF0;
            e.semantic = SCM_SEMANTIC_NONE;
            e.words[0] = e.words[1] = 0;
            e.bytes[0] = e.bytes[1] = 255;
            e.flags2 &= uint8_t(~0x10);
            e.marks &= uint16_t(~0x600);
        }
    for (uint32_t s = 0; s < SCM_OUTPUT_SLOTS_RESET; ++s)
        for (ScmSlotEntry& e : ds->outputSlots.slots[s]) {
            e.flags &= 0xF0;
            e.semantic = SCM_SEMANTIC_NONE;
            e.reg = IR_NONE;
        }
    if (isType(ds, SCM_TYPE_HULL)) {
        ds->patchSlots.firstSlot = SCM_SLOTS;
        for (auto& slot : ds->patchSlots.slots)
            for (ScmSlotEntry& e : slot) {
                e.flags &= uint8_t(~0x0B);
                e.semantic = SCM_SEMANTIC_NONE;
                e.reg = IR_NONE;
            }
    }
}

int32_t scmInitDataStruct(ScmContext* ctx, ScmDataStruct* ds) {
    ds->optionFlags = ctx->optionWord & ((ctx->optionBitsC & 0x04) ? SCM_OPTION_MASK_NO_UNROLL : SCM_OPTION_MASK);
    int32_t s = irInitTables(ds);
    if (scmFailed(s)) return s;
    IrProgram* prog = ds->program;
    irPoolInit(&prog->smallPool, kSmallPoolElement, kSmallPoolPerChunk);
    scmResetSlotTables(ds);

    // Groups of resources, UAVs, shared memory, directive records and constants.
    ds->word255 = 255;
    ds->fragCoordFlags = 0;
    std::memset(ds->constComponentMap, 0, 4 * sizeof ds->constComponentMap[0]);
    ds->uavMask = 0;
    ds->uavReadOnlyMask = 0xFFFFFFFFu;
    for (ScmUavRecord& u : ds->uavs) {
        u.samplerRead = 0;
        u.samplerSlot = 255;
    }
    void* tgsm = nullptr;
    if (scmFailed(s = irAlloc(ctx, sizeof(ScmTgsmEntry) * SCM_TGSM_INITIAL, &tgsm))) return s;
    ds->tgsm = static_cast<ScmTgsmEntry*>(tgsm);
    ds->tgsmCount = 0;
    ds->tgsmCapacity = SCM_TGSM_INITIAL;
    for (uint32_t i = 0; i < SCM_TGSM_INITIAL; ++i) ds->tgsm[i] = ScmTgsmEntry{0, 0, 0, kTgsmResetBase};
    for (auto& r : ds->records) r[1] = r[2] = r[4] = r[5] = IR_NONE;
    for (ScmConstBuffer& cb : ds->constBuffers) {
        cb.flags &= uint16_t(~0x09);
        cb.flags2 &= uint8_t(~0x08);
        cb.regMask = 0;
    }
    for (ScmFloatConstGroup& g : ds->floatConstGroups) std::memset(g.header, 0, sizeof g.header);
    if (scmFailed(s = allocTable(ctx, prog->declarations, sizeof(IrDeclEntry)))) return s;
    if (scmFailed(s = allocTable(ctx, prog->ranges, sizeof(IrRangeEntry)))) return s;

    prog->tempCounter = kTempCounterStart;
    prog->tempCounter2 = kTempCounter2Start;
    prog->tempBase = 0;
    prog->counter12135 = kCounter12135Start;
    prog->predCounter = kPredCounterStart;
    prog->predHanded = 0;
    prog->predOverflow = 0;
    prog->spillCounter = kSpillCounterStart;
    prog->laterRegCounter = kLaterRegCounterStart;
    prog->lowerTemp = kLowerTempStart;
    prog->scheduleMode = kScheduleModeDefault;
    prog->progFlags |= 0x02;
    ds->immRange = SCM_NO_RANGE;
    prog->structFlags |= 0x80;
    for (uint32_t& w : prog->indexWords) w = IR_NONE;
    prog->oneCount = 1;

    const uint32_t type = scmShaderType(ds->versionToken);
    ds->resourceLimit = resourceSlotLimit(ctx, type);
    ds->constBudget = constantBudget(ctx, type, ds->jobFlags);
    if (ctx->optionValues[11]) ctx->optionValues[3] = 0;
    if (ds->jobFlags & SCM_JOB_WIDE) ds->descBytes[SCM_DESC_SIMD_WIDTH] = 64;
    ds->stageFlags &= uint8_t(~0x97);
    if (type == SCM_TYPE_COMPUTE || type == SCM_TYPE_DOMAIN || type == SCM_TYPE_HULL || type == SCM_TYPE_GEOMETRY)
        ds->stageFlags |= 0x04;
    return SCM_OK;
}

uint32_t irFindInputComponent(const ScmSlotTable* t, uint32_t slot, uint32_t semantic, uint32_t* component) {
    if (slot >= SCM_SLOTS) return 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const ScmSlotEntry& e = t->slots[slot][c];
        if ((e.flags & SCM_SLOT_USED) && e.semantic == semantic) {
            *component = c;
            return 1;
        }
    }
    return 0;
}

uint32_t irNextInputComponent(const ScmSlotTable* t, uint32_t* slot, uint32_t* component, uint32_t semantic,
                              uint32_t semanticIndex) {
    uint32_t s = *slot, c = *component;
    for (; s < SCM_SLOTS; ++s, c = 0)
        for (; c < 4; ++c) {
            const ScmSlotEntry& e = t->slots[s][c];
            if (!(e.flags & SCM_SLOT_USED)) continue;
            const bool match = (e.semantic == semantic && (semanticIndex == 255 || e.semanticIndex == semanticIndex)) ||
                               (semantic == 255 && e.semanticIndex == semanticIndex);
            if (!match) continue;
            *slot = s;
            *component = c;
            return 1;
        }
    return 0;
}
