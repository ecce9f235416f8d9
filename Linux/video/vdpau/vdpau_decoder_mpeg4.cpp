// MPEG-4 part 2 pictures: VdpPictureInfoMPEG4Part2 into the MPEG-4 picture
// parameters and matrices, and the video packets of the VOP found in the
// data: the VOP header up to its first macroblock, then every resync marker
// with its packet header.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Linux/video/vdpau/vdpau_bit_reader.h"
#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Linux/video/vdpau/vdpau_translation.h"
#include "Server/vpm/Video/vpm_dxva_mpeg4.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr uint32_t kVopStartCode = 0xB6;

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

uint32_t bit_length(uint32_t value) {
    uint32_t bits = 1;
    while (bits < 32 && (value >> bits) != 0) ++bits;
    return bits;
}

// Skips modulo_time_base: ones up to and including a zero.
bool skip_modulo_time_base(vdpau_bit_reader* reader) {
    uint32_t bit = 1;
    while (bit)
        if (!bit_reader_read(reader, 1, &bit)) return false;
    return true;
}

struct VopState {
    bool forward;   // a forward reference is registered
    bool backward;  // a backward reference is registered
    uint32_t time_bits;
    uint32_t intra_dc_vlc_thr;
    uint32_t coding_type;  // the VOP header's: ffmpeg's picture records give P-VOPs 0
};

// The VOP header after its start code, up to the first macroblock: the
// quantiser, or -1 when the data ends inside it.
int32_t parse_vop_header(vdpau_bit_reader* reader, const VdpPictureInfoMPEG4Part2& info, VopState* vop) {
    uint32_t coding_type = 0, threshold = 0, quant = 0;
    if (!bit_reader_read(reader, 2, &coding_type) || !skip_modulo_time_base(reader) ||
        !bit_reader_skip(reader, vop->time_bits + 3))  // marker, vop_time_increment, marker, vop_coded
        return -1;
    if (vop->forward && !vop->backward && !bit_reader_skip(reader, 1)) return -1;  // vop_rounding_type
    if (!bit_reader_read(reader, 3, &threshold)) return -1;
    // Interlaced VOPs carry top_field_first and alternate_vertical_scan_flag
    // before the quantiser.
    if (info.interlaced && !bit_reader_skip(reader, 2)) return -1;
    if (!bit_reader_read(reader, 5, &quant)) return -1;
    if (vop->forward && !bit_reader_skip(reader, 3)) return -1;   // vop_fcode_forward
    if (vop->backward && !bit_reader_skip(reader, 3)) return -1;  // vop_fcode_backward
    vop->intra_dc_vlc_thr = threshold;
    vop->coding_type = coding_type;
    return int32_t(quant);
}

}  // namespace

void mpeg4_fill_records(const VdpPictureInfoMPEG4Part2& info, int32_t width, int32_t height,
                        DXVA_PicParams_MPEG4Part2* p, DXVA_QmatrixData_MPEG4Part2* q) {
    p->wDecodedPictureIndex = 0;
    p->wPicWidth = uint16_t(width);
    p->wPicHeight = uint16_t(height);
    p->bMacroblockWidthMinus1 = 15;
    p->bMacroblockHeightMinus1 = 15;
    p->bBlockWidthMinus1 = 7;
    p->bBlockHeightMinus1 = 7;
    p->bBPPminus1 = 7;
    p->bPicStructure = 3;
    p->bSecondField = 0;
    p->bRcontrol = info.rounding_control;
    p->bFieldOrder = uint8_t(info.top_field_first & 1);
    p->TRD = info.trd[0];
    p->TRB = info.trb[0];
    p->TRD2 = int32_t(uint32_t(info.trd[1]) * 2);
    p->TRB2 = int32_t(uint32_t(info.trb[1]) * 2);
    p->bFlags = uint8_t((info.short_video_header ? MPEG4_PIC_SHORT_VIDEO_HEADER : 0) |
                        (info.interlaced ? MPEG4_PIC_INTERLACED : 0) | (info.quant_type ? MPEG4_PIC_QUANT_TYPE : 0) |
                        (info.quarter_sample ? MPEG4_PIC_QUARTER_SAMPLE : 0) |
                        (info.alternate_vertical_scan_flag ? MPEG4_PIC_ALTERNATE_VERTICAL_SCAN : 0) | MPEG4_PIC_ALWAYS);
    memcpy(q->bIntraMatrix, info.quant_type ? info.intra_quantizer_matrix : kDefaultIntra, 64);
    memcpy(q->bNonIntraMatrix, info.quant_type ? info.non_intra_quantizer_matrix : kDefaultNonIntra, 64);
}

int32_t mpeg4_parse_packets(const uint8_t* data, uint32_t length, const VdpPictureInfoMPEG4Part2& info, bool forward,
                            bool backward, const mpeg4_geometry& geometry, vdpau_bit_reader* reader,
                            DXVA_VideoPacket_MPEG4Part2* packets, uint32_t* count) {
    VopState vop{forward, backward,
                 info.vop_time_increment_resolution ? bit_length(info.vop_time_increment_resolution - 1u) : 32, 0,
                 info.vop_coding_type};
    // Zero bits of a resync marker before its one.
    const uint32_t prefix =
        !forward    ? 16
        : !backward ? uint32_t(info.vop_fcode_forward) + 15
                    : uint32_t(std::max({info.vop_fcode_forward, info.vop_fcode_backward, uint8_t(2)})) + 15;
    const uint32_t mb_width = geometry.mb_width;
    uint32_t found = 0;
    bool vop_seen = false;
    // Opens a packet at the reader's position (the reader started at byte
    // at); the previous one ends there.
    auto open_packet = [&](uint32_t at, uint32_t macroblock, uint32_t quant) {
        if (found == VDPAU_MAX_MPEG4_PACKETS) {
            qv_log_error("slice count(%d) exceed max slice count limitation (%d)" QV_AT, int32_t(found + 1),
                         int32_t(VDPAU_MAX_MPEG4_PACKETS), QV_WHERE);
            return false;
        }
        const uint64_t bit = uint64_t(at) * 8 + reader->position;
        DXVA_VideoPacket_MPEG4Part2 packet{};
        packet.wMacroblockX = uint16_t(mb_width ? macroblock % mb_width : 0);
        packet.wMacroblockY = uint16_t(mb_width ? macroblock / mb_width : 0);
        packet.dwPacketDataLocation = uint32_t(bit / 8);
        packet.bMBBitOffset = uint8_t(bit % 8);
        packet.wQuantizerScale = uint16_t(quant);
        packet.wVopWord = uint16_t((vop.intra_dc_vlc_thr & 7u) << MPEG4_VOP_INTRA_DC_VLC_THR_SHIFT |
                                   (info.vop_fcode_forward & 7u) << MPEG4_VOP_FCODE_FORWARD_SHIFT |
                                   (info.vop_fcode_backward & 7u) << MPEG4_VOP_FCODE_BACKWARD_SHIFT |
                                   (vop.coding_type & 3u) << MPEG4_VOP_CODING_TYPE_SHIFT);
        // The packet's first macroblock, kept until the next packet or the
        // end of the parse turns it into a count.
        packet.wNumberMBsInPacket = uint16_t(macroblock);
        if (found > 0) {
            DXVA_VideoPacket_MPEG4Part2& previous = packets[found - 1];
            previous.wNumberMBsInPacket =
                uint16_t(macroblock > previous.wNumberMBsInPacket ? macroblock - previous.wNumberMBsInPacket : 0);
            previous.dwPacketBitsInBuffer = (packet.dwPacketDataLocation - previous.dwPacketDataLocation) * 8;
        }
        packets[found++] = packet;
        return true;
    };
    bool bad = false;
    for (uint32_t at = 0; at + 1 < length && !bad; ++at) {
        if (data[at] != 0 || data[at + 1] != 0) continue;
        bit_reader_init(reader, data + at, length - at);
        uint32_t word = 0;
        if (bit_reader_peek(reader, 24, &word) && word == 1) {
            uint32_t code = 0;
            bit_reader_skip(reader, 24);
            if (!bit_reader_read(reader, 8, &code)) break;
            if (code != kVopStartCode) {
                at += 3;
                continue;
            }
            if (vop_seen) {
                qv_log_debug("multi-vop, cannot support!" QV_AT, QV_WHERE);
                break;
            }
            vop_seen = true;
            const int32_t quant = parse_vop_header(reader, info, &vop);
            if (quant < 0) {
                qv_log_error("VOP header cut short!" QV_AT, QV_WHERE);
                bad = true;
            } else if (!open_packet(at, 0, uint32_t(quant))) {
                bad = true;
            } else {
                at += reader->position / 8 - 1;  // on from the first macroblock's byte
            }
            continue;
        }
        if (!vop_seen) continue;
        if (bit_reader_left(reader) < 28) break;
        uint32_t zeros = 0, bit = 0;
        while (zeros < 32 && bit_reader_read(reader, 1, &bit) && bit == 0) ++zeros;
        if (zeros != prefix || bit != 1) {
            qv_log_debug("marker doesn't match with f_code" QV_AT, QV_WHERE);
            continue;
        }
        uint32_t macroblock = 0, quant = 0, extension = 0;
        if (!bit_reader_read(reader, geometry.mb_number_bits, &macroblock)) {
            bad = true;
            break;
        }
        if (macroblock > geometry.mb_count) {
            qv_log_error("mb_pos(%d) exceed max mb number (%d)" QV_AT, int32_t(macroblock), int32_t(geometry.mb_count),
                         QV_WHERE);
            break;
        }
        if (!bit_reader_read(reader, 5, &quant) || !bit_reader_read(reader, 1, &extension)) {
            bad = true;
            break;
        }
        if (extension) {
            qv_log_debug("header extension!" QV_AT, QV_WHERE);
            // modulo_time_base, marker, vop_time_increment, marker,
            // vop_coding_type, intra_dc_vlc_thr, then the f codes.
            if (!skip_modulo_time_base(reader) || !bit_reader_skip(reader, vop.time_bits + 4 + 3) ||
                (forward && !bit_reader_skip(reader, 3)) || (backward && !bit_reader_skip(reader, 3))) {
                bad = true;
                break;
            }
        }
        if (!open_packet(at, macroblock, quant)) bad = true;
    }
    if (bad || found == 0) {
        // A stream the parse could not follow, or no VOP: packets would not
        // describe the picture.
        qv_log_error("invalid MPEG-4 bitstream!" QV_AT, QV_WHERE);
        return -1;
    }
    DXVA_VideoPacket_MPEG4Part2& last = packets[found - 1];
    last.wNumberMBsInPacket =
        uint16_t(geometry.mb_count > last.wNumberMBsInPacket ? geometry.mb_count - last.wNumberMBsInPacket : 0);
    last.dwPacketBitsInBuffer = (length - last.dwPacketDataLocation) * 8;
    *count = found;
    return 0;
}

int32_t qv_vdpau_decoder_mpeg4::render_picture(const render_picture_request& request) {
    const auto* info = picture_info_of<VdpPictureInfoMPEG4Part2>(request);
    if (info == nullptr) return -1;
    auto* p = reinterpret_cast<DXVA_PicParams_MPEG4Part2*>(pfmt_buffer);
    memset(p, 0, sizeof *p);
    if (check_target_and_references(request.target, info->forward_reference, info->backward_reference,
                                    info->top_field_first, &p->wForwardRefPictureIndex,
                                    &p->wBackwardRefPictureIndex) != 0)
        return -1;
    mpeg4_fill_records(*info, width, height, p, reinterpret_cast<DXVA_QmatrixData_MPEG4Part2*>(ivqm_buffer));

    // The VOP is parsed from one contiguous copy of the picture's data.
    uint64_t gathered = 0;
    for (uint32_t i = 0; i < request.bitstream_buffer_count; ++i) {
        const VdpBitstreamBuffer& buffer = request.bitstream_buffers[i];
        if ((buffer.bitstream_bytes != 0 && buffer.bitstream == nullptr) ||
            gathered + buffer.bitstream_bytes > uint64_t(INT32_MAX) / 8) {
            qv_log_error("invalid bitstream buffer %u!" QV_AT, i, QV_WHERE);
            return -1;
        }
        if (gathered + buffer.bitstream_bytes > stream_capacity) {
            const uint64_t capacity = 2 * (gathered + buffer.bitstream_bytes);
            auto* grown = static_cast<uint8_t*>(realloc(stream_buffer, size_t(capacity)));
            if (grown == nullptr) {
                qv_log_error("realloc failed" QV_AT, QV_WHERE);
                return -1;
            }
            stream_buffer = grown;
            stream_capacity = uint32_t(capacity);
        }
        if (buffer.bitstream_bytes) memcpy(stream_buffer + gathered, buffer.bitstream, buffer.bitstream_bytes);
        gathered += buffer.bitstream_bytes;
    }
    const uint32_t length = uint32_t(gathered);
    const auto copy = [&](bitstream_copy* out) {
        uint32_t packets = 0;
        if (mpeg4_parse_packets(stream_buffer, length, *info, p->wForwardRefPictureIndex == 0,
                                p->wBackwardRefPictureIndex == 0, {mb_width, mb_count, mb_number_bits}, bit_reader,
                                reinterpret_cast<DXVA_VideoPacket_MPEG4Part2*>(slct_buffer), &packets) != 0)
            return -1;
        if (length > out->capacity) return -1;
        if (length) memcpy(out->out, stream_buffer, length);
        out->written = length;
        out->entries = packets;
        return 0;
    };
    return copy_into_bitstream(length, uint32_t(sizeof(DXVA_VideoPacket_MPEG4Part2)), copy);
}
