// Codec devices of the video device layer: a decode or encode device per
// VA context, created from a mode GUID, and the three-step execution of one
// picture with its bitstream buffer.
#pragma once

#include <cstdint>

#include "Linux/video/common/qvdrv_device.h"

struct DecodeBufferDesc;

struct qvdrv_codec_param {
    void* codec_device;  // out
    const void* mode_guid;
    uint32_t width;
    uint32_t height;
    uint32_t format;  // the chip device receives its low 16 bits
};

struct qvdrv_codec_check {
    void* codec_device;  // in/out
    const void* mode_guid;
    uint32_t width;  // current
    uint32_t height;
    uint32_t format;
    uint32_t want_width;
    uint32_t want_height;
    uint32_t want_format;
    uint32_t recreated;  // out
};

struct qvdrv_codec_exec {
    void* codec_device;
    DecodeBufferDesc* buffers;
    uint32_t buffer_count;
};

struct qvdrv_codec_target {
    void* codec_device;
    uint32_t surface_index;
    uint32_t use_alternate;
    qvdrv_surface* surface;
};

enum : uint32_t {
    QVDRV_BITS_DECODE = 0,
    QVDRV_BITS_CODED_OUTPUT = 1,
    QVDRV_BITS_SHARED = 2,
};

struct qvdrv_bits_param {
    void* codec_device;
    void* cpu_address;             // out
    VPM_RESOURCE_V7Q* allocation;  // in/out
    uint32_t units;                // in: wanted; out: held
    uint32_t unit_size;            // bytes
    uint32_t kind;                 // QVDRV_BITS_*
};

int32_t create_codec_device(qvdrv_device* device, qvdrv_codec_param* param);
int32_t destroy_codec_device(qvdrv_device* device, void* handle);
int32_t check_codec_device(qvdrv_device* device, qvdrv_codec_check* check);
int32_t set_qvdrv_surface_to_codec_device(qvdrv_device* device, qvdrv_codec_target* target);
int32_t execute_codec_device(qvdrv_device* device, qvdrv_codec_exec* exec);
int32_t get_bits_resource_codec_device(qvdrv_device* device, qvdrv_bits_param* bits);
int32_t release_bits_resource_codec_device(qvdrv_device* device, qvdrv_bits_param* bits);
