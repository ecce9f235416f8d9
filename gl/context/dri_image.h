// The driver's image record behind the loader's opaque __DRIimage, the
// format tables that translate between DRI image format codes, fourccs and
// the driver's colour format index, and the "DRI_IMAGE" operations.
#pragma once

#include <cstdint>

#include "core/services/kinterface.h"
#include "gl/context/dri_interface_types.h"

// One plane of a planar format row.
struct PlanarPlane {
    uint32_t bufferIndex;
    uint32_t widthShift, heightShift;
    uint32_t driFormat;
    uint32_t bytesPerPixel;
};

struct PlanarFormat {
    uint32_t fourcc;
    uint32_t components;
    uint32_t planeCount;
    PlanarPlane planes[3];
};

struct __DRIimageRec {
    QV_BO* bo;  // holds one reference
    uint32_t driFormat;
    uint32_t offset;
    uint32_t width, height;
    uint32_t pitch;  // bytes
    uint32_t formatIndex;
    uint32_t tiled;
    uint32_t bitsPerPixel;
    uint64_t modifier;
    uint32_t strides[3];
    uint32_t offsets[3];
    const PlanarFormat* planar;
    void* loaderPrivate;
    uint32_t colorSpace, sampleRange, horizontalSiting, verticalSiting;
    void* data;
};

// Image modifiers: kImageModifierBase + 0 .. 6; "none chosen" apart.
constexpr uint64_t kImageModifierBase = 0x1900000000000001ull;
constexpr uint64_t kImageModifierNone = 0x1900000000000077ull;
