// The settings of a server, read into its record by the core services'
// readers: the registry options, a simulation model's overrides and the
// per-application 3D settings.
#pragma once

#include <cstdint>

#include "core/services/apm_user_setting.h"

struct CIL2Server_v7q;

extern "C" {

// Reads every registry option into server->options, for the server's
// service and application (flags as optReadRegistryOptions takes them).
void InitRegistryOptions_v7q(CIL2Server_v7q* server, uint32_t flags);
// Where option `index` of the registry table lives in server->options (null
// for an index outside the table or a null server).
void* optRegistryOptionSlot(CIL2Server_v7q* server, uint32_t index);
// Lets an attached simulation model overwrite the server's options and dump
// settings by its own names.
void GetRegistryFromCModelIni_v7q(CIL2Server_v7q* server);
// Installs the defaults, then the client's settings (may be null), into the
// server and derives its vertical-sync words.
void LoadUserAppSetting_v7q(CIL2Server_v7q* server, const UTIL_CFG3D_SETTING* settings);

}  // extern "C"
