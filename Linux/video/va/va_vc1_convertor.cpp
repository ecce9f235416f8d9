// VC-1 decode convertor.
#include "Linux/video/va/va_vc1_convertor.h"

#include <cstddef>
#include <cstring>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_objects.h"
#include "Linux/video/va/va_vc1_records.h"

namespace {

// Record positions in the context's array.
constexpr int32_t kPfmt = 1, kSlct = 2;
constexpr size_t kPictureBytes = offsetof(VAPictureParameterBufferVC1, va_reserved);
constexpr uint8_t kFrameStartCode[4] = {0, 0, 1, 0x0D};

DXVA_PictureParameters* pictureRecord(va_context* context) {
    return static_cast<DXVA_PictureParameters*>(get_codec_buffer(context, kPfmt));
}

}  // namespace

int32_t VC1VPMConvertorVLD::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    VAPictureParameterBufferVC1 va{};
    if (ReadPictureParameters(buffer, &va, kPictureBytes) != 0) return -1;
    qv_surface_object* target = PictureTarget(context);
    if (target == nullptr) return -1;
    CodecSurfaceSet set{};
    set.context = context;
    set.field_order = vc1_field_order(va);
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, target};
    set.entries[1] = {QV_ROLE_REFERENCE, 0, 0, SurfaceOf(context, va.forward_reference_picture)};
    set.entries[2] = {QV_ROLE_REFERENCE, 1, 0, SurfaceOf(context, va.backward_reference_picture)};
    const int32_t status = PrepareCodec(&set);
    if (status != 0) {
        qv_log_error("PrepareCodec failed!" QV_AT, QV_WHERE);
        return status;
    }
    DXVA_PictureParameters* p = pictureRecord(context);
    if (vc1_fill_picture_record(va, context->profile, context->width, context->height, p) != 0) {
        qv_log_error("VC1 Profile Error: %d!" QV_AT, context->profile, QV_WHERE);
        return 12;
    }
    p->wForwardRefPictureIndex = set.entries[1].bound ? 0 : 0xFFFF;
    p->wBackwardRefPictureIndex = set.entries[2].bound ? 0 : 0xFFFF;
    return 0;
}

int32_t VC1VPMConvertorVLD::ConvertSLCT(va_context* context, qv_buffer_object*) {
    // The picture is decoded as one slice whatever the slice parameters say.
    auto* entry = static_cast<DXVA_SliceInfo*>(get_codec_buffer(context, kSlct));
    entry->wNumberMBsInSlice = uint16_t((context->width * context->height) / 256);
    entry->wQuantizerScaleCode = 1;
    return 0;
}

int32_t VC1VPMConvertorVLD::ConvertBITS(va_context* context, qv_buffer_object* buffer) {
    const auto* data = static_cast<const uint8_t*>(buffer->data);
    const uint32_t size = data ? uint32_t(buffer->data_size) : 0;
    if (context->profile == VAProfileVC1Advanced && (size < 3 || memcmp(data, kFrameStartCode, 3) != 0)) {
        if (CopyBits(context, kFrameStartCode, sizeof kFrameStartCode) != 0) {
            qv_log_error("CopyBits failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    if (CopyBits(context, data, size) != 0) {
        qv_log_error("CopyBits failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (CopyBitsZeroAlign(context, QV_BITS_ALIGNMENT) != 0) {
        qv_log_error("CopyBitsZeroAlign failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t VC1VPMConvertorVLD::EndPicture(va_context* context) {
    if (CopyBitsEnd(context) != 0) {
        qv_log_error("CopyBitsEnd failed!" QV_AT, QV_WHERE);
        return -1;
    }
    auto* entry = static_cast<DXVA_SliceInfo*>(get_codec_buffer(context, kSlct));
    entry->dwSliceBitsInBuffer = uint32_t(bits_written) * 8;
    set_codec_buffer_size(context, kSlct, uint32_t(sizeof(DXVA_SliceInfo)));
    return 0;
}
