// Dump and log files. Their names are fixed or come from settings and often
// sit in shared folders, so they are opened without following a symbolic
// link: a link planted under the name must not redirect the write.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/services/os.h"

namespace {

struct Stream {
    FILE* f = nullptr;
    ~Stream() {
        if (f) std::fclose(f);
    }
};

// "w+" (created or emptied) or "r+" (existing only), through a descriptor
// opened without following links.
FILE* openDump(const char* path, bool append) {
    const int flags =
        append ? (O_RDWR | O_NOFOLLOW | O_CLOEXEC) : (O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    const int fd = open(path, flags, OS_FILE_MODE);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, append ? "r+" : "w+");
    if (!f) close(fd);
    return f;
}

// Opens and writes; leaves the stream open and gives the offset written at.
bool writeDump(Stream& s, const char* path, const void* data, uint32_t& length, int append, long& at) {
    if (!path || !data) return false;
    if (length == 0) length = uint32_t(std::strlen(static_cast<const char*>(data)));
    s.f = openDump(path, append != 0);
    if (!s.f) return false;
    if (append && std::fseek(s.f, 0, SEEK_END) != 0) return false;
    at = std::ftell(s.f);
    if (at < 0) return false;
    return length == 0 || std::fwrite(data, 1, length, s.f) == length;
}

}  // namespace

extern "C" {

uint32_t osDumpDataFile(const char* path, const void* data, uint32_t length, int append) {
    Stream s;
    long at = 0;
    if (!writeDump(s, path, data, length, append, at)) return 0;
    const int closed = std::fclose(s.f);
    s.f = nullptr;
    return closed == 0 ? 1 : 0;
}

uint32_t osDumpDataFileForTimeStamp(const char* path, const void* data, uint32_t length, int append) {
    Stream s;
    long at = 0;
    if (!writeDump(s, path, data, length, append, at)) return 0;
    // The view below must see a file that already reaches its new end, so the
    // stream's buffer goes out first.
    if (std::fflush(s.f) != 0) return 0;
    const size_t viewBytes = size_t(at) + length;
    if (viewBytes != 0) {
        void* view = mmap(nullptr, viewBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(s.f), 0);
        if (view == MAP_FAILED) return 0;
        std::memcpy(static_cast<uint8_t*>(view) + at, data, length);
        munmap(view, viewBytes);
    }
    const int closed = std::fclose(s.f);
    s.f = nullptr;
    return closed == 0 ? 1 : 0;
}

}  // extern "C"
