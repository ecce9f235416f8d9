// The texture twin of a buffer: a linear texture laid out like the buffer's
// bytes, made the first time a kernel reads (or writes) the buffer as an
// image, with the view the dispatch binds. The GPU never sees the buffer
// and its twin as one memory: the bytes are copied into the twin before the
// dispatch and, for a twin the kernel writes, back afterwards.
#include <cstdlib>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_shadow.h"
#include "core/chip/rm_view.h"
#include "core/services/os.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

// What a requested type asks of the view (the image type bit it is made
// for) and of the texture (its resource dimension).
struct TwinShape {
    uint32_t typeBit;
    uint32_t dimension;
};
constexpr uint32_t kNoTexture = 0;
// The largest side of an image derived from a buffer (the instance key
// holds texture-read buffers to it too): a height an argument word names
// past it would size a texture far beyond the buffer.
constexpr uint32_t kMaxSide = 4096;
TwinShape shapeOf(uint32_t type) {
    switch (type) {
    case CLRT_TWIN_2D: return TwinShape{0x8, RESOURCE_DIMENSION_2D};
    case CLRT_TWIN_3D: return TwinShape{0x10, RESOURCE_DIMENSION_3D};
    case CLRT_TWIN_2D_ARRAY: return TwinShape{0x1000, RESOURCE_DIMENSION_2D_ARRAY};
    default: return TwinShape{CLRT_NONE, kNoTexture};
    }
}

RM_RESOURCE_V7Q* bufferResource(const ClDeviceMem* d) { return d->viewOf ? d->viewOf->resource : d->resource; }

void destroyTwin(CIL2Server_v7q* server, ClrtTextureTwin* twin) {
    if (!twin) return;
    std::free(twin->srv);
    std::free(twin->uav);
    if (RM_RESOURCE_V7Q* texture = twin->block.resource) {
        rmDestroyResource_v7q(server, texture);
        osFreeMem(texture);
    }
    std::free(twin);
}

// The buffer's twin for this shape: kept when it was made for the same
// format, type and size, remade otherwise (a view of another width would
// read the bytes as the wrong image).
cl_int twinFor(CIL2Server_v7q* server, ClDeviceMem* d, uint32_t format, uint32_t type, uint32_t width, uint32_t height,
               ClrtTextureTwin** out) {
    const TwinShape shape = shapeOf(type);
    // A 2D twin's rows follow from the buffer's size; the binding names no
    // height for it.
    if (shape.dimension == RESOURCE_DIMENSION_2D) height = 0;
    const uint32_t bits = format < HSF_FORMAT_COUNT ? BitCountTable[format] : 0;
    const uint64_t rowBytes = uint64_t(width) * bits / 8;
    RM_RESOURCE_V7Q* buffer = bufferResource(d);
    if (shape.dimension == kNoTexture || !bits || !rowBytes || rowBytes > UINT32_MAX || width > kMaxSide ||
        height > kMaxSide || !buffer || d->size > UINT32_MAX)
        return CL_OUT_OF_RESOURCES;
    auto* twin = static_cast<ClrtTextureTwin*>(d->textureTwin);
    if (twin && twin->format == format && twin->type == type && twin->rowBytes == rowBytes && twin->rows == height) {
        *out = twin;
        return CL_SUCCESS;
    }
    destroyTwin(server, twin);
    d->textureTwin = nullptr;
    twin = static_cast<ClrtTextureTwin*>(std::calloc(1, sizeof(ClrtTextureTwin)));
    if (!twin) return CL_OUT_OF_HOST_MEMORY;
    RM_RESOURCE_V7Q* texture = nullptr;
    const CORE_STATUS status = rmCreateTextureFromBuffer_v7q(server, buffer, uint32_t(d->size), format,
                                                             uint32_t(rowBytes), height, shape.dimension, &texture);
    if (status != CORE_OK || !texture) {
        std::free(twin);
        return status == CORE_ERR_OUT_OF_MEMORY ? CL_OUT_OF_HOST_MEMORY : CL_MEM_OBJECT_ALLOCATION_FAILURE;
    }
    twin->block.next = twin->block.prev = &twin->block;
    twin->block.resource = texture;
    twin->format = format;
    twin->type = type;
    twin->rowBytes = uint32_t(rowBytes);
    twin->rows = height;
    d->textureTwin = twin;
    *out = twin;
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

cl_int clrtCreateTextureFromBuffer(CIL2Server_v7q* server, ClDeviceMem* d, uint32_t format, uint32_t type,
                                   uint32_t width, uint32_t height, ClrtTextureTwin** out) {
    ClrtTextureTwin* twin = nullptr;
    if (const cl_int status = twinFor(server, d, format, type, width, height, &twin)) return status;
    if (!twin->srv) {
        const TwinShape shape = shapeOf(type);
        twin->srv = clrtCreateShaderResourceView(server, &twin->block, format, shape.typeBit, 1, 1, nullptr,
                                                 type == CLRT_TWIN_2D_ARRAY);
        if (!twin->srv) return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    }
    *out = twin;
    return CL_SUCCESS;
}

cl_int clrtCreateUavFromBuffer(CIL2Server_v7q* server, ClDeviceMem* d, uint32_t format, uint32_t type, uint32_t width,
                               uint32_t height, uint32_t ffc, uint32_t l2, ClrtTextureTwin** out) {
    ClrtTextureTwin* twin = nullptr;
    if (const cl_int status = twinFor(server, d, format, type, width, height, &twin)) return status;
    if (!twin->uav) {
        twin->uav =
            clrtCreateUnorderedAccessView(server, twin->block.resource, format, shapeOf(type).typeBit, 0, 0, ffc, l2);
        if (!twin->uav) return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    }
    *out = twin;
    return CL_SUCCESS;
}

cl_int clrtSyncTextureFromBuffer(CIL2Server_v7q* server, ClDeviceMem* d) {
    auto* twin = static_cast<ClrtTextureTwin*>(d->textureTwin);
    if (!twin) return CL_SUCCESS;
    if (d->offset > UINT32_MAX) return CL_OUT_OF_RESOURCES;
    const CORE_STATUS status =
        rmSyncTextureFromBuffer_v7q(server, bufferResource(d), twin->block.resource, uint32_t(d->offset), nullptr);
    return status == CORE_OK ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
}

cl_int clrtSyncTextureToBuffer(CIL2Server_v7q* server, ClDeviceMem* d) {
    auto* twin = static_cast<ClrtTextureTwin*>(d->textureTwin);
    if (!twin) return CL_SUCCESS;
    if (d->offset > UINT32_MAX) return CL_OUT_OF_RESOURCES;
    const CORE_STATUS status =
        rmSyncTextureToBuffer_v7q(server, twin->block.resource, bufferResource(d), uint32_t(d->offset), nullptr);
    return status == CORE_OK ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
}

void clrtDestroyTextureTwin(CIL2Server_v7q* server, ClDeviceMem* d) {
    destroyTwin(server, static_cast<ClrtTextureTwin*>(d->textureTwin));
    d->textureTwin = nullptr;
}

}  // extern "C"
