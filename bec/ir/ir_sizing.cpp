// The sizing walk: one pass over the token stream with the readers' token
// rules, counting IL records, operands, IR instructions, uses, definitions
// and labels, so that the block heap is made once with room for the program.
#include <initializer_list>

#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

// A compile is never given more than this; a larger estimate means a stream
// no reader would accept.
constexpr uint64_t kMaxHeapEstimate = 1ull << 30;
constexpr uint32_t kSm3TypeAddress = 3;
constexpr uint32_t kFullMask = 15;

uint64_t arrayBytes(uint64_t capacity, uint64_t elementSize) { return capacity * elementSize + IR_ARRAY_SPARE; }

struct Counts {
    uint64_t il = 0, dst = 0, src = 0, labels = 0, ir = 0, uses = 0, defs = 0;

    void add(const IlSizingRecord& rec, uint32_t mask) {
        il += uint64_t(rec.ilWeight) * (rec.isFlow ? 4 : 1);
        dst += uint64_t(rec.numDst);
        src += uint64_t(rec.numSrc);
        const uint64_t k = rec.perComponent ? uint64_t(__builtin_popcount(mask)) : 1;
        ir += uint64_t(rec.irWeight) * k;
        defs += uint64_t(rec.irWeight) * k;
        uses += 2 * uint64_t(rec.irWeight) * k;
        if (rec.opcode == IL_SM3_LABEL || rec.opcode == IL_SM4_LABEL) ++labels;
    }
    void addressRegisterSource() {
        ir += 4;
        uses += 8;
        defs += 4;
    }
};

uint32_t sm3Type(uint32_t t) { return ((t >> 28) & 7) | ((t >> 11) & 3) << 3; }

void walkSm3(const uint32_t* w, uint32_t n, uint32_t version, Counts& c) {
    const bool sm2 = (version & 0xFFFF) >= 0x0200;
    for (uint32_t pos = 1; pos < n;) {
        const uint32_t t = w[pos++];
        const uint32_t low = t & 0xFFFF;
        if (low == 0xFFFF) return;
        if (low == 0xFFFE) {
            pos += (t >> 16) & 0x7FFF;
            continue;
        }
        if (low == 0xFFFD) continue;
        const IlSizingRecord rec = ilpSizingRecord(low > IL_SM3_LAST ? IL_NOP : low);
        uint32_t params;
        switch (low) {
        case IL_SM3_DCL: params = 2; break;
        case 47: params = 2; break;  // defb
        case 48:
        case 81: params = 5; break;  // defi, def
        case IL_SM3_SWZ: params = 3; break;
        default: params = sm2 ? (t >> 24) & 0xF : uint32_t(rec.numDst + rec.numSrc) + ((t >> 28) & 1);
        }
        uint32_t mask = 0;
        if (rec.numDst && pos < n) mask = (w[pos] >> 16) & 0xF;
        c.add(rec, mask);
        // Parameters: relatively addressed sources count once more with a full
        // mask; every address-register source adds its own loads.
        for (uint32_t k = 0; k < params && pos + k < n; ++k) {
            const uint32_t p = w[pos + k];
            if (k > 0 && sm3Type(p) == kSm3TypeAddress) c.addressRegisterSource();
            if (k > 0 && (p & (1u << 13))) c.add(rec, kFullMask);
        }
        pos += params;
    }
}

uint32_t sm4DestinationMask(uint32_t operand) {
    const uint32_t comps = operand & 3, mode = (operand >> 2) & 3;
    if (comps == 1) return 1;
    if (comps != 2 || mode != 0) return 15;
    return (operand >> 4) & 0xF;
}

void walkSm4(const uint32_t* w, uint32_t n, Counts& c) {
    if (n < 2 || w[1] <= 2) {
        c.add(ilpSizingRecord(IL_SM4_RET), 0);
        return;
    }
    int64_t remaining = int64_t(w[1]) - 2;
    for (uint32_t pos = 2; remaining > 0 && pos < n;) {
        const uint32_t t = w[pos];
        const uint32_t op = (t + 128) & 0x7FF;
        if (op == IL_SM4_CUSTOMDATA) {
            if (pos + 1 >= n || w[pos + 1] < 2) return;
            const uint32_t len = w[pos + 1];
            if ((t >> 11) == 3) {
                remaining -= len;
                c.add(ilpSizingRecord(op), 0);
            }
            pos += len;
            continue;
        }
        const uint32_t len = (t >> 24) & 0x7F;
        if (len == 0) return;
        remaining -= len;
        const IlSizingRecord rec = ilpSizingRecord(op);
        uint32_t mask = 0;
        // The destination follows the opcode token and its first extended token.
        const uint32_t operandAt = pos + 1 + ((t >> 31) & 1);
        if (rec.numDst && operandAt < n && operandAt < pos + len) mask = sm4DestinationMask(w[operandAt]);
        c.add(rec, mask);
        pos += len;
    }
}

}  // namespace

uint64_t irHeapEstimate(const ScmSizeCounters& c) {
    uint64_t e = 0;
    e += arrayBytes(irReserveCount(c.ilRecords, 3), sizeof(IlInstr));
    e += arrayBytes(irReserveCount(c.irInstrs, 4), sizeof(IrInstr));
    e += arrayBytes(uint64_t(c.labels) + 5, IR_FUNCTION_RECORD_BYTES);
    e += 2 * arrayBytes(irReserveCount(c.defs, 3), sizeof(DfDefinition));
    e += 2 * arrayBytes(irReserveCount(c.uses, 3), sizeof(DfUse));
    e += 2 * arrayBytes(irReserveCount(c.defs, 3), sizeof(DfWeb));
    e += arrayBytes(1024, sizeof(DfDefinition)) + arrayBytes(2048, sizeof(DfUse)) + arrayBytes(1024, sizeof(DfWeb));
    e += sizeof(IrProgram);
    return e;
}

int32_t irReserveTables(ScmDataStruct* ds, const uint32_t* tokens) {
    Counts c;
    if (tokens && ds->inputLength) {
        if (scmMajorVersion(ds->versionToken) < 4)
            walkSm3(tokens, ds->inputLength, ds->versionToken, c);
        else
            walkSm4(tokens, ds->inputLength, c);
    }
    ScmSizeCounters& s = ds->sizeCounters;
    s = ScmSizeCounters{};
    // Counts are kept in 32 bits; a stream that needs more than that is no
    // program a compile could be given memory for.
    for (uint64_t v : {c.il, c.dst, c.src, c.labels, c.ir, c.uses, c.defs})
        if (v > UINT32_MAX / 4) return SCM_E_INVALIDARG;
    // Every label opens a function: a stream with more than a program may
    // have is refused before its block heap is sized and zeroed for it.
    if (c.labels >= PRG_MAX_FUNCTIONS) return SCM_E_INVALIDARG;
    s.ilRecords = uint32_t(c.il);
    s.dstOperands = uint32_t(c.dst);
    s.srcOperands = uint32_t(c.src);
    s.labels = uint32_t(c.labels);
    s.irInstrs = uint32_t(c.ir);
    s.uses = uint32_t(c.uses);
    s.defs = uint32_t(c.defs);
    s.labels2 = uint32_t(c.labels);
    s.heapEstimate = irHeapEstimate(s);
    if (s.heapEstimate > kMaxHeapEstimate) return SCM_E_INVALIDARG;
    return irCreateHeap(ds);
}
