// CPU detection and the per-CPU copy and fill routines of the video code.
#include "Server/vpm/common/qv_memory.h"

#include <stdlib.h>
#include <string.h>

#include "Server/vpm/common/qv_log.h"

// Optional routines of a library loaded in the process; used when bound.
extern "C" {
void* mesa_memcpy(void* dst, const void* src, size_t len) __attribute__((weak));
void* mesa_memset(void* dst, int value, size_t len) __attribute__((weak));
void* mesa_memmove(void* dst, const void* src, size_t len) __attribute__((weak));
}

std::atomic<uint32_t> qv_cpu_kind{0};

namespace {

constexpr const char* kCpuInfo = "/proc/cpuinfo";
// Above this many bytes, a misaligned copy to an aligned destination goes
// through an aligned bounce buffer instead of byte by byte.
constexpr size_t kBounceThreshold = 2048;

bool aligned8(const void* p) { return (uintptr_t(p) & 7) == 0; }

uint32_t cpuKind() {
    uint32_t kind = qv_cpu_kind.load(std::memory_order_relaxed);
    if (kind == 0) {
        const int32_t arch = GetCurrentPhytiumArch();
        kind = arch == 0 ? QV_CPU_KIND_OTHER : uint32_t(arch);
        qv_cpu_kind.store(kind, std::memory_order_relaxed);
    }
    return kind;
}

// One byte at a time, so that no wide access reaches the destination.
void copyBytes(void* dst, const void* src, size_t len) {
    volatile uint8_t* d = static_cast<volatile uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < len; ++i) d[i] = s[i];
}

// Whole 8-byte units into the aligned destination, then the tail byte by
// byte: nothing past len is written.
void copyThroughBounce(void* dst, const void* src, size_t len) {
    const size_t rounded = (len + 7) & ~size_t(7);
    auto* bounce = static_cast<uint64_t*>(aligned_alloc(8, rounded));
    if (!bounce) {
        qv_log_error("malloc() failed in memory_copy()!" QV_AT, "memory_copy", __LINE__);
        copyBytes(dst, src, len);
        return;
    }
    memcpy(bounce, src, len);
    const size_t units = len / 8;
    volatile uint64_t* d = static_cast<volatile uint64_t*>(dst);
    for (size_t i = 0; i < units; ++i) d[i] = bounce[i];
    copyBytes(static_cast<uint8_t*>(dst) + units * 8, reinterpret_cast<uint8_t*>(bounce) + units * 8, len % 8);
    free(bounce);
}

}  // namespace

int32_t qv_phytium_arch_from_cpuinfo(FILE* cpuinfo) {
    char line[256];
    while (fgets(line, sizeof line, cpuinfo)) {
        const char* match = strstr(line, "CPU part");
        if (!match) continue;
        // The number starts ten characters after the match ("CPU part\t: 0x662").
        const char* number = match + 10 <= line + strlen(line) ? match + 10 : line + strlen(line);
        const long part = strtol(number, nullptr, 0);
        if (part == 0x660) return 1;
        if (part >= 0x661 && part <= 0x663) return 2;
        return 0;
    }
    return 0;
}

int32_t GetCurrentPhytiumArch(void) {
    FILE* f = fopen(kCpuInfo, "r");
    if (!f) {
        qv_log_error("GetCurrentPhytiumArch() cannot open %s!!!\n" QV_AT, kCpuInfo, QV_WHERE);
        return 0;
    }
    const int32_t arch = qv_phytium_arch_from_cpuinfo(f);
    fclose(f);
    return arch;
}

void qv_memory_copy_for(uint32_t kind, void* dst, const void* src, size_t len) {
    switch (kind) {
    case QV_CPU_KIND_PART_660:
        if (mesa_memcpy)
            mesa_memcpy(dst, src, len);
        else
            memcpy(dst, src, len);
        return;
    case QV_CPU_KIND_PART_661_663:
        if (aligned8(dst) && aligned8(src) && len % 8 == 0)
            memcpy(dst, src, len);
        else if (aligned8(dst) && len > kBounceThreshold)
            copyThroughBounce(dst, src, len);
        else
            copyBytes(dst, src, len);
        return;
    default:
        qv_log_error("unknown cpu_part: %d, using default memcpy().\n" QV_AT, 0, "memory_copy", __LINE__);
        memcpy(dst, src, len);
        return;
    }
}

void qv_memory_set_for(uint32_t kind, void* dst, uint32_t value, size_t len) {
    switch (kind) {
    case QV_CPU_KIND_PART_660:
        if (mesa_memset)
            mesa_memset(dst, int(value & 0xFF), len);
        else
            memset(dst, int(value & 0xFF), len);
        return;
    case QV_CPU_KIND_PART_661_663: {
        volatile uint8_t* d = static_cast<volatile uint8_t*>(dst);
        for (size_t i = 0; i < len; ++i) d[i] = uint8_t(value);
        return;
    }
    default:
        qv_log_error("unknown cpu_part: %d, using default memset().\n" QV_AT, 0, "memory_set", __LINE__);
        memset(dst, int(value & 0xFF), len);
        return;
    }
}

int32_t memory_copy(void* dst, const void* src, size_t len) {
    qv_memory_copy_for(cpuKind(), dst, src, len);
    return 0;
}

int32_t memory_set(void* dst, uint32_t value, size_t len) {
    qv_memory_set_for(cpuKind(), dst, value, len);
    return 0;
}

int32_t memory_move(void* dst, const void* src, size_t len) {
    cpuKind();
    if (mesa_memmove)
        mesa_memmove(dst, src, len);
    else
        memmove(dst, src, len);
    return 0;
}
