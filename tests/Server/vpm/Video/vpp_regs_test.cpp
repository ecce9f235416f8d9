// The VPP register image: its one field description against the register
// layout, and the accessors by id (split fields, table columns, refused ids
// and indexes).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/vpp/vpp_regs.h"
#include "platform/testsupport/test_support.h"

namespace {

uint64_t maskOf(uint32_t width) { return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1; }
uint32_t widthOf(const VPP_REG_FIELD_DESC& f) { return f.width + f.width2; }

// The (register, bit) places a field owns, every entry of a table column
// included.
std::vector<std::pair<uint32_t, uint32_t>> placesOf(const VPP_REG_FIELD_DESC& f) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const uint32_t entries = f.entries ? f.entries : 1;
    for (uint32_t e = 0; e < entries; ++e)
        for (uint32_t b = 0; b < f.width; ++b) out.push_back({f.reg + e, f.lo + b});
    for (uint32_t b = 0; b < f.width2; ++b) out.push_back({f.reg2, f.lo2 + b});
    return out;
}

std::string captured(void (*body)()) {
    testing::internal::CaptureStderr();
    body();
    fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

TEST(VppRegisterImage, EveryBitBelongsToExactlyOneField) {
    std::vector<int> owner(VPP_REG_COUNT * 32, -1);
    for (const VPP_REG_FIELD_DESC& f : g_VppRegFields) {
        ASSERT_GT(f.width, 0u) << f.name;
        ASSERT_LE(f.lo + f.width, 32u) << f.name;
        ASSERT_LE(f.lo2 + f.width2, 32u) << f.name;
        for (auto [reg, bit] : placesOf(f)) {
            ASSERT_LT(reg, VPP_REG_COUNT) << f.name;
            int& o = owner[reg * 32 + bit];
            EXPECT_EQ(o, -1) << f.name << " overlaps field " << o << " in register " << reg << " bit " << bit;
            o = f.id;
        }
    }
    for (uint32_t i = 0; i < owner.size(); ++i) EXPECT_NE(owner[i], -1) << "register " << i / 32 << " bit " << i % 32;
}

TEST(VppRegisterImage, IdsFollowTheRegisterOrder) {
    // Fields are numbered where their low part lies, register by register,
    // lowest bit first; names are unique and find their ids.
    std::set<std::string> names;
    for (uint32_t i = 0; i < VPP_REG_FIELD_COUNT; ++i) {
        const VPP_REG_FIELD_DESC& f = g_VppRegFields[i];
        EXPECT_EQ(f.id, i);
        if (i > 0) {
            const VPP_REG_FIELD_DESC& p = g_VppRegFields[i - 1];
            EXPECT_TRUE(f.reg > p.reg || (f.reg == p.reg && f.lo > p.lo)) << f.name;
        }
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_EQ(VPPRegFieldIdByName(f.name), i);
        EXPECT_STREQ(VPPRegFieldName(i), f.name);
    }
    EXPECT_EQ(VPPRegFieldIdByName("GB_SRC_FMT"), VPP_REG_FIELD_COUNT) << "names compare case-sensitively";
    EXPECT_EQ(VPPRegFieldIdByName("gb_src_fm"), VPP_REG_FIELD_COUNT);
    EXPECT_EQ(VPPRegFieldIdByName(nullptr), VPP_REG_FIELD_COUNT);
    EXPECT_EQ(VPPRegFieldName(VPP_REG_FIELD_COUNT), nullptr);
}

TEST(VppRegisterImage, FieldsWhereTheEngineHasThem) {
    struct Row {
        uint32_t id;
        const char* name;
        uint32_t reg, lo, width, reg2, lo2, width2, entries;
    };
    const Row rows[] = {
        {0, "gb_src_sf_base", 0, 0, 32, 0, 0, 0, 0},
        {15, "reserved_bm", 3, 24, 8, 0, 0, 0, 0},
        {27, "gb_ysum_mem_base", 12, 0, 32, 13, 30, 2, 0},  // split: bits 33:32 in register 13
        {29, "gb_vs_error", 13, 15, 15, 0, 0, 0, 0},
        {34, "gb_src_fmt", 15, 2, 4, 0, 0, 0, 0},
        {44, "reserve_dst2", 17, 14, 18, 0, 0, 0, 0},
        {54, "gb_rotation_mode", 19, 9, 2, 0, 0, 0, 0},
        {73, "gb_slice_width_1st", 21, 28, 4, 22, 18, 10, 0},
        {79, "gb_cl_left", 23, 0, 13, 0, 0, 0, 0},
        {232, "gb_oth_bl_slot_idx", 64, 18, 14, 65, 0, 4, 0},
        {234, "gb_dst_bl_slot_idx", 65, 22, 10, 66, 0, 8, 0},
        {238, "gb_oth_bot_bl_slot_idx", 67, 18, 14, 68, 0, 4, 0},
        {328, "gb_lbuf_size", 92, 0, 14, 0, 0, 0, 0},
        {342, "gb_2v2_th_ratio", 95, 8, 4, 0, 0, 0, 0},
        {409, "gb_cmlut0", 105, 0, 11, 0, 0, 0, 41},
        {411, "reserved_cm1", 105, 22, 10, 0, 0, 0, 41},
        {421, "gb_dg_tbl_0", 148, 0, 16, 0, 0, 0, 16},
        {426, "reserved_ccm5", 164, 30, 2, 0, 0, 0, 16},
        {432, "gb_hlg_tbl_1", 181, 16, 16, 0, 0, 0, 16},
        {436, "gb_hlg_invtbl_22", 198, 16, 16, 0, 0, 0, 0},
        {444, "gb_hlg_invtbl_1", 201, 16, 16, 0, 0, 0, 16},
        {488, "gb_sadj_inc14", 231, 22, 5, 232, 22, 6, 0},
        {495, "gb_sadj_inc13", 233, 22, 5, 234, 22, 6, 0},
        {502, "gb_sadj_inc12", 235, 22, 5, 236, 22, 6, 0},
        {521, "gb_hdr_pixcntforstat", 239, 0, 27, 0, 0, 0, 0},
        {626, "reserved_hdr_ylut1a", 268, 20, 12, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const VPP_REG_FIELD_DESC& f = g_VppRegFields[r.id];
        EXPECT_STREQ(f.name, r.name);
        EXPECT_EQ(f.reg, r.reg) << r.name;
        EXPECT_EQ(f.lo, r.lo) << r.name;
        EXPECT_EQ(f.width, r.width) << r.name;
        EXPECT_EQ(f.reg2, r.reg2) << r.name;
        EXPECT_EQ(f.lo2, r.lo2) << r.name;
        EXPECT_EQ(f.width2, r.width2) << r.name;
        EXPECT_EQ(f.entries, r.entries) << r.name;
    }
    // Exactly these fields continue into a second register, and exactly
    // these columns form the five tables.
    std::set<std::string> split, columns;
    for (const VPP_REG_FIELD_DESC& f : g_VppRegFields) {
        if (f.width2) split.insert(f.name);
        if (f.entries) columns.insert(f.name);
    }
    EXPECT_EQ(split, (std::set<std::string>{"gb_ysum_mem_base", "gb_slice_width_1st", "gb_oth_bl_slot_idx",
                                            "gb_dst_bl_slot_idx", "gb_oth_bot_bl_slot_idx", "gb_sadj_inc14",
                                            "gb_sadj_inc13", "gb_sadj_inc12"}));
    EXPECT_EQ(columns, (std::set<std::string>{"gb_cmlut0", "gb_cmlut1", "reserved_cm1", "gb_dg_tbl_0", "gb_dg_tbl_1",
                                              "gb_g_tbl_0", "gb_g_tbl_1", "gb_g_tbl_2", "reserved_ccm5", "gb_hlg_tbl_0",
                                              "gb_hlg_tbl_1", "gb_hlg_invtbl_0", "gb_hlg_invtbl_1"}));
}

// Every field takes all ones and each single bit at its first and last
// entry, reads them back, and leaves every other bit of the image alone,
// on a cleared image and on one whose other bits are all set.
TEST(VppRegisterImage, EveryFieldSetsAndReadsOnlyItsOwnBits) {
    for (const uint32_t background : {0u, 0xFFFFFFFFu}) {
        for (const VPP_REG_FIELD_DESC& f : g_VppRegFields) {
            const uint32_t width = widthOf(f);
            std::vector<uint64_t> values{maskOf(width), 0};
            for (uint32_t j = 0; j < width; ++j) values.push_back(uint64_t(1) << j);
            const std::vector<int32_t> indexes =
                f.entries ? std::vector<int32_t>{0, f.entries - 1} : std::vector<int32_t>{0};
            for (const int32_t index : indexes) {
                for (const uint64_t v : values) {
                    Vpp_Global_regs regs;
                    std::memset(&regs, background ? 0xFF : 0, sizeof regs);
                    Vpp_Global_regs before = regs;
                    ASSERT_EQ(regs.SetVPPRegField(f.id, index, v), 1) << f.name;
                    EXPECT_EQ(regs.GetVPPRegTableEntry(f.id, index), v) << f.name << " entry " << index;
                    if (index == 0) {
                        EXPECT_EQ(regs.GetVPPRegField(f.id), v) << f.name;
                    }
                    // Put the field back to the background: nothing else moved.
                    regs.SetVPPRegField(f.id, index, background ? maskOf(width) : 0);
                    ASSERT_EQ(std::memcmp(&regs, &before, sizeof regs), 0) << f.name << " value " << v;
                }
            }
        }
    }
}

TEST(VppRegisterImage, ValuesAreCutToTheFieldWidth) {
    Vpp_Global_regs regs{};
    regs.reg[15] = 0x43;  // reserved_src_sf_1 = 3, gb_src_tile = 1
    EXPECT_EQ(regs.SetVPPRegField(gb_src_fmt, 0, 0x1F), 1);
    EXPECT_EQ(regs.reg[15], 0x43u | 0xFu << 2);  // 0xF in bits 5:2, bits 1:0 and 6 kept
    EXPECT_EQ(regs.GetVPPRegField(gb_src_fmt), 0xFu);

    // -1 in a 13-bit matrix coefficient reads as its bit pattern.
    regs.SetVPPRegField(gb_cscf_m_00, 0, uint64_t(-1));
    EXPECT_EQ(regs.GetVPPRegField(gb_cscf_m_00), 0x1FFFu);
    EXPECT_EQ(regs.reg[41], 0x1FFFu);

    regs.SetVPPRegField(reserved_bm, 0, 0xFF);
    EXPECT_EQ(regs.reg[3], 0xFF000000u);
    EXPECT_EQ(regs.GetVPPRegField(reserved_bm), 0xFFu);
}

TEST(VppRegisterImage, SplitFieldsSpanTwoRegisters) {
    Vpp_Global_regs regs{};
    regs.SetVPPRegField(gb_hs_error, 0, 0x7FFF);
    regs.SetVPPRegField(gb_vs_error, 0, 0x1234);
    EXPECT_EQ(regs.SetVPPRegField(gb_ysum_mem_base, 0, 3ull << 32 | 256), 1);
    EXPECT_EQ(regs.reg[12], 256u);
    EXPECT_EQ(regs.reg[13] >> 30, 3u);
    EXPECT_EQ(regs.GetVPPRegField(gb_hs_error), 0x7FFFu);
    EXPECT_EQ(regs.GetVPPRegField(gb_vs_error), 0x1234u);
    EXPECT_EQ(regs.GetVPPRegField(gb_ysum_mem_base), 3ull << 32 | 256);

    regs.SetVPPRegField(gb_slice_width_1st, 0, 0x3FFF);
    EXPECT_EQ(regs.reg[21], 0xFu << 28);
    EXPECT_EQ(regs.reg[22], 0x3FFu << 18);
    EXPECT_EQ(regs.GetVPPRegField(gb_slice_width_1st), 0x3FFFu);
}

TEST(VppRegisterImage, TableColumnsStayInsideTheirTable) {
    struct Case {
        RegFieldId id;
        int32_t index;
        int64_t result;
        uint32_t reg;  // where the write lands when it is taken
    };
    constexpr uint32_t kValue = 0x234;  // fits every column tested
    const Case cases[] = {
        {gb_dg_tbl_0, 0, 1, 148},       // first entry
        {gb_dg_tbl_0, 5, 1, 153},       // byte 612
        {gb_dg_tbl_0, 15, 1, 163},      // last entry
        {gb_dg_tbl_0, 16, 0, 0},        // register 164 belongs to the gamma table
        {gb_dg_tbl_0, -1, 0, 0},        // register 147
        {gb_cmlut1, 40, 1, 145},        // last of 41
        {gb_cmlut1, 41, 0, 0},          // past the table
        {gb_hlg_invtbl_1, 15, 1, 216},  // last of 16
        {gb_hlg_invtbl_1, 2000, 0, 0},  // far past the image
    };
    for (const Case& c : cases) {
        Vpp_Global_regs regs{};
        EXPECT_EQ(regs.SetVPPRegField(c.id, c.index, kValue), c.result) << c.id << " at " << c.index;
        Vpp_Global_regs expected{};
        if (c.result) {
            const VPP_REG_FIELD_DESC& f = g_VppRegFields[c.id];
            expected.reg[c.reg] = kValue << f.lo;
        }
        EXPECT_EQ(std::memcmp(&regs, &expected, sizeof regs), 0) << c.id << " at " << c.index;
        // Reads outside the table answer 0; the plain read is entry 0.
        if (c.result) {
            EXPECT_EQ(regs.GetVPPRegTableEntry(c.id, c.index), kValue);
            EXPECT_EQ(regs.GetVPPRegField(c.id), c.index == 0 ? kValue : 0u);
        } else {
            regs.reg[g_VppRegFields[c.id].reg] = 0xFFFFFFFFu;
            EXPECT_EQ(regs.GetVPPRegTableEntry(c.id, c.index), 0u);
        }
    }
    // Other fields ignore the index.
    Vpp_Global_regs regs{};
    EXPECT_EQ(regs.SetVPPRegField(gb_src_fmt, 77, 5), 1);
    EXPECT_EQ(regs.GetVPPRegTableEntry(gb_src_fmt, -3), 5u);
}

TEST(VppRegisterImage, UnknownIds) {
    Vpp_Global_regs regs{};
    EXPECT_EQ(regs.SetVPPRegField(626, 0, 0xABC), 1);
    EXPECT_EQ(regs.reg[268], 0xABCu << 20);
    const Vpp_Global_regs before = regs;
    EXPECT_EQ(regs.SetVPPRegField(627, 0, 0xFFFF), 0);
    EXPECT_EQ(regs.SetVPPRegField(0xFFFFFFFFu, 0, 1), 0);
    EXPECT_EQ(std::memcmp(&regs, &before, sizeof regs), 0);
    EXPECT_EQ(captured([] {
                  Vpp_Global_regs r{};
                  EXPECT_EQ(r.GetVPPRegField(627), 0u);
              }),
              "Error! There is no register named as 627, please check vector setting!\n");
    EXPECT_EQ(regs.GetVPPRegTableEntry(627, 0), 0u);
}

// The dumps write under the dump root, which each test has fresh; each test
// runs in a fresh working folder too, where nothing may appear.
class VppDumpFiles : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vppdumpXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        reg_ = root_.hostPath("/data/vydxvaDump/VPP/reg.csv");
        cov_ = root_.hostPath("/data/vydxvaDump/VPP/cov.csv");
        kReg = reg_.c_str();
        kCov = cov_.c_str();
    }
    void TearDown() override {
        struct stat st;
        EXPECT_NE(stat("c:\\V7000VPPdump\\dri\\reg.csv", &st), 0) << "a dump in the working folder";
        EXPECT_EQ(chdir(old_), 0);
        EXPECT_EQ(system(("rm -rf " + dir_).c_str()), 0);
    }
    static std::vector<std::string> lines(const char* name) {
        std::ifstream in(name);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    vanta::test::SimRoot root_;
    std::string reg_, cov_;
    const char* kReg = nullptr;
    const char* kCov = nullptr;
    std::string dir_;
    char old_[4096];
};

TEST_F(VppDumpFiles, CommandWordFieldByFieldIntoBothFiles) {
    struct Case {
        uint32_t word;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0xC0000000u,
         {"//Cmd_Vpp", "value: 0xc0000000", "Dwc,0", "Reserved,0", "Clear_Mode,0", "Color_Mode,0", "Counter,0",
          "Auto_Clear,0", "Flush_Blc,0", "Invalidate_Blc,0", "Major_Opcode,12"}},
        // Every field at its widest, each bounded by its neighbours.
        {0xFFFFFFFFu,
         {"//Cmd_Vpp", "value: 0xffffffff", "Dwc,7", "Reserved,127", "Clear_Mode,7", "Color_Mode,1", "Counter,2047",
          "Auto_Clear,1", "Flush_Blc,1", "Invalidate_Blc,1", "Major_Opcode,15"}},
        {0x08C0840Du,
         {"//Cmd_Vpp", "value: 0x8c0840d", "Dwc,5", "Reserved,1", "Clear_Mode,1", "Color_Mode,0", "Counter,770",
          "Auto_Clear,0", "Flush_Blc,0", "Invalidate_Blc,1", "Major_Opcode,0"}},
    };
    std::vector<std::string> all;
    for (const Case& c : cases) {
        DumpVPPCmd(&c.word);
        all.insert(all.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(lines(kReg), all) << std::hex << c.word;
        EXPECT_EQ(lines(kCov), all) << std::hex << c.word;
    }
    DumpVPPCmd(nullptr);
    EXPECT_EQ(lines(kCov).size(), all.size());
}

TEST_F(VppDumpFiles, RegisterImageEveryFieldByNameAfterTheCommandBlock) {
    Vpp_Global_regs zero{};
    Vpp_Global_regs regs{};
    regs.set(gb_src_width, 1920);
    regs.SetVPPRegField(reserved_hdr_ylut1a, 0, 0xABC);
    const uint32_t word = 0xC0000000u;
    // Two passes: two complete blocks, the older first.
    DumpVPPCmd(&word);
    DumpVPPRegs(&zero);
    DumpVPPCmd(&word);
    DumpVPPRegs(&regs);
    DumpVPPRegs(nullptr);
    const std::vector<std::string> reg = lines(kReg);
    constexpr size_t kBlock = 11 + 1 + VPP_REG_FIELD_COUNT;
    ASSERT_EQ(reg.size(), 2 * kBlock);
    EXPECT_EQ(lines(kCov).size(), 2 * 11u);
    for (size_t pass = 0; pass < 2; ++pass) {
        const size_t at = pass * kBlock;
        EXPECT_EQ(reg[at], "//Cmd_Vpp");
        EXPECT_EQ(reg[at + 11], "//Regs_Vpp, 0");
        for (uint32_t id = 0; id < VPP_REG_FIELD_COUNT; ++id) {
            std::string value = "0x0";
            if (pass == 1 && id == gb_src_width) value = "0x780";
            if (pass == 1 && id == reserved_hdr_ylut1a) value = "0xabc";
            ASSERT_EQ(reg[at + 12 + id], std::string(g_VppRegFields[id].name) + "," + value);
        }
    }
}

// A name planted in the directory never redirects the dump: a link to
// another file leaves that file alone, a directory or fifo is skipped, and
// the other file of the command dump is still written.
TEST_F(VppDumpFiles, OnlyPlainFilesAreWritten) {
    root_.makeDir("/data/vydxvaDump/VPP/");
    ASSERT_EQ(symlink((dir_ + "/target").c_str(), kReg), 0);
    {
        std::ofstream target("target");
        target << "keep\n";
    }
    const uint32_t word = 0x10000000u;
    DumpVPPCmd(&word);
    Vpp_Global_regs regs{};
    DumpVPPRegs(&regs);
    EXPECT_EQ(lines("target"), std::vector<std::string>{"keep"});
    EXPECT_EQ(lines(kCov).size(), 11u);
    ASSERT_EQ(unlink(kReg), 0);
    ASSERT_EQ(mkfifo(kReg, 0600), 0);
    ASSERT_EQ(unlink(kCov), 0);
    ASSERT_EQ(mkdir(kCov, 0700), 0);
    DumpVPPCmd(&word);
    DumpVPPRegs(&regs);
    struct stat st;
    ASSERT_EQ(stat(kReg, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
