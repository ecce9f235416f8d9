// The simulated platform's answer to libdrm's device enumeration: the GPUs
// listed here are what drmGetDevices, drmGetDevices2, drmGetDevice and
// drmGetDevice2 report, drmGetNodeTypeFromFd and drmGetDeviceNameFromFd2
// name the simulated node a descriptor has open (as the GL loaders ask),
// and drmGetVersion describes the simulated kernel driver ("tovi"). The render nodes ("/dev/dri/renderD<minor>") and the sysfs
// folders are files the test makes in its simulated root
// (simGpuCreateDeviceFiles in platform/kinterface/sim_gpu.h); the path shim
// maps them.
//
// Two forms: the static library vanta_drmshim_static, linked into every test
// program (its definitions take precedence over libdrm's), and the preload
// library libvanta_drmshim.so (LD_PRELOAD) for real loaders and tools.
//
// The device list is, in order of precedence: what vantaDrmShimSetDevices
// set; the environment variable VANTA_SIM_DRM_DEVICES, a comma-separated list
// of "<pci name>=<vendor hex>:<device hex>" (render minors 128, 129, … in list
// order); else one device 0000:01:00.0 of vendor V1, device D5, renderD128.
#pragma once

#include <cstdint>

extern "C" {

struct VantaDrmShimDevice {
    char pciName[32];  // "%04x:%02x:%02x.%d": domain, bus, device, function
    uint16_t vendorId;
    uint16_t deviceId;
    uint32_t renderMinor;  // 128 and up
};

// Replaces the device list (count 0 lists none). Returns 0, or -1 when an
// entry's PCI name does not parse or the count exceeds 64.
__attribute__((visibility("default"))) int vantaDrmShimSetDevices(const VantaDrmShimDevice* devices, int count);
// Back to the environment or the default list.
__attribute__((visibility("default"))) void vantaDrmShimResetDevices(void);
}
