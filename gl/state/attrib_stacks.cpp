// The server and client attribute stacks of a context. Pushing and popping
// are the attribute-stack commands' own; context creation only makes room
// for the stacks at the depths of the implementation limits.
#include <cstdlib>

#include "gl/dri/context_modules.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"

struct AttribStacks {
    GLStateBlock* server;  // maxAttribStackDepth entries
    uint32_t serverDepth;
    uint8_t* client;  // maxClientAttribStackDepth entries
    uint32_t clientDepth;
};

namespace {
// Room of one client attribute-stack entry (the client state it saves is the
// vertex-array module's).
constexpr size_t kClientEntrySize = 256;
}  // namespace

void attribStacksInit(GLContext* context) {
    auto* stacks = static_cast<AttribStacks*>(calloc(1, sizeof(AttribStacks)));
    if (!stacks) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    const uint32_t server = context->limits.maxAttribStackDepth;
    const uint32_t client = context->limits.maxClientAttribStackDepth;
    stacks->server = server ? static_cast<GLStateBlock*>(calloc(server, sizeof(GLStateBlock))) : nullptr;
    stacks->client = client ? static_cast<uint8_t*>(calloc(client, kClientEntrySize)) : nullptr;
    if ((server && !stacks->server) || (client && !stacks->client)) glRecordErrorIn(context, kGLOutOfMemory);
    context->modules.attribStacks = stacks;
}

void attribStacksFree(GLContext* context) {
    AttribStacks* stacks = context->modules.attribStacks;
    if (!stacks) return;
    free(stacks->server);
    free(stacks->client);
    free(stacks);
    context->modules.attribStacks = nullptr;
}
