// Images stored in display lists: the client image read once, when the
// command is compiled, under the unpack state of that moment, and kept in
// the payload as a compact image (rows without padding, elements in host
// byte order, bitmaps most significant bit first). While the list executes
// the pixel path reads it back with the tight unpack state and no unpack
// buffer, so the handlers hand the stored bytes over in place.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "gl/dlist/dlist_node.h"

struct GLContext;

namespace dlimage {

// Bytes of the compact image of width x height x depth pixels of (format,
// type), rounded up to whole 4-byte words and counted in 64 bits: 0 for a
// dimension below 1 or a pair without a known pixel size.
uint64_t imageArea(int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type);

// One image of a record: the area the payload keeps for it and how it is
// filled.
struct StoredImage {
    int32_t width, height, depth;
    uint32_t format, type;  // the pair the copy reads (the packed-type copy pair)
    const void* pixels;     // client memory, or an offset into the bound unpack buffer
    uint64_t area;          // bytes kept in the payload
    bool skipNull;          // a null client pointer is not read (zeros are kept)
    bool raw = false;       // compressed data: area bytes copied unchanged
};

// Appends one node of the header bytes followed by each image's area. The
// image is read from client memory, or, while a buffer is bound to the
// pixel-unpack binding, from that buffer at the pointer's offset. A payload
// past 31 bits records GL_INVALID_VALUE in the command's place; an image
// that reaches past the bound unpack buffer (or a buffer name without a
// buffer, or one that cannot be mapped) records GL_INVALID_OPERATION;
// nothing is copied then. An area the copy does not reach holds zeros.
void recordImages(GLContext* context, DlistOpcode opcode, const void* head, uint32_t headBytes,
                  std::initializer_list<StoredImage> images);

}  // namespace dlimage
