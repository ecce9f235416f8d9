// The MPEG-2 convertor's record work without a context: the picture record
// from libva's picture parameters, the field order of a picture, one slice
// entry, and the quantiser matrices.
#pragma once

#include <cstdint>

#include <va/va.h>

#include "Server/vpm/Video/vpm_dxva_mpeg2.h"

// The picture record of a picture of the context's size (the reference
// indices are set once the references are bound). fieldCounter counts the
// field pictures since the last frame picture: the second field of a pair is
// told by it, not by VA's field flags.
void mpeg2_fill_picture_record(const VAPictureParameterBufferMPEG2& va, int32_t width, int32_t height,
                               int32_t* fieldCounter, DXVA_PictureParameters* p);
// 0 progressive, 1 top field first, 2 bottom field first; a field picture
// into the last picture's target keeps that picture's order.
int32_t mpeg2_field_order(const VAPictureParameterBufferMPEG2& va, bool sameTarget, int32_t previousOrder);

// The slices of one picture as the convertor collects them.
struct Mpeg2SliceList {
    DXVA_SliceInfo* entries;
    uint32_t room;  // entries the block holds
    int32_t count;  // slices seen; those past room are counted, not written
};
// Adds one slice whose data will land at bitsWritten. A slice at (0, 0)
// after others starts the picture again: the list and *bitsWritten are
// cleared and true is returned.
bool mpeg2_add_slice(const VASliceParameterBufferMPEG2& va, int32_t widthMbs, Mpeg2SliceList* list,
                     int32_t* bitsWritten);
// The intra and non-intra matrices, in VA's order, both marked loaded.
void mpeg2_fill_matrices(const VAIQMatrixBufferMPEG2& va, DXVA_QmatrixData* q);
