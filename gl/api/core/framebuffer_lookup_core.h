// How the framebuffer and buffer-selection entries find their framebuffer:
// by target through the context's draw and read bindings, or by name in the
// framebuffer name table. The window-system framebuffer is the record name 0
// stands for; it is in no name table.
#pragma once

#include <GL/glcorearb.h>
#include <pthread.h>

#include "gl/context/gl_context.h"
#include "gl/context/name_table.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/name_generated.h"
#include "gl/objects/texture_object.h"

// The binding a framebuffer target selects (GL_FRAMEBUFFER: the draw
// binding); null for any other target.
inline void** framebufferBindingOf(GLContext* context, GLenum target) {
    switch (target) {
    case GL_READ_FRAMEBUFFER: return &context->readFramebuffer;
    case GL_DRAW_FRAMEBUFFER:
    case GL_FRAMEBUFFER: return &context->drawFramebuffer;
    default: return nullptr;
    }
}

inline FramebufferObject* boundFramebufferOf(GLContext* context, GLenum target) {
    void** binding = framebufferBindingOf(context, target);
    return binding ? static_cast<FramebufferObject*>(*binding) : nullptr;
}

inline bool isWindowFramebuffer(const FramebufferObject* framebuffer) {
    return !framebuffer || framebuffer->head.name == 0;
}

inline FramebufferObject* windowFramebufferOf(GLContext* context) {
    FramebufferState* module = context->modules.framebuffers;
    return module ? &module->windowFramebuffer : nullptr;
}

// The object a framebuffer name has; null for name 0 and for a name
// without one.
inline FramebufferObject* namedFramebufferOf(GLContext* context, GLuint name) {
    void* object = nullptr;
    if (name == 0 || !context->names.framebuffers) return nullptr;
    return nameTableLookup(context, context->names.framebuffers, name, &object)
               ? static_cast<FramebufferObject*>(object)
               : nullptr;
}

// Whether a name counts as generated in a table (under its lock: the table
// may be shared).
inline bool nameGeneratedIn(GLContext* context, NameTable* table, GLuint name) {
    if (!table) return false;
    pthread_mutex_lock(&table->lock);
    const bool generated = nameWasGenerated(&context->api, table->ranges, name);
    pthread_mutex_unlock(&table->lock);
    return generated;
}

// The object a renderbuffer name has; null for name 0 and for a name
// without one.
inline RenderbufferObject* namedRenderbufferOf(GLContext* context, GLuint name) {
    void* object = nullptr;
    if (name == 0 || !context->names.renderbuffers) return nullptr;
    return nameTableLookup(context, context->names.renderbuffers, name, &object)
               ? static_cast<RenderbufferObject*>(object)
               : nullptr;
}

// The object a texture name has; null for name 0 and for a name without one.
inline TextureObject* namedTextureOf(GLContext* context, GLuint name) {
    void* object = nullptr;
    if (name == 0 || !context->names.textures) return nullptr;
    return nameTableLookup(context, context->names.textures, name, &object) ? static_cast<TextureObject*>(object)
                                                                            : nullptr;
}
