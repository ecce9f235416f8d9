// The VA objects behind surface, image and buffer ids: their records, the
// formats between VA and the video device layer, and the lookups and
// destructors the driver record uses.
#pragma once

#include <cstdint>
#include <va/va.h>
#include <va/va_backend.h>

#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/va/va_driver_data.h"

// The device surfaces of a VA surface or image.
struct qv_surface_desc {
    qvdrv_surface output_surface;  // mapped, derived, exported and presented
    qvdrv_surface export_surface;  // linear copy made for export (Part of export)
    int32_t export_copy;           // the export copy exists
    int32_t output_copy;           // decodes are copied from the decode surface into the output surface
    int32_t copy_done;             // that copy has been made
};

// Where a surface's decode surface is.
enum : int32_t {
    QV_DECODE_NONE = 0,
    QV_DECODE_OUTPUT = 1,  // the output surface itself
    QV_DECODE_OWN = 2,     // decode_own (imported, or after a derived image replaced the output)
};

struct qv_subpicture_slot {
    uint32_t id;  // 0: empty
    qvdrv_rect src_rect;
    qvdrv_rect dst_rect;
    uint32_t flags;
};

struct qv_surface_object {
    object_base base;
    qv_surface_desc desc;
    int32_t decode_kind;  // QV_DECODE_*
    qvdrv_surface decode_own;
    void* extra_handle;
    qv_subpicture_slot subpictures[3];
    uint64_t user_data[3];
    uint32_t user_word;
    uint32_t field_order;
    int32_t imported;
    int32_t export_fd;           // -1: none
    qvdrv_surface second_field;  // the second output field of a deinterlaced picture
    // The last decode into the surface stopped on a GPU fault (the kernel
    // counted a fault of the service's contexts while it was submitted).
    int32_t decode_faulted;
    // The picture's colour description in the stream's codes (matrix
    // coefficients and transfer characteristics of ISO/IEC 23091-2), as the
    // application last gave it for the surface; valid when given is set.
    struct {
        uint32_t given;
        uint32_t matrix;
        uint32_t transfer;
    } colour;
};

struct qv_image_object {
    object_base base;
    qv_surface_desc desc;
    qvdrv_surface source_decode_surface;  // derived images: the source surface's decode surface
    uint32_t source_surface;              // 0 for a created image
    uint32_t buffer;
};

struct qv_buffer_object {
    object_base base;
    qv_surface_desc desc;  // zero for a buffer in CPU memory
    qvdrv_surface source_decode_surface;
    uint32_t type;
    uint32_t num_elements;
    uint32_t size;
    uint32_t storage_word;  // cleared when the storage is made anew
    int32_t capacity;
    int32_t data_size;
    int32_t owner_tid;
    uint32_t image;
    int32_t acquired;
    int32_t coded_kind;
    int32_t coded_read;
    void* data;
    uint32_t max_elements;
    VACodedBufferSegment* segment;
    void* codec_device;
};

// Buffer classes: 0-14 recycled through a queue each, then these.
enum : int32_t {
    QV_BUFFER_CLASS_SLICE_DATA = 4,
    QV_BUFFER_CLASS_PLAIN = 16,
    QV_BUFFER_CLASS_CODED = 17,
    QV_BUFFER_CLASS_IMAGE = 18,
};
constexpr int32_t QV_MAX_BUFFER_BYTES = 0xD00000;
// The largest picture an encoder is offered. Clients size the coded buffer
// from the picture (ffmpeg asks 3 x width x height + 64 KiB of its aligned
// size), and no buffer may pass the limit above: a size listed must be a
// size whose coded buffer can be made.
constexpr int32_t QV_ENCODE_MAX_WIDTH = 2560;
constexpr int32_t QV_ENCODE_MAX_HEIGHT = 1600;
static_assert(3 * int64_t(QV_ENCODE_MAX_WIDTH) * QV_ENCODE_MAX_HEIGHT + (1 << 16) <= QV_MAX_BUFFER_BYTES,
              "the largest encode picture's coded buffer fits the buffer limit");

// Formats.
uint32_t qv_fourcc_to_qvdrv_format(uint32_t value);
uint32_t qv_va_rt_format_to_fourcc(uint32_t format);
int32_t qv_buffer_class(uint32_t type);

// The device surfaces inside a surface, buffer or image object (kind
// QV_OBJECT_SURFACE, _BUFFER or _IMAGE), or null.
qv_surface_desc* get_drv_surface(qv_driver_data* driver, int32_t kind, uint32_t id);
qvdrv_surface* qv_decode_surface(qv_surface_object* surface);

// A map or unmap request for one of the display's device surfaces.
inline qvdrv_surface_param qv_surface_request(const qv_driver_data* driver, const qvdrv_surface& surface) {
    qvdrv_surface_param param{};
    param.vpp_device = driver->vpp_device;
    param.surface = surface;
    return param;
}

// Destructors run by vaDestroy* and at termination.
void qv_destroy_surface(qv_driver_data* driver, object_base* element);
void qv_destroy_image(qv_driver_data* driver, object_base* element);
void qv_destroy_buffer(qv_driver_data* driver, object_base* element);

// Buffer storage (also used by image creation).
int32_t CreateBufferResource(qv_driver_data* driver, qv_buffer_object* buffer, const void* data);
int32_t DestroyBufferResource(qv_driver_data* driver, qv_buffer_object* buffer);
