// VA images: the format list, creation, derivation from a surface, the
// description of an image in the display's VA layout, destruction, and the
// copies between surfaces and images.
#include <cstddef>
#include <cstring>

#include "Linux/video/common/qv_dump.h"
#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Linux/video/va/va_entry_bodies.h"
#include "Linux/video/va/va_objects.h"

namespace {

// The image records of displays before VA 1.0 (no reserved words).
struct VAImageFormat_0x {
    uint32_t fourcc;
    uint32_t byte_order;
    uint32_t bits_per_pixel;
    uint32_t depth;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
    uint32_t alpha_mask;
};
static_assert(sizeof(VAImageFormat_0x) == 32, "the pre-1.0 image format is 32 bytes");
static_assert(sizeof(VAImageFormat) == 48, "the VA 1.x image format is 48 bytes");

struct VAImage_0x {
    VAImageID image_id;
    VAImageFormat_0x format;
    VABufferID buf;
    uint16_t width;
    uint16_t height;
    uint32_t data_size;
    uint32_t num_planes;
    uint32_t pitches[3];
    uint32_t offsets[3];
    int32_t num_palette_entries;
    int32_t entry_bytes;
    int8_t component_order[4];
};
static_assert(sizeof(VAImage_0x) == 88 && offsetof(VAImage_0x, buf) == 36, "the pre-1.0 image layout");

struct ImageFormatRow {
    uint32_t fourcc;
    uint32_t bits;
};
constexpr ImageFormatRow kImageFormats[] = {
    {VA_FOURCC_NV12, 12}, {VA_FOURCC_AYUV, 32}, {VA_FOURCC_BGRA, 32}, {VA_FOURCC_RGBA, 32},
    {VA_FOURCC_I420, 32}, {VA_FOURCC_YUY2, 16}, {VA_FOURCC_P010, 16},
};

bool preVa1(const qv_driver_data* driver) { return driver->va_version < 0x10000; }

// One image layout of our own, written into the display's VAImage.
struct ImageDesc {
    uint32_t id;
    uint32_t fourcc;
    uint32_t buffer;
    uint16_t width;
    uint16_t height;
    uint32_t data_size;
    uint32_t num_planes;
    uint32_t pitches[3];
    uint32_t offsets[3];
    uint32_t bits_per_pixel;
};

template <typename Format>
void writeFormat(Format* out, uint32_t fourcc, uint32_t bits) {
    memset(out, 0, sizeof *out);
    out->fourcc = fourcc;
    out->byte_order = VA_LSB_FIRST;
    out->bits_per_pixel = bits;
}

template <typename Image>
void writeImage(Image* out, const ImageDesc& d) {
    memset(out, 0, sizeof *out);
    out->image_id = d.id;
    writeFormat(&out->format, d.fourcc, d.bits_per_pixel);
    out->buf = d.buffer;
    out->width = d.width;
    out->height = d.height;
    out->data_size = d.data_size;
    out->num_planes = d.num_planes;
    for (int i = 0; i < 3; ++i) {
        out->pitches[i] = d.pitches[i];
        out->offsets[i] = d.offsets[i];
    }
}

int32_t op_image(qv_driver_data* driver, const ImageDesc& d, VAImage* out) {
    if (preVa1(driver))
        writeImage(reinterpret_cast<VAImage_0x*>(out), d);
    else
        writeImage(out, d);
    return 0;
}

// The fourcc of a format record in the display's layout.
uint32_t op_image_format(const VAImageFormat* format) { return format->fourcc; }

// Fills an image from its device surface; 0 or the failing status.
int32_t wrap_image(qv_driver_data* driver, qv_surface_desc* desc, uint32_t image_id, uint32_t buffer_id, VAImage* out) {
    qvdrv_surface_param param{};
    param.target = &desc->output_surface;
    int32_t status = get_info_qvdrv_surface(driver->device, &param);
    if (status != 0) {
        qv_log_error("get_info_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    const uint32_t p = param.buffer_pitch;
    const uint32_t h = param.buffer_height;
    ImageDesc d{};
    d.id = image_id;
    d.buffer = buffer_id;
    d.width = uint16_t(param.buffer_width);
    d.height = uint16_t(h);
    d.fourcc = qv_va_rt_format_to_fourcc(param.buffer_format);
    switch (d.fourcc) {
    case VA_FOURCC_NV12:
    case VA_FOURCC_P010:
        d.num_planes = 2;
        d.pitches[0] = d.pitches[1] = p;
        d.offsets[1] = p * h;
        d.bits_per_pixel = d.fourcc == VA_FOURCC_NV12 ? 12 : 24;
        d.data_size = p * h * 3 / 2;
        break;
    case VA_FOURCC_YV12:
        qv_log_debug("NOTE: HW unsupport image format: %x!" QV_AT, d.fourcc, QV_WHERE);
        d.num_planes = 3;
        d.pitches[0] = d.pitches[1] = d.pitches[2] = p;
        d.offsets[1] = p * h;
        d.offsets[2] = p * h * 5 / 4;
        d.bits_per_pixel = 12;
        d.data_size = p * h * 3 / 2;
        break;
    case VA_FOURCC_YUY2:
    case VA_FOURCC_RGBA:
    case VA_FOURCC_BGRA:
    case VA_FOURCC_AYUV:
    case VA_FOURCC_A2R10G10B10:
        // One plane; the pitch already holds the row's bytes.
        d.num_planes = 1;
        d.pitches[0] = p;
        d.bits_per_pixel = d.fourcc == VA_FOURCC_YUY2 ? 16 : d.fourcc == VA_FOURCC_A2R10G10B10 ? 64 : 32;
        d.data_size = p * h;
        break;
    default: qv_log_error("Unsupported VA Format: %x!" QV_AT, d.fourcc, QV_WHERE); break;
    }
    status = op_image(driver, d, out);
    if (status != 0) {
        qv_log_error("op_image failed!" QV_AT, QV_WHERE);
        return status;
    }
    return 0;
}

// An image object and its image buffer; false (logged) when either cannot
// be had, with nothing left allocated.
bool allocateImage(qv_driver_data* driver, qv_image_object** image, qv_buffer_object** buffer) {
    auto* i = reinterpret_cast<qv_image_object*>(qv_object_allocate(driver, QV_OBJECT_IMAGE));
    if (i == nullptr) {
        qv_log_error("allocate image failed!" QV_AT, QV_WHERE);
        return false;
    }
    auto* b = reinterpret_cast<qv_buffer_object*>(qv_object_allocate(driver, QV_OBJECT_BUFFER));
    if (b == nullptr) {
        qv_log_error("allocate buffer failed!" QV_AT, QV_WHERE);
        qv_object_free(driver, QV_OBJECT_IMAGE, &i->base);
        return false;
    }
    const object_base ib = i->base, bb = b->base;
    *i = {};
    *b = {};
    i->base = ib;
    b->base = bb;
    b->type = VAImageBufferType;
    b->image = uint32_t(i->base.id);
    i->buffer = uint32_t(b->base.id);
    *image = i;
    *buffer = b;
    return true;
}

void freeImage(qv_driver_data* driver, qv_image_object* image, qv_buffer_object* buffer) {
    qv_object_free(driver, QV_OBJECT_BUFFER, &buffer->base);
    qv_object_free(driver, QV_OBJECT_IMAGE, &image->base);
}

// A region of a copy between a surface and an image.
struct Region {
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
};

// A region must lie inside its surface; sums in 64 bits so that a wrapped
// sum cannot pass.
bool inside(const Region& r, const qvdrv_surface& s) {
    return uint64_t(uint32_t(r.x)) + r.width <= s.width && uint64_t(uint32_t(r.y)) + r.height <= s.height;
}

qvdrv_rect rectOf(const Region& r) {
    return {r.x, int32_t(uint32_t(r.x) + r.width), r.y, int32_t(uint32_t(r.y) + r.height)};
}

int32_t copy(qv_driver_data* driver, const qvdrv_surface& src, const qvdrv_rect& src_rect, const qvdrv_surface& dst,
             const qvdrv_rect& dst_rect) {
    qvdrv_vpp_blt blt{};
    blt.vpp_device = driver->vpp_device;
    blt.src = src.resource;
    blt.dst = dst.resource;
    blt.src_rect = src_rect;
    blt.dst_rect = dst_rect;
    blt.src_format = src.format;
    blt.dst_format = dst.format;
    blt.op = QVDRV_VPP_BLIT;
    return execute_video_process_device(driver->device, &blt);
}

// Copies a region of src into a region of dst (the device scales).
VAStatus copyRegion(qv_driver_data* driver, const qvdrv_surface& src, const Region& from, const qvdrv_surface& dst,
                    const Region& to, const char* function) {
    if (!inside(from, src) || !inside(to, dst)) {
        qv_log_error("invalid input!" QV_AT, function, __LINE__);
        return VA_STATUS_ERROR_INVALID_PARAMETER;
    }
    if (copy(driver, src, rectOf(from), dst, rectOf(to)) != 0) {
        qv_log_error("execute_video_process_device failed!" QV_AT, function, __LINE__);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    return VA_STATUS_SUCCESS;
}

}  // namespace

VAStatus qv_image_formats(VADriverContextP ctx, VAImageFormat* list, int* count) {
    const bool old = preVa1(qv_driver_of(ctx));
    int n = 0;
    for (const ImageFormatRow& row : kImageFormats) {
        if (old)
            writeFormat(reinterpret_cast<VAImageFormat_0x*>(list) + n, row.fourcc, row.bits);
        else
            writeFormat(list + n, row.fourcc, row.bits);
        ++n;
    }
    *count = n;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_CreateImage(VADriverContextP ctx, VAImageFormat* format, int width, int height, VAImage* out) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_log_debug("[%s,%d],Params List : image ( %d , %d)" QV_AT, __func__, __LINE__, width, height, QV_WHERE);
    qv_image_object* image = nullptr;
    qv_buffer_object* buffer = nullptr;
    if (!allocateImage(driver, &image, &buffer)) return VA_STATUS_ERROR_ALLOCATION_FAILED;
    qvdrv_surface_param param{};
    param.surface.width = uint32_t(width);
    param.surface.height = uint32_t(height);
    param.surface.format = qv_fourcc_to_qvdrv_format(op_image_format(format));
    param.surface.cpu_visible = 1;
    param.surface.linear_layout = 1;  // images are mapped in place
    if (create_qvdrv_surface(driver->device, &param) != 0) {
        qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
        freeImage(driver, image, buffer);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    image->desc.output_surface = param.surface;
    buffer->desc = image->desc;
    if (wrap_image(driver, &image->desc, uint32_t(image->base.id), uint32_t(buffer->base.id), out) != 0) {
        qv_log_error("wrap_image failed!" QV_AT, QV_WHERE);
        qv_destroy_image(driver, &image->base);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    return VA_STATUS_SUCCESS;
}

VAStatus qv_DeriveImage(VADriverContextP ctx, VASurfaceID id, VAImage* out) {
    qv_driver_data* driver = qv_driver_of(ctx);
    auto* surface = reinterpret_cast<qv_surface_object*>(qv_object_lookup(driver, QV_OBJECT_SURFACE, int32_t(id)));
    if (surface == nullptr) {
        qv_log_error("get_drv_surface failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    qvdrv_surface* decode = qv_decode_surface(surface);
    if (decode != nullptr && (decode->format == VA_FOURCC_NV12 || decode->format == VA_FOURCC_P010) &&
        !surface->desc.output_copy) {
        if (surface->decode_kind == QV_DECODE_OUTPUT) {
            // A new output surface the CPU can reach; the surface changes only
            // once the decoded picture is in it.
            qvdrv_surface_param param{};
            param.surface.width = decode->width;
            param.surface.height = decode->height;
            param.surface.format = VA_FOURCC_NV12;
            if (find_pid_work_by_name("deepin-movie") == 1) {
                qv_log_info("deepin-movie patch" QV_AT, QV_WHERE);
                param.surface.local = 1;
            } else {
                param.surface.cpu_visible = 1;
            }
            param.surface.linear_layout = 1;  // the derived image maps it in place
            if (create_qvdrv_surface(driver->device, &param) != 0) {
                qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
                return VA_STATUS_ERROR_OPERATION_FAILED;
            }
            const qvdrv_rect whole{0, int32_t(decode->width), 0, int32_t(decode->height)};
            if (copy(driver, *decode, whole, param.surface, whole) != 0) {
                qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
                destroy_qvdrv_surface(driver->device, param.surface.resource);
                return VA_STATUS_ERROR_OPERATION_FAILED;
            }
            surface->decode_own = *decode;
            surface->decode_kind = QV_DECODE_OWN;
            surface->desc.output_surface = param.surface;
            surface->desc.copy_done = 1;
        }
        surface->desc.output_copy = 1;
    }
    qv_image_object* image = nullptr;
    qv_buffer_object* buffer = nullptr;
    if (!allocateImage(driver, &image, &buffer)) return VA_STATUS_ERROR_ALLOCATION_FAILED;
    image->desc = surface->desc;
    decode = qv_decode_surface(surface);
    if (decode != nullptr) image->source_decode_surface = *decode;
    image->source_surface = id;
    buffer->desc = surface->desc;
    buffer->source_decode_surface = image->source_decode_surface;
    if (wrap_image(driver, &image->desc, uint32_t(image->base.id), uint32_t(buffer->base.id), out) != 0) {
        qv_log_error("wrap_image failed!" QV_AT, QV_WHERE);
        freeImage(driver, image, buffer);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    return VA_STATUS_SUCCESS;
}

void qv_destroy_image(qv_driver_data* driver, object_base* element) {
    if (element == nullptr) {
        qv_log_error("invalid obj!" QV_AT, QV_WHERE);
        return;
    }
    auto* image = reinterpret_cast<qv_image_object*>(element);
    if (image->source_surface == 0) {
        destroy_qvdrv_surface(driver->device, image->desc.output_surface.resource);
        destroy_qvdrv_surface(driver->device, image->desc.output_surface.shadow);
    }
    image->desc.output_surface.resource = nullptr;
    image->desc.output_surface.shadow = nullptr;
    image->source_surface = 0;
    object_base* buffer = qv_object_lookup(driver, QV_OBJECT_BUFFER, int32_t(image->buffer));
    if (buffer != nullptr) qv_object_free(driver, QV_OBJECT_BUFFER, buffer);
    qv_object_free(driver, QV_OBJECT_IMAGE, element);
}

VAStatus qv_destroy_image_by_id(VADriverContextP ctx, VAImageID image) {
    qv_driver_data* driver = qv_driver_of(ctx);
    object_base* element = qv_object_lookup(driver, QV_OBJECT_IMAGE, int32_t(image));
    if (element != nullptr) qv_destroy_image(driver, element);
    return VA_STATUS_SUCCESS;
}

VAStatus qv_GetImage(VADriverContextP ctx, VASurfaceID surface, int x, int y, unsigned int width, unsigned int height,
                     VAImageID image) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_surface_desc* s = get_drv_surface(driver, QV_OBJECT_SURFACE, surface);
    qv_surface_desc* i = get_drv_surface(driver, QV_OBJECT_IMAGE, image);
    if (s == nullptr || i == nullptr) {
        qv_log_error("get_drv_surface failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    // To the image's origin.
    return copyRegion(driver, s->output_surface, {x, y, width, height}, i->output_surface, {0, 0, width, height},
                      __func__);
}

VAStatus qv_PutImage2(VADriverContextP ctx, VASurfaceID surface, VAImageID image, int srcX, int srcY, unsigned int srcW,
                      unsigned int srcH, int dstX, int dstY, unsigned int dstW, unsigned int dstH) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_surface_desc* i = get_drv_surface(driver, QV_OBJECT_IMAGE, image);
    qv_surface_desc* s = get_drv_surface(driver, QV_OBJECT_SURFACE, surface);
    if (i == nullptr || s == nullptr) {
        qv_log_error("get_drv_surface failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_UNKNOWN;
    }
    return copyRegion(driver, i->output_surface, {srcX, srcY, srcW, srcH}, s->output_surface, {dstX, dstY, dstW, dstH},
                      __func__);
}
