// Script channels of the register-script device over the simulated GPU:
// render-target counts and formats by type and size, the buffer set's sizes
// and its one block, the codec devices a channel opens, and release leaving
// nothing behind (the simulated GPU's leak check after every test).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_h264.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vat_channel.h"
#include "Server/vpm/vpp/vat_command.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "chip_device_fixture.h"
#include "core/chip/hw_format_table.h"
#include "vpp_surface_fixture.h"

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
    EXPECT_EQ(decoder->scriptPictureInfo, 1u);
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
                          Case{4, 3, 2, 0x80000003}, Case{19, 0, 1, 0x80000008}}) {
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

namespace {

TEST(VatLumaSum, TiledOffsetsAndSums) {
    EXPECT_EQ(VATTiledOffset8(3, 5, 512), 39u);
    EXPECT_EQ(VATTiledOffset8(300, 2, 512), 65536u + 1112);
    EXPECT_EQ(VATTiledOffset8(0, 256, 512), 2u * 65536);
    EXPECT_EQ(VATTiledOffset16(1, 0, 256), 2u);
    EXPECT_EQ(VATTiledOffset16(0, 128, 256), 65536u);
    // A 16 x 16 frame of 16s sums to 4,096; its fields to half each.
    std::vector<uint8_t> picture(65536, 0);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) picture[VATTiledOffset8(x, y, 16)] = 16;
    EXPECT_EQ(VATLumaSum(picture.data(), picture.size(), 16, 16, false, false, 8, 8), 4096u);
    EXPECT_EQ(VATLumaSum(picture.data(), picture.size(), 16, 16, true, true, 8, 8), 2048u);
    EXPECT_EQ(VATLumaSum(picture.data(), picture.size(), 16, 16, false, false, 6, 6), 0u);
    // 10-bit samples in 16 bits, their top bits.
    std::vector<uint8_t> deep(65536, 0);
    deep[VATTiledOffset16(1, 1, 16)] = 0x00;
    deep[VATTiledOffset16(1, 1, 16) + 1] = 0xFF;  // 0xFF00 >> 6
    EXPECT_EQ(VATLumaSum(deep.data(), deep.size(), 16, 16, false, false, 10, 10), 0xFF00u >> 6);
    // A picture the client claims larger than the buffer: what lies outside
    // counts nothing (and is not read).
    std::vector<uint8_t> small(4096, 1);
    EXPECT_EQ(VATLumaSum(small.data(), small.size(), 512, 512, false, false, 8, 8), 4096u);
}

class VatReadBack : public VatChannels {
protected:
    uint32_t readBack(VATReadBack* rq, uint32_t kind = VAT_KIND_READ_BACK) {
        VATCommand command{kind, uint64_t(uintptr_t(rq)), 0};
        const VATEscapePayload payload{&command, sizeof command};
        const VATEscapeRecord record{&payload, 20, 20};
        VPM_VIDEOPROCESSBLT_ARG arg{&record, vp};
        return device->VideoProcessBlt(&arg);
    }
    // Writes through a CPU mapping of an allocation.
    template <typename F>
    void fill(MM_ALLOCATION_V7Q* a, F body) {
        VPM9_MemMan_v7q mm;
        ASSERT_EQ(mm.Init(server, 0, 64, 64, 0), 0u);
        void* cpu = nullptr;
        ASSERT_EQ(mm.GetBuffer(a, &cpu, 0, 0, 0), 0u);
        ASSERT_NE(cpu, nullptr);
        body(static_cast<uint8_t*>(cpu), a->desc.size);
        mm.ReleaseBuffer(a);
        mm.Destroy();
    }
    // Opens a channel whose coded output is read back, on render targets the
    // CPU maps; null after a failed check.
    std::unique_ptr<VATVideoParams> openOutputChannel(uint32_t type, uint32_t w, uint32_t h) {
        qv_set_log_level(2);
        server->video.VideoSurfType = 1;
        server->options.VideoCompression = 0;
        auto p = std::make_unique<VATVideoParams>(video(type, type == 22 ? 0 : 3, w, h));
        p->outputFlag = 1;
        EXPECT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
        return record() ? std::move(p) : nullptr;
    }
    // The coded output a read-back handed out: the bytes after its length word.
    static std::vector<uint8_t> codedBytes(const VATReadBack& rq) {
        const auto* c = reinterpret_cast<const uint8_t*>(uintptr_t(rq.coded));
        uint32_t n = 0;
        memcpy(&n, c, 4);
        return std::vector<uint8_t>(c + 4, c + 4 + n);
    }
};

TEST_F(VatReadBack, APictureTheTestFilledAgainstTheEngineSum) {
    qv_set_log_level(2);
    server->video.YsumOutput = 1;
    // Uncompressed render targets in memory the CPU sees.
    server->video.VideoSurfType = 1;
    server->options.VideoCompression = 0;
    auto p = std::make_unique<VATVideoParams>(video(4, 3, 64, 64));
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    auto* rt = const_cast<RM_RESOURCE_V7Q*>(targets());
    auto* decoder = static_cast<CIL2DecodeDevice_H264*>(record()->entry[VAT_CH_DECODER]);
    // The device's buffers as its first picture sets them up.
    ASSERT_EQ(decoder->EnsureH264Resources(), 0u);
    ASSERT_NE(decoder->ysum[3].hAllocation, nullptr);
    // Luma (x + 3y) mod 251 in the engine's tiled layout.
    uint64_t expected = 0;
    fill(vppSubAllocation(rt, 3), [&](uint8_t* cpu, uint64_t bytes) {
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const uint8_t v = uint8_t((x + 3 * y) % 251);
                ASSERT_LT(VATTiledOffset8(x, y, 64), bytes);
                cpu[VATTiledOffset8(x, y, 64)] = v;
                expected += v;
            }
    });
    auto engineSum = [&](uint64_t sum) {
        fill(&decoder->ysum[3], [&](uint8_t* cpu, uint64_t) { memcpy(cpu, &sum, 8); });
    };
    VATReadBack rq{};
    rq.surface = 3;
    rq.structure = 3;
    rq.width = rq.height = 64;
    // The sums agree: a view of the picture and no message.
    engineSum(expected);
    std::string printed = vpptest::debugPrinted([&] { EXPECT_EQ(readBack(&rq), 0u); });
    ASSERT_NE(rq.picture, 0u);
    EXPECT_EQ(printed.find("Y SUM difference too big"), std::string::npos);
    const auto* view = reinterpret_cast<const uint8_t*>(uintptr_t(rq.picture));
    EXPECT_EQ(view[VATTiledOffset8(5, 7, 64)], uint8_t(26));
    EXPECT_EQ(VATLumaSum(view, vppSubAllocation(rt, 3)->desc.size, 64, 64, false, false, 8, 8), expected);
    EXPECT_EQ(readBack(&rq, VAT_KIND_READ_BACK_DONE), 0u);
    // The engine's average 7 off: reported, the command still answers 0.
    engineSum(expected + 7 * 64 * 64);
    printed = vpptest::debugPrinted([&] { EXPECT_EQ(readBack(&rq), 0u); });
    EXPECT_NE(printed.find("Y SUM difference too big"), std::string::npos);
    EXPECT_NE(rq.picture, 0u);
    EXPECT_EQ(readBack(&rq, VAT_KIND_READ_BACK_DONE), 0u);
    // A surface the targets do not have, a channel that is not open, a
    // channel index past the two.
    rq.surface = 16;
    EXPECT_EQ(readBack(&rq), 0u);
    EXPECT_EQ(rq.picture, 0u);
    rq.surface = 3;
    rq.channelIndex = 1;
    EXPECT_EQ(readBack(&rq), 0u);
    EXPECT_EQ(rq.picture, 0u);
    rq.channelIndex = 2;
    EXPECT_EQ(readBack(&rq), 0x80000003u);
    // A view left open goes with the release.
    rq.channelIndex = 0;
    EXPECT_EQ(readBack(&rq), 0u);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
}

}  // namespace

namespace {

class VatFrames : public VatChannels {
protected:
    uint32_t frame(VATFrameCmd* f) {
        VATCommand command{VAT_KIND_VIDEO_FRAME, uint64_t(uintptr_t(f)), 0};
        const VATEscapePayload payload{&command, sizeof command};
        const VATEscapeRecord record{&payload, 20, 20};
        VPM_VIDEOPROCESSBLT_ARG arg{&record, vp};
        return device->VideoProcessBlt(&arg);
    }
    uint8_t* pictureParameters() { return reinterpret_cast<uint8_t*>(uintptr_t(addressAt(set, 12))); }
};

// The residual data of a picture (its address at byte 36 of the buffer set)
// reaches the decode device with its own size, the word at 44, whatever the
// words next to it hold.
TEST_F(VatFrames, TheResidualBufferKeepsItsOwnSize) {
    // An MPEG-2 channel in mode 2, whose decoder takes residual data (device
    // type 2) into the channel's IDCT buffer.
    auto p = std::make_unique<VATVideoParams>(video(1, 2, 64, 64));
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    auto* decoder = static_cast<CIL2DecodeDevice*>(record()->entry[VAT_CH_DECODER]);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->deviceType, 2u);
    std::vector<uint8_t> residual(96, 0x5A);
    const uint64_t address = uint64_t(uintptr_t(residual.data()));
    memcpy(set + 36, &address, 8);
    const uint32_t sizes[3] = {96, 4000, 5000};  // at 44 (the residual's), 52 and 60
    memcpy(set + 44, &sizes[0], 4);
    memcpy(set + 52, &sizes[1], 4);
    memcpy(set + 60, &sizes[2], 4);
    uint32_t frameStatus = 0xFFFF;
    VATFrameCmd f{};
    f.bufferSet = uint64_t(uintptr_t(set));
    f.statusOut = uint64_t(uintptr_t(&frameStatus));
    ASSERT_NE(addressAt(set, 12), 0u);
    pictureParameters()[0] = pictureParameters()[1] = 0;  // into surface 0
    frame(&f);                                            // the device's own answer to a zeroed picture
    const DecodeBufferSlot& slot = decoder->bufferSlots[VPM_BUFFER_IDCT - VPM_BUFFER_FIRST];
    EXPECT_NE(decoder->receivedBufferMask & vpmBufferBit(VPM_BUFFER_IDCT), 0u);
    EXPECT_EQ(slot.size, 96u);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
}

TEST_F(VatFrames, AFrameChoosesItsTargetFromThePictureParameters) {
    auto p = std::make_unique<VATVideoParams>(video(4, 3, 64, 64));
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    const VATChannel& ch = vp->vatChannel(0);
    // An H.264 bottom field into surface 5.
    pictureParameters()[4] = 0x85;
    pictureParameters()[6] = 0x01;
    uint32_t frameStatus = 0xFFFF;
    VATFrameCmd f{};
    f.bufferSet = uint64_t(uintptr_t(set));
    f.statusOut = uint64_t(uintptr_t(&frameStatus));
    f.frameFlags = 1u << 4;
    server->video.YsumOutput = 1;
    frame(&f);  // the device's own answer to an empty picture
    EXPECT_EQ(ch.decodedRing[0], 5u);
    EXPECT_EQ(ch.h264Ring[0], 5u);
    EXPECT_EQ(ch.structureRing[0], 2u);
    EXPECT_EQ(ch.decodedWrite, 1u);
    EXPECT_EQ(frameStatus, 0u);
    EXPECT_EQ(server->video.YsumOutput, 0u);  // the frame flags turned the check off
    auto* decoder = static_cast<CIL2DecodeDevice*>(record()->entry[VAT_CH_DECODER]);
    EXPECT_EQ(decoder->renderTarget, targets());
    EXPECT_EQ(decoder->renderTargetIndex, 5u);
    // Repeated: the same ring slot.
    f.repeat = 1;
    pictureParameters()[4] = 0x02;
    pictureParameters()[6] = 0x00;
    frame(&f);
    EXPECT_EQ(ch.decodedWrite, 1u);
    EXPECT_EQ(ch.decodedRing[1], 2u);
    EXPECT_EQ(ch.structureRing[1], 3u);
    // A surface the 16 render targets do not have: refused before the device.
    pictureParameters()[4] = 40;
    EXPECT_EQ(frame(&f), 0x80000008u);
    EXPECT_EQ(decoder->renderTargetIndex, 2u);
    // No picture parameters: nothing decoded, the status word 0.
    const uint32_t none = 0;
    memcpy(set + 20, &none, 4);
    frameStatus = 7;
    EXPECT_EQ(frame(&f), 0u);
    EXPECT_EQ(frameStatus, 0u);
    // A closed channel, a channel past the two, no buffer set.
    f.channelIndex = 1;
    EXPECT_EQ(frame(&f), 0x80000008u);
    f.channelIndex = 2;
    EXPECT_EQ(frame(&f), 0x80000003u);
    f.channelIndex = 0;
    f.bufferSet = 0;
    EXPECT_EQ(frame(&f), 0x80000003u);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
}

}  // namespace

namespace {

TEST_F(VatChannels, NewCompressedTargetsGetTheirCompressionDataCleared) {
    server->options.VideoCompression = 1;
    server->options.VcpAutoClear = 1;
    auto p = std::make_unique<VATVideoParams>(video(4, 3, 1920, 1080));
    const size_t before = simgpu::submissions().size();
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    if (!vppCompressFormat(targets())) GTEST_SKIP() << "the simulated chip made the targets uncompressed";
    // One fill chain on video core 0's engine: per target a full-row run,
    // the partial row and the chroma rows.
    uint32_t fills = 0;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = before; i < all.size(); ++i)
        for (uint32_t k = 0; all[i].engine == 7 && k < all[i].length / 4; ++k)
            if ((all[i].words[k] & 0xFF0003FF) == 0xC1000007) ++fills;
    EXPECT_EQ(fills, 3u * targets()->SubResourceCount);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
}

// Targets that are not 4:2:0 count their compression data in the chip's
// page units.
TEST_F(VatChannels, NewPackedTargetsCountTheirCompressionDataInPageUnits) {
    server->options.VideoCompression = 1;
    server->options.VcpAutoClear = 1;
    auto p = std::make_unique<VATVideoParams>(video(17, 3, 640, 480));
    const size_t before = simgpu::submissions().size();
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    if (!vppCompressFormat(targets())) GTEST_SKIP() << "the simulated chip made the targets uncompressed";
    uint32_t fills = 0;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = before; i < all.size(); ++i)
        for (uint32_t k = 0; all[i].engine == 7 && k < all[i].length / 4; ++k)
            if ((all[i].words[k] & 0xFF0003FF) == 0xC1000007) ++fills;
    EXPECT_GE(fills, targets()->SubResourceCount) << "each packed target gets its fill";
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
}

}  // namespace

namespace {

// The coded output of an encoder read back: the H.264 encoder of a
// transcode channel (slices behind their header bytes, the coded-size and
// status records), the bounds of what is copied, and the JPEG encoder (no
// picture, the coded output only).
TEST_F(VatReadBack, CodedSlicesOfAnEncoderWithTheirSizes) {
    auto p = openOutputChannel(28, 320, 240);
    ASSERT_NE(p, nullptr);
    auto* e = static_cast<CIL2DecodeDevice*>(record()->entry[VAT_CH_ENCODER]);
    ASSERT_EQ(e->deviceType, 23u);
    EXPECT_EQ(e->scriptPictureInfo, 1u);
    // Frame 0: two slices of 10 and 7 bytes at starts 0 and 3 (512-byte
    // units behind a 64-byte header), five header bytes each.
    uint8_t* report = e->sliceReport[0];
    const uint16_t head[2] = {2, 5};
    memcpy(report, head, 4);
    const uint8_t idr[5] = {0, 0, 0, 1, 0x65}, slice[5] = {0, 0, 0, 1, 0x41};
    const uint32_t three = 3;
    memcpy(report + 8, idr, 5);
    memcpy(report + 16, &three, 4);
    memcpy(report + 20, slice, 5);
    MM_ALLOCATION_V7Q& sizes = e->frameSlots[0].bitstreamSize;
    ASSERT_EQ(e->memMan.CreateAllocation(&sizes, 256, 4, 1, 0, 0), 0u);
    auto setSizes = [&](uint32_t first, uint32_t second) {
        fill(&sizes, [&](uint8_t* cpu, uint64_t) {
            const uint32_t words[2] = {first, 0x1234};
            memcpy(cpu, words, 8);
            memcpy(cpu + 64, &second, 4);
        });
    };
    setSizes(10, 7);
    auto* bits = static_cast<RM_RESOURCE_V7Q*>(record()->entry[VAT_CH_BITSTREAM]);
    ASSERT_NE(bits, nullptr);
    MM_ALLOCATION_V7Q* stream = vppSubAllocation(bits, 0);
    ASSERT_NE(stream, nullptr);
    const uint64_t streamBytes = stream->desc.size;
    ASSERT_GT(streamBytes, 3u * 512 + 64 + 7);
    fill(stream, [&](uint8_t* cpu, uint64_t) {
        memset(cpu + 64, 'a', 10);
        memset(cpu + 3 * 512 + 64, 'b', 7);
    });

    VATReadBack rq{};
    rq.structure = 3;
    auto copied = [&] {
        const std::vector<uint8_t> bytes = codedBytes(rq);
        return std::string(bytes.begin(), bytes.end());
    };
    ASSERT_EQ(readBack(&rq), 0u);
    ASSERT_NE(rq.coded, 0u);
    EXPECT_NE(rq.picture, 0u);  // the encoder's input surface
    EXPECT_EQ(copied(), std::string("\0\0\0\1\x65", 5) + std::string(10, 'a') + std::string("\0\0\0\1\x41", 5) +
                            std::string(7, 'b'));
    ASSERT_NE(rq.statusSmall, 0u);
    ASSERT_NE(rq.statusLarge, 0u);
    uint32_t size[2];
    memcpy(size, reinterpret_cast<const void*>(uintptr_t(rq.statusSmall)), 8);
    EXPECT_EQ(size[0], 27u * 8);
    EXPECT_EQ(size[1], 0x1234u);
    EXPECT_EQ(vp->vatChannel(0).readBackCounter, 1u);
    EXPECT_EQ(readBack(&rq, VAT_KIND_READ_BACK_DONE), 0u);

    // A slice whose data would run past the bitstream buffer, or past the
    // copy (2 x 320 x 240 bytes), ends the copy before it.
    auto& ch = const_cast<VATChannel&>(vp->vatChannel(0));
    for (uint32_t second : {uint32_t(streamBytes), uint32_t(0xFFFFFFF0u), 2u * 320 * 240}) {
        setSizes(10, second);
        ch.readBackCounter = 0;
        ASSERT_EQ(readBack(&rq), 0u);
        EXPECT_EQ(copied(), std::string("\0\0\0\1\x65", 5) + std::string(10, 'a')) << second;
        EXPECT_EQ(readBack(&rq, VAT_KIND_READ_BACK_DONE), 0u);
    }
    // A report claiming more header bytes than an entry holds: no slices.
    const uint16_t wide[2] = {2, 9};
    memcpy(report, wide, 4);
    ch.readBackCounter = 0;
    ASSERT_EQ(readBack(&rq), 0u);
    EXPECT_EQ(copied(), "");
    EXPECT_EQ(readBack(&rq, VAT_KIND_READ_BACK_DONE), 0u);
    // The decode render targets: no coded output.
    rq.useDecodeSet = 1;
    ASSERT_EQ(readBack(&rq), 0u);
    EXPECT_NE(rq.picture, 0u);
    EXPECT_EQ(rq.coded, 0u);
    EXPECT_EQ(rq.statusSmall, 0u);
    EXPECT_EQ(readBack(&rq, VAT_KIND_READ_BACK_DONE), 0u);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);

    // JPEG encode: the coded output, no picture.
    p = openOutputChannel(22, 64, 64);
    ASSERT_NE(p, nullptr);
    auto* jpeg = static_cast<CIL2DecodeDevice*>(record()->entry[VAT_CH_DECODER]);
    ASSERT_EQ(jpeg->deviceType, 38u);
    rq = {};
    ASSERT_EQ(readBack(&rq), 0u);
    EXPECT_EQ(rq.picture, 0u);
    EXPECT_NE(rq.coded, 0u);
    EXPECT_EQ(rq.statusSmall, 0u);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
}

}  // namespace

namespace {

// The register-script encoders' coded output: the VP8 encoder's frame as
// IVF (the file header with the first frame; a key frame's start code and
// size), the H.263 encoder's slices behind their size blocks.
TEST_F(VatReadBack, IvfFramesAndInlineSlicesOfTheScriptEncoders) {
    auto p = openOutputChannel(13, 64, 64);
    ASSERT_NE(p, nullptr);
    auto* vp8 = static_cast<CIL2DecodeDevice*>(record()->entry[VAT_CH_DECODER]);
    ASSERT_EQ(vp8->deviceType, 24u);
    ASSERT_EQ(int32_t(vpmi9_Vp8ScriptResources(vp8)), 0);
    // The frame that ran last is the one before the device's slot (0): 4.
    fill(&vp8->scriptJob->output[4], [&](uint8_t* cpu, uint64_t) {
        const uint32_t first = 5, rest = 3;
        memcpy(cpu, &first, 4);
        memcpy(cpu + 16, &rest, 4);
        memset(cpu + 32, 'p', 5);
        memset(cpu + 32 + (1u << 20), 'r', 3);
    });
    const uint8_t info[6] = {0, 1, 64, 0, 48, 0};  // key frame, version 1, 64 x 48
    memcpy(vp8->scriptJob->pictureRecords[4], info, sizeof info);
    vp8->frameCount = 1;
    VATReadBack rq{};
    rq.structure = 3;
    auto copied = [&] { return codedBytes(rq); };
    ASSERT_EQ(readBack(&rq), 0u);
    ASSERT_NE(rq.coded, 0u);
    std::vector<uint8_t> want = {'D', 'K', 'I', 'F'};
    want.resize(32);
    const std::vector<uint8_t> key = {18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB2, 0, 0, 0x9D, 0x01, 0x2A, 64, 0, 48, 0};
    want.insert(want.end(), key.begin(), key.end());
    want.insert(want.end(), {'p', 'p', 'p', 'p', 'p', 'r', 'r', 'r'});
    EXPECT_EQ(copied(), want);
    EXPECT_EQ(rq.statusSmall, 0u);
    EXPECT_EQ(readBack(&rq, VAT_KIND_READ_BACK_DONE), 0u);
    // A later inter frame: no file header, a three-byte tag.
    vp8->frameCount = 2;
    vp8->scriptJob->pictureRecords[4][0] = 1;
    ASSERT_EQ(readBack(&rq), 0u);
    want = {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB3, 0, 0, 'p', 'p', 'p', 'p', 'p', 'r', 'r', 'r'};
    EXPECT_EQ(copied(), want);
    EXPECT_EQ(readBack(&rq, VAT_KIND_READ_BACK_DONE), 0u);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);

    // H.263: one slice at start 0 of output 4, six bytes behind its block.
    p = openOutputChannel(21, 64, 64);
    ASSERT_NE(p, nullptr);
    auto* h263 = static_cast<CIL2DecodeDevice*>(record()->entry[VAT_CH_DECODER]);
    ASSERT_EQ(h263->deviceType, 37u);
    uint8_t parameters[64] = {};
    ASSERT_EQ(int32_t(vpmi9_H263ScriptResources(h263, parameters)), 0);
    fill(&h263->scriptJob->output[4], [&](uint8_t* cpu, uint64_t) {
        const uint32_t size = 6;
        memcpy(cpu + 32, &size, 4);
        memset(cpu + 64, 'h', 6);
    });
    const uint16_t oneSlice[2] = {1, 0};
    memcpy(h263->scriptJob->pictureRecords[4], oneSlice, 4);
    rq = {};
    ASSERT_EQ(readBack(&rq), 0u);
    EXPECT_EQ(copied(), std::vector<uint8_t>(6, 'h'));
    EXPECT_EQ(readBack(&rq, VAT_KIND_READ_BACK_DONE), 0u);
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
}

}  // namespace

namespace {

// The JPEG encoder's source picture (packed 4:2:2 rows on a 256-byte pitch)
// written into the residual surface as the engine reads it, when the
// client's data and the surface hold the picture the parameters name; a
// picture past either is refused before anything is written.
TEST_F(VatFrames, TheEncodersSourceIsConvertedWithinItsBuffers) {
    qv_set_log_level(2);
    // The channel's encode parameters name no component: the engine stops
    // the picture once the source is converted.
    expectStops({"descriptor dword 8: 0 components"});
    auto p = std::make_unique<VATVideoParams>(video(22, 0, 64, 64));
    ASSERT_EQ(send(VAT_KIND_VIDEO_INIT, p.get()), 0u);
    ASSERT_EQ(static_cast<CIL2DecodeDevice*>(record()->entry[VAT_CH_DECODER])->deviceType, 38u);
    ASSERT_GE(sizeAt(set, 12), 44u);
    auto* residual = static_cast<RM_RESOURCE_V7Q*>(record()->entry[VAT_CH_IDCT]);
    ASSERT_NE(residual, nullptr);
    MM_ALLOCATION_V7Q* a = vppSubAllocation(residual, 0);
    ASSERT_NE(a, nullptr);
    auto* source = reinterpret_cast<uint8_t*>(uintptr_t(addressAt(set, 36)));
    ASSERT_NE(source, nullptr);
    const uint32_t sourceRoom = sizeAt(set, 44);
    ASSERT_GE(sourceRoom, 64u * 64 * 2);
    // Planar 4:2:2: luma 1, Cb 2, Cr 3.
    memset(source, 1, 64 * 64);
    memset(source + 64 * 64, 2, 32 * 64);
    memset(source + 64 * 64 + 32 * 64, 3, 32 * 64);
    auto firstBytes = [&] {
        VPM9_MemMan_v7q mm;
        EXPECT_EQ(mm.Init(server, 0, 64, 64, 0), 0u);
        void* cpu = nullptr;
        EXPECT_EQ(mm.GetBuffer(a, &cpu, 1, 0, 0), 0u);
        std::vector<uint8_t> out(static_cast<uint8_t*>(cpu), static_cast<uint8_t*>(cpu) + 4);
        out.push_back(static_cast<uint8_t*>(cpu)[63 * 256 + 127]);  // the last Cr of the last row
        mm.ReleaseBuffer(a);
        mm.Destroy();
        return out;
    };
    struct Case {
        const char* what;
        uint32_t widthWord, heightWord, dataBytes;
        bool converted;
    };
    const uint64_t surfaceRows = a->desc.size / 256;
    const Case cases[] = {
        {"64 x 64", 3, 3, 64 * 64 * 2, true},
        {"a width that wraps", 0xFFFFFFFFu, 3, sourceRoom, false},
        {"more rows than the surface holds", 3, uint32_t(surfaceRows / 16 + 1), sourceRoom, false},
        {"less data than the picture", 3, 3, 64 * 64 * 2 - 1, false},
    };
    VATFrameCmd f{};
    f.bufferSet = uint64_t(uintptr_t(set));
    for (const Case& c : cases) {
        uint8_t* pp = pictureParameters();
        memset(pp, 0, 44);
        memcpy(pp + 8, &c.widthWord, 4);
        memcpy(pp + 12, &c.heightWord, 4);
        memcpy(set + 44, &c.dataBytes, 4);
        const std::string printed = vpptest::debugPrinted([&] { frame(&f); });
        EXPECT_EQ(printed.find("does not fit") == std::string::npos, c.converted) << c.what;
        const std::vector<uint8_t> want =
            c.converted ? std::vector<uint8_t>{1, 2, 1, 3, 3} : std::vector<uint8_t>(5, 0);
        EXPECT_EQ(firstBytes(), want) << c.what;
    }
    ASSERT_EQ(send(VAT_KIND_VIDEO_RELEASE, p.get()), 0u);
}

}  // namespace
