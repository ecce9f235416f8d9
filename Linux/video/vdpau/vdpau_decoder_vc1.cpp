// VC-1 pictures: VdpPictureInfoVC1 into the DXVA picture parameters the VC-1
// decode device reads, the picture's data as one slice (the advanced
// profile's frame start code put in front when the data lacks it).
#include <climits>
#include <cstring>

#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Linux/video/vdpau/vdpau_translation.h"
#include "Server/vpm/Video/vpm_dxva_mpeg2.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr uint32_t kPadding = 128;
constexpr uint8_t kFrameStartCode[4] = {0, 0, 1, 0x0D};

uint8_t bits(uint32_t value, uint32_t width, uint32_t shift) { return uint8_t((value & ((1u << width) - 1)) << shift); }

}  // namespace

void vc1_fill_record(const VdpPictureInfoVC1& info, uint32_t profile, int32_t width, int32_t height,
                     DXVA_PictureParameters* p) {
    const bool advanced = profile == VDP_DECODER_PROFILE_VC1_ADVANCED;
    if (advanced) {
        p->wPicWidthInMBminus1 = uint16_t(width - 1);
        p->wPicHeightInMBminus1 = uint16_t(height - 1);
    } else {
        p->wPicWidthInMBminus1 = uint16_t((width + 15) / 16 - 1);
        p->wPicHeightInMBminus1 = uint16_t((height + 15) / 16 - 1);
    }
    p->bMacroblockWidthMinus1 = 15;
    p->bMacroblockHeightMinus1 = 15;
    p->bBlockWidthMinus1 = 7;
    p->bBlockHeightMinus1 = 7;
    p->bBPPminus1 = 7;
    p->bPicStructure = 3;
    p->bSecondField = 0;
    p->bChromaFormat = 1;
    p->bPicIntra = info.picture_type == 0;
    p->bPicBackwardPrediction = info.picture_type == 3;
    p->bBidirectionalAveragingMode |= advanced ? 0x08 : profile == VDP_DECODER_PROFILE_VC1_MAIN ? 0x84 : 0x80;
    p->bPicSpatialResid8 = bits(info.panscan_flag, 1, 7) | bits(info.refdist_flag, 1, 6) | bits(info.loopfilter, 1, 5) |
                           bits(info.fastuvmc, 1, 4) | bits(info.extended_mv, 1, 3) | bits(info.dquant, 2, 1) |
                           bits(info.vstransform, 1, 0);
    p->bPicOverflowBlocks = bits(info.quantizer, 2, 6) | bits(info.multires, 1, 5) | bits(info.syncmarker, 1, 4) |
                            bits(info.rangered, 1, 3) | bits(info.maxbframes, 3, 0);
    p->bPicDeblockConfined = bits(info.postprocflag, 1, 7) | bits(info.pulldown, 1, 6) | bits(info.interlace, 1, 5) |
                             bits(info.tfcntrflag, 1, 4) | bits(info.finterpflag, 1, 3) | 1u << 2 |
                             bits(info.psf, 1, 1) | bits(info.extended_dmv, 1, 0);
    p->bPicOBMC = bits(info.range_mapy_flag, 1, 7) | bits(info.range_mapy, 3, 4) | bits(info.range_mapuv_flag, 1, 3) |
                  bits(info.range_mapuv, 3, 0);
    p->bPicDeblocked = uint8_t(1u << 1 | bits(info.overlap, 1, 6));
    p->bPicExtrapolation = info.interlace ? 2 : 1;
}

uint64_t vc1_bitstream_room(const VdpBitstreamBuffer* buffers, uint32_t count) {
    uint64_t room = sizeof kFrameStartCode + kPadding - 1;
    for (uint32_t i = 0; i < count; ++i) room += buffers[i].bitstream_bytes;
    return room;
}

int32_t vc1_copy_bitstream(const VdpBitstreamBuffer* buffers, uint32_t count, uint32_t profile, int32_t width,
                           int32_t height, DXVA_SliceInfo* slice, bitstream_copy* copy) {
    uint64_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* data = static_cast<const uint8_t*>(buffers[i].bitstream);
        const uint32_t size = buffers[i].bitstream_bytes;
        if (size != 0 && data == nullptr) {
            qv_log_error("invalid bitstream buffer %u!" QV_AT, i, QV_WHERE);
            return -1;
        }
        if (i == 0 && profile == VDP_DECODER_PROFILE_VC1_ADVANCED &&
            (size < 4 || memcmp(data, kFrameStartCode, 4) != 0)) {
            if (copy->capacity < sizeof kFrameStartCode) return -1;
            memcpy(copy->out, kFrameStartCode, sizeof kFrameStartCode);
            written = sizeof kFrameStartCode;
        }
        if (size > copy->capacity - written) {
            qv_log_error("bitstream larger than its room!" QV_AT, QV_WHERE);
            return -1;
        }
        if (size) memcpy(copy->out + written, data, size);
        written += size;
    }
    const uint64_t padded = (written + kPadding - 1) / kPadding * kPadding;
    if (padded > copy->capacity || padded > UINT32_MAX / 8) return -1;
    memset(copy->out + written, 0, size_t(padded - written));
    memset(slice, 0, sizeof *slice);
    slice->dwSliceBitsInBuffer = uint32_t(padded * 8);
    slice->wNumberMBsInSlice = uint16_t(uint32_t((width + 15) / 16) * uint32_t((height + 15) / 16));
    slice->wQuantizerScaleCode = 1;
    copy->written = padded;
    copy->entries = 1;
    return 0;
}

int32_t qv_vdpau_decoder_vc1::render_picture(const render_picture_request& request) {
    const auto* info = picture_info_of<VdpPictureInfoVC1>(request);
    if (info == nullptr) return -1;
    if (info->slice_count != 1) {
        qv_log_error("not support multi-slice!" QV_AT, QV_WHERE);
        return -1;
    }
    auto* p = reinterpret_cast<DXVA_PictureParameters*>(pfmt_buffer);
    memset(p, 0, sizeof *p);
    if (check_target_and_references(request.target, info->forward_reference, info->backward_reference, 0,
                                    &p->wForwardRefPictureIndex, &p->wBackwardRefPictureIndex) != 0)
        return -1;
    vc1_fill_record(*info, profile, width, height, p);
    const auto copy = [&](bitstream_copy* out) {
        return vc1_copy_bitstream(request.bitstream_buffers, request.bitstream_buffer_count, profile, width, height,
                                  reinterpret_cast<DXVA_SliceInfo*>(slct_buffer), out);
    };
    return copy_into_bitstream(vc1_bitstream_room(request.bitstream_buffers, request.bitstream_buffer_count),
                               uint32_t(sizeof(DXVA_SliceInfo)), copy);
}
