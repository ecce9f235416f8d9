// The last rewrite before encoding, on allocated code: waits behind unit
// operations when the client wants them explicit, instructions allocation
// made redundant removed, pseudo forms lowered (constant loads, the return of
// the main program, flushes, emits with an output index), the pixel kill's
// exit branch, predicate uses rewritten and every kept instruction offered to
// move pairing.
#include <cstring>

#include "bec/codegen/codegen_services.h"
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kKillPredicate = IR_ENTRY_PREDICATE;  // 8192
constexpr uint32_t kAlwaysPredicate = 8196;
constexpr uint32_t kFlowKillExit = 18;
constexpr uint32_t kExplicitWaitOption = 5;
constexpr uint32_t kChkTransferOption = 10;
// The client word that names a chip variant: variant 19 issues a vertex
// shader's long-latency emit twice.
constexpr uint32_t kVariantWithVertexEmitCopy = 19;
// A device whose memory unit has no flush of its own: a flush becomes loads
// that evict the lines of the global-memory cache.
constexpr uint32_t kFlushEmulation = 0x01;  // ScmContext::clientParamB
constexpr uint32_t kFlushLineStride = 256;
constexpr uint32_t kFlushLines = 6;
constexpr uint8_t kGlobalAccessMask = 0xC0;  // encodeFlags bits 6-7
constexpr uint8_t kGlobalAccessBypass = 0x80;
constexpr uint8_t kChkKindShift = 2;  // bits 2-4 of flagsA[1]
constexpr uint8_t kChkKindMask = 0x1C;
constexpr uint8_t kStoreSourceMark = 0x40;  // suffixFlags[0]
constexpr uint8_t kCldOrigin = 0x04;        // constFlags: the move was a constant load
constexpr uint32_t kPhysPredicateBase = 208;
// Predicates 208 and 215 are never free: the first write of neither is dropped.
constexpr uint32_t kFirstPredicateMask = 0x81;
constexpr uint32_t kNoUnitSlot = 32;

struct Walk {
    ScmDataStruct* ds;
    ScmContext* ctx;
    uint32_t type;
    uint32_t major;
    bool explicitWaits;
    bool chkTransfer;
    bool flushEmulation;
    // The three registers the emulated flushes share, fixed at the first.
    uint32_t flushBase = ~0u;
    uint32_t unitSlot = kNoUnitSlot;
    bool mainReturned = false;
    bool failed = false;
    // Blocks of the main function on a cycle; predicates written before the
    // first call (bit = physical predicate - 208, mod 32).
    uint32_t* cycleSet = nullptr;
    uint32_t* scratch = nullptr;
    uint32_t predWritten = kFirstPredicateMask;
    bool callSeen = false;
    IrInstr* lastIld = nullptr;
};

IrFunction& fnOf(ScmDataStruct* ds, const IrInstr* i) { return ds->program->functions[i->funcIndex]; }
IrBlock* blockOf(ScmDataStruct* ds, const IrInstr* i) {
    IrFunction& f = fnOf(ds, i);
    return f.blocks && i->blockIndex < f.blockCapacity ? &f.blocks[i->blockIndex] : nullptr;
}

bool hasChk(const IrInstr* i) { return i->branchMark & IR_CHECK; }
bool isBranchOp(uint32_t op) { return euInRange(op, EU_B, EU_IFALLI); }
bool writesRegister(uint32_t op) { return (op >> 2) & 1; }

// Removes the instruction unless it carries a wait that no successor in its
// block can take over; true when removed.
bool removeHandingOnChk(Walk& w, IrInstr* i) {
    if (!hasChk(i)) {
        irRemoveInstrInPlace(w.ds, i);
        return true;
    }
    IrBlock* b = blockOf(w.ds, i);
    IrInstr* n = i->next;
    if (!b || b->lastIr == i || !n || n->blockIndex != i->blockIndex || n->funcIndex != i->funcIndex) return false;
    if (hasChk(n)) return false;
    if (w.chkTransfer && ((n->dstResultMod & 0x08) || isBranchOp(n->opcode))) return false;
    n->branchMark |= IR_CHECK;
    n->flagsA[1] = uint8_t((n->flagsA[1] & ~kChkKindMask) | (i->flagsA[1] & kChkKindMask));
    irRemoveInstrInPlace(w.ds, i);
    return true;
}

EuPhysReg physOf(ScmDataStruct* ds, uint32_t type, uint32_t reg, const IrInstr* at, uint32_t asUse) {
    IrOperand o{};
    o.opType = type;
    o.reg = reg;
    EuPhysReg p{~0u, ~0u, 0, 0};
    if (!raPhysicalRegister(ds, &o, at, asUse, &p)) p.number = p.bank = ~0u;
    return p;
}

IrInstr* insertNew(Walk& w, IrInstr* at, uint32_t before) {
    IrInstr* p = at;
    if (scmFailed(irInsertInstrInBlock(&p, w.ds, nullptr, before))) {
        w.failed = true;
        return nullptr;
    }
    return p;
}

// ---- Rules that remove or lower one instruction; true when it was removed.

IrInstr* hwImmediateMove(Walk& w, IrInstr* at, uint32_t reg, uint32_t value) {
    IrInstr* m = insertNew(w, at, 1);
    if (!m) return nullptr;
    m->opcode = EU_MOVIMM;
    m->dstType = IR_REG_HW_GENERAL;
    m->dstReg = reg;
    for (IrOperand& o : m->src) o.opType = IR_REG_VOID;
    m->src[0].opType = IR_REG_IMMEDIATE;
    m->src[0].reg = value;
    m->pred[IR_RESOLVED_PRED] = at->pred[IR_RESOLVED_PRED];
    return m;
}

// Loads from six lines of address space, past the cache, in registers above
// the allocated ones (or in the top four when the count may not grow).
void emulateFlush(Walk& w, IrInstr* flush) {
    ScmDataStruct* ds = w.ds;
    if (w.flushBase == ~0u) {
        if (ds->gprNoGrowth) {
            w.flushBase = ds->gprComponentCount >= 4 ? ds->gprComponentCount - 4 : 0;
        } else {
            w.flushBase = ds->gprComponentCount;
            ds->gprComponentCount += 3;
        }
    }
    const uint32_t o = w.flushBase;
    if (!hwImmediateMove(w, flush, o + 1, 0)) return;
    for (uint32_t k = 0; k < kFlushLines; ++k) {
        if (!hwImmediateMove(w, flush, o, k * kFlushLineStride)) return;
        IrInstr* ld = insertNew(w, flush, 1);
        if (!ld) return;
        ld->opcode = EU_GM_LD;
        ld->dstType = IR_REG_HW_GENERAL;
        ld->dstReg = o + 2;
        for (IrOperand& s : ld->src) s.opType = IR_REG_VOID;
        ld->src[0].opType = IR_REG_HW_GENERAL;
        ld->src[0].reg = o;
        ld->encodeFlags = uint8_t((ld->encodeFlags & ~kGlobalAccessMask) | kGlobalAccessBypass);
        ld->pred[IR_RESOLVED_PRED] = flush->pred[IR_RESOLVED_PRED];
    }
}

bool interpolationOrFlush(Walk& w, IrInstr* i) {
    const uint32_t op = i->opcode;
    if ((op == EU_ILD || euInRange(op, EU_INTP_CENTROID, EU_INTP_LINEAR)) && !w.ds->keepInterpolationInstrs &&
        !irIsPerUseInputLoad(i)) {
        irRemoveInstrInPlace(w.ds, i);
        return true;
    }
    // Flushes are needed in compute shaders only.
    if (op == EU_GM_FLUSH && w.type != SCM_TYPE_COMPUTE) {
        irRemoveInstrInPlace(w.ds, i);
        return true;
    }
    if (op == EU_GM_FLUSH && w.flushEmulation) {
        emulateFlush(w, i);
        irRemoveInstrInPlace(w.ds, i);
        return true;
    }
    return false;
}

bool returnOfMain(Walk& w, IrInstr* i) {
    if (i->funcIndex != 0) return false;
    if (w.mainReturned) {
        irRemoveInstrInPlace(w.ds, i);
        return true;
    }
    if (i->opcode == EU_BR && w.major >= 4) {
        i->opcode = EU_JUMP;
        i->src[0] = IrOperand{};
        i->src[0].opType = IR_REG_IMMEDIATE;
        i->src[0].indexReg = IR_NO_INDEX;
        i->flowKind = IR_FLOW_PROGRAM_END;
        w.mainReturned = true;
    }
    if (i->opcode == EU_JUMP && w.type == SCM_TYPE_GEOMETRY && i->src[0].opType == IR_REG_IMMEDIATE &&
        i->src[0].reg == 0)
        i->pred[IR_RESOLVED_PRED] = IrPredSlot{kKillPredicate, 1, 0, 0};
    return false;
}

void constantLoad(Walk& w, IrInstr* i) {
    if (i->opcode != EU_CLD) return;
    i->opcode = EU_MOVIMM;
    i->src[1] = i->src[0];
    i->src[0] = IrOperand{};
    i->src[0].opType = IR_REG_IMMEDIATE;
    i->src[0].indexReg = IR_NO_INDEX;
    i->constFlags |= kCldOrigin;
    ++w.ds->program->loweredConstLoads;
}

void emitWithOutputIndex(Walk& w, IrInstr* i) {
    if (i->opcode != EU_EMIT_IO && i->opcode != EU_EMITCUT_IO) return;
    if (w.ctx->clientKind != SCM_CLIENT_NO_FRONT_END) {
        IrInstr* mov = insertNew(w, i, 1);
        if (!mov) return;
        // The index register is read by the move from now on.
        if (i->src[1].opType == IR_REG_GENERAL) dfFindWebUse(w.ds, i, 1, mov, 0, 0, 0);
        mov->opcode = EU_MOV;
        mov->dstType = IR_REG_SPECIAL_A;
        mov->dstReg = 0;
        mov->src[0] = i->src[1];
        mov->src[0].mods &= ~2u;
        for (uint32_t k = 1; k < 3; ++k) mov->src[k].opType = IR_REG_VOID;
        mov->branchMark = uint8_t((mov->branchMark & ~IR_CHECK) | (i->branchMark & IR_CHECK));
        mov->flagsA[1] = uint8_t((mov->flagsA[1] & ~kChkKindMask) | (i->flagsA[1] & kChkKindMask));
        i->branchMark &= uint8_t(~IR_CHECK);
        i->flagsA[1] = uint8_t((i->flagsA[1] & ~kChkKindMask) | 2u << kChkKindShift);
        i->src[1] = IrOperand{};
        i->src[1].opType = IR_REG_SPECIAL_A;
        i->src[1].indexReg = IR_NO_INDEX;
    } else {
        i->groupFlags2 &= uint8_t(~0x03);
        i->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_COMBINE_NEXT));
        i->partner = nullptr;
    }
    for (uint32_t k = 0; k < 2; ++k) {
        IrInstr* nop = insertNew(w, i, 1);
        if (!nop) return;
        nop->opcode = EU_NOP;
        nop->dstType = IR_REG_VOID;
        for (IrOperand& o : nop->src) o.opType = IR_REG_VOID;
    }
}

void alwaysPredicate(IrInstr* i) {
    for (IrOperand& o : i->src)
        if (o.opType == IR_REG_PREDICATE && o.reg == kAlwaysPredicate) o.opType = IR_REG_PREDEFINED, o.reg = 2;
    if (i->opcode == EU_BR) i->src[0].opType = IR_REG_PREDEFINED, i->src[0].reg = 2;
}

bool keepsVoidResult(uint32_t op) {
    switch (op) {
    case EU_STU:
    case EU_STT:
    case EU_GM_ST:
    case EU_PM_WR:
    case EU_SM_WR:
    case EU_SM_REDU:
    case EU_GM_REDU:
    case EU_REDUU:
    case EU_REDUT: return true;
    default: return false;
    }
}

// The next instruction of i's group takes i's result through a forwarding
// register: i's result lives there although its register is never read.
bool forwardsIntoPartner(const IrInstr* i) {
    const IrInstr* n = i->next;
    if (!(i->groupFlags & IR_GROUP_PAIRED) || !n) return false;
    for (uint32_t k = 0; k < irSourceCount(n->opcode) && k < 3; ++k)
        if (n->src[k].opType == IR_REG_INT_FORWARD || n->src[k].opType == IR_REG_FORWARD) return true;
    return false;
}

bool deadVoidResult(Walk& w, IrInstr* i) {
    // Only instructions that write a register can lose their result.
    if (!writesRegister(i->opcode) || i->dstType != IR_REG_VOID || keepsVoidResult(i->opcode) ||
        (i->groupFlags2 & IR_SETS_CC) || forwardsIntoPartner(i))
        return false;
    return removeHandingOnChk(w, i);
}

bool redundantCopy(Walk& w, IrInstr* i) {
    uint32_t k = 0;
    if (!lowerIsRedundantCopy(w.ds, i, &k)) return false;
    const EuPhysReg d = physOf(w.ds, i->dstType, i->dstReg, i, 0);
    const EuPhysReg s = physOf(w.ds, i->src[k].opType, i->src[k].reg, i, 1);
    if (d.number == ~0u || d.number != s.number || d.bank != s.bank) return false;
    return removeHandingOnChk(w, i);
}

uint32_t waitFor(uint32_t op) {
    if (euInRange(op, EU_RCP, EU_COS)) return EU_CHK_SFU;
    switch (op) {
    case EU_GM_LD:
    case EU_PM_RD:
    case EU_LDU:
    case EU_LDT:
    case EU_REDUU:
    case EU_REDUT:
    case EU_GM_REDU:
    case EU_GM_FLUSH: return EU_CHK_UAV;
    case EU_SM_RD:
    case EU_SM_REDU: return EU_CHK_SMC;
    default: break;
    }
    if (euInRange(op, EU_ILD, EU_ILD_SGV)) return EU_CHK_ILD;
    if (euIsSampleOpcode(op)) return EU_CHK_SMP;
    return 0;
}

void insertWait(Walk& w, IrInstr* i, uint32_t op) {
    IrInstr* c = insertNew(w, i, 0);
    if (!c) return;
    c->opcode = op;
    c->dstType = IR_REG_VOID;
    for (IrOperand& o : c->src) o.opType = IR_REG_VOID;
    c->repeat = i->repeat;
    c->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_COMBINE_NEXT));
    c->groupFlags2 &= uint8_t(~0x03);
    c->partner = nullptr;
}

void explicitWaits(Walk& w, IrInstr* i) {
    if (!w.explicitWaits) return;
    const uint32_t op = i->opcode;
    const uint32_t wait = waitFor(op);
    if (wait && i->dstType != IR_REG_VOID) {
        i->suffixFlags[0] |= IR_LONG_LATENCY;
        insertWait(w, i, wait);
        return;
    }
    const bool reduction = op == EU_REDUU || op == EU_REDUT || op == EU_GM_REDU;
    const bool store = op == EU_STU || op == EU_STT || op == EU_GM_ST || op == EU_PM_WR;
    if ((store || (reduction && i->dstType == IR_REG_VOID)) && i->src[0].opType != IR_REG_IMMEDIATE) {
        i->suffixFlags[0] |= kStoreSourceMark;
        insertWait(w, i, EU_CHK_LSSRC);
    }
}

void vertexEmitCopy(Walk& w, IrInstr* i) {
    if (w.ctx->clientParamA != kVariantWithVertexEmitCopy || w.type != SCM_TYPE_VERTEX ||
        !euInRange(i->opcode, EU_EMIT, EU_EMITSTL) || !(i->suffixFlags[0] & IR_LONG_LATENCY) || i->repeat)
        return;
    i->suffixFlags[0] &= uint8_t(~IR_LONG_LATENCY);
    IrInstr* c = insertNew(w, i, 0);
    if (!c) return;
    irCopyInstr(i, c);
    c->repeat = 1;
    c->subOp = 0;
    c->pred[IR_RESOLVED_PRED] = IrPredSlot{kAlwaysPredicate, 1, 1, 0};
    c->suffixFlags[0] |= IR_LONG_LATENCY;
}

bool branchOnConstant(Walk& w, IrInstr* i) {
    if (i->opcode != EU_B || i->src[0].opType != IR_REG_PREDEFINED || i->src[0].reg != 0) return false;
    irRemoveInstrInPlace(w.ds, i);
    return true;
}

void predicateAndIntoSelect(IrInstr* i) {
    if (i->opcode != EU_AND) return;
    auto other = [](const IrOperand& o) {
        return o.opType == IR_REG_GENERAL || o.opType == IR_REG_BANK_CONST || o.opType == IR_REG_HW_GENERAL ||
               (o.opType == IR_REG_PREDEFINED && o.reg > 1);
    };
    int32_t pred = -1;
    if (i->src[0].opType == IR_REG_PREDICATE && other(i->src[1])) pred = 0;
    if (i->src[1].opType == IR_REG_PREDICATE && other(i->src[0])) pred = 1;
    if (pred < 0) return;
    const IrOperand p = i->src[pred], v = i->src[1 - pred];
    i->opcode = EU_SEL;
    i->src[0] = v;
    i->src[1] = IrOperand{};
    i->src[1].opType = IR_REG_VOID;
    i->src[1].indexReg = IR_NO_INDEX;
    i->src[2] = p;
}

void callWithLink(Walk& w, IrInstr* i) {
    if (i->opcode != EU_BLI) return;
    const EuPhysReg r = physOf(w.ds, i->src[1].opType, i->src[1].reg, i, 1);
    IrInstr* add = insertNew(w, i, 1);
    if (!add) return;
    add->opcode = EU_IADDI;
    add->dstType = IR_REG_HW_GENERAL;
    add->dstReg = r.number;
    add->src[0].opType = IR_REG_HW_GENERAL;
    add->src[0].reg = r.number;
    add->src[1].opType = IR_REG_IMMEDIATE;
    add->src[1].reg = 0;
    add->src[2].opType = IR_REG_VOID;
    add->branchMark |= IR_SIGNED;
    add->subOp = 0;
    add->pred[IR_RESOLVED_PRED] = i->pred[IR_RESOLVED_PRED];
}

void pixelEmits(Walk& w, IrInstr* i) {
    if (w.type != SCM_TYPE_PIXEL || w.major < 4) return;
    if (i->opcode == EU_EMITZ || i->opcode == EU_EMITALPHA || i->opcode == EU_EMITCLR)
        i->pred[IR_RESOLVED_PRED] = IrPredSlot{kKillPredicate, 1, 0, 0};
}

bool foldsSaturate(uint32_t op) {
    return euIsThreeSourceFma(op) || op == EU_FADD || op == EU_FMUL || op == EU_FMAC || op == EU_DADD ||
           op == EU_DMUL || op == EU_IMUL24 || op == EU_IADDC || op == EU_IADD || euInRange(op, EU_FRC, EU_FPTFXCC) ||
           euInRange(op, EU_DROUND, EU_FXTDP) || op == EU_IMUL24I || op == EU_IADDCI || euInRange(op, EU_RCP, EU_COS);
}

// A move of a forwarded result folds into its producer; the walk goes on with
// the producer.
IrInstr* forwardedResult(Walk& w, IrInstr* m) {
    if ((m->opcode != EU_MOV && m->opcode != EU_FMOV) || m->src[0].opType != IR_REG_INT_FORWARD || m->src[0].mods)
        return nullptr;
    const uint32_t dt = m->dstType;
    if (dt != IR_REG_GENERAL && dt != IR_REG_PREDICATE && dt != IR_REG_HW_GENERAL && dt != IR_REG_HW_PREDICATE)
        return nullptr;
    IrInstr* p = m->prev;
    if (!p || p->dstType != IR_REG_INT_FORWARD || !(p->groupFlags2 & 0x01)) return nullptr;
    const IrPredSlot& mp = m->pred[IR_RESOLVED_PRED];
    if (mp.enabled && !p->pred[IR_RESOLVED_PRED].enabled) return nullptr;
    if ((m->dstResultMod & 1) && !foldsSaturate(p->opcode)) return nullptr;
    const EuPhysReg d = physOf(w.ds, dt, m->dstReg, m, 0);
    if (m->repeat && p->repeat && dt != IR_REG_PREDICATE && dt != IR_REG_HW_PREDICATE) {
        for (uint32_t s = 0; s < irSourceCount(p->opcode); ++s) {
            const IrOperand& o = p->src[s];
            if (o.opType != dt) continue;
            for (uint32_t k = 0; k <= m->repeat; ++k)
                if (physOf(w.ds, o.opType, o.reg, p, 1).number == d.number + k) return nullptr;
        }
    }
    if (dt == IR_REG_PREDICATE || dt == IR_REG_HW_PREDICATE) {
        p->dstType = IR_REG_HW_PREDICATE;
        p->dstReg = d.number - 208;
    } else {
        p->dstType = IR_REG_HW_GENERAL;
        p->dstReg = d.number;
    }
    p->partner = nullptr;
    p->groupFlags &= uint8_t(~IR_GROUP_PAIRED);
    p->groupFlags2 &= uint8_t(~0x01);
    p->dstResultMod = (p->dstResultMod & ~1u) | (m->dstResultMod & 1);
    irRemoveInstrInPlace(w.ds, m);
    return p;
}

bool onCycle(const Walk& w, const IrInstr* i) {
    return !w.cycleSet || i->funcIndex != 0 || ((w.cycleSet[i->blockIndex >> 5] >> (i->blockIndex & 31)) & 1);
}

bool isPredicateType(uint32_t t) { return t == IR_REG_PREDICATE || t == IR_REG_HW_PREDICATE; }

// A compare whose only reader copies it into another predicate writes that
// predicate itself.
bool compareIntoCopy(Walk& w, IrInstr* c) {
    if (c->opcode != EU_ICMP || c->dstType != IR_REG_PREDICATE || c->repeat || c->pred[IR_RESOLVED_PRED].enabled)
        return false;
    ScmDataStruct* ds = w.ds;
    dfSelectRegClass(ds, DF_CLASS_PREDICATE);
    const uint32_t d = dfFindDef(ds, c->dstReg, c);
    if (d == DF_NONE) return false;
    const uint32_t u = dfDef(ds, d)->firstUse;
    if (u == DF_NONE || dfUseAt(ds, u)->nextUse != DF_NONE) return false;
    IrInstr* m = dfUseAt(ds, u)->instr;
    if (!m || m == c || m->opcode != EU_MOV || m->dstType != IR_REG_PREDICATE || m->src[0].opType != IR_REG_PREDICATE ||
        m->repeat || m->pred[IR_RESOLVED_PRED].enabled)
        return false;
    if (c->next && c->next != m && lowerPhysConflict(ds, c->next, m, m)) return false;
    if (const IrInstr* after = m->next)
        for (uint32_t k = 0; k < irSourceCount(after->opcode) && k < 3; ++k)
            if (after->src[k].opType == IR_REG_INT_FORWARD || after->src[k].opType == IR_REG_FORWARD) return false;
    c->dstReg = m->dstReg;
    dfUnlinkUse(ds, d, m);
    dfMoveDefToInstr(ds, m, c);
    irRemoveInstrInPlace(ds, m);
    return false;
}

// The first write of a predicate before any call may be a clear that the
// hardware state at entry already gives.
bool firstPredicateWrite(Walk& w, IrInstr* i) {
    if (i->funcIndex != 0 || w.callSeen) return false;
    if (i->opcode == EU_BL || i->opcode == EU_BLI) {
        w.callSeen = true;
        return false;
    }
    if (!isPredicateType(i->dstType) || !writesRegister(i->opcode)) return false;
    const EuPhysReg p = physOf(w.ds, i->dstType, i->dstReg, i, 0);
    if (p.number == ~0u) return false;
    const uint32_t bit = (p.number - kPhysPredicateBase) & 31;
    const bool first = !((w.predWritten >> bit) & 1);
    w.predWritten |= 1u << bit;
    if (!first || i->opcode != EU_MOV || i->src[0].opType != IR_REG_PREDEFINED || i->src[0].reg != 0) return false;
    if (i->dstType == IR_REG_PREDICATE && (i->dstReg == kKillPredicate || i->dstReg == kAlwaysPredicate)) return false;
    if (i->repeat || i->pred[IR_RESOLVED_PRED].enabled || onCycle(w, i)) return false;
    return removeHandingOnChk(w, i);
}

// The interpolation an input's declaration asks of a DEALI reading it: a
// 2-bit code (bits 9-10 of the component's marks) that applies when mark 1
// is set, repeated into each of the four 2-bit fields of source 1.
constexpr uint16_t kDealiInterpolationMark = 0x0002;
constexpr uint32_t kDealiInterpolationShift = 9;

void dealiInterpolationBits(Walk& w, IrInstr* i) {
    if (w.type != SCM_TYPE_PIXEL || i->opcode != EU_DEALI || i->src[0].opType != IR_REG_GENERAL) return;
    const uint32_t reg = i->src[0].reg;
    if (reg < ILT_INPUT_BASE || reg > ILT_INPUT_BASE + 0xFFF) return;
    const uint32_t slot = (reg - ILT_INPUT_BASE) / 4, c = reg % 4;
    if (slot >= SCM_SLOTS) return;
    const ScmSlotEntry& e = w.ds->inputSlots.slots[slot][c];
    if (!(e.marks & kDealiInterpolationMark)) return;
    const uint32_t code = (e.marks >> kDealiInterpolationShift) & 3;
    i->src[1].reg |= code | code << 2 | code << 4 | code << 6;
}

// No record asks for an extra output slot yet, so the unit slot is always the
// one past the 32 output slots.
// The slot above the highest output slot in use (0 when none is). A mask with
// its last slot used leaves no slot to add: unit requests then name 32, as
// without the request.
void addExtraOutputSlot(Walk& w) {
    ScmDataStruct* ds = w.ds;
    uint32_t slot = 0;
    for (uint32_t b = 32; b > 0; --b)
        if ((ds->outputMask >> (b - 1)) & 1) {
            slot = b;
            break;
        }
    ds->extraOutputSlot = slot;
    if (slot >= kNoUnitSlot) return;
    ds->outputMask |= 1u << slot;
    ds->outputSlots.slotMask |= uint64_t(1) << slot;
    w.unitSlot = slot;
}

void unitSlot(const Walk& w, IrInstr* i) {
    if (i->slotRequest & IR_UNIT_SLOT_REQUEST) i->unitGroup = uint8_t((i->unitGroup & 0xC0) | (w.unitSlot & 0x3F));
}

void rememberInterpolation(Walk& w, IrInstr* i) {
    if (i->opcode == EU_ILD && w.type != SCM_TYPE_COMPUTE) w.lastIld = i;
}

int32_t takeCycleSet(Walk& w) {
    IrFunction& f = w.ds->program->functions[0];
    const uint64_t blocks = uint64_t(f.blockCount) + IR_FIRST_BLOCK;
    if (!f.blocks || blocks > f.blockCapacity) return SCM_OK;
    const uint64_t setWords = (blocks + 31) / 32;
    void* mem = nullptr;
    if (scmFailed(irAlloc(w.ds->context, (setWords + 3 * blocks) * sizeof(uint32_t), &mem))) return SCM_E_OUTOFMEMORY;
    std::memset(mem, 0, (setWords + 3 * blocks) * sizeof(uint32_t));
    w.cycleSet = static_cast<uint32_t*>(mem);
    w.scratch = w.cycleSet + setWords;
    for (uint64_t b = 0; b < blocks; ++b) f.blocks[b].visited = 0;
    PrgNumbering state{w.cycleSet, w.scratch, w.scratch + blocks, w.scratch + 2 * blocks, 0, 0};
    uint32_t numbered = 0;
    const int32_t status = prgDfsNumbering(w.ds, 0, IR_ENTRY_BLOCK, &state, &numbered);
    if (scmFailed(status)) {
        irFree(w.ds->context, w.cycleSet);
        w.cycleSet = w.scratch = nullptr;
    }
    return status;
}

// ---- The pixel kill's exit branch.

IrInstr* firstEmitMask(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    for (uint32_t f = 0; f < p->funcCount; ++f)
        for (IrInstr* i = p->functions[f].firstIr; i; i = i->next) {
            if (i->opcode == EU_EMITMSK) return i;
            if (i == p->functions[f].lastIr) break;
        }
    return nullptr;
}

// Whether `target` comes before `from` in its function's list.
bool precededBy(const IrInstr* from, const IrInstr* target) {
    for (const IrInstr* i = from ? from->prev : nullptr; i; i = i->prev)
        if (i == target) return true;
    return false;
}

bool withinNext(const IrInstr* from, const IrInstr* target, uint32_t n) {
    const IrInstr* i = from;
    for (uint32_t k = 0; k < n && i; ++k) {
        if (i == target) return true;
        i = i->next;
    }
    return i == target;
}

}  // namespace

int32_t lowerAddKillExitBranches(ScmDataStruct* ds) {
    IrInstr* msk = firstEmitMask(ds);
    if (!msk) return SCM_OK;
    IrProgram* p = ds->program;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        bool added = false;
        for (IrInstr* i = p->functions[f].firstIr; i; i = i->next) {
            const bool last = i == p->functions[f].lastIr;
            // The exit skips forward to the mask; a kill behind it (the
            // outputs' live test after the code's own sample mask) would
            // branch back into a loop that never ends.
            if (i->dstType == IR_REG_PREDICATE && i->dstReg == kKillPredicate && i->next && i->next->next &&
                i->next->next->next && i->next->next->next->next && !withinNext(i, msk, 4) && !precededBy(i, msk)) {
                IrInstr* b = i;
                if (scmFailed(irInsertInstrInBlock(&b, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
                b->opcode = EU_IFALL;
                b->dstType = IR_REG_VOID;
                b->src[0].opType = IR_REG_PREDICATE;
                b->src[0].reg = kKillPredicate;
                b->src[0].mods = 1;
                b->src[1].opType = b->src[2].opType = IR_REG_VOID;
                b->flowKind = kFlowKillExit;
                b->target = msk;
                msk->branchMark |= IR_BRANCH_TARGET;
                added = true;
                i = b;
            }
            if (last) break;
        }
        if (added) {
            int32_t s = prgFormBlocks(ds, f, 0);
            if (!scmFailed(s)) s = prgLinkBlocks(ds, f);
            if (scmFailed(s)) return s;
        }
    }
    return SCM_OK;
}

uint32_t lowerPhysConflict(ScmDataStruct* ds, const IrInstr* from, const IrInstr* to, const IrInstr* instr) {
    const uint32_t t = instr->dstType;
    const EuPhysReg d = physOf(ds, t, instr->dstReg, instr, 0);
    if (d.number == ~0u) return 0;
    const uint32_t dLast = d.number + instr->repeat;
    auto overlaps = [&](uint32_t first, uint32_t last) { return first <= dLast && d.number <= last; };
    for (const IrInstr* x = from; x && x != to; x = x->next) {
        for (uint32_t k = 0; k < irSourceCount(x->opcode) && k < 3; ++k) {
            const IrOperand& o = x->src[k];
            if (o.opType != t || !irSourceReadsRegister(x->opcode, k)) continue;
            const EuPhysReg s = physOf(ds, o.opType, o.reg, x, 1);
            if (s.number != ~0u && s.bank == d.bank && overlaps(s.number, s.number + x->repeat)) return 1;
        }
        if (writesRegister(x->opcode) && x->dstType == t) {
            const EuPhysReg w = physOf(ds, t, x->dstReg, x, 0);
            if (w.number != ~0u && w.bank == d.bank) {
                if (euIsSampleOpcode(x->opcode)) {
                    // A sample writes only the components of its mask.
                    for (uint32_t c = 0; c < 4; ++c)
                        if (((x->samplerSlotWord >> c) & 1) && overlaps(w.number + c, w.number + c)) return 1;
                } else if (overlaps(w.number, w.number + x->repeat)) {
                    return 1;
                }
            }
        }
        const IrPredSlot& rp = x->pred[IR_RESOLVED_PRED];
        if (isPredicateType(t) && rp.enabled) {
            const EuPhysReg p = physOf(ds, IR_REG_PREDICATE, rp.reg, x, 1);
            if (p.number == d.number) return 1;
        }
    }
    return 0;
}

uint32_t lowerIsRedundantCopy(ScmDataStruct*, const IrInstr* i, uint32_t* outSource) {
    const uint32_t op = i->opcode;
    const bool pairedAround = (i->groupFlags & IR_GROUP_PAIRED) || (i->prev && (i->prev->groupFlags & IR_GROUP_PAIRED));
    if (op == EU_MOV || op == EU_FMOV) {
        const uint32_t t = i->dstType;
        if (t != i->src[0].opType || t == IR_REG_GENERAL_INDEXED || t == IR_REG_LINK || t == IR_REG_RELATIVE ||
            t == IR_REG_CONST_RELATIVE || i->dstResultMod || i->src[0].mods || pairedAround)
            return 0;
        if (op == EU_FMOV && i->dstWord) return 0;
        *outSource = 0;
        return 1;
    }
    if (i->subOp != 5) return 0;
    auto isPred = [](const IrOperand& o) { return o.opType == IR_REG_PREDICATE; };
    auto zeroSpecial = [](const IrOperand& o) { return o.opType == IR_REG_PREDEFINED && o.reg == 0; };
    auto zeroImm = [](const IrOperand& o) { return o.opType == IR_REG_IMMEDIATE && o.reg == 0; };
    if (op == EU_FCMP || op == EU_ICMP || op == EU_LPCMP) {
        if (isPred(i->src[0]) && zeroSpecial(i->src[1])) return *outSource = 0, 1;
        if (isPred(i->src[1]) && zeroSpecial(i->src[0])) return *outSource = 1, 1;
    }
    if (op == EU_ICMPI || op == EU_LPCMPI) {
        if (isPred(i->src[0]) && zeroImm(i->src[1])) return *outSource = 0, 1;
        if (isPred(i->src[1]) && zeroImm(i->src[0])) return *outSource = 1, 1;
    }
    return 0;
}

void lowerFinalizeForEncoding(ScmDataStruct* ds) {
    ScmContext* ctx = ds->context;
    IrProgram* prog = ds->program;
    if (!prog || !prog->functions || !prog->funcCount) return;
    Walk w{ds,
           ctx,
           scmShaderType(ds->versionToken),
           scmMajorVersion(ds->versionToken),
           ctx->optionValues[kExplicitWaitOption] != 0,
           ctx->optionValues[kChkTransferOption] != 0,
           (ctx->clientParamB & kFlushEmulation) != 0};
    if (w.type == SCM_TYPE_PIXEL && scmFailed(lowerAddKillExitBranches(ds))) {
        prog->lowerOutOfMemory = 1;
        return;
    }
    if (w.explicitWaits)
        for (IrInstr* i = prog->functions[0].firstIr; i; i = i->next) i->branchMark &= uint8_t(~IR_CHECK);
    if (ds->extraOutputSlotRequest) addExtraOutputSlot(w);
    if (scmFailed(takeCycleSet(w))) {
        prog->lowerOutOfMemory = 1;
        return;
    }
    for (IrInstr* i = prog->functions[0].firstIr; i && !w.failed;) {
        IrInstr* next = i->next;
        if (interpolationOrFlush(w, i) || returnOfMain(w, i)) {
            i = next;
            continue;
        }
        constantLoad(w, i);
        unitSlot(w, i);
        emitWithOutputIndex(w, i);
        alwaysPredicate(i);
        if (deadVoidResult(w, i) || redundantCopy(w, i)) {
            i = next;
            continue;
        }
        explicitWaits(w, i);
        vertexEmitCopy(w, i);
        compareIntoCopy(w, i);
        next = i->next;
        if (branchOnConstant(w, i)) {
            i = next;
            continue;
        }
        predicateAndIntoSelect(i);
        callWithLink(w, i);
        pixelEmits(w, i);
        next = i->next;
        if (firstPredicateWrite(w, i)) {
            i = next;
            continue;
        }
        if (IrInstr* producer = forwardedResult(w, i)) i = producer;
        lowerPairMoves(ds, i);
        dealiInterpolationBits(w, i);
        rememberInterpolation(w, i);
        i = i->next;
    }
    // The last interpolation outside any loop lets the unit release its
    // inputs early.
    if (!w.flushEmulation && w.lastIld && w.lastIld->funcIndex == 0 && !onCycle(w, w.lastIld))
        w.lastIld->slotRequest |= IR_LAST_INTERPOLATION;
    irFree(ds->context, w.cycleSet);
    if (w.failed) prog->lowerOutOfMemory = 1;
}
