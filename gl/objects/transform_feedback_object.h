// Transform-feedback objects as far as buffer bindings reach them: the
// generic GL_TRANSFORM_FEEDBACK_BUFFER binding mirrored into the current
// object and its indexed binding points. Each binding holds its buffer.
#pragma once

#include <cstdint>

#include "gl/objects/buffer_object.h"
#include "gl/objects/named_object.h"

constexpr int kTransformFeedbackBufferSlots = 4;

struct TransformFeedbackObject {
    NamedObject head;  // name (0: the context's default object); state bit 3: delete requested
    uint32_t referenceCount;
    IndexedBufferBinding buffer;  // the generic binding (offset and size unused)
    IndexedBufferBinding bindings[kTransformFeedbackBufferSlots];
    uint32_t primitiveMode;
    uint8_t active;  // between glBeginTransformFeedback and glEndTransformFeedback
    void* program;
    void* hardware;
};

// The transform-feedback part of a context
// (GLContext::modules.transformFeedback).
struct TransformFeedbackState {
    TransformFeedbackObject* defaultObject;  // name 0
    TransformFeedbackObject* builtinObject;  // name 1
    TransformFeedbackObject* bound;          // the current object
};

// Lets go of the buffers the object's bindings hold and frees it.
void freeTransformFeedbackObject(GLContext* context, TransformFeedbackObject* object);
