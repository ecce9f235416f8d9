// The program tables around a link: the reset of a program's link
// information and location maps at creation, and the builders that run after
// a successful link.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;
struct ProgramLinkInfo;
struct LinkedUniform;

// The state of a program never linked: no locations, interleaved
// transform feedback, every unit and slot map at -1, no subroutine
// selections.
void initProgramLinkInfo(ProgramLinkInfo* info);
// Frees what the driver part of the link information owns (the library's
// tables are the library's).
void freeProgramLinkInfo(ProgramLinkInfo* info);
// Clears everything the library wrote: a failed link leaves no table.
void clearLibraryLinkInfo(ProgramLinkInfo* info);
// Attribute and fragment-output maps at -1, sampler units at none; false
// without memory for the attribute map.
bool resetProgramLocations(GLContext* context, ProgramObject* program);
// The post-link builders in their order; false when one failed (the link
// status stays, and the tables built so far stay).
bool programPostLink(GLContext* context, ProgramObject* program);

// The builders, in the order programPostLink runs them. Counts and indexes
// the library wrote are checked against the tables they address: an entry
// past a table is passed over.
void programBuildAttributeMaps(ProgramObject* program);
void programBuildFragDataMap(ProgramObject* program);
void programAssignBlockBindings(ProgramObject* program);
void programAssignSamplerUnits(GLContext* context, ProgramObject* program);
// Uniform storages of every stage, then the built-in state layout and the
// initial values; false (GL_OUT_OF_MEMORY) when a storage cannot be made.
bool programAllocUniformStorage(GLContext* context, ProgramObject* program);
void programBuildStateUniformLayout(ProgramLinkInfo* info);
void programInitUniformDefaults(GLContext* context, ProgramObject* program);
void programComputeResourceOffsets(ProgramLinkInfo* info);
bool programSetupUniformTables(GLContext* context, ProgramObject* program);
bool programSetupSubroutineUniforms(GLContext* context, ProgramObject* program);
void programSetupSubroutines(ProgramLinkInfo* info);
bool programSetupXfbOutputs(GLContext* context, ProgramObject* program);
void programSetupStorageBlockBindings(GLContext* context, ProgramObject* program);
void programSetupAtomicCounterBindings(GLContext* context, ProgramObject* program);
bool programBuildUniformRecords(GLContext* context, ProgramObject* program);
void freeUniformValueRecords(ProgramLinkInfo* info);

// Components per column and columns of a uniform's element (a scalar or
// vector is one column).
void uniformElementShape(const LinkedUniform* uniform, uint32_t* componentsPerColumn, uint32_t* columns);
