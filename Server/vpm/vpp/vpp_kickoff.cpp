// The VPP kick-off (not built yet).
#include "Server/vpm/vpp/vpp_kickoff.h"

#include "Server/vpm/vpp/vpp_blt.h"

uint32_t vpm9_Kickoff_v7q(CIL2Server_v7q* /*server*/, VPM9_MemMan_v7q* /*memMan*/, VPP_Kickoff_Param* /*param*/) {
    return VPP_ERR_FAILED;
}
