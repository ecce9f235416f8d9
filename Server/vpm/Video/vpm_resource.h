// Video resources: the record every resource operation of the chip video
// device creates, takes and returns, and the request records of those
// operations.
//
// A VPM_RESOURCE_V7Q is one block (tag "DVY0"): this layer's header, the
// resource manager's record with its private arrays right behind it, and
// for a render target in driver memory one view pointer per surface followed
// by the render-target views. Video surfaces (RM_FLAG_VIDEO) carry one
// VPM_SURFACE_INFO per surface in the resource manager's video records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/rm_resource.h"

class CIL2DecodeDevice;
struct RM_VIEW_V7Q;
struct __SvcAllocation;

// Usage bits of a surface request (and of the header's usage word).
enum : uint32_t {
    VPM_USAGE_RENDER_TARGET = 0x1,
    VPM_USAGE_COMPRESSED = 0x80,        // compressed (opened and wrapped: as the resource manager decided)
    VPM_USAGE_DIRECT_MAP = 0x2000,      // Lock maps the sub-resource's allocation itself
    VPM_USAGE_SHARED = 0x8000,          // opened and wrapped resources
    VPM_USAGE_VIDEO_KIND_1 = 0x200000,  // decode render targets: surface indices start unset
    VPM_USAGE_VIDEO_KIND_2 = 0x400000,
    VPM_USAGE_VIDEO_KIND_3 = 0x800000,
    VPM_USAGE_VIDEO_EXTRA = 0x4000000,
};
constexpr uint32_t VPM_USAGE_VIDEO_ANY = VPM_USAGE_DIRECT_MAP | VPM_USAGE_VIDEO_KIND_1 | VPM_USAGE_VIDEO_KIND_2 |
                                         VPM_USAGE_VIDEO_KIND_3 | VPM_USAGE_VIDEO_EXTRA;

// Request flags of CreateResource.
enum : uint32_t {
    VPM_CREATE_NO_VIDEO_CREATE = 0x20,  // created as any surface: the layout is not forced linear
};

// Format codes: Direct3D 9 / DDI numbers, and four-character codes compared
// as little-endian words.
constexpr uint32_t vpmFourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
enum : uint32_t {
    VPM_FORMAT_A8R8G8B8 = 21,
    VPM_FORMAT_BITSTREAM = 156,
};

// The per-surface record of a video surface (inside the resource manager's
// video record of the surface).
struct VPM_SURFACE_INFO {
    CIL2DecodeDevice* owner;  // the decode device that renders into it
    int32_t surfaceIndex;     // -1 when unset
    // VC-1 range mapping the decoder applied (bit 7 luma enable, bits 6:4
    // luma, bit 3 chroma enable, bits 2:0 chroma; 0 none): the VPP maps the
    // picture back and copies the word along with the picture.
    uint32_t vc1RangeMap;
    uint32_t reserved;
    uint32_t vectorCutWord;  // saved and restored by the vector-cut step
    // A plain copy of the picture that a peer of video processing keeps
    // (the uncompressed twin of a compressed picture; its subresource 0),
    // and whether it is up to date: the VPP reads a valid one instead.
    RM_RESOURCE_V7Q* shadow;
    uint32_t shadowValid;
};
static_assert(sizeof(VPM_SURFACE_INFO) <= RM_VIDEO_INFO_SIZE, "a surface record lives in the core's video record");

struct VPM_RESOURCE_V7Q {
    void* callerHandle;       // the request's resource word; the record itself for wrapped resources
    uint32_t kernelHandle;    // opened and wrapped resources, else 0
    uint32_t usage;           // VPM_USAGE_*
    uint32_t format;          // the request's format code
    uint32_t count;           // sub-resources
    uint32_t requestFlags;    // VPM_CREATE_* of the request
    RM_VIEW_V7Q** views;      // one per surface, or null
    void* ownerBlock;         // wrapped resources: the owner block the resource manager's record names
    __SvcAllocation* shared;  // opened and wrapped resources: the record of the other owner's buffer
    RM_RESOURCE_V7Q rm;       // with its private arrays behind it
};

// The size of the first surface of a request.
struct VPM_SURFACE_SIZE {
    uint32_t width;
    uint32_t height;
    uint32_t pitch;  // of caller memory; 0 = tightly packed
    uint32_t reserved;
    void* cpu;  // caller memory (pool 1), or null
};

struct VPM_SURFACE_DESC {
    uint32_t format;  // format code
    uint32_t pool;    // 1 system, 2 video, 3 local, 4 non-local
    const VPM_SURFACE_SIZE* size;
    uint32_t count;  // surfaces
    uint32_t extra;  // kept in the resource
    void* resource;  // in: the caller's handle word; out: the new VPM_RESOURCE_V7Q
    uint32_t usage;  // VPM_USAGE_*
};

struct VPM_CREATERESOURCE_ARG {
    VPM_SURFACE_DESC* desc;
    uint32_t flags;  // VPM_CREATE_*
};

// The 304 bytes another component shares a resource by.
struct VPM_SHARED_RESOURCE_DATA {
    uint8_t allocation[44];  // the allocation description, copied into the new resource
    uint32_t format;         // 44: Hw_Surf_Format
    uint8_t reserved48[12];
    uint32_t width;   // 60
    uint32_t height;  // 64
    uint8_t reserved68[48];
    uint32_t compression;  // 116: bit 0
    uint8_t reserved120[68];
    uint8_t kind;  // 188
    uint8_t reserved189;
    uint8_t pool;  // 190
    uint8_t reserved191[113];
};
static_assert(sizeof(VPM_SHARED_RESOURCE_DATA) == 304 && offsetof(VPM_SHARED_RESOURCE_DATA, format) == 44 &&
                  offsetof(VPM_SHARED_RESOURCE_DATA, width) == 60 &&
                  offsetof(VPM_SHARED_RESOURCE_DATA, compression) == 116 &&
                  offsetof(VPM_SHARED_RESOURCE_DATA, kind) == 188 && offsetof(VPM_SHARED_RESOURCE_DATA, pool) == 190,
              "the creator fills these bytes");

struct VPM_OPEN_INFO {
    uint64_t word;
    const void* shared;   // VPM_SHARED_RESOURCE_DATA
    uint32_t sharedSize;  // must be 304
};

struct VPM_OPEN_DESC {
    uint32_t count;
    const VPM_OPEN_INFO* info;
    uint32_t kernelHandle;
    uint32_t mustBeZero;
    void* resource;     // in: the caller's handle word; out: the new VPM_RESOURCE_V7Q
    uint32_t rotation;  // 2 or 4 exchange width and height
    uint32_t flags;     // bit 0: apply the rotation
};

struct VPM_OPENRESOURCE_ARG {
    VPM_OPEN_DESC* desc;
    uint8_t flags;  // any of bits 0-4: a further creation flag
};

struct VPM_WRAPRESOURCE_ARG {
    uint32_t kernelHandle;
    uint32_t width;
    uint32_t height;
    uint32_t hwFormat;           // Hw_Surf_Format
    VPM_RESOURCE_V7Q* resource;  // out
};

enum : uint32_t {
    VPM_LOCK_READ_ONLY = 0x1,
    VPM_LOCK_NO_WAIT = 0x2,
};

struct VPM_LOCK_ARG {
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
    uint32_t inOut;       // given to the resource manager's lock by address
    void* cpu;            // out
    uint32_t pitch;       // out
    uint32_t slicePitch;  // out
    uint32_t lockFlags;   // VPM_LOCK_*
};

struct VPM_UNLOCK_ARG {
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
};

struct VPM_RESOURCE_PITCH_ARG {
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
    uint32_t pitch;  // out
};

// What GetResourceInfo reports of a sub-resource, in order.
struct VPM_RESOURCE_INFO {
    uint32_t kernelHandle;
    uint32_t pitch;
    uint32_t depth;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;  // the row bytes over the width (0 for width 0)
    int32_t surfaceIndex;
    uint32_t noVideoCreate;  // the request carried VPM_CREATE_NO_VIDEO_CREATE
    uint32_t notKind2;       // 1 unless the usage has VPM_USAGE_VIDEO_KIND_2
    uint32_t notCompressed;  // 1 unless the usage has VPM_USAGE_COMPRESSED
    uint32_t format;
};

struct VPM_RESOURCE_INFO_ARG {
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
    VPM_RESOURCE_INFO info;  // out
};

struct VPM_SURFACE_INDEX_ARG {
    VPM_RESOURCE_V7Q* resource;
    int32_t subResource;
    int32_t value;
};

struct VPM_DUMP_ARG {
    uint32_t reserved;
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
    const char* prefix;  // null: the default names under "/root/vydxvaDump"
    uint8_t bin;
    uint8_t bmp;
};

// Format codes and hardware formats, both ways.
Hw_Surf_Format vpmHwFormatOfCode(uint32_t code);
uint32_t vpmCodeOfHwFormat(uint32_t hwFormat);
// The surface record of a sub-resource, or null when the resource carries none.
VPM_SURFACE_INFO* vpmSurfaceInfo(VPM_RESOURCE_V7Q* resource, uint32_t subResource);
VPM_SURFACE_INFO* vpmSurfaceInfo(const RM_RESOURCE_V7Q* resource, uint32_t subResource);
// The allocation that holds a sub-resource, or null outside the resource.
MM_ALLOCATION_V7Q* vpmSubResourceAllocation(RM_RESOURCE_V7Q* resource, uint32_t subResource);
// A zeroed record (tag "DVY0") for a resource manager's record of
// privateSize bytes and, with views, one render-target view per surface;
// null when it cannot be had.
VPM_RESOURCE_V7Q* vpmAllocateResourceRecord(uint32_t privateSize, uint32_t views);
