// The VC-1 convertor's record work without a context: the picture record
// from libva's picture parameters for each profile, and the field order.
#pragma once

#include <cstdint>

#include <va/va.h>

#include "Server/vpm/Video/vpm_dxva_mpeg2.h"

// The picture record of a picture of the context's size in the profile
// (reference indices are set once the references are bound): 0, or 12 for
// a profile that is not VC-1.
int32_t vc1_fill_picture_record(const VAPictureParameterBufferVC1& va, int32_t profile, int32_t width, int32_t height,
                                DXVA_PictureParameters* p);
// 0 progressive, 1 top field first, 2 bottom field first.
int32_t vc1_field_order(const VAPictureParameterBufferVC1& va);
