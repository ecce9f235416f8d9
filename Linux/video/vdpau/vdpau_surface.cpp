// Surfaces: the format mappings, creation and destruction, parameters, and
// the CPU copies into and out of a mapped surface. Every copy is bounded by
// the surface and the caller's rectangle; a rectangle's rows start at its
// own top (its chroma rows at half of it).
#include "Linux/video/vdpau/vdpau_surface.h"
#include "Linux/video/vdpau/vdpau_gl_video.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr uint32_t kMaxSide = 8192;
constexpr uint32_t kChromaP010Alias = 0xF0000000;

struct Clip {
    uint32_t x0, y0, columns, rows;
};

// The rectangle clipped to the surface.
Clip clip(const VdpRect& r, uint32_t width, uint32_t height) {
    const uint32_t x0 = std::min(r.x0, width);
    const uint32_t y0 = std::min(r.y0, height);
    const uint32_t x1 = std::max(x0, std::min(r.x1, width));
    const uint32_t y1 = std::max(y0, std::min(r.y1, height));
    return {x0, y0, x1 - x0, y1 - y0};
}

// The surface mapped for the CPU, unmapped when the scope ends.
struct Mapping {
    vdpau_device* device;
    vdpau_surface* surface;
    qvdrv_surface_param param{};
    bool mapped = false;

    Mapping(vdpau_device* d, vdpau_surface* s) : device(d), surface(s) {}
    int32_t map() {
        param.vpp_device = device->vpp_device;
        param.surface = surface->desc;
        const int32_t status = map_qvdrv_surface(device->qvdrv, &param);
        surface->desc.shadow = param.surface.shadow;  // kept, made or not
        if (status != 0 || param.cpu_address == nullptr) {
            qv_log_error("map_qvdrv_surface failed!" QV_AT, "get_bits_data", __LINE__);
            return -1;
        }
        mapped = true;
        return 0;
    }
    int32_t unmap() {
        if (!mapped) return 0;
        mapped = false;
        const int32_t status = unmap_qvdrv_surface(device->qvdrv, &param);
        if (status != 0) qv_log_error("unmap_qvdrv_surface failed!" QV_AT, "get_bits_data", __LINE__);
        return status;
    }
    uint8_t* row(uint32_t y) const { return static_cast<uint8_t*>(param.cpu_address) + size_t(y) * param.pitch; }
    ~Mapping() { unmap(); }
};

constexpr uint32_t kFormatAyuv = qvdrvFourCC('A', 'Y', 'U', 'V');

uint32_t bytes_per_pixel(const vdpau_surface* s) {
    if (s->mode != VDPAU_SURFACE_VIDEO) return 4;
    switch (s->desc.format) {
    case QVDRV_FORMAT_YUY2:
    case QVDRV_FORMAT_P010: return 2;
    case kFormatAyuv: return 4;
    default: return 1;
    }
}

// How a video surface's CPU data in a VDPAU YCbCr format maps onto its
// layout: the pairs the capability query answers, and only those. The
// surface keeps its chroma (interleaved, half height) after the luma rows.
enum class YCbCrCopy { Refused, Packed, Interleaved, Separate };

YCbCrCopy ycbcr_copy(uint32_t surfaceFormat, uint32_t ycbcr) {
    switch (surfaceFormat) {
    case QVDRV_FORMAT_NV12:
        if (ycbcr == VDP_YCBCR_FORMAT_NV12) return YCbCrCopy::Interleaved;
        if (ycbcr == VDP_YCBCR_FORMAT_YV12) return YCbCrCopy::Separate;
        return YCbCrCopy::Refused;
    case QVDRV_FORMAT_P010: return ycbcr == VDP_YCBCR_FORMAT_P010 ? YCbCrCopy::Interleaved : YCbCrCopy::Refused;
    case QVDRV_FORMAT_YUY2: return ycbcr == VDP_YCBCR_FORMAT_YUYV ? YCbCrCopy::Packed : YCbCrCopy::Refused;
    case kFormatAyuv: return ycbcr == VDP_YCBCR_FORMAT_V8U8Y8A8 ? YCbCrCopy::Packed : YCbCrCopy::Refused;
    default: return YCbCrCopy::Refused;
    }
}

// The planes the client's data must have for a kind of copy.
bool client_planes(YCbCrCopy kind, void* const* data, const uint32_t* pitches) {
    const int planes = kind == YCbCrCopy::Separate ? 3 : kind == YCbCrCopy::Interleaved ? 2 : 1;
    for (int i = 0; i < planes; ++i)
        if (data[i] == nullptr || pitches[i] == 0) return false;
    return true;
}

// Copies the clipped rectangle between the mapped surface and the client's
// planes, either way; each row is bounded by both pitches.
void copy_ycbcr(const Mapping& m, const vdpau_surface* s, YCbCrCopy kind, const Clip& c, uint8_t* const* data,
                const uint32_t* pitches, bool toSurface) {
    const uint32_t bpp = bytes_per_pixel(s);
    const uint32_t pitch = m.param.pitch;
    auto rows = [&](uint32_t firstRow, uint32_t count, uint32_t x0, uint32_t bytes, uint8_t* client,
                    uint32_t clientPitch) {
        bytes = std::min({bytes, clientPitch, pitch - std::min(pitch, x0)});
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* surface = m.row(firstRow + i) + x0;
            uint8_t* other = client + size_t(i) * clientPitch;
            if (toSurface)
                memcpy(surface, other, bytes);
            else
                memcpy(other, surface, bytes);
        }
    };
    rows(c.y0, c.rows, c.x0 * bpp, c.columns * bpp, data[0], pitches[0]);
    if (kind == YCbCrCopy::Packed) return;
    const uint32_t x0 = c.x0 & ~1u;
    const uint32_t chromaRow = s->desc.height + c.y0 / 2;
    if (kind == YCbCrCopy::Interleaved) {
        rows(chromaRow, c.rows / 2, x0 * bpp, (c.columns & ~1u) * bpp, data[1], pitches[1]);
        return;
    }
    // YV12: V in plane 1, U in plane 2; the surface interleaves U, V.
    const uint32_t pairs = std::min({c.columns / 2, pitches[1], pitches[2], (pitch - std::min(pitch, x0)) / 2});
    for (uint32_t j = 0; j < c.rows / 2; ++j) {
        uint8_t* uv = m.row(chromaRow + j) + x0;
        uint8_t* v = data[1] + size_t(j) * pitches[1];
        uint8_t* u = data[2] + size_t(j) * pitches[2];
        for (uint32_t k = 0; k < pairs; ++k) {
            if (toSurface) {
                uv[2 * k] = u[k];
                uv[2 * k + 1] = v[k];
            } else {
                u[k] = uv[2 * k];
                v[k] = uv[2 * k + 1];
            }
        }
    }
}

}  // namespace

uint32_t map_vdp_chroma_type_to_qv(uint32_t chroma_type) {
    switch (chroma_type) {
    case VDP_CHROMA_TYPE_420: return QVDRV_FORMAT_NV12;
    case VDP_CHROMA_TYPE_422: return QVDRV_FORMAT_YUY2;
    case VDP_CHROMA_TYPE_444: return qvdrvFourCC('A', 'Y', 'U', 'V');
    case VDP_CHROMA_TYPE_420_16:
    case kChromaP010Alias: return QVDRV_FORMAT_P010;
    default: qv_log_error("invalid chroma type: %d!\n" QV_AT, int32_t(chroma_type), QV_WHERE); return 0;
    }
}

uint32_t map_vdp_rgba_format_to_qv(uint32_t rgba_format) {
    switch (rgba_format) {
    case VDP_RGBA_FORMAT_B8G8R8A8:
    case VDP_RGBA_FORMAT_A8: return QVDRV_FORMAT_A8R8G8B8;
    case VDP_RGBA_FORMAT_R8G8B8A8: return QVDRV_FORMAT_A8B8G8R8;
    case VDP_RGBA_FORMAT_R10G10B10A2: return QVDRV_FORMAT_A2B10G10R10;
    case VDP_RGBA_FORMAT_B10G10R10A2: return QVDRV_FORMAT_A2R10G10B10;
    default: qv_log_error("invalid rgba format: %d!\n" QV_AT, int32_t(rgba_format), QV_WHERE); return 0;
    }
}

int32_t map_vdp_chroma_type_to_vdp_ycbcr_format(uint32_t chroma_type) {
    switch (chroma_type) {
    case VDP_CHROMA_TYPE_420: return VDP_YCBCR_FORMAT_NV12;
    case VDP_CHROMA_TYPE_422: return VDP_YCBCR_FORMAT_YUYV;
    case VDP_CHROMA_TYPE_444: return VDP_YCBCR_FORMAT_V8U8Y8A8;
    default: qv_log_error("invalid chroma type: %d!\n" QV_AT, int32_t(chroma_type), QV_WHERE); return -1;
    }
}

int32_t create_surface(vdpau_device* device, uint32_t width, uint32_t height, int32_t mode, uint32_t format,
                       vdpau_surface** out) {
    qvdrv_surface_param param{};
    qvdrv_surface& s = param.surface;
    switch (mode) {
    case VDPAU_SURFACE_VIDEO:
        s.format = map_vdp_chroma_type_to_qv(format);
        s.video_layout = s.format == QVDRV_FORMAT_NV12 || s.format == QVDRV_FORMAT_P010 ? 1 : 0;
        s.local = 1;
        break;
    case VDPAU_SURFACE_OUTPUT:
        s.format = map_vdp_rgba_format_to_qv(format);
        s.local = 1;  // a render target
        break;
    case VDPAU_SURFACE_BITMAP:
        s.format = map_vdp_rgba_format_to_qv(format);
        s.cpu_visible = 1;  // written by the CPU, read as a texture
        s.linear_layout = 1;
        break;
    default: qv_log_error("unknown surface mode: %d!" QV_AT, mode, QV_WHERE); return -1;
    }
    if (s.format == 0) {
        qv_log_error("create_qvdrv_surface failed!" QV_AT, "create_surface", __LINE__);
        return -1;
    }
    if (width > kMaxSide || height > kMaxSide) {
        qv_log_error("avoid creating surface over than 8k." QV_AT, "create_surface", __LINE__);
        width = height = kMaxSide;
    }
    s.width = width;
    s.height = height;
    if (create_qvdrv_surface(device->qvdrv, &param) != 0) {
        qv_log_error("create_qvdrv_surface failed!" QV_AT, "create_surface", __LINE__);
        return -1;
    }
    auto* surface = static_cast<vdpau_surface*>(calloc(1, sizeof(vdpau_surface)));
    if (surface == nullptr) {
        destroy_qvdrv_surface(device->qvdrv, s.resource);
        qv_log_error("malloc failed!" QV_AT, "create_surface", __LINE__);
        return -1;
    }
    surface->desc = s;
    surface->mode = mode;
    surface->chroma_type = mode == VDPAU_SURFACE_VIDEO ? int32_t(format) : 0;
    surface->rgba_format = mode == VDPAU_SURFACE_VIDEO ? 0 : int32_t(format);
    surface->status = 0;
    surface->export_fd = -1;
    if (mode == VDPAU_SURFACE_BITMAP)
        for (float& c : surface->blend_color) c = 1.0f;
    surface->last_video_rect = {0, 0, width, height};
    if (mode == VDPAU_SURFACE_OUTPUT) {
        // A new output surface reads as opaque black.
        qvdrv_vpp_blt blt{};
        blt.vpp_device = device->vpp_device;
        blt.src = blt.dst = s.resource;
        blt.src_format = blt.dst_format = s.format;
        blt.src_rect = blt.dst_rect = {0, int32_t(width), 0, int32_t(height)};
        blt.op = QVDRV_VPP_FILL;
        blt.fill_kind = QVDRV_FILL_BLACK;
        if (execute_video_process_device(device->qvdrv, &blt) != 0) {
            qv_log_error("execute_video_process_device failed!" QV_AT, "create_surface", __LINE__);
            release_surface(device, surface);
            return -1;
        }
    }
    *out = surface;
    return 0;
}

void release_surface(vdpau_device* device, vdpau_surface* surface) {
    if (surface == nullptr) return;
    destroy_qvdrv_surface(device->qvdrv, surface->desc.resource);
    destroy_qvdrv_surface(device->qvdrv, surface->desc.shadow);
    if (surface->export_fd >= 0) close(surface->export_fd);
    if (device->last_first_field == surface) device->last_first_field = nullptr;
    free(surface);
}

int32_t destroy_surface(vdpau_object* object) {
    vdpau_device* device = vdpau_device_of(object);
    if (object == nullptr || device == nullptr || object->payload == nullptr) {
        qv_log_error("invalid input!" QV_AT, "destroy_surface", __LINE__);
        return -1;
    }
    {
        vdpau_device_lock lock(device);
        release_surface(device, static_cast<vdpau_surface*>(object->payload));
        object->payload = nullptr;
    }
    free_object_id(object->handle);
    return 0;
}

uint32_t qv_vdp_get_surface_handle(uint32_t handle, vdpau_surface** surface) {
    if (handle == VDP_INVALID_HANDLE) {
        qv_log_error("invalid id! %x" QV_AT, handle, QV_WHERE);
        return 0xFFFFFFFF;
    }
    vdpau_object* object = nullptr;
    if (lookup_object(handle, &object) != 0 || object == nullptr || object->type != VDPAU_OBJECT_SURFACE ||
        object->payload == nullptr)
        return 0xFFFFFFFF;
    *surface = static_cast<vdpau_surface*>(object->payload);
    return 0;
}

// ---- Read-back and upload.

int32_t get_bits_data(vdpau_device* device, bits_request* request) {
    vdpau_surface* s = request->surface;
    const VdpRect whole{0, 0, s->desc.width, s->desc.height};
    const VdpRect& r = request->rect ? *request->rect : whole;
    qv_log_debug("gbm:%d m:%d f:%d %d w:%d h:%d sx0:%d sx1:%d sy0:%d sy1:%d p:%d, df:%d" QV_AT, s->mode, request->mode,
                 s->desc.format, s->chroma_type, s->desc.width, s->desc.height, r.x0, r.x1, r.y0, r.y1,
                 request->pitches ? request->pitches[0] : 0, request->ycbcr_format, QV_WHERE);
    if (request->data == nullptr || request->pitches == nullptr || request->data[0] == nullptr ||
        request->pitches[0] == 0) {
        qv_log_error("invalid destination data!" QV_AT, QV_WHERE);
        return -1;
    }
    if (request->mode != VDPAU_BITS_READ_OUTPUT_NATIVE && request->mode != VDPAU_BITS_READ_VIDEO_YCBCR) {
        qv_log_error("invalid mode!" QV_AT, QV_WHERE);
        return -1;
    }
    const bool video = request->mode == VDPAU_BITS_READ_VIDEO_YCBCR;
    const YCbCrCopy kind = video ? ycbcr_copy(s->desc.format, request->ycbcr_format) : YCbCrCopy::Packed;
    if (kind == YCbCrCopy::Refused) {
        qv_log_error("invalid dest format: %d!" QV_AT, request->ycbcr_format, QV_WHERE);
        return -1;
    }
    if (!client_planes(kind, request->data, request->pitches)) {
        qv_log_error("invalid destination data!" QV_AT, QV_WHERE);
        return -1;
    }
    Mapping m(device, s);
    if (m.map() != 0) return -1;
    const Clip c = clip(r, s->desc.width, s->desc.height);
    copy_ycbcr(m, s, kind, c, reinterpret_cast<uint8_t* const*>(request->data), request->pitches, false);
    return m.unmap();
}

namespace {

// Native and indexed data into output and bitmap surfaces is drawn by the
// device's drawing object.
int32_t no_gl_video() {
    qv_log_error("no GLVideo" QV_AT, "put_bits_data", __LINE__);
    return -1;
}

int32_t put_native(vdpau_device* device, const bits_request* request, const Clip& c) {
    vdpau_surface* s = request->surface;
    if (s->mode != VDPAU_SURFACE_OUTPUT && s->mode != VDPAU_SURFACE_BITMAP) {
        qv_log_error("invalid surface mode!" QV_AT, "put_bits_data", __LINE__);
        return -1;
    }
    if (device->gl_video == nullptr) return no_gl_video();
    uint32_t data_type;
    if (s->rgba_format == VDP_RGBA_FORMAT_B8G8R8A8 || s->rgba_format == VDP_RGBA_FORMAT_R8G8B8A8) {
        data_type = GL_VIDEO_DATA_RGBA;
    } else if (s->rgba_format == VDP_RGBA_FORMAT_A8) {
        data_type = GL_VIDEO_DATA_A8;
    } else {
        qv_log_error("unsupported rgba format: %d!" QV_AT, s->rgba_format, "put_bits_data", __LINE__);
        return 0;
    }
    GLVideo* gl = device->gl_video;
    gl->SetDrawState(s);
    if (!gl->RenderBitmapDrawData(request->native_handle, int32_t(c.x0), int32_t(c.y0), int32_t(c.columns),
                                  int32_t(c.rows), request->pitches[0], request->data[0], gl->state, s->blend_color,
                                  data_type)) {
        qv_log_error("RenderBitmapDrawData failed!" QV_AT, "put_bits_data", __LINE__);
        return -1;
    }
    return 0;
}

int32_t put_indexed(vdpau_device* device, const bits_request* request, const Clip& c) {
    vdpau_surface* s = request->surface;
    if (s->mode != VDPAU_SURFACE_OUTPUT) {
        qv_log_error("invalid surface!" QV_AT, "put_bits_data", __LINE__);
        return -1;
    }
    if (request->color_table_format != VDP_COLOR_TABLE_FORMAT_B8G8R8X8) {
        qv_log_error("invalid color table format" QV_AT, "put_bits_data", __LINE__);
        return -1;
    }
    if (s->rgba_format != VDP_RGBA_FORMAT_B8G8R8A8) {
        qv_log_error("invalid surface format" QV_AT, "put_bits_data", __LINE__);
        return -1;
    }
    if (device->gl_video == nullptr) return no_gl_video();
    if (request->indexed_format != VDP_INDEXED_FORMAT_I8A8) {
        qv_log_error("unsupported indexed format: %d!" QV_AT, request->indexed_format, "put_bits_data", __LINE__);
        return 0;
    }
    GLVideo* gl = device->gl_video;
    gl->SetDrawState(s);
    if (!gl->RenderPalettePicture(request->indexed_handle, int32_t(c.x0), int32_t(c.y0), int32_t(c.columns),
                                  int32_t(c.rows), request->data[0], request->color_table, gl->state)) {
        qv_log_error("RenderPalettePicture failed!" QV_AT, "put_bits_data", __LINE__);
        return -1;
    }
    return 0;
}

int32_t put_ycbcr(vdpau_device* device, const bits_request* request, const Clip& c) {
    vdpau_surface* s = request->surface;
    if (s->mode != VDPAU_SURFACE_VIDEO) {
        qv_log_error("invalid surface mode!" QV_AT, "put_bits_data", __LINE__);
        return -1;
    }
    const YCbCrCopy kind = ycbcr_copy(s->desc.format, request->ycbcr_format);
    if (kind == YCbCrCopy::Refused) {
        qv_log_error("unsupported source format: %d!" QV_AT, request->ycbcr_format, "put_bits_data", __LINE__);
        return -1;
    }
    if (!client_planes(kind, request->data, request->pitches)) {
        qv_log_error("invalid source data!" QV_AT, "put_bits_data", __LINE__);
        return -1;
    }
    Mapping m(device, s);
    if (m.map() != 0) return -1;
    // The client's planes are only read.
    copy_ycbcr(m, s, kind, c, reinterpret_cast<uint8_t* const*>(request->data), request->pitches, true);
    return m.unmap();
}

}  // namespace

int32_t put_bits_data(vdpau_device* device, bits_request* request) {
    vdpau_surface* s = request->surface;
    const VdpRect whole{0, 0, s->desc.width, s->desc.height};
    const VdpRect& r = request->rect ? *request->rect : whole;
    if (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0) {
        qv_log_debug("%s ################### dst rect = (0,0,0,0)" QV_AT, "put_bits_data", QV_WHERE);
        return 0;
    }
    if (request->data == nullptr || request->pitches == nullptr || request->data[0] == nullptr ||
        request->pitches[0] == 0) {
        qv_log_error("invalid source data!" QV_AT, QV_WHERE);
        return -1;
    }
    // The rectangle's edges are unsigned here: a left edge beyond the
    // surface or an edge before its start is refused.
    if (r.x1 < r.x0 || r.y1 < r.y0 || r.x0 > s->desc.width || r.y0 > s->desc.height) {
        qv_log_error("invalid destination rect!" QV_AT, QV_WHERE);
        return -1;
    }
    qv_log_debug("pbm:%d m:%d f:%d %d w:%d h:%d dx0:%d dx1:%d dy0:%d dy1:%d p:%d, sf:%d, sif:%d, ctf:%d" QV_AT, s->mode,
                 request->mode, s->desc.format, s->chroma_type, s->desc.width, s->desc.height, r.x0, r.x1, r.y0, r.y1,
                 request->pitches[0], request->ycbcr_format, request->indexed_format, request->color_table_format,
                 QV_WHERE);
    const Clip c = clip(r, s->desc.width, s->desc.height);
    switch (request->mode) {
    case VDPAU_BITS_OUTPUT_NATIVE:
    case VDPAU_BITS_BITMAP_NATIVE: return put_native(device, request, c);
    case VDPAU_BITS_OUTPUT_INDEXED: return put_indexed(device, request, c);
    case VDPAU_BITS_VIDEO_YCBCR: return put_ycbcr(device, request, c);
    default: return 0;
    }
}

// ---- The surface API.

namespace {

VdpStatus create_and_register(VdpDevice device, uint32_t width, uint32_t height, int32_t mode, uint32_t format,
                              uint32_t* handle, const char* function, int line) {
    vdpau_object* device_object = nullptr;
    vdpau_device* state = nullptr;
    VdpStatus status = vdpau_check_device(device, function, line, &device_object, &state);
    if (status != VDP_STATUS_OK) return status;
    if (handle == nullptr) {
        qv_log_error("invalid input!" QV_AT, function, line);
        return VDP_STATUS_INVALID_POINTER;
    }
    vdpau_surface* surface = nullptr;
    {
        vdpau_device_lock lock(state);
        if (create_surface(state, width, height, mode, format, &surface) != 0) {
            qv_log_error("create_surface failed!" QV_AT, function, line);
            return VDP_STATUS_ERROR;
        }
    }
    status = vdpau_register_object(VDPAU_OBJECT_SURFACE, device_object, surface, 0, handle, function, line);
    if (status != VDP_STATUS_OK) {
        vdpau_device_lock lock(state);
        release_surface(state, surface);
    }
    return status;
}

// The surface behind a handle, with its device.
VdpStatus find_surface(uint32_t handle, vdpau_surface** surface, vdpau_device** device, const char* function,
                       int line) {
    vdpau_object* object = nullptr;
    const VdpStatus status = vdpau_check_object(handle, VDPAU_OBJECT_SURFACE, function, line, &object, device);
    if (status != VDP_STATUS_OK) return status;
    *surface = static_cast<vdpau_surface*>(object->payload);
    return VDP_STATUS_OK;
}

VdpStatus run_bits(uint32_t handle, bits_request& request, bool read, const char* function, int line) {
    vdpau_device* state = nullptr;
    const VdpStatus status = find_surface(handle, &request.surface, &state, function, line);
    if (status != VDP_STATUS_OK) return status;
    vdpau_device_lock lock(state);
    if (request.surface == nullptr || (read ? get_bits_data(state, &request) : put_bits_data(state, &request)) != 0) {
        qv_log_error(read ? "get_bits_data failed!" QV_AT : "put_bits_data failed!" QV_AT, function, line);
        return VDP_STATUS_ERROR;
    }
    return VDP_STATUS_OK;
}

template <class Format>
VdpStatus parameters(uint32_t handle, Format* format, uint32_t* width, uint32_t* height, bool video,
                     const char* function, int line) {
    vdpau_surface* surface = nullptr;
    vdpau_device* state = nullptr;
    const VdpStatus status = find_surface(handle, &surface, &state, function, line);
    if (status != VDP_STATUS_OK) return status;
    if (surface == nullptr || format == nullptr || width == nullptr || height == nullptr) {
        qv_log_error("invalid input!" QV_AT, function, line);
        return VDP_STATUS_INVALID_POINTER;
    }
    vdpau_device_lock lock(state);
    *format = Format(video ? surface->chroma_type : surface->rgba_format);
    *width = surface->desc.width;
    *height = surface->desc.height;
    return VDP_STATUS_OK;
}

}  // namespace

VdpStatus qv_vdp_video_surface_create(VdpDevice device, VdpChromaType chroma_type, uint32_t width, uint32_t height,
                                      VdpVideoSurface* surface) {
    return create_and_register(device, width, height, VDPAU_SURFACE_VIDEO, chroma_type, surface, VDPAU_HERE);
}
VdpStatus qv_vdp_output_surface_create(VdpDevice device, VdpRGBAFormat rgba_format, uint32_t width, uint32_t height,
                                       VdpOutputSurface* surface) {
    return create_and_register(device, width, height, VDPAU_SURFACE_OUTPUT, rgba_format, surface, VDPAU_HERE);
}
VdpStatus qv_vdp_bitmap_surface_create(VdpDevice device, VdpRGBAFormat rgba_format, uint32_t width, uint32_t height,
                                       VdpBool, VdpBitmapSurface* surface) {
    return create_and_register(device, width, height, VDPAU_SURFACE_BITMAP, rgba_format, surface, VDPAU_HERE);
}

VdpStatus qv_vdp_video_surface_destroy(VdpVideoSurface surface) {
    return vdpau_destroy_handle(surface, VDPAU_OBJECT_SURFACE, VDPAU_HERE);
}
VdpStatus qv_vdp_output_surface_destroy(VdpOutputSurface surface) {
    return vdpau_destroy_handle(surface, VDPAU_OBJECT_SURFACE, VDPAU_HERE);
}
VdpStatus qv_vdp_bitmap_surface_destroy(VdpBitmapSurface surface) {
    return vdpau_destroy_handle(surface, VDPAU_OBJECT_SURFACE, VDPAU_HERE);
}

VdpStatus qv_vdp_video_surface_get_parameters(VdpVideoSurface surface, VdpChromaType* chroma_type, uint32_t* width,
                                              uint32_t* height) {
    return parameters(surface, chroma_type, width, height, true, VDPAU_HERE);
}
VdpStatus qv_vdp_output_surface_get_parameters(VdpOutputSurface surface, VdpRGBAFormat* rgba_format, uint32_t* width,
                                               uint32_t* height) {
    return parameters(surface, rgba_format, width, height, false, VDPAU_HERE);
}
VdpStatus qv_vdp_bitmap_surface_get_parameters(VdpBitmapSurface surface, VdpRGBAFormat* rgba_format, uint32_t* width,
                                               uint32_t* height, VdpBool* frequently_accessed) {
    if (frequently_accessed == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    const VdpStatus status = parameters(surface, rgba_format, width, height, false, VDPAU_HERE);
    if (status == VDP_STATUS_OK) *frequently_accessed = VDP_FALSE;
    return status;
}

VdpStatus qv_vdpau_video_surface_get_bits_ycbcr(VdpVideoSurface surface, VdpYCbCrFormat destination_ycbcr_format,
                                                void* const* destination_data, uint32_t const* destination_pitches) {
    bits_request request{};
    request.data = destination_data;
    request.pitches = destination_pitches;
    request.mode = VDPAU_BITS_READ_VIDEO_YCBCR;
    request.ycbcr_format = destination_ycbcr_format;
    return run_bits(surface, request, true, VDPAU_HERE);
}

VdpStatus qv_vdp_output_surface_get_bits_native(VdpOutputSurface surface, VdpRect const* source_rect,
                                                void* const* destination_data, uint32_t const* destination_pitches) {
    bits_request request{};
    request.native_handle = surface;
    request.data = destination_data;
    request.pitches = destination_pitches;
    request.rect = source_rect;
    request.mode = VDPAU_BITS_READ_OUTPUT_NATIVE;
    return run_bits(surface, request, true, VDPAU_HERE);
}

VdpStatus qv_vdpau_video_surface_put_bits_ycbcr(VdpVideoSurface surface, VdpYCbCrFormat source_ycbcr_format,
                                                void const* const* source_data, uint32_t const* source_pitches) {
    bits_request request{};
    request.data = const_cast<void* const*>(source_data);
    request.pitches = source_pitches;
    request.mode = VDPAU_BITS_VIDEO_YCBCR;
    request.ycbcr_format = source_ycbcr_format;
    return run_bits(surface, request, false, VDPAU_HERE);
}

VdpStatus qv_vdp_output_surface_put_bits_native(VdpOutputSurface surface, void const* const* source_data,
                                                uint32_t const* source_pitches, VdpRect const* destination_rect) {
    bits_request request{};
    request.native_handle = surface;
    request.data = const_cast<void* const*>(source_data);
    request.pitches = source_pitches;
    request.rect = destination_rect;
    request.mode = VDPAU_BITS_OUTPUT_NATIVE;
    return run_bits(surface, request, false, VDPAU_HERE);
}

VdpStatus qv_vdp_output_surface_put_bits_indexed(VdpOutputSurface surface, VdpIndexedFormat source_indexed_format,
                                                 void const* const* source_data, uint32_t const* source_pitch,
                                                 VdpRect const* destination_rect,
                                                 VdpColorTableFormat color_table_format, void const* color_table) {
    bits_request request{};
    request.indexed_handle = surface;
    request.data = const_cast<void* const*>(source_data);
    request.pitches = source_pitch;
    request.rect = destination_rect;
    request.mode = VDPAU_BITS_OUTPUT_INDEXED;
    request.indexed_format = source_indexed_format;
    request.color_table_format = color_table_format;
    request.color_table = color_table;
    return run_bits(surface, request, false, VDPAU_HERE);
}

VdpStatus qv_vdp_output_surface_put_bits_ycbcr(VdpOutputSurface surface, VdpYCbCrFormat source_ycbcr_format,
                                               void const* const* source_data, uint32_t const* source_pitches,
                                               VdpRect const* destination_rect, VdpCSCMatrix const*) {
    // YCbCr data is taken only by video surfaces: into an output surface
    // this fails ("invalid surface mode!").
    bits_request request{};
    request.data = const_cast<void* const*>(source_data);
    request.pitches = source_pitches;
    request.rect = destination_rect;
    request.mode = VDPAU_BITS_VIDEO_YCBCR;
    request.ycbcr_format = source_ycbcr_format;
    return run_bits(surface, request, false, VDPAU_HERE);
}

VdpStatus qv_vdp_bitmap_surface_put_bits_native(VdpBitmapSurface surface, void const* const* source_data,
                                                uint32_t const* source_pitches, VdpRect const* destination_rect) {
    bits_request request{};
    request.native_handle = surface;
    request.data = const_cast<void* const*>(source_data);
    request.pitches = source_pitches;
    request.rect = destination_rect;
    request.mode = VDPAU_BITS_BITMAP_NATIVE;
    return run_bits(surface, request, false, VDPAU_HERE);
}
