// What the VPP reads of a surface and its format: the VPP surface-format
// codes, bytes per pixel, the chip's tiled addressing as the CPU readers of
// the VPP compute it, the CPU copy of a system-memory surface and one YUV
// background pixel in RGB.
#pragma once

#include <cstdint>

#include "core/chip/rm_resource.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;

// NV12 surfaces that store each chroma pair V first carry this flag; the
// VPP reads them with surface-format code 8.
constexpr uint64_t VPP_NV12_VU_ORDER = RM_FLAG_NV12_VU;

// ---- Surface-format codes (gb_src_fmt, gb_scl_dst_fmt).
// The code the blit path programs for a hardware format, 0 when the VPP
// cannot read or write it.
uint32_t VPPHwFormatToCode(uint32_t hwFormat, bool nv12VuOrder);
// The code of a surface (its format and chroma order).
uint32_t VPPSurfaceCode(const RM_RESOURCE_V7Q* resource);
// The register-script path's code of a hardware format (it also knows
// B5G6R5 and leaves out the X formats); 0 for other formats.
uint32_t VPPScriptFormatCode(uint32_t hwFormat, bool nv12VuOrder);
// The hardware format of a code; codes outside 2-14 and the codes without a
// format of their own give HSF_B8G8R8A8_UNORM.
uint32_t VPPCodeToHwFormat(uint32_t code);
// Bytes per pixel of the first plane; 0 for formats the VPP does not know.
uint32_t VPPBytesPerPixel(uint32_t hwFormat);
// Halvings of x until it reaches 1 (0 for 0 and 1).
uint32_t VPPLog2(uint32_t x);

// ---- Format classes of the blit path.
bool vppIs420(uint32_t hwFormat);        // NV12, P010
bool vppIsPacked422(uint32_t hwFormat);  // YUYV, UYVY and the two RGB-named 4:2:2 layouts
bool vppIsYuvDestination(uint32_t hwFormat);

// ---- What the stages read of a surface.
inline bool vppTiled(const RM_RESOURCE_V7Q* r) { return rmIsTiled(r); }
// Creation leaves the uncompressed mark exactly when the surface ended
// uncompressed; the VPP checks the two against each other.
inline bool vppForceUncompress(const RM_RESOURCE_V7Q* r) { return (r->Usage & RM_USAGE_UNCOMPRESSED) != 0; }
inline uint32_t vppCompressFormat(const RM_RESOURCE_V7Q* r) { return r->HwCompressFormat; }
// The allocation that holds a subresource (the resource's only one when all
// share it), or null.
MM_ALLOCATION_V7Q* vppSubAllocation(const RM_RESOURCE_V7Q* r, uint32_t subResource);
// Row pitch of a subresource in bytes (0 outside the resource).
uint32_t vppPitch(const RM_RESOURCE_V7Q* r, uint32_t subResource);
// The VC-1 range-mapping word a decoder left with the subresource (bit 7
// luma enable, bits 6:4 luma, bit 3 chroma enable, bits 2:0 chroma), 0 for
// none.
uint32_t vppRangeMapWord(const RM_RESOURCE_V7Q* r, uint32_t subResource);

// ---- Tiled addressing. Byte offset of element (x, y) of slice s of a tiled
// surface W elements wide, with 2^f-byte elements; rows at or below H (every
// row when H is 0) exchange bits 7 and 8 of the in-tile index, which is how
// the 4:2:0 chroma rows lie. wholeTile: the surface is laid out in whole
// tiles whatever its size (NV12, P010).
uint64_t VPPTiledOffset(uint32_t x, uint32_t y, uint32_t s, uint32_t W, uint32_t H, uint32_t f, bool wholeTile);

// Copies a linear system-memory surface into a linear surface of the same
// format and size with the CPU: 0, 0x80000008 for surfaces that do not
// match, or the failure of a mapping.
uint32_t vpmi9_CPUSysMemtoSurface(CIL2Server_v7q* server, RM_RESOURCE_V7Q* src, uint32_t srcSubResource,
                                  RM_RESOURCE_V7Q* dst, uint32_t dstSubResource);

// 0x00RRGGBB of a pixel whose byte 0 is V (Cr), byte 1 U (Cb) and byte 2 Y;
// mode 1 and 3 pick their matrices, every other mode a third.
uint32_t YUVToRGBPixel(uint32_t pixel, uint32_t mode);
