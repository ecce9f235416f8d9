// What the video devices use of video processing: the video-process device
// the chip device creates and forwards blits to, the blit and copy engines,
// temporary surfaces and surface dumps.
//
// The register stages of a blit are being built (see README.md); the blit
// entry does not run them yet. Until it does, the device is created and
// destroyed but blits nothing, and every engine below answers 0x80000008
// ("not available") without touching its surfaces:
//   vpm9_Blt_v7q, VPPVideoCopy, VPPVideoClear   0x80000008
//   vpmi9_CreateTempResource_v7q                 0x80000008, no resource
//   vpmi9_DumpResourceLinearToFile,
//   vpmi9_DumpAllocationToFile                   0x80000008, no file
//   vpmi9_SurfaceClass                           0
//   vpm9_PutBitDataStub                          0 (it never does anything)
// vpm9_FlushAndWaitIdle is complete.
#pragma once

#include <cstdint>

#include "Server/vpm/vpp/vpp_blt.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
class VPM9_MemMan_v7q;

// The answer of an engine video processing does not provide.
constexpr uint32_t VPP_NOT_AVAILABLE = VPP_ERR_FAILED;

class CIL2VideoProcess9_v7q {
public:
    virtual ~CIL2VideoProcess9_v7q() = default;                           // 0
    virtual uint32_t Create(CIL2Server_v7q* server, const void* record);  // 1
    virtual uint32_t Destroy();                                           // 2
    virtual uint32_t Reserved3();                                         // 3
    virtual uint32_t Slot4();                                             // 4: 0
    virtual uint32_t Slot5();                                             // 5: shares slot 4's routine
    virtual uint32_t VideoProcessBlt(const void* record);                 // 6
    // The chip device's blit (its 272-byte parameter record).
    uint32_t VideoProcessBltQV(const void* parameters);

protected:
    CIL2Server_v7q* server_ = nullptr;
};

// The 64-byte creation record of a temporary surface.
struct VPM_TEMP_RESOURCE_REQUEST {
    uint32_t format;  // 0: Hw_Surf_Format
    uint8_t flags4;   // 4: bit 2 tiled, bit 6 linear
    uint8_t reserved5;
    uint8_t flags6;  // 6
    uint8_t reserved7[6];
    uint8_t flags13;  // 13
    uint8_t reserved14[3];
    uint8_t flags17;  // 17
    uint8_t reserved18[10];
    uint32_t count;   // 28: 1
    uint32_t width;   // 32
    uint32_t height;  // 36
    uint32_t kind;    // 40: 2 or 4
    uint32_t reserved44;
    RM_RESOURCE_V7Q** out;  // 48
    uint64_t reserved56;
};
static_assert(sizeof(VPM_TEMP_RESOURCE_REQUEST) == 64, "the record is 64 bytes");

uint32_t vpm9_Blt_v7q(CIL2Server_v7q* server, const VPP_BLT_REQUEST* request);
// Submits an empty command on engine 0 and waits until the chip is idle.
// 0, or 0x80000008 when no command space can be had or the submission
// failed; the GPU selection is restored either way.
uint32_t vpm9_FlushAndWaitIdle(CIL2Server_v7q* server, uint32_t unused);
uint32_t vpm9_PutBitDataStub(void* device, const void* record);
uint32_t VPPVideoCopy(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, const void* context, MM_ALLOCATION_V7Q* source,
                      MM_ALLOCATION_V7Q* destination);
uint32_t VPPVideoClear(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* allocation, uint32_t unused);
uint32_t vpmi9_CreateTempResource_v7q(CIL2Server_v7q* server, VPM_TEMP_RESOURCE_REQUEST* request);
uint32_t vpmi9_SurfaceClass(const RM_RESOURCE_V7Q* resource, uint32_t unused);
uint32_t vpmi9_DumpResourceLinearToFile(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t unused,
                                        const char* fileName);
uint32_t vpmi9_DumpAllocationToFile(CIL2Server_v7q* server, void* resourceOrAllocation, uint32_t index,
                                    const char* fileName, uint32_t flag);
