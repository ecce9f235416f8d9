// The vertices the chip captured for a draw in GL_SELECT or GL_FEEDBACK (or
// for a raster position that needs the full vertex pipeline): the hardware
// layer writes this record into the context once the chip is done, and the
// software rasterizer reads it once.
#pragma once

#include <cstdint>

// Outcode of one captured vertex, from its clip coordinates.
enum ClipCode : uint32_t {
    kClipLeft = 0x01,    // x < -w
    kClipRight = 0x02,   // x > w
    kClipTop = 0x04,     // y > w
    kClipBottom = 0x08,  // y < -w
    kClipNear = 0x10,    // z < -w
    kClipFar = 0x20,     // z > w
    kClipUser0 = 0x40,   // user clip distance k below 0: kClipUser0 << k
    kClipViewVolume = 0x3F,
    kClipPlanesMask = 0xFFF,      // the view volume and the user planes
    kClipUncomputed = 0x1000000,  // a clipped vertex whose code is not made yet
};

// VertexLayoutFlags: which parts a packed captured vertex carries.
enum : uint32_t {
    kLayoutPosition = 0x04,
    kLayoutPointSize = 0x20,
    kLayoutColor = 0x40,
    kLayoutSecondaryColor = 0x80,
    kLayoutFogCoord = 0x2000,
    kLayoutTexSetShift = 8,  // bits 8-11: texture-coordinate sets
    kLayoutTexSetMask = 0xF00,
    kLayoutTexCodeShift = 16,  // set j: bits 16 + 2j, 17 + 2j (0: 2, 1: 3, 2: 4, 3: 1 components)
};

constexpr int kCaptureTexUnits = 8;

struct CapturedVertexStream {
    uint8_t valid;
    uint32_t layout;        // VertexLayoutFlags
    const float* vertices;  // packed vertices: window x, y, z, 1/w, then the attributes
    uint32_t stride;        // bytes
    uint32_t vertexCount;
    uint8_t hasPointSize, hasColor, hasSecondaryColor, hasFogCoord;
    uint8_t hasTexUnit[kCaptureTexUnits];  // a unit only when every lower one is there
    // Byte offsets of the attributes inside a packed vertex.
    uint32_t pointSizeOffset, colorOffset, secondaryColorOffset, backColorOffset, backSecondaryColorOffset;
    uint32_t fogCoordOffset;
    uint32_t texOffset[kCaptureTexUnits];
    uint8_t texComponents[kCaptureTexUnits];  // 1 to 4
    uint32_t clipAnd, clipOr;                 // of every ClipCode of the batch
    const uint32_t* clipCodes;                // one per vertex
    uint32_t status;                          // kCaptureRawCopy
    const float* rawPositions;                // clip x, y, z, w per vertex
    // An instanced draw's instances, one run of vertexCount vertices, clip
    // codes and clip positions after the other; the fields above describe
    // the first.
    uint32_t instances;
};

enum : uint32_t { kCaptureRawCopy = 0x1 };

// The texture-set component-count code of VertexLayoutFlags.
constexpr uint32_t layoutTexComponents(uint32_t layout, int set) {
    const uint32_t code = (layout >> (kLayoutTexCodeShift + 2 * set)) & 3;
    return code == 3 ? 1 : code + 2;
}
