// The draw-buffer set-up of a pass: the vertex range the draw reads, the
// vertex input state (streams in buffer objects bound in place), and the
// index, indirect and draw-count buffers; the draw count of the packet.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct VertexBinding;

void hwSetupDrawBuffers(GLContext* context, HwContext* hw);
// The set-up of a draw that follows the last set-up after array-layout
// calls alone, with that draw's arguments (the caller checked both): when
// its indices are read in place from an element buffer not written since
// they gave that draw's vertex range, the range and the index placement
// stand and only the vertex input is set up again. False (nothing done)
// sends the draw through hwSetupDrawBuffers.
bool hwSetupDrawInputsKeepingIndices(GLContext* context, HwContext* hw);
// The transform-feedback record (and stream) a glDrawTransformFeedback draw
// takes its vertex count from, or none.
void hwNoteFeedbackSource(GLContext* context, HwContext* hw);
// The vertex count of such a draw: the bytes its stream's buffer took past
// the bound offset, in whole vertices of the buffer's stride. The written
// size is kept in the record for the draw packet.
void hwReadFeedbackVertexCount(GLContext* context, HwContext* hw);
// drawVertexStart / drawVertexEnd (the description's first and last) of
// the draw when not known yet.
void hwComputeVertexRange(GLContext* context, HwContext* hw);
// One index of the given size (1, 2 or 4 bytes) read from p.
uint32_t hwReadIndex(const uint8_t* p, uint32_t indexSize);
// Whether primitive restart skips indices of the size, and which index.
bool hwPrimitiveRestartOf(const GLContext* context, uint32_t indexSize, uint32_t* restartIndex);
// Smallest and largest + 1 of (index + base vertex) over the draws;
// restart indices skipped; false when the range wraps 32 bits.
bool hwScanIndexRange(GLContext* context, int32_t drawCount, const uint8_t* base, const uint64_t* offsets,
                      const int32_t* counts, uint32_t indexType, uint32_t* start, uint32_t* end,
                      const int32_t* baseVertices);
// The vertex input of the pass, one of three ways: an unchanged
// vertex-array draw rebinds its streams, a draw whose streams are all
// fetchable buffers binds them in place, any other uploads what the chip
// cannot read where it is.
void hwSetupVertexInputs(GLContext* context, HwContext* hw);

// Whether the draw's vertices all carry a false edge flag without an array
// of their own: the mode uses edge flags, the draw gives none, and the
// current flag is false.
bool hwDrawHidesEveryEdge(const GLContext* context);
// Bytes between two vertices' edge flags in the draw's flag array.
uint32_t hwDrawEdgeFlagStride(const GLContext* context);
// Rebinds the streams of an unchanged vertex-array draw, comparing before
// storing; nothing is uploaded.
void hwTrackVertexBufferBindings(GLContext* context, HwContext* hw);
// Element descriptors and bindings of every stream: in place where the
// chip can fetch the attribute, else copied (client streams as they are,
// other attributes repacked one binding each), then the current values as
// one 1024-byte binding of stride 0, edge flags and point sizes, all in one
// upload request.
void hwUploadVertexData(GLContext* context, HwContext* hw);
// Board 18: the elements and bindings kept for the block being drawn,
// each compared and marked.
void hwReplayVertexInputCache(GLContext* context, HwContext* hw);
// Every stream in place; current values copied into an upload of their own.
void hwSetupBufferOnlyInputs(GLContext* context, HwContext* hw);
// Copies a client stream (size bytes from its first attribute of vertex 0)
// to destination, leaving out the vertices before the draw's first.
void hwUploadVertexArray(GLContext* context, const VertexBinding* stream, void* destination, uint64_t size);
// The marked bindings and index buffer into the state emission's records.
void hwPublishDrawBuffers(HwContext* hw);
