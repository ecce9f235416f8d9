// The program tables around a link: the reset of a program's link
// information and location maps at creation, and the builders that run after
// a successful link.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;
struct ProgramLinkInfo;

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
// status stays).
bool programPostLink(GLContext* context, ProgramObject* program);
