// How the chip's GPCs and their slices are populated, from the server's
// slice mask (four bits per GPC, GPC 0 lowest).
#pragma once

#include <cstdint>

struct CIL2Server_v7q;

extern "C" {

// Number of slices in GPC 0 (the low four bits of the slice mask), at least 1.
void stmGetSliceNumInGpc(const CIL2Server_v7q* server, uint32_t* count);

}  // extern "C"
