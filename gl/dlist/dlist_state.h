// The display-list record of a context (ContextModules::displayLists).
#pragma once

#include "gl/dlist/dlist_node.h"
#include "gl/context/name_table.h"

struct DisplayListState {
    BlockPool* nodes;  // made by the first glNewList, reset by every glEndList
    DlistCompileState compile;
    // The active dispatch offset glBegin chose while executed in
    // GL_COMPILE_AND_EXECUTE mode (the compile copy stays active meanwhile).
    uint32_t compileInsideOffset;
};
