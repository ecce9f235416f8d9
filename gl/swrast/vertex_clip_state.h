// The clipper's long-lived store: the mapping between the software path's
// window coordinates and biased clip coordinates ((x + w)/2, (y + w)/2,
// (z + w)/2, w), the user clip planes in biased clip coordinates, the work
// vertices and lists one primitive is clipped with, and the output buffers
// a clipped primitive is written to before it is drawn. Nothing is
// allocated per primitive.
#pragma once

#include <cstdint>
#include "gl/swrast/context_modules.h"

struct GLContext;

// A vertex being clipped. Colours are held with their fourth component
// first.
struct ClipVertex {
    float position[4];  // biased x, y, z and w
    float pointSize;
    float color[4];
    float secondaryColor[4];
    float backColor[4];
    float backSecondaryColor[4];
    float fogCoord;
    float texCoords[32];  // the sets packed one after the other
    uint32_t clipCode;
};

constexpr int kClipListEntries = 27;
constexpr uint32_t kClipOutVertexBytes = 262144;
constexpr uint32_t kClipOutIndices = 3276;
constexpr uint32_t kClipOutEdgeFlags = 3332;

struct VertexClipState {
    // Viewport 0 and depth range 0: window x = X + W x_b / w, window y (rows
    // from the top) = (D - Y) - H y_b / w, window z = n + (f - n) z_b / w.
    float viewportScaleX;   // W
    float viewportScaleY;   // -H
    float depthScale;       // f - n
    float viewportOffsetX;  // X
    float viewportOffsetY;  // Y + H
    float depthOffset;      // n
    float drawableHeight;   // D; -1 without a draw drawable
    uint8_t projectionDirty;
    uint8_t viewportDirty;
    uint16_t planeDirtyMask;
    float clipToEye[16];  // (B P)^-1, element (row i, column j) at 4i + j
    uint32_t clipToEyeKind;
    float clipPlanes[6][4];  // enabled user planes in biased clip coordinates
    ClipVertex* vertexListA[kClipListEntries];
    ClipVertex* vertexListB[kClipListEntries];
    ClipVertex inputVertices[4];
    uint32_t newVertexCount;
    ClipVertex newVertexPool[kClipListEntries];
    uint8_t edgeFlags[28];
    alignas(16) uint8_t outVertexBuffer[kClipOutVertexBytes];
    uint32_t outIndexBuffer[kClipOutIndices];
    uint8_t outEdgeFlagBuffer[kClipOutEdgeFlags];
    // The batch being clipped.
    uint32_t layoutFlags;   // VertexLayoutFlags
    uint32_t vertexStride;  // 32-bit words
    const float* vertexData;
    const uint32_t* clipCodes;
    float* outVertexBase;
    uint32_t* outIndexBase;
    uint8_t* outEdgeFlagBase;
    uint32_t outVertexCount, outIndexCount;
    uint8_t flatShading;
    uint32_t provokingVertex;  // 0 to 3, among inputVertices
    uint32_t enabledPlaneMask;
    uint8_t backColorsPresent;
    const float* clipPositions;  // clip x, y, z, w per captured vertex, or null
};

void create_vertex_clip_state(GLContext* context);
void freeVertexClipState(GLContext* context);
void computeViewportTransform(GLContext* context, VertexClipState* clip);
void computeClipPlaneTransform(GLContext* context, VertexClipState* clip);

// ---- The clipper (swrast_clip.cpp) --------------------------------------------
// Clips the triangle (a, b, c) or, with isQuad, the quadrilateral (a, b, c,
// d) given as vertex numbers of the batch; the vertex count written, or 0.
uint32_t clip_polygon(VertexClipState* clip, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int isQuad);
// The same keeping edge flags: the caller stores them in edgeFlags first.
uint32_t clip_polygon_edges(VertexClipState* clip, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int isQuad);
// 2, or 0 when nothing of the segment is left.
uint32_t clip_line(VertexClipState* clip, uint32_t a, uint32_t b);
// Bytes of one captured vertex of this layout, back colours included or
// not.
uint32_t clipLayoutBytes(uint32_t layoutFlags, bool backColors);
void clip_interpolate_vertex(ClipVertex* out, const ClipVertex* from, const ClipVertex* to, uint32_t layoutFlags,
                             uint8_t backColorsPresent, float t);
