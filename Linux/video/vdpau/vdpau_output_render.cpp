// Composition into output surfaces (output and bitmap surfaces blended
// onto an output surface). Not part of the driver yet: the functions check
// their handles and answer VDP_STATUS_NO_IMPLEMENTATION.
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Server/vpm/common/qv_log.h"

namespace {

VdpStatus not_built(uint32_t destination, const char* function, int line) {
    const VdpStatus status = vdpau_check_object(destination, VDPAU_OBJECT_SURFACE, function, line, nullptr, nullptr);
    if (status != VDP_STATUS_OK) return status;
    qv_log_error("output surface rendering is not available!" QV_AT, function, line);
    return VDP_STATUS_NO_IMPLEMENTATION;
}

}  // namespace

VdpStatus qv_vdp_output_surface_render_output_surface(VdpOutputSurface destination_surface, VdpRect const*,
                                                      VdpOutputSurface, VdpRect const*, VdpColor const*,
                                                      VdpOutputSurfaceRenderBlendState const*, uint32_t) {
    return not_built(destination_surface, VDPAU_HERE);
}

VdpStatus qv_vdp_output_surface_render_bitmap_surface(VdpOutputSurface destination_surface, VdpRect const*,
                                                      VdpBitmapSurface, VdpRect const*, VdpColor const*,
                                                      VdpOutputSurfaceRenderBlendState const*, uint32_t) {
    return not_built(destination_surface, VDPAU_HERE);
}
