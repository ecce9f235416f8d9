#include "gl/dlist/display_list_names.h"

#include "gl/dri/gl_context.h"
#include "gl/dri/name_table.h"

bool implIsList(GLContext* context, uint32_t list) {
    void* object = nullptr;
    return context->names.displayLists && nameTableLookup(context, context->names.displayLists, list, &object) &&
           object != nullptr;
}
