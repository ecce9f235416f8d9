// The overlay device of the chip layer, whose operations all succeed
// without doing anything, and the building blocks of presenting through a
// fifo of three temporary surfaces: get, put, release of the surface shown
// before, drain, and the present that converts or scales the source into
// the next fifo surface.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct RM_RESOURCE_V7Q;
struct __SvcAllocation;

class IVPMOverlayDevice {
public:
    virtual ~IVPMOverlayDevice() = default;  // slot 0: deleting destructor
    virtual uint32_t Operation1() = 0;
    virtual uint32_t Operation2() = 0;
    virtual uint32_t Operation3() = 0;
    virtual uint32_t Operation4() = 0;
    virtual uint32_t Operation5() = 0;
    virtual uint32_t Operation6() = 0;
};

class CIL2OverlayDevice9_v7q final : public IVPMOverlayDevice {
public:
    uint32_t Operation1() override { return 0; }
    uint32_t Operation2() override { return 0; }
    uint32_t Operation3() override { return 0; }
    uint32_t Operation4() override { return 0; }
    uint32_t Operation5() override { return 0; }
    uint32_t Operation6() override { return 0; }
};

CIL2OverlayDevice9_v7q* NewCIL2OverlayDevice9_v7q(void);

constexpr uint32_t VPM_OVERLAY_SURFACES = 3;
// Release states of the surface shown before.
enum : uint32_t {
    VPM_OVERLAY_RELEASE_NONE = 0,
    VPM_OVERLAY_RELEASE_MARKED = 1,
    VPM_OVERLAY_RELEASE = 2,
};
constexpr uint8_t VPM_OVERLAY_ALWAYS_CONVERT = 0x08;

// The overlay state of a presenting object.
struct VPM_OVERLAY_FIFO {
    RM_RESOURCE_V7Q* entries[VPM_OVERLAY_SURFACES];
    uint32_t head;   // 0..2
    uint32_t count;  // 0..3
    RM_RESOURCE_V7Q* current;
    RM_RESOURCE_V7Q* previous;
    uint32_t releaseState;  // VPM_OVERLAY_RELEASE_*
    uint32_t active;
    uint32_t rotation;  // above 1: rotated; 2 and 4 swap width and height
    uint8_t flags;      // VPM_OVERLAY_ALWAYS_CONVERT
    uint8_t filled;     // the fifo was filled once
};

// One present: the rectangles (left, top, right, bottom), the source's
// flags (bit 2: present through the fifo even as it is) and what the
// present gives back.
struct VPM_OVERLAY_PRESENT {
    int32_t srcRect[4];
    int32_t dstRect[4];
    uint32_t sourceFlags;
    __SvcAllocation* handle;  // out: the allocation to show
};

// 1 and the head surface (taken out of the fifo), or 0 and null after
// "overlay getResource from poll fail!" when the fifo is empty.
uint32_t OverlayGetResource(VPM_OVERLAY_FIFO* fifo, RM_RESOURCE_V7Q** out);
// 1, or 0 after "overlay put to fifo error." when the fifo is full.
uint32_t OverlayPutResource(VPM_OVERLAY_FIFO* fifo, RM_RESOURCE_V7Q* resource);
void OverlayReleasePrevious(CIL2Server_v7q* server, VPM_OVERLAY_FIFO* fifo);
void OverlayDrain(CIL2Server_v7q* server, VPM_OVERLAY_FIFO* fifo);
void OverlayDrainIfActive(CIL2Server_v7q* server, VPM_OVERLAY_FIFO* fifo);
// The blit's status; 0 with nothing done when the source can be shown as
// it is.
uint32_t OverlayPresent(VPM_OVERLAY_FIFO* fifo, CIL2Server_v7q* server, RM_RESOURCE_V7Q* source, uint32_t subResource,
                        VPM_OVERLAY_PRESENT* present);
