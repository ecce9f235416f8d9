// The main scheduling pass: per block the pairing classes, the dependence
// graph, the pairing sweeps that join producers and consumers into issue
// groups, and the list scheduler that re-emits the block in issue order. A
// lone FMAD block is split into a forwarding FMUL and FADD pair instead.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_passes.h"

namespace {

constexpr uint32_t kOptionSfwdd = 5;
constexpr uint32_t kOptionIfwd = 12;
constexpr uint8_t kNoSchedule = 0x20;  // IrFunction.flags
constexpr uint8_t kProgSetsCc = 0x08;  // IrProgram.structFlags: some instruction sets the condition codes
constexpr uint32_t kSpareStep = 32;

bool option(const ScmDataStruct* ds, uint32_t bit) { return (ds->optionFlags >> bit) & 1; }

struct ClassRow {
    uint32_t opcode;
    uint8_t pairClass;
};

// The pairing class of every opcode that has one; class 1 is not used.
// Classes 2 to 8 may lead a pair, 9 to 14 (long-latency and special units)
// may only follow.
constexpr ClassRow kPairClasses[] = {
    {EU_LPCMP, 0},       {EU_LDEXP, 0},        {EU_PACK, 0},
    {EU_DLDEXP, 0},      {EU_LPCMPI, 0},       {EU_BFE, 0},
    {EU_CLD, 0},         {EU_IADD_INDEX, 0},   {EU_INTP_CENTROID, 0},
    {EU_INTP_SAMP, 0},   {EU_INTP_LINEAR, 0},  {EU_FFTP, 0},
    {EU_FPTF, 0},        {EU_CHK_SMP, 0},      {EU_CHK_SFU, 0},
    {EU_CHK_SMC, 0},     {EU_CHK_UAV, 0},      {EU_CHK_ILD, 0},
    {EU_CHK_BLD, 0},     {EU_CHK_SMPSRC, 0},   {EU_CHK_LSSRC, 0},
    {EU_DEALI, 2},       {EU_REPL, 2},         {EU_MOVIMM, 2},
    {EU_ENUM, 2},        {EU_FMAD, 3},         {EU_FMADC, 3},
    {EU_FMA, 3},         {EU_DFMA, 3},         {EU_FADD, 3},
    {EU_FMUL, 3},        {EU_FMAC, 3},         {EU_FCLAMP, 3},
    {EU_FMAX, 3},        {EU_FMIN, 3},         {EU_FCMP, 3},
    {EU_DADD, 3},        {EU_DMUL, 3},         {EU_DCLAMP, 3},
    {EU_DMAX, 3},        {EU_DMIN, 3},         {EU_DCMP, 3},
    {EU_IMUL, 3},        {EU_IMUL24, 3},       {EU_IMAC, 3},
    {EU_IMAC24, 3},      {EU_IADDC, 3},        {EU_IADD, 3},
    {EU_ICLAMP, 3},      {EU_IMAX, 3},         {EU_IMIN, 3},
    {EU_ICMP, 3},        {EU_SHL, 3},          {EU_SHR, 3},
    {EU_FRC, 3},         {EU_FMOV, 3},         {EU_IMULI, 3},
    {EU_IMUL24I, 3},     {EU_IADDCI, 3},       {EU_IADDI, 3},
    {EU_ICLAMPI, 3},     {EU_IMAXI, 3},        {EU_IMINI, 3},
    {EU_ICMPI, 3},       {EU_SHLI, 3},         {EU_SHRI, 3},
    {EU_ROUND, 4},       {EU_FNCVT, 4},        {EU_FREXP, 4},
    {EU_FPTFX, 4},       {EU_FXTFP, 4},        {EU_FPTFXCC, 4},
    {EU_SGX, 4},         {EU_UNPACK, 4},       {EU_DROUND, 4},
    {EU_DPTFP, 4},       {EU_FPTDP, 4},        {EU_DFREXP, 4},
    {EU_DPTFX, 4},       {EU_FXTDP, 4},        {EU_CBSR, 5},
    {EU_BFI, 5},         {EU_BFIMSK, 5},       {EU_MOV, 5},
    {EU_MOVC, 5},        {EU_MOVP, 5},         {EU_MOVLN, 5},
    {EU_MOVQLN, 5},      {EU_BFREV, 5},        {EU_CBS, 5},
    {EU_FFB, 5},         {EU_BFMSK_OI, 5},     {EU_BFMSK_WI, 5},
    {EU_BFMSK_OWI, 5},   {EU_MOVCIMM, 5},      {EU_NOR, 6},
    {EU_AND, 6},         {EU_OR, 6},           {EU_XOR, 6},
    {EU_NORI, 6},        {EU_ANDI, 6},         {EU_ORI, 6},
    {EU_XORI, 6},        {EU_SEL, 7},          {EU_B, 8},
    {EU_BL, 8},          {EU_IFANY, 8},        {EU_IFALL, 8},
    {EU_BR, 8},          {EU_BRL, 8},          {EU_BI, 8},
    {EU_BLI, 8},         {EU_IFANYI, 8},       {EU_IFALLI, 8},
    {EU_RCP, 9},         {EU_RSQ, 9},          {EU_SQRT, 9},
    {EU_LOG, 9},         {EU_EXP, 9},          {EU_SIN, 9},
    {EU_COS, 9},         {EU_ILD, 10},         {EU_ILD_IO, 10},
    {EU_ILD_IV, 10},     {EU_ILD_IVO, 10},     {EU_ILD_SGV, 10},
    {EU_EMIT, 11},       {EU_EMITCUT, 11},     {EU_EMIT_IO, 11},
    {EU_EMITCUT_IO, 11}, {EU_EMITCLR, 11},     {EU_EMITMSK, 11},
    {EU_EMITZ, 11},      {EU_EMITALPHA, 11},   {EU_EMITSTL, 11},
    {EU_EMIT_IDX, 11},   {EU_SM_RD, 12},       {EU_SM_WR, 12},
    {EU_SM_REDU, 12},    {EU_LDU, 13},         {EU_LDT, 13},
    {EU_STU, 13},        {EU_STT, 13},         {EU_GM_LD, 13},
    {EU_GM_ST, 13},      {EU_PM_RD, 13},       {EU_PM_WR, 13},
    {EU_REDUU, 13},      {EU_REDUT, 13},       {EU_GM_REDU, 13},
    {EU_GM_FLUSH, 13},   {EU_SAMP, 14},        {EU_SAMP_B, 14},
    {EU_SAMP_L, 14},     {EU_SAMP_LZ, 14},     {EU_SAMP_LD, 14},
    {EU_SAMP_LD_LZ, 14}, {EU_SAMP_LD2DMS, 14}, {EU_SAMP_FTH, 14},
    {EU_SAMP_FTH_L, 14}, {EU_SAMP_GTH, 14},    {EU_SAMP_GTH_SPO, 14},
    {EU_SAMP_LOD, 14},   {EU_SAMPLE_C, 14},    {EU_SAMPLE_C_LZ, 14},
    {EU_SAMPLE_C_B, 14}, {EU_SAMPLE_C_L, 14},  {EU_SYNC, 15},
    {EU_FORK, 15},       {EU_JOIN, 15},        {EU_JUMP, 15},
    {EU_CHECK, 15},      {EU_NOP, 15},         {EU_VOID, 16},
};

// Every step of a block that can fail ends the pass the same way.
struct PassState {
    ScmDataStruct* ds;
    SchedState* state;
};

void endPass(PassState& p) {
    schedFreeState(p.state);
    p.state = nullptr;
    p.ds->program->sched = nullptr;
    schedFreeGroupPool(p.ds);
}

// One block of a sweep; the block's storage is released on every way out.
int32_t scheduleBlock(PassState& p, uint32_t fi, uint32_t bi, uint32_t pairing, uint32_t readyPairing,
                      uint32_t pairingMode, uint32_t lastCandidate) {
    ScmDataStruct* ds = p.ds;
    IrProgram* prog = ds->program;
    IrFunction* f = &prog->functions[fi];
    IrBlock* b = &f->blocks[bi];
    SchedState* s = p.state;
    schedAssignPairClasses(ds, fi, bi);
    int32_t st = schedBuildBlockGraph(f, b, s);
    if (scmFailed(st)) {
        schedReleaseBlock(f, b, s, 1);
        return st;
    }
    IrInstr* first = b->firstIr;
    if (first && first == b->lastIr) {
        if ((first->opcode == EU_FMAD || first->opcode == EU_FMA) && schedComponentSpan(ds, first, -1) == 1) {
            int32_t changed = 0;
            st = schedSplitLoneFmad(f, b, s, &changed);
            prog->schedReanalyse |= uint32_t(changed);
        }
    } else if (s->nodes.count) {
        schedTopoOrder(s);
        st = schedComputeReachability(f, b, s);
        if (!scmFailed(st) && s->mode) st = schedOrderFixedRegisterLiveOuts(f, b, s);
        if (!scmFailed(st)) st = schedComputeChanges(f, b, s, 0);
        if (!scmFailed(st) && pairing) {
            int32_t changed = 0;
            st = schedFormPairs(f, b, s, pairingMode, &changed);
            prog->schedReanalyse |= uint32_t(changed);
        }
        if (!scmFailed(st)) st = schedListScheduleBlock(f, b, s, readyPairing, pairingMode, lastCandidate);
    }
    schedReleaseBlock(f, b, s, 1);
    return st;
}

int32_t sweep(PassState& p, bool second, uint32_t pairing, uint32_t readyPairing, uint32_t pairingMode,
              uint32_t lastCandidate) {
    IrProgram* prog = p.ds->program;
    for (uint32_t fi = 0; fi < prog->funcCount; ++fi) {
        IrFunction& f = prog->functions[fi];
        if ((!second && (f.flags & kNoSchedule)) || !f.blocks) continue;
        for (uint32_t bi = IR_FIRST_BLOCK; bi < f.blockCapacity && f.blocks[bi].inUse; ++bi) {
            if (f.blocks[bi].skip) continue;
            const int32_t st = scheduleBlock(p, fi, bi, pairing, readyPairing, pairingMode, lastCandidate);
            if (scmFailed(st)) return st;
        }
    }
    return SCM_OK;
}

}  // namespace

// ---- Classes and the group pool.

uint32_t schedPairClass(uint32_t opcode) {
    for (const ClassRow& r : kPairClasses)
        if (r.opcode == opcode) return r.pairClass;
    return 0;
}

void schedAssignPairClasses(ScmDataStruct* ds, uint32_t function, uint32_t block) {
    IrBlock& b = ds->program->functions[function].blocks[block];
    if (!b.firstIr || !b.lastIr) return;
    for (IrInstr* i = b.firstIr;; i = i->next) {
        i->sched.pairClass = uint8_t(schedPairClass(i->opcode));
        if (i == b.lastIr || !i->next) break;
    }
}

int32_t schedAllocGroupPool(ScmDataStruct* ds) {
    IrProgram* prog = ds->program;
    if (prog->groupPool) return SCM_OK;
    void* p = nullptr;
    void* records = nullptr;
    if (scmFailed(irAlloc(ds->context, sizeof(SchedGroupPool), &p))) return SCM_E_OUTOFMEMORY;
    if (scmFailed(irAlloc(ds->context, uint64_t(SCHED_GROUP_STEP) * sizeof(SchedGroup), &records))) {
        irFree(ds->context, p);
        return SCM_E_OUTOFMEMORY;
    }
    auto* pool = static_cast<SchedGroupPool*>(p);
    std::memset(static_cast<void*>(pool), 0, sizeof *pool);
    pool->records = static_cast<SchedGroup*>(records);
    pool->capacity = SCHED_GROUP_STEP;
    for (uint32_t k = 0; k < SCHED_GROUP_STEP; ++k) {
        schedInitGroup(&pool->records[k], k);
        pool->records[k].free = 1;
    }
    prog->groupPool = pool;
    return SCM_OK;
}

void schedFreeGroupPool(ScmDataStruct* ds) { schedReleaseGroupPool(ds); }

// ---- The pass.

int32_t schedScheduleProgram(ScmDataStruct* ds, uint32_t pairing, uint32_t readyPairing) {
    IrProgram* prog = ds->program;
    prog->schedReanalyse = 0;
    if (!option(ds, kOptionSfwdd) && !option(ds, kOptionIfwd)) return SCM_OK;
    int32_t st = schedAllocGroupPool(ds);
    if (scmFailed(st)) return st;
    PassState p{ds, schedCreateState(ds, 0)};
    if (!p.state) {
        schedFreeGroupPool(ds);
        return SCM_E_OUTOFMEMORY;
    }
    prog->sched = p.state;
    const uint32_t mode = prog->scheduleMode;
    const uint32_t pairingMode = mode == 3 ? 0 : 2;
    const uint32_t lastCandidate = mode == 3 ? 1 : 0;
    if (scmFailed(st = sweep(p, false, pairing, readyPairing, pairingMode, lastCandidate))) {
        endPass(p);
        return st;
    }
    if (prog->schedReanalyse) {
        // A failing re-analysis leaves the state and the pool to the
        // compile's release.
        if (scmFailed(st = dfAnalyzeAllClasses(ds))) return st;
    }
    prog->schedReanalyse = 0;
    if (mode == 3 && pairing) {
        schedFreeState(p.state);
        p.state = schedCreateState(ds, 0);
        prog->sched = p.state;
        if (!p.state) {
            endPass(p);
            return SCM_E_OUTOFMEMORY;
        }
        if (scmFailed(st = sweep(p, true, pairing, 1, 1, 1))) {
            endPass(p);
            return st;
        }
    }
    endPass(p);
    if (prog->schedReanalyse) {
        st = dfAnalyzeAllClasses(ds);
        prog->schedReanalyse = 0;
        if (scmFailed(st)) return st;
    }
    return SCM_OK;
}

// ---- The block list scheduler.

int32_t schedListScheduleBlock(IrFunction* f, IrBlock* b, SchedState* s, uint32_t readyPairing, uint32_t pairingMode,
                               uint32_t lastCandidate) {
    ScmContext* ctx = s->owner->context;
    for (uint32_t n = 0; n < s->nodes.count; ++n) s->nodes.items[n].earliest = 0;
    s->cycle = 0;
    s->stallRun = -1;
    s->placedCount = 0;
    s->spareList1.count = 0;
    IrInstr* oldFirst = b->firstIr;
    IrInstr* oldLast = b->lastIr;
    if (!oldFirst || !oldLast) return SCM_OK;
    IrInstr* before = oldFirst->prev;
    IrInstr* after = oldLast->next;
    b->firstIr = b->lastIr = nullptr;
    int32_t st = SCM_OK;
    while (s->ready.count) {
        if (scmFailed(schedCollectCandidates(s, 1, lastCandidate))) {
            st = SCM_E_OUTOFMEMORY;
            break;
        }
        // A failed ready pairing leaves the graph whole, but a commit
        // whose merge failed would let the members issue apart: the block
        // ends with the failure.
        if (readyPairing && scmFailed(st = schedPairReadyNodes(f, b, s, pairingMode))) break;
        SchedList<uint32_t>& c = s->candidates;
        if (c.count == 0) {
            ++s->cycle;
            s->stallRun = s->stallRun == -1 ? 0 : s->stallRun + 1;
            s->spareList1.count = 0;
            continue;
        }
        uint32_t pick = c.count - 1;
        if (!lastCandidate) {
            pick = 0;
            for (uint32_t k = 1; k < c.count; ++k)
                if (s->nodes.items[c.items[k]].order < s->nodes.items[c.items[pick]].order) pick = k;
        }
        const uint32_t chosen = c.items[pick];
        const SchedNode& x = s->nodes.items[chosen];
        for (uint32_t k = 0; k < x.instrCount; ++k) {
            const uint32_t op = x.instrs[k]->opcode;
            s->cycle += 1 + (schedIsLongLatencyRead(op) || schedIsStore(op) ? 0 : x.instrs[k]->repeat);
        }
        schedEmitNode(b, s, chosen);
        if (scmFailed(schedReleaseSuccessors(s, chosen))) {
            st = SCM_E_OUTOFMEMORY;
            break;
        }
        // The previous candidates, without the chosen node.
        SchedList<uint32_t>& prev = s->spareList1;
        if (c.count - 1 > prev.capacity) {
            const uint32_t need = c.count - 1 - prev.capacity;
            const uint32_t step = (need + kSpareStep - 1) / kSpareStep * kSpareStep;
            if (scmFailed(irGrowArray(ctx, &prev, &prev.capacity, step, sizeof(uint32_t)))) {
                st = SCM_E_OUTOFMEMORY;
                break;
            }
        }
        prev.count = 0;
        for (uint32_t k = 0; k < c.count; ++k)
            if (k != pick) prev.items[prev.count++] = c.items[k];
    }
    // Whatever the scheduler did not place follows in its node order, so no
    // instruction is lost from the block. Only a failed step leaves nodes
    // behind; a graph that did so by itself would break a dependence, and
    // the compile is refused rather than run out of order.
    for (uint32_t n = 0; n < s->nodes.count; ++n)
        if (!(s->nodes.items[n].state & SCHED_NODE_PLACED) && s->nodes.items[n].instrCount) {
            schedEmitNode(b, s, n);
            if (!scmFailed(st)) st = SCM_E_UNEXPECTED;
        }
    IrInstr* first = b->firstIr;
    IrInstr* last = b->lastIr;
    if (!first) {
        b->firstIr = oldFirst;
        b->lastIr = oldLast;
        return st;
    }
    first->prev = before;
    if (before) before->next = first;
    last->next = after;
    if (after) after->prev = last;
    if (first != oldFirst) {
        irMoveBranchTargetFlag(f, oldFirst, first);
        if (f->firstIr == oldFirst) f->firstIr = first;
    }
    // The function's chain ends where the block now ends.
    if (f->lastIr == oldLast) f->lastIr = last;
    if (!scmFailed(st) && (s->owner->program->structFlags & kProgSetsCc))
        schedClearCondCodeFlags(s->owner, first->funcIndex, first->blockIndex);
    return st;
}

// ---- FMAD split and condition codes.

int32_t schedSplitLoneFmad(IrFunction* f, IrBlock* b, SchedState* s, int32_t* outChanged) {
    *outChanged = 0;
    ScmDataStruct* ds = s->owner;
    if (!b->firstIr || !b->lastIr) return SCM_OK;
    auto plain = [](const IrOperand& o) { return o.opType == IR_REG_GENERAL || o.opType == IR_REG_GENERAL_INDEXED; };
    for (IrInstr* i = b->firstIr;; i = i->next) {
        const bool last = i == b->lastIr || !i->next;
        if (i->opcode == EU_FMAD && plain(i->src[0]) && plain(i->src[1]) && plain(i->src[2])) {
            IrInstr* at = i;
            // Nothing changes when the new instruction cannot be made.
            if (scmFailed(irInsertInstrInBlock(&at, ds, nullptr, 1))) return SCM_E_OUTOFMEMORY;
            IrInstr* x = at;
            irCopyInstr(i, x);
            x->opcode = EU_FMUL;
            x->dstType = IR_REG_INT_FORWARD;
            x->dstReg = 0;
            x->dstComp = x->dstSub = 0;
            std::memset(x->dstMapWords, 0, sizeof x->dstMapWords);
            x->dstResultMod = x->dstShift = 0;
            x->dstSavedType = 0;
            x->src[2] = IrOperand{};
            x->src[2].opType = IR_REG_VOID;
            x->repeat = i->repeat;
            x->groupFlags = uint8_t((x->groupFlags | IR_GROUP_PAIRED) & ~IR_GROUP_COMBINE_NEXT);
            x->groupFlags2 = uint8_t((x->groupFlags2 | IR_GROUP2_SEPARATE_PAIR) & ~IR_GROUP2_COMBINE_MOVE_NEXT);
            x->partner = i;
            i->opcode = EU_FADD;
            i->src[1] = i->src[2];
            i->src[2] = IrOperand{};
            i->src[2].opType = IR_REG_VOID;
            i->src[0].opType = IR_REG_INT_FORWARD;
            i->src[0].mods = 0;
            i->src[0].elemFlags &= uint8_t(~IR_NO_REPEAT);
            i->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_COMBINE_NEXT));
            i->groupFlags2 &= uint8_t(~(IR_GROUP2_SEPARATE_PAIR | IR_GROUP2_COMBINE_MOVE_NEXT));
            i->partner = nullptr;
            const int32_t node = i->sched.schedNode;
            x->sched = i->sched;
            x->sched.waitConsumers = nullptr;
            x->sched.waitConsumerCount = 0;
            x->sched.schedNode = x->sched.schedNodeBuilt = node;
            x->sched.schedSlot = x->sched.schedSlotBuilt = 0;
            i->sched.schedSlot = i->sched.schedSlotBuilt = 1;
            if (node >= 0 && uint32_t(node) < s->nodes.count) {
                SchedNode& n = s->nodes.items[node];
                n.instrs[0] = x;
                n.instrs[1] = i;
                n.instrCount = 2;
            }
            schedBuildGroup(ds, nullptr, x, i, 0);
            *outChanged = 1;
        }
        if (last) break;
    }
    (void)f;
    return SCM_OK;
}

void schedClearCondCodeFlags(ScmDataStruct* ds, uint32_t function, uint32_t block) {
    IrBlock& b = ds->program->functions[function].blocks[block];
    if (!b.firstIr || !b.lastIr) return;
    dfSelectRegClass(ds, DF_CLASS_PREDICATE);
    for (IrInstr* i = b.firstIr;; i = i->next) {
        if (i->groupFlags2 & IR_SETS_CC) {
            bool used = false;
            for (uint32_t k = 0; k < 5 && !used; ++k) {
                const uint32_t d = dfFindDef(ds, DF_CC_FIRST + 4 * k, i);
                used = d != DF_NONE && dfDef(ds, d)->firstUse != DF_NONE;
            }
            if (!used) i->groupFlags2 &= uint8_t(~IR_SETS_CC);
        }
        if (i == b.lastIr || !i->next) break;
    }
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
}
