// Files through descriptors, optionally viewed through a shared mapping.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/services/os.h"

namespace {

struct AccessRow {
    int flagsUnmapped;
    int flagsMapped;
    int create;
    int protection;
};

// Indexed by access type; row 0 is not a type. No type truncates.
constexpr std::array<AccessRow, 6> kAccess = {{
    {-1, -1, -1, -1},
    {O_RDONLY, O_RDONLY, 0, PROT_READ},
    {O_WRONLY, O_RDWR, O_CREAT, PROT_READ | PROT_WRITE},
    {O_RDWR, O_RDWR, O_CREAT, PROT_READ | PROT_WRITE},
    {O_WRONLY, O_RDWR, O_CREAT, PROT_READ | PROT_WRITE},
    {O_WRONLY, O_RDWR, O_CREAT, PROT_READ | PROT_WRITE},
}};

bool validType(uint32_t type) { return type >= OS_FILE_READ && type <= OS_FILE_DUMP; }

int64_t fdSize(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return st.st_size;
}

int closeFd(int fd) {
    int r;
    do r = close(fd);
    while (r != 0 && errno == EINTR);
    return r;
}

void discard(OsFileRecord* file) {
    if (file->view) munmap(file->view, file->viewLength);
    if (file->descriptor > 0) closeFd(int(file->descriptor));
    osFreeMem(file);
}

}  // namespace

extern "C" {

int osiMapOpenAccess(uint32_t accessType, int mapped) {
    if (!validType(accessType)) return -1;
    return mapped ? kAccess[accessType].flagsMapped : kAccess[accessType].flagsUnmapped;
}

int osiMapCreateMode(uint32_t accessType) { return validType(accessType) ? kAccess[accessType].create : -1; }

int osiMapFileMapAccess(uint32_t accessType) { return validType(accessType) ? kAccess[accessType].protection : -1; }

int osiMapViewAccess(uint32_t) { return -1; }

uint32_t osInitFileIo(void*) { return 1; }

int64_t osiGetFdFileSize(int fd) { return fdSize(fd); }

uint32_t osiGetFileSizeEx(const char* path) {
    if (!path) return 0;
    // Only the size is wanted: opening read-only neither creates the file nor
    // fails on one the process may only read.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const int64_t size = fdSize(fd);
    closeFd(fd);
    return (size < 0 || size > int64_t(UINT32_MAX)) ? 0 : uint32_t(size);
}

OsFileRecord* osOpenFile(const char* path, uint32_t accessType, uint32_t mapLength) {
    if (!path || !validType(accessType)) return nullptr;
    if (accessType == OS_FILE_READ && mapLength == 0) {
        mapLength = osiGetFileSizeEx(path);
        if (mapLength == 0) return nullptr;
    }

    void* block = nullptr;
    if (osAllocMem(sizeof(OsFileRecord), OS_TAG_FILE, &block) != OS_OK) return nullptr;
    auto* file = static_cast<OsFileRecord*>(block);
    file->accessType = accessType;

    const bool mapped = mapLength != 0;
    int flags = osiMapOpenAccess(accessType, mapped) | osiMapCreateMode(accessType) | O_CLOEXEC;
    // A file we may create is never reached through a planted symbolic link.
    if (flags & O_CREAT) flags |= O_NOFOLLOW;
    const int fd = open(path, flags, OS_FILE_MODE);
    if (fd < 0) {
        osFreeMem(file);
        return nullptr;
    }
    file->descriptor = fd;

    if (mapped) {
        const int64_t size = fdSize(fd);
        if (size < 0) {
            discard(file);
            return nullptr;
        }
        const int protection = osiMapFileMapAccess(accessType);
        if (protection & PROT_WRITE) {
            // Stores through a view that runs past the end of the file would
            // fault; the file grows to the view instead.
            if (size < int64_t(mapLength) && ftruncate(fd, mapLength) != 0) {
                discard(file);
                return nullptr;
            }
        } else if (size < int64_t(mapLength)) {
            // A read-only view ends with the file, for the same reason.
            if (size == 0) {
                discard(file);
                return nullptr;
            }
            mapLength = uint32_t(size);
        }
        void* view = mmap(nullptr, mapLength, protection, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            discard(file);
            return nullptr;
        }
        file->view = view;
        file->viewLength = mapLength;
    } else if (accessType == OS_FILE_APPEND && lseek(fd, 0, SEEK_END) < 0) {
        discard(file);
        return nullptr;
    }
    return file;
}

uint32_t osCloseFile(OsFileRecord* file) {
    if (!file) return 0;
    if (file->descriptor == 0) {
        osFreeMem(file);
        return 0;
    }
    discard(file);
    return 1;
}

int64_t osReadFile(OsFileRecord* file, uint32_t offset, uint32_t size, void* dest) {
    if (!file || !dest) return 0;
    if (file->view) {
        if (offset > file->viewLength) return 0;
        const uint32_t count = std::min(size, file->viewLength - offset);
        std::memcpy(dest, static_cast<const uint8_t*>(file->view) + offset, count);
        return count;
    }
    const int fd = int(file->descriptor);
    const int64_t length = fdSize(fd);
    if (length < int64_t(offset)) return 0;
    if (lseek(fd, offset, SEEK_SET) < 0) return 0;
    return read(fd, dest, size);
}

uint32_t osWriteFile(OsFileRecord* file, uint32_t offset, uint32_t length, const void* source) {
    if (!file || !source) return 0;
    if (length == 0) length = uint32_t(std::strlen(static_cast<const char*>(source)));
    if (file->view) {
        // A read-only view cannot take the bytes; storing would fault.
        if (!(osiMapFileMapAccess(file->accessType) & PROT_WRITE)) return 0;
        if (uint64_t(offset) + length > file->viewLength) return 0;
        std::memcpy(static_cast<uint8_t*>(file->view) + offset, source, length);
        return 1;
    }
    const int fd = int(file->descriptor);
    if (file->accessType != OS_FILE_APPEND && lseek(fd, offset, SEEK_SET) < 0) return 0;
    const ssize_t written = write(fd, source, length);
    return written >= 0 && size_t(written) == length ? 1 : 0;
}

uint32_t osGetFileSize(OsFileRecord* file) {
    if (!file) return 0xFFFFFFFFu;
    const int64_t size = fdSize(int(file->descriptor));
    return (size < 0 || size >= int64_t(UINT32_MAX)) ? 0xFFFFFFFFu : uint32_t(size);
}

int osDeleteFile(const char* path) { return path ? unlink(path) : -1; }

uint32_t osCheckFileExistence(const wchar_t* path, uint32_t* exists) {
    if (!exists) return 0;
    *exists = 0;
    if (!path) return 0;
    // A path whose text does not fit the 512-byte buffer cannot be checked;
    // a cut path could name another file, so it is reported missing.
    char utf8[512];
    size_t used = 0;
    for (const wchar_t* c = path; *c; ++c) {
        char one[6];
        const int n = wchar_to_utf8(one, c, 1);
        if (used + size_t(n) >= sizeof utf8) return 0;
        std::memcpy(utf8 + used, one, size_t(n));
        used += size_t(n);
    }
    utf8[used] = '\0';
    struct stat st;
    *exists = stat(utf8, &st) == 0 ? 1 : 0;
    return 0;
}

}  // extern "C"
