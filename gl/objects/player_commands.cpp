// The private player commands.
#include "gl/objects/player_commands.h"

#include "gl/context/gl_context.h"

int32_t playerCommandNew(GLContext* context, const char* text) {
    if (context && text && context->hooks.PlayerCommand) context->hooks.PlayerCommand(context, text);
    return 0;
}
