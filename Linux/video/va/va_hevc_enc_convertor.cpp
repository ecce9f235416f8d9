// HEVC encode convertor: parameter buffers into the encode device's
// records, and the stream headers written into the coded buffer.
#include "Linux/video/va/va_hevc_enc_convertor.h"

#include <cstddef>
#include <cstring>
#include <va/va.h>
#include <va/va_enc_hevc.h>

#include "Linux/video/common/qvdrv_codec.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_driver_data.h"
#include "Linux/video/va/va_objects.h"
#include "Linux/video/va/va_rate_control.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_encode_rate_control.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// Before VA 1.0 a VAPictureHEVC is 16 bytes shorter: the picture record's
// fields after its 16 pictures lie 256 bytes nearer its start, the slice
// record's after its 30 pictures 480 bytes.
constexpr size_t kPictureTail = offsetof(VAEncPictureParameterBufferHEVC, coded_buf);
constexpr size_t kPictureBytes = offsetof(VAEncPictureParameterBufferHEVC, pic_fields) + sizeof(uint32_t);
constexpr size_t kPictureShift0x = 16 * 16;
constexpr size_t kSliceTail = offsetof(VAEncSliceParameterBufferHEVC, luma_log2_weight_denom);
constexpr size_t kSliceBytes = offsetof(VAEncSliceParameterBufferHEVC, slice_fields) + sizeof(uint32_t);
constexpr size_t kSliceShift0x = 30 * 16;
constexpr size_t kSequenceBytes = offsetof(VAEncSequenceParameterBufferHEVC, vui_time_scale) + sizeof(uint32_t);
static_assert(sizeof(VAPictureHEVC) == 28 && kPictureTail == 16 * sizeof(VAPictureHEVC) &&
                  kSliceTail == offsetof(VAEncSliceParameterBufferHEVC, ref_pic_list0) + 30 * sizeof(VAPictureHEVC),
              "VA 1.x HEVC encode records");

// The data of a parameter buffer when it holds the bytes read from it.
const uint8_t* bytesOf(const qv_buffer_object* buffer, size_t bytes) {
    if (buffer->data == nullptr || uint64_t(uint32_t(buffer->data_size)) < bytes) {
        qv_log_error("buffer type %d of %d bytes is too short!" QV_AT, int32_t(buffer->type), buffer->data_size,
                     QV_WHERE);
        return nullptr;
    }
    return static_cast<const uint8_t*>(buffer->data);
}

// A VA 1.x record from one of VA 0.34 to 0.39: the head up to the first
// picture's id as it is, the fields after the pictures moved to their VA
// 1.x places (the pictures themselves stay empty).
template <typename Record>
Record widen(const uint8_t* old, size_t head, size_t tail, size_t shift, size_t bytes) {
    Record r{};
    auto* out = reinterpret_cast<uint8_t*>(&r);
    memcpy(out, old, head);
    memcpy(out + tail, old + tail - shift, bytes - tail);
    return r;
}

qv_buffer_object* codedBufferOf(va_context* context, uint32_t id) {
    auto* b = reinterpret_cast<qv_buffer_object*>(
        qv_object_lookup(context->driver, QV_OBJECT_BUFFER, static_cast<int32_t>(id)));
    return b != nullptr && b->type == VAEncCodedBufferType && b->segment != nullptr && b->data != nullptr ? b : nullptr;
}

uint32_t inputBytes(const qvdrv_surface& s) {
    const uint64_t pixels = uint64_t(s.width) * s.height;
    switch (s.format) {
    case QVDRV_FORMAT_NV12: return uint32_t(pixels * 3 / 2);
    case QVDRV_FORMAT_YUY2: return uint32_t(pixels * 2);
    case QVDRV_FORMAT_A8R8G8B8: return uint32_t(pixels * 4);
    default: return 0;
    }
}

void put32(uint8_t* r, uint32_t at, uint32_t v) { memcpy(r + at, &v, sizeof v); }

}  // namespace

HEVCEncVPMConvertor::HEVCEncVPMConvertor() { writer.Init(); }

int32_t HEVCEncVPMConvertor::GetSequenceParameter(qv_buffer_object* buffer) {
    const uint8_t* s = bytesOf(buffer, kSequenceBytes);
    if (s == nullptr) return -1;
    VAEncSequenceParameterBufferHEVC sequence{};
    memcpy(&sequence, s, kSequenceBytes);
    sps_pending = 1;
    intra_period = qvHevcEncTakeSequence(&fields, sequence);
    return 0;
}

int32_t HEVCEncVPMConvertor::GetPictureParameter(va_context* context, qv_buffer_object* buffer) {
    VAEncPictureParameterBufferHEVC picture{};
    if (qv_va_layout_1x(context->driver)) {
        const uint8_t* p = bytesOf(buffer, kPictureBytes);
        if (p == nullptr) return -1;
        memcpy(&picture, p, kPictureBytes);
    } else {
        const uint8_t* p = bytesOf(buffer, kPictureBytes - kPictureShift0x);
        if (p == nullptr) return -1;
        picture = widen<VAEncPictureParameterBufferHEVC>(p, sizeof(VASurfaceID), kPictureTail, kPictureShift0x,
                                                         kPictureBytes);
    }
    qvHevcEncTakePicture(&fields, picture);
    return 0;
}

int32_t HEVCEncVPMConvertor::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    switch (buffer->type) {
    case VAEncSequenceParameterBufferType: return GetSequenceParameter(buffer);
    case VAEncPictureParameterBufferType: return GetPictureParameter(context, buffer);
    default: qv_log_info("unsupported buffer type: %d!\n", int32_t(buffer->type)); return 0;
    }
}

int32_t HEVCEncVPMConvertor::ConvertSLCT(va_context* context, qv_buffer_object* buffer) {
    VAEncSliceParameterBufferHEVC slice{};
    constexpr size_t head = offsetof(VAEncSliceParameterBufferHEVC, ref_pic_list0) + sizeof(VASurfaceID);
    if (qv_va_layout_1x(context->driver)) {
        const uint8_t* s = bytesOf(buffer, kSliceBytes);
        if (s == nullptr) {
            qv_log_error("ConvertSLCT_compat_010000 failed!" QV_AT, QV_WHERE);
            return -1;
        }
        memcpy(&slice, s, kSliceBytes);
    } else {
        const uint8_t* s = bytesOf(buffer, kSliceBytes - kSliceShift0x);
        if (s == nullptr) {
            qv_log_error("ConvertSLCT_S failed!" QV_AT, QV_WHERE);
            return -1;
        }
        slice = widen<VAEncSliceParameterBufferHEVC>(s, head, kSliceTail, kSliceShift0x, kSliceBytes);
    }
    qvHevcEncTakeSlice(&fields, slice);
    slice_count += 1;
    return 0;
}

void HEVCEncVPMConvertor::WriteVPSSPS(BitWriter* w, qv_buffer_object* coded) {
    VACodedBufferSegment* segment = coded->segment;
    auto* base = static_cast<uint8_t*>(segment->buf);
    segment->size += qvHevcEncWriteVpsSps(w, fields, base + segment->size, uint32_t(coded->capacity) - segment->size);
}

void HEVCEncVPMConvertor::WritePPS(BitWriter* w, int32_t qp, qv_buffer_object* coded) {
    VACodedBufferSegment* segment = coded->segment;
    auto* base = static_cast<uint8_t*>(segment->buf);
    segment->size += qvHevcEncWritePps(w, fields, qp, base + segment->size, uint32_t(coded->capacity) - segment->size);
}

void HEVCEncVPMConvertor::WriteSliceHeader(BitWriter* w, qv_buffer_object* coded, uint32_t nalType) {
    VACodedBufferSegment* segment = coded->segment;
    auto* base = static_cast<uint8_t*>(segment->buf);
    segment->size +=
        qvHevcEncWriteSliceNalHeader(w, nalType, base + segment->size, uint32_t(coded->capacity) - segment->size);
}

int32_t HEVCEncVPMConvertor::EndPicture(va_context* context) {
    if (slice_count != 1) {
        qv_log_error("slice count: %d is invalid!" QV_AT, slice_count, QV_WHERE);
        return -1;
    }
    // The record holds sizes in 16 bits, and the device was made for the
    // context's size: a sequence beyond either is refused.
    if (fields.coded_width == 0 || fields.coded_height == 0 || fields.pic_width > uint32_t(context->width) ||
        fields.pic_height > uint32_t(context->height)) {
        qv_log_error("invalid picture size: %d-%d!" QV_AT, int32_t(fields.pic_width), int32_t(fields.pic_height),
                     QV_WHERE);
        return -1;
    }
    if (fields.slice_type != QV_HEVC_SLICE_P && fields.slice_type != QV_HEVC_SLICE_I) {
        qv_log_error("unsupported slice type: %d!" QV_AT, int32_t(fields.slice_type), QV_WHERE);
        return -1;
    }
    const bool intra = fields.slice_type == QV_HEVC_SLICE_I;
    const bool best = context->driver->hevc_best_performance == 1;
    fields.sample_adaptive_offset_enabled_flag = best ? 0 : 1;
    RateControlPicture rc{prev_coded_buf, intra ? 2 : 1, fields.pic_init_qp, {0, 0}, 0};
    auto* rcRecord = static_cast<VPM_ENCODE_RC_RECORD*>(get_codec_buffer(context, QV_HEVCE_RECORD_RC));
    qv_update_rate_control(rate_control, {&intra_period, &frame_in_period, &period_state}, &rc, rcRecord);
    const bool rateControl = rc.state == QV_RC_WRITTEN;

    qvdrv_surface* input = GetEncoderRT(context);
    if (input == nullptr) {
        qv_log_error("GetEncoderRT failed!" QV_AT, QV_WHERE);
        return -1;
    }
    const uint32_t sourceBytes = inputBytes(*input);
    if (sourceBytes == 0) {
        qv_log_error("can't support format: %x!" QV_AT, input->format, QV_WHERE);
        return -1;
    }
    auto* record = static_cast<uint8_t*>(get_codec_buffer(context, QV_HEVCE_RECORD_PFMT));
    qvHevcEncFillPicture(record, fields, intra, input->format, rc.qp[0], rateControl, best);
    fields.sign_data_hiding = (record[50] >> 5) & 1;
    memcpy(get_codec_buffer(context, QV_HEVCE_RECORD_LTBL), kQvHevcEncQpTables, sizeof kQvHevcEncQpTables);
    DecodeBufferDesc& idct = context->codec_buffers->descs[QV_HEVCE_RECORD_IDCT];
    idct.data = input->resource;
    idct.offset = 0;
    idct.size = sourceBytes;

    qv_buffer_object* coded = codedBufferOf(context, fields.coded_buf);
    if (coded == nullptr) {
        qv_log_error("no coded buf!" QV_AT, QV_WHERE);
        return -1;
    }
    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, SurfaceOf(context, fields.reconstructed)};
    if (!intra) {
        qv_surface_object* reference = SurfaceOf(context, fields.reference);
        set.entries[2] = {QV_ROLE_REFERENCE, 15, 0, reference};
        set.entries[3] = {QV_ROLE_REFERENCE, 0, 0, reference};
    }
    if (set.entries[0].surface == nullptr) {
        qv_log_error("set rec: %x or enc: %x surface failed!" QV_AT, fields.reconstructed, fields.coded_buf, QV_WHERE);
        return -1;
    }
    coded->segment->buf = coded->data;
    coded->segment->size = 0;
    coded->segment->next = nullptr;
    coded->coded_read = 0;
    coded->coded_kind = 1;

    const int32_t qp = record[QV_HEVCE_QP];
    writer.Clear();
    if (intra) {
        frame_count = 0;
        // Every intra picture after a sequence repeats the parameter sets.
        if (sps_pending) {
            WriteVPSSPS(&writer, coded);
            WritePPS(&writer, qp, coded);
        } else if (rate_control != nullptr) {
            WritePPS(&writer, qp, coded);
        }
    } else if (rate_control != nullptr) {
        WritePPS(&writer, qp, coded);
    }
    WriteSliceHeader(&writer, coded, intra ? QV_HEVC_NAL_IDR_N_LP : QV_HEVC_NAL_TRAIL_R);

    if (const int32_t status = PrepareEncode(&set, coded)) return status;
    put32(record, QV_HEVCE_FRAME_NUMBER, frame_count % 16);
    put32(record, QV_HEVCE_ORDER_COUNT, frame_count);
    frame_count += 1;
    prev_coded_buf = fields.coded_buf;
    return 0;
}
