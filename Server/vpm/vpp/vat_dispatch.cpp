// The register-script device's commands: the escape is decoded into one
// command; the register-level VPP commands set up the output surfaces, fill
// input slots through CPU buffers, take per-surface parameters and colours,
// run a frame and hand the output back. The client owns the command and
// result records, which are read and written in place.
#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vat_command.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vat_state.h"
#include "Server/vpm/vpp/vpp_clear.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_record.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kVideoMemory = 2;
constexpr uint32_t kCpuMemory = 4;
constexpr uint32_t kAutoClearModes = 15;  // clear modes 0 to 14 use the engine's auto clear
constexpr uint32_t kStageAreaBytes = sizeof(VATStageParams);

template <typename T>
T* at(uint64_t address) {
    return reinterpret_cast<T*>(uintptr_t(address));
}

// The client's records may sit anywhere: written and read bytewise.
template <typename T>
void put(VATVppInfo* info, size_t offset, T value) {
    if (info) memcpy(reinterpret_cast<uint8_t*>(info) + offset, &value, sizeof value);
}
void putBuffer(VATVppInfo* info, size_t offset, const void* cpu, uint64_t bytes) {
    put<uint64_t>(info, offset, uint64_t(uintptr_t(cpu)));
    put<uint64_t>(info, offset + 8, bytes);
}

bool compressed(const RM_RESOURCE_V7Q* r) { return r && vppCompressFormat(r) && !vppForceUncompress(r); }

uint64_t allocationBytes(const RM_RESOURCE_V7Q* r) {
    const MM_ALLOCATION_V7Q* a = r ? vppSubAllocation(r, 0) : nullptr;
    return a ? a->desc.size : 0;
}

bool vuOrder(const RM_RESOURCE_V7Q* r) { return (r->Flags & VPP_NV12_VU_ORDER) != 0; }

// A zero-filled CPU block of the given size (the caller fills it), or null.
void* cpuBuffer(uint64_t bytes) {
    if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
    void* block = nullptr;
    if (osAllocMem(uint32_t(bytes), VPP_RECORD_TAG, &block) != OS_OK) return nullptr;
    if (block) memset(block, 0, size_t(bytes));
    return block;
}
void freeBuffer(void*& block) {
    osFreeMem(block);
    block = nullptr;
}

// The compression flags of the parameter block the command's data names.
uint32_t compressionFlagsOf(const VATVppCommand& c) {
    const auto* p = at<const VATVppParams>(c.data);
    return p ? p->compressionFlags : 0;
}

}  // namespace

uint32_t CIL2VideoProcess9_v7q::VATCommandDispatch(const void* record) {
    const auto* escape = static_cast<const VATEscapeRecord*>(record);
    if (!escape || escape->code0 != VAT_ESCAPE_CODE || escape->code1 != VAT_ESCAPE_CODE) return VPP_ERR_INVALID;
    if (!escape->payload || !escape->payload->data) return VPP_ERR_INVALID;
    VATCommand command;
    memcpy(&command, escape->payload->data, sizeof command);
    // Only channels 0 and 1 exist; a channel works through this device's
    // server and memory manager.
    auto channelAt = [this](const void* indexField) -> VATChannel* {
        uint32_t index;
        memcpy(&index, indexField, sizeof index);
        if (index > 1) return nullptr;
        VATChannel& channel = channels_[index];
        channel.server = server_;
        channel.memMan = memMan_;
        return &channel;
    };
    switch (command.kind) {
    case VAT_KIND_VIDEO_INIT:
    case VAT_KIND_VIDEO_RELEASE: {
        auto* params = at<VATVideoParams>(command.params);
        VATChannel* channel = params ? channelAt(&params->channelIndex) : nullptr;
        if (!channel) return VPP_ERR_INVALID;
        if (command.kind == VAT_KIND_VIDEO_RELEASE) return VAT_VideoRelease(channel, params);
        if (!command.result) return VPP_ERR_INVALID;
        return VAT_VideoINIT(channel, params, at<uint8_t>(command.result));
    }
    case VAT_KIND_READ_BACK:
    case VAT_KIND_READ_BACK_DONE: {
        auto* request = at<VATReadBack>(command.params);
        VATChannel* channel = request ? channelAt(&request->channelIndex) : nullptr;
        if (!channel) return VPP_ERR_INVALID;
        // The command answers 0 whatever the read-back met.
        if (command.kind == VAT_KIND_READ_BACK)
            VAT_ReadBack(channel, request);
        else
            VAT_ReadBackDone(channel, request);
        return 0;
    }
    case VAT_KIND_VIDEO_FRAME: {
        auto* frame = at<const VATFrameCmd>(command.params);
        if (!frame) return VPP_ERR_INVALID;
        uint32_t index;
        memcpy(&index, &frame->channelIndex, sizeof index);
        if (index > 1) return VPP_ERR_INVALID;
        VATChannel& channel = channels_[index];
        channel.server = server_;
        channel.memMan = memMan_;
        return VAT_RunFrame(&channel, frame);
    }
    case VAT_KIND_VPP: {
        if (!command.params) return VPP_ERR_INVALID;
        VATVppCommand vpp;
        memcpy(&vpp, at<const void>(command.params), sizeof vpp);
        return VATVppCommandRun(vpp, at<VATVppInfo>(command.result));
    }
    default: return 0;
    }
}

uint32_t CIL2VideoProcess9_v7q::VATVppCommandRun(const VATVppCommand& c, VATVppInfo* info) {
    switch (c.subOp) {
    case VAT_VPP_START: return VppStart(c, info);
    case VAT_VPP_MAP_SURFACE: return VppMapSurface(c, info);
    case VAT_VPP_UNMAP_SURFACE: return VppUnmapSurface(c);
    case VAT_VPP_RUN_FRAME: return VppRunFrame(c);
    case VAT_VPP_FINISH: return FreeResources();
    case VAT_VPP_SET_SURFACE_PARAMS: {
        const auto* words = at<const uint32_t>(c.data);
        if (c.dataKind != 9 || !words) return 0;
        uint32_t w[9];
        memcpy(w, words, sizeof w);
        // A slot past the 21 inputs has no record to hold the words.
        if (w[0] >= VAT_INPUT_SLOTS) return 0;
        memcpy(&vat_.slots[w[0]].record[VAT_SLOT_SRC_ORIGIN], &w[1], 8 * sizeof(uint32_t));
        ++vat_.surfaceCount;
        return 0;
    }
    case VAT_VPP_SET_COLOURS:
        if (c.dataKind == 4 && c.data) memcpy(vat_.colours, at<const void>(c.data), sizeof vat_.colours);
        return 0;
    default: return 0;
    }
}

RM_RESOURCE_V7Q* CIL2VideoProcess9_v7q::VATCreateSurface(const VATVppCommand& c, bool compressedWanted) {
    uint32_t hw = 0, vu = 0;
    vpmi9_D3DFormatToHwFormat(c.format, &hw, &vu);
    RM_RESOURCE_V7Q* out = nullptr;
    VPP_TEMP_RESOURCE_ARG arg{};
    arg.format = hw;
    arg.flags = RM_FLAG_VIDEO | ((c.surfaceFlags & 1) ? uint64_t(RM_FLAG_TILED) : VPP_TEMP_LINEAR) |
                (vu ? VPP_NV12_VU_ORDER : 0);
    arg.subResourceCount = 1;
    arg.width = c.width;
    arg.height = c.height;
    arg.memoryKind = kVideoMemory;
    arg.out = &out;
    arg.forceUncompressed = compressedWanted ? 0 : 1;
    if (hw == 0 || vpmi9_CreateTempResource_v7q(server_, &arg) != 0) return nullptr;
    return out;
}

void CIL2VideoProcess9_v7q::VATDestroySurface(RM_RESOURCE_V7Q*& surface) {
    vpmi9_DestroyTempResource_v7q(server_, surface);
    surface = nullptr;
}

void CIL2VideoProcess9_v7q::VATClearTargets() {
    RM_RESOURCE_V7Q* targets[2] = {vat_.dst, vat_.sclDst};
    if (!targets[0] || !targets[1]) return;
    if (!compressed(targets[0]) && !compressed(targets[1])) {
        for (RM_RESOURCE_V7Q* t : targets) vpmi9_VPPClearAllocation(server_, t, 0);
        return;
    }
    if (vat_.clearMode < kAutoClearModes) {
        for (RM_RESOURCE_V7Q* t : targets) vpmi9_VPPAutoClearResource(server_, memMan_, t, 0, vat_.clearMode, 0, 0);
        return;
    }
    // Zeroes copied in through the engine, which writes the compression
    // data as it goes.
    MM_ALLOCATION_V7Q zeros{};
    const uint64_t bytes = std::max(allocationBytes(targets[0]), allocationBytes(targets[1]));
    if (bytes == 0 || bytes > UINT32_MAX ||
        coreFailed(memMan_->CreateAllocation(&zeros, uint32_t(bytes), kCpuMemory, 0, 0, 0)))
        return;
    void* cpu = nullptr;
    if (memMan_->GetBuffer(&zeros, &cpu, 0, 0, 0) == 0 && cpu) memset(cpu, 0, size_t(bytes));
    memMan_->ReleaseBuffer(&zeros);
    for (RM_RESOURCE_V7Q* t : targets) VPPVideoCopy(server_, memMan_, nullptr, &zeros, vppSubAllocation(t, 0));
    memMan_->DestroyAllocation(&zeros);
}

uint32_t CIL2VideoProcess9_v7q::VppStart(const VATVppCommand& c, VATVppInfo* info) {
    // Whatever an earlier sequence left behind goes first: clearing the
    // state would otherwise lose its surfaces and buffers.
    FreeResources();
    vat_.outputIsScaled = 1;
    vat_.clearMode = c.clearMode;
    vat_.outputWidth = c.width;
    vat_.outputHeight = c.height;
    vat_.outputFormat = c.format;
    vat_.outputTiled = c.surfaceFlags & 1;
    if (c.slot < VAT_INPUT_SLOTS) vat_.slots[c.slot].record[VAT_SLOT_FLAG_BYTES] = c.surfaceFlags;
    const bool compressedTargets = (compressionFlagsOf(c) & 2) != 0;
    bool ok = true;
    vat_.dst = VATCreateSurface(c, compressedTargets);
    vat_.sclDst = VATCreateSurface(c, compressedTargets);
    ok = vat_.dst && vat_.sclDst;
    if (c.dataKind) {
        vat_.parameterBuffer = cpuBuffer(c.dataKind);
        vat_.parameterBytes = vat_.parameterBuffer ? c.dataKind : 0;
        ok = ok && vat_.parameterBuffer;
    }
    put<uint64_t>(info, offsetof(VATVppInfo, parameterBuffer), uint64_t(uintptr_t(vat_.parameterBuffer)));
    put<uint32_t>(info, offsetof(VATVppInfo, parameterBytes), vat_.parameterBytes);
    vat_.scratch = cpuBuffer(VAT_SCRATCH_BYTES);
    ok = ok && vat_.scratch;
    put<uint64_t>(info, offsetof(VATVppInfo, scratch), uint64_t(uintptr_t(vat_.scratch)));
    put<uint32_t>(info, offsetof(VATVppInfo, swizzle), server_ ? server_->video.Enable4KBMemSwizzle : 0);
    VATClearTargets();
    return ok ? 0 : 1;
}

uint32_t CIL2VideoProcess9_v7q::VppMapSurface(const VATVppCommand& c, VATVppInfo* info) {
    if (c.whole) {
        RM_RESOURCE_V7Q* out = vat_.outputIsScaled ? vat_.sclDst : vat_.dst;
        MM_ALLOCATION_V7Q* from = out ? vppSubAllocation(out, 0) : nullptr;
        if (!from) return 1;
        MM_ALLOCATION_V7Q& staging = vat_.staging;
        if (vat_.stagingMapped) memMan_->ReleaseBuffer(&staging);
        vat_.stagingMapped = 0;
        if (staging.hAllocation && staging.desc.size < from->desc.size) memMan_->DestroyAllocation(&staging);
        void* cpu = nullptr;
        if (!staging.hAllocation) {
            if (from->desc.size > UINT32_MAX ||
                coreFailed(memMan_->CreateAllocation(&staging, uint32_t(from->desc.size), kCpuMemory, 0, 0, 0)))
                return 1;
            if (memMan_->GetBuffer(&staging, &cpu, 0, 0, 0) == 0 && cpu) memset(cpu, 0, size_t(staging.desc.size));
            memMan_->ReleaseBuffer(&staging);
        }
        VPPVideoCopy(server_, memMan_, nullptr, from, &staging);
        cpu = nullptr;
        if (memMan_->GetBuffer(&staging, &cpu, 0, 0, 0) == 0 && cpu)
            vat_.stagingMapped = 1;
        else
            cpu = nullptr;
        putBuffer(info, offsetof(VATVppInfo, target), cpu, from->desc.size);
        put<uint32_t>(info, offsetof(VATVppInfo, rowPitch), vppPitch(out, 0));
        put<uint32_t>(info, offsetof(VATVppInfo, width), out->Width);
        put<uint32_t>(info, offsetof(VATVppInfo, height), out->Height);
        put<uint32_t>(info, offsetof(VATVppInfo, formatCode), VPPScriptFormatCode(out->Format, vuOrder(out)));
        put<uint32_t>(info, offsetof(VATVppInfo, bytesPerPixel), VPPBytesPerPixel(out->Format));
        return 0;
    }
    const bool compressedWanted = (compressionFlagsOf(c) & 1) != 0;
    if (c.slot == VAT_SLOT_DESTINATION || c.slot == VAT_SLOT_SCALED_DESTINATION) {
        RM_RESOURCE_V7Q*& target = c.slot == VAT_SLOT_DESTINATION ? vat_.dst : vat_.sclDst;
        const bool same = target && vat_.outputWidth == c.width && vat_.outputHeight == c.height &&
                          vat_.outputFormat == c.format && vat_.outputTiled == (c.surfaceFlags & 1);
        if (!same) {
            VATDestroySurface(target);
            vat_.outputWidth = c.width;
            vat_.outputHeight = c.height;
            vat_.outputFormat = c.format;
            vat_.outputTiled = c.surfaceFlags & 1;
            target = VATCreateSurface(c, (compressionFlagsOf(c) & 2) != 0);
            if (!target) return 1;
        }
        put<uint32_t>(info, offsetof(VATVppInfo, rowPitch), vppPitch(target, 0));
        put<uint32_t>(info, offsetof(VATVppInfo, bytesPerPixel), VPPBytesPerPixel(target->Format));
        if (const uint64_t bytes = allocationBytes(target)) {
            freeBuffer(vat_.targetCpu);
            vat_.targetCpu = cpuBuffer(bytes);
            if (!vat_.targetCpu) return 1;
            putBuffer(info, offsetof(VATVppInfo, target), vat_.targetCpu, bytes);
            vat_.targetsFilled = 1;
        }
        return 0;
    }
    if (c.slot >= VAT_INPUT_SLOTS) return 0;
    VATInputSlot& slot = vat_.slots[c.slot];
    uint32_t* rec = slot.record;
    const bool second = (c.surfaceFlags & 4) != 0;
    const bool same = slot.primary && rec[VAT_SLOT_WIDTH] == c.width && rec[VAT_SLOT_HEIGHT] == c.height &&
                      rec[VAT_SLOT_FORMAT] == c.format && (rec[VAT_SLOT_FLAG_BYTES] & 1) == (c.surfaceFlags & 1) &&
                      (!second || slot.second);
    if (!same) {
        VATDestroySurface(slot.primary);
        VATDestroySurface(slot.second);
        rec[VAT_SLOT_WIDTH] = c.width;
        rec[VAT_SLOT_HEIGHT] = c.height;
        rec[VAT_SLOT_FORMAT] = c.format;
        rec[VAT_SLOT_FLAG_BYTES] = c.surfaceFlags;
        slot.primary = VATCreateSurface(c, compressedWanted);
        if (!slot.primary) return 1;
        if (second && !(slot.second = VATCreateSurface(c, compressedWanted))) return 1;
        if (vat_.clearMode < kAutoClearModes)
            for (RM_RESOURCE_V7Q* s : {slot.primary, slot.second})
                if (compressed(s)) vpmi9_VPPAutoClearResource(server_, memMan_, s, 0, vat_.clearMode, 0, 0);
    }
    rec[VAT_SLOT_FLAG_BYTES] = c.surfaceFlags;
    put<uint32_t>(info, offsetof(VATVppInfo, rowPitch), vppPitch(slot.primary, 0));
    put<uint32_t>(info, offsetof(VATVppInfo, bytesPerPixel), VPPBytesPerPixel(slot.primary->Format));
    slot.created = 1;
    if (const uint64_t bytes = allocationBytes(slot.primary)) {
        freeBuffer(slot.primaryCpu);
        if (!(slot.primaryCpu = cpuBuffer(bytes))) return 1;
        putBuffer(info, offsetof(VATVppInfo, slots) + c.slot * sizeof(VATBufferDesc), slot.primaryCpu, bytes);
        if (second) {
            const uint64_t secondBytes = allocationBytes(slot.second);
            freeBuffer(slot.secondCpu);
            if (!(slot.secondCpu = cpuBuffer(secondBytes))) return 1;
            putBuffer(info, offsetof(VATVppInfo, second) + c.slot * sizeof(VATBufferDesc), slot.secondCpu, secondBytes);
        }
    }
    return 0;
}

uint32_t CIL2VideoProcess9_v7q::VATUploadSurface(RM_RESOURCE_V7Q* surface, void*& cpu) {
    MM_ALLOCATION_V7Q* a = surface ? vppSubAllocation(surface, 0) : nullptr;
    uint32_t status = 0;
    // A buffer the caller never mapped has nothing to upload.
    if (a && cpu && a->desc.size <= UINT32_MAX) {
        const uint32_t bytes = uint32_t(a->desc.size);
        if (!compressed(surface)) {
            UploadToAllocation(a, cpu, bytes);
        } else {
            // The engine writes the compression data as it copies.
            MM_ALLOCATION_V7Q temp{};
            status = memMan_->CreateAllocation(&temp, bytes, kCpuMemory, 0, 0, 0);
            if (!coreFailed(status)) {
                UploadToAllocation(&temp, cpu, bytes);
                VPPVideoCopy(server_, memMan_, nullptr, &temp, a);
                memMan_->DestroyAllocation(&temp);
            }
        }
    }
    freeBuffer(cpu);
    return status;
}

uint32_t CIL2VideoProcess9_v7q::VppUnmapSurface(const VATVppCommand& c) {
    if (c.whole) {
        MM_ALLOCATION_V7Q& staging = vat_.staging;
        if (staging.hAllocation) {
            if (vat_.stagingMapped) memMan_->ReleaseBuffer(&staging);
            vat_.stagingMapped = 0;
            void* cpu = nullptr;
            if (memMan_->GetBuffer(&staging, &cpu, 0, 0, 0) == 0 && cpu) memset(cpu, 0, size_t(staging.desc.size));
            memMan_->ReleaseBuffer(&staging);
        }
        freeBuffer(vat_.targetCpu);
        return 0;
    }
    if (c.slot < VAT_INPUT_SLOTS) {
        VATInputSlot& slot = vat_.slots[c.slot];
        const uint32_t status = VATUploadSurface(slot.primary, slot.primaryCpu);
        const uint32_t second = VATUploadSurface((c.surfaceFlags & 4) ? slot.second : nullptr, slot.secondCpu);
        return status ? status : second;
    }
    if (c.slot == VAT_SLOT_DESTINATION) return VATUploadSurface(vat_.dst, vat_.targetCpu);
    if (c.slot == VAT_SLOT_SCALED_DESTINATION) return VATUploadSurface(vat_.sclDst, vat_.targetCpu);
    return 0;
}

uint32_t CIL2VideoProcess9_v7q::VppRunFrame(const VATVppCommand& c) {
    void* area = nullptr;
    if (c.dataKind == VAT_VPP_PARAMS_KIND && c.data) {
        VATVppParams* p = at<VATVppParams>(c.data);
        vat_.params = p;
        vat_.stage = &p->stage;
        vat_.overrides = &p->overrides;
        vat_.runWordP0 = p->runWordP0;
        vat_.runWordP1 = p->runWordP1;
        vat_.runWordP3 = p->runWordP3;
        vat_.keepLsb = p->keepLsb;
        vat_.resetHistory = p->resetHistory;
        vat_.checkArgument = p->checkArgument;
    } else {
        // Without a parameter block the stages read a zeroed record of
        // their own (all of it, so no stage reads past it).
        area = cpuBuffer(kStageAreaBytes);
        if (!area) return VPP_ERR_OUT_OF_MEMORY;
        uint32_t words[2] = {0, UINT32_MAX};
        if (c.dataKind == 2 && c.data) memcpy(words, at<const void>(c.data), sizeof words);
        vat_.params = nullptr;
        vat_.stage = static_cast<VATStageParams*>(area);
        vat_.overrides = nullptr;
        vat_.runWordP0 = words[0];
        vat_.runWordP1 = words[1];
        vat_.runWordP3 = vat_.keepLsb = vat_.resetHistory = 0;
    }
    const uint32_t flags = c.slot < VAT_INPUT_SLOTS ? vat_.slots[c.slot].record[VAT_SLOT_SURFACE_FLAGS] : 0;
    if (!vat_.targetsFilled && vatFrameMode(flags) != 2) VATClearTargets();
    vat_.targetsFilled = 0;
    const uint32_t status = VATRunVppFrame();
    vat_.surfaceCount = 0;
    ++vat_.frameCounter;
    vat_.stage = nullptr;
    freeBuffer(area);
    return status;
}

uint32_t CIL2VideoProcess9_v7q::FreeResources() {
    if (server_) {
        VATDestroySurface(vat_.dst);
        VATDestroySurface(vat_.sclDst);
        for (VATInputSlot& slot : vat_.slots) {
            VATDestroySurface(slot.primary);
            VATDestroySurface(slot.second);
        }
    }
    for (VATInputSlot& slot : vat_.slots) {
        freeBuffer(slot.primaryCpu);
        freeBuffer(slot.secondCpu);
    }
    freeBuffer(vat_.targetCpu);
    freeBuffer(vat_.parameterBuffer);
    freeBuffer(vat_.scratch);
    if (memMan_ && vat_.staging.hAllocation) {
        if (vat_.stagingMapped) memMan_->ReleaseBuffer(&vat_.staging);
        memMan_->DestroyAllocation(&vat_.staging);
    }
    vat_ = VATVppState{};
    vat_.clearMode = VAT_CLEAR_MODE_INITIAL;
    return 0;
}
