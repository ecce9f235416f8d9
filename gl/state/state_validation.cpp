// The per-API choice of the state validation.
#include "gl/state/state_validation.h"

#include "gl/context/gl_context.h"

void validateState(GLContext* context, uint32_t mask) {
    ++context->stateValidations;
    switch (context->api) {
    case kApiGles1: validateStateES1(context, mask); break;
    case kApiCompat: validateStateCompat(context, mask); break;
    default: validateStateCore(context, mask); break;
    }
}
