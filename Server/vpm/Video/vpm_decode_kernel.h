// What the decode devices ask the kernel driver through its information
// query: the video core a device runs on, its sequence index, the per-frame
// statistics and the shared work buffer of each core. The query record is
// the kernel interface's 72-byte QV_QUERY_INFO: type, argument, then the
// result (the statistics payload rides from byte 8 on).
#pragma once

#include <cstdint>

#include "core/services/kinterface.h"

enum : uint32_t {
    VPM_QUERY_VIDEO_CORE = 44,          // result: the core index
    VPM_QUERY_RELEASE_VIDEO_CORE = 45,  // argument: the core index
    VPM_QUERY_VCP_INFO = 46,            // argument: statistics handle | kind; out: the handle
    VPM_QUERY_SEQUENCE_INDEX = 47,      // argument: the kernel device; result: the index
    VPM_QUERY_RELEASE_SEQUENCE = 48,    // argument: the index
    VPM_QUERY_SHARED_WORK_BUFFER = 53,  // argument: the core; result: the 64-bit address
};

// Kind bits of VPM_QUERY_VCP_INFO's argument (the handle is in bits 0-15).
enum : uint32_t {
    VPM_VCP_INFO_CREATE = 0,
    VPM_VCP_INFO_DESTROY = 0x10000,
    VPM_VCP_INFO_UPDATE = 0x30000,
};
constexpr uint32_t VPM_VCP_INFO_PAYLOAD_BYTES = 60;  // {process id, 1, statistics words 0..12}
static_assert(8 + VPM_VCP_INFO_PAYLOAD_BYTES <= sizeof(QV_QUERY_INFO), "the payload rides in the query record");

// The kernel interface's query; 0 on success.
int vpmQueryKernel(int32_t fd, QV_QUERY_INFO* rec);
