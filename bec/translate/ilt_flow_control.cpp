// Structured flow control of both input forms: ifs, loops, rep, breaks and
// continues, switches. The handlers emit compares and branches only; block
// forming later cuts the IR at the branch-target marks left here and builds
// the edges from each branch's flow kind and target. A construct's branch
// waits on the program's flow stacks until its closing instruction gives it
// a target.
#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

// Flow kinds of the branches (block forming reads them).
enum FlowKind : uint32_t {
    kFlowIf = 1,
    kFlowIfCompare = 3,
    kFlowIfPredicate = 4,
    kFlowElse = 5,
    kFlowLoopHead = 6,
    kFlowLoopBack = 7,
    kFlowRepHead = 8,
    kFlowRepBack = 9,
    kFlowLoopBreak = 10,
    kFlowContinue = 11,
    kFlowCaseTest = 12,
    kFlowSwitchExit = 13,
    kFlowSwitchBreak = 14,
};

constexpr uint32_t kCmpEq = 2, kCmpGe = 3, kCmpNe = 5, kCmpAlways = 7;
// The first compiler temporary: the dummy operand of unconditional branches.
constexpr uint32_t kDummyTemp = 11096;
constexpr uint32_t kIfPredicate = 0x1900, kElsePredicate = 0x1A01, kBreakPredicate = 0x1804;
constexpr uint32_t kPdcZero = 0, kPdcMinusOne = 2;
constexpr uint32_t kOpAnd = 111;
constexpr uint8_t kLoopHeadMark = 0x02;   // branchMark of a model 4/5 loop head
constexpr uint8_t kHeadGroupMark = 0x02;  // groupFlags of a loop head the back branch reports
constexpr uint8_t kSplitLoop = 0x08;      // splitFlags copied from the IL extension flags

IrProgram* prog(const IlInstr* i) { return iltOwner(i)->program; }

// A local copy with no operands and no instruction predicate: the compares
// and branches of a construct are never guarded themselves.
IlInstr bare(const IlInstr* in) {
    IlInstr c = *in;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    c.ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
    c.ilOperandMask = 0;
    return c;
}

void splatSrc(IlSource& s, uint32_t comp) { iltSetSwizzle(s, comp * 0x55); }

void markTarget(IrInstr* i) { i->branchMark |= IR_BRANCH_TARGET; }

void bind(IrInstr* branch, IrInstr* target) {
    branch->target = target;
    markTarget(target);
}

// The temporary dummy operand in both branch sources.
void dummySources(IlInstr& c) {
    iltSetTempSrc(c.ilSrc[0], kDummyTemp);
    iltSetTempSrc(c.ilSrc[1], kDummyTemp);
    c.ilOperandMask = 0x18;
}

// The branch just emitted reads a predefined constant in source 0.
void readPredefined(IrInstr* branch, uint32_t number) {
    branch->src[0].opType = IR_REG_PREDEFINED;
    branch->src[0].reg = number;
    branch->src[0].mods = 0;
}

int emitBranch(ScmContext* ctx, const IlInstr& c, IrInstr** cursor, IrInstr* target = nullptr) {
    return iltEmitOp2Direct(ctx, &c, cursor, EU_B, target);
}

// t.x = immediate.
int moveImmediate(ScmContext* ctx, const IlInstr* in, const IlDest& d, uint32_t value, IrInstr** cursor) {
    IlInstr m = bare(in);
    m.ilOperandMask = 9;
    m.ilDst[0] = d;
    iltSetImmSrc(m.ilSrc[0], value, value, value, value);
    return iltEmitImmediateMove(ctx, &m, cursor);
}

// dst.x = compare(a, b) into a general register, integer.
int compareInt(ScmContext* ctx, const IlInstr* in, uint32_t t, const IlSource& a, const IlSource& b, uint32_t code,
               IrInstr** cursor) {
    IlInstr c = bare(in);
    c.ilOperandMask = 0x19;
    iltSetTempDst(c.ilDst[0], t, 1);
    c.ilSrc[0] = a;
    c.ilSrc[1] = b;
    c.ilControl = code;
    return iltEmitOp2(ctx, &c, EU_ICMP, cursor);
}

void openIf(IrProgram* p, IrInstr* branch, uint32_t kind) {
    p->ifStack[p->ifDepth++] = IrIfEntry{branch, nullptr};
    branch->flowKind = kind;
}

IlDest loopCounterDst(uint32_t mask) {
    IlDest d{};
    d.type = ILT_LOOP;
    d.writeMask = mask;
    return d;
}
IlSource loopCounterSrc(uint32_t comp) {
    IlSource s{};
    s.type = ILT_LOOP;
    splatSrc(s, comp);
    return s;
}

IrInstr* enclosingHead(const IrProgram* p, uint32_t d) { return d > 0 ? p->loopStack[d - 1].head : nullptr; }

// The innermost construct a break leaves: the loop when it was opened after
// the innermost switch's last case label (or its exit branch before any).
bool breakLeavesLoop(const IrProgram* p) {
    if (p->switchDepth == 0) return true;
    if (p->loopDepth == 0) return false;
    const IrInstr* head = p->loopStack[p->loopDepth - 1].head;
    const IrSwitchEntry& s = p->switchStack[p->switchDepth - 1];
    const IrInstr* mark = s.lastCase ? s.lastCase : s.exitBranch;
    return !head || !mark || head->seq > mark->seq;
}

// The instruction predicate of a break as source 0 of a predicate if.
int openBreakPredicate(ScmContext* ctx, IlInstr& c, IrInstr** cursor) {
    IlInstr pif = bare(&c);
    pif.ilSrc[0] = IlSource{};
    pif.ilSrc[0].type = ILT_PREDICATE;
    pif.ilSrc[0].reg = c.ilPredReg;
    iltSetSwizzle(pif.ilSrc[0], c.ilPredSwizzle);
    pif.ilSrc[0].srcMod = (c.ilPredFlags & 2) ? uint32_t(ILT_MOD_NOT) : 0u;
    iltSetTempSrc(pif.ilSrc[1], kDummyTemp);
    pif.ilOperandMask = 0x18;
    return iltOpenPredicateIf(ctx, &pif, cursor);
}

int breakOut(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool loop) {
    IrProgram* p = prog(in);
    const bool predicated = in->ilPredFlags & 1;
    if (predicated && !openBreakPredicate(ctx, *in, cursor)) return 0;
    IlInstr c = bare(in);
    dummySources(c);
    if (loop) {
        IrLoopEntry& e = p->loopStack[p->loopDepth - 1];
        IrInstr* branch = *cursor;
        branch->flowLink = e.breakChain;
        e.breakChain = branch;
        branch->flowKind = kFlowLoopBreak;
        if (!emitBranch(ctx, c, cursor)) return 0;
        readPredefined(branch, kPdcMinusOne);
    } else {
        const uint32_t u = irNewTempReg(iltOwner(in));
        IlSource dummy{};
        iltSetTempSrc(dummy, kDummyTemp);
        if (!compareInt(ctx, in, u, dummy, dummy, kCmpAlways, cursor)) return 0;
        IrSwitchEntry& s = p->switchStack[p->switchDepth - 1];
        IrInstr* branch = *cursor;
        branch->flowLink = s.breakChain;
        s.breakChain = branch;
        branch->flowKind = kFlowSwitchBreak;
        iltSetTempSrc(c.ilSrc[0], u, 0);
        if (!emitBranch(ctx, c, cursor)) return 0;
        readPredefined(branch, kPdcMinusOne);
    }
    return predicated ? iltTranslateEndif(ctx, in, cursor) : 1;
}

int continueLoop(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    IrLoopEntry& e = p->loopStack[p->loopDepth - 1];
    IlInstr c = bare(in);
    dummySources(c);
    c.ilControl = kCmpAlways;
    IrInstr* branch = *cursor;
    branch->flowLink = e.continueChain;
    e.continueChain = branch;
    branch->flowKind = kFlowContinue;
    return emitBranch(ctx, c, cursor);
}

int openConditionIf(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return scmMajorVersion(iltOwner(in)->versionToken) < 4 ? iltOpenIfCompare(ctx, in, cursor)
                                                           : iltOpenIfSm4(ctx, in, cursor);
}

bool breakHasConstruct(const IrProgram* p) { return p->loopDepth > 0 || p->switchDepth > 0; }

// Closes a loop or rep of models 1-3 whose counter step is `step`.
int closeSm3Loop(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool rep) {
    IrProgram* p = prog(in);
    IrLoopEntry& e = p->loopStack[p->loopDepth - 1];
    IrInstr* open = *cursor;
    if (e.continueChain) markTarget(open);
    for (IrInstr* b = e.continueChain; b; b = b->flowLink) b->target = open;
    for (IrInstr* b = e.breakChain; b; b = b->flowLink) b->pendingTarget = open;
    // aL.x += step (the loop's t.z, or 1 for rep); a loop also counts aL.y.
    IlInstr add = bare(in);
    add.ilOperandMask = 0x19;
    add.ilDst[0] = loopCounterDst(1);
    add.ilSrc[0] = loopCounterSrc(0);
    if (rep) {
        iltSetImmSrc(add.ilSrc[1], 1, 1, 1, 1);
    } else {
        iltSetTempSrc(add.ilSrc[1], e.counterReg, 0xAA);
    }
    if (!iltEmitSignedIadd(ctx, &add, cursor)) return 0;
    if (!rep) {
        add.ilDst[0] = loopCounterDst(2);
        add.ilSrc[0] = loopCounterSrc(1);
        iltSetImmSrc(add.ilSrc[1], 1, 1, 1, 1);
        if (!iltEmitSignedIadd(ctx, &add, cursor)) return 0;
    }
    // Back to the loop's compare, unconditionally.
    IrInstr* back = *cursor;
    back->flowKind = rep ? kFlowRepBack : kFlowLoopBack;
    IrInstr* compare = e.head->prev;
    IlInstr b = bare(in);
    dummySources(b);
    if (!emitBranch(ctx, b, cursor, compare)) return 0;
    readPredefined(back, kPdcMinusOne);
    markTarget(compare);
    IrInstr* after = *cursor;
    e.head->target = after;
    for (IrInstr* k = e.breakChain; k; k = k->flowLink) k->target = after;
    markTarget(after);
    if (p->loopDepth < IR_FLOW_STACK_DEPTH) {
        IrLoopEntry& below = p->loopStack[p->loopDepth];
        below.head = below.continueChain = below.breakChain = nullptr;
    }
    --p->loopDepth;
    return 1;
}

}  // namespace

// ---- Ifs.

int iltCheckIf(ScmContext*, IlInstr* in) {
    if (prog(in)->ifDepth >= IR_FLOW_STACK_DEPTH) return 0;
    if (scmMajorVersion(iltOwner(in)->versionToken) >= 4) return 1;
    const uint32_t t = in->ilSrc[0].type;
    return t == ILT_CONST_BOOL || t == ILT_PREDICATE;
}

int iltCheckIfOpen(ScmContext*, IlInstr* in) { return prog(in)->ifDepth < IR_FLOW_STACK_DEPTH; }
int iltCheckElse(ScmContext*, IlInstr* in) { return prog(in)->ifDepth > 0; }
int iltCheckEndif(ScmContext*, IlInstr* in) { return prog(in)->ifDepth > 0; }
int iltPrepareAcceptFlow(ScmContext*, IlInstr*, IrInstr**) { return 1; }

int iltTranslateIfSm3(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(iltOwner(in));
    IlDest tx{};
    iltSetTempDst(tx, t, 1);
    if (!moveImmediate(ctx, in, tx, in->ilSrc[0].srcMod == ILT_MOD_NOT ? 1 : 0, cursor)) return 0;
    IlSource tsrc{};
    iltSetTempSrc(tsrc, t);
    IlSource cond = in->ilSrc[0];
    cond.srcMod = 0;
    if (!compareInt(ctx, in, t, tsrc, cond, kCmpEq, cursor)) return 0;
    openIf(prog(in), *cursor, kFlowIf);
    IlInstr b = bare(in);
    b.ilOperandMask = 0x18;
    iltSetTempSrc(b.ilSrc[0], t, 0);
    b.ilSrc[1] = cond;
    b.ilControl = kCmpEq;
    return emitBranch(ctx, b, cursor);
}

int iltOpenIfCompare(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    p->progFlags |= 1;
    const uint32_t t = irNewTempReg(iltOwner(in));
    IlInstr cmp = bare(in);
    cmp.ilOperandMask = 0x19;
    iltSetTempDst(cmp.ilDst[0], t, 1);
    cmp.ilSrc[0] = in->ilSrc[0];
    cmp.ilSrc[1] = in->ilSrc[1];
    const uint32_t code = in->ilControl & 7;
    cmp.ilControl = code >= 1 && code <= 6 ? 7 - code : code;
    if (!iltEmitOp2(ctx, &cmp, EU_FCMP, cursor)) return 0;
    openIf(p, *cursor, kFlowIfCompare);
    IlInstr b = bare(in);
    b.ilOperandMask = 0x18;
    iltSetTempSrc(b.ilSrc[0], t, 0);
    iltSetImmSrc(b.ilSrc[1], 0, 0, 0, 0);
    b.ilControl = kCmpEq;
    return emitBranch(ctx, b, cursor);
}

int iltOpenIfSm4(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    p->progFlags |= 1;
    const uint32_t k = ((in->ilControl >> 7) & 7) ? kCmpEq : kCmpNe;
    IlInstr cmp = bare(in);
    cmp.ilOperandMask = 0x19;
    cmp.ilDst[0] = IlDest{};
    cmp.ilDst[0].type = ILT_PREDICATE;
    cmp.ilDst[0].reg = kIfPredicate;
    for (uint32_t c = 0; c < 4; ++c) cmp.ilDst[0].writeMask |= 1u << (in->ilSrc[0].swizzle[c] & 3);
    cmp.ilSrc[0] = in->ilSrc[0];
    iltSetImmSrc(cmp.ilSrc[1], 0, 0, 0, 0);
    cmp.ilControl = k;
    if (!iltEmitScalarized2Signed(&cmp, EU_ICMP, cursor)) return 0;
    openIf(p, *cursor, kFlowIfCompare);
    IlInstr b = bare(in);
    b.ilOperandMask = 0x18;
    b.ilSrc[0] = IlSource{};
    b.ilSrc[0].type = ILT_PREDICATE;
    b.ilSrc[0].reg = kIfPredicate;
    for (uint32_t c = 0; c < 4; ++c) b.ilSrc[0].swizzle[c] = in->ilSrc[0].swizzle[c];
    iltSetImmSrc(b.ilSrc[1], 0, 0, 0, 0);
    b.ilControl = k;
    return emitBranch(ctx, b, cursor);
}

int iltOpenPredicateIf(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    p->progFlags |= 1;
    const uint32_t saved = in->ilSrc[0].srcMod;
    in->ilSrc[0].srcMod = saved == ILT_MOD_NOT ? 0u : uint32_t(ILT_MOD_NOT);
    openIf(p, *cursor, kFlowIfPredicate);
    IlInstr b = bare(in);
    b.ilOperandMask = 0x18;
    const int r = emitBranch(ctx, b, cursor);
    in->ilSrc[0].srcMod = saved;
    return r;
}

int iltTranslateElse(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IrIfEntry& e = prog(in)->ifStack[prog(in)->ifDepth - 1];
    IrInstr* branch = *cursor;
    e.elseBranch = branch;
    branch->flowKind = kFlowElse;
    IlInstr b = bare(in);
    b.ilOperandMask = 0x18;
    b.ilSrc[0] = IlSource{};
    b.ilSrc[0].type = ILT_PREDICATE;
    b.ilSrc[0].reg = kElsePredicate;
    iltSetSwizzle(b.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    iltSetTempSrc(b.ilSrc[1], kDummyTemp);
    b.ilControl = kCmpAlways;
    if (!emitBranch(ctx, b, cursor)) return 0;
    bind(e.branch, *cursor);
    return 1;
}

int iltTranslateEndif(ScmContext*, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    if (p->ifDepth == 0) return 0;
    const IrIfEntry& e = p->ifStack[--p->ifDepth];
    bind(e.elseBranch ? e.elseBranch : e.branch, *cursor);
    return 1;
}

// ---- Loops.

int iltCheckLoopSm3(ScmContext*, IlInstr* in) {
    return prog(in)->loopDepth < IR_FLOW_STACK_DEPTH && in->ilSrc[1].type == ILT_CONST_INT;
}
int iltCheckRep(ScmContext*, IlInstr* in) {
    return prog(in)->loopDepth < IR_FLOW_STACK_DEPTH && in->ilSrc[0].type == ILT_CONST_INT;
}
int iltCheckLoopSm4(ScmContext*, IlInstr* in) { return prog(in)->loopDepth < IR_FLOW_STACK_DEPTH; }
int iltCheckLoopOpen(ScmContext*, IlInstr* in) { return prog(in)->loopDepth > 0; }

int iltTranslateLoopSm3(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t d = p->loopDepth;
    const uint32_t t = irNewTempReg(ds);
    ++p->loopDepth;
    // t.x count, t.y start, t.z step.
    IlInstr mov = bare(in);
    mov.ilOperandMask = 9;
    iltSetTempDst(mov.ilDst[0], t, 7);
    mov.ilSrc[0] = in->ilSrc[1];
    iltSetSwizzle(mov.ilSrc[0], 0x24);
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    mov.ilDst[0] = loopCounterDst(1);
    iltSetTempSrc(mov.ilSrc[0], t, 0x55);
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    if (!moveImmediate(ctx, in, loopCounterDst(2), 0, cursor)) return 0;
    const uint32_t u = irNewTempReg(ds);
    IlSource count{};
    iltSetTempSrc(count, t, 0);
    if (!compareInt(ctx, in, u, loopCounterSrc(1), count, kCmpGe, cursor)) return 0;
    IrInstr* head = *cursor;
    head->loopParent = enclosingHead(p, d);
    p->loopStack[d] = IrLoopEntry{head, t, nullptr, nullptr};
    head->flowKind = kFlowLoopHead;
    head->splitFlags = uint8_t((head->splitFlags & ~kSplitLoop) | (in->ilExtFlags & kSplitLoop));
    IlInstr b = bare(in);
    b.ilOperandMask = 0x18;
    iltSetTempSrc(b.ilSrc[0], u, 0);
    b.ilSrc[1] = count;
    b.ilControl = kCmpGe;
    return emitBranch(ctx, b, cursor);
}

int iltTranslateEndloopSm3(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return closeSm3Loop(ctx, in, cursor, false);
}

int iltTranslateRep(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t d = p->loopDepth;
    // The counter is cleared at the rep's own depth, where its compare and
    // its increment read it.
    ++p->loopDepth;
    if (!moveImmediate(ctx, in, loopCounterDst(1), 0, cursor)) return 0;
    IrInstr* compare = *cursor;
    compare->loopParent = enclosingHead(p, d);
    p->loopStack[d].continueChain = p->loopStack[d].breakChain = nullptr;
    p->loopStack[d].counterReg = 0;
    const uint32_t u = irNewTempReg(ds);
    IlSource count = in->ilSrc[0];
    splatSrc(count, count.swizzle[0] & 3);
    if (!compareInt(ctx, in, u, loopCounterSrc(0), count, kCmpGe, cursor)) return 0;
    IrInstr* head = *cursor;
    p->loopStack[d].head = head;
    head->flowKind = kFlowRepHead;
    head->splitFlags = uint8_t((head->splitFlags & ~kSplitLoop) | (in->ilExtFlags & kSplitLoop));
    IlInstr b = bare(in);
    b.ilOperandMask = 0x18;
    iltSetTempSrc(b.ilSrc[0], u, 0);
    b.ilSrc[1] = count;
    b.ilControl = kCmpGe;
    return emitBranch(ctx, b, cursor);
}

int iltTranslateEndrep(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return closeSm3Loop(ctx, in, cursor, true); }

int iltTranslateLoopSm4(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    const uint32_t d = p->loopDepth;
    IrInstr* head = *cursor;
    head->loopParent = enclosingHead(p, d);
    p->loopStack[d] = IrLoopEntry{head, 0, nullptr, nullptr};
    ++p->loopDepth;
    head->flowKind = kFlowLoopHead;
    head->branchMark |= kLoopHeadMark;
    head->splitFlags = uint8_t((head->splitFlags & ~kSplitLoop) | (in->ilExtFlags & kSplitLoop));
    IlInstr b = bare(in);
    dummySources(b);
    b.ilControl = 0;
    if (!emitBranch(ctx, b, cursor)) return 0;
    readPredefined(head, kPdcZero);
    return 1;
}

int iltTranslateEndloopSm4(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return iltCloseLoopSm4(ctx, in, nullptr, cursor);
}

int iltCloseLoopSm4(ScmContext* ctx, IlInstr* in, const IlInstr* step, IrInstr** cursor) {
    IrProgram* p = prog(in);
    if (p->loopDepth == 0) return 0;
    if (p->loopDepth < IR_FLOW_STACK_DEPTH) {
        IrLoopEntry& below = p->loopStack[p->loopDepth];
        below.head = below.continueChain = below.breakChain = nullptr;
    }
    const IrLoopEntry& e = p->loopStack[--p->loopDepth];
    // Continues and breaks first reach the step, when there is one.
    IrInstr* end = *cursor;
    if (e.continueChain) markTarget(end);
    for (IrInstr* k = e.continueChain; k; k = k->flowLink) k->target = end;
    for (IrInstr* k = e.breakChain; k; k = k->flowLink) k->pendingTarget = end;
    if (step) {
        IlInstr add = *step;
        if (!iltEmitSignedIadd(ctx, &add, cursor)) return 0;
    }
    IrInstr* back = *cursor;
    back->flowKind = kFlowLoopBack;
    e.head->loopEnd = back;
    if ((e.head->groupFlags & kHeadGroupMark) || step) back->branchMark |= 1;
    IlInstr b = bare(in);
    dummySources(b);
    b.ilControl = kCmpAlways;
    if (!emitBranch(ctx, b, cursor, e.head)) return 0;
    readPredefined(back, kPdcMinusOne);
    markTarget(e.head);
    bind(e.head, *cursor);
    IrInstr* after = *cursor;
    for (IrInstr* k = e.breakChain; k; k = k->flowLink) k->target = after;
    markTarget(after);
    return 1;
}

// ---- Breaks and continues.

int iltCheckBreak(ScmContext*, IlInstr* in) {
    const IrProgram* p = prog(in);
    if (!breakHasConstruct(p)) return 0;
    return !(in->ilPredFlags & 1) || p->ifDepth < IR_FLOW_STACK_DEPTH;
}
int iltCheckBreakc(ScmContext*, IlInstr* in) {
    const IrProgram* p = prog(in);
    return breakHasConstruct(p) && p->ifDepth < IR_FLOW_STACK_DEPTH;
}
int iltCheckContinuec(ScmContext*, IlInstr* in) {
    const IrProgram* p = prog(in);
    return p->loopDepth > 0 && p->ifDepth < IR_FLOW_STACK_DEPTH;
}

int iltTranslateBreak(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const IrProgram* p = prog(in);
    if (!breakHasConstruct(p)) return 0;
    if ((in->ilPredFlags & 1) && p->ifDepth >= IR_FLOW_STACK_DEPTH) return 0;
    return breakOut(ctx, in, cursor, breakLeavesLoop(p));
}

int iltTranslateBreakc(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const IrProgram* p = prog(in);
    if (!breakHasConstruct(p) || p->ifDepth >= IR_FLOW_STACK_DEPTH) return 0;
    IlInstr b = *in;
    b.ilPredFlags = 0;
    return openConditionIf(ctx, in, cursor) && iltTranslateBreak(ctx, &b, cursor) && iltTranslateEndif(ctx, in, cursor);
}

int iltTranslateBreakp(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr c = *in;
    if (in->ilPredFlags & 1) {
        IlInstr both = bare(in);
        both.ilOpcode = kOpAnd;
        both.ilOperandMask = 0x19;
        both.ilDst[0] = IlDest{};
        both.ilDst[0].type = ILT_PREDICATE;
        both.ilDst[0].reg = kBreakPredicate;
        both.ilDst[0].writeMask = 8;
        both.ilSrc[0] = in->ilSrc[0];
        both.ilSrc[1] = IlSource{};
        both.ilSrc[1].type = ILT_PREDICATE;
        both.ilSrc[1].reg = in->ilPredReg;
        iltSetSwizzle(both.ilSrc[1], in->ilPredSwizzle);
        both.ilSrc[1].srcMod = (in->ilPredFlags & 2) ? uint32_t(ILT_MOD_NOT) : 0u;
        if (!iltPrepareSrcOperands(ctx, &both, cursor) || !iltTranslateAnd(ctx, &both, cursor)) return 0;
        c.ilPredFlags = 1;
        c.ilPredReg = kBreakPredicate;
        c.ilPredSwizzle = 0xFF;
    } else {
        // The source's component and its NOT decide the predicate if.
        const uint32_t comp = in->ilSrc[0].swizzle[0] & 3;
        c.ilPredFlags = uint8_t(1 | (in->ilSrc[0].srcMod == ILT_MOD_NOT ? 2 : 0));
        c.ilPredReg = in->ilSrc[0].reg;
        c.ilPredSwizzle = comp * 0x55;
    }
    return iltTranslateBreak(ctx, &c, cursor);
}

int iltTranslateContinue(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (prog(in)->loopDepth == 0) return 0;
    return continueLoop(ctx, in, cursor);
}

int iltTranslateContinuec(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const IrProgram* p = prog(in);
    if (p->loopDepth == 0 || p->ifDepth >= IR_FLOW_STACK_DEPTH) return 0;
    return openConditionIf(ctx, in, cursor) && continueLoop(ctx, in, cursor) && iltTranslateEndif(ctx, in, cursor);
}

// ---- Switches.

int iltCheckSwitch(ScmContext*, IlInstr* in) { return prog(in)->switchDepth < IR_FLOW_STACK_DEPTH; }
int iltCheckSwitchOpen(ScmContext*, IlInstr* in) { return prog(in)->switchDepth > 0; }

int iltTranslateSwitch(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    ScmDataStruct* ds = iltOwner(in);
    p->progFlags |= 1;
    IrSwitchEntry& s = p->switchStack[p->switchDepth++];
    s = IrSwitchEntry{};
    const uint32_t t = irNewTempReg(ds);
    IrInstr* lastTest = nullptr;
    for (const IlInstr* k = in->ilFirstCase; k; k = k->ilNextCase) {
        IlSource value = k->ilSrc[0];
        if (value.type == ILT_ICB) {
            // A case past the end of the immediate constant buffer compares against 0.
            const uint32_t* w =
                value.reg < p->icbEntries && p->icbData ? p->icbData + uint64_t(value.reg) * 4 : nullptr;
            const IlSource swz = value;
            iltSetImmSrc(value, w ? w[0] : 0, w ? w[1] : 0, w ? w[2] : 0, w ? w[3] : 0);
            for (uint32_t c = 0; c < 4; ++c) value.swizzle[c] = swz.swizzle[c];
        }
        IlInstr mov = bare(in);
        mov.ilOperandMask = 9;
        iltSetTempDst(mov.ilDst[0], t, 1);
        mov.ilSrc[0] = value;
        if (!iltEmitImmediateMove(ctx, &mov, cursor)) return 0;
        const uint32_t v = irNewTempReg(ds);
        IlSource tx{};
        iltSetTempSrc(tx, t, 0);
        if (!compareInt(ctx, in, v, in->ilSrc[0], tx, kCmpEq, cursor)) return 0;
        IrInstr* test = *cursor;
        test->flowLink = nullptr;
        if (lastTest)
            lastTest->flowLink = test;
        else
            s.caseCursor = test;
        lastTest = test;
        test->flowKind = kFlowCaseTest;
        test->prev->flowKind = kFlowCaseTest;
        IlInstr b = bare(in);
        b.ilOperandMask = 0x18;
        iltSetTempSrc(b.ilSrc[0], v, 0);
        iltSetTempSrc(b.ilSrc[1], t, 0);
        b.ilControl = 0;
        if (!emitBranch(ctx, b, cursor)) return 0;
    }
    s.exitBranch = *cursor;
    s.exitBranch->flowKind = kFlowSwitchExit;
    IlInstr b = bare(in);
    b.ilOperandMask = 0x18;
    iltSetTempSrc(b.ilSrc[0], t);
    iltSetTempSrc(b.ilSrc[1], t);
    b.ilControl = kCmpAlways;
    return emitBranch(ctx, b, cursor);
}

int iltTranslateCase(ScmContext*, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    if (p->switchDepth == 0) return 0;
    IrSwitchEntry& s = p->switchStack[p->switchDepth - 1];
    IrInstr* c = s.caseCursor;
    // A label the switch made no test for (more labels than its case list).
    if (!c) return 0;
    bind(c, *cursor);
    s.lastCase = c;
    s.caseCursor = c->flowLink;
    return 1;
}

int iltTranslateDefault(ScmContext*, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    if (p->switchDepth == 0) return 0;
    bind(p->switchStack[p->switchDepth - 1].exitBranch, *cursor);
    return 1;
}

int iltTranslateEndswitch(ScmContext*, IlInstr* in, IrInstr** cursor) {
    IrProgram* p = prog(in);
    if (p->switchDepth == 0) return 0;
    const IrSwitchEntry& s = p->switchStack[--p->switchDepth];
    IrInstr* open = *cursor;
    if (!s.exitBranch->target) s.exitBranch->target = open;
    for (IrInstr* k = s.breakChain; k; k = k->flowLink) k->target = open;
    markTarget(open);
    return 1;
}

// ---- The signed add of loop counters and address arithmetic.

int iltEmitSignedIadd(ScmContext*, IlInstr* in, IrInstr** cursor) {
    IrInstr* first = *cursor;
    if (!iltEmitScalarized2Signed(in, EU_IADD, cursor)) return 0;
    for (IrInstr* i = first; i && i != *cursor; i = i->next) i->branchMark |= IR_SIGNED;
    return 1;
}
