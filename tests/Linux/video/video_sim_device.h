// The simulated GPU the video drivers accept: the display-less back end
// takes only vendor V2's device, so video tests name it in the drm shim's
// environment list, which the simulated kernel interface's adapter
// information follows too.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/services/chip_ids.h"

namespace videotest {

inline void useVideoSimDevice() {
    char list[64];
    snprintf(list, sizeof list, "0000:01:00.0=%04x:%04x", VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6);
    setenv("VANTA_SIM_DRM_DEVICES", list, 1);
}

inline void useOtherVendor() {
    char list[64];
    snprintf(list, sizeof list, "0000:01:00.0=%04x:%04x", VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D5);
    setenv("VANTA_SIM_DRM_DEVICES", list, 1);
}

}  // namespace videotest
