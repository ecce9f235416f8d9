// Which instruction an encoded word holds: its 12-bit opcode key and the
// record of the instruction-set table that carries the key. The opcode
// classes of the encoder, the packer and the unpacker are ranges of that
// table's order.
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"

uint32_t disDecodeOpcodeKey(const uint64_t* word) {
    const uint64_t w = *word;
    // The branch family keeps its sub-operation (bits 50-53) in the key.
    const uint32_t branch = uint32_t(euField(w, 32, 8) << 4 | euField(w, 50, 4));
    if (branch >= 0xF80 && branch <= 0xF89) return branch;
    // The interpolation loads tell their forms apart by bits 30-31.
    const uint32_t ild = uint32_t(euField(w, 30, 10) << 2);
    if (ild >= 0xE00 && ild <= 0xE10) return ild;
    // The fused multiply-adds have a six-bit major code.
    const uint32_t fma = uint32_t(euField(w, 34, 6) << 6);
    if ((fma & ~0xC0u) == 0x700) return fma;
    // Memory operations keep the T bit (bit 31) in bit 3 of the key.
    const uint32_t mem = uint32_t(euField(w, 31, 9) << 3);
    switch (mem) {
    case 0xD00:
    case 0xD08:
    case 0xD10:
    case 0xD18:
    case 0xD20:
    case 0xD30:
    case 0xD40:
    case 0xD50:
    case 0xD80:
    case 0xD88:
    case 0xD90:
    case 0xDC0:
    case 0xB00:
    case 0xB10: return mem;
    default: break;
    }
    return uint32_t(euField(w, 32, 8) << 4);
}

int32_t disFindIsaRecord(uint32_t opcodeWord) {
    const uint32_t key = opcodeWord >> 20;
    if (key == 0x700) return 0;
    for (uint32_t i = 1; i < EU_ISA_KINDS; ++i)
        if ((euIsaTable[i].word >> 20) == key) return int32_t(i);
    return -1;
}

uint32_t disIsaOpcodeWord(uint32_t opcodeWord) {
    const int32_t i = disFindIsaRecord(opcodeWord);
    // A key no record carries answers the end record's word.
    return i < 0 ? EU_DUMMY : euIsaTable[i].word;
}

namespace {

// The first record of each 12-bit key (EU_ISA_KINDS where none has it): the
// passes ask for the record of a word in every class test, so the search of
// the table is done once.
struct IsaIndexByKey {
    uint16_t first[4096];
    IsaIndexByKey() {
        for (uint16_t& f : first) f = uint16_t(EU_ISA_KINDS);
        for (uint32_t i = EU_ISA_KINDS; i-- > 0;) first[euIsaTable[i].word >> 20] = uint16_t(i);
    }
};

}  // namespace

uint32_t euIsaIndex(uint32_t opcodeWord) {
    static const IsaIndexByKey byKey;
    const uint32_t i = byKey.first[opcodeWord >> 20];
    if (i < EU_ISA_KINDS && euIsaTable[i].word == opcodeWord) return i;
    // Records that share a key but differ below it: the first whose word is
    // this one.
    for (uint32_t k = i; k < EU_ISA_KINDS; ++k)
        if (euIsaTable[k].word == opcodeWord) return k;
    return EU_ISA_KINDS;
}

bool euInRange(uint32_t opcodeWord, uint32_t first, uint32_t last) {
    const uint32_t i = euIsaIndex(opcodeWord);
    return i < EU_ISA_KINDS && i >= euIsaIndex(first) && i <= euIsaIndex(last);
}

bool euIsSampleOpcode(uint32_t op) {
    return euInRange(op, EU_SAMP, EU_SAMP_LOD) || euInRange(op, EU_SAMPLE_C, EU_SAMPLE_C_L);
}

bool euIsMemoryOpcode(uint32_t op) {
    switch (op) {
    case EU_LDU:
    case EU_LDT:
    case EU_STU:
    case EU_STT:
    case EU_REDUU:
    case EU_REDUT:
    case EU_PM_RD:
    case EU_PM_WR:
    case EU_GM_LD:
    case EU_GM_ST:
    case EU_GM_REDU:
    case EU_GM_FLUSH:
    case EU_SM_RD:
    case EU_SM_WR:
    case EU_SM_REDU: return true;
    default: return false;
    }
}

bool euIsThreeSourceFma(uint32_t op) { return op == EU_FMAD || op == EU_FMADC || op == EU_FMA || op == EU_DFMA; }

bool euIsTwoSourceAlu(uint32_t op) {
    return euInRange(op, EU_FADD, EU_FCMP) || euInRange(op, EU_DADD, EU_DCMP) || euInRange(op, EU_IMUL, EU_AND) ||
           euInRange(op, EU_OR, EU_DLDEXP);
}

bool euIsOneSourceForm(uint32_t op) {
    return op == EU_FRC || op == EU_FMOV || euInRange(op, EU_ROUND, EU_UNPACK) || euInRange(op, EU_DROUND, EU_FXTDP) ||
           euInRange(op, EU_IMULI, EU_LPCMPI) || euInRange(op, EU_DEALI, EU_BFMSK_OWI);
}

bool euIsHighHalfOpcode(uint32_t op) {
    switch (op) {
    case EU_FORK:
    case EU_JOIN:
    case EU_SYNC:
    case EU_CHECK:
    case EU_NOP:
    case EU_JUMP:
    case EU_LDU:
    case EU_LDT:
    case EU_STU:
    case EU_STT:
    case EU_GM_LD:
    case EU_GM_ST:
    case EU_PM_RD:
    case EU_PM_WR:
    case EU_REDUU:
    case EU_REDUT:
    case EU_GM_REDU:
    case EU_GM_FLUSH:
    case EU_SM_RD:
    case EU_SM_WR:
    case EU_SM_REDU:
    case EU_EMIT_IDX: return true;
    default: break;
    }
    return euInRange(op, EU_B, EU_IFALLI) || euInRange(op, EU_RCP, EU_COS) || euInRange(op, EU_SAMP, EU_SAMP_LOD) ||
           euInRange(op, EU_ILD, EU_ILD_SGV) || euInRange(op, EU_EMIT, EU_EMITSTL);
}
