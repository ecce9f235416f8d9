// Branch relabelling after dead-code elimination: an if of the main function
// whose condition is the same in every invocation of a thread becomes a
// uniform branch (flow kind 2), which predicated flattening keeps as a jump
// instead of turning the blocks it decides into predicated code.
//
// A condition is uniform only when it is made of immediates, constants and
// results of plain arithmetic on such values, each the one definition that
// reaches its reader, unguarded, and outside every region whose invocations
// may part (the arms of an if that is not uniform, loops, switches). The
// kind of a branch alone says nothing: an if on a predicate computed from an
// input is as much a kind-1 branch as an if on a boolean constant, and one
// jump for every lane of such an if would run the arm of the lanes that do
// not take it, or skip that of the lanes that do.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kIf = 1;
constexpr uint32_t kIfCompare = 3;
constexpr uint32_t kIfPredicate = 4;
constexpr uint32_t kLoopHead = 6;
constexpr uint32_t kLoopBack = 7;
constexpr uint32_t kRepHead = 8;
constexpr uint32_t kRepBack = 9;
constexpr uint32_t kCaseTest = 12;
constexpr uint32_t kLastOrdinaryReg = 0xC5FFF;
// How many definitions one condition may be traced through before it is
// taken for not uniform (a long chain costs compile time, not correctness).
constexpr uint32_t kTraceBudget = 256;
constexpr uint32_t kDepthLimit = 24;

// Instructions whose result is a function of their sources alone: the same
// sources in every lane give the same result in every lane. Loads, samples,
// lane exchanges, lane numbers, carries and accumulators are not.
bool lanePure(uint32_t op) {
    switch (op) {
    case EU_FMAD:
    case EU_FMA:
    case EU_SEL:
    case EU_FADD:
    case EU_FMUL:
    case EU_FCLAMP:
    case EU_FMAX:
    case EU_FMIN:
    case EU_FCMP:
    case EU_IMUL:
    case EU_IMUL24:
    case EU_IADD:
    case EU_ICLAMP:
    case EU_IMAX:
    case EU_IMIN:
    case EU_ICMP:
    case EU_SHL:
    case EU_SHR:
    case EU_NOR:
    case EU_AND:
    case EU_OR:
    case EU_XOR:
    case EU_FRC:
    case EU_FMOV:
    case EU_ROUND:
    case EU_FPTFX:
    case EU_FXTFP:
    case EU_IMULI:
    case EU_IMUL24I:
    case EU_IADDI:
    case EU_ICLAMPI:
    case EU_IMAXI:
    case EU_IMINI:
    case EU_ICMPI:
    case EU_SHLI:
    case EU_SHRI:
    case EU_NORI:
    case EU_ANDI:
    case EU_ORI:
    case EU_XORI:
    case EU_MOV:
    case EU_MOVIMM:
    case EU_BFREV:
    case EU_CBS:
    case EU_FFB:
    case EU_BFE:
    case EU_RCP:
    case EU_RSQ:
    case EU_SQRT:
    case EU_LOG:
    case EU_EXP:
    case EU_SIN:
    case EU_COS:
    case EU_CLD: return true;
    default: return false;
    }
}

// Operand types whose value no lane has a copy of its own: immediates,
// constant banks, constant registers and the predefined constants.
bool sharedOperandType(uint32_t t) {
    return t == IR_REG_IMMEDIATE || t == IR_REG_VOID || t == IR_REG_BANK_CONST || t == IR_REG_PREDEFINED ||
           t == IR_REG_CONST;
}

struct Relabel {
    ScmDataStruct* ds;
    IrFunction& f;
    uint32_t end;                // the block array's end marker
    uint8_t* parting = nullptr;  // per block: inside a region whose lanes may part
    uint32_t budget = 0;

    bool operandUniform(const IrOperand& o, const IrInstr* reader, uint32_t branchBlock, uint32_t depth);
    bool valueUniform(const IrInstr* i, uint32_t branchBlock, uint32_t depth);
    bool conditionUniform(const IrInstr* branch, uint32_t block);
};

// The one definition of `reg` that reaches `reader`, or null (none, several,
// or one made at the program's entry).
const IrInstr* onlyReachingDef(ScmDataStruct* ds, uint32_t cls, uint32_t reg, const IrInstr* reader) {
    dfSelectRegClass(ds, cls);
    uint32_t def = DF_NONE, use = DF_NONE;
    if (!dfFindUse(ds, reg, reader, &def, &use)) return nullptr;
    const uint32_t first = def;
    while (dfNextUse(ds, reg, reader, &def, &use))
        if (def != first) return nullptr;
    const DfDefinition& d = *dfDef(ds, first);
    if (d.instr == DF_NO_INSTR || d.instr == DF_END_OF_PROGRAM || (d.kind & (DF_KIND_INPUT | DF_KIND_ARRAY)))
        return nullptr;
    return d.instr;
}

bool Relabel::operandUniform(const IrOperand& o, const IrInstr* reader, uint32_t branchBlock, uint32_t depth) {
    if (sharedOperandType(o.opType)) return true;
    if (o.opType != IR_REG_GENERAL && o.opType != IR_REG_PREDICATE) return false;
    if (o.opType == IR_REG_GENERAL && o.reg > kLastOrdinaryReg) return false;  // inputs and outputs
    if (o.opType == IR_REG_PREDICATE && o.reg == IR_ENTRY_PREDICATE) return false;
    const uint32_t cls = o.opType == IR_REG_GENERAL ? DF_CLASS_GENERAL : DF_CLASS_PREDICATE;
    for (uint32_t j = 0; j <= reader->repeat && j < irOperandCount(o); ++j) {
        if (++budget > kTraceBudget) return false;
        const IrInstr* d = onlyReachingDef(ds, cls, dfSourceComponent(o.reg, j), reader);
        if (!d || !valueUniform(d, branchBlock, depth + 1)) return false;
    }
    return true;
}

bool Relabel::valueUniform(const IrInstr* i, uint32_t branchBlock, uint32_t depth) {
    if (depth > kDepthLimit || !lanePure(i->opcode) || dfIsGuarded(i)) return false;
    // Defined before the branch, in the same function, where every lane
    // that reaches the branch ran it.
    if (i->funcIndex != 0 || i->blockIndex < IR_FIRST_BLOCK || i->blockIndex > branchBlock || i->blockIndex >= end ||
        parting[i->blockIndex])
        return false;
    if (i->dstType != IR_REG_GENERAL && i->dstType != IR_REG_PREDICATE) return false;
    for (uint32_t s = 0; s < irSourceCount(i->opcode); ++s)
        if (!operandUniform(i->src[s], i, branchBlock, depth)) return false;
    return true;
}

// Both sources of an if's branch are uniform.
bool Relabel::conditionUniform(const IrInstr* branch, uint32_t block) {
    if (branch->opcode != EU_B || !branch->target || dfIsGuarded(branch)) return false;
    budget = 0;
    for (uint32_t s = 0; s < irSourceCount(branch->opcode); ++s)
        if (!operandUniform(branch->src[s], branch, block, 0)) return false;
    return true;
}

void relabel(IrFunction& f, IrBlock& b, IrInstr* branch) {
    branch->flowKind = IR_FLOW_UNIFORM;
    b.uniform = 1;
    const IrInstr* before = branch->target ? branch->target->prev : nullptr;
    if (before && before->flowKind == IR_FLOW_ELSE && before->funcIndex == 0 && before->blockIndex < f.blockCapacity)
        f.blocks[before->blockIndex].uniform = 1;
}

// Where the region an if decides ends: the if's target, or past the else
// part when the target follows the jump over it; null when the function
// gives no place (the rest of it then counts as the region).
const IrInstr* ifRegionEnd(const IrInstr* branch) {
    const IrInstr* t = branch->target;
    if (t && t->prev && t->prev->flowKind == IR_FLOW_ELSE) return t->prev->target;
    return t;
}

// The arms of the if that block k ends with hold no flow of their own
// (nothing but the jump over the else part): flattening predicates the
// constructs inside an arm from the entry of the function on, and a jump
// over the arm would leave their predicates unset.
bool straightArms(const IrFunction& f, uint32_t k, uint32_t end, const IrInstr* branch) {
    const IrInstr* stop = ifRegionEnd(branch);
    const IrInstr* elseJump = branch->target ? branch->target->prev : nullptr;
    if (!stop) return false;
    for (uint32_t n = k + 1; n < end; ++n) {
        const IrBlock& b = f.blocks[n];
        if (b.firstIr == stop) return true;
        if (b.dead || !b.lastIr) continue;
        const uint32_t kind = b.lastIr->flowKind;
        if (kind != 0 && !(kind == IR_FLOW_ELSE && b.lastIr == elseJump)) return false;
    }
    return false;
}

// ---- The loops of a hull program over the instances of a phase.

// The instance ids of the phases: the output control point's, the fork
// instance's and the join instance's registers.
constexpr uint32_t kFirstInstanceId = 12134 * 4, kInstanceIds = 3;

bool isInstanceId(const IrOperand& o) {
    return o.opType == IR_REG_GENERAL && o.reg >= kFirstInstanceId && o.reg < kFirstInstanceId + 4 * kInstanceIds &&
           (o.reg & 3) == 0;
}
bool isImmediate(const IrOperand& o) { return o.opType == IR_REG_IMMEDIATE; }

// Every lane of the thread holds the same instance id in `reg`: each write
// of it is an immediate, or the id itself plus an immediate, unguarded, in
// the main function. With patches packed into lanes the id is each lane's
// own (ENUM), and the lanes of a patch reach the count at different passes.
bool sameIdInEveryLane(const IrProgram* p, uint32_t reg) {
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        const IrFunction& fn = p->functions[fi];
        for (const IrInstr* i = fn.firstIr; i; i = i == fn.lastIr ? nullptr : i->next) {
            if (!(i->opcode & 4) || i->dstType != IR_REG_GENERAL || (i->dstReg & ~3u) != reg) continue;
            if (fi != 0 || dfIsGuarded(i) || i->dstReg != reg) return false;
            const bool constant = i->opcode == EU_MOVIMM && isImmediate(i->src[0]);
            const bool step = (i->opcode == EU_IADD || i->opcode == EU_IADDI) && i->src[0].opType == IR_REG_GENERAL &&
                              i->src[0].reg == reg && isImmediate(i->src[1]);
            if (!constant && !step) return false;
        }
    }
    return true;
}

// An operand every lane reads alike: an immediate, or a register whose one
// reaching definition is an unguarded immediate move.
bool immediateValue(ScmDataStruct* ds, const IrOperand& o, const IrInstr* reader) {
    if (isImmediate(o)) return true;
    if (o.opType != IR_REG_GENERAL || o.reg > kLastOrdinaryReg) return false;
    const IrInstr* d = onlyReachingDef(ds, DF_CLASS_GENERAL, o.reg, reader);
    return d && d->opcode == EU_MOVIMM && !dfIsGuarded(d) && isImmediate(d->src[0]);
}

// The if that leaves a phase's instance loop (code 3) when the instance id
// reaches the count: its condition, followed back through moves, selects
// between immediates and compares with an immediate, is a compare of an
// instance id that every lane holds alike with an immediate count. Such an
// if decides for every lane at once.
bool leavesInstanceLoop(ScmDataStruct* ds, const IrInstr* branch) {
    if (branch->opcode != EU_B || dfIsGuarded(branch) || !isImmediate(branch->src[1])) return false;
    const IrOperand* o = &branch->src[0];
    const IrInstr* reader = branch;
    for (uint32_t steps = 0; steps < kDepthLimit; ++steps) {
        if (o->opType != IR_REG_GENERAL && o->opType != IR_REG_PREDICATE) return false;
        if (o->opType == IR_REG_GENERAL && o->reg > kLastOrdinaryReg) return false;
        if (o->opType == IR_REG_PREDICATE && o->reg == IR_ENTRY_PREDICATE) return false;
        const uint32_t cls = o->opType == IR_REG_GENERAL ? DF_CLASS_GENERAL : DF_CLASS_PREDICATE;
        const IrInstr* d = onlyReachingDef(ds, cls, o->reg, reader);
        if (!d || d->funcIndex != 0 || dfIsGuarded(d)) return false;
        switch (d->opcode) {
        case EU_MOV: o = &d->src[0]; break;
        case EU_SEL:
            if (!isImmediate(d->src[0]) || !isImmediate(d->src[1])) return false;
            o = &d->src[2];
            break;
        case EU_ICMP:
            if (isInstanceId(d->src[0]))
                return immediateValue(ds, d->src[1], d) && sameIdInEveryLane(ds->program, d->src[0].reg);
            // A compare of the compare's result with an immediate.
            if (!isImmediate(d->src[1])) return false;
            o = &d->src[0];
            break;
        default: return false;
        }
        reader = d;
    }
    return false;
}

}  // namespace

int32_t optRelabelUniformBranches(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p || !p->functions || p->funcCount == 0) return SCM_OK;
    IrFunction& f = p->functions[0];
    if (!f.blocks) return SCM_OK;
    uint32_t end = IR_FIRST_BLOCK;
    while (end < f.blockCapacity && f.blocks[end].inUse) ++end;
    // A return in the main function leaves lanes behind: nothing after it
    // is the same for all of them.
    for (uint32_t k = IR_FIRST_BLOCK; k < end; ++k) {
        const IrBlock& b = f.blocks[k];
        if (!b.dead && b.lastIr && b.lastIr->flowKind == IR_FLOW_RETURN) return SCM_OK;
    }
    Relabel r{ds, f, end};
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, end, &mem))) return SCM_E_OUTOFMEMORY;
    r.parting = static_cast<uint8_t*>(mem);
    std::memset(r.parting, 0, end);
    // The predicate chains as they are now (dead code has gone).
    dfSelectRegClass(ds, DF_CLASS_PREDICATE);
    dfFreeChains(ds);
    int32_t s = dfResetChains(ds);
    if (!scmFailed(s)) s = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    if (scmFailed(s)) {
        dfSelectRegClass(ds, DF_CLASS_GENERAL);
        irFree(ds->context, mem);
        return s;
    }
    // A hull program leaves the loops over its phases' instances by ifs on
    // the instance id (code 3).
    if (scmShaderType(ds->versionToken) == SCM_TYPE_HULL)
        for (uint32_t k = IR_FIRST_BLOCK; k < end; ++k) {
            IrBlock& b = f.blocks[k];
            if (!b.dead && b.lastIr && b.lastIr->flowKind == kIfCompare && leavesInstanceLoop(ds, b.lastIr))
                relabel(f, b, b.lastIr);
        }
    // Skipping: blocks up to the one that begins with `resume` (null: up to
    // the end) lie in a region whose lanes may part; loops are counted by
    // their depth.
    bool skipping = false;
    const IrInstr* resume = nullptr;
    uint32_t loopDepth = 0;
    for (uint32_t k = IR_FIRST_BLOCK; k < end; ++k) {
        IrBlock& b = f.blocks[k];
        if (skipping && loopDepth == 0 && resume && b.firstIr == resume) skipping = false;
        if (skipping) {
            r.parting[k] = 1;
            if (loopDepth && b.lastIr) {
                const uint32_t kind = b.lastIr->flowKind;
                if (kind == kLoopHead || kind == kRepHead) ++loopDepth;
                if (kind == kLoopBack || kind == kRepBack) --loopDepth;
                // The loop's last block closes it: the next block runs again
                // for every lane that entered the loop.
                if (loopDepth == 0) skipping = false;
            }
            continue;
        }
        if (b.dead || !b.lastIr) continue;
        IrInstr* l = b.lastIr;
        switch (l->flowKind) {
        case kIf:
        case kIfCompare:
            if (r.conditionUniform(l, k) && straightArms(f, k, end, l)) {
                relabel(f, b, l);
            } else {
                resume = ifRegionEnd(l);
                skipping = true;
            }
            break;
        case kIfPredicate:
            resume = ifRegionEnd(l);
            skipping = true;
            break;
        case kCaseTest:
            resume = nullptr;
            skipping = true;
            break;
        case kLoopHead:
        case kRepHead:
            resume = nullptr;
            loopDepth = 1;
            skipping = true;
            break;
        default: break;
        }
    }
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    irFree(ds->context, mem);
    return SCM_OK;
}
