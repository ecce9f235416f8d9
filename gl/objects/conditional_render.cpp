#include "gl/objects/conditional_render.h"

#include "gl/dri/gl_error.h"

// Conditional rendering cannot begin yet (no query objects), so none is
// ever active when it is asked to end.
void implEndConditionalRender(GLContext* context) { glRecordErrorIn(context, kGLInvalidOperation); }
