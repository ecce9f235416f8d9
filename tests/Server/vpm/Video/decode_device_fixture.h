// A slice-based decode device on the simulated GPU, driven the way the VA
// and VDPAU front ends drive it: render targets set, the bitstream written
// into the device's ring, picture parameters, slice (or packet) entries and
// matrices in CPU memory, one picture per begin / execute / end; and what
// the tests read back (the slot's command words, address pairs, the video
// engines' jobs).
#pragma once

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "chip_device_fixture.h"

namespace vpmtest {

template <class Device, class Params, class Slice, class Matrices>
class DecodeDeviceTest : public ChipDeviceTest {
protected:
    void TearDown() override {
        if (dev) device->DestroyDecodeDevice(dev);
        for (VPM_RESOURCE_V7Q* r : targets) device->DestroyResource(r);
        ChipDeviceTest::TearDown();
    }

    // A device of the mode and size, checked to be of the device type, and
    // three NV12 render targets of the size.
    void create(const VPM_GUID& mode, uint32_t width, uint32_t height, uint32_t deviceType) {
        simGpuSetVideoCore(0);
        VPM_CREATEDECODE_ARG arg{&mode, width, height, nullptr, 8, nullptr};
        ASSERT_EQ(device->CreateDecodeDevice(&arg), 0u);
        dev = static_cast<Device*>(arg.device);
        ASSERT_EQ(dev->deviceType, deviceType);
        for (int i = 0; i < 3; ++i) {
            targets.push_back(
                surface(vpmFourCC("NV12"), width, height, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1));
            ASSERT_NE(targets.back(), nullptr);
        }
    }

    // One picture into render target t with the given references (forward,
    // backward; -1 for none) and a bitstream of bytes bytes.
    uint32_t decode(uint32_t t, uint32_t bytes, int forward = -1, int backward = -1) {
        VPM_SET_TARGET_ARG target{dev, targets[t], 0};
        EXPECT_EQ(device->SetDecodeRenderTarget(&target), 0u);
        int refs[2] = {forward, backward};
        for (uint32_t k = 0; k < 2; ++k) {
            if (refs[k] < 0) continue;
            VPM_SET_TARGET_ARG ref{dev, targets[uint32_t(refs[k])], 0x08000000u | k << 16};
            EXPECT_EQ(device->SetDecodeRenderTarget(&ref), 0u);
        }
        params.wForwardRefPictureIndex = forward < 0 ? 0xFFFF : 0;
        params.wBackwardRefPictureIndex = backward < 0 ? 0xFFFF : 0;
        VPM_BITS_ARG bits{};
        bits.device = dev;
        bits.requested = int32_t(bytes);
        EXPECT_EQ(device->GetBitsAllocation(&bits), 0u);
        memset(bits.cpu, 0x5A, bytes);
        VPM_RELEASE_BITS_ARG release{dev, 0};
        EXPECT_EQ(device->releaseBitsAllocation(&release), 0u);
        bitstream = bits.resource;
        DecodeBufferDesc buffers[4] = {
            {bits.resource, VPM_BUFFER_BITS, 0, 0, bytes},
            {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
            {slices.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(slices.size() * sizeof(Slice))},
            {&matrices, VPM_BUFFER_IVQM, 1, 0, sizeof matrices},
        };
        usedSlot = dev->frameSlot;
        VPM_DECODE_FRAME_ARG frame{dev, nullptr};
        EXPECT_EQ(device->DecodeBeginFrame(&frame), 0u);
        DecodeExecuteArgs args{dev, 4, buffers};
        const uint32_t status = device->DecodeExecute(&args);
        EXPECT_EQ(device->DecodeEndFrame(&frame), 0u);
        return status;
    }

    static std::vector<SimGpuSubmission> videoJobs() {
        std::vector<SimGpuSubmission> out;
        for (const SimGpuSubmission& s : simgpu::submissions())
            if (s.engine == 7 || s.engine == 8) out.push_back(s);
        return out;
    }
    std::vector<uint32_t> words(MM_ALLOCATION_V7Q* a, uint32_t count) {
        std::vector<uint32_t> out(count);
        void* cpu = nullptr;
        dev->memMan.GetBuffer(a, &cpu, 1, 0, 0);
        EXPECT_NE(cpu, nullptr);
        if (cpu) memcpy(out.data(), cpu, 4 * count);
        dev->memMan.ReleaseBuffer(a);
        return out;
    }
    static std::vector<uint32_t> addressOf(MM_ALLOCATION_V7Q* a, uint32_t offset, uint32_t usage = 67) {
        uint32_t w[2];
        vpmAddressWords(a, offset, usage, w);
        return {w[0], w[1]};
    }
    static std::vector<uint32_t> pair(const std::vector<uint32_t>& d, uint32_t dword) {
        return {d[dword], d[dword + 1]};
    }
    MM_ALLOCATION_V7Q* pictureOf(uint32_t t) { return &targets[t]->rm.pAllocation[0]; }

public:  // the case tables change the picture
    Device* dev = nullptr;
    std::vector<VPM_RESOURCE_V7Q*> targets;
    Params params{};
    std::vector<Slice> slices;
    Matrices matrices{};
    VPM_RESOURCE_V7Q* bitstream = nullptr;
    uint32_t usedSlot = 0;
};

}  // namespace vpmtest
