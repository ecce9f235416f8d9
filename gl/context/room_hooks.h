// Calls every room makes whose work a room above it does. A lower room
// calls through these entries, never into the room that implements them;
// the loader face, which sees every room, fills them (gl/dri/room_hooks.cpp).
// The table is constant data, set before any context exists, so it is read
// without a lock.
#pragma once

#include <cstdint>

#include "gl/dispatch/dispatch_table.h"

struct GLContext;
struct HwPart;
struct PixelImage;
struct ProgramObject;

struct RoomHooks {
    // The vertices an executed display list left pending (gl/dlist).
    void (*flushListVertices)(GLContext* context);
    // The vertex cache's pending glBegin/glEnd batch (gl/draw).
    void (*flushVcacheVertices)(GLContext* context);
    // The lazily validating draw entries into the compatibility copies
    // (gl/draw).
    void (*installLazyDrawEntries)(GLContext* context);
    // The draw entries back to their installers after the vertex inputs
    // changed (gl/draw).
    void (*resetDrawDispatchToInstallers)(GLContext* context);
    // glGetIntegerv's answer for a pname (gl/state).
    void (*getIntegerv)(GLContext* context, uint32_t pname, int32_t* destination);
    // A transform-feedback object starts (active) or stops capturing with
    // the program (gl/shader).
    void (*programCaptureUse)(ProgramObject* program, bool active);
    // The hardware part of the context's hardware context, or null (gl/hw).
    HwPart* (*hardwarePartOf)(const GLContext* context);
    // A texture coordinate generation or clip plane into eye space by the
    // current modelview's inverse (gl/fixedfunc).
    void (*planeToEyeSpace)(GLContext* context, float* eyePlane, const float* plane);
    // The attributes the vertex pipeline in use reads, again
    // (programInputMask, gl/immediate).
    void (*updateProgramInputMask)(GLContext* context);
    // The commands of one array element for the display list being
    // compiled (gl/dlist): 0, or the GL error that refuses the element.
    uint32_t (*captureArrayElements)(GLContext* context, int32_t index, void* reserved, uint8_t** data,
                                     uint8_t* edgeFlag, uint32_t* commands);
    // The state validation a draw runs, for the parts of mask (gl/state);
    // only while hwDirty has a group bit.
    void (*validateState)(GLContext* context, uint32_t mask);
    // The validation mask of a draw in the context's current mode (gl/state).
    uint32_t (*drawValidationMask)(GLContext* context);
    // The rows glReadPixels staged, converted into the application's
    // memory (gl/swrast).
    void (*convertStagedPixels)(GLContext* context, PixelImage* image, int32_t x, int32_t y, int32_t width,
                                uint32_t format, uint32_t type, void* pixels);
    // The compatibility set's own entry of an attribute command the vertex
    // cache puts back (glVertex3fv, glEdgeFlag, glEdgeFlagv; gl/api), null
    // for any other slot.
    DispatchEntry (*compatAttribEntry)(int slot);
};

extern const RoomHooks gRoomHooks;
