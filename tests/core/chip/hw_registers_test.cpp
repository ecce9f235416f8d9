// The register description and the register-write words made from it.
#include "core/chip/hw_registers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/chip/cmd_words.h"

namespace {

TEST(HwRegistersTest, HeadersOfDescribedRegisters) {
    struct Case {
        uint32_t word, expected;
        const char* what;
    };
    const Case cases[] = {
        {cmdRegWriteMasked(hwreg::Csp_Misc_Control), 0x4000E602, "block 0 register 0x39, masked"},
        {cmdRegWriteMasked(hwreg::Mv_Cfg), 0x41800E02, "block 3 register 3, masked"},
        {cmdRegWrite(hwreg::Rt_Fmt.at(1), 3), 0x4300CC03, "render target 1's format group, three words"},
        {cmdRegWrite(hwreg::Tu_T_Sharp_Reg0_PS.at(2), 6), 0x4A043006, "pixel texture descriptor of slot 2"},
        {cmdRegWrite(hwreg::Tu_S_Sharp_Reg0_PS.at(1), 4), 0x4A050804, "pixel sampler descriptor of slot 1"},
        {cmdRegWrite(hwreg::Viewport_Centre_X.at(15)), 0x42012801, "last viewport's centre"},
        {cmdRegWrite(hwreg::Ps_Constants, 40), 0x44940028, "forty pixel constants"},
        {cmdRegWrite(hwRegisterAt(0, 0x1FFF)), 0x407FFC01, "a register named by numbers"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.word, c.expected) << c.what;
}

TEST(HwRegistersTest, FieldsPlaceTheirValue) {
    EXPECT_EQ(hwreg::Rast_Ctrl_Check_Board.bits(0x1F), 0x1Eu);  // cut to four bits at bit 1
    EXPECT_EQ(hwreg::Rast_Ctrl_Check_Board.placedMask(), 0x1Eu);
    EXPECT_EQ(hwreg::Tas_Ctrl_Line_Width.preShift, 8u);
    uint32_t words[3];
    uint32_t* p = words;
    cmdPutField(p, hwreg::Csp_Misc_Control_Gs_On, 1);
    EXPECT_EQ(p, words + 3);
    EXPECT_EQ(words[0], 0x4000E602u);
    EXPECT_EQ(words[1], 2u);
    EXPECT_EQ(words[2], 2u);
}

TEST(HwRegistersTest, NamesAreTheChipsAndUnique) {
    uint32_t count = 0;
    const HwRegister* const* regs = hwRegisters(&count);
    ASSERT_GT(count, 0u);
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(std::strncmp(regs[i]->name, "Reg_", 4), 0) << regs[i]->name;
        EXPECT_TRUE(names.insert(regs[i]->name).second) << regs[i]->name;
        EXPECT_GE(regs[i]->stride, 1u) << regs[i]->name;
    }
    uint32_t fields = 0;
    const HwRegisterField* const* rows = hwRegisterFields(&fields);
    std::set<std::string> pairs;
    for (uint32_t i = 0; i < fields; ++i)
        EXPECT_TRUE(pairs.insert(std::string(rows[i]->reg->name) + "/" + rows[i]->name).second) << rows[i]->name;
}

}  // namespace
