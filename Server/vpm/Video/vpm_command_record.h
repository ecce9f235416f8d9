// The command record of one video submission and the kickoff that turns it
// into a command stream on a video core.
//
// Every codec execute clears its device's record, lets the base fill the
// device-owned fields (CIL2DecodeDevice::FillCommandRecord), adds the
// picture's allocations and per-command slices, and calls vpmi9_VCPKickoff.
// The kickoff writes the command groups in a fixed order (the words come
// from vpm_command_words.h) into engine 7 (video core 0) or engine 8 (video
// core 1) and submits them. With the server's VideoCmdFlag clear the codecs
// call vpmi9_PreSubmitHook instead.
#pragma once

#include <cstdint>

#include "core/chip/mm_chip.h"

struct CIL2Server_v7q;
struct VPM_BCI_DUMP;
class VPM9_MemMan_v7q;

constexpr uint32_t VCP_MAX_COMMANDS = 512;
constexpr uint32_t VCP_COMPRESSION_ENTRIES = 16;

// Codec kinds (vcpKind): 0..13 decode, 128..134 encode.
enum : uint32_t {
    VCP_KIND_MPEG2 = 0,
    VCP_KIND_MPEG4 = 1,
    VCP_KIND_VC1 = 2,
    VCP_KIND_H264 = 3,
    VCP_KIND_H264_MARKED = 4,
    VCP_KIND_AVS = 5,
    VCP_KIND_H264_SECOND_PATH = 6,
    VCP_KIND_VP8 = 7,
    VCP_KIND_SCRIPT_DECODE = 8,
    VCP_KIND_JPEG = 9,
    VCP_KIND_HEVC = 10,
    VCP_KIND_H263 = 11,
    VCP_KIND_VP9 = 12,
    VCP_KIND_AVS2 = 13,
    VCP_KIND_H264_ENCODE = 128,
    VCP_KIND_SCRIPT_ENCODE = 129,
    VCP_KIND_JPEG_ENCODE = 132,
    VCP_KIND_SCRIPT_ENCODE_2 = 133,
    VCP_KIND_HEVC_ENCODE = 134,
};
constexpr bool vcpIsDecode(uint32_t kind) { return kind <= VCP_KIND_AVS2; }
constexpr bool vcpIsEncode(uint32_t kind) { return kind >= VCP_KIND_H264_ENCODE && kind <= VCP_KIND_HEVC_ENCODE; }

// Bits of groupFlags.
enum : uint32_t {
    VCP_GROUP_LAST_ONLY = 0x10,  // decodes: only the last command gets its own engine start
    VCP_GROUP_FENCED = 0x40,     // decodes without a fence base: likewise
};

// syncMode values.
enum : uint32_t {
    VCP_SYNC_NO_ALLOCATION = 1,  // no sync allocation needed, no fence words
    VCP_SYNC_NO_FENCE_WORDS = 3,
};

struct VCPCommandRecord {
    MM_ALLOCATION_V7Q* contextAllocation;    // device context buffer (engine-start words)
    MM_ALLOCATION_V7Q* secondaryAllocation;  // not read by the submission
    MM_ALLOCATION_V7Q* bitstreamAllocation;
    MM_ALLOCATION_V7Q* parameterAllocation;  // per-picture parameters and descriptors
    MM_ALLOCATION_V7Q* timeStampAllocation;  // time stamps and the fence table
    MM_ALLOCATION_V7Q* signatureAllocation;
    MM_ALLOCATION_V7Q* renderTargetAllocation;
    MM_ALLOCATION_V7Q* rangeTableAllocation;  // not read by the submission
    MM_ALLOCATION_V7Q* workAllocation;
    MM_ALLOCATION_V7Q* auxAllocation0;  // register 50 (decode kinds 3, 4, 10, 13) or 53 (kind 128)
    MM_ALLOCATION_V7Q* perfFrontEndAllocation;
    MM_ALLOCATION_V7Q* perfBackEndAllocation;
    MM_ALLOCATION_V7Q* bandwidthFrontEndAllocation;
    MM_ALLOCATION_V7Q* bandwidthBackEndAllocation;
    MM_ALLOCATION_V7Q* auxAllocation1;    // register 55 (kind 128)
    MM_ALLOCATION_V7Q* auxAllocation2;    // register 57 (kind 128)
    MM_ALLOCATION_V7Q* engineAllocation;  // not read by the submission
    uint64_t sharedWorkBuffer;            // address of the indirect command words
    uint32_t sharedWorkBufferBytes;
    uint32_t contextOffset;                    // bytes added to contextAllocation
    uint32_t commandOffset[VCP_MAX_COMMANDS];  // into bitstreamAllocation
    uint32_t commandSize[VCP_MAX_COMMANDS];    // 0: no slice fetch
    uint32_t commandParameterOffset[VCP_MAX_COMMANDS];
    uint32_t commandTimeout[VCP_MAX_COMMANDS];
    uint32_t commandCount;
    uint32_t lastGroupFlag;  // kind 6: the last command closes its group
    uint32_t codecWord0;
    uint32_t pictureStructureKind;  // 1 or 2: bits of the slice-fetch words
    uint32_t endSyncWords[3];       // any non-zero: an extra end sync after each command, the first the wait flag
    uint32_t codecWord1[2];
    uint32_t memSwizzle;
    uint32_t rangeCheckMode2;  // bit 1 of VideoMemRangeCheck
    uint32_t flushRequest[VCP_COMPRESSION_ENTRIES];
    uint32_t flushRequestDump[VCP_COMPRESSION_ENTRIES];
    uint32_t compressionTagWord[VCP_COMPRESSION_ENTRIES];
    uint32_t compressionBytes[VCP_COMPRESSION_ENTRIES];
    const uint8_t* encodeRegisterBlock;   // 26 values of register block 66 (104 bytes)
    const uint32_t* decodeRegisterBlock;  // 25 values of register block 8
    uint32_t fenceBase;                   // low 16 bits used
    uint32_t targetSurfaceBytes;
    uint32_t dumpIndex;
    uint32_t sequenceIndex;
    uint32_t vcpKind;
    uint32_t codecWord2;
    uint32_t groupFlags;  // VCP_GROUP_*
    uint32_t register92Value;
    uint32_t codecWord3;
    uint32_t syncMode;  // VCP_SYNC_*
    MM_ALLOCATION_V7Q* syncAllocation;
    uint32_t syncAccess;  // 2 write
    void* frameInfo;
    VPM_BCI_DUMP* bciDump;
    uint32_t videoCoreIndex;  // 0 or 1
    uint32_t queueIds[4];     // sync slots of the device
    uint32_t encodeTwoUnit;
    uint32_t timeStampIndex;
    uint32_t timeStampEnable;
};

// The kickoff: 0, or 0x80000008 when no space could be had, a required
// sync allocation is missing, or an emission routine failed (that
// submission still goes out). The GPU selection is restored on every return.
uint32_t vpmi9_VCPKickoff(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* record);
uint32_t vpm9_VCPKickoff_v7q(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* record);
// Dwords the kickoff reserves for a record.
constexpr uint32_t vcpKickoffDwords(uint32_t commandCount) { return commandCount * 60 + 2816; }

// Engine and GPU selection of a video core.
constexpr uint32_t vcpEngineOfCore(uint32_t core) { return core == 1 ? 8 : 7; }
constexpr uint32_t vcpSelectionOfCore(uint32_t core) { return core == 1 ? 256 : 128; }

// Surface sizes for targetSurfaceBytes.
uint32_t vpmi9_SurfaceBytesNV12(uint32_t width, uint32_t height);
uint32_t vpmi9_SurfaceBytesW256(uint32_t width, uint32_t height);
uint32_t vpmi9_SurfaceBytesW128(uint32_t width, uint32_t height);

// Read and set the 64-bit fence value of a kernel sync object.
uint32_t vpmi9_GetSyncObjectFence(CIL2Server_v7q* server, uint32_t handle, uint64_t* value);
uint32_t vpmi9_SetSyncObjectFence(CIL2Server_v7q* server, uint32_t handle, uint64_t value);
