// The per-shader-type work around the walk: the input prologue, the input
// and output arrays, the pixel clip test, view replication, the pixel-input
// fix-ups after the walk and the packing of clip and cull results into one
// extra output slot.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kSemPosition = 0, kSemClip = 20, kSemCull = 21, kSemRtIndex = 22, kSemVpIndex = 23, kSemFace = 29,
                   kSemKind1W = 32, kSemSampleIndex = 35, kSemKind2W = 37, kSemPosInput = 55, kSemBoolean = 57,
                   kSemInputCoverage = 58, kSemPackedClip = 63, kSemNone = SCM_SEMANTIC_NONE;
constexpr uint32_t kInputArrayId = 0xFFFD, kOutputArrayId = 0xFFFE;
constexpr uint32_t kInputArrayBase = 0x20C8A00, kOutputArrayBase = ILT_OUTPUT_ARRAY_BASE;
constexpr uint32_t kOpMov = 1, kOpMov4 = 182, kOpAnd = 111;
constexpr uint32_t kCompareGt = 1, kCompareGe = 3;
constexpr uint32_t kMagnitudeBits = 0x7FFFFFFF, kInfinityBits = 0x7F800000;
constexpr uint32_t kPredCompare = 6400, kPredClip = 6656;
constexpr uint32_t kKind1Slot = 48, kKind2Slot = 50;
constexpr uint32_t kMaxClipComponents = 8;

uint32_t shaderType(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }
uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }
bool declared(const ScmSlotEntry& e) { return (e.flags & 0x08) != 0; }
bool slotDeclared(const ScmSlotTable& t, uint32_t s) {
    for (const ScmSlotEntry& e : t.slots[s])
        if (declared(e)) return true;
    return false;
}

// Inserts a fresh instruction before or after `at`; null when none can be had.
IrInstr* insertAt(ScmDataStruct* ds, IrInstr* at, bool before) {
    IrInstr* pos = at;
    if (scmFailed(irInsertInstr(&pos, ds, nullptr, before ? 1 : 0))) {
        iltNoteOutOfMemory(ds);
        return nullptr;
    }
    return pos;
}

// Puts a fresh instruction, or `instr` taken from further down the main
// function, at the main function's head; null when none can be had.
IrInstr* firstOfMain(ScmDataStruct* ds, IrInstr* instr = nullptr) {
    IrFunction& main = ds->program->functions[0];
    if (instr && instr == main.firstIr) return instr;
    if (instr && instr == main.lastIr) main.lastIr = instr->prev;
    IrInstr* i = main.firstIr;
    if (scmFailed(irInsertInstr(&i, ds, instr, 1))) {
        iltNoteOutOfMemory(ds);
        return nullptr;
    }
    if (main.firstIl && main.firstIl->irLink == main.firstIr) main.firstIl->irLink = i;
    main.firstIr = i;
    return i;
}

bool isInputLoad(uint32_t op) { return op == EU_ILD || op == EU_ILD_SGV; }

}  // namespace

// ---- Input prologue.

int iltEmitInputPrologue(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor) {
    if (ds->ilList) ds->ilList->irLink = *cursor;
    ScmSlotTable& in = ds->inputSlots;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        // Every component names its register; declared ones are loaded.
        for (uint32_t c = 0; c < 4; ++c) in.slots[s][c].reg = iltInputReg(s, c);
        if (!slotDeclared(in, s)) continue;
        for (uint32_t c = 0; c < 4; ++c) {
            const ScmSlotEntry& e = in.slots[s][c];
            if (!declared(e)) continue;
            IrInstr* o = iltOpenRaw(cursor, EU_ILD);
            iltRawDst(o, IR_REG_GENERAL, e.reg);
            iltRawSrc(o, 0, IR_REG_INPUT, s * 4 + c);
            if (!iltCompleteInstr(cursor, ds)) return 0;
            if (e.semantic != kSemBoolean) continue;
            o = iltOpenRaw(cursor, EU_MOV);
            iltRawDst(o, IR_REG_GENERAL, e.reg);
            iltRawSrc(o, 0, IR_REG_PREDICATE, ILT_LANE_MASK_PRED, 1);
            if (!iltCompleteInstr(cursor, ds)) return 0;
            o = iltOpenRaw(cursor, EU_ANDI);
            iltRawDst(o, IR_REG_GENERAL, e.reg);
            iltRawSrc(o, 0, IR_REG_GENERAL, e.reg);
            iltRawSrc(o, 1, IR_REG_IMMEDIATE, 1);
            if (!iltCompleteInstr(cursor, ds)) return 0;
        }
    }
    if (ctx->clientKind == SCM_CLIENT_GL) return 1;
    // The sample-mask and sample-index inputs of other clients are remapped
    // through the driver's sample table, which needs the integer family.
    uint32_t c = 0;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s)
        if (irFindInputComponent(&in, s, kSemInputCoverage, &c) || irFindInputComponent(&in, s, kSemSampleIndex, &c)) {
            IlInstr probe = iltScratchOf(ds, kOpAnd);
            return iltTranslateAnd(ctx, &probe, cursor);
        }
    return 1;
}

// ---- Input and output arrays.

int32_t iltScanInputSlots(ScmDataStruct* ds, int32_t merged) {
    IrProgram* p = ds->program;
    const uint32_t type = shaderType(ds);
    const bool sm4 = scmMajorVersion(ds->versionToken) >= 4;
    const auto addArray = [&](uint32_t id, uint32_t base, uint32_t size) -> int32_t {
        if (scmFailed(irAddDeclEntry(ds))) return SCM_E_OUTOFMEMORY;
        IrDeclEntry& e = static_cast<IrDeclEntry*>(p->declarations.entries)[p->declarations.count - 1];
        e.flags = 7;
        e.key = uint16_t(id);
        e.size = uint16_t(size);
        e.translationWords[0] = base;
        return SCM_OK;
    };
    IlInstr* head = nullptr;  // the last move inserted at the head of the list
    IlInstr* const oldHead = ds->ilList;
    const auto insertMove = [&](const IlSource& from, uint32_t element) -> int32_t {
        IlInstr* at = head;
        if (scmFailed(ilpInsertIlInstr(&at, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
        at->ilOpcode = sm4 ? kOpMov4 : kOpMov;
        at->ilOperandMask = 9;
        at->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
        at->ilDst[0].type = ILT_INDEXABLE;
        at->ilDst[0].altIndex = kInputArrayId;
        at->ilDst[0].reg = element;
        at->ilDst[0].writeMask = 0xF;
        at->ilSrc[0] = from;
        head = at;
        return SCM_OK;
    };
    ScmSlotTable& in = ds->inputSlots;
    if ((type == SCM_TYPE_VERTEX || type == SCM_TYPE_PIXEL) && (propByte(ds, 1) & 4)) {
        uint32_t first = SCM_SLOTS, last = 0;
        for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
            if (!slotDeclared(in, s)) continue;
            if (s == 0 && type == SCM_TYPE_PIXEL && sm4) {
                bool position = false;
                for (const ScmSlotEntry& e : in.slots[0])
                    if (declared(e) && e.semantic == kSemPosition) position = true;
                if (position) continue;
            }
            if (first == SCM_SLOTS) first = s;
            last = s;
        }
        if (first < SCM_SLOTS) {
            p->inputRangeFirst = first;
            p->inputRangeLast = last;
            if (scmFailed(addArray(kInputArrayId, kInputArrayBase, last - first + 1))) return SCM_E_OUTOFMEMORY;
            for (uint32_t s = first; s <= last; ++s) {
                if (!slotDeclared(in, s)) continue;
                IlSource from{};
                from.type = ILT_INPUT;
                from.reg = s;
                iltSetSwizzle(from, ILT_SWIZZLE_IDENTITY);
                if (scmFailed(insertMove(from, s - first))) return SCM_E_OUTOFMEMORY;
            }
        }
    }
    if (merged != -1) {
        IlSource from{};
        from.type = ILT_INDEXABLE;
        from.relOffset = kInputArrayId;
        from.reg = in.slotCount;
        iltSetSwizzle(from, ILT_SWIZZLE_IDENTITY);
        const uint32_t element = uint32_t(merged) >= p->inputRangeFirst ? uint32_t(merged) - p->inputRangeFirst : 0;
        if (scmFailed(insertMove(from, element))) return SCM_E_OUTOFMEMORY;
    }
    if (propByte(ds, 1) & 8) {
        ScmSlotTable& out = ds->outputSlots;
        uint32_t first = SCM_SLOTS, last = 0;
        for (uint32_t s = 0; s < SCM_SLOTS; ++s)
            if (slotDeclared(out, s)) {
                if (first == SCM_SLOTS) first = s;
                last = s;
            }
        if (first < SCM_SLOTS) {
            p->outputRangeFirst = first;
            p->outputRangeLast = last;
            if (scmFailed(addArray(kOutputArrayId, kOutputArrayBase, last + 1))) return SCM_E_OUTOFMEMORY;
        }
    }
    if (head && p->funcCount && p->functions[0].firstIl == oldHead) p->functions[0].firstIl = ds->ilList;
    return SCM_OK;
}

// ---- User clip test of pixel shaders.

int iltEmitPsClipTest(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor) {
    ScmSlotTable& in = ds->inputSlots;
    const uint32_t n = (ds->jobFlags >> 25) & 0xF;
    // The clip distances a GL pixel shader reads are not all enabled: which
    // are is draw state, and the recompile's clip-distance patch kills by
    // those.
    if (ctx->clientKind == SCM_CLIENT_GL && ds->inputSemanticMap[kSemClip].present) return 1;
    if (!ds->inputSemanticMap[kSemClip].present && n != 0) {
        uint32_t fresh = 0, slot = 0, comp = 0;
        if (irLastFlaggedInputComponent(&in, &slot, &comp)) fresh = slot + 1;
        if (fresh + n > SCM_SLOTS) return 0;  // no room for the clip inputs
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t s = fresh + k;
            ScmSlotEntry& e = in.slots[s][0];
            e.flags |= 0x08 | 0x10 | 0x80;
            e.semantic = kSemClip;
            e.semanticIndex = k;
            e.reg = iltInputReg(s, 0);
            if (in.slotCount < s + 1) in.slotCount = uint16_t(s + 1);
            IrInstr* o = iltOpenRaw(cursor, EU_ILD);
            iltRawDst(o, IR_REG_GENERAL, e.reg);
            iltRawSrc(o, 0, IR_REG_INPUT, s * 4);
            if (!iltCompleteInstr(cursor, ds)) return 0;
        }
    }
    uint32_t found = 0;
    const uint32_t compare = iltPredicateReg(kPredCompare), clip = iltPredicateReg(kPredClip);
    for (uint32_t s = 0; s < SCM_SLOTS && found < kMaxClipComponents; ++s)
        for (uint32_t c = 0; c < 4 && found < kMaxClipComponents; ++c) {
            const ScmSlotEntry& e = in.slots[s][c];
            if (!declared(e) || e.semantic != kSemClip) continue;
            ++found;
            IrInstr* o = iltOpenRaw(cursor, EU_FCMP);
            o->subOp = kCompareGe;
            iltRawDst(o, IR_REG_PREDICATE, compare);
            iltRawSrc(o, 0, IR_REG_GENERAL, e.reg);
            iltRawSrc(o, 1, IR_REG_IMMEDIATE, 0);
            if (!iltCompleteInstr(cursor, ds)) return 0;
            o = iltOpenRaw(cursor, EU_AND);
            iltRawDst(o, IR_REG_PREDICATE, clip);
            iltRawSrc(o, 0, IR_REG_PREDICATE, clip);
            iltRawSrc(o, 1, IR_REG_PREDICATE, compare);
            if (!iltCompleteInstr(cursor, ds)) return 0;
        }
    if (!found) return 1;
    propByte(ds, 1) |= 0x01;
    propByte(ds, 0) |= 0x08;
    IrInstr* o = iltOpenEmit(cursor, EU_EMITMSK);
    iltRawSrc(o, 0, IR_REG_PREDICATE, clip);
    ++ds->killMaskCount;
    return iltCompleteInstr(cursor, ds);
}

// ---- View replication of vertex shaders.

int iltReplicateViews(ScmContext*, ScmDataStruct* ds, IrInstr** cursor) {
    const uint32_t views = (ds->jobFlags >> 9) & 0xF;
    ds->viewCount = views;
    if (views <= 1) return 1;
    IrFunction& main = ds->program->functions[0];
    IrInstr* const end = *cursor;  // the body runs up to the open instruction
    const uint32_t viewReg = ILT_VIEW_INDEX_REG * 4;
    for (uint32_t v = 1; v < views; ++v) {
        IrInstr* o = iltOpenRaw(cursor, EU_MOVIMM);
        iltRawDst(o, IR_REG_GENERAL, viewReg);
        iltRawSrc(o, 0, IR_REG_IMMEDIATE, v);
        if (!iltCompleteInstr(cursor, ds)) return 0;
        IrInstr* const copyStart = *cursor;
        for (IrInstr* i = main.firstIr; i && i != end; i = i->next) {
            if (isInputLoad(i->opcode)) continue;
            IrInstr* c = *cursor;
            irCopyInstr(i, c);
            c->branchMark = uint8_t((c->branchMark & ~IR_BRANCH_TARGET) | (i->branchMark & IR_BRANCH_TARGET));
            c->passWordsA[0] = i->seq;  // the original, for retargeting
            if (c->opcode == EU_EMIT) c->flagsA[0] = uint8_t((c->flagsA[0] & ~7) | (v & 7));
            if (!iltCompleteInstr(cursor, ds)) return 0;
        }
        // Branches of the copy go to the copies of their targets.
        for (IrInstr* c = copyStart; c && c != *cursor; c = c->next) {
            if (c->opcode != EU_B || !c->target) continue;
            for (IrInstr* t = copyStart; t && t != *cursor; t = t->next)
                if (t->passWordsA[0] == c->target->seq) {
                    c->target = t;
                    break;
                }
        }
    }
    IrInstr* first = firstOfMain(ds);
    if (!first) return 0;
    first->opcode = EU_MOVIMM;
    iltRawDst(first, IR_REG_GENERAL, viewReg);
    iltRawSrc(first, 0, IR_REG_IMMEDIATE, 0);
    return 1;
}

// ---- Pixel input fix-ups after the walk.

int iltEmitInputScaleMul(ScmDataStruct* ds, IrInstr** position, const IrInstr* load, uint32_t factorReg) {
    IrInstr* mul = insertAt(ds, *position, false);
    if (!mul) return 0;
    mul->opcode = EU_FMUL;
    iltRawDst(mul, IR_REG_GENERAL, load->dstReg);
    iltRawSrc(mul, 0, IR_REG_GENERAL, load->dstReg);
    iltRawSrc(mul, 1, IR_REG_GENERAL, factorReg);
    std::memcpy(mul->pred, load->pred, sizeof mul->pred);
    mul->subOp = load->src[0].reg;  // the slot component it scales
    *position = mul;
    return 1;
}

namespace {

struct FixupState {
    int32_t positionSlot = -1;
    bool kind1 = false, kind2 = false;
    bool source1 = false, source2 = false;  // factor source found in the position slot
    uint32_t factor[3] = {0, 0, 0};         // the factors of kinds 1 and 2 (1 / w)
    uint32_t sourceReg[3] = {0, 0, 0};
};

uint16_t& fixupWord(ScmSlotEntry& e) { return e.words[0]; }

// The first instruction after the prologue's run of loads and reciprocals.
IrInstr* loadRunEnd(IrInstr* first) {
    IrInstr* i = first;
    while (i && (isInputLoad(i->opcode) || i->opcode == EU_RCP || i->opcode == EU_FMUL)) i = i->next;
    return i;
}

// The prologue load of a register, within the run.
IrInstr* loadOf(IrInstr* first, IrInstr* runEnd, uint32_t reg) {
    for (IrInstr* i = first; i && i != runEnd; i = i->next)
        if (isInputLoad(i->opcode) && i->dstReg == reg) return i;
    return nullptr;
}

}  // namespace

int iltPatchPsInputs(ScmContext* ctx, ScmDataStruct* ds) {
    ScmSlotTable& in = ds->inputSlots;
    FixupState st;
    uint32_t usedSlots = 0;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        bool used = false, position = false, skip = false;
        for (const ScmSlotEntry& e : in.slots[s]) {
            if (e.flags & SCM_SLOT_USED) used = true;
            if ((e.flags & SCM_SLOT_USED) && e.semantic == kSemPosition) position = true;
            if (e.semantic == kSemFace || e.semantic == kSemPosInput) skip = true;
        }
        if (used) ++usedSlots;
        if (position) {
            st.positionSlot = int32_t(s);
            bool centroid = false;
            for (const ScmSlotEntry& e : in.slots[s])
                if (e.flags & 0x20) centroid = true;
            propByte(ds, 2) = uint8_t(centroid ? propByte(ds, 2) | 0x20 : propByte(ds, 2) & ~0x20);
            continue;
        }
        if (skip) continue;
        for (ScmSlotEntry& e : in.slots[s]) {
            if (!(e.flags & SCM_SLOT_USED) || !(e.flags & 0x80)) continue;
            if (e.flags & 0x20) {
                fixupWord(e) |= 2;
                propByte(ds, 2) |= 0x10;
            } else {
                fixupWord(e) |= 1;
                propByte(ds, 2) |= 0x08;
            }
        }
    }
    if (ctx->optionValues[9] || usedSlots > 48) {
        for (auto& slot : in.slots)
            for (ScmSlotEntry& e : slot)
                if (fixupWord(e) & 2) {
                    fixupWord(e) = uint16_t((fixupWord(e) & ~2) | 1);
                    propByte(ds, 2) |= 0x08;
                }
        propByte(ds, 2) &= uint8_t(~0x10);
        if (st.positionSlot >= 0) propByte(ds, 2) &= uint8_t(~0x20);
    }
    for (auto& slot : in.slots)
        for (ScmSlotEntry& e : slot) {
            if (fixupWord(e) & 1) st.kind1 = true;
            if (fixupWord(e) & 2) st.kind2 = true;
        }
    if (st.positionSlot >= 0) {
        ScmSlotEntry& w = in.slots[st.positionSlot][3];
        if ((w.flags & SCM_SLOT_USED) && w.semantic == kSemPosition) {
            const uint8_t b2 = propByte(ds, 2);
            if ((b2 & 0x30) == 0x30) {
                w.semantic = kSemKind2W;
                w.flags |= 0x20;
                st.source2 = true;
                st.sourceReg[2] = w.reg;
            } else if ((b2 & 0x08) && !(b2 & 0x20)) {
                w.semantic = kSemKind1W;
                st.source1 = true;
                st.sourceReg[1] = w.reg;
            }
        }
    }
    if (!st.kind1 && !st.kind2) return 1;
    if (ds->program->funcCount == 0) return 1;

    IrFunction& main = ds->program->functions[0];
    // Without a prologue load of an input that needs the fix-up there is
    // nothing to scale: leave the program as it is.
    IrInstr* runEnd = loadRunEnd(main.firstIr);
    bool anyLoad = false;
    for (IrInstr* i = main.firstIr; i && i != runEnd; i = i->next)
        if (isInputLoad(i->opcode) && i->src[0].reg / 4 < SCM_SLOTS &&
            fixupWord(in.slots[i->src[0].reg / 4][i->src[0].reg & 3]) != 0)
            anyLoad = true;
    if (!anyLoad) return 1;

    // The factor sources: w of the position slot, or of the slot kept for it.
    const auto addSource = [&](uint32_t kind) -> int {
        uint32_t slot;
        if (kind == 2)
            slot = st.positionSlot >= 0 && (propByte(ds, 2) & 0x20) ? uint32_t(st.positionSlot) : kKind2Slot;
        else
            slot = st.positionSlot >= 0 && !(propByte(ds, 2) & 0x20) ? uint32_t(st.positionSlot) : kKind1Slot;
        ScmSlotEntry& e = in.slots[slot][3];
        if (kind == 2) {
            e.flags = 0xB1;
            e.semantic = kSemKind2W;
        } else {
            e.flags = uint8_t((e.flags | 0x01 | 0x10 | 0x80) & ~0x20);
            e.semantic = kSemKind1W;
        }
        e.reg = iltInputReg(slot, 3);
        st.sourceReg[kind] = e.reg;
        IrInstr* ld = firstOfMain(ds);
        if (!ld) return 0;
        ld->opcode = EU_ILD;
        iltRawDst(ld, IR_REG_GENERAL, e.reg);
        iltRawSrc(ld, 0, IR_REG_INPUT, slot * 4 + 3);
        return 1;
    };
    if (st.kind2 && !st.source2 && !addSource(2)) return 0;
    if (st.kind1 && !st.source1 && !addSource(1)) return 0;
    runEnd = loadRunEnd(main.firstIr);
    for (uint32_t kind = 1; kind <= 2; ++kind) {
        if (!(kind == 1 ? st.kind1 : st.kind2)) continue;
        IrInstr* ld = loadOf(main.firstIr, runEnd, st.sourceReg[kind]);
        if (!ld) return 1;  // the factor source is not loaded: no fix-up
        // The position slot's own load may come after loads it scales (a
        // texture coordinate in a lower slot): load it first, so that the
        // factor is there before the first multiply reads it.
        if (kind == 1 ? st.source1 : st.source2) ld = firstOfMain(ds, ld);
        IrInstr* rcp = insertAt(ds, ld, false);
        if (!rcp) return 0;
        st.factor[kind] = irNewTempReg(ds) * 4;
        rcp->opcode = EU_RCP;
        iltRawDst(rcp, IR_REG_GENERAL, st.factor[kind]);
        iltRawSrc(rcp, 0, IR_REG_GENERAL, st.sourceReg[kind]);
    }
    runEnd = loadRunEnd(main.firstIr);
    for (IrInstr* i = main.firstIr; i && i != runEnd; i = i->next) {
        if (!isInputLoad(i->opcode) || i->src[0].reg / 4 >= SCM_SLOTS) continue;
        ScmSlotEntry& e = in.slots[i->src[0].reg / 4][i->src[0].reg & 3];
        if ((e.flags2 & 0x10) || e.semantic == kSemPosition || e.semantic == kSemKind1W || e.semantic == kSemKind2W)
            continue;
        const uint32_t kind = (fixupWord(e) & 1) ? 1 : (fixupWord(e) & 2) ? 2 : 0;
        if (!kind || !st.factor[kind]) continue;
        IrInstr* at = i;
        if (!iltEmitInputScaleMul(ds, &at, i, st.factor[kind])) return 0;
        i = at;
    }
    if (ctx->clientKind != SCM_CLIENT_GL) {
        runEnd = loadRunEnd(main.firstIr);
        IrInstr* after = runEnd ? runEnd->prev : nullptr;
        for (uint32_t kind = 1; kind <= 2 && after; ++kind) {
            if (!st.factor[kind]) continue;
            IrInstr* mov = insertAt(ds, after, false);
            if (!mov) return 0;
            mov->opcode = EU_FMOV;
            iltRawDst(mov, IR_REG_GENERAL, st.sourceReg[kind]);
            iltRawSrc(mov, 0, IR_REG_GENERAL, st.factor[kind]);
            after = mov;
        }
    }
    propByte(ds, 1) |= 0x20;
    return 1;
}

int iltConvertPsInputs(ScmContext*, ScmDataStruct* ds) {
    ScmSlotTable& in = ds->inputSlots;
    bool any = false;
    for (auto& slot : in.slots)
        for (ScmSlotEntry& e : slot)
            if (e.semantic == kSemFace && (e.flags & (SCM_SLOT_USED | 0x08))) any = true;
    if (!any || ds->program->funcCount == 0) return 1;
    IrFunction& main = ds->program->functions[0];
    IrInstr* runEnd = loadRunEnd(main.firstIr);
    for (IrInstr* i = main.firstIr; i && i != runEnd; i = i->next) {
        if (!isInputLoad(i->opcode) || i->src[0].reg / 4 >= SCM_SLOTS) continue;
        const ScmSlotEntry& e = in.slots[i->src[0].reg / 4][i->src[0].reg & 3];
        if (e.semantic != kSemFace || !(e.flags2 & 0x02)) continue;
        IrInstr* cvt = insertAt(ds, i, false);
        if (!cvt) return 0;
        cvt->opcode = EU_FXTFP;
        cvt->branchMark |= 0x08;  // signed
        cvt->counterOp = 31;      // format 31, width 0
        iltRawDst(cvt, IR_REG_GENERAL, i->dstReg);
        iltRawSrc(cvt, 0, IR_REG_GENERAL, i->dstReg);
        iltRawSrc(cvt, 1, IR_REG_IMMEDIATE, 0x7C0);
        IrInstr* add = insertAt(ds, cvt, false);
        if (!add) return 0;
        add->opcode = EU_FADD;
        iltRawDst(add, IR_REG_GENERAL, i->dstReg);
        iltRawSrc(add, 0, IR_REG_GENERAL, i->dstReg);
        iltRawSrc(add, 1, IR_REG_PREDEFINED, 7);
        i = add;
    }
    return 1;
}

int iltForwardOutputMoves(ScmContext*, ScmDataStruct* ds) {
    IrFunction& main = ds->program->functions[0];
    for (const IlInstr* il = ds->ilList; il; il = il->next) {
        if (il->ilOpcode != kOpMov4 || il->ilDst[0].type != ILT_OUTPUT) continue;
        const IlSource& s = il->ilSrc[0];
        if ((s.type != ILT_INDEXABLE && s.type != ILT_INDEXABLE_REGS) || (s.flags & 0x08)) continue;
        const IrDeclEntry* a = irFindDeclEntry(ds, s.relOffset);
        if (!a || (a->flags & 0x06) != 0x06) continue;  // kept in memory: left alone
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(il->ilDst[0].writeMask & (1u << c))) continue;
            IrInstr* mov = firstOfMain(ds);
            if (!mov) return 0;
            mov->opcode = EU_MOV;
            iltRawDst(mov, IR_REG_GENERAL, ILT_ARRAY_BASE + a->key * ILT_ARRAY_STRIDE + s.reg * 4 + (s.swizzle[c] & 3));
            iltRawSrc(mov, 0, IR_REG_PREDEFINED, 0);
        }
    }
    (void)main;
    return 1;
}

// ---- Packed clip and cull outputs of the vertex-processing stages.

int iltEmitClipCullOutputs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    ScmSlotTable& out = ds->outputSlots;
    struct Comp {
        uint32_t slot, c, code;
    } found[kMaxClipComponents];
    uint32_t n = 0;
    for (uint32_t s = 0; s < SCM_SLOTS && n < kMaxClipComponents; ++s)
        for (uint32_t c = 0; c < 4 && n < kMaxClipComponents; ++c) {
            const ScmSlotEntry& e = out.slots[s][c];
            if ((e.flags & SCM_SLOT_USED) && (e.semantic == kSemClip || e.semantic == kSemCull))
                found[n++] = Comp{s, c, e.semantic};
        }
    const bool rt = ds->outputSemanticMap[kSemRtIndex].present, vp = ds->outputSemanticMap[kSemVpIndex].present;
    const bool added = (ds->stageFlags & 0x20) != 0;
    const auto appendSlot = [&]() -> int32_t {
        const uint32_t s = out.slotCount;
        if (s >= SCM_SLOTS) return -1;
        out.slotCount = uint16_t(s + 1);
        ds->stageFlags |= 0x20;
        return int32_t(s);
    };
    if (n) {
        int32_t slot = int32_t(out.slotCount) - 1;
        if (!added) {
            slot = appendSlot();
            if (slot < 0) return 0;
            ScmSlotEntry& e = out.slots[slot][0];
            e.flags |= 0x08 | SCM_SLOT_USED;
            e.semantic = kSemPackedClip;
            if ((vp || rt) && ctx->clientKind == SCM_CLIENT_NO_FRONT_END) {
                out.slots[slot][1].flags |= 0x08;
                out.slots[slot][1].semantic = kSemVpIndex;
                out.slots[slot][2].flags |= 0x08;
                out.slots[slot][2].semantic = kSemRtIndex;
            }
        }
        const uint32_t packed = iltOutputReg(uint32_t(slot), 0);
        IrInstr* o = iltOpenRaw(cursor, EU_MOVIMM);
        iltRawDst(o, IR_REG_GENERAL, packed);
        iltRawSrc(o, 0, IR_REG_IMMEDIATE, 0);
        if (!iltCompleteInstr(cursor, ds)) return 0;
        const uint32_t compare = iltPredicateReg(kPredCompare);
        // A value in a register of its own.
        const auto constant = [&](uint32_t value, uint32_t* reg) -> int {
            *reg = irNewTempReg(ds) * 4;
            IrInstr* m = iltOpenRaw(cursor, EU_MOVIMM);
            iltRawDst(m, IR_REG_GENERAL, *reg);
            iltRawSrc(m, 0, IR_REG_IMMEDIATE, value);
            return iltCompleteInstr(cursor, ds);
        };
        const auto orBit = [&](uint32_t reg, uint32_t bit, bool nanTest) -> int {
            if (nanTest) {
                // Not a number: the magnitude's bits above those of
                // infinity, compared as integers.
                uint32_t magnitude = 0, infinity = 0;
                if (!constant(kMagnitudeBits, &magnitude)) return 0;
                IrInstr* a = iltOpenRaw(cursor, EU_AND);
                iltRawDst(a, IR_REG_GENERAL, magnitude);
                iltRawSrc(a, 0, IR_REG_GENERAL, reg);
                iltRawSrc(a, 1, IR_REG_GENERAL, magnitude);
                if (!iltCompleteInstr(cursor, ds)) return 0;
                if (!constant(kInfinityBits, &infinity)) return 0;
                IrInstr* cmp = iltOpenRaw(cursor, EU_ICMP);
                cmp->subOp = kCompareGt;
                iltRawDst(cmp, IR_REG_PREDICATE, compare);
                iltRawSrc(cmp, 0, IR_REG_GENERAL, magnitude);
                iltRawSrc(cmp, 1, IR_REG_GENERAL, infinity);
                if (!iltCompleteInstr(cursor, ds)) return 0;
            } else {
                IrInstr* cmp = iltOpenRaw(cursor, EU_FCMP);
                cmp->subOp = kCompareGe;
                iltRawDst(cmp, IR_REG_PREDICATE, compare);
                iltRawSrc(cmp, 0, IR_REG_GENERAL, reg);
                iltRawSrc(cmp, 1, IR_REG_IMMEDIATE, 0);
                if (!iltCompleteInstr(cursor, ds)) return 0;
            }
            const uint32_t t = irNewTempReg(ds);
            IlInstr sel = iltScratchOf(ds, 0);
            sel.ilOperandMask = 0x39;
            iltSetTempDst(sel.ilDst[0], t, 1);
            // SEL takes source 0 where the source-2 predicate holds.
            IlSource p{};
            p.type = ILT_PREDICATE;
            p.reg = kPredCompare;
            iltSetImmSrc(sel.ilSrc[0], 1u << bit, 0, 0, 0);
            iltSetImmSrc(sel.ilSrc[1], 0, 0, 0, 0);
            sel.ilSrc[2] = p;
            if (!iltEmitSelect(ctx, &sel, cursor)) return 0;
            IrInstr* orI = iltOpenRaw(cursor, EU_OR);
            iltRawDst(orI, IR_REG_GENERAL, packed);
            iltRawSrc(orI, 0, IR_REG_GENERAL, packed);
            iltRawSrc(orI, 1, IR_REG_GENERAL, t * 4);
            return iltCompleteInstr(cursor, ds);
        };
        for (uint32_t k = 0; k < n; ++k)
            if (!orBit(iltOutputReg(found[k].slot, found[k].c), k, false)) return 0;
        for (uint32_t k = 0; k < n; ++k)
            if (found[k].code == kSemClip && !orBit(iltOutputReg(found[k].slot, found[k].c), 8 + k, true)) return 0;
    } else if (rt && vp && ds->outputSemanticMap[kSemRtIndex].slot != ds->outputSemanticMap[kSemVpIndex].slot &&
               !added && ctx->clientKind == SCM_CLIENT_NO_FRONT_END) {
        const int32_t slot = appendSlot();
        if (slot < 0) return 0;
        out.slots[slot][1].flags |= 0x08;
        out.slots[slot][1].semantic = kSemVpIndex;
        out.slots[slot][2].flags |= 0x08;
        out.slots[slot][2].semantic = kSemRtIndex;
    }
    if (ctx->clientKind == SCM_CLIENT_NO_FRONT_END && (ds->stageFlags & 0x20)) {
        const uint32_t last = out.slotCount - 1;
        const uint32_t codes[2] = {kSemVpIndex, kSemRtIndex};
        for (uint32_t k = 0; k < 2; ++k) {
            const ScmSemanticRecord& r = ds->outputSemanticMap[codes[k]];
            if (!r.present || r.slot >= SCM_SLOTS) continue;
            uint32_t c = 0;
            if (!irFindInputComponent(&out, r.slot, codes[k], &c)) continue;
            IrInstr* o = iltOpenRaw(cursor, EU_MOV);
            iltRawDst(o, IR_REG_GENERAL, iltOutputReg(last, k + 1));
            iltRawSrc(o, 0, IR_REG_GENERAL, iltOutputReg(r.slot, c));
            if (!iltCompleteInstr(cursor, ds)) return 0;
            if (ds->jobFlags & SCM_JOB_MOVED_OUTPUTS) {
                ScmSlotEntry& e = out.slots[r.slot][c];
                e.semantic = kSemNone;
                e.flags &= uint8_t(~SCM_SLOT_USED);
            }
        }
    }
    return 1;
}
