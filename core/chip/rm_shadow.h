// Companions of a resource that the CPU and the copy engines need: linear
// shadows (pShadow, pShadowEx) for CPU access and CPU copies, the
// single-sample pixel plane that receives multisample resolves, and the
// resolves themselves. Shadows are kept in step with their masters through
// the blit paths (rm_blt.h).
#pragma once

#include <cstdint>

#include "core/chip/rm_resource.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct RMARG_BLT_V7Q;
struct MSAA_RESOLVE_ARG;  // handed through to the resolve blit, not read

// Shadow kinds (Flags bits 21-22 of the shadow).
enum : uint32_t {
    RM_SHADOW_KIND_LINEAR = 1,
    RM_SHADOW_KIND_TILED = 2,
};

// Request flags of a shadow request that select the second shadow slot.
constexpr uint8_t RM_SHADOW_SECOND_SLOT_FLAGS = 0x19;

extern "C" {

// The shadow of request->pMasterResource in the slot the request flags pick,
// made on first use; with sync set, subresource request->SyncSubresource is
// copied into it. The shadow comes back in request->pResource.
CORE_STATUS rmGetShadowResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* request, uint32_t sync,
                                    uint32_t** cmd);
// Copies arg's box from source to destination, one of them a shadow of the
// other; the status of the last copy.
CORE_STATUS rmiSyncShadowWithMasterResource_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd);
// The single-sample pixel plane of request->pMasterResource, made on first use.
CORE_STATUS rmGetPixelPlane_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* request, uint32_t** cmd);
// Resolves a multisampled (into destination, else the pixel plane) or
// compressed subresource.
CORE_STATUS rmResolveSubresource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                     RM_RESOURCE_V7Q* destination, uint32_t** cmd, MSAA_RESOLVE_ARG* msaa);

}  // extern "C"
