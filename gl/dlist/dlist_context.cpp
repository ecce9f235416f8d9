// The display-list part of a context: the list name table, the node pool
// compilation allocates from and the per-list vertex caches.
#include <cstdlib>

#include "gl/dri/context_modules.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/named_object.h"

struct DisplayListState {
    BlockPool* nodes;
    void* vertexCaches;
};

void initDisplayListState(GLContext* context) {
    context->names.displayLists = nameTableCreate(nametable::kDisplayLists, deleteDisplayList);
    auto* state = static_cast<DisplayListState*>(calloc(1, sizeof(DisplayListState)));
    if (state) state->nodes = blockPoolCreate(context);
    if (!context->names.displayLists || !state || !state->nodes) glRecordErrorIn(context, kGLOutOfMemory);
    context->modules.displayLists = state;
}

void freeDisplayListState(GLContext* context) {
    if (DisplayListState* state = context->modules.displayLists) {
        blockPoolDestroy(state->nodes);
        free(state->vertexCaches);
        free(state);
    }
    context->modules.displayLists = nullptr;
    nameTableRelease(context, context->names.displayLists);
    context->names.displayLists = nullptr;
}

void shareDisplayListNameTable(GLContext* context, GLContext* share) {
    adoptNameTable(context, &context->names.displayLists, share->names.displayLists);
}

bool deleteDisplayList(GLContext*, void* list) {
    namedObjectFree(static_cast<NamedObject*>(list));
    return true;
}
