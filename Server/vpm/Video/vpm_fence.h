// The access fence of a resource's allocation on the video-processing
// engine (engine 9): waits for earlier access to a shared allocation and
// marks the end of this one, so that other processes see the video work
// finished.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct RM_RESOURCE_V7Q;

struct VPM_FENCE_ALLOCATION_REQUEST {
    RM_RESOURCE_V7Q* resource;
    uint32_t subResource;
    uint32_t access;      // 2 or 3
    uint32_t engine;      // 1 or 2
    uint32_t engineUsed;  // out: 9
};

void vpmFenceAllocation(CIL2Server_v7q* server, VPM_FENCE_ALLOCATION_REQUEST* request);
