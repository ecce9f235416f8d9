// The shader and program modules' part of a context that other files of
// this folder read.
#pragma once

struct GLContext;
struct ProgramObject;

// The current-program state of a context (glUseProgram fills it).
struct ProgramState {
    ProgramObject* current;
};

// The context's current program, or null.
ProgramObject* currentProgram(const GLContext* context);
