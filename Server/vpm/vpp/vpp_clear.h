// The parts of the VPP clears other units and tests reach: colour
// repacking and the auto-clear of a compressed surface.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct RM_RESOURCE_V7Q;
class VPM9_MemMan_v7q;

// The command that clears compression blocks: count in bits 24-14, data
// flag bit 13, size class bits 12-10, form bits 2-0 (4 with mask words, 2
// without); the start unit and the value follow, then two mask words.
constexpr uint32_t VPP_CMD_AUTO_CLEAR = 0xC2000000;

// A clear colour of the given format as the YUYV colour stream carries it.
uint32_t vpmi9_YUVColorToYUYVStream(uint32_t color, uint32_t hwFormat);
// The byte order a YUYV clear colour takes for the client that asks for it.
uint32_t vpmi9_YUYVColorSwap(uint32_t color);
// Clears a whole compressed subresource with clear value 0, 13 or 14 (a
// tiled 4:2:0 surface with 0 or 14 gets black luma and grey chroma): 0, or
// 0x80000008 for another value, an uncompressed surface, subresource 1 on
// of a one-allocation resource, or no command space.
uint32_t vpmi9_VPPAutoClearResource(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, RM_RESOURCE_V7Q* resource,
                                    uint32_t subResource, uint32_t value, uint32_t unused1, uint32_t unused2);
