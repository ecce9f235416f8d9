// Script channels of the register-script device over the simulated GPU:
// render-target counts and formats by type and size, the buffer set's sizes
// and its one block, the codec devices a channel opens, and release leaving
// nothing behind (the simulated GPU's leak check after every test).
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/vpp/vat_channel.h"
#include "Server/vpm/vpp/vat_command.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "chip_device_fixture.h"
#include "core/chip/hw_format_table.h"

namespace {

constexpr VPM_GUID kScript = {0x1FF5BED1, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};

uint32_t sizeAt(const uint8_t* set, uint32_t at) {
    uint32_t v;
    memcpy(&v, set + vatBufferSizeOffset(at), 4);
    return v;
}
uint64_t addressAt(const uint8_t* set, uint32_t at) {
    uint64_t v;
    memcpy(&v, set + at, 8);
    return v;
}

VATVideoParams video(uint32_t type, uint32_t mode, uint32_t w, uint32_t h, uint32_t depth = 8) {
    VATVideoParams p{};
    p.videoType = type;
    p.mode = mode;
    p.width = w;
    p.height = h;
    p.bitDepth = depth;
    return p;
}

TEST(VatChannelSizes, RenderTargetCountsByTypeAndSize) {
    struct Case {
        uint32_t type, mode, w, h, depth, count;
    };
    const Case cases[] = {
        {4, 3, 352, 288, 8, 33},    // 47,185,920 / 101,376 = 465, held at 33
        {4, 3, 3840, 2160, 8, 10},  // 5.7 held at 10
        {24, 3, 1920, 1080, 8, 25}, {24, 3, 1920, 1080, 10, 25}, {24, 3, 3840, 2160, 10, 6}, {24, 3, 8192, 8192, 8, 6},
        {24, 3, 8192, 8192, 10, 6}, {1, 3, 720, 576, 8, 33},     {1, 3, 4096, 2160, 8, 10},  {14, 3, 640, 480, 8, 2},
        {22, 0, 640, 480, 8, 1},    {27, 3, 640, 480, 8, 12},    {10, 0, 1280, 720, 8, 25},  {10, 0, 1920, 1080, 8, 16},
        {10, 0, 3840, 2160, 8, 6},  {28, 3, 2048, 1080, 8, 6},   {25, 3, 1920, 1080, 8, 18}, {25, 3, 8192, 4320, 8, 8},
        {12, 0, 320, 240, 8, 51},
    };
    for (const Case& c : cases) {
        const VATVideoParams p = video(c.type, c.mode, c.w, c.h, c.depth);
        EXPECT_EQ(VATSurfaceCount(nullptr, &p), c.count) << c.type << " " << c.w << "x" << c.h << " " << c.depth;
    }
}

TEST(VatChannelSizes, BufferSetSizesByType) {
    uint8_t set[VAT_BUFFER_SET_BYTES] = {};
    // The client's own sizes stay.
    const uint32_t mine = 777;
    memcpy(set + 128, &mine, 4);
    VATVideoParams p = video(4, 3, 352, 288);
    ASSERT_TRUE(VATBufferSizes(&p, 152064, set));
    EXPECT_EQ(sizeAt(set, 0), 152064u);
    EXPECT_EQ(sizeAt(set, 12), 1040u);
    EXPECT_EQ(sizeAt(set, 24), 0u);
    EXPECT_EQ(sizeAt(set, 60), 224u);
    EXPECT_EQ(sizeAt(set, 72), 18u * 2592);
    EXPECT_EQ(sizeAt(set, 84), 524288u);  // 2 x 352 x 288 is less
    EXPECT_EQ(sizeAt(set, 112), 777u);
    EXPECT_EQ(sizeAt(set, 308), 8u);
    EXPECT_EQ(sizeAt(set, 332), 1440u);
    // HEVC: its bitstream from the width alone.
    p = video(24, 3, 1920, 1080);
    ASSERT_TRUE(VATBufferSizes(&p, 0, set));
    EXPECT_EQ(sizeAt(set, 84), 16777216u);
    EXPECT_EQ(sizeAt(set, 12), 232u);
    EXPECT_EQ(sizeAt(set, 48), 0u);
    p = video(24, 3, 320, 240);
    ASSERT_TRUE(VATBufferSizes(&p, 0, set));
    EXPECT_EQ(sizeAt(set, 84), 1048576u);
    // A transcode type: the encoder's pieces.
    p = video(28, 3, 640, 480);
    ASSERT_TRUE(VATBufferSizes(&p, 0, set));
    EXPECT_EQ(sizeAt(set, 24), 160u * 1200 + 256);
    EXPECT_EQ(sizeAt(set, 236), 2u * 640 * 480);
    EXPECT_EQ(sizeAt(set, 248), 124u);
    EXPECT_EQ(sizeAt(set, 296), 3072u);
    // MPEG-2 with the inverse-transform extras.
    p = video(1, 2, 720, 576);
    p.idctExtras = 1;
    ASSERT_TRUE(VATBufferSizes(&p, 0, set));
    EXPECT_EQ(sizeAt(set, 24), 32u * 1620);
    EXPECT_EQ(sizeAt(set, 224), 1536u * 1620 + 64);
    EXPECT_EQ(sizeAt(set, 200), ((591u * 45) & ~15u) + 64);
    // Sizes past 32 bits are refused, not wrapped.
    p = video(6, 0, 0x40000000, 0x40000);
    EXPECT_FALSE(VATBufferSizes(&p, 0, set));
}

class VatChannels : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        VideoProcessCreateArgs args{&kScript, 256, 256, 0, 0, nullptr};
        VPM_CREATEVP_ARG arg{&args, nullptr};
        ASSERT_EQ(device->CreateVideoProcessDevice(&arg), 0u);
        vp = arg.device;
        ASSERT_NE(vp, nullptr);
    }
    void TearDown() override {
        if (vp) device->DestroyVideoProcessDevice(vp);
        ChipDeviceTest::TearDown();
    }
    uint32_t send(uint32_t kind, VATVideoParams* p) {
        VATCommand command{kind, uint64_t(uintptr_t(p)), uint64_t(uintptr_t(set))};
        const VATEscapePayload payload{&command, sizeof command};
        const VATEscapeRecord record{&payload, 20, 20};
        VPM_VIDEOPROCESSBLT_ARG arg{&record, vp};
        return device->VideoProcessBlt(&arg);
    }
    const VATChannelRecord* record(uint32_t k = 0) const { return vp->vatChannel(k).record; }
    const RM_RESOURCE_V7Q* targets(uint32_t k = 0) const {
        return static_cast<const RM_RESOURCE_V7Q*>(record(k)->entry[VAT_CH_TARGETS]);
    }

    CIL2VideoProcess9_v7q* vp = nullptr;
    uint8_t set[VAT_BUFFER_SET_BYTES] = {};
};

TEST_F(VatChannels, AnH264ChannelOpensAndCloses) {
    auto p = std::make_unique<VATVideoParams>(video(4, 3, 352, 288));
    p->outputFlag = 1;
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    ASSERT_NE(record(), nullptr);
    EXPECT_EQ(p->state, 303u);
    EXPECT_EQ(p->channel, uint64_t(uintptr_t(record())));
    auto* decoder = static_cast<CIL2DecodeDevice*>(record()->entry[VAT_CH_DECODER]);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->deviceType, 13u);
    EXPECT_EQ(decoder->ScriptDriven, 1u);
    EXPECT_EQ(decoder->scriptOutputWanted, 1u);
    EXPECT_EQ(record()->entry[VAT_CH_ENCODER], nullptr);
    // 33 for the size, of which one resource holds 16.
    EXPECT_EQ(targets()->SubResourceCount, 16u);
    EXPECT_EQ(decoder->renderTargetCount, 16u);
    EXPECT_EQ(targets()->Format, HSF_NV12);
    EXPECT_EQ(targets()->Width, 352u);
    EXPECT_EQ(record()->entry[VAT_CH_IDCT], nullptr);  // no work buffers for H.264
    // Every buffer lies in the block, one after the other from its start.
    const uint64_t block = uint64_t(uintptr_t(record()->entry[VAT_CH_BLOCK]));
    EXPECT_EQ(addressAt(set, 12), block);
    EXPECT_EQ(addressAt(set, 24), block + 1040);
    EXPECT_EQ(addressAt(set, 36), block + 1040);  // no macroblock control
    EXPECT_EQ(addressAt(set, 84), addressAt(set, 72) + 18 * 2592);
    memset(reinterpret_cast<void*>(uintptr_t(addressAt(set, 84))), 0x5A, sizeAt(set, 84));
    // Released: the handle is cleared, the leak check sees the rest.
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
    EXPECT_EQ(p->channel, 0u);
    EXPECT_EQ(record(), nullptr);
}

TEST_F(VatChannels, FormatsAndTypesOfOtherCodecs) {
    // 10-bit HEVC: P010 targets; a channel left open goes with the device.
    auto p = std::make_unique<VATVideoParams>(video(24, 3, 1920, 1080, 10));
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    EXPECT_EQ(targets()->Format, HSF_P010);
    EXPECT_EQ(targets()->SubResourceCount, 16u);
    EXPECT_EQ(targets()->Height, 1088u);
    // The second channel, an MPEG-2 one with inverse-transform surfaces.
    auto q = std::make_unique<VATVideoParams>(video(1, 2, 720, 576));
    q->channelIndex = 1;
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, q.get()), 0u);
    ASSERT_NE(record(1), nullptr);
    EXPECT_EQ(static_cast<CIL2DecodeDevice*>(record(1)->entry[VAT_CH_DECODER])->deviceType, 2u);
    EXPECT_NE(record(1)->entry[VAT_CH_IDCT], nullptr);
    EXPECT_EQ(record(1)->entry[VAT_CH_BITSTREAM], nullptr);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, q.get()), 0u);

    // Refused: types without a device, H.264 other than bitstream mode,
    // channels other than 0 and 1, a device class this driver lacks.
    struct Case {
        uint32_t type, mode, channel, status;
    };
    for (const Case& c : {Case{3, 3, 1, 0x80000003}, Case{4, 2, 1, 0x80000003}, Case{16, 3, 1, 0x80000003},
                          Case{4, 3, 2, 0x80000003}, Case{12, 0, 1, 0x80000008}}) {
        auto r = std::make_unique<VATVideoParams>(video(c.type, c.mode, 320, 240));
        r->channelIndex = c.channel;
        EXPECT_EQ(send(VAT_KIND_VIDEO_INIT, r.get()), c.status) << c.type;
        EXPECT_EQ(r->channel, 0u);
        EXPECT_EQ(record(1), nullptr);
    }
}

TEST_F(VatChannels, JpegEncodeAndTranscodeTargets) {
    // JPEG encode at 640 x 480: one square target.
    auto p = std::make_unique<VATVideoParams>(video(22, 0, 640, 480));
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    EXPECT_EQ(targets()->Width, 640u);
    EXPECT_EQ(targets()->Height, 640u);
    EXPECT_EQ(targets()->SubResourceCount, 1u);
    EXPECT_EQ(sizeAt(set, 0), 0u);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
    // H.264 decode then encode: both devices and the encoder's inputs.
    p = std::make_unique<VATVideoParams>(video(28, 3, 320, 240));
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    auto* encoder = static_cast<CIL2DecodeDevice*>(record()->entry[VAT_CH_ENCODER]);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->deviceType, 23u);
    const auto* inputs = static_cast<const RM_RESOURCE_V7Q*>(record()->entry[VAT_CH_ENCODE_TARGETS]);
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs->Width, 320u);
    EXPECT_EQ(inputs->Height, 320u);
    EXPECT_EQ(inputs->SubResourceCount, 16u);
    EXPECT_NE(record()->entry[VAT_CH_BITSTREAM + 4], nullptr);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
}

}  // namespace
