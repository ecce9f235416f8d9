// VA contexts: one decode, encode or video-processing stream bound to a
// config and to its render targets, the convertor chosen for it, the device
// buffer records the convertor fills for each picture, and the four steps
// of the picture cycle (reset the records, convert each VA buffer, finish
// the picture, run the codec device).
#pragma once

#include <cstdint>

#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/va/va_driver_data.h"

struct DecodeBufferDesc;
struct VPM_GUID;
struct qv_buffer_object;
class VPMConvertor;

constexpr int32_t QV_CONTEXT_RECORDS = 4;
constexpr int32_t QV_ENCODE_SURFACES = 5;

// The per-context state of the codec: convertor, records, render targets.
struct va_codec_buffers {
    VPMConvertor* convertor;
    DecodeBufferDesc* descs;                // QV_CONTEXT_RECORDS records
    uint32_t capacity[QV_CONTEXT_RECORDS];  // bytes of each record's CPU block
    const VPM_GUID* mode_guid;
    int32_t desc_count;
    uint32_t* rt_ids;
    int32_t rt_count;
    int32_t rt_capacity;
    int32_t slice_limit;
};

struct qv_encode_surface {
    qvdrv_surface desc;
    void* handle;
};

struct va_context {
    object_base base;
    uint64_t user_data[3];
    uint32_t user_word;
    qvdrv_surface scale_surface;
    qvdrv_surface extra_surface;
    qv_encode_surface encode_surfaces[QV_ENCODE_SURFACES];
    int32_t encode_slot;
    uint32_t config_id;
    uint32_t render_target;
    uint32_t has_user_data;
    uint32_t flags;
    int32_t profile;
    int32_t entrypoint;
    void* codec_device;
    void* vpp_device;
    qvdrv_device* device;
    qv_driver_data* driver;
    va_codec_buffers* codec_buffers;
    int32_t width;
    int32_t height;
    int32_t dump_frame;
};

int32_t create_va_context(va_context* context, const uint32_t* targets, int32_t count);
int32_t destroy_va_context(va_context* context);
int32_t begin_picture_va_context(va_context* context);
int32_t render_picture_va_context(va_context* context, qv_buffer_object* buffer);
int32_t end_picture_va_context(va_context* context);
int32_t add_rt(va_context* context, uint32_t surface, uint32_t fieldOrder);
void* get_codec_buffer(va_context* context, int32_t index);
void set_codec_buffer_size(va_context* context, int32_t index, uint32_t size);

// The context heap's destructor.
void qv_destroy_context(qv_driver_data* driver, object_base* element);

// The VA version the display was initialised with is 1.0 or later.
bool qv_va_layout_1x(qv_driver_data* driver);
