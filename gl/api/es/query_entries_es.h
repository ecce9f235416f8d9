// The GL ES 2.0-3.2 set's query and transform-feedback entries of its own;
// the others of these commands are the core set's.
#pragma once

#include "gl/dispatch/entry_function.h"

// Deleting a query that is counting is accepted: the query objects end it
// first.
GL_ENTRY_FUNCTION(glDeleteQueries, glDeleteQueries_es2);
