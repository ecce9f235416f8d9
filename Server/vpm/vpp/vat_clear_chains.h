// The compression-data clear of a script channel's new render targets:
// fill commands written straight into a command buffer that mark every
// 128-byte unit of compression data cleared, luma block rows, the last
// partial luma row and the chroma rows each with their own fill. Two
// chains: the video engine's (8-dword commands) and the 3D engine's
// (4-dword commands, followed by an external fence for the video core).
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
class VPM9_MemMan_v7q;

constexpr uint32_t VAT_FILL_MAX_UNITS = 1023;
constexpr uint32_t VAT_FILL_UNIT_BYTES = 128;

// Video-engine chain. Each writes at *cursor and advances it.
void VATFillCommandVideo(uint32_t** cursor, uint32_t units, uint64_t address, uint32_t mode, uint32_t subMode,
                         const uint32_t* values);
void VATFillRunVideo(uint32_t** cursor, uint64_t units, uint64_t address, uint32_t mode, uint32_t subMode,
                     const uint32_t* values);
void VATFillSurfaceVideo(uint32_t** cursor, uint64_t units, uint32_t width, uint32_t height, uint32_t hwFormat,
                         uint64_t address, uint32_t mode, bool forced);
// 3D-engine chain.
void VATFillCommandsGfx(uint32_t** cursor, uint64_t units, uint64_t address, uint32_t mode, uint32_t subMode,
                        uint32_t value);
void VATFillSurfaceGfx(uint32_t** cursor, uint64_t units, uint32_t width, uint32_t height, uint32_t hwFormat,
                       uint64_t address, uint32_t mode, bool forced);

// The chains over every subresource of a render-target resource, on the
// engine of video core `core` (video chain) or engine 0 with a fence for
// that core (3D chain); divisor: the allocation bytes per 128-byte unit of
// compression data (0: none). 0, or 0x80000008 when no command space can
// be had.
uint32_t VATClearTargetsVideo(CIL2Server_v7q* server, RM_RESOURCE_V7Q* targets, uint32_t core, uint32_t divisor);
uint32_t VATClearTargetsGfx(CIL2Server_v7q* server, RM_RESOURCE_V7Q* targets, MM_ALLOCATION_V7Q* fence, uint32_t core,
                            uint32_t mode, uint32_t divisor);
