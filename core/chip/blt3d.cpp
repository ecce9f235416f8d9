// The 3D blit pass needs the blit context, command template and shaders that
// are made per server at start; none exist yet, so a pass reports that the
// path is not available and the front end's request fails visibly instead of
// leaving the destination unwritten behind a success.
#include "core/chip/blt3d.h"

extern "C" {

CORE_STATUS rmi3DBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd) {
    (void)server, (void)arg, (void)cmd;
    return CORE_ERR_NOT_AVAILABLE;
}

}  // extern "C"
