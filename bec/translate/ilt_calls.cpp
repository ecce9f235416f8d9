// Subroutines: `label` starts a function's code, the calls branch and link
// (BL), returns branch back through the link register (BR). The EU keeps
// one return address, in the link register, so a subroutine that calls
// holds its own across the inner call: in a register of its call depth,
// or, when it calls itself, on a stack in private memory addressed by the
// program's stack register. Functions on very deep call chains count their
// depth in the stack register and skip calls past a fixed limit.
#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/prg_blocks.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kFunctionBody = 64;
constexpr uint32_t kLinkRegister = 62;
constexpr uint32_t kSaveRegBase = 12472;   // + the function's largest call depth
constexpr uint32_t kSaveRegSpare = 12536;  // + n for functions without a known depth
constexpr uint32_t kSaveRegDepths = kSaveRegSpare - kSaveRegBase;
constexpr uint32_t kInternalLabels = 4096;  // hull-phase labels from here on
constexpr uint32_t kAlwaysTemp = 11096;
constexpr uint32_t kIfPredicate = 0x1900;
constexpr uint32_t kLaneMaskPredicate = 8192;
constexpr uint32_t kHullLabelLimit = 4353, kLabelLimit = 256;
constexpr uint8_t kCallsItself = 0x02, kDeepChain = 0x10;
constexpr uint32_t kModNot = 13;
constexpr uint32_t kCmpEq = 2, kCmpLt = 4, kCmpNe = 5, kCmpAlways = 7;
constexpr uint32_t kRecursiveDepthLimit = 128, kDepthLimit = 32;
constexpr uint32_t kOpUlt = 207, kOpIadd = 158;
constexpr uint32_t kPdcMinusOne = 2;
constexpr uint8_t kStackFlag = 0x20;  // shaderProps byte 4
constexpr uint32_t kStackMemorySize = 32;
constexpr uint32_t kInterfaceCall = 248;
constexpr uint32_t kFunctionPointerBuffer = 21;
constexpr uint32_t kCallerLanes = 0x1A01;
constexpr uint8_t kRelativeIndex = 0x02, kRegisterIndex = 0x08;  // source flags

ScmDataStruct* owner(const IlInstr* i) { return iltOwner(i); }
IrProgram* prog(const IlInstr* i) { return owner(i)->program; }
bool hull(const IlInstr* i) { return scmShaderType(owner(i)->versionToken) == SCM_TYPE_HULL; }

bool isTarget(const IlSource& s) { return s.type == ILT_LABEL || s.type == kFunctionBody; }
int checkTarget(const IlInstr* i, uint32_t n, uint32_t limit) {
    const IlSource& s = i->ilSrc[n];
    return isTarget(s) && s.reg < limit ? 1 : 0;
}

IlSource temp(uint32_t t, uint32_t swizzle = 0x00) {
    IlSource s{};
    iltSetTempSrc(s, t, swizzle);
    return s;
}
IlSource imm(uint32_t v) {
    IlSource s{};
    iltSetImmSrc(s, v, v, v, v);
    return s;
}
IlSource linkRegister() {
    IlSource s{};
    s.type = kLinkRegister;
    return s;
}
IlInstr bare(const IlInstr* in, uint32_t opcode, uint32_t operands) {
    IlInstr k = iltScratchOf(owner(in), opcode);
    k.ilOperandMask = operands;
    return k;
}

// t.x = a + value.
int addImmediate(ScmContext* ctx, const IlInstr* in, uint32_t t, uint32_t a, int32_t value, IrInstr** cursor) {
    IlInstr k = bare(in, kOpIadd, 0x19);
    iltSetTempDst(k.ilDst[0], t, 1);
    k.ilSrc[0] = temp(a);
    k.ilSrc[1] = imm(uint32_t(value));
    return iltEmitIaddi(ctx, &k, cursor);
}
// d.x = s (link register or temporary).
int move(ScmContext* ctx, const IlInstr* in, const IlDest& d, const IlSource& s, IrInstr** cursor) {
    IlInstr k = bare(in, IL_MOV, 0x9);
    k.ilDst[0] = d;
    k.ilSrc[0] = s;
    return iltTranslateMov(ctx, &k, cursor);
}
IlDest tempDst(uint32_t t) {
    IlDest d{};
    iltSetTempDst(d, t, 1);
    return d;
}
IlDest linkDst() {
    IlDest d{};
    d.type = kLinkRegister;
    d.writeMask = 1;
    return d;
}

uint32_t stackRegister(IrProgram* p, ScmDataStruct* ds) {
    if (!p->stackReg) p->stackReg = irNewTempReg(ds);
    return p->stackReg;
}

// The stack slot of the current depth: stack + 4 - 4 x the least depth of
// the functions that call themselves.
int stackAddress(ScmContext* ctx, const IlInstr* in, uint32_t b, IrInstr** cursor) {
    IrProgram* p = prog(in);
    return addImmediate(ctx, in, b, p->stackReg, int32_t(4 - 4 * p->leastRecursiveDepth), cursor);
}

// One private-memory access of the address in b.x at offset 0, from or
// into v.x, unpredicated.
int privateAccess(ScmContext* ctx, const IlInstr* in, uint32_t b, uint32_t v, bool write, IrInstr** cursor) {
    IlInstr k = bare(in, 0, 0x19);
    IrInstr* from = *cursor;
    int ok;
    if (write) {
        iltSetTempDst(k.ilDst[0], b, 1);
        k.ilSrc[0] = temp(v);
        k.ilSrc[1] = imm(0);
        ok = iltEmitPrivateWrite(ctx, &k, cursor);
    } else {
        iltSetTempDst(k.ilDst[0], v, 1);
        k.ilSrc[0] = temp(b);
        k.ilSrc[1] = imm(0);
        ok = iltEmitPrivateRead(ctx, &k, cursor);
    }
    for (IrInstr* i = from; ok && i && i != *cursor; i = i->next) i->pred[0] = IrPredSlot{};
    return ok;
}

// predicate 0x1900.x = stack.x < limit (unsigned).
int depthGuard(ScmContext* ctx, const IlInstr* in, uint32_t limit, IrInstr** cursor) {
    IrProgram* p = prog(in);
    const uint32_t stack = stackRegister(p, owner(in));
    IlInstr k = bare(in, kOpUlt, 0x19);
    k.ilDst[0].type = ILT_PREDICATE;
    k.ilDst[0].reg = kIfPredicate;
    k.ilDst[0].writeMask = 1;
    k.ilSrc[0] = temp(stack);
    k.ilSrc[1] = imm(limit);
    p->structFlags |= 1;
    return iltTranslateUlt(ctx, &k, cursor);
}

// Inside a model 1-3 `loop`, the callee reads the caller's aL.
bool insideSm3Loop(const IlInstr* in) {
    const IrProgram* p = prog(in);
    if (scmMajorVersion(owner(in)->versionToken) >= 4 || p->loopDepth == 0) return false;
    const IrInstr* head = p->loopStack[p->loopDepth - 1].head;
    return head && head->flowKind == 6;
}

// The caller's aL.x into component w of the callee's loop-register slot at
// depth 0, where the callee's own loops find it. 0 when the label names no
// function.
int passLoopCounter(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = owner(in);
    const IlSource& s = in->ilSrc[0];
    const uint32_t callee = prgFindFunctionById(ds, s.reg + (s.type == kFunctionBody ? 0 : prog(in)->bodyCount));
    if (callee == IR_NONE) return 0;
    IlDest slot{};
    iltSetTempDst(slot, ILT_LOOP_REG_BASE + 1 + ILT_LOOP_SLOT_STRIDE * iltLoopSlot(ds, callee), 0x8);
    IlSource counter{};
    counter.type = ILT_LOOP;
    iltSetSwizzle(counter, 0x00);
    return move(ctx, in, slot, counter, cursor);
}

// Call target: the interface entry of a function body, or the one a label
// gets.
uint32_t callTarget(ScmDataStruct* ds, const IlSource& s) {
    if (s.type == kFunctionBody) return prgFindTableOfBody(ds, s.reg);
    // Without its entry the call must name nothing rather than a slot the
    // tables never filled.
    if (!prgAddInterfaceEntry(ds, s.reg)) return IR_NONE;
    return ds->program->interfaceCount + s.reg;
}

// The entry an interface call names, and for a fixed array element the
// element's entry: both come from the program and must lie inside the
// interface table.
bool interfaceEntryKnown(const IlInstr* in) {
    const IrProgram* p = prog(in);
    const IlSource& s = in->ilSrc[0];
    const uint64_t entry = uint64_t(s.relOffset) + ((s.flags & kRelativeIndex) ? 0 : s.reg);
    return p->interfaces && entry < p->interfaceCount && entry < p->interfaceCapacity;
}

// The indirect branch of an interface call of interface `iface` at call
// site `site`: the function's address from the driver's buffer 21 (the
// interface's slots start at the base in the high half of its word 3, one
// slot per call site, the stride in the low half), then BLI to it.
int emitInterfaceCall(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t iface, uint32_t site, uint32_t code) {
    ScmDataStruct* ds = owner(in);
    IrProgram* p = ds->program;
    const IlSource& s = in->ilSrc[0];
    const bool relative = (s.flags & kRelativeIndex) != 0;
    if (!interfaceEntryKnown(in)) return 0;
    const uint32_t word3 = p->interfaces[iface + (relative ? 0 : s.reg)].words[3];
    const uint32_t stride = word3 & 0xFFFF, base = word3 >> 16;
    const uint32_t t = irNewTempReg(ds);
    ds->functionPointerFlags |= 0x07;
    uint64_t words = 4ull * p->interfaceCount;
    if (ctx->clientKind != SCM_CLIENT_GL) words += 4ull * p->bodyCount;
    ds->functionPointerTableSize = uint16_t(words > 0xFFFF ? 0xFFFF : words);
    IlSource address{};
    address.type = ILT_CONST_BUFFER;
    address.relOffset = kFunctionPointerBuffer;
    iltSetSwizzle(address, 0x00);
    if (relative) {
        // t.x = element x stride + base + site: the slot in the buffer.
        IlInstr mul = bare(in, 0, 0x19);
        iltSetTempDst(mul.ilDst[0], t, 1);
        mul.ilSrc[0] = in->ilSrc[6];
        iltSetSwizzle(mul.ilSrc[0], (in->ilSrc[6].swizzle[0] & 3) * 0x55);
        mul.ilSrc[1] = imm(stride);
        if (!iltPrepareSrcOperands(ctx, &mul, cursor) || !iltEmitOp2(ctx, &mul, EU_IMUL24, cursor)) return 0;
        IlInstr add = bare(in, kOpIadd, 0x19);
        iltSetTempDst(add.ilDst[0], t, 1);
        add.ilSrc[0] = temp(t);
        add.ilSrc[1] = imm(base + site);
        if (!iltEmitSignedIadd(ctx, &add, cursor)) return 0;
        address.flags = kRelativeIndex | kRegisterIndex;
        address.reg = 0;
    } else {
        address.reg = base + site;
    }
    IlInstr load = bare(in, IL_MOV, 0x9);
    iltSetTempDst(load.ilDst[0], t, 1);
    load.ilSrc[0] = address;
    load.ilSrc[6] = temp(t);
    if (!iltPrepareSrcOperands(ctx, &load, cursor) || !iltTranslateMov(ctx, &load, cursor)) return 0;
    // The branch runs under the depth guard on deep chains, else for the
    // lanes that run.
    IlInstr br = bare(in, 0, 0x18);
    br.ilSrc[0].type = ILT_PREDICATE;
    br.ilSrc[0].reg = kCallerLanes;
    iltSetSwizzle(br.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    if ((p->functions[p->curFunction].flags & kDeepChain) && iface < kInternalLabels) {
        if (!depthGuard(ctx, in, kDepthLimit, cursor)) return 0;
        br.ilSrc[0].reg = kIfPredicate;
        iltSetSwizzle(br.ilSrc[0], 0x00);
    }
    br.ilSrc[1] = temp(t);
    if (!iltStartInstr(&br, EU_BLI, cursor)) return 0;
    IrInstr* open = *cursor;
    open->flowKind = IR_FLOW_CALL;
    open->ifaceIndex = iface;
    open->callSite = site;
    open->subOp = code;
    open->target = nullptr;
    if (!iltMapSrcOperand(&br, 0, 0, cursor, ds) || !iltMapSrcOperand(&br, 1, 0, cursor, ds)) return 0;
    return iltCompleteInstr(cursor, ds);
}

}  // namespace

int iltTranslateInterfaceCall(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    // The interface in the operand's first index, the call site in the
    // instruction's own word.
    const IrProgram* p = prog(instr);
    if (!interfaceEntryKnown(instr) || p->curFunction >= p->funcCount) return 0;
    return iltEmitCall(ctx, instr, cursor, 0, instr->ilSrc[0].relOffset, instr->ilSrc[0].imm[0]);
}

int iltCheckLabel(ScmContext*, IlInstr* i) {
    const IlSource& s = i->ilSrc[0];
    if (s.type == kFunctionBody) return s.reg < prog(i)->bodyCount ? 1 : 0;
    return checkTarget(i, 0, hull(i) ? kHullLabelLimit : kLabelLimit);
}
int iltCheckCall(ScmContext*, IlInstr* i) { return checkTarget(i, 0, hull(i) ? kHullLabelLimit : kLabelLimit); }
int iltCheckCallnz(ScmContext*, IlInstr* i) { return checkTarget(i, 0, kLabelLimit); }
int iltCheckCallc(ScmContext*, IlInstr* i) { return checkTarget(i, 1, kLabelLimit); }

void iltCallSaveReg(ScmDataStruct* ds, uint32_t func, uint32_t* type, uint32_t* reg) {
    IrFunction& f = ds->program->functions[func];
    *type = 0;
    // One register per call depth; a depth past the range would reach the
    // registers handed out one by one, so such functions take one of those.
    if (f.maxDepth != IR_NONE && f.maxDepth < kSaveRegDepths) {
        *reg = kSaveRegBase + f.maxDepth;
        return;
    }
    if (!f.saveReg) f.saveReg = kSaveRegSpare + ds->program->saveRegCount++;
    *reg = f.saveReg;
}

int iltTranslateLabel(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    IrProgram* p = ds->program;
    const IlSource& s = instr->ilSrc[0];
    const uint32_t id = s.reg + (s.type == kFunctionBody ? 0 : p->bodyCount);
    const uint32_t f = prgFindFunctionById(ds, id);
    if (f == IR_NONE) return 0;
    p->curFunction = f;
    IrFunction& fn = p->functions[f];
    fn.firstIr = *cursor;
    if ((fn.flags & (kCallsItself | kDeepChain)) == kDeepChain && id < kInternalLabels && f != 0) {
        (*cursor)->branchMark |= 1;
        const uint32_t stack = stackRegister(p, ds);
        IlInstr k = bare(instr, kOpIadd, 0x19);
        iltSetTempDst(k.ilDst[0], stack, 1);
        k.ilSrc[0] = temp(stack);
        k.ilSrc[1] = imm(1);
        if (!iltEmitSignedIadd(ctx, &k, cursor)) return 0;
    }
    return 1;
}

int iltEmitCall(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t conditional, uint32_t target,
                uint32_t site) {
    ScmDataStruct* ds = owner(instr);
    IrProgram* p = ds->program;
    IrFunction& caller = p->functions[p->curFunction];
    IrInstr* first = *cursor;
    const bool recursive = (caller.flags & kCallsItself) != 0;
    const bool saves = !recursive && caller.maxDepth != 0;
    uint32_t b = 0, saveType = 0, saveReg = 0;
    if (recursive) {
        const uint32_t stack = stackRegister(p, ds);
        b = irNewTempReg(ds);
        const uint32_t s = irNewTempReg(ds);
        if (!stackAddress(ctx, instr, b, cursor) || !move(ctx, instr, tempDst(s), linkRegister(), cursor) ||
            !privateAccess(ctx, instr, b, s, true, cursor) || !addImmediate(ctx, instr, stack, stack, 4, cursor))
            return 0;
        ds->shaderProps[1] |= kStackFlag;
        ds->stackMemorySize = kStackMemorySize;
    } else if (saves) {
        iltCallSaveReg(ds, p->curFunction, &saveType, &saveReg);
        if (!move(ctx, instr, tempDst(saveReg), linkRegister(), cursor)) return 0;
    }
    if (insideSm3Loop(instr) && !passLoopCounter(ctx, instr, cursor)) return 0;
    // The branch and its condition.
    IlInstr br = bare(instr, 0, 0x18);
    uint32_t code = kCmpAlways, kind = IR_FLOW_CALL;
    if (conditional) {
        const uint32_t t = irNewTempReg(ds);
        IlInstr copy = bare(instr, IL_MOV, 0x9);
        iltSetTempDst(copy.ilDst[0], t, 1);
        copy.ilSrc[0] = instr->ilSrc[1];
        copy.ilSrc[0].srcMod = 0;
        if (!iltEmitFmovCopy(ctx, &copy, cursor)) return 0;
        code = instr->ilSrc[1].srcMod == kModNot ? kCmpEq : kCmpNe;
        br.ilSrc[0] = temp(t);
        br.ilSrc[1] = imm(0);
        kind = IR_FLOW_CALL_COND;
    } else if ((caller.flags & kDeepChain) && target < kInternalLabels) {
        if (!depthGuard(ctx, instr, recursive ? kRecursiveDepthLimit : kDepthLimit, cursor)) return 0;
        code = kCmpLt;
        br.ilSrc[0] = IlSource{};
        br.ilSrc[0].type = ILT_PREDICATE;
        br.ilSrc[0].reg = kIfPredicate;
        br.ilSrc[1] = imm(0);
    } else {
        br.ilSrc[0] = br.ilSrc[1] = temp(kAlwaysTemp);
    }
    if (instr->ilOpcode == kInterfaceCall) {
        (*cursor)->flowKind = 0;
        if (!emitInterfaceCall(ctx, instr, cursor, target, site, code)) return 0;
    } else {
        if (!iltStartInstr(&br, EU_BL, cursor)) return 0;
        IrInstr* open = *cursor;
        open->flowKind = kind;
        open->ifaceIndex = target;
        open->callSite = site;
        open->subOp = code;
        open->target = nullptr;
        if (!iltMapSrcOperand(&br, 0, 0, cursor, ds) || !iltMapSrcOperand(&br, 1, 0, cursor, ds)) return 0;
        if (code == kCmpAlways) iltRawSrc(open, 0, IR_REG_PREDEFINED, kPdcMinusOne);
        if (!iltCompleteInstr(cursor, ds)) return 0;
    }
    // The return address back.
    if (recursive) {
        const uint32_t stack = p->stackReg, t = irNewTempReg(ds);
        if (!addImmediate(ctx, instr, stack, stack, -4, cursor) || !stackAddress(ctx, instr, b, cursor) ||
            !privateAccess(ctx, instr, b, t, false, cursor) || !move(ctx, instr, linkDst(), temp(t), cursor))
            return 0;
    } else if (saves && !move(ctx, instr, linkDst(), temp(saveReg), cursor)) {
        return 0;
    }
    for (IrInstr* i = first; i && i != *cursor; i = i->next) {
        i->branchMark |= 1;
        if (recursive && (i->opcode == EU_BL || i->opcode == EU_BLI)) i->branchMark &= uint8_t(~1);
    }
    return 1;
}

int iltTranslateCall(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    if (instr->ilPredFlags & 1) ds->program->progFlags |= 1;
    return iltEmitCall(ctx, instr, cursor, 0, callTarget(ds, instr->ilSrc[0]), 0);
}

int iltTranslateCallnz(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    ds->program->progFlags |= 1;
    return iltEmitCall(ctx, instr, cursor, 1, callTarget(ds, instr->ilSrc[0]), 0);
}

int iltTranslateCallc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    ds->program->progFlags |= 1;
    if (!iltOpenIfSm4(ctx, instr, cursor)) return 0;
    IlInstr call = *instr;
    call.ilSrc[0] = instr->ilSrc[1];
    call.ilSrc[1] = instr->ilSrc[0];
    call.ilSrc[2] = IlSource{};
    call.ilPredFlags = 0;
    if (!iltEmitCall(ctx, &call, cursor, 0, callTarget(ds, call.ilSrc[0]), 0)) return 0;
    return iltTranslateEndif(ctx, instr, cursor);
}

int iltTranslateRetc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    IrProgram* p = ds->program;
    p->progFlags |= 1;
    if (!iltOpenIfSm4(ctx, instr, cursor)) return 0;
    if (scmShaderType(ds->versionToken) != SCM_TYPE_GEOMETRY && p->funcCount == 1 &&
        !iltEmitProgramEnd(ctx, instr, cursor))
        return 0;
    IlInstr br = bare(instr, 0, 0x8);
    br.ilSrc[0] = temp(0, 0xE4);
    if (!iltStartInstr(&br, EU_BR, cursor)) return 0;
    IrInstr* open = *cursor;
    open->flowKind = IR_FLOW_RETURN;
    if (p->curFunction != 0)
        open->branchMark |= 1;
    else
        open->pred[0] = IrPredSlot{kLaneMaskPredicate, 1, 0, 0};
    if (!iltMapSrcOperand(&br, 0, 0, cursor, ds) || !iltCompleteInstr(cursor, ds)) return 0;
    return iltTranslateEndif(ctx, instr, cursor);
}

// A return from a subroutine: the depth count back, then BR through the
// link register.
int iltEmitSubroutineReturn(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    IrProgram* p = ds->program;
    IrFunction& f = p->functions[p->curFunction];
    if ((f.flags & (kCallsItself | kDeepChain)) == kDeepChain && f.id < kInternalLabels) {
        (*cursor)->branchMark |= 1;
        const uint32_t stack = stackRegister(p, ds);
        if (!addImmediate(ctx, instr, stack, stack, -1, cursor)) return 0;
    }
    if (p->ifDepth == 0) f.lastIr = *cursor;
    IlInstr br = bare(instr, 0, 0x8);
    br.ilSrc[0].type = ILT_PREDICATE;
    iltSetSwizzle(br.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    if (!iltStartInstr(&br, EU_BR, cursor)) return 0;
    IrInstr* open = *cursor;
    open->flowKind = IR_FLOW_RETURN;
    open->branchMark |= 1;
    if (!iltMapSrcOperand(&br, 0, 0, cursor, ds)) return 0;
    return iltCompleteInstr(cursor, ds);
}

// ---- Private memory, by runs of consecutive destination components.

namespace {
int emitPrivate(IlInstr* in, IrInstr** cursor, bool write) {
    if (!(in->ilOperandMask & 0x19)) return 0;
    ScmDataStruct* ds = owner(in);
    const uint8_t group5 = (*cursor)->groupFlags & 0x20;
    const uint8_t suffix = (*cursor)->suffixFlags[1] & 0x04;
    const uint32_t mask = in->ilDst[0].writeMask & 0xF;
    for (uint32_t s = 0; s < 4;) {
        if (!(mask & (1u << s))) {
            ++s;
            continue;
        }
        uint32_t n = 1;
        while (s + n < 4 && (mask & (1u << (s + n)))) ++n;
        if (!iltStartInstr(in, write ? EU_PM_WR : EU_PM_RD, cursor)) return 0;
        IrInstr* o = *cursor;
        o->repeat = n - 1;
        o->groupFlags = uint8_t((o->groupFlags & ~0x20) | group5);
        o->suffixFlags[1] = uint8_t((o->suffixFlags[1] & ~0x04) | suffix);
        if (in->transWord & 1) o->groupFlags2 |= 0x04;
        if (!iltMapDstOperand(in, write ? 0 : s, cursor, ds) || !iltMapSrcOperand(in, 0, write ? s : 0, cursor, ds) ||
            !iltMapSrcOperand(in, 1, s, cursor, ds))
            return 0;
        if (o->src[1].opType == IR_REG_IMMEDIATE) o->src[1].reg += s;
        if (!iltCompleteInstr(cursor, ds)) return 0;
        s += n;
    }
    return 1;
}
}  // namespace

int iltEmitPrivateWrite(ScmContext*, IlInstr* instr, IrInstr** cursor) { return emitPrivate(instr, cursor, true); }
int iltEmitPrivateRead(ScmContext*, IlInstr* instr, IrInstr** cursor) { return emitPrivate(instr, cursor, false); }

int iltEmitIaddi(ScmContext*, IlInstr* instr, IrInstr** cursor) {
    return iltEmitScalarized2(instr, EU_IADDI, cursor) ? 1 : 0;
}
int iltEmitFmovCopy(ScmContext*, IlInstr* instr, IrInstr** cursor) {
    IlInstr copy = *instr;
    return iltEmitScalarized(&copy, EU_FMOV, cursor) ? 1 : 0;
}
