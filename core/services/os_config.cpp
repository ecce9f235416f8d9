// Files shipped with the driver: per-application configuration files in the
// driver folders and the video processing shader image.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/services/os.h"

namespace {

// Where the driver may be installed, tried in this order.
constexpr std::array<const char*, 5> kDriverFolders = {
    "/usr/lib64/dri",
    "/usr/lib/dri",
    "/usr/lib/x86_64-linux-gnu/dri",
    "/usr/lib/i386-linux-gnu/dri",
    "/usr/lib/aarch64-linux-gnu/dri",
};

constexpr char kVideoShaderImage[] = "/usr/lib/dri/VYvGPsh.hgp";

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

bool readAll(int fd, void* dest, size_t size) {
    auto* p = static_cast<uint8_t*>(dest);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Reads a whole open file into a new block tagged as a file buffer.
uint32_t readWhole(int fd, const char* seekMessage, void** buffer, uint32_t* size) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end <= 0 || end > off_t(UINT32_MAX)) return CORE_ERR_FAILED;
    if (lseek(fd, 0, SEEK_SET) != 0) {
        std::fputs(seekMessage, stderr);
        return CORE_ERR_FAILED;
    }
    void* block = nullptr;
    if (osAllocMem(uint32_t(end), OS_TAG_FILE, &block) != OS_OK) return CORE_ERR_FAILED;
    if (!readAll(fd, block, size_t(end))) {
        std::fputs("read error!\n", stderr);
        osFreeMem(block);
        return CORE_ERR_FAILED;
    }
    *buffer = block;
    *size = uint32_t(end);
    return CORE_OK;
}

}  // namespace

extern "C" {

uint32_t osReadConfigFile(const wchar_t* name, void** buffer, uint32_t* size) {
    if (!buffer || !size) return CORE_ERR_FAILED;
    *buffer = nullptr;
    *size = 0;
    if (!name) return CORE_ERR_FAILED;
    char mbName[256];
    const size_t n = std::wcstombs(mbName, name, sizeof mbName);
    if (n == size_t(-1) || n >= sizeof mbName) return CORE_ERR_FAILED;

    for (const char* folder : kDriverFolders) {
        char path[512];
        const int len = std::snprintf(path, sizeof path, "%s/%s", folder, mbName);
        if (len < 0 || size_t(len) >= sizeof path) continue;
        Fd f(open(path, O_RDONLY | O_CLOEXEC));
        if (f.fd < 0) continue;
        return readWhole(f.fd, "reset begin failed!\n", buffer, size);
    }
    return CORE_ERR_FAILED;
}

uint32_t osReadConfigFileCModel(const wchar_t*, void** buffer, uint32_t* size) {
    if (buffer) *buffer = nullptr;
    if (size) *size = 0;
    return CORE_ERR_NOT_AVAILABLE;
}

uint32_t osWriteConfigFile(const wchar_t*, const void*, uint32_t) { return CORE_ERR_NOT_AVAILABLE; }

uint32_t osLoadVideoGPShaderFile(void** buffer, uint32_t* size) {
    if (!buffer || !size) return CORE_ERR_FAILED;
    *buffer = nullptr;
    *size = 0;
    Fd f(open(kVideoShaderImage, O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return CORE_ERR_FAILED;
    return readWhole(f.fd, "lseek begin failed!\n", buffer, size);
}

uint32_t osReadVideoGPShaderFile(void* dest, uint32_t offset, uint32_t size) {
    if (!dest && size != 0) return CORE_ERR_FAILED;
    Fd f(open(kVideoShaderImage, O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return CORE_ERR_FAILED;
    const off_t end = lseek(f.fd, 0, SEEK_END);
    if (end < off_t(offset) || lseek(f.fd, offset, SEEK_SET) != off_t(offset)) {
        std::fputs("lseek error!\n", stderr);
        return CORE_ERR_FAILED;
    }
    if (!readAll(f.fd, dest, size)) {
        std::fputs("read error!\n", stderr);
        return CORE_ERR_FAILED;
    }
    return CORE_OK;
}

}  // extern "C"
