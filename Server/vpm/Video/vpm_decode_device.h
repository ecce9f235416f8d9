// The decode-device family as the chip video device sees it: the slots it
// forwards to and the factory that makes a device for a device type. The
// codec devices themselves (the base class's behaviour and one subclass per
// codec) are not part of the driver yet: the factory makes none, so the
// chip device answers every decode mode with out of memory.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;

// One picture's buffers, handed from the front end through chip slot 12.
class CIL2DecodeDevice;

struct DecodeExecuteArgs {
    CIL2DecodeDevice* device;
    void* buffers;
    uint32_t bufferCount;
};

class IVideoDecodeDevice {
public:
    virtual ~IVideoDecodeDevice() = default;  // slot 0: deleting destructor (runs Destroy first)
};

class CIL2DecodeDevice : public IVideoDecodeDevice {
public:
    virtual uint32_t Create(CIL2Server_v7q* server, const void* record) = 0;  // 1
    virtual uint32_t Destroy() = 0;                                          // 2
    virtual uint32_t SetRenderTarget(void* arg) = 0;                         // 3
    virtual uint32_t BeginFrame(void* arg) = 0;                              // 4
    virtual uint32_t EndFrame(void* arg) = 0;                                // 5
    virtual uint32_t DecodeExecute(DecodeExecuteArgs* arg) = 0;              // 6
    virtual uint32_t Reserved7() = 0;                                        // 7
    virtual uint32_t GetEncodeOutput(void* arg) = 0;                         // 8
    virtual uint32_t GetBitsAllocation(void* arg) = 0;                       // 9
    virtual uint32_t ReleaseBitsAllocation(uint8_t value) = 0;               // 10
    virtual uint32_t Slot11(void* word, uint32_t value) = 0;                 // 11
};
