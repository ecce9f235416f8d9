// Facts of the program gathered after functions are formed: hull phases,
// the highest sampler, relatively addressed destinations and arrays,
// statically read constant buffers, normalised pixel inputs and discards in
// subroutines; for the GL client, sampling from a resource chosen at run
// time becomes a chain of samples from each resource it may name.
#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kDiscard = 141, kEndif = 149, kIeq = 160, kIf = 159, kElse = 146, kDclSampler = 218;
constexpr uint32_t kHsDecls = 241, kHsJoinPhase = 244, kSampleFirst = 197, kSampleLast = 202;
constexpr uint32_t kNrm2 = 651, kNrm3 = 652, kMov = 182;
constexpr uint8_t kArrayIndexed = 0x04;
constexpr uint16_t kConstBufferStatic = 0x02;
constexpr uint32_t kRelative = 0x0E;

uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }

void markArrayIndexed(ScmDataStruct* ds, uint32_t id) {
    if (IrDeclEntry* e = irFindDeclEntry(ds, id)) e->flags |= kArrayIndexed;
}

// The sampler's relative index operand (slot 7 for the register index,
// slot 11 for a first index).
const IlSource& resourceIndex(const IlInstr* in) {
    return (in->ilSrc[1].flags & 0x08) ? in->ilSrc[1 + 6] : in->ilSrc[1 + 10];
}

IlInstr* insertAfter(ScmDataStruct* ds, IlInstr* at, const IlInstr* copyOf) {
    IlInstr* pos = at;
    if (scmFailed(ilpInsertIlInstr(&pos, ds, nullptr, 0))) return nullptr;
    if (copyOf) {
        IlInstr* next = pos->next;
        IlInstr* prev = pos->prev;
        const uint32_t seq = pos->ilSeq;
        *pos = *copyOf;
        pos->next = next;
        pos->prev = prev;
        pos->ilSeq = seq;
    } else {
        pos->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
        pos->ilFuncIndex = at->ilFuncIndex;
        pos->ilBlockIndex = at->ilBlockIndex;
    }
    return pos;
}

// ieq t.x, index, l(i); if t.x; sample from i; else ... endif for every
// sampler of the instruction's dimension. The original record becomes the
// first comparison. Answers the chain's last record, or null when no
// record could be had (0x8007000E), or the instruction itself when no
// sampler matches.
IlInstr* expandSampleChain(ScmDataStruct* ds, IlInstr* in, int32_t* status) {
    // Sampler registers stop at s15; a declaration past them is refused by
    // its own translation.
    const int32_t highest = ds->program->highestSampler < int32_t(IR_MAX_SAMPLERS) ? ds->program->highestSampler
                                                                                   : int32_t(IR_MAX_SAMPLERS) - 1;
    uint32_t matches = 0;
    for (int32_t i = 0; i <= highest; ++i) matches += ds->resources[i].dimension == in->ilResourceDim;
    if (matches == 0) return in;
    const IlInstr original = *in;
    const IlSource index = resourceIndex(in);
    const uint32_t t = irNewTempReg(ds);
    IlInstr* at = in;
    bool first = true;
    uint32_t open = 0;
    for (int32_t i = 0; i <= highest; ++i) {
        if (ds->resources[i].dimension != original.ilResourceDim) continue;
        IlInstr* cmp = first ? in : insertAfter(ds, at, nullptr);
        if (!cmp) break;
        if (first) {
            const IlInstr keep = *cmp;
            *cmp = IlInstr{};
            cmp->next = keep.next;
            cmp->prev = keep.prev;
            cmp->ilSeq = keep.ilSeq;
            cmp->ilVersion = keep.ilVersion;
            cmp->ilOwner = keep.ilOwner;
            cmp->ilFuncIndex = keep.ilFuncIndex;
            cmp->ilBlockIndex = keep.ilBlockIndex;
            cmp->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
        }
        first = false;
        cmp->ilOpcode = kIeq;
        cmp->ilOperandMask = 1 | 8 | 16;
        cmp->ilDst[0].type = ILT_TEMP;
        cmp->ilDst[0].reg = t;
        cmp->ilDst[0].writeMask = 1;
        cmp->ilSrc[0] = index;
        // The index plus the immediate part names sampler i.
        IlSource& imm = cmp->ilSrc[1];
        imm = IlSource{};
        imm.type = ILT_IMMEDIATE;
        for (uint32_t c = 0; c < 4; ++c) imm.imm[c] = uint32_t(i) - original.ilSrc[1].reg;
        IlInstr* ifInstr = insertAfter(ds, cmp, nullptr);
        if (!ifInstr) break;
        ifInstr->ilOpcode = kIf;
        ifInstr->ilOperandMask = 8;
        ifInstr->ilControl = 1u << 7;
        ifInstr->ilSrc[0].type = ILT_TEMP;
        ifInstr->ilSrc[0].reg = t;
        IlInstr* sample = insertAfter(ds, ifInstr, &original);
        if (!sample) break;
        sample->ilSrc[1].reg = uint32_t(i);
        sample->ilSrc[1].flags &= uint8_t(~kRelative);
        // A GL texture unit pairs its texture with its sampler state: the
        // slot picked samples through its own sampler.
        sample->ilSrc[2].reg = uint32_t(i);
        sample->ilSrc[2].flags &= uint8_t(~kRelative);
        at = sample;
        ++open;
        if (--matches == 0) break;
        IlInstr* elseInstr = insertAfter(ds, at, nullptr);
        if (!elseInstr) break;
        elseInstr->ilOpcode = kElse;
        at = elseInstr;
    }
    for (uint32_t k = 0; k < open && at; ++k) {
        IlInstr* endif = insertAfter(ds, at, nullptr);
        at = endif;
        if (endif) endif->ilOpcode = kEndif;
    }
    if (!at || matches != 0) {
        *status = SCM_E_OUTOFMEMORY;
        return nullptr;
    }
    return at;
}

}  // namespace

void ilpMarkNormalisedInput(ScmDataStruct* ds, IlInstr* instr) {
    const IlSource& s = instr->ilSrc[0];
    uint32_t slot = s.reg;
    uint32_t mask = irSrcReadMask(instr, 0);
    if (s.type == ILT_TEMP || s.type == ILT_INDEXABLE) {
        const IlInstr* mov = instr->prev;
        if (!mov || mov->ilOpcode != kMov || mov->ilDst[0].reg != s.reg || mov->ilDst[0].type != s.type ||
            mov->ilSrc[0].type != ILT_INPUT || (mov->ilSrc[0].flags & kRelative) ||
            (mov->ilDst[0].writeMask & mask) != mask)
            return;
        slot = mov->ilSrc[0].reg;
        // The components of the input the copied components came from.
        uint32_t inputMask = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (mask & (1u << c)) inputMask |= 1u << (mov->ilSrc[0].swizzle[c] & 3);
        mask = inputMask;
    } else if (s.type != ILT_INPUT || (s.flags & kRelative)) {
        return;
    }
    if (slot >= SCM_SLOTS) return;
    ScmSlotEntry* entries = ds->inputSlots.slots[slot];
    for (uint32_t c = 0; c < 4; ++c)
        if ((mask & (1u << c)) && entries[c].words[1] != 1) return;
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) entries[c].flags2 |= 0x10;
}

int32_t ilpCollectProgramFacts(ScmContext* ctx, ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    const uint32_t type = scmShaderType(ds->versionToken);
    const bool sm4 = scmMajorVersion(ds->versionToken) >= 4;
    p->highestSampler = -1;
    for (IlInstr* in = ds->ilList; in; in = in->next) {
        const uint32_t op = in->ilOpcode;
        if (sm4 && type == SCM_TYPE_HULL && op >= kHsDecls && op <= kHsJoinPhase) p->hsPhase = op - kHsDecls + 1;
        if (sm4 && op == kDclSampler && int32_t(in->ilDst[0].reg) > p->highestSampler)
            p->highestSampler = int32_t(in->ilDst[0].reg);
        if (sm4 && ctx->clientKind == SCM_CLIENT_GL && op >= kSampleFirst && op <= kSampleLast &&
            ilpSrcPresent(in, 1) && (in->ilSrc[1].flags & kRelative)) {
            IrFunction& f = p->functions[in->ilFuncIndex < p->funcCount ? in->ilFuncIndex : 0];
            const bool wasLast = f.lastIl == in;
            int32_t s = SCM_OK;
            IlInstr* end = expandSampleChain(ds, in, &s);
            if (!end) return s;
            if (wasLast) f.lastIl = end;
            in = end;
            continue;
        }
        if ((in->ilOperandMask & 1) && in->ilDst[0].relative) {
            const IlDest& d = in->ilDst[0];
            if (d.type == ILT_INDEXABLE)
                markArrayIndexed(ds, d.altIndex);
            else if (d.type != ILT_UAV && !(type == SCM_TYPE_HULL && p->hsPhase != 2))
                propByte(ds, 1) |= 0x08;
        }
        for (uint32_t k = 0; k < IL_SOURCES; ++k) {
            if (!ilpSrcPresent(in, k)) continue;
            const IlSource& s = in->ilSrc[k];
            if (s.type == ILT_CONST_BUFFER && !(s.flags & kRelative) && s.relOffset < SCM_CONST_BUFFERS)
                ds->constBuffers[s.relOffset].flags |= kConstBufferStatic;
            if (s.type == ILT_INDEXABLE && (s.flags & kRelative)) markArrayIndexed(ds, s.relOffset);
        }
        if (type == SCM_TYPE_PIXEL && !(propByte(ds, 1) & 0x04) && (op == kNrm2 || op == kNrm3))
            ilpMarkNormalisedInput(ds, in);
        if (op == kDiscard && in->ilFuncIndex != 0) ++p->subroutineDiscards;
    }
    return SCM_OK;
}
