// The indexed state queries (glGet*i_v and the EXT_draw_buffers2 forms):
// which pnames have an indexed form and how many entries each one's state
// holds, so that no index reads past its array.
#pragma once

#include <cstdint>

#include "gl/context/query_convert.h"

struct GLContext;

// The number of indices the indexed state of pname holds in this context;
// -1 when pname has no indexed form.
int64_t indexedQueryBound(const GLContext* context, uint32_t pname);

// The indexed switch. With argument checking on, a pname without an indexed
// form records GL_INVALID_ENUM and an index not below the pname's bound
// GL_INVALID_VALUE; either writes nothing. With checking off such a query
// writes nothing either: no index ever reaches past the state's arrays.
void implGetIndexedStateValue(GLContext* context, uint32_t pname, uint32_t index, void* destination,
                              QueryValueType type);
void implGetIntegerIndexedv(GLContext* context, uint32_t pname, uint32_t index, int32_t* destination);
void implGetBooleanIndexedv(GLContext* context, uint32_t pname, uint32_t index, uint8_t* destination);
