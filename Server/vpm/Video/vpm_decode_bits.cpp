// Bitstreams of the decode-device base: the five-buffer ring the front end
// writes a picture's bitstream into (chip slots 27 and 28), and the
// bitstream allocation the engine reads for the current picture.
#include <cstring>

#include "Server/vpm/common/qv_memory.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kBitsRowBytes = 1024;
// Room for the engine's read-ahead behind a CPU bitstream.
constexpr uint32_t kBitsPadding = 256;
// A first "SurBit" copy holds this much per macroblock of the device.
constexpr uint32_t kBitsPerMacroblock = 96;
constexpr uint32_t kPoolVideo = 2;
constexpr uint32_t kPoolNonLocal = 4;

MM_ALLOCATION_V7Q* firstAllocation(VPM_RESOURCE_V7Q* r) {
    return r && r->rm.AllocationCount ? &r->rm.pAllocation[0] : nullptr;
}

}  // namespace

uint32_t CIL2DecodeDevice::InitBitsResources() {
    const uint32_t size = width > 1920 && height > 1080 ? 2 * VPM_BITS_STEP : VPM_BITS_STEP;
    if (AllocateBitsResources(size) != 0) return 1;
    bitstreamMapped = 0;
    bitstreamIndex = 0;
    bitstreamCpu = nullptr;
    return 0;
}

uint32_t CIL2DecodeDevice::AllocateBitsResources(uint32_t size) {
    vpmi9_DebugPrintf("Allocate Size: %dB\n", size);
    CIL2Device9_v7q* chip = CIL2Device9_v7q::OfServer(server);
    for (uint32_t i = 0; i < VPM_BITS_RING; ++i) {
        VPM_SURFACE_SIZE dims{size / kBitsRowBytes, kBitsRowBytes, 0, 0, nullptr};
        VPM_SURFACE_DESC desc{};
        desc.format = VPM_FORMAT_BITSTREAM;
        desc.pool = kPoolVideo;
        desc.size = &dims;
        desc.count = 1;
        desc.usage = VPM_USAGE_DIRECT_MAP | VPM_USAGE_VIDEO_KIND_2;
        VPM_CREATERESOURCE_ARG arg{&desc, 0};
        if (chip->CreateResource(&arg) != 0 || !desc.resource) {
            vpmi9_DebugPrintf("Create Resource Failed!\n");
            return 1;
        }
        auto* fresh = static_cast<VPM_RESOURCE_V7Q*>(desc.resource);
        vpmi9_LogResourceCreate(server, fresh, "BitsResource", __FILE__, __LINE__);
        VPM_RESOURCE_V7Q* old = bitstreamResources[i];
        if (bitstreamMapped && i == bitstreamMappedIndex && old) {
            // The front end may have written part of this picture already.
            MM_ALLOCATION_V7Q* from = firstAllocation(old);
            MM_ALLOCATION_V7Q* to = firstAllocation(fresh);
            void* cpu = nullptr;
            if (to) memMan.GetBuffer(to, &cpu, 0, 0, 0);
            if (cpu && bitstreamCpu) memory_copy(cpu, bitstreamCpu, bitstreamCapacity);
            if (cpu) memMan.ReleaseBuffer(to);
            if (from) memMan.ReleaseBuffer(from);
            bitstreamCpu = nullptr;
        }
        if (old) chip->DestroyResource(old);
        bitstreamResources[i] = fresh;
    }
    bitstreamMapped = 0;
    bitstreamCapacity = size;
    return 0;
}

void CIL2DecodeDevice::ReleaseBitsResources() {
    CIL2Device9_v7q* chip = CIL2Device9_v7q::OfServer(server);
    if (bitstreamMapped) {
        if (MM_ALLOCATION_V7Q* a = firstAllocation(bitstreamResources[bitstreamMappedIndex])) memMan.ReleaseBuffer(a);
        bitstreamMapped = 0;
        bitstreamCpu = nullptr;
    }
    for (VPM_RESOURCE_V7Q*& r : bitstreamResources) {
        if (r) chip->DestroyResource(r);
        r = nullptr;
    }
    bitstreamIndex = 0;
    bitstreamCapacity = 0;
}

uint32_t CIL2DecodeDevice::GetBitsAllocation(VPM_BITS_ARG* arg) {
    if (!arg) return CORE_ERR_REFUSED;
    if (arg->mode == 2) {
        arg->size = 0;
        RM_RESOURCE_V7Q* wanted = arg->resource ? &arg->resource->rm : nullptr;
        for (VPM_FRAME_SLOT& slot : frameSlots) {
            if (!wanted || slot.outputTarget != wanted) continue;
            void* cpu = nullptr;
            if (slot.bitstreamSize.hAllocation) memMan.GetBuffer(&slot.bitstreamSize, &cpu, 1, 0, 0);
            if (cpu) {
                const uint32_t words = arg->requested > 0 ? uint32_t(arg->requested) : 0;
                const uint32_t room = slot.bitstreamSize.desc.size / 4;
                const auto* sizes = static_cast<const uint32_t*>(cpu);
                for (uint32_t i = 0; i < words && i < room; ++i) arg->size += sizes[i];
                memMan.ReleaseBuffer(&slot.bitstreamSize);
            }
            // The engine's words cannot take more than the coded buffer
            // holds behind its header: the caller reads that many bytes
            // from it.
            const MM_ALLOCATION_V7Q* coded = vpmSubResourceAllocation(wanted, 0);
            const uint64_t header = vpmEncodeOutputHeader(deviceType);
            const uint64_t held = coded && coded->desc.size > header ? coded->desc.size - header : 0;
            if (arg->size > held) arg->size = held;
            slot.outputTarget = nullptr;
            break;
        }
        return 0;
    }
    if (arg->requested < 0 || uint32_t(arg->requested) > VPM_BITS_LIMIT) {
        vpmi9_DebugPrintf("Request Size (%dB) is too Big!! MAX Permissible Size: %dB\r\n", arg->requested,
                          VPM_BITS_LIMIT);
        return CORE_ERR_FAILED;
    }
    const uint32_t requested = uint32_t(arg->requested);
    if (requested > bitstreamCapacity) {
        const uint32_t size = (requested + VPM_BITS_STEP - 1) / VPM_BITS_STEP * VPM_BITS_STEP;
        if (AllocateBitsResources(size) != 0) return CORE_ERR_FAILED;
    }
    // A mapping kept over a release stays the buffer handed out: the CPU
    // pointer and the resource always name the same memory.
    if (!bitstreamMapped) bitstreamMappedIndex = bitstreamIndex;
    VPM_RESOURCE_V7Q* current = bitstreamResources[bitstreamMappedIndex];
    MM_ALLOCATION_V7Q* a = firstAllocation(current);
    if (!a) return CORE_ERR_FAILED;
    if (!bitstreamMapped) {
        if (arg->mode == 1) {
            int32_t fd = -1;
            uint32_t kernelDevice = 0;
            if (vpmKernelDevice(server, &fd, &kernelDevice)) arg->deviceHandle = kernelDevice;
            arg->bufferHandle = a->hAllocation ? mmGetKMHandle(a->hAllocation) : 0;
        }
        memMan.GetBuffer(a, &bitstreamCpu, 0, 0, 0);
        if (!bitstreamCpu) return CORE_ERR_FAILED;
        bitstreamMapped = 1;
    }
    arg->cpu = bitstreamCpu;
    arg->resource = current;
    arg->size = bitstreamCapacity;
    return 0;
}

uint32_t CIL2DecodeDevice::ReleaseBitsAllocation(uint8_t keep) {
    if (bitstreamMapped && !keep) {
        if (MM_ALLOCATION_V7Q* a = firstAllocation(bitstreamResources[bitstreamMappedIndex])) memMan.ReleaseBuffer(a);
        bitstreamMapped = 0;
        bitstreamCpu = nullptr;
    }
    bitstreamIndex = (bitstreamIndex + 1) % VPM_BITS_RING;
    return 0;
}

uint32_t CIL2DecodeDevice::GetBitAlloc(MM_ALLOCATION_V7Q** out) {
    *out = nullptr;
    DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    if (bits.resource && bits.resource->AllocationCount && bits.resource->pAllocation[0].hAllocation) {
        *out = &bits.resource->pAllocation[0];
        vpmi9_LogResourceUse(server, bits.resource, "GetBitAlloc", __FILE__, __LINE__);
        return 0;
    }
    if (!bits.cpu) return CORE_ERR_REFUSED;
    const uint32_t size = bits.size;
    const uint64_t required = uint64_t(size) + kBitsPadding;
    MM_ALLOCATION_V7Q& copy = frameSlots[frameSlot % VPM_FRAME_SLOTS].bits;
    if (!copy.hAllocation || copy.desc.size < required) {
        const uint64_t macroblocks = uint64_t((width + 15) / 16) * ((height + 15) / 16);
        uint64_t bytes = macroblocks * kBitsPerMacroblock;
        if (bytes < required) bytes = required;
        if (bytes > UINT32_MAX) return CORE_ERR_FAILED;
        releaseAllocation(&copy);
        const CORE_STATUS status = memMan.CreateAllocation(&copy, uint32_t(bytes), kPoolNonLocal, 0, 0, 0);
        if (coreFailed(status)) return status;
        vpmi9_LogAllocation(server, &copy, "SurBit", __FILE__, __LINE__);
    }
    const uint32_t status =
        vpmi9_UploadToAllocation(this, &copy, static_cast<const uint8_t*>(bits.cpu) + bits.offset, size);
    if (status) return status;
    *out = &copy;
    return 0;
}

uint32_t CIL2DecodeDevice::PictureBitstream(MM_ALLOCATION_V7Q** out, MissingBits missing, bool fence) {
    const uint32_t status = GetBitAlloc(out);
    if (int32_t(status) < 0) return status;
    if (*out == nullptr) return missing == MissingBits::ReturnStatus && status ? status : 0x80000008;
    uint32_t current = 0;
    if (fence && vpmi9_EscapeVideoQuery(server, queueIds[3], &current) == 0) fenceBase = current;
    return 0;
}
