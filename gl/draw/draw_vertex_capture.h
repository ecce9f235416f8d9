// Vertex capture: selection, feedback and a raster position need the
// vertices the vertex pipeline made, and stippled lines need their window
// positions. The draw runs on the chip with stream output into a capture
// buffer of the context; the CPU then reads the captured vertices back and
// turns them into the software rasterizer's packed vertices (with clip
// codes), or into the distance along each line the stipple pattern is
// indexed by.
#pragma once

#include <cstdint>

#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/stm_stream_out_state.h"

struct GLContext;
struct HwBuffer;
struct HwContext;

// Attribute slots of the software rasterizer, by output register: 0 the
// position, 1 the point size, 2-5 front colour, front secondary, back
// colour, back secondary, 6 the fog coordinate, 7-14 texture units 0-7,
// 15-20 the clip distances.
constexpr uint32_t kCaptureSlots = 21;
constexpr uint32_t kCaptureSlotRegisters[kCaptureSlots] = {0,  1,  19, 21, 20, 22, 31, 23, 24, 25, 26,
                                                           27, 28, 29, 30, 2,  3,  4,  5,  6,  7};
constexpr uint32_t kCaptureSlotFirstTexUnit = 7;
constexpr uint32_t kCaptureSlotFirstClipDistance = 15;

// Where each slot lies in a captured vertex.
struct HwCaptureLayout {
    uint8_t present[kCaptureSlots];
    uint32_t offset[kCaptureSlots];  // bytes from the vertex's start
    uint32_t size[kCaptureSlots];    // bytes
    uint32_t stride;                 // bytes of one captured vertex
};

// One of the two internal capture objects: the stream-output record the
// draw binds, its capture buffer and declarations.
struct HwCaptureObject {
    HwTransformFeedback record;
    HwBuffer* buffer;  // only grows
    StreamOutDeclEntry decls[kStreamOutRegisters];
    HwCaptureLayout layout;
};

enum : uint32_t { kCaptureSelection = 0, kCaptureStipple = 1 };

// The context's capture resources and the arrays the CPU side fills.
struct HwVertexCapture {
    HwCaptureObject objects[2];  // selection and feedback; line stipple
    uint8_t armed;               // the selection capture of the current draw is set up
    uint32_t pointCount;         // vertices the capture draw runs
    uint32_t pointStart;
    uint32_t instanceCount;  // the application's instance count of the draw
    // Instances the selection capture runs, each its own run of pointCount
    // records (1 for the stipple capture).
    uint32_t capturedInstances;
    // The software rasterizer's arrays: packed vertices, their clip codes,
    // the captured clip positions; sizes in bytes.
    float* vertices;
    uint64_t vertexBytes;
    uint32_t* clipCodes;
    uint64_t clipCodeBytes;
    float* raw;
    uint64_t rawBytes;
    uint32_t layoutWord;
    uint32_t vertexSize;
    // The enabled user clip planes moved into biased clip space and into
    // window space, for the read-back vertices.
    float planesBiased[6][4];
    float planesWindow[6][4];
    // One window-space distance per vertex of the last stipple capture.
    float* lineDistances;
    uint64_t lineDistanceBytes;
    // The last stipple capture gave every drawn vertex its one distance.
    uint8_t distancesReady;
    // Or, when a vertex would need two, the ends of every segment in
    // drawing order (gatherCount of them, by the index the chip would
    // fetch), which the main pass draws as independent lines over copies of
    // the vertices; lineDistances then holds one distance per end.
    uint32_t* gatherOrder;
    uint64_t gatherOrderBytes;
    uint32_t gatherCount;
    // The draw's own vertex range, which the copies are taken from.
    uint32_t gatherFirst, gatherLast;
    // The edges of polygons drawn as lines: the list is of triangles
    // (gatherCount / 3, an empty list drawing nothing), each copy a
    // triangle of the draw that shows one edge of its polygon (or, in a
    // face drawn filled or as points, a triangle with its own edges), and
    // gatherEdges holds every copy's edge flag. gatherStippled: some copy
    // shows a stippled edge (else the pass needs no stipple at all).
    uint8_t gatherPolygons;
    uint8_t gatherStippled;
    uint8_t* gatherEdges;
    uint64_t gatherEdgeBytes;
};

// Sets up the selection and feedback capture of the draw (the emit step).
void hwXfbSetupOutputs(GLContext* context, HwContext* hw);
// After the capture draw: waits for the chip and hands the vertices to the
// software rasterizer.
void hwXfbAfterDraw(GLContext* context, HwContext* hw);
// Sets up the stipple capture of the positions.
void hwXfbSetupOutputsLinePass(GLContext* context, HwContext* hw);
// After the stipple capture: waits, then computes the line distances.
void hwWaitIdleForPass(GLContext* context, HwContext* hw);
// The distances of the last stipple capture hold for the draw's lines.
bool hwXfbLineDistancesReady(const HwContext* hw);
// The pass draws the gathered copies of the stipple capture's vertices
// (each copy's vertex id is the id of the vertex it copies).
bool hwDrawGathersCopies(const HwContext* hw);
// Tells the debug output that the lines of this draw go out without their
// stipple (no road could measure them).
void hwNoteUnstippledLines(GLContext* context);
// The capture of the current draw is set up: its point draw runs the
// captured vertices (hwXfbPointCounts puts their count in the draw
// parameters).
bool hwXfbCaptureArmed(const HwContext* hw);
void hwXfbPointCounts(HwContext* hw);
// A capture object is bound in place of the application's.
bool hwXfbBorrowsFeedback(const HwContext* hw);
// Frees what the context's capture holds.
void hwXfbDestroyCapture(HwContext* hw);

// Clip position (x, y, z, w) to window x, y, z and 1/w.
void hwXfbViewportTransform(const GLContext* context, const float* clip, float* window);
// The larger of the truncated differences of two window positions.
float hwXfbLineDistance(const float* a, const float* b);
// Array growth: realloc (or a fresh array) of at least bytes, the new size
// stored; 0 (array and size kept) when no memory is left.
int hwXfbGrowVertexArray(HwVertexCapture* capture, uint64_t bytes);
int hwXfbGrowClipCodes(HwVertexCapture* capture, uint64_t bytes);
int hwXfbGrowRawArray(HwVertexCapture* capture, uint64_t bytes);
void hwXfbCopyWords(uint32_t* to, const uint32_t* from, uint32_t words);
