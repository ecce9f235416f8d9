// Transform-feedback objects: the generic GL_TRANSFORM_FEEDBACK_BUFFER
// binding mirrored into the current object and its indexed binding points
// (each holds its buffer), the object's capture state, names, binding and
// deletion.
#pragma once

#include <cstdint>

#include "gl/objects/buffer_object.h"
#include "gl/context/named_object.h"

struct ProgramObject;

constexpr int kTransformFeedbackBufferSlots = 4;

struct TransformFeedbackObject {
    // name (0: the context's default object); state: the kXfb* bits, where
    // the name table and the draw checks read them
    NamedObject head;
    uint32_t referenceCount;
    IndexedBufferBinding buffer;  // the generic binding (offset and size unused)
    IndexedBufferBinding bindings[kTransformFeedbackBufferSlots];
    uint32_t primitiveMode;
    uint8_t active;          // between glBeginTransformFeedback and glEndTransformFeedback
    ProgramObject* program;  // current at glBeginTransformFeedback, cleared at the end
    void* hardware;
};

// The transform-feedback part of a context
// (GLContext::modules.transformFeedback).
struct TransformFeedbackState {
    TransformFeedbackObject* defaultObject;  // name 0
    TransformFeedbackObject* bound;          // the current object
    // The object (and stream) a glDrawTransformFeedback draw takes its
    // vertex count from, for the length of that draw only.
    TransformFeedbackObject* drawSource;
    uint32_t drawSourceStream;
};

enum : uint8_t {
    kXfbActive = 0x1,
    kXfbPaused = 0x2,
    kXfbEnded = 0x4,  // ended at least once: the draw commands need it
    kXfbDeleteRequested = 0x8,
};

// A new object of the name entered in the table; null (GL_OUT_OF_MEMORY)
// when it cannot be made.
TransformFeedbackObject* createTransformFeedbackObject(GLContext* context, uint32_t name);
void implGenTransformFeedbacks(GLContext* context, int32_t n, uint32_t* ids);
void implCreateTransformFeedbacks(GLContext* context, int32_t n, uint32_t* ids);
void implDeleteTransformFeedbacks(GLContext* context, int32_t n, const uint32_t* ids);
bool implIsTransformFeedback(GLContext* context, uint32_t id);
// Makes the object of id current (made now for a name without one); an
// object that cannot be made leaves the binding as it was.
void implBindTransformFeedback(GLContext* context, uint32_t target, uint32_t id, TransformFeedbackObject* current,
                               TransformFeedbackObject* object);
// The program's count of uses goes up at the begin and down at the end:
// a program that feeds an active capture cannot be relinked.
void implBeginTransformFeedback(GLContext* context, uint32_t mode, TransformFeedbackObject* current,
                                ProgramObject* program);
void implEndTransformFeedback(GLContext* context, TransformFeedbackObject* current);
void implPauseTransformFeedback(GLContext* context, TransformFeedbackObject* current);
void implResumeTransformFeedback(GLContext* context, TransformFeedbackObject* current);
// GL_TRANSFORM_FEEDBACK_ACTIVE and _PAUSED; other pnames write nothing.
void implGetTransformFeedbackiv(GLContext* context, uint32_t id, uint32_t pname, int32_t* out,
                                TransformFeedbackObject* object);
// The indexed buffer binding's name, start and size (the whole buffer as 0).
void implGetTransformFeedbacki_v(GLContext* context, uint32_t id, uint32_t pname, uint32_t index, int32_t* out,
                                 TransformFeedbackObject* object);
void implGetTransformFeedbacki64_v(GLContext* context, uint32_t id, uint32_t pname, uint32_t index, int64_t* out,
                                   TransformFeedbackObject* object);

// Draws what the object (id 0: the default one) captured on the stream:
// the draw path takes the vertex count from it.
void drawTransformFeedback(GLContext* context, uint32_t mode, uint32_t id, uint32_t stream, int32_t instanceCount);

// Lets go of the buffers the object's bindings hold and frees it.
void freeTransformFeedbackObject(GLContext* context, TransformFeedbackObject* object);
