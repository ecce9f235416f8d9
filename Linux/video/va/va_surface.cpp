// VA surfaces: creation (also over imported DRM PRIME buffers), destruction,
// CPU locking, and the formats between VA and the video device layer.
#include <unistd.h>

#include <va/va_drmcommon.h>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/va/va_config.h"
#include "Linux/video/va/va_entry_bodies.h"
#include "Linux/video/va/va_objects.h"

namespace {

constexpr uint32_t kMaxWidth = 4096;
constexpr uint32_t kMaxHeight = 2304;
constexpr uint32_t kRtYuv420Stacked10 = 0x40000000;  // P010 by another name
constexpr uint32_t kRtRgb10 = 0x40000001;
constexpr uint32_t kMemTypeDrmPrime = VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME;

struct FormatRow {
    uint32_t va;
    uint32_t device;
};
constexpr FormatRow kDeviceFormats[] = {
    {VA_RT_FORMAT_YUV420, VA_FOURCC_NV12},
    {VA_FOURCC_NV12, VA_FOURCC_NV12},
    {VA_RT_FORMAT_YUV422, VA_FOURCC_YUY2},
    {VA_FOURCC_YUY2, VA_FOURCC_YUY2},
    {VA_RT_FORMAT_YUV444, VA_FOURCC_AYUV},
    {VA_FOURCC_AYUV, VA_FOURCC_AYUV},
    {VA_RT_FORMAT_YUV420_10BPP, VA_FOURCC_P010},
    {VA_FOURCC_P010, VA_FOURCC_P010},
    {kRtYuv420Stacked10, VA_FOURCC_P010},
    {VA_RT_FORMAT_RGB32, QVDRV_FORMAT_A8R8G8B8},
    {VA_FOURCC_BGRA, QVDRV_FORMAT_A8R8G8B8},
    {VA_FOURCC_I420, VA_FOURCC_YV12},
    {VA_FOURCC_YV12, VA_FOURCC_YV12},
    {kRtRgb10, QVDRV_FORMAT_A2R10G10B10},
    {VA_FOURCC_RGBA, QVDRV_FORMAT_A8B8G8R8},
    {VA_FOURCC_RGBP, 23},
    {VA_FOURCC_RGBX, QVDRV_FORMAT_X8B8G8R8},
    {VA_FOURCC_BGRX, QVDRV_FORMAT_X8R8G8B8},
};

constexpr FormatRow kFourccOfDevice[] = {
    {QVDRV_FORMAT_A8R8G8B8, VA_FOURCC_BGRA},
    {QVDRV_FORMAT_X8R8G8B8, VA_FOURCC_BGRX},
    {23, VA_FOURCC_RGBP},
    {QVDRV_FORMAT_A8B8G8R8, VA_FOURCC_RGBA},
    {QVDRV_FORMAT_X8B8G8R8, VA_FOURCC_RGBX},
    {QVDRV_FORMAT_A2R10G10B10, VA_FOURCC_A2R10G10B10},
};

// Request formats whose surfaces decoding writes (created with the video layout).
bool decodeFormat(uint32_t format) {
    return format == VA_RT_FORMAT_YUV420 || format == VA_RT_FORMAT_YUV420_10BPP || format == VA_FOURCC_P010 ||
           format == VA_FOURCC_NV12 || format == kRtYuv420Stacked10;
}

bool importableFormat(uint32_t fourcc) {
    return fourcc == VA_FOURCC_RGBA || fourcc == VA_FOURCC_RGBX || fourcc == VA_FOURCC_BGRA || fourcc == VA_FOURCC_BGRX;
}

struct SurfaceRequest {
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t count;
    uint32_t memory_type;
    const VASurfaceAttribExternalBuffers* descriptor;
    VASurfaceID* ids;
};

VAStatus createSurfaces(VADriverContextP ctx, const SurfaceRequest& request) {
    qv_driver_data* driver = qv_driver_of(ctx);
    const VASurfaceAttribExternalBuffers* d = request.descriptor;
    if (d != nullptr) {
        if (d->buffers == nullptr) {
            qv_log_error("invalid buffers!" QV_AT, QV_WHERE);
            return VA_STATUS_ERROR_INVALID_PARAMETER;
        }
        if (d->num_buffers != request.count) {
            qv_log_error("buffers count: %d is not matching with surface count: %d!" QV_AT, d->num_buffers,
                         request.count, QV_WHERE);
            return VA_STATUS_ERROR_INVALID_PARAMETER;
        }
    }
    for (uint32_t i = 0; i < request.count; ++i) {
        auto* surface = reinterpret_cast<qv_surface_object*>(qv_object_allocate(driver, QV_OBJECT_SURFACE));
        if (surface == nullptr) {
            qv_log_error("allocate surface failed!" QV_AT, QV_WHERE);
            return VA_STATUS_ERROR_ALLOCATION_FAILED;
        }
        const int32_t id = surface->base.id;
        *surface = {};
        surface->base.id = id;
        surface->base.link = -2;
        surface->export_fd = -1;
        qvdrv_surface_param param{};
        VAStatus failure = VA_STATUS_SUCCESS;
        if (request.memory_type == kMemTypeDrmPrime) {
            if (d == nullptr) {
                failure = VA_STATUS_ERROR_INVALID_PARAMETER;
            } else if (!importableFormat(d->pixel_format)) {
                qv_log_error("cannot support format: %x!" QV_AT, d->pixel_format, QV_WHERE);
                failure = VA_STATUS_ERROR_INVALID_PARAMETER;
            } else {
                param.import_kind = 1;
                param.fd = int32_t(d->buffers[i]);
                param.buffer_width = d->width;
                param.buffer_height = d->height;
                param.buffer_pitch = d->pitches[0];
                param.bytes_per_pixel = 4;
                param.buffer_format = qv_fourcc_to_qvdrv_format(d->pixel_format);
                if (wrap_qvdrv_surface(driver->device, &param) != 0) {
                    qv_log_error("wrap_qvdrv_surface failed!" QV_AT, QV_WHERE);
                    failure = VA_STATUS_ERROR_OPERATION_FAILED;
                } else {
                    surface->imported = 1;
                    surface->desc.output_surface = param.surface;
                    surface->decode_own = param.surface;
                    surface->decode_kind = QV_DECODE_OWN;
                }
            }
        } else {
            param.surface.width = request.width;
            param.surface.height = request.height;
            param.surface.format = qv_fourcc_to_qvdrv_format(request.format);
            param.surface.video_layout = decodeFormat(request.format) ? 1 : 0;
            param.surface.local = 1;
            if (create_qvdrv_surface(driver->device, &param) != 0) {
                qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
                failure = VA_STATUS_ERROR_OPERATION_FAILED;
            } else {
                surface->desc.output_surface = param.surface;
                surface->decode_kind = param.surface.video_layout ? QV_DECODE_OUTPUT : QV_DECODE_NONE;
            }
        }
        if (failure != VA_STATUS_SUCCESS) {
            qv_object_free(driver, QV_OBJECT_SURFACE, &surface->base);
            return failure;
        }
        request.ids[i] = VASurfaceID(id);
    }
    return VA_STATUS_SUCCESS;
}

}  // namespace

uint32_t qv_fourcc_to_qvdrv_format(uint32_t value) {
    for (const FormatRow& row : kDeviceFormats)
        if (row.va == value) return row.device;
    return value;
}

uint32_t qv_va_rt_format_to_fourcc(uint32_t format) {
    for (const FormatRow& row : kFourccOfDevice)
        if (row.va == format) return row.device;
    return format;
}

qvdrv_surface* qv_decode_surface(qv_surface_object* surface) {
    switch (surface->decode_kind) {
    case QV_DECODE_OUTPUT: return &surface->desc.output_surface;
    case QV_DECODE_OWN: return &surface->decode_own;
    default: return nullptr;
    }
}

qv_surface_desc* get_drv_surface(qv_driver_data* driver, int32_t kind, uint32_t id) {
    object_base* object = nullptr;
    switch (kind) {
    case QV_OBJECT_SURFACE:
    case QV_OBJECT_BUFFER:
    case QV_OBJECT_IMAGE: object = qv_object_lookup(driver, kind, int32_t(id)); break;
    default: return nullptr;
    }
    if (object == nullptr) return nullptr;
    switch (kind) {
    case QV_OBJECT_SURFACE: return &reinterpret_cast<qv_surface_object*>(object)->desc;
    case QV_OBJECT_BUFFER: return &reinterpret_cast<qv_buffer_object*>(object)->desc;
    default: return &reinterpret_cast<qv_image_object*>(object)->desc;
    }
}

void qv_destroy_surface(qv_driver_data* driver, object_base* element) {
    if (element == nullptr) {
        qv_log_error("invalid obj!" QV_AT, QV_WHERE);
        return;
    }
    auto* surface = reinterpret_cast<qv_surface_object*>(element);
    qvdrv_device* device = driver->device;
    qvdrv_surface& output = surface->desc.output_surface;
    destroy_qvdrv_surface(device, output.resource);
    // The CPU-mapping shadow belongs to the surface too.
    destroy_qvdrv_surface(device, output.shadow);
    destroy_qvdrv_surface(device, static_cast<VPM_RESOURCE_V7Q*>(surface->extra_handle));
    if (surface->decode_kind == QV_DECODE_OWN && surface->decode_own.resource != output.resource) {
        destroy_qvdrv_surface(device, surface->decode_own.resource);
        destroy_qvdrv_surface(device, surface->decode_own.shadow);
    }
    if (surface->desc.export_copy) destroy_qvdrv_surface(device, surface->desc.export_surface.resource);
    destroy_qvdrv_surface(device, surface->second_field.resource);
    if (surface->export_fd != -1) close(surface->export_fd);
    surface->export_fd = -1;
    qv_object_free(driver, QV_OBJECT_SURFACE, element);
}

VAStatus qv_create_surfaces_simple(VADriverContextP ctx, int width, int height, int format, int count,
                                   VASurfaceID* surfaces) {
    const SurfaceRequest request{uint32_t(format), uint32_t(width), uint32_t(height), uint32_t(count), 1,
                                 nullptr,          surfaces};
    return createSurfaces(ctx, request);
}

VAStatus qv_destroy_surfaces_by_ids(VADriverContextP ctx, VASurfaceID* surfaces, int count) {
    qv_driver_data* driver = qv_driver_of(ctx);
    for (int i = 0; i < count; ++i)
        qv_destroy_surface(driver, qv_object_lookup(driver, QV_OBJECT_SURFACE, int32_t(surfaces[i])));
    return VA_STATUS_SUCCESS;
}

VAStatus qv_CreateSurfaces2(VADriverContextP ctx, unsigned int format, unsigned int width, unsigned int height,
                            VASurfaceID* surfaces, unsigned int count, VASurfaceAttrib* attribs,
                            unsigned int attribCount) {
    // The IDs go into the application's array: without one, nothing is made.
    if (surfaces == nullptr && count != 0) return VA_STATUS_ERROR_INVALID_PARAMETER;
    if (width > kMaxWidth || height > kMaxHeight) return VA_STATUS_ERROR_INVALID_PARAMETER;
    SurfaceRequest request{format, width, height, count, 0, nullptr, surfaces};
    for (unsigned int i = 0; attribs != nullptr && i < attribCount; ++i) {
        const VASurfaceAttrib& a = attribs[i];
        switch (qv_raw_word(a.type)) {
        case VASurfaceAttribMemoryType:
            if (a.value.type != VAGenericValueTypeInteger) {
                qv_log_error("invalid input!" QV_AT, QV_WHERE);
                return VA_STATUS_ERROR_INVALID_PARAMETER;
            }
            request.memory_type = uint32_t(a.value.value.i);
            break;
        case VASurfaceAttribExternalBufferDescriptor:
            if (a.value.type != VAGenericValueTypePointer) {
                qv_log_error("invalid input!" QV_AT, QV_WHERE);
                return VA_STATUS_ERROR_INVALID_PARAMETER;
            }
            request.descriptor = static_cast<const VASurfaceAttribExternalBuffers*>(a.value.value.p);
            break;
        case VASurfaceAttribPixelFormat: {
            const uint32_t fourcc = uint32_t(a.value.value.i);
            if (format != VA_RT_FORMAT_RGB32 &&
                qv_fourcc_to_qvdrv_format(format) != qv_fourcc_to_qvdrv_format(fourcc)) {
                qv_log_error("format %x and fourcc %x different" QV_AT, format, fourcc, QV_WHERE);
                return VA_STATUS_ERROR_INVALID_PARAMETER;
            }
            request.format = fourcc;
            break;
        }
        default: qv_log_info("ignore surface attribute: %u!" QV_AT, qv_raw_word(a.type), QV_WHERE); break;
        }
    }
    return createSurfaces(ctx, request);
}

VAStatus qv_LockSurface(VADriverContextP ctx, VASurfaceID id, unsigned int* fourcc, unsigned int* lumaStride,
                        unsigned int* uStride, unsigned int* vStride, unsigned int* lumaOffset, unsigned int* uOffset,
                        unsigned int* vOffset, unsigned int* bufferName, void** buffer) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_surface_desc* desc = get_drv_surface(driver, QV_OBJECT_SURFACE, id);
    if (desc == nullptr) {
        qv_log_error("no surface!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    qvdrv_surface_param param = qv_surface_request(driver, desc->output_surface);
    if (map_qvdrv_surface(driver->device, &param) != 0) {
        desc->output_surface.shadow = param.surface.shadow;  // a shadow made on the way is kept
        qv_log_error("map_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    desc->output_surface = param.surface;
    *fourcc = qv_va_rt_format_to_fourcc(param.surface.format);
    *lumaStride = param.pitch;
    *uStride = *vStride = *lumaOffset = *uOffset = *vOffset = 0;
    *bufferName = 0;
    *buffer = param.cpu_address;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_UnlockSurface(VADriverContextP ctx, VASurfaceID id) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_surface_desc* desc = get_drv_surface(driver, QV_OBJECT_SURFACE, id);
    if (desc == nullptr) {
        qv_log_error("no surface!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    qvdrv_surface_param param = qv_surface_request(driver, desc->output_surface);
    if (unmap_qvdrv_surface(driver->device, &param) != 0) {
        qv_log_error("unmap_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    return VA_STATUS_SUCCESS;
}
