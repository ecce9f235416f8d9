// The draw path's operations behind the GL draw, compute-dispatch and array
// commands. Each takes the context first.
#pragma once

struct GLContext;

// glUnlockArraysEXT: clears the locked-arrays flag.
void unlockArrays(GLContext* context);
