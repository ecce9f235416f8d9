// VA video processing: the pipeline parameters of a picture into one
// blit record. Filters the chip has no stage for (noise reduction,
// sharpening) are accepted and do nothing; colour balance (brightness,
// contrast, hue, saturation) goes to the chip's YUV adjustment.
#include "Linux/video/va/va_vpp_convertor.h"

#include <cstddef>
#include <cstring>

#include <va/va.h>
#include <va/va_vpp.h>

#include "Linux/video/common/qv_colour_codes.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_driver_data.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// The fields read of the two records, up to num_filters and flags.
constexpr size_t kPipelineBytes = offsetof(VAProcPipelineParameterBuffer, num_filters) + sizeof(uint32_t);
// The input's colour description follows the fields above in the VA 1.x
// layout only.
constexpr size_t kColourBytes =
    offsetof(VAProcPipelineParameterBuffer, input_color_properties) + sizeof(VAProcColorProperties);
constexpr size_t kDeinterlacingBytes = offsetof(VAProcFilterParameterBufferDeinterlacing, flags) + sizeof(uint32_t);
// The rotation and mirroring of the VA 1.x layout.
constexpr size_t kRotationBytes = offsetof(VAProcPipelineParameterBuffer, rotation_state) + sizeof(uint32_t);
constexpr size_t kMirrorBytes = offsetof(VAProcPipelineParameterBuffer, mirror_state) + sizeof(uint32_t);
constexpr size_t kBlendBytes = offsetof(VAProcPipelineParameterBuffer, blend_state) + sizeof(void*);

qv_surface_object* surfaceOf(va_context* context, VASurfaceID id) {
    return reinterpret_cast<qv_surface_object*>(
        qv_object_lookup(context->driver, QV_OBJECT_SURFACE, static_cast<int32_t>(id)));
}

qv_buffer_object* bufferOf(va_context* context, VABufferID id) {
    return reinterpret_cast<qv_buffer_object*>(
        qv_object_lookup(context->driver, QV_OBJECT_BUFFER, static_cast<int32_t>(id)));
}

bool hasAlpha(uint32_t format) { return format == QVDRV_FORMAT_A8R8G8B8 || format == QVDRV_FORMAT_A8B8G8R8; }

// VA's blend of a pipeline: the picture's alpha is its own (a format with
// alpha) times the global alpha (VA_BLEND_GLOBAL_ALPHA), its colours
// premultiplied by it or not (VA_BLEND_PREMULTIPLIED_ALPHA). The chip
// weighs by one alpha, the planar word or the picture's own (a copy
// between two surfaces of that format), so a picture with alpha under a
// global alpha below one is refused; so is the luma key, which the chip has
// no stage for. A picture without alpha whose blend leaves it opaque (no
// global alpha, or one of 1.0) is a plain copy.
bool blendOf(const VABlendState& b, uint32_t from, uint32_t into, qvdrv_vpp_blt* blt) {
    if (b.flags & ~uint32_t(VA_BLEND_GLOBAL_ALPHA | VA_BLEND_PREMULTIPLIED_ALPHA)) return false;
    const bool global = (b.flags & VA_BLEND_GLOBAL_ALPHA) != 0;
    const bool premultiplied = (b.flags & VA_BLEND_PREMULTIPLIED_ALPHA) != 0;
    if (global && !(b.global_alpha >= 0.0f && b.global_alpha <= 1.0f)) return false;
    const uint32_t alpha = global ? uint32_t(b.global_alpha * 255.0f + 0.5f) : 255;
    if (hasAlpha(from)) {
        if (alpha != 255 || from != into) return false;
        blt->blend = premultiplied ? QVDRV_BLEND_PREMULTIPLIED : QVDRV_BLEND_STRAIGHT;
        blt->blend_per_pixel = 1;
        blt->blend_alpha = 255;
        return true;
    }
    if (alpha == 255) return true;
    blt->blend = QVDRV_BLEND_STRAIGHT;
    blt->blend_alpha = alpha;
    return true;
}

qvdrv_rect regionOf(const VARectangle& r) { return {r.x, r.x + int32_t(r.width), r.y, r.y + int32_t(r.height)}; }

// An application that states the input's transfer characteristics (not 0,
// reserved, nor 2, unspecified) describes the surface's picture: the
// surface keeps the description for this and later pictures.
void noteColour(va_context* context, const qv_buffer_object* buffer, qv_surface_object* input) {
    if (!qv_va_layout_1x(context->driver) || size_t(buffer->data_size) < kColourBytes) return;
    const VAProcColorProperties& c =
        static_cast<const VAProcPipelineParameterBuffer*>(buffer->data)->input_color_properties;
    if (c.transfer_characteristics == 0 || c.transfer_characteristics == 2) return;
    input->colour.given = 1;
    input->colour.matrix = c.matrix_coefficients;
    input->colour.transfer = c.transfer_characteristics;
}

static_assert(offsetof(VAProcFilterParameterBufferColorBalance, attrib) == 4 &&
                  offsetof(VAProcFilterParameterBufferColorBalance, value) == 8,
              "the colour-balance element of VA before and after 1.0");

// The colour-balance elements of a filter buffer into the blit (the
// values the capabilities offer; an element outside its range or of
// another kind refuses the pipeline). Attributes not named keep their
// neutral values.
bool balanceOf(const qv_buffer_object* f, bool layout1x, qvdrv_vpp_blt* blt) {
    // The pre-1.0 element has no reserved words.
    const size_t element = layout1x ? sizeof(VAProcFilterParameterBufferColorBalance)
                                    : offsetof(VAProcFilterParameterBufferColorBalance, value) + sizeof(float);
    const size_t stride = f->size >= element ? f->size : element;
    const size_t count = size_t(f->data_size) / stride;
    if (count == 0) {
        qv_log_error("colour balance buffer of %d bytes!" QV_AT, int(f->data_size), "ConvertPFMT", __LINE__);
        return false;
    }
    if (!blt->balance) {
        blt->balance = 1;
        blt->brightness = 0.0f, blt->contrast = 1.0f, blt->hue = 0.0f, blt->saturation = 1.0f;
    }
    for (size_t i = 0; i < count; ++i) {
        // The application's words, which need not name a filter or an
        // attribute at all: read as words, not as the record's enums.
        const uint8_t* at = static_cast<const uint8_t*>(f->data) + i * stride;
        uint32_t type = 0, attrib = 0;
        float v = 0.0f;
        memcpy(&type, at + offsetof(VAProcFilterParameterBufferColorBalance, type), sizeof type);
        memcpy(&attrib, at + offsetof(VAProcFilterParameterBufferColorBalance, attrib), sizeof attrib);
        memcpy(&v, at + offsetof(VAProcFilterParameterBufferColorBalance, value), sizeof v);
        auto in = [v](float lo, float hi) { return v >= lo && v <= hi; };  // false for NaN
        bool ok = type == VAProcFilterColorBalance;
        switch (attrib) {
        case VAProcColorBalanceBrightness: ok = ok && in(-100.0f, 100.0f), blt->brightness = v; break;
        case VAProcColorBalanceContrast: ok = ok && in(0.0f, 10.0f), blt->contrast = v; break;
        case VAProcColorBalanceHue: ok = ok && in(-180.0f, 180.0f), blt->hue = v; break;
        case VAProcColorBalanceSaturation: ok = ok && in(0.0f, 10.0f), blt->saturation = v; break;
        default: ok = false; break;
        }
        if (!ok) {
            qv_log_error("unsupported colour balance %u value %f!" QV_AT, attrib, double(v), "ConvertPFMT", __LINE__);
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t VPPProcFilter::BeginPicture(va_context*) {
    blt = {};
    pipelines = 0;
    return 0;
}

int32_t VPPProcFilter::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    // A picture may carry several pipelines, drawn in their order (a
    // composition: the main picture, then what is blended over it): the
    // blit of an earlier one is run before the next is read.
    if (blt.op != QVDRV_VPP_NOTHING) {
        const int32_t status = EndPicture(context);
        blt = {};
        if (status != 0) return status;
    }
    // The background colour fills the output under the first pipeline
    // only: a later one is drawn over the pictures before it.
    const bool first = pipelines++ == 0;
    // A buffer too short for the fields read here holds no pipeline.
    const bool whole = buffer->data != nullptr && buffer->data_size >= 0 && size_t(buffer->data_size) >= kPipelineBytes;
    const auto* p = whole ? static_cast<const VAProcPipelineParameterBuffer*>(buffer->data) : nullptr;
    qv_surface_object* input = p != nullptr ? surfaceOf(context, p->surface) : nullptr;
    if (input == nullptr) {
        qv_log_error("no input!" QV_AT, "ConvertPFMT", __LINE__);
        return -1;
    }
    qv_surface_object* output = surfaceOf(context, context->render_target);
    if (output == nullptr) {
        qv_log_error("no output!" QV_AT, "ConvertPFMT", __LINE__);
        return -1;
    }
    const qvdrv_surface& in = input->desc.output_surface;
    const qvdrv_surface& out = output->desc.output_surface;
    blt.vpp_device = context->vpp_device;
    blt.src = in.resource;
    blt.src_format = in.format;
    blt.src_rect = p->surface_region != nullptr ? regionOf(*p->surface_region)
                                                : qvdrv_rect{0, int32_t(in.width), 0, int32_t(in.height)};
    blt.dst = out.resource;
    blt.dst_format = out.format;
    blt.two_pass = 1;
    blt.scale_surface = context->scale_surface;
    blt.op = QVDRV_VPP_BLIT;
    const bool layout1x = qv_va_layout_1x(context->driver);
    const uint32_t rotation =
        layout1x && size_t(buffer->data_size) >= kRotationBytes ? p->rotation_state : VA_ROTATION_NONE;
    const uint32_t mirror = layout1x && size_t(buffer->data_size) >= kMirrorBytes ? p->mirror_state : VA_MIRROR_NONE;
    if (rotation > VA_ROTATION_270 || mirror != VA_MIRROR_NONE) {
        // The capabilities offer the four turns and no mirroring.
        qv_log_error("unsupported rotation %u / mirror %u!" QV_AT, rotation, mirror, "ConvertPFMT", __LINE__);
        return -1;
    }
    // A blend state blends the picture over what the output surface holds;
    // one the chip cannot carry out is refused rather than drawn as a plain
    // copy.
    const VABlendState* blend = layout1x && size_t(buffer->data_size) >= kBlendBytes ? p->blend_state : nullptr;
    if (blend != nullptr && blend->flags != 0 && !blendOf(*blend, in.format, out.format, &blt)) {
        qv_log_error("unsupported blend flags %u (global alpha %f)!" QV_AT, blend->flags, double(blend->global_alpha),
                     "ConvertPFMT", __LINE__);
        return -1;
    }
    blt.rotation = rotation;  // VA_ROTATION_* are the quarter turns clockwise, as QVDRV_ROTATE_*
    // Without an output region the picture fills the whole output surface
    // (VA's rule), scaled to it: a scale to a larger surface is not left at
    // the source's size.
    blt.dst_rect = p->output_region != nullptr ? regionOf(*p->output_region)
                                               : qvdrv_rect{0, int32_t(out.width), 0, int32_t(out.height)};

    noteColour(context, buffer, input);
    if (input->colour.given) {
        blt.colour_info = 1;
        blt.matrix = qv_map_matrix_coefficients(input->colour.matrix);
        blt.transfer = qv_map_transfer_characteristics(input->colour.transfer);
    }

    bool balance = false;
    for (uint32_t i = 0; p->filters != nullptr && i < p->num_filters; ++i) {
        qv_buffer_object* f = bufferOf(context, p->filters[i]);
        if (f == nullptr || f->type != VAProcFilterParameterBufferType || f->data == nullptr ||
            f->data_size < int32_t(sizeof(VAProcFilterParameterBufferBase))) {
            qv_log_error("Not A VAProcFilterParameterBufferType, %d!" QV_AT, f != nullptr ? int(f->type) : -1,
                         "ConvertPFMT", __LINE__);
            continue;
        }
        // The application's word, which need not name a filter at all.
        uint32_t type = 0;
        memcpy(&type, f->data, sizeof type);
        switch (type) {
        case VAProcFilterNoiseReduction:
        case VAProcFilterSharpening: break;
        case VAProcFilterColorBalance:
            if (!balanceOf(f, layout1x, &blt)) {
                blt.op = QVDRV_VPP_NOTHING;  // the picture ends without a blit
                return -1;
            }
            balance = true;
            break;
        case VAProcFilterDeinterlacing: {
            if (size_t(f->data_size) < kDeinterlacingBytes) {
                qv_log_error("unsupported proc filter type, %d!" QV_AT, int(type), "ConvertPFMT", __LINE__);
                break;
            }
            const uint32_t flags = static_cast<const VAProcFilterParameterBufferDeinterlacing*>(f->data)->flags;
            if (out.format == QVDRV_FORMAT_NV12 || out.format == QVDRV_FORMAT_P010 ||
                (flags & VA_DEINTERLACING_ONE_FIELD)) {
                blt.op = QVDRV_VPP_DEINTERLACE_ONE;
                blt.field = (flags & VA_DEINTERLACING_BOTTOM_FIELD_FIRST) + 1;
                continue;
            }
            const bool secondField =
                ((flags & VA_DEINTERLACING_BOTTOM_FIELD_FIRST) != 0) != ((flags & VA_DEINTERLACING_BOTTOM_FIELD) != 0);
            if (secondField) {
                if (second_field_source == p->surface) {
                    // The previous call made this field already: a plain copy.
                    blt.src_rect = blt.dst_rect;
                    blt.src = input->second_field.resource;
                    return 0;
                }
                qv_log_error("lacks of second field output surface! but still do deinterlace!" QV_AT, "ConvertPFMT",
                             __LINE__);
            }
            // The two-output deinterlace writes its second field apart: the
            // blender weighs one destination.
            if (blt.blend != QVDRV_BLEND_NONE) {
                qv_log_error("a blend with a two-field deinterlace!" QV_AT, "ConvertPFMT", __LINE__);
                return -1;
            }
            qvdrv_surface source = out;
            const int32_t status = create_qvdrv_surface_shadow(context->device, &source, &input->second_field);
            if (status != 0) {
                qv_log_error("create_qvdrv_surface_shadow failed!" QV_AT, "ConvertPFMT", __LINE__);
                return status;
            }
            blt.op = QVDRV_VPP_DEINTERLACE_TWO;
            blt.dst2 = input->second_field.resource;
            blt.field = (flags & 1) + 1;
            second_field_source = p->surface;
            return 0;
        }
        default: qv_log_error("unsupported proc filter type, %d!" QV_AT, int(type), "ConvertPFMT", __LINE__); break;
        }
    }
    if (balance) {
        // A one-field deinterlace keeps its operation; the adjustment rides
        // along with it.
        if (blt.op == QVDRV_VPP_BLIT) blt.op = QVDRV_VPP_BLIT_BALANCE;
        return 0;
    }
    if (first && p->output_background_color != 0) {
        qvdrv_vpp_blt fill{};
        fill.vpp_device = context->vpp_device;
        fill.src = fill.dst = out.resource;
        fill.src_rect = {0, int32_t(out.width), 0, int32_t(out.height)};
        fill.src_format = fill.dst_format = out.format;
        fill.op = QVDRV_VPP_FILL;
        fill.fill_kind = QVDRV_FILL_COLOUR;
        fill.colour = p->output_background_color;
        const int32_t status = execute_video_process_device(context->device, &fill);
        if (status != 0) {
            qv_log_error("execute_video_process_device failed!" QV_AT, "ConvertPFMT", __LINE__);
            return status;
        }
    }
    return 0;
}

int32_t VPPProcFilter::EndPicture(va_context* context) {
    if (blt.op == QVDRV_VPP_NOTHING) return 0;
    const int32_t status = execute_video_process_device(context->device, &blt);
    // The intermediate surface goes back to its holder even when a pass
    // failed after making it: the context releases it.
    context->scale_surface = blt.scale_surface;
    if (status != 0) {
        qv_log_error("execute_video_process_device failed!" QV_AT, "EndPicture", __LINE__);
        return status;
    }
    return 0;
}
