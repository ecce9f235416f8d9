// Creation and destruction of the core server, and the small set-up
// routines creation runs. A client creates its service record and kernel
// contexts first, asks CalcServerSize_v7q for the record's size, provides
// that much memory, fills CIL2_CREATESERVER_V7Q and calls InitServer_v7q;
// at the end it calls DestroyServer_v7q before destroying its contexts.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"
#include "core/server/server_v7q.h"

// What the shader compiler is told about the server.
struct COMPILER_INFO {
    uint32_t threadCount;  // QVDW_Bec_Thread_Num
};

extern "C" {

// The size of the record, whatever the creation record says.
uint32_t CalcServerSize_v7q(const CIL2_CREATESERVER_V7Q* create);
// Builds the server in create->pServer: 0, or a negative status. A failed
// creation has already given back everything it took (the record is left
// cleared of it); DestroyServer_v7q on it does nothing harmful.
CORE_STATUS InitServer_v7q(const CIL2_CREATESERVER_V7Q* create);
// Gives back everything the server holds, the counter log and any frees
// still waiting for a submission included. Returns 0.
CORE_STATUS DestroyServer_v7q(CIL2Server_v7q* server);

void InitHardwareCommands_v7q(CIL2Server_v7q* server);
void InitShaderStageValueAndFuncTable_v7q(CIL2Server_v7q* server);
void InitCompilerInfo(COMPILER_INFO* info, const CIL2Server_v7q* server);

}  // extern "C"
