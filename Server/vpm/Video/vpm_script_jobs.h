// The jobs of the register-script test path that run on a plain decode
// device (no codec class): the type-30 decode, the H.263 encoder (type 37),
// the VP8 encoder (type 24) and the VLD compare (type 25). DecodeExecute
// runs them when their buffer of a frame has arrived. Each job keeps its
// allocations in the device's script-job state, made on first use and
// given back with the device.
#pragma once

#include <array>
#include <cstdint>

#include "Server/vpm/Video/vpm_command_record.h"
#include "core/chip/mm_chip.h"

class CIL2DecodeDevice;

constexpr uint32_t VPM_SCRIPT_DESCRIPTOR_BYTES = 1024;
constexpr uint32_t VPM_SCRIPT_TIME_STAMP_BYTES = 1024;
constexpr uint32_t VPM_SCRIPT_RANGE_TABLE_BYTES = 768;
constexpr uint32_t VPM_SCRIPT_MACROBLOCK_BYTES = 0x7f8000;
constexpr uint32_t VPM_SCRIPT_LISTING_BYTES = 0x140000;
constexpr uint32_t VPM_SCRIPT_SLOTS = 5;
constexpr uint32_t VPM_SCRIPT_REGISTER_BLOCK_BYTES = 104;
// The H.263 encoder's picture record of a frame slot.
constexpr uint32_t VPM_H263_PICTURE_RECORD_BYTES = 12292;
// The VP8 encoder's picture record of a frame slot.
constexpr uint32_t VPM_VP8_PICTURE_RECORD_BYTES = 6;

struct VPM_SCRIPT_JOB {
    MM_ALLOCATION_V7Q descriptor;     // 1,024 bytes
    MM_ALLOCATION_V7Q bitstreamCopy;  // type 30: the bitstream in video memory
    MM_ALLOCATION_V7Q program;        // the engine program
    MM_ALLOCATION_V7Q listing;        // the engine program's listing
    MM_ALLOCATION_V7Q codeTables;     // H.263: the code tables
    MM_ALLOCATION_V7Q macroblockData;
    MM_ALLOCATION_V7Q sourcePicture;  // VP8: the converted source picture
    MM_ALLOCATION_V7Q scratch[4];     // type 30's engine work areas
    MM_ALLOCATION_V7Q output[VPM_SCRIPT_SLOTS];
    MM_ALLOCATION_V7Q rangeTable;  // 768 bytes
    MM_ALLOCATION_V7Q tables;      // VLD compare: the built-in tables
    VCPCommandRecord record;       // the type-30 job's own record
    uint32_t rateWord;             // the first rate-control word the job gave its record
    uint32_t compareResult;        // VLD compare: 1 when the last job's output matched
    // The encoders' register-66 values of the frame (copied from the template).
    uint8_t registerBlock[VPM_SCRIPT_REGISTER_BLOCK_BYTES];
    // The picture records of the frame slots, while the device's script
    // picture-information flag is set.
    uint8_t pictureRecords[VPM_SCRIPT_SLOTS][VPM_H263_PICTURE_RECORD_BYTES];
};

// The device's script-job state, made on first use; null when out of memory.
VPM_SCRIPT_JOB* vpmi9_ScriptJob(CIL2DecodeDevice* device);
// Gives the state's allocations and memory back.
void vpmi9_ScriptJobRelease(CIL2DecodeDevice* device);

// Type 30: copies the bitstream into video memory and prepares one command
// of kind 8 with its descriptor, handed to the pre-submit hook (nothing is
// submitted). 0; 0x80000003 when the picture parameters (16 bytes) or the
// two pictures of the render target are missing, or the output offset P0
// lies past the output picture.
uint32_t vpmi9_Type30ScriptDecode(CIL2DecodeDevice* device);
// Creates the missing allocations of the type-30 job; the last status.
uint32_t vpmi9_Type30ScriptResources(CIL2DecodeDevice* device);
// Words 0-9 of the type-30 descriptor.
uint32_t vpmi9_Type30ScriptDescriptor(CIL2DecodeDevice* device, uint32_t* descriptor, const uint32_t parameters[4],
                                      uint32_t bitstreamBytes);

// Steps the register-script jobs share.
// Creates the allocation when its handle is null: 0 or the creation's status.
uint32_t vpmi9_ScriptCreateAllocation(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t size,
                                      uint32_t pool);
// The allocations every encoder makes first, in this order: the time
// stamps (cleared), the descriptor, the output pictures (outputBytes each,
// in the work pool), the engine's program room (cleared; its image is the
// engine's own) and the listing. Those already made are kept. 0, or the
// status of the first creation that fails.
uint32_t vpmi9_ScriptEncoderResources(CIL2DecodeDevice* device, VPM_SCRIPT_JOB* job, uint32_t outputBytes,
                                      uint32_t programBytes, uint32_t programPool);
// The encoders' register-66 values: one byte per quantiser step 0 to 51,
// stored twice.
extern const std::array<uint8_t, VPM_SCRIPT_REGISTER_BLOCK_BYTES> kScriptRegisterTemplate;
// Copies the macroblock-control buffer of the frame into the job's
// macroblock-data allocation, at most the allocation's size.
void vpmi9_ScriptUploadMacroblocks(CIL2DecodeDevice* device);
// Counts the record's fence and submits it: the kickoff when the server's
// VideoCmdFlag is set, else the pre-submit hook. The status of either.
uint32_t vpmi9_ScriptSubmit(CIL2DecodeDevice* device, VCPCommandRecord* record);

// H.263 encoder (type 37).
// The H.263 code tables as the engine reads them: MCBPC (intra, inter),
// CBPY, MVD and the two TCOEF tables, each entry a code then its length.
constexpr uint32_t VPM_H263_CODE_TABLE_BYTES = 1536;
extern const std::array<uint8_t, VPM_H263_CODE_TABLE_BYTES> kH263ScriptCodeTables;
constexpr uint32_t VPM_H263_DESCRIPTOR_BYTES = 704;
// The encode of a frame: 0, 0x80000008 for co-processor input, 0x80000002
// when the descriptor memory cannot be had, 0x80000003 when the picture
// parameters or the pictures they name are missing, or a failing step's
// status.
uint32_t vpmi9_H263ScriptEncode(CIL2DecodeDevice* device);
// Creates the missing allocations: the last creation status.
uint32_t vpmi9_H263ScriptResources(CIL2DecodeDevice* device, const uint8_t* parameters);
// Fills the 176 descriptor words (slot a, macroblock count, source picture).
uint32_t vpmi9_H263ScriptDescriptor(CIL2DecodeDevice* device, uint32_t* descriptor, const uint8_t* parameters,
                                    uint32_t a, uint32_t macroblocks, MM_ALLOCATION_V7Q* source);

// VLD compare (type 25).
constexpr uint32_t VPM_VLD_COMPARE_TEMPORARY_BYTES = 0x100000;
// The second place the engine may leave its output.
constexpr uint32_t VPM_VLD_COMPARE_SECOND_OUTPUT = 0x100000;
// Runs the job the buffers describe (control block in the slice control,
// program, macroblock control and bitstream), compares its output with the
// picture parameters, keeps the result in the job state, reports it to a
// simulator host and, while the signature dump is on, writes a matching
// output to "VldCompare/result.bin" under the dump root. The
// assembler's status (0: the driver carries no assembler), 0x80000003 for a
// control block or sizes the job cannot use, or a failed creation's status.
uint32_t vpmi9_VldCompare(CIL2DecodeDevice* device);

// VP8 encoder (type 24).
constexpr uint32_t VPM_VP8_DESCRIPTOR_BYTES = 672;
// The descriptor bytes the engine reads.
constexpr uint32_t VPM_VP8_DESCRIPTOR_UPLOAD = 576;
constexpr uint32_t VPM_VP8_OUTPUT_BYTES = 0x400000;
// The encode of a frame: 0, 0x80000002 when the descriptor memory cannot be
// had, 0x80000003 when the parameters, the pictures they name or the source
// picture are missing or short, 0x80000008 when the converted source does
// not fit its allocation, or a failing step's status.
uint32_t vpmi9_Vp8ScriptEncode(CIL2DecodeDevice* device);
// Creates the missing allocations: the last creation status.
uint32_t vpmi9_Vp8ScriptResources(CIL2DecodeDevice* device);
// Fills the 168 descriptor words.
uint32_t vpmi9_Vp8ScriptDescriptor(CIL2DecodeDevice* device, uint32_t* descriptor, const uint8_t* parameters,
                                   uint32_t macroblocks);

// The VP8 encoder's quantiser record: reciprocals (0-5), rounding values
// (6-11) and quantisers (12-17) of Y1 DC, Y1 AC, Y2 DC, Y2 AC, UV DC, UV AC.
struct VPM_VP8_QUANT {
    uint16_t reciprocal[6];
    uint16_t rounding[6];
    uint16_t quantiser[6];
};
static_assert(sizeof(VPM_VP8_QUANT) == 36, "18 values, as the job descriptor carries them");
// The VP8 quantiser index of an encoder quantiser parameter (0 to 63; larger
// parameters count as 63).
uint32_t vpmi9_Vp8QuantIndex(uint32_t parameter);
// The rounding factor of a quantiser index: 56 for 0-3, 6 and 7, else 48.
uint32_t vpmi9_Vp8RoundingFactor(uint32_t index);
// The record of the parameters qY, qY2dc and qUV.
void vpmi9_Vp8QuantTable(CIL2DecodeDevice* device, VPM_VP8_QUANT* record, uint32_t qY, uint32_t qY2dc, uint32_t qUV);
