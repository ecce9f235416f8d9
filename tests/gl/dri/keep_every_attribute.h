// For tests of the immediate-mode vertex layout itself: vertices keep every
// attribute given, whatever the programs and the fixed-function state read
// (the context's forced input mask).
#pragma once

#include "gl/context/gl_context.h"

namespace dritest {

inline void keepEveryAttribute(GLContext* context) {
    context->forcedInputMaskMode = 1;
    context->forcedInputMask = ~0u;
    context->drawPathsStale = 1;
}

}  // namespace dritest
