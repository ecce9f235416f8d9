// The buffers a draw packet addresses besides the vertex data: the index
// buffer (an element buffer in place, or the indices copied into the index
// upload buffer, line loops with restart rewritten as strips where the chip
// needs it), the indirect buffer (bound, or client records copied into the
// auxiliary upload buffer) and the draw-count buffer.
#pragma once

#include <cstdint>

struct DrawDescription;
struct GLContext;
struct HwContext;

// Bytes of one index of a GL type; 0 for a type that is none.
uint32_t hwIndexElementSize(uint32_t type);

// Reads the indirect records of the draw into the draw call's arrays and the
// description's offsets; only records inside the indirect buffer (or, from
// client memory, the draw count's records) are read.
void hwReadIndirectRecords(GLContext* context, HwContext* hw);
// Lowers the draw count to the one in the parameter buffer, mapping it.
void hwReadDrawCountFromBuffer(GLContext* context, HwContext* hw);

void hwUploadClientIndices(GLContext* context, HwContext* hw);
void hwSetupIndexBufferObject(GLContext* context, HwContext* hw);
// Copies draw i's indices (byteLength bytes) to destination + position;
// with convertCount, the line-loop rewrite runs and its count comes back.
void hwCopyIndices(GLContext* context, const DrawDescription* d, void* destination, uint32_t position,
                   uint32_t elementSize, uint32_t byteLength, uint32_t drawIndex, uint32_t* convertCount);
// The line-loop rewrite of count indices: each run between restart indices
// closed on its first index and followed by a restart index; runs of one
// index dropped. outCount never exceeds twice count.
void hwConvertIndices(GLContext* context, const DrawDescription* d, const void* source, void* destination,
                      uint32_t count, uint32_t* outCount);
void hwSetupIndirectBuffer(GLContext* context, HwContext* hw);
void hwSetupDrawCountBuffer(GLContext* context, HwContext* hw);
