// CPU data into a surface through the chip device's put-bits operation.
#include "Linux/video/common/qvdrv_surface.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/common/qv_log.h"

int32_t put_bits_data(qvdrv_device* device, qvdrv_bits_data* request) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || request == nullptr || request->surface == nullptr) return -1;
    VPM_PUTBITS_REQUEST put{};
    put.resource = request->surface->resource;
    put.subResource = 0;
    put.srcRect[2] = request->rect[2] - request->rect[0];
    put.srcRect[3] = request->rect[3] - request->rect[1];
    for (int i = 0; i < 4; ++i) put.dstRect[i] = request->rect[i];
    put.data = request->data;
    put.pitch = request->pitch;
    put.size = request->pitch * uint32_t(put.srcRect[3] > 0 ? put.srcRect[3] : 0);
    if (int32_t(chip->QVPutBitData(&put)) < 0) {
        qv_log_error("QVPutBitData failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}
