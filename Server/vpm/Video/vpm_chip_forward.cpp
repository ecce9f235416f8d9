// The chip video device's slots that create decode and video-process
// devices and forward the front end's per-frame calls to them.
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/vpp/vpp_device.h"

uint32_t CIL2Device9_v7q::CreateDecodeDevice(VPM_CREATEDECODE_ARG* arg) {
    if (!arg || !arg->mode) return CORE_ERR_REFUSED;
    arg->device = nullptr;
    const uint32_t type = vpmDeviceTypeOfMode(*arg->mode);
    if (!type) return CORE_ERR_REFUSED;
    CIL2DecodeDevice* device = NewCIL2DecodeDevice(type);
    if (!device) return CORE_ERR_OUT_OF_MEMORY;
    arg->device = device;
    return device->Create(server_, arg);
}

uint32_t CIL2Device9_v7q::DestroyDecodeDevice(CIL2DecodeDevice* device) {
    if (!device) return CORE_ERR_REFUSED;
    device->Destroy();  // the most derived device's, before its memory goes
    delete device;
    return 0;
}

uint32_t CIL2Device9_v7q::SetDecodeRenderTarget(VPM_SET_TARGET_ARG* arg) {
    return arg && arg->device ? arg->device->SetRenderTarget(arg) : CORE_ERR_REFUSED;
}

uint32_t CIL2Device9_v7q::DecodeBeginFrame(VPM_DECODE_FRAME_ARG* arg) {
    return arg && arg->device ? arg->device->BeginFrame(arg) : CORE_ERR_REFUSED;
}

uint32_t CIL2Device9_v7q::DecodeEndFrame(VPM_DECODE_FRAME_ARG* arg) {
    return arg && arg->device ? arg->device->EndFrame(arg) : CORE_ERR_REFUSED;
}

uint32_t CIL2Device9_v7q::DecodeExecute(DecodeExecuteArgs* arg) {
    return arg && arg->device ? arg->device->DecodeExecute(arg) : CORE_ERR_REFUSED;
}

uint32_t CIL2Device9_v7q::GetBitsAllocation(VPM_BITS_ARG* arg) {
    return arg && arg->device ? arg->device->GetBitsAllocation(arg) : CORE_ERR_REFUSED;
}

uint32_t CIL2Device9_v7q::releaseBitsAllocation(VPM_RELEASE_BITS_ARG* arg) {
    return arg && arg->device ? arg->device->ReleaseBitsAllocation(arg->value) : CORE_ERR_REFUSED;
}

uint32_t CIL2Device9_v7q::DecodeSlot11(VPM_DECODE_SLOT11_ARG* arg) {
    return arg && arg->device ? arg->device->Slot11(arg->word, arg->value) : CORE_ERR_REFUSED;
}

uint32_t CIL2Device9_v7q::CreateVideoProcessDevice(VPM_CREATEVP_ARG* arg) {
    if (!arg) return CORE_ERR_REFUSED;
    CIL2VideoProcess9_v7q* device = NewCIL2VideoProcess9_v7q();
    if (!device) return CORE_ERR_OUT_OF_MEMORY;
    arg->device = device;
    const uint32_t status = device->Create(server_, arg->record);
    // A device created for no known mode gives itself back.
    if (status == CORE_ERR_REFUSED) arg->device = nullptr;
    return status;
}

uint32_t CIL2Device9_v7q::DestroyVideoProcessDevice(CIL2VideoProcess9_v7q* device) {
    if (!device) return CORE_ERR_REFUSED;
    device->Destroy();
    delete device;
    return 0;
}

uint32_t CIL2Device9_v7q::VideoProcessBlt(VPM_VIDEOPROCESSBLT_ARG* arg) {
    return arg && arg->device ? arg->device->VideoProcessBlt(arg->record) : CORE_ERR_REFUSED;
}
