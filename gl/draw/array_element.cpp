// glArrayElement: element `index` of every enabled array, converted by the
// array capture into attribute commands and a data block, issued as the
// attribute commands of immediate mode through the table the driver's own
// attribute calls go through, the position last (it ends the vertex).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/array_capture.h"
#include "gl/context/room_hooks.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/draw/draw_commands.h"

namespace {

template <typename Signature>
Signature* slot(const DispatchTable* table, int s) {
    return reinterpret_cast<Signature*>(table->slots[s]);
}

// Issues one captured command with its data; the bytes it took.
uint32_t issue(const DispatchTable* table, uint32_t code, const uint8_t* data, uint8_t edgeFlag) {
    const auto* f = reinterpret_cast<const GLfloat*>(data);
    if (code >= kCaptureVertex2 && code < kCaptureColor3) {
        static constexpr int kVertexSlots[] = {glslot::glVertex2fv, glslot::glVertex3fv, glslot::glVertex4fv};
        slot<glsig::glVertex2fv>(table, kVertexSlots[code - kCaptureVertex2])(f);
        return 4 * (code - kCaptureVertex2 + 2);
    }
    if (code >= kCaptureTexCoord2 && code < kCaptureEdgeFlag) {
        const uint32_t set = (code - kCaptureTexCoord2) / 8, unit = (code - kCaptureTexCoord2) % 8;
        static constexpr int kUnit0Slots[] = {glslot::glTexCoord2fv, glslot::glTexCoord3fv, glslot::glTexCoord4fv};
        static constexpr int kUnitSlots[] = {glslot::glMultiTexCoord2fv, glslot::glMultiTexCoord3fv,
                                             glslot::glMultiTexCoord4fv};
        if (unit == 0)
            slot<glsig::glTexCoord2fv>(table, kUnit0Slots[set])(f);
        else
            slot<glsig::glMultiTexCoord2fv>(table, kUnitSlots[set])(GL_TEXTURE0 + unit, f);
        return 4 * (set + 2);
    }
    if (code >= kCaptureGeneric4 && code <= kCaptureLastCode) {
        slot<glsig::glVertexAttrib4fv>(table, glslot::glVertexAttrib4fv)(code - kCaptureGeneric4, f);
        return 16;
    }
    switch (code) {
    case kCaptureColor3: slot<glsig::glColor3fv>(table, glslot::glColor3fv)(f); return 12;
    case kCaptureColor4: slot<glsig::glColor4fv>(table, glslot::glColor4fv)(f); return 16;
    case kCaptureColor4ub: slot<glsig::glColor4ubv>(table, glslot::glColor4ubv)(data); return 4;
    case kCaptureNormal3: slot<glsig::glNormal3fv>(table, glslot::glNormal3fv)(f); return 12;
    case kCaptureSecondaryColor3: slot<glsig::glSecondaryColor3fv>(table, glslot::glSecondaryColor3fv)(f); return 12;
    case kCaptureFogCoord: slot<glsig::glFogCoordfv>(table, glslot::glFogCoordfv)(f); return 4;
    case kCaptureEdgeFlag: {
        const GLboolean flag = edgeFlag;
        slot<glsig::glEdgeFlagv>(table, glslot::glEdgeFlagv)(&flag);
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

void arrayElement(GLContext* context, GLint i) { arrayElementThrough(context, context->execDispatch, i); }

void arrayElementThrough(GLContext* context, const DispatchTable* table, GLint i) {
    // An element before the arrays' start is never read.
    if (!table || i < 0) return;
    alignas(4) uint8_t block[kCaptureMaxDataBytes];
    uint8_t* cursor = block;
    uint8_t edgeFlag = 0;
    uint32_t commands[kCaptureMaxCommands + 1];
    if (const uint32_t error = gRoomHooks.captureArrayElements(context, i, nullptr, &cursor, &edgeFlag, commands)) {
        glRecordErrorIn(context, error);
        return;
    }
    const uint8_t* data = block;
    for (const uint32_t* c = commands; *c >= kCaptureVertex2 && *c <= kCaptureLastCode; ++c) {
        data += issue(table, *c, data, edgeFlag);
        if (*c < kCaptureColor3) break;  // the vertex ends the element
    }
}
