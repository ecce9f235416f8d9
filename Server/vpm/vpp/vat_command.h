// The records of the register-script escape: the command a script client
// sends, the register-level VPP command with its result record, as the
// client lays them out (little-endian, read and written in place).
#pragma once

#include <cstddef>
#include <cstdint>

struct Vpp_Global_regs;

// What the escape hands the device: the address of the request's data (a
// VATCommand) and the request's two codes, both 20 for a script command.
struct VATEscapePayload {
    const void* data;
    uint64_t size;
};
struct VATEscapeRecord {
    const VATEscapePayload* payload;
    uint32_t code0;
    uint32_t code1;
};
constexpr uint32_t VAT_ESCAPE_CODE = 20;

struct __attribute__((packed)) VATCommand {
    uint32_t kind;    // 1 to 6
    uint64_t params;  // address of the kind's parameter record
    uint64_t result;  // address of its result record (kinds 1 and 6)
};
static_assert(sizeof(VATCommand) == 20 && offsetof(VATCommand, params) == 4 && offsetof(VATCommand, result) == 12,
              "the 20-byte command record");

enum : uint32_t {
    VAT_KIND_VIDEO_INIT = 1,
    VAT_KIND_VIDEO_FRAME = 2,
    VAT_KIND_VIDEO_RELEASE = 3,
    VAT_KIND_READ_BACK = 4,
    VAT_KIND_READ_BACK_DONE = 5,
    VAT_KIND_VPP = 6,
};

// Sub-operations of a register-level VPP command.
enum : uint32_t {
    VAT_VPP_START = 0,
    VAT_VPP_MAP_SURFACE = 1,
    VAT_VPP_UNMAP_SURFACE = 2,
    VAT_VPP_RUN_FRAME = 3,
    VAT_VPP_FINISH = 4,
    VAT_VPP_SET_SURFACE_PARAMS = 5,
    VAT_VPP_SET_COLOURS = 6,
};

// Slots of a register-level VPP command beyond the 21 inputs.
constexpr uint32_t VAT_SLOT_DESTINATION = 22;
constexpr uint32_t VAT_SLOT_SCALED_DESTINATION = 23;

struct VATVppCommand {
    uint8_t unread0[24];
    uint32_t subOp;         // 24
    uint32_t width;         // 28
    uint32_t height;        // 32
    uint32_t format;        // 36: fourcc or Direct3D format number
    uint32_t unread40;      //
    uint32_t surfaceFlags;  // 44: bit 0 tiled, bit 2 a second (bottom-field) surface
    uint32_t slot;          // 48
    uint8_t unread52[28];
    uint64_t data;      // 80
    uint32_t dataKind;  // 88
    uint32_t unread92;
    uint32_t whole;      // 96: the output of the last run instead of the slot
    uint32_t clearMode;  // 100
};
static_assert(offsetof(VATVppCommand, subOp) == 24 && offsetof(VATVppCommand, surfaceFlags) == 44 &&
                  offsetof(VATVppCommand, slot) == 48 && offsetof(VATVppCommand, data) == 80 &&
                  offsetof(VATVppCommand, dataKind) == 88 && offsetof(VATVppCommand, whole) == 96 &&
                  offsetof(VATVppCommand, clearMode) == 100 && sizeof(VATVppCommand) == 104,
              "the register-level VPP command as the client lays it out");

struct VATBufferDesc {
    uint64_t cpu;
    uint64_t bytes;
};

// The result record of a register-level VPP command: each sub-operation
// writes only its own fields.
struct __attribute__((packed)) VATVppInfo {
    uint64_t parameterBuffer;  // 0
    uint32_t parameterBytes;   // 8
    uint32_t unwritten12;
    VATBufferDesc target;      // 16: destination, scaled destination or output
    VATBufferDesc slots[21];   // 32
    uint8_t unwritten368[40];  //
    uint64_t scratch;          // 408
    VATBufferDesc second[21];  // 416
    uint8_t unwritten752[56];  //
    uint32_t rowPitch;         // 808
    uint32_t unwritten812[3];  //
    uint32_t width;            // 824 (output mapping only)
    uint32_t height;           // 828
    uint32_t formatCode;       // 832
    uint32_t bytesPerPixel;    // 836
    uint32_t swizzle;          // 840
};
static_assert(offsetof(VATVppInfo, target) == 16 && offsetof(VATVppInfo, slots) == 32 &&
                  offsetof(VATVppInfo, scratch) == 408 && offsetof(VATVppInfo, second) == 416 &&
                  offsetof(VATVppInfo, rowPitch) == 808 && offsetof(VATVppInfo, width) == 824 &&
                  offsetof(VATVppInfo, swizzle) == 840 && sizeof(VATVppInfo) == 844,
              "the 844-byte result record");

// Surface flags word (P7) of an input slot.
enum : uint32_t {
    VAT_FLAG_FILM_DETECT = 1u << 0,
    VAT_FLAG_DEINTERLACE = 1u << 1,
    VAT_FLAG_SR = 1u << 4,
    VAT_FLAG_THREE_FIELD = 1u << 5,
    VAT_FLAG_TOP_FIELD_FIRST = 1u << 6,
    VAT_FLAG_OTHER_FIELD = 1u << 15,
    VAT_FLAG_HDR_CURVE_SET = 1u << 16,
    VAT_FLAG_FORCE_LCID = 1u << 17,
    VAT_FLAG_SKIP_SCALING = 1u << 24,
};
constexpr uint32_t vatFrameMode(uint32_t flags) { return (flags >> 8) & 3; }
constexpr uint32_t vatDiIndex(uint32_t flags) { return (flags >> 20) & 15; }
constexpr uint32_t VAT_SCRATCH_BYTES = 4608;
constexpr uint32_t VAT_VPP_PARAMS_KIND = 5034;

// Trims the source clip to what the horizontal scaler reads (enable: the
// pass deinterlaces or detects film).
void VATTrimScaleClip(Vpp_Global_regs* regs, uint32_t enable);
