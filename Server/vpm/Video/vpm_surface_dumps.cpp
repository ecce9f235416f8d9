// Engineers' surface dumps of a decode device: the current picture, or an
// allocation, copied into a linear NV12 surface and written as a BMP
// picture or raw NV12; a render-target allocation written as it lies.
#include <cstdio>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/rm_resource.h"
#include "core/chip/hw_format_list.h"

namespace {

constexpr uint32_t kNoPicture = ~0u;
constexpr uint32_t kNameBytes = 80;

uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

// The file of a dump: "SurfaceDumps/<name>_<frame>.<kind>" under the dump
// root (never the client's working folder), its folder made; the name is
// cut to the 80 bytes names are given, and one that could name another
// folder ('/', '\\' or "..") is taken as no name.
void pathOf(char (&path)[VPM_DUMP_PATH_BYTES], const char* kind, const char* name, uint32_t frame) {
    char plain[kNameBytes];
    snprintf(plain, sizeof plain, "%s", name ? name : "");
    if (strchr(plain, '/') || strchr(plain, '\\') || strstr(plain, "..")) plain[0] = '\0';
    snprintf(path, sizeof path, "%s", vpmi9_DumpPath("SurfaceDumps/%s_%04d.%s", plain, int32_t(frame), kind));
    vpmi9_CreateDirectoryTree(path);
}

RM_RESOURCE_V7Q* linearNv12(CIL2Server_v7q* server, uint32_t width, uint32_t height) {
    RM_RESOURCE_V7Q* out = nullptr;
    VPP_TEMP_RESOURCE_ARG request{};
    request.format = HSF_NV12;
    request.flags = RM_FLAG_VIDEO | VPP_TEMP_LINEAR;
    request.subResourceCount = 1;
    request.width = width;
    request.height = height;
    request.out = &out;
    if (vpmi9_CreateTempResource_v7q(server, &request) != 0 || !out || !out->AllocationCount) {
        vpmi9_DestroyTempResource_v7q(server, out);
        return nullptr;
    }
    return out;
}

// The render-target allocation the picture parameters name: byte 4 for the
// H.264 decode types, byte 6 for the HEVC ones, the 16-bit word at byte 0
// for the others; none when the parameters are shorter than that or the
// render target holds no such allocation.
uint32_t currentPicture(const CIL2DecodeDevice* d) {
    const DecodeBufferSlot& s = d->bufferSlots[VPM_BUFFER_PFMT - VPM_BUFFER_FIRST];
    if (!s.cpu || !d->renderTarget) return kNoPicture;
    const auto* p = static_cast<const uint8_t*>(s.cpu) + s.offset;
    const uint32_t type = d->deviceType;
    uint32_t index = kNoPicture;
    if (type == 13 || type == 14 || type == 17) {
        if (s.size > 4) index = p[4] & 0x7Fu;
    } else if (type == 40 || type == 41) {
        if (s.size > 6) index = p[6] & 0x7Fu;
    } else if (s.size >= 2) {
        index = p[0] | uint32_t(p[1]) << 8;
    }
    return index < d->renderTarget->AllocationCount ? index : kNoPicture;
}

}  // namespace

uint32_t CIL2DecodeDevice::DumpSurfaceBmp(const char* name) {
    const uint32_t index = currentPicture(this);
    if (index == kNoPicture) return 1;
    RM_RESOURCE_V7Q* temp = linearNv12(server, roundUp(width, 256), height);
    if (!temp) return 0x80000008;
    VPP_BLT_REQUEST blt{};
    blt.srcResource = renderTarget;
    blt.srcSubResource = index;
    blt.dstResource = temp;
    blt.srcRect[2] = blt.dstRect[2] = int32_t(width);
    blt.srcRect[3] = blt.dstRect[3] = int32_t(height);
    uint32_t status = vpm9_Blt_v7q(server, &blt);
    if (status == 0) {
        char path[VPM_DUMP_PATH_BYTES];
        pathOf(path, "bmp", name, frameCount);
        status = vpmi9_DumpResourceLinearToFile(server, temp, 0, path);
    }
    vpmi9_DestroyTempResource_v7q(server, temp);
    return status;
}

uint32_t CIL2DecodeDevice::DumpAllocationNv12(MM_ALLOCATION_V7Q* allocation, const char* name) {
    if (!allocation || !allocation->hAllocation) return 1;
    RM_RESOURCE_V7Q* temp = linearNv12(server, roundUp(width, 256), height);
    if (!temp) return 0x80000008;
    uint32_t status = VPPVideoCopy(server, &memMan, nullptr, allocation, &temp->pAllocation[0]);
    if (status == 0) {
        char path[VPM_DUMP_PATH_BYTES];
        pathOf(path, "nv12", name, frameCount);
        status = vpmi9_DumpAllocationToFile(server, temp, 0, path, 0);
    }
    vpmi9_DestroyTempResource_v7q(server, temp);
    return status;
}

uint32_t CIL2DecodeDevice::DumpSurfaceNv12(const char* name) {
    const uint32_t index = currentPicture(this);
    if (index == kNoPicture) return 1;
    RM_RESOURCE_V7Q* temp = linearNv12(server, roundUp(width, 64), roundUp(height, 64));
    if (!temp) return 0x80000008;
    uint32_t status = VPPVideoCopy(server, &memMan, nullptr, &renderTarget->pAllocation[index], &temp->pAllocation[0]);
    if (status == 0) {
        char path[VPM_DUMP_PATH_BYTES];
        pathOf(path, "nv12", name, frameCount);
        status = vpmi9_DumpAllocationToFile(server, temp, 0, path, 0);
    }
    vpmi9_DestroyTempResource_v7q(server, temp);
    return status;
}

uint32_t CIL2DecodeDevice::DumpRenderTargetNv12(uint32_t index, const char* name) {
    if (!renderTarget || index >= renderTarget->AllocationCount) return 1;
    char path[VPM_DUMP_PATH_BYTES];
    pathOf(path, "NV12", name, frameCount);
    return vpmi9_DumpAllocationToFile(server, renderTarget, index, path, 0);
}
