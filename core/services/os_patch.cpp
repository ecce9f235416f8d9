// The executable's folder and base name, laid out as wide texts at the end of
// the per-application patch record for the executable-path match conditions.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "core/services/apm_patch.h"
#include "core/services/os.h"

namespace {

constexpr size_t kCmdlineBytes = 511;

// argv[0] of this process, cut at the first blank.
size_t executablePath(char (&path)[kCmdlineBytes + 1]) {
    path[0] = '\0';
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = read(fd, path, kCmdlineBytes);
    close(fd);
    path[n > 0 ? n : 0] = '\0';
    size_t len = 0;
    while (path[len] && path[len] != ' ') ++len;
    path[len] = '\0';
    return len;
}

}  // namespace

extern "C" {

uint32_t osInitPatch(APM_PATCH_HEADER* record, void*, uint32_t* size) {
    if (!size) return OS_ERR_INVALID;
    char path[kCmdlineBytes + 1];
    const size_t len = executablePath(path);
    const char* slash = std::strrchr(path, '/');
    const size_t folderBytes = slash ? size_t(slash - path) + 1 : 0;

    // One wide character per byte at most.
    wchar_t folder[kCmdlineBytes + 1];
    wchar_t base[kCmdlineBytes + 1];
    const int folderChars = utf8_to_wchar(folder, path, int(folderBytes));
    const int baseChars = utf8_to_wchar(base, path + folderBytes, int(len - folderBytes));

    const uint32_t at = *size;
    const uint32_t chars = uint32_t(folderChars + baseChars);
    *size = at + 4 * chars + 8;
    if (!record) return OS_OK;

    auto* bytes = reinterpret_cast<uint8_t*>(record);
    std::memset(bytes, 0, *size);
    uint8_t* folderText = bytes + at;
    uint8_t* baseText = folderText + 4 * (folderChars + 1);
    std::memcpy(folderText, folder, 4 * size_t(folderChars));  // terminators stay from the clear
    std::memcpy(baseText, base, 4 * size_t(baseChars));
    record->baseName = reinterpret_cast<const wchar_t*>(baseText);
    record->folder = reinterpret_cast<const wchar_t*>(folderText);
    return OS_OK;
}

}  // extern "C"
