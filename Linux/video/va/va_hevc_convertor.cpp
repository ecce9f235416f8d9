// HEVC decode convertor: the picture record, slices, scaling lists and the
// bitstream (the record work itself is in va_hevc_records.cpp). The
// reference list of the record is rebuilt at the end of the picture
// (va_hevc_reflists.cpp).
#include "Linux/video/va/va_hevc_convertor.h"

#include <cstring>

#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_hevc_layouts.h"
#include "Linux/video/va/va_hevc_records.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_dxva_hevc.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// Record positions in the context's array.
constexpr int32_t kPfmt = 1, kSlct = 2, kIvqm = 3;

DXVA_PicParams_HEVC* pictureRecord(va_context* context) {
    return static_cast<DXVA_PicParams_HEVC*>(get_codec_buffer(context, kPfmt));
}

uint32_t slctCapacity(va_context* context) {
    return context->codec_buffers->capacity[kSlct] / uint32_t(sizeof(DXVA_Slice_HEVC_Short));
}

}  // namespace

HEVCVPMConvertorVLD::HEVCVPMConvertorVLD() {
    max_width = 4096;
    max_height = 2304;
}

int32_t HEVCVPMConvertorVLD::BeginPicture(va_context*) {
    collect_bits = 1;
    modified_l0 = modified_l1 = 0;
    count_st_before = count_st_after = count_lt = 0;
    // A picture without picture or slice parameters must not list the
    // references of the one before it.
    for (uint32_t& id : ref_ids) id = VA_INVALID_SURFACE;
    memset(slice_ref_lists, 0xFF, sizeof slice_ref_lists);
    return 0;
}

template <typename Layout>
int32_t HEVCVPMConvertorVLD::ConvertPFMTLayout(va_context* context, const Layout& va) {
    if (va.CurrPic.picture_id != context->render_target) {
        qv_log_error("invalid surface: %x-%x!" QV_AT, va.CurrPic.picture_id, context->render_target, QV_WHERE);
        return -1;
    }
    hevc_fill_picture_record(va, pictureRecord(context));
    pic_width = va.pic_width_in_luma_samples;
    pic_height = va.pic_height_in_luma_samples;
    st_rps_bits = va.st_rps_bits;
    for (uint32_t k = 0; k < 15; ++k) {
        ref_ids[k] = va.ReferenceFrames[k].picture_id;
        ref_pocs[k] = va.ReferenceFrames[k].pic_order_cnt;
        ref_flags[k] = va.ReferenceFrames[k].flags;
    }

    qv_surface_object* target = SurfaceOf(context, context->render_target);
    qvdrv_surface* decode = target != nullptr ? qv_decode_surface(target) : nullptr;
    if (decode == nullptr) {
        qv_log_error("invalid surface: %x-%x!" QV_AT, va.CurrPic.picture_id, context->render_target, QV_WHERE);
        return -1;
    }
    // References are bound at the end of the picture, at their list
    // positions.
    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, target};
    set.check_surface = 1;
    set.check.target = decode;
    set.check.buffer_width = decode->width;
    set.check.buffer_height = decode->height;
    set.check.buffer_format =
        qv_fourcc_to_qvdrv_format(va.bit_depth_luma_minus8 != 0 ? VA_FOURCC_P010 : VA_FOURCC_NV12);
    set.check.want_video = 1;
    set.check.want_linear = decode->linear_layout;
    set.check.align = 16;
    set.check.vpp_device = context->driver->vpp_device;
    const int32_t status = PrepareCodec(&set);
    if (status != 0) {
        qv_log_error("PrepareCodecResource failed!" QV_AT, QV_WHERE);
        return status;
    }
    return 0;
}

int32_t HEVCVPMConvertorVLD::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    const bool layout1x = qv_va_layout_1x(context->driver);
    const size_t needed = layout1x ? sizeof(VAPictureParameterBufferHEVC) : sizeof(VAPictureParameterBufferHEVC_0x);
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < needed) {
        qv_log_error("invalid picture parameter buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    if (layout1x) return ConvertPFMTLayout(context, *static_cast<const VAPictureParameterBufferHEVC*>(buffer->data));
    return ConvertPFMTLayout(context, *static_cast<const VAPictureParameterBufferHEVC_0x*>(buffer->data));
}

template <typename Layout>
int32_t HEVCVPMConvertorVLD::ConvertSLCTLayout(va_context* context, qv_buffer_object* buffer) {
    const uint64_t count = buffer->num_elements;
    if (count == 0) return 0;
    if (buffer->data == nullptr || count * sizeof(Layout) > uint64_t(uint32_t(buffer->data_size))) {
        qv_log_error("invalid slice parameter buffer: %d elements in %d bytes!" QV_AT, int32_t(count),
                     buffer->data_size, QV_WHERE);
        return -1;
    }
    auto* slct = static_cast<DXVA_Slice_HEVC_Short*>(get_codec_buffer(context, kSlct));
    const uint32_t room = slctCapacity(context);
    const auto* elements = static_cast<const Layout*>(buffer->data);
    for (uint64_t e = 0; e < count; ++e) {
        if (slice_count == 0) {
            memcpy(slice_ref_lists, elements[e].RefPicList, sizeof slice_ref_lists);
            hevc_note_first_slice(elements[e].LongSliceFlags.fields.slice_type, pictureRecord(context));
        }
        // Slices beyond the block are counted, not written: the picture then
        // fails on its slice limit.
        if (uint32_t(slice_count) < room)
            slct[slice_count] = {elements[e].slice_data_offset, elements[e].slice_data_size, 0};
        ++slice_count;
    }
    return 0;
}

int32_t HEVCVPMConvertorVLD::ConvertSLCT(va_context* context, qv_buffer_object* buffer) {
    if (qv_va_layout_1x(context->driver)) return ConvertSLCTLayout<VASliceParameterBufferHEVC>(context, buffer);
    return ConvertSLCTLayout<VASliceParameterBufferHEVC_0x>(context, buffer);
}

int32_t HEVCVPMConvertorVLD::ConvertIVQM(va_context* context, qv_buffer_object* buffer) {
    constexpr size_t kLists = sizeof(DXVA_Qmatrix_HEVC);
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < kLists) {
        qv_log_error("invalid matrix buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    hevc_convert_scaling_lists(*static_cast<const VAIQMatrixBufferHEVC*>(buffer->data),
                               qv_va_layout_1x(context->driver),
                               static_cast<DXVA_Qmatrix_HEVC*>(get_codec_buffer(context, kIvqm)));
    return 0;
}

int32_t HEVCVPMConvertorVLD::EndPicture(va_context* context) {
    DXVA_PicParams_HEVC* p = pictureRecord(context);
    hevc_finish_scaling_lists(*p, static_cast<DXVA_Qmatrix_HEVC*>(get_codec_buffer(context, kIvqm)));
    auto* slct = static_cast<DXVA_Slice_HEVC_Short*>(get_codec_buffer(context, kSlct));
    const uint32_t count =
        uint32_t(slice_count) < slctCapacity(context) ? uint32_t(slice_count) : slctCapacity(context);
    uint64_t cursor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t location = slct[i].BSNALunitDataLocation, bytes = slct[i].SliceBytesInBuffer;
        if (WriteCollectedSlice(context, &location, &bytes, &cursor, 1, true) != 0) return -1;
        slct[i].BSNALunitDataLocation = location;
        slct[i].SliceBytesInBuffer = bytes;
    }
    staging_length = 0;
    set_codec_buffer_size(context, kSlct, uint32_t(slice_count) * uint32_t(sizeof(DXVA_Slice_HEVC_Short)));
    return RebuildReferenceList(context);
}
