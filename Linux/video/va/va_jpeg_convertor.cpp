// JPEG baseline decode convertor.
#include "Linux/video/va/va_jpeg_convertor.h"

#include <cstddef>
#include <cstring>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_driver_data.h"
#include "Linux/video/va/va_objects.h"

namespace {

// Record positions in the context's array.
constexpr int32_t kPfmt = 1, kSlct = 2, kIvqm = 3;

// The fields every VA layout of these records holds.
constexpr size_t kPictureBytes = offsetof(VAPictureParameterBufferJPEGBaseline, color_space);
constexpr size_t kSliceBytes = offsetof(VASliceParameterBufferJPEGBaseline, va_reserved);
constexpr size_t kHuffmanBytes = offsetof(VAHuffmanTableBufferJPEGBaseline, va_reserved);
constexpr size_t kMatrixBytes = offsetof(VAIQMatrixBufferJPEGBaseline, va_reserved);

JpegPicParams* pictureRecord(va_context* context) {
    return static_cast<JpegPicParams*>(get_codec_buffer(context, kPfmt));
}

}  // namespace

JPEGVPMConvertorVLD::JPEGVPMConvertorVLD() = default;

int32_t JPEGVPMConvertorVLD::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    VAPictureParameterBufferJPEGBaseline va{};
    if (ReadPictureParameters(buffer, &va, kPictureBytes) != 0) return -1;
    uint32_t key = 0;
    const int32_t status = jpeg_fill_picture_record(va, &state, pictureRecord(context), &key);
    switch (status) {
    case JPEG_RECORD_OK: break;
    case JPEG_RECORD_TOO_MANY_COMPONENTS:
        qv_log_error("components count: %d exceed maximum: 3!" QV_AT, va.num_components, QV_WHERE);
        return -1;
    case JPEG_RECORD_BAD_BLOCKS: qv_log_error("invalid mcu_block parameter!" QV_AT, QV_WHERE); return 18;
    default: qv_log_error("unsupported paremter: %x!" QV_AT, key, QV_WHERE); return 18;
    }
    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, SurfaceOf(context, context->render_target)};
    if (set.entries[0].surface == nullptr) {
        qv_log_error("invalid render target!" QV_AT, QV_WHERE);
        return -1;
    }
    const int32_t prepared = PrepareCodec(&set);
    if (prepared != 0) {
        qv_log_error("PrepareCodec failed!" QV_AT, QV_WHERE);
        return prepared;
    }
    return 0;
}

int32_t JPEGVPMConvertorVLD::ConvertSLCT(va_context* context, qv_buffer_object* buffer) {
    JpegPicParams* p = pictureRecord(context);
    if (buffer->type == VASliceParameterBufferType) {
        if (buffer->num_elements == 0) return 0;
        if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < kSliceBytes) {
            qv_log_error("invalid slice parameter buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
            return -1;
        }
        VASliceParameterBufferJPEGBaseline va{};
        memcpy(&va, buffer->data, kSliceBytes);
        jpeg_fill_slice(va, &state, p);
        return 0;
    }
    if (buffer->type == VAHuffmanTableBufferType) {
        if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < kHuffmanBytes) {
            qv_log_error("invalid huffman table buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
            return -1;
        }
        VAHuffmanTableBufferJPEGBaseline va{};
        memcpy(&va, buffer->data, kHuffmanBytes);
        const uint32_t bytes = jpeg_fill_huffman(va, static_cast<uint8_t*>(get_codec_buffer(context, kSlct)),
                                                 context->codec_buffers->capacity[kSlct], p);
        if (bytes == 0) {
            qv_log_error("huffman tables exceed their block!" QV_AT, QV_WHERE);
            return -1;
        }
        set_codec_buffer_size(context, kSlct, bytes);
        return 0;
    }
    qv_log_error("unsupported buffer type: %d!" QV_AT, buffer->type, QV_WHERE);
    return -1;
}

int32_t JPEGVPMConvertorVLD::ConvertIVQM(va_context* context, qv_buffer_object* buffer) {
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < kMatrixBytes) {
        qv_log_error("invalid matrix buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    VAIQMatrixBufferJPEGBaseline va{};
    memcpy(&va, buffer->data, kMatrixBytes);
    const uint32_t bytes = jpeg_fill_quant(va, static_cast<uint8_t*>(get_codec_buffer(context, kIvqm)),
                                           context->codec_buffers->capacity[kIvqm], pictureRecord(context));
    set_codec_buffer_size(context, kIvqm, bytes);
    return 0;
}

int32_t JPEGVPMConvertorVLD::ConvertBITS(va_context* context, qv_buffer_object* buffer) {
    JpegPicParams* p = pictureRecord(context);
    const auto* data = static_cast<const uint8_t*>(buffer->data);
    uint32_t size = data ? uint32_t(buffer->data_size) : 0;
    if (get_drv_info(context->driver, 1) != 0) {
        uint32_t skip = 0;
        if (!jpeg_read_scan_header(data, size, p, &skip)) {
            qv_log_error("invalid scan header!" QV_AT, QV_WHERE);
            return -1;
        }
        data += skip;
        size -= skip;
    } else {
        p->bSs = 0;
        p->bSe = 63;
        p->bAh = p->bAl = 0;
    }
    if (CopyBits(context, data, size) != 0) {
        qv_log_error("CopyBits failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (CopyBitsEnd(context) != 0) {
        qv_log_error("CopyBitsEnd failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t JPEGVPMConvertorVLD::EndPicture(va_context* context) {
    jpeg_end_picture(state, pictureRecord(context));
    return 0;
}
