// The encoder PSNR hook of the decode devices.
#include "Server/vpm/Video/vpm_decode_hooks.h"

#include "Server/vpm/Video/vpm_decode_device.h"

void vpmi9_CalcEncPSNR(CIL2DecodeDevice* device) { device->CalcEncPSRN(); }
