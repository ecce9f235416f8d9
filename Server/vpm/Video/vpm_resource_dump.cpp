// Dumps of a video surface to files: the raw allocation, or a 32-bit BMP.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/rm_lock.h"
#include "core/server/server_v7q.h"

namespace {

constexpr const char* kDefaultFolder = "/root/vydxvaDump/";
constexpr uint32_t kBmpHeaderBytes = 54;

// Dump files are never written through a symbolic link: the folders may be
// shared.
int openDumpFile(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0664); }

int openCreatingFolder(const char* path, const char* folder) {
    int fd = openDumpFile(path);
    if (fd < 0) {
        vpmi9_CreateDirectoryTree(folder);
        fd = openDumpFile(path);
    }
    if (fd < 0) vpmi9_DebugPrintf(":VPP:e:DumpVideoResource: Cannot open the specified dump file: %s!", path);
    return fd;
}

bool writeAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

void put16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// The 14-byte file header and the 40-byte information header of a 32-bit,
// bottom-up BMP.
void bmpHeader(uint8_t (&h)[kBmpHeaderBytes], uint32_t width, uint32_t height) {
    memset(h, 0, sizeof h);
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, width * height * 4 + kBmpHeaderBytes);
    put32(h + 10, kBmpHeaderBytes);
    put32(h + 14, 40);
    put32(h + 18, width);
    put32(h + 22, height);
    put16(h + 26, 1);
    put16(h + 28, 32);
}

// Writes the BMP of one subresource of a B8G8R8A8 surface; the size and
// row pitch are those of the subresource that is mapped.
uint32_t writeBmp(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t sub, const char* prefix) {
    uint64_t address = 0;
    uint32_t pitch = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = r;
    lock.SubResource = sub;
    lock.AccessFlags = RM_LOCK_READ_ONLY;
    lock.pAddress = &address;
    lock.pRowPitch = &pitch;
    if (coreFailed(rmLock_v7q(server, &lock)) || !address) {
        vpmi9_DebugPrintf(":VPP:e:CIL2VideoProcess9_vnt::DumpVideoResource:  Lock dump resource fail!");
        return CORE_ERR_FAILED;
    }
    const RM_SUBRESOURCEINFO_V7Q& info = lock.pResource->pSubResourceInfo[lock.SubResource];
    const uint32_t width = info.Width, height = info.Height;
    char path[VPM_DUMP_PATH_BYTES];
    if (prefix)
        snprintf(path, sizeof path, "%s.bmp", prefix);
    else
        snprintf(path, sizeof path, "%sdumpResource.bmp", kDefaultFolder);
    const int fd = openCreatingFolder(path, prefix ? prefix : kDefaultFolder);
    uint8_t header[kBmpHeaderBytes];
    bmpHeader(header, width, height);
    const auto* cpu = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    bool ok = fd >= 0 && writeAll(fd, header, sizeof header);
    for (uint32_t y = height; ok && y-- > 0;) ok = writeAll(fd, cpu + size_t(y) * pitch, size_t(width) * 4);
    if (fd >= 0) close(fd);
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = lock.pResource;
    unlock.SubResource = lock.SubResource;
    rmUnlock_v7q(server, &unlock);
    return ok ? 0 : CORE_ERR_FAILED;
}

}  // namespace

uint32_t CIL2Device9_v7q::DumpBmp(VPM_RESOURCE_V7Q* r, uint32_t subResource, const char* prefix) {
    if (r->rm.Format == HSF_B8G8R8A8_UNORM && !(r->requestFlags & VPM_CREATE_NO_VIDEO_CREATE))
        return writeBmp(server_, &r->rm, subResource, prefix);
    // Other surfaces go through a B8G8R8A8 copy of the same size, which is
    // given back on every path.
    RM_RESOURCE_V7Q* temp = nullptr;
    VPP_TEMP_RESOURCE_ARG request{};
    request.format = HSF_B8G8R8A8_UNORM;
    request.flags = RM_FLAG_VIDEO | VPP_TEMP_LINEAR;
    request.subResourceCount = 1;
    request.width = r->rm.Width;
    request.height = r->rm.Height;
    request.out = &temp;
    if (coreFailed(vpmi9_CreateTempResource_v7q(server_, &request)) || !temp) {
        vpmi9_DebugPrintf(":VPP:e:DumpVideoResource:  Lock dump resource fail!");
        return CORE_ERR_FAILED;
    }
    VPP_BLT_REQUEST blt{};
    blt.srcResource = &r->rm;
    blt.srcSubResource = subResource;
    blt.dstResource = temp;
    blt.srcRect[2] = blt.dstRect[2] = int32_t(r->rm.Width);
    blt.srcRect[3] = blt.dstRect[3] = int32_t(r->rm.Height);
    uint32_t status = vpm9_Blt_v7q(server_, &blt);
    if (status == 0) status = writeBmp(server_, temp, 0, prefix);
    vpmi9_DestroyTempResource_v7q(server_, temp);
    return status;
}

uint32_t CIL2Device9_v7q::DumpVideoResource(VPM_DUMP_ARG* arg) {
    if (!arg || !arg->resource) return CORE_ERR_FAILED;
    VPM_RESOURCE_V7Q* r = arg->resource;
    if (arg->subResource >= r->rm.SubResourceCount) return CORE_ERR_REFUSED;
    uint32_t status = 0;

    if (arg->bin) {
        VPM_LOCK_ARG lock{r, arg->subResource, 0, nullptr, 0, 0, VPM_LOCK_READ_ONLY};
        if (coreFailed(Lock(&lock)) || !lock.cpu) {
            vpmi9_DebugPrintf(":VPP:e:DumpVideoResource: Lock dump resource fail for dumpBin!");
            status = CORE_ERR_FAILED;
        } else {
            const uint32_t rows = r->rm.pSubResourceInfo[arg->subResource].AlignedHeight;
            char path[VPM_DUMP_PATH_BYTES];
            if (arg->prefix)
                snprintf(path, sizeof path, "%s_%dx%d.bin", arg->prefix, lock.pitch, rows);
            else
                snprintf(path, sizeof path, "%sdumpResource_%dx%d.bin", kDefaultFolder, lock.pitch, rows);
            const int fd = openCreatingFolder(path, arg->prefix ? arg->prefix : kDefaultFolder);
            if (fd < 0 || !writeAll(fd, lock.cpu, size_t(lock.pitch) * rows)) status = CORE_ERR_FAILED;
            if (fd >= 0) close(fd);
            VPM_UNLOCK_ARG unlock{r, arg->subResource};
            Unlock(&unlock);
        }
    }

    if (arg->bmp) {
        const uint32_t bmpStatus = DumpBmp(r, arg->subResource, arg->prefix);
        if (bmpStatus) status = bmpStatus;
    }
    return status;
}
