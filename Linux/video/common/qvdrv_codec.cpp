// Codec devices: creation and re-creation, render targets, one picture's
// execution and its bitstream buffer, all through the chip device.
#include "Linux/video/common/qvdrv_codec.h"

#include <cstdint>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_decode_device.h"

namespace {

bool failedStatus(uint32_t status) { return int32_t(status) < 0; }

uint32_t align16(uint32_t value) { return (value + 15) / 16 * 16; }

CIL2DecodeDevice* codec(void* handle) { return static_cast<CIL2DecodeDevice*>(handle); }

}  // namespace

int32_t create_codec_device(qvdrv_device* device, qvdrv_codec_param* param) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || param == nullptr) return -1;
    const uint8_t config[64] = {};
    VPM_CREATEDECODE_ARG arg{static_cast<const VPM_GUID*>(param->mode_guid),
                             param->width,
                             param->height,
                             config,
                             uint16_t(param->format),
                             nullptr};
    const uint32_t status = chip->CreateDecodeDevice(&arg);
    if (failedStatus(status)) {
        qv_log_error("CreateDecodeDevice failed!" QV_AT, QV_WHERE);
        if (arg.device != nullptr) chip->DestroyDecodeDevice(arg.device);
        return -1;
    }
    param->codec_device = arg.device;
    qv_log_debug("create codec device - %p!\n", static_cast<void*>(arg.device));
    return 0;
}

int32_t destroy_codec_device(qvdrv_device* device, void* handle) {
    if (handle == nullptr) return 0;
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip != nullptr) chip->DestroyDecodeDevice(codec(handle));
    return 0;
}

int32_t check_codec_device(qvdrv_device* device, qvdrv_codec_check* check) {
    if (check->codec_device != nullptr && align16(check->width) == align16(check->want_width) &&
        align16(check->height) == align16(check->want_height) && check->format >= check->want_format)
        return 0;
    qv_log_info("check codec info is changed! %p %d-%d-%d to %d-%d-%d!\n", check->codec_device, check->width,
                check->height, check->format, check->want_width, check->want_height, check->want_format);
    destroy_codec_device(device, check->codec_device);
    check->codec_device = nullptr;
    qvdrv_codec_param param{nullptr, check->mode_guid, check->want_width, check->want_height, check->want_format};
    const int32_t status = create_codec_device(device, &param);
    if (status != 0) {
        qv_log_error("create_codec_device failed!" QV_AT, QV_WHERE);
        return status;
    }
    check->codec_device = param.codec_device;
    check->recreated = 1;
    return 0;
}

int32_t set_qvdrv_surface_to_codec_device(qvdrv_device* device, qvdrv_codec_target* target) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || target == nullptr || target->surface == nullptr) return -1;
    VPM_RESOURCE_V7Q* resource = target->use_alternate ? target->surface->alternate : target->surface->resource;
    VPM_SET_TARGET_ARG arg{codec(target->codec_device), resource, target->surface_index};
    if (failedStatus(chip->SetDecodeRenderTarget(&arg))) {
        qv_log_error("SetDecodeRenderTarget failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t execute_codec_device(qvdrv_device* device, qvdrv_codec_exec* exec) {
    if (exec == nullptr || exec->buffers == nullptr) {
        qv_log_error("no codec vpm buffer!" QV_AT, QV_WHERE);
        return -1;
    }
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr) return -1;
    VPM_DECODE_FRAME_ARG frame{codec(exec->codec_device), nullptr};
    if (failedStatus(chip->DecodeBeginFrame(&frame))) {
        qv_log_error("DecodeBeginFrame Failed" QV_AT, QV_WHERE);
        return -1;
    }
    DecodeExecuteArgs args{codec(exec->codec_device), exec->buffer_count, exec->buffers};
    // A device refuses a picture it cannot decode with 1, not a negative
    // status: that picture is not decoded either.
    if (chip->DecodeExecute(&args) != 0) {
        qv_log_error("DecodeExecute failed!" QV_AT, QV_WHERE);
        return -1;  // the frame is not ended on this path
    }
    if (failedStatus(chip->DecodeEndFrame(&frame))) {
        qv_log_error("DecodeEndFrame failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t get_bits_resource_codec_device(qvdrv_device* device, qvdrv_bits_param* bits) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || bits == nullptr) return -1;
    VPM_BITS_ARG arg{};
    arg.device = codec(bits->codec_device);
    // A product beyond 31 bits stays too big instead of wrapping.
    const uint64_t bytes = uint64_t(bits->units) * bits->unit_size;
    arg.requested = bytes > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(bytes);
    arg.resource = bits->allocation;
    arg.mode = bits->kind == QVDRV_BITS_CODED_OUTPUT ? 2 : bits->kind == QVDRV_BITS_SHARED ? 1 : 0;
    if (failedStatus(chip->GetBitsAllocation(&arg))) {
        qv_log_error("GetBitsAllocation failed!" QV_AT, QV_WHERE);
        return -1;
    }
    bits->cpu_address = arg.cpu;
    bits->allocation = arg.resource;
    bits->units = bits->unit_size ? uint32_t(arg.size / bits->unit_size) : 0;
    return 0;
}

int32_t release_bits_resource_codec_device(qvdrv_device* device, qvdrv_bits_param* bits) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || bits == nullptr) return -1;
    VPM_RELEASE_BITS_ARG arg{codec(bits->codec_device), uint8_t(bits->kind == QVDRV_BITS_SHARED ? 1 : 0)};
    if (failedStatus(chip->releaseBitsAllocation(&arg))) {
        qv_log_error("releaseBitsAllocation failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}
