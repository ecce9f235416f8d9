// The allocation log and its name tables.
#include "Server/vpm/Video/vpm_alloc_log.h"

#include <cstdio>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_kernel.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/kinterface.h"
#include "core/services/mm.h"
#include "core/services/svc_service.h"

namespace {

constexpr const char* kWrong = "wrong format!";
constexpr const char* kLogName = "Driver\\Allocs.txt";

template <size_t N>
const char* lookup(const char* const (&table)[N], uint32_t code) {
    return code < N && table[code] ? table[code] : kWrong;
}

constexpr const char* kPools[] = {"POOL_UNKNOWN",        "POOL_SYSTEMMEM", "POOL_LOCALVIDMEM", nullptr,
                                  "POOL_NONLOCALVIDMEM", nullptr,          "POOL_VIDEOMEMORY"};
constexpr const char* kResourceTypes[] = {
    "RESOURCE_UNKNOWN",          "RESOURCE_BUFFER",         "RESOURCE_TEXTURE1D",
    "RESOURCE_TEXTURE2D",        "RESOURCE_TEXTURE3D",      "RESOURCE_TEXTURECUBE",
    "RESOURCE_TEXTURECUBEARRAY", "RESOURCE_TEXTURE2DARRAY", "RESOURCE_TEXTURE1DARRAY"};
constexpr const char* kSegments[] = {
    nullptr, "local low", "PCIE unsnoop", "PCIE snoop", "local high for video", "local high for 3d"};
constexpr const char* kCompressions[] = {"CP_OFF",
                                         "CP_R8G8B8A8_T",
                                         "CP_R8G8B8A8_L",
                                         "CP_A8R8G8B8_T",
                                         "CP_A8R8G8B8_L",
                                         "CP_R10G10B10A2",
                                         "CP_A2B10G10R10",
                                         "CP_R11G11B10",
                                         "CP_R5G6B5",
                                         "CP_NV12",
                                         "CP_YUYV",
                                         "CP_UYVY",
                                         "CP_R10G10B10A2_T",
                                         "CP_A2B10G10R10_T",
                                         "CP_NV12_10",
                                         "CP_Z32",
                                         "CP_R16G16B16A16_T",
                                         "CP_Z16",
                                         "CP_Z24",
                                         "CP_R11G11B10_T",
                                         "CP_RGBAX8888_TILE_4X",
                                         "CP_XARGB8888_TILE_4X",
                                         "CP_Z16_4X",
                                         "CP_Z24_4X",
                                         "CP_Z32_4X",
                                         "CP_RGBAX8888_TILE_2X",
                                         "CP_XARGB8888_TILE_2X",
                                         "CP_Z16_2X",
                                         "CP_Z24_2X",
                                         "CP_Z32_2X",
                                         "CP_RGBAX8888_TILE_8X",
                                         "CP_XARGB8888_TILE_8X",
                                         "CP_Z16_8X",
                                         "CP_Z24_8X",
                                         "CP_Z32_8X",
                                         "CP_BAYER",
                                         "CP_R32G32B32A32_TILE",
                                         "CP_RGBAX8888_TILE_16X",
                                         "CP_XARGB8888_TILE_16X",
                                         "CP_Z16_16X",
                                         "CP_Z24_16X",
                                         "CP_Z32_16X",
                                         "CP_TOTAL_RANGE"};
static_assert(sizeof kCompressions / sizeof *kCompressions == 43);

// The surface formats of the chip, by value; the values without a format
// are gaps.
constexpr uint32_t kHwFormatNames = 417;
struct HwFormatNames {
    const char* name[kHwFormatNames] = {};
    constexpr HwFormatNames() {
#define VPM_NAME_ROW(value, formatName, ...) name[value] = "HSF_" #formatName;
#define VPM_NAME_GAP(value, bits)
        HSF_FORMAT_LIST(VPM_NAME_ROW, VPM_NAME_GAP)
#undef VPM_NAME_ROW
#undef VPM_NAME_GAP
    }
};
constexpr HwFormatNames kHwFormats;

// The kernel's handle of an allocation (a pooled piece answers with its pool's).
uint32_t kernelHandle(const MM_ALLOCATION_V7Q* allocation) {
    const __SvcAllocation* a = allocation ? allocation->hAllocation : nullptr;
    if (!a) return 0;
    return a->fromPool ? a->hKernel : a->id;
}

bool queryInfo(__ServiceRec* service, const MM_ALLOCATION_V7Q* allocation, QV_ALLOCATION_INFO* info,
               uint32_t* kernelDevice) {
    const __SvcDeviceInfoRec* device = svc::device(service);
    const uint32_t handle = kernelHandle(allocation);
    if (!device || device->fd < 0 || !handle) return false;
    *kernelDevice = device->hDevice;
    QV_QUERY_INFO rec{};
    rec.type = QV_QUERY_ALLOCATION_INFO;
    rec.argument = handle;
    rec.value = uint64_t(reinterpret_cast<uintptr_t>(info));
    return vpmQueryKernel(device->fd, &rec) == 0;
}

void writeLongForm(FILE* f, const QV_ALLOCATION_INFO& a, uint32_t kernelDevice, const MM_ALLOCATION_V7Q* allocation,
                   const char* name, const char* file, int line) {
    const auto bit = [&](uint8_t mask) { return (a.flags & mask) ? 1 : 0; };
    fprintf(f,
            "Buffer %s(allocation 0x%x): (%s:%d)\n      device %x, umd_alloc %p\n      size %d(%.1fKB), bit_cnt %d, "
            "eBlockSize %d\n      dimension: %dx%d, align %d, pitch %d\n      compression: %s, slot %d\n      "
            "hw_format: %d (%s)\n      tiled %d, secured %d, cpu_visible %d, force_clear %d, snoop %d, local %d\n      "
            "unpagable %d, has_pages %d\n      virt_addr:    %p\n      cpu_phy_addr: %p\n      segment: %d (%s)\n\n",
            name, a.handle, vpmi9_BaseName(file), line, kernelDevice, static_cast<const void*>(allocation),
            int32_t(a.size), a.size / 1024.0, int32_t(a.bitCount), int32_t(a.blockSize), int32_t(a.width),
            int32_t(a.height), int32_t(a.alignment), int32_t(a.pitch), vpmi9_CompressionName(a.compression),
            int32_t(a.slot), int32_t(a.hwFormat), vpmi9_HwFormatName(a.hwFormat), bit(QV_ALLOCATION_TILED),
            bit(QV_ALLOCATION_SECURED), bit(QV_ALLOCATION_CPU_VISIBLE), a.forceClear & 1, bit(QV_ALLOCATION_SNOOP),
            bit(QV_ALLOCATION_LOCAL), bit(QV_ALLOCATION_UNPAGABLE), bit(QV_ALLOCATION_HAS_PAGES),
            reinterpret_cast<void*>(uintptr_t(a.gpuVirtualAddress)),
            reinterpret_cast<void*>(uintptr_t(a.cpuPhysicalAddress)), int32_t(a.segment), vpmi9_SegmentName(a.segment));
}

// One record: false when the kernel refused or the log cannot be opened.
bool appendRecord(__ServiceRec* service, const MM_ALLOCATION_V7Q* allocation, uint32_t shortForm, const char* name,
                  const char* file, int line) {
    QV_ALLOCATION_INFO info{};
    uint32_t kernelDevice = 0;
    if (!queryInfo(service, allocation, &info, &kernelDevice)) return false;
    FILE* f = fopen(vpmi9_DumpPath(kLogName), "a");
    if (!f) return false;
    name = name ? name : "";
    file = file ? file : "";
    if (shortForm)
        fprintf(f, "%s 0x%x (%s:%d)\n", name, info.handle, vpmi9_BaseName(file), line);
    else
        writeLongForm(f, info, kernelDevice, allocation, name, file, line);
    fclose(f);
    return true;
}

bool allocInfoOn(const CIL2Server_v7q* server) {
    return server && (server->video.VideoDebugFlags & VIDEO_DEBUG_ALLOC_INFO);
}

}  // namespace

const char* vpmi9_PoolName(uint32_t code) { return lookup(kPools, code); }
const char* vpmi9_ResourceTypeName(uint32_t code) { return lookup(kResourceTypes, code); }
const char* vpmi9_SegmentName(uint32_t code) { return lookup(kSegments, code); }
const char* vpmi9_CompressionName(uint32_t code) { return lookup(kCompressions, code); }
const char* vpmi9_HwFormatName(uint32_t code) { return lookup(kHwFormats.name, code); }

void vpmi9_DumpAllocInfo(__ServiceRec* service, const MM_ALLOCATION_V7Q* allocation, uint32_t shortForm,
                         const char* name, const char* file, int line) {
    appendRecord(service, allocation, shortForm, name, file, line);
}

void PoolTypeHint(__ServiceRec* service, const RM_RESOURCE_V7Q* resource, const char* name, const char* file,
                  int line) {
    if (!resource || !resource->pAllocation || !resource->AllocationCount) return;
    if (!appendRecord(service, &resource->pAllocation[0], 0, name, file, line)) return;
    FILE* f = fopen(vpmi9_DumpPath(kLogName), "a");
    if (!f) return;
    fprintf(f, "      PoolTypeHint: %s\n      %s: %dx%dx%d\n      MipLevels: %d\n      ArraySize: %d\n\n",
            vpmi9_PoolName(resource->Pool), vpmi9_ResourceTypeName(resource->Dimension), int32_t(resource->Width),
            int32_t(resource->Height), int32_t(resource->Depth), int32_t(resource->MipLevels),
            int32_t(resource->ArraySize));
    fclose(f);
}

void PoolTypeHintForDevice(CIL2Server_v7q* server, const VPM_CREATERESOURCE_ARG* create, const char* name,
                           const char* file, int line) {
    if (!allocInfoOn(server) || !create || !create->desc || !create->desc->resource) return;
    PoolTypeHint(server->pService, &static_cast<const VPM_RESOURCE_V7Q*>(create->desc->resource)->rm, name, file, line);
}

void vpmi9_LogAllocation(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, const char* name,
                         const char* file, int line) {
    if (allocInfoOn(server)) appendRecord(server->pService, allocation, 0, name, file, line);
}

void vpmi9_LogResourceUse(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource, const char* name, const char* file,
                          int line) {
    if (allocInfoOn(server) && resource && resource->pAllocation && resource->AllocationCount)
        appendRecord(server->pService, &resource->pAllocation[0], 1, name, file, line);
}

void vpmi9_LogResourceCreate(CIL2Server_v7q* server, const VPM_RESOURCE_V7Q* resource, const char* name,
                             const char* file, int line) {
    if (allocInfoOn(server) && resource) PoolTypeHint(server->pService, &resource->rm, name, file, line);
}

void vpmi9_AllocLogReset(void) {
    const char* path = vpmi9_DumpPath(kLogName);
    vpmi9_CreateDirectoryTree(path);
    if (FILE* f = fopen(path, "w")) fclose(f);
}

void vpmi9_AllocLogFrameDone(uint32_t frame) {
    FILE* f = fopen(vpmi9_DumpPath(kLogName), "a");
    if (!f) return;
    fprintf(f, "frame %05u finished -----------------------\n\n", frame);
    fclose(f);
}
