// VA contexts and the picture cycle: the convertor and records a context
// gets for its profile and entrypoint, the render-target list, and the
// begin, render and end steps of each picture.
#include "Linux/video/va/va_context.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qvdrv_codec.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Linux/video/va/va_config.h"
#include "Linux/video/va/va_convertor.h"
#include "Linux/video/va/va_h264_convertor.h"
#include "Linux/video/va/va_h264_enc_convertor.h"
#include "Linux/video/va/va_hevc_convertor.h"
#include "Linux/video/va/va_hevc_enc_convertor.h"
#include "Linux/video/va/va_jpeg_convertor.h"
#include "Linux/video/va/va_mpeg2_convertor.h"
#include "Linux/video/va/va_mpeg4_convertor.h"
#include "Linux/video/va/va_objects.h"
#include "Linux/video/va/va_rate_control.h"
#include "Linux/video/va/va_vc1_convertor.h"
#include "Linux/video/va/va_vpp_convertor.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_decode_device.h"

namespace {

// The decode rows of the context table: the codec device's mode, the
// sizes of the PFMT, SLCT and IVQM records, the render targets the context
// starts with and the slices a picture may have.
struct DecodeRow {
    VPM_GUID mode;
    uint32_t pfmtBytes, slctBytes, ivqmBytes;
    int32_t targets;
    int32_t sliceLimit;
};
// H.264 {1b81be68-a0c7-11d3-b984-00c04f2e73c5}.
constexpr DecodeRow kH264Decode = {
    {0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 1040, 10240, 224, 18, 1024};
// MPEG-2 {ee27417f-5e28-4e65-beea-1d26b508adc9}.
constexpr DecodeRow kMpeg2Decode = {
    {0xee27417f, 0x5e28, 0x4e65, {0xbe, 0xea, 0x1d, 0x26, 0xb5, 0x08, 0xad, 0xc9}}, 44, 718080, 516, 8, 32640};
// MPEG-4 part 2 Simple and Advanced Simple {1b81be05-11d3-a0c7-c000-84b9c5732e4f}:
// 38-byte slice entries, the two 64-byte matrices.
constexpr DecodeRow kMpeg4Decode = {
    {0x1b81be05, 0x11d3, 0xa0c7, {0xc0, 0x00, 0x84, 0xb9, 0xc5, 0x73, 0x2e, 0x4f}}, 44, 38912, 128, 8, 1024};
// JPEG baseline {d135c02e-b5e9-43db-85a3-98f32e40f3d6}: the SLCT record holds
// the Huffman tables; the convertor counts no slices.
constexpr DecodeRow kJpegDecode = {
    {0xd135c02e, 0xb5e9, 0x43db, {0x85, 0xa3, 0x98, 0xf3, 0x2e, 0x40, 0xf3, 0xd6}}, 72, 2192, 256, 3, 0};
// VC-1 {1b81bea3-a0c7-11d3-b984-00c04f2e73c5}: the device takes no matrix
// record (the fourth record is not handed over).
constexpr DecodeRow kVc1Decode = {
    {0x1b81bea3, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 44, 22528, 0, 8, 1024};
// HEVC Main and Main 10 {107af0e0-ef1a-4d19-aba8-67a163073d13}.
constexpr DecodeRow kHevcDecode = {
    {0x107af0e0, 0xef1a, 0x4d19, {0xab, 0xa8, 0x67, 0xa1, 0x63, 0x07, 0x3d, 0x13}}, 232, 640, 1000, 20, 64};

// H.264 encode {1b81be20-a0c7-11d3-b984-00c04f2e73c5}: the input picture,
// the picture record and the rate-control record.
constexpr VPM_GUID kH264Encode = {0x1b81be20, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
constexpr uint32_t kH264EncodeRateControlBytes = 48;
constexpr int32_t kH264EncodeTargets = 18;
// HEVC encode {a95777e5-2d85-4a1a-bf9c-1ec1a1765c02}: the input picture, the
// picture record, the rate-control record and the QP tables.
constexpr VPM_GUID kHevcEncode = {0xa95777e5, 0x2d85, 0x4a1a, {0xbf, 0x9c, 0x1e, 0xc1, 0xa1, 0x76, 0x5c, 0x02}};
constexpr uint32_t kHevcEncodeRateControlBytes = 48;
constexpr int32_t kHevcEncodeTargets = 20;

// The video-processing mode {335aa36e-7884-43a4-9c91-7f87faf3e37e}.
constexpr VPM_GUID kVideoProcessMode = {0x335aa36e, 0x7884, 0x43a4, {0x9c, 0x91, 0x7f, 0x87, 0xfa, 0xf3, 0xe3, 0x7e}};
constexpr int32_t kTargetGrowth = 5;

qv_surface_object* surfaceOf(va_context* context, uint32_t id) {
    return reinterpret_cast<qv_surface_object*>(
        qv_object_lookup(context->driver, QV_OBJECT_SURFACE, static_cast<int32_t>(id)));
}

void setRecord(va_codec_buffers* cb, int32_t i, uint32_t type, uint32_t cpu, uint32_t size) {
    cb->descs[i].type = type;
    cb->descs[i].cpu = cpu;
    cb->descs[i].size = size;
    cb->capacity[i] = size;
}

// Decode rows of the context table. Codecs whose convertor is not part of
// the driver yet are refused as unsupported profiles.
int32_t setupDecode(va_context* context) {
    va_codec_buffers* cb = context->codec_buffers;
    const DecodeRow* row = nullptr;
    if (qv_profile_is_h264(context->profile)) {
        row = &kH264Decode;
        cb->convertor = new (std::nothrow) H264VPMConvertorVLD;
    } else if (qv_profile_is_hevc(context->profile)) {
        row = &kHevcDecode;
        cb->convertor = new (std::nothrow) HEVCVPMConvertorVLD;
    } else if (context->profile == VAProfileMPEG2Simple || context->profile == VAProfileMPEG2Main) {
        row = &kMpeg2Decode;
        cb->convertor = new (std::nothrow) MPEG2VPMConvertorVLD;
    } else if (context->profile == VAProfileMPEG4Simple || context->profile == VAProfileMPEG4AdvancedSimple) {
        row = &kMpeg4Decode;
        cb->convertor = new (std::nothrow) MPEG4VPMConvertorVLD;
    } else if (context->profile == VAProfileVC1Simple || context->profile == VAProfileVC1Main ||
               context->profile == VAProfileVC1Advanced) {
        row = &kVc1Decode;
        cb->convertor = new (std::nothrow) VC1VPMConvertorVLD;
    } else if (context->profile == VAProfileJPEGBaseline) {
        row = &kJpegDecode;
        cb->convertor = new (std::nothrow) JPEGVPMConvertorVLD;
    } else {
        qv_log_error("unsupported profile! %d" QV_AT, context->profile, QV_WHERE);
        return -1;
    }
    if (cb->convertor == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    setRecord(cb, 0, VPM_BUFFER_BITS, 0, 0);
    setRecord(cb, 1, VPM_BUFFER_PFMT, 1, row->pfmtBytes);
    setRecord(cb, 2, VPM_BUFFER_SLCT, 1, row->slctBytes);
    setRecord(cb, 3, VPM_BUFFER_IVQM, 1, row->ivqmBytes);
    cb->desc_count = row->ivqmBytes ? QV_CONTEXT_RECORDS : QV_CONTEXT_RECORDS - 1;
    cb->mode_guid = &row->mode;
    cb->rt_capacity = row->targets;
    cb->slice_limit = row->sliceLimit;
    return 0;
}

// Encode rows of the context table.
int32_t setupEncode(va_context* context) {
    va_codec_buffers* cb = context->codec_buffers;
    if (qv_profile_is_hevc(context->profile)) {
        cb->convertor = new (std::nothrow) HEVCEncVPMConvertor;
        if (cb->convertor == nullptr || cb->convertor->writer.buffer == nullptr) {
            qv_log_error("malloc failed!" QV_AT, QV_WHERE);
            return -1;
        }
        setRecord(cb, QV_HEVCE_RECORD_IDCT, VPM_BUFFER_IDCT, 0, 0);
        setRecord(cb, QV_HEVCE_RECORD_PFMT, VPM_BUFFER_PFMT, 1, QV_HEVCE_PFMT_BYTES);
        setRecord(cb, QV_HEVCE_RECORD_RC, VPM_BUFFER_RC, 1, kHevcEncodeRateControlBytes);
        setRecord(cb, QV_HEVCE_RECORD_LTBL, VPM_BUFFER_LTBL, 1, QV_HEVCE_LTBL_BYTES);
        cb->desc_count = 4;
        cb->mode_guid = &kHevcEncode;
        cb->rt_capacity = kHevcEncodeTargets;
        cb->slice_limit = 1;
        return 0;
    }
    if (!qv_profile_is_h264(context->profile)) {
        qv_log_error("unsupported profile! %d" QV_AT, context->profile, QV_WHERE);
        return -1;
    }
    cb->convertor = new (std::nothrow) H264EncVPMConvertor;
    if (cb->convertor == nullptr || cb->convertor->writer.buffer == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    setRecord(cb, QV_H264E_RECORD_IDCT, VPM_BUFFER_IDCT, 0, 0);
    setRecord(cb, QV_H264E_RECORD_PFMT, VPM_BUFFER_PFMT, 1, QV_H264E_PFMT_BYTES);
    setRecord(cb, QV_H264E_RECORD_IVQM, VPM_BUFFER_IVQM, 1, kH264EncodeRateControlBytes);
    cb->desc_count = 3;
    cb->mode_guid = &kH264Encode;
    cb->rt_capacity = kH264EncodeTargets;
    cb->slice_limit = 1;
    return 0;
}

// A video-processing context: the pipeline convertor and a device of its
// own.
int32_t setupVideoProcessing(va_context* context) {
    context->codec_buffers->convertor = new (std::nothrow) VPPProcFilter;
    if (context->codec_buffers->convertor == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    qvdrv_vpp_param vpp{};
    vpp.mode_guid = &kVideoProcessMode;
    vpp.width = 640;
    vpp.height = 480;
    const int32_t status = create_video_process_device(context->device, &vpp);
    if (status != 0) {
        qv_log_error("create_video_process failed!" QV_AT, QV_WHERE);
        return status;
    }
    context->vpp_device = vpp.vpp_device;
    return 0;
}

}  // namespace

bool qv_va_layout_1x(qv_driver_data* driver) { return get_drv_info(driver, 0) > 0xFFFF; }

void* get_codec_buffer(va_context* context, int32_t index) { return context->codec_buffers->descs[index].data; }

void set_codec_buffer_size(va_context* context, int32_t index, uint32_t size) {
    context->codec_buffers->descs[index].size = size;
}

int32_t create_va_context(va_context* context, const uint32_t* targets, int32_t count) {
    if (context->codec_buffers != nullptr) destroy_va_context(context);
    auto* cb = static_cast<va_codec_buffers*>(calloc(1, sizeof(va_codec_buffers)));
    if (cb == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    context->codec_buffers = cb;
    cb->descs = static_cast<DecodeBufferDesc*>(calloc(QV_CONTEXT_RECORDS, sizeof(DecodeBufferDesc)));
    if (cb->descs == nullptr) {
        qv_log_error("malloc_failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (context->entrypoint == VAEntrypointVLD) {
        const int32_t status = setupDecode(context);
        if (status != 0) return status;
    } else if (context->entrypoint == VAEntrypointEncSlice || context->entrypoint == VAEntrypointEncPicture) {
        const int32_t status = setupEncode(context);
        if (status != 0) return status;
    } else if (context->entrypoint == VAEntrypointVideoProc && context->profile == VAProfileNone) {
        const int32_t status = setupVideoProcessing(context);
        if (status != 0) return status;
    }
    if (cb->convertor == nullptr) {
        qv_log_error("unsupported profile: %d! entrypoint: %d!" QV_AT, context->profile, context->entrypoint, QV_WHERE);
        return -1;
    }
    if (cb->rt_capacity > 0) {
        cb->rt_ids = static_cast<uint32_t*>(calloc(size_t(cb->rt_capacity), sizeof(uint32_t)));
        if (cb->rt_ids == nullptr) {
            qv_log_error("malloc failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    if (context->entrypoint == VAEntrypointVLD) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t status = add_rt(context, targets[i], 0);
            if (status != 0) {
                qv_log_error("add_rt failed!" QV_AT, QV_WHERE);
                return status;
            }
        }
    }
    return 0;
}

int32_t add_rt(va_context* context, uint32_t id, uint32_t fieldOrder) {
    qv_surface_object* surface = surfaceOf(context, id);
    if (surface == nullptr) {
        qv_log_error("invalid rt!" QV_AT, QV_WHERE);
        return -1;
    }
    surface->field_order = fieldOrder;
    va_codec_buffers* cb = context->codec_buffers;
    if (cb == nullptr) {
        qv_log_error("no va context!" QV_AT, QV_WHERE);
        return -1;
    }
    bool known = false;
    for (int32_t i = 0; i < cb->rt_count && !known; ++i) known = cb->rt_ids[i] == id;
    if (!known) {
        if (cb->rt_count == cb->rt_capacity) {
            const int32_t capacity = cb->rt_capacity + kTargetGrowth;
            auto* grown = static_cast<uint32_t*>(calloc(size_t(capacity), sizeof(uint32_t)));
            if (grown == nullptr) {
                qv_log_error("malloc failed!" QV_AT, QV_WHERE);
                return -1;
            }
            if (cb->rt_ids != nullptr) memcpy(grown, cb->rt_ids, size_t(cb->rt_count) * sizeof(uint32_t));
            free(cb->rt_ids);
            cb->rt_ids = grown;
            cb->rt_capacity = capacity;
            qv_log_info("max rt number is changed to %d\n", capacity);
        }
        cb->rt_ids[cb->rt_count++] = id;
    }
    context->width = int32_t(surface->desc.output_surface.width);
    context->height = int32_t(surface->desc.output_surface.height);
    return 0;
}

int32_t destroy_va_context(va_context* context) {
    if (va_codec_buffers* cb = context->codec_buffers) {
        delete cb->convertor;
        if (cb->descs != nullptr)
            for (int32_t i = 0; i < QV_CONTEXT_RECORDS; ++i)
                if (cb->descs[i].cpu == 1) free(cb->descs[i].data);
        free(cb->descs);
        free(cb->rt_ids);
        free(cb);
        context->codec_buffers = nullptr;
    }
    for (qv_encode_surface& s : context->encode_surfaces) {
        if (s.desc.resource != nullptr) destroy_qvdrv_surface(context->device, s.desc.resource);
        s = {};
    }
    if (context->extra_surface.resource != nullptr)
        destroy_qvdrv_surface(context->device, context->extra_surface.resource);
    context->extra_surface = {};
    if (context->codec_device != nullptr) destroy_codec_device(context->device, context->codec_device);
    context->codec_device = nullptr;
    if (context->vpp_device != nullptr) destroy_video_process_device(context->device, context->vpp_device);
    context->vpp_device = nullptr;
    // The intermediate surface of large scales lives as long as the context.
    if (context->scale_surface.resource != nullptr)
        destroy_qvdrv_surface(context->device, context->scale_surface.resource);
    context->scale_surface = {};
    return 0;
}

namespace {

// Whether the picture records the convertors write are there: made by the
// context's first vaBeginPicture.
bool pictureRecordsMade(const va_codec_buffers* cb) {
    for (int32_t i = 0; i < cb->desc_count; ++i)
        if (cb->descs[i].cpu == 1 && cb->capacity[i] != 0 && cb->descs[i].data == nullptr) return false;
    return true;
}

}  // namespace

int32_t begin_picture_va_context(va_context* context) {
    va_codec_buffers* cb = context->codec_buffers;
    if (cb == nullptr) {
        qv_log_error("invalid va context!" QV_AT, QV_WHERE);
        return -1;
    }
    cb->convertor->slice_count = 0;
    cb->convertor->bits_written = 0;
    // Slice data collected for a picture that did not end converted (its
    // slices ran past it, or the application gave up on it) would otherwise
    // sit before this picture's and be taken for it.
    cb->convertor->staging_length = 0;
    for (int32_t i = 0; i < cb->desc_count; ++i) {
        DecodeBufferDesc& d = cb->descs[i];
        if (d.cpu != 1 || cb->capacity[i] == 0) continue;
        if (d.data == nullptr) {
            d.data = calloc(1, cb->capacity[i]);
            if (d.data == nullptr) {
                qv_log_error("malloc failed!" QV_AT, QV_WHERE);
                return -1;
            }
        }
        // Every picture starts from a cleared record of its full size: a
        // smaller size left by the last picture does not hide stale data.
        d.size = cb->capacity[i];
        memset(d.data, 0, d.size);
    }
    const int32_t status = cb->convertor->BeginPicture(context);
    if (status != 0) qv_log_error("vpm_convertor BeginPicture failed!" QV_AT, QV_WHERE);
    return status;
}

int32_t render_picture_va_context(va_context* context, qv_buffer_object* buffer) {
    va_codec_buffers* cb = context->codec_buffers;
    if (cb == nullptr) {
        qv_log_error("invalid va context!" QV_AT, QV_WHERE);
        return -1;
    }
    if (buffer == nullptr) {
        qv_log_error("invalid buffer: %x!" QV_AT, 0u, QV_WHERE);
        return -1;
    }
    if (!pictureRecordsMade(cb)) {
        qv_log_error("no picture begun on the context!" QV_AT, QV_WHERE);
        return -1;
    }
    VPMConvertor* c = cb->convertor;
    int32_t status = 0;
    switch (buffer->type) {
    case VAPictureParameterBufferType:
    case VAEncSequenceParameterBufferType:
    case VAEncPictureParameterBufferType:
    case VAProcPipelineParameterBufferType: status = c->ConvertPFMT(context, buffer); break;
    case VAIQMatrixBufferType:
    case VAQMatrixBufferType: status = c->ConvertIVQM(context, buffer); break;
    case VASliceParameterBufferType:
    case VAHuffmanTableBufferType:
    case VAEncSliceParameterBufferType: status = c->ConvertSLCT(context, buffer); break;
    case VASliceDataBufferType:
        if (context->entrypoint == VAEntrypointVLD && buffer->desc.output_surface.resource != nullptr) {
            qv_log_error("it cannot support VABits in VIDMEM!" QV_AT, QV_WHERE);
            return -1;
        }
        status = c->collect_bits ? c->CopyBitsToTemp(buffer) : c->ConvertBITS(context, buffer);
        break;
    case VAEncPackedHeaderParameterBufferType: status = c->ConvertEPHP(context, buffer); break;
    case VAEncPackedHeaderDataBufferType: status = c->ConvertEPHD(context, buffer); break;
    case VAEncMiscParameterBufferType:
        status = qv_convert_misc(&c->rate_control, buffer->data, uint32_t(buffer->data_size));
        break;
    case VAProbabilityBufferType: qv_log_debug("do nothing with type: %d!" QV_AT, buffer->type, QV_WHERE); return 0;
    case VABitPlaneBufferType: return 0;
    default: qv_log_error("unsupport buffer type: %d!" QV_AT, buffer->type, QV_WHERE); return 0;
    }
    if (status != 0) qv_log_error("convert: %d failed!" QV_AT, buffer->type, QV_WHERE);
    return status;
}

int32_t end_picture_va_context(va_context* context) {
    va_codec_buffers* cb = context->codec_buffers;
    if (cb == nullptr) {
        qv_log_error("invalid va context!" QV_AT, QV_WHERE);
        return -1;
    }
    if (!pictureRecordsMade(cb)) {
        qv_log_error("no picture begun on the context!" QV_AT, QV_WHERE);
        return -1;
    }
    if (cb->convertor->slice_count > cb->slice_limit) {
        qv_log_error("slice count %d exceed maximum: %d!" QV_AT, cb->convertor->slice_count, cb->slice_limit, QV_WHERE);
        return -1;
    }
    int32_t status = cb->convertor->EndPicture(context);
    if (status != 0) {
        qv_log_error("vpm_convertor EndPicture failed!" QV_AT, QV_WHERE);
        return status;
    }
    if (context->profile == VAProfileNone) return 0;
    qvdrv_codec_exec exec{context->codec_device, cb->descs, uint32_t(cb->desc_count)};
    qvdrv_service* service = context->device ? context->device->service : nullptr;
    const uint64_t faultsBefore = qvdrv_context_faults(service);
    status = execute_codec_device(context->device, &exec);
    if (status != 0) {
        qv_log_error("execute_qvdrv_codec_device failed!" QV_AT, QV_WHERE);
        return status;
    }
    qv_surface_object* target = surfaceOf(context, context->render_target);
    if (target == nullptr) {
        qv_log_error("invalid render target!" QV_AT, QV_WHERE);
        return -1;
    }
    // The GPU runs a submission when it is made; one it stopped on a fault
    // leaves the picture undecoded, which the surface's status reports.
    target->decode_faulted = qvdrv_context_faults(service) > faultsBefore ? 1 : 0;
    if (target->decode_faulted)
        qv_log_error("the GPU stopped the decode of surface %d on a fault" QV_AT, int32_t(context->render_target),
                     QV_WHERE);
    if (context->has_user_data) {
        memcpy(target->user_data, context->user_data, sizeof target->user_data);
        target->user_word = context->user_word;
    }
    if (context->entrypoint == VAEntrypointVLD && target->desc.output_copy) {
        qvdrv_surface* decode = qv_decode_surface(target);
        const qvdrv_surface& out = target->desc.output_surface;
        qvdrv_vpp_blt blt{};
        blt.vpp_device = context->driver->vpp_device;
        blt.src = decode != nullptr ? decode->resource : nullptr;
        blt.dst = out.resource;
        blt.src_rect = blt.dst_rect = {0, int32_t(out.width), 0, int32_t(out.height)};
        blt.src_format = blt.dst_format = out.format;
        blt.op = QVDRV_VPP_BLIT;
        status = execute_video_process_device(context->device, &blt);
        if (status != 0) {
            qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
            return status;
        }
        target->desc.copy_done = 1;
    }
    return 0;  // the result dump of decoded pictures is switched off in this driver
}

void qv_destroy_context(qv_driver_data* driver, object_base* element) {
    if (element == nullptr) {
        qv_log_error("invalid obj!" QV_AT, QV_WHERE);
        return;
    }
    destroy_va_context(reinterpret_cast<va_context*>(element));
    qv_object_free(driver, QV_OBJECT_CONTEXT, element);
}
