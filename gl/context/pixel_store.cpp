// Pixel-store records: field lookup, the float conversion and the
// notification of the hardware layer.
#include "gl/context/pixel_store.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "gl/context/gl_context.h"

void pixelStoreDefaults(PixelStoreRecords* records) {
    *records = PixelStoreRecords{};
    records->pack.alignment = 4;
    records->unpack.alignment = 4;
}

const PixelStoreRecord& unpackStateInForce(const GLContext* context) {
    static const PixelStoreRecord kTight = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return context->executingList ? kTight : context->pixelStore.unpack;
}

int32_t* pixelStoreField(PixelStoreRecords* records, uint32_t pname) {
    PixelStoreRecord& p = records->pack;
    PixelStoreRecord& u = records->unpack;
    switch (pname) {
    case GL_UNPACK_ALIGNMENT: return &u.alignment;
    case GL_UNPACK_SWAP_BYTES: return &u.swapBytes;
    case GL_UNPACK_LSB_FIRST: return &u.lsbFirst;
    case GL_UNPACK_ROW_LENGTH: return &u.rowLength;
    case GL_UNPACK_SKIP_ROWS: return &u.skipRows;
    case GL_UNPACK_SKIP_PIXELS: return &u.skipPixels;
    case GL_UNPACK_SKIP_IMAGES: return &u.skipImages;
    case GL_UNPACK_IMAGE_HEIGHT: return &u.imageHeight;
    case GL_UNPACK_COMPRESSED_BLOCK_WIDTH: return &u.compressedBlockWidth;
    case GL_UNPACK_COMPRESSED_BLOCK_HEIGHT: return &u.compressedBlockHeight;
    case GL_UNPACK_COMPRESSED_BLOCK_DEPTH: return &u.compressedBlockDepth;
    case GL_UNPACK_COMPRESSED_BLOCK_SIZE: return &u.compressedBlockSize;
    case GL_PACK_ALIGNMENT: return &p.alignment;
    case GL_PACK_SWAP_BYTES: return &p.swapBytes;
    case GL_PACK_LSB_FIRST: return &p.lsbFirst;
    case GL_PACK_ROW_LENGTH: return &p.rowLength;
    case GL_PACK_SKIP_ROWS: return &p.skipRows;
    case GL_PACK_SKIP_PIXELS: return &p.skipPixels;
    case GL_PACK_SKIP_IMAGES: return &p.skipImages;
    case GL_PACK_IMAGE_HEIGHT: return &p.imageHeight;
    case GL_PACK_COMPRESSED_BLOCK_WIDTH: return &p.compressedBlockWidth;
    case GL_PACK_COMPRESSED_BLOCK_HEIGHT: return &p.compressedBlockHeight;
    case GL_PACK_COMPRESSED_BLOCK_DEPTH: return &p.compressedBlockDepth;
    case GL_PACK_COMPRESSED_BLOCK_SIZE: return &p.compressedBlockSize;
    default: return nullptr;
    }
}

namespace {

// A float outside the int32 range saturates rather than being undefined.
int32_t toInt(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

}  // namespace

int32_t pixelStoreFromFloat(uint32_t pname, float param) {
    switch (pname) {
    case GL_UNPACK_SWAP_BYTES:
    case GL_UNPACK_LSB_FIRST:
    case GL_PACK_SWAP_BYTES:
    case GL_PACK_LSB_FIRST: return param != 0 ? 1 : 0;
    case GL_UNPACK_ROW_LENGTH:
    case GL_UNPACK_SKIP_ROWS:
    case GL_UNPACK_SKIP_PIXELS:
    case GL_UNPACK_SKIP_IMAGES:
    case GL_UNPACK_IMAGE_HEIGHT:
    case GL_UNPACK_ALIGNMENT:
    case GL_PACK_ROW_LENGTH:
    case GL_PACK_SKIP_ROWS:
    case GL_PACK_SKIP_PIXELS:
    case GL_PACK_SKIP_IMAGES:
    case GL_PACK_IMAGE_HEIGHT:
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_COMPRESSED_BLOCK_WIDTH:
    case GL_UNPACK_COMPRESSED_BLOCK_HEIGHT:
    case GL_UNPACK_COMPRESSED_BLOCK_DEPTH:
    case GL_UNPACK_COMPRESSED_BLOCK_SIZE:
    case GL_PACK_COMPRESSED_BLOCK_WIDTH:
    case GL_PACK_COMPRESSED_BLOCK_HEIGHT:
    case GL_PACK_COMPRESSED_BLOCK_DEPTH:
    case GL_PACK_COMPRESSED_BLOCK_SIZE: return toInt(std::round(double(param)));
    default: return toInt(std::trunc(double(param)));
    }
}

void implPixelStorei(GLContext* context, uint32_t, int32_t) {
    if (context->hooks.PixelStoreChanged) context->hooks.PixelStoreChanged(context);
    stateMarkPixel(context, PIXEL_STORE);
}

void implPixelStoref(GLContext* context, uint32_t pname, float param) {
    implPixelStorei(context, pname, pixelStoreFromFloat(pname, param));
}
