// The chip video device on the simulated GPU: construction over the core
// server, the hardware context, the buffer notification, caps, and the
// forwarding slots.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "chip_device_fixture.h"
#include "core/chip/hwm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_create.h"

namespace {

using vpmtest::ChipDeviceTest;

TEST_F(ChipDeviceTest, ServerIsTheVideoDevicesKind) {
    EXPECT_EQ(static_cast<void*>(server), static_cast<void*>(reinterpret_cast<uint8_t*>(device) +
                                                             (CalcChipDeviceSize_v7q() - CalcServerSize_v7q(nullptr))));
    EXPECT_EQ(server->apiKind, 0x30000u);
    EXPECT_EQ(server->subKind, 0u);
    EXPECT_EQ(server->apiVersion, 9u);
    EXPECT_EQ(server->pService, service);
    // Not one of the core's video kinds: the presets of every other client,
    // among them the default register partitions (the video kinds run no
    // compute or pixel stages at these places).
    EXPECT_EQ(server->kindPreset, 8u);
    EXPECT_EQ(server->partition[CIL2_PART_COMPUTE][0].count, 17u);
    EXPECT_EQ(server->partition[CIL2_PART_PIXEL][0].start, 132u);
    EXPECT_EQ(server->options.VideoCompression, 1u);
}

class ChipDeviceRegistryTest : public ChipDeviceTest {
    void beforeConstruct() override {
        root_.writeFile("/etc/X11/reg_option.conf", "QVDW_VideoCompression,REG_DWORD,0\n");
    }
};

TEST_F(ChipDeviceRegistryTest, VideoCompressionIsForcedOn) { EXPECT_EQ(server->options.VideoCompression, 1u); }

TEST_F(ChipDeviceTest, AFailedHardwareContextGivesTheServerBack) {
    // The fixture's device goes; a second one is built in fresh memory, once
    // to count its allocations and once with the last of them (the notify
    // allocation) failing.
    EXPECT_EQ(device->Destroy(), 0u);
    device->~CIL2Device9_v7q();
    device = nullptr;
    std::vector<uint8_t*> blocks;
    auto build = [&](CIL2Device9_v7q** out) {
        uint8_t* memory = static_cast<uint8_t*>(std::aligned_alloc(64, (CalcChipDeviceSize_v7q() + 63) / 64 * 64));
        blocks.push_back(memory);
        service->clientContext = memory;
        const VPM_CONSTRUCT_ARG arg{&adapter_, service, gpuCount, memory};
        return CIL2Device9_v7q::Construct(&arg, out);
    };
    const uint32_t before = simGpuCallsOf("qvCreateAllocation");
    CIL2Device9_v7q* counted = nullptr;
    ASSERT_EQ(build(&counted), CORE_OK);
    const uint32_t allocations = simGpuCallsOf("qvCreateAllocation") - before;
    ASSERT_GT(allocations, 0u);
    counted->Destroy();
    counted->~CIL2Device9_v7q();

    qv_set_log_level(2);
    simGpuFailCall("qvCreateAllocation", allocations, svctest::kInjected);
    CIL2Device9_v7q* failed = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(coreFailed(build(&failed)));
    fflush(stderr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CIL2Device9: InitHardwareContext failed!\r\n"),
              std::string::npos);
    // Nothing of the server is left for the leak check; destroying again is harmless.
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->Destroy(), 0u);
    failed->~CIL2Device9_v7q();
    service->bufferHook = nullptr;
    service->clientContext = nullptr;
    for (uint8_t* b : blocks) std::free(b);
}

TEST_F(ChipDeviceTest, HardwareContextHasTheNotifyAllocationAndEngineZeroSelected) {
    EXPECT_EQ(gpuCount, 10u);
    EXPECT_EQ(device->gpuCount(), 10u);
    const MM_ALLOCATION_V7Q& notify = device->notifyAllocation();
    ASSERT_NE(notify.hAllocation, nullptr);
    EXPECT_GE(notify.desc.size, VPM_NOTIFY_ALLOCATION_BYTES);
    EXPECT_EQ(cmGetGPUSelection(service), 1u);
}

// Writes one word on the engine and submits; the engine's last submission.
SimGpuSubmission submitOneWord(__ServiceRec* service, uint32_t engine) {
    cmSetGPUSelection(service, 1u << engine);
    uint32_t* pos = nullptr;
    CMARG_GETSPACE get{4, 1, 1, &pos, 0};
    EXPECT_EQ(cmGetSpace(service, &get), CORE_OK);
    *pos = 0xABCD0000 | engine;
    CMARG_RELEASESPACE rel{engine, 1};
    EXPECT_EQ(cmReleaseSpace(service, &rel), CORE_OK);
    EXPECT_EQ(cmFlush(service, 0), CORE_OK);
    cmSetGPUSelection(service, 1);
    SimGpuSubmission last{};
    for (const SimGpuSubmission& s : simgpu::submissions())
        if (s.context == service->engine[engine].hContext) last = s;
    return last;
}

// The patch entries' kernel handles at a word of a submission.
std::vector<uint32_t> patchedAt(const SimGpuSubmission& s, uint32_t word) {
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < s.patchCount; ++i)
        if (s.patches[i].location == word * 4 && s.patches[i].kernelIndex)
            handles.push_back(s.allocations[s.patches[i].kernelIndex].hAllocation);
    return handles;
}

TEST_F(ChipDeviceTest, NotifyOpensEngineZeroBuffersWithThePatchedNotifyAddress) {
    const uint32_t notifyHandle = mmGetKMHandle(device->notifyAllocation().hAllocation);
    for (uint32_t engine : {0u, 1u}) {
        SCOPED_TRACE(engine);
        const SimGpuSubmission s = submitOneWord(service, engine);
        ASSERT_NE(s.words, nullptr);
        const uint32_t* end = s.words + s.length / 4;
        const uint32_t* header = std::find(s.words, end, VPM_NOTIFY_HEADER);
        ASSERT_NE(header, end);
        ASSERT_GE(header - s.words, 2);
        const uint32_t first = uint32_t(header - s.words) - 2;
        // The notify words open the buffer: two address words, the header and
        // the word the core fills with the buffer's length; then the
        // client's own.
        EXPECT_EQ(first, 0u);
        EXPECT_EQ((s.words[first + 3] & CM_HEADER_LENGTH_MASK) >> CM_HEADER_LENGTH_SHIFT, s.length);
        EXPECT_EQ(s.words[first + 4], 0xABCD0000u | engine);
        const std::vector<uint32_t> patched = patchedAt(s, first);
        if (engine == 0)
            EXPECT_EQ(patched, std::vector<uint32_t>{notifyHandle});
        else
            EXPECT_TRUE(patched.empty()) << "only engine 0 names the notify allocation";
    }
}

TEST_F(ChipDeviceTest, NotifyKinds) {
    // Kind 0 on another engine: the four words, nothing registered.
    cmSetGPUSelection(service, 1u << 3);
    uint32_t words[4] = {9, 9, 9, 9};
    VPM_NOTIFY_ARG open{VPM_NOTIFY_OPEN, 100, words};
    EXPECT_EQ(device->Notify(&open), 0u);
    EXPECT_EQ(open.value, 4u);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 4), (std::vector<uint32_t>{0, 0, VPM_NOTIFY_HEADER, 0}));
    EXPECT_EQ(server->video.RemainingCmdSpace, 96u);
    cmSetGPUSelection(service, 1);

    VPM_NOTIFY_ARG close{VPM_NOTIFY_CLOSE, 50, nullptr};
    EXPECT_EQ(device->Notify(&close), 0u);
    EXPECT_EQ(close.value, 0u);

    VPM_NOTIFY_ARG slots{VPM_NOTIFY_SLOT_COUNT, 0, nullptr};
    EXPECT_EQ(device->Notify(&slots), 0u);
    EXPECT_EQ(slots.value, SlotBase[MM_SLOT_KINDS - 1]);

    VPM_NOTIFY_ARG other{7, 33, nullptr};
    EXPECT_EQ(device->Notify(&other), 0u);
    EXPECT_EQ(other.value, 33u);
}

TEST_F(ChipDeviceTest, CapsByChipId) {
    ASSERT_NE(server->pHWMInfo, nullptr);
    EXPECT_EQ(server->pHWMInfo->chipId, 27u);  // the simulated adapter
    const uint32_t saved = server->pHWMInfo->chipId;
    qv_set_log_level(2);
    const struct { uint32_t chipId, caps; } cases[] = {{27, 11}, {23, 27}, {22, 4}, {20, 0}, {0, 0}};
    for (const auto& c : cases) {
        server->pHWMInfo->chipId = c.chipId;
        testing::internal::CaptureStderr();
        EXPECT_EQ(device->GetCaps(), c.caps) << c.chipId;
        fflush(stderr);
        const std::string out = testing::internal::GetCapturedStderr();
        if (c.caps == 0)
            EXPECT_EQ(out, "[tovi video info] Unknown ChipID: " + std::to_string(c.chipId) + " \n");
        else
            EXPECT_EQ(out, "");
    }
    server->pHWMInfo->chipId = saved;
    EXPECT_TRUE(device->GetCaps() & VPM_CAPS_10BIT_SURFACES);
    EXPECT_TRUE(device->GetCaps() & VPM_CAPS_DIRECT_PRESENT);
}

TEST_F(ChipDeviceTest, DecodeModes) {
    const VPM_GUID h264 = {0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
    VPM_GUID h264FilmGrain = h264;
    h264FilmGrain.data1 = 0x1b81be69;
    const VPM_GUID hevcMain10 = {0x107af0e0, 0xef1a, 0x4d19, {0xab, 0xa8, 0x67, 0xa1, 0x63, 0x07, 0x3d, 0x13}};
    VPM_GUID unknown = h264;
    unknown.data4[7] ^= 1;
    EXPECT_EQ(vpmDeviceTypeOfMode(h264), 13u);
    EXPECT_EQ(vpmDeviceTypeOfMode(h264FilmGrain), 14u);
    EXPECT_EQ(vpmDeviceTypeOfMode(hevcMain10), 41u);
    EXPECT_EQ(vpmDeviceTypeOfMode(unknown), 0u);

    CIL2DecodeDevice* const junk = reinterpret_cast<CIL2DecodeDevice*>(uintptr_t(0x1234));
    VPM_CREATEDECODE_ARG arg{&unknown, 64, 64, nullptr, 0, junk};
    EXPECT_EQ(device->CreateDecodeDevice(&arg), CORE_ERR_REFUSED);
    EXPECT_EQ(arg.device, nullptr);
    // Known modes: vpm_decode_device_test.cpp.
}

TEST_F(ChipDeviceTest, ForwardingWithoutADeviceIsRefused) {
    VPM_DECODE_FRAME_ARG frame{nullptr, nullptr};
    VPM_RELEASE_BITS_ARG bits{nullptr, 1};
    VPM_DECODE_SLOT11_ARG slot11{nullptr, nullptr, 0};
    VPM_SET_TARGET_ARG target{nullptr, nullptr, 0};
    VPM_BITS_ARG getBits{};
    DecodeExecuteArgs execute{nullptr, 0, nullptr};
    VPM_VIDEOPROCESSBLT_ARG blt{nullptr, nullptr};
    EXPECT_EQ(device->DestroyDecodeDevice(nullptr), CORE_ERR_REFUSED);
    EXPECT_EQ(device->SetDecodeRenderTarget(&target), CORE_ERR_REFUSED);
    EXPECT_EQ(device->DecodeBeginFrame(&frame), CORE_ERR_REFUSED);
    EXPECT_EQ(device->DecodeEndFrame(&frame), CORE_ERR_REFUSED);
    EXPECT_EQ(device->DecodeExecute(&execute), CORE_ERR_REFUSED);
    EXPECT_EQ(device->GetBitsAllocation(&getBits), CORE_ERR_REFUSED);
    EXPECT_EQ(device->releaseBitsAllocation(&bits), CORE_ERR_REFUSED);
    EXPECT_EQ(device->DecodeSlot11(&slot11), CORE_ERR_REFUSED);
    EXPECT_EQ(device->DestroyVideoProcessDevice(nullptr), CORE_ERR_REFUSED);
    EXPECT_EQ(device->VideoProcessBlt(&blt), CORE_ERR_REFUSED);
    EXPECT_EQ(device->Reserved26(), 0u);
}

// The mode GUID fixes the device type; an unknown one (or none) leaves no
// device behind. Without a source or destination the chip blit refuses.
TEST_F(ChipDeviceTest, VideoProcessDeviceTypesFollowTheModeGuid) {
    struct Case {
        VPM_GUID guid;
        uint32_t status;
        uint32_t type;
    };
    const Case cases[] = {
        {{0x5A54A0C9, 0xC7EC, 0x4BD9, {0x8E, 0xDE, 0xF3, 0xC7, 0x5D, 0xC4, 0x39, 0x3B}}, 0, 1},  // progressive
        {{0x335AA36E, 0x7884, 0x43A4, {0x9C, 0x91, 0x7F, 0x87, 0xFA, 0xF3, 0xE3, 0x7E}}, 0, 2},  // bob (VA)
        {{0x1FF8BED1, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}}, 0, 3},
        {{0x1FF5BED1, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}}, 0, 4},  // register script
        {{0x0B069B8B, 0x0072, 0x4ECA, {0x99, 0xA0, 0xB5, 0x57, 0x11, 0x65, 0x82, 0xD7}}, 0, 5},  // encoder
        {{0x0B069B8C, 0x0072, 0x4ECA, {0x99, 0xA0, 0xB5, 0x57, 0x11, 0x65, 0x82, 0xD7}}, CORE_ERR_REFUSED, 0},
    };
    const uint32_t live = simGpuLiveAllocations();
    for (const Case& c : cases) {
        CIL2VideoProcess9_v7q* out = nullptr;
        VideoProcessCreateArgs args{&c.guid, 100, 36, 0, 0, &out};
        VPM_CREATEVP_ARG create{&args, nullptr};
        EXPECT_EQ(device->CreateVideoProcessDevice(&create), c.status) << c.type;
        EXPECT_EQ(create.device, out);
        if (!c.type) {
            EXPECT_EQ(create.device, nullptr) << "the refused device freed itself";
            continue;
        }
        ASSERT_NE(create.device, nullptr);
        EXPECT_EQ(create.device->type(), c.type);
        EXPECT_EQ(create.device->width(), 112u) << "rounded up to 16";
        EXPECT_EQ(create.device->height(), 48u);
        EXPECT_EQ(create.device->Slot4(), 0u);
        EXPECT_EQ(create.device->Slot5(), 0u);
        EXPECT_EQ(device->DestroyVideoProcessDevice(create.device), 0u);
        EXPECT_EQ(simGpuLiveAllocations(), live) << "the device's allocations are given back";
    }
    VPM_CREATEVP_ARG none{nullptr, nullptr};
    EXPECT_EQ(device->CreateVideoProcessDevice(&none), CORE_ERR_REFUSED);
    EXPECT_EQ(none.device, nullptr);
    EXPECT_EQ(device->QVVPPBlt(nullptr), VPP_ERR_FAILED);
    EXPECT_EQ(device->QVPutBitData(nullptr), 0u);
}

TEST_F(ChipDeviceTest, PutBitsRequestsBecomeTheVideoProcessLayersRecord) {
    VPM_RESOURCE_V7Q* target = surface(vpmFourCC("NV12"), 64, 32, VPM_USAGE_RENDER_TARGET);
    ASSERT_NE(target, nullptr);
    const uint8_t pixels[16 * 4] = {1, 2, 3};
    VPM_PUTBITS_REQUEST q{target, 0, {0, 0, 16, 4}, {8, 2, 24, 6}, pixels, 16, sizeof pixels};
    const VPP_PUTBITS_RECORD r = vpmi9_PackPutBits(q);
    EXPECT_EQ(r.target, &target->rm);  // the resource manager's record
    EXPECT_EQ(r.subResource, 0u);
    EXPECT_EQ(std::vector<int32_t>(r.srcRect, r.srcRect + 4), (std::vector<int32_t>{0, 0, 16, 4}));
    EXPECT_EQ(std::vector<int32_t>(r.dstRect, r.dstRect + 4), (std::vector<int32_t>{8, 2, 24, 6}));
    EXPECT_EQ(r.data, pixels);
    EXPECT_EQ(r.pitch, 16u);
    EXPECT_EQ(r.size, 64u);
    EXPECT_EQ(vpmi9_PackPutBits(VPM_PUTBITS_REQUEST{}).target, nullptr);
    // The video-process layer's step writes nothing yet and succeeds.
    const uint32_t before = simGpuSubmissionCount();
    EXPECT_EQ(device->QVPutBitData(&q), 0u);
    EXPECT_EQ(simGpuSubmissionCount(), before);
    device->DestroyResource(target);
}

TEST_F(ChipDeviceTest, FlushAndWaitIdleSubmitsOnEngineZeroAndKeepsTheSelection) {
    cmSetGPUSelection(service, 1u << 7);
    const uint32_t before = simGpuSubmissionCount();
    EXPECT_EQ(vpm9_FlushAndWaitIdle(server, 0), 0u);
    EXPECT_GT(simGpuSubmissionCount(), before);
    EXPECT_EQ(cmGetGPUSelection(service), 1u << 7);
    cmSetGPUSelection(service, 1);
}

TEST_F(ChipDeviceTest, SyncAndFenceResource) {
    VPM_RESOURCE_V7Q* r = surface(21, 64, 64);
    ASSERT_NE(r, nullptr);
    const uint32_t before = simGpuSubmissionCount();
    VPM_SYNC_RESOURCE_ARG sync{r, 0};
    EXPECT_EQ(device->SyncResource(&sync), 0u);
    EXPECT_GT(simGpuSubmissionCount(), before);
    // Not shared: nothing to fence, the engine is still reported.
    VPM_FENCE_RESOURCE_ARG fence{r, 0, 1, 1, 0};
    EXPECT_EQ(device->FenceResource(&fence), 0u);
    EXPECT_EQ(fence.engine, 9u);
    EXPECT_EQ(device->DestroyResource(r), 0u);
}

TEST_F(ChipDeviceTest, PresentHandsOverTheAllocations) {
    VPM_RESOURCE_V7Q* src = surface(vpmFourCC("NV12"), 64, 64, VPM_USAGE_DIRECT_MAP | VPM_USAGE_VIDEO_KIND_1, 2);
    VPM_RESOURCE_V7Q* dst = surface(21, 64, 64, VPM_USAGE_RENDER_TARGET);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    VPM_PRESENT_ARG present{src, 1, dst, nullptr, nullptr};
    EXPECT_EQ(device->Present(&present), 0u);
    EXPECT_EQ(present.sourceHandle, src->rm.pAllocation[1].hAllocation);
    EXPECT_EQ(present.destinationHandle, dst->rm.pAllocation[0].hAllocation);
    EXPECT_EQ(device->DestroyResource(src), 0u);
    EXPECT_EQ(device->DestroyResource(dst), 0u);
}

}  // namespace
