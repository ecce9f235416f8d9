// H.264 encode convertor: parameter buffers into the encode device's
// records, and the stream headers written into the coded buffer.
#include "Linux/video/va/va_h264_enc_convertor.h"

#include <climits>
#include <cstring>
#include <va/va.h>
#include <va/va_enc_h264.h>

#include "Linux/video/common/qvdrv_codec.h"
#include "Linux/video/va/va_bit_writer.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_objects.h"
#include "Linux/video/va/va_rate_control.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_encode_rate_control.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// The fixed values of the sequence header.
constexpr uint32_t kProfileHigh = 100;
constexpr uint32_t kLevel = 31;
constexpr uint32_t kLog2MaxPocLsbMinus4 = 8;
constexpr uint32_t kMaxRefFrames = 1;
constexpr uint32_t kNalRefIdc = 2;
constexpr uint32_t kStartCode = 1;  // 00 00 00 01
enum : uint32_t { kNalSlice = 1, kNalIdr = 5, kNalSps = 7, kNalPps = 8 };
// Pictures wider than this many macroblocks use the 8x8 transform.
constexpr uint32_t kTransform8x8Width = 44;
// The picture record keeps sizes in macroblocks minus one in a byte.
constexpr uint32_t kMaxMbs = 256;

void put16(uint8_t* r, uint32_t at, uint32_t v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}
void put32(uint8_t* r, uint32_t at, uint32_t v) {
    put16(r, at, v & 0xFFFF);
    put16(r, at + 2, v >> 16);
}

void onlySupport(const char* name, uint32_t value, uint32_t supported) {
    if (value != supported) qv_log_debug("%s: %d! only support: %d!\n", name, int32_t(value), int32_t(supported));
}

// The data of a parameter buffer when it holds the bytes read from it. The
// sequence and slice records keep the places of VA 0.34 to 0.39 in VA 1.x,
// with reserved words added at the end, so their fields are checked against
// the older size; the picture record is read by layout.
template <typename Record>
const Record* recordOf(const qv_buffer_object* buffer, size_t bytes) {
    if (buffer->data == nullptr || uint64_t(uint32_t(buffer->data_size)) < bytes) {
        qv_log_error("buffer type %d of %d bytes is too short!" QV_AT, int32_t(buffer->type), buffer->data_size,
                     QV_WHERE);
        return nullptr;
    }
    return static_cast<const Record*>(buffer->data);
}

// The H.264 encode records of libva before VA 0.34 (byte offsets): libva
// no longer declares them.
enum : uint32_t {
    kOldSeqParameterSetId = 0,  // u8
    kOldLevel = 1,              // u8
    kOldIdrPeriod = 8,
    kOldRefFrames = 12,
    kOldWidthMbs = 16,
    kOldHeightMbs = 20,
    kOldFrameRate = 28,
    kOldInitialQp = 32,
    kOldVuiFlag = 44,  // u8
    kOldSequenceBytes = 45,
    kOldReference = 0,
    kOldReconstructed = 4,
    kOldCodedBuffer = 8,
    kOldPictureBytes = 12,
    kOldSliceFlags = 8,  // bit 0: an intra slice
    kOldSliceBytes = 12,
};

uint32_t get32(const uint8_t* p, uint32_t at) {
    uint32_t v;
    memcpy(&v, p + at, sizeof v);
    return v;
}

bool oldLayouts(va_context* context) {
    return !qv_va_layout_1x(context->driver) && get_drv_info(context->driver, 0) < 0x3400;
}

constexpr size_t kSequenceBytes = offsetof(VAEncSequenceParameterBufferH264, time_scale) + sizeof(uint32_t);
constexpr size_t kPictureBytes = offsetof(VAEncPictureParameterBufferH264, pic_fields) + sizeof(uint32_t);
// Before VA 1.0 a VAPictureH264 is 16 bytes shorter: the picture record's
// fields after its 17 pictures lie 272 bytes nearer its start.
constexpr size_t kPictureTail = offsetof(VAEncPictureParameterBufferH264, coded_buf);
constexpr size_t kPictureShift0x = 17 * 16;
static_assert(sizeof(VAPictureH264) == 36 && kPictureTail == 17 * sizeof(VAPictureH264), "VA 1.x picture record");
constexpr size_t kSliceBytes = offsetof(VAEncSliceParameterBufferH264, RefPicList0) + sizeof(VAPictureH264);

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

}  // namespace

H264EncVPMConvertor::H264EncVPMConvertor() { writer.Init(); }

void H264EncVPMConvertor::takeSequence(const void* data) {
    const auto& s = *static_cast<const VAEncSequenceParameterBufferH264*>(data);
    sps_pending = 1;
    frame_mbs_only_flag = s.seq_fields.bits.frame_mbs_only_flag;
    direct_8x8_inference_flag = s.seq_fields.bits.direct_8x8_inference_flag;
    frame_cropping_flag = s.frame_cropping_flag;
    frame_crop_left_offset = s.frame_crop_left_offset;
    frame_crop_right_offset = s.frame_crop_right_offset;
    frame_crop_top_offset = s.frame_crop_top_offset;
    frame_crop_bottom_offset = s.frame_crop_bottom_offset;
    vui_parameters_present_flag = s.vui_parameters_present_flag;
    timing_info_present_flag = s.vui_fields.bits.timing_info_present_flag;
    num_units_in_tick = s.num_units_in_tick;
    time_scale = s.time_scale;
    width_in_mbs = s.picture_width_in_mbs;
    height_in_mbs = s.picture_height_in_mbs;
    transform_8x8 = width_in_mbs > kTransform8x8Width ? 1 : 0;
    intra_period = s.intra_period != 0 ? int32_t(s.intra_period) : 30;
    onlySupport("log2_max_frame_num_minus4", s.seq_fields.bits.log2_max_frame_num_minus4, 0);
    onlySupport("log2_max_pic_order_cnt_lsb_minus4", s.seq_fields.bits.log2_max_pic_order_cnt_lsb_minus4,
                kLog2MaxPocLsbMinus4);
    onlySupport("max_num_ref_frames", s.max_num_ref_frames, kMaxRefFrames);
    onlySupport("pic_order_cnt_type", s.seq_fields.bits.pic_order_cnt_type, 0);
}

void H264EncVPMConvertor::takePicture(const void* data) {
    const auto& p = *static_cast<const VAEncPictureParameterBufferH264*>(data);
    pic_parameter_set_id = p.pic_parameter_set_id;
    seq_parameter_set_id = p.seq_parameter_set_id;
    pic_init_qp = p.pic_init_qp;
    weighted_pred_flag = p.pic_fields.bits.weighted_pred_flag;
    weighted_bipred_idc = p.pic_fields.bits.weighted_bipred_idc;
    deblocking_filter_control_present_flag = p.pic_fields.bits.deblocking_filter_control_present_flag;
    second_chroma_qp_index_offset = p.second_chroma_qp_index_offset;
    coded_buf = p.coded_buf;
    reconstructed = p.CurrPic.picture_id;
}

void H264EncVPMConvertor::takeSequenceOld(const uint8_t* s) {
    sps_pending = 1;
    onlySupport("level_idc", s[kOldLevel], kLevel);
    onlySupport("max_num_ref_frames", get32(s, kOldRefFrames), kMaxRefFrames);
    seq_parameter_set_id = s[kOldSeqParameterSetId];
    pic_parameter_set_id = 0;
    const uint32_t idrPeriod = get32(s, kOldIdrPeriod);
    intra_period = idrPeriod != 0 && idrPeriod <= INT32_MAX ? int32_t(idrPeriod) : 30;
    width_in_mbs = get32(s, kOldWidthMbs);
    height_in_mbs = get32(s, kOldHeightMbs);
    pic_init_qp = int32_t(get32(s, kOldInitialQp) & 0xFF);
    frame_mbs_only_flag = 1;
    direct_8x8_inference_flag = 1;
    frame_cropping_flag = 0;
    frame_crop_left_offset = frame_crop_right_offset = frame_crop_top_offset = frame_crop_bottom_offset = 0;
    vui_parameters_present_flag = s[kOldVuiFlag] != 0 ? 1 : 0;
    const uint32_t frameRate = get32(s, kOldFrameRate);
    // The old record has a frame rate only: ticks of half a frame.
    timing_info_present_flag = vui_parameters_present_flag && frameRate != 0 ? 1 : 0;
    num_units_in_tick = 1;
    time_scale = 2 * frameRate;
    transform_8x8 = width_in_mbs > kTransform8x8Width ? 1 : 0;
}

void H264EncVPMConvertor::takePictureOld(const uint8_t* p) {
    reference = get32(p, kOldReference);
    reconstructed = get32(p, kOldReconstructed);
    coded_buf = get32(p, kOldCodedBuffer);
    weighted_pred_flag = 0;
    weighted_bipred_idc = 0;
    deblocking_filter_control_present_flag = 1;
    second_chroma_qp_index_offset = 0;
}

int32_t H264EncVPMConvertor::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    if (oldLayouts(context)) {
        switch (buffer->type) {
        case VAEncSequenceParameterBufferType: {
            const auto* s = recordOf<uint8_t>(buffer, kOldSequenceBytes);
            if (s == nullptr) return -1;
            takeSequenceOld(s);
            return 0;
        }
        case VAEncPictureParameterBufferType: {
            const auto* p = recordOf<uint8_t>(buffer, kOldPictureBytes);
            if (p == nullptr) return -1;
            takePictureOld(p);
            return 0;
        }
        default: qv_log_error("unsupported buffer type: %d!" QV_AT, int32_t(buffer->type), QV_WHERE); return -1;
        }
    }
    switch (buffer->type) {
    case VAEncSequenceParameterBufferType: {
        const void* s = recordOf<VAEncSequenceParameterBufferH264>(buffer, kSequenceBytes);
        if (s == nullptr) return -1;
        takeSequence(s);
        return 0;
    }
    case VAEncPictureParameterBufferType: {
        if (qv_va_layout_1x(context->driver)) {
            const void* p = recordOf<VAEncPictureParameterBufferH264>(buffer, kPictureBytes);
            if (p == nullptr) return -1;
            takePicture(p);
            return 0;
        }
        // The VA 0.34 to 0.39 record: CurrPic's id first, the fields after
        // the pictures moved up to their VA 1.x places.
        const auto* old = recordOf<uint8_t>(buffer, kPictureBytes - kPictureShift0x);
        if (old == nullptr) return -1;
        VAEncPictureParameterBufferH264 p{};
        memcpy(&p.CurrPic.picture_id, old, sizeof p.CurrPic.picture_id);
        memcpy(reinterpret_cast<uint8_t*>(&p) + kPictureTail, old + kPictureTail - kPictureShift0x,
               kPictureBytes - kPictureTail);
        takePicture(&p);
        return 0;
    }
    default: qv_log_error("unsupported buffer type: %d!" QV_AT, int32_t(buffer->type), QV_WHERE); return -1;
    }
}

int32_t H264EncVPMConvertor::ConvertSLCT(va_context* context, qv_buffer_object* buffer) {
    if (oldLayouts(context)) {
        // The old slice record has an intra bit; the reference came with
        // the picture.
        const auto* s = recordOf<uint8_t>(buffer, kOldSliceBytes);
        if (s == nullptr) return -1;
        slice_type = (get32(s, kOldSliceFlags) & 1) ? 2 : 0;
        return 0;
    }
    const auto* s = recordOf<VAEncSliceParameterBufferH264>(buffer, kSliceBytes);
    if (s == nullptr) return -1;
    slice_type = s->slice_type == 7 ? 2 : s->slice_type;
    reference = s->RefPicList0[0].picture_id;
    return 0;
}

void H264EncVPMConvertor::appendNal(BitWriter* w, qv_buffer_object* coded) {
    VACodedBufferSegment* segment = coded->segment;
    auto* base = static_cast<uint8_t*>(segment->buf);
    const uint32_t room = uint32_t(coded->capacity) - segment->size;
    segment->size += w->GenerateRBSP(4, base + segment->size, room);
}

void H264EncVPMConvertor::WriteSPS(BitWriter* w, qv_buffer_object* coded) {
    w->PutBits(kStartCode, 32);
    w->PutBits(0, 1);
    w->PutBits(kNalRefIdc, 2);
    w->PutBits(kNalSps, 5);
    w->PutBits(kProfileHigh, 8);
    w->PutBits(0, 8);  // constraint flags and reserved bits
    w->PutBits(kLevel, 8);
    w->PutUE(0);       // seq_parameter_set_id
    w->PutUE(1);       // chroma_format_idc
    w->PutUE(0);       // bit_depth_luma_minus8
    w->PutUE(0);       // bit_depth_chroma_minus8
    w->PutBits(0, 1);  // qpprime_y_zero_transform_bypass_flag
    w->PutBits(0, 1);  // seq_scaling_matrix_present_flag
    w->PutUE(0);       // log2_max_frame_num_minus4
    w->PutUE(0);       // pic_order_cnt_type
    w->PutUE(kLog2MaxPocLsbMinus4);
    w->PutUE(kMaxRefFrames);
    w->PutBits(0, 1);  // gaps_in_frame_num_value_allowed_flag
    w->PutUE(width_in_mbs - 1);
    w->PutUE((frame_mbs_only_flag ? height_in_mbs : height_in_mbs / 2) - 1);
    w->PutBits(frame_mbs_only_flag, 1);
    // Field coding needs mb_adaptive_frame_field_flag, which the encoder
    // does not keep: no frame-field adaptivity.
    if (!frame_mbs_only_flag) w->PutBits(0, 1);
    w->PutBits(direct_8x8_inference_flag, 1);
    w->PutBits(frame_cropping_flag, 1);
    if (frame_cropping_flag) {
        w->PutUE(frame_crop_left_offset);
        w->PutUE(frame_crop_right_offset);
        w->PutUE(frame_crop_top_offset);
        w->PutUE(frame_crop_bottom_offset);
    }
    w->PutBits(vui_parameters_present_flag, 1);
    if (vui_parameters_present_flag) {
        w->PutBits(0, 4);  // aspect ratio, overscan, video signal type, chroma location
        w->PutBits(timing_info_present_flag, 1);
        if (timing_info_present_flag) {
            w->PutBits(num_units_in_tick, 32);
            w->PutBits(time_scale, 32);
            w->PutBits(0, 1);  // fixed_frame_rate_flag
        }
        w->PutBits(0, 4);  // NAL and VCL HRD, pic_struct, bitstream restriction
    }
    w->PutTrailingBits();
    appendNal(w, coded);
}

void H264EncVPMConvertor::WritePPS(BitWriter* w, qv_buffer_object* coded) {
    w->PutBits(kStartCode, 32);
    w->PutBits(0, 1);
    w->PutBits(kNalRefIdc, 2);
    w->PutBits(kNalPps, 5);
    w->PutUE(pic_parameter_set_id);
    w->PutUE(seq_parameter_set_id);
    w->PutBits(0, 1);  // entropy_coding_mode_flag
    w->PutBits(0, 1);  // bottom_field_pic_order_in_frame_present_flag
    w->PutUE(0);       // num_slice_groups_minus1
    w->PutUE(0);       // num_ref_idx_l0_default_active_minus1
    w->PutUE(0);       // num_ref_idx_l1_default_active_minus1
    w->PutBits(weighted_pred_flag, 1);
    w->PutBits(weighted_bipred_idc, 2);
    w->PutSE(pic_init_qp - 26);
    w->PutSE(0);  // pic_init_qs_minus26
    w->PutSE(0);  // chroma_qp_index_offset
    w->PutBits(deblocking_filter_control_present_flag, 1);
    w->PutBits(0, 1);  // constrained_intra_pred_flag
    w->PutBits(0, 1);  // redundant_pic_cnt_present_flag
    w->PutBits(transform_8x8, 1);
    w->PutBits(0, 1);  // pic_scaling_matrix_present_flag
    w->PutSE(second_chroma_qp_index_offset);
    w->PutTrailingBits();
    appendNal(w, coded);
}

void H264EncVPMConvertor::WriteSliceHeader(BitWriter* w, qv_buffer_object* coded, uint32_t nalType) {
    w->PutBits(kStartCode, 32);
    w->PutBits(0, 1);
    w->PutBits(kNalRefIdc, 2);
    w->PutBits(nalType, 5);
    appendNal(w, coded);
}

void H264EncVPMConvertor::fillPictureRecord(uint8_t* r, uint32_t sourceFormat, int32_t qp, bool rateControl) const {
    const bool intra = slice_type == 2;
    r[0] = r[2] = uint8_t(width_in_mbs - 1);
    r[1] = r[3] = uint8_t(height_in_mbs - 1);
    r[QV_H264E_SLICE_TYPE] = intra ? 2 : 0;
    r[QV_H264E_REF_INDEX] = 0;
    r[QV_H264E_L0_COUNT] = intra ? 0 : 1;
    r[QV_H264E_REF_FLAGS] = intra ? 0 : 255;
    r[QV_H264E_TRANSFORM] = transform_8x8 ? 1 : 2;
    r[QV_H264E_SLICES] = 1;
    r[QV_H264E_QP] = r[QV_H264E_QP + 1] = uint8_t(qp);
    if (sourceFormat == QVDRV_FORMAT_A8R8G8B8) r[QV_H264E_SOURCE_ARGB] = 128;
    r[QV_H264E_PICTURE_FLAGS] = uint8_t(transform_8x8 << 2 | (intra ? 3 : 2));
    r[QV_H264E_CODING_FLAGS] =
        uint8_t(2 | deblocking_filter_control_present_flag << 4 | (sourceFormat == QVDRV_FORMAT_YUY2 ? 0x40 : 0));
    r[QV_H264E_RATE_CONTROL] = rateControl ? 1 : 0;
    put16(r, QV_H264E_QP_TABLE_MODE, 5);
}

int32_t H264EncVPMConvertor::EndPicture(va_context* context) {
    // The record holds sizes in a byte each, and the device was made for
    // the context's size: a sequence beyond either is refused.
    const uint32_t contextWidthMbs = (uint32_t(context->width) + 15) / 16;
    const uint32_t contextHeightMbs = (uint32_t(context->height) + 15) / 16;
    if (width_in_mbs == 0 || height_in_mbs == 0 || width_in_mbs > kMaxMbs || height_in_mbs > kMaxMbs ||
        width_in_mbs > contextWidthMbs || height_in_mbs > contextHeightMbs) {
        qv_log_error("invalid picture size: %d-%d mbs!" QV_AT, int32_t(width_in_mbs), int32_t(height_in_mbs), QV_WHERE);
        return -1;
    }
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
    // Old libva has no cropping of its own: a picture smaller than its
    // macroblocks is cropped to the input's size (in 4:2:0 units of two).
    if (oldLayouts(context) && !frame_cropping_flag) {
        if (input->width < 16 * width_in_mbs) {
            frame_cropping_flag = 1;
            frame_crop_left_offset = 0;
            frame_crop_right_offset = width_in_mbs * 8 - input->width / 2;
        }
        if (input->height < 16 * height_in_mbs) {
            frame_cropping_flag = 1;
            frame_crop_top_offset = 0;
            frame_crop_bottom_offset = height_in_mbs * 8 - input->height / 2;
        }
    }
    DecodeBufferDesc& idct = context->codec_buffers->descs[QV_H264E_RECORD_IDCT];
    idct.data = input->resource;
    idct.offset = 0;
    idct.size = sourceBytes;

    if (slice_type != 0 && slice_type != 2) {
        qv_log_error("can't support B slice encoding!" QV_AT, QV_WHERE);
        return -1;
    }
    const bool intra = slice_type == 2;
    RateControlPicture rc{prev_coded_buf, intra ? 2 : 1, pic_init_qp, {0, 0}, 0};
    auto* rcRecord = static_cast<VPM_ENCODE_RC_RECORD*>(get_codec_buffer(context, QV_H264E_RECORD_IVQM));
    qv_update_rate_control(rate_control, {&intra_period, &frame_in_period, &period_state}, &rc, rcRecord);
    auto* record = static_cast<uint8_t*>(get_codec_buffer(context, QV_H264E_RECORD_PFMT));
    fillPictureRecord(record, input->format, rc.qp[0], rc.state == QV_RC_WRITTEN);
    record[QV_H264E_QP + 1] = uint8_t(rc.qp[1]);

    qv_buffer_object* coded = codedBufferOf(context, coded_buf);
    if (coded == nullptr) {
        qv_log_error("no coded buf!" QV_AT, QV_WHERE);
        return -1;
    }
    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, SurfaceOf(context, reconstructed)};
    if (!intra) set.entries[2] = {QV_ROLE_REFERENCE, 0, 0, SurfaceOf(context, reference)};
    if (set.entries[0].surface == nullptr) {
        qv_log_error("invalid reconstructed surface: %x!" QV_AT, reconstructed, QV_WHERE);
        return -1;
    }
    coded->segment->buf = coded->data;
    coded->segment->size = 0;
    coded->segment->next = nullptr;
    coded->coded_read = 0;
    coded->coded_kind = 1;

    writer.Clear();
    if (intra) {
        frame_count = 0;
        if (sps_pending) {
            WriteSPS(&writer, coded);
            WritePPS(&writer, coded);
            sps_pending = 0;
        } else if (rate_control != nullptr) {
            WritePPS(&writer, coded);
        }
    } else if (rate_control != nullptr) {
        WritePPS(&writer, coded);
    }
    WriteSliceHeader(&writer, coded, intra ? kNalIdr : kNalSlice);

    if (const int32_t status = PrepareEncode(&set, coded)) return status;
    put16(record, QV_H264E_FRAME_NUMBER, frame_count % 16);
    put32(record, QV_H264E_ORDER_COUNT, 2 * frame_count);
    prev_coded_buf = coded_buf;
    frame_count += 1;
    return 0;
}
