// The decode-device base on the simulated GPU: creation from the mode GUIDs,
// the kernel's video core, sequence index and statistics, the bitstream ring
// and the engine's bitstream copy, render targets, and the dispatch of one
// picture with its frame bookkeeping.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "chip_device_fixture.h"
#include "core/server/server_v7q.h"

namespace {

// A decode device that counts what the base dispatched to it.
class CountingDevice : public CIL2DecodeDevice {
public:
    using CIL2DecodeDevice::CIL2DecodeDevice;
    uint32_t DecodeVLD() override { return ++vld, vldStatus; }
    uint32_t DecodeIDCTMC() override { return ++idct, 0; }
    uint32_t vld = 0, idct = 0;
    uint32_t vldStatus = 0;
};

class DecodeDeviceTest : public vpmtest::ChipDeviceTest {
protected:
    void TearDown() override {
        for (auto& d : devices_) {
            if (d) d->Destroy();
            d.reset();
        }
        ChipDeviceTest::TearDown();
    }

    // A base-class device of the type, created as the chip device creates one.
    CountingDevice* make(uint32_t type, uint32_t width = 64, uint32_t height = 64, uint16_t targets = 4) {
        devices_.emplace_back(new CountingDevice(type));
        CountingDevice* d = devices_.back().get();
        VPM_CREATEDECODE_ARG record{nullptr, width, height, nullptr, targets, nullptr};
        lastStatus = d->Create(server, &record);
        EXPECT_EQ(record.device, lastStatus == 0 ? d : nullptr);
        return d;
    }

    void destroy(CIL2DecodeDevice* d) {
        for (auto& owned : devices_)
            if (owned.get() == d) {
                owned->Destroy();
                owned.reset();
            }
    }

    static SimGpuVideoState videoState() {
        SimGpuVideoState state{};
        simGpuGetVideoState(&state);
        return state;
    }

    std::vector<std::unique_ptr<CountingDevice>> devices_;
};

struct ModeRow {
    VPM_GUID guid;
    uint32_t type;    // what the mode selects
    uint32_t stored;  // what a built device keeps
};

TEST_F(DecodeDeviceTest, CreationFromEveryModeGuid) {
    const ModeRow rows[] = {
        {{0xee27417f, 0x5e28, 0x4e65, {0xbe, 0xea, 0x1d, 0x26, 0xb5, 0x08, 0xad, 0xc9}}, 3, 3},    // MPEG-2
        {{0x1b81bea3, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 8, 8},    // VC-1
        {{0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 13, 14},  // H.264
        {{0x1b81be69, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 14, 14},  // H.264 FGT
        {{0x78d4488a, 0xb2d3, 0x4d24, {0xb7, 0x49, 0x49, 0x6e, 0x40, 0xf3, 0x66, 0x76}}, 20, 20},
        {{0x78d4488d, 0xb2d3, 0x4d24, {0xb7, 0x49, 0x49, 0x6e, 0x40, 0xf3, 0x66, 0x76}}, 29, 29},
        {{0x1b81be05, 0x11d3, 0xa0c7, {0xc0, 0x00, 0x84, 0xb9, 0xc5, 0x73, 0x2e, 0x4f}}, 22, 22},
        {{0x1b81be20, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 23, 23},
        {{0xd135c02e, 0xb5e9, 0x43db, {0x85, 0xa3, 0x98, 0xf3, 0x2e, 0x40, 0xf3, 0xd6}}, 33, 33},
        {{0x2bd64792, 0x157c, 0x4294, {0xad, 0xd4, 0x7a, 0x19, 0x09, 0x2f, 0xad, 0x23}}, 39, 33},
        {{0x1adfb9d1, 0x4aa5, 0x47c8, {0x91, 0x19, 0xab, 0x06, 0x09, 0xf1, 0xfc, 0x75}}, 34, 33},
        {{0x45e9769f, 0x472d, 0x6e20, {0xbc, 0x09, 0x9e, 0xbf, 0x46, 0xf5, 0x61, 0x0b}}, 36, 36},
        {{0x5b11d51b, 0x2f4c, 0x4452, {0xbc, 0xc3, 0x09, 0xf2, 0xa1, 0x16, 0x0c, 0xc0}}, 40, 40},  // HEVC Main
        {{0x107af0e0, 0xef1a, 0x4d19, {0xab, 0xa8, 0x67, 0xa1, 0x63, 0x07, 0x3d, 0x13}}, 41, 40},  // HEVC Main10
        {{0xa95777e5, 0x2d85, 0x4a1a, {0xbf, 0x9c, 0x1e, 0xc1, 0xa1, 0x76, 0x5c, 0x02}}, 42, 42},
        {{0x50af6dff, 0xc08b, 0x4fe2, {0x9d, 0x41, 0x63, 0x6f, 0x2c, 0xeb, 0x83, 0x73}}, 38, 38},
    };
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(vpmDeviceTypeOfMode(row.guid), row.type);
        CIL2DecodeDevice* probe = NewCIL2DecodeDevice(row.type);
        const bool built = probe != nullptr;
        if (probe) {
            EXPECT_EQ(probe->deviceType, row.stored);
        }
        delete probe;
        VPM_CREATEDECODE_ARG arg{&row.guid, 64, 64, nullptr, 4, nullptr};
        const uint32_t status = device->CreateDecodeDevice(&arg);
        if (built) {
            // A device whose class is part of the driver: created, with its type.
            EXPECT_EQ(status, 0u);
            ASSERT_NE(arg.device, nullptr);
            EXPECT_EQ(arg.device->deviceType, row.stored);
            EXPECT_EQ(device->DestroyDecodeDevice(arg.device), 0u);
        } else {
            // Not built yet: the factory's "no device".
            EXPECT_EQ(status, CORE_ERR_OUT_OF_MEMORY);
            EXPECT_EQ(arg.device, nullptr);
        }
    }
    VPM_GUID refused = rows[0].guid;
    refused.data4[7] ^= 1;
    VPM_CREATEDECODE_ARG arg{&refused, 64, 64, nullptr, 4, nullptr};
    EXPECT_EQ(device->CreateDecodeDevice(&arg), CORE_ERR_REFUSED);
    EXPECT_EQ(arg.device, nullptr);
    EXPECT_EQ(NewCIL2DecodeDevice(99), nullptr);
}

TEST_F(DecodeDeviceTest, DevicesShareTheCoresAndGiveTheKernelsRecordsBack) {
    CountingDevice* first = make(25);
    ASSERT_EQ(lastStatus, 0u);
    CountingDevice* second = make(25);
    ASSERT_EQ(lastStatus, 0u);
    // The kernel hands the core with fewer devices out.
    EXPECT_EQ(first->videoCoreIndex, 0u);
    EXPECT_EQ(second->videoCoreIndex, 1u);
    EXPECT_EQ(first->commandRecord->videoCoreIndex, 0u);
    EXPECT_EQ(second->commandRecord->videoCoreIndex, 1u);
    const uint32_t core0Queues[4] = {11, 12, 0, 1};
    const uint32_t core1Queues[4] = {13, 14, 2, 3};
    EXPECT_EQ(memcmp(first->queueIds, core0Queues, sizeof core0Queues), 0);
    EXPECT_EQ(memcmp(second->queueIds, core1Queues, sizeof core1Queues), 0);
    EXPECT_NE(first->sequenceIndex, second->sequenceIndex);

    // The shared work buffer of each device's own core, 8 MiB.
    uint64_t address = 0;
    uint32_t size = 0;
    EXPECT_EQ(first->GetSharedWorkBuffer(server, &address, &size), 0u);
    EXPECT_EQ(address, simGpuSharedWorkBuffer(0));
    EXPECT_EQ(size, 8u << 20);
    EXPECT_EQ(second->GetSharedWorkBuffer(server, &address, &size), 0u);
    EXPECT_EQ(address, simGpuSharedWorkBuffer(1));
    EXPECT_EQ(size, 8u << 20);

    SimGpuVideoState state = videoState();
    EXPECT_EQ(state.coreUsers[0], 1u);
    EXPECT_EQ(state.coreUsers[1], 1u);
    EXPECT_EQ(state.sequenceIndices, 2u);
    EXPECT_EQ(state.statisticsHandles, 2u);
    EXPECT_TRUE(first->tableAllocation.hAllocation) << "the 1,024-byte range table";

    destroy(first);
    destroy(second);
    state = videoState();
    EXPECT_EQ(state.coreUsers[0] + state.coreUsers[1], 0u);
    EXPECT_EQ(state.sequenceIndices, 0u);
    EXPECT_EQ(state.statisticsHandles, 0u);
}

TEST_F(DecodeDeviceTest, KernelRefusals) {
    // Once the shared work buffers are known, creation asks for the core
    // first and the sequence index second.
    destroy(make(25));
    // No core: core 0 is used. No sequence index: creation fails, and
    // destroying the half-made device gives everything back.
    simGpuSetVideoCore(1);
    simGpuFailCall("qvQueryInfo", 1, svctest::kInjected);
    CountingDevice* d = make(25);
    EXPECT_EQ(lastStatus, 0u);
    EXPECT_EQ(d->videoCoreIndex, 0u);
    destroy(d);
    simGpuFailCall("qvQueryInfo", 2, svctest::kInjected);
    d = make(25);
    EXPECT_EQ(lastStatus, CORE_ERR_FAILED);
    destroy(d);
    const SimGpuVideoState state = videoState();
    EXPECT_EQ(state.coreUsers[0] + state.coreUsers[1], 0u);
}

TEST_F(DecodeDeviceTest, BitstreamRingStartsBySizeAndGrowsInWholeMegabytes) {
    EXPECT_EQ(make(25, 3840, 2160)->bitstreamCapacity, 2u << 20);
    EXPECT_EQ(make(25, 1920, 2160)->bitstreamCapacity, 1u << 20);
    CountingDevice* d = make(25, 64, 64);
    ASSERT_EQ(lastStatus, 0u);
    EXPECT_EQ(d->bitstreamCapacity, 1u << 20);

    VPM_BITS_ARG bits{};
    bits.device = d;
    bits.requested = 1000;
    ASSERT_EQ(device->GetBitsAllocation(&bits), 0u);
    ASSERT_NE(bits.cpu, nullptr);
    EXPECT_EQ(bits.size, 1u << 20);
    VPM_RESOURCE_V7Q* const firstBuffer = bits.resource;
    memset(bits.cpu, 0x5A, 4096);

    // More than the ring holds, while mapped: whole MiB, content kept.
    bits.requested = (1 << 20) + (1 << 19);
    ASSERT_EQ(device->GetBitsAllocation(&bits), 0u);
    EXPECT_EQ(bits.size, 2u << 20);
    EXPECT_EQ(d->bitstreamCapacity, 2u << 20);
    ASSERT_NE(bits.cpu, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(bits.cpu)[4095], 0x5A) << "the grown buffer keeps what was written";
    EXPECT_NE(bits.resource, firstBuffer);

    // 8 MiB is the limit.
    bits.requested = 0x800000;
    EXPECT_EQ(device->GetBitsAllocation(&bits), 0u);
    EXPECT_EQ(bits.size, 8u << 20);
    bits.requested = 0x800001;
    EXPECT_EQ(device->GetBitsAllocation(&bits), CORE_ERR_FAILED);
    bits.requested = -1;
    EXPECT_EQ(device->GetBitsAllocation(&bits), CORE_ERR_FAILED);

    // Keep = 1 advances the ring but leaves the mapping: the next request
    // gets the same CPU pointer.
    bits.requested = 16;
    ASSERT_EQ(device->GetBitsAllocation(&bits), 0u);
    void* const kept = bits.cpu;
    VPM_RESOURCE_V7Q* const keptBuffer = bits.resource;
    VPM_RELEASE_BITS_ARG release{d, 1};
    EXPECT_EQ(device->releaseBitsAllocation(&release), 0u);
    EXPECT_EQ(d->bitstreamIndex, 1u);
    ASSERT_EQ(device->GetBitsAllocation(&bits), 0u);
    EXPECT_EQ(bits.cpu, kept);
    EXPECT_EQ(bits.resource, keptBuffer) << "the pointer and the buffer handed out stay one memory";
    // Keep = 0 unmaps; five releases come round to the start.
    release.value = 0;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(device->releaseBitsAllocation(&release), 0u);
    EXPECT_EQ(d->bitstreamIndex, 0u);
    EXPECT_EQ(d->bitstreamMapped, 0u);

    // Mode 1 hands the kernel handles out too.
    bits.mode = 1;
    bits.requested = 16;
    ASSERT_EQ(device->GetBitsAllocation(&bits), 0u);
    EXPECT_NE(bits.bufferHandle, 0u);
    EXPECT_NE(bits.deviceHandle, 0u);
    EXPECT_EQ(device->releaseBitsAllocation(&release), 0u);
}

TEST_F(DecodeDeviceTest, CpuBitstreamCopyIsSizedByMacroblocksThenByTheFrame) {
    CountingDevice* d = make(25, 1920, 1080);
    ASSERT_EQ(lastStatus, 0u);
    std::vector<uint8_t> stream(900000);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = uint8_t(i * 7);
    DecodeBufferSlot& bits = d->bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    bits = {0, 1000, nullptr, stream.data()};
    MM_ALLOCATION_V7Q* a = nullptr;
    ASSERT_EQ(d->GetBitAlloc(&a), 0u);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->desc.size, 120u * 68 * 96);
    EXPECT_LT(a->desc.size, 120u * 68 * 96 + 65536);
    std::vector<uint8_t> back(1000);
    EXPECT_EQ(vpmi9_DownloadFromAllocation(d, a, back.data(), 0, 1000), 0u);
    EXPECT_EQ(memcmp(back.data(), stream.data(), 1000), 0);

    bits.size = 900000;
    ASSERT_EQ(d->GetBitAlloc(&a), 0u);
    EXPECT_GE(a->desc.size, 900000u + 256);
    back.resize(900000);
    EXPECT_EQ(vpmi9_DownloadFromAllocation(d, a, back.data(), 0, 900000), 0u);
    EXPECT_EQ(back, stream);
    // A copy past the allocation is refused rather than written.
    EXPECT_EQ(vpmi9_DownloadFromAllocation(d, a, back.data(), a->desc.size - 4, 8), CORE_ERR_REFUSED);
}

TEST_F(DecodeDeviceTest, RenderTargetsAndReferences) {
    VPM_RESOURCE_V7Q* rt = surface(vpmFourCC("NV12"), 64, 64, VPM_USAGE_DIRECT_MAP | VPM_USAGE_VIDEO_KIND_1, 3);
    ASSERT_NE(rt, nullptr);
    CountingDevice* d = make(25, 64, 64, 2);
    ASSERT_EQ(lastStatus, 0u);
    VPM_SET_TARGET_ARG arg{d, rt, 3};
    EXPECT_EQ(device->SetDecodeRenderTarget(&arg), CORE_ERR_REFUSED) << "sub-resource 3 of 3";
    arg.code = 1;
    EXPECT_EQ(device->SetDecodeRenderTarget(&arg), 0u);
    EXPECT_EQ(d->renderTarget, &rt->rm);
    EXPECT_EQ(d->referenceIndices[5], 0u);
    EXPECT_EQ(d->referenceIndices[12], 7u);
    if (VPM_SURFACE_INFO* info = vpmSurfaceInfo(rt, 1)) {
        EXPECT_EQ(info->owner, d);
        EXPECT_EQ(info->surfaceIndex, 0);
        // The next unset surface gets the next index; a third exceeds the
        // device's two render targets.
        arg.code = 0;
        EXPECT_EQ(device->SetDecodeRenderTarget(&arg), 0u);
        EXPECT_EQ(vpmSurfaceInfo(rt, 0)->surfaceIndex, 1);
        arg.code = 2;
        EXPECT_EQ(device->SetDecodeRenderTarget(&arg), CORE_ERR_REFUSED);
    }
    // A reference: entry 4 takes sub-resource 2.
    arg.code = (8u << 24) | (4u << 16) | 2;
    EXPECT_EQ(device->SetDecodeRenderTarget(&arg), 0u);
    EXPECT_EQ(d->referenceSurfaces[4], &rt->rm);
    EXPECT_EQ(d->referenceIndices[4], 2u);
    destroy(d);
    EXPECT_EQ(device->DestroyResource(rt), 0u);
}

// One picture's buffers, all in CPU memory.
struct Picture {
    uint8_t parameters[256] = {};
    uint8_t data[64] = {};
    std::vector<DecodeBufferDesc> buffers;
    Picture& with(uint32_t type, uint32_t size = 64) {
        buffers.push_back({type == VPM_BUFFER_PFMT ? static_cast<void*>(parameters) : data, type, 1, 0, size});
        return *this;
    }
};

TEST_F(DecodeDeviceTest, DispatchByTypeAndMissingBuffers) {
    struct Row {
        uint32_t type;
        std::vector<uint32_t> buffers;
        uint32_t status;
        uint32_t vld, idct;
        uint32_t frameCount, frameSlot;  // after the picture
    };
    const Row rows[] = {
        // IDCT types need the picture parameters themselves.
        {1, {VPM_BUFFER_IDCT}, CORE_ERR_REFUSED, 0, 0, 0, 0},
        {1, {VPM_BUFFER_PFMT, VPM_BUFFER_IDCT}, 0, 0, 1, 1, 1},
        // HEVC (41) needs them as well.
        {41, {VPM_BUFFER_BITS}, CORE_ERR_REFUSED, 0, 0, 0, 0},
        // Other types ask CheckBufferSet: without picture parameters nothing
        // is decoded or counted.
        {3, {VPM_BUFFER_BITS}, 0, 0, 0, 0, 0},
        // The routine's buffer is missing: nothing decoded, the slot moves on.
        {3, {VPM_BUFFER_PFMT}, 0, 0, 0, 0, 1},
        {3, {VPM_BUFFER_PFMT, VPM_BUFFER_BITS}, 0, 1, 0, 1, 1},
        {8, {VPM_BUFFER_PFMT, VPM_BUFFER_SLCT, VPM_BUFFER_BITS}, 0, 1, 0, 1, 1},
        // Encoders run their EncodeFrame through slot 12 with the IDCT buffer.
        {23, {VPM_BUFFER_PFMT, VPM_BUFFER_IDCT}, 0, 1, 0, 1, 1},
        // A type no route knows.
        {99, {VPM_BUFFER_PFMT, VPM_BUFFER_BITS}, CORE_ERR_REFUSED, 0, 0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        CountingDevice* d = make(row.type);
        ASSERT_EQ(lastStatus, 0u);
        Picture p;
        for (uint32_t type : row.buffers) p.with(type);
        VPM_DECODE_FRAME_ARG frame{d, nullptr};
        EXPECT_EQ(device->DecodeBeginFrame(&frame), 0u);
        DecodeExecuteArgs args{d, uint32_t(p.buffers.size()), p.buffers.data()};
        EXPECT_EQ(device->DecodeExecute(&args), row.status);
        EXPECT_EQ(d->vld, row.vld);
        EXPECT_EQ(d->idct, row.idct);
        EXPECT_EQ(d->frameCount, row.frameCount);
        EXPECT_EQ(d->frameSlot, row.frameSlot);
        EXPECT_EQ(device->DecodeEndFrame(&frame), 0u);
        EXPECT_EQ(d->receivedBufferMask, 0u);
        destroy(d);
    }
}

TEST_F(DecodeDeviceTest, BadBufferListsAreRefused) {
    CountingDevice* d = make(3);
    ASSERT_EQ(lastStatus, 0u);
    DecodeExecuteArgs args{d, 2, nullptr};
    EXPECT_EQ(device->DecodeExecute(&args), CORE_ERR_REFUSED);
    Picture p;
    p.with(VPM_BUFFER_PFMT).with(200);
    args = {d, 2, p.buffers.data()};
    EXPECT_EQ(device->DecodeExecute(&args), CORE_ERR_REFUSED);
    EXPECT_EQ(d->vld, 0u);
}

TEST_F(DecodeDeviceTest, FrameRingAndStatistics) {
    CountingDevice* d = make(3, 1280, 720);
    ASSERT_EQ(lastStatus, 0u);
    Picture p;
    p.with(VPM_BUFFER_PFMT).with(VPM_BUFFER_BITS, 1000);
    p.parameters[17] = 3;  // a frame
    p.parameters[19] = 1;  // intra
    std::vector<uint32_t> slots;
    for (int i = 0; i < 6; ++i) {
        DecodeExecuteArgs args{d, uint32_t(p.buffers.size()), p.buffers.data()};
        slots.push_back(d->frameSlot);
        ASSERT_EQ(device->DecodeExecute(&args), 0u);
    }
    EXPECT_EQ(slots, (std::vector<uint32_t>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(d->frameCount, 6u);
    EXPECT_EQ(d->vld, 6u);

    // The kernel has the last picture's record: process id, 1, then the
    // statistics words (MPEG-2: profile 2, kind 0, a frame of 1280 x 720,
    // six intra pictures, 6000 bitstream bytes).
    const SimGpuVideoState state = videoState();
    EXPECT_EQ(state.lastStatisticsArgument >> 16, 3u);
    EXPECT_EQ(state.lastStatistics[0], uint32_t(getpid()));
    EXPECT_EQ(state.lastStatistics[1], 1u);
    const uint32_t words[13] = {2, 0, 0, 1280, 720, 0, 0, 6, 6, 0, 0, 6, 6000};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(state.lastStatistics[2 + i], words[i]) << "word " << i;
}

TEST_F(DecodeDeviceTest, ReplayPacingNeverSleepsAPastDelay) {
    CountingDevice* d = make(3);
    ASSERT_EQ(lastStatus, 0u);
    // A recorded delay far behind the clock (and the clock's microsecond
    // part wraps every second): a negative wait must not turn into a long one.
    FILE* delays = tmpfile();
    ASSERT_NE(delays, nullptr);
    fputs("-900000000\n-900000000\n", delays);
    rewind(delays);
    d->testPath.TimeMode = 2;
    d->testPath.KickOffDelayFile = delays;
    Picture p;
    p.with(VPM_BUFFER_PFMT).with(VPM_BUFFER_BITS);
    for (int i = 0; i < 2; ++i) {
        DecodeExecuteArgs args{d, uint32_t(p.buffers.size()), p.buffers.data()};
        EXPECT_EQ(device->DecodeExecute(&args), 0u);
    }
    EXPECT_EQ(d->vld, 2u);
    // Destroy closes the delay file.
}

}  // namespace
