// Name lookups over a linked program's tables: a uniform, sampler, image or
// subroutine-uniform name (split by the caller into its base length and an
// array index) to its location, and subroutine names and indexes. Not
// found is -1 (or false), with no error recorded.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramLinkInfo;
struct ProgramObject;

bool findUniformLocation(GLContext* context, const ProgramObject* program, const char* name, uint32_t baseLength,
                         uint32_t index, int32_t* out);
bool findSamplerUniformLocation(GLContext* context, const ProgramObject* program, const char* name, uint32_t baseLength,
                                uint32_t index, int32_t* out);
bool findImageUniformLocation(GLContext* context, const ProgramObject* program, const char* name, uint32_t baseLength,
                              uint32_t index, int32_t* out);
// The decimal index between the last '[' and the last ']' (at most 31
// digits, read up to the first non-digit) and the base name copied into
// `baseOut` (of baseBytes bytes, zero-filled by the caller); false with
// index -1 when there is no such index or the base does not fit.
bool parseArrayIndexSuffix(const char* name, char* baseOut, uint32_t baseBytes, int32_t* index);
int32_t findSubroutineUniformIndex(const ProgramObject* program, uint32_t stage, const char* name);
// A stage numbers its active subroutine uniforms from 0 in the order of the
// program's table, which holds those of every stage: the record of a stage's
// index, or -1.
int32_t subroutineUniformRecord(const ProgramLinkInfo* info, uint32_t stage, uint32_t index);
bool findSubroutineUniformLocation(const ProgramObject* program, uint32_t stage, const char* name, uint32_t baseLength,
                                   uint32_t index, int32_t* out);
bool findSubroutineUniformByLocation(const ProgramObject* program, uint32_t stage, uint32_t location, uint32_t* out);
bool findSubroutineByIndex(const ProgramObject* program, uint32_t stage, uint32_t index, uint32_t* out);
uint32_t implGetSubroutineIndex(const ProgramObject* program, uint32_t stage, const char* name);
// glGetUniformLocation: plain uniforms, then samplers, then images; -1 when
// nothing matches or the name is no valid array-element name.
int32_t implGetUniformLocation(GLContext* context, const ProgramObject* program, const char* name);
