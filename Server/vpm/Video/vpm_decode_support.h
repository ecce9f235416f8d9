// Small routines of the decode devices: the shared work buffer of each
// video core, CPU copies into and out of video memory, and the surface
// record of a sub-resource seen from the resource manager's side.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
struct VPM_SURFACE_INFO;
class CIL2DecodeDevice;

// Asks the kernel for the video bridge buffer of a core (query 53) and
// keeps it process-wide; out (when given) receives it. 0, or 1 when the
// kernel refused (nothing stored).
uint32_t vpmi9_QueryVideoBridgeBuffer(CIL2DecodeDevice* device, CIL2Server_v7q* server, uint32_t core, uint64_t* out);
// The process-wide value of a core, 0 until queried.
uint64_t vpmSharedWorkBuffer(uint32_t core);

// The kernel device of the server's service record: descriptor and device
// handle. False (after "__videoHelperGetInfo failed!") when there is none.
bool vpmKernelDevice(CIL2Server_v7q* server, int32_t* fd, uint32_t* deviceHandle);

// CPU copies; each returns the mapping's status (nothing copied on failure).
uint32_t vpmi9_UploadToAllocation(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, const void* source,
                                  uint32_t length);
uint32_t vpmi9_UploadToAllocationAt(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                    const void* source, uint32_t length);
uint32_t vpmi9_ClearAllocation(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t length);
uint32_t vpmi9_ClearAllocationRange(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                    uint32_t length);
uint32_t vpmi9_DownloadFromAllocation(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, void* destination,
                                      uint32_t offset, uint32_t length);
uint32_t Videomemcpy(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* destination, MM_ALLOCATION_V7Q* source,
                     uint32_t length);

// The surface record of a resource manager's sub-resource, or null.
VPM_SURFACE_INFO* vpmSurfaceInfoOf(RM_RESOURCE_V7Q* resource, uint32_t subResource);

// The size check of the codecs' picture checks: a picture of mbs macroblocks
// (16 samples) in one dimension against a reference size R (device or
// render target) must hold at least 8 x ((R >> 7) - 1) and at most
// ceil(R / 16). Below 128 samples that lower bound would wrap, so there it
// is 0. True when the picture is outside; low and high get the range.
bool vpmPictureSizeOutside(uint32_t mbs, uint32_t reference, uint32_t* low, uint32_t* high);

// The first failing check of the picture checks of MPEG-2, MPEG-4, VC-1 and
// JPEG: the printed name, the value and the bounds; upperOnly selects the
// "< %d" message.
struct VpmParameterReject {
    bool rejected;
    bool upperOnly;
    const char* name;
    int32_t value, low, high;
};
inline VpmParameterReject vpmRangeReject(const char* name, uint32_t value, int32_t low, int32_t high) {
    return VpmParameterReject{true, false, name, int32_t(value), low, high};
}
inline VpmParameterReject vpmBelowReject(const char* name, uint32_t value, int32_t high) {
    return VpmParameterReject{true, true, name, int32_t(value), 0, high};
}
// The message of a rejection, as the debug print writes it.
void vpmi9_FormatParameterReject(const VpmParameterReject& reject, char* text, uint32_t bytes);

// What the picture checks of the DXVA-layout codecs compare against: the
// device's size, the render target's size and sub-resource count, and the
// sub-resource counts of references 0 (forward) and 1 (backward).
struct VpmPictureLimits {
    uint32_t deviceWidth, deviceHeight;
    uint32_t targetWidth, targetHeight;
    uint32_t targetSubResources;
    uint32_t forwardSubResources, backwardSubResources;
    bool scriptDriven;
};
