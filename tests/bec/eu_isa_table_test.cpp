// The EU opcode words, word by word as the instruction set gives them, and
// the opcode classes the passes use.
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_opcode_classes.h"

namespace {

struct Word {
    const char* mnemonic;
    uint32_t word;
};

constexpr Word kInstructionSet[] = {
    {"FMAD", 0x70008007u},
    {"FMADC", 0x74008007u},
    {"FMA", 0x78008007u},
    {"DFMA", 0x7C008007u},
    {"SEL", 0x01008007u},
    {"VOID", 0x00008000u},
    {"FADD", 0x02008006u},
    {"FMUL", 0x03008806u},
    {"FMAC", 0x04009806u},
    {"FCLAMP", 0x05008006u},
    {"FMAX", 0x06008006u},
    {"FMIN", 0x07008006u},
    {"FCMP", 0x08008006u},
    {"DADD", 0x09008006u},
    {"DMUL", 0x0A008806u},
    {"DCLAMP", 0x0C008006u},
    {"DMAX", 0x0D008006u},
    {"DMIN", 0x0E008006u},
    {"DCMP", 0x0F008006u},
    {"IMUL", 0x10008506u},
    {"IMUL24", 0x11008D06u},
    {"IMAC", 0x12008506u},
    {"IMAC24", 0x13009D06u},
    {"IADDC", 0x1400E50Eu},
    {"IADD", 0x1500A50Eu},
    {"ICLAMP", 0x1600850Eu},
    {"IMAX", 0x1700850Eu},
    {"IMIN", 0x1800850Eu},
    {"ICMP", 0x19008506u},
    {"SHL", 0x1A008506u},
    {"SHR", 0x1B008506u},
    {"NOR", 0x1C00850Eu},
    {"AND", 0x1D00850Eu},
    {"OR", 0x2000850Eu},
    {"XOR", 0x2100850Eu},
    {"LPCMP", 0x22008506u},
    {"CBSR", 0x23008406u},
    {"BFI", 0x24008406u},
    {"BFIMSK", 0x25008406u},
    {"LDEXP", 0x26008006u},
    {"PACK", 0x27008406u},
    {"DLDEXP", 0x28008006u},
    {"FRC", 0x30008005u},
    {"FMOV", 0x31008005u},
    {"ROUND", 0x32008085u},
    {"FNCVT", 0x33008005u},
    {"FREXP", 0x34008005u},
    {"FPTFX", 0x35008085u},
    {"FXTFP", 0x36008085u},
    {"FPTFXCC", 0x37008085u},
    {"SGX", 0x38008085u},
    {"UNPACK", 0x39008405u},
    {"DROUND", 0x3A008085u},
    {"DPTFP", 0x3B008085u},
    {"FPTDP", 0x3C008085u},
    {"DFREXP", 0x3D008085u},
    {"DPTFX", 0x3E008085u},
    {"FXTDP", 0x3F008085u},
    {"IMULI", 0x40008485u},
    {"IMUL24I", 0x41008485u},
    {"IADDCI", 0x4200E48Du},
    {"IADDI", 0x4300A48Du},
    {"ICLAMPI", 0x4400848Du},
    {"IMAXI", 0x4500848Du},
    {"IMINI", 0x4600848Du},
    {"ICMPI", 0x47008485u},
    {"SHLI", 0x48008485u},
    {"SHRI", 0x49008485u},
    {"NORI", 0x4A00848Du},
    {"ANDI", 0x4B00848Du},
    {"ORI", 0x4C00848Du},
    {"XORI", 0x4D00848Du},
    {"LPCMPI", 0x4E008585u},
    {"DEALI", 0x50008485u},
    {"REPL", 0x51008405u},
    {"MOV", 0x52008405u},
    {"MOVC", 0x53008405u},
    {"MOVP", 0x54008405u},
    {"MOVLN", 0x55008485u},
    {"MOVQLN", 0x56008485u},
    {"BFREV", 0x57008405u},
    {"CBS", 0x58008405u},
    {"FFB", 0x59008405u},
    {"BFE", 0x0B008507u},
    {"BFMSK_OI", 0x5B008585u},
    {"BFMSK_WI", 0x5C008585u},
    {"BFMSK_OWI", 0x5D008585u},
    {"MOVIMM", 0x60008044u},
    {"MOVCIMM", 0x61008004u},
    {"ENUM", 0x62008044u},
    {"B", 0xF8008201u},
    {"BL", 0xF8108201u},
    {"IFANY", 0xF8208201u},
    {"IFALL", 0xF8308201u},
    {"BR", 0xF8408201u},
    {"BRL", 0xF8508201u},
    {"BI", 0xF8608202u},
    {"BLI", 0xF8708202u},
    {"IFANYI", 0xF8808202u},
    {"IFALLI", 0xF8908202u},
    {"SYNC", 0xF9008000u},
    {"FORK", 0xFA008000u},
    {"JOIN", 0xFB008080u},
    {"JUMP", 0xFC008080u},
    {"CHECK", 0xFD008000u},
    {"NOP", 0xFE008000u},
    {"RCP", 0xF0008005u},
    {"RSQ", 0xF1008005u},
    {"SQRT", 0xF2008005u},
    {"LOG", 0xF3008005u},
    {"EXP", 0xF4008005u},
    {"SIN", 0xF5008005u},
    {"COS", 0xF6008005u},
    {"SAMP", 0xC0008027u},
    {"SAMP_B", 0xC1008027u},
    {"SAMP_L", 0xC2008027u},
    {"SAMP_LZ", 0xC3008027u},
    {"SAMP_LD", 0xC4008027u},
    {"SAMP_LD_LZ", 0xC5008027u},
    {"SAMP_LD2DMS", 0xC6008027u},
    {"SAMP_FTH", 0xC7008025u},
    {"SAMP_FTH_L", 0xC8008025u},
    {"SAMP_GTH", 0xC9008027u},
    {"SAMP_GTH_SPO", 0xCA008027u},
    {"SAMP_LOD", 0xCB008025u},
    {"LDU", 0xD0008116u},
    {"LDT", 0xD0808116u},
    {"STU", 0xD1008112u},
    {"STT", 0xD1808112u},
    {"GM_LD", 0xD2008005u},
    {"GM_ST", 0xD3008002u},
    {"PM_RD", 0xD4008005u},
    {"PM_WR", 0xD5008005u},
    {"REDUU", 0xD8008116u},
    {"REDUT", 0xD8808116u},
    {"GM_REDU", 0xD9008006u},
    {"GM_FLUSH", 0xDC008001u},
    {"SM_RD", 0xB0008005u},
    {"SM_WR", 0xB1008002u},
    {"SM_REDU", 0xB2008006u},
    {"ILD", 0xE0008415u},
    {"ILD_IO", 0xE0408415u},
    {"ILD_IV", 0xE0808406u},
    {"ILD_IVO", 0xE0C08406u},
    {"ILD_SGV", 0xE1008405u},
    {"EMIT", 0xE4008081u},
    {"EMITCUT", 0xE5008081u},
    {"EMIT_IO", 0xE6008002u},
    {"EMITCUT_IO", 0xE7008002u},
    {"EMITCLR", 0xE9008081u},
    {"EMITMSK", 0xEA008001u},
    {"EMITZ", 0xEB008001u},
    {"EMITALPHA", 0xEC008001u},
    {"EMITSTL", 0xED008001u},
    {"CLD", 0x89008005u},
    {"IADD_INDEX", 0x8A00848Du},
    {"INTP_CENTROID", 0x8B008084u},
    {"INTP_SAMP", 0x8C008084u},
    {"INTP_LINEAR", 0x8D008084u},
    {"FFTP", 0x81008085u},
    {"FPTF", 0x82008085u},
    {"CHK_SMP", 0xA0008000u},
    {"CHK_SFU", 0xA1008000u},
    {"CHK_SMC", 0xA2008000u},
    {"CHK_UAV", 0xA3008000u},
    {"CHK_ILD", 0xA4008000u},
    {"CHK_BLD", 0xA5008000u},
    {"CHK_SMPSRC", 0xA6008000u},
    {"CHK_LSSRC", 0xAB008000u},
    {"SAMPLE_C", 0x85008027u},
    {"SAMPLE_C_LZ", 0x86008027u},
    {"SAMPLE_C_B", 0x87008027u},
    {"SAMPLE_C_L", 0x88008027u},
    {"EMIT_IDX", 0xE8008002u},
};

TEST(EuIsaTable, EveryKindHasItsWordInOrderAndTheEndRecordIsDummy) {
    static_assert(sizeof kInstructionSet / sizeof kInstructionSet[0] == EU_ISA_KINDS);
    for (uint32_t k = 0; k < EU_ISA_KINDS; ++k) {
        SCOPED_TRACE(kInstructionSet[k].mnemonic);
        EXPECT_STREQ(euIsaTable[k].mnemonic, kInstructionSet[k].mnemonic);
        EXPECT_EQ(euIsaTable[k].word, kInstructionSet[k].word);
        EXPECT_EQ(euFindOpcode(kInstructionSet[k].word), &euIsaTable[k]);
    }
    EXPECT_STREQ(euIsaTable[EU_ISA_KINDS].mnemonic, "DUMMY");
    EXPECT_EQ(euIsaTable[EU_ISA_KINDS].word, 0x7FFFFFFFu);
    EXPECT_EQ(euFindOpcode(0x12345678), &euIsaTable[EU_ISA_KINDS]);
}

TEST(EuIsaTable, WordsCarryTheirSourceCountAndDestinationBit) {
    std::set<uint32_t> words;
    for (uint32_t k = 0; k < EU_ISA_KINDS; ++k) {
        const uint32_t w = euIsaTable[k].word;
        EXPECT_TRUE(w & 0x8000) << euIsaTable[k].mnemonic;
        EXPECT_TRUE(words.insert(w).second) << euIsaTable[k].mnemonic;
    }
    EXPECT_EQ(EU_FMAD & 3, 3u);
    EXPECT_EQ(EU_FADD & 3, 2u);
    EXPECT_EQ(EU_FMOV & 3, 1u);
    EXPECT_EQ(EU_JUMP & 3, 0u);
    EXPECT_TRUE(EU_MOVIMM & 4);
    EXPECT_FALSE(EU_STU & 4);
}

uint32_t classes(uint32_t w) { return irIsMemoryOpcode(w) | irIsAluOpcode(w) << 1 | irIsRegOperandOpcode(w) << 2; }

TEST(EuOpcodeClasses, TableOfKinds) {
    struct Row {
        uint32_t word;
        bool memory, alu, reg;
    };
    const Row rows[] = {
        {EU_SM_RD, false, false, true},       {EU_SM_REDU, false, true, true},     {EU_MOVIMM, false, false, false},
        {EU_MOV, false, false, true},         {EU_LDU, true, false, true},         {EU_LDT, true, false, true},
        {EU_STT, true, false, true},          {EU_PM_RD, true, false, true},       {EU_PM_WR, true, false, true},
        {EU_REDUT, true, true, true},         {EU_GM_REDU, true, true, true},      {EU_GM_FLUSH, true, false, false},
        {EU_FMAD, false, true, true},         {EU_DFMA, false, true, true},        {EU_SEL, false, true, true},
        {EU_BFE, false, true, true},          {EU_FCMP, false, true, true},        {EU_DLDEXP, false, true, true},
        {EU_BLI, false, true, true},          {EU_BR, false, false, true},         {EU_ILD_IV, false, true, false},
        {EU_ILD_IVO, false, true, true},      {EU_ILD, false, false, false},       {EU_ILD_IO, false, false, true},
        {EU_IADD_INDEX, false, false, false}, {EU_CHK_LSSRC, false, false, false}, {EU_NOP, false, false, false},
        {EU_JUMP, false, false, false},       {EU_DUMMY, false, false, false},     {EU_RCP, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(euFindOpcode(r.word)->mnemonic);
        EXPECT_EQ(classes(r.word), uint32_t(r.memory) | uint32_t(r.alu) << 1 | uint32_t(r.reg) << 2);
    }
    // A word between two kinds of a range falls in the range's class.
    EXPECT_TRUE(irIsAluOpcode(0x05008806));
    EXPECT_FALSE(irIsAluOpcode(0x29008006));
}

TEST(EuOpcodeClasses, SourcePositionsThatReadRegisters) {
    EXPECT_TRUE(irSourceReadsRegister(EU_FMAD, 2));
    EXPECT_FALSE(irSourceReadsRegister(EU_FADD, 2));
    EXPECT_TRUE(irSourceReadsRegister(EU_FADD, 1));
    EXPECT_FALSE(irSourceReadsRegister(EU_MOV, 1));
    EXPECT_FALSE(irSourceReadsRegister(EU_MOVIMM, 0));
    EXPECT_FALSE(irSourceReadsRegister(EU_FMAD, 3));
}

}  // namespace
