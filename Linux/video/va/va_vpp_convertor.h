// The convertor of video-processing contexts: a VAProcPipelineParameterBuffer
// becomes one blit record of the device layer (scaling, colour fill of the
// background, deinterlacing, blending), run at the end of the picture or,
// when another pipeline of the same picture follows, before it is read.
#pragma once

#include "Linux/video/common/qvdrv_vpp.h"
#include "Linux/video/va/va_convertor.h"

class VPPProcFilter final : public VPMConvertor {
public:
    int32_t BeginPicture(va_context* context) override;
    int32_t EndPicture(va_context* context) override;
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;

    qvdrv_vpp_blt blt{};
    uint32_t second_field_source = 0;  // the surface whose second field was made last
    uint32_t pipelines = 0;            // of the picture, read so far
};
