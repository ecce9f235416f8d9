// The submission of one VPP pass on engine 9: the register program of the
// image with its address references and synchronisation allocations.
//
// Not built yet: the kick-off answers 0x80000008 and submits nothing.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
class VPM9_MemMan_v7q;
// The command words of one VPP submission with its synchronisation
// allocations (defined with the kick-off).
struct VPP_Kickoff_Param;

uint32_t vpm9_Kickoff_v7q(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VPP_Kickoff_Param* param);
