// H.264 pictures: VdpPictureInfoH264 into the DXVA picture parameters and
// scaling lists the H.264 decode device reads, the render target and the
// reference frames registered with it, the slices copied into its
// bitstream allocation.
#include <cstring>

#include "Linux/video/common/qv_scan_orders.h"
#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Linux/video/vdpau/vdpau_translation.h"
#include "Server/vpm/Video/vpm_dxva_h264.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr uint32_t kSliceAlignment = 128;

uint16_t flag_bit(uint32_t value, uint16_t bit) { return value ? bit : 0; }

}  // namespace

int32_t qv_vdpau_decoder_h264::render_picture(const render_picture_request& request) {
    const auto* info = picture_info_of<VdpPictureInfoH264>(request);
    if (info == nullptr) return -1;
    auto* p = reinterpret_cast<DXVA_PicParams_H264*>(pfmt_buffer);
    memset(p, 0, sizeof *p);
    decode_resource_request resources{};

    const bool interlaced = info->mb_adaptive_frame_field_flag || info->field_pic_flag;
    if (interlaced) {
        // The target's layout is re-checked for the field height: a picture
        // without a target has no layout to check.
        vdpau_surface* target = nullptr;
        if (surface_lookup == nullptr || surface_lookup(request.target, &target) != 0 || target == nullptr) {
            qv_log_error("invalid target surface! %x" QV_AT, request.target, QV_WHERE);
            return -1;
        }
        height = (height / 2 + 15) / 16 * 32;
        resources.check_target = 1;
        resources.check.target = &target->desc;
        resources.check.buffer_width = uint32_t(width);
        resources.check.buffer_height = uint32_t(height);
        resources.check.buffer_format = target->desc.format;
        resources.check.want_video = target->desc.video_layout;
        resources.check.want_linear = target->desc.linear_layout;
        resources.check.align = 16;
    }

    resources.top_field_first = info->field_pic_flag && !info->bottom_field_flag;
    resources.target_handle = request.target;
    const uint32_t index = get_surface_index(request.target);
    if (index == 0xFFFFFFFF) {
        qv_log_error("get_surface_index failed!" QV_AT, QV_WHERE);
        return -1;
    }
    vdpau_surface* target = nullptr;
    surface_lookup(request.target, &target);
    resources.slots[0] = {target, VDPAU_SURFACE_KIND_TARGET, index, 0};
    for (uint32_t j = 0; j < 16; ++j) {
        vdpau_surface* reference = nullptr;
        const VdpVideoSurface handle = info->referenceFrames[j].surface;
        if (handle != VDP_INVALID_HANDLE && (surface_lookup(handle, &reference) != 0)) reference = nullptr;
        resources.slots[1 + j] = {reference, VDPAU_SURFACE_KIND_REFERENCE, j, 0};
    }
    if (check_decode_resource(&resources) != 0) {
        qv_log_error("check_decode_resource failed!" QV_AT, QV_WHERE);
        return -1;
    }

    for (uint32_t j = 0; j < 16; ++j) {
        const VdpReferenceFrameH264& ref = info->referenceFrames[j];
        if (!resources.slots[1 + j].registered) {
            p->RefFrameList[j] = 0xFF;
            continue;
        }
        // The slot names the picture; the index bits name its only sub-resource.
        p->RefFrameList[j] = ref.is_long_term ? 0x80 : 0;
        p->FieldOrderCntList[j][0] = ref.field_order_cnt[0];
        p->FieldOrderCntList[j][1] = ref.field_order_cnt[1];
        p->FrameNumList[j] = ref.frame_idx;
        if (ref.top_is_reference) p->UsedForReferenceFlags |= 1u << (2 * j);
        if (ref.bottom_is_reference) p->UsedForReferenceFlags |= 1u << (2 * j + 1);
    }

    p->wFrameWidthInMbsMinus1 = uint16_t((width + 15) / 16 - 1);
    p->wFrameHeightInMbsMinus1 = uint16_t((height + 15) / 16 - 1);
    p->CurrPic = info->bottom_field_flag ? 0x80 : 0;
    p->num_ref_frames = info->num_ref_frames;
    p->wBitFields =
        uint16_t(flag_bit(info->field_pic_flag, DXVA_H264_FIELD_PIC) |
                 flag_bit(info->mb_adaptive_frame_field_flag && !info->field_pic_flag, DXVA_H264_MBAFF_FRAME) |
                 1u << DXVA_H264_CHROMA_FORMAT_SHIFT | flag_bit(info->is_reference, DXVA_H264_REF_PIC) |
                 flag_bit(info->constrained_intra_pred_flag, DXVA_H264_CONSTRAINED_INTRA_PRED) |
                 flag_bit(info->weighted_pred_flag, DXVA_H264_WEIGHTED_PRED) |
                 (info->weighted_bipred_idc & 3u) << DXVA_H264_WEIGHTED_BIPRED_SHIFT | DXVA_H264_MBS_CONSECUTIVE |
                 flag_bit(info->frame_mbs_only_flag, DXVA_H264_FRAME_MBS_ONLY) |
                 flag_bit(info->transform_8x8_mode_flag, DXVA_H264_TRANSFORM_8X8) | DXVA_H264_MIN_LUMA_BIPRED_8X8 |
                 flag_bit(info->num_ref_frames == 0, DXVA_H264_INTRA_PIC));
    p->CurrFieldOrderCnt[0] = info->field_order_cnt[0];
    p->CurrFieldOrderCnt[1] = info->field_order_cnt[1];
    p->chroma_qp_index_offset = info->chroma_qp_index_offset;
    p->second_chroma_qp_index_offset = info->second_chroma_qp_index_offset;
    p->ContinuationFlag = 1;
    p->pic_init_qp_minus26 = info->pic_init_qp_minus26;
    p->num_ref_idx_l0_active_minus1 = info->num_ref_idx_l0_active_minus1;
    p->num_ref_idx_l1_active_minus1 = info->num_ref_idx_l1_active_minus1;
    p->frame_num = info->frame_num;
    p->log2_max_frame_num_minus4 = info->log2_max_frame_num_minus4;
    p->pic_order_cnt_type = info->pic_order_cnt_type;
    p->log2_max_pic_order_cnt_lsb_minus4 = info->log2_max_pic_order_cnt_lsb_minus4;
    p->delta_pic_order_always_zero_flag = info->delta_pic_order_always_zero_flag;
    p->direct_8x8_inference_flag = info->direct_8x8_inference_flag;
    p->entropy_coding_mode_flag = info->entropy_coding_mode_flag;
    p->pic_order_present_flag = info->pic_order_present_flag;
    p->deblocking_filter_control_present_flag = info->deblocking_filter_control_present_flag;
    p->redundant_pic_cnt_present_flag = info->redundant_pic_cnt_present_flag;

    auto* q = reinterpret_cast<DXVA_Qmatrix_H264*>(ivqm_buffer);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 16; ++k) q->bScalingLists4x4[i][k] = info->scaling_lists_4x4[i][kQvZigzag4x4[k]];
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 64; ++k) q->bScalingLists8x8[i][k] = info->scaling_lists_8x8[i][kQvZigzag8x8[k]];

    const auto copy = [&](bitstream_copy* out) {
        return copy_start_code_slices(request.bitstream_buffers, request.bitstream_buffer_count, kSliceAlignment,
                                      reinterpret_cast<DXVA_Slice_H264_Short*>(slct_buffer), VDPAU_MAX_SHORT_SLICES,
                                      out);
    };
    return copy_into_bitstream(
        start_code_slices_room(request.bitstream_buffers, request.bitstream_buffer_count, kSliceAlignment),
        uint32_t(sizeof(DXVA_Slice_H264_Short)), copy);
}
