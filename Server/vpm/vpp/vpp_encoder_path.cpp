// The encoder path of the video-process device (type 5): each call carries
// one encoder command instead of video samples. The device creates one
// H.264 or HEVC encoder, feeds it a picture per call (the source copied into
// the encoder's NV12 input surface with the VPP unless it is in place, the
// parameter blocks laid out by the caller in the render target's memory),
// hands out the coded output and destroys it.
#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/hw_format_table.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kKindH264 = 23, kKindHevc = 42;
constexpr VPM_GUID kH264Encoder = {0x1B81BE20, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
constexpr VPM_GUID kHevcEncoder = {0xA95777E5, 0x2D85, 0x4A1A, {0xBF, 0x9C, 0x1E, 0xC1, 0xA1, 0x76, 0x5C, 0x02}};
constexpr uint32_t kInputSubResources = 4;
constexpr uint32_t kInputMemoryKind = 4;
constexpr uint64_t kInputUsageBit = 1ull << (77 - 64);
constexpr uint32_t kInputControl = 0x40000000;  // the record is a resource manager's record
constexpr uint32_t kOutputControl = 0x18000000;

uint64_t roundUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

}  // namespace

void CIL2VideoProcess9_v7q::destroyEncoder() {
    if (encoderInput_) {
        vpmi9_DestroyTempResource_v7q(server_, encoderInput_);
        encoderInput_ = nullptr;
    }
    if (encoder_) {
        encoder_->Destroy();
        delete encoder_;
        encoder_ = nullptr;
    }
}

uint32_t CIL2VideoProcess9_v7q::DecodeProcessBlt(const VppEncoderCommand* c) {
    if (c == nullptr) return VPP_ERR_INVALID;
    const RM_RESOURCE_V7Q* target = renderTarget_ ? &renderTarget_->rm : nullptr;
    switch (c->command) {
    case VPP_ENCODER_CREATE_H264:
    case VPP_ENCODER_CREATE_HEVC: {
        if (target == nullptr) return VPP_ERR_INVALID;
        destroyEncoder();  // a second create replaces the encoder instead of leaking it
        encoderKind_ = c->command == VPP_ENCODER_CREATE_H264 ? kKindH264 : kKindHevc;
        encoder_ = NewCIL2DecodeDevice(encoderKind_);
        if (encoder_ == nullptr) return 0x80000002;
        // The encoder's surfaces are those of its NV12 input surface: its
        // render-target count is their number, or no surface index would fit.
        VPM_CREATEDECODE_ARG create{encoderKind_ == kKindH264 ? &kH264Encoder : &kHevcEncoder,
                                    target->Width,
                                    target->Height,
                                    nullptr,
                                    uint16_t(kInputSubResources),
                                    nullptr};
        if (int32_t(encoder_->Create(server_, &create)) < 0) {
            destroyEncoder();
            return 0x80000002;
        }
        RM_RESOURCE_V7Q* input = nullptr;
        VPP_TEMP_RESOURCE_ARG request{};
        request.format = HSF_NV12;
        request.flags = RM_FLAG_VIDEO;
        request.usage = kInputUsageBit;
        request.subResourceCount = kInputSubResources;
        request.width = uint32_t(roundUp(target->Width, 64));
        request.height = uint32_t(roundUp(target->Height, 64));
        request.memoryKind = kInputMemoryKind;
        request.out = &input;
        const uint32_t status = vpmi9_CreateTempResource_v7q(server_, &request);
        encoderInput_ = input;
        return status;
    }
    case VPP_ENCODER_DESTROY: destroyEncoder(); return 0;
    case VPP_ENCODER_FETCH: {
        if (encoder_ == nullptr || c->output == nullptr) return 1;
        // The destination holds the bytes the command's second size gives;
        // a frame longer than that is refused and stays to be taken.
        const uint32_t room = uint32_t(std::min<uint64_t>(c->secondBytes, UINT32_MAX));
        VPM_ENCODE_OUTPUT_ARG out{&c->output->rm, reinterpret_cast<void*>(uintptr_t(c->pictureParameterBytes)), room,
                                  0};
        const uint32_t status = encoder_->GetEncodeOutput(&out);
        if (auto* length = reinterpret_cast<uint32_t*>(uintptr_t(c->sourceInPlace))) *length = out.length;
        return status;
    }
    default: return encoder_ ? encodePicture(c) : VPP_ERR_INVALID;
    }
}

uint32_t CIL2VideoProcess9_v7q::encodePicture(const VppEncoderCommand* c) {
    RM_RESOURCE_V7Q* target = renderTarget_ ? &renderTarget_->rm : nullptr;
    MM_ALLOCATION_V7Q* memory = target ? vpmSubResourceAllocation(target, renderTargetSub_) : nullptr;
    if (memory == nullptr || encoderInput_ == nullptr || c->input == nullptr || c->output == nullptr)
        return VPP_ERR_INVALID;
    // The parameter blocks lie in the render target's memory.
    void* cpu = nullptr;
    memMan_->GetBuffer(memory, &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    // The blocks must lie inside the render target. Each size is checked
    // before it is rounded: a size near 2^64 would round up to a small one.
    const uint64_t room = memory->desc.size;
    const uint64_t thirdBytes = encoderKind_ == kKindHevc ? c->thirdBytes : 0;
    uint32_t status = 0;
    if (c->pictureParameterBytes > room || c->secondBytes > room || thirdBytes > room) status = VPP_ERR_INVALID;
    const uint64_t second = status ? 0 : roundUp(c->pictureParameterBytes, 256);
    const uint64_t third = status ? 0 : second + roundUp(c->secondBytes, 256);
    if (status == 0 && third + thirdBytes > room) status = VPP_ERR_INVALID;
    auto* base = static_cast<uint8_t*>(cpu);
    if (status == 0 && c->sourceInPlace != 1 && c->source) {
        VPP_BLT_REQUEST blt{};
        blt.srcResource = &c->source->rm;
        blt.srcSubResource = c->sourceSubResource;
        blt.dstResource = encoderInput_;
        blt.srcRect[2] = blt.dstRect[2] = int32_t(target->Width);
        blt.srcRect[3] = blt.dstRect[3] = int32_t(target->Height);
        status = vpm9_Blt_v7q(server_, &blt);
    }
    if (status == 0) {
        const uint8_t reconstructed = c->pictureParameterBytes > 6 ? base[6] : 0;
        VPM_SET_TARGET_ARG input{encoder_, reinterpret_cast<VPM_RESOURCE_V7Q*>(encoderInput_),
                                 kInputControl | reconstructed};
        status = encoder_->SetRenderTarget(&input);
        VPM_SET_TARGET_ARG output{encoder_, c->output, kOutputControl};
        if (status == 0) status = encoder_->SetRenderTarget(&output);
    }
    if (status == 0) {
        uint32_t inputBytes = 0;
        if (c->inputKind == 64)
            inputBytes =
                (c->input->rm.pSubResourceInfo ? c->input->rm.pSubResourceInfo[0].RowPitch : 0) * c->input->rm.Height;
        else if (c->inputKind != 0)
            inputBytes = c->input->rm.Width * c->input->rm.Height * 4;
        else
            inputBytes = uint32_t(roundUp(target->Width, 64) * roundUp(target->Height, 64) * 3 / 2);
        const bool h264 = encoderKind_ == kKindH264;
        DecodeBufferDesc* d = encoderBuffers_;
        d[0] = {base, VPM_BUFFER_PFMT, 1, 0, uint32_t(c->pictureParameterBytes)};
        d[1] = {c->input, VPM_BUFFER_IDCT, 0, 0, inputBytes};
        d[2] = {base + second, h264 ? VPM_BUFFER_IVQM : VPM_BUFFER_RC, 1, 0, uint32_t(c->secondBytes)};
        d[3] = {base + third, VPM_BUFFER_LTBL, 1, 0, uint32_t(c->thirdBytes)};
        DecodeExecuteArgs execute{encoder_, h264 ? 3u : 4u, d};
        status = encoder_->DecodeExecute(&execute);
    }
    memMan_->ReleaseBuffer(memory);
    return status;
}
