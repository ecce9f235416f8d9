// Functions from the IL list: the split at labels, function ids, and the IL
// blocks of each function with the call links they record.
#include <cstring>

#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/ir/prg_tables.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kIlFunctionBody = 64;
constexpr uint32_t kIlConstant = 2;
constexpr uint32_t kInterfaceCall = 248;
constexpr uint32_t kDriverContinue = 112;
// Internal labels of hull-shader phases.
constexpr uint32_t kControlPointLabel = 4096;
constexpr uint32_t kLastForkLabel = 4224;
// Second flags of a hull phase's function: join (0x02), fork (0x04) or the
// control points' (0x08).
constexpr uint8_t kPhaseFunction = 0x0E;

bool isLabel(uint32_t op) { return op == IL_SM3_LABEL || op == IL_SM4_LABEL; }
bool isCall(uint32_t op) { return op == IL_SM3_CALL || op == IL_SM3_CALLNZ || op == IL_SM4_CALL || op == IL_SM4_CALLC; }
bool isReturn(uint32_t op) { return op == IL_SM3_RET || op == IL_SM4_RET || op == IL_SM4_RETC; }

const IlSource& callTarget(const IlInstr* i) { return i->ilSrc[i->ilOpcode == IL_SM4_CALLC ? 1 : 0]; }

uint32_t functionId(const ScmDataStruct* ds, const IlSource& s) {
    return s.type == kIlFunctionBody ? s.reg : s.reg + ds->program->bodyCount;
}

IlInstr* lastOf(IlInstr* i) {
    while (i && i->next) i = i->next;
    return i;
}

void closeFunction(IrFunction& f, IlInstr* last, uint32_t returns) {
    f.lastIl = last;
    f.flags = uint8_t((f.flags & 0x5F) | (returns == 1 ? 0x20 : 0) | (returns > 1 ? 0x80 : 0));
}

bool startsBlock(const IlInstr* prev, const IlInstr* cur, bool lastOfMain) {
    switch (cur->ilOpcode) {
    case IL_SM3_ELSE:
    case IL_SM4_ELSE:
    case IL_SM3_ENDIF:
    case IL_SM4_ENDIF:
    case IL_SM3_ENDLOOP:
    case IL_SM4_ENDLOOP:
    case IL_SM3_ENDREP:
    case IL_SM4_ENDSWITCH:
    case IL_SM4_CASE:
    case IL_SM4_DEFAULT: return true;
    case IL_SM3_CALL:
    case IL_SM3_CALLNZ:
    case IL_SM4_CALL:
    case IL_SM4_CALLC:
    case IL_SM3_RET:
    case IL_SM4_RET:
    case IL_SM4_RETC:
    case kInterfaceCall:
        if (!lastOfMain) return true;
        break;
    default: break;
    }
    switch (prev->ilOpcode) {
    case IL_SM3_IF:
    case IL_SM3_IFC:
    case IL_SM3_BREAK:
    case IL_SM3_BREAKC:
    case IL_SM3_LOOP:
    case IL_SM3_REP:
    case IL_SM3_CALL:
    case IL_SM3_CALLNZ:
    case IL_SM3_RET:
    case IL_SM4_IF:
    case IL_SM4_LOOP:
    case IL_SM4_SWITCH:
    case IL_SM4_CONTINUE:
    case IL_SM4_BREAK:
    case IL_SM4_BREAKC:
    case IL_SM4_CALL:
    case IL_SM4_CALLC:
    case IL_SM4_RET:
    case IL_SM4_RETC:
    case kInterfaceCall:
    case kDriverContinue: return true;
    default: return false;
    }
}

// The call links of a call or interface call in block `site` of `func`. A
// direct call to an id no function has is refused: nothing could run it.
int32_t recordCallLinks(ScmDataStruct* ds, uint32_t func, const IlInstr* i, uint32_t site) {
    if (i->ilOpcode == kInterfaceCall) {
        uint32_t cursor = IR_NONE, callee;
        while (prgResolveInterfaceCall(ds, i->ilSrc[0].relOffset, &cursor, i->ilSrc[0].imm[0], &callee))
            if (prgAddCallLink(ds, func, callee, site) == IR_NONE) return SCM_E_OUTOFMEMORY;
        return SCM_OK;
    }
    const uint32_t callee = prgFindFunctionById(ds, functionId(ds, callTarget(i)));
    if (callee == IR_NONE) return SCM_E_INVALIDARG;
    return prgAddCallLink(ds, func, callee, site) == IR_NONE ? SCM_E_OUTOFMEMORY : SCM_OK;
}

}  // namespace

uint32_t prgFindFunctionById(ScmDataStruct* ds, uint32_t id) {
    const IrProgram* p = ds->program;
    for (uint32_t i = 0; p->functions && i < p->funcCount; ++i)
        if (p->functions[i].id == id) return i;
    return IR_NONE;
}

uint32_t prgIlFlowKind(const IlInstr* i) {
    switch (i->ilOpcode) {
    case IL_SM3_IF: return 1;
    case IL_SM3_IFC: return i->ilSrc[0].type == kIlConstant && i->ilSrc[1].type == kIlConstant ? 2 : 3;
    case IL_SM4_IF: return 3;
    case IL_SM3_ELSE:
    case IL_SM4_ELSE: return 5;
    case IL_SM3_LOOP:
    case IL_SM4_LOOP: return 6;
    case IL_SM3_ENDLOOP:
    case IL_SM4_ENDLOOP: return 7;
    case IL_SM3_REP: return 8;
    case IL_SM3_ENDREP: return 9;
    case IL_SM3_BREAK:
    case IL_SM3_BREAKC:
    case IL_SM4_BREAK:
    case IL_SM4_BREAKC: return 10;
    case IL_SM4_CONTINUE:
    case kDriverContinue: return 11;
    case IL_SM4_SWITCH:
    case IL_SM4_CASE:
    case IL_SM4_ENDSWITCH: return 12;
    case IL_SM4_DEFAULT: return 13;
    case IL_SM3_CALL:
    case IL_SM4_CALL: return IR_FLOW_CALL;
    case IL_SM3_CALLNZ:
    case IL_SM4_CALLC:
    case kInterfaceCall: return IR_FLOW_CALL_COND;
    case IL_SM3_RET:
    case IL_SM4_RET:
    case IL_SM4_RETC: return IR_FLOW_RETURN;
    default: return 0;
    }
}

namespace {

// Opcodes of the model the stream is in.
struct FlowOpcodes {
    uint32_t call, condCall, ret, label, ifOp, endif;
};
FlowOpcodes flowOpcodes(const ScmDataStruct* ds) {
    if (scmMajorVersion(ds->versionToken) > 3)
        return {IL_SM4_CALL, IL_SM4_CALLC, IL_SM4_RET, IL_SM4_LABEL, IL_SM4_IF, IL_SM4_ENDIF};
    return {IL_SM3_CALL, IL_SM3_CALLNZ, IL_SM3_RET, IL_SM3_LABEL, IL_SM3_IF, IL_SM3_ENDIF};
}

constexpr uint32_t kIlPredicate = 19;
constexpr uint32_t kModNot = 13;
constexpr uint32_t kCallSiteStack = 32;
constexpr uint32_t kInlineDepth = 30;
constexpr uint32_t kSizeBudget = 64;
constexpr uint32_t kSwitchBudget = 63, kIfBudget = 63, kLoopBudget = 64;
constexpr uint8_t kInline = 0x01, kCallsItself = 0x02, kLeaf = 0x04, kPredicatedCall = 0x08, kDeepChain = 0x10,
                  kOneReturn = 0x20;

bool conditionalCall(const IlInstr* c) {
    return c->ilOpcode == IL_SM4_CALLC || c->ilOpcode == IL_SM3_CALLNZ || (c->ilPredFlags & 1);
}

// The chain the rebuild appends to: records copied or relinked behind the
// last one appended.
struct Rebuild {
    ScmDataStruct* ds;
    IlInstr* head = nullptr;
    IlInstr* tail = nullptr;
    bool failed = false;
    void append(IlInstr* i) {
        if (!i) {
            failed = true;
            return;
        }
        i->prev = tail;
        if (tail)
            tail->next = i;
        else
            head = i;
        tail = i;
    }
    IlInstr* fresh(uint32_t opcode) {
        IlInstr* i = ilpNewIlInstr(ds);
        if (!i) return nullptr;
        i->ilOpcode = opcode;
        i->ilPredSwizzle = 0xE4;
        return i;
    }
    IlInstr* copy(const IlInstr* from) {
        IlInstr* i = ilpNewIlInstr(ds);
        if (!i) return nullptr;
        const uint32_t seq = i->ilSeq;
        *i = *from;
        i->ilSeq = seq;
        return i;
    }
};

// The `if` that stands for a conditional call around its inlined body.
IlInstr* conditionOf(Rebuild& r, const IlInstr* c, const FlowOpcodes& ops) {
    if (c->ilOpcode == IL_SM4_CALLC || c->ilOpcode == IL_SM3_CALLNZ) {
        IlInstr* i = r.fresh(ops.ifOp);
        if (!i) return nullptr;
        i->ilOperandMask = 8;
        i->ilControl = c->ilControl;
        i->ilSrc[0] = c->ilSrc[c->ilOpcode == IL_SM4_CALLC ? 0 : 1];
        return i;
    }
    IlInstr* i = r.fresh(IL_SM3_IF);
    if (!i) return nullptr;
    i->ilOperandMask = 8;
    IlSource& s = i->ilSrc[0];
    s.type = kIlPredicate;
    s.reg = c->ilPredReg;
    s.srcMod = (c->ilPredFlags & 2) ? kModNot : 0;
    for (uint32_t k = 0; k < 4; ++k) s.swizzle[k] = (c->ilPredSwizzle >> (2 * k)) & 3;
    return i;
}

// Instructions a subroutine's size counts: not its label, moves or endifs.
uint32_t inlineSize(const IrFunction& f) {
    uint32_t n = 0;
    for (const IlInstr* i = f.firstIl; i && i != f.lastIl; i = i->next)
        if (i->ilOpcode != IL_SM4_LABEL && i->ilOpcode != IL_SM4_MOV && i->ilOpcode != IL_SM4_ENDIF) ++n;
    return n;
}

}  // namespace

int32_t prgInlineSubroutines(ScmContext* ctx, ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    prgBuildCallGraph(ds);
    if (!p->functions) return SCM_OK;
    const uint32_t n = p->funcCount;
    if (n > PRG_MAX_FUNCTIONS) return SCM_OK;
    for (uint32_t i = 0; i < n; ++i)
        if (p->functions[i].flags & kDeepChain) return SCM_OK;
    const FlowOpcodes ops = flowOpcodes(ds);
    auto targetOf = [&](const IlInstr* c) { return prgFindFunctionById(ds, functionId(ds, callTarget(c))); };

    // Call sites per subroutine; a models 1-3 callnz on a predicate becomes
    // a predicated call.
    uint32_t current = 0;
    for (IlInstr* in = ds->ilList; in; in = in->next) {
        if (isLabel(in->ilOpcode) && in != ds->ilList) {
            ++current;
            continue;
        }
        if (!isCall(in->ilOpcode) || current >= n) continue;
        p->functions[current].flags &= uint8_t(~kLeaf);
        const uint32_t t = targetOf(in);
        if (t == IR_NONE) continue;
        IrFunction& target = p->functions[t];
        if (in->ilOpcode == ops.call)
            ++target.callSites;
        else if (in->ilSrc[1].type == kIlPredicate)
            target.flags |= kPredicatedCall;
        else
            ++target.condCallSites;
        if (t == current) p->functions[current].flags |= kCallsItself;
        if (in->ilOpcode == IL_SM3_CALLNZ && in->ilSrc[1].type == kIlPredicate) {
            const IlSource cond = in->ilSrc[1];
            in->ilOpcode = IL_SM3_CALL;
            in->ilOperandMask = 8;
            in->ilPredFlags = uint8_t((in->ilPredFlags & ~3) | 1 | (cond.srcMod == kModNot ? 2 : 0));
            in->ilPredReg = cond.reg;
            const uint32_t c = cond.swizzle[0] & 3;
            in->ilPredSwizzle = c | c << 2 | c << 4 | c << 6;
            in->ilSrc[1] = IlSource{};
        }
    }

    // The choice, with the nesting budgets over each run of inlined
    // subroutines.
    uint32_t switches = p->functions[0].switchCount, ifs = p->functions[0].ifCount, loops = p->functions[0].loopCount;
    bool running = false;
    for (uint32_t i = 1; i < n; ++i) {
        IrFunction& f = p->functions[i];
        const uint32_t size = f.firstIl && f.firstIl != f.lastIl ? inlineSize(f) : 0;
        const uint32_t sites = f.callSites + f.condCallSites;
        f.flags2 = uint8_t((f.flags2 & ~1) | (sites > 1 ? 1 : 0));
        const bool considered =
            uint64_t(sites) * size <= kSizeBudget || sites <= 1 || size <= 1 || (ctx->optionBitsC & 0x02);
        // Only a body whose one return ends it can stand in a caller's
        // place: everything behind another return would be lost.
        const bool endsInItsReturn = f.lastIl && f.lastIl->ilOpcode == ops.ret;
        // A hull program's phases (control points, fork and join) are
        // entered by the program's structure, never by a call: with no
        // caller to take its body, an inlined phase would be lost.
        const bool phase = (f.flags2 & kPhaseFunction) != 0;
        if (considered && !phase && ((ds->optionFlags >> 20) & 1) && (f.flags & kOneReturn) && endsInItsReturn) {
            if (f.firstIl && f.firstIl->ilSrc[0].type == kIlFunctionBody)
                f.flags &= uint8_t(~kInline);
            else
                f.flags |= kInline;
        }
        switches += f.switchCount;
        ifs += f.ifCount;
        loops += f.loopCount;
        if (switches > kSwitchBudget || ifs > kIfBudget || loops > kLoopBudget) {
            f.flags &= uint8_t(~kInline);
            running = false;
        }
        if (f.flags & kInline) {
            running = true;
        } else {
            switches = f.switchCount;
            ifs = f.ifCount;
            loops = f.loopCount;
        }
    }
    if (!running) return SCM_OK;

    // The rebuild: every kept function in index order, the bodies of the
    // inlined ones copied in place of their calls. A function a too deep
    // nesting keeps after its turn has passed gets its turn afterwards.
    Rebuild r{ds};
    bool kept = false;
    const IlInstr* stack[kCallSiteStack];
    uint64_t doneWords[PRG_MAX_FUNCTIONS / 64] = {};
    auto done = [&](uint32_t i) { return (doneWords[i / 64] >> (i % 64)) & 1; };
    for (bool again = true; again && !r.failed;) {
        again = false;
        for (uint32_t q = 0; q < n && !r.failed; ++q) {
            IrFunction& fq = p->functions[q];
            if ((fq.flags & kInline) || done(q)) continue;
            doneWords[q / 64] |= uint64_t(1) << (q % 64);
            again = true;
            if (q != 0) kept = true;
            IlInstr* const stop = fq.lastIl;
            IlInstr* firstAppended = nullptr;
            uint32_t d = 0;
            IlInstr* in = fq.firstIl;
            auto appendHere = [&](IlInstr* i) {
                r.append(i);
                if (!firstAppended) firstAppended = r.tail;
            };
            while (in && !r.failed) {
                IlInstr* next = in->next;
                const uint32_t op = in->ilOpcode;
                if (isCall(op)) {
                    const uint32_t t = targetOf(in);
                    if (t != IR_NONE && d > kInlineDepth) {
                        p->functions[t].flags &= uint8_t(~kInline);
                        kept = true;
                        appendHere(r.copy(in));
                    } else if (t == IR_NONE || !(p->functions[t].flags & kInline)) {
                        appendHere(d == 0 ? in : r.copy(in));
                    } else {
                        stack[d++] = in;
                        if (conditionalCall(in)) appendHere(conditionOf(r, in, ops));
                        next = p->functions[t].firstIl ? p->functions[t].firstIl->next : nullptr;
                    }
                } else if (op == ops.ret && d > 0) {
                    const IlInstr* c = stack[--d];
                    if (conditionalCall(c)) {
                        IlInstr* e = r.fresh(ops.endif);
                        appendHere(e);
                    }
                    next = c->next;
                    if (d == 0 && c == stop) break;
                } else if (op == ops.ret) {
                    appendHere(in);
                    if (in == stop) break;
                } else {
                    appendHere(d == 0 ? in : r.copy(in));
                }
                // A kept function that does not end in its return: it ends
                // where its range does.
                if (d == 0 && in == stop) break;
                in = next;
            }
            fq.firstIl = firstAppended;
            fq.lastIl = r.tail;
        }
    }
    if (r.failed) return SCM_E_OUTOFMEMORY;
    if (r.tail) r.tail->next = nullptr;
    ds->ilList = r.head;

    // Functions again from the rebuilt list.
    if (kept) {
        for (uint32_t i = 1; i < n; ++i)
            p->functions[i].flags = uint8_t((p->functions[i].flags & ~kCallsItself) | kLeaf);
        prgSplitFunctions(ctx, ds);
        for (uint32_t i = p->funcCount; i < n; ++i) {
            irFree(ctx, p->functions[i].blocks);
            p->functions[i].blocks = nullptr;
        }
    } else {
        for (uint32_t i = 1; i < n; ++i) {
            irFree(ctx, p->functions[i].blocks);
            p->functions[i].blocks = nullptr;
        }
        p->funcCount = 1;
        p->functions[0].lastIl = r.tail;
    }
    return SCM_OK;
}

void prgSplitFunctions(ScmContext*, ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    const bool sm4 = scmMajorVersion(ds->versionToken) > 3;
    uint32_t i = 0, returns = 0, currentId = 0xFFFF;
    // Split again after inlining, the main program counts afresh.
    p->functions[0].switchCount = p->functions[0].ifCount = p->functions[0].loopCount = 0;
    for (IlInstr* in = ds->ilList; in; in = in->next) {
        IrFunction& f = p->functions[i];
        const uint32_t op = in->ilOpcode;
        if (sm4 && op == IL_SM4_SWITCH) ++f.switchCount;
        if (sm4 && op == IL_SM4_IF) ++f.ifCount;
        if (sm4 && op == IL_SM4_LOOP) ++f.loopCount;
        if (isLabel(op) && in != ds->ilList) {
            closeFunction(f, in->prev, returns);
            IrFunction& g = p->functions[++i];
            returns = 0;
            g.firstIl = in;
            g.switchCount = g.ifCount = g.loopCount = 0;
            g.flags = 0x04;
            const IlSource& label = in->ilSrc[0];
            if (label.type == kIlFunctionBody) {
                g.id = label.reg;
                if (label.reg < p->bodyCapacity) p->bodies[label.reg].function = i;
            } else {
                g.id = label.reg + p->bodyCount;
                if (label.reg >= kControlPointLabel)
                    g.flags2 |= label.reg > kLastForkLabel ? 0x02 : label.reg == kControlPointLabel ? 0x08 : 0x04;
            }
            currentId = g.id;
            continue;
        }
        if (isReturn(op)) ++returns;
        if (isCall(op)) {
            f.flags &= uint8_t(~0x04);
            if (functionId(ds, callTarget(in)) == currentId) f.flags |= 0x02;
        }
    }
    closeFunction(p->functions[i], lastOf(ds->ilList), returns);
    p->funcCount = i + 1;
}

int32_t prgCreateFunctions(ScmContext* ctx, ScmDataStruct* ds, uint32_t count) {
    IrProgram* p = ds->program;
    // Every label makes a function: a count that leaves one out would split
    // past the array.
    uint32_t labels = 0;
    for (IlInstr* in = ds->ilList ? ds->ilList->next : nullptr; in; in = in->next) labels += isLabel(in->ilOpcode);
    if (count == 0 || count < labels + 1) return SCM_E_INVALIDARG;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(count) * IR_FUNCTION_RECORD_BYTES, &mem))) return SCM_E_OUTOFMEMORY;
    std::memset(mem, 0, uint64_t(count) * IR_FUNCTION_RECORD_BYTES);
    p->functions = static_cast<IrFunction*>(mem);
    p->funcCount = 1;
    p->functions[0].firstIl = ds->ilList;
    p->functions[0].id = IR_NONE;
    if (count == 1) {
        p->functions[0].lastIl = lastOf(ds->ilList);
        return SCM_OK;
    }
    prgSplitFunctions(ctx, ds);
    for (uint32_t i = 1; i < p->funcCount; ++i) {
        const IlInstr* first = p->functions[i].firstIl;
        if (first && isLabel(first->ilOpcode) && first->ilSrc[0].type != kIlFunctionBody)
            return prgInlineSubroutines(ctx, ds);
    }
    return SCM_OK;
}

int32_t prgBuildIlBlocks(ScmDataStruct* ds, uint32_t func) {
    IrFunction& f = ds->program->functions[func];
    f.flags &= uint8_t(~0x40);
    if (!f.firstIl) return SCM_OK;
    if (!f.blocks || f.blockCapacity < 3) return SCM_E_OUTOFMEMORY;
    for (uint32_t b = 0; b < 3; ++b) prgInitBlock(&f.blocks[b]);
    IlInstr* first = f.firstIl;
    f.blocks[2].firstIl = first;
    first->ilFuncIndex = func;
    first->ilBlockIndex = 2;
    f.blockCount = 0;
    int32_t s;
    if ((isCall(first->ilOpcode) || first->ilOpcode == kInterfaceCall) &&
        scmFailed(s = recordCallLinks(ds, func, first, 2)))
        return s;
    const IlInstr* stop = f.lastIl ? f.lastIl->next : nullptr;
    for (IlInstr* cur = first->next; cur && cur != stop; cur = cur->next) {
        IlInstr* prev = cur->prev;
        const bool lastOfMain = func == 0 && cur == f.lastIl;
        if (startsBlock(prev, cur, lastOfMain)) {
            IrBlock& closed = f.blocks[f.blockCount + 2];
            closed.lastIl = prev;
            closed.flowKind = prgIlFlowKind(prev);
            ++f.blockCount;
            if (f.blockCount + 2 >= f.blockCapacity && scmFailed(s = prgGrowBlocks(ds, f, PRG_BLOCK_GROWTH))) return s;
            IrBlock& next = f.blocks[f.blockCount + 2];
            prgInitBlock(&next);
            next.firstIl = cur;
            if ((isCall(cur->ilOpcode) || cur->ilOpcode == kInterfaceCall) &&
                scmFailed(s = recordCallLinks(ds, func, cur, f.blockCount + 2)))
                return s;
        }
        cur->ilFuncIndex = func;
        cur->ilBlockIndex = f.blockCount + 2;
    }
    IrBlock& last = f.blocks[f.blockCount + 2];
    last.lastIl = f.lastIl;
    last.flowKind = f.lastIl ? prgIlFlowKind(f.lastIl) : 0;
    ++f.blockCount;
    // The end marker: a free record always follows the last block.
    if (f.blockCount + 2 >= f.blockCapacity && scmFailed(s = prgGrowBlocks(ds, f, 1))) return s;
    f.blocks[f.blockCount + 2].inUse = 0;
    return SCM_OK;
}
