// The extension table: the one fixed list of extensions the driver knows,
// shared by every context and never written. Each context keeps its own
// enabled set, decided when its hardware context is created and fixed from
// then on: its GL_EXTENSIONS string, glGetStringi and every check that asks
// whether an extension is on read that set, so a context made later (a
// GL ES one beside a desktop one) cannot change what an earlier one answers.
//
// The first kFixedExtensionCount records keep their places and their rules
// for good (applications and tools index them). Behind them come the GL ES
// 1.x extensions the driver builds, then the extensions whose functionality
// a desktop version of GL made core: a context of a device that reports that
// version names them too, since applications test the strings rather than
// the version; last the GL ES forms of such functionality, named by GL ES
// contexts of the versions they are written against.
#pragma once

#include <cstdint>

struct GLContext;

constexpr uint32_t kFixedExtensionCount = 304;
// The GL ES 1.x extensions appended after them.
constexpr uint32_t kEs1ExtensionCount = 5;
// The first of the records appended after those, each enabled by the version
// of desktop GL whose core holds its functionality (extCoreVersion).
constexpr uint32_t kCoreExtensionFirst = kFixedExtensionCount + kEs1ExtensionCount;
constexpr uint32_t kAppendedExtensionCount = 73;
constexpr uint32_t kExtensionCount = kCoreExtensionFirst + kAppendedExtensionCount;
// The record "GL_ARB_compatibility": on in a desktop context's set, it is
// the flag under which core entries accept a few legacy values.
constexpr uint32_t kExtArbCompatibility = 133;

struct ExtensionRecord {
    uint32_t index;  // the record's position; the terminator has kExtensionCount
    const char* name;
    uint8_t enabled;   // always 0: a context's set holds what is enabled
    int32_t unusedA;   // -1
    int32_t unusedB;   // -1
    uint32_t unusedC;  // 0
};

// A context's enabled flags, one per table record.
struct ExtensionSet {
    uint8_t enabled[kExtensionCount];
};

// The process-wide table: kExtensionCount records and a terminator without
// a name. Read-only once built.
const ExtensionRecord* extensionTable();

// Builds the context's GL_EXTENSIONS string (each enabled name followed by
// a blank; a core-profile context leaves out GL_ARB_compatibility) and
// count from its set. False without memory (the string stays null).
bool extBuildString(GLContext* context);
// The context's profile is set after its string was built: a core-profile
// context takes GL_ARB_compatibility out of it (the record stays enabled).
void extDropCompatibilityName(GLContext* context);
// Table index of the n-th record the context lists, or kExtensionCount.
uint32_t extNthEnabled(const GLContext* context, uint32_t n);
// The record named exactly `name` (case-sensitive), or null.
const ExtensionRecord* extFindByName(const char* name);
// The flag of the named extension in the context's set; 0 when no record
// has the name or there is no context.
uint8_t extIsEnabled(const GLContext* context, const char* name);
// Sets the flag of the named record in a set (nothing when no record has it).
void extSetEnabled(ExtensionSet* set, const char* name, bool on);
// Sets the flags of records first..last in a set.
void extSetRange(ExtensionSet* set, uint32_t first, uint32_t last, bool on);
// The desktop GL version (major * 10 + minor) whose core holds the
// functionality of record `index`; 0 for the other records, past the end and
// for a record no desktop context names.
uint32_t extCoreVersion(uint32_t index);
// The GL ES version (major * 10 + minor) from which a GL ES context names
// record `index`; 0 for the other records, past the end and for a record no
// GL ES context names.
uint32_t extEsVersion(uint32_t index);
