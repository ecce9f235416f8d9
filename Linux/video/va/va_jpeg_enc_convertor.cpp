// JPEG encode convertor: the application's buffers into the encode
// device's records, and the image's headers written into the coded buffer.
#include "Linux/video/va/va_jpeg_enc_convertor.h"

#include <cstring>
#include <va/va.h>

#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_driver_data.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_encode_jpeg.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// The data of a parameter buffer when it holds a whole record.
template <typename Record>
const Record* recordOf(const qv_buffer_object* buffer) {
    if (buffer->data == nullptr || uint64_t(uint32_t(buffer->data_size)) < sizeof(Record)) {
        qv_log_error("buffer type %d of %d bytes is too short!" QV_AT, int32_t(buffer->type), buffer->data_size,
                     QV_WHERE);
        return nullptr;
    }
    return static_cast<const Record*>(buffer->data);
}

// The context's record index, when it holds bytes.
uint8_t* recordRoom(va_context* context, int32_t index, uint32_t bytes) {
    auto* record = static_cast<uint8_t*>(get_codec_buffer(context, index));
    if (record == nullptr || context->codec_buffers->capacity[index] < bytes) {
        qv_log_error("record %d cannot hold %u bytes!" QV_AT, index, bytes, QV_WHERE);
        return nullptr;
    }
    return record;
}

}  // namespace

JPEGEncVPMConvertor::JPEGEncVPMConvertor() {
    writer.Init();
    jpeg_enc_reset(&state);
}

int32_t JPEGEncVPMConvertor::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    if (buffer->type != VAEncPictureParameterBufferType) {
        qv_log_error("unsupported buffer type: %d!" QV_AT, int32_t(buffer->type), QV_WHERE);
        return -1;
    }
    const auto* va = recordOf<VAEncPictureParameterBufferJPEG>(buffer);
    if (va == nullptr || jpeg_enc_take_picture(*va, &state) != JPEGENC_OK) return -1;
    // The device was made for the context's size.
    if (state.width > uint32_t(context->width) || state.height > uint32_t(context->height)) {
        qv_log_error("picture %d-%d exceeds the context's %d-%d!" QV_AT, int32_t(state.width), int32_t(state.height),
                     context->width, context->height, QV_WHERE);
        return -1;
    }
    source_ = GetEncoderRT(context);
    if (source_ == nullptr) {
        qv_log_error("GetEncoderRT failed!" QV_AT, QV_WHERE);
        return -1;
    }
    // The device reads packed YUYV or 32-bit BGRA pictures only.
    uint32_t bytesPerPixel = 0;
    if (source_->format == QVDRV_FORMAT_YUY2) bytesPerPixel = 2;
    if (source_->format == QVDRV_FORMAT_A8R8G8B8) bytesPerPixel = 4;
    if (bytesPerPixel == 0) {
        qv_log_error("can't support format: %x!" QV_AT, source_->format, QV_WHERE);
        source_ = nullptr;
        return -1;
    }
    DecodeBufferDesc& idct = context->codec_buffers->descs[QV_JPEGE_RECORD_IDCT];
    idct.data = source_->resource;
    idct.offset = 0;
    idct.size = uint32_t(uint64_t(source_->width) * source_->height * bytesPerPixel);
    return 0;
}

int32_t JPEGEncVPMConvertor::ConvertSLCT(va_context*, qv_buffer_object* buffer) {
    if (buffer->type == VAHuffmanTableBufferType) {
        const auto* va = recordOf<VAHuffmanTableBufferJPEGBaseline>(buffer);
        return va != nullptr && jpeg_enc_take_huffman(*va, &state) == JPEGENC_OK ? 0 : -1;
    }
    const auto* va = recordOf<VAEncSliceParameterBufferJPEG>(buffer);
    return va != nullptr && jpeg_enc_take_scan(*va, &state) == JPEGENC_OK ? 0 : -1;
}

int32_t JPEGEncVPMConvertor::ConvertIVQM(va_context*, qv_buffer_object* buffer) {
    const auto* va = recordOf<VAQMatrixBufferJPEG>(buffer);
    return va != nullptr && jpeg_enc_take_quant(*va, &state) == JPEGENC_OK ? 0 : -1;
}

int32_t JPEGEncVPMConvertor::ConvertEPHP(va_context*, qv_buffer_object* buffer) {
    const auto* va = recordOf<VAEncPackedHeaderParameterBuffer>(buffer);
    return va != nullptr && jpeg_enc_take_packed_parameters(*va, &state) == JPEGENC_OK ? 0 : -1;
}

int32_t JPEGEncVPMConvertor::ConvertEPHD(va_context*, qv_buffer_object* buffer) {
    const uint32_t size = buffer->data_size > 0 ? uint32_t(buffer->data_size) : 0;
    return jpeg_enc_take_packed_data(static_cast<const uint8_t*>(buffer->data), size, &state) == JPEGENC_OK ? 0 : -1;
}

int32_t JPEGEncVPMConvertor::EndPicture(va_context* context) {
    if (source_ == nullptr || state.components == 0) {
        qv_log_error("no picture parameters!" QV_AT, QV_WHERE);
        return -1;
    }
    uint8_t* pfmt = recordRoom(context, QV_JPEGE_RECORD_PFMT, JPEGE_PICTURE_BYTES);
    uint8_t* slct = recordRoom(context, QV_JPEGE_RECORD_SLCT, JPEGE_HUFFMAN_RECORD_BYTES);
    uint8_t* ivqm = recordRoom(context, QV_JPEGE_RECORD_IVQM, 2 * 64);
    if (pfmt == nullptr || slct == nullptr || ivqm == nullptr) return -1;
    jpeg_enc_fill_picture_record(state, source_->format == QVDRV_FORMAT_A8R8G8B8, pfmt);
    set_codec_buffer_size(context, QV_JPEGE_RECORD_PFMT, JPEGE_PICTURE_BYTES);
    jpeg_enc_fill_huffman(state, slct);
    set_codec_buffer_size(context, QV_JPEGE_RECORD_SLCT, JPEGE_HUFFMAN_RECORD_BYTES);
    // The engine takes the tables as the image carries them when the
    // display's JPEG option is set, as the decoder does.
    const bool asIs = get_drv_info(context->driver, 1) != 0;
    set_codec_buffer_size(context, QV_JPEGE_RECORD_IVQM, jpeg_enc_fill_quant(state, asIs, ivqm));

    auto* coded = reinterpret_cast<qv_buffer_object*>(
        qv_object_lookup(context->driver, QV_OBJECT_BUFFER, static_cast<int32_t>(state.coded_buf)));
    if (coded == nullptr || coded->type != VAEncCodedBufferType || coded->segment == nullptr ||
        coded->data == nullptr) {
        qv_log_error("invalid coded buf!" QV_AT, QV_WHERE);
        return -1;
    }
    coded->segment->buf = coded->data;
    coded->segment->next = nullptr;
    coded->coded_read = 0;
    coded->coded_kind = 2;  // an image: the end-of-image marker follows the scan
    coded->segment->size =
        jpeg_enc_generate_header(state, &writer, static_cast<uint8_t*>(coded->data), uint32_t(coded->capacity));
    state.raw_header.clear();
    if (coded->segment->size == 0) {
        qv_log_error("GenerateHeader failed!" QV_AT, QV_WHERE);
        return -1;
    }

    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, SurfaceOf(context, state.reconstructed)};
    if (const int32_t status = PrepareEncode(&set, coded)) return status;
    source_ = nullptr;
    return 0;
}
