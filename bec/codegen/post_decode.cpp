// The final code's unpacked words as group records: for every instruction
// its key, repeat, branch offset and the registers it reads and writes. The
// rest of the pass knows the instruction set only through these records.
#include <array>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/post_pass.h"
#include "bec/scm_status.h"

namespace {

// Position of each key in the instruction set's order (its ranges such as
// "FADD to FCMP" are ranges of that order).
const std::array<uint16_t, 4096>& isaOrder() {
    static const std::array<uint16_t, 4096> order = [] {
        std::array<uint16_t, 4096> o{};
        o.fill(uint16_t(EU_ISA_KINDS));
        for (uint32_t i = EU_ISA_KINDS; i-- > 0;) o[euIsaTable[i].word >> 20] = uint16_t(i);
        return o;
    }();
    return order;
}

uint32_t orderOf(uint32_t op) { return isaOrder()[(op >> 20) & 0xFFF]; }

uint32_t bits(uint64_t w, uint32_t bit, uint32_t width) { return uint32_t(euField(w, bit, width)); }

bool isThreeSource(uint32_t op) { return euIsThreeSourceFma(op) || op == EU_SEL || op == EU_BFE; }
bool isDoubleSource(uint32_t op) { return op == EU_DFMA || postInRange(op, EU_DADD, EU_DCMP); }
bool isReduction(uint32_t op) { return op == EU_SM_REDU || op == EU_GM_REDU || op == EU_REDUU || op == EU_REDUT; }
bool isSharedMemory(uint32_t op) { return op == EU_SM_RD || op == EU_SM_WR || op == EU_SM_REDU; }
bool isLsuNoFlush(uint32_t op) { return postInRange(op, EU_LDU, EU_GM_REDU); }
bool isBranch(uint32_t op) { return postInRange(op, EU_B, EU_IFALLI); }

// The ALU classes of the decoder: what writes L_DST with RPT + 1 registers
// unless an earlier row of the destination table says otherwise.
bool isAluClass(uint32_t op) {
    return isThreeSource(op) || postInRange(op, EU_FADD, EU_FCMP) || postInRange(op, EU_DADD, EU_DCMP) ||
           postInRange(op, EU_IMUL, EU_AND) || postInRange(op, EU_OR, EU_DLDEXP) || op == EU_FRC || op == EU_FMOV ||
           postInRange(op, EU_ROUND, EU_UNPACK) || postInRange(op, EU_DROUND, EU_FXTDP) ||
           postInRange(op, EU_IMULI, EU_LPCMPI) || postInRange(op, EU_DEALI, EU_BFMSK_OWI);
}

void applyHalf(PostOperand& o, uint32_t halfBit) {
    if (!halfBit) return;
    o.half = 1;
    if (o.reg < 208) {
        o.highHalf = o.reg & 1;
        o.reg >>= 1;
    }
}

uint32_t destinationCount(uint64_t w, uint32_t op, uint32_t rpt, uint32_t& bank, bool& forceSourceC) {
    const uint32_t chn = bits(w, 52, 2);
    bank = bits(w, 49, 1);
    forceSourceC = false;
    if (postHasWideResult(op) && op != EU_DFREXP) return 2 * (rpt + 1);
    if (op == EU_DFREXP) return 2 * (rpt + 1) + 1;
    if (op == EU_UNPACK) return bits(w, 13, 4) + 1;
    if (op == EU_FMADC || op == EU_FMAC || op == EU_IMAC24) return 1;
    if (isAluClass(op) || op == EU_MOVIMM || op == EU_MOVCIMM || op == EU_ENUM || postInRange(op, EU_RCP, EU_COS))
        return rpt + 1;
    bank = 0;
    if (postIsSample(op)) return bits(w, 23, 2) + 1;
    if (postIsStore(op)) {
        forceSourceC = true;
        return chn + 1;
    }
    if (isLsuNoFlush(op) || op == EU_SM_RD || op == EU_SM_REDU) return chn + 1;
    if (op == EU_ILD || op == EU_ILD_IO || op == EU_ILD_IV || op == EU_ILD_IVO) return (chn + 1) * (bits(w, 24, 2) + 1);
    if (op == EU_ILD_SGV) return chn + 1;
    return 0;
}

void decodeSourceA(PostInstr& in, uint64_t w, uint32_t op, uint32_t rpt) {
    const bool memory = isLsuNoFlush(op) || isSharedMemory(op);
    const bool named = memory || isAluClass(op) || postInRange(op, EU_RCP, EU_COS) || op == EU_ILD_IO ||
                       op == EU_ILD_IVO || postInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX || isBranch(op) ||
                       postIsSample(op);
    const bool none = op == EU_JUMP || op == EU_MOVIMM || op == EU_MOVCIMM || op == EU_ENUM || op == EU_GM_FLUSH ||
                      op == EU_ILD || op == EU_ILD_IV || op == EU_ILD_SGV;
    if (!named || none || (memory && bits(w, 30, 1))) return;
    PostOperand& a = in.src[0];
    if (isLsuNoFlush(op))
        a.count = rpt + 1;
    else if (isSharedMemory(op))
        a.count = 1;
    else if (bits(w, 8, 1)) {
        a.count = 1;
        a.single = 1;
    } else if (isDoubleSource(op) || op == EU_DLDEXP || postInRange(op, EU_DROUND, EU_FXTDP))
        a.count = 2 * (rpt + 1);
    else if (isBranch(op))
        a.count = 1;
    else if (postIsSample(op))
        a.count = (bits(w, 50, 4) + (bits(w, 11, 1) ? 3 : 1)) % 16;
    else
        a.count = rpt + 1;
    a.reg = bits(w, 0, 8);
    a.bank = postIsSample(op) ? 0 : bits(w, 10, 2);
    applyHalf(a, bits(w, 9, 1));
}

void decodeSourceB(PostInstr& in, uint64_t w, uint32_t op, uint32_t rpt, const uint64_t* partner) {
    PostOperand& b = in.src[1];
    if (op == EU_DEALI) {
        b.reg = bits(w, 13, 16);  // the immediate, no register
        return;
    }
    const bool indirect = postInRange(op, EU_BI, EU_IFALLI);
    const bool present = isThreeSource(op) || postInRange(op, EU_FADD, EU_FCMP) || postInRange(op, EU_DADD, EU_DCMP) ||
                         postInRange(op, EU_IMUL, EU_AND) || postInRange(op, EU_OR, EU_DLDEXP) || indirect ||
                         op == EU_ILD_IV || op == EU_ILD_IVO || isReduction(op);
    if (!present) return;
    if (isReduction(op)) {
        // The data comes from the partner's first source.
        if (!partner) return;
        b.count = 1;
        b.reg = bits(*partner, 0, 8);
        b.bank = bits(*partner, 10, 2);
        applyHalf(b, bits(w, 21, 1));
        return;
    }
    if (isDoubleSource(op))
        b.count = 2 * (rpt + 1);
    else if (op == EU_DLDEXP || isThreeSource(op))
        b.count = rpt + 1;
    else if (bits(w, 20, 1)) {
        b.count = 1;
        b.single = 1;
    } else if (indirect)
        b.count = 1;
    else
        b.count = rpt + 1;
    b.reg = bits(w, 12, 8);
    uint32_t halfBit = bits(w, 21, 1);
    b.bank = bits(w, 22, 2);
    if (euIsThreeSourceFma(op) || op == EU_SEL) {
        b.bank = bits(w, 53, 1);
        halfBit = bits(w, 52, 1);
    } else if (op == EU_BFE) {
        b.bank = 2 * bits(w, 30, 1);
        halfBit = bits(w, 52, 1);
    }
    applyHalf(b, halfBit);
}

void decodeSourceC(PostInstr& in, uint64_t w, uint32_t op, uint32_t rpt, const uint64_t* partner,
                   const PostOperand& stored) {
    PostOperand& c = in.src[2];
    if (postIsStore(op)) {
        c = stored;
        c.half = c.highHalf = 0;
        c.count &= 0xF;
        return;
    }
    if (op == EU_SEL || op == EU_BFE) {
        c.reg = bits(w, 20, 8);
        c.count = rpt + 1;
        c.single = bits(w, 28, 1);
        c.bank = op == EU_SEL ? 0 : bits(w, 30, 1);
    } else if (euIsThreeSourceFma(op)) {
        c.reg = bits(w, 20, 8);
        c.bank = bits(w, 30, 2);
        if (bits(w, 28, 1)) {
            c.count = 1;
            c.single = 1;
        } else {
            c.count = op == EU_DFMA ? 2 * (rpt + 1) : rpt + 1;
        }
    } else if (isReduction(op) && bits(w, 25, 4) == 9 && partner) {
        c.count = 1;
        c.reg = bits(*partner, 12, 8);
        c.bank = bits(*partner, 22, 2);
        c.single = bits(*partner, 20, 1);
    } else {
        return;
    }
    applyHalf(c, bits(w, 29, 1));
}

void decodeInstr(PostInstr& in, uint64_t w, const uint64_t* partner) {
    in = PostInstr{};
    in.word = w;
    in.key = disDecodeOpcodeKey(&w);
    in.op = disIsaOpcodeWord(in.key << 20);
    const uint32_t op = in.op;
    const uint32_t rpt = bits(w, 50, 2);
    // The branch family keeps its sub-operation where others keep L_RPT.
    in.repeat = isBranch(op) ? 1 : int32_t(rpt + 1);
    in.branchOffset = -1;
    in.predicate = uint8_t(bits(w, 56, 4) << 2 | bits(w, 60, 1) << 6);
    if (op == EU_SM_REDU && bits(w, 21, 1) && bits(w, 22, 1)) in.predicate |= 2;
    if (postInRange(op, EU_B, EU_BRL)) in.branchOffset = int32_t(bits(w, 13, 17));
    if (op == EU_BR) in.src[1] = PostOperand{0, 228, 0, 0, 0, 1};
    if (op == EU_CHECK) in.checkAll = !bits(w, 17, 1) && !bits(w, 20, 1);

    uint32_t bank = 0;
    bool toSourceC = false;
    const uint32_t count = destinationCount(w, op, rpt, bank, toSourceC);
    if (op == EU_UNPACK) in.repeat = int32_t(count);
    if (postIsSample(op)) in.repeat = 1;
    PostOperand d{};
    if (count) {
        d.reg = bits(w, 40, 8);
        d.bank = bank;
        d.count = count;
        applyHalf(d, bits(w, 48, 1));
    }
    if (toSourceC) {
        in.dst = PostOperand{};
    } else if (op == EU_EMIT_IO || op == EU_EMITCUT_IO) {
        in.dst = PostOperand{1, bits(w, 40, 8), 0, 0, 0, 0};
    } else {
        in.dst = d;
    }
    decodeSourceA(in, w, op, rpt);
    if (op != EU_BR) decodeSourceB(in, w, op, rpt, partner);
    decodeSourceC(in, w, op, rpt, partner, d);
    const bool unitIndex =
        op == EU_LDU || op == EU_LDT || op == EU_STU || op == EU_STT || op == EU_REDUU || op == EU_REDUT;
    if (unitIndex && bits(w, 14, 1) && partner) in.src[3] = PostOperand{0, bits(*partner, 40, 8), 0, 0, 1, 1};
}

}  // namespace

bool postInRange(uint32_t op, uint32_t first, uint32_t last) {
    const uint32_t i = orderOf(op);
    return op != EU_DUMMY && i < EU_ISA_KINDS && i >= orderOf(first) && i <= orderOf(last);
}

bool postIsSample(uint32_t op) {
    // The compare samples are samples too: their results need the same wait.
    return postInRange(op, EU_SAMP, EU_SAMP_LOD) || postInRange(op, EU_SAMPLE_C, EU_SAMPLE_C_L);
}

bool postIsLsOp(uint32_t op) { return postInRange(op, EU_LDU, EU_GM_FLUSH); }

bool postIsStore(uint32_t op) {
    return op == EU_STU || op == EU_STT || op == EU_GM_ST || op == EU_PM_WR || op == EU_SM_WR;
}

bool postIsLongLatency(uint32_t op) {
    return postInRange(op, EU_RCP, EU_COS) || postIsSample(op) || op == EU_SM_RD || op == EU_SM_REDU ||
           postInRange(op, EU_ILD, EU_ILD_SGV) || op == EU_LDU || op == EU_LDT || op == EU_REDUU || op == EU_REDUT ||
           op == EU_GM_LD || op == EU_PM_RD || op == EU_GM_REDU;
}

bool postIsAluOp(uint32_t op) {
    return isAluClass(op) || op == EU_MOVIMM || op == EU_MOVCIMM || op == EU_ENUM || isBranch(op);
}

bool postHasWideResult(uint32_t op) {
    return op == EU_IMUL || op == EU_IMAC || op == EU_IMULI || op == EU_FREXP || op == EU_FPTDP || op == EU_DROUND ||
           op == EU_DFREXP || op == EU_FXTDP || op == EU_DFMA || op == EU_DADD || op == EU_DMUL || op == EU_DCLAMP ||
           op == EU_DMAX || op == EU_DMIN || op == EU_DLDEXP;
}

bool postWritesRegister(uint32_t op) {
    return isAluClass(op) || op == EU_MOVIMM || op == EU_MOVCIMM || op == EU_ENUM || postIsSample(op) ||
           postInRange(op, EU_RCP, EU_COS) || isSharedMemory(op) || postInRange(op, EU_ILD, EU_ILD_SGV) ||
           (postIsLsOp(op) && op != EU_GM_FLUSH);
}

int32_t postDecodeGroups(ScmDataStruct*, const uint64_t* words, uint32_t n, PostGroup* groups, uint32_t groupCount) {
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < groupCount; ++i) {
        PostGroup& g = groups[i];
        g = PostGroup{};
        g.minAge = g.stall = g.innerStall = g.innerStallAfter = -1;
        g.groupIndex = i;
        const uint64_t* previous = nullptr;
        while (cursor < n) {
            const uint64_t w = words[cursor++];
            const uint32_t link = euLinkOf(w);
            if (link == EU_LINK_PAIR_SEPARATE) g.separatePair = 1;
            if (link == EU_LINK_PAIR_SEPARATE || link == EU_LINK_MORE) g.pairedGroup = 1;
            // A code word holds at most three records; more cannot come
            // from a real unpacking and are read past, not stored.
            if (g.instrCount < 3) decodeInstr(g.instrs[g.instrCount++], w, previous);
            previous = &words[cursor - 1];
            if (link == EU_LINK_LAST) break;
        }
    }
    return SCM_OK;
}
