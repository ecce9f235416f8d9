// The accumulation buffer of a window on the chip. Its two surfaces (current
// and spare) belong to the draw drawable's buffer set; glAccum draws one
// full-window textured quad whose generated program (chosen by the GL side
// with the operation's value as a constant) reads the accumulation contents
// through texture unit 0 and the colour buffer through unit 1. Operations
// that read and write the buffer swap the surfaces first and read the
// spare, so a draw never samples the surface it writes.
#pragma once

#include <cstdint>

struct DriverHookTable;
struct GLContext;

// GL_ACCUM, GL_LOAD, GL_RETURN, GL_MULT or GL_ADD; the value reaches the
// program as a constant and is not read here.
void hwAccum(GLContext* context, uint32_t operation, float value);
// glClear(GL_ACCUM_BUFFER_BIT) of the window: the current surface, with the
// accumulation clear colour inside the scissor box. False when the chip
// refuses the clear (the buffer keeps its contents); true also when the
// window has no accumulation buffer to clear.
bool hwClearAccumBuffer(GLContext* context);

void hwFillAccumHooks(DriverHookTable* table);
