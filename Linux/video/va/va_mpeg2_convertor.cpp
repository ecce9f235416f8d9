// MPEG-2 decode convertor.
#include "Linux/video/va/va_mpeg2_convertor.h"

#include <cstddef>
#include <cstring>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_mpeg2_records.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_dxva_mpeg2.h"

namespace {

// Record positions in the context's array.
constexpr int32_t kPfmt = 1, kSlct = 2, kIvqm = 3;

// The fields every VA layout of these records holds (the 1.x layouts add
// reserved words at their end).
constexpr size_t kPictureBytes = offsetof(VAPictureParameterBufferMPEG2, va_reserved);
constexpr size_t kSliceBytes = offsetof(VASliceParameterBufferMPEG2, va_reserved);
constexpr size_t kMatrixBytes = offsetof(VAIQMatrixBufferMPEG2, va_reserved);

DXVA_PictureParameters* pictureRecord(va_context* context) {
    return static_cast<DXVA_PictureParameters*>(get_codec_buffer(context, kPfmt));
}

uint32_t slctCapacity(va_context* context) {
    return context->codec_buffers->capacity[kSlct] / uint32_t(sizeof(DXVA_SliceInfo));
}

}  // namespace

int32_t MPEG2VPMConvertorVLD::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    VAPictureParameterBufferMPEG2 va{};
    if (ReadPictureParameters(buffer, &va, kPictureBytes) != 0) return -1;
    qv_surface_object* target = PictureTarget(context);
    if (target == nullptr) return -1;
    DXVA_PictureParameters* p = pictureRecord(context);
    mpeg2_fill_picture_record(va, context->width, context->height, &field_counter, p);

    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, target};
    set.entries[1] = {QV_ROLE_REFERENCE, 0, 0, SurfaceOf(context, va.forward_reference_picture)};
    set.entries[2] = {QV_ROLE_REFERENCE, 1, 0, SurfaceOf(context, va.backward_reference_picture)};
    set.field_order = mpeg2_field_order(va, context->render_target == prev_render_target, prev_field_order);
    const int32_t status = PrepareCodec(&set);
    if (status != 0) {
        qv_log_error("PrepareCodec failed!" QV_AT, QV_WHERE);
        return status;
    }
    p->wForwardRefPictureIndex = set.entries[1].bound ? 0 : 0xFFFF;
    p->wBackwardRefPictureIndex = set.entries[2].bound ? 0 : 0xFFFF;
    prev_render_target = context->render_target;
    prev_field_order = set.field_order;
    return 0;
}

int32_t MPEG2VPMConvertorVLD::ConvertSLCT(va_context* context, qv_buffer_object* buffer) {
    const uint64_t count = buffer->num_elements;
    if (count == 0) return 0;
    const uint32_t step = buffer->size;
    if (buffer->data == nullptr || step < kSliceBytes || count * step > uint64_t(uint32_t(buffer->data_size))) {
        qv_log_error("invalid slice parameter buffer: %d elements in %d bytes!" QV_AT, int32_t(count),
                     buffer->data_size, QV_WHERE);
        return -1;
    }
    // Slices beyond the block are counted, not written: the picture then
    // fails on its slice limit.
    Mpeg2SliceList list{static_cast<DXVA_SliceInfo*>(get_codec_buffer(context, kSlct)), slctCapacity(context),
                        slice_count};
    for (uint64_t e = 0; e < count; ++e) {
        VASliceParameterBufferMPEG2 va{};
        memcpy(&va, static_cast<const uint8_t*>(buffer->data) + e * step, kSliceBytes);
        const int32_t before = list.count;
        if (mpeg2_add_slice(va, (context->width + 15) / 16, &list, &bits_written))
            qv_log_info(
                "slice count: %d when meeting another picture start! clear all slice info to avoid video "
                "error!\n",
                before);
    }
    slice_count = list.count;
    return 0;
}

int32_t MPEG2VPMConvertorVLD::ConvertIVQM(va_context* context, qv_buffer_object* buffer) {
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < kMatrixBytes) {
        qv_log_error("invalid matrix buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    VAIQMatrixBufferMPEG2 va{};
    memcpy(&va, buffer->data, kMatrixBytes);
    mpeg2_fill_matrices(va, static_cast<DXVA_QmatrixData*>(get_codec_buffer(context, kIvqm)));
    return 0;
}

int32_t MPEG2VPMConvertorVLD::ConvertBITS(va_context* context, qv_buffer_object* buffer) {
    if (CopyBits(context, buffer->data, buffer->data ? uint32_t(buffer->data_size) : 0) != 0) {
        qv_log_error("CopyBits failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t MPEG2VPMConvertorVLD::EndPicture(va_context* context) {
    if (CopyBitsZeroAlign(context, QV_BITS_ALIGNMENT) != 0) {
        qv_log_error("CopyBitsAlign failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (CopyBitsEnd(context) != 0) {
        qv_log_error("CopyBitsEnd failed!" QV_AT, QV_WHERE);
        return -1;
    }
    set_codec_buffer_size(context, kSlct, uint32_t(slice_count) * uint32_t(sizeof(DXVA_SliceInfo)));
    return 0;
}
