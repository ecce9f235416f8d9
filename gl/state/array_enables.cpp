// The vertex arrays a vertex-array record feeds: the client-state arrays,
// the generic attribute arrays and their direct-state-access forms. Only the
// enable bits live here; the draw path intersects them with what the
// programs read.
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/room_hooks.h"
#include "gl/objects/vertex_array.h"
#include "gl/state/enables.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"

namespace {

constexpr uint32_t kGlPrimitiveRestartNv = 0x8558;
constexpr uint32_t kGlTextureCoordArray = 0x8078;
constexpr int kPointSizeBit = 7;
constexpr int kGenericFirstBit = 16;
constexpr uint32_t kGenericArrays = 16;

// The enabled-mask bit of a client-state array; -1 for an unknown one.
int clientArrayBit(const VertexArrayContext& arrays, uint32_t array) {
    switch (array) {
    case 0x8074: return 0;  // GL_VERTEX_ARRAY
    case 0x86AD: return 1;  // GL_WEIGHT_ARRAY_ARB
    case 0x8075: return 2;  // GL_NORMAL_ARRAY
    case 0x8076: return 3;  // GL_COLOR_ARRAY
    case 0x845E: return 4;  // GL_SECONDARY_COLOR_ARRAY
    case 0x8457: return 5;  // GL_FOG_COORD_ARRAY
    case 0x8079: return 6;  // GL_EDGE_FLAG_ARRAY
    case 0x8B9C:            // GL_POINT_SIZE_ARRAY_OES
    case 0x8077:            // GL_INDEX_ARRAY
        return kPointSizeBit;
    case kGlTextureCoordArray: return 8 + int(arrays.defaultVertexArray.clientActiveTexture % 8);
    default: return -1;
    }
}

// A compatibility context re-selects its draw paths and recompiles array
// draws into display lists after the enabled set changed.
void tellDrawPath(GLContext* context) { gRoomHooks.resetDrawDispatchToInstallers(context); }

void setPrimitiveRestart(GLContext* context, uint8_t value) {
    uint8_t& member = context->state.enables.primitiveRestart;
    if (member == value) return;
    flushPendingVertices(context);
    member = value;
    stateMark(context, DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits, uint8_t(RASTER_PRIMITIVE_RESTART));
}

void setClientState(GLContext* context, uint32_t array, bool enable) {
    if (array == kGlPrimitiveRestartNv) return setPrimitiveRestart(context, enable ? 1 : 0);
    VertexArrayContext* arrays = context->modules.vertexArrays;
    const int bit = arrays ? clientArrayBit(*arrays, array) : -1;
    if (bit < 0) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    uint32_t& mask = arrays->currentVertexArray->enabledMask;
    const uint32_t b = 1u << bit;
    if (((mask & b) != 0) == enable) return;
    mask = enable ? (mask | b) : (mask & ~b);
    if (bit == kPointSizeBit) stateMark(context, DIRTY_POINT, &StateDirtySet::pointBits, uint16_t(POINT_SIZE_ARRAY));
    tellDrawPath(context);
}

// Unchecked callers may pass any index: one past the 16 generic bits is
// ignored rather than shifted into nothing.
void setAttribArray(GLContext* context, VertexArrayState* record, uint32_t index, bool enable) {
    if (!record || index >= kGenericArrays) return;
    if (enable && index > record->maxEnabledGeneric) record->maxEnabledGeneric = index;
    const uint32_t b = 1u << (kGenericFirstBit + index);
    if (((record->enabledMask & b) != 0) == enable) return;
    record->enabledMask = enable ? (record->enabledMask | b) : (record->enabledMask & ~b);
    tellDrawPath(context);
}

VertexArrayState* boundRecord(GLContext* context) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays ? arrays->currentVertexArray : nullptr;
}

VertexArrayState* recordOf(GLContext* context, VertexArrayObject* vao) {
    if (vao) return &vao->state;
    VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays ? &arrays->defaultVertexArray : nullptr;
}

}  // namespace

void implEnableClientState(GLContext* context, uint32_t array) { setClientState(context, array, true); }

void implDisableClientState(GLContext* context, uint32_t array) { setClientState(context, array, false); }

void implEnableVertexAttribArray(GLContext* context, uint32_t index) {
    setAttribArray(context, boundRecord(context), index, true);
}

void implDisableVertexAttribArray(GLContext* context, uint32_t index) {
    setAttribArray(context, boundRecord(context), index, false);
}

void implEnableVertexArrayAttrib(GLContext* context, uint32_t, uint32_t index, VertexArrayObject* vao) {
    setAttribArray(context, recordOf(context, vao), index, true);
}

void implDisableVertexArrayAttrib(GLContext* context, uint32_t, uint32_t index, VertexArrayObject* vao) {
    setAttribArray(context, recordOf(context, vao), index, false);
}
