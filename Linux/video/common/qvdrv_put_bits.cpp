// CPU data into a four-byte RGB surface, written through a CPU mapping of
// the surface (its linear shadow, copied back by the video processor, when
// the surface cannot be locked in place): native rows of four-byte pixels
// as they are; one-byte coverage data as the draw colour where it is not
// zero (transparent black elsewhere); a colour fill where the surface has
// coverage (its alpha not zero; elsewhere the colour with alpha 0). The
// chip device's put-bits operation writes nothing, so palette pictures,
// whose rows come without a pitch, fail with a message instead of
// answering success for a picture nobody drew.
#include <cstring>
#include <utility>

#include "Linux/video/common/qvdrv_surface.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/common/qv_log.h"

int32_t put_bits_data(qvdrv_device* device, qvdrv_bits_data* request) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || request == nullptr || request->surface == nullptr) return -1;
    const uint32_t kind = request->kind;
    if (kind != QVDRV_BITS_RGBA && kind != QVDRV_BITS_A8 && kind != QVDRV_BITS_FILL_COLOUR) {
        qv_log_error("bit data of kind %u is not drawn by the video layer!" QV_AT, kind, QV_WHERE);
        return -1;
    }
    qvdrv_surface& target = *request->surface;
    // The draw colour (blue, green, red, alpha) in the surface's byte order.
    bool blueFirst;
    if (target.format == QVDRV_FORMAT_A8R8G8B8 || target.format == QVDRV_FORMAT_X8R8G8B8) {
        blueFirst = true;
    } else if (target.format == QVDRV_FORMAT_A8B8G8R8 || target.format == QVDRV_FORMAT_X8B8G8R8) {
        blueFirst = false;
    } else {
        qv_log_error("bit data into a surface of format 0x%x!" QV_AT, target.format, QV_WHERE);
        return -1;
    }
    uint8_t colour[4];
    for (int i = 0; i < 4; ++i) {
        const float c = request->colour[i];
        colour[i] = uint8_t(c >= 1.0f ? 255 : c > 0.0f ? int(c * 255.0f + 0.5f) : 0);
    }
    if (!blueFirst) std::swap(colour[0], colour[2]);
    const uint32_t bytes = kind == QVDRV_BITS_A8 ? 1 : 4;
    const int32_t x0 = request->rect[0], y0 = request->rect[1], x1 = request->rect[2], y1 = request->rect[3];
    if (x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0 || uint32_t(x1) > target.width || uint32_t(y1) > target.height) {
        qv_log_error("invalid rect %d-%d-%d-%d for a %ux%u surface!" QV_AT, x0, y0, x1, y1, target.width, target.height,
                     QV_WHERE);
        return -1;
    }
    const size_t row = size_t(x1 - x0) * bytes;
    if (kind != QVDRV_BITS_FILL_COLOUR && (request->data == nullptr || request->pitch < row)) {
        qv_log_error("bit data %p of pitch %u for rows of %zu bytes!" QV_AT, request->data, request->pitch, row,
                     QV_WHERE);
        return -1;
    }
    qvdrv_surface_param param{};
    param.vpp_device = request->vpp_device;
    param.surface = target;
    // The whole surface goes to and from the shadow: the video processor
    // skips rectangles of two pixels or less.
    const int32_t mapped = map_qvdrv_surface(device, &param);
    target.shadow = param.surface.shadow;  // kept, made or not
    if (mapped != 0 || param.cpu_address == nullptr) {
        qv_log_error("map_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return -1;
    }
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* out = static_cast<uint8_t*>(param.cpu_address) + size_t(y) * param.pitch + size_t(x0) * 4;
        const uint8_t* in = static_cast<const uint8_t*>(request->data) + size_t(y - y0) * request->pitch;
        if (kind == QVDRV_BITS_RGBA) {
            memcpy(out, in, row);
            continue;
        }
        for (int32_t x = 0; x < x1 - x0; ++x, out += 4) {
            const bool covered = kind == QVDRV_BITS_A8 ? in[x] != 0 : out[3] != 0;
            if (kind == QVDRV_BITS_A8 && !covered) {
                memset(out, 0, 4);
                continue;
            }
            memcpy(out, colour, 3);
            out[3] = covered ? colour[3] : 0;
        }
    }
    if (unmap_qvdrv_surface(device, &param) != 0) {
        qv_log_error("unmap_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}
