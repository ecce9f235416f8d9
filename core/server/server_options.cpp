// The settings of a server: the registry options, a simulation model's
// overrides and the per-application 3D settings, read into the server record
// by the core services' readers.
#include "core/server/server_options.h"

#include "core/server/server_v7q.h"
#include "core/services/apm_patch.h"
#include "core/services/apm_user_setting.h"
#include "core/services/options_registry.h"

extern "C" {

void* optRegistryOptionSlot(CIL2Server_v7q* server, uint32_t index) {
    return server ? optOptionSlot(&server->options, index) : nullptr;
}

void InitRegistryOptions_v7q(CIL2Server_v7q* server, uint32_t flags) {
    if (!server) return;
    const uint32_t appRecord = server->pAppPatch ? server->pAppPatch->recordNumber : 0;
    optReadRegistryOptions(&server->options, server->pService, appRecord, flags);
}

void GetRegistryFromCModelIni_v7q(CIL2Server_v7q* server) {
    if (server) optReadCModelOptions(&server->options, &server->cmodelDump);
}

void LoadUserAppSetting_v7q(CIL2Server_v7q* server, const UTIL_CFG3D_SETTING* settings) {
    if (server)
        apmLoadUserAppSetting(&server->userSetting, server->vsyncWord, server->apiKind == CIL2_API_3D, settings);
}

}  // extern "C"
