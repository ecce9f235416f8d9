// The draw path's own records: the pass kinds a draw runs as, and the
// facts the dispatcher keeps in the hardware context between draws.
#pragma once

#include <cstdint>

#include "gl/hw/vertex_input_state.h"

struct HwTransformFeedback;

// Index of a pass's emit and submit entries in the driver hook table.
// Kinds 2 and 4 are never run.
enum HwDrawKind : uint32_t {
    HW_DRAW_NORMAL = 0,
    HW_DRAW_IMMEDIATE = 1,     // a display list's compiled vertex batch
    HW_DRAW_STREAM_OUT = 3,    // capture pass: vertex pipeline with stream output, no fragments
    HW_DRAW_LINE_STIPPLE = 5,  // capture pass ahead of stippled lines
    HW_DRAW_TBR = 6,           // the draw as one tile-based pass
};

constexpr int kHwMaxDrawPasses = 4;
// Draw-dirty bits at context creation.
constexpr uint8_t kHwDrawDirtyInitial = 0x5F;
// Reasons to choose the draw-packet builder again.
enum : uint8_t {
    kHwDrawDirtyIndexed = 0x01,
    kHwDrawDirtyPrimitive = 0x02,  // state translation, line-loop rewrite
    kHwDrawDirtyTarget = 0x04,     // between the chip and the software rasteriser
    kHwDrawDirtyCulling = 0x08,
    kHwDrawDirtyIndirect = 0x40,
    kHwDrawDirtyFromXfb = 0x80,
};
// Bits of the raster-dirty byte (HwDirtyState::rasterDirty[0]) that the
// state translation sets and the emission clears.
constexpr uint8_t kHwViewportChanged = 0x20;      // GL viewport or scissor changed
constexpr uint8_t kHwViewportInputs = 0xA0;       // also the vertex program or draw framebuffer
constexpr uint8_t kHwRasterStreamOutPass = 0x02;  // bit of `rasterControl`

// Output kinds of a stage's output list the dispatcher looks for.
constexpr uint32_t kHwOutputPosition = 0;
constexpr uint32_t kHwOutputViewportIndex = 23;

struct HwDrawPathState {
    uint8_t drawOutsideTarget;  // a checked viewport (or its scissor) is empty or beside the render area
    uint8_t noPositionOutput;   // no vertex-pipeline stage writes a position
    uint8_t notFirstPass;       // set during the second and later passes of a draw
    // The pass after a line-stipple capture, whose lines the vertex and
    // fragment stages stipple by the captured line distances.
    uint8_t stippledLines;
    // That pass draws a line loop as a strip whose last vertex repeats the
    // first, so that the closing line continues the pattern.
    uint8_t stippledLoop;
    // Or it draws the segments as independent lines over copies of their
    // vertices, in the order the stipple capture gathered.
    uint8_t stippleGathered;
    // The lines of this pass are the strips of a geometry stage, whose
    // rebuilt instance measures them itself (no capture before it).
    uint8_t stippleInGeometry;
    uint8_t drawToChip;  // 0 when the pass went to the software rasteriser
    uint32_t drawKindBits;
    uint8_t drawDirty;
    uint8_t rasterControl;                 // kHwRasterStreamOutPass while capture is on
    uint8_t blendWorkaroundTargets;        // colour targets the blend emission marked for the workaround
    uint8_t indexedDraw;                   // the draw being dispatched reads an index buffer
    HwTransformFeedback* streamOutRecord;  // the capture pass's stream-output record, else null
    uint8_t drawEmitted;                   // set by every emit step
    uint32_t builderIndex;                 // DrawPacketBuilderTable entry chosen; past the table: draws nothing
    // Per draw the byte offset of its first index, and one past the last
    // (owned here, grown with the largest draw count).
    uint32_t* indexOffsets;
    uint32_t indexOffsetCapacity;
    uint8_t drawBufferChanges;  // kHwDrawBuffer* bits, read and cleared by the state emission
    // The element storage the last vertex range was scanned in (or found in
    // its memo for) and its write stamp then; null when the range was given
    // or scanned from client indices.
    const void* rangeStorage;
    uint64_t rangeStamp;
    uint8_t indexSetupFailed;  // the index data could not be placed: the pass draws nothing
    // Cleared while a raster position's point pass has the draw slots (the
    // software table active, a capture object bound), set again after it.
    uint8_t drawSlotsInstalled;
    HwVertexInputState vertexInput;
};

struct HwBuffer;

// The draw the packet builders write, filled by the emit step and the
// draw-buffer set-up; the builders only read it.
struct HwDrawParams {
    int32_t drawCount;           // draws in the packet; the maximum for indirect draws
    const uint32_t* drawCounts;  // per draw: vertex or index count
    const uint32_t* drawStarts;  // per draw: first vertex or base vertex; null: all 0
    uint8_t predicated;          // bit 0: conditional rendering is active
    uint32_t baseInstance;
    uint32_t instanceCount;
    uint32_t patchVertices;
    HwBuffer* indexBuffer;
    uint32_t indexSize;  // bytes of one index
    uint32_t indexBufferSize;
    const uint32_t* indexOffsets;  // per draw: byte offset of its first index
    HwBuffer* indirectBuffer;
    uint32_t indirectStride;
    uint32_t indirectOffset;
    HwBuffer* drawCountBuffer;  // may be null
    uint32_t drawCountOffset;
};
