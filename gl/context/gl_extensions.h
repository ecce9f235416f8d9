// The extension table: the one fixed list of extensions the driver knows.
// The hardware context sets each record's enabled flag when it is created;
// every context builds its GL_EXTENSIONS string from the flags right after,
// and glGetStringi walks the enabled records.
//
// The first kFixedExtensionCount records keep their places and their rules
// for good (applications and tools index them). Behind them come the
// extensions whose functionality a desktop version of GL made core: a
// context of a device that reports that version names them too, since
// applications test the strings rather than the version.
#pragma once

#include <pthread.h>

#include <cstdint>

struct GLContext;

constexpr uint32_t kFixedExtensionCount = 304;
// The records appended after them, each enabled by the version of desktop
// GL whose core holds its functionality (extCoreVersion).
constexpr uint32_t kAppendedExtensionCount = 2;
constexpr uint32_t kExtensionCount = kFixedExtensionCount + kAppendedExtensionCount;
// The record "GL_ARB_compatibility": its enabled byte is the process-wide
// compatibility flag under which core entries accept a few legacy values.
// Set by every context creation, never cleared; read at every use.
constexpr uint32_t kExtArbCompatibility = 133;

struct ExtensionRecord {
    uint32_t index;  // the record's position; the terminator has kExtensionCount
    const char* name;
    uint8_t enabled;
    int32_t unusedA;   // -1
    int32_t unusedB;   // -1
    uint32_t unusedC;  // 0
};

// The process-wide table: kExtensionCount records and a terminator without
// a name. Written only under extensionLock().
ExtensionRecord* extensionTable();
// Held by a context creation from the extension switch through the string
// build, so that two creations on two threads do not mix their sets.
pthread_mutex_t* extensionLock();

// Builds the context's GL_EXTENSIONS string (each enabled name followed by
// a blank; a core-profile context leaves out GL_ARB_compatibility) and
// count from the table. False without memory (the string stays null).
bool extBuildString(GLContext* context);
// The context's profile is set after its string was built: a core-profile
// context takes GL_ARB_compatibility out of it (the record stays enabled).
void extDropCompatibilityName(GLContext* context);
// Table index of the n-th record the context lists, or kExtensionCount.
uint32_t extNthEnabled(const GLContext* context, uint32_t n);
// The record named exactly `name` (case-sensitive), or null.
ExtensionRecord* extFindByName(const char* name);
// Its enabled flag; 0 when no record has the name.
uint8_t extIsEnabled(const char* name);
// Sets the flag of the named record (nothing when no record has it).
void extSetEnabled(const char* name, bool on);
// Sets the flags of records first..last.
void extSetRange(uint32_t first, uint32_t last, bool on);
// The desktop GL version (major * 10 + minor) whose core holds the
// functionality of record `index`; 0 for the fixed records and past the end.
uint32_t extCoreVersion(uint32_t index);
