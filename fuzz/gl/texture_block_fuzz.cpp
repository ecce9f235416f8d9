// Arbitrary 16-byte blocks through every block decoder of the texture
// codecs (S3TC, RGTC signed and unsigned, the float RGTC codec, BC6H signed
// and unsigned, BC7, ETC2 with and without punch-through alpha, EAC), then the same bytes as texels through the encoders and
// their blocks decoded again. Input: up to 64 bytes; missing bytes are 0.
#include <cstdint>
#include <cstring>

#include "gl/pixel/codec/bc6h_codec.h"
#include "gl/pixel/codec/bc7_codec.h"
#include "gl/pixel/codec/rgtc_codec.h"
#include "gl/pixel/codec/s3tc_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t bytes[64] = {};
    memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    const uint8_t* block = bytes;

    uint8_t rgba[64];
    int8_t signedTexels[32];
    uint8_t texels[32];
    Texel4f floats[16];
    dxt1DecodeRgbBlock(block, rgba);
    dxt1DecodeRgbaBlock(block, rgba);
    dxt3DecodeBlock(block, rgba);
    dxt5DecodeBlock(block, rgba);
    rgtcDecodeRedBlock(block, texels);
    rgtcDecodeRedGreenBlock(block, texels);
    rgtcDecodeSignedRedBlock(block, signedTexels);
    rgtcDecodeSignedRedGreenBlock(block, signedTexels);
    rgtcFloatDecodeRedBlock(floats, block);
    rgtcFloatDecodeSignedRedGreenBlock(block, floats);
    bc6hDecodeBlock(0, block, floats);
    bc6hDecodeBlock(1, block, floats);
    bc7DecodeBlock(block, rgba);
    etc2DecodeColourBlock(block, false, rgba);
    etc2DecodeColourBlock(block + 8, true, rgba);
    eacDecodeAlphaBlock(block, rgba);
    uint16_t wide[16];
    int16_t signedWide[16];
    eacDecodeUnsigned11Block(block, wide);
    eacDecodeSigned11Block(block + 8, signedWide);

    // The bytes as texels: 4 x 4 RGBA for S3TC, a partial block whose size
    // the first byte picks, floats from their bit patterns for BC6H.
    const int width = 1 + (bytes[0] & 3), height = 1 + ((bytes[0] >> 2) & 3);
    uint8_t out[16];
    dxt1EncodeRgbBlock(width, height, bytes, out);
    dxt1EncodeRgbaBlock(width, height, bytes, out);
    dxt1EncodeRgbBlock3(width, height, bytes, out);
    dxt3EncodeBlock(width, height, bytes, out);
    dxt5EncodeBlock(width, height, bytes, out);
    dxt5DecodeBlock(out, rgba);
    bc7EncodeBlock(4, 4, bytes, out);
    bc7DecodeBlock(out, rgba);
    rgtcEncodeRedGreenBlock(width, height, bytes, out);
    rgtcEncodeSignedRedGreenBlock(width, height, reinterpret_cast<const int8_t*>(bytes), out);
    rgtcDecodeSignedRedGreenBlock(out, signedTexels);
    // Sixteen RGBA float texels: the 64 bytes as bit patterns, four times.
    float values[64];
    for (int i = 0; i < 4; ++i) memcpy(values + 16 * i, bytes, sizeof bytes);
    memcpy(floats, values, sizeof floats);
    rgtcFloatEncodeSignedRedGreenBlock(floats, out);
    rgtcFloatEncodeRedBlock(floats, out);
    bc6h_encode_block(bytes[1] & 1, values, out);
    bc6hDecodeBlock(bytes[1] & 1, out, floats);
    return 0;
}
