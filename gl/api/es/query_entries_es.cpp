#include "gl/api/es/query_entries_es.h"

#include "gl/api/core/entry_frame.h"
#include "gl/objects/query_object.h"

void glDeleteQueries_es2_body(GLContext* context, GLsizei n, const GLuint* ids) { implDeleteQueries(context, n, ids); }
