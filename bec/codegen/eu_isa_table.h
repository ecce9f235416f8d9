// The EU instruction kinds: the opcode word every IR instruction carries and
// its mnemonic. The word holds the major code in bits 24-31, a minor code in
// bits 20-23 for kinds that share a major code, bit 15 always set, bit 2 when
// the instruction writes a destination register and bits 0-1 the number of
// source operands. The translation stores these words; the encoder and the
// opcode key read the table.
#pragma once

#include <cstdint>

constexpr uint32_t EU_FMAD = 0x70008007;
constexpr uint32_t EU_FMADC = 0x74008007;
constexpr uint32_t EU_FMA = 0x78008007;
constexpr uint32_t EU_DFMA = 0x7C008007;
constexpr uint32_t EU_SEL = 0x01008007;
constexpr uint32_t EU_VOID = 0x00008000;
constexpr uint32_t EU_FADD = 0x02008006;
constexpr uint32_t EU_FMUL = 0x03008806;
constexpr uint32_t EU_FMAC = 0x04009806;
constexpr uint32_t EU_FCLAMP = 0x05008006;
constexpr uint32_t EU_FMAX = 0x06008006;
constexpr uint32_t EU_FMIN = 0x07008006;
constexpr uint32_t EU_FCMP = 0x08008006;
constexpr uint32_t EU_DADD = 0x09008006;
constexpr uint32_t EU_DMUL = 0x0A008806;
constexpr uint32_t EU_DCLAMP = 0x0C008006;
constexpr uint32_t EU_DMAX = 0x0D008006;
constexpr uint32_t EU_DMIN = 0x0E008006;
constexpr uint32_t EU_DCMP = 0x0F008006;
constexpr uint32_t EU_IMUL = 0x10008506;
constexpr uint32_t EU_IMUL24 = 0x11008D06;
constexpr uint32_t EU_IMAC = 0x12008506;
constexpr uint32_t EU_IMAC24 = 0x13009D06;
constexpr uint32_t EU_IADDC = 0x1400E50E;
constexpr uint32_t EU_IADD = 0x1500A50E;
constexpr uint32_t EU_ICLAMP = 0x1600850E;
constexpr uint32_t EU_IMAX = 0x1700850E;
constexpr uint32_t EU_IMIN = 0x1800850E;
constexpr uint32_t EU_ICMP = 0x19008506;
constexpr uint32_t EU_SHL = 0x1A008506;
constexpr uint32_t EU_SHR = 0x1B008506;
constexpr uint32_t EU_NOR = 0x1C00850E;
constexpr uint32_t EU_AND = 0x1D00850E;
constexpr uint32_t EU_OR = 0x2000850E;
constexpr uint32_t EU_XOR = 0x2100850E;
constexpr uint32_t EU_LPCMP = 0x22008506;
constexpr uint32_t EU_CBSR = 0x23008406;
constexpr uint32_t EU_BFI = 0x24008406;
constexpr uint32_t EU_BFIMSK = 0x25008406;
constexpr uint32_t EU_LDEXP = 0x26008006;
constexpr uint32_t EU_PACK = 0x27008406;
constexpr uint32_t EU_DLDEXP = 0x28008006;
constexpr uint32_t EU_FRC = 0x30008005;
constexpr uint32_t EU_FMOV = 0x31008005;
constexpr uint32_t EU_ROUND = 0x32008085;
constexpr uint32_t EU_FNCVT = 0x33008005;
constexpr uint32_t EU_FREXP = 0x34008005;
constexpr uint32_t EU_FPTFX = 0x35008085;
constexpr uint32_t EU_FXTFP = 0x36008085;
constexpr uint32_t EU_FPTFXCC = 0x37008085;
constexpr uint32_t EU_SGX = 0x38008085;
constexpr uint32_t EU_UNPACK = 0x39008405;
constexpr uint32_t EU_DROUND = 0x3A008085;
constexpr uint32_t EU_DPTFP = 0x3B008085;
constexpr uint32_t EU_FPTDP = 0x3C008085;
constexpr uint32_t EU_DFREXP = 0x3D008085;
constexpr uint32_t EU_DPTFX = 0x3E008085;
constexpr uint32_t EU_FXTDP = 0x3F008085;
constexpr uint32_t EU_IMULI = 0x40008485;
constexpr uint32_t EU_IMUL24I = 0x41008485;
constexpr uint32_t EU_IADDCI = 0x4200E48D;
constexpr uint32_t EU_IADDI = 0x4300A48D;
constexpr uint32_t EU_ICLAMPI = 0x4400848D;
constexpr uint32_t EU_IMAXI = 0x4500848D;
constexpr uint32_t EU_IMINI = 0x4600848D;
constexpr uint32_t EU_ICMPI = 0x47008485;
constexpr uint32_t EU_SHLI = 0x48008485;
constexpr uint32_t EU_SHRI = 0x49008485;
constexpr uint32_t EU_NORI = 0x4A00848D;
constexpr uint32_t EU_ANDI = 0x4B00848D;
constexpr uint32_t EU_ORI = 0x4C00848D;
constexpr uint32_t EU_XORI = 0x4D00848D;
constexpr uint32_t EU_LPCMPI = 0x4E008585;
constexpr uint32_t EU_DEALI = 0x50008485;
constexpr uint32_t EU_REPL = 0x51008405;
constexpr uint32_t EU_MOV = 0x52008405;
constexpr uint32_t EU_MOVC = 0x53008405;
constexpr uint32_t EU_MOVP = 0x54008405;
constexpr uint32_t EU_MOVLN = 0x55008485;
constexpr uint32_t EU_MOVQLN = 0x56008485;
constexpr uint32_t EU_BFREV = 0x57008405;
constexpr uint32_t EU_CBS = 0x58008405;
constexpr uint32_t EU_FFB = 0x59008405;
constexpr uint32_t EU_BFE = 0x0B008507;
constexpr uint32_t EU_BFMSK_OI = 0x5B008585;
constexpr uint32_t EU_BFMSK_WI = 0x5C008585;
constexpr uint32_t EU_BFMSK_OWI = 0x5D008585;
constexpr uint32_t EU_MOVIMM = 0x60008044;
constexpr uint32_t EU_MOVCIMM = 0x61008004;
constexpr uint32_t EU_ENUM = 0x62008044;
constexpr uint32_t EU_B = 0xF8008201;
constexpr uint32_t EU_BL = 0xF8108201;
constexpr uint32_t EU_IFANY = 0xF8208201;
constexpr uint32_t EU_IFALL = 0xF8308201;
constexpr uint32_t EU_BR = 0xF8408201;
constexpr uint32_t EU_BRL = 0xF8508201;
constexpr uint32_t EU_BI = 0xF8608202;
constexpr uint32_t EU_BLI = 0xF8708202;
constexpr uint32_t EU_IFANYI = 0xF8808202;
constexpr uint32_t EU_IFALLI = 0xF8908202;
constexpr uint32_t EU_SYNC = 0xF9008000;
constexpr uint32_t EU_FORK = 0xFA008000;
constexpr uint32_t EU_JOIN = 0xFB008080;
constexpr uint32_t EU_JUMP = 0xFC008080;
constexpr uint32_t EU_CHECK = 0xFD008000;
constexpr uint32_t EU_NOP = 0xFE008000;
constexpr uint32_t EU_RCP = 0xF0008005;
constexpr uint32_t EU_RSQ = 0xF1008005;
constexpr uint32_t EU_SQRT = 0xF2008005;
constexpr uint32_t EU_LOG = 0xF3008005;
constexpr uint32_t EU_EXP = 0xF4008005;
constexpr uint32_t EU_SIN = 0xF5008005;
constexpr uint32_t EU_COS = 0xF6008005;
constexpr uint32_t EU_SAMP = 0xC0008027;
constexpr uint32_t EU_SAMP_B = 0xC1008027;
constexpr uint32_t EU_SAMP_L = 0xC2008027;
constexpr uint32_t EU_SAMP_LZ = 0xC3008027;
constexpr uint32_t EU_SAMP_LD = 0xC4008027;
constexpr uint32_t EU_SAMP_LD_LZ = 0xC5008027;
constexpr uint32_t EU_SAMP_LD2DMS = 0xC6008027;
constexpr uint32_t EU_SAMP_FTH = 0xC7008025;
constexpr uint32_t EU_SAMP_FTH_L = 0xC8008025;
constexpr uint32_t EU_SAMP_GTH = 0xC9008027;
constexpr uint32_t EU_SAMP_GTH_SPO = 0xCA008027;
constexpr uint32_t EU_SAMP_LOD = 0xCB008025;
constexpr uint32_t EU_LDU = 0xD0008116;
constexpr uint32_t EU_LDT = 0xD0808116;
constexpr uint32_t EU_STU = 0xD1008112;
constexpr uint32_t EU_STT = 0xD1808112;
constexpr uint32_t EU_GM_LD = 0xD2008005;
constexpr uint32_t EU_GM_ST = 0xD3008002;
constexpr uint32_t EU_PM_RD = 0xD4008005;
constexpr uint32_t EU_PM_WR = 0xD5008005;
constexpr uint32_t EU_REDUU = 0xD8008116;
constexpr uint32_t EU_REDUT = 0xD8808116;
constexpr uint32_t EU_GM_REDU = 0xD9008006;
constexpr uint32_t EU_GM_FLUSH = 0xDC008001;
constexpr uint32_t EU_SM_RD = 0xB0008005;
constexpr uint32_t EU_SM_WR = 0xB1008002;
constexpr uint32_t EU_SM_REDU = 0xB2008006;
constexpr uint32_t EU_ILD = 0xE0008415;
constexpr uint32_t EU_ILD_IO = 0xE0408415;
constexpr uint32_t EU_ILD_IV = 0xE0808406;
constexpr uint32_t EU_ILD_IVO = 0xE0C08406;
constexpr uint32_t EU_ILD_SGV = 0xE1008405;
constexpr uint32_t EU_EMIT = 0xE4008081;
constexpr uint32_t EU_EMITCUT = 0xE5008081;
constexpr uint32_t EU_EMIT_IO = 0xE6008002;
constexpr uint32_t EU_EMITCUT_IO = 0xE7008002;
constexpr uint32_t EU_EMITCLR = 0xE9008081;
constexpr uint32_t EU_EMITMSK = 0xEA008001;
constexpr uint32_t EU_EMITZ = 0xEB008001;
constexpr uint32_t EU_EMITALPHA = 0xEC008001;
constexpr uint32_t EU_EMITSTL = 0xED008001;
constexpr uint32_t EU_CLD = 0x89008005;
constexpr uint32_t EU_IADD_INDEX = 0x8A00848D;
constexpr uint32_t EU_INTP_CENTROID = 0x8B008084;
constexpr uint32_t EU_INTP_SAMP = 0x8C008084;
constexpr uint32_t EU_INTP_LINEAR = 0x8D008084;
constexpr uint32_t EU_FFTP = 0x81008085;
constexpr uint32_t EU_FPTF = 0x82008085;
constexpr uint32_t EU_CHK_SMP = 0xA0008000;
constexpr uint32_t EU_CHK_SFU = 0xA1008000;
constexpr uint32_t EU_CHK_SMC = 0xA2008000;
constexpr uint32_t EU_CHK_UAV = 0xA3008000;
constexpr uint32_t EU_CHK_ILD = 0xA4008000;
constexpr uint32_t EU_CHK_BLD = 0xA5008000;
constexpr uint32_t EU_CHK_SMPSRC = 0xA6008000;
constexpr uint32_t EU_CHK_LSSRC = 0xAB008000;
constexpr uint32_t EU_SAMPLE_C = 0x85008027;
constexpr uint32_t EU_SAMPLE_C_LZ = 0x86008027;
constexpr uint32_t EU_SAMPLE_C_B = 0x87008027;
constexpr uint32_t EU_SAMPLE_C_L = 0x88008027;
constexpr uint32_t EU_EMIT_IDX = 0xE8008002;
// The end record of the table.
constexpr uint32_t EU_DUMMY = 0x7FFFFFFF;

struct EuOpcodeDesc {
    uint32_t word;
    const char* mnemonic;
    uint64_t operandClasses;  // filled by the encoder's issue
    uint64_t flags;           // what a listing prints of the kind (EU_LIST_*)
};
// Bits of EuOpcodeDesc::flags.
constexpr uint64_t EU_LIST_INDEX_MARK = 0x4;  // "_??" may stand before "_idx"
constexpr uint64_t EU_LIST_DST = 0x8;
constexpr uint64_t EU_LIST_SRC_A = 0x20;
constexpr uint64_t EU_LIST_SRC_B = 0x40;  // or the form's second operand
constexpr uint64_t EU_LIST_SRC_C = 0x80;
constexpr uint64_t EU_LIST_COMPARE = 0x400;
constexpr uint64_t EU_LIST_TARGET = 0x800;
constexpr uint64_t EU_LIST_IMMEDIATE = 0x1000;
constexpr uint64_t EU_LIST_RAW_WORD = 0x2000;
constexpr uint64_t EU_LIST_REDUCTION = 0x4000;  // the reduction operation is named
constexpr uint64_t EU_LIST_UNIT_SLOT = 0x8000;  // the unit slot and the channel mask are named

constexpr uint32_t EU_ISA_KINDS = 174;
// The kinds in table order, then the end record "DUMMY".
extern const EuOpcodeDesc euIsaTable[EU_ISA_KINDS + 1];
// The record of a word, or the end record when no kind has it.
const EuOpcodeDesc* euFindOpcode(uint32_t word);
