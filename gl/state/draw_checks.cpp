// The program checks a draw makes after the state validation: tessellation
// stages need patches and patches need an evaluation stage, a geometry stage
// takes only the primitives of its input kind, transform feedback
// captures only the primitive kind it was begun with, and blending with a
// second source colour keeps to the dual-source draw buffers.
#include <GL/glcorearb.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/state/draw_submit.h"

namespace {

constexpr uint32_t kGlPoints = 0, kGlLines = 1, kGlLineLoop = 2, kGlLineStrip = 3, kGlTriangles = 4,
                   kGlTriangleStrip = 5, kGlTriangleFan = 6, kGlPolygon = 9, kGlLinesAdjacency = 10,
                   kGlLineStripAdjacency = 11, kGlTrianglesAdjacency = 12, kGlTriangleStripAdjacency = 13,
                   kGlPatches = 14;
constexpr uint32_t kGlQuads = 7;
constexpr uint32_t kGlIsolines = 0x8E7A;
constexpr uint8_t kTransformFeedbackActive = 0x1;
constexpr uint8_t kTransformFeedbackPaused = 0x2;

bool stagePresent(GLContext* context, uint32_t stage) {
    ProgramObject* program = nullptr;
    getStageProgram(context, &program, stage);
    return program != nullptr;
}

ProgramObject* stageProgram(GLContext* context, uint32_t stage) {
    ProgramObject* program = nullptr;
    getStageProgram(context, &program, stage);
    return program;
}

int refuse(GLContext* context) {
    glRecordErrorIn(context, kGLInvalidOperation);
    return 0;
}

bool isLineMode(uint32_t p) { return p == kGlLines || p == kGlLineLoop || p == kGlLineStrip; }
bool isTriangleMode(uint32_t p) { return p >= kGlTriangles && p <= kGlPolygon; }

// The primitive kind (GL_POINTS, GL_LINES or GL_TRIANGLES) the last
// vertex-processing stage puts out, or ~0 for one transform feedback never
// captures.
uint32_t capturedKind(GLContext* context, uint32_t primitive) {
    if (ProgramObject* geometry = stageProgram(context, kStageGeometry)) {
        switch (geometry->geometryOutputType) {
        case kGlPoints: return kGlPoints;
        case kGlLineStrip: return kGlLines;
        case kGlTriangleStrip: return kGlTriangles;
        default: return ~0u;
        }
    }
    if (ProgramObject* eval = stageProgram(context, kStageTessEval)) {
        // Point mode decides only whether points are captured.
        if (eval->tessEvalPointMode) return kGlPoints;
        if (eval->tessEvalPrimitiveMode == kGlIsolines) return kGlLines;
        if (eval->tessEvalPrimitiveMode == kGlTriangles || eval->tessEvalPrimitiveMode == kGlQuads) return kGlTriangles;
        return ~0u;
    }
    if (primitive == kGlPoints) return kGlPoints;
    if (isLineMode(primitive)) return kGlLines;
    if (isTriangleMode(primitive)) return kGlTriangles;
    return ~0u;
}

}  // namespace

int checkPatchesUsage(GLContext* context, uint32_t primitive) {
    const bool control = stagePresent(context, kStageTessControl);
    const bool eval = stagePresent(context, kStageTessEval);
    if (control || eval) {
        if (primitive != kGlPatches || !stagePresent(context, kStageVertex)) return refuse(context);
    }
    if (primitive == kGlPatches && !eval) return refuse(context);
    return 1;
}

int checkPatchPrimitiveMode(GLContext* context, uint32_t primitive) {
    ProgramObject* geometry = stageProgram(context, kStageGeometry);
    if (!geometry) return 1;
    if (!stagePresent(context, kStageVertex)) return refuse(context);
    // Behind an evaluation stage the geometry stage takes the tessellator's
    // primitives: points in point mode, lines of isolines, else triangles.
    if (ProgramObject* eval = stageProgram(context, kStageTessEval)) {
        const uint32_t fed = eval->tessEvalPointMode                      ? kGlPoints
                             : eval->tessEvalPrimitiveMode == kGlIsolines ? kGlLines
                                                                          : kGlTriangles;
        return geometry->geometryInputType == fed ? 1 : refuse(context);
    }
    bool allowed;
    switch (geometry->geometryInputType) {
    case kGlPoints: allowed = primitive == kGlPoints; break;
    case kGlLines: allowed = isLineMode(primitive); break;
    case kGlLinesAdjacency: allowed = primitive == kGlLinesAdjacency || primitive == kGlLineStripAdjacency; break;
    // GL takes triangles, strips and fans into a stage of triangles; quads,
    // quad strips and polygons are refused like any other mismatch.
    case kGlTriangles: allowed = primitive >= kGlTriangles && primitive <= kGlTriangleFan; break;
    case kGlTrianglesAdjacency:
        allowed = primitive == kGlTrianglesAdjacency || primitive == kGlTriangleStripAdjacency;
        break;
    default: allowed = false; break;
    }
    return allowed ? 1 : refuse(context);
}

int checkDualSourceDrawBuffers(GLContext* context) {
    const ColorBufferState& c = context->state.colorBuffer;
    const uint8_t* enables = context->state.enables.blendEnables;
    const auto* framebuffer = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (!enables || !framebuffer || !c.blendSrcRGB || !c.blendDstRGB || !c.blendSrcAlpha || !c.blendDstAlpha) return 1;
    auto second = [](uint32_t f) {
        return f == GL_SRC1_COLOR || f == GL_SRC1_ALPHA || f == GL_ONE_MINUS_SRC1_COLOR || f == GL_ONE_MINUS_SRC1_ALPHA;
    };
    bool dual = false;
    for (uint32_t i = 0; i < context->limits.maxDrawBuffers && !dual; ++i)
        dual = enables[i] && (second(c.blendSrcRGB[i]) || second(c.blendDstRGB[i]) || second(c.blendSrcAlpha[i]) ||
                              second(c.blendDstAlpha[i]));
    // The draw buffers up to the last one that names a buffer.
    uint32_t used = 0;
    for (uint32_t i = 0; i < framebuffer->drawBufferCount && i < kFramebufferColorAttachments; ++i)
        if (framebuffer->drawBuffers[i] != GL_NONE) used = i + 1;
    return !dual || used <= context->limits.maxDualSourceDrawBuffers ? 1 : refuse(context);
}

int checkTransformFeedbackMode(GLContext* context) {
    return checkTransformFeedbackModeOf(context, context->drawPrimitive);
}

int checkTransformFeedbackModeOf(GLContext* context, uint32_t primitive) {
    const TransformFeedbackState* tf = context->modules.transformFeedback;
    const TransformFeedbackObject* object = tf ? tf->bound : nullptr;
    if (!object) return 1;
    const uint8_t state = object->head.state;
    if (!(state & kTransformFeedbackActive) || (state & kTransformFeedbackPaused)) return 1;
    const uint32_t mode = object->primitiveMode;
    if (mode != kGlPoints && mode != kGlLines && mode != kGlTriangles) return refuse(context);
    if (!stagePresent(context, kStageVertex)) return refuse(context);
    return capturedKind(context, primitive) == mode ? 1 : refuse(context);
}

void emptyDrawChecks(GLContext* context, uint32_t primitive) {
    if (!glChecksArguments(context) || validateProgramForDraw(context, 0)) return;
    if (checkPatchesUsage(context, primitive) && checkPatchPrimitiveMode(context, primitive))
        checkTransformFeedbackModeOf(context, primitive);
}
