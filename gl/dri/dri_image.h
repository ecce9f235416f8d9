// The driver's image record behind the loader's opaque __DRIimage: one
// buffer object with its size and formats.
#pragma once

#include <cstdint>

#include "core/services/kinterface.h"
#include "gl/dri/dri_interface_types.h"

struct __DRIimageRec {
    QV_BO* bo;  // holds one reference
    int32_t width, height;
    int32_t pitch;        // bytes
    int32_t offset;       // bytes from the start of the object
    uint32_t dri_format;  // __DRI_IMAGE_FORMAT_*
    uint32_t fourcc;      // __DRI_IMAGE_FOURCC_*
    uint32_t formatIndex;
    uint32_t usage;
    void* loaderPrivate;
};
