// The display-list part of a context: the list name table, the node pool
// compilation allocates from (made by the first glNewList) and the chain of
// the list being compiled.
#include <cstdlib>

#include "gl/dlist/dlist_execute.h"
#include "gl/dlist/dlist_state.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/dlist/context_modules.h"
#include "gl/objects/context_modules.h"

void initDisplayListState(GLContext* context) {
    if (!context->names.displayLists)
        context->names.displayLists = nameTableCreate(nametable::kDisplayLists, deleteDisplayList);
    auto* state = static_cast<DisplayListState*>(calloc(1, sizeof(DisplayListState)));
    if (!context->names.displayLists || !state) glRecordErrorIn(context, kGLOutOfMemory);
    context->modules.displayLists = state;
}

void freeDisplayListState(GLContext* context) {
    if (DisplayListState* state = context->modules.displayLists) {
        blockPoolDestroy(state->nodes);
        free(state);
    }
    context->modules.displayLists = nullptr;
    nameTableRelease(context, context->names.displayLists);
    context->names.displayLists = nullptr;
}

void shareDisplayListNameTable(GLContext* context, GLContext* share) {
    adoptNameTable(context, &context->names.displayLists, share->names.displayLists);
}

DlistCompileState* dlistCompileState(GLContext* context) {
    DisplayListState* state = context->modules.displayLists;
    return state ? &state->compile : nullptr;
}

bool deleteDisplayList(GLContext* context, void* list) {
    auto* record = static_cast<DlistRecord*>(list);
    if (DlistReleaseTable* releases = record->releases) {
        for (uint32_t i = 0; i < releases->count; ++i) {
            DlistReleaseEntry& e = releases->entries[i];
            if (e.release) e.release(context, e.payload);
            e.payload = nullptr;
        }
        free(releases);
    }
    free(record->block);
    free(record);
    return true;
}
