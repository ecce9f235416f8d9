// MPEG-4 part 2 decode convertor.
#include "Linux/video/va/va_mpeg4_convertor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_scan_orders.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_dxva_mpeg4.h"

namespace {

// Record positions in the context's array.
constexpr int32_t kPfmt = 1, kSlct = 2, kIvqm = 3;

// The fields every VA layout of these records holds.
constexpr size_t kPictureBytes = offsetof(VAPictureParameterBufferMPEG4, va_reserved);
constexpr size_t kSliceBytes = offsetof(VASliceParameterBufferMPEG4, va_reserved);
constexpr size_t kMatrixBytes = offsetof(VAIQMatrixBufferMPEG4, va_reserved);

// ISO/IEC 14496-2 default matrices, raster order.
constexpr uint8_t kDefaultIntra[64] = {
    8,  17, 18, 19, 21, 23, 25, 27, 17, 18, 19, 21, 23, 25, 27, 28, 20, 21, 22, 23, 24, 26,
    28, 30, 21, 22, 23, 24, 26, 28, 30, 32, 22, 23, 24, 26, 28, 30, 32, 35, 23, 24, 26, 28,
    30, 32, 35, 38, 25, 26, 28, 30, 32, 35, 38, 41, 27, 28, 30, 32, 35, 38, 41, 45,
};
constexpr uint8_t kDefaultNonIntra[64] = {
    16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24, 18, 19, 20, 21, 22, 23,
    24, 25, 19, 20, 21, 22, 23, 24, 26, 27, 20, 21, 22, 23, 25, 26, 27, 28, 21, 22, 23, 24,
    26, 27, 28, 30, 22, 23, 24, 26, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33,
};

constexpr uint8_t kGroupOfVop = 0xB3, kVop = 0xB6, kUserData = 0xB2;
constexpr int32_t kIVop = 0, kPVop = 1, kBVop = 2;

DXVA_PicParams_MPEG4Part2* pictureRecord(va_context* context) {
    return static_cast<DXVA_PicParams_MPEG4Part2*>(get_codec_buffer(context, kPfmt));
}
DXVA_VideoPacket_MPEG4Part2* sliceRecord(va_context* context) {
    return static_cast<DXVA_VideoPacket_MPEG4Part2*>(get_codec_buffer(context, kSlct));
}
int32_t slctCapacity(va_context* context) {
    return int32_t(context->codec_buffers->capacity[kSlct] / uint32_t(sizeof(DXVA_VideoPacket_MPEG4Part2)));
}

// Reads past the end give zeros.
uint32_t peekBits(const QvBitReader& r, uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = r.bitPosition + i;
        const uint32_t bit = at < r.bitCount ? (r.start[at >> 3] >> (7 - (at & 7))) & 1 : 0;
        value = (value << 1) | bit;
    }
    return value;
}
uint32_t readBits(QvBitReader* r, uint32_t count) {
    const uint32_t value = peekBits(*r, count);
    r->bitPosition = std::min(r->bitCount, r->bitPosition + count);
    return value;
}

// The first macroblock of an entry.
uint32_t prevMacroblock(const DXVA_VideoPacket_MPEG4Part2& s, int32_t wide) {
    return uint32_t(s.wMacroblockY) * uint32_t(wide) + s.wMacroblockX;
}

// Rounds away from zero by half a period (0 and below go down).
int64_t roundHalf(int64_t x, int64_t half) { return x > 0 ? x + half : x - half; }

}  // namespace

int32_t MPEG4VPMConvertorVLD::BeginPicture(va_context*) {
    collect_bits = 1;
    iqm_loaded = slice_total = prev_slice_mb = prev_slice_location = 0;
    return 0;
}

int32_t MPEG4VPMConvertorVLD::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    VAPictureParameterBufferMPEG4 va{};
    if (ReadPictureParameters(buffer, &va, kPictureBytes) != 0) return -1;
    qv_surface_object* target = PictureTarget(context);
    if (target == nullptr) return -1;
    DXVA_PicParams_MPEG4Part2* p = pictureRecord(context);
    const auto& vol = va.vol_fields.bits;
    const auto& vop = va.vop_fields.bits;
    p->wPicWidth = uint16_t(context->width);
    p->wPicHeight = uint16_t(context->height);
    p->bMacroblockWidthMinus1 = p->bMacroblockHeightMinus1 = 15;
    p->bBlockWidthMinus1 = p->bBlockHeightMinus1 = p->bBPPminus1 = 7;
    p->bPicStructure = 3;
    p->bSecondField = 0;
    p->bRcontrol = uint8_t(vop.vop_rounding_type);
    p->bFieldOrder = uint8_t(vop.top_field_first);
    p->TRD = va.TRD;
    p->TRB = va.TRB;
    p->bFlags = uint8_t((vol.interlaced ? MPEG4_PIC_INTERLACED : 0) | (vol.quant_type ? MPEG4_PIC_QUANT_TYPE : 0) |
                        (vol.quarter_sample ? MPEG4_PIC_QUARTER_SAMPLE : 0) |
                        (vol.data_partitioned ? MPEG4_PIC_DATA_PARTITIONED : 0) |
                        (vol.reversible_vlc ? MPEG4_PIC_REVERSIBLE_VLC : 0) |
                        (vop.alternate_vertical_scan_flag ? MPEG4_PIC_ALTERNATE_VERTICAL_SCAN : 0) | MPEG4_PIC_ALWAYS);
    vop_type = int32_t(vop.vop_coding_type);
    time_resolution = va.vop_time_increment_resolution;
    // The field distances of a B-VOP's field-predicted macroblocks in
    // direct mode: twice its frame distances counted in frame periods (the
    // first B-VOP's TRB, as a decoder takes its frame period). A VOP header
    // in the bitstream gives them from the VOP times instead
    // (ParseBitstream); VA names the frame distances only, and a front end
    // that hands over the macroblock data alone (ffmpeg's) left them 0,
    // which scaled every direct-mode field vector by nothing.
    if (vop_type == kBVop) {
        if (b_period == 0) b_period = va.TRB != 0 ? va.TRB : 1;
        const int64_t period = b_period, half = period / 2;
        p->TRD2 = int32_t(2 * ((int64_t(va.TRD) + half) / period));
        p->TRB2 = int32_t(2 * ((int64_t(va.TRB) + half) / period));
    }
    vop_word = int32_t((uint32_t(vop.vop_coding_type) << 9) | ((va.vop_fcode_backward & 7u) << 6) |
                       ((va.vop_fcode_forward & 7u) << 3) | vop.intra_dc_vlc_thr);

    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, target};
    set.entries[1] = {QV_ROLE_REFERENCE, 0, 0, SurfaceOf(context, va.forward_reference_picture)};
    set.entries[2] = {QV_ROLE_REFERENCE, 1, 0, SurfaceOf(context, va.backward_reference_picture)};
    const int32_t status = PrepareCodec(&set);
    if (status != 0) {
        qv_log_error("PrepareCodec failed!" QV_AT, QV_WHERE);
        return status;
    }
    p->wForwardRefPictureIndex = set.entries[1].bound ? 0 : 0xFFFF;
    p->wBackwardRefPictureIndex = set.entries[2].bound ? 0 : 0xFFFF;
    return 0;
}

int32_t MPEG4VPMConvertorVLD::ConvertSLCT(va_context* context, qv_buffer_object* buffer) {
    const uint64_t count = buffer->num_elements;
    if (count == 0) return 0;
    const uint32_t step = buffer->size;
    if (buffer->data == nullptr || step < kSliceBytes || count * step > uint64_t(uint32_t(buffer->data_size))) {
        qv_log_error("invalid slice parameter buffer: %d elements in %d bytes!" QV_AT, int32_t(count),
                     buffer->data_size, QV_WHERE);
        return -1;
    }
    DXVA_VideoPacket_MPEG4Part2* entries = sliceRecord(context);
    const int32_t room = slctCapacity(context);
    const int32_t wide = std::max(width_mbs, 1);
    for (uint64_t e = 0; e < count; ++e) {
        VASliceParameterBufferMPEG4 va{};
        memcpy(&va, static_cast<const uint8_t*>(buffer->data) + e * step, kSliceBytes);
        // Slices beyond the block are counted, not written: the picture
        // then fails on its slice limit.
        if (slice_count < room) {
            DXVA_VideoPacket_MPEG4Part2& s = entries[slice_count];
            s.wMacroblockX = uint16_t(va.macroblock_number % uint32_t(wide));
            s.wMacroblockY = uint16_t(va.macroblock_number / uint32_t(wide));
            s.dwPacketBitsInBuffer = va.slice_data_size * 8u;
            s.dwPacketDataLocation = va.slice_data_offset + uint32_t(slice_total);
            s.bMBBitOffset = uint8_t(va.macroblock_offset);
            s.wQuantizerScale = uint16_t(va.quant_scale);
            s.wNumberMBsInPacket = uint16_t(uint32_t(mb_count) - va.macroblock_number);
            if (slice_count > 0)
                entries[slice_count - 1].wNumberMBsInPacket =
                    uint16_t(va.macroblock_number - prevMacroblock(entries[slice_count - 1], wide));
        }
        // The picture's data cannot pass 2 GiB: a slice size that would
        // take the running total there is refused, never wrapped.
        if (va.slice_data_size > uint32_t(INT32_MAX - slice_total)) {
            qv_log_error("invalid slice data size: %u!" QV_AT, va.slice_data_size, QV_WHERE);
            return -1;
        }
        slice_total += int32_t(va.slice_data_size);
        ++slice_count;
    }
    return 0;
}

int32_t MPEG4VPMConvertorVLD::ConvertIVQM(va_context* context, qv_buffer_object* buffer) {
    auto* q = static_cast<DXVA_QmatrixData_MPEG4Part2*>(get_codec_buffer(context, kIvqm));
    if (buffer == nullptr) {
        if (iqm_loaded == 0) {
            memcpy(q->bIntraMatrix, kDefaultIntra, 64);
            memcpy(q->bNonIntraMatrix, kDefaultNonIntra, 64);
        }
        return 0;
    }
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < kMatrixBytes) {
        qv_log_error("invalid matrix buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    VAIQMatrixBufferMPEG4 va{};
    memcpy(&va, buffer->data, kMatrixBytes);
    // VA gives the matrices in zig-zag scan order, the record holds them in
    // raster order (as its defaults above).
    for (uint32_t k = 0; k < 64; ++k) {
        q->bIntraMatrix[kQvZigzag8x8[k]] = va.intra_quant_mat[k];
        q->bNonIntraMatrix[kQvZigzag8x8[k]] = va.non_intra_quant_mat[k];
    }
    iqm_loaded = 1;
    return 0;
}

int32_t MPEG4VPMConvertorVLD::EndPicture(va_context* context) {
    if (CopyBits(context, staging, staging_length) != 0) {
        qv_log_error("CopyBits failed!" QV_AT, QV_WHERE);
        return -1;
    }
    const int32_t status = CopyBitsEnd(context);
    staging_length = 0;
    ConvertIVQM(context, nullptr);
    ParseBitstream(context);
    if (status != 0) qv_log_error("CopyBitsEnd failed!" QV_AT, QV_WHERE);
    return status;
}

void MPEG4VPMConvertorVLD::ParseBitstream(va_context* context) {
    DXVA_VideoPacket_MPEG4Part2* entries = sliceRecord(context);
    DXVA_PicParams_MPEG4Part2* p = pictureRecord(context);
    const int32_t room = slctCapacity(context);
    const auto finish = [&] {
        set_codec_buffer_size(context, kSlct, uint32_t(slice_count) * uint32_t(sizeof(DXVA_VideoPacket_MPEG4Part2)));
    };
    if (slice_count >= 1)
        entries[0].wVopWord = uint16_t(vop_word);
    else
        qv_log_error("no slice!!!" QV_AT, QV_WHERE);
    if (qv_va_mpeg4_multi_disabled() == 1 || staging == nullptr || bits_written <= 0) {
        finish();
        return;
    }
    const uint32_t length = uint32_t(bits_written);
    const uint8_t* data = staging;
    reader = {data, data + length, length * 8u, 0};
    const int32_t fcodeForward = (vop_word >> 3) & 7, fcodeBackward = (vop_word >> 6) & 7;
    int32_t markerZeros = 16;
    if (vop_type == kBVop)
        markerZeros = std::max(std::max(fcodeForward, fcodeBackward) + 15, 17);
    else if (vop_type != kIVop)
        markerZeros = fcodeForward + 15;
    const uint32_t quant = slice_count >= 1 ? entries[0].wQuantizerScale : 0;

    uint32_t pos = 0;
    while (pos < length) {
        if (pos + 3 < length && data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 1) {
            const uint8_t code = data[pos + 3];
            reader.bitPosition = (pos + 4) * 8;
            if (code == kGroupOfVop) {
                const int64_t hours = readBits(&reader, 5), minutes = readBits(&reader, 6);
                readBits(&reader, 1);
                const int64_t seconds = readBits(&reader, 6);
                time_base = int32_t(hours * 3600 + minutes * 60 + seconds);
            } else if (code == kVop) {
                readBits(&reader, 2);
                int64_t n = 0;
                while (reader.bitPosition < reader.bitCount && readBits(&reader, 1) == 1) ++n;
                readBits(&reader, 1);
                uint32_t bitsUsed = uint32_t(time_increment_bits);
                if (bitsUsed < 1 || bitsUsed > 16 || peekBits(reader, bitsUsed + 1) % 2 == 0) {
                    bitsUsed = 16;
                    for (uint32_t l = 1; l <= 15; ++l)
                        if (peekBits(reader, l + 1) % 2 == 1) {
                            bitsUsed = l;
                            break;
                        }
                    time_increment_bits = int32_t(bitsUsed);
                }
                const int64_t v = readBits(&reader, bitsUsed);
                // Times are kept in 32 bits; a stream of hostile modulo
                // bits wraps them instead of overflowing.
                if (vop_type == kBVop) {
                    vop_time = int32_t(uint32_t(v + (n + prev_time_base - 1) * int64_t(time_resolution)));
                    if (b_period == 0) b_period = p->TRB != 0 ? p->TRB : 1;
                    const int64_t period = b_period, half = period / 2;
                    const int64_t base = roundHalf(int64_t(ref_time) - p->TRD, half) / period;
                    trd_field = int32_t(uint32_t(2 * (roundHalf(ref_time, half) / period - base)));
                    trb_field = int32_t(uint32_t(2 * (roundHalf(vop_time, half) / period - base)));
                } else {
                    prev_time_base = time_base;
                    time_base = int32_t(uint32_t(n + time_base - 1));
                    vop_time = ref_time = int32_t(uint32_t(v + int64_t(time_base) * time_resolution));
                }
                p->TRD2 = trd_field;
                p->TRB2 = trb_field;
            } else if (code == kUserData) {
                b_period = 0;
                int32_t bits = 0;
                for (uint32_t r = uint32_t(std::max(time_resolution - 1, 0)); r != 0; r >>= 1) ++bits;
                time_increment_bits = std::max(bits, 1);
            }
            pos = (reader.bitPosition + 7) / 8;
            continue;
        }
        if (pos + 1 < length && data[pos] == 0 && data[pos + 1] == 0) {
            reader.bitPosition = pos * 8;
            int32_t zeros = 0;
            while (zeros < 31 && reader.bitPosition < reader.bitCount && peekBits(reader, 1) == 0) {
                readBits(&reader, 1);
                ++zeros;
            }
            if (zeros != markerZeros) {
                qv_log_debug("marker doesn't match with f_code, len :%d" QV_AT, zeros, QV_WHERE);
                ++pos;
                continue;
            }
            readBits(&reader, 1);
            const uint32_t mb = readBits(&reader, uint32_t(mb_address_bits));
            const uint32_t scale = readBits(&reader, 5);
            // A packet must start inside the picture and after the last
            // one: else the entries' macroblock counts would wrap.
            if (mb >= uint32_t(mb_count) || mb <= uint32_t(prev_slice_mb)) {
                qv_log_debug("mb_pos(%d) exceed max mb number (%d)" QV_AT, int32_t(mb), mb_count, QV_WHERE);
                ++pos;
                continue;
            }
            if (scale != quant) {
                qv_log_debug("wQuantizerScaleCode is different with slice_param->quant_scale: %d %d" QV_AT,
                             int32_t(scale), int32_t(quant), QV_WHERE);
                ++pos;
                continue;
            }
            const uint32_t extension = readBits(&reader, 1);
            if (extension != 0) {
                qv_log_debug("header_extension_case: %d" QV_AT, int32_t(extension), QV_WHERE);
                ++pos;
                continue;
            }
            // Packets past the block's room end the scan.
            if (slice_count < 1 || slice_count >= room) break;
            const uint32_t location = reader.bitPosition / 8;
            DXVA_VideoPacket_MPEG4Part2& s = entries[slice_count];
            const int32_t wide = std::max(width_mbs, 1);
            s.wMacroblockX = uint16_t(mb % uint32_t(wide));
            s.wMacroblockY = uint16_t(mb / uint32_t(wide));
            s.bMBBitOffset = uint8_t(reader.bitPosition % 8);
            s.wQuantizerScale = uint16_t(scale);
            s.wNumberMBsInPacket = uint16_t(uint32_t(mb_count) - mb);
            s.dwPacketDataLocation = location;
            s.dwPacketBitsInBuffer = (length - location) * 8u;
            s.wVopWord = uint16_t(vop_word);
            DXVA_VideoPacket_MPEG4Part2& previous = entries[slice_count - 1];
            previous.wNumberMBsInPacket = uint16_t(mb - uint32_t(prev_slice_mb));
            previous.dwPacketBitsInBuffer = (location - uint32_t(prev_slice_location)) * 8u;
            prev_slice_mb = int32_t(mb);
            prev_slice_location = int32_t(location);
            ++slice_count;
            pos = location;
            continue;
        }
        ++pos;
    }
    finish();
}
