// The instruction-set description: its tables, lookups and the EU field and
// opcode rows it is loaded from.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "oclasm/isa_desc.h"
#include "oclasm/isa_fields.h"
#include "oclasm/isa_opcodes.h"
#include "oclasm/uint128.h"

using namespace oclasm;

namespace {

uint64_t fieldIndex(CBaseAssemDesc& d, const char* name) {
    uint64_t index = kNoIndex;
    d.Find_Field_Def(name, index);
    return index;
}

TEST(IsaDescription, HoldsEveryFieldValueNameAndOpcode) {
    CVantaISA_Desc d;
    std::string name;
    EXPECT_NE(d.Find_Field_Def(191, name), nullptr);
    EXPECT_EQ(name, "H_COMBCODE");
    EXPECT_EQ(d.Find_Field_Def(192, name), nullptr);
    EXPECT_NE(d.Find_Opcode_Def(155, name), nullptr);
    EXPECT_EQ(name, "EMITCLR");
    EXPECT_EQ(d.Find_Opcode_Def(156, name), nullptr);
    // 143 value names: indices 0-142 in use; "rt7" is the last.
    EXPECT_EQ(d.GetModiferName(fieldIndex(d, "EMIT_RT"), 7), "rt7");
    EXPECT_TRUE(d.HasModEnum("output63"));
    EXPECT_FALSE(d.HasModEnum("output64"));
    EXPECT_EQ(d.Find_Mod_Def("output63")->code, 63u);
}

TEST(IsaDescription, OpcodeRowsCarryTheirCodeAndCategory) {
    CVantaISA_Desc d;
    for (const EuOpcodeRow& row : kEuOpcodes) {
        SCOPED_TRACE(row.name);
        const _opcode_index* op = d.Find_Opcode_Def(row.name);
        ASSERT_NE(op, nullptr);
        uint64_t code = fieldIndex(d, row.codeField);
        ASSERT_TRUE(CBaseAssemDesc::ModValid(code, op));
        EXPECT_EQ(op->values.at(code), row.code);
        // Mask and value map hold the same fields.
        size_t bits = 0;
        for (uint64_t m : op->mask) bits += size_t(__builtin_popcountll(m));
        EXPECT_EQ(bits, op->values.size());
    }
    // Categories written by the classes with 6-, 9- and 10-bit codes.
    EXPECT_EQ(d.Find_Opcode_Def("FMAD")->values.at(fieldIndex(d, "L_MAJORCAT")), 7u);
    EXPECT_EQ(d.Find_Opcode_Def("LDU")->values.at(fieldIndex(d, "H_MAJORCAT")), 13u);
    EXPECT_EQ(d.Find_Opcode_Def("SM_RD")->values.at(fieldIndex(d, "H_MAJORCAT")), 11u);
    EXPECT_EQ(d.Find_Opcode_Def("ILD_SGV")->values.at(fieldIndex(d, "H_MAJORCAT")), 14u);
    EXPECT_EQ(d.Find_Opcode_Def("B")->values.at(fieldIndex(d, "H_MAJORCODE")), 248u);
    EXPECT_EQ(d.Find_Opcode_Def("SEL")->values.at(fieldIndex(d, "L_MAJORCAT")), 0u);
}

struct FieldListCase {
    const char* opcode;
    const char* field;
    bool listed;
};

TEST(IsaDescription, OpcodeFieldListsFollowTheirClasses) {
    CVantaISA_Desc d;
    const FieldListCase cases[] = {
        {"FMAC", "HIGH", true},
        {"FADD", "HIGH", false},
        {"DADD", "HIGH", false},
        {"DFMA", "L_DHP", false},
        {"DFMA", "L_S0HP", false},
        {"DFMA", "S1HP_52", false},
        {"DFMA", "L_S2HP", false},
        {"FMA", "L_S2HP", true},
        {"GM_ST", "GE", false},
        {"STU", "GE", false},
        {"STT", "GE", false},
        {"SM_WR", "GE", false},
        {"PM_WR", "GE", false},
        {"GM_LD", "GE", true},
        {"REDUU", "H_COMBCODE", false},
        {"GM_REDU", "CBH", false},
        {"SM_REDU", "L_SRC0", true},
        {"REDUT", "L_SRC1", true},
        {"SAMPLE_MTX", "SMP_SP", false},
        {"SAMPLE_MTX", "SMP_ADDR1", false},
        {"SAMPLE_MTX", "L_S0HP", false},
        {"SAMPLE", "SMP_CL", true},
        {"SAMPLE_B", "SMP_CL", true},
        {"SAMPLE_L", "SMP_CL", false},
        {"EMIT_IDX", "EMIT_VE", true},
        {"EMIT_IDX", "RPT", false},
        {"EMITCLR", "EMIT_RE", true},
        {"EMITCLR", "H_RPT", true},
        {"EMITCLR", "ST_CHN", true},
        {"EMITCLR", "EMIT_RT", true},
        {"EMITMSK", "EMIT_ET", true},
        {"EMITZ", "EMIT_VE", false},
        {"EMITALPHA", "EMIT_RE", false},
        {"EMITSTL", "EMIT_ET", false},
        {"VOID", "L_DST", false},
        {"VOID", "L_COMBCODE", true},
        {"BI", "H_SRC1", true},
        {"BI", "BR_IMM", false},
        {"B", "BR_IMM", true},
        {"BR", "BR_LINK", true},
        {"LPCMP", "L_SRC0", false},
        {"LPCMP", "LP_LPC", true},
        {"LPCMPI", "L_IMM13", true},
        {"ICMPI", "L_IMM15", true},
        {"NOR", "US", false},
    };
    for (const auto& c : cases) EXPECT_EQ(d.OpHasField(c.opcode, c.field), c.listed) << c.opcode << " " << c.field;
    EXPECT_EQ(d.Find_Opcode_Def("VOID")->values.size(), 3u);
    EXPECT_EQ(d.Find_Opcode_Def("GM_FLUSH")->values.at(fieldIndex(d, "GE")), 1u);
    EXPECT_EQ(d.Find_Opcode_Def("GM_LD")->values.at(fieldIndex(d, "ADDRN")), 1u);
    EXPECT_EQ(d.Find_Opcode_Def("DEALI")->values.at(fieldIndex(d, "SUB_SELECTION")), 228u);
    EXPECT_EQ(d.Find_Opcode_Def("PM_RD")->values.at(fieldIndex(d, "CFMT")), 4u);
}

TEST(IsaDescription, ValueNamesResolveToTheirFields) {
    CVantaISA_Desc d;
    uint64_t valid = fieldIndex(d, "VALID");
    EXPECT_EQ(d.GetModiferName(valid, 1), "valid");  // first defined, never "v"
    EXPECT_EQ(d.GetModiferName(valid, 0), "invalid");
    EXPECT_EQ(d.GetModiferName(valid, 2), "");
    const _asm_mod_value* hp = d.Find_Mod_Def("hp");
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp->field, fieldIndex(d, "L_DHP"));
    EXPECT_EQ(d.GetModiferName(fieldIndex(d, "H_DHP"), 1), "");
    EXPECT_EQ(d.Find_Mod_Def("rp2")->field, fieldIndex(d, "RPT"));
    EXPECT_EQ(d.Find_Mod_Def("rp2")->code, 2u);
}

TEST(IsaTables, RefusalsLeaveTheTablesUnchanged) {
    CBaseAssemDesc d;
    ASSERT_TRUE(d.InsertField("A", 3, 4));
    EXPECT_FALSE(d.InsertField("A", 9, 9));
    uint64_t index;
    const _asm_field_desc* a = d.Find_Field_Def("A", index);
    EXPECT_EQ(a->pos, 3u);
    EXPECT_EQ(a->width, 4u);
    EXPECT_EQ(d.Find_Field_Def("B", index), nullptr);
    EXPECT_EQ(index, kNoIndex);
    std::string name = "kept";
    EXPECT_EQ(d.Find_Field_Def(77, name), nullptr);
    EXPECT_EQ(name, "kept");
    // An opcode comes into being only with a real field, and keeps the first value.
    EXPECT_FALSE(d.InsertOpcodeField("OP", "NOFIELD", 1));
    EXPECT_FALSE(d.HasOpcode("OP"));
    EXPECT_TRUE(d.InsertOpcodeField("OP", "A", 5));
    EXPECT_FALSE(d.InsertOpcodeField("OP", "A", 6));
    EXPECT_EQ(d.Find_Opcode_Def("OP")->values.at(0), 5u);
    EXPECT_FALSE(d.OpHasField("OP", "B"));
    EXPECT_FALSE(d.OpHasField("NOOP", "A"));
    EXPECT_FALSE(d.InsertModEnum("B", "b", 1));
    uint64_t half = ~uint64_t(0);
    EXPECT_EQ(d.GetFieldValue(half, "B"), 0u);
    EXPECT_EQ(d.GetFieldValue(half, "A"), 15u);
}

TEST(IsaTables, AFreedIndexIsReusedFirst) {
    CBaseAssemDesc d;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(d.InsertField("F" + std::to_string(i), uint64_t(i), 1));
    d.DeleteField(uint64_t(5));
    std::string name = "none";
    EXPECT_EQ(d.Find_Field_Def(5, name), nullptr);
    ASSERT_TRUE(d.InsertField("NEW", 40, 2));
    uint64_t index;
    d.Find_Field_Def("NEW", index);
    EXPECT_EQ(index, 5u);
}

TEST(IsaTables, ATableHoldsAtMost256Entries) {
    CBaseAssemDesc d;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(d.InsertField("F" + std::to_string(i), 0, 1));
    EXPECT_FALSE(d.InsertField("F256", 0, 1));
    EXPECT_FALSE(d.HasField("F256"));
    std::string name;
    EXPECT_NE(d.Find_Field_Def(255, name), nullptr);
    EXPECT_EQ(d.Find_Field_Def(256, name), nullptr);
}

TEST(EuWord, EveryFieldWritesOnlyItsOwnBits) {
    std::mt19937_64 rng(7);
    for (const EuFieldRow& f : kEuFields) {
        SCOPED_TRACE(f.name);
        UINT128 zero;
        setField(zero, {f.pos, f.width}, ~uint64_t(0));
        UINT128 expect;
        for (unsigned b = f.pos; b < unsigned(f.pos) + f.width; ++b) {
            if (b < 64)
                expect.low |= uint64_t(1) << b;
            else
                expect.high |= uint64_t(1) << (b - 64);
        }
        EXPECT_EQ(zero, expect);
        UINT128 w{rng(), rng()};
        UINT128 before = w;
        uint64_t v = rng();
        setField(w, {f.pos, f.width}, v);
        EXPECT_EQ(getField(w, {f.pos, f.width}), f.width ? v & bitMask(f.width) : 0);
        EXPECT_EQ(w.low & ~expect.low, before.low & ~expect.low);
        EXPECT_EQ(w.high & ~expect.high, before.high & ~expect.high);
    }
}

TEST(EuWord, FieldsAcrossTheHalvesAndOfWidthZero) {
    UINT128 w;
    SET_VALUE_V7Q(0xAB, w, 60, 8);
    EXPECT_EQ(w.low, uint64_t(0xB) << 60);
    EXPECT_EQ(w.high, 0xAu);
    EXPECT_EQ(GET_VALUE_V7Q(w, 60, 8), 0xABu);
    UINT128 h;
    SET_VALUE_V7Q(0x1FF, h, 64, 8);  // H_SRC0: wider value keeps its low bits
    EXPECT_EQ(h.high, 0xFFu);
    EXPECT_EQ(h.low, 0u);
    UINT128 full{~uint64_t(0), ~uint64_t(0)};
    UINT128 kept = full;
    SET_VALUE_V7Q(0, full, 20, 0);
    EXPECT_EQ(full, kept);
    EXPECT_EQ(GET_VALUE_V7Q(full, 20, 0), 0u);
    EXPECT_EQ(getField(full, euField("SAT")), 0u);
    EXPECT_EQ(getField(full, euField("RPT")), 0u);
}

TEST(EuWordDeathTest, AFieldPastBit127StopsDebugBuilds) {
    UINT128 w;
    EXPECT_DEBUG_DEATH(SET_VALUE_V7Q(1, w, 120, 9), "");
}

TEST(EuWord, HighHalfComesFirstInMemory) {
    UINT128 w{0x1122334455667788u, 0x99AABBCCDDEEFF00u};
    unsigned char bytes[16];
    std::memcpy(bytes, &w, 16);
    uint64_t first;
    std::memcpy(&first, bytes, 8);
    EXPECT_EQ(first, w.high);
}

}  // namespace
