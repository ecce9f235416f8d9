// Reading the core's registry options into an options block (the server's,
// once, at its creation: core/server/server_options.h); and the overrides of
// an attached simulation model.
//
// Each option is resolved in three layers (see reg_registry.h): the default
// of the option table, the first line of the settings file that names the
// key, and, for numbers, an environment variable of the key's name.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct CIL2_REGOPTIONS_V7Q;
struct CIL2_CMODELDUMP_V7Q;

// ---- The option table (reading order), for modules and tools that list
// the settings in force.
enum : uint8_t {
    REG_OPTION_NUMBER = 0,
    REG_OPTION_STRING = 1,
};
struct REG_OPTION_DESC {
    const char* key;
    uint8_t kind;             // REG_OPTION_NUMBER or REG_OPTION_STRING
    uint8_t rule;             // what the reading does around this key (options_registry.cpp)
    uint32_t offset;          // of its slot in CIL2_REGOPTIONS_V7Q
    uint32_t defaultValue;    // numbers
    const char* defaultText;  // strings
};

extern "C" {

// The table and its length.
const REG_OPTION_DESC* optRegistryOptionTable(uint32_t* count);
// Where an option of the table lives: a 32-bit word, or a text buffer of
// REG_OPTION_TEXT_SIZE bytes (null for an index outside the table).
void* optOptionSlot(CIL2_REGOPTIONS_V7Q* options, uint32_t index);

// Process-wide copy of QVDW_D3D10PrintFilter.
extern uint32_t d3d10_filter;

// Reads every option into the block (flags as the settings reads take
// them; server creation passes 0). The application's record number turns on
// the buffer-lock options of the applications that need them.
void optReadRegistryOptions(CIL2_REGOPTIONS_V7Q* options, void* service, uint32_t appRecord, uint32_t flags);

}  // extern "C"

// ---- Simulation model. A simulation host sets pfnGetCModelInfo; it is
// asked for each of its setting names and answers through the result pointer.
struct CMODEL_INFO_QUERY {
    char name[64];
    const void* result;  // set by the model when it knows the name
};

// Kinds of model answers.
enum : uint8_t {
    CMODEL_VALUE_QWORD = 0,     // 64 bits (kept to the width of the word it lands in)
    CMODEL_VALUE_BOOL = 1,      // one byte, stored as a 32-bit word
    CMODEL_VALUE_NOT_BOOL = 2,  // one byte with bit 0 inverted
    CMODEL_VALUE_TEXT = 3,      // text, cut to the buffer it lands in
};
enum : uint8_t {
    CMODEL_BLOCK_OPTIONS = 0,  // offsets into CIL2_REGOPTIONS_V7Q
    CMODEL_BLOCK_DUMP = 1,     // offsets into CIL2_CMODELDUMP_V7Q
};
struct CMODEL_OPTION_ROW {
    int32_t offset;  // -1 ends the table
    uint8_t block;
    uint8_t type;
    uint16_t width;  // bytes of the word or text buffer at offset
    const char* name;
};

typedef int (*PFN_GET_CMODEL_INFO)(CMODEL_INFO_QUERY* query);

extern "C" {

CORE_EXPORT extern PFN_GET_CMODEL_INFO pfnGetCModelInfo;

// The model's table, ended by a row with offset -1.
const CMODEL_OPTION_ROW* optCModelOptionTable(void);
// Lets an attached simulation model overwrite options by its own names;
// nothing without pfnGetCModelInfo.
void optReadCModelOptions(CIL2_REGOPTIONS_V7Q* options, CIL2_CMODELDUMP_V7Q* dump);

}  // extern "C"
