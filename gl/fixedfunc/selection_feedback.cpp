// Selection and feedback. A hit record is written word by word as far as
// the application's buffer reaches; a record that does not fit sets the
// overflow flag but still counts, so glRenderMode can answer -1.
#include "gl/fixedfunc/selection_feedback.h"

#include <GL/gl.h>

#include <cstdlib>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/context_modules.h"

namespace {

constexpr float kPassThroughToken = 1792.0f;  // GL_PASS_THROUGH_TOKEN as a float

SelectStack* selection(const GLContext* context) { return context->modules.selectStack; }

bool selecting(const GLContext* context) { return context->renderMode == GL_SELECT && selection(context); }

// Depths are stored as unsigned 32-bit fractions of [0, 1].
uint32_t depthWord(float z) {
    const double d = z < 0 ? 0.0 : (z > 1 ? 1.0 : double(z));
    return uint32_t(d * 4294967295.0 + 0.5);
}

void resetHit(SelectStack* s) {
    s->hitPending = 0;
    s->minDepth = 1.0f;
    s->maxDepth = 0.0f;
}

// One word of a hit record; false once the buffer is full.
bool putWord(SelectStack* s, uint32_t word) {
    if (!s->buffer || s->writeIndex >= s->bufferSize) {
        s->overflow = 1;
        return false;
    }
    s->buffer[s->writeIndex++] = word;
    return true;
}

}  // namespace

void selectInitContext(GLContext* context) {
    auto* stack = static_cast<SelectStack*>(calloc(1, sizeof(SelectStack)));
    const uint32_t depth = context->limits.maxNameStackDepth;
    if (stack && depth) stack->names = static_cast<uint32_t*>(calloc(depth, sizeof(uint32_t)));
    if (!stack || (depth && !stack->names)) {
        free(stack);
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    stack->depth = depth;
    resetHit(stack);
    context->modules.selectStack = stack;
}

void selectFreeContext(GLContext* context) {
    if (SelectStack* stack = context->modules.selectStack) {
        free(stack->names);
        free(stack);
    }
    context->modules.selectStack = nullptr;
}

uint32_t nameStackDepth(const GLContext* context) { return selection(context) ? selection(context)->top : 0; }

uint32_t selectionBufferSize(const GLContext* context) {
    return selection(context) ? selection(context)->bufferSize : 0;
}

uint32_t* selectionBufferPointer(const GLContext* context) {
    return selection(context) ? selection(context)->buffer : nullptr;
}

bool selectionBufferSet(const GLContext* context) { return selectionBufferPointer(context) != nullptr; }

int32_t selectionResult(const GLContext* context) {
    const SelectStack* s = selection(context);
    if (!s) return 0;
    return s->overflow ? -1 : int32_t(s->hitCount);
}

void selectBuffer(GLContext* context, int32_t size, uint32_t* buffer) {
    SelectStack* s = selection(context);
    if (!s) return;
    s->buffer = buffer;
    s->bufferSize = size > 0 ? uint32_t(size) : 0;
    s->overflow = 0;
    resetHit(s);
}

void selectEnter(GLContext* context) {
    SelectStack* s = selection(context);
    if (!s) return;
    s->overflow = 0;
    s->hitCount = 0;
    s->writeIndex = 0;
    resetHit(s);
}

void selectRecordHitDepth(GLContext* context, float z) {
    SelectStack* s = selection(context);
    if (!s) return;
    s->hitPending = 1;
    if (z < s->minDepth) s->minDepth = z;
    if (z > s->maxDepth) s->maxDepth = z;
}

void selectWriteHitRecord(GLContext* context) {
    SelectStack* s = selection(context);
    if (!s || !s->hitPending) return;
    if (putWord(s, s->top) && putWord(s, depthWord(s->minDepth)) && putWord(s, depthWord(s->maxDepth)))
        for (uint32_t i = 0; i < s->top; ++i)
            if (!putWord(s, s->names[i])) break;
    resetHit(s);
    ++s->hitCount;
}

void initNames(GLContext* context) {
    if (!selecting(context)) return;
    SelectStack* s = selection(context);
    selectWriteHitRecord(context);
    resetHit(s);
    s->top = 0;
}

void loadName(GLContext* context, uint32_t name) {
    if (!selecting(context)) return;
    SelectStack* s = selection(context);
    selectWriteHitRecord(context);
    // Unchecked, an empty stack has no top to replace.
    if (s->top > 0) s->names[s->top - 1] = name;
}

void popName(GLContext* context) {
    if (!selecting(context)) return;
    SelectStack* s = selection(context);
    selectWriteHitRecord(context);
    if (s->top > 0) --s->top;
}

void pushName(GLContext* context, uint32_t name) {
    SelectStack* s = selection(context);
    if (!s) return;
    const bool full = s->top >= s->depth;
    if (full) selectSetOverflow(context);
    if (context->renderMode != GL_SELECT) return;
    selectWriteHitRecord(context);
    if (!full) s->names[s->top++] = name;
}

void selectSetOverflow(GLContext* context) {
    if (SelectStack* s = selection(context)) s->overflow = 1;
}

void feedbackBuffer(GLContext* context, int32_t size, uint32_t type, float* buffer) {
    FeedbackBufferState& f = context->feedbackBuffer;
    f.start = buffer;
    f.size = size > 0 ? size : 0;
    f.type = type;
    f.position = 0;
    f.overflow = 0;
}

void feedbackWriteValue(GLContext* context, float value) {
    FeedbackBufferState& f = context->feedbackBuffer;
    if (f.overflow) return;
    if (!f.start || f.position >= uint32_t(f.size)) {
        f.overflow = 1;
        return;
    }
    f.start[f.position++] = value;
}

void passThrough(GLContext* context, float token) {
    if (context->renderMode != GL_FEEDBACK) return;
    feedbackWriteValue(context, kPassThroughToken);
    feedbackWriteValue(context, token);
}
