// The submission of a hand-built VPP register image on engine 9 as the
// simulated GPU recorded it (register program, address patches, closing
// words, access fences), the record's fence count, the signature write, and
// the failure paths of the kick-off and of the idle flush.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_kickoff.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "chip_device_fixture.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/svc_sync.h"

namespace {

constexpr uint32_t kVppMask = 1u << 9;
constexpr uint32_t kAny = 0xFFFFFFFF;
constexpr uint32_t kFill = 0x11223344;

// Where the operation's words start: behind the words the chip device's
// buffer notification writes at the start of every buffer.
uint32_t firstWord(const SimGpuSubmission& s) {
    return s.wordCount > 4 && s.words[2] == VPM_NOTIFY_HEADER ? VPM_NOTIFY_DWORDS : 0;
}

// Refuses a fresh buffer on the given engine: the reservation fails.
uint32_t refusedEngine = 0;
uint32_t refuseEngine(__ServiceRec* service, __SvcCmdBufferHookRec* rec) {
    if (rec->kind == 0 && service->currentEngine == refusedEngine) return 0;
    return vpmtest::notifyHook(service, rec);
}

class VppKickoff : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        ASSERT_EQ(memMan.Init(server, 0, 64, 64, 0), 0u);
        for (MM_ALLOCATION_V7Q* a : {&src, &dst, &sig})
            ASSERT_EQ(memMan.CreateAllocation(a, 65536, 2, 0, 0, 0), CORE_OK);
        param.reset(new VPP_Kickoff_Param{});
        // A fill of the destination's 64 x 64 four-byte pixels (the source
        // a surface of the same shape): a program the engine carries out.
        for (const auto& [field, value] : {std::pair<RegFieldId, uint32_t>{gb_src_fmt, 2},
                                           {gb_src_pitch, 256 / 32},
                                           {gb_src_width, 64},
                                           {gb_src_height, 64},
                                           {gb_scl_dst_fmt, 2},
                                           {gb_scl_dst_pitch, 256 / 32},
                                           {gb_dst_sf_width, 64},
                                           {gb_scl_dst_sf_height, 64},
                                           {gb_scl_dst_width, 64},
                                           {gb_scl_dst_height, 64},
                                           {gb_cl_right, 63},
                                           {gb_cl_bottom, 63},
                                           {gb_fixcolor_mode, 1},
                                           {gb_fixcolor_value, kFill}})
            regs.set(field, value);
    }
    void TearDown() override {
        for (MM_ALLOCATION_V7Q* a : {&src, &dst, &sig, &fence})
            if (a->hAllocation) memMan.DestroyAllocation(a);
        memMan.Destroy();
        ChipDeviceTest::TearDown();
    }

    // The blit pass's part of the build: the program, the source read at
    // register 0, the destination written at register 5.
    uint32_t build(MM_ALLOCATION_V7Q* source, MM_ALLOCATION_V7Q* destination, bool flush) {
        const uint32_t start = VPPAddRegisterProgram(param.get(), &regs);
        VPPReferenceRegister(&memMan, start, 0, source, VPP_SLOT_READ, 0, 0);
        VPPReferenceRegister(&memMan, start, 5, destination, VPP_SLOT_WRITE, 1, 0);
        param->srcAllocation = source;
        param->dstAllocation = destination;
        param->compressionFlush = flush;
        return start;
    }

    // Runs the kick-off with engine 0 selected; the engine-9 submission.
    bool kick(SimGpuSubmission* out, uint32_t expected = 0) {
        cmSetGPUSelection(service, 1);
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(vpm9_Kickoff_v7q(server, &memMan, param.get()), expected);
        EXPECT_EQ(cmGetGPUSelection(service), 1u) << "the GPU selection is restored";
        EXPECT_EQ(memMan.deferredCount, 0u) << "no reference is left for the next operation";
        const std::vector<SimGpuSubmission> all = simgpu::submissions();
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].engine == 9) {
                *out = all[i];
                return true;
            }
        return false;
    }

    static const QV_PATCH_ENTRY* patchAt(const SimGpuSubmission& s, uint32_t word) {
        for (uint32_t i = 0; i < s.patchCount; ++i)
            if (s.patches[i].location == 4 * word) return &s.patches[i];
        return nullptr;
    }
    static uint32_t handleOf(const SimGpuSubmission& s, const QV_PATCH_ENTRY& p) {
        return p.kernelIndex ? s.allocations[p.kernelIndex].hAllocation : 0;
    }
    static uint32_t handle(const MM_ALLOCATION_V7Q& a) { return mmGetKMHandle(a.hAllocation); }

    // Marks the allocation shared, so that its accesses are fenced.
    uint32_t share(MM_ALLOCATION_V7Q& a, uint32_t name) {
        __SvcCreateSyncObjectInfoRec sync{3, name, 0};
        EXPECT_EQ(svcCreateSyncObject2(service, &sync), 1);
        a.hAllocation->hSyncObject = sync.handle;
        a.hAllocation->callbackWord = 0x1'2345'6000 + 0x100 * name;
        return sync.handle;
    }
    void unshare(MM_ALLOCATION_V7Q& a, uint32_t sync) {
        a.hAllocation->hSyncObject = 0;
        const __SvcDestroySyncObjectInfoRec destroy{sync};
        EXPECT_EQ(svcDestroySyncObject2(service, &destroy), 1);
    }

    VPM9_MemMan_v7q memMan;
    MM_ALLOCATION_V7Q src{}, dst{}, sig{}, fence{};
    std::unique_ptr<VPP_Kickoff_Param> param;
    Vpp_Global_regs regs{};
};

TEST_F(VppKickoff, RegisterProgramWithItsPatchesOnEngineNine) {
    EXPECT_EQ(build(&src, &dst, true), 0u);
    ASSERT_EQ(param->commandCount, VPP_PROGRAM_WORDS);
    SimGpuSubmission s{};
    ASSERT_TRUE(kick(&s));
    const uint32_t at = firstWord(s);
    ASSERT_GE(s.wordCount, at + VPP_PROGRAM_WORDS + 1);
    const uint32_t* w = s.words + at;
    EXPECT_EQ(w[0], 0x4800007Fu);    // registers 0-126
    EXPECT_EQ(w[128], 0x4801FC7Fu);  // registers 127-253
    EXPECT_EQ(w[256], 0x4803F80Fu);  // registers 254-268
    EXPECT_EQ(w[272], 0xC0000000u);  // end of the program
    EXPECT_EQ(w[273], 0xC4000000u);  // compression flush of a compressible destination
    for (uint32_t r = 0; r < VPP_REG_COUNT; ++r) {
        if (r == 0 || r == 5) continue;  // the patched base words
        EXPECT_EQ(w[VPPRegisterWordIndex(0, r)], regs.reg[r]) << "register " << r;
    }
    // The engine filled the destination.
    void* cpu = nullptr;
    memMan.GetBuffer(&dst, &cpu, 1, 0, 0);
    ASSERT_NE(cpu, nullptr);
    uint32_t last = 0;
    memcpy(&last, static_cast<const uint8_t*>(cpu) + 63 * 256 + 63 * 4, 4);
    memMan.ReleaseBuffer(&dst);
    EXPECT_EQ(last, kFill);
    struct Ref {
        uint32_t word, kind, handle;
    };
    const Ref refs[] = {
        {1, VPP_SLOT_READ, handle(src)},   // gb_src_sf_base
        {6, VPP_SLOT_WRITE, handle(dst)},  // gb_scl_dst_sf_base
    };
    for (const Ref& r : refs) {
        const QV_PATCH_ENTRY* p = patchAt(s, at + r.word);
        ASSERT_NE(p, nullptr) << "word " << r.word;
        EXPECT_EQ(p->kind & 0xff, r.kind) << "word " << r.word;
        EXPECT_EQ(handleOf(s, *p), r.handle) << "word " << r.word;
    }
    EXPECT_EQ(param->fenceValue, 1u);
}

TEST_F(VppKickoff, ClosingWordsAndAccessFences) {
    struct Case {
        bool flush;
        bool sameAllocation;
        std::vector<uint32_t> after;  // the words after the end word, up to the core's own
    };
    // An access-finished point: the fence write of the allocation's shared
    // address (low, high) and the core's value (two words, any).
    auto point = [](uint32_t low) { return std::vector<uint32_t>{0x89000064, low, 0x1, kAny, kAny}; };
    auto join = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        // force-uncompressed destination, shared source and destination:
        // one access-finished point for each
        {false, false, join(point(0x23456100), point(0x23456200))},
        // compressible destination: the flush first
        {true, false, join({0xC4000000}, join(point(0x23456100), point(0x23456200)))},
        // source and destination in one allocation: a single point
        {false, true, point(0x23456100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flush " << c.flush << ", same " << c.sameAllocation);
        *param = VPP_Kickoff_Param{};
        const uint32_t syncSrc = share(src, 1);
        const uint32_t syncDst = share(dst, 2);
        build(&src, c.sameAllocation ? &src : &dst, c.flush);
        SimGpuSubmission s{};
        ASSERT_TRUE(kick(&s));
        const uint32_t* w = s.words + firstWord(s) + VPP_PROGRAM_WORDS;
        ASSERT_GE(s.wordCount, firstWord(s) + VPP_PROGRAM_WORDS + c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i) {
            if (c.after[i] == kAny) continue;
            EXPECT_EQ(w[i], c.after[i]) << "word " << i << " after the end";
        }
        const size_t next = c.after.size();
        EXPECT_NE(w[next], 0xC4000000u);
        EXPECT_NE(w[next], 0x89000064u) << "no further access point";
        unshare(src, syncSrc);
        unshare(dst, syncDst);
    }
}

TEST_F(VppKickoff, FenceCountAndSignatureWrite) {
    ASSERT_EQ(memMan.CreateAllocation(&fence, 4096, 2, 1, 0, 0), CORE_OK);
    build(&src, &dst, false);
    param->fenceAllocation = &fence;
    param->signatureAllocation = &sig;
    server->options.VideoSigMode = 2;
    server->video.SignatureMode = 2;
    server->video.SignaturePending = 0;
    const uint32_t words = param->commandCount;
    SimGpuSubmission s{};
    ASSERT_TRUE(kick(&s));
    // Without the C-model hook no fence words go out, yet the count moves.
    EXPECT_EQ(param->fenceValue, 1u);
    const uint32_t at = firstWord(s) + VPP_PROGRAM_WORDS;
    EXPECT_EQ(s.words[at], 0x38000402u);      // signature write
    EXPECT_EQ(s.words[at + 2], 0x01000000u);  //
    const QV_PATCH_ENTRY* p = patchAt(s, at + 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind & 0xff, VPP_SLOT_SIGNATURE);
    EXPECT_EQ(handleOf(s, *p), handle(sig));
    EXPECT_EQ(server->video.SignaturePending, 1u);

    // The same record again: the count goes on, the words are the record's.
    server->options.VideoSigMode = 0;
    server->video.SignatureMode = 0;
    server->video.SignaturePending = 0;
    const uint32_t count = param->fenceValue;
    *param = VPP_Kickoff_Param{};
    param->fenceValue = count;
    build(&src, &dst, false);
    EXPECT_EQ(param->commandCount, words);
    ASSERT_TRUE(kick(&s));
    EXPECT_EQ(param->fenceValue, 2u);
    EXPECT_NE(s.words[firstWord(s) + VPP_PROGRAM_WORDS], 0x38000402u);
    EXPECT_EQ(server->video.SignaturePending, 0u);
}

TEST_F(VppKickoff, RefusedSpaceDropsTheReferencesAndRestoresTheSelection) {
    SimGpuSubmission s{};
    // A submission leaves engine 9 with a fresh buffer, which the refusal
    // below then keeps from opening.
    build(&src, &dst, true);
    ASSERT_TRUE(kick(&s));
    *param = VPP_Kickoff_Param{};
    build(&src, &dst, true);
    refusedEngine = 9;
    service->bufferHook = refuseEngine;
    EXPECT_FALSE(kick(&s, VPP_ERR_FAILED)) << "nothing is submitted";
    service->bufferHook = vpmtest::notifyHook;
    EXPECT_EQ(param->fenceValue, 0u);

    // The next operation through the manager carries its own references
    // only: the program's two and nothing at the failed one's positions.
    *param = VPP_Kickoff_Param{};
    const uint32_t start = VPPAddRegisterProgram(param.get(), &regs);
    VPPReferenceRegister(&memMan, start, 5, &dst, VPP_SLOT_WRITE, 1, 0);
    ASSERT_TRUE(kick(&s));
    const uint32_t at = firstWord(s);
    EXPECT_EQ(patchAt(s, at + 1), nullptr) << "the failed operation's source reference is gone";
    ASSERT_NE(patchAt(s, at + 6), nullptr);
    EXPECT_EQ(handleOf(s, *patchAt(s, at + 6)), handle(dst));
}

TEST_F(VppKickoff, RefusedSubmissionIsAFailure) {
    build(&src, &dst, false);
    // Whatever the set-up left in other engines goes out first, so the
    // refused submission is the operation's own.
    EXPECT_EQ(cmFlush(service, 0), CORE_OK);
    simGpuFailCall("qvRender", 1, svctest::kInjected);
    SimGpuSubmission s{};
    kick(&s, VPP_ERR_FAILED);
    // The record itself is sound: the next submission goes out.
    *param = VPP_Kickoff_Param{};
    build(&src, &dst, false);
    EXPECT_TRUE(kick(&s));
}

TEST_F(VppKickoff, RecordsWithoutRoomAreRefused) {
    param->commandCount = VPP_KICKOFF_MAX_WORDS - VPP_PROGRAM_WORDS + 1;
    EXPECT_EQ(VPPAddRegisterProgram(param.get(), &regs), VPP_KICKOFF_MAX_WORDS);
    EXPECT_EQ(param->commandCount, VPP_KICKOFF_MAX_WORDS - VPP_PROGRAM_WORDS + 1) << "nothing appended";
    param->commandCount = VPP_KICKOFF_MAX_WORDS + 1;
    cmSetGPUSelection(service, 1);
    EXPECT_EQ(vpm9_Kickoff_v7q(server, &memMan, param.get()), VPP_ERR_INVALID);
    EXPECT_EQ(cmGetGPUSelection(service), 1u);
}

TEST_F(VppKickoff, IdleFlushFailuresRestoreTheSelection) {
    struct Case {
        bool refuseSpace;
        bool refuseSubmission;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        cmSetGPUSelection(service, kVppMask);
        if (c.refuseSpace) {
            // engine 0's buffer must be fresh for the refusal to bite
            ASSERT_EQ(vpm9_FlushAndWaitIdle(server, 0), 0u);
            refusedEngine = 0;
            service->bufferHook = refuseEngine;
        }
        if (c.refuseSubmission) simGpuFailCall("qvRender", 1, svctest::kInjected);
        EXPECT_EQ(vpm9_FlushAndWaitIdle(server, 0), VPP_NOT_AVAILABLE) << c.refuseSpace;
        EXPECT_EQ(cmGetGPUSelection(service), kVppMask) << c.refuseSpace;
        service->bufferHook = vpmtest::notifyHook;
    }
    cmSetGPUSelection(service, 1);
}

}  // namespace
