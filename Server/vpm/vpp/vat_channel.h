// The script channels of the register-script device: a decode device (and,
// for transcode types, an encode device) made directly for the codec a
// script names, with its render targets, work surfaces and one block of CPU
// buffers through which the client hands in every frame's data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/mm_chip.h"

struct CIL2Server_v7q;
struct RM_RESOURCE_V7Q;
class CIL2DecodeDevice;
class VPM9_MemMan_v7q;

// The parameter record of channel set-up and release, as the client lays
// it out (fields not listed are not read).
struct __attribute__((packed)) VATVideoParams {
    uint32_t width;      // 0
    uint32_t height;     // 4
    uint32_t videoType;  // 8
    uint32_t mode;       // 12: 3 bitstream, 2 inverse transform, other motion compensation
    uint32_t state;      // 16: 303 once set up
    uint8_t idctExtras;  // 20
    uint8_t outputFlag;  // 21
    uint8_t unread22[6];
    uint64_t channel;  // 28: the channel record while open
    uint8_t swizzle;   // 36
    uint8_t unread37[11];
    char vectorFolder[512];  // 48
    uint8_t unread560[1024];
    uint32_t bitDepth;  // 1584
    uint8_t unread1588;
    uint8_t compareSignature;  // 1589
    uint8_t dumpSignature;     // 1590
    uint8_t unread1591[9];
    uint32_t channelIndex;  // 1600
    uint8_t useCoreIndex;   // 1604
};
static_assert(offsetof(VATVideoParams, channel) == 28 && offsetof(VATVideoParams, vectorFolder) == 48 &&
                  offsetof(VATVideoParams, bitDepth) == 1584 && offsetof(VATVideoParams, compareSignature) == 1589 &&
                  offsetof(VATVideoParams, channelIndex) == 1600 && sizeof(VATVideoParams) == 1605,
              "the video parameter record as the client lays it out");

// The buffer set of a channel: descriptors {address, size} at fixed byte
// offsets (the two at 112 and 120 keep their sizes at 128 and 132).
constexpr uint32_t VAT_BUFFER_SET_BYTES = 392;
constexpr uint32_t vatBufferSizeOffset(uint32_t addressOffset) {
    return addressOffset == 112 ? 128 : addressOffset == 120 ? 132 : addressOffset + 8;
}

// The channel record: its address is the handle the client passes back.
enum : uint32_t {
    VAT_CH_DECODER = 0,
    VAT_CH_ENCODER = 1,
    VAT_CH_TARGETS = 2,
    VAT_CH_ENCODE_TARGETS = 3,
    VAT_CH_IDCT = 5,
    VAT_CH_BITSTREAM = 10,  // 10 to 14
    VAT_CH_SECOND_TARGETS = 15,
    VAT_CH_BLOCK = 16,
    VAT_CH_ENTRIES = 17,
};
struct VATChannelRecord {
    void* entry[VAT_CH_ENTRIES];
};
static_assert(sizeof(VATChannelRecord) == 136, "17 addresses");

// The parameter record of a read-back and its release, as the client lays
// it out.
struct __attribute__((packed)) VATReadBack {
    uint64_t channel;      // 0: the channel handle (not read: channelIndex names it)
    uint32_t surface;      // 8: render-target index; its low byte names the Y-sum buffer
    uint64_t picture;      // 12: out, CPU address of the picture or 0
    uint64_t coded;        // 20: out, CPU address of the coded output or 0
    uint32_t sigFrame;     // 28
    uint64_t sigArg;       // 32
    uint64_t statusSmall;  // 40: out
    uint64_t statusLarge;  // 48: out
    uint8_t structure;     // 56: 1 top field, 2 bottom field, 3 frame
    uint8_t unread57[3];
    uint32_t width;         // 60
    uint32_t height;        // 64
    uint32_t useDecodeSet;  // 68
    uint8_t unread72[8];
    uint32_t channelIndex;  // 80
};
static_assert(offsetof(VATReadBack, picture) == 12 && offsetof(VATReadBack, sigArg) == 32 &&
                  offsetof(VATReadBack, structure) == 56 && offsetof(VATReadBack, useDecodeSet) == 68 &&
                  offsetof(VATReadBack, channelIndex) == 80 && sizeof(VATReadBack) == 84,
              "the read-back record as the client lays it out");

// The parameter record of a frame run, as the client lays it out.
struct __attribute__((packed)) VATFrameCmd {
    uint32_t unread0;
    uint64_t bufferSet;   // 4: the channel's buffer set
    uint64_t channel;     // 12 (not read: channelIndex names it)
    uint64_t name;        // 20: the frame data's name
    uint8_t unread28[8];  //
    uint32_t frameFlags;  // 36: bit 4 or 6 turns the Y-sum check off
    uint32_t repeat;      // 40
    uint64_t statusOut;   // 44
    uint8_t unread52[8];  //
    uint32_t frameInfo0;  // 60
    uint8_t unread64[12];
    uint32_t frameInfo1;    // 76
    uint32_t frameInfo2;    // 80
    uint32_t channelIndex;  // 84
};
static_assert(offsetof(VATFrameCmd, name) == 20 && offsetof(VATFrameCmd, statusOut) == 44 &&
                  offsetof(VATFrameCmd, frameInfo0) == 60 && offsetof(VATFrameCmd, channelIndex) == 84 &&
                  sizeof(VATFrameCmd) == 88,
              "the frame record as the client lays it out");

struct VATChannel {
    CIL2Server_v7q* server;
    VPM9_MemMan_v7q* memMan;
    VATChannelRecord* record;  // open channel, else null
    void* copyBuffer;          // coded output of a read-back, copyBytes long
    uint32_t copyBytes;
    void* status8;
    void* status1440;
    void* buffer16;
    MM_ALLOCATION_V7Q readBackStaging;
    MM_ALLOCATION_V7Q fakeVpp;
    uint32_t bitstreamIndex;
    uint32_t decodedWrite, decodedRead, readBackCounter;
    uint32_t decodedRing[6], h264Ring[6], structureRing[6];
    MM_ALLOCATION_V7Q* mapped;  // what the last read-back mapped for the client
};

// Opens the channel: devices, surfaces and the buffer block; writes 303
// into state and the record's address into channel. 0; 0x80000003 for a
// type the path has no device for; 0x80000008 when a step fails (the
// channel is released again).
uint32_t VAT_VideoINIT(VATChannel* channel, VATVideoParams* params, uint8_t* bufferSet);
// Closes the channel: devices, surfaces, buffers. 0.
uint32_t VAT_VideoRelease(VATChannel* channel, VATVideoParams* params);
// Render targets a channel of these parameters gets.
uint32_t VATSurfaceCount(const CIL2Server_v7q* server, const VATVideoParams* params);
// The sizes of the buffer set for the parameters, written into the record
// (client sizes kept); rtBytes: the size of the render targets' first
// allocation. false when a size does not fit 32 bits.
bool VATBufferSizes(const VATVideoParams* params, uint64_t rtBytes, uint8_t* bufferSet);

// A CPU view of a decoded picture for the client, with the luma-sum check
// against the engine's sum: 0, or 0x80000002 when a buffer cannot be had.
uint32_t VAT_ReadBack(VATChannel* channel, VATReadBack* request);
// The coded output of an encoder's frame for a read-back, into copy (room
// bytes): from byte 4 on, the frame's data; the first 32-bit word holds
// the bytes written after it. What would not fit in room, or would be read
// from outside the allocation that holds it, is left out (the copy ends
// before it).
// Types 23, 38, 42: the slices of bitstream buffer n, each its header bytes
// (from the device's slice report n) and its data (at its start x 512 + 64
// for type 23, x 8,192 + 32 for the others; sizes from the slice-size
// records of frame slot n).
void VATCopyCodedSlices(VATChannel* channel, CIL2DecodeDevice* device, uint32_t n, uint8_t* copy, uint32_t room);
// Type 37: the same slices in the device's own output allocation n, each
// behind a 32-byte block whose first word is its size.
void VATCopyCodedSlicesInline(CIL2DecodeDevice* device, uint32_t n, uint8_t* copy, uint32_t room);
// Type 24: the VP8 frame of output allocation n as an IVF frame (behind the
// IVF file header on the device's first frame).
void VATWriteIvfFrame(CIL2DecodeDevice* device, uint32_t n, uint8_t* copy, uint32_t room);
// The coded size record of index n: the bits of the slices' headers and
// data, then the second word of the first slice-size record.
void VATCodedSize(CIL2DecodeDevice* device, uint32_t n, uint32_t out[2]);
// Releases the view of the last read-back.
void VAT_ReadBackDone(VATChannel* channel, const VATReadBack* request);
// Byte offsets of sample (x, y) in the engine's tiled pictures: 8-bit
// samples in 256 x 256 tiles, 16-bit samples in 256 x 128 tiles.
uint64_t VATTiledOffset8(uint32_t x, uint32_t y, uint32_t width);
uint64_t VATTiledOffset16(uint32_t x, uint32_t y, uint32_t width);
// The luma sum of a tiled picture of `bytes` bytes (every row, or every
// other from the first or second with field); samples past the picture's
// bytes count nothing.
uint64_t VATLumaSum(const uint8_t* data, uint64_t bytes, uint32_t width, uint32_t height, bool field, bool bottom,
                    uint32_t lumaBits, uint32_t chromaBits);
// One frame through the channel's devices: the decode device's
// DecodeExecute status for the bitstream codecs, 0 for the others,
// 0x80000008 on failure; the frame status goes to statusOut.
uint32_t VAT_RunFrame(VATChannel* channel, const VATFrameCmd* frame);
