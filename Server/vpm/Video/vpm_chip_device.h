// The chip video device: the one object through which the video front ends
// (the VA-API and VDPAU device layers) and video processing reach the GPU
// for video work. It owns the video driver's core server, creates, maps and
// destroys video resources, creates decode, encode and video-process devices
// and forwards their per-frame calls, and answers the command manager's
// buffer notifications.
//
// The front end allocates CalcChipDeviceSize_v7q() zeroed bytes and calls
// CIL2Device9_v7q::Construct; the device lies at the start of that memory
// and the core server directly behind it. Slot 16 Destroy (or the
// destructor) gives everything back before the front end frees the memory.
//
// Every operation returns a status: 0, 0x80000002 out of memory, 0x80000003
// invalid argument, 0x80000008 failure; forwarding operations return their
// callee's. The front end serialises all calls of one display.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_resource.h"
#include "core/services/core_types.h"
#include "core/chip/mm_chip.h"

struct __ServiceRec;
struct QV_ADAPTER_INFO;
struct CIL2Server_v7q;
class CIL2DecodeDevice;
class CIL2VideoProcess9_v7q;
struct DecodeExecuteArgs;
struct VPM_SET_TARGET_ARG;
struct VPM_BITS_ARG;

// What the core's server is created with for the video drivers.
constexpr uint32_t VPM_SERVER_API_KIND = 0x30000;
constexpr uint32_t VPM_SERVER_FLAGS_WORD = 9;
constexpr uint32_t VPM_CONSTRUCT_WORD = 10;  // carried in the construction record, read by nobody

// The notify allocation starts every command buffer of engine 0.
constexpr uint32_t VPM_NOTIFY_ALLOCATION_BYTES = 44096;
constexpr uint32_t VPM_NOTIFY_HEADER = 0x10032009;
constexpr uint32_t VPM_NOTIFY_DWORDS = 4;
// Escape sent when the hardware context is set up; an answer with its
// second word set means the kernel needs no notify allocation.
constexpr uint32_t VPM_ESCAPE_INIT_HARDWARE_CONTEXT = 0x8000000;

// Capability bits of GetCaps.
enum : uint32_t {
    VPM_CAPS_10BIT_SURFACES = 0x2,
    VPM_CAPS_DIRECT_PRESENT = 0x8,
};

struct VPM_GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

struct VPM_CONSTRUCT_ARG {
    const QV_ADAPTER_INFO* adapter;  // kept by the front end in its device record
    __ServiceRec* service;
    uint32_t gpuCount;  // svcGetGPUNumber
    void* memory;       // CalcChipDeviceSize_v7q() zeroed bytes
};

// The command manager's buffer notification (kind 0 open, 1 close, 2 the
// number of allocation slots).
struct VPM_NOTIFY_ARG {
    uint32_t kind;
    uint64_t value;  // in: dwords left; out: dwords written, or the slot count
    uint32_t* writePos;
};
enum : uint32_t {
    VPM_NOTIFY_OPEN = 0,
    VPM_NOTIFY_CLOSE = 1,
    VPM_NOTIFY_SLOT_COUNT = 2,
};

struct VPM_CREATEDECODE_ARG {
    const VPM_GUID* mode;
    uint32_t width;
    uint32_t height;
    const void* config;        // the front end's decode configuration (zeroed)
    uint16_t format;           // the device's render-target count
    CIL2DecodeDevice* device;  // out
};

// Slots that forward to a decode device: the record's first word is it.
struct VPM_DECODE_FRAME_ARG {
    CIL2DecodeDevice* device;
    void* data;
};
struct VPM_RELEASE_BITS_ARG {
    CIL2DecodeDevice* device;
    uint8_t value;
};
struct VPM_DECODE_SLOT11_ARG {
    CIL2DecodeDevice* device;
    void* word;
    uint32_t value;
};

struct VPM_CREATEVP_ARG {
    const void* record;             // handed to the device's Create
    CIL2VideoProcess9_v7q* device;  // out
};
struct VPM_VIDEOPROCESSBLT_ARG {
    const void* record;
    CIL2VideoProcess9_v7q* device;
};

// The front ends' VPP blit (QVVPPBlt): rectangles as left, top, right,
// bottom. Zero-filled by its maker.
struct VPM_VPPBLT_REQUEST {
    CIL2VideoProcess9_v7q* device;  // null: the blit runs on the server without deinterlacing
    VPM_RESOURCE_V7Q* src;
    uint32_t srcSubResource;
    uint32_t srcRange;  // the stream's colour matrix; 0 lets the surface size decide
    int32_t srcRect[4];
    VPM_RESOURCE_V7Q* dst;
    uint32_t dstSubResource;
    uint32_t dstRange;
    int32_t dstRect[4];
    VPM_RESOURCE_V7Q* dst2;  // second field of a two-output deinterlace
    uint32_t dst2SubResource;
    VPM_RESOURCE_V7Q* reference;
    uint32_t referenceSubResource;
    int32_t diRect[4];
    VPM_RESOURCE_V7Q* subpicture;
    int32_t subpictureSrcRect[4];
    int32_t subpictureDstRect[4];
    uint8_t diMode;  // 0 none; 1 and 2 the two deinterlace modes
    uint8_t topFirst;
    uint8_t twoFrame;
    uint8_t referenceFlag;
    uint32_t field;             // 1 top, 2 bottom
    uint32_t blendMode;         // 0 none; 2 to 5 subpicture alpha blending
    uint32_t blendAlphaSource;  // 1 the destination's alpha, 2 the source's
    uint32_t globalAlpha;       // modes 2 and 3
    uint8_t alphaByte;          // modes 2 to 5
    uint8_t fillEnable;         // a background fill of fillRect
    uint8_t yuvColour;          // the fill colour is Y, U, V, A
    uint8_t featureFlags;       // further processing that needs a video-process device
    uint32_t fillColour[4];     // R or Y, G or U, B or V, A
    int32_t fillRect[4];
    uint32_t blitEnable;  // 0 for fills
    uint32_t srcTransfer;
    uint32_t dstTransfer;
    uint8_t requestBytes[2];  // handed to the deinterlacer
    // The chip layer's transform degree of the source onto the destination:
    // 0 or 1 none, 2 a quarter turn clockwise, 3 a half turn, 4 three
    // quarters.
    int32_t rotation;
    // The YUV adjustment of a YUV source: brightness, hue (degrees),
    // saturation and contrast, applied when `yuvAdjust` is set.
    uint32_t yuvAdjust;
    float brightness, hue, saturation, contrast;
};

// The put-bits request of QVPutBitData (the video-process layer does
// nothing with it yet).
struct VPM_PUTBITS_REQUEST {
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
    int32_t srcRect[4];
    int32_t dstRect[4];
    const void* data;
    uint32_t pitch;
    uint32_t size;
};

struct VPP_PUTBITS_RECORD;
// The video-process layer's put-bits record of a request: the resource
// manager's record of the target, then the request's words.
VPP_PUTBITS_RECORD vpmi9_PackPutBits(const VPM_PUTBITS_REQUEST& request);

struct VPM_PRESENT_ARG {
    VPM_RESOURCE_V7Q* source;
    uint32_t sourceSubResource;
    VPM_RESOURCE_V7Q* destination;
    __SvcAllocation* sourceHandle;       // out
    __SvcAllocation* destinationHandle;  // out
};

struct VPM_FENCE_RESOURCE_ARG {
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
    uint32_t a;       // non-zero: engine 1, else 2
    uint32_t b;       // non-zero: access 2, else 3
    uint32_t engine;  // out: the engine that carried the fence
};

struct VPM_SYNC_RESOURCE_ARG {
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
};

// The interface of the chip video device, in slot order.
class ChipDevice {
public:
    virtual ~ChipDevice() = default;                                                // 0
    virtual uint32_t CreateResource(VPM_CREATERESOURCE_ARG* arg) = 0;               // 1
    virtual uint32_t DestroyResource(VPM_RESOURCE_V7Q* resource) = 0;               // 2
    virtual uint32_t OpenResource(VPM_OPENRESOURCE_ARG* arg) = 0;                   // 3
    virtual uint32_t WrapResource(VPM_WRAPRESOURCE_ARG* arg) = 0;                   // 4
    virtual uint32_t Lock(VPM_LOCK_ARG* arg) = 0;                                   // 5
    virtual uint32_t Unlock(VPM_UNLOCK_ARG* arg) = 0;                               // 6
    virtual uint32_t CreateDecodeDevice(VPM_CREATEDECODE_ARG* arg) = 0;             // 7
    virtual uint32_t DestroyDecodeDevice(CIL2DecodeDevice* device) = 0;             // 8
    virtual uint32_t SetDecodeRenderTarget(VPM_SET_TARGET_ARG* arg) = 0;            // 9
    virtual uint32_t DecodeBeginFrame(VPM_DECODE_FRAME_ARG* arg) = 0;               // 10
    virtual uint32_t DecodeEndFrame(VPM_DECODE_FRAME_ARG* arg) = 0;                 // 11
    virtual uint32_t DecodeExecute(DecodeExecuteArgs* arg) = 0;                     // 12
    virtual uint32_t CreateVideoProcessDevice(VPM_CREATEVP_ARG* arg) = 0;           // 13
    virtual uint32_t DestroyVideoProcessDevice(CIL2VideoProcess9_v7q* device) = 0;  // 14
    virtual uint32_t VideoProcessBlt(VPM_VIDEOPROCESSBLT_ARG* arg) = 0;             // 15
    virtual uint32_t Destroy() = 0;                                                 // 16
    virtual uint32_t GetCaps() = 0;                                                 // 17
    virtual uint32_t Present(VPM_PRESENT_ARG* arg) = 0;                             // 18
    virtual uint32_t GetResourcePitch(VPM_RESOURCE_PITCH_ARG* arg) = 0;             // 19
    virtual uint32_t Notify(VPM_NOTIFY_ARG* arg) = 0;                               // 20
    virtual uint32_t GetResourceInfo(VPM_RESOURCE_INFO_ARG* arg) = 0;               // 21
    virtual uint32_t QVVPPBlt(VPM_VPPBLT_REQUEST* request) = 0;                     // 22
    virtual uint32_t DumpVideoResource(VPM_DUMP_ARG* arg) = 0;                      // 23
    virtual uint32_t FenceResource(VPM_FENCE_RESOURCE_ARG* arg) = 0;                // 24
    virtual uint32_t SyncResource(VPM_SYNC_RESOURCE_ARG* arg) = 0;                  // 25
    virtual uint32_t Reserved26() = 0;                                              // 26
    virtual uint32_t releaseBitsAllocation(VPM_RELEASE_BITS_ARG* arg) = 0;          // 27
    virtual uint32_t GetBitsAllocation(VPM_BITS_ARG* arg) = 0;                      // 28
    virtual uint32_t DecodeSlot11(VPM_DECODE_SLOT11_ARG* arg) = 0;                  // 29
    virtual uint32_t SetSurfaceIndex(VPM_SURFACE_INDEX_ARG* arg) = 0;               // 30
    virtual uint32_t QVPutBitData(VPM_PUTBITS_REQUEST* request) = 0;                // 31
    virtual uint32_t Flush() = 0;                                                   // 32
};

class CIL2Device9_v7q final : public ChipDevice {
public:
    // Builds the device in arg->memory; the constructor's status.
    static uint32_t Construct(const VPM_CONSTRUCT_ARG* arg, CIL2Device9_v7q** out);
    // The device in front of a video server.
    static CIL2Device9_v7q* OfServer(CIL2Server_v7q* server);

    ~CIL2Device9_v7q() override;
    uint32_t CreateResource(VPM_CREATERESOURCE_ARG* arg) override;
    uint32_t DestroyResource(VPM_RESOURCE_V7Q* resource) override;
    uint32_t OpenResource(VPM_OPENRESOURCE_ARG* arg) override;
    uint32_t WrapResource(VPM_WRAPRESOURCE_ARG* arg) override;
    uint32_t Lock(VPM_LOCK_ARG* arg) override;
    uint32_t Unlock(VPM_UNLOCK_ARG* arg) override;
    uint32_t CreateDecodeDevice(VPM_CREATEDECODE_ARG* arg) override;
    uint32_t DestroyDecodeDevice(CIL2DecodeDevice* device) override;
    uint32_t SetDecodeRenderTarget(VPM_SET_TARGET_ARG* arg) override;
    uint32_t DecodeBeginFrame(VPM_DECODE_FRAME_ARG* arg) override;
    uint32_t DecodeEndFrame(VPM_DECODE_FRAME_ARG* arg) override;
    uint32_t DecodeExecute(DecodeExecuteArgs* arg) override;
    uint32_t CreateVideoProcessDevice(VPM_CREATEVP_ARG* arg) override;
    uint32_t DestroyVideoProcessDevice(CIL2VideoProcess9_v7q* device) override;
    uint32_t VideoProcessBlt(VPM_VIDEOPROCESSBLT_ARG* arg) override;
    uint32_t Destroy() override;
    uint32_t GetCaps() override;
    uint32_t Present(VPM_PRESENT_ARG* arg) override;
    uint32_t GetResourcePitch(VPM_RESOURCE_PITCH_ARG* arg) override;
    uint32_t Notify(VPM_NOTIFY_ARG* arg) override;
    uint32_t GetResourceInfo(VPM_RESOURCE_INFO_ARG* arg) override;
    uint32_t QVVPPBlt(VPM_VPPBLT_REQUEST* request) override;
    uint32_t DumpVideoResource(VPM_DUMP_ARG* arg) override;
    uint32_t FenceResource(VPM_FENCE_RESOURCE_ARG* arg) override;
    uint32_t SyncResource(VPM_SYNC_RESOURCE_ARG* arg) override;
    uint32_t Reserved26() override;
    uint32_t releaseBitsAllocation(VPM_RELEASE_BITS_ARG* arg) override;
    uint32_t GetBitsAllocation(VPM_BITS_ARG* arg) override;
    uint32_t DecodeSlot11(VPM_DECODE_SLOT11_ARG* arg) override;
    uint32_t SetSurfaceIndex(VPM_SURFACE_INDEX_ARG* arg) override;
    uint32_t QVPutBitData(VPM_PUTBITS_REQUEST* request) override;
    uint32_t Flush() override;

    CIL2Server_v7q* server() const { return server_; }
    __ServiceRec* service() const { return service_; }
    const MM_ALLOCATION_V7Q& notifyAllocation() const { return notify_; }
    uint32_t gpuCount() const { return gpuCount_; }

private:
    CIL2Device9_v7q(__ServiceRec* service, uint32_t gpuCount);
    uint32_t Initialize(const QV_ADAPTER_INFO* adapter);
    uint32_t InitHardwareContext();
    // Gives the server back once (slot 16 and the destructor both may run).
    void ReleaseServer();
    // Resource helpers (vpm_resource_*.cpp).
    uint32_t CreateRenderTargetViews(VPM_RESOURCE_V7Q* resource);
    // The resource manager's record over another owner's buffer.
    uint32_t CreateOnSharedBuffer(VPM_RESOURCE_V7Q* resource, uint32_t kernelHandle,
                                  const MM_ALLOCATION_V7Q* described);
    void FreeResourceRecord(VPM_RESOURCE_V7Q* resource);
    // The BMP half of DumpVideoResource.
    uint32_t DumpBmp(VPM_RESOURCE_V7Q* resource, uint32_t subResource, const char* prefix);

    __ServiceRec* service_;
    CIL2Server_v7q* server_;
    MM_ALLOCATION_V7Q notify_;
    uint32_t gpuCount_;
    bool serverUp_ = false;
};

// Bytes the front end provides for the device and the server behind it.
uint32_t CalcChipDeviceSize_v7q(void);

// The colour-range mode of a side of a VPP blit: 4:2:0 video without a
// matrix of its own is BT.709 (2) from 1280 x 720 on (always for P010) and
// BT.601 (3) below; with a matrix, and for other formats, 0.
int32_t vpmi9_ColorRangeMode(const RM_RESOURCE_V7Q& resource, uint32_t rangeWord);
// A fill colour's bytes as a pixel of the destination format (0 for formats
// without a packing).
uint32_t vpmi9_PackFillColor(uint32_t hwFormat, uint8_t a, uint8_t r, uint8_t g, uint8_t b);

// The factories of the devices the chip device creates.
CIL2DecodeDevice* NewCIL2DecodeDevice(uint32_t deviceType);
CIL2VideoProcess9_v7q* NewCIL2VideoProcess9_v7q(void);
// The device type of a decode mode GUID, or 0 when none matches.
uint32_t vpmDeviceTypeOfMode(const VPM_GUID& mode);
