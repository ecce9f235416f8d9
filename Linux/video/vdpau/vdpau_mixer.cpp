// The video mixer's tables and operations, and its render.
#include "Linux/video/vdpau/vdpau_mixer.h"

#include <cstring>
#include <vector>

#include "Linux/video/common/qv_dump.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr int32_t kDumpCodecContext = 2;
constexpr int32_t kDumpEventDestroyMixer = 12;
constexpr int32_t kDumpEventRender = 13;

constexpr VPM_GUID kVideoProcBobDevice = {0x335aa36e, 0x7884, 0x43a4, {0x9c, 0x91, 0x7f, 0x87, 0xfa, 0xf3, 0xe3, 0x7e}};

struct Range {
    uint32_t minimum;
    uint32_t maximum;
};
// By VdpVideoMixerParameter: surface width, height, chroma type, layers.
constexpr Range kParameterRanges[VDPAU_MIXER_PARAMETERS] = {{0, 4096}, {0, 2304}, {0, 0}, {0, 0}};

// Which table an operation reads, and what it answers for an id beyond it.
struct TableOf {
    uint32_t size;
    VdpStatus beyond;
};
TableOf table_of(uint32_t operation) {
    switch (operation) {
    case VDPAU_MIXER_QUERY_FEATURE:
    case VDPAU_MIXER_SET_FEATURE_ENABLES:
    case VDPAU_MIXER_GET_FEATURE_SUPPORT:
    case VDPAU_MIXER_GET_FEATURE_ENABLES: return {VDPAU_MIXER_FEATURES, VDP_STATUS_INVALID_VIDEO_MIXER_FEATURE};
    case VDPAU_MIXER_QUERY_PARAMETER:
    case VDPAU_MIXER_PARAMETER_RANGE:
    case VDPAU_MIXER_GET_PARAMETERS: return {VDPAU_MIXER_PARAMETERS, VDP_STATUS_INVALID_VIDEO_MIXER_PARAMETER};
    default: return {VDPAU_MIXER_ATTRIBUTES, VDP_STATUS_INVALID_VIDEO_MIXER_ATTRIBUTE};
    }
}

bool is_list_operation(uint32_t operation) { return operation >= VDPAU_MIXER_SET_FEATURE_ENABLES; }

void store_attribute(vdpau_device* device, uint32_t id, const void* value) {
    vdpau_mixer_value& entry = device->mixer_attributes[id];
    switch (id) {
    case VDP_VIDEO_MIXER_ATTRIBUTE_BACKGROUND_COLOR: memcpy(&device->background, value, sizeof(VdpColor)); break;
    case VDP_VIDEO_MIXER_ATTRIBUTE_CSC_MATRIX:
        memcpy(&device->csc_matrix, value, sizeof(VdpCSCMatrix));
        // Checked before anything was stored.
        device->csc_set = qv_vdp_csc_procamp(device->csc_matrix, &device->csc_standard, &device->csc_procamp);
        break;
    case VDP_VIDEO_MIXER_ATTRIBUTE_SKIP_CHROMA_DEINTERLACE:
        memcpy(&device->skip_chroma_deinterlace, value, sizeof(uint8_t));
        break;
    default:  // the levels and luma keys: floats
        memcpy(&entry.value, value, sizeof(float));
        break;
    }
}

void load_attribute(const vdpau_device* device, uint32_t id, void* value) {
    switch (id) {
    case VDP_VIDEO_MIXER_ATTRIBUTE_BACKGROUND_COLOR: memcpy(value, &device->background, sizeof(VdpColor)); break;
    case VDP_VIDEO_MIXER_ATTRIBUTE_CSC_MATRIX: memcpy(value, &device->csc_matrix, sizeof(VdpCSCMatrix)); break;
    case VDP_VIDEO_MIXER_ATTRIBUTE_SKIP_CHROMA_DEINTERLACE:
        memcpy(value, &device->skip_chroma_deinterlace, sizeof(uint8_t));
        break;
    default: memcpy(value, &device->mixer_attributes[id].value, sizeof(float)); break;
    }
}

}  // namespace

void vdpau_mixer_set_defaults(vdpau_device* device) {
    for (vdpau_mixer_feature& f : device->mixer_features) f = {1, 0};
    for (uint32_t i = 0; i < VDPAU_MIXER_PARAMETERS; ++i)
        device->mixer_parameters[i] = {1, kParameterRanges[i].minimum, kParameterRanges[i].maximum, 0};
    for (vdpau_mixer_value& a : device->mixer_attributes) a = {1, 0, 0, 0};
}

VdpStatus operate_mixer(vdpau_device* device, mixer_request* request) {
    const uint32_t op = request->operation;
    const TableOf table = table_of(op);
    // Every id is checked before any table is touched.
    if (is_list_operation(op)) {
        if (request->count != 0 && (request->ids == nullptr || request->values == nullptr)) {
            qv_log_error("invalid input!" QV_AT, QV_WHERE);
            return VDP_STATUS_INVALID_POINTER;
        }
        for (uint32_t i = 0; i < request->count; ++i) {
            if (request->ids[i] >= table.size) {
                qv_log_error("invalid mixer id: %u!" QV_AT, request->ids[i], QV_WHERE);
                return table.beyond;
            }
        }
    } else if (request->id >= table.size) {
        qv_log_error("invalid mixer id: %u!" QV_AT, request->id, QV_WHERE);
        return table.beyond;
    }
    // A CSC matrix the video processor cannot carry out is refused before
    // any value is stored: it converts with its own matrix and applies the
    // procamp in its YUV adjustment.
    if (op == VDPAU_MIXER_SET_ATTRIBUTES) {
        const auto* values = static_cast<void const* const*>(request->values);
        for (uint32_t i = 0; i < request->count; ++i) {
            if (request->ids[i] != VDP_VIDEO_MIXER_ATTRIBUTE_CSC_MATRIX || values[i] == nullptr) continue;
            VdpCSCMatrix m;
            memcpy(&m, values[i], sizeof m);
            VdpColorStandard standard;
            VdpProcamp procamp;
            if (!qv_vdp_csc_procamp(m, &standard, &procamp)) {
                qv_log_error("a CSC matrix of no standard and procamp!" QV_AT, QV_WHERE);
                return VDP_STATUS_INVALID_VALUE;
            }
        }
    }
    const auto* bools = static_cast<const VdpBool*>(request->values);
    auto* outBools = static_cast<VdpBool*>(const_cast<void*>(request->values));
    const auto* inValues = static_cast<void const* const*>(request->values);
    const auto* outValues = static_cast<void* const*>(request->values);
    switch (op) {
    case VDPAU_MIXER_QUERY_FEATURE: request->first = device->mixer_features[request->id].supported; break;
    case VDPAU_MIXER_QUERY_PARAMETER: request->first = device->mixer_parameters[request->id].supported; break;
    case VDPAU_MIXER_QUERY_ATTRIBUTE: request->first = device->mixer_attributes[request->id].supported; break;
    case VDPAU_MIXER_PARAMETER_RANGE:
        request->first = device->mixer_parameters[request->id].minimum;
        request->second = device->mixer_parameters[request->id].maximum;
        break;
    case VDPAU_MIXER_ATTRIBUTE_RANGE:
        request->first = device->mixer_attributes[request->id].minimum;
        request->second = device->mixer_attributes[request->id].maximum;
        break;
    case VDPAU_MIXER_SET_FEATURE_ENABLES:
        for (uint32_t i = 0; i < request->count; ++i) device->mixer_features[request->ids[i]].enabled = bools[i];
        break;
    case VDPAU_MIXER_SET_ATTRIBUTES:
        for (uint32_t i = 0; i < request->count; ++i)
            if (inValues[i] != nullptr) store_attribute(device, request->ids[i], inValues[i]);
        break;
    case VDPAU_MIXER_GET_FEATURE_SUPPORT:
        for (uint32_t i = 0; i < request->count; ++i)
            outBools[i] = device->mixer_features[request->ids[i]].supported ? VDP_TRUE : VDP_FALSE;
        break;
    case VDPAU_MIXER_GET_FEATURE_ENABLES:
        for (uint32_t i = 0; i < request->count; ++i)
            outBools[i] = device->mixer_features[request->ids[i]].enabled ? VDP_TRUE : VDP_FALSE;
        break;
    case VDPAU_MIXER_GET_PARAMETERS:
        for (uint32_t i = 0; i < request->count; ++i)
            if (outValues[i] != nullptr)
                memcpy(outValues[i], &device->mixer_parameters[request->ids[i]].value, sizeof(uint32_t));
        break;
    case VDPAU_MIXER_GET_ATTRIBUTES:
        for (uint32_t i = 0; i < request->count; ++i)
            if (outValues[i] != nullptr) load_attribute(device, request->ids[i], outValues[i]);
        break;
    default: return VDP_STATUS_ERROR;
    }
    return VDP_STATUS_OK;
}

namespace {

// A query on the device: the operation's first (and second) result.
VdpStatus query(VdpDevice device, uint32_t op, uint32_t id, uint32_t* first, uint32_t* second, const char* function,
                int line) {
    vdpau_device* state = nullptr;
    VdpStatus status = vdpau_check_device(device, function, line, nullptr, &state);
    if (status != VDP_STATUS_OK) return status;
    if (first == nullptr || (op >= VDPAU_MIXER_PARAMETER_RANGE && second == nullptr)) {
        qv_log_error("invalid input!" QV_AT, function, line);
        return VDP_STATUS_INVALID_POINTER;
    }
    mixer_request request{op, id, 0, nullptr, nullptr, 0, 0};
    {
        vdpau_device_lock lock(state);
        status = operate_mixer(state, &request);
    }
    if (status != VDP_STATUS_OK) {
        qv_log_error("operate_mixer failed!" QV_AT, function, line);
        return status;
    }
    *first = request.first;
    if (second) *second = request.second;
    return VDP_STATUS_OK;
}

// A list operation on a mixer's device.
VdpStatus on_mixer(VdpVideoMixer mixer, uint32_t op, uint32_t count, const uint32_t* ids, const void* values,
                   const char* function, int line) {
    vdpau_device* state = nullptr;
    VdpStatus status = vdpau_check_object(mixer, VDPAU_OBJECT_MIXER, function, line, nullptr, &state);
    if (status != VDP_STATUS_OK) return status;
    mixer_request request{op, 0, count, ids, values, 0, 0};
    {
        vdpau_device_lock lock(state);
        status = operate_mixer(state, &request);
    }
    if (status != VDP_STATUS_OK) qv_log_error("operate_mixer failed!" QV_AT, function, line);
    return status;
}

VdpStatus query_bool(VdpDevice device, uint32_t op, uint32_t id, VdpBool* out, const char* function, int line) {
    uint32_t value = 0;
    const VdpStatus status = query(device, op, id, out ? &value : nullptr, nullptr, function, line);
    if (status == VDP_STATUS_OK) *out = value ? VDP_TRUE : VDP_FALSE;
    return status;
}

VdpStatus query_range(VdpDevice device, uint32_t op, uint32_t id, void* min_value, void* max_value,
                      const char* function, int line) {
    uint32_t low = 0, high = 0;
    const VdpStatus status =
        query(device, op, id, min_value ? &low : nullptr, max_value ? &high : nullptr, function, line);
    if (status != VDP_STATUS_OK) return status;
    memcpy(min_value, &low, sizeof low);
    memcpy(max_value, &high, sizeof high);
    return VDP_STATUS_OK;
}

}  // namespace

VdpStatus qv_vdp_video_mixer_query_feature_support(VdpDevice device, VdpVideoMixerFeature feature,
                                                   VdpBool* is_supported) {
    return query_bool(device, VDPAU_MIXER_QUERY_FEATURE, feature, is_supported, VDPAU_HERE);
}
VdpStatus qv_vdp_video_mixer_query_parameter_support(VdpDevice device, VdpVideoMixerParameter parameter,
                                                     VdpBool* is_supported) {
    return query_bool(device, VDPAU_MIXER_QUERY_PARAMETER, parameter, is_supported, VDPAU_HERE);
}
VdpStatus qv_vdp_video_mixer_query_attribute_support(VdpDevice device, VdpVideoMixerAttribute attribute,
                                                     VdpBool* is_supported) {
    return query_bool(device, VDPAU_MIXER_QUERY_ATTRIBUTE, attribute, is_supported, VDPAU_HERE);
}
VdpStatus qv_vdp_video_mixer_query_parameter_value_range(VdpDevice device, VdpVideoMixerParameter parameter,
                                                         void* min_value, void* max_value) {
    return query_range(device, VDPAU_MIXER_PARAMETER_RANGE, parameter, min_value, max_value, VDPAU_HERE);
}
VdpStatus qv_vdp_video_mixer_query_attribute_value_range(VdpDevice device, VdpVideoMixerAttribute attribute,
                                                         void* min_value, void* max_value) {
    return query_range(device, VDPAU_MIXER_ATTRIBUTE_RANGE, attribute, min_value, max_value, VDPAU_HERE);
}

VdpStatus qv_vdp_video_mixer_set_feature_enables(VdpVideoMixer mixer, uint32_t feature_count,
                                                 VdpVideoMixerFeature const* features, VdpBool const* feature_enables) {
    return on_mixer(mixer, VDPAU_MIXER_SET_FEATURE_ENABLES, feature_count, features, feature_enables, VDPAU_HERE);
}
VdpStatus qv_vdp_video_mixer_set_attribute_values(VdpVideoMixer mixer, uint32_t attribute_count,
                                                  VdpVideoMixerAttribute const* attributes,
                                                  void const* const* attribute_values) {
    return on_mixer(mixer, VDPAU_MIXER_SET_ATTRIBUTES, attribute_count, attributes, attribute_values, VDPAU_HERE);
}
VdpStatus qv_vdp_video_mixer_get_feature_support(VdpVideoMixer mixer, uint32_t feature_count,
                                                 VdpVideoMixerFeature const* features, VdpBool* feature_supports) {
    return on_mixer(mixer, VDPAU_MIXER_GET_FEATURE_SUPPORT, feature_count, features, feature_supports, VDPAU_HERE);
}
VdpStatus qv_vdp_video_mixer_get_feature_enables(VdpVideoMixer mixer, uint32_t feature_count,
                                                 VdpVideoMixerFeature const* features, VdpBool* feature_enables) {
    return on_mixer(mixer, VDPAU_MIXER_GET_FEATURE_ENABLES, feature_count, features, feature_enables, VDPAU_HERE);
}
VdpStatus qv_vdp_video_mixer_get_parameter_values(VdpVideoMixer mixer, uint32_t parameter_count,
                                                  VdpVideoMixerParameter const* parameters,
                                                  void* const* parameter_values) {
    return on_mixer(mixer, VDPAU_MIXER_GET_PARAMETERS, parameter_count, parameters, parameter_values, VDPAU_HERE);
}
VdpStatus qv_vdp_video_mixer_get_attribute_values(VdpVideoMixer mixer, uint32_t attribute_count,
                                                  VdpVideoMixerAttribute const* attributes,
                                                  void* const* attribute_values) {
    return on_mixer(mixer, VDPAU_MIXER_GET_ATTRIBUTES, attribute_count, attributes, attribute_values, VDPAU_HERE);
}

VdpStatus qv_vdp_video_mixer_create(VdpDevice device, uint32_t, VdpVideoMixerFeature const*, uint32_t,
                                    VdpVideoMixerParameter const*, void const* const*, VdpVideoMixer* mixer) {
    vdpau_object* device_object = nullptr;
    vdpau_device* state = nullptr;
    const VdpStatus status = vdpau_check_device(device, VDPAU_HERE, &device_object, &state);
    if (status != VDP_STATUS_OK) return status;
    if (mixer == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    {
        vdpau_device_lock lock(state);
        if (state->vpp_device == nullptr) {
            qvdrv_vpp_param vpp{};
            vpp.mode_guid = &kVideoProcBobDevice;
            vpp.width = 640;
            vpp.height = 480;
            if (create_video_process_device(state->qvdrv, &vpp) != 0) {
                qv_log_error("create_video_process failed!" QV_AT, "create_video_mixer", __LINE__);
                qv_log_error("create_video_mixer failed!" QV_AT, QV_WHERE);
                return VDP_STATUS_ERROR;
            }
            state->vpp_device = vpp.vpp_device;
        }
    }
    return vdpau_register_object(VDPAU_OBJECT_MIXER, device_object, nullptr, 0, mixer, VDPAU_HERE);
}

int32_t destroy_mixer(vdpau_object* object) {
    vdpau_device* device = vdpau_device_of(object);
    if (object == nullptr || device == nullptr) {
        qv_log_error("invalid handle!" QV_AT, "destroy_mixer", __LINE__);
        return -1;
    }
    // The mixer's state is the device's; nothing of its own to release.
    qv_dump_info_record(kDumpCodecContext, kDumpEventDestroyMixer, 1);
    { vdpau_device_lock lock(device); }
    qv_dump_info_record(kDumpCodecContext, kDumpEventDestroyMixer, -1);
    free_object_id(object->handle);
    return 0;
}

VdpStatus qv_vdp_video_mixer_destroy(VdpVideoMixer mixer) {
    return vdpau_destroy_handle(mixer, VDPAU_OBJECT_MIXER, VDPAU_HERE);
}

namespace {

qvdrv_rect to_qvdrv(const VdpRect& r) { return {int32_t(r.x0), int32_t(r.x1), int32_t(r.y0), int32_t(r.y1)}; }

bool same_rect(const VdpRect& a, const VdpRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

int32_t fill_black(vdpau_device* device, vdpau_surface* surface) {
    qvdrv_vpp_blt blt{};
    blt.vpp_device = device->vpp_device;
    blt.src = blt.dst = surface->desc.resource;
    blt.src_format = blt.dst_format = surface->desc.format;
    blt.src_rect = blt.dst_rect = {0, int32_t(surface->desc.width), 0, int32_t(surface->desc.height)};
    blt.op = QVDRV_VPP_FILL;
    blt.fill_kind = QVDRV_FILL_BLACK;
    return execute_video_process_device(device->qvdrv, &blt);
}

int32_t render_video_mixer(vdpau_device* device, vdpau_surface* source, vdpau_surface* destination,
                           const VdpRect* source_rect, const VdpRect* destination_video_rect,
                           VdpVideoMixerPictureStructure structure) {
    const VdpRect src = source_rect ? *source_rect : VdpRect{0, 0, source->desc.width, source->desc.height};
    const VdpRect dst = destination_video_rect ? *destination_video_rect
                                               : VdpRect{0, 0, destination->desc.width, destination->desc.height};
    bool clear = false;
    if (destination->dirty) {
        destination->dirty = 0;
        clear = dst.x1 - dst.x0 != destination->desc.width || dst.y1 - dst.y0 != destination->desc.height;
    }
    if (clear || !same_rect(dst, destination->last_video_rect)) {
        if (fill_black(device, destination) != 0) {
            qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    qvdrv_vpp_blt blt{};
    blt.vpp_device = device->vpp_device;
    blt.src = source->desc.resource;
    blt.src_rect = to_qvdrv(src);
    blt.dst_rect = to_qvdrv(dst);
    blt.src_format = source->desc.format;
    blt.dst_format = destination->desc.format;
    blt.two_pass = 1;
    blt.scale_surface = device->vpp_cache;
    blt.dst = destination->desc.resource;
    if (device->csc_set) {
        // The processor converts with the matrix of the surface's standard
        // (BT.709 from 1280 x 720 on, else BT.601): a matrix of another
        // standard would come out in the wrong colours.
        const bool hd = source->desc.width >= 1280 && source->desc.height >= 720;
        const VdpColorStandard chip = hd ? VDP_COLOR_STANDARD_ITUR_BT_709 : VDP_COLOR_STANDARD_ITUR_BT_601;
        if (device->csc_standard != chip) {
            qv_log_error("the CSC matrix's standard %d is not the video processor's %d for a %ux%u surface!" QV_AT,
                         int(device->csc_standard), int(chip), source->desc.width, source->desc.height, QV_WHERE);
            return -1;
        }
        // Brightness in 10-bit luma steps (an RGB offset b is b x 219 x 4
        // of them), hue in degrees (the matrix turns Cb toward -Cr where
        // the processor turns U toward V).
        const VdpProcamp& p = device->csc_procamp;
        blt.balance = 1;
        blt.brightness = p.brightness * 876.0f;
        blt.contrast = p.contrast;
        blt.saturation = p.saturation;
        blt.hue = -p.hue * 57.29577951f;
    }
    if (structure == VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME) {
        blt.op = QVDRV_VPP_BLIT;
    } else {
        const bool top = structure == VDP_VIDEO_MIXER_PICTURE_STRUCTURE_TOP_FIELD;
        const bool first = (source->top_field_first == 1) == top;
        if (source != device->last_first_field) {
            if (!first) qv_log_error("lacks of 2nd field output surface. but still do deinterlace!" QV_AT, QV_WHERE);
            if (create_qvdrv_surface_shadow(device->qvdrv, &destination->desc, &device->field_shadow) != 0) {
                qv_log_error("create_qvdrv_surface_shadow failed!" QV_AT, QV_WHERE);
                return -1;
            }
            device->last_first_field = source;
            blt.op = QVDRV_VPP_DEINTERLACE_TWO;
            blt.dst2 = device->field_shadow.resource;
            blt.field = source->top_field_first == 1 ? 1 : 2;
        } else {
            if (first) qv_log_error("FIXME: decoder-DI is not matching with APP!" QV_AT, QV_WHERE);
            blt.op = QVDRV_VPP_BLIT;
            blt.src = device->field_shadow.resource;
            blt.src_format = device->field_shadow.format;
            blt.src_rect = blt.dst_rect;
        }
    }
    const int32_t status = execute_video_process_device(device->qvdrv, &blt);
    // The intermediate surface goes back to the cache even when a pass
    // failed after making it (making a new one released the old): the
    // device releases it.
    device->vpp_cache = blt.scale_surface;
    if (status != 0) {
        qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    destination->last_video_rect = dst;
    return 0;
}

VdpStatus surface_of(uint32_t handle, vdpau_surface** surface, const char* function, int line) {
    vdpau_object* object = nullptr;
    const VdpStatus status = vdpau_check_object(handle, VDPAU_OBJECT_SURFACE, function, line, &object, nullptr);
    if (status != VDP_STATUS_OK) return status;
    *surface = static_cast<vdpau_surface*>(object->payload);
    return *surface != nullptr ? VDP_STATUS_OK : VDP_STATUS_INVALID_HANDLE;
}

// A layer's rectangles (its whole surface, the whole destination, where
// the application names none).
VdpRect layer_source(const VdpLayer& layer, const vdpau_surface* surface) {
    return layer.source_rect ? *layer.source_rect : VdpRect{0, 0, surface->desc.width, surface->desc.height};
}
VdpRect layer_destination(const VdpLayer& layer, const vdpau_surface* destination) {
    return layer.destination_rect ? *layer.destination_rect
                                  : VdpRect{0, 0, destination->desc.width, destination->desc.height};
}

// The blender weighs a layer by its own alpha in a copy between two
// surfaces of one format: no scaling, no conversion.
bool layer_drawable(const VdpLayer& layer, const vdpau_surface* surface, const vdpau_surface* destination) {
    const VdpRect s = layer_source(layer, surface), d = layer_destination(layer, destination);
    return surface->rgba_format == destination->rgba_format && s.x1 > s.x0 && s.y1 > s.y0 &&
           s.x1 - s.x0 == d.x1 - d.x0 && s.y1 - s.y0 == d.y1 - d.y0 && s.x1 <= surface->desc.width &&
           s.y1 <= surface->desc.height && d.x1 <= destination->desc.width && d.y1 <= destination->desc.height;
}

// A layer over the mixed picture: VDPAU composites each layer by its
// alpha, source over destination (colours not premultiplied).
int32_t render_layer(vdpau_device* device, const VdpLayer& layer, vdpau_surface* surface, vdpau_surface* destination) {
    qvdrv_vpp_blt blt{};
    blt.vpp_device = device->vpp_device;
    blt.src = surface->desc.resource;
    blt.dst = destination->desc.resource;
    blt.src_rect = to_qvdrv(layer_source(layer, surface));
    blt.dst_rect = to_qvdrv(layer_destination(layer, destination));
    blt.src_format = surface->desc.format;
    blt.dst_format = destination->desc.format;
    blt.op = QVDRV_VPP_BLIT;
    blt.blend = QVDRV_BLEND_STRAIGHT;
    blt.blend_per_pixel = 1;
    blt.blend_alpha = 255;
    if (execute_video_process_device(device->qvdrv, &blt) != 0) {
        qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

}  // namespace

uint64_t vdpau_gpu_faults(const vdpau_device* device) {
    return qvdrv_context_faults(device->qvdrv ? device->qvdrv->service : nullptr);
}

VdpStatus qv_vdp_video_mixer_render(VdpVideoMixer mixer, VdpOutputSurface, VdpRect const*,
                                    VdpVideoMixerPictureStructure current_picture_structure, uint32_t,
                                    VdpVideoSurface const*, VdpVideoSurface video_surface_current, uint32_t,
                                    VdpVideoSurface const*, VdpRect const* video_source_rect,
                                    VdpOutputSurface destination_surface, VdpRect const*,
                                    VdpRect const* destination_video_rect, uint32_t layer_count,
                                    VdpLayer const* layers) {
    vdpau_device* state = nullptr;
    VdpStatus status = vdpau_check_object(mixer, VDPAU_OBJECT_MIXER, VDPAU_HERE, nullptr, &state);
    if (status != VDP_STATUS_OK) return status;
    if (layer_count != 0 && layers == nullptr) return VDP_STATUS_INVALID_POINTER;
    vdpau_surface* source = nullptr;
    vdpau_surface* destination = nullptr;
    status = surface_of(video_surface_current, &source, VDPAU_HERE);
    if (status != VDP_STATUS_OK) return status;
    status = surface_of(destination_surface, &destination, VDPAU_HERE);
    if (status != VDP_STATUS_OK) return status;
    // The layers are checked before anything is drawn: each an output
    // surface of the destination's format, drawn at its own size.
    std::vector<vdpau_surface*> layer_surfaces(layer_count);
    for (uint32_t i = 0; i < layer_count; ++i) {
        if (layers[i].struct_version > VDP_LAYER_VERSION) return VDP_STATUS_INVALID_STRUCT_VERSION;
        status = surface_of(layers[i].source_surface, &layer_surfaces[i], VDPAU_HERE);
        if (status != VDP_STATUS_OK) return status;
        if (layer_surfaces[i]->mode != VDPAU_SURFACE_OUTPUT) return VDP_STATUS_INVALID_HANDLE;
        if (!layer_drawable(layers[i], layer_surfaces[i], destination)) {
            qv_log_error(
                "layer %u: the video processor blends a layer of the destination's format at its own size "
                "only!" QV_AT,
                i, QV_WHERE);
            return VDP_STATUS_INVALID_VALUE;
        }
    }
    qv_dump_info_record(kDumpCodecContext, kDumpEventRender, 1);
    bool drawn = false;
    {
        vdpau_device_lock lock(state);
        const uint64_t faults = vdpau_gpu_faults(state);
        drawn = render_video_mixer(state, source, destination, video_source_rect, destination_video_rect,
                                   current_picture_structure) == 0;
        for (uint32_t i = 0; drawn && i < layer_count; ++i)
            drawn = render_layer(state, layers[i], layer_surfaces[i], destination) == 0;
        if (drawn && vdpau_gpu_faults(state) > faults) {
            qv_log_error("the GPU stopped a pass of the render on a fault" QV_AT, QV_WHERE);
            drawn = false;
        }
    }
    qv_dump_info_record(kDumpCodecContext, kDumpEventRender, -1);
    // A picture or layer the video processor did not draw (a blend or a
    // conversion the engine refuses among them) leaves the destination
    // short of it: the application hears of it rather than showing a wrong
    // picture.
    return drawn ? VDP_STATUS_OK : VDP_STATUS_ERROR;
}
