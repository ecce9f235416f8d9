// Save and restore of the 3D pipe's register context around the internal
// blits, which reprogram the 3D engine for their own passes: the state the
// client set goes into one of the server's save areas first and comes back
// afterwards.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;

// Own-space sizes (dwords, allocation entries, patch entries).
constexpr uint32_t RM_PIPE_SAVE_DWORDS = 41;
constexpr uint32_t RM_PIPE_SAVE_PATCHES = 8;
constexpr uint32_t RM_PIPE_RESTORE_DWORDS = 146;
constexpr uint32_t RM_PIPE_RESTORE_PATCHES = 16;

// The image sits at the start of the allocation; `headerOnly` saves or loads
// only what the chip keeps by itself, without the extra register copies.
void rmiSave3DPipeRegContext(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t headerOnly,
                             uint32_t** pos);
void rmiRestore3DPipeRegContext(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t headerOnly,
                                uint32_t** pos);
// The server's save area for the client's registers around an internal
// blit; a tile pass has one of its own.
MM_ALLOCATION_V7Q* rmPipeRegSaveArea(CIL2Server_v7q* server, bool tileBased);
