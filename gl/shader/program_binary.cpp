// Program binaries. The blob's layout belongs to the program-binary module
// still to come; until then no program has one: its length is 0, and a
// binary handed in loads nothing, leaving the program unlinked.
#include "gl/shader/program_binary.h"

#include <cstdlib>

#include "gl/shader/shader_object.h"

bool isProgramBinaryFormat(const GLContext*, uint32_t format) { return format == kProgramBinaryFormat; }

bool ensureProgramBinaryInfo(GLContext*, ProgramObject* program) {
    if (!program->binaryInfo) program->binaryInfo = calloc(1, sizeof(uint64_t));
    return program->binaryInfo != nullptr;
}

uint32_t getProgramBinaryLength(GLContext*, ProgramObject*) { return 0; }

void implGetProgramBinary(GLContext*, ProgramObject*, int32_t, int32_t* length, uint32_t* binaryFormat, void*) {
    if (length) *length = 0;
    if (binaryFormat) *binaryFormat = kProgramBinaryFormat;
}

void implProgramBinary(GLContext*, ProgramObject* program, uint32_t, const void*, int32_t) { program->linkStatus = 0; }
