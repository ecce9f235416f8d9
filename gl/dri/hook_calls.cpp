#include "gl/dri/hook_calls.h"

#include "gl/dri/gl_context.h"

namespace {

enum : int {
    kMakeCurrent = 0,
    kDestroyContext = 2,
    kShareContext = 3,
    kVersionChanged = 4,
    kDeleteQuery = 144,
    kFreeRenderbufferPrivate = 170,
    kBeforeRender = 188,
    kGetDriverFlags = 189,
};

template <typename Fn>
Fn entry(GLContext* context, int index) {
    return reinterpret_cast<Fn>(context->hooks.entries[index]);
}

void driverNoop(GLContext*) {}

}  // namespace

void hookInitDefaults(GLContext*) {}

int hookDestroyContext(GLContext* context) {
    auto fn = entry<int (*)(GLContext*)>(context, kDestroyContext);
    return fn ? fn(context) : 1;
}

void hookShareContext(GLContext* share, GLContext* context) {
    if (auto fn = entry<void (*)(GLContext*, GLContext*)>(share, kShareContext)) fn(share, context);
}

void hookVersionChanged(GLContext* context) {
    if (auto fn = entry<void (*)(GLContext*, GLLimits*)>(context, kVersionChanged)) fn(context, &context->limits);
}

uint64_t hookGetDriverFlags(GLContext* context) {
    uint64_t flags = 0;
    if (auto fn = entry<void (*)(GLContext*, uint64_t*)>(context, kGetDriverFlags)) fn(context, &flags);
    return flags;
}

void hookFreeRenderbufferPrivate(GLContext* context, void* renderbuffer) {
    if (auto fn = entry<void (*)(GLContext*, void*)>(context, kFreeRenderbufferPrivate)) fn(context, renderbuffer);
}

void hookDeleteQuery(GLContext* context, void* query) {
    if (auto fn = entry<void (*)(GLContext*, void*)>(context, kDeleteQuery)) fn(context, query);
}

void hookSetBeforeRenderNoop(GLContext* context) {
    context->hooks.entries[kBeforeRender] = reinterpret_cast<void*>(&driverNoop);
}
