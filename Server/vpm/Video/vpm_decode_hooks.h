// Diagnostic hooks the decode devices, the kickoff and the command words
// call at fixed points: the command dump, the allocation log, the vector
// dumps, the performance files and the encoder PSNR statistics. They act
// only when their switches are on, and no decode result depends on them.
//
// This driver carries their interfaces; their bodies write nothing yet
// (a device never gets a command-dump context, so the command words never
// reach vpmi9_BciDumpWrite), and no vector-cut file is ever opened, as
// when the cut is switched off.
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
    uint32_t frame;  // the device's frame counter, given at SetRenderTarget
};

// A dump context when the video debug flags ask for one, else null.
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

// Vector dumps of a picture's buffers.
void vpmi9_DumpBufferVector(CIL2DecodeDevice* device, const void* data, uint32_t length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void vpmi9_DumpResourceVector(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t length,
                              const char* format, ...) __attribute__((format(printf, 4, 5)));

// The index line of a frame's macroblock (or CTU) counter dumps, with the
// frame's number, block count and command kind; written only while both
// the macroblock-performance dump and its file output are switched on.
void vpmi9_DumpMbPerfVectorInfo(CIL2DecodeDevice* device, uint32_t frame, uint32_t blocks, uint32_t vcpKind);

// Performance files: after each frame, and when the device goes.
void vpmi9_WriteFramePerformance(CIL2DecodeDevice* device);
void vpmi9_WriteFinalPerformance(CIL2DecodeDevice* device);

// Encoder PSNR statistics of the frame just encoded.
void vpmi9_CalcEncPSNR(CIL2DecodeDevice* device);

// Vector-cut state transfers: seek to *position in the stream, write
// (write 1) or read length bytes, advance *position. 0, or 0x80000008 when
// the seek fails. The range variant maps the allocation and moves length
// bytes at its byte offset.
uint32_t vpmi9_VectorCutTransfer(CIL2DecodeDevice* device, void* buffer, uint32_t length, FILE* stream,
                                 uint32_t* position, uint32_t write);
uint32_t vpmi9_VectorCutTransferRange(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                      FILE* stream, uint32_t* position, uint32_t write, uint32_t length);
// The render target's allocations through the vector-cut file. 0, or
// 0x80000008.
uint32_t DecodeH264VLD(CIL2DecodeDevice* device, FILE* stream, uint32_t* position, uint32_t write);
