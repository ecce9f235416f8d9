// The VC-1 convertor's record work.
#include "Linux/video/va/va_vc1_records.h"

namespace {

uint8_t flag(uint32_t value, uint32_t position) { return uint8_t((value & 1u) << position); }

}  // namespace

int32_t vc1_field_order(const VAPictureParameterBufferVC1& va) {
    if (va.picture_fields.bits.frame_coding_mode == 0) return 0;
    return va.picture_fields.bits.top_field_first ? 1 : 2;
}

int32_t vc1_fill_picture_record(const VAPictureParameterBufferVC1& va, int32_t profile, int32_t width, int32_t height,
                                DXVA_PictureParameters* p) {
    const auto& seq = va.sequence_fields.bits;
    const auto& entry = va.entrypoint_fields.bits;
    const auto& range = va.range_mapping_fields.bits;
    switch (profile) {
    case VAProfileVC1Simple:
    case VAProfileVC1Main:
        p->bBidirectionalAveragingMode = uint8_t(profile == VAProfileVC1Main ? 0x84 : 0x80);
        p->wPicWidthInMBminus1 = uint16_t((width + 15) / 16 - 1);
        p->wPicHeightInMBminus1 = uint16_t((height + 15) / 16 - 1);
        break;
    case VAProfileVC1Advanced:
        p->bBidirectionalAveragingMode = 0x08;
        p->wPicWidthInMBminus1 = uint16_t(width - 1);
        p->wPicHeightInMBminus1 = uint16_t(height - 1);
        break;
    default: return 12;
    }
    p->bMacroblockWidthMinus1 = p->bMacroblockHeightMinus1 = 15;
    p->bBlockWidthMinus1 = p->bBlockHeightMinus1 = p->bBPPminus1 = 7;
    p->bPicStructure = 3;
    p->bSecondField = 0;
    p->bPicIntra = va.picture_fields.bits.picture_type == 0;
    p->bPicBackwardPrediction = va.picture_fields.bits.picture_type == 2;
    p->bChromaFormat = 1;
    p->bPicExtrapolation = seq.interlace ? 2 : 1;
    p->bPicDeblocked = seq.overlap ? 66 : 2;
    p->bPicSpatialResid8 =
        uint8_t(flag(entry.panscan_flag, 7) | flag(va.reference_fields.bits.reference_distance_flag, 6) |
                flag(entry.loopfilter, 5) | flag(va.fast_uvmc_flag, 4) | flag(va.mv_fields.bits.extended_mv_flag, 3) |
                (va.pic_quantizer_fields.bits.dquant & 3u) << 1 |
                flag(va.transform_fields.bits.variable_sized_transform_flag, 0));
    p->bPicOverflowBlocks = uint8_t((va.pic_quantizer_fields.bits.quantizer & 3u) << 6 | flag(seq.multires, 5) |
                                    flag(seq.syncmarker, 4) | flag(seq.rangered, 3) | (seq.max_b_frames & 7u));
    p->bPicDeblockConfined = uint8_t(flag(va.post_processing != 0, 7) | flag(seq.pulldown, 6) | flag(seq.interlace, 5) |
                                     flag(seq.tfcntrflag, 4) | flag(seq.finterpflag, 3) | 1u << 2 | flag(seq.psf, 1) |
                                     flag(va.mv_fields.bits.extended_dmv_flag, 0));
    p->bPicOBMC =
        uint8_t(flag(range.luma_flag, 7) | (range.luma & 7u) << 4 | flag(range.chroma_flag, 3) | (range.chroma & 7u));
    return 0;
}
