// The fast converters and their tables. Byte orders of four-byte pixels
// are permutations; the packed 16- and 32-bit layouts move every channel
// field, unchanged in width and value, from its place in the source word
// to its place in the destination word; three-byte RGB pixels get a fourth
// byte of 255. None of them rescales or rounds but the depth reads, which
// widen integers.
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
