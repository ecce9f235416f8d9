// How surfaces leave the driver: DRM PRIME descriptors of derived image
// buffers and of surfaces, presentation into a drawable, and the subpictures
// handed to presentation with a surface. Every body runs under the display's
// driver mutex.
#include <unistd.h>
#include <va/va_drmcommon.h>

#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Linux/video/va/va_entry_bodies.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr int kSubpictureSlots = 3;

// DRM formats of the exported layers.
constexpr uint32_t kDrmR8 = qvdrvFourCC('R', '8', ' ', ' ');
constexpr uint32_t kDrmR16 = qvdrvFourCC('R', '1', '6', ' ');
constexpr uint32_t kDrmGR88 = qvdrvFourCC('G', 'R', '8', '8');
constexpr uint32_t kDrmGR1616 = qvdrvFourCC('G', 'R', '3', '2');
constexpr uint32_t kDrmARGB8888 = qvdrvFourCC('A', 'R', '2', '4');

qv_surface_object* surfaceOf(qv_driver_data* driver, VASurfaceID id) {
    return reinterpret_cast<qv_surface_object*>(qv_object_lookup(driver, QV_OBJECT_SURFACE, int32_t(id)));
}
qv_image_object* imageOf(qv_driver_data* driver, VAImageID id) {
    return reinterpret_cast<qv_image_object*>(qv_object_lookup(driver, QV_OBJECT_IMAGE, int32_t(id)));
}
qv_buffer_object* bufferOf(qv_driver_data* driver, VABufferID id) {
    return reinterpret_cast<qv_buffer_object*>(qv_object_lookup(driver, QV_OBJECT_BUFFER, int32_t(id)));
}
qv_subpicture_object* subpictureOf(qv_driver_data* driver, VASubpictureID id) {
    return reinterpret_cast<qv_subpicture_object*>(qv_object_lookup(driver, QV_OBJECT_SUBPICTURE, int32_t(id)));
}

// Copies the whole of src into dst.
int32_t copyWhole(qv_driver_data* driver, const qvdrv_surface& src, const qvdrv_surface& dst) {
    qvdrv_vpp_blt blt{};
    blt.vpp_device = driver->vpp_device;
    blt.src = src.resource;
    blt.dst = dst.resource;
    blt.src_rect = blt.dst_rect = {0, int32_t(dst.width), 0, int32_t(dst.height)};
    blt.src_format = src.format;
    blt.dst_format = dst.format;
    blt.op = QVDRV_VPP_BLIT;
    return execute_video_process_device(driver->device, &blt);
}

// A rectangle from a 16-bit position and size.
qvdrv_rect rectOf(short x, short y, unsigned short w, unsigned short h) {
    return {int32_t(x), int32_t(x) + int32_t(w), int32_t(y), int32_t(y) + int32_t(h)};
}

// What generate_surface_handle hands the export: a new descriptor and the
// layout of what it refers to.
struct export_result {
    int32_t fd;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
    uint32_t format;
};

int32_t generate_surface_handle(qv_driver_data* driver, VASurfaceID id, export_result* result) {
    qv_surface_object* surface = surfaceOf(driver, id);
    if (surface == nullptr) {
        qv_log_error("no surface!" QV_AT, QV_WHERE);
        return -1;
    }
    qv_surface_desc& desc = surface->desc;
    const qvdrv_surface& out = desc.output_surface;
    if (out.video_layout && (out.format == QVDRV_FORMAT_NV12 || out.format == QVDRV_FORMAT_P010) && !desc.export_copy) {
        qvdrv_surface_param param{};
        param.surface.width = out.width;
        param.surface.height = out.height;
        param.surface.format = out.format;
        param.surface.local = 1;
        const int32_t status = create_qvdrv_surface(driver->device, &param);
        if (status != 0) {
            qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return status;
        }
        desc.export_surface = param.surface;
        desc.export_copy = 1;
    }
    if (desc.export_copy && !desc.copy_done) {
        const int32_t status = copyWhole(driver, out, desc.export_surface);
        if (status != 0) {
            qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
            return status;
        }
    }
    qvdrv_surface_param param = qv_surface_request(driver, desc.export_copy ? desc.export_surface : out);
    param.target = &param.surface;
    int32_t status = get_fd_qvdrv_surface(driver->device, &param);
    if (status != 0) {
        qv_log_error("get_fd_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    result->fd = param.fd;
    status = get_info_qvdrv_surface(driver->device, &param);
    if (status != 0) {
        qv_log_error("get_info_qvdrv_surface failed!" QV_AT, QV_WHERE);
        close(result->fd);
        result->fd = -1;
        return status;
    }
    result->width = param.surface.width;
    result->height = param.surface.height;
    result->pitch = param.buffer_pitch;
    result->format = param.surface.format;
    return 0;
}

// Fills a VA 1.x DRM PRIME descriptor; 0 or -1. The second object of a
// two-plane surface is a duplicate descriptor of the same buffer.
int32_t export_surface_handle_compat_010000(const export_result& result, uint32_t memType, uint32_t flags,
                                            VADRMPRIMESurfaceDescriptor* d) {
    if (memType != VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME_2) {
        qv_log_error("invalid mem_type!" QV_AT, QV_WHERE);
        return -1;
    }
    if ((flags & VA_EXPORT_SURFACE_COMPOSED_LAYERS) != 0) {
        qv_log_error("invalid surface!" QV_AT, QV_WHERE);
        return -1;
    }
    const uint32_t fourcc = qv_va_rt_format_to_fourcc(result.format);
    const uint32_t size = result.pitch * result.height;
    const bool twoPlanes = fourcc == VA_FOURCC_NV12 || fourcc == VA_FOURCC_P010;
    const bool rgb =
        fourcc == VA_FOURCC_ARGB || fourcc == VA_FOURCC_XRGB || fourcc == VA_FOURCC_ABGR || fourcc == VA_FOURCC_XBGR;
    if (!twoPlanes && !rgb) {
        qv_log_error("unsupported va fourcc: %x!" QV_AT, fourcc, QV_WHERE);
        return -1;
    }
    *d = VADRMPRIMESurfaceDescriptor{};
    d->fourcc = fourcc;
    d->width = result.width;
    d->height = result.height;
    if (rgb) {
        d->num_objects = 1;
        d->objects[0] = {result.fd, size, 0};
        d->num_layers = 1;
        d->layers[0].drm_format = kDrmARGB8888;
        d->layers[0].num_planes = 1;
        d->layers[0].pitch[0] = result.pitch;
        return 0;
    }
    const int second = dup(result.fd);
    if (second < 0) {
        qv_log_error("dup failed!" QV_AT, QV_WHERE);
        return -1;
    }
    // Both objects are the whole buffer (luma and chroma): an importer that
    // maps an object reaches its layer's offset inside it.
    const uint32_t whole = size + size / 2;
    d->num_objects = 2;
    d->objects[0] = {result.fd, whole, 0};
    d->objects[1] = {second, whole, 0};
    d->num_layers = 2;
    d->layers[0].drm_format = fourcc == VA_FOURCC_NV12 ? kDrmR8 : kDrmR16;
    d->layers[0].num_planes = 1;
    d->layers[0].object_index[0] = 0;
    d->layers[0].pitch[0] = result.pitch;
    d->layers[1].drm_format = fourcc == VA_FOURCC_NV12 ? kDrmGR88 : kDrmGR1616;
    d->layers[1].num_planes = 1;
    d->layers[1].object_index[0] = 1;
    d->layers[1].offset[0] = size;
    d->layers[1].pitch[0] = result.pitch;
    return 0;
}

}  // namespace

VAStatus qv_AcquireBufferHandle(VADriverContextP ctx, VABufferID id, VABufferInfo* info) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_buffer_object* buffer = bufferOf(driver, id);
    if (buffer == nullptr) {
        qv_log_error("invalid buffer!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    if (buffer->type != VAImageBufferType) {
        qv_log_error("invalid buffer type!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    if (buffer->acquired > 0) {
        qv_log_error("ref count exceed 0!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    qv_image_object* image = imageOf(driver, buffer->image);
    if (image == nullptr) {
        qv_log_error("no derived image!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_IMAGE;
    }
    qv_surface_object* surface = image->source_surface != 0 ? surfaceOf(driver, image->source_surface) : nullptr;
    if (surface == nullptr) {
        qv_log_error("no object_surface!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_UNKNOWN;
    }
    qv_surface_desc& desc = surface->desc;
    qvdrv_surface_param param = qv_surface_request(driver, desc.output_surface);
    param.target = &param.surface;
    if (get_info_qvdrv_surface(driver->device, &param) != 0) {
        qv_log_error("get_info_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    if (info->mem_type == VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME) {
        if (desc.output_copy && !desc.copy_done) {
            qvdrv_surface* decode = qv_decode_surface(surface);
            const int32_t status =
                copyWhole(driver, decode != nullptr ? *decode : qvdrv_surface{}, desc.output_surface);
            if (status != 0) {
                qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
                return status;
            }
        }
        if (surface->export_fd == -1) {
            if (get_fd_qvdrv_surface(driver->device, &param) != 0) {
                qv_log_error("get_fd_qvdrv_surface failed!" QV_AT, QV_WHERE);
                return VA_STATUS_ERROR_OPERATION_FAILED;
            }
            surface->export_fd = param.fd;
        }
        info->handle = uintptr_t(surface->export_fd);
    } else {
        info->handle = param.handle;
    }
    // A derived image's buffer allocates nothing of its own: its size is
    // that of the surface it shows.
    uint64_t size = uint64_t(buffer->capacity > 0 ? buffer->capacity : 0);
    if (size == 0) {
        const uint32_t format = desc.output_surface.format;
        size = uint64_t(param.buffer_pitch) * param.buffer_height;
        if (format == QVDRV_FORMAT_NV12 || format == QVDRV_FORMAT_P010) size += size / 2;
    }
    info->mem_size = size_t(size);
    ++buffer->acquired;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_ReleaseBufferHandle(VADriverContextP ctx, VABufferID id) {
    qv_buffer_object* buffer = bufferOf(qv_driver_of(ctx), id);
    if (buffer == nullptr) {
        qv_log_error("invalid buffer!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    if (buffer->type != VAImageBufferType) {
        qv_log_error("invalid buffer type!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    if (buffer->acquired > 0) --buffer->acquired;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_ExportSurfaceHandle(VADriverContextP ctx, VASurfaceID surface, uint32_t memType, uint32_t flags,
                                void* descriptor) {
    qv_driver_data* driver = qv_driver_of(ctx);
    export_result result{-1, 0, 0, 0, 0};
    if (generate_surface_handle(driver, surface, &result) != 0) {
        qv_log_error("generate_surface_handle failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    if (export_surface_handle_compat_010000(result, memType, flags,
                                            static_cast<VADRMPRIMESurfaceDescriptor*>(descriptor)) != 0) {
        qv_log_error("export_surface_handle_compat_010000 failed!" QV_AT, QV_WHERE);
        close(result.fd);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    return VA_STATUS_SUCCESS;
}

VAStatus qv_subpicture_formats(VADriverContextP, VAImageFormat* list, unsigned int* flags, unsigned int* count) {
    const uint32_t fourccs[] = {VA_FOURCC_AYUV, VA_FOURCC_BGRA, VA_FOURCC_RGBA};
    unsigned int n = 0;
    for (uint32_t fourcc : fourccs) {
        list[n] = VAImageFormat{};
        list[n].fourcc = fourcc;
        list[n].byte_order = VA_LSB_FIRST;
        list[n].bits_per_pixel = 32;
        flags[n] = VA_SUBPICTURE_GLOBAL_ALPHA | VA_SUBPICTURE_DESTINATION_IS_SCREEN_COORD;
        ++n;
    }
    *count = n;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_CreateSubpicture(VADriverContextP ctx, VAImageID imageId, VASubpictureID* subpicture) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_image_object* image = imageOf(driver, imageId);
    if (image == nullptr) {
        qv_log_error("Invalid Image!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_IMAGE;
    }
    const uint32_t format = image->desc.output_surface.format;
    if (format != QVDRV_FORMAT_A8R8G8B8 && format != QVDRV_FORMAT_A8B8G8R8 && format != VA_FOURCC_AYUV &&
        format != VA_FOURCC_RGBX && format != VA_FOURCC_BGRX) {
        qv_log_error("unsupported fourcc: %x as subpicture" QV_AT, qv_va_rt_format_to_fourcc(format), QV_WHERE);
        return VA_STATUS_ERROR_INVALID_PARAMETER;
    }
    auto* object = reinterpret_cast<qv_subpicture_object*>(qv_object_allocate(driver, QV_OBJECT_SUBPICTURE));
    if (object == nullptr) {
        qv_log_error("Invalid SubPicture!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_ALLOCATION_FAILED;
    }
    object->image_id = imageId;
    object->global_alpha = 1.0f;
    *subpicture = VASubpictureID(object->base.id);
    return VA_STATUS_SUCCESS;
}

VAStatus qv_destroy_subpic_by_id(VADriverContextP ctx, VASubpictureID subpicture) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_subpicture_object* object = subpictureOf(driver, subpicture);
    if (object == nullptr) {
        qv_log_error("invalid obj!" QV_AT, QV_WHERE);
        return VA_STATUS_SUCCESS;
    }
    qv_object_free(driver, QV_OBJECT_SUBPICTURE, &object->base);
    return VA_STATUS_SUCCESS;
}

VAStatus qv_SetSubpictureImage(VADriverContextP ctx, VASubpictureID subpicture, VAImageID image) {
    qv_driver_data* driver = qv_driver_of(ctx);
    if (imageOf(driver, image) == nullptr) {
        qv_log_error("Invalid Image!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_IMAGE;
    }
    qv_subpicture_object* object = subpictureOf(driver, subpicture);
    if (object == nullptr) {
        qv_log_error("Invalid SubPicture!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_SUBPICTURE;
    }
    object->image_id = image;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_SetSubpictureGlobalAlpha(VADriverContextP ctx, VASubpictureID subpicture, float alpha) {
    qv_subpicture_object* object = subpictureOf(qv_driver_of(ctx), subpicture);
    if (object == nullptr) {
        qv_log_error("Invalid SubPicture!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_SUBPICTURE;
    }
    object->global_alpha = alpha;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_AssociateSubpicture2(VADriverContextP ctx, VASubpictureID subpicture, VASurfaceID* targets, int count,
                                 short srcX, short srcY, unsigned short srcW, unsigned short srcH, short dstX,
                                 short dstY, unsigned short dstW, unsigned short dstH, unsigned int flags) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_subpicture_object* object = subpictureOf(driver, subpicture);
    if (object == nullptr) {
        qv_log_error("Invalid SubPicture!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_SUBPICTURE;
    }
    if (imageOf(driver, object->image_id) == nullptr) {
        qv_log_error("Invalid Image!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_IMAGE;
    }
    for (int i = 0; i < count; ++i) {
        qv_surface_object* surface = targets != nullptr ? surfaceOf(driver, targets[i]) : nullptr;
        if (surface == nullptr) {
            qv_log_error("Invalid Surface!" QV_AT, QV_WHERE);
            return VA_STATUS_ERROR_INVALID_SURFACE;
        }
        qv_subpicture_slot* slot = nullptr;
        for (qv_subpicture_slot& s : surface->subpictures)
            if (s.id == 0) {
                slot = &s;
                break;
            }
        if (slot == nullptr) {
            qv_log_error("surface only support maximum subpicture: %d" QV_AT, kSubpictureSlots, QV_WHERE);
            return VA_STATUS_ERROR_INVALID_SUBPICTURE;
        }
        slot->id = subpicture;
        slot->src_rect = rectOf(srcX, srcY, srcW, srcH);
        slot->dst_rect = rectOf(dstX, dstY, dstW, dstH);
        slot->flags = flags;
    }
    return VA_STATUS_SUCCESS;
}

VAStatus qv_DeassociateSubpicture(VADriverContextP ctx, VASubpictureID subpicture, VASurfaceID* targets, int count) {
    qv_driver_data* driver = qv_driver_of(ctx);
    if (subpictureOf(driver, subpicture) == nullptr) {
        qv_log_error("Invalid SubPicture!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_SUBPICTURE;
    }
    for (int i = 0; i < count; ++i) {
        qv_surface_object* surface = targets != nullptr ? surfaceOf(driver, targets[i]) : nullptr;
        if (surface == nullptr) {
            qv_log_error("invalid surface!" QV_AT, QV_WHERE);
            return VA_STATUS_ERROR_INVALID_SURFACE;
        }
        for (qv_subpicture_slot& s : surface->subpictures)
            if (s.id == subpicture) {
                s = qv_subpicture_slot{};
                break;
            }
    }
    return VA_STATUS_SUCCESS;
}

namespace {

struct present_request {
    VASurfaceID surface;
    void* drawable;
    uint32_t flags;
    uint32_t field;
    qvdrv_rect src_rect;
    qvdrv_rect dst_rect;
};

int32_t putSurface(qv_driver_data* driver, const present_request& request) {
    qv_surface_object* surface = surfaceOf(driver, request.surface);
    if (surface == nullptr) {
        qv_log_error("no surface!" QV_AT, QV_WHERE);
        return -1;
    }
    qvdrv_present_param param{};
    param.state.present_surface = surface->desc.output_surface;
    if (surface->field_order == 0) surface->field_order = request.field;
    const uint32_t order = surface->field_order;
    param.state.field = (order & 3u) == 0 ? 0u : order == 1 ? 1u : 2u;
    param.state.src_rect = request.src_rect;
    param.state.dst_rect = request.dst_rect;
    for (int i = 0; i < kSubpictureSlots; ++i) {
        const qv_subpicture_slot& slot = surface->subpictures[i];
        qv_subpicture_object* subpicture = slot.id != 0 ? subpictureOf(driver, slot.id) : nullptr;
        if (subpicture == nullptr) continue;
        qv_image_object* image = imageOf(driver, subpicture->image_id);
        if (image == nullptr) {
            qv_log_error("invalid image!" QV_AT, QV_WHERE);
            continue;
        }
        param.state.subpictures[i] = {image->desc.output_surface.resource, slot.src_rect, slot.dst_rect};
    }
    param.vpp_device = driver->vpp_device;
    param.drawable = uint64_t(reinterpret_cast<uintptr_t>(request.drawable));
    param.device = driver->device;
    const int32_t status = present_qvdrv_device(&param);
    if (status != 0) {
        qv_log_error("present_qvdrv_device failed!" QV_AT, QV_WHERE);
        return status;
    }
    return 0;
}

}  // namespace

VAStatus qv_PutSurface(VADriverContextP ctx, VASurfaceID surface, void* draw, short srcx, short srcy,
                       unsigned short srcw, unsigned short srch, short destx, short desty, unsigned short destw,
                       unsigned short desth, VARectangle* clips, unsigned int clipCount, unsigned int flags) {
    if (clips != nullptr || clipCount != 0) {
        qv_log_error("no clip rects supported!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_PARAMETER;
    }
    present_request request{};
    request.surface = surface;
    request.drawable = draw;
    request.flags = flags;
    // Either field is a field (VA_TOP_FIELD 1, VA_BOTTOM_FIELD 2), not only
    // the bottom one.
    request.field = flags & (VA_TOP_FIELD | VA_BOTTOM_FIELD);
    request.src_rect = rectOf(srcx, srcy, srcw, srch);
    request.dst_rect = rectOf(destx, desty, destw, desth);
    const int32_t status = putSurface(qv_driver_of(ctx), request);
    if (status != 0) {
        qv_log_error("PutSurface failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    return VA_STATUS_SUCCESS;
}
