// The shader back end as the drivers see it: `libtovibec` is loaded at run
// time and eleven of its entry points are bound by name into pointers of the
// same names. Any pointer may be null (no library, or a name the library does
// not export), so every caller tests it before calling through it.
#pragma once

#include <cstdint>

#include "core/services/scm_records.h"

typedef uint32_t (*PFN_scmCreateShaderObject)(ScmCreateRequest* request);
typedef uint32_t (*PFN_scmNeedRecompile)(ScmInstanceRequest* instance, ScmCreateRequest* request);
typedef uint32_t (*PFN_scmRecompile)(ScmInstanceRequest* instance, ScmCreateRequest* request);
typedef void (*PFN_scmDeleteShaderInfo)(ScmReleaseRequest* request);
typedef void (*PFN_scmDeleteInstanceInfo)(ScmReleaseRequest* request);
typedef uint64_t (*PFN_scmGetScmDataStructSize)(uint32_t kind);
typedef void (*PFN_scmPrintInstanceEuCode)(ScmClientInfo* client, ScmShaderInfo* info);
typedef uint32_t (*PFN_scmShaderDisasmAndDump)(void);
typedef void (*PFN_scmSetShaderInterfaceOut)(ScmCreateRequest* request);
typedef void (*PFN_scmSetCompilerShaderInfo)(ScmCreateRequest* request, ScmDataStruct* target,
                                             ScmShaderInfo* targetInfo);
// The immediates a compile placed in constant slots: fills up to `capacity`
// records and returns how many there are.
typedef uint32_t (*PFN_scmGetImmediateConstants)(const ScmDataStruct* dataStruct, ScmImmediateConstant* out,
                                                 uint32_t capacity);

// File name the back end is loaded by.
constexpr char SCM_LIBRARY_NAME[] = "libtovibec.so";

extern "C" {

// The loaded library, null when none.
extern void* hScmModule;

extern PFN_scmCreateShaderObject scmCreateShaderObject;
extern PFN_scmNeedRecompile scmNeedRecompile;
extern PFN_scmRecompile scmRecompile;
extern PFN_scmDeleteShaderInfo scmDeleteShaderInfo;
extern PFN_scmDeleteInstanceInfo scmDeleteInstanceInfo;
extern PFN_scmGetScmDataStructSize scmGetScmDataStructSize;
extern PFN_scmPrintInstanceEuCode scmPrintInstanceEuCode;
extern PFN_scmShaderDisasmAndDump scmShaderDisasmAndDump;  // the back end exports no such name: stays null
extern PFN_scmSetShaderInterfaceOut scmSetShaderInterfaceOut;
extern PFN_scmSetCompilerShaderInfo scmSetCompilerShaderInfo;
extern PFN_scmGetImmediateConstants scmGetImmediateConstants;

// Loads the back end and binds the eleven names (a missing name leaves its
// pointer null), or counts one more user of the library already bound. 0
// when the library is there, 1 when it could not be loaded.
uint32_t InitScmInterface_v7q(void);
// Gives back one user's share; the last one unloads the library and clears
// the handle and the pointers. Nothing without a library.
void DeInitScmInterface_v7q(void);

}  // extern "C"
