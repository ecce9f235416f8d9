// Scalar factoring in vector products: a vector times (or plus) a scalar
// whose components feed a dot-product chain has the scalar applied once to
// the chain's sum; one whose whole result meets a second scalar has the two
// scalars combined first, so the vector instruction runs once instead of
// twice. The class-0 chains are built at the start; the readers the rewrites
// add are linked into them so later passes see them.
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kMaxUsers = 4;
constexpr uint32_t kNewUseSlot = 5;
constexpr uint32_t kSaturate = 0x01;  // instruction flags word
constexpr uint32_t kAbsolute = 0x02;  // operand modifier word
constexpr uint8_t kIrChanged = 0x80;
constexpr uint8_t kComponentBits = 0x3C;
constexpr uint32_t kChainRounds = 8;

bool isReader(const IrInstr* i) { return i && i != DF_END_OF_PROGRAM && i != DF_NO_INSTR; }
bool isScalar(const IrOperand& o) { return (o.elemFlags & IR_NO_REPEAT) || o.opType == IR_REG_IMMEDIATE; }
bool sameRegister(const IrOperand& a, const IrOperand& b) { return a.reg == b.reg && a.opType == b.opType; }
bool isBranch(const IrInstr* i) { return i->flowKind != 0 || i->target != nullptr; }
// Nothing the factoring would move past: a guard, a result modifier.
bool plain(const IrInstr* i) {
    return !dfIsGuarded(i) && !(i->dstResultMod & kSaturate) && !i->dstWord && !i->dstShift;
}

// The single reader of each component the product writes, or false.
bool componentUses(ScmDataStruct* ds, const IrInstr* x, IrInstr** users, uint32_t* ops) {
    if (x->repeat + 1 > kMaxUsers) return false;
    for (uint32_t k = 0; k <= x->repeat; ++k) {
        const uint32_t d = dfFindDef(ds, dfDestComponent(x->dstReg, k), x);
        if (d == DF_NONE) return false;
        const DfDefinition* def = dfDef(ds, d);
        if (def->web == DF_NONE || dfWebAt(ds, def->web)->firstDef != d || def->nextInWeb != DF_NONE) return false;
        const uint32_t u = def->firstUse;
        if (u == DF_NONE || dfUseAt(ds, u)->nextUse != DF_NONE) return false;
        users[k] = dfUseAt(ds, u)->instr;
        ops[k] = dfUseAt(ds, u)->slot;
        if (!isReader(users[k]) || ops[k] > 2) return false;
    }
    return true;
}

// One definition and one use for the value an instruction writes.
bool singleValue(ScmDataStruct* ds, const IrInstr* i) {
    const uint32_t d = dfFindDef(ds, i->dstReg, i);
    if (d == DF_NONE) return false;
    const DfDefinition* def = dfDef(ds, d);
    if (def->web == DF_NONE || dfWebAt(ds, def->web)->firstDef != d || def->nextInWeb != DF_NONE) return false;
    return def->firstUse != DF_NONE && dfUseAt(ds, def->firstUse)->nextUse == DF_NONE;
}

// Links a use by `reader` to every definition reaching component k of the
// operand at `at`.
void linkReaders(ScmDataStruct* ds, const IrOperand& o, const IrInstr* at, IrInstr* reader, uint32_t count) {
    if (o.opType != IR_REG_GENERAL) return;
    for (uint32_t k = 0; k < count && k < 4; ++k) {
        const uint32_t reg = dfSourceComponent(o.reg, k);
        uint32_t def = DF_NONE, use = DF_NONE;
        for (uint32_t ok = dfFindUse(ds, reg, at, &def, &use); ok; ok = dfNextUse(ds, reg, at, &def, &use)) {
            uint32_t n = DF_NONE;
            DfUse* u = dfNewUse(ds, &n);
            if (!u) return;
            u->instr = reader;
            u->slot = kNewUseSlot;
            u->component = uint8_t(k);
            dfLinkUse(ds, def, n);
        }
    }
}

uint32_t readCount(const IrInstr* i, const IrOperand& o) {
    if (o.elemFlags & IR_NO_REPEAT) return 1;
    const uint32_t n = irOperandCount(o);
    return n > i->repeat + 1 ? n : i->repeat + 1;
}

bool dotProduct(ScmDataStruct* ds, IrInstr* x, uint32_t vs, IrInstr** users, const uint32_t* ops, uint32_t func) {
    const uint32_t n = x->repeat;
    if (x->opcode != EU_FMUL || x->dstType != IR_REG_GENERAL || !plain(x)) return false;
    const IrOperand& v = x->src[vs];
    if (v.mods != 0 || v.opType != IR_REG_GENERAL) return false;
    IrInstr* u0 = users[0];
    if (u0->opcode != EU_FMUL || u0->repeat != 0 || sameRegister(u0->src[0], u0->src[1])) return false;
    for (uint32_t k = 0; k <= n; ++k) {
        IrInstr* u = users[k];
        if ((u->src[ops[k]].mods & kAbsolute) || dfIsGuarded(u) || u->blockIndex != x->blockIndex) return false;
        if (k < n && !plain(u)) return false;
        if (k == 0) continue;
        IrInstr* prev = users[k - 1];
        if (u->opcode != EU_FMAD || u->repeat != 0 || sameRegister(u->src[0], u->src[1]) || ops[k] == 2) return false;
        if (prev->next != u || u->src[2].reg != prev->dstReg || u->src[2].opType != prev->dstType) return false;
        if (!singleValue(ds, prev)) return false;
    }
    if (!optMoveProductAfterUses(ds, x, users, n + 1, func)) return false;
    for (uint32_t k = 0; k <= n; ++k) {
        IrOperand vk = v;
        vk.reg = dfSourceComponent(v.reg, k);
        linkReaders(ds, vk, x, users[k], 1);
        IrOperand& o = users[k]->src[ops[k]];
        o.reg = (v.reg & ~3u) | ((v.reg + k) & 3u);
        o.opType = v.opType;
        o.indexReg = v.indexReg;
        o.indexSel = v.indexSel;
        o.indexType = v.indexType;
    }
    IrInstr* last = users[n];
    const uint32_t d = x->dstReg;
    x->dstReg = last->dstReg;
    x->dstType = last->dstType;
    x->dstIndexReg = last->dstIndexReg;
    x->dstIndexSel = last->dstIndexSel;
    x->dstIndexType = last->dstIndexType;
    x->dstWord = last->dstWord;
    x->dstResultMod = last->dstResultMod;
    x->dstShift = last->dstShift;
    x->dstFlags = last->dstFlags;
    x->repeat = 0;
    IrOperand& src = x->src[vs];
    src.reg = d;
    src.opType = IR_REG_GENERAL;
    src.elemFlags = uint8_t(src.elemFlags & ~kComponentBits);
    last->dstReg = d;
    last->dstType = IR_REG_GENERAL;
    last->dstResultMod = 0;
    last->dstFlags = uint8_t(last->dstFlags & ~0x18);
    ds->program->progFlags |= kIrChanged;
    return true;
}

// The component k of an instruction's run that writes `reg`, for the
// scalar's reads.
bool writesAnyRead(const IrInstr* i, const IrOperand& o, uint32_t count) {
    if (!(i->opcode & 4) || i->dstType != o.opType) return false;
    const uint32_t w = i->repeat < irWriteMaskCode(i) ? i->repeat : irWriteMaskCode(i);
    for (uint32_t k = 0; k <= w; ++k)
        for (uint32_t j = 0; j < count && j < 4; ++j)
            if (dfDestComponent(i->dstReg, k) == dfSourceComponent(o.reg, j)) return true;
    return false;
}

bool reassociate(ScmDataStruct* ds, IrInstr* x0, uint32_t vs, IrInstr* x, IrInstr* y, uint32_t t, uint32_t func) {
    const uint32_t ws = 1 - t;
    IrOperand& w = y->src[ws];
    const IrOperand v = x0->src[vs];
    if (!isScalar(v) && v.opType == x0->dstType) {
        const uint32_t n = readCount(x0, v);
        for (uint32_t k = 0; k <= x0->repeat; ++k)
            for (uint32_t j = 0; j < n && j < 4; ++j)
                if (dfSourceComponent(v.reg, j) == dfDestComponent(x0->dstReg, k)) return false;
    }
    if (isBranch(x0) || x0->blockIndex != y->blockIndex || x0->funcIndex != y->funcIndex || dfIsGuarded(y) ||
        dfIsGuarded(x0))
        return false;
    for (IrInstr* i = x0->next; i != y; i = i->next)
        if (!i || isBranch(i)) return false;
    (void)x;
    // Writers of w between the two go before the product, or the product
    // goes next to the user.
    for (uint32_t round = 0; round < kChainRounds; ++round) {
        IrInstr* blocker = nullptr;
        for (IrInstr* i = x0->next; i != y && !blocker; i = i->next)
            if (writesAnyRead(i, w, readCount(y, w))) blocker = i;
        if (!blocker) break;
        if (!optMoveAsideForReassociation(ds, x0, blocker, y, func, x0->blockIndex)) return false;
        if (round + 1 == kChainRounds) return false;
    }
    for (IrInstr* i = x0->next; i != y; i = i->next)
        if (writesAnyRead(i, v, readCount(x0, v))) return false;
    linkReaders(ds, w, y, x0, readCount(y, w));
    linkReaders(ds, v, x0, y, readCount(x0, v));
    IrOperand& tOp = y->src[t];
    const IrOperand moved = w;
    w = v;
    x0->src[vs] = moved;
    x0->repeat = 0;
    if (y->opcode == EU_FADD && tOp.mods == 1) {
        tOp.mods = 0;
        IrOperand& s = x0->src[1 - vs];
        s.mods = s.mods == 1 ? 0 : 1;
        y->src[ws].mods = y->src[ws].mods == 1 ? 0 : (y->src[ws].mods | 1);
    }
    ds->program->progFlags |= kIrChanged;
    return true;
}

void factorFrom(ScmDataStruct* ds, IrInstr* x0, uint32_t func) {
    if ((x0->opcode != EU_FMUL && x0->opcode != EU_FADD) || x0->repeat < 1 || x0->dstType != IR_REG_GENERAL ||
        (x0->dstResultMod & kSaturate))
        return;
    const bool s0 = isScalar(x0->src[0]), s1 = isScalar(x0->src[1]);
    if (s0 == s1) return;
    const uint32_t vs = s0 ? 1 : 0;
    IrInstr* x = x0;
    IrInstr* firstUser = nullptr;
    uint32_t firstT = 0;
    for (uint32_t round = 0; round < kChainRounds; ++round) {
        IrInstr* users[kMaxUsers];
        uint32_t ops[kMaxUsers];
        if (!componentUses(ds, x, users, ops)) return;
        bool same = true;
        for (uint32_t k = 1; k <= x->repeat; ++k) same = same && users[k] == users[0] && ops[k] == ops[0];
        if (!same) {
            bool distinct = true;
            for (uint32_t a = 0; a <= x->repeat; ++a)
                for (uint32_t b = a + 1; b <= x->repeat; ++b) distinct = distinct && users[a] != users[b];
            if (round == 0 && distinct) dotProduct(ds, x, vs, users, ops, func);
            return;
        }
        IrInstr* y = users[0];
        const uint32_t t = ops[0];
        if (y == x || (y->dstResultMod & kSaturate) || y->repeat != x->repeat || t > 1) return;
        if (y->src[t].reg != x->dstReg || y->src[t].opType != IR_REG_GENERAL) return;
        if (sameRegister(y->src[0], y->src[1])) return;
        if (y->opcode == EU_FMAD && y->src[2].reg == x->dstReg && y->src[2].opType == IR_REG_GENERAL) return;
        const bool replicated = (x->dstFlags & 1) != 0;
        if (replicated != ((y->src[t].elemFlags & IR_NO_REPEAT) != 0)) return;
        // A sign or absolute value on the first reader of the product would
        // land on the other factor once the operands trade places; only a
        // plain negation in the last reader of an add is moved over.
        if (!firstUser) {
            firstUser = y;
            firstT = t;
            if ((y->src[t].mods & kAbsolute) || (y->src[t].mods && x0->opcode == EU_FADD && y->opcode != EU_FADD))
                return;
        } else if (y->src[t].mods != 0 || (firstUser->src[firstT].mods && x0->opcode == EU_FADD)) {
            return;
        }
        if (y->opcode == x->opcode && replicated) {
            x = y;
            continue;
        }
        if (y->opcode != x->opcode) {
            if (y->opcode != EU_FMAD || x0->opcode != EU_FMUL || replicated) return;
        }
        if (!isScalar(y->src[1 - t])) {
            if (y->opcode == EU_FMAD) return;
            x = y;
            continue;
        }
        if (reassociate(ds, x0, vs, x, y, t, func)) {
            IrOperand& r = firstUser->src[firstT];
            r.elemFlags = uint8_t((r.elemFlags & ~kComponentBits) | IR_NO_REPEAT);
        }
        return;
    }
}

}  // namespace

uint32_t optMoveProductAfterUses(ScmDataStruct* ds, IrInstr* product, IrInstr* const* users, uint32_t n,
                                 uint32_t func) {
    if (n == 0) return 0;
    IrInstr* last = users[n - 1];
    if (last->blockIndex != product->blockIndex || last->funcIndex != product->funcIndex) return 0;
    for (IrInstr* i = product->next; i != last->next; i = i->next) {
        if (!i) return 0;
        bool user = false;
        for (uint32_t k = 0; k < n && !user; ++k) user = users[k] == i;
        if (user) continue;
        if (optRangeReadsDest(ds, i, i->next, product) || optRangeConflicts(ds, i, i->next, product)) return 0;
    }
    irMoveInstrRange(ds, func, product, last, 0);
    return 1;
}

uint32_t optMoveAsideForReassociation(ScmDataStruct* ds, IrInstr* product, IrInstr* blocker, IrInstr* user,
                                      uint32_t func, uint32_t block) {
    if (blocker->blockIndex != block || product->blockIndex != block || user->blockIndex != block) return 0;
    if (!optRangeConflicts(ds, product, blocker, blocker) && !optRangeReadsDest(ds, product, blocker, blocker)) {
        irMoveInstrRange(ds, func, blocker, product, 1);
        return 1;
    }
    if (!optRangeConflicts(ds, product->next, user, product) && !optRangeReadsDest(ds, product->next, user, product)) {
        irMoveInstrRange(ds, func, product, user, 1);
        return 1;
    }
    return 0;
}

void optFactorVectorProducts(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    dfResetChains(ds);
    const int32_t built = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    if (scmFailed(built)) return;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCapacity && fn.blocks[b].inUse; ++b) {
            IrBlock& blk = fn.blocks[b];
            if (blk.dead) continue;
            for (IrInstr* x = blk.firstIr; x && x->blockIndex == b;) {
                IrInstr* next = x == blk.lastIr ? nullptr : x->next;
                factorFrom(ds, x, f);
                x = next;
            }
        }
    }
}
