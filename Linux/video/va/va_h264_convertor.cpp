// H.264 decode convertor.
#include "Linux/video/va/va_h264_convertor.h"

#include <cstring>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_scan_orders.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_h264_layouts.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_dxva_h264.h"

namespace {

// Record positions in the context's array.
constexpr int32_t kPfmt = 1, kSlct = 2, kIvqm = 3;

DXVA_PicParams_H264* pictureRecord(va_context* context) {
    return static_cast<DXVA_PicParams_H264*>(get_codec_buffer(context, kPfmt));
}

int32_t orderCount(int32_t value, bool type0) { return type0 ? int32_t(uint32_t(value) | 0x10000) : value; }

// The slice entries the SLCT block has room for.
uint32_t slctCapacity(va_context* context) {
    return context->codec_buffers->capacity[kSlct] / uint32_t(sizeof(DXVA_Slice_H264_Short));
}

}  // namespace

H264VPMConvertorVLD::H264VPMConvertorVLD() {
    max_width = 4096;
    max_height = 2304;
}

int32_t H264VPMConvertorVLD::BeginPicture(va_context*) {
    collect_bits = 1;
    num_ref_idx_l0 = num_ref_idx_l1 = 0;
    return 0;
}

template <typename Layout>
int32_t H264VPMConvertorVLD::ConvertPFMTLayout(va_context* context, const Layout& va) {
    const auto& seq = va.seq_fields.bits;
    const auto& pic = va.pic_fields.bits;
    const bool fieldPic = pic.field_pic_flag;
    const bool bottom = va.CurrPic.flags & VA_PICTURE_H264_BOTTOM_FIELD;
    qv_surface_object* target = SurfaceOf(context, context->render_target);
    if (target == nullptr || qv_decode_surface(target) == nullptr) {
        qv_log_error("invalid render target!" QV_AT, QV_WHERE);
        return -1;
    }

    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, target};
    for (int32_t j = 0; j < 16; ++j)
        set.entries[1 + j] = {QV_ROLE_REFERENCE, j, 0, SurfaceOf(context, va.ReferenceFrames[j].picture_id)};
    if (!fieldPic)
        set.field_order = 0;
    else if (context->render_target == prev_render_target)
        set.field_order = prev_field_order;  // the second field of a frame
    else
        set.field_order = bottom ? 2 : 1;
    set.check_surface = 1;
    qvdrv_surface* decode = qv_decode_surface(target);
    set.check.target = decode;
    set.check.buffer_width = decode->width;
    set.check.buffer_height = uint32_t(context->height);
    if (fieldPic || seq.mb_adaptive_frame_field_flag)
        set.check.buffer_height = uint32_t((context->height / 2 + 15) / 16 * 32);
    set.check.buffer_format = decode->format;
    set.check.want_video = decode->video_layout;
    set.check.want_linear = decode->linear_layout;
    set.check.align = 16;
    set.check.vpp_device = context->driver->vpp_device;
    const int32_t status = PrepareCodec(&set);
    if (status != 0) {
        qv_log_error("PrepareCodec failed!" QV_AT, QV_WHERE);
        return status;
    }
    prev_render_target = context->render_target;
    prev_field_order = set.field_order;

    DXVA_PicParams_H264* p = pictureRecord(context);
    const bool type0 = seq.pic_order_cnt_type == 0;
    uint32_t i = 0;
    for (int32_t j = 0; j < 16; ++j) {
        if (!set.entries[1 + j].bound) continue;
        const auto& ref = va.ReferenceFrames[j];
        p->RefFrameList[i] = (ref.flags & VA_PICTURE_H264_LONG_TERM_REFERENCE) ? 0x80 : 0;
        p->FrameNumList[i] = uint16_t(ref.frame_idx);
        p->FieldOrderCntList[i][0] = orderCount(ref.TopFieldOrderCnt, type0);
        p->FieldOrderCntList[i][1] = orderCount(ref.BottomFieldOrderCnt, type0);
        const bool top = ref.flags & VA_PICTURE_H264_TOP_FIELD;
        const bool bot = ref.flags & VA_PICTURE_H264_BOTTOM_FIELD;
        const uint32_t used = top == bot ? 3u : top ? 1u : 2u;
        p->UsedForReferenceFlags |= used << (2 * i);
        ++i;
    }
    for (; i < 16; ++i) p->RefFrameList[i] = 0xFF;

    p->wFrameWidthInMbsMinus1 = uint16_t((context->width + 15) / 16 - 1);
    p->wFrameHeightInMbsMinus1 = uint16_t((context->height + 15) / 16 - 1);
    p->CurrPic = bottom ? 0x80 : 0;
    p->num_ref_frames = va.num_ref_frames;
    uint16_t flags = 1u << DXVA_H264_CHROMA_FORMAT_SHIFT | DXVA_H264_MBS_CONSECUTIVE | DXVA_H264_MIN_LUMA_BIPRED_8X8;
    if (fieldPic) flags |= DXVA_H264_FIELD_PIC;
    if (seq.mb_adaptive_frame_field_flag && !fieldPic) flags |= DXVA_H264_MBAFF_FRAME;
    if (pic.reference_pic_flag) flags |= DXVA_H264_REF_PIC;
    if (pic.constrained_intra_pred_flag) flags |= DXVA_H264_CONSTRAINED_INTRA_PRED;
    if (pic.weighted_pred_flag) flags |= DXVA_H264_WEIGHTED_PRED;
    flags |= uint16_t(pic.weighted_bipred_idc << DXVA_H264_WEIGHTED_BIPRED_SHIFT);
    if (seq.frame_mbs_only_flag) flags |= DXVA_H264_FRAME_MBS_ONLY;
    if (pic.transform_8x8_mode_flag) flags |= DXVA_H264_TRANSFORM_8X8;
    if (va.num_ref_frames == 0) flags |= DXVA_H264_INTRA_PIC;
    p->wBitFields = flags;
    p->CurrFieldOrderCnt[0] = orderCount(va.CurrPic.TopFieldOrderCnt, type0);
    p->CurrFieldOrderCnt[1] = orderCount(va.CurrPic.BottomFieldOrderCnt, type0);
    p->chroma_qp_index_offset = va.chroma_qp_index_offset;
    p->second_chroma_qp_index_offset = va.second_chroma_qp_index_offset;
    p->ContinuationFlag = 1;
    p->pic_init_qp_minus26 = va.pic_init_qp_minus26;
    p->frame_num = va.frame_num;
    p->log2_max_frame_num_minus4 = uint8_t(seq.log2_max_frame_num_minus4);
    p->pic_order_cnt_type = uint8_t(seq.pic_order_cnt_type);
    p->log2_max_pic_order_cnt_lsb_minus4 = uint8_t(seq.log2_max_pic_order_cnt_lsb_minus4);
    p->delta_pic_order_always_zero_flag = uint8_t(seq.delta_pic_order_always_zero_flag);
    p->direct_8x8_inference_flag = uint8_t(seq.direct_8x8_inference_flag);
    p->entropy_coding_mode_flag = uint8_t(pic.entropy_coding_mode_flag);
    p->pic_order_present_flag = uint8_t(pic.pic_order_present_flag);
    p->deblocking_filter_control_present_flag = uint8_t(pic.deblocking_filter_control_present_flag);
    p->redundant_pic_cnt_present_flag = uint8_t(pic.redundant_pic_cnt_present_flag);
    return 0;
}

int32_t H264VPMConvertorVLD::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    const bool layout1x = qv_va_layout_1x(context->driver);
    const size_t needed = layout1x ? sizeof(VAPictureParameterBufferH264) : sizeof(VAPictureParameterBufferH264_0x);
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < needed) {
        qv_log_error("invalid picture parameter buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    if (layout1x) {
        const int32_t status =
            ConvertPFMTLayout(context, *static_cast<const VAPictureParameterBufferH264*>(buffer->data));
        if (status != 0) qv_log_error("ConvertPFMT_compat_010000 failed!" QV_AT, QV_WHERE);
        return status;
    }
    const int32_t status =
        ConvertPFMTLayout(context, *static_cast<const VAPictureParameterBufferH264_0x*>(buffer->data));
    if (status != 0) qv_log_error("ConvertPFMT_S failed!" QV_AT, QV_WHERE);
    return status;
}

template <typename Layout>
int32_t H264VPMConvertorVLD::ConvertSLCTLayout(va_context* context, qv_buffer_object* buffer) {
    const uint64_t count = buffer->num_elements;
    if (count == 0) return 0;
    if (buffer->data == nullptr || count * sizeof(Layout) > uint64_t(uint32_t(buffer->data_size))) {
        qv_log_error("invalid slice parameter buffer: %d elements in %d bytes!" QV_AT, int32_t(count),
                     buffer->data_size, QV_WHERE);
        return -1;
    }
    auto* slct = static_cast<DXVA_Slice_H264_Short*>(get_codec_buffer(context, kSlct));
    const uint32_t room = slctCapacity(context);
    const auto* elements = static_cast<const Layout*>(buffer->data);
    for (uint64_t e = 0; e < count; ++e) {
        // Slices beyond the block are counted, not written: the picture then
        // fails on its slice limit.
        if (uint32_t(slice_count) < room)
            slct[slice_count] = {elements[e].slice_data_offset, elements[e].slice_data_size, 0};
        ++slice_count;
    }
    num_ref_idx_l0 = elements[count - 1].num_ref_idx_l0_active_minus1;
    num_ref_idx_l1 = elements[count - 1].num_ref_idx_l1_active_minus1;
    return 0;
}

int32_t H264VPMConvertorVLD::ConvertSLCT(va_context* context, qv_buffer_object* buffer) {
    if (qv_va_layout_1x(context->driver)) return ConvertSLCTLayout<VASliceParameterBufferH264>(context, buffer);
    return ConvertSLCTLayout<VASliceParameterBufferH264_0x>(context, buffer);
}

int32_t H264VPMConvertorVLD::ConvertIVQM(va_context* context, qv_buffer_object* buffer) {
    constexpr size_t kLists = sizeof(DXVA_Qmatrix_H264);
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < kLists) {
        qv_log_error("invalid matrix buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    const auto* va = static_cast<const VAIQMatrixBufferH264*>(buffer->data);
    auto* out = static_cast<DXVA_Qmatrix_H264*>(get_codec_buffer(context, kIvqm));
    for (int l = 0; l < 6; ++l)
        for (int k = 0; k < 16; ++k) out->bScalingLists4x4[l][k] = va->ScalingList4x4[l][kQvZigzag4x4[k]];
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 64; ++k) out->bScalingLists8x8[l][k] = va->ScalingList8x8[l][kQvZigzag8x8[k]];
    return 0;
}

int32_t H264VPMConvertorVLD::EndPicture(va_context* context) {
    DXVA_PicParams_H264* p = pictureRecord(context);
    p->num_ref_idx_l0_active_minus1 = uint8_t(num_ref_idx_l0);
    p->num_ref_idx_l1_active_minus1 = uint8_t(num_ref_idx_l1);
    auto* slct = static_cast<DXVA_Slice_H264_Short*>(get_codec_buffer(context, kSlct));
    const uint32_t count =
        uint32_t(slice_count) < slctCapacity(context) ? uint32_t(slice_count) : slctCapacity(context);
    uint64_t cursor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t location = slct[i].BSNALunitDataLocation, bytes = slct[i].SliceBytesInBuffer;
        if (WriteCollectedSlice(context, &location, &bytes, &cursor, QV_BITS_ALIGNMENT, false) != 0) return -1;
        slct[i].BSNALunitDataLocation = location;
        slct[i].SliceBytesInBuffer = bytes;
    }
    if (CopyBitsEnd(context) != 0) {
        qv_log_error("CopyBits failed!" QV_AT, QV_WHERE);
        return -1;
    }
    staging_length = 0;
    set_codec_buffer_size(context, kSlct, uint32_t(slice_count) * uint32_t(sizeof(DXVA_Slice_H264_Short)));
    return 0;
}
