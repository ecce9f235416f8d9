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

}  // namespace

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
        // Other formats would be converted through a temporary B8G8R8A8
        // surface by video processing first.
        if (r->rm.Format != HSF_B8G8R8A8_UNORM || (r->requestFlags & VPM_CREATE_NO_VIDEO_CREATE)) {
            RM_RESOURCE_V7Q* temp = nullptr;
            VPM_TEMP_RESOURCE_REQUEST request{};
            request.format = HSF_B8G8R8A8_UNORM;
            request.count = 1;
            request.width = r->rm.Width;
            request.height = r->rm.Height;
            request.kind = 2;
            request.out = &temp;
            if (coreFailed(vpmi9_CreateTempResource_v7q(server_, &request)) || !temp) {
                vpmi9_DebugPrintf(":VPP:e:DumpVideoResource:  Lock dump resource fail!");
                return CORE_ERR_FAILED;
            }
            // Video processing hands out no temporary surfaces yet.
            return CORE_ERR_FAILED;
        }
        VPM_LOCK_ARG lock{r, arg->subResource, 0, nullptr, 0, 0, VPM_LOCK_READ_ONLY};
        if (coreFailed(Lock(&lock)) || !lock.cpu) {
            vpmi9_DebugPrintf(":VPP:e:CIL2VideoProcess9_vnt::DumpVideoResource:  Lock dump resource fail!");
            return CORE_ERR_FAILED;
        }
        char path[VPM_DUMP_PATH_BYTES];
        if (arg->prefix)
            snprintf(path, sizeof path, "%s.bmp", arg->prefix);
        else
            snprintf(path, sizeof path, "%sdumpResource.bmp", kDefaultFolder);
        const int fd = openCreatingFolder(path, arg->prefix ? arg->prefix : kDefaultFolder);
        const uint32_t width = r->rm.Width, height = r->rm.Height;
        uint8_t header[kBmpHeaderBytes];
        bmpHeader(header, width, height);
        bool ok = fd >= 0 && writeAll(fd, header, sizeof header);
        for (uint32_t y = height; ok && y-- > 0;)
            ok = writeAll(fd, static_cast<const uint8_t*>(lock.cpu) + size_t(y) * lock.pitch, size_t(width) * 4);
        if (fd >= 0) close(fd);
        VPM_UNLOCK_ARG unlock{r, arg->subResource};
        Unlock(&unlock);
        if (!ok) status = CORE_ERR_FAILED;
    }
    return status;
}
