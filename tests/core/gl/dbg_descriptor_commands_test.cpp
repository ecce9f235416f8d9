// Debug commands that place descriptors on a server over the simulated GPU:
// the descriptor ranges of every stage and the writes by name that go
// through them, UAV binding of named buffers, constant-buffer patches and
// the forced wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/chip/blt_2d.h"
#include "core/chip/cmd_words.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_resource.h"
#include "core/gl/dbg_command.h"
#include "core/services/cm.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/gl/dbg_named_buffer.h"

namespace {

using Words = std::vector<uint32_t>;

class DbgDescriptorTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        for (dbgtest::NamedBuffer& b : buffers_) rmDestroyResource_v7q(server, b.resource());
        HwmServerTest::TearDown();
    }

    void run(const std::string& line) { hwmProcessDebugCommand_v7q(server, line.c_str(), nullptr); }
    Words written(const std::string& line) {
        return ownSpaceWords([&] { run(line); });
    }
    // The last n words of the current buffer, for commands that may submit
    // on their way (the untyped binding's copy).
    Words lastWords(size_t n) {
        const __SvcEngineRec& e = service->engine[0];
        const size_t have = size_t(e.writePos - e.cmdBuffer);
        return Words(e.writePos - std::min(n, have), e.writePos);
    }
    Words pending() {
        const DBG_STATE_V7Q* d = dbgState(server);
        return Words(d->pending, d->pending + d->pendingCount);
    }
    // The words of a 3D-pipe drain, as the hardware manager writes them.
    Words drain() {
        std::vector<uint32_t> buf(64);
        uint32_t* p = buf.data();
        hwmDrain3DPipe(server, &p);
        return Words(buf.data(), p);
    }

    // A buffer of the given size, named in the debug state's table.
    DBG_NAMED_BUFFER_V7Q& namedBuffer(const char* name, uint32_t bytes) {
        buffers_.emplace_back();
        EXPECT_TRUE(dbgtest::makeNamedBuffer(server, name, bytes, buffers_.back()));
        return buffers_.back().named;
    }

    std::deque<dbgtest::NamedBuffer> buffers_;
};

Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The wait is for the newest fence of the 3D back end's channel; once
// written, nothing is left to wait for.
TEST_F(DbgDescriptorTest, ForcedWaitWaitsForTheNewestBackEndFence) {
    HWM_SYNC_FENCE_V7Q fence{};
    fence.code = HWM_SYNC_3D_BACK;
    hwmUpdateAndSendInternalFence_v7q(server, &fence, nullptr);
    const uint32_t channel = kHwmSyncUnits[8].channel;
    const uint32_t x = server->hwmFence.counter[channel];
    ASSERT_NE(x, 0u);
    EXPECT_EQ(written("FORCE_D_WAIT"), (Words{hwmWaitWord0(channel, x), hwmWaitWord1(channel, x)}));
    EXPECT_EQ(written("FORCE_D_WAIT"), Words{});
}

TEST_F(DbgDescriptorTest, UavBaseGivesEveryStageItsRange) {
    const Words expected = drain() + Words{0x44000001, 2, 0x44000401, 10} +  // block 8: first descriptor / 8, end / 8
                           drain() + Words{0x41800202, 16u << 20, 0xFFu << 20, 0x41800602, 80u << 20, 0xFFu << 20} +
                           // vertex/compute, hull, domain, geometry: base 16, count 64
                           Words{0x41814801, 0x4010, 0x41814C01, 0x4010, 0x41815001, 0x4010, 0x41815401, 0x4010} +
                           drain() + Words{0x44805401, 48};  // the pixel stage keeps 128 - 80
    EXPECT_EQ(written("FORCE_SET_3D_PS_USHARP_BASE 16 80"), expected);
    const DBG_STATE_V7Q* d = dbgState(server);
    EXPECT_EQ(d->uavDescBase, 16u);
    EXPECT_EQ(d->stageUav[2][0], 16u);
    EXPECT_EQ(d->stageUav[2][1], 64u);
    EXPECT_EQ(d->psUavCount, 48u);
}

// Texture and sampler windows, and the descriptor writes by name that land
// in the stage's window behind the prefix word that opens it.
TEST_F(DbgDescriptorTest, TextureSamplerBasesPlaceDescriptorWritesByName) {
    server->options.ForceCacheMode = 1;
    Words windows;
    for (uint32_t stage = 0; stage < 4; ++stage)
        windows = windows + Words{0x45004801 + 0x800 * stage, 0x2020, 0x45004C01 + 0x800 * stage, 0x2040};
    const Words expected = drain() + Words{0x45000001, 32, 0x45000401, 96 | 0x100} + windows + drain() +
                           Words{0x4A038401, 0x3060, 0x4A038801, 0x3090};
    EXPECT_EQ(written("FORCE_SET_3D_PS_TSSHARP_BASE 32 96"), expected);

    run("SET_REGISTER Reg_Tu_T_Sharp_Reg2_PS Res_Format 5 1");  // texture 1 of the pixel window at 96
    run("SET_REGISTER Reg_Tu_T_Sharp_Reg2_GS Res_Format 7 0");  // texture 0 of the geometry window at 32
    run("SET_REGISTER Reg_Tu_S_Sharp_Reg0_PS Degamma_En 1 0");  // sampler 0 of the pixel window at 144
    EXPECT_EQ(pending(), (Words{0x9A004000, 0x4A0D2202, 5u << 12, 0x1FFu << 12,  // 20/(0x102 + 6 + 6 x 96)
                                0x95000000, 0x45070A02, 7u << 12, 0x1FFu << 12,  // 10/(0x102 + 6 x 32)
                                0x9A004000, 0x4A127202, 1u << 30, 1u << 30}));   // 20/(0x13C + 6 x 144)
    EXPECT_EQ(dbgState(server)->descriptorRegsWritten, 1u);
}

TEST_F(DbgDescriptorTest, BindingANamedBufferWritesTypeTypedEnableAndDescriptor) {
    DBG_NAMED_BUFFER_V7Q& buf = namedBuffer("buf0", 4096);
    buf.descriptorType = 3;
    buf.typed = 1;
    buf.descriptor[1] = 0x1111111122222222ull;
    buf.descriptor[2] = 0x3333333344444444ull;
    buf.descriptor[3] = 0x5555555566666666ull;
    run("FORCE_SET_3D_PS_USHARP_BASE 16 80");
    run("SHADERUCFG HS 4 8");  // hull descriptors from 20
    const MM_ALLOCATION_V7Q& a = buf.resource->pAllocation[0];
    const uint32_t low = uint32_t(a.desc.gpuAddress), high = uint32_t(a.desc.gpuAddress >> 32) & 0xFF;
    const Words descriptor = {low, high, 0x22222222, 0x11111111, 0x44444444, 0x33333333, 0x66666666, 0x55555555};

    Words w = written("BINDUSHARP HS buf0 u3");  // bit 20 + 3 - 16 = 7
    ASSERT_GE(w.size(), 18u);
    EXPECT_EQ(Words(w.end() - 18, w.end()), Words({0x4180FA02, 3u << 28, 0xFu << 28,  // 3/62: type nibble 7
                                                   0x41813A02, 1u << 7, 1u << 7,      // 3/78: typed bit 7
                                                   0x4180EA02, 1u << 7, 1u << 7,      // 3/58: enable bit 7
                                                   0x44034008}) +  // 8/((3 + 20) x 8 + 24), eight words
                                                descriptor);
    // The address word is relocated at submission.
    EXPECT_NE(cmCheckAllocationState(service, 0, a.hAllocation), 0u);

    buf.typed = 0;
    w = written("BINDUSHARP PS buf0 u5");
    ASSERT_GE(w.size(), 18u);
    EXPECT_EQ(Words(w.end() - 18, w.end()), Words({0x44802E02, 3u << 20, 0xFu << 20,  // 9/11: type nibble 5
                                                   0x44804E02, 0, 1u << 5,            // 9/19: untyped
                                                   0x44802602, 1u << 5, 1u << 5,      // 9/9: enable bit 5
                                                   0x44010008}) +                     // 8/(5 x 8 + 24)
                                                descriptor);
    EXPECT_EQ(flush(), CORE_OK);
}

TEST_F(DbgDescriptorTest, UnknownNamesStagesAndSlotsBindNothing) {
    namedBuffer("buf0", 256);
    EXPECT_EQ(written("BINDUSHARP PS nobuf u1"), Words{});
    EXPECT_EQ(written("BINDUSHARP XS buf0 u1"), Words{});
    EXPECT_EQ(written("BINDUSHARP PS buf0 u200"), Words{});  // beyond the 128 descriptors
}

// The untyped form binds a copy of the buffer in the layout the shader
// reads, made once per layout, with the element stride kept on both.
TEST_F(DbgDescriptorTest, UntypedBindingBindsACopyInTheRequestedLayout) {
    DBG_NAMED_BUFFER_V7Q& buf = namedBuffer("raw", 4096);
    uint8_t* bytes = memoryOf(&buf.resource->pAllocation[0]);
    ASSERT_NE(bytes, nullptr);
    for (uint32_t i = 0; i < 4096; ++i) bytes[i] = uint8_t(i * 7);

    run("BINDUSHARP_UNTYPED PS raw u1 16 horz");
    Words w = lastWords(18);
    ASSERT_NE(buf.shadow, nullptr);
    EXPECT_EQ(buf.shadowLayout, uint32_t(DBG_LAYOUT_HORIZONTAL));
    EXPECT_EQ(buf.elementStride, 16u);
    EXPECT_EQ(buf.resource->StructureStride, 16u);
    EXPECT_EQ(buf.shadow->StructureStride, 16u);
    const uint8_t* copy = memoryOf(&buf.shadow->pAllocation[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, bytes, 4096), 0);
    const MM_ALLOCATION_V7Q& s = buf.shadow->pAllocation[0];
    ASSERT_GE(w.size(), 18u);
    EXPECT_EQ(w[w.size() - 14], 1u << 1);  // typed bit: horizontal layout
    EXPECT_EQ(w[w.size() - 8], uint32_t(s.desc.gpuAddress));

    RM_RESOURCE_V7Q* first = buf.shadow;
    run("BINDUSHARP_UNTYPED PS raw u1 0 horz");
    EXPECT_EQ(buf.shadow, first);  // same layout: the copy is kept
    run("BINDUSHARP_UNTYPED PS raw u1 0 groups");
    w = lastWords(18);
    ASSERT_EQ(w.size(), 18u);
    EXPECT_EQ(buf.shadowLayout, uint32_t(DBG_LAYOUT_GROUPED));
    EXPECT_EQ(buf.elementStride, 16u);
    EXPECT_EQ(w[w.size() - 14], 0u);  // not horizontal: untyped
    // The copy goes with the server's debug state (the simulated GPU's
    // leak check at teardown sees it).
}

// A constant buffer receives a buffer's address (relocated at submission)
// or its size through a 2D copy of data carried in the command buffer.
TEST_F(DbgDescriptorTest, ConstantBufferPatchesCarryAddressOrRange) {
    namedBuffer("cb", 256);
    DBG_NAMED_BUFFER_V7Q& src = namedBuffer("src", 1024);
    const MM_ALLOCATION_V7Q& a = src.resource->pAllocation[0];
    ASSERT_EQ(flush(), CORE_OK);
    ASSERT_EQ(cmCheckAllocationState(service, 0, a.hAllocation), 0u);

    Words w = written("SET_BUFFERADDRTOCB cb 4 src");
    auto immediate = [](const Words& words, uint32_t value) {
        for (size_t i = 0; i < words.size(); ++i)
            if ((words[i] & 0xFFFFF000u) == RM_2D_IMMEDIATE_WORD && i + 3 < words.size() && words[i + 3] == value)
                return true;
        return false;
    };
    EXPECT_TRUE(immediate(w, uint32_t(a.desc.gpuAddress)));
    EXPECT_NE(cmCheckAllocationState(service, 0, a.hAllocation), 0u);  // entered for relocation
    ASSERT_EQ(flush(), CORE_OK);

    w = written("SET_BUFFERRANGETOCB cb 6 src");
    EXPECT_TRUE(immediate(w, 1024));
    EXPECT_EQ(cmCheckAllocationState(service, 0, a.hAllocation), 0u);  // the range needs no relocation

    EXPECT_EQ(written("SET_BUFFERADDRTOCB cb 63 src"), Words{});  // 8 bytes at 252 do not fit in 256
    EXPECT_EQ(written("SET_BUFFERRANGETOCB cb 64 src"), Words{});
    EXPECT_EQ(written("SET_BUFFERADDRTOCB cb 0 nosuch"), Words{});
}

}  // namespace
