// A most-significant-bit-first reader over one byte range, for the slice
// and VOP headers the MPEG-2 and MPEG-4 part 2 translations parse. Every
// read stays inside the range: a read that would pass its end fails and
// leaves the position where it was.
#pragma once

#include <cstdint>

#include "Linux/video/vdpau/vdpau_decoder.h"

void bit_reader_init(vdpau_bit_reader* reader, const uint8_t* data, uint32_t size);
uint32_t bit_reader_left(const vdpau_bit_reader* reader);
// Reads up to 32 bits; false when fewer are left.
bool bit_reader_read(vdpau_bit_reader* reader, uint32_t bits, uint32_t* value);
bool bit_reader_peek(const vdpau_bit_reader* reader, uint32_t bits, uint32_t* value);
bool bit_reader_skip(vdpau_bit_reader* reader, uint32_t bits);
