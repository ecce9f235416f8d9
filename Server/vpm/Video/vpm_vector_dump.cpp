// Vector dumps (the buffers a device hands the engine for a frame, one file
// each) and the vector cut (a device's state written at a chosen frame of a
// register-script run, or read back to start a run there).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_shadow.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kCutFailed = 0x80000008;

std::atomic<bool> vectorDumpFailureReported{false};
std::atomic<bool> vectorCutFailureReported{false};

bool folderExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The bytes of an allocation that a dump or a transfer may touch: never
// more than the allocation holds.
uint32_t boundedLength(const MM_ALLOCATION_V7Q* allocation, uint64_t offset, uint64_t length) {
    const uint64_t size = allocation ? allocation->desc.size : 0;
    if (offset >= size) return 0;
    return uint32_t(length < size - offset ? length : size - offset);
}

}  // namespace

uint32_t vpmi9_WriteDumpFile(CIL2DecodeDevice*, const char* path, const void* data, uint32_t length) {
    if (!path) return 0;
    char folder[VPM_DUMP_PATH_BYTES];
    snprintf(folder, sizeof folder, "%s", path);
    if (char* slash = strrchr(folder, '/')) {
        slash[1] = '\0';
        if (!folderExists(folder)) vpmi9_CreateDirectoryTree(folder);
    }
    if (vpmi9_WriteWholeFile(path, data, length) != 0)
        vpmi9_ReportDumpFailureOnce(&vectorDumpFailureReported, "Can't write vector dump file %s\n", path);
    return 0;
}

void vpmi9_DumpBufferVector(CIL2DecodeDevice* device, const void* data, uint32_t length, const char* format, ...) {
    if (!device || !format) return;
    va_list args;
    va_start(args, format);
    char path[VPM_DUMP_PATH_BYTES];
    snprintf(path, sizeof path, "%s", vpmi9_DumpPathV(format, args));
    va_end(args);
    // The picture parameters ("PFMT") are dumped as the device hands them to
    // the engine.
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    if (data && strchr(name, 'P') && strchr(name, 'F') && strchr(name, 'M') && strchr(name, 'T'))
        if (const void* translated = device->TranslatePictureParameters(data, length)) data = translated;
    vpmi9_WriteDumpFile(device, path, data, data ? length : 0);
}

void vpmi9_DumpResourceVector(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t length,
                              const char* format, ...) {
    if (!device || !allocation || !format) return;
    va_list args;
    va_start(args, format);
    char path[VPM_DUMP_PATH_BYTES];
    snprintf(path, sizeof path, "%s", vpmi9_DumpPathV(format, args));
    va_end(args);
    RM_RESOURCE_V7Q* resource = allocation->pResource;
    // Pictures are dumped in the engine's tiled layout; a buffer has no
    // layout and is dumped as it lies.
    if (resource && !rmIsTiled(resource) && resource->Dimension != RESOURCE_DIMENSION_BUFFER) {
        RMARG_CREATERESOURCE_V7Q request{};
        request.pMasterResource = resource;
        request.ShadowKind = RM_SHADOW_KIND_TILED;
        if (coreFailed(rmGetShadowResource_v7q(device->server, &request, 0, nullptr)) || !request.pResource ||
            !request.pResource->AllocationCount) {
            vpmi9_DebugPrintf("Vector Dump: Create tiled shadow resource fail!");
            return;
        }
        RM_RESOURCE_V7Q* shadow = request.pResource;
        VPP_BLT_REQUEST blt{};
        blt.srcResource = resource;
        blt.dstResource = shadow;
        blt.srcRect[2] = blt.dstRect[2] = int32_t(resource->Width);
        blt.srcRect[3] = blt.dstRect[3] = int32_t(resource->Height);
        vpm9_Blt_v7q(device->server, &blt);
        allocation = &shadow->pAllocation[0];
        length = shadow->pSubResourceInfo ? shadow->pSubResourceInfo[0].RowPitch * shadow->pSubResourceInfo[0].Height
                                          : allocation->desc.size;
    }
    length = boundedLength(allocation, 0, length);
    void* cpu = nullptr;
    device->memMan.GetBuffer(allocation, &cpu, 1, 0, 0);
    if (!cpu) return;
    vpmi9_WriteDumpFile(device, path, cpu, length);
    device->memMan.ReleaseBuffer(allocation);
}

void vpmi9_DumpAllocationVector(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, const char* format, ...) {
    if (!device || !allocation || !allocation->hAllocation || !format) return;
    va_list args;
    va_start(args, format);
    char path[VPM_DUMP_PATH_BYTES];
    snprintf(path, sizeof path, "%s", vpmi9_DumpPathV(format, args));
    va_end(args);
    void* cpu = nullptr;
    device->memMan.GetBuffer(allocation, &cpu, 1, 0, 0);
    if (!cpu) return;
    vpmi9_WriteDumpFile(device, path, cpu, allocation->desc.size);
    device->memMan.ReleaseBuffer(allocation);
}

uint32_t CIL2DecodeDevice::OpenVectorCut(uint32_t* write, FILE** stream, uint32_t encoder) {
    const uint32_t mode = testPath.VectorCutMode;
    if ((mode != 1 && mode != 2) || frameCount != testPath.VectorCutFrame || !write || !stream) return 0;
    *stream = nullptr;
    char script[VPM_DUMP_PATH_BYTES];
    vpmi9_VatScriptName(this, script, sizeof script);
    char path[VPM_DUMP_PATH_BYTES];
    snprintf(path, sizeof path, "%s",
             vpmi9_DumpPath(encoder ? "\\VectorCut\\Vanta7000\\VectorCutDump_Enc_%s_%d.bin"
                                    : "\\VectorCut\\Vanta7000\\VectorCutDump_Dec_%s_%d.bin",
                            script, int32_t(frameCount)));
    if (mode == 1) {
        *stream = vpmi9_OpenDumpFile(path, "wb");
        if (!*stream) {
            vpmi9_ReportDumpFailureOnce(&vectorCutFailureReported, "Can't open vector cut bin file %s\n", path);
            return 0;
        }
        *write = 1;
        return 0;
    }
    *stream = fopen(path, "rb");
    if (!*stream) {
        vpmi9_DebugPrintf("Open vector cut file fails\n");
        return kCutFailed;
    }
    *write = 0;
    return 0;
}

uint32_t CIL2DecodeDevice::MarkVectorCutPicture(uint32_t index, uint32_t isFrame) {
    // An index beyond the flags (it comes from the picture parameters) marks nothing.
    if (testPath.VectorCutMode == 2 && frameCount < testPath.VectorCutFrame && index < VPM_VECTOR_CUT_PICTURES)
        VectorCutFieldFlag[index] = isFrame ? 0 : 1;
    return 0;
}

uint32_t vpmi9_VectorCutTransfer(CIL2DecodeDevice*, void* buffer, uint32_t length, FILE* stream, uint32_t* position,
                                 uint32_t write) {
    if (stream == nullptr || position == nullptr || fseek(stream, long(*position), SEEK_SET) != 0) return kCutFailed;
    if (length != 0) {
        if (buffer == nullptr) return kCutFailed;
        // A short read or write is a transfer that did not happen: the
        // position stays, and a state read in part is not taken as whole.
        const size_t moved = write ? fwrite(buffer, 1, length, stream) : fread(buffer, 1, length, stream);
        if (moved != length) return kCutFailed;
    }
    *position += length;
    return 0;
}

uint32_t vpmi9_VectorCutTransferRange(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                      FILE* stream, uint32_t* position, uint32_t write, uint32_t length) {
    void* cpu = nullptr;
    if (device == nullptr || allocation == nullptr || uint64_t(offset) + length > allocation->desc.size)
        return kCutFailed;
    device->memMan.GetBuffer(allocation, &cpu, write ? 1 : 0, 0, 0);
    if (cpu == nullptr) return kCutFailed;
    const uint32_t status =
        vpmi9_VectorCutTransfer(device, static_cast<uint8_t*>(cpu) + offset, length, stream, position, write);
    device->memMan.ReleaseBuffer(allocation);
    return status;
}

uint32_t vpmi9_VectorCutTransferAllocation(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, FILE* stream,
                                           uint32_t* position, uint32_t write) {
    if (allocation == nullptr) return kCutFailed;
    return vpmi9_VectorCutTransferRange(device, allocation, 0, stream, position, write, allocation->desc.size);
}

uint32_t DecodeH264VLD(CIL2DecodeDevice* device, FILE* stream, uint32_t* position, uint32_t write) {
    if (!device || !stream) return 0;
    RM_RESOURCE_V7Q* target = device->renderTarget;
    CIL2Server_v7q* server = device->server;
    const bool compressed = server->options.VideoCompression != 0;
    RM_RESOURCE_V7Q* temp = nullptr;
    if (compressed && target) {
        VPP_TEMP_RESOURCE_ARG request{};
        request.format = target->Format;
        const bool tiled = target->Format == HSF_NV12 || target->Format == HSF_P010;
        request.flags = RM_FLAG_VIDEO | (tiled ? uint64_t(RM_FLAG_TILED) : VPP_TEMP_LINEAR);
        request.subResourceCount = 1;
        request.width = target->Width;
        request.height = target->Height;
        request.out = &temp;
        if (coreFailed(vpmi9_CreateTempResource_v7q(server, &request)) || !temp || !temp->AllocationCount) {
            vpmi9_DebugPrintf("DecodeH264VLD: Create temp surface fail!");
            return kCutFailed;
        }
    }
    uint32_t status = 0;
    for (uint32_t k = 0; target && k < target->AllocationCount && status == 0; ++k) {
        MM_ALLOCATION_V7Q* a = &target->pAllocation[k];
        if (!temp) {
            status = vpmi9_VectorCutTransferAllocation(device, a, stream, position, write);
        } else if (write) {
            VPPVideoCopy(server, &device->memMan, nullptr, a, &temp->pAllocation[0]);
            status = vpmi9_VectorCutTransferAllocation(device, &temp->pAllocation[0], stream, position, write);
        } else {
            status = vpmi9_VectorCutTransferAllocation(device, &temp->pAllocation[0], stream, position, write);
            if (status == 0 && (k >= VPM_VECTOR_CUT_PICTURES || device->VectorCutFieldFlag[k] == 0))
                VPPVideoCopy(server, &device->memMan, nullptr, &temp->pAllocation[0], a);
        }
    }
    if (temp) vpmi9_DestroyTempResource_v7q(server, temp);
    return status;
}

namespace {

constexpr uint32_t kCaptureBytes = 0x500000;
constexpr uint32_t kCaptureLargest = 0x4FFFFF;
constexpr uint32_t kIndexStep = 0x100000;
constexpr uint32_t kIndexEntryBytes = 16;
constexpr uint32_t kHangBytes = 4096;
constexpr const char* kCaptureFile = "/data/VCPDebugInfo.bin";
constexpr const char* kHangFile = "/data/SurDebugHang.bin";

}  // namespace

uint32_t CIL2DecodeDevice::CollectVcpDebugData(uint32_t bufferIndex) {
    if (bufferIndex >= VPM_DECODE_BUFFER_TYPES) return kCutFailed;
    const DecodeBufferSlot& slot = bufferSlots[bufferIndex];
    const uint32_t size = slot.size;
    if (size > kCaptureLargest) {
        vpmi9_DebugPrintf("DXVA Buffer Size is too big! (%dB)>10MB! VCP Debug Dump Disable!\r\n", int32_t(size));
        return kCutFailed;
    }
    if (!vcpDebugData) {
        vcpDebugData = static_cast<uint8_t*>(calloc(1, kCaptureBytes));
        if (!vcpDebugData) return kCutFailed;
    }
    if (vcpDebugDataUsed + size > kCaptureBytes) vcpDebugDataUsed = vcpDebugIndexUsed = 0;
    if (vcpDebugIndexUsed + kIndexEntryBytes > vcpDebugIndexCapacity) {
        const uint32_t grown = vcpDebugIndexCapacity + kIndexStep;
        auto* index = static_cast<uint8_t*>(realloc(vcpDebugIndex, grown));
        if (!index) {
            vpmi9_DebugPrintf(
                "Realloc Memory for Debug Info Buffer Fail! Enlarge Size %d to %d! VCP Debug Dump Disable!\r\n",
                int32_t(vcpDebugIndexCapacity), int32_t(grown));
            return kCutFailed;
        }
        memset(index + vcpDebugIndexCapacity, 0, kIndexStep);
        vcpDebugIndex = index;
        vcpDebugIndexCapacity = grown;
    }
    const void* source = nullptr;
    if (slot.resource) {
        if (!slot.resource->AllocationCount) return kCutFailed;
        void* cpu = nullptr;
        memMan.GetBuffer(&slot.resource->pAllocation[0], &cpu, 1, 0, 0);
        if (!cpu) {
            vpmi9_DebugPrintf("Lock Allocation Fail! VCP Debug Dump Disable!\r\n");
            return kCutFailed;
        }
        const uint32_t bytes = boundedLength(&slot.resource->pAllocation[0], slot.offset, size);
        memcpy(vcpDebugData + vcpDebugDataUsed, static_cast<uint8_t*>(cpu) + slot.offset, bytes);
        memMan.ReleaseBuffer(&slot.resource->pAllocation[0]);
    } else if (slot.cpu) {
        source = static_cast<const uint8_t*>(slot.cpu) + slot.offset;
        // The picture parameters as the device hands them to the engine.
        if (bufferIndex == VPM_BUFFER_PFMT - VPM_BUFFER_FIRST)
            if (const void* translated = TranslatePictureParameters(source, size)) source = translated;
        memcpy(vcpDebugData + vcpDebugDataUsed, source, size);
    }
    const uint32_t entry[4] = {frameCount, bufferIndex, vcpDebugDataUsed, size};
    memcpy(vcpDebugIndex + vcpDebugIndexUsed, entry, sizeof entry);
    vcpDebugIndexUsed += kIndexEntryBytes;
    vcpDebugDataUsed += size;
    return 0;
}

uint32_t CIL2DecodeDevice::DumpVcpDebugBuffer() {
    vpmi9_DebugPrintf("*****Begin to Dump VCP Debug Buffer*****\r\n");
    // The file is made afresh each time (no shell is run for it).
    unlink(kCaptureFile);
    FILE* f = fopen(kCaptureFile, "wb");
    if (!f) {
        vpmi9_DebugPrintf("Open Debug Info File Fail! VCP Debug Dump Disable!\r\n");
        return kCutFailed;
    }
    const uint32_t head[4] = {deviceType, width, height, vcpDebugIndexCapacity};
    fwrite(head, sizeof head, 1, f);
    if (vcpDebugIndexCapacity) fwrite(vcpDebugIndex, 1, vcpDebugIndexCapacity, f);
    if (vcpDebugData) {
        fwrite(vcpDebugData, 1, kCaptureBytes, f);
    } else {
        static const uint8_t zero[4096] = {};
        for (uint32_t written = 0; written < kCaptureBytes; written += sizeof zero) fwrite(zero, 1, sizeof zero, f);
    }
    if (vpmi9_FinishDumpFile(f, kCaptureFile) != 0) {
        vpmi9_DebugPrintf("Open Debug Info File Fail! VCP Debug Dump Disable!\r\n");
        return kCutFailed;
    }
    vpmi9_DebugPrintf("*****Dump Debug Buffer successfully*****\r\n");
    return 0;
}

uint32_t CIL2DecodeDevice::DumpVcpHangSurface() {
    vpmi9_DebugPrintf("*****HANG! Begin to Dump VCP Debug Hang Surface*****\r\n");
    mkdir("/data", 0770);
    unlink(kHangFile);
    vcpHangDumpEnable = 0;
    void* cpu = nullptr;
    if (vcpHangAllocation.hAllocation && vcpHangAllocation.desc.size >= kHangBytes)
        memMan.GetBuffer(&vcpHangAllocation, &cpu, 1, 0, 0);
    const uint32_t failed = cpu ? vpmi9_WriteWholeFile(kHangFile, cpu, kHangBytes) : 1;
    if (cpu) memMan.ReleaseBuffer(&vcpHangAllocation);
    if (failed) {
        vpmi9_DebugPrintf("fopen %s Fail! VCP HANG Dump Disable!\r\n", kHangFile);
        return kCutFailed;
    }
    vpmi9_DebugPrintf("*****Dump VCP Debug Hang Surface successfully*****\r\n");
    vpmi9_DebugPrintf("VCP HANG DUMP Disable\r\n");
    return 0;
}

void CIL2DecodeDevice::DumpSignatureSlot() {
    if (!workAllocation.hAllocation) return;
    const uint64_t offset = memMan.GetAllocationOffset(0, 0) + uint64_t(frameCount % VPM_SIGNATURE_SURFACES) * 128;
    if (boundedLength(&workAllocation, offset, 128) < 128) return;
    void* cpu = nullptr;
    memMan.GetBuffer(&workAllocation, &cpu, 1, 0, 0);
    if (!cpu) return;
    char script[VPM_DUMP_PATH_BYTES];
    vpmi9_VatScriptName(this, script, sizeof script);
    vpmi9_DumpBufferVector(this, static_cast<uint8_t*>(cpu) + offset, 128, "Signature_%s_%d", script,
                           int32_t(frameCount));
    memMan.ReleaseBuffer(&workAllocation);
}
