// Description filler and record copy.
#include "bec/scm_desc.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

uint32_t bit(uint32_t v, uint32_t from, uint32_t to) { return ((v >> from) & 1u) << to; }

// Geometry input primitives kept as they are: the published codes 1-3 and 6-39.
uint32_t describedPrimitive(uint32_t code) { return (code >= 1 && code <= 3) || (code >= 6 && code <= 39) ? code : 0; }

// Allocates a copy of count records of size bytes; null for none.
int32_t copyOf(ScmContext* ctx, const void* from, uint64_t bytes, void** to) {
    *to = nullptr;
    if (!bytes || !from) return SCM_OK;
    const int32_t s = irAlloc(ctx, bytes, to);
    if (!scmFailed(s)) std::memcpy(*to, from, bytes);
    return s;
}

// Every allocation of the description, made before any field is written.
struct DescCopies {
    ScmComponentEntry* input = nullptr;
    ScmComponentEntry* output = nullptr;
    ScmComponentEntry* patch = nullptr;
    ScmDescListEntry* list = nullptr;
    ScmDescExtraEntry* extra = nullptr;
    uint32_t* interfaces = nullptr;
    uint32_t* functionTables = nullptr;
    uint32_t* bodies = nullptr;

    void release(ScmContext* ctx) {
        for (void* p : {static_cast<void*>(input), static_cast<void*>(output), static_cast<void*>(patch),
                        static_cast<void*>(list), static_cast<void*>(extra), static_cast<void*>(interfaces),
                        static_cast<void*>(functionTables), static_cast<void*>(bodies)})
            irFree(ctx, p);
    }
};

int32_t allocCopies(ScmContext* ctx, const ScmDataStruct* ds, const ScmShaderInfo* info, bool hull, DescCopies& c) {
    void* p = nullptr;
    auto entries = [&](const ScmComponentTable& t, ScmComponentEntry** to) {
        const int32_t s = copyOf(ctx, t.entries, uint64_t(t.count) * sizeof(ScmComponentEntry), &p);
        *to = static_cast<ScmComponentEntry*>(p);
        return s;
    };
    auto table = [&](uint64_t count, uint64_t entryBytes, auto** to) {
        *to = nullptr;
        if (!count) return SCM_OK;
        const int32_t s = irAlloc(ctx, count * entryBytes, &p);
        if (!scmFailed(s)) *to = static_cast<std::remove_reference_t<decltype(**to)>*>(p);
        return s;
    };
    if (scmFailed(entries(info->inputTable, &c.input)) || scmFailed(entries(info->outputTable, &c.output)) ||
        (hull && scmFailed(entries(info->patchTable, &c.patch))) ||
        scmFailed(table(ds->listCount, sizeof(ScmDescListEntry), &c.list)) ||
        scmFailed(table(info->extraTable ? info->extraCount : 0, sizeof(ScmDescExtraEntry), &c.extra)))
        return SCM_E_OUTOFMEMORY;
    if (ds->interfaceCount && ds->functionTableCount && ds->functionBodyCount &&
        (scmFailed(table(ds->interfaceCount, sizeof(uint32_t), &c.interfaces)) ||
         scmFailed(table(ds->functionTableCount, sizeof(uint32_t), &c.functionTables)) ||
         scmFailed(table(ds->functionBodyCount, 2 * sizeof(uint32_t), &c.bodies))))
        return SCM_E_OUTOFMEMORY;
    return SCM_OK;
}

void describeTable(const ScmComponentTable& from, ScmComponentEntry* copy, ScmComponentTable& to) {
    to.slotMask = from.slotMask;
    to.flags = from.flags & 7;
    to.count = from.count;
    to.entries = copy;
}

void describeTypeWords(const ScmDataStruct* ds, uint32_t type, uint32_t* words) {
    const uint32_t w = ds->shaderProps[2];
    switch (type) {
    case SCM_TYPE_GEOMETRY:
        words[0] = describedPrimitive((w >> 20) & 0x3F);
        words[1] = (w >> 14) & 0x3F;
        words[2] = w & 0x3FFF;
        words[3] = (w >> 26) & 0x3F;
        break;
    case SCM_TYPE_HULL:
        words[0] = (w & 0xFFF) | ((w >> 14) & 0x1FF) << 12;
        words[1] = (w >> 12) & 3;
        words[2] = ds->shaderProps[3];
        break;
    case SCM_TYPE_COMPUTE:
        words[0] = ds->groupSize[0];
        words[1] = ds->groupSize[1];
        words[2] = ds->groupSize[2];
        words[3] = ds->shaderProps[3];
        break;
    case SCM_TYPE_PIXEL: words[0] = ds->fragCoordFlags; break;
    default: break;
    }
}

// The four-component constant registers that hold placed immediates.
uint32_t immediateVectors(const ScmDataStruct* ds) {
    uint32_t registers[SCM_IMM_SLOTS / 4 / 32] = {};
    uint32_t n = 0;
    for (const ScmImmConstant* node = ds->immConstants; node; node = node->next) {
        const uint32_t r = node->slot / 4;
        if (r >= SCM_IMM_SLOTS / 4 || (registers[r / 32] >> (r % 32) & 1)) continue;
        registers[r / 32] |= 1u << (r % 32);
        ++n;
    }
    return n;
}

}  // namespace

void scmPackPropBytes(const uint8_t* p, uint8_t* out) {
    out[0] = p[0];
    out[1] = uint8_t(bit(p[1], 0, 0) | bit(p[1], 6, 1) | (p[2] & 0x3Fu) << 2);
    out[2] = uint8_t(bit(p[2], 7, 0) | bit(p[3], 0, 1) | ((p[3] >> 2) & 0x3Fu) << 2);
    out[3] = p[4];
    static constexpr uint32_t kByte4Order[8] = {0, 1, 3, 4, 5, 2, 7, 6};
    uint32_t b = 0;
    for (uint32_t k = 0; k < 8; ++k) b |= bit(p[5], kByte4Order[k], k);
    out[4] = uint8_t(b);
}

int32_t scmFillShaderDesc(ScmShaderIo* io, ScmShaderDesc* desc) {
    ScmDataStruct* ds = io->dataStruct;
    const ScmShaderInfo* info = io->shaderInfo;
    ScmContext* ctx = ds->context;
    const uint32_t type = scmShaderType(ds->versionToken);
    DescCopies c;
    if (scmFailed(allocCopies(ctx, ds, info, type == SCM_TYPE_HULL, c))) {
        c.release(ctx);
        return SCM_E_OUTOFMEMORY;
    }
    desc->code = info->code;
    desc->codeSize = info->codeSize;
    scmPackPropBytes(reinterpret_cast<const uint8_t*>(ds->shaderProps), desc->propBytes);
    describeTable(info->inputTable, c.input, desc->inputTable);
    describeTable(info->outputTable, c.output, desc->outputTable);
    desc->outputMask = info->outputMask;
    desc->inputRegCount = info->inputRegCount;
    desc->outputRegCount = info->outputRegCount;
    desc->outputSlotCount = info->outputSlotCount;
    desc->gprCount = info->gprCount;
    desc->asmRegCount = info->asmRegCount;
    desc->groupMode = info->groupMode;
    desc->memoryWord = immediateVectors(ds);
    std::memcpy(desc->descBytes, ds->descBytes, sizeof desc->descBytes);
    describeTypeWords(ds, type, desc->typeWords);
    if (type == SCM_TYPE_HULL) describeTable(info->patchTable, c.patch, desc->patchTable);
    desc->versionToken = ds->versionToken;
    desc->shaderType = type;
    ds->shaderType = type;
    for (uint32_t i = 0; i < SCM_CONST_BUFFERS; ++i) {
        const ScmConstBuffer& from = ds->constBuffers[i];
        ScmDescConstBuffer& to = desc->constBuffers[i];
        to.flags = uint8_t(bit(from.flags, 0, 0) | bit(from.flags, 2, 1) | bit(from.flags, 3, 2) |
                           bit(from.flags, 5, 3) | ((from.flags2 >> 1) & 7u) << 4);
        to.start = from.start;
        to.size = from.size;
        to.regMask = from.regMask;
        to.word = from.word;
        to.tail = from.tail;
    }
    std::memcpy(desc->resourceMask, ds->resourceMask, sizeof desc->resourceMask);
    desc->resourceCount = ds->resourceCount;
    desc->resourceWord = ds->resourceWords[1];
    for (uint32_t i = 0; i < SCM_RESOURCE_RECORDS; ++i) desc->resourceDims[i] = uint8_t(ds->resources[i].dimension);
    desc->samplerMask = ds->uavMask;
    desc->samplerWord = ds->uavReadOnlyMask;
    for (uint32_t i = 0; i < SCM_UAV_RECORDS; ++i) {
        const ScmUavRecord& u = ds->uavs[i];
        desc->samplers[i][0] = u.dimension;
        desc->samplers[i][1] = u.samplerSlot;
        desc->samplers[i][2] = u.samplerRead != 0;
        desc->samplers[i][3] = u.sampleIndex != 0;
    }
    desc->samplerTail[0] = ds->uavTail[0];
    desc->samplerTail[1] = ds->uavTail[1];
    desc->samplerTailByte = ds->uavTailByte;
    desc->recordMask = ds->recordMask;
    desc->listCount = ds->listCount;
    desc->list = c.list;
    uint32_t n = 0;
    for (const ScmListNode* node = ds->listHead; node && n < ds->listCount; node = node->next, ++n)
        c.list[n] = ScmDescListEntry{node->a, node->b, node->c};
    desc->extraCount = c.extra ? info->extraCount : 0;
    desc->extraTable = c.extra;
    for (uint32_t i = 0; c.extra && i < info->extraCount; ++i) {
        const ScmConstPatchRecord& e = static_cast<const ScmConstPatchRecord*>(info->extraTable)[i];
        c.extra[i] = ScmDescExtraEntry{{e.kind, e.instrIndex, e.bundleIndex},
                                       uint8_t(e.reserved != 0),
                                       e.countByte,
                                       e.kindByte,
                                       e.constOffset,
                                       uint8_t((e.slotComp & 0x7F) | (e.patchFlags & 1u) << 7),
                                       uint8_t((e.patchFlags >> 1) & 0xF)};
    }
    for (uint32_t g = 0; g < SCM_FLOAT_CONST_GROUPS; ++g) {
        std::memcpy(desc->floatConstGroups[g].header, ds->floatConstGroups[g].header, 16);
        std::memcpy(desc->floatConstGroups[g].regs, ds->floatConstGroups[g].regs,
                    sizeof desc->floatConstGroups[g].regs);
    }
    desc->constTotal = ds->constTotal;
    desc->gprComponentCount = ds->gprComponentCount;
    desc->modeByte = ds->modeByte;
    std::memcpy(desc->programWords, ds->programWords, sizeof desc->programWords);
    // The caller's record is not zeroed: a shader without interfaces must not
    // hand its release pointers it never owned.
    desc->interfaceEntries = desc->functionTableEntries = desc->functionBodyEntries = nullptr;
    if (c.interfaces) {
        desc->interfaceEntries = c.interfaces;
        desc->functionTableEntries = c.functionTables;
        desc->functionBodyEntries = c.bodies;
        for (uint32_t i = 0; i < ds->interfaceCount; ++i) c.interfaces[i] = ds->interfaces[i].words[3];
        for (uint32_t i = 0; i < ds->functionTableCount; ++i) c.functionTables[i] = ds->functionTables[i].firstBody;
        for (uint32_t i = 0; i < ds->functionBodyCount; ++i) {
            c.bodies[2 * i] = ds->functionBodies[i].word1;
            c.bodies[2 * i + 1] = ds->functionBodies[i].nextBody & 0x7FFFFFFFu;
        }
    }
    return SCM_OK;
}

// ---- Record copy.

namespace {

// Replaces *p (the source's table, copied with the record) by a copy of
// bytes from it; a failed copy leaves null and a zero count, never the
// source's pointer, so releasing both records frees nothing twice.
template <typename T, typename Count>
void ownCopy(ScmContext* ctx, T*& p, uint64_t bytes, Count* count) {
    void* copy = nullptr;
    if (scmFailed(copyOf(ctx, p, bytes, &copy))) {
        p = nullptr;
        if (count) *count = 0;
        return;
    }
    p = static_cast<T*>(copy);
    if (!copy && count) *count = 0;
}

}  // namespace

void scmCopyCompiledShader(ScmContext* ctx, ScmCreateRequest* request, ScmDataStruct* target,
                           ScmShaderInfo* targetInfo) {
    const ScmShaderIo* io = request->shaderIo;
    const ScmDataStruct* src = io->dataStruct;
    const ScmShaderInfo* srcInfo = io->shaderInfo;
    if (target != src) std::memcpy(target, src, sizeof *target);
    target->context = ctx;
    ownCopy(ctx, target->tgsm, uint64_t(src->tgsmCapacity) * sizeof(ScmTgsmEntry), &target->tgsmCapacity);
    if (!target->tgsm) target->tgsmCount = 0;
    ownCopy(ctx, target->secondTable, uint64_t(src->secondCount) * sizeof(ScmSecondEntry), &target->secondCount);
    // The list, node by node in the source's order.
    target->listHead = nullptr;
    ScmListNode** tail = &target->listHead;
    uint32_t copied = 0;
    for (const ScmListNode* node = src->listHead; node && copied < src->listCount; node = node->next, ++copied) {
        void* p = nullptr;
        if (scmFailed(irAlloc(ctx, sizeof(ScmListNode), &p))) break;
        auto* n = static_cast<ScmListNode*>(p);
        *n = *node;
        n->next = nullptr;
        *tail = n;
        tail = &n->next;
    }
    target->listCount = copied;
    // The placed immediates: the copy frees its own list when it is deleted.
    ScmImmConstant* const immFrom = target != src ? src->immConstants : nullptr;
    if (target != src) {
        target->immConstants = nullptr;
        target->immConstantCount = 0;
    }
    ScmImmConstant** immTail = &target->immConstants;
    for (const ScmImmConstant* node = immFrom; node; node = node->next) {
        auto* n = static_cast<ScmImmConstant*>(std::malloc(sizeof(ScmImmConstant)));
        if (!n) break;
        *n = *node;
        n->next = nullptr;
        *immTail = n;
        immTail = &n->next;
        ++target->immConstantCount;
    }
    // Fixups: the records with the source's capacity, or a fresh buffer of ten.
    constexpr uint32_t kFreshFixups = 10;
    target->fixups = nullptr;
    if (src->fixupCount && src->fixups) {
        void* p = nullptr;
        if (!scmFailed(irAlloc(ctx, uint64_t(src->fixupCapacity) * sizeof(ScmFixupRecord), &p))) {
            std::memcpy(p, src->fixups, uint64_t(src->fixupCount) * sizeof(ScmFixupRecord));
            target->fixups = static_cast<ScmFixupRecord*>(p);
        }
    } else if (src->fixupCapacity) {
        void* p = nullptr;
        if (!scmFailed(irAlloc(ctx, kFreshFixups * sizeof(ScmFixupRecord), &p))) {
            target->fixups = static_cast<ScmFixupRecord*>(p);
            target->fixupCount = 0;
            target->fixupCapacity = kFreshFixups;
        }
    }
    if (!target->fixups) target->fixupCount = target->fixupCapacity = 0;
    ownCopy(ctx, target->interfaces, uint64_t(src->interfaceCount) * sizeof(IrInterface), &target->interfaceCount);
    ownCopy(ctx, target->functionTables, uint64_t(src->functionTableCount) * sizeof(IrFunctionTable),
            &target->functionTableCount);
    ownCopy(ctx, target->functionBodies, uint64_t(src->functionBodyCount) * sizeof(IrBodyEntry),
            &target->functionBodyCount);

    target->shaderInfo = targetInfo;
    if (targetInfo != srcInfo) std::memcpy(targetInfo, srcInfo, sizeof *targetInfo);
    uint32_t codeSize = srcInfo->codeSize;
    ownCopy(ctx, targetInfo->code, srcInfo->codeSize, &codeSize);
    if (!targetInfo->code) targetInfo->codeSize = 0;
    if (request->shaderDesc) request->shaderDesc->code = targetInfo->code;
    ownCopy(ctx, targetInfo->extraTable, uint64_t(srcInfo->extraCount) * sizeof(ScmConstPatchRecord),
            &targetInfo->extraCount);
    uint8_t count;
    for (ScmComponentTable* t : {&targetInfo->inputTable, &targetInfo->outputTable, &targetInfo->patchTable}) {
        count = t->count;
        ownCopy(ctx, t->entries, uint64_t(t->count) * sizeof(ScmComponentEntry), &count);
        t->count = count;
    }
}
