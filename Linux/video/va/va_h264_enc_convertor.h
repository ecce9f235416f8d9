// H.264 encode (VAEntrypointEncSlice, VAEntrypointEncPicture): the sequence,
// picture, slice and misc parameters of a picture into the encode device's
// picture record (PFMT, 92 bytes), its rate-control record (IVQM) and its
// input picture (IDCT); the reconstructed picture, the coded buffer and the
// reference bound to the device; and the stream headers the driver writes
// itself (SPS, PPS and the slice's NAL unit header) at the start of the
// coded buffer, in front of the slice data the device appends.
#pragma once

#include <cstdint>

#include "Linux/video/va/va_convertor.h"

// Offsets of the H.264 encoder's picture record.
enum : uint32_t {
    QV_H264E_PFMT_BYTES = 92,
    QV_H264E_SLICE_TYPE = 4,
    QV_H264E_REF_INDEX = 8,
    QV_H264E_L0_COUNT = 40,
    QV_H264E_REF_FLAGS = 42,
    QV_H264E_TRANSFORM = 43,
    QV_H264E_SLICES = 45,
    QV_H264E_QP = 46,
    QV_H264E_SOURCE_ARGB = 51,
    QV_H264E_PICTURE_FLAGS = 53,
    QV_H264E_CODING_FLAGS = 54,
    QV_H264E_FRAME_NUMBER = 56,
    QV_H264E_ORDER_COUNT = 60,
    QV_H264E_RATE_CONTROL = 67,
    QV_H264E_QP_TABLE_MODE = 68,
};

// The records of an H.264 encode context.
enum : int32_t {
    QV_H264E_RECORD_IDCT = 0,
    QV_H264E_RECORD_PFMT = 1,
    QV_H264E_RECORD_IVQM = 2,
};

class H264EncVPMConvertor : public VPMConvertor {
public:
    H264EncVPMConvertor();
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertSLCT(va_context* context, qv_buffer_object* buffer) override;
    int32_t EndPicture(va_context* context) override;

    // Append one NAL unit each to the coded buffer's first segment.
    void WriteSPS(BitWriter* writer, qv_buffer_object* coded);
    void WritePPS(BitWriter* writer, qv_buffer_object* coded);
    // The slice's NAL unit header (nal_ref_idc 2).
    void WriteSliceHeader(BitWriter* writer, qv_buffer_object* coded, uint32_t nalType);

    // Sequence.
    uint32_t frame_mbs_only_flag = 1, direct_8x8_inference_flag = 0;
    uint32_t frame_cropping_flag = 0;
    uint32_t frame_crop_left_offset = 0, frame_crop_right_offset = 0;
    uint32_t frame_crop_top_offset = 0, frame_crop_bottom_offset = 0;
    uint32_t vui_parameters_present_flag = 0, timing_info_present_flag = 0;
    uint32_t num_units_in_tick = 0, time_scale = 0;
    uint32_t width_in_mbs = 0, height_in_mbs = 0;
    uint32_t transform_8x8 = 0;
    // Picture.
    uint32_t pic_parameter_set_id = 0, seq_parameter_set_id = 0;
    int32_t pic_init_qp = 26;
    uint32_t weighted_pred_flag = 0, weighted_bipred_idc = 0;
    uint32_t deblocking_filter_control_present_flag = 0;
    int32_t second_chroma_qp_index_offset = 0;
    uint32_t coded_buf = 0;
    uint32_t reconstructed = 0;
    // Slice.
    int32_t slice_type = 2;
    uint32_t reference = 0;
    // Stream.
    uint32_t sps_pending = 0;
    uint32_t prev_coded_buf = 0;
    uint32_t frame_count = 0;

private:
    void takeSequence(const void* data);
    void takePicture(const void* data);
    // The records of libva before VA 0.34.
    void takeSequenceOld(const uint8_t* s);
    void takePictureOld(const uint8_t* p);
    void fillPictureRecord(uint8_t* r, uint32_t sourceFormat, int32_t qp, bool rateControl) const;
    void appendNal(BitWriter* writer, qv_buffer_object* coded);
};
