// The bounded bit reader (vdpau_bit_reader.h).
#include "Linux/video/vdpau/vdpau_bit_reader.h"

#include <climits>

void bit_reader_init(vdpau_bit_reader* reader, const uint8_t* data, uint32_t size) {
    reader->start = data;
    reader->end = data + size;
    reader->size_bits = size > UINT32_MAX / 8 ? UINT32_MAX : size * 8;
    reader->position = 0;
}

uint32_t bit_reader_left(const vdpau_bit_reader* reader) { return reader->size_bits - reader->position; }

bool bit_reader_peek(const vdpau_bit_reader* reader, uint32_t bits, uint32_t* value) {
    if (bits > 32 || bits > bit_reader_left(reader)) return false;
    uint64_t out = 0;
    uint32_t at = reader->position;
    for (uint32_t i = 0; i < bits; ++i, ++at) out = out << 1 | ((reader->start[at >> 3] >> (7 - (at & 7))) & 1u);
    *value = uint32_t(out);
    return true;
}

bool bit_reader_read(vdpau_bit_reader* reader, uint32_t bits, uint32_t* value) {
    if (!bit_reader_peek(reader, bits, value)) return false;
    reader->position += bits;
    return true;
}

bool bit_reader_skip(vdpau_bit_reader* reader, uint32_t bits) {
    if (bits > bit_reader_left(reader)) return false;
    reader->position += bits;
    return true;
}
