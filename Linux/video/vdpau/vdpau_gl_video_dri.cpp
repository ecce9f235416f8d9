// GLVideoDri: the drawing object's operations as bit-data requests to the
// video layer (vdpau_gl_video.h).
#include "Linux/video/vdpau/vdpau_gl_video.h"
#include "Server/vpm/common/qv_log.h"

qvdrv_bits_data GLVideoDri::begin(uint32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                                  const gl_draw_state& state) const {
    qvdrv_bits_data request{};
    request.vpp_device = vpp_device_;
    request.kind = kind;
    request.surface = state.surface;
    request.width = state.width;
    request.height = state.height;
    request.format = state.format;
    request.rect[0] = x;
    request.rect[1] = y;
    request.rect[2] = x + width;
    request.rect[3] = y + height;
    return request;
}

bool GLVideoDri::put(const char* operation, qvdrv_bits_data* request) {
    last_request = *request;
    const int32_t status = put_bits_data(qvdrv_, request);
    if (status != 0) {
        qv_log_error("%s failed, ret = %d. \n!" QV_AT, operation, status, QV_WHERE);
        return false;
    }
    return true;
}

bool GLVideoDri::RenderPalettePicture(uint32_t, int32_t x, int32_t y, int32_t width, int32_t height,
                                      const void* index_data, const void* colour_table, const gl_draw_state& state) {
    qvdrv_bits_data request = begin(QVDRV_BITS_PALETTE, x, y, width, height, state);
    request.data = index_data;
    request.colour_table = colour_table;
    return put("RenderPalettePicture", &request);
}

bool GLVideoDri::RenderBitmapFillColor(uint32_t, int32_t x, int32_t y, int32_t width, int32_t height,
                                       const VdpColor& colour, const gl_draw_state& state) {
    qvdrv_bits_data request = begin(QVDRV_BITS_FILL_COLOUR, x, y, width, height, state);
    request.colour[0] = colour.blue;
    request.colour[1] = colour.green;
    request.colour[2] = colour.red;
    request.colour[3] = colour.alpha;
    return put("RenderBitmapFillColor", &request);
}

bool GLVideoDri::RenderBitmapDrawData(uint32_t, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t pitch,
                                      const void* data, const gl_draw_state& state, const float colour[4],
                                      uint32_t data_type) {
    if (width < 1 || height < 1) return true;  // nothing to draw
    uint32_t kind;
    if (data_type == 0 || data_type == GL_VIDEO_DATA_RGBA) {
        kind = QVDRV_BITS_RGBA;
    } else if (data_type == GL_VIDEO_DATA_A8) {
        kind = QVDRV_BITS_A8;
    } else {
        qv_log_error("unknown data_type: %d in %s!\n" QV_AT, int32_t(data_type), "RenderBitmapDrawData", QV_WHERE);
        return false;
    }
    qvdrv_bits_data request = begin(kind, x, y, width, height, state);
    request.pitch = pitch;
    request.data = data;
    if (colour)
        for (int i = 0; i < 4; ++i) request.colour[i] = colour[i];
    return put("RenderBitmapDrawData", &request);
}
