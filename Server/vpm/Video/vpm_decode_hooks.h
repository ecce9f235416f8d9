// Diagnostic hooks the decode devices, the kickoff and the command words
// call at fixed points: the command dump, the allocation log, the vector
// dumps and the vector cut, the performance files and the encoder PSNR
// statistics. They act only when their switches are on, and no decode
// result depends on them: a file that cannot be written is reported once
// and the picture goes on.
#pragma once

#include <cstdint>
#include <cstdio>

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
struct VPM_RESOURCE_V7Q;
class CIL2DecodeDevice;

// The command dump of one device.
struct VPM_BCI_DUMP {
    int32_t fileIndex;  // the device's frame counter, given at SetRenderTarget; -1 before the first
    CIL2Server_v7q* server;
};

// A dump record when the video debug flags ask for one (VIDEO_DEBUG_BCI_CMD),
// else null.
VPM_BCI_DUMP* vpmi9_BciDumpCreate(CIL2Server_v7q* server);
void vpmi9_BciDumpDelete(VPM_BCI_DUMP* dump);
// One command: its header and count payload words.
void vpmi9_BciDumpWrite(VPM_BCI_DUMP* dump, uint32_t header, const uint32_t* payload, uint32_t count);
// The words of a submission, from first to cursor, as file dumpIndex.
void vpmi9_DumpCommandBuffer(const uint32_t* cursor, const uint32_t* first, uint32_t dumpIndex);

// Allocation log.
void vpmi9_AllocLogReset(void);
void vpmi9_AllocLogFrameDone(uint32_t frame);
void vpmi9_LogAllocation(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, const char* name,
                         const char* file, int line);
void vpmi9_LogResourceUse(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource, const char* name, const char* file,
                          int line);
void vpmi9_LogResourceCreate(CIL2Server_v7q* server, const VPM_RESOURCE_V7Q* resource, const char* name,
                             const char* file, int line);

// Vector dumps of a picture's buffers: one file of the buffer's bytes each,
// under the dump root (folders made as needed). A file that cannot be
// written is reported once and dropped. Writes length bytes of data; 0.
uint32_t vpmi9_WriteDumpFile(CIL2DecodeDevice* device, const char* path, const void* data, uint32_t length);
// A buffer in CPU memory; the picture parameters ("PFMT" in the name) as
// the device's slot 19 translates them.
void vpmi9_DumpBufferVector(CIL2DecodeDevice* device, const void* data, uint32_t length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// A buffer in video memory (at most the allocation's size); a picture that
// is not tiled is dumped through its tiled shadow.
void vpmi9_DumpResourceVector(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t length,
                              const char* format, ...) __attribute__((format(printf, 4, 5)));
// A whole allocation.
void vpmi9_DumpAllocationVector(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The index line of a frame's macroblock (or CTU) counter dumps, with the
// frame's number, block count and command kind; written only while both
// the macroblock-performance dump and its file output are switched on.
void vpmi9_DumpMbPerfVectorInfo(CIL2DecodeDevice* device, uint32_t frame, uint32_t blocks, uint32_t vcpKind);
// The macroblock counter files of one group ("hw/PrdMbCounter_", Vld, Qtm
// with Cmg, Mee): after a frame (flush 0) the frame four back, at the
// device's end (flush 1) the frames not written yet.
void vpmi9_DumpPrdCounters(CIL2DecodeDevice* device, uint32_t deviceType, uint32_t flush);
void vpmi9_DumpVldCounters(CIL2DecodeDevice* device, uint32_t deviceType, uint32_t flush);
void vpmi9_DumpQtmCounters(CIL2DecodeDevice* device, uint32_t deviceType, uint32_t flush);
void vpmi9_DumpMeeCounters(CIL2DecodeDevice* device, uint32_t deviceType, uint32_t flush);
// The groups of the device's type, while the macroblock-performance dump
// and its file output are on (H.264 and HEVC decoders, the H.264 encoder).
void vpmi9_DumpMbPerfCounters(CIL2DecodeDevice* device, uint32_t flush);
// Names first to first + count - 1 of a table as "%s, ", then a line end.
void vpmi9_WriteCounterNames(CIL2DecodeDevice* device, FILE* stream, uint32_t first, uint32_t count,
                             const char* const* table);
// Bits first to first + count - 1 (count 1 to 31) of an array of 64-bit
// words, bit k being bit k % 64 of word k / 64.
uint32_t vpmi9_ReadBitField(const uint64_t* words, uint32_t first, uint32_t count);

// Performance files, while their switches are on: after each frame (flush
// 0) the line of the frame four back, at the device's end (flush 1) the
// frames not written yet; then the device's row of the final statistics.
void vpmi9_WritePerformanceFiles(CIL2DecodeDevice* device, uint32_t flush);
void vpmi9_WriteFinalPerformance(CIL2DecodeDevice* device);

// Encoder PSNR statistics of the frame just encoded.
void vpmi9_CalcEncPSNR(CIL2DecodeDevice* device);

// Vector-cut state transfers: seek to *position in the stream, write
// (write 1) or read length bytes, advance *position. 0, or 0x80000008 when
// the seek fails or fewer bytes moved (the position then stays). The range
// variant maps the allocation and moves length bytes at its byte offset
// (refused beyond its size), the allocation variant all of it.
uint32_t vpmi9_VectorCutTransfer(CIL2DecodeDevice* device, void* buffer, uint32_t length, FILE* stream,
                                 uint32_t* position, uint32_t write);
uint32_t vpmi9_VectorCutTransferRange(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                      FILE* stream, uint32_t* position, uint32_t write, uint32_t length);
uint32_t vpmi9_VectorCutTransferAllocation(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, FILE* stream,
                                           uint32_t* position, uint32_t write);
// The render target's allocations through the vector-cut file (through a
// temporary copy when video compression is on; while reading, allocations
// of field pictures marked before the cut keep their content). 0, or
// 0x80000008 when the temporary surface cannot be had or a transfer failed.
uint32_t DecodeH264VLD(CIL2DecodeDevice* device, FILE* stream, uint32_t* position, uint32_t write);
