// Memory copy and fill of the video code. Every video data path copies
// through memory_copy and memory_set, because the CPUs the driver runs on
// need different routines: on CPU part 0x660 an optional copy routine of a
// loaded library is preferred, and on parts 0x661-0x663 no unaligned wide
// access may reach the destination. The CPU is recognised once, from
// "/proc/cpuinfo"; other CPUs take the C library's routines (with an error
// message on every call, so that a log shows the unknown part).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Process-wide CPU kind: 0 not detected yet, then one of these. Two threads
// may detect at once; both store the same answer.
enum : uint32_t {
    QV_CPU_KIND_PART_660 = 1,
    QV_CPU_KIND_PART_661_663 = 2,
    QV_CPU_KIND_OTHER = 3,
};
extern std::atomic<uint32_t> qv_cpu_kind;

// 0 unknown, 1 part 0x660, 2 parts 0x661-0x663; read from "/proc/cpuinfo".
int32_t GetCurrentPhytiumArch(void);
// The same answer from an open cpuinfo stream.
int32_t qv_phytium_arch_from_cpuinfo(FILE* cpuinfo);

// Non-overlapping copy; returns 0.
int32_t memory_copy(void* dst, const void* src, size_t len);
// Fills len bytes with the low byte of value; returns 0.
int32_t memory_set(void* dst, uint32_t value, size_t len);
// Overlap-safe copy; returns 0.
int32_t memory_move(void* dst, const void* src, size_t len);

// The routines of one CPU kind, which memory_copy and memory_set pick after
// detection.
void qv_memory_copy_for(uint32_t kind, void* dst, const void* src, size_t len);
void qv_memory_set_for(uint32_t kind, void* dst, uint32_t value, size_t len);
