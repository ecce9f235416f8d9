// One element of the enabled vertex arrays turned into attribute commands:
// what glArrayElement sends through the Begin/End entries, and what a
// display list records for it.
#pragma once

#include <cstdint>

struct GLContext;

// Attribute command codes. Each takes the next bytes of the data block:
// floats, except the four bytes of kCaptureColor4ub and nothing for the
// edge flag, which travels on its own.
enum : uint32_t {
    kCaptureVertex2 = 1024,  // 1024-1026: glVertex{2,3,4}fv; ends the element
    kCaptureColor3 = 1027,
    kCaptureColor4 = 1028,
    kCaptureColor4ub = 1029,
    kCaptureNormal3 = 1030,
    kCaptureTexCoord2 = 1031,  // 1031-1038: units 0-7, two components
    kCaptureTexCoord3 = 1039,  // 1039-1046
    kCaptureTexCoord4 = 1047,  // 1047-1054
    kCaptureEdgeFlag = 1055,
    kCaptureSecondaryColor3 = 1056,
    kCaptureFogCoord = 1057,
    kCaptureGeneric4 = 1058,  // 1058-1073: glVertexAttrib4fv of generic 0-15
    kCaptureLastCode = 1073,
};

// Room a caller gives: one command per array and the end mark.
constexpr uint32_t kCaptureMaxCommands = 33;
// Room a caller gives for the data of one element (16 bytes per array).
constexpr uint32_t kCaptureMaxDataBytes = 32 * 16;
