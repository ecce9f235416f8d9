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
#include "stream_fixture.h"

namespace vpmtest {

// What every decode-device test needs: a device of a mode with render
// targets, the bitstream written into the device's ring, one picture's
// begin / execute / end, and what the tests read back.
template <class Device>
class DecodeDeviceBase : public ChipDeviceTest {
protected:
    void TearDown() override {
        if (dev) device->DestroyDecodeDevice(dev);
        dev = nullptr;
        for (VPM_RESOURCE_V7Q* r : targets) device->DestroyResource(r);
        targets.clear();
        ChipDeviceTest::TearDown();
    }

    // A device of the mode and size on the video core, checked to be of the
    // device type, and NV12 render targets of the size.
    void create(const VPM_GUID& mode, uint32_t width, uint32_t height, uint32_t deviceType, uint32_t targetCount = 3,
                uint32_t surfaces = 8, int core = 0) {
        simGpuSetVideoCore(core);
        VPM_CREATEDECODE_ARG arg{&mode, width, height, nullptr, uint16_t(surfaces), nullptr};
        ASSERT_EQ(device->CreateDecodeDevice(&arg), 0u);
        dev = static_cast<Device*>(arg.device);
        ASSERT_EQ(dev->deviceType, deviceType);
        for (uint32_t i = 0; i < targetCount; ++i) {
            targets.push_back(
                surface(vpmFourCC("NV12"), width, height, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1));
            ASSERT_NE(targets.back(), nullptr);
        }
    }

    // A device of a device type no front-end mode selects (the register-script
    // path makes them), created as the chip device creates the others.
    void createOfType(uint32_t deviceType, uint32_t width, uint32_t height, uint32_t surfaces = 8) {
        static const VPM_GUID none = {};
        CIL2DecodeDevice* made = NewCIL2DecodeDevice(deviceType);
        ASSERT_NE(made, nullptr);
        dev = static_cast<Device*>(made);
        VPM_CREATEDECODE_ARG arg{&none, width, height, nullptr, uint16_t(surfaces), nullptr};
        ASSERT_EQ(dev->Create(server, &arg), 0u);
        ASSERT_EQ(dev->deviceType, deviceType);
    }

    // The kinds (vcpKind) of the video engines' jobs, in order.
    static std::vector<uint32_t> jobKinds() {
        std::vector<uint32_t> out;
        for (const SimGpuSubmission& s : videoJobs())
            for (uint32_t i = 0; i + 4 < s.wordCount; ++i)
                if (s.words[i] == 0x41000004) {
                    out.push_back(s.words[i + 4]);
                    break;
                }
        return out;
    }

    // The picture's render target (flags 0), or reference k of it (flags
    // 0x08000000 | k << 16).
    void setTarget(VPM_RESOURCE_V7Q* r, uint32_t flags = 0) {
        VPM_SET_TARGET_ARG arg{dev, r, flags};
        EXPECT_EQ(device->SetDecodeRenderTarget(&arg), 0u);
    }
    static uint32_t reference(uint32_t k) { return 0x08000000u | k << 16; }

    // A bitstream of bytes bytes of 0x5A in the device's ring, which holds
    // room bytes (at least the bitstream).
    VPM_RESOURCE_V7Q* writeBits(uint32_t bytes, uint32_t room = 0) {
        VPM_BITS_ARG bits{};
        bits.device = dev;
        bits.requested = int32_t(room > bytes ? room : bytes);
        EXPECT_EQ(device->GetBitsAllocation(&bits), 0u);
        memset(bits.cpu, 0x5A, bytes);
        VPM_RELEASE_BITS_ARG release{dev, 0};
        EXPECT_EQ(device->releaseBitsAllocation(&release), 0u);
        bitstream = bits.resource;
        return bits.resource;
    }

    // The bytes given, written into the device's ring at its start.
    VPM_RESOURCE_V7Q* writeBits(const std::vector<uint8_t>& bytes) {
        VPM_BITS_ARG bits{};
        bits.device = dev;
        bits.requested = int32_t(bytes.size());
        EXPECT_EQ(device->GetBitsAllocation(&bits), 0u);
        if (bits.cpu && bits.size >= bytes.size()) memcpy(bits.cpu, bytes.data(), bytes.size());
        VPM_RELEASE_BITS_ARG release{dev, 0};
        EXPECT_EQ(device->releaseBitsAllocation(&release), 0u);
        bitstream = bits.resource;
        return bits.resource;
    }

    // One picture of the buffers: begin, execute, end. The frame slot it
    // used is kept.
    uint32_t execute(std::vector<DecodeBufferDesc> buffers) {
        usedSlot = dev->frameSlot;
        VPM_DECODE_FRAME_ARG frame{dev, nullptr};
        EXPECT_EQ(device->DecodeBeginFrame(&frame), 0u);
        DecodeExecuteArgs args{dev, uint32_t(buffers.size()), buffers.data()};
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

    // The MD5 of the width x height picture the engine wrote into target t
    // (in a picture of codedWidth x rows samples), as ffmpeg's framemd5
    // takes it.
    std::string pictureMd5(uint32_t t, uint32_t width, uint32_t height, uint32_t codedWidth, uint32_t rows) {
        void* cpu = nullptr;
        dev->memMan.GetBuffer(pictureOf(t), &cpu, 1, 0, 0);
        EXPECT_NE(cpu, nullptr);
        if (!cpu) return {};
        const std::string md5 = nv12PictureMd5(static_cast<const uint8_t*>(cpu), width, height, codedWidth, rows,
                                               targets[t]->rm.HwCompressFormat != 0);
        dev->memMan.ReleaseBuffer(pictureOf(t));
        return md5;
    }

public:  // the case tables change the picture
    Device* dev = nullptr;
    std::vector<VPM_RESOURCE_V7Q*> targets;
    VPM_RESOURCE_V7Q* bitstream = nullptr;
    uint32_t usedSlot = 0;
};

// The slice-based codecs that take picture parameters, slice entries and
// matrices the same way (MPEG-2, MPEG-4 part 2).
template <class Device, class Params, class Slice, class Matrices>
class DecodeDeviceTest : public DecodeDeviceBase<Device> {
protected:
    // One picture into render target t with the given references (forward,
    // backward; -1 for none) and a bitstream of bytes bytes.
    uint32_t decode(uint32_t t, uint32_t bytes, int forward = -1, int backward = -1) {
        this->setTarget(this->targets[t]);
        const int refs[2] = {forward, backward};
        for (uint32_t k = 0; k < 2; ++k)
            if (refs[k] >= 0) this->setTarget(this->targets[uint32_t(refs[k])], this->reference(k));
        params.wForwardRefPictureIndex = forward < 0 ? 0xFFFF : 0;
        params.wBackwardRefPictureIndex = backward < 0 ? 0xFFFF : 0;
        VPM_RESOURCE_V7Q* bits = this->writeBits(bytes);
        return this->execute({
            {bits, VPM_BUFFER_BITS, 0, 0, bytes},
            {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
            {slices.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(slices.size() * sizeof(Slice))},
            {&matrices, VPM_BUFFER_IVQM, 1, 0, sizeof matrices},
        });
    }

    // decode() with the slice entries and matrices only when asked, each from
    // a copy freed once the picture is done (as a front end releases them).
    uint32_t decodeCarrying(uint32_t t, uint32_t bytes, bool withSlices, bool withMatrices) {
        this->setTarget(this->targets[t]);
        params.wForwardRefPictureIndex = params.wBackwardRefPictureIndex = 0xFFFF;
        const std::vector<Slice> sliceCopy = slices;
        const std::vector<Matrices> matrixCopy(1, matrices);
        std::vector<DecodeBufferDesc> buffers = {{this->writeBits(bytes), VPM_BUFFER_BITS, 0, 0, bytes},
                                                 {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params}};
        if (withSlices)
            buffers.push_back({const_cast<Slice*>(sliceCopy.data()), VPM_BUFFER_SLCT, 1, 0,
                               uint32_t(sliceCopy.size() * sizeof(Slice))});
        if (withMatrices)
            buffers.push_back({const_cast<Matrices*>(matrixCopy.data()), VPM_BUFFER_IVQM, 1, 0, sizeof(Matrices)});
        return this->execute(buffers);
    }

public:
    Params params{};
    std::vector<Slice> slices;
    Matrices matrices{};
};

}  // namespace vpmtest
