// The register-script parameter block as the caller lays it out, the
// fresh image defaults and the register overrides applied by field name:
// skipped entries, values cut to their fields, unknown and unterminated
// names, and counts outside the list.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vpp_regs.h"

namespace {

std::string stderrOf(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    body();
    fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

struct Overrides {
    std::unique_ptr<VATVppParams> block{new VATVppParams{}};
    VATRegOverrideList& list() { return block->overrides; }
    void add(const char* name, int32_t value, bool skip = false) {
        VATRegOverride& e = list().entries[list().count++];
        strncpy(e.name, name, sizeof e.name - 1);
        e.value = value;
        e.skip = skip;
    }
};

TEST(VatOverrides, BlockLayoutAsTheCallerWritesIt) {
    // A caller writes raw words; the record reads them where it says.
    std::unique_ptr<uint8_t[]> raw(new uint8_t[sizeof(VATVppParams)]());
    auto put = [&](size_t at, uint32_t v) { memcpy(raw.get() + at, &v, 4); };
    put(40, 1);                  // scaling mode
    put(224, 7);                 // manual scaling on
    put(512 + 76 + 68, 0x1234);  // the second override's value
    put(512 + 19456, 2);         // the override count
    put(20124, 3);               // compression flags
    const auto* p = reinterpret_cast<const VATVppParams*>(raw.get());
    EXPECT_EQ(p->stage.scalingMode, 1u);
    EXPECT_EQ(p->stage.manualScalingOn, 7u);
    EXPECT_EQ(p->overrides.entries[1].value, 0x1234);
    EXPECT_EQ(p->overrides.count, 2);
    EXPECT_EQ(p->compressionFlags, 3u);
}

TEST(VatOverrides, FreshImageDefaults) {
    struct Case {
        uint32_t bltFlag, bankMode;
    };
    for (const Case c : {Case{1, 0}, Case{0, 1}, Case{2, 1}}) {
        Vpp_Global_regs regs{};
        EXPECT_EQ(VAT_VPP_InitGlobal(&regs, c.bltFlag), 0u);
        EXPECT_EQ(regs.get(gb_lba_bank_mode), c.bankMode) << c.bltFlag;
        EXPECT_EQ(regs.get(gb_lbasclyuvr), 231u);
        EXPECT_EQ(regs.get(gb_lbasclar), 239u);
        EXPECT_EQ(regs.get(gb_mifarb_hdrw), 255u);
        EXPECT_EQ(regs.get(gb_lbadirefr), 1u);
    }
}

TEST(VatOverrides, EntriesAppliedByName) {
    Vpp_Global_regs regs{};
    regs.set(gb_src_sf_base, 0x123456);
    Overrides o;
    o.add("gb_en_sr", 5);                 // one-bit field: low bit
    o.add("gb_scl_dst_width", 99, true);  // skipped
    o.add("gb_slice_width", -1);          // every bit of the field
    o.add("GB_EN_SR", 0);                 // names are case-sensitive
    o.add("gb_hs_error", 100);
    o.add("gb_hs_error", 200);  // the later entry wins
    std::string out;
    out = stderrOf([&] { EXPECT_EQ(VAT_VPP_ApplyRegOverrides(&regs, &o.list()), 0u); });
    EXPECT_EQ(out, "Error! There is no register named as GB_EN_SR, please check vector setting!\n");
    EXPECT_EQ(regs.get(gb_en_sr), 1u);
    EXPECT_EQ(regs.get(gb_scl_dst_width), 0u);
    const uint32_t sliceId = VPPRegFieldIdByName("gb_slice_width");
    EXPECT_EQ(regs.get(gb_slice_width), uint32_t((1ull << g_VppRegFields[sliceId].width) - 1));
    EXPECT_EQ(regs.get(gb_hs_error), 200u);
    EXPECT_EQ(regs.get(gb_src_sf_base), 0x123456u);
}

TEST(VatOverrides, CountsAndNamesOutsideTheList) {
    // Three entries with the middle one skipped change exactly two fields.
    {
        Vpp_Global_regs regs{};
        Overrides o;
        o.add("gb_en_hscl", 2);
        o.add("gb_en_vscl", 3, true);
        o.add("gb_scl_mode", 1);
        VAT_VPP_ApplyRegOverrides(&regs, &o.list());
        Vpp_Global_regs expected{};
        expected.set(gb_en_hscl, 2);
        expected.set(gb_scl_mode, 1);
        EXPECT_EQ(memcmp(regs.reg, expected.reg, sizeof regs.reg), 0);
    }
    struct Case {
        const char* what;
        int32_t count;
        uint32_t hsError;  // after the list
    };
    const Case cases[] = {
        {"negative count", -3, 0},
        {"zero count", 0, 0},
        {"count above the list", 300, 256},  // all 256 entries, nothing past them
    };
    for (const Case& c : cases) {
        Vpp_Global_regs regs{};
        Overrides o;
        for (uint32_t i = 0; i < VAT_REG_OVERRIDES; ++i) o.add("gb_hs_error", int32_t(i + 1));
        o.list().count = c.count;
        const std::string out = stderrOf([&] { VAT_VPP_ApplyRegOverrides(&regs, &o.list()); });
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(regs.get(gb_hs_error), c.hsError) << c.what;
    }
    // A name filling all 68 bytes is not found; the entry after it is
    // applied as usual.
    Vpp_Global_regs regs{};
    Overrides o;
    o.add("gb_en_sr", 1);
    memset(o.list().entries[0].name, 'x', VAT_REG_NAME_BYTES);
    o.add("gb_scl_mode", 1);
    const std::string out = stderrOf([&] { VAT_VPP_ApplyRegOverrides(&regs, &o.list()); });
    EXPECT_EQ(out, "Error! There is no register named as " + std::string(VAT_REG_NAME_BYTES, 'x') +
                       ", please check vector setting!\n");
    EXPECT_EQ(regs.get(gb_en_sr), 0u);
    EXPECT_EQ(regs.get(gb_scl_mode), 1u);
    // No list: nothing.
    EXPECT_EQ(VAT_VPP_ApplyRegOverrides(&regs, nullptr), 0u);
}

}  // namespace
