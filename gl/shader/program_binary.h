// Program binaries: the blob glGetProgramBinary returns and glProgramBinary
// accepts, in the context's one binary format. No blob is made yet: the
// length is 0 and a loaded binary leaves the program unlinked.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;

constexpr uint32_t kProgramBinaryFormat = 0x13FF;

bool isProgramBinaryFormat(const GLContext* context, uint32_t format);
// The program's binary-info record, made on first need; false without memory.
bool ensureProgramBinaryInfo(GLContext* context, ProgramObject* program);
// GL_PROGRAM_BINARY_LENGTH: the blob's total length.
uint32_t getProgramBinaryLength(GLContext* context, ProgramObject* program);
void implGetProgramBinary(GLContext* context, ProgramObject* program, int32_t bufSize, int32_t* length,
                          uint32_t* binaryFormat, void* binary);
void implProgramBinary(GLContext* context, ProgramObject* program, uint32_t binaryFormat, const void* binary,
                       int32_t length);
