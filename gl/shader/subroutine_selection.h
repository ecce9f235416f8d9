// Subroutines: the queries by stage, and the selection of the subroutine
// each subroutine-uniform location of a stage calls. The selection belongs
// to the program (its link information), survives glUseProgram switches
// and is replaced by the next link; the hardware layer picks it up through
// the context's subroutine dirty mark.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;

// The stage of a GL shader type (0 vertex, 1 fragment, 2 compute,
// 3 geometry, 4 tessellation control, 5 tessellation evaluation), or -1.
int subroutineStageOfShaderType(uint32_t shaderType);

int32_t implGetSubroutineUniformLocation(GLContext* context, const ProgramObject* program, uint32_t stage,
                                         const char* name);
void implGetActiveSubroutineName(GLContext* context, const ProgramObject* program, uint32_t stage, uint32_t index,
                                 int32_t bufSize, int32_t* length, char* name);
void implGetActiveSubroutineUniformName(GLContext* context, const ProgramObject* program, uint32_t stage,
                                        uint32_t index, int32_t bufSize, int32_t* length, char* name);
void implGetActiveSubroutineUniformiv(GLContext* context, const ProgramObject* program, uint32_t stage, uint32_t index,
                                      uint32_t pname, int32_t* values);
// glGetProgramStageiv's value of pname; false for a pname it does not know.
bool programStageValue(const ProgramObject* program, uint32_t stage, uint32_t pname, int32_t* value);
// glUniformSubroutinesuiv with its checks: the program that supplies the
// shader type's stage takes count indices, one per location.
void uniformSubroutines(GLContext* context, uint32_t shaderType, int32_t count, const uint32_t* indices);
// glGetUniformSubroutineuiv with its checks.
void getUniformSubroutine(GLContext* context, uint32_t shaderType, int32_t location, uint32_t* params);
// The program's selected indices into its uniform storages, where the
// stages' code reads them: element e of a subroutine uniform is the first
// component of row e of the rows that end at its end component in its
// slot. Changed words are marked for upload; `flush` first draws vertices
// batched under the old values.
void programStoreSubroutineSelection(GLContext* context, ProgramObject* program, bool flush);
