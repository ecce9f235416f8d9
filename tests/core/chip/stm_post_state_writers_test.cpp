// Small 3D state writers and predicates, word for word.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/stm_small_state.h"
#include "core/services/apm_patch.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"
#include "tests/core/chip/hwm_test_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

class StmWritersTest : public hwmtest::HwmWordsTest {
protected:
    void SetUp() override {
        HwmWordsTest::SetUp();
        server->apiKind = CIL2_API_3D;
        server->subKind = CIL2_SUBKIND_GL;
        ps.pShaderInfo = &info;
    }
    STM_OM_STATE_V7Q om{};
    STM_PS_SHADER_INFO_V7Q info{};
    STM_PSHADER_V7Q ps{};
    uint32_t linkedDraw = 0;
};

// ---- Quad mode.

TEST_F(StmWritersTest, QuadModeOffOnlyForAColourWritingUnlinkedDraw) {
    om.flagByte[0] = 1;
    om.colorWriteRtMask = 1;
    om.flagByte[3] = 1;
    info.outputFlag = 1;
    auto quad = [&] { return written([&](uint32_t** p) { stmUpdateQuad2X2Mode(server, &om, &ps, p); }); };
    EXPECT_EQ(quad(), (Words{0x43800202, 0, 0x200000}));
    om.pLinkedDraw = &linkedDraw;
    EXPECT_EQ(quad(), (Words{0x43800202, 0, 0x200000})) << "a linked record whose first word is 0";
    linkedDraw = 9;
    EXPECT_EQ(quad(), (Words{0x43800202, 0x200000, 0x200000}));
    om.pLinkedDraw = nullptr;
    om.flagByte[3] = 2;  // no bit in common with the masks
    EXPECT_EQ(quad(), (Words{0x43800202, 0x200000, 0x200000}));
    ps.pShaderInfo = nullptr;
    om.flagByte[3] = 1;
    EXPECT_EQ(quad(), (Words{0x43800202, 0x200000, 0x200000}));
    EXPECT_TRUE(written([&](uint32_t** p) { stmUpdateQuad2X2Mode(server, &om, nullptr, p); }).empty());
}

// ---- Alpha to coverage.

struct A2CCase {
    uint32_t kind;
    uint8_t a2c;
    bool shader;
    uint8_t shaderFlag;
    uint32_t b, c;
};

TEST_F(StmWritersTest, AlphaToCoverageWords) {
    const A2CCase cases[] = {
        {CIL2_API_3D, 0x02, true, 0x10, 4, 0x8400000},        // GL ignores the shader flag
        {CIL2_API_3D, 0x02, false, 0, 0, 0},                  // no pixel shader: off
        {CIL2_API_3D, 0x81, true, 0, 0, 0},                   // only bit 1 counts
        {CIL2_API_D3D_STYLE, 0x02, true, 0x10, 4, 0x400000},  // shader flag keeps bit 27 off
        {CIL2_API_D3D_STYLE, 0x02, true, 0x08, 4, 0x8400000},
        {0xC0000, 0x02, true, 0x10, 4, 0x400000},
        {CIL2_API_VIDEO_ALT, 0x02, true, 0x10, 4, 0x400000},
        {CIL2_API_VIDEO, 0x02, true, 0x10, 4, 0x8400000},
    };
    for (const A2CCase& c : cases) {
        server->apiKind = c.kind;
        om.alphaToCoverage = c.a2c;
        info.flagByte = c.shaderFlag;
        const Words w = written([&](uint32_t** p) { stmUpdateOmA2CState(server, &om, c.shader ? &ps : nullptr, p); });
        EXPECT_EQ(w, (Words{0x44800A02, c.b, 4, 0x43012A02, c.c, 0x8400000})) << std::hex << c.kind;
    }
}

// ---- FFC configuration.

TEST_F(StmWritersTest, FfcConfigurationByIndex) {
    EXPECT_EQ(written([&](uint32_t** p) { stmSetFfcConfig_v7q(server, 0, p, 0); }), (Words{0x43000202, 0x40, 0x1C0}));
    EXPECT_EQ(written([&](uint32_t** p) { stmSetFfcConfig_v7q(server, 3, p, 0); }), (Words{0x43000202, 0, 0x1C0}));
}

TEST_F(StmWritersTest, FfcConfigurationAfterAFlush) {
    const Words w = written([&](uint32_t** p) { stmSetFfcConfig_v7q(server, 1, p, 1); });
    ASSERT_EQ(w.size(), 10u + 4 * 4 + 3);
    // All five caches flushed first.
    EXPECT_EQ(w[0], server->hwCommandHeader[HWM_HDR_F6B]);
    // Then a fence-and-wait pair for each of the four units feeding the FFC:
    // units 8, 11, 2 and 6 on channels 4, 2, 0 and 3.
    for (uint32_t c : {4u, 2u, 0u, 3u}) EXPECT_EQ(server->hwmFence.counter[c], 1u) << c;
    EXPECT_EQ(Words(w.end() - 3, w.end()), (Words{0x43000202, 0, 0x1C0}));
}

// ---- Interpolation modes.

TEST_F(StmWritersTest, InterpolationModes) {
    info.inputCount = 3;
    info.interpMode[0] = 1;  // unlinked: follows the flat bit
    info.interpMode[1] = 2;
    info.interpMode[2] = 3;  // GL keeps mode 3
    auto modes = [&] { return written([&](uint32_t** p) { stmUpdateIuIntpMode_v7q(server, &ps, &om, p); }); };
    EXPECT_EQ(modes(), (Words{0x43001202, 0, 0, 0x43803405, 3u << 6, 0, 0, 0, 0}));
    om.flags = 0x8;  // flat
    EXPECT_EQ(modes()[4], 1u | 1u << 3 | 3u << 6);
    server->apiKind = CIL2_API_D3D_STYLE;
    EXPECT_EQ(modes()[4], 1u | 1u << 3 | 4u << 6) << "mode 3 becomes 4 for the other kinds";
    info.flagByte = 0x10;
    EXPECT_EQ(modes()[4], 1u | 1u << 3 | 3u << 6) << "unless the shader keeps it";
}

TEST_F(StmWritersTest, InterpolationModesOfALinkedDraw) {
    linkedDraw = 1;
    om.pLinkedDraw = &linkedDraw;
    om.flags = 0x8;
    info.inputCount = 3;
    info.interpMode[0] = 0;  // flat: 0 becomes 1
    info.interpMode[1] = 1;
    info.interpMode[2] = 2;
    const Words w = written([&](uint32_t** p) { stmUpdateIuIntpMode_v7q(server, &ps, &om, p); });
    EXPECT_EQ(w[4], 1u | 1u << 3 | 2u << 6);
}

TEST_F(StmWritersTest, PointCoordinateInputsAreForcedFlat) {
    ScmComponentEntry decls[2]{};
    decls[0].semantic = 20;
    decls[0].slot = 11;  // input 11: second word, second place
    decls[1].semantic = 5;
    decls[1].slot = 2;
    info.inputDecl = {0, 0, 2, decls};
    info.inputCount = 12;
    for (auto& m : info.interpMode) m = 2;
    om.alphaToCoverage = 0x80;
    om.flags = 0x1;
    linkedDraw = 1;
    om.pLinkedDraw = &linkedDraw;
    const Words w = written([&](uint32_t** p) { stmUpdateIuIntpMode_v7q(server, &ps, &om, p); });
    ASSERT_EQ(w.size(), 9u);
    EXPECT_EQ(Words(w.begin(), w.begin() + 4), (Words{0x43001202, 0x80, 0x80, 0x43803405}));
    EXPECT_EQ(w[4], 0x12492492u & 0x3FFFFFFF);  // ten inputs of mode 2
    EXPECT_EQ(w[5], 2u | 1u << 3);
}

TEST_F(StmWritersTest, InterpolationModesHoldAtMostFiftyInputs) {
    info.inputCount = 1000;
    for (auto& m : info.interpMode) m = 7;
    linkedDraw = 1;
    om.pLinkedDraw = &linkedDraw;
    const Words w = written([&](uint32_t** p) { stmUpdateIuIntpMode_v7q(server, &ps, &om, p); });
    ASSERT_EQ(w.size(), 9u);
    for (uint32_t i = 4; i < 9; ++i) EXPECT_EQ(w[i], 0x3FFFFFFFu);
    EXPECT_TRUE(written([&](uint32_t** p) { stmUpdateIuIntpMode_v7q(server, nullptr, &om, p); }).empty());
}

// ---- Allocations in register writes.

class StmProgramAllocationTest : public StmWritersTest {
protected:
    static constexpr uint32_t kId = HWM_DRIVERID_ITEM;  // one-word addresses
    void SetUp() override {
        StmWritersTest::SetUp();
        mmInitSlotID_v7q();
        table_.assign(SlotBase[kId] + 8, __SvcTrackedAllocation{});
        states_.table = table_.data();
        states_.tableSize = uint32_t(table_.size());
    }
    __SvcTrackedAllocation& entry(uint32_t id, uint32_t i) { return table_[SlotBase[id] + i]; }
    std::vector<__SvcTrackedAllocation> table_;
    CIL2_AllocationState states_{};
    __SvcAllocation patched_{};
    __SvcAllocation fixed_{};
};

TEST_F(StmProgramAllocationTest, WritesUpToTheLastAllocation) {
    fixed_.reservedAddress = 0x40000;
    entry(kId, 1) = {&patched_, 0x10, 0};
    entry(kId, 2) = {&fixed_, 0x20, 0};
    buffer.assign(16, 0xCDCDCDCD);
    uint32_t* end = stmProgramAllocation_v7q(server, &states_, buffer.data(), 3, 0x56, kId, 0, 4, 0);
    ASSERT_EQ(end, buffer.data() + 4);
    // Slot 0 empty, slot 1 patched at submission, slot 2 at a fixed address.
    EXPECT_EQ(Words(buffer.begin(), buffer.begin() + 4), (Words{0x41815803, 0, 0, 0x40020}));
}

TEST_F(StmProgramAllocationTest, TwoWordAddressesTakeTheWordAfterTheLast) {
    const uint32_t id = 12;
    table_.assign(SlotBase[id] + 4, __SvcTrackedAllocation{});
    states_.table = table_.data();
    states_.tableSize = uint32_t(table_.size());
    entry(id, 0) = {&patched_, 0, 0};
    buffer.assign(16, 0xCDCDCDCD);
    uint32_t* end = stmProgramAllocation_v7q(server, &states_, buffer.data(), 9, 0x16, id, 0, 1, 0);
    ASSERT_EQ(end, buffer.data() + 3);
    EXPECT_EQ(Words(buffer.begin(), buffer.begin() + 3), (Words{0x44805802, 0, 0}));
}

TEST_F(StmProgramAllocationTest, NothingBoundWritesNoHeader) {
    buffer.assign(16, 0xCDCDCDCD);
    EXPECT_EQ(stmProgramAllocation_v7q(server, &states_, buffer.data(), 3, 0x56, kId, 0, 4, 0), buffer.data());
    EXPECT_EQ(buffer[0], 0xCDCDCDCDu);
}

// Entries past the tracking table are not read.
TEST_F(StmProgramAllocationTest, StopsAtTheEndOfTheTable) {
    entry(kId, 7) = {&patched_, 0, 0};
    buffer.assign(64, 0xCDCDCDCD);
    uint32_t* end = stmProgramAllocation_v7q(server, &states_, buffer.data(), 3, 0x56, kId, 6, 40, 0);
    EXPECT_EQ(end, buffer.data() + 3);
    EXPECT_EQ(buffer[3], 0xCDCDCDCDu) << "only the two entries inside the table are written";
    EXPECT_EQ(stmProgramAllocation_v7q(server, &states_, buffer.data(), 3, 0x56, kId, 100, 4, 0), buffer.data());
    EXPECT_EQ(stmProgramAllocation_v7q(server, &states_, buffer.data(), 3, 0x56, MM_SLOT_KINDS, 0, 4, 0),
              buffer.data());
}

class StmProgramAllocationServerTest : public hwmtest::HwmServerTest {};

TEST_F(StmProgramAllocationServerTest, PatchedWordsAreRegistered) {
    const uint32_t id = HWM_DRIVERID_ITEM;
    MM_ALLOCATION_V7Q* a = newAllocation();
    std::vector<__SvcTrackedAllocation> table(SlotBase[id] + 4);
    table[SlotBase[id] + 2] = {a->hAllocation, 0x80, 0};
    CIL2_AllocationState states{table.data(), uint32_t(table.size()), 1, 0, 0, 0};
    inSpace(8, 4, [&](uint32_t** p) {
        *p = stmProgramAllocation_v7q(server, &states, *p, 3, 0x56, id, 0, 3, CM_ALLOCATION_WRITE);
    });
    ASSERT_EQ(flush(), CORE_OK);
    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 1u);
    ASSERT_EQ(subs[0].patchCount, 1u);
    const QV_PATCH_ENTRY& e = subs[0].patches[0];
    EXPECT_EQ(e.slot & 0xFFFFFF, SlotBase[id] + 2);
    EXPECT_EQ(e.kind, id);
    EXPECT_EQ(e.addressOffset, 0x80u);
    EXPECT_EQ(subs[0].allocations[e.kernelIndex].flags & QV_ALLOCATION_WRITTEN, QV_ALLOCATION_WRITTEN);
    // The patched dword is the third after the header.
    const uint32_t header = subs[0].words[e.location / 4 - 3];
    EXPECT_EQ(header, 0x41815803u);
}

// ---- Bookkeeping.

TEST_F(StmWritersTest, FfcUavEnableMarksOnlyChanges) {
    STM_SHADER_INSTANCE_V7Q instance{};
    instance.desc.propBytes[4] = 0x80;
    stmUpdateFfcUavEnable(server, &instance);
    EXPECT_EQ(server->stmDirty.secondDirty, 0x8);
    EXPECT_EQ(server->stmDirty.stateDirty, 0x4u);
    server->stmDirty.stateDirty = 0;
    stmUpdateFfcUavEnable(server, &instance);
    EXPECT_EQ(server->stmDirty.stateDirty, 0u);
    instance.desc.propBytes[4] = 0x7F;
    stmUpdateFfcUavEnable(server, &instance);
    EXPECT_EQ(server->stmDirty.secondDirty, 0);
    EXPECT_EQ(server->stmDirty.stateDirty, 0x4u);
}

TEST_F(StmWritersTest, SharedDirtyMaskAndTbrStatus) {
    stmDirtyShareDirtyMask(server);
    EXPECT_EQ(server->stmDirty.sharedDirty, 0xFFFFFFFFu);
    EXPECT_EQ(server->stmDirty.secondDirty, 0xF3);
    for (uint32_t s = 0; s <= 3; ++s) {
        TBRSetStatus(server, s);
        EXPECT_EQ(rmTbrStatus(server), s);
    }
    TBRSetStatus(server, 4);
    EXPECT_EQ(rmTbrStatus(server), 3u);
}

TEST_F(StmWritersTest, FfcConfigUpdateReportsTheZcullInstance) {
    server->zlx.lastInstance = 5;
    EXPECT_TRUE(written([&](uint32_t** p) { EXPECT_EQ(stmUpdateFfcConfig_v7q(server, &om, p), 5u); }).empty());
}

TEST_F(StmWritersTest, DumpBufferStaysInTheProcess) {
    const std::string longName(100, 'n');
    const uint32_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(stmDumpBufferEscape_v7q(server, data, sizeof data, longName.c_str()), 0u);
    EXPECT_EQ(stmDumpBufferEscape_v7q(server, nullptr, 0, nullptr), 0u);
}

// ---- Predicates.

TEST(StmPredicates, MsaaMasks) {
    const uint32_t expected[] = {1, 3, 15, 255, 65535, 1, 1};
    for (uint32_t mode = 0; mode < 7; ++mode) EXPECT_EQ(stmGetMsaaMaskByMsaaMode(mode), expected[mode]) << mode;
}

TEST(StmPredicates, UsedGpcsFromTheSliceMask) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},        {0x1, 0x1},          {0x8, 0x1},
                                                   {0x10F0, 0xA}, {0xF0000000u, 0x80}, {0xFFFFFFFFu, 0xFF}};
    for (const auto& c : cases) {
        CIL2Server_v7q* s = new CIL2Server_v7q{};
        s->sliceMask = c.first;
        uint32_t mask = 99;
        stmGetGpcUsedMask(s, &mask);
        EXPECT_EQ(mask, c.second) << std::hex << c.first;
        delete s;
    }
    uint32_t mask = 99;
    stmGetGpcUsedMask(nullptr, &mask);
    EXPECT_EQ(mask, 0u);
}

TEST(StmPredicates, FormatClasses) {
    EXPECT_EQ(stmIsFp32PerChannelFormat_v7q(HSF_D32_FLOAT), 1u);
    EXPECT_EQ(stmIsFp32PerChannelFormat_v7q(HSF_R32G32B32_FLOAT), 1u);
    EXPECT_EQ(stmIsFp32PerChannelFormat_v7q(HSF_R16_FLOAT), 0u);
    EXPECT_EQ(stmIsUnormOrSnormFormat_v7q(HSF_B8G8R8X8_UNORM_SRGB), 1u);
    EXPECT_EQ(stmIsUnormOrSnormFormat_v7q(HSF_R10G10B10A2_UNORM), 1u);
    EXPECT_EQ(stmIsUnormOrSnormFormat_v7q(HSF_R8_SNORM), 2u);
    EXPECT_EQ(stmIsUnormOrSnormFormat_v7q(HSF_R16G16B16A16_SNORM), 2u);
    EXPECT_EQ(stmIsUnormOrSnormFormat_v7q(HSF_R16G16B16X16_UNORM), 0u);
    EXPECT_EQ(stmIsUnormOrSnormFormat_v7q(0xFFFFFFFF), 0u);
}

TEST(StmPredicates, EuBlendPatchFormats) {
    auto s = std::make_unique<CIL2Server_v7q>();
    APM_PATCH_HEADER app{};
    s->pAppPatch = &app;
    EXPECT_EQ(stmNeedEUBlendPatch_v7q(HSF_R16G16B16X16_SNORM, s.get()), 1u);
    EXPECT_EQ(stmNeedEUBlendPatch_v7q(HSF_R32G32B32X32_FLOAT, nullptr), 1u);
    EXPECT_EQ(stmNeedEUBlendPatch_v7q(HSF_R16_FLOAT, s.get()), 0u);
    EXPECT_EQ(stmNeedEUBlendPatch_v7q(HSF_R11G11B10_FLOAT, s.get()), 0u);
    app.recordNumber = 4;
    EXPECT_EQ(stmNeedEUBlendPatch_v7q(HSF_R16G16_FLOAT, s.get()), 1u);
    EXPECT_EQ(stmNeedEUBlendPatch_v7q(HSF_R16G16B16A16_FLOAT, s.get()), 0u);
    app.recordNumber = 0;
    s->options.EnableEUBForFloat = 1;
    for (uint32_t f : {HSF_R16_FLOAT, HSF_R16G16_FLOAT, HSF_R16G16B16_FLOAT, HSF_R16G16B16A16_FLOAT,
                       HSF_R11G11B10_FLOAT, HSF_B10G11R11_FLOAT})
        EXPECT_EQ(stmNeedEUBlendPatch_v7q(f, s.get()), 1u) << f;
    EXPECT_EQ(stmNeedEUBlendPatch_v7q(HSF_R8G8B8A8_UNORM, s.get()), 0u);
}

TEST(StmPredicates, BlendDestinationUse) {
    struct Case {
        uint32_t s, d, op, sa, da, opa;
        uint8_t entry;
    };
    const Case cases[] = {
        {1, 2, 1, 1, 2, 1, 0xF},  // destination kept: bits 0-1, and it is read
        {2, 1, 1, 2, 1, 1, 0x0},  // source only
        {1, 2, 4, 1, 2, 5, 0xC},  // min and max read the destination
        {1, 2, 2, 1, 2, 1, 0xE},  // subtract does not keep the colour
        {9, 1, 1, 1, 1, 1, 0x4},  // source factor 9 reads the colour
        {2, 1, 1, 7, 1, 1, 0x8},  // alpha factor 7 reads the alpha
        {11, 1, 1, 2, 1, 1, 0x8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stmUpdateOmBlendStateDRwEntry_v7q(c.s, c.d, c.op, c.sa, c.da, c.opa), c.entry)
            << c.s << " " << c.d << " " << c.op;
    uint8_t record[3] = {};
    stmUpdateOmBlendStateDRw_v7q(14, 15, 1, 14, 15, 1, record);
    EXPECT_EQ(record[0], 0xC);
    EXPECT_EQ(record[1], 0xF);  // 14 -> 1, 15 -> 2
    EXPECT_EQ(record[2], 0x0);  // 14 -> 2, 15 -> 1
}

}  // namespace
