// The fast converters and their tables. Byte orders of four-byte pixels
// are permutations; the packed 16- and 32-bit layouts move every channel
// field, unchanged in width and value, from its place in the source word
// to its place in the destination word; three-byte RGB pixels get a fourth
// byte of 255. The byte uploads into narrower fields, 16-bit elements and
// halves rescale each byte as the general chain does (see there); the
// depth reads widen integers.
#include "gl/pixel/stages/fast_convert.h"

#include <cmath>
#include <cstring>

#include "gl/pixel/pixel_image.h"

namespace {

template <typename Word>
Word load(const uint8_t* p) {
    Word w;
    memcpy(&w, p, sizeof w);
    return w;
}

template <typename Word>
void store(uint8_t* p, Word w) {
    memcpy(p, &w, sizeof w);
}

// Destination byte k takes source byte P(k).
template <int P0, int P1, int P2, int P3>
void permute4(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 4, out += 4) {
        const uint8_t s[4] = {in[0], in[1], in[2], in[3]};
        out[0] = s[P0];
        out[1] = s[P1];
        out[2] = s[P2];
        out[3] = s[P3];
    }
}

// A packed layout: the low bit of red, green, blue and alpha, the width of
// the colour fields and of alpha.
struct Fields {
    int r, g, b, a, colorBits, alphaBits;
};

constexpr Fields kRgba4444{12, 8, 4, 0, 4, 4};
constexpr Fields kRgba4444Rev{0, 4, 8, 12, 4, 4};
constexpr Fields kBgra4444{4, 8, 12, 0, 4, 4};
constexpr Fields kBgra4444Rev{8, 4, 0, 12, 4, 4};
constexpr Fields kRgba5551{11, 6, 1, 0, 5, 1};
constexpr Fields kRgba1555Rev{0, 5, 10, 15, 5, 1};
constexpr Fields kBgra5551{1, 6, 11, 0, 5, 1};
constexpr Fields kBgra1555Rev{10, 5, 0, 15, 5, 1};
constexpr Fields kRgba1010102{22, 12, 2, 0, 10, 2};
constexpr Fields kRgba2101010Rev{0, 10, 20, 30, 10, 2};
constexpr Fields kBgra1010102{2, 12, 22, 0, 10, 2};
constexpr Fields kBgra2101010Rev{20, 10, 0, 30, 10, 2};

template <typename Word, const Fields& S, const Fields& D>
void moveFields(GLContext*, PixelImage* image, const void* input, void* output) {
    static_assert(S.colorBits == D.colorBits && S.alphaBits == D.alphaBits);
    constexpr uint32_t c = (1u << S.colorBits) - 1, a = (1u << S.alphaBits) - 1;
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += sizeof(Word), out += sizeof(Word)) {
        const uint32_t w = load<Word>(in);
        const uint32_t r =
            (w >> S.r & c) << D.r | (w >> S.g & c) << D.g | (w >> S.b & c) << D.b | (w >> S.a & a) << D.a;
        store<Word>(out, Word(r));
    }
}

// Three bytes R, G, B to four: byte k of the destination is source byte
// P(k), or 255 for 3.
template <int P0, int P1, int P2, int P3>
void widen3(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 3, out += 4) {
        const uint8_t s[4] = {in[0], in[1], in[2], 255};
        out[0] = s[P0];
        out[1] = s[P1];
        out[2] = s[P2];
        out[3] = s[P3];
    }
}

// 5_6_5 and 5_6_5_REV: the fields of bits 0-4 and 11-15 change places.
void swap565(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 2, out += 2) {
        const uint16_t w = load<uint16_t>(in);
        store<uint16_t>(out, uint16_t((w & 0x1F) << 11 | (w & 0x07E0) | w >> 11));
    }
}

// Three unsigned 32-bit components to 16 bits, saturating.
void uint32ToUint16x3(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p)
        for (int k = 0; k < 3; ++k, in += 4, out += 2) {
            const uint32_t v = load<uint32_t>(in);
            store<uint16_t>(out, uint16_t(v > 0xFFFF ? 0xFFFF : v));
        }
}

// Byte pixels narrowed or widened into the packed, 16-bit and half-float
// layouts textures store. The general chain takes each byte c through the
// float c / 255 (single precision) and packs that float; every function of
// c below gives the same bits, checked for all 256 bytes:
//   a packed field of n bits truncates c x (2^n - 1) / 255 (the pack
//   truncates its single-precision product, which never falls below an
//   integer it should reach), one table of the 256 fields in place per
//   field of the word;
//   a 16-bit element rounds c x 65535 / 255, which is c x 257 exactly;
//   a half truncates the float's mantissa, a byte table.

// The byte of red, green, blue and alpha in a source pixel; an alpha of -1
// is missing and reads as 255 (one).
struct ByteOrder {
    int bytes, r, g, b, a;
};

constexpr ByteOrder kRgbaBytes{4, 0, 1, 2, 3};
constexpr ByteOrder kBgraBytes{4, 2, 1, 0, 3};
constexpr ByteOrder kRgbBytes{3, 0, 1, 2, -1};

// Channels of a destination: red, green, blue, alpha, and an alpha bit set
// by any alpha above 0 (the reversed 1_5_5_5 pack's rule).
enum : int { kRed, kGreen, kBlue, kAlpha, kAlphaAboveZero };

struct FieldPlace {
    int channel, shift, bits;
};

// A packed word of up to four fields.
struct PackedDest {
    int wordBytes, count;
    FieldPlace fields[4];
};

// Elements of one size, each the channel named.
struct ElementDest {
    int count;
    int channels[4];
};

template <const ByteOrder& S>
void readBytes(const uint8_t* in, uint32_t c[4]) {
    c[kRed] = in[S.r];
    c[kGreen] = in[S.g];
    c[kBlue] = in[S.b];
    c[kAlpha] = S.a < 0 ? 255u : in[S.a];
}

// Each field of a packed destination for every byte, in place in the word.
template <const PackedDest& D>
struct PackedFieldTables {
    uint32_t field[4][256];
    constexpr PackedFieldTables() : field() {
        for (int k = 0; k < D.count; ++k)
            for (uint32_t c = 0; c < 256; ++c) {
                const FieldPlace& f = D.fields[k];
                const uint32_t value =
                    f.channel == kAlphaAboveZero ? (c != 0 ? 1u : 0u) : c * ((1u << f.bits) - 1) / 255u;
                field[k][c] = value << f.shift;
            }
    }
};

template <const PackedDest& D>
constexpr PackedFieldTables<D> kPackedFields{};

template <const ByteOrder& S, const PackedDest& D>
void bytesToPacked(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const auto& tables = kPackedFields<D>.field;
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += S.bytes, out += D.wordBytes) {
        uint32_t c[4];
        readBytes<S>(in, c);
        uint32_t word = 0;
        for (int k = 0; k < D.count; ++k)
            word |= tables[k][c[D.fields[k].channel == kAlphaAboveZero ? kAlpha : D.fields[k].channel]];
        if (D.wordBytes == 1)
            *out = uint8_t(word);
        else if (D.wordBytes == 2)
            store<uint16_t>(out, uint16_t(word));
        else
            store<uint32_t>(out, word);
    }
}

// Bytes as they are.
uint32_t byteAsByte(uint32_t c) { return c; }
// A byte to a 16-bit normalised element.
uint32_t byteAsUnorm16(uint32_t c) { return c * 257u; }

// The half of c / 255: truncated from the float's bits (every float of a
// byte but 0 is a normal half).
struct HalfOfByteTable {
    uint16_t half[256];
    HalfOfByteTable() {
        const float step = 1.0f / 255.0f;
        half[0] = 0;
        for (int c = 1; c < 256; ++c) {
            const float f = float(c) * step;
            uint32_t bits;
            memcpy(&bits, &f, 4);
            half[c] = uint16_t((bits - 0x38000000u) >> 13);
        }
    }
};

// Built when the library loads, so the converters' loops test no guard.
const HalfOfByteTable kHalfOfByte;

uint32_t byteAsHalf(uint32_t c) { return kHalfOfByte.half[c]; }

template <const ByteOrder& S, const ElementDest& D, typename T, uint32_t (*Widen)(uint32_t)>
void bytesToElements(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += S.bytes, out += D.count * sizeof(T)) {
        uint32_t c[4];
        readBytes<S>(in, c);
        for (int k = 0; k < D.count; ++k) store<T>(out + k * sizeof(T), T(Widen(c[D.channels[k]])));
    }
}

// The packed destinations, fields in GL order.
constexpr PackedDest kTo565{2, 3, {{kRed, 11, 5}, {kGreen, 5, 6}, {kBlue, 0, 5}}};
constexpr PackedDest kTo565Rev{2, 3, {{kRed, 0, 5}, {kGreen, 5, 6}, {kBlue, 11, 5}}};
constexpr PackedDest kTo4444{2, 4, {{kRed, 12, 4}, {kGreen, 8, 4}, {kBlue, 4, 4}, {kAlpha, 0, 4}}};
constexpr PackedDest kTo4444Rev{2, 4, {{kRed, 0, 4}, {kGreen, 4, 4}, {kBlue, 8, 4}, {kAlpha, 12, 4}}};
constexpr PackedDest kToBgra4444{2, 4, {{kBlue, 12, 4}, {kGreen, 8, 4}, {kRed, 4, 4}, {kAlpha, 0, 4}}};
constexpr PackedDest kToBgra4444Rev{2, 4, {{kBlue, 0, 4}, {kGreen, 4, 4}, {kRed, 8, 4}, {kAlpha, 12, 4}}};
constexpr PackedDest kTo5551{2, 4, {{kRed, 11, 5}, {kGreen, 6, 5}, {kBlue, 1, 5}, {kAlpha, 0, 1}}};
constexpr PackedDest kTo1555Rev{2, 4, {{kRed, 0, 5}, {kGreen, 5, 5}, {kBlue, 10, 5}, {kAlphaAboveZero, 15, 1}}};
constexpr PackedDest kToBgra5551{2, 4, {{kBlue, 11, 5}, {kGreen, 6, 5}, {kRed, 1, 5}, {kAlpha, 0, 1}}};
constexpr PackedDest kToBgra1555Rev{2, 4, {{kBlue, 0, 5}, {kGreen, 5, 5}, {kRed, 10, 5}, {kAlphaAboveZero, 15, 1}}};
constexpr PackedDest kTo1010102{4, 4, {{kRed, 22, 10}, {kGreen, 12, 10}, {kBlue, 2, 10}, {kAlpha, 0, 2}}};
constexpr PackedDest kTo2101010Rev{4, 4, {{kRed, 0, 10}, {kGreen, 10, 10}, {kBlue, 20, 10}, {kAlpha, 30, 2}}};
constexpr PackedDest kToBgra1010102{4, 4, {{kBlue, 22, 10}, {kGreen, 12, 10}, {kRed, 2, 10}, {kAlpha, 0, 2}}};
constexpr PackedDest kToBgra2101010Rev{4, 4, {{kBlue, 0, 10}, {kGreen, 10, 10}, {kRed, 20, 10}, {kAlpha, 30, 2}}};
constexpr PackedDest kToL4A4{1, 2, {{kRed, 0, 4}, {kAlpha, 4, 4}}};

constexpr ElementDest kToR{1, {kRed}};
constexpr ElementDest kToRg{2, {kRed, kGreen}};
constexpr ElementDest kToRgb{3, {kRed, kGreen, kBlue}};
constexpr ElementDest kToRgba{4, {kRed, kGreen, kBlue, kAlpha}};
constexpr ElementDest kToA{1, {kAlpha}};
constexpr ElementDest kToLa{2, {kRed, kAlpha}};

template <const ByteOrder& S, const PackedDest& D>
constexpr PixelStage bp = bytesToPacked<S, D>;
template <const ByteOrder& S, const ElementDest& D>
constexpr PixelStage b8 = bytesToElements<S, D, uint8_t, byteAsByte>;
template <const ByteOrder& S, const ElementDest& D>
constexpr PixelStage b16 = bytesToElements<S, D, uint16_t, byteAsUnorm16>;
template <const ByteOrder& S, const ElementDest& D>
constexpr PixelStage bh = bytesToElements<S, D, uint16_t, byteAsHalf>;

constexpr PixelStage kSwapAll = permute4<3, 2, 1, 0>;
constexpr PixelStage kSwapRedBlue = permute4<2, 1, 0, 3>;
constexpr PixelStage kRotateIn = permute4<3, 0, 1, 2>;
constexpr PixelStage kKeepFirst = permute4<0, 3, 2, 1>;
constexpr PixelStage kRotateOut = permute4<1, 2, 3, 0>;

template <const Fields& S, const Fields& D>
constexpr PixelStage m16 = moveFields<uint16_t, S, D>;
template <const Fields& S, const Fields& D>
constexpr PixelStage m32 = moveFields<uint32_t, S, D>;

}  // namespace

const FastConvertRecord fastWideningTable[kFastWideningRecords] = {
    {0, 146, nullptr},  {44, 146, nullptr}, {54, 146, nullptr}, {95, 146, nullptr},
    {64, 146, nullptr}, {0, 217, nullptr},  {0, 175, nullptr},  {44, 175, nullptr},
    {54, 175, nullptr}, {95, 175, nullptr}, {64, 175, nullptr}, {0, 218, nullptr},
    {0, 152, nullptr},  {0, 317, nullptr},  {0, 158, nullptr},  {0, 319, nullptr},
};

const FastConvertRecord fastConvertTable[kFastConvertRecords] = {
    // Four bytes a pixel.
    {146, 146, nullptr},
    {146, 204, kSwapAll},
    {146, 175, kSwapRedBlue},
    {146, 193, kRotateIn},
    {204, 204, nullptr},
    {204, 146, kSwapAll},
    {204, 193, kKeepFirst},
    {204, 175, kRotateOut},
    {193, 204, kKeepFirst},
    {193, 146, kRotateOut},
    {193, 193, nullptr},
    {193, 175, kSwapAll},
    {175, 146, kSwapRedBlue},
    {175, 204, kRotateIn},
    {175, 175, nullptr},
    {175, 193, kSwapAll},
    // Four bits a channel.
    {136, 136, nullptr},
    {136, 207, m16<kRgba4444, kRgba4444Rev>},
    {136, 171, m16<kRgba4444, kBgra4444>},
    {136, 196, m16<kRgba4444, kBgra4444Rev>},
    {207, 136, m16<kRgba4444Rev, kRgba4444>},
    {207, 207, nullptr},
    {207, 171, m16<kRgba4444Rev, kBgra4444>},
    {207, 196, m16<kRgba4444Rev, kBgra4444Rev>},
    {196, 136, m16<kBgra4444Rev, kRgba4444>},
    {196, 207, m16<kBgra4444Rev, kRgba4444Rev>},
    {196, 171, m16<kBgra4444Rev, kBgra4444>},
    {196, 196, nullptr},
    {171, 136, m16<kBgra4444, kRgba4444>},
    {171, 207, m16<kBgra4444, kRgba4444Rev>},
    {171, 171, nullptr},
    {171, 196, m16<kBgra4444, kBgra4444Rev>},
    // Five bits a colour channel, one of alpha.
    {137, 137, nullptr},
    {137, 209, m16<kRgba5551, kRgba1555Rev>},
    {137, 173, m16<kRgba5551, kBgra5551>},
    {137, 197, m16<kRgba5551, kBgra1555Rev>},
    {209, 137, m16<kRgba1555Rev, kRgba5551>},
    {209, 209, nullptr},
    {209, 173, m16<kRgba1555Rev, kBgra5551>},
    {209, 197, m16<kRgba1555Rev, kBgra1555Rev>},
    {197, 137, m16<kBgra1555Rev, kRgba5551>},
    {197, 209, m16<kBgra1555Rev, kRgba1555Rev>},
    {197, 173, m16<kBgra1555Rev, kBgra5551>},
    {197, 197, nullptr},
    {173, 137, m16<kBgra5551, kRgba5551>},
    {173, 209, m16<kBgra5551, kRgba1555Rev>},
    {173, 173, nullptr},
    {173, 197, m16<kBgra5551, kBgra1555Rev>},
    // Ten bits a colour channel, two of alpha.
    {140, 140, nullptr},
    {140, 211, m32<kRgba1010102, kRgba2101010Rev>},
    {140, 191, m32<kRgba1010102, kBgra1010102>},
    {140, 200, m32<kRgba1010102, kBgra2101010Rev>},
    {211, 140, m32<kRgba2101010Rev, kRgba1010102>},
    {211, 211, nullptr},
    {211, 191, m32<kRgba2101010Rev, kBgra1010102>},
    {211, 200, m32<kRgba2101010Rev, kBgra2101010Rev>},
    {200, 140, m32<kBgra2101010Rev, kRgba1010102>},
    {200, 211, m32<kBgra2101010Rev, kRgba2101010Rev>},
    {200, 191, m32<kBgra2101010Rev, kBgra1010102>},
    {200, 200, nullptr},
    {191, 140, m32<kBgra1010102, kRgba1010102>},
    {191, 211, m32<kBgra1010102, kRgba2101010Rev>},
    {191, 191, nullptr},
    {191, 200, m32<kBgra1010102, kBgra2101010Rev>},
    // Compressed destinations of RGBA bytes.
    {146, 229, stageCompressDXT1RGBA},
    {146, 230, stageCompressDXT3},
    {146, 231, stageCompressDXT5},
    // RGB bytes.
    {0, 146, widen3<0, 1, 2, 3>},
    {0, 204, widen3<3, 2, 1, 0>},
    {0, 175, widen3<2, 1, 0, 3>},
    {0, 193, widen3<3, 0, 1, 2>},
    {0, 0, nullptr},
    {0, 217, widen3<0, 1, 2, 3>},
    {0, 220, widen3<3, 2, 1, 0>},
    {0, 218, widen3<2, 1, 0, 3>},
    {0, 219, widen3<3, 0, 1, 2>},
    {0, 0, nullptr},
    {127, 127, nullptr},
    {127, 132, swap565},
    {132, 127, swap565},
    {132, 132, nullptr},
    {0, 225, stageCompressDXT1RGB},
    {17, 17, nullptr},
    {17, 10, uint32ToUint16x3},
    {54, 294, stageCompressLATC1},
    {394, 291, stageCompressSignedLATC1},
    {95, 292, stageCompressLATC2},
    {397, 293, stageCompressSignedLATC2},
    // RGBA bytes to packed fields, bytes, 16-bit elements and halves.
    {146, 127, bp<kRgbaBytes, kTo565>},
    {146, 132, bp<kRgbaBytes, kTo565Rev>},
    {146, 136, bp<kRgbaBytes, kTo4444>},
    {146, 207, bp<kRgbaBytes, kTo4444Rev>},
    {146, 171, bp<kRgbaBytes, kToBgra4444>},
    {146, 196, bp<kRgbaBytes, kToBgra4444Rev>},
    {146, 137, bp<kRgbaBytes, kTo5551>},
    {146, 209, bp<kRgbaBytes, kTo1555Rev>},
    {146, 173, bp<kRgbaBytes, kToBgra5551>},
    {146, 197, bp<kRgbaBytes, kToBgra1555Rev>},
    {146, 140, bp<kRgbaBytes, kTo1010102>},
    {146, 211, bp<kRgbaBytes, kTo2101010Rev>},
    {146, 191, bp<kRgbaBytes, kToBgra1010102>},
    {146, 200, bp<kRgbaBytes, kToBgra2101010Rev>},
    {146, 307, bp<kRgbaBytes, kTo5551>},
    {146, 316, bp<kRgbaBytes, kTo2101010Rev>},
    {146, 94, bp<kRgbaBytes, kToL4A4>},
    {146, 0, b8<kRgbaBytes, kToRgb>},
    {146, 22, b8<kRgbaBytes, kToR>},
    {146, 106, b8<kRgbaBytes, kToRg>},
    {146, 44, b8<kRgbaBytes, kToA>},
    {146, 54, b8<kRgbaBytes, kToR>},
    {146, 64, b8<kRgbaBytes, kToR>},
    {146, 95, b8<kRgbaBytes, kToLa>},
    {146, 217, nullptr},
    {146, 28, b16<kRgbaBytes, kToR>},
    {146, 111, b16<kRgbaBytes, kToRg>},
    {146, 6, b16<kRgbaBytes, kToRgb>},
    {146, 152, b16<kRgbaBytes, kToRgba>},
    {146, 47, b16<kRgbaBytes, kToA>},
    {146, 57, b16<kRgbaBytes, kToR>},
    {146, 68, b16<kRgbaBytes, kToR>},
    {146, 98, b16<kRgbaBytes, kToLa>},
    {146, 317, b16<kRgbaBytes, kToRgba>},
    {146, 34, bh<kRgbaBytes, kToR>},
    {146, 117, bh<kRgbaBytes, kToRg>},
    {146, 12, bh<kRgbaBytes, kToRgb>},
    {146, 158, bh<kRgbaBytes, kToRgba>},
    {146, 50, bh<kRgbaBytes, kToA>},
    {146, 60, bh<kRgbaBytes, kToR>},
    {146, 72, bh<kRgbaBytes, kToR>},
    {146, 101, bh<kRgbaBytes, kToLa>},
    {146, 319, bh<kRgbaBytes, kToRgba>},
    // BGRA bytes to packed fields, bytes, 16-bit elements and halves.
    {175, 127, bp<kBgraBytes, kTo565>},
    {175, 132, bp<kBgraBytes, kTo565Rev>},
    {175, 136, bp<kBgraBytes, kTo4444>},
    {175, 207, bp<kBgraBytes, kTo4444Rev>},
    {175, 171, bp<kBgraBytes, kToBgra4444>},
    {175, 196, bp<kBgraBytes, kToBgra4444Rev>},
    {175, 137, bp<kBgraBytes, kTo5551>},
    {175, 209, bp<kBgraBytes, kTo1555Rev>},
    {175, 173, bp<kBgraBytes, kToBgra5551>},
    {175, 197, bp<kBgraBytes, kToBgra1555Rev>},
    {175, 140, bp<kBgraBytes, kTo1010102>},
    {175, 211, bp<kBgraBytes, kTo2101010Rev>},
    {175, 191, bp<kBgraBytes, kToBgra1010102>},
    {175, 200, bp<kBgraBytes, kToBgra2101010Rev>},
    {175, 307, bp<kBgraBytes, kTo5551>},
    {175, 316, bp<kBgraBytes, kTo2101010Rev>},
    {175, 94, bp<kBgraBytes, kToL4A4>},
    {175, 0, b8<kBgraBytes, kToRgb>},
    {175, 22, b8<kBgraBytes, kToR>},
    {175, 106, b8<kBgraBytes, kToRg>},
    {175, 44, b8<kBgraBytes, kToA>},
    {175, 54, b8<kBgraBytes, kToR>},
    {175, 64, b8<kBgraBytes, kToR>},
    {175, 95, b8<kBgraBytes, kToLa>},
    {175, 217, b8<kBgraBytes, kToRgba>},
    {175, 28, b16<kBgraBytes, kToR>},
    {175, 111, b16<kBgraBytes, kToRg>},
    {175, 6, b16<kBgraBytes, kToRgb>},
    {175, 152, b16<kBgraBytes, kToRgba>},
    {175, 47, b16<kBgraBytes, kToA>},
    {175, 57, b16<kBgraBytes, kToR>},
    {175, 68, b16<kBgraBytes, kToR>},
    {175, 98, b16<kBgraBytes, kToLa>},
    {175, 317, b16<kBgraBytes, kToRgba>},
    {175, 34, bh<kBgraBytes, kToR>},
    {175, 117, bh<kBgraBytes, kToRg>},
    {175, 12, bh<kBgraBytes, kToRgb>},
    {175, 158, bh<kBgraBytes, kToRgba>},
    {175, 50, bh<kBgraBytes, kToA>},
    {175, 60, bh<kBgraBytes, kToR>},
    {175, 72, bh<kBgraBytes, kToR>},
    {175, 101, bh<kBgraBytes, kToLa>},
    {175, 319, bh<kBgraBytes, kToRgba>},
    // RGB bytes to packed fields, bytes, 16-bit elements and halves.
    {0, 127, bp<kRgbBytes, kTo565>},
    {0, 132, bp<kRgbBytes, kTo565Rev>},
    {0, 136, bp<kRgbBytes, kTo4444>},
    {0, 207, bp<kRgbBytes, kTo4444Rev>},
    {0, 171, bp<kRgbBytes, kToBgra4444>},
    {0, 196, bp<kRgbBytes, kToBgra4444Rev>},
    {0, 137, bp<kRgbBytes, kTo5551>},
    {0, 209, bp<kRgbBytes, kTo1555Rev>},
    {0, 173, bp<kRgbBytes, kToBgra5551>},
    {0, 197, bp<kRgbBytes, kToBgra1555Rev>},
    {0, 140, bp<kRgbBytes, kTo1010102>},
    {0, 211, bp<kRgbBytes, kTo2101010Rev>},
    {0, 191, bp<kRgbBytes, kToBgra1010102>},
    {0, 200, bp<kRgbBytes, kToBgra2101010Rev>},
    {0, 307, bp<kRgbBytes, kTo5551>},
    {0, 316, bp<kRgbBytes, kTo2101010Rev>},
    {0, 94, bp<kRgbBytes, kToL4A4>},
    {0, 22, b8<kRgbBytes, kToR>},
    {0, 106, b8<kRgbBytes, kToRg>},
    {0, 44, b8<kRgbBytes, kToA>},
    {0, 54, b8<kRgbBytes, kToR>},
    {0, 64, b8<kRgbBytes, kToR>},
    {0, 95, b8<kRgbBytes, kToLa>},
    {0, 28, b16<kRgbBytes, kToR>},
    {0, 111, b16<kRgbBytes, kToRg>},
    {0, 6, b16<kRgbBytes, kToRgb>},
    {0, 152, b16<kRgbBytes, kToRgba>},
    {0, 47, b16<kRgbBytes, kToA>},
    {0, 57, b16<kRgbBytes, kToR>},
    {0, 68, b16<kRgbBytes, kToR>},
    {0, 98, b16<kRgbBytes, kToLa>},
    {0, 317, b16<kRgbBytes, kToRgba>},
    {0, 34, bh<kRgbBytes, kToR>},
    {0, 117, bh<kRgbBytes, kToRg>},
    {0, 12, bh<kRgbBytes, kToRgb>},
    {0, 158, bh<kRgbBytes, kToRgba>},
    {0, 50, bh<kRgbBytes, kToA>},
    {0, 60, bh<kRgbBytes, kToR>},
    {0, 72, bh<kRgbBytes, kToR>},
    {0, 101, bh<kRgbBytes, kToLa>},
    {0, 319, bh<kRgbBytes, kToRgba>},
};

const FastConvertRecord* fastConvertFind(const FastConvertRecord* table, size_t count, FormatIndex source,
                                         FormatIndex dest) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].sourceFormat == source && table[i].destFormat == dest) return &table[i];
    return nullptr;
}

PixelStage fastConverterOf(FormatIndex source, FormatIndex dest) {
    const FastConvertRecord* r = fastConvertFind(fastConvertTable, kFastConvertRecords, source, dest);
    return r ? r->convert : nullptr;
}

void readSrgbToLinearFloat(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<float*>(output);
    const int64_t n =
        image->pixelsPerCall > 0 && image->srcElements > 0 ? int64_t(image->pixelsPerCall) * image->srcElements : 0;
    for (int64_t i = 0; i < n; ++i) {
        const float c = float(in[i]) / 255.0f;
        float linear;
        if (c <= 0.0f)
            linear = 0.0f;
        else if (c >= 1.0f)
            linear = 1.0f;
        else if (c <= 0.04045f)
            linear = c / 12.92f;
        else
            linear = float(std::pow(double((c + 0.055f) / 1.055f), 2.4000000953674316));
        out[i] = linear;
    }
}

void readRgba8ToRgb8(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

void readBgra8ToRgb8(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

namespace {

// Source layouts of readDepthToUint32.
enum class DepthWord { Short16, Low24, High24 };

template <DepthWord Layout>
void readDepthToUint32(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    constexpr uint64_t kMax = Layout == DepthWord::Short16 ? 0xFFFFu : 0xFFFFFFu;
    constexpr size_t kBytes = Layout == DepthWord::Short16 ? 2 : 4;
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += kBytes, out += 4) {
        uint64_t depth;
        if (Layout == DepthWord::Short16) {
            depth = load<uint16_t>(in);
        } else {
            const uint32_t word = load<uint32_t>(in);
            depth = Layout == DepthWord::Low24 ? word & 0xFFFFFFu : word >> 8;
        }
        const uint32_t value = uint32_t((depth * 0xFFFFFFFFull + kMax / 2) / kMax);
        memcpy(out, &value, 4);
    }
}

}  // namespace

PixelStage readDepthToUint32Of(FormatIndex source) {
    switch (source) {
    case kFormatDepth16: return readDepthToUint32<DepthWord::Short16>;
    case kFormatDepth24: return readDepthToUint32<DepthWord::Low24>;
    case kFormatDepth24Stencil8: return readDepthToUint32<DepthWord::High24>;
    default: return nullptr;
    }
}
