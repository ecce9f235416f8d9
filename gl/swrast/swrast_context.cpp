// The software rasterizer's part of a context: its context record (entry 18
// of the software-raster table), the table's entries and the vertex/clip
// object. The paths that render in software are the rasterizer's own; until
// they exist the table's operations succeed and do nothing.
#include <cstdlib>

#include "gl/dri/context_modules.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"

struct SwrastContext {
    GLContext* context;
};

struct VertexClipState {
    void* vertices;
};

namespace {

constexpr int kSwrastContextEntry = 18;

int swrastSucceed(GLContext*) { return 1; }

void swrastNothing(GLContext*) {}

int swrastDestroyContext(GLContext* context) {
    free(context->swrastTable[kSwrastContextEntry]);
    context->swrastTable[kSwrastContextEntry] = nullptr;
    return 1;
}

}  // namespace

void swrast_create_context(GLContext* context) {
    auto* swrast = static_cast<SwrastContext*>(calloc(1, sizeof(SwrastContext)));
    if (!swrast) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    swrast->context = context;
    for (int i = 0; i < 21; ++i) context->swrastTable[i] = reinterpret_cast<void*>(&swrastNothing);
    context->swrastTable[0] = reinterpret_cast<void*>(&swrastSucceed);  // MakeCurrent
    context->swrastTable[1] = reinterpret_cast<void*>(&swrastSucceed);  // LoseCurrent
    context->swrastTable[2] = reinterpret_cast<void*>(&swrastDestroyContext);
    context->swrastTable[kSwrastContextEntry] = swrast;
}

void create_vertex_clip_state(GLContext* context) {
    context->modules.vertexClip = static_cast<VertexClipState*>(calloc(1, sizeof(VertexClipState)));
    if (!context->modules.vertexClip) glRecordErrorIn(context, kGLOutOfMemory);
}

void freeVertexClipState(GLContext* context) {
    free(context->modules.vertexClip);
    context->modules.vertexClip = nullptr;
}
