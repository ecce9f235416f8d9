// The MPEG-2 convertor's record work.
#include "Linux/video/va/va_mpeg2_records.h"

void mpeg2_fill_picture_record(const VAPictureParameterBufferMPEG2& va, int32_t width, int32_t height,
                               int32_t* fieldCounter, DXVA_PictureParameters* p) {
    const auto& ext = va.picture_coding_extension.bits;
    p->bMacroblockWidthMinus1 = p->bMacroblockHeightMinus1 = 15;
    p->bBlockWidthMinus1 = p->bBlockHeightMinus1 = p->bBPPminus1 = 7;
    p->bChromaFormat = 1;
    p->bPicScanFixed = 1;
    p->bPicStructure = uint8_t(ext.picture_structure);
    p->wPicWidthInMBminus1 = uint16_t((width + 15) / 16 - 1);
    if (ext.picture_structure == 3) {
        *fieldCounter = 0;
        p->wPicHeightInMBminus1 = uint16_t((height + 15) / 16 - 1);
        p->bSecondField = 0;
    } else {
        ++*fieldCounter;
        p->wPicHeightInMBminus1 = uint16_t((height / 2 + 15) / 16 - 1);
        p->bSecondField = uint8_t(1 - (*fieldCounter % 2));
    }
    p->bPicIntra = va.picture_coding_type == 1;
    p->bPicBackwardPrediction = va.picture_coding_type == 3;
    p->bPicScanMethod = uint8_t(ext.alternate_scan);
    p->wBitstreamFcodes = uint16_t(va.f_code);
    p->wBitstreamPCEelements =
        uint16_t(ext.intra_dc_precision << 14 | ext.picture_structure << 12 | ext.top_field_first << 11 |
                 ext.frame_pred_frame_dct << 10 | ext.concealment_motion_vectors << 9 | ext.q_scale_type << 8 |
                 ext.intra_vlc_format << 7 | ext.alternate_scan << 6 | ext.progressive_frame << 3);
}

int32_t mpeg2_field_order(const VAPictureParameterBufferMPEG2& va, bool sameTarget, int32_t previousOrder) {
    const auto& ext = va.picture_coding_extension.bits;
    if (ext.picture_structure != 3) return sameTarget ? previousOrder : int32_t(ext.picture_structure);
    if (!ext.progressive_frame) return ext.top_field_first ? 1 : 2;
    return 0;
}

bool mpeg2_add_slice(const VASliceParameterBufferMPEG2& va, int32_t widthMbs, Mpeg2SliceList* list,
                     int32_t* bitsWritten) {
    bool restarted = false;
    if (va.slice_vertical_position == 0 && va.slice_horizontal_position == 0 && list->count > 0) {
        list->count = 0;
        *bitsWritten = 0;
        restarted = true;
    }
    if (uint32_t(list->count) < list->room) {
        DXVA_SliceInfo& s = list->entries[list->count];
        s = {};
        s.wHorizontalPosition = uint16_t(va.slice_horizontal_position);
        s.wVerticalPosition = uint16_t(va.slice_vertical_position);
        s.dwSliceBitsInBuffer = va.slice_data_size * 8;
        s.dwSliceDataLocation = uint32_t(*bitsWritten) + va.slice_data_offset;
        s.wMBbitOffset = uint16_t(va.macroblock_offset);
        s.wQuantizerScaleCode = uint16_t(va.quantiser_scale_code);
        s.wNumberMBsInSlice = uint16_t(uint32_t(widthMbs) - va.slice_horizontal_position);
        if (list->count > 0) {
            DXVA_SliceInfo& previous = list->entries[list->count - 1];
            if (previous.wVerticalPosition == s.wVerticalPosition)
                previous.wNumberMBsInSlice = uint16_t(s.wHorizontalPosition - previous.wHorizontalPosition);
        }
    }
    ++list->count;
    return restarted;
}

void mpeg2_fill_matrices(const VAIQMatrixBufferMPEG2& va, DXVA_QmatrixData* q) {
    q->bNewQmatrix[0] = q->bNewQmatrix[1] = 1;
    q->bNewQmatrix[2] = q->bNewQmatrix[3] = 0;
    for (int k = 0; k < 64; ++k) {
        q->Qmatrix[0][k] = va.intra_quantiser_matrix[k];
        q->Qmatrix[1][k] = va.non_intra_quantiser_matrix[k];
    }
}
