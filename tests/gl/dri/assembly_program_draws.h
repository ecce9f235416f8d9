// Draw tests that need no particular program run with an ARB vertex program:
// the context's default vertex program given a text that passes the position
// on, with the hardware code the draw check asks for, and its target enabled.
// A core-profile context is also given a vertex array object of its own,
// which it draws only with.
#pragma once

#include <cstdlib>

#include "gl/context/gl_context.h"
#include "gl/context/gl_limits.h"
#include "gl/draw/vertex_array.h"
#include "gl/hw/hw_shader.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/shader_object.h"

namespace dritest {

inline void useAssemblyVertexProgram(GLContext* gl) {
    const VertexArrayContext* arrays = gl->modules.vertexArrays;
    if (gl->api == kApiCore && arrays && !arrays->boundVertexArrayName) {
        uint32_t name = 0;
        genVertexArrays(gl, 1, &name);
        bindVertexArray(gl, name);
    }
    gl->state.enables.vertexProgram = 1;
    ArbProgram* program = arbBoundProgram(gl, kArbVertexTarget);
    if (!program) return;
    static constexpr char kText[] = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    constexpr uint32_t kFormatAscii = 0x8875;
    implProgramStringARB(gl, kArbVertexTarget, kFormatAscii, int32_t(sizeof kText - 1), kText, program);
    program->state |= kArbStateValid;
    ProgramObject* hidden = arbHiddenProgram(gl, program);
    // Without a hardware layer nothing translates the text: an empty record
    // stands for the code, freed with the program like any hardware code.
    if (hidden && !hidden->hwProgram) hidden->hwProgram = calloc(1, sizeof(HwProgram));
}

}  // namespace dritest
