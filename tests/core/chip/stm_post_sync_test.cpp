// Post-state internal syncs: which access each bound resource records, the
// masks they consume, and the waits they write.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/chip/stm_post_sync.h"
#include "core/server/server_v7q.h"
#include "tests/core/chip/hwm_test_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

// A resource with its own fence bookkeeping, and views of it.
struct TestResource {
    HWM_SYNC_RESOURCE_V7Q sync{};
    RM_RESOURCE_V7Q resource{};
    RM_VIEW_V7Q view{};
    TestResource() {
        resource.pSyncInfo = &sync;
        view.pResource = &resource;
    }
    bool readBy(uint32_t unit) const { return (sync.readerMask & (1u << unit)) != 0; }
    bool writtenBy(uint32_t unit) const { return sync.writerValid && sync.writerUnit == unit; }
    bool untouched() const { return !sync.hasFences; }
};

class StmPostSyncTest : public hwmtest::HwmWordsTest {
protected:
    void SetUp() override {
        HwmWordsTest::SetUp();
        arg_ = std::make_unique<STM_POSTSYNC_UPDATE_ARG_V7Q>();
        arg = arg_.get();
        wait = &server->stmSyncWait;
    }
    TestResource& make() { return res_.emplace_back(); }
    // A fresh caller buffer's write pointer.
    uint32_t*& bufferPos() {
        buffer.assign(4096, 0xCDCDCDCD);
        pos_ = buffer.data();
        return pos_;
    }
    uint32_t* pos_ = nullptr;

    std::unique_ptr<STM_POSTSYNC_UPDATE_ARG_V7Q> arg_;
    STM_POSTSYNC_UPDATE_ARG_V7Q* arg = nullptr;
    HWM_SYNC_FENCE_V7Q* wait = nullptr;
    std::deque<TestResource> res_;
};

// Each stage's sync records the access its code names: unit (low byte) and
// read or write (bits 24-27).
TEST_F(StmPostSyncTest, EachBindingRecordsItsAccess) {
    TestResource& ib = make();
    TestResource& vb = make();
    TestResource& vsView = make();
    TestResource& gsView = make();
    TestResource& so = make();
    TestResource& rt = make();
    TestResource& uav1 = make();
    TestResource& uav2 = make();
    arg->ib = &ib.resource;
    arg->ibFlag = 1;
    arg->vbMask = 1 << 3;
    arg->vb[3] = &vb.resource;
    arg->stage[STM_SYNC_STAGE_VS].srvMask[0] = 1;
    arg->stage[STM_SYNC_STAGE_VS].srv[0] = &vsView.view;
    arg->stage[STM_SYNC_STAGE_GS].srvMask[1] = 1 << 4;
    arg->stage[STM_SYNC_STAGE_GS].srv[36] = &gsView.view;
    arg->stage[STM_SYNC_STAGE_GS].flag = 1;
    arg->soMask = 1 << 1;
    arg->so[1] = &so.resource;
    arg->rtMask = 1 << 7;
    arg->rt[7] = &rt.view;
    arg->uavMask[0] = 1 << 2;
    arg->uavMask[1] = 1 << 5;
    arg->uav[2] = &uav1.view;
    arg->uav[5] = &uav2.view;

    stmSendPostStateInternalSync(server, &bufferPos(), arg);

    EXPECT_TRUE(ib.readBy(1));       // 0x40001
    EXPECT_TRUE(vb.readBy(0));       // 0x10000: vertex stage flag clear
    EXPECT_TRUE(vsView.readBy(0));   // 0x30000
    EXPECT_TRUE(gsView.readBy(1));   // 0x70001: flag set
    EXPECT_TRUE(so.writtenBy(7));    // 0x1110007
    EXPECT_TRUE(rt.writtenBy(8));    // 0x1130008
    EXPECT_TRUE(uav1.writtenBy(2));  // 0x1100002: first mask
    EXPECT_TRUE(uav2.writtenBy(6));  // 0x1120006: second mask
    // Every fence went into the state writers' fence record.
    EXPECT_EQ(server->stmSyncFence.requestMask, (1u << 0) | (1u << 1) | (1u << 2) | (1u << 6) | (1u << 7) | (1u << 8));
}

TEST_F(StmPostSyncTest, MasksAreConsumed) {
    TestResource& r = make();
    arg->vbMask = 0xFFFF;
    for (auto& v : arg->vb) v = &r.resource;
    for (auto& s : arg->stage) {
        for (auto& m : s.srvMask) m = 0xFFFFFFFF;
        s.srv[0] = &r.view;
    }
    arg->soMask = 0xFFFFFFFF;
    arg->rtMask = 0xFF;
    arg->uavMask[0] = arg->uavMask[1] = 0xFFFFFFFF;
    server->apiVersion = 12;
    stmSendPostStateInternalSync(server, &bufferPos(), arg);
    EXPECT_EQ(arg->vbMask, 0);
    for (auto& s : arg->stage)
        for (uint32_t m : s.srvMask) EXPECT_EQ(m, 0u);
    EXPECT_EQ(arg->soMask, 0u);
    EXPECT_EQ(arg->rtMask, 0);
    EXPECT_EQ(arg->uavMask[0], 0u);
    EXPECT_EQ(arg->uavMask[1], 0u);
}

TEST_F(StmPostSyncTest, ViewBitOfTheThirdWordNamesView69) {
    TestResource& r = make();
    uint32_t mask[4] = {0, 0, 1u << 5, 0};
    std::vector<RM_VIEW_V7Q*> views(STM_SYNC_SRV_SLOTS, nullptr);
    views[69] = &r.view;
    stmiInternalSync_ShaderTex(server, wait, mask, views.data(), 0x30004);
    EXPECT_TRUE(r.readBy(4));
    EXPECT_EQ(mask[2], 0u);
}

TEST_F(StmPostSyncTest, PixelViewsTakeBothReadsWhenTheFlagIsClear) {
    TestResource& clear = make();
    arg->stage[STM_SYNC_STAGE_PS].srvMask[0] = 1;
    arg->stage[STM_SYNC_STAGE_PS].srv[0] = &clear.view;
    stmiInternalSync_Ps(server, wait, arg);
    EXPECT_TRUE(clear.readBy(3));  // 0xA0003
    EXPECT_TRUE(clear.readBy(4));  // 0xB0004

    TestResource& flagged = make();
    arg->stage[STM_SYNC_STAGE_PS].srvMask[0] = 1;
    arg->stage[STM_SYNC_STAGE_PS].srv[0] = &flagged.view;
    arg->stage[STM_SYNC_STAGE_PS].flag = 1;
    stmiInternalSync_Ps(server, wait, arg);
    EXPECT_TRUE(flagged.readBy(5));  // 0xD0005
    EXPECT_FALSE(flagged.readBy(3));
}

TEST_F(StmPostSyncTest, TessellationStagesOnlyAboveVersion11) {
    TestResource& hs = make();
    TestResource& ds = make();
    arg->stage[STM_SYNC_STAGE_HS].srvMask[0] = 1;
    arg->stage[STM_SYNC_STAGE_HS].srv[0] = &hs.view;
    arg->stage[STM_SYNC_STAGE_DS].srvMask[0] = 1;
    arg->stage[STM_SYNC_STAGE_DS].srv[0] = &ds.view;
    server->apiVersion = 11;
    stmiInternalSync_Hs(server, wait, arg);
    stmiInternalSync_Ds(server, wait, arg);
    EXPECT_TRUE(hs.untouched());
    EXPECT_TRUE(ds.untouched());
    EXPECT_EQ(arg->stage[STM_SYNC_STAGE_HS].srvMask[0], 1u) << "an unsynced mask stays";
    server->apiVersion = 12;
    stmiInternalSync_Hs(server, wait, arg);
    stmiInternalSync_Ds(server, wait, arg);
    EXPECT_TRUE(hs.readBy(0));
    EXPECT_TRUE(ds.readBy(0));
}

// Depth and stencil follow the Z-cull key: units 12 (write) or 11 (read).
struct DepthCase {
    uint8_t keyByte0, keyByte1;
    bool depthWrite, stencilWrite;
};

TEST_F(StmPostSyncTest, DepthAndStencilCodesFollowTheZcullKey) {
    const DepthCase cases[] = {
        {0x00, 0x00, false, false}, {0x20, 0x00, true, false},  {0x00, 0x10, false, true},
        {0x00, 0x40, false, true},  {0xDF, 0x8F, false, false}, {0x20, 0x70, true, true},
    };
    for (const DepthCase& c : cases) {
        TestResource& depth = make();
        TestResource& stencil = make();
        arg->depthFlag = 1;
        arg->depth = &depth.resource;
        arg->stencil = &stencil.resource;
        server->zlx.current.w[0] = c.keyByte0;
        server->zlx.current.w[1] = c.keyByte1;
        stmiInternalSync_DepthStencil(server, wait, arg);
        EXPECT_EQ(depth.writtenBy(12), c.depthWrite) << int(c.keyByte0);
        EXPECT_EQ(depth.readBy(11), !c.depthWrite) << int(c.keyByte0);
        EXPECT_EQ(stencil.writtenBy(12), c.stencilWrite) << int(c.keyByte1);
        EXPECT_EQ(stencil.readBy(11), !c.stencilWrite) << int(c.keyByte1);
    }
    TestResource& skipped = make();
    arg->depthFlag = 0;
    arg->depth = &skipped.resource;
    stmiInternalSync_DepthStencil(server, wait, arg);
    EXPECT_TRUE(skipped.untouched());
}

TEST_F(StmPostSyncTest, MissingResourcesAndSlotsAreSkipped) {
    TestResource& r = make();
    arg->rtMask = 0x3;
    arg->rt[1] = &r.view;  // slot 0 empty
    RM_VIEW_V7Q noResource{};
    arg->uavMask[0] = 1;
    arg->uav[0] = &noResource;
    arg->soMask = 0x80000000u;  // a slot with nothing bound
    stmSendPostStateInternalSync(server, &bufferPos(), arg);
    EXPECT_TRUE(r.writtenBy(8));
    EXPECT_EQ(arg->rtMask, 0);
}

// A render target last written by a dispatch whose fence went out: the
// draw waits for it before writing again.
TEST_F(StmPostSyncTest, WritesTheWaitForAnEarlierWriter) {
    TestResource& rt = make();
    rt.sync.hasFences = 1;
    rt.sync.writerValid = 1;
    rt.sync.writerUnit = 12;  // channel 2
    rt.sync.writerValue = 1;
    server->hwmFence.counter[2] = 1;
    server->hwmFence.sent[2] = 1;
    arg->rtMask = 1;
    arg->rt[0] = &rt.view;
    const Words w = written([&](uint32_t** p) { stmSendPostStateInternalSync(server, p, arg); });
    EXPECT_EQ(w, (Words{0x20880001, 0x20800001}));
    EXPECT_EQ(server->hwmFence.waited[2], 1u);
}

TEST_F(StmPostSyncTest, NothingToWaitForWritesNothing) {
    TestResource& r = make();
    arg->rtMask = 1;
    arg->rt[0] = &r.view;
    EXPECT_TRUE(written([&](uint32_t** p) { stmSendPostStateInternalSync(server, p, arg); }).empty());
}

TEST_F(StmPostSyncTest, NullArgumentsAreIgnored) {
    uint32_t mask = 1;
    stmSendPostStateInternalSync(server, &bufferPos(), nullptr);
    stmSendPostStateInternalSync(nullptr, &bufferPos(), arg);
    stmiInternalSync_ShaderCb(server, wait, &mask, nullptr, 1);
    stmiInternalSync_Uav(server, nullptr, &mask, arg->uav, 1);
    EXPECT_EQ(mask, 1u);
}

TEST_F(StmPostSyncTest, ConstantBuffersTakeTheCallersCode) {
    TestResource& a = make();
    TestResource& b = make();
    uint32_t mask = (1u << 2) | (1u << 31);
    std::vector<RM_RESOURCE_V7Q*> cb(STM_SYNC_CB_SLOTS, nullptr);
    cb[2] = &a.resource;
    cb[31] = &b.resource;
    stmiInternalSync_ShaderCb(server, wait, &mask, cb.data(), 0x20009);
    EXPECT_TRUE(a.readBy(9));
    EXPECT_TRUE(b.readBy(9));
    EXPECT_EQ(mask, 0u);
}

}  // namespace
