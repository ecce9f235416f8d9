// What the surfaces can be: the capability queries of the three kinds.
#include <cstdlib>
#include <cstring>

#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr uint32_t kVideoMaxWidth = 4096;
constexpr uint32_t kVideoMaxHeight = 2304;
constexpr uint32_t kOutputMax = 8192;
constexpr uint32_t kChromaP010Alias = 0xF0000000;
constexpr uint32_t kYCbCrP010 = 8;

struct YCbCrPair {
    uint32_t chroma;
    uint32_t ycbcr;
};
constexpr YCbCrPair kGetPutPairs[] = {
    {VDP_CHROMA_TYPE_420, VDP_YCBCR_FORMAT_NV12}, {VDP_CHROMA_TYPE_420, VDP_YCBCR_FORMAT_YV12},
    {VDP_CHROMA_TYPE_422, VDP_YCBCR_FORMAT_YUYV}, {VDP_CHROMA_TYPE_444, VDP_YCBCR_FORMAT_V8U8Y8A8},
    {VDP_CHROMA_TYPE_420_16, kYCbCrP010},
};

bool native_rgba(uint32_t rgba) { return rgba == VDP_RGBA_FORMAT_B8G8R8A8 || rgba == VDP_RGBA_FORMAT_R8G8B8A8; }

// Runs a table function under the device mutex; its -1 is the function's
// failure.
template <class Fn>
VdpStatus on_device(VdpDevice device, const char* operation, const char* function, int line, Fn&& table) {
    vdpau_device* state = nullptr;
    const VdpStatus status = vdpau_check_device(device, function, line, nullptr, &state);
    if (status != VDP_STATUS_OK) return status;
    vdpau_device_lock lock(state);
    if (table() != 0) {
        qv_log_error("%s failed!" QV_AT, operation, function, line);
        return VDP_STATUS_ERROR;
    }
    return VDP_STATUS_OK;
}

int32_t null_output(const char* message = "invalid input!") {
    qv_log_error("%s" QV_AT, message, "query_cap", __LINE__);
    return -1;
}

}  // namespace

VdpStatus qv_vdp_video_surface_query_capabilities(VdpDevice device, VdpChromaType, VdpBool* is_supported,
                                                  uint32_t* max_width, uint32_t* max_height) {
    return on_device(device, "query_video_surface_cap", VDPAU_HERE, [&] {
        if (!is_supported || !max_width || !max_height) return null_output();
        *is_supported = VDP_TRUE;
        *max_width = kVideoMaxWidth;
        *max_height = kVideoMaxHeight;
        return 0;
    });
}

VdpStatus qv_vdp_video_surface_query_get_put_bits_ycbcr_capabilities(VdpDevice device,
                                                                     VdpChromaType surface_chroma_type,
                                                                     VdpYCbCrFormat bits_ycbcr_format,
                                                                     VdpBool* is_supported) {
    return on_device(device, "query_video_surface_ycbcr_cap", VDPAU_HERE, [&] {
        if (!is_supported) return null_output("invalid pointer!");
        const uint32_t chroma = surface_chroma_type == kChromaP010Alias ? VDP_CHROMA_TYPE_420_16 : surface_chroma_type;
        *is_supported = VDP_FALSE;
        for (const YCbCrPair& p : kGetPutPairs)
            if (p.chroma == chroma && p.ycbcr == bits_ycbcr_format) *is_supported = VDP_TRUE;
        if (!*is_supported)
            qv_log_debug("unsupported cap: chroma %d / ycbcr %d" QV_AT, int(surface_chroma_type),
                         int(bits_ycbcr_format), QV_WHERE);
        return 0;
    });
}

VdpStatus qv_vdp_output_surface_query_capabilities(VdpDevice device, VdpRGBAFormat surface_rgba_format,
                                                   VdpBool* is_supported, uint32_t* max_width, uint32_t* max_height) {
    return on_device(device, "query_output_surface_cap", VDPAU_HERE, [&] {
        if (!is_supported || !max_width || !max_height) return null_output();
        const bool ok = native_rgba(surface_rgba_format);
        *is_supported = ok ? VDP_TRUE : VDP_FALSE;
        *max_width = ok ? kOutputMax : 0xFFFFFFFF;
        *max_height = ok ? kOutputMax : 0xFFFFFFFF;
        if (!ok) qv_log_debug("unsupported cap: rgba %d" QV_AT, int(surface_rgba_format), QV_WHERE);
        return 0;
    });
}

VdpStatus qv_vdp_output_surface_query_get_put_bits_native_capabilities(VdpDevice device,
                                                                       VdpRGBAFormat surface_rgba_format,
                                                                       VdpBool* is_supported) {
    return on_device(device, "query_output_surface_native_cap", VDPAU_HERE, [&] {
        if (!is_supported) return null_output();
        *is_supported = native_rgba(surface_rgba_format) ? VDP_TRUE : VDP_FALSE;
        if (!*is_supported) qv_log_debug("unsupported cap: rgba %d" QV_AT, int(surface_rgba_format), QV_WHERE);
        return 0;
    });
}

VdpStatus qv_vdp_output_surface_query_put_bits_indexed_capabilities(VdpDevice device, VdpRGBAFormat,
                                                                    VdpIndexedFormat bits_indexed_format,
                                                                    VdpColorTableFormat color_table_format,
                                                                    VdpBool* is_supported) {
    return on_device(device, "query_output_surface_indexed_cap", VDPAU_HERE, [&] {
        if (!is_supported) return null_output();
        *is_supported = VDP_FALSE;
        if (color_table_format != VDP_COLOR_TABLE_FORMAT_B8G8R8X8)
            qv_log_debug("unsupported cap: color table %d" QV_AT, int(color_table_format), QV_WHERE);
        else if (bits_indexed_format != VDP_INDEXED_FORMAT_I8A8)
            qv_log_debug("unsupported cap: indexed %d" QV_AT, int(bits_indexed_format), QV_WHERE);
        else
            *is_supported = VDP_TRUE;
        return 0;
    });
}

VdpStatus qv_vdp_output_surface_query_put_bits_ycbcr_capabilities(VdpDevice device, VdpRGBAFormat surface_rgba_format,
                                                                  VdpYCbCrFormat bits_ycbcr_format,
                                                                  VdpBool* is_supported) {
    return on_device(device, "query_output_surface_ycbcr_cap", VDPAU_HERE, [&] {
        if (!is_supported) return null_output();
        *is_supported = VDP_FALSE;
        qv_log_debug("unsupported cap: ycbcr %d-> rgba %d" QV_AT, int(bits_ycbcr_format), int(surface_rgba_format),
                     QV_WHERE);
        return 0;
    });
}

VdpStatus qv_vdp_bitmap_surface_query_capabilities(VdpDevice device, VdpRGBAFormat surface_rgba_format,
                                                   VdpBool* is_supported, uint32_t* max_width, uint32_t* max_height) {
    return on_device(device, "query_bitmap_surface_cap", VDPAU_HERE, [&] {
        if (!is_supported || !max_width || !max_height) return null_output();
        bool ok = native_rgba(surface_rgba_format);
        if (surface_rgba_format == VDP_RGBA_FORMAT_A8) {
            const char* a8 = getenv("QV_VDPAU_ENABLE_A8");
            ok = a8 != nullptr && strcmp(a8, "1") == 0;
            if (ok) qv_log_info("%s enable VDP_RGBA_FORMAT_A8!" QV_AT, "query_bitmap_surface_cap", QV_WHERE);
        }
        *is_supported = ok ? VDP_TRUE : VDP_FALSE;
        if (ok) {
            *max_width = kVideoMaxWidth;
            *max_height = kVideoMaxHeight;
        }
        return 0;
    });
}
