// The static dispatch templates that contexts copy into their working copies.
// Every slot's content comes from the command table (gl_commands.table, with
// entry_functions.table for the own entries that exist); the generator writes
// the five API templates, the kind of each of their slots and the compile
// template's execute-at-once list.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "gl/dispatch/dispatch_table.h"

// Header words of the templates; no operation reads them.
constexpr uint64_t kEsTemplateHeader = 0x66;
constexpr uint64_t kDesktopTemplateHeader = 0x150;

// Does nothing and returns 32-bit zero, whatever the slot's command.
uint32_t noopEntry();

extern const DispatchTable dispatchTemplateNoop;
// A fresh copy of the no-op template.
DispatchTable makeNoopTemplate();

// The per-API templates context creation copies into a context. The
// display-list compile template is completed once per process (see
// gl/context/dispatch_setup.h) and so is not const.
extern const DispatchTable dispatchTemplateEs1;
extern const DispatchTable dispatchTemplateEs2;
extern const DispatchTable dispatchTemplateCore;
extern const DispatchTable dispatchTemplateCompat;
extern DispatchTable dispatchTemplateCompile;

// What a slot of a template holds.
enum TemplateSlotKind : uint8_t {
    kSlotOwnEntry = 1,          // the set's own entry for the command
    kSlotEsUnsupported = 2,     // the ES set's unsupported-command entry
    kSlotInvalidOperation = 3,  // records GL_INVALID_OPERATION
    kSlotNoEffect = 4,          // returns at once
    kSlotConstant = 5,          // returns a constant
    kSlotForward = 6,           // passes its arguments on to one other function
    kSlotCompileNoop = 7,       // noopSaveEntry, or the compatibility entry once completed
};
// Marks an own slot that still holds a generated stand-in: an entry of the
// slot's signature that does nothing, records nothing and returns zero.
constexpr uint8_t kSlotStandIn = 0x80;

enum TemplateId { kTemplateEs1, kTemplateEs2, kTemplateCore, kTemplateCompat, kTemplateCompile, kTemplateCount };
// The kind of every slot of each template, as the command table gives it.
extern const uint8_t dispatchTemplateSlotKinds[kTemplateCount][kDispatchSlotCount];

// The unsupported-command entries of the two ES sets: each writes
// "unsupported function called (unsupported extension or deprecated
// function?)\n" to standard error, records no error and returns what the
// write returned (whatever the command's result type).
ssize_t unsupportedEntry_es1();
ssize_t unsupportedEntry_es2();

// The compile set's shared no-op. It returns a 64-bit zero, so that the few
// commands with a result it serves answer 0 while a list is compiled.
uint64_t noopSaveEntry();

// The slots of the compile template that execute at once while a list is
// compiled: the first context creation of the process stores the
// compatibility template's entries there. Beyond the commands every
// driver executes at once, the queries that would otherwise leave the
// application's outputs unwritten (glGetIntegeri_v and glGetBooleani_v
// with the EXT slots the dispatch library hands them to, glGetTexImage, the
// texture-object and map queries, glReadnPixels) and glCopyBufferSubData,
// as the buffer commands it goes with, are among them; so are the commands
// that make, fill or map objects (storage, data, named framebuffer
// attachments, assembly-program names), the 64-bit integer uniform
// queries, and the GL_EXT_direct_state_access commands that a list does not
// record (the object, client-state and query commands).
constexpr int kCompileExecuteSlotCount = 458;
extern const int kCompileExecuteSlots[kCompileExecuteSlotCount];
