// CRC-32 of keys and file checks: the ISO-HDLC checksum as zlib computes it
// (reflected polynomial 0xEDB88320, initial value and final inversion
// 0xFFFFFFFF), so that checksums written by the drivers match common tools.
#pragma once

#include <cstdint>

extern "C" {

// 0 for an empty (or absent) input.
uint32_t utlGetCRC32(const void* data, uint32_t length);

}  // extern "C"
