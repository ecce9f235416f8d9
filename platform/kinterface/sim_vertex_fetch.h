// The vertex fetch of the simulated GPU: one attribute of a chip fetch
// format (a surface-format value) read from memory into the four 32-bit
// registers the vertex stage reads it from. The formats are read from the
// chip's format list: the components and their bits from the name, the
// number class from its mode column. Unorm and snorm become floats in
// [0, 1] and [-1, 1], scaled integers and 16.16 fixed point floats, 16-bit
// floats widen; integers stay integers (sign-extended). Missing components
// read 0, 0, 0, 1 (an integer 1 for integer formats).
#pragma once

#include <cstdint>
#include <string>

namespace simgpu {

// Fills out[4] from the bytes (null or short: the missing bytes read 0, as
// the chip's robust access). False, with a message naming the format, for a
// format the fetch does not carry out (64-bit components: simFetchDoubles; typeless, depth,
// block and video formats).
bool simFetchAttribute(uint32_t format, const uint8_t* bytes, uint64_t size, uint32_t out[4], std::string& message);

// A format of 64-bit float components (the double attributes): each double's
// two words, low word first, from out[0] on; missing doubles read 0, 0, 0, 1.
// Gives the words the attribute fills: 4 (one input's registers) for one or
// two doubles, 8 (that input's and the next one's) for three or four; 0 for
// any other format.
uint32_t simFetchDoubles(uint32_t format, const uint8_t* bytes, uint64_t size, uint32_t out[8]);

}  // namespace simgpu
