// The decode-device family as the chip video device sees it: the slots it
// forwards to and the factory that makes a device for a device type. The
// codec devices themselves (the base class's behaviour and one subclass per
// codec) are not part of the driver yet: the factory makes none, so the
// chip device answers every decode mode with out of memory.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;

class CIL2DecodeDevice;
struct VPM_RESOURCE_V7Q;

// Device buffer types of one picture.
enum : uint32_t {
    VPM_BUFFER_FIRST = 149,
    VPM_BUFFER_PFMT = 150,  // picture parameters
    VPM_BUFFER_MCTL = 151,
    VPM_BUFFER_IDCT = 152,
    VPM_BUFFER_LTBL = 153,
    VPM_BUFFER_IVQM = 154,
    VPM_BUFFER_SLCT = 155,
    VPM_BUFFER_BITS = 156,
    VPM_BUFFER_MTVT = 157,
    VPM_BUFFER_RC = 158,
    VPM_BUFFER_TYPES = 10,
};

// One typed buffer of a picture as the front end describes it (the fields
// the decode devices read; the front end's own fields may follow).
struct DecodeBufferDesc {
    void* data;     // a video resource, or CPU data when cpu is set
    uint32_t type;  // VPM_BUFFER_*
    uint32_t cpu;
    uint32_t offset;
    uint32_t size;
};

// One picture's buffers, handed from the front end through chip slot 12.
struct DecodeExecuteArgs {
    CIL2DecodeDevice* device;
    uint32_t bufferCount;
    DecodeBufferDesc* buffers;
};

// The render target or a reference of a decode device (chip slot 9): the
// code's bits 27-29 give the role, bits 16-26 an index, bits 0-15 the
// sub-resource.
struct VPM_SET_TARGET_ARG {
    CIL2DecodeDevice* device;
    VPM_RESOURCE_V7Q* resource;
    uint32_t code;
};

// The bitstream buffer of a picture (chip slot 28). Modes: 0 the bitstream
// buffer, 1 the same with the kernel handles to share it, 2 the summed size
// of the coded output held in resource.
struct VPM_BITS_ARG {
    CIL2DecodeDevice* device;
    int32_t requested;           // bytes (mode 2: words to sum)
    void* cpu;                   // out
    VPM_RESOURCE_V7Q* resource;  // in/out
    uint64_t size;               // out: bytes
    uint32_t deviceHandle;       // out (mode 1)
    uint32_t bufferHandle;       // out (mode 1)
    uint32_t mode;
};

class IVideoDecodeDevice {
public:
    virtual ~IVideoDecodeDevice() = default;  // slot 0: deleting destructor (runs Destroy first)
};

class CIL2DecodeDevice : public IVideoDecodeDevice {
public:
    virtual uint32_t Create(CIL2Server_v7q* server, const void* record) = 0;  // 1
    virtual uint32_t Destroy() = 0;                                           // 2
    virtual uint32_t SetRenderTarget(void* arg) = 0;                          // 3
    virtual uint32_t BeginFrame(void* arg) = 0;                               // 4
    virtual uint32_t EndFrame(void* arg) = 0;                                 // 5
    virtual uint32_t DecodeExecute(DecodeExecuteArgs* arg) = 0;               // 6
    virtual uint32_t Reserved7() = 0;                                         // 7
    virtual uint32_t GetEncodeOutput(void* arg) = 0;                          // 8
    virtual uint32_t GetBitsAllocation(void* arg) = 0;                        // 9
    virtual uint32_t ReleaseBitsAllocation(uint8_t value) = 0;                // 10
    virtual uint32_t Slot11(void* word, uint32_t value) = 0;                  // 11
};
