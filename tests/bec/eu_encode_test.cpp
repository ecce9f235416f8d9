// EU encoding on instructions made by the test, with physical registers
// (HW_R operands) so no allocation is needed: slot words written out field by
// field, the packing of groups into code words, their unpacking, the opcode
// key, branch fixups and the encoding pass's numbering.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_encode.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/recompile/recompile_services.h"
#include "df_fixture.h"
#include "eu_roundtrip.h"

namespace {

using namespace bectest;

constexpr uint32_t H = IR_REG_HW_GENERAL;

// An instruction on physical registers: destination and sources of type 16.
struct HwProgram : DfProgram {
    using DfProgram::DfProgram;
    IrInstr* hw(uint32_t op, uint32_t dst, std::vector<uint32_t> srcs = {}) {
        IrInstr* i = add(op, dst, srcs);
        if (op & 4) i->dstType = H;
        for (size_t k = 0; k < srcs.size(); ++k)
            if (i->src[k].opType == IR_REG_GENERAL) i->src[k].opType = H;
        return i;
    }
    uint64_t encode(IrInstr* i, uint32_t* patches = nullptr) {
        EuGroup g{};
        g.instrs[0] = i;
        uint32_t pc = 0;
        const uint64_t w = euEncodeInstr(ds.get(), &g, 0, patches ? patches : &pc);
        group = g;
        return w;
    }
    EuGroup group{};
};

TEST(EuSlotWords, FieldsByFormat) {
    HwProgram p;
    struct Row {
        const char* name;
        IrInstr* instr;
        uint64_t word;
    };
    IrInstr* fadd = p.hw(EU_FADD, 5, {1, 0});
    fadd->src[1] = IrOperand{};
    fadd->src[1].opType = IR_REG_CONST;
    fadd->src[1].reg = 300;
    fadd->src[1].mods = 1;
    IrInstr* fmad = p.hw(EU_FMAD, 2, {3, 4, 5});
    fmad->dstResultMod = 1;
    fmad->src[0].mods = 1;
    IrInstr* sampc = p.hw(EU_SAMPLE_C_LZ, 8, {4});
    sampc->samplerSlotWord = 0xF | 3 << 4 | 2 << 12;
    sampc->sampleFlags = 2 << 4;
    IrInstr* dyn = p.hw(EU_SAMP, 8, {4});
    dyn->samplerSlotWord = 0x1 | 1 << 4 | 5 << 12;
    dyn->sampleFlags = IR_SAMPLE_DYNAMIC_SAMPLER | 2 << 4;
    IrInstr* dadd = p.hw(EU_FADD, 1, {2, 3});
    dadd->encodeFlags = IR_ENCODE_DOUBLE;
    dadd->repeat = 2;
    IrInstr* dmov = p.hw(EU_FMOV, 1, {2});
    dmov->encodeFlags = IR_ENCODE_DOUBLE;
    dmov->repeat = 1;
    IrInstr* imul = p.hw(EU_IMUL, 6, {1, 2});
    imul->repeat = 3;
    imul->src[0].mods = 2;                  // da
    imul->src[1].elemFlags = IR_NO_REPEAT;  // scalar, but no da: ignored without keepRepeat
    IrInstr* ldu = p.hw(EU_LDU, 3, {2, kImm});
    ldu->src[1].reg = 9;
    ldu->encodeFlags = IR_ENCODE_DYNAMIC_SLOT;
    IrInstr* pred = p.hw(EU_FADD, 1, {2, 3});
    pred->pred[IR_RESOLVED_PRED] = IrPredSlot{0x2000, 1, 1, 0};
    IrInstr* paired = p.hw(EU_FADD, 1, {2, 3});
    paired->groupFlags = IR_GROUP_PAIRED;
    paired->groupFlags2 = IR_GROUP2_SEPARATE_PAIR;
    IrInstr* icmp = p.hw(EU_ICMPI, 4, {5, kImm});
    icmp->src[1].reg = 0x12345;
    icmp->subOp = 5;
    IrInstr* iaddi = p.hw(EU_IADDI, 4, {5, kImm});
    iaddi->src[1].reg = 0x1FFF;
    iaddi->subOp = 3;
    const Row rows[] = {
        // SRC0 1; SRC1 44 (300 & 255) at 12; S1S 2 (constant) at 22; S1M at 24; major 0x02;
        // DST 5; group bit 55 = constant bank bit 8 of 300
        {"two-source, constant above 255", fadd, 0x008005020182C001ull},
        // SRC0 3, SRC1 4, SRC2 5 at 20; S0M_33; major 0x70 >> 2 at 34; DST 2; SAT at 54
        {"three-source with modifiers", fmad, 0x0040027200504003ull},
        // ADDR0 4; SSLOT 2 at 12; TSLOT 3 at 16; CHN 3 at 23; CMP at 26; major 0xC3 (SAMP_LZ);
        // DST 8; COORD 2 at 50
        {"compare sample", sampc, 0x000808C305832004ull},
        // ADDR0 4; TSI at 11; no SSLOT; TSLOT 1; major 0xC0; DST 8; COORD 2 - 2
        {"sampler in a register", dyn, 0x000008C000010804ull},
        // SRC0 2, SRC1 3; major 0x09 (DADD); DST 1; RPT cleared
        {"double-precision add", dadd, 0x0000010900003002ull},
        // SRC0 2; major 0x52 (MOV); DST 1; RPT 1 kept
        {"double-precision move", dmov, 0x0004015200000002ull},
        // SRC0 1 with DA0 from mods.da; SRC1 2 without DA; major 0x10; DST 6; RPT 0
        {"integer multiply without kept repeat", imul, 0x0000061000002101ull},
        // ADDR 2; USLOT 9 at 15 (the immediate slot folded); bit 23; bits 31-39 0x1A0; DST 3
        {"memory slot from an immediate", ldu, 0x000003D000848002ull},
        // FADD; SRCP 215 & 15 at 56; PN at 60
        {"predicated", pred, 0x1700010200003002ull},
        // FADD; pair mark bit 62 (separate pair)
        {"first of a separate pair", paired, 0x4000010200003002ull},
        // SRC0 5; IMM15 0x2345 at 13; CMP_OP 5 at 28; major 0x47; DST 4
        {"compare with immediate", icmp, 0x000004475468A005ull},
        // SRC0 5; IMM13 0x1FFF at 13; SHIFT6 3 at 26; major 0x43; DST 4
        {"add with 13-bit immediate", iaddi, 0x000004430FFFE005ull},
    };
    for (const Row& r : rows) {
        const uint64_t w = p.encode(r.instr);
        EXPECT_EQ(w, r.word) << r.name << std::hex << " got 0x" << w;
        EXPECT_EQ(r.instr->slotWord, w) << r.name;
    }
    // Side effects: the folded slot, the texture slot in the resource mask,
    // memory access and the sample count.
    EXPECT_EQ(ldu->unitGroup & 0x3F, 9u);
    EXPECT_EQ(ldu->encodeFlags & IR_ENCODE_DYNAMIC_SLOT, 0);
    EXPECT_EQ(p.ds->resourceUseMask[0], 1u << 3 | 1u << 1);
    EXPECT_EQ(p.ds->accessFlags & 0x80, 0x80);
    EXPECT_EQ(p.ds->samplerInstrCount, 2u);
}

TEST(EuSlotWords, ConstantSlotMoveBecomesCombinedAndIsRecorded) {
    HwProgram p;
    IrInstr* head = p.hw(EU_FADD, 1, {2, 3});
    head->groupFlags = IR_GROUP_PAIRED | IR_GROUP_COMBINE_NEXT;
    IrInstr* mov = p.hw(EU_MOVIMM, 7, {kImm, kImm});
    mov->src[0].reg = 0x3F800000;
    mov->src[1].reg = 2u << 14 | 5u << 2 | 1;  // buffer 2, register 5, component y
    mov->constFlags = IR_CONST_FROM_SLOT | 0x04;
    void* t = nullptr;
    ASSERT_EQ(irAlloc(&p.ctx, sizeof(ScmConstPatchRecord), &t), 0);
    p.prog().extraTable = t;
    p.prog().extraCount = 1;
    p.ds->encodedInstrCount = 6;
    uint32_t patches = 0;
    // IMM32 1.0; major 0x61 (MOVCIMM); DST 7
    EXPECT_EQ(p.encode(mov, &patches), 0x000007613F800000ull);
    EXPECT_EQ(mov->opcode, EU_MOVCIMM);
    const ScmConstPatchRecord& r = *static_cast<ScmConstPatchRecord*>(t);
    EXPECT_EQ(patches, 1u);
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.instrIndex, 6u);
    EXPECT_EQ(r.slotComp, 2 | 1 << 5);
    EXPECT_EQ(r.constOffset, 5 + 16 * 2);
    EXPECT_EQ(r.patchFlags, 1);  // issue option bit 2 of the move
}

TEST(EuSlotWords, EveryKindEncodesToTheWordItsKeyFinds) {
    // The wait forms encode as CHECK and the compare samples as plain samples;
    // every other kind must come back from its slot word through the key.
    HwProgram p;
    for (uint32_t k = 0; k < EU_ISA_KINDS; ++k) {
        const uint32_t op = euIsaTable[k].word;
        IrInstr* i = p.hw(op, 1, {2, 3, 4});
        const uint64_t w = p.encode(i);
        uint32_t expect = op;
        if (euInRange(op, EU_CHK_SMP, EU_CHK_LSSRC)) expect = EU_CHECK;
        if (op == EU_SAMPLE_C) expect = EU_SAMP;
        if (op == EU_SAMPLE_C_LZ) expect = EU_SAMP_LZ;
        if (op == EU_SAMPLE_C_B) expect = EU_SAMP_B;
        if (op == EU_SAMPLE_C_L) expect = EU_SAMP_L;
        // Kinds without a format of their own carry no major code.
        if (op == EU_VOID || op == EU_CLD || op == EU_IADD_INDEX || euInRange(op, EU_INTP_CENTROID, EU_FPTF))
            expect = euOpcodeOfWord(0);
        EXPECT_EQ(euOpcodeOfWord(w), expect) << euIsaTable[k].mnemonic;
    }
}

TEST(EuOpcodeKey, KeysAndRecords) {
    struct Row {
        const char* name;
        uint64_t word;
        uint32_t key;
        uint32_t opcode;
    };
    const Row rows[] = {
        {"branch keeps its sub-operation", 0xF8ull << 32 | 5ull << 50, 0xF85, EU_BRL},
        {"FMADC by its six-bit major code", 0x74ull << 32, 0x740, EU_FMADC},
        {"FMA family with low bits", 0x72ull << 32, 0x700, EU_FMAD},
        {"LDT by the T bit", 0xD0ull << 32 | 1ull << 31, 0xD08, EU_LDT},
        {"STU", 0xD1ull << 32, 0xD10, EU_STU},
        {"ILD_IO by bits 30-31", 0xE0ull << 32 | 1ull << 30, 0xE04, EU_ILD_IO},
        {"ILD_SGV", 0xE1ull << 32, 0xE10, EU_ILD_SGV},
        {"plain ALU", 0x02ull << 32 | 1ull << 31, 0x020, EU_FADD},
        {"shared-memory read ignores the T bit", 0xB0ull << 32 | 1ull << 31, 0xB00, EU_SM_RD},
        {"key no record carries", 0xFFull << 32, 0xFF0, EU_DUMMY},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(disDecodeOpcodeKey(&r.word), r.key) << r.name;
        EXPECT_EQ(disIsaOpcodeWord(r.key << 20), r.opcode) << r.name;
    }
    EXPECT_EQ(disFindIsaRecord(0x700u << 20), 0);
    EXPECT_EQ(disFindIsaRecord(0xFF0u << 20), -1);
}

// A group of slot words as the packer receives it.
EuGroup group(std::vector<uint64_t> words, uint32_t shape, uint16_t extra = 0, uint64_t ext = 0) {
    EuGroup g{};
    for (size_t k = 0; k < words.size(); ++k) g.words[k] = words[k];
    g.flags = uint16_t(shape << EU_GROUP_SHAPE_SHIFT | extra);
    g.extWord = ext;
    return g;
}

constexpr uint64_t kFadd = 0x0000010200003002ull;   // FADD r1, r2, r3
constexpr uint64_t kMovc = 0x0000095300000007ull;   // MOVC r9, r7
constexpr uint64_t kSamp = 0x000C08C000130004ull;   // SAMP, three coordinates, fixed slots
constexpr uint64_t kSamp5 = 0x001408C000130004ull;  // SAMP, five coordinates
constexpr uint64_t kReduu = 0x000003D800800002ull;  // REDUU
constexpr uint64_t kRcp = 0x000004F000000002ull;    // RCP r4, r2

TEST(EuBundles, PackingByShape) {
    ScmDataStruct ds{};
    struct Row {
        const char* name;
        EuGroup g;
        uint64_t lo, hi;
    };
    const Row rows[] = {
        {"lone ALU: low half, high half only CBH", group({kFadd}, 0, 1), kFadd, 1ull << 61},
        {"lone sample: high half, low half zero", group({kSamp}, 0), 0, kSamp},
        {"sample with five coordinates takes its extension word", group({kSamp5}, 0, 0, 0x0000000000000208ull), 0x208,
         kSamp5},
        {"REDUU whose extension word is zero", group({kReduu}, 0), 0, kReduu},
        {"separate pair: CM clear", group({kFadd | EU_MARK_SEPARATE, kRcp}, 1), kFadd, kRcp},
        {"combined pair: CM set", group({kFadd | EU_MARK_COMBINED, kMovc}, 2), kFadd, kMovc | 1ull << 63},
        {"plain pair: CM set", group({kFadd | EU_MARK_COMBINED, kRcp}, 3), kFadd, kRcp | 1ull << 63},
        {"slot bits 61-63 give way to DEC and CBH", group({kFadd | 1ull << 61, kRcp | 3ull << 61}, 3, 2 | 1 << 2),
         kFadd | 1ull << 61, kRcp | 1ull << 63 | 1ull << 62},
        // FMAD r2 <- r3 * r4 + r5, then FMUL r6 <- SFWDD * r8 (source 0 through
        // the forwarding register), then MOVC r9 <- r7 spread over the two.
        {"spread triple",
         group({0x0000027200504003ull | EU_MARK_COMBINED, 0x0000060300008000ull | EU_MARK_COMBINED,
                0x0004095300001007ull},
               2, EU_GROUP_TRIPLE),
         0x0000097200504003ull, 0x8004060302008007ull | 1ull << 55},
    };
    for (const Row& r : rows) {
        EuGroup g = r.g;
        euPackBundle(&ds, &g, 0);
        EXPECT_EQ(g.bundleLo, r.lo) << r.name << std::hex << " got 0x" << g.bundleLo;
        EXPECT_EQ(g.bundleHi, r.hi) << r.name << std::hex << " got 0x" << g.bundleHi;
    }
    // Forced extension words: the compile word's bit 6.
    ds.compileWord = 1 << 6;
    EuGroup g = group({kSamp}, 0, 0, 0x77);
    euPackBundle(&ds, &g, 0);
    EXPECT_EQ(g.bundleLo, 0x77u);
}

TEST(EuUnpack, WordsOfEachShapeAndTheRoundTrip) {
    HwProgram p;
    struct Row {
        const char* name;
        uint64_t lo, hi;
        std::vector<uint64_t> words;
    };
    const Row rows[] = {
        {"high half zero: one word", kFadd, 0, {kFadd}},
        {"lone sample with extension word", 0x208, kSamp5, {0x208 | 3ull << 62, kSamp5}},
        {"lone high instruction", 0, kRcp, {kRcp}},
        {"separate pair", kFadd, kRcp, {kFadd | 1ull << 62, kRcp}},
        {"combined pair with CBH 3",
         kFadd,
         kMovc | 1ull << 63 | 3ull << 61,
         {kFadd | 2ull << 62 | 1ull << 61 | 1ull << 55, kMovc | 1ull << 61 | 1ull << 55}},
        // The spread triple of the packer test: the middle word reads SFWDD.
        {"spread triple",
         0x0000097200504003ull,
         0x8004060302008007ull | 1ull << 55,
         {0x8000F57200504003ull, 0x80000603000080F5ull, 0x0004095300001007ull}},
    };
    for (const Row& r : rows) {
        uint64_t code[2] = {r.lo, r.hi};
        uint64_t out[3] = {};
        uint32_t n = 0;
        ASSERT_EQ(euUnpackCode(p.ds.get(), code, 1, out, &n), 0) << r.name;
        ASSERT_EQ(n, r.words.size()) << r.name;
        for (uint32_t k = 0; k < n; ++k)
            EXPECT_EQ(out[k], r.words[k]) << r.name << " word " << k << std::hex << " got 0x" << out[k];
        const std::vector<uint64_t> back = bectest::euRepackWords(p.ds.get(), std::vector<uint64_t>(out, out + n));
        EXPECT_EQ(back, (std::vector<uint64_t>{r.lo, r.hi})) << r.name;
    }
    // No code words: a count of 0; no output asked: the count is not written.
    uint32_t n = 99;
    EXPECT_EQ(euUnpackCode(p.ds.get(), nullptr, 0, nullptr, &n), 0);
    EXPECT_EQ(n, 99u);
    uint64_t none[1] = {};
    EXPECT_EQ(euUnpackCode(p.ds.get(), nullptr, 0, none, &n), 0);
    EXPECT_EQ(n, 0u);
    // A buffer that cannot be had: the result says so and nothing is written.
    uint64_t code[2] = {kFadd, 0}, out[3] = {1, 2, 3};
    n = 7;
    resetAllocLog(1);
    EXPECT_EQ(euUnpackCode(p.ds.get(), code, 1, out, &n), SCM_E_OUTOFMEMORY);
    resetAllocLog();
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(out[0], 1u);
}

// A program of lone instructions, each its own code word and position.
struct BranchProgram : HwProgram {
    int32_t encode() {
        if (form() != SCM_OK) return -1;
        return euEncodeProgram(&ctx, ds.get());
    }
    uint32_t codeOffset(uint32_t i) const { return uint32_t(euField(instrs[i]->code[1], 13, 17)); }
    uint32_t slotOffset(uint32_t i) const { return uint32_t(euField(instrs[i]->slotWord, 13, 17)); }
};

TEST(EuBranchFixups, OffsetsAndRecords) {
    BranchProgram p;
    // Conditional branches keep every instruction reachable.
    p.branch(EU_IFANY, kIfAnyKind, 1);                // 0: forward to the next word
    p.hw(EU_FADD, 1, {2, 3});                         // 1
    p.branch(EU_IFANY, kIfAnyKind, 2);                // 2: to itself
    p.branch(EU_IFANY, kIfAnyKind, 1);                // 3: backward by 2
    IrInstr* jump = p.branch(EU_JUMP, kJumpKind, 1);  // 4: absolute
    ASSERT_EQ(p.encode(), 0);
    EXPECT_EQ(p.ds->codeWordCount, 5u);
    EXPECT_EQ(p.codeOffset(0), 1u);
    EXPECT_EQ(p.slotOffset(0), 1u);
    EXPECT_EQ(p.codeOffset(2), 0u);
    EXPECT_EQ(p.codeOffset(3), 0x1FFFEu);
    EXPECT_EQ(p.slotOffset(3), 0x1FFFEu);
    EXPECT_EQ(p.codeOffset(4), 1u);
    EXPECT_EQ(euField(jump->slotWord, 13, 17), 1u);
    ASSERT_EQ(p.ds->fixupCount, 4u);
    const ScmFixupRecord& back = p.ds->fixups[2];
    EXPECT_EQ(back.bundleIndex, 3u);
    EXPECT_EQ(back.targetBundle, 1u);
    EXPECT_EQ(back.instrIndex, 3u);
    EXPECT_EQ(back.targetIndex, 1u);
    EXPECT_EQ(back.bundleIndexCopy, 3u);
    EXPECT_EQ(back.absolute, 0u);
    EXPECT_EQ(p.ds->fixups[3].absolute, 1u);
    // Every record unpacks to a branch whose code word holds the patched offset.
    std::vector<uint64_t> words(3 * 5);
    uint32_t n = 0;
    std::vector<uint64_t> code;
    for (IrInstr* i : p.instrs) code.insert(code.end(), {i->code[0], i->code[1]});
    ASSERT_EQ(euUnpackCode(p.ds.get(), code.data(), 5, words.data(), &n), 0);
    EXPECT_EQ(euField(words[3], 13, 17), 0x1FFFEu);
}

TEST(EuBranchFixups, ListGrowthZeroedAndItsFailure) {
    // Eleven branches: the tenth record grows the list to twenty, and the
    // records are zeroed although this grow callback leaves garbage.
    auto dirtyGrow = [](void* record, uint64_t* count, uint64_t inc, uint32_t size) -> uint32_t {
        const uint64_t old = *count;
        const uint32_t s = countingGrow(record, count, inc, size);
        if (s == 0) std::memset(static_cast<uint8_t*>(*static_cast<void**>(record)) + old * size, 0xA5, inc * size);
        return s;
    };
    {
        BranchProgram p;
        for (uint32_t k = 0; k < 11; ++k) p.branch(EU_IFANY, kIfAnyKind, 0);
        ASSERT_EQ(p.form(), 0);
        p.ctx.grow = dirtyGrow;
        ASSERT_EQ(euEncodeProgram(&p.ctx, p.ds.get()), 0);
        ASSERT_EQ(p.ds->fixupCount, 11u);
        EXPECT_EQ(p.ds->fixupCapacity, 20u);
        EXPECT_EQ(p.ds->fixups[10].targetIndexMoved, 0u);
        EXPECT_EQ(p.ds->fixups[10].returnAddress, 0u);
    }
    {
        // A list that cannot grow ends the pass with out-of-memory.
        BranchProgram p;
        for (uint32_t k = 0; k < 11; ++k) p.branch(EU_IFANY, kIfAnyKind, 0);
        ASSERT_EQ(p.form(), 0);
        p.ctx.grow = [](void*, uint64_t*, uint64_t, uint32_t) -> uint32_t { return 5; };
        EXPECT_EQ(euEncodeProgram(&p.ctx, p.ds.get()), SCM_E_OUTOFMEMORY);
        p.ctx.grow = countingGrow;
    }
    {
        // A list from an allocate callback that leaves garbage: each record
        // is zeroed as it is taken.
        BranchProgram p;
        p.branch(EU_IFANY, kIfAnyKind, 0);
        ASSERT_EQ(p.form(), 0);
        p.ctx.allocate = [](uint64_t size, uint32_t tag, void** out) -> uint32_t {
            const uint32_t s = countingAllocate(size, tag, out);
            if (s == 0 && size == EU_FIXUP_GROWTH * sizeof(ScmFixupRecord)) std::memset(*out, 0xA5, size);
            return s;
        };
        ASSERT_EQ(euEncodeProgram(&p.ctx, p.ds.get()), 0);
        p.ctx.allocate = countingAllocate;
        ASSERT_EQ(p.ds->fixupCount, 1u);
        const ScmFixupRecord& f = p.ds->fixups[0];
        EXPECT_EQ(f.bundleIndexMoved | f.targetBundleMoved | f.instrIndexMoved | f.targetIndexMoved, 0u);
        EXPECT_EQ(f.absolute | f.returnAddress, 0u);
    }
    {
        // Nor can it be created.
        BranchProgram p;
        p.branch(EU_B, kJumpKind, 0);
        ASSERT_EQ(p.form(), 0);
        resetAllocLog(1);
        EXPECT_EQ(euEncodeProgram(&p.ctx, p.ds.get()), SCM_E_OUTOFMEMORY);
        resetAllocLog();
    }
}

// Functions entered through a table learn the code word their first
// instruction took; without the table mode the entries are left alone.
TEST(EuBranchFixups, CallTableEntriesLearnWhereTheirFunctionStarts) {
    for (const uint8_t mode : {1, 0}) {
        SCOPED_TRACE(int(mode));
        BranchProgram p;
        p.hw(EU_FADD, 1, {2, 3});                  // word 0
        p.hw(EU_RCP, 1, {2});                      // word 1
        IrInstr* body = p.hw(EU_FADD, 4, {2, 3});  // word 2: where the second function starts
        p.branch(EU_IFANY, kIfAnyKind, 0);         // word 3
        ASSERT_EQ(p.form(), 0);
        // A second function record whose body is already in the chain.
        void* mem = nullptr;
        ASSERT_EQ(irAlloc(&p.ctx, 2 * IR_FUNCTION_RECORD_BYTES, &mem), 0);
        std::memset(mem, 0, 2 * IR_FUNCTION_RECORD_BYTES);
        auto* fns = static_cast<IrFunction*>(mem);
        fns[0] = p.fn();
        fns[1].firstIr = body;
        irFree(&p.ctx, p.prog().functions);
        p.prog().functions = fns;
        p.prog().funcCount = 2;
        ScmCallEntry entries[3] = {{1, 77, {}, 0x80}, {0, 66, {}, 0x80}, {9, 55, {}, 0x80}};
        p.prog().callTable = entries;
        p.prog().callTableCount = 3;
        p.ds->callTableMode = mode;
        ASSERT_EQ(euEncodeProgram(&p.ctx, p.ds.get()), 0);
        ASSERT_EQ(body->bundleIndex, 2u);
        EXPECT_EQ(entries[0].codeWord, mode ? 2u : 77u);
        EXPECT_EQ(entries[1].codeWord, mode ? 0u : 66u);
        EXPECT_EQ(entries[2].codeWord, 55u);  // names no function: only its mark is cleared
        for (const ScmCallEntry& e : entries) EXPECT_EQ(e.flags, mode ? 0 : 0x80);
        p.prog().callTable = nullptr;
        p.prog().callTableCount = 0;
        p.prog().funcCount = 1;
    }
}

TEST(EuBranchFixups, ReturnAddressOfACall) {
    BranchProgram p;
    p.hw(EU_FADD, 1, {2, 3});                     // 0
    IrInstr* add = p.hw(EU_IADDI, 9, {9, kImm});  // 1: builds the return address
    IrInstr* call = p.hw(EU_BLI, 0, {9, 9});      // 2
    call->flowKind = IR_FLOW_CALL;
    ASSERT_EQ(p.encode(), 0);
    ASSERT_EQ(p.ds->fixupCount, 1u);
    EXPECT_EQ(p.ds->fixups[0].returnAddress, 1u);
    EXPECT_EQ(p.ds->fixups[0].bundleIndex, 2u);
    EXPECT_EQ(euField(add->slotWord, 13, 13), (0u - 2) & 0x1FFF);
    EXPECT_EQ(euField(add->code[0], 13, 13), (0u - 2) & 0x1FFF);
}

TEST(EuEncodePass, PositionsGroupsAndSummaries) {
    {
        // An empty chain: nothing counted, no fixup list.
        HwProgram p;
        p.prog().extraCount = 2;
        EXPECT_EQ(euEncodeProgram(&p.ctx, p.ds.get()), 0);
        EXPECT_EQ(p.ds->codeWordCount, 0u);
        EXPECT_EQ(p.ds->encodedInstrCount, 0u);
        EXPECT_NE(p.prog().extraTable, nullptr);
        EXPECT_EQ(p.ds->tableFlags & 0x02, 0x02);
        EXPECT_EQ(p.ds->fixups, nullptr);
    }
    HwProgram p;
    IrInstr* a = p.hw(EU_FADD, 1, {2, 3});
    IrInstr* s5 = p.hw(EU_SAMP, 8, {4});
    s5->sampleFlags = 5 << 4;
    s5->samplerSlotWord = 1 | 2 << 4 | 3 << 12;
    IrInstr* b = p.hw(EU_FMUL, 1, {2, 3});
    b->groupFlags = IR_GROUP_PAIRED;
    IrInstr* c = p.hw(EU_MOV, 5, {6});
    IrInstr* d = p.hw(EU_SAMP, 8, {4});
    d->sampleFlags = IR_SAMPLE_DYNAMIC_SAMPLER | 2 << 4;
    IrInstr* e = p.hw(EU_SAMP, 8, {4});
    e->samplerSlotWord = 9 << 12;
    p.ds->resourceMaskB[1] = 0x10;
    ASSERT_EQ(p.form(), 0);
    ASSERT_EQ(euEncodeProgram(&p.ctx, p.ds.get()), 0);
    struct Pos {
        const IrInstr* i;
        uint32_t finalIndex, bundleIndex;
    };
    const Pos pos[] = {
        {a, 0, 0},              // lone FADD
        {s5, 2, 1},             // its extension word takes position 1
        {b, 3, 2},              // the pair shares code word 2
        {c, 4, 2},  {d, 6, 3},  // a sampler in a register needs an extension word too
        {e, 7, 4},
    };
    for (const Pos& q : pos) {
        EXPECT_EQ(q.i->finalIndex, q.finalIndex);
        EXPECT_EQ(q.i->bundleIndex, q.bundleIndex);
    }
    EXPECT_EQ(p.ds->codeWordCount, 5u);
    EXPECT_EQ(p.ds->encodedInstrCount, 8u);
    // Sampler 3 recorded; the sampler in a register ends the recording.
    EXPECT_EQ(p.ds->samplerMask, 0xFFFF);
    EXPECT_EQ(p.ds->samplerMax, 3u);
    EXPECT_EQ(p.ds->resourceUseMask[1], 0x10u);
    EXPECT_EQ(p.ds->resourceUseMask[0], 1u << 2 | 1u);
    EXPECT_EQ(p.ds->fixups, nullptr);
    // The pair's code word: FMUL low, MOV high with CM set (plain pair).
    EXPECT_EQ(b->code[0], 0x0000010300003002ull);
    EXPECT_EQ(b->code[1], 0x8000055200000006ull);
}

TEST(EuEncodePass, ForcedExtensionWordsSplitPairsBeforeSamples) {
    HwProgram p;
    IrInstr* a = p.hw(EU_FADD, 1, {2, 3});
    a->groupFlags = IR_GROUP_PAIRED;
    IrInstr* s = p.hw(EU_SAMP, 8, {4});
    p.ds->compileWord = 1 << 6 | 2 << 3 | 1;  // texture heap 2, sampler heap 1
    p.ds->requestAux = 1;
    p.ds->samplerMask = 0x1234;
    ASSERT_EQ(p.form(), 0);
    ASSERT_EQ(euEncodeProgram(&p.ctx, p.ds.get()), 0);
    EXPECT_EQ(a->groupFlags & IR_GROUP_PAIRED, 0);
    EXPECT_EQ(s->finalIndex, 2u);
    EXPECT_EQ(s->bundleIndex, 1u);
    // The extension word carries the heaps from the compile word.
    EXPECT_EQ(s->code[0], 2ull << 52 | 1ull << 49);
    // With the auxiliary request word the summaries stay as they were.
    EXPECT_EQ(p.ds->samplerMask, 0x1234);
}

TEST(EuPhysRegs, KindsWithoutAllocation) {
    HwProgram p;
    IrInstr* i = p.hw(EU_FADD, 1, {2, 3});
    struct Row {
        uint32_t kind, reg;
        uint32_t handled, number, bank;
    };
    const Row rows[] = {
        {IR_REG_PREDICATE, 0x2000, 1, 215, 0},  // the entry predicate
        {IR_REG_PREDICATE, 0x2004, 1, 208, 0},
        {IR_REG_PREDICATE, 7184, 1, 223, 0},  // condition codes
        {IR_REG_PREDICATE, 7200, 1, 223, 0},
        {IR_REG_PREDEFINED, 0x13, 1, 211, 1},  // only the low four bits
        {IR_REG_CONST, 300, 1, 300, 2},
        {IR_REG_CONST_HW_INDEXED, 7, 1, 7, 3},
        {IR_REG_HW_PREDICATE, 3, 1, 211, 0},
        {IR_REG_INT_FORWARD, 0, 1, 246, 0},
        {IR_REG_FORWARD, 0, 1, 245, 0},
        {IR_REG_FORWARD_SRC1, 0, 1, 243, 0},
        {IR_REG_VOID, 0, 1, 240, 0},
        {IR_REG_SPECIAL_A, 6, 1, 226, 0},
        {IR_REG_LOOP_COUNTER, 3, 1, 225, 0},
        {IR_REG_RELATIVE, 5, 0, 77, 77},  // reaches the mapping only through the wrappers
        {IR_REG_PC, 5, 0, 77, 77},
    };
    for (const Row& r : rows) {
        IrOperand o{};
        o.opType = r.kind;
        o.reg = r.reg;
        EuPhysReg out{77, 77, 5, 5};
        EXPECT_EQ(raPhysicalRegister(p.ds.get(), &o, i, 1, &out), r.handled) << r.kind << " " << r.reg;
        EXPECT_EQ(out.number, r.number) << r.kind << " " << r.reg;
        EXPECT_EQ(out.bank, r.bank) << r.kind << " " << r.reg;
        EXPECT_EQ(out.aux, 0u);
    }
}

// An input operand names the input component (slot x 4 + component): hull
// and domain shaders read it by that number, the others from the place the
// input layout gave it (in components).
TEST(EuPhysRegs, InputsMapToTheirPlaceOutsideHullAndDomainShaders) {
    struct Row {
        uint32_t version;
        uint32_t number;
    };
    for (const Row& r :
         {Row{0xFFFE0400, 5}, Row{0xFFFF0400, 5}, Row{0xFFFD0400, 5}, Row{0xFFFC0500, 9}, Row{0xFFFB0500, 9}}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.version);
        HwProgram p(r.version);
        p.ds->inputSlots.slots[2][1].reg = 4 * 5 + 1;  // slot 2's y in r5.y
        IrInstr* i = p.hw(EU_ILD, 1, {});
        IrOperand o{};
        o.opType = IR_REG_INPUT;
        o.reg = 2 * 4 + 1;
        EuPhysReg out{77, 77, 5, 5};
        EXPECT_EQ(raPhysicalRegister(p.ds.get(), &o, i, 1, &out), 1u);
        EXPECT_EQ(out.number, r.number);
        EXPECT_EQ(out.bank, 0u);
    }
}

TEST(EuPhysRegs, AllocatedGeneralRegisters) {
    HwProgram p;
    IrInstr* def = p.add(EU_FMOV, r(10, 1), {r(1, 0)});
    IrInstr* pm = p.add(EU_PM_WR, r(10, 0), {r(1, 0)});
    pm->dstType = IR_REG_GENERAL;
    pm->dstFlags = 1 << 3;  // the store reads x and y
    pm->repeat = 1;
    IrInstr* use = p.add(EU_FADD, r(11, 0), {r(1, 0), r(10, 1)});
    ASSERT_EQ(p.form(), 0);
    ASSERT_EQ(p.build(0), 0);
    // Hand-made allocation: every web gets 4 x its index + 1.
    for (uint32_t w = 0; w < dfWebCount(p.ds.get()); ++w) dfWebAt(p.ds.get(), w)->assigned = 4 * w + 1;
    const uint32_t d = dfLookupRegClass0(p.ds.get(), r(10, 1), def, 0);
    ASSERT_NE(d, DF_NONE);
    const uint32_t g = dfWebAt(p.ds.get(), dfDef(p.ds.get(), d)->web)->assigned;
    IrOperand o{};
    o.opType = IR_REG_GENERAL;
    o.reg = r(10, 1);
    EuPhysReg out{};
    ASSERT_EQ(raPhysicalRegister(p.ds.get(), &o, use, 1, &out), 1u);
    EXPECT_EQ(out.number, g);
    // The store reads r10.x, which nothing defines: the neighbour r10.y one
    // component back.
    o.reg = r(10, 0);
    ASSERT_EQ(raPhysicalRegister(p.ds.get(), &o, pm, 1, &out), 1u);
    EXPECT_EQ(out.number, (g & ~3u) + ((g - 1) & 3u));
    // Another reader of an undefined register gets 0.
    ASSERT_EQ(raPhysicalRegister(p.ds.get(), &o, use, 1, &out), 1u);
    EXPECT_EQ(out.number, 0u);
}

// An operand whose index an instruction computes moves that instruction's
// immediate by its range's base: the second source and the 13-bit field of
// the slot word (which wraps), or, through the address register, the
// moved immediate itself.
TEST(EuPhysRegs, IndexInstructionsTakeTheBaseOfTheRangeTheyIndex) {
    HwProgram p;
    ASSERT_EQ(irAddDeclEntry(p.ds.get()), SCM_OK);
    auto* decl = static_cast<IrDeclEntry*>(p.prog().declarations.entries);
    decl->key = 7;
    decl->translationWords[2] = 12;
    IrInstr* add = p.hw(EU_IADDI, 1, {2});
    add->src[1].reg = 5;
    euSetField(add->slotWord, 13, 13, 0x1FFA);
    IrInstr* user = p.hw(EU_FADD, 3, {1, 4});
    user->src[1].opType = IR_REG_RELATIVE;
    user->src[1].indexReg = 7;
    user->srcIndexInstr[1] = add;
    EuPhysReg out{};
    euSourceRegister(p.ds.get(), user, 1, EU_FADD, &out);
    EXPECT_EQ(add->src[1].reg, 17u);
    EXPECT_EQ(euField(add->slotWord, 13, 13), 6u);
    EXPECT_EQ(out.bank, 1u);

    IrInstr* mov = p.hw(EU_MOVIMM, 9);
    mov->slotWord = 0xABCD00000000ull;
    IrInstr* writer = p.hw(EU_FMOV, 4, {1});
    writer->dstType = IR_REG_RELATIVE;
    writer->dstIndexReg = 7;
    writer->dstIndexType = IR_REG_LOOP_COUNTER;
    writer->dstIndexInstr = mov;
    euDestRegister(p.ds.get(), writer, EU_FMOV, &out);
    EXPECT_EQ(mov->src[0].reg, 12u);
    EXPECT_EQ(mov->slotWord, 0xABCD0000000Cull);
    EXPECT_EQ(out.bank, 0u);
    EXPECT_EQ(p.prog().encodeInconsistent, 0);
}

TEST(ScmNumberTableEntries, RecordsLearnTheirCodeWordAndPlace) {
    HwProgram p;
    ScmConstPatchRecord recs[3] = {};
    recs[0].instrIndex = 0;   // the first of a pair
    recs[1].instrIndex = 1;   // the second of that pair
    recs[2].instrIndex = 3;   // after an extension word in code word 1
    recs[2].slotComp = 0x80;  // already numbered: left alone
    p.info.extraTable = recs;
    p.info.extraCount = 3;
    const uint64_t code[4] = {kFadd, kMovc | 1ull << 63, 0x208, kSamp5};
    ASSERT_EQ(scmNumberTableEntriesByGroup(p.ds.get(), code, 2), 0);
    EXPECT_EQ(recs[0].bundleIndex, 0u);
    EXPECT_EQ(recs[0].slotComp, 0x80);
    EXPECT_EQ(recs[0].patchFlags, 0);
    EXPECT_EQ(recs[1].bundleIndex, 0u);
    EXPECT_EQ(recs[1].patchFlags, SCM_PATCH_SECOND_IN_GROUP);
    EXPECT_EQ(recs[2].bundleIndex, 0u);
    resetAllocLog(1);
    recs[0].slotComp = 0;
    EXPECT_EQ(scmNumberTableEntriesByGroup(p.ds.get(), code, 2), SCM_E_OUTOFMEMORY);
    resetAllocLog();
    EXPECT_EQ(recs[0].slotComp, 0);
    p.info.extraTable = nullptr;
}

}  // namespace
