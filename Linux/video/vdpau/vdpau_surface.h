// VDPAU surfaces: the format mappings, creation, CPU read-back and upload,
// and the record the GL driver's interop import reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Linux/video/vdpau/vdpau_objects.h"

// Modes of a bits request.
enum : uint32_t {
    VDPAU_BITS_VIDEO_YCBCR = 0,
    VDPAU_BITS_OUTPUT_NATIVE = 1,
    VDPAU_BITS_OUTPUT_INDEXED = 2,
    VDPAU_BITS_BITMAP_NATIVE = 4,
    VDPAU_BITS_READ_OUTPUT_NATIVE = 5,
    VDPAU_BITS_READ_VIDEO_YCBCR = 6,
};

struct bits_request {
    vdpau_surface* surface;
    uint32_t indexed_handle;
    uint32_t native_handle;
    void* const* data;  // plane pointers (read-only for uploads)
    uint32_t const* pitches;
    VdpRect const* rect;  // null: the whole surface
    uint32_t mode;
    uint32_t ycbcr_format;
    uint32_t indexed_format;
    uint32_t color_table_format;
    void const* color_table;
};

// The record the GL driver's NV_vdpau_interop import reads (32-bit words).
struct surface_ext_info {
    uint32_t surface;  // in: the surface handle
    uint32_t plane_width[4];
    uint32_t plane_height[4];
    uint32_t plane_offset[4];
    uint32_t plane_pitch[4];
    uint32_t info_format;
    uint32_t alloc_width;
    uint32_t alloc_height;
    uint32_t vdpau_format;
    uint32_t info_handle;
    uint32_t info_name;
    int32_t fd;
    uint32_t field;
};
static_assert(sizeof(surface_ext_info) == 25 * 4, "the interop record is 25 words");
static_assert(offsetof(surface_ext_info, info_format) == 68 && offsetof(surface_ext_info, vdpau_format) == 80 &&
                  offsetof(surface_ext_info, fd) == 92 && offsetof(surface_ext_info, field) == 96,
              "the interop import reads these words by position");

enum : uint32_t {
    VDPAU_SURFACE_EXPORT_FD = 0,
    VDPAU_SURFACE_MAP = 1,
    VDPAU_SURFACE_UNMAP = 2,
};

uint32_t map_vdp_chroma_type_to_qv(uint32_t chroma_type);
uint32_t map_vdp_rgba_format_to_qv(uint32_t rgba_format);
int32_t map_vdp_chroma_type_to_vdp_ycbcr_format(uint32_t chroma_type);

// Made under the caller's device mutex: 0 and the new surface, or -1.
int32_t create_surface(vdpau_device* device, uint32_t width, uint32_t height, int32_t mode, uint32_t format,
                       vdpau_surface** out);
int32_t get_bits_data(vdpau_device* device, bits_request* request);
int32_t put_bits_data(vdpau_device* device, bits_request* request);
// Releases the surface's chip resources, descriptor and record.
void release_surface(vdpau_device* device, vdpau_surface* surface);
