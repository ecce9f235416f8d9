// Conditional rendering: draws that depend on the result of an occlusion
// query.
#pragma once

struct GLContext;

// Ends the active conditional render; GL_INVALID_OPERATION, whether or not
// the context's checks are on, when none is active.
void implEndConditionalRender(GLContext* context);
