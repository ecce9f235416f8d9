// Platform detection and the buffer-creating uploads.
#include "gl/hw/hw_platform_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/services/os.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/draw_description.h"
#include "gl/hw/hw_buffer.h"

namespace {

constexpr const char kCpuInfo[] = "/proc/cpuinfo";
constexpr const char kIssue[] = "/etc/issue";
constexpr const char kPlatformName[] = "Kylin";
constexpr long kPlatformCpuPart = 0x660;
constexpr uint32_t kClientCopyPlacement = 4;
constexpr uint32_t kGlUnsignedByte = 0x1401, kGlUnsignedShort = 0x1403, kGlUnsignedInt = 0x1405;
constexpr uint32_t kGlUnsigned64 = 0x140F;  // GL_UNSIGNED_INT64_ARB

void* plainCopy(void* destination, const void* source, size_t bytes) { return memcpy(destination, source, bytes); }

bool platformNamed() {
    const int fd = open(kIssue, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char name[8] = {};
    const ssize_t n = read(fd, name, sizeof name);
    close(fd);
    return n >= ssize_t(sizeof kPlatformName - 1) && memcmp(name, kPlatformName, sizeof kPlatformName - 1) == 0;
}

uint32_t indexBytes(uint32_t type) {
    switch (type) {
    case kGlUnsignedByte: return 1;
    case kGlUnsignedShort: return 2;
    case kGlUnsignedInt: return 4;
    case kGlUnsigned64: return 8;
    default: return 0;
    }
}

// A buffer of size bytes with storage, filled from source: 1 with *out set,
// else 0 with nothing left behind and *out untouched.
int createFilled(GLContext* context, uint64_t size, uint8_t usage, const void* source, HwBuffer** out) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !source || size == 0 || size > UINT32_MAX) return 0;
    void* memory = nullptr;
    if (osAllocMem(sizeof(HwBuffer), coreTag("PCPY"), &memory) != OS_OK || !memory) return 0;
    auto* record = static_cast<HwBuffer*>(memory);
    *record = HwBuffer{};
    record->size = uint32_t(size);
    record->usage = usage;
    record->kind = HW_BUFFER_CLIENT_COPY;
    record->placement = kClientCopyPlacement;
    if (!hwBufferCreateResource(hw, &record)) {
        osFreeMem(record);
        return 0;
    }
    HwBufferLockRequest lock{record, HW_LOCK_WRITE, nullptr};
    if (!hwBufferLock(hw, &lock)) {
        // The caller keeps no pointer to what is destroyed here.
        hwBufferDestroyResource(hw, &record);
        return 0;
    }
    hwChooseCopyRoutine(context)(lock.pointer, source, size_t(size));
    hwBufferUnlock(hw, &lock);
    *out = record;
    return 1;
}

}  // namespace

int hwDetectCpuPart() {
    FILE* f = fopen(kCpuInfo, "r");
    if (!f) {
        fprintf(stderr, "cannot open %s!!!\n", kCpuInfo);
        return 0;
    }
    char line[256];
    int result = 0;
    while (fgets(line, sizeof line, f)) {
        const char* match = strstr(line, "CPU part");
        if (!match) continue;
        // The number starts ten characters after the match; a shorter line
        // has none.
        const size_t length = strlen(line);
        const size_t at = size_t(match - line) + 10;
        const long part = at < length ? strtol(line + at, nullptr, 0) : 0;
        result = part == kPlatformCpuPart ? 1 : 0;
        break;
    }
    fclose(f);
    return result;
}

PlatformCopyRoutine hwChooseCopyRoutine(const GLContext* context) {
    auto platform = reinterpret_cast<PlatformCopyRoutine>(context ? context->copyRoutine : nullptr);
    if (platformNamed() && hwDetectCpuPart() == 1 && platform) return platform;
    return plainCopy;
}

int hwUploadWithPlatformCopy(GLContext* context, const VertexBinding* stream, HwBuffer** out) {
    if (!context || !stream || !out || context->draw.last <= 0) return 0;
    // The last vertex is taken only up to the end of its last attribute: a
    // stride wider than the vertex would read past the client array.
    uint64_t lastEnd = stream->stride;
    if (stream->elementCount && stream->elementCount <= uint32_t(kDrawStreamsPerBinding)) {
        const DrawStream& last = stream->elements[stream->elementCount - 1];
        lastEnd = last.offset + uint64_t(last.size > 0 ? last.size : 0);
    }
    const uint64_t size = uint64_t(context->draw.last - 1) * stream->stride + lastEnd;
    return createFilled(context, size, HW_BUFFER_USAGE_VERTEX, reinterpret_cast<const void*>(uintptr_t(stream->base)),
                        out);
}

int hwUploadIndicesWithPlatformCopy(GLContext* context, HwBuffer** out) {
    const DrawDescription* d = context ? &context->draw : nullptr;
    if (!d || !out || !d->indexCountPtr) return 0;
    const uint32_t bytes = indexBytes(d->indexType);
    if (!bytes || d->indexCountPtr[0] <= 0) return 0;
    const uint64_t size = uint64_t(bytes) * uint64_t(d->indexCountPtr[0]);
    return createFilled(context, size, HW_BUFFER_USAGE_INDEX, d->indices, out);
}
