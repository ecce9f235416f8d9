// The server and client attribute stacks of a context (glPushAttrib,
// glPopAttrib, glPushClientAttrib, glPopClientAttrib). The entries check
// Begin/End and the depths; these trust them, and at a full or empty stack
// do nothing.
#pragma once

#include <cstdint>

struct GLContext;

// A push saves the groups of mask; the entry of a level is made at its first
// use and kept until the context goes. An entry that cannot be made records
// GL_OUT_OF_MEMORY and leaves the stack and the state as they were.
void implPushAttrib(GLContext* context, uint32_t mask);
// Restores the groups the push saved, re-establishes what depends on them
// and marks them for the next validation.
void implPopAttrib(GLContext* context);
void implPushClientAttrib(GLContext* context, uint32_t mask);
void implPopClientAttrib(GLContext* context);

// The levels in use, as GL_ATTRIB_STACK_DEPTH and
// GL_CLIENT_ATTRIB_STACK_DEPTH report them, and the room the limits gave.
uint32_t attribStackDepth(const GLContext* context);
uint32_t clientAttribStackDepth(const GLContext* context);
uint32_t attribStackRoom(const GLContext* context);
uint32_t clientAttribStackRoom(const GLContext* context);
