// MPEG-1/2 pictures: VdpPictureInfoMPEG1Or2 into the DXVA picture parameters
// and quantisation matrices the MPEG-2 decode device reads. VDPAU gives no
// slice positions, so every slice start code is found in the data and its
// header read up to the first macroblock address.
#include <climits>
#include <cstring>

#include "Linux/video/common/qv_scan_orders.h"
#include "Linux/video/vdpau/vdpau_bit_reader.h"
#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Linux/video/vdpau/vdpau_translation.h"
#include "Server/vpm/Video/vpm_dxva_mpeg2.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr uint32_t kPadding = 128;
constexpr uint8_t kFramePicture = 3;

// macroblock_address_increment (ISO/IEC 13818-2 table B-1): code, length,
// value; the escape adds 33, stuffing is skipped.
struct Vlc {
    uint16_t code;
    uint8_t length;
    int8_t value;
};
constexpr int8_t kEscape = -1, kStuffing = -2;
constexpr Vlc kAddressIncrement[] = {
    {0x1, 1, 1},    {0x3, 3, 2},    {0x2, 3, 3},    {0x3, 4, 4},          {0x2, 4, 5},        {0x3, 5, 6},
    {0x2, 5, 7},    {0x7, 7, 8},    {0x6, 7, 9},    {0xB, 8, 10},         {0xA, 8, 11},       {0x9, 8, 12},
    {0x8, 8, 13},   {0x7, 8, 14},   {0x6, 8, 15},   {0x17, 10, 16},       {0x16, 10, 17},     {0x15, 10, 18},
    {0x14, 10, 19}, {0x13, 10, 20}, {0x12, 10, 21}, {0x23, 11, 22},       {0x22, 11, 23},     {0x21, 11, 24},
    {0x20, 11, 25}, {0x1F, 11, 26}, {0x1E, 11, 27}, {0x1D, 11, 28},       {0x1C, 11, 29},     {0x1B, 11, 30},
    {0x1A, 11, 31}, {0x19, 11, 32}, {0x18, 11, 33}, {0xF, 11, kStuffing}, {0x8, 11, kEscape},
};

// One code of the table: its value, or 0 when the data holds no code (cut
// short, or bits no code begins with).
int32_t read_increment_code(vdpau_bit_reader* reader) {
    for (const Vlc& vlc : kAddressIncrement) {
        uint32_t bits = 0;
        if (!bit_reader_peek(reader, vlc.length, &bits) || bits != vlc.code) continue;
        bit_reader_skip(reader, vlc.length);
        return vlc.value;
    }
    return 0;
}

bool is_slice_code(uint8_t code) { return code >= 0x01 && code <= 0xAF; }

// The offset of the next slice start code at or after from, or size.
uint32_t next_slice(const uint8_t* data, uint32_t size, uint32_t from) {
    for (uint32_t i = from; i + 3 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && is_slice_code(data[i + 3])) return i;
    return size;
}

// Reads a slice header up to its first macroblock address: 0, or -1 for a
// header the data does not hold.
int32_t parse_slice_header(vdpau_bit_reader* reader, DXVA_SliceInfo* slice) {
    uint32_t code = 0, quantiser = 0, more = 0;
    if (!bit_reader_skip(reader, 24) || !bit_reader_read(reader, 8, &code) || !bit_reader_read(reader, 5, &quantiser))
        return -1;
    slice->wVerticalPosition = uint16_t(code - 1);
    slice->wQuantizerScaleCode = uint16_t(quantiser);
    do {
        if (!bit_reader_read(reader, 1, &more)) return -1;
        if (more && !bit_reader_skip(reader, 8)) return -1;
    } while (more);
    slice->wMBbitOffset = uint16_t(reader->position);
    uint32_t escapes = 0;
    while (true) {
        const int32_t value = read_increment_code(reader);
        if (value == 0) {
            qv_log_error("getvlc2 failed!" QV_AT, QV_WHERE);
            return -1;
        }
        if (value == kEscape) {
            escapes += 33;
            continue;
        }
        if (value == kStuffing) continue;
        slice->wHorizontalPosition = uint16_t(escapes + uint32_t(value) - 1);
        return 0;
    }
}

}  // namespace

void mpeg2_fill_records(const VdpPictureInfoMPEG1Or2& info, int32_t width, int32_t height, uint32_t* field_parity,
                        DXVA_PictureParameters* p, DXVA_QmatrixData* q) {
    const bool frame = info.picture_structure == kFramePicture;
    p->wPicWidthInMBminus1 = uint16_t((width + 15) / 16 - 1);
    p->wPicHeightInMBminus1 = uint16_t(frame ? (height + 15) / 16 - 1 : (height / 2 + 15) / 16 - 1);
    p->bMacroblockWidthMinus1 = 15;
    p->bMacroblockHeightMinus1 = 15;
    p->bBlockWidthMinus1 = 7;
    p->bBlockHeightMinus1 = 7;
    p->bBPPminus1 = 7;
    p->bPicStructure = info.picture_structure;
    if (frame) {
        *field_parity = 0;
    } else {
        // The second field of a pair follows the first.
        p->bSecondField = *field_parity == 1;
        *field_parity ^= 1;
    }
    p->bPicIntra = info.picture_coding_type == 1;
    p->bPicBackwardPrediction = info.picture_coding_type == 3;
    p->bChromaFormat = 1;
    p->bPicScanFixed = 1;
    p->bPicScanMethod = info.alternate_scan;
    p->wBitstreamFcodes = uint16_t((info.f_code[0][0] & 15u) << 12 | (info.f_code[0][1] & 15u) << 8 |
                                   (info.f_code[1][0] & 15u) << 4 | (info.f_code[1][1] & 15u));
    p->wBitstreamPCEelements =
        uint16_t((info.intra_dc_precision & 3u) << 14 | (info.picture_structure & 3u) << 12 |
                 (info.top_field_first & 1u) << 11 | (info.frame_pred_frame_dct & 1u) << 10 |
                 (info.concealment_motion_vectors & 1u) << 9 | (info.q_scale_type & 1u) << 8 |
                 (info.intra_vlc_format & 1u) << 7 | (info.alternate_scan & 1u) << 6 | (frame ? 1u : 0u) << 3);

    memset(q, 0, sizeof *q);
    q->bNewQmatrix[0] = q->bNewQmatrix[1] = 1;
    for (int k = 0; k < 64; ++k) {
        q->Qmatrix[0][k] = info.intra_quantizer_matrix[kQvZigzag8x8[k]];
        q->Qmatrix[1][k] = info.non_intra_quantizer_matrix[kQvZigzag8x8[k]];
    }
}

uint64_t mpeg2_slices_room(const VdpBitstreamBuffer* buffers, uint32_t count) {
    uint64_t room = kPadding - 1;
    for (uint32_t i = 0; i < count; ++i) room += buffers[i].bitstream_bytes;
    return room;
}

int32_t mpeg2_copy_slices(const VdpBitstreamBuffer* buffers, uint32_t count, uint32_t mb_width,
                          vdpau_bit_reader* reader, DXVA_SliceInfo* slices, bitstream_copy* copy) {
    uint32_t found = 0;
    uint64_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* data = static_cast<const uint8_t*>(buffers[i].bitstream);
        const uint32_t size = buffers[i].bitstream_bytes;
        if (size != 0 && data == nullptr) {
            qv_log_error("invalid bitstream buffer %u!" QV_AT, i, QV_WHERE);
            return -1;
        }
        for (uint32_t at = next_slice(data, size, 0); at < size;) {
            const uint32_t end = next_slice(data, size, at + 4);
            if (found == VDPAU_MAX_MPEG2_SLICES) {
                qv_log_error("slice count(%d) exceed max slice count limitation (%d)" QV_AT, int32_t(found + 1),
                             int32_t(VDPAU_MAX_MPEG2_SLICES), QV_WHERE);
                return -1;
            }
            const uint32_t length = end - at;
            if (length > UINT32_MAX / 8 || length > copy->capacity - written) {
                qv_log_error("bitstream larger than its room!" QV_AT, QV_WHERE);
                return -1;
            }
            DXVA_SliceInfo slice{};
            bit_reader_init(reader, data + at, length);
            if (parse_slice_header(reader, &slice) != 0) {
                qv_log_error("invalid slice header!" QV_AT, QV_WHERE);
                return -1;
            }
            slice.wNumberMBsInSlice =
                uint16_t(mb_width > slice.wHorizontalPosition ? mb_width - slice.wHorizontalPosition : 0);
            if (found > 0 && slices[found - 1].wVerticalPosition == slice.wVerticalPosition) {
                DXVA_SliceInfo& previous = slices[found - 1];
                previous.wNumberMBsInSlice = uint16_t(slice.wHorizontalPosition > previous.wHorizontalPosition
                                                          ? slice.wHorizontalPosition - previous.wHorizontalPosition
                                                          : 0);
            }
            slice.dwSliceDataLocation = uint32_t(written);
            slice.dwSliceBitsInBuffer = length * 8;
            memcpy(copy->out + written, data + at, length);
            written += length;
            slices[found++] = slice;
            at = end;
        }
    }
    if (found == 0) {
        qv_log_error("no slice data. invalid bitstream!" QV_AT, QV_WHERE);
        return -1;
    }
    const uint64_t padded = (written + kPadding - 1) / kPadding * kPadding;
    if (padded > copy->capacity) return -1;
    memset(copy->out + written, 0, size_t(padded - written));
    copy->written = padded;
    copy->entries = found;
    return 0;
}

int32_t qv_vdpau_decoder_mpeg2::render_picture(const render_picture_request& request) {
    const auto* info = picture_info_of<VdpPictureInfoMPEG1Or2>(request);
    if (info == nullptr) return -1;
    auto* p = reinterpret_cast<DXVA_PictureParameters*>(pfmt_buffer);
    memset(p, 0, sizeof *p);
    if (check_target_and_references(request.target, info->forward_reference, info->backward_reference,
                                    info->top_field_first, &p->wForwardRefPictureIndex,
                                    &p->wBackwardRefPictureIndex) != 0)
        return -1;
    mpeg2_fill_records(*info, width, height, &field_parity, p, reinterpret_cast<DXVA_QmatrixData*>(ivqm_buffer));
    const auto copy = [&](bitstream_copy* out) {
        return mpeg2_copy_slices(request.bitstream_buffers, request.bitstream_buffer_count, mb_width, bit_reader,
                                 reinterpret_cast<DXVA_SliceInfo*>(slct_buffer), out);
    };
    return copy_into_bitstream(mpeg2_slices_room(request.bitstream_buffers, request.bitstream_buffer_count),
                               uint32_t(sizeof(DXVA_SliceInfo)), copy);
}
