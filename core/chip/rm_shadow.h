// Companions of a resource that the CPU and the copy engines need: linear
// shadows (pShadow, pShadowEx) for CPU access and CPU copies, the
// single-sample pixel plane that receives multisample resolves, and the
// resolves themselves. Shadows are kept in step with their masters through
// the blit paths (rm_blt.h). A texture can also be laid over a buffer's
// content and copied to and from it by the CPU.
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

// A resolve of one subresource (RMARG_RESOLVE_V7Q).
enum : uint8_t {
    RM_RESOLVE_MULTISAMPLE = 0x01,
    RM_RESOLVE_COMPRESSION = 0x02,
};
struct RMARG_RESOLVE_V7Q {
    uint8_t Flags;  // RM_RESOLVE_*
    RM_RESOURCE_V7Q* pResource;
    uint32_t SubResource;
};

extern "C" {

// The shadow of request->pMasterResource in the slot the request flags pick,
// made on first use; with sync set, subresource request->SyncSubresource is
// copied into it. The shadow comes back in request->pResource.
CORE_STATUS rmGetShadowResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* request, uint32_t sync,
                                    uint32_t** cmd);
// The linear shadow of master, with subresource sub copied in when sync is
// set: the form the copy paths take a CPU-reachable companion in.
CORE_STATUS rmiGetLinearShadow_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* master, uint32_t sub, uint32_t sync,
                                   uint32_t** cmd, RM_RESOURCE_V7Q** out);
// Copies arg's box from source to destination, one of them a shadow of the
// other; the status of the last copy.
CORE_STATUS rmiSyncShadowWithMasterResource_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd);
// The single-sample pixel plane of request->pMasterResource, made on first use.
CORE_STATUS rmGetPixelPlane_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* request, uint32_t** cmd);
// Resolves a multisampled (into destination, else the pixel plane) or
// compressed subresource.
CORE_STATUS rmResolveSubresource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                     RM_RESOURCE_V7Q* destination, uint32_t** cmd, MSAA_RESOLVE_ARG* msaa);

// The resolve steps: a compression resolve in place, or a multisample
// resolve into destination (the pixel plane, made on first use, when null).
CORE_STATUS rmiResolveRtDsSubresource_v7q(CIL2Server_v7q* server, const RMARG_RESOLVE_V7Q* resolve,
                                          RM_RESOURCE_V7Q* destination, uint32_t** cmd);
CORE_STATUS rmiMsaaResolveSubresource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* source, RM_RESOURCE_V7Q* destination,
                                          uint32_t subresource, uint32_t** cmd);
CORE_STATUS rmiHwCompressResolveSubresource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                                uint32_t** cmd);

// A new linear system-memory texture (2D, 3D or 2D array; other dimensions
// give 0 and no texture) laid out like a buffer's content of `size` bytes in
// rows of rowBytes; the buffer itself is not read.
CORE_STATUS rmCreateTextureFromBuffer_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* buffer, uint32_t size,
                                          uint32_t format, uint32_t rowBytes, uint32_t rows, uint32_t dimension,
                                          RM_RESOURCE_V7Q** out);
// CPU copies of subresource 0 between a texture and a buffer at a byte
// offset, never past the buffer's end. 0 or the failure of a lock.
CORE_STATUS rmSyncTextureToBuffer_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* texture, RM_RESOURCE_V7Q* buffer,
                                      uint32_t offset, uint32_t** cmd);
CORE_STATUS rmSyncTextureFromBuffer_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* buffer, RM_RESOURCE_V7Q* texture,
                                        uint32_t offset, uint32_t** cmd);

}  // extern "C"

// The shadow of `kind` (RM_SHADOW_KIND_*) of master in the slot `flags`
// pick, with subresource sub copied in when sync is set.
CORE_STATUS rmGetShadowOfKind(CIL2Server_v7q* server, RM_RESOURCE_V7Q* master, uint32_t sub, uint32_t kind,
                              uint8_t flags, uint32_t sync, uint32_t** cmd, RM_RESOURCE_V7Q** out);
