// The video mixer: the device's feature, parameter and attribute tables and
// the one operation that reads and writes them, and the render that turns a
// video surface into an output surface through the video-process device.
#pragma once

#include <cstdint>

#include "Linux/video/vdpau/vdpau_objects.h"

enum vdpau_mixer_operation : uint32_t {
    VDPAU_MIXER_QUERY_FEATURE = 0,
    VDPAU_MIXER_QUERY_PARAMETER = 1,
    VDPAU_MIXER_QUERY_ATTRIBUTE = 2,
    VDPAU_MIXER_PARAMETER_RANGE = 3,
    VDPAU_MIXER_ATTRIBUTE_RANGE = 4,
    VDPAU_MIXER_SET_FEATURE_ENABLES = 5,
    VDPAU_MIXER_SET_ATTRIBUTES = 6,
    VDPAU_MIXER_GET_FEATURE_SUPPORT = 7,
    VDPAU_MIXER_GET_FEATURE_ENABLES = 8,
    VDPAU_MIXER_GET_PARAMETERS = 9,
    VDPAU_MIXER_GET_ATTRIBUTES = 10,
};

struct mixer_request {
    uint32_t operation;
    uint32_t id;
    uint32_t count;
    const uint32_t* ids;
    const void* values;  // per operation: VdpBool list, or a list of value pointers
    uint32_t first;
    uint32_t second;
};

// The faults the GPU stopped the device's submissions on so far. The GPU
// runs a submission when it is made, so a video-process pass it refused
// (a blend or conversion the engine does not carry out, which leaves the
// destination as it was) shows at once as a higher count.
uint64_t vdpau_gpu_faults(const vdpau_device* device);

// Every feature supported, none enabled; parameter and attribute ranges.
void vdpau_mixer_set_defaults(vdpau_device* device);
// VDP_STATUS_OK, or the status of an id beyond its table or a missing list
// (or VDP_STATUS_INVALID_VALUE for a CSC matrix the video processor cannot
// carry out: one not of the form qv_vdp_generate_csc_matrix writes).
VdpStatus operate_mixer(vdpau_device* device, mixer_request* request);

// The colour standard and procamp of a CSC matrix of the form
// qv_vdp_generate_csc_matrix writes (studio-range YCbCr of BT.601, BT.709 or
// SMPTE 240M to full-range RGB, the procamp applied); false for any other
// matrix. The video processor converts with its own matrix of the
// surface's standard and carries the procamp out in its YUV adjustment.
bool qv_vdp_csc_procamp(const VdpCSCMatrix& matrix, VdpColorStandard* standard, VdpProcamp* procamp);
