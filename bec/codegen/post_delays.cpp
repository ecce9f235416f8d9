// Issue delays. A fixed-latency result may be read only a few cycles after
// its producer issued (its latency class); the chip does not stall a word
// whose sources are not ready, so each group gets the stall its reads need,
// from the cycles that issued since each register was written. Every
// estimate here errs on the side of waiting: fewer counted cycles or a
// higher class only add delay.
#include <algorithm>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/post_pass.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr int32_t kReady = 3;
constexpr int32_t kAgeCap = 1 << 20;
constexpr uint32_t kRegisters = 256;
constexpr uint32_t kGeneralLimit = 208;
constexpr uint32_t kLink = 228;

bool hwDependencyCheck(const ScmDataStruct* ds) {
    return ds->context->optionValues[SCM_OPTION_HW_DEPENDENCY_CHECK] != 0;
}

void ageAll(PostState* st, int32_t n) {
    if (n <= 0) return;
    for (int32_t& a : st->ages) a = std::min(a + n, kAgeCap);
}

void retire(PostState* st, uint32_t mask) {
    for (uint32_t t = 0; t < 8; ++t) {
        PostTypeRing& r = st->typeRings[t];
        if (!(mask & (1u << t)) || r.count == 0) continue;
        r.head = (r.head + 1) & 15;
        --r.count;
    }
}

void push(PostState* st, uint32_t type) {
    PostTypeRing& r = st->typeRings[type];
    r.tail = (r.tail + 1) & 15;
    // Sixteen outstanding operations of one unit keep the ring full.
    if (r.count < 16) ++r.count;
}

bool isMul(uint32_t op) { return op == EU_DMUL || op == EU_DFMA; }
bool isDoubleAlu(uint32_t op) { return postInRange(op, EU_DADD, EU_DCMP) || op == EU_DLDEXP; }
bool isDoubleConversion(uint32_t op) { return postInRange(op, EU_DROUND, EU_FXTDP); }
bool isDouble(uint32_t op) { return isMul(op) || isDoubleAlu(op) || isDoubleConversion(op); }
bool isEmitFamily(uint32_t op) { return postInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX; }

int32_t issueCycles(const ScmDataStruct* ds, const PostInstr& in) {
    const uint32_t op = in.op;
    const int32_t r = in.repeat;
    if (isMul(op)) return 6 * r;
    if (op == EU_IMUL || op == EU_IMAC || op == EU_IMULI) return 2 * r;  // the half-register rate: fewer cycles
    if (op == EU_DCMP || op == EU_DPTFP || op == EU_DPTFX || op == EU_DROUND || op == EU_DFREXP || op == EU_FXTDP ||
        op == EU_FREXP || op == EU_FPTDP || postInRange(op, EU_DADD, EU_DMIN) || op == EU_DLDEXP)
        return 2 * r;
    if (op == EU_SM_WR) return int32_t(in.src[2].count) + 1;
    if (op == EU_CHECK) return hwDependencyCheck(ds) ? 3 * r : in.checkAll ? 0 : r;
    if (op == EU_NOP) return 0;
    return r;
}

// The cycles a group takes: its first instruction, and the members that
// drive the timing beside it.
int32_t groupCycles(const ScmDataStruct* ds, const PostGroup& g) {
    if (g.instrCount == 0) return 0;
    const PostInstr& first = g.instrs[0];
    int32_t cycles = issueCycles(ds, first);
    for (uint32_t k = 1; k < g.instrCount; ++k) {
        const PostInstr& in = g.instrs[k];
        const bool drives = (k == 1 && g.separatePair) || in.op == EU_SM_RD || in.op == EU_SM_REDU ||
                            ((isEmitFamily(in.op) || postInRange(in.op, EU_RCP, EU_COS)) && in.repeat > first.repeat);
        if (drives) cycles = std::max(cycles, issueCycles(ds, in));
    }
    return cycles;
}

// The gap a consumer needs after the producer that wrote the register.
int32_t latencyClass(const ScmDataStruct* ds, uint32_t producer, const PostInstr& consumer, uint32_t operand) {
    if (producer == POST_UNKNOWN_WRITER) return 3;
    if (producer == EU_MOVC || producer == EU_MOVCIMM) return 3;
    if (postIsLongLatency(producer)) return 0;  // guarded by its CHECK
    const uint32_t c = consumer.op;
    // Half-register code runs the ALU at another rate; the exact gaps are
    // left to the slower estimate.
    if (ds->halfMode) return 3;
    const bool pd = isDouble(producer), cd = isDouble(c);
    if (pd && cd) return isMul(producer) && isMul(c) ? 0 : 1;
    if (pd || cd) {
        const bool shorter = producer == EU_DPTFX || producer == EU_DCMP || producer == EU_DPTFP ||
                             producer == EU_DFREXP || c == EU_FPTDP || c == EU_FXTDP ||
                             (c == EU_DLDEXP && (operand == 1 || operand == 2));
        return shorter ? 2 : 3;
    }
    return 1;
}

// The stall one instruction's reads need.
int32_t readStall(const ScmDataStruct* ds, const PostState* st, const PostGroup& g, const PostInstr& in) {
    int32_t stall = -1;
    // Samples and the load/store unit interlock on their sources.
    if (postIsSample(in.op) || postIsLsOp(in.op)) return stall;
    if (in.op == EU_CHECK || in.op == EU_NOP) return stall;
    const auto need = [&](uint32_t r, uint32_t s) {
        if (r >= kRegisters || (r >= kGeneralLimit && r < 224) || r >= 240) return -1;
        const uint32_t writer = st->writers[r];
        if (!writer) return -1;  // not written since the code began: ready
        int32_t c = r >= 224 ? 2 : latencyClass(ds, writer, in, s);
        int32_t a = st->ages[r];
        if (in.op == EU_DEALI && euField(in.word, 21, 8) != kLink) c = std::max(c, 4);
        if (g.isCallTarget && in.op == EU_MOV && r >= kLink && r <= 231) a = kReady;
        return c > a ? c - a : 0;
    };
    for (uint32_t s = 0; s < 4; ++s) {
        const PostOperand& o = in.src[s];
        // Constant registers have no producer in the code; a constant read
        // through a register (bank 3) reads that register.
        if (!o.count || o.bank == 2) continue;
        if (o.bank == 1 && o.reg < kGeneralLimit) {
            // Relatively addressed: any general register may be the one read.
            for (uint32_t r = 0; r < kGeneralLimit; ++r) stall = std::max(stall, need(r, s));
            continue;
        }
        const uint32_t width = o.single ? 1 : o.count;
        for (uint32_t k = 0; k < width; ++k) stall = std::max(stall, need(o.reg + k, s));
    }
    return stall;
}

void recordWrites(PostState* st, const PostInstr& in) {
    if (!in.dst.count || !postWritesRegister(in.op) || postIsStore(in.op)) return;
    if (in.dst.bank == 1) {
        // Any register may have been written.
        for (uint32_t r = 0; r < kRegisters; ++r) {
            st->ages[r] = 0;
            st->writers[r] = in.op;
        }
        return;
    }
    if (in.dst.bank != 0) return;
    for (uint32_t k = 0; k < in.dst.count; ++k) {
        const uint32_t r = in.dst.reg + k;
        if (r >= kRegisters) break;
        st->ages[r] = 0;
        st->writers[r] = in.op;
    }
}

void delaysForGroup(ScmDataStruct* ds, PostState* st, PostGroup& g) {
    int32_t stall = -1;
    if (g.separatePair && g.instrCount == 2) {
        // The two instructions issue one after the other; a stall the
        // second needs still has to come before the word.
        const int32_t first = readStall(ds, st, g, g.instrs[0]);
        const int32_t before = std::max(first, 0);
        ageAll(st, before);
        bool forwards = false;
        for (const PostOperand& s : g.instrs[1].src) forwards |= s.count && s.bank == 0 && s.reg == 246;
        const bool slow = forwards && g.instrs[0].repeat == 1 && g.instrs[1].repeat == 1 && !ds->halfMode;
        ageAll(st, slow ? 2 : 1);
        recordWrites(st, g.instrs[0]);
        const int32_t second = readStall(ds, st, g, g.instrs[1]);
        ageAll(st, std::max(second, 0));
        g.stall = first < 0 && second < 0 ? -1 : before + std::max(second, 0);
        ageAll(st, issueCycles(ds, g.instrs[1]));
        recordWrites(st, g.instrs[1]);
    } else {
        for (uint32_t k = 0; k < g.instrCount; ++k) stall = std::max(stall, readStall(ds, st, g, g.instrs[k]));
        g.stall = stall;
        ageAll(st, std::max(stall, 0) + groupCycles(ds, g));
        for (uint32_t k = 0; k < g.instrCount; ++k) recordWrites(st, g.instrs[k]);
    }
    g.minAge = kReady;
    st->addedNopWords += int32_t(postNopWordsFor(g.stall));
}

}  // namespace

uint32_t postNopWordsFor(int32_t stall) { return stall >= 2 ? uint32_t(stall - 1 + 3) / 4 : 0; }

int32_t postComputeDelaysInBlock(ScmDataStruct* ds, PostState* st, const PostBlock& b) {
    const bool software = !hwDependencyCheck(ds);
    if (st->groups[b.first].isTarget) {
        // Reached by a branch: every register may have just been written.
        for (uint32_t r = 0; r < kRegisters; ++r) {
            st->ages[r] = 0;
            st->writers[r] = POST_UNKNOWN_WRITER;
        }
    }
    for (uint32_t i = b.first; i <= b.last; ++i) {
        PostGroup& g = st->groups[i];
        const PostWaitNode* front = postFindNode(g, 1);
        if (software && front) {
            uint32_t busy = 0;
            for (const PostTypeRing& r : st->typeRings) busy += r.count ? 1 : 0;
            const uint32_t lastOp = g.instrCount ? g.instrs[g.instrCount - 1].op : EU_NOP;
            if (!g.checkInGroup && busy == 1 && lastOp != EU_CHECK && lastOp != EU_NOP) {
                g.checkBit = 1;
                --st->addedCheckWords;
            }
            retire(st, front->mask);
            // A CHECK word of its own takes an issue slot.
            if (!g.checkInGroup && !g.checkBit) ageAll(st, 1);
        }
        for (uint32_t t = 0; t < 8; ++t)
            if (g.tagTypes & (1u << t)) push(st, t);
        delaysForGroup(ds, st, g);
        if (const PostWaitNode* back = postFindNode(g, 0); software && back) {
            ageAll(st, 1);
            retire(st, back->mask);
        }
    }
    return SCM_OK;
}
