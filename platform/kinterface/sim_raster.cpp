#include "platform/kinterface/sim_raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <unordered_map>

#include <astcenc.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/chip/hw_format_list.h"
#include "core/services/texture_block_decode.h"
#include "platform/kinterface/sim_blit_escape.h"
#include "platform/kinterface/sim_bits.h"
#include "platform/kinterface/sim_threads.h"

namespace simgpu {

namespace {

// simSetQuadsApart.
std::atomic<bool> g_quadsApart{false};

// NaN reads 0 (the comparisons fail); compared inline, as fmin and fmax of
// the math library order the same values but cost a call each.
inline float clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

// A normalised coordinate after the wrap modes that act on it before its
// texels are chosen (repeat and clamp to edge; the others act on texels).
float wrappedCoordinate(SimWrap wrap, float u) {
    if (wrap == SimWrap::Repeat) return u - floorOf(u);
    if (wrap == SimWrap::ClampToEdge || wrap == SimWrap::Clamp || wrap == SimWrap::SeamlessCube) return clamp01(u);
    return u;
}

// ---------------------------------------------------------------------------
// Pixel formats: colours move as four floats between the formats.

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linearToSrgb(float c) {
    c = clamp01(c);
    return c < 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

uint64_t fieldMax(uint32_t bits) { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }

// Narrow channels in single precision, as the pixel pipeline computes;
// 32-bit channels in double.
uint32_t unorm(float v, uint32_t bits) {
#if defined(__SSE__)
    // The conversion lrint makes, in the current rounding mode, without the
    // library call (the value lies in 0 .. 2^24).
    if (bits < 24) return uint32_t(_mm_cvtss_si32(_mm_set_ss(clamp01(v) * float(fieldMax(bits)))));
#endif
    if (bits < 24) return uint32_t(std::lrint(clamp01(v) * float(fieldMax(bits))));
    return uint32_t(std::llrint(double(clamp01(v)) * double(fieldMax(bits))));
}
// v / 255 for every 8-bit value, as fromUnorm divides.
struct Unorm8Table {
    float value[256];
    constexpr Unorm8Table() : value() {
        for (uint32_t v = 0; v < 256; ++v) value[v] = float(v) / 255.0f;
    }
};
constexpr Unorm8Table kUnorm8;

inline __attribute__((always_inline)) float fromUnorm(uint32_t v, uint32_t bits) {
    if (bits == 8 && v < 256) return kUnorm8.value[v];
    return bits < 24 ? float(v) / float(fieldMax(bits)) : float(double(v) / double(fieldMax(bits)));
}

// srgbToLinear of every 8-bit value's v / 255: sRGB texels are mostly 8-bit
// channels, each of which took a pow. Filled when the library loads; no
// destructor, as the driver may draw while static objects are destroyed.
struct Srgb8Table {
    float value[256];
    Srgb8Table() {
        for (uint32_t v = 0; v < 256; ++v) value[v] = srgbToLinear(kUnorm8.value[v]);
    }
};
const Srgb8Table kSrgb8;

// v / (2^bits - 1) of every value of the fields up to 12 bits wide, as
// fromUnorm divides: a texture of 4-, 5-, 6- or 10-bit channels read a
// division a channel. Field width b's values start at value[2^b - 2].
struct UnormFieldTable {
    static constexpr uint32_t kWidest = 12;
    float value[(2u << kWidest) - 2];
    UnormFieldTable() {
        for (uint32_t b = 1; b <= kWidest; ++b)
            for (uint32_t v = 0; v < (1u << b); ++v) value[(1u << b) - 2 + v] = float(v) / float((1u << b) - 1);
    }
    const float* of(uint32_t bits) const { return value + (1u << bits) - 2; }
};
const UnormFieldTable kUnormFields;

uint32_t floatToSmallFloat(float f, uint32_t bits) {
    const uint32_t mbits = bits - 5;
    if (std::isnan(f)) return 31u << mbits | 1u;
    if (!(f > 0.0f)) return 0;
    const uint16_t h = simFloatToHalf(f);  // same exponent range; round the mantissa down to size
    const uint32_t exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    if (exponent == 31) return 31u << mbits;
    return exponent << mbits | mantissa >> (10 - mbits);
}

// The layout of a colour format: channels packed from bit 0 up in `order`
// (0 red, 1 green, 2 blue, 3 alpha, 4 unused, 5 luminance: red, green and
// blue, 6 intensity: all four), each `bits` wide. Integer channels move as
// their 32-bit integer values in the bits of the floats.
struct ColourLayout {
    enum Kind : uint8_t { Unorm, Float, Snorm, Uint, Sint, Uscaled, Sscaled, SharedExponent } kind;
    uint8_t channels;
    uint8_t order[4];
    uint8_t bits[4];
    bool srgb;
    bool alphaOne;  // no stored alpha: reads 1
    // Four 8-bit normalized channels, each of red, green, blue and alpha
    // once, linear: read and written a byte at a time.
    bool fourBytes;
    // Float channels of 16 bits only, each of red, green, blue and alpha at
    // most once: read and written a half at a time.
    bool halves;
};

bool integerKind(const ColourLayout& l) { return l.kind == ColourLayout::Uint || l.kind == ColourLayout::Sint; }

struct FormatName {
    uint32_t value;
    const char* name;
    uint32_t bits;  // of one pixel
};
#define SIM_FORMAT_NAME(value, nameToken, mapped, twoD, noAlpha, ds, compress, mask, flags, bw, bh, bd, cls, bits, \
                        uav, mode)                                                                                 \
    {value, #nameToken, bits},
#define SIM_FORMAT_SKIP(value, bits)
constexpr FormatName kFormatNames[] = {HSF_FORMAT_LIST(SIM_FORMAT_NAME, SIM_FORMAT_SKIP)};
#undef SIM_FORMAT_NAME
#undef SIM_FORMAT_SKIP

// A format's layout from its name: channel tokens ("R8G8B8A8", "L8_A8") from
// bit 0 up, then the number type ("UNORM", "SNORM", "UINT", "SINT", "FLOAT",
// "USCALE", "SSCALE") and "SRGB". Depth, typeless, video, block and mixed
// formats have no colour layout.
bool parseLayout(const char* name, ColourLayout& l) {
    l = {ColourLayout::Unorm, 0, {}, {}, false, true, false, false};
    bool typed = false;
    const char* p = name;
    while (*p) {
        const char* end = std::strchr(p, '_');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        const std::string token(p, n);
        p += n + (end ? 1 : 0);
        static const struct {
            const char* name;
            ColourLayout::Kind kind;
        } kTypes[] = {{"UNORM", ColourLayout::Unorm},    {"SNORM", ColourLayout::Snorm},
                      {"UINT", ColourLayout::Uint},      {"SINT", ColourLayout::Sint},
                      {"FLOAT", ColourLayout::Float},    {"USCALE", ColourLayout::Uscaled},
                      {"SSCALE", ColourLayout::Sscaled}, {"SHAREDEXP", ColourLayout::SharedExponent}};
        bool isType = false;
        for (const auto& t : kTypes)
            if (token == t.name) {
                if (typed) return false;
                typed = isType = true;
                l.kind = t.kind;
            }
        if (isType) continue;
        if (token == "SRGB" && typed && l.kind == ColourLayout::Unorm) {
            l.srgb = true;
            continue;
        }
        if (typed) return false;
        for (size_t i = 0; i < token.size();) {
            static const char kChannels[] = "RGBAXLIE";  // E: a shared exponent
            const char* c = std::strchr(kChannels, token[i]);
            if (!c || !*c || l.channels >= 4) return false;
            uint32_t bits = 0;
            for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
                bits = bits * 10 + uint32_t(token[i] - '0');
            // 64-bit channels: one double (R64_FLOAT), read as a float.
            if (!bits || (bits > 32 && !(bits == 64 && l.channels == 0))) return false;
            const uint8_t order = uint8_t(c - kChannels);
            if (order == 3 || order == 6) l.alphaOne = false;
            l.order[l.channels] = order;
            l.bits[l.channels++] = uint8_t(bits);
        }
    }
    if (!typed || !l.channels) return false;
    uint32_t total = 0;
    for (uint32_t c = 0; c < l.channels; ++c) {
        total += l.bits[c];
        if (l.kind == ColourLayout::Float && l.bits[c] != 32 && l.bits[c] != 16 && l.bits[c] != 11 && l.bits[c] != 10 &&
            l.bits[c] != 64)
            return false;
    }
    if (l.kind == ColourLayout::Unorm && !l.srgb && l.channels == 4) {
        uint32_t seen = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (l.bits[c] == 8 && l.order[c] <= 3) seen |= 1u << l.order[c];
        l.fourBytes = seen == 0xF;
    }
    if (l.kind == ColourLayout::Float) {
        uint32_t seen = 0;
        bool halves = true;
        for (uint32_t c = 0; c < l.channels; ++c) {
            halves = halves && l.bits[c] == 16 && l.order[c] <= 3 && !(seen >> l.order[c] & 1);
            seen |= 1u << (l.order[c] & 7);
        }
        l.halves = halves;
    }
    if (l.bits[0] == 64) return l.kind == ColourLayout::Float && l.channels == 1;
    // Wider than 64 bits: every channel is a 32-bit word.
    if (total > 64)
        for (uint32_t c = 0; c < l.channels; ++c)
            if (l.bits[c] != 32) return false;
    return l.kind != ColourLayout::SharedExponent || total == 32;
}

uint32_t totalBits(const ColourLayout& l) {
    uint32_t total = 0;
    for (uint32_t c = 0; c < l.channels; ++c) total += l.bits[c];
    return total;
}

// Static storage of a type without a destructor: the driver may still draw
// while the process's static objects are destroyed.
struct LayoutTable {
    ColourLayout layout[512];
    bool known[512];
};

bool colourLayout(uint32_t format, ColourLayout& l) {
    static const LayoutTable table = [] {
        LayoutTable t{};
        // The channels of a layout fit in its pixel (padded ones, R24G24 in
        // 64 bits, leave room): the pairs of pixels sharing their red and
        // blue (R8G8_B8G8, G8R8_G8B8) name 32 bits for a 16-bit pixel, and
        // a read of the name's four bytes would take the next pixel's and
        // run past the surface's last.
        for (const FormatName& row : kFormatNames)
            if (row.value < 512)
                t.known[row.value] =
                    parseLayout(row.name, t.layout[row.value]) && totalBits(t.layout[row.value]) <= row.bits;
        return t;
    }();
    if (format >= 512 || !table.known[format]) return false;
    l = table.layout[format];
    return true;
}

// The whole loads of the common sizes: a copy of a size known only at run
// time goes through memory, and the texel's read of it then waits on the
// copy's last byte.
uint64_t loadBits(const uint8_t* p, uint32_t bytes) {
    switch (bytes) {
    case 1: return p[0];
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case 8: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    default: break;
    }
    uint64_t v = 0;
    for (uint32_t k = 0; k < std::min<uint32_t>(bytes, 8); ++k) v |= uint64_t(p[k]) << (8 * k);
    return v;
}

// A channel's stored value as the float the pixel stage sees.
inline __attribute__((always_inline)) float channelValue(const ColourLayout& l, uint32_t v, uint32_t bits) {
    const int32_t s = bits >= 32 ? int32_t(v) : int32_t(v << (32 - bits)) >> (32 - bits);
    switch (l.kind) {
    case ColourLayout::Unorm: return fromUnorm(v, bits);
    case ColourLayout::Snorm: return std::fmax(float(double(s) / double(fieldMax(bits - 1))), -1.0f);
    case ColourLayout::Uint: return asFloat(v);
    case ColourLayout::Sint: return asFloat(uint32_t(s));
    case ColourLayout::Uscaled: return float(v);
    case ColourLayout::Sscaled: return float(s);
    default: return bits == 32 ? asFloat(v) : bits == 16 ? simHalfToFloat(uint16_t(v)) : simSmallFloatToFloat(v, bits);
    }
}

// Reads a pixel as (r, g, b, a).
void decodeColour(const ColourLayout& l, const uint8_t* p, float out[4]) {
    if (l.fourBytes) {
        for (uint32_t c = 0; c < 4; ++c) out[l.order[c]] = fromUnorm(p[c], 8);
        return;
    }
    if (l.halves) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        for (uint32_t c = 0; c < l.channels; ++c) {
            uint16_t h;
            std::memcpy(&h, p + 2 * c, 2);
            out[l.order[c]] = simHalfToFloat(h);
        }
        return;
    }
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = integerKind(l) ? asFloat(1u) : 1.0f;
    const uint32_t total = totalBits(l);
    if (l.kind == ColourLayout::SharedExponent) {
        const uint32_t w = uint32_t(loadBits(p, 4)), mbits = l.bits[0];
        const int e = int(w >> (3 * mbits)) - 15 - int(mbits);
        for (uint32_t c = 0; c < 3; ++c) out[l.order[c]] = std::ldexp(float((w >> (mbits * c)) & fieldMax(mbits)), e);
        return;
    }
    if (l.bits[0] == 64) {
        double v;
        std::memcpy(&v, p, 8);
        out[0] = float(v);
        return;
    }
    const uint64_t word = total > 64 ? 0 : loadBits(p, (total + 7) / 8);
    uint32_t at = 0;
    for (uint32_t c = 0; c < l.channels; ++c) {
        uint32_t v;
        if (total > 64)
            std::memcpy(&v, p + 4 * c, 4);
        else
            v = uint32_t((word >> at) & fieldMax(l.bits[c]));
        at += l.bits[c];
        const uint8_t ch = l.order[c];
        if (ch == 4 || ch == 7) continue;
        float f;
        if (l.srgb && ch != 3)
            f = l.bits[c] == 8 ? kSrgb8.value[v & 0xFF] : srgbToLinear(channelValue(l, v, l.bits[c]));
        else
            f = channelValue(l, v, l.bits[c]);
        if (ch <= 3) {
            out[ch] = f;
        } else {
            out[0] = out[1] = out[2] = f;
            if (ch == 6) out[3] = f;
        }
    }
}

// A colour layout of unsigned normalised fields only, read as decodeColour
// reads it with what each field needs worked out once: its place in the
// texel's word, its value table (or divisor) and where it goes. `count` 0:
// a layout decodeColour reads otherwise (sRGB, other kinds, wider than 64
// bits, a field of 24 bits or more).
struct UnormFields {
    struct Field {
        uint8_t shift, to;  // to: a channel 0-3, 5 luminance (r, g, b), 6 intensity (all four)
        uint32_t mask;
        const float* table;  // null: the value times `inverse`
        // 1 / (2^bits - 1): for fields under 24 bits the double product,
        // rounded to a float, is the float quotient fromUnorm divides out
        // (the quotient is never within the product's error of a point
        // half way between two floats), a multiply in place of a division.
        double inverse;
    };
    Field field[4];
    uint8_t count = 0, bytes = 0;
};

UnormFields unormFieldsOf(const ColourLayout& l) {
    UnormFields u;
    const uint32_t total = totalBits(l);
    if (l.kind != ColourLayout::Unorm || l.srgb || l.halves || total == 0 || total > 64 || l.channels > 4) return u;
    uint32_t at = 0, count = 0;
    for (uint32_t c = 0; c < l.channels; ++c) {
        const uint32_t bits = l.bits[c];
        if (bits == 0 || bits >= 24) return UnormFields{};
        const uint8_t ch = l.order[c];
        if (ch != 4 && ch != 7) {
            if (ch > 6) return UnormFields{};
            UnormFields::Field& f = u.field[count++];
            f.shift = uint8_t(at);
            f.to = ch;
            f.mask = uint32_t(fieldMax(bits));
            f.table = bits == 8 ? kUnorm8.value : bits <= UnormFieldTable::kWidest ? kUnormFields.of(bits) : nullptr;
            f.inverse = 1.0 / double(fieldMax(bits));
        }
        at += bits;
    }
    u.count = uint8_t(count);
    u.bytes = uint8_t((total + 7) / 8);
    // A layout of no stored channel (all unused) is left to decodeColour.
    if (!count) return UnormFields{};
    return u;
}

// The four components a sample of unsigned normalised fields gives, as
// decodeColour and the texture's swizzle give them (a swizzle of 0-3 a
// channel, 4 zero, 5 one): each the value of one field, or a constant (a
// channel no field reaches, a zero or a one).
struct UnormComponents {
    int8_t field[4] = {-1, -1, -1, -1};  // -1: the constant
    uint32_t constant[4] = {};
    UnormComponents() = default;
    UnormComponents(const UnormFields& u, const uint8_t swizzle[4]) {
        // The channels decodeColour leaves: the last field that writes
        // each, or its starting value (0, 0, 0, 1).
        int8_t channel[4] = {-1, -1, -1, -1};
        for (uint32_t c = 0; c < u.count; ++c) {
            const uint8_t to = u.field[c].to;
            if (to <= 3) {
                channel[to] = int8_t(c);
            } else {
                channel[0] = channel[1] = channel[2] = int8_t(c);
                if (to == 6) channel[3] = int8_t(c);
            }
        }
        const float start[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int k = 0; k < 4; ++k) {
            const uint8_t select = swizzle[k];
            if (select < 4) {
                field[k] = channel[select];
                constant[k] = asBits(start[select]);
            } else {
                constant[k] = select == 4 ? 0u : asBits(1.0f);
            }
        }
    }
    inline __attribute__((always_inline)) void read(const UnormFields& u, const uint8_t* p, uint32_t out[4]) const {
        const uint64_t word = loadBits(p, u.bytes);
        uint32_t value[4];
        for (uint32_t c = 0; c < u.count; ++c) {
            const UnormFields::Field& f = u.field[c];
            const uint32_t v = uint32_t(word >> f.shift) & f.mask;
            value[c] = asBits(f.table ? f.table[v] : float(double(v) * f.inverse));
        }
        for (int k = 0; k < 4; ++k) out[k] = field[k] >= 0 ? value[field[k]] : constant[k];
    }
#if defined(__SSE2__)
    // read() of four texels of at most four bytes, texel k's components
    // into out[k]: each field of the four at once, the same table values
    // and products, the components turned into texels' rows at the end.
    inline __attribute__((always_inline)) void readFour(const UnormFields& u, const uint8_t* const at[4],
                                                        uint32_t (*out)[4]) const {
        // loadBits of the common sizes inline (a call each texel otherwise).
        const auto load = [&u](const uint8_t* p) __attribute__((always_inline)) {
            uint32_t v;
            if (u.bytes == 4) {
                std::memcpy(&v, p, 4);
            } else if (u.bytes == 2) {
                uint16_t h;
                std::memcpy(&h, p, 2);
                v = h;
            } else if (u.bytes == 1) {
                v = p[0];
            } else {
                v = uint32_t(loadBits(p, u.bytes));
            }
            return int32_t(v);
        };
        const __m128i word = _mm_setr_epi32(load(at[0]), load(at[1]), load(at[2]), load(at[3]));
        __m128 value[4];
        for (uint32_t c = 0; c < u.count; ++c) {
            const UnormFields::Field& f = u.field[c];
            const __m128i v =
                _mm_and_si128(_mm_srl_epi32(word, _mm_cvtsi32_si128(f.shift)), _mm_set1_epi32(int32_t(f.mask)));
            if (f.table) {
                alignas(16) uint32_t index[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(index), v);
                value[c] = _mm_setr_ps(f.table[index[0]], f.table[index[1]], f.table[index[2]], f.table[index[3]]);
            } else {
                // Fields under 24 bits: exact as signed words and doubles.
                const __m128d inverse = _mm_set1_pd(f.inverse);
                const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(v), inverse));
                const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(v, 8)), inverse));
                value[c] = _mm_movelh_ps(low, high);
            }
        }
        __m128 component[4];
        for (int k = 0; k < 4; ++k)
            component[k] = field[k] >= 0 ? value[field[k]] : _mm_castsi128_ps(_mm_set1_epi32(int32_t(constant[k])));
        _MM_TRANSPOSE4_PS(component[0], component[1], component[2], component[3]);
        for (int k = 0; k < 4; ++k) _mm_storeu_ps(reinterpret_cast<float*>(out[k]), component[k]);
    }
#endif
};

// A channel's value as stored: clamped to what the channel holds.
uint32_t storedValue(const ColourLayout& l, float f, uint32_t bits) {
    const uint32_t mask = uint32_t(fieldMax(bits));
    switch (l.kind) {
    case ColourLayout::Unorm: return unorm(f, bits);
    case ColourLayout::Snorm: {
        const float v = std::isnan(f) ? 0.0f : std::fmin(std::fmax(f, -1.0f), 1.0f);
        return uint32_t(int32_t(std::llrint(double(v) * double(fieldMax(bits - 1))))) & mask;
    }
    case ColourLayout::Uint: return std::min<uint32_t>(asBits(f), mask);
    case ColourLayout::Sint: {
        const int64_t lo = -int64_t(fieldMax(bits - 1)) - 1, hi = int64_t(fieldMax(bits - 1));
        return uint32_t(std::min<int64_t>(std::max<int64_t>(int32_t(asBits(f)), lo), hi)) & mask;
    }
    case ColourLayout::Uscaled: return uint32_t(std::fmin(std::fmax(std::nearbyint(f), 0.0f), float(mask)));
    case ColourLayout::Sscaled: {
        const float hi = float(fieldMax(bits - 1));
        return uint32_t(int32_t(std::fmin(std::fmax(std::nearbyint(f), -hi - 1.0f), hi))) & mask;
    }
    default: return bits == 32 ? asBits(f) : bits == 16 ? simFloatToHalf(f) : floatToSmallFloat(f, bits);
    }
}

// Writes the channels of `mask` (bit per r, g, b, a); the others keep what
// the pixel held. Luminance and intensity take red.
void encodeColour(const ColourLayout& l, const float in[4], uint32_t mask, uint8_t* p) {
    if (l.fourBytes) {
#if defined(__SSE2__)
        // Each channel as unorm() converts it: clamped (NaN to 0), scaled,
        // rounded in the current mode. One channel at a time: the colour
        // was mostly just stored a channel at a time, and a load of all
        // four at once would wait for those stores to land.
        const auto byte = [&](uint32_t ch) {
            const __m128 clamped = _mm_min_ss(_mm_max_ss(_mm_set_ss(in[ch]), _mm_setzero_ps()), _mm_set_ss(1.0f));
            return uint32_t(_mm_cvtss_si32(_mm_mul_ss(clamped, _mm_set_ss(255.0f))));
        };
        if ((mask & 0xF) == 0xF) {
            // Every channel: the four bytes stored at once.
            const uint32_t word =
                byte(l.order[0]) | byte(l.order[1]) << 8 | byte(l.order[2]) << 16 | byte(l.order[3]) << 24;
            std::memcpy(p, &word, 4);
            return;
        }
        for (uint32_t c = 0; c < 4; ++c)
            if (mask >> l.order[c] & 1) p[c] = uint8_t(byte(l.order[c]));
        return;
#else
        for (uint32_t c = 0; c < 4; ++c)
            if (mask >> l.order[c] & 1) p[c] = uint8_t(unorm(in[l.order[c]], 8));
        return;
#endif
    }
    if (l.halves) {
        for (uint32_t c = 0; c < l.channels; ++c)
            if (mask >> l.order[c] & 1) {
                const uint16_t h = simFloatToHalf(in[l.order[c]]);
                std::memcpy(p + 2 * c, &h, 2);
            }
        return;
    }
    const uint32_t total = totalBits(l);
    if (l.kind == ColourLayout::SharedExponent) return;
    if (total > 64) {
        for (uint32_t c = 0; c < l.channels; ++c) {
            const uint8_t ch = l.order[c] >= 5 ? 0 : l.order[c];
            if (ch <= 3 && (mask >> ch & 1)) {
                const uint32_t v = storedValue(l, in[ch], 32);
                std::memcpy(p + 4 * c, &v, 4);
            }
        }
        return;
    }
    const uint32_t bytes = (total + 7) / 8;
    uint64_t word = loadBits(p, bytes);
    uint32_t at = 0;
    for (uint32_t c = 0; c < l.channels; ++c) {
        const uint32_t ch = l.order[c] >= 5 ? 0 : l.order[c], bits = l.bits[c];
        const uint64_t field = fieldMax(bits) << at;
        if (ch > 3) {
            word |= field;  // unused bits read as all ones
        } else if (mask >> ch & 1) {
            float f = in[ch];
            if (l.srgb && ch < 3) f = linearToSrgb(f);
            const uint32_t v = storedValue(l, f, bits);
            word = (word & ~field) | (uint64_t(v) << at & field);
        }
        at += bits;
    }
    std::memcpy(p, &word, bytes);
}

}  // namespace

bool simReadTexel(uint32_t format, const uint8_t* p, uint32_t out[4]) {
    ColourLayout l;
    if (!colourLayout(format, l)) return false;
    float v[4];
    decodeColour(l, p, v);
    for (int c = 0; c < 4; ++c) out[c] = asBits(v[c]);
    return true;
}

bool simWriteTexel(uint32_t format, const uint32_t in[4], uint32_t mask, uint8_t* p) {
    ColourLayout l;
    if (!colourLayout(format, l) || l.bits[0] == 64) return false;
    float v[4];
    for (int c = 0; c < 4; ++c) v[c] = asFloat(in[c]);
    encodeColour(l, v, mask, p);
    return true;
}

uint32_t simPlainTexelWords(uint32_t format, uint32_t* alphaOne) {
    ColourLayout l;
    if (!colourLayout(format, l) || l.srgb || !l.channels) return 0;
    if (l.kind != ColourLayout::Uint && l.kind != ColourLayout::Sint && l.kind != ColourLayout::Float) return 0;
    for (uint32_t c = 0; c < l.channels; ++c)
        if (l.bits[c] != 32 || l.order[c] != c) return 0;
    *alphaOne = integerKind(l) ? 1u : asBits(1.0f);
    return l.channels;
}

namespace {

// The logic operation of code `rop` on the stored bits of source s and
// destination d. The codes are the driver's: 0 copy, 1 invert, 2 copy
// inverted, 4 or, 5 or reverse, 6 or inverted, 8 and, 9 and reverse, 10 and
// inverted, 12 xor, 16 no-op, 20 nor, 24 nand, 28 equivalence, 30 clear, 31
// set; any other code writes the source.
uint64_t logicOp(uint8_t rop, uint64_t s, uint64_t d) {
    switch (rop) {
    case 1: return ~d;
    case 2: return ~s;
    case 4: return s | d;
    case 5: return s | ~d;
    case 6: return ~s | d;
    case 8: return s & d;
    case 9: return s & ~d;
    case 10: return ~s & d;
    case 12: return s ^ d;
    case 16: return d;
    case 20: return ~(s | d);
    case 24: return ~(s & d);
    case 28: return ~(s ^ d);
    case 30: return 0;
    case 31: return ~uint64_t(0);
    default: return s;
    }
}

#if defined(__SSE2__)
// A four-byte layout's pixel, every channel written, from the bits of four
// float channels: clamped (NaN to 0), scaled and rounded as encodeColour
// converts them, stored at once.
inline __attribute__((always_inline)) __m128i scaledBytes(__m128 v) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvtps_epi32(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)));
}
// The pixel's word of the RGBA bytes: the byte at c is channel order[c].
// RGBA and BGRA, nearly every such target, without a shift by a byte read
// from the layout per channel.
inline __attribute__((always_inline)) uint32_t orderedWord(const ColourLayout& l, uint32_t rgba) {
    uint32_t order;
    std::memcpy(&order, l.order, 4);
    if (order == 0x03020100u) return rgba;
    if (order == 0x03000102u) return (rgba & 0xFF00FF00u) | (rgba >> 16 & 0xFFu) | (rgba & 0xFFu) << 16;
    uint32_t word = 0;
    for (uint32_t c = 0; c < 4; ++c) word |= (rgba >> (8 * l.order[c]) & 0xFF) << (8 * c);
    return word;
}
void encodeFourBytes(const ColourLayout& l, __m128 v, uint8_t* p) {
    __m128i b = scaledBytes(v);
    b = _mm_packs_epi32(b, b);
    const uint32_t word = orderedWord(l, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(b, b))));
    std::memcpy(p, &word, 4);
}
// encodeFourBytes of four pixels' channels at once, each pixel of `lanes`
// stored at its own place (the places apart from each other).
void encodeFourPixels(const ColourLayout& l, const __m128 v[4], uint32_t lanes, uint8_t* const at[4]) {
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(scaledBytes(v[0]), scaledBytes(v[1])),
                                           _mm_packs_epi32(scaledBytes(v[2]), scaledBytes(v[3])));
    alignas(16) uint32_t rgba[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rgba), bytes);
    for (; lanes; lanes &= lanes - 1) {
        const int k = __builtin_ctz(lanes);
        const uint32_t word = orderedWord(l, rgba[k]);
        std::memcpy(at[k], &word, 4);
    }
}
// Four channels stored one at a time, as a vector: each loaded alone, since
// a load of all four at once waits for the four stores to land.
inline __attribute__((always_inline)) __m128 channelsOf(float r, float g, float b, float a) {
    return _mm_unpacklo_ps(_mm_unpacklo_ps(_mm_set_ss(r), _mm_set_ss(b)),
                           _mm_unpacklo_ps(_mm_set_ss(g), _mm_set_ss(a)));
}
inline __attribute__((always_inline)) __m128 channelsOf(const float c[4]) { return channelsOf(c[0], c[1], c[2], c[3]); }
inline __attribute__((always_inline)) __m128 channelsOf(const uint32_t c[4]) {
    return channelsOf(asFloat(c[0]), asFloat(c[1]), asFloat(c[2]), asFloat(c[3]));
}
void encodeFourBytes(const ColourLayout& l, const uint32_t colour[4], uint8_t* p) {
    encodeFourBytes(l, channelsOf(colour), p);
}

// The four channels' blend factor of `code` as blendFactor gives it for a
// colour channel (the saturate factor's colour value in all four).
inline __attribute__((always_inline)) __m128 blendFactors(uint8_t code, __m128 s, __m128 d, __m128 k) {
    const __m128 one = _mm_set1_ps(1.0f);
    const auto alphaOf = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); };
    switch (code) {
    case 1: return one;
    case 2: return s;
    case 3: return _mm_sub_ps(one, s);
    case 4: return alphaOf(s);
    case 5: return _mm_sub_ps(one, alphaOf(s));
    case 6: return alphaOf(d);
    case 7: return _mm_sub_ps(one, alphaOf(d));
    case 8: return d;
    case 9: return _mm_sub_ps(one, d);
    case 10: return _mm_min_ps(alphaOf(s), _mm_sub_ps(one, alphaOf(d)));
    case 11: return k;
    case 12: return _mm_sub_ps(one, k);
    case 13: return alphaOf(k);
    case 14: return _mm_sub_ps(one, alphaOf(k));
    default: return _mm_setzero_ps();
    }
}

// The same of the colour channels' code and the alpha channel's.
inline __attribute__((always_inline)) __m128 blendFactors(uint8_t rgb, uint8_t alpha, __m128 s, __m128 d, __m128 k) {
    const __m128 colour = blendFactors(rgb, s, d, k);
    if (rgb == alpha && rgb != 10) return colour;
    const __m128 a = alpha == 10 ? _mm_set1_ps(1.0f) : blendFactors(alpha, s, d, k);
    const __m128 lane3 = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    return _mm_or_ps(_mm_and_ps(lane3, a), _mm_andnot_ps(lane3, colour));
}

inline __attribute__((always_inline)) __m128 blendEquations(uint8_t eq, __m128 s, __m128 sf, __m128 d, __m128 df) {
    switch (eq) {
    case 1: return _mm_sub_ps(_mm_mul_ps(s, sf), _mm_mul_ps(d, df));
    case 2: return _mm_sub_ps(_mm_mul_ps(d, df), _mm_mul_ps(s, sf));
    case 3: return _mm_max_ps(s, d);
    case 4: return _mm_min_ps(s, d);
    default: return _mm_add_ps(_mm_mul_ps(s, sf), _mm_mul_ps(d, df));
    }
}

// The output merger's blend into a four-byte pixel, every channel written,
// no logic operation and no second source: the four channels at once. The
// same bytes as the blend a channel at a time: the source is clamped (NaN to
// 0), the destination, the clamped constant and so every factor lie in
// [0, 1], so each channel's float operations are the same and no NaN
// arises; where the two ways order a zero and a negative zero differently
// (the packed maximum and minimum), the stored byte is 0 either way.
inline __attribute__((always_inline)) __m128 blendedChannels(const ColourLayout& l, const SimBlend& b,
                                                             const uint32_t colour[4], const float konst[4],
                                                             const uint8_t* p) {
    const __m128 s = _mm_min_ps(_mm_max_ps(channelsOf(colour), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    // The stored bytes as channels: RGBA and BGRA straight from the table
    // into their lanes.
    const float* const v = kUnorm8.value;
    uint32_t order;
    std::memcpy(&order, l.order, 4);
    __m128 d;
    if (order == 0x03020100u) {
        d = channelsOf(v[p[0]], v[p[1]], v[p[2]], v[p[3]]);
    } else if (order == 0x03000102u) {
        d = channelsOf(v[p[2]], v[p[1]], v[p[0]], v[p[3]]);
    } else {
        float stored[4];
        for (uint32_t c = 0; c < 4; ++c) stored[l.order[c]] = v[p[c]];
        d = channelsOf(stored);
    }
    // Addition of the two as they are (GL_ONE, GL_ONE): a factor of one
    // changes no value that lies in [0, 1], so the sum's bits are those of
    // the products' sum.
    if (b.srcRgb == 1 && b.dstRgb == 1 && b.srcAlpha == 1 && b.dstAlpha == 1 && b.equationRgb == 0 &&
        b.equationAlpha == 0)
        return _mm_add_ps(s, d);
    const __m128 k = _mm_loadu_ps(konst);
    const __m128 sf = blendFactors(b.srcRgb, b.srcAlpha, s, d, k), df = blendFactors(b.dstRgb, b.dstAlpha, s, d, k);
    __m128 result = blendEquations(b.equationRgb, s, sf, d, df);
    if (b.equationAlpha != b.equationRgb) {
        const __m128 lane3 = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
        result =
            _mm_or_ps(_mm_and_ps(lane3, blendEquations(b.equationAlpha, s, sf, d, df)), _mm_andnot_ps(lane3, result));
    }
    return result;
}
void blendFourBytes(const ColourLayout& l, const SimBlend& b, const uint32_t colour[4], const float konst[4],
                    uint8_t* p) {
    encodeFourBytes(l, blendedChannels(l, b, colour, konst, p), p);
}
#endif

// Writes the source through the logic operation: the source's stored bits
// against the pixel's, in the channels of `mask` (normalized layouts only;
// a float target takes the source as it is).
void encodeLogicOp(const ColourLayout& l, const float in[4], uint32_t mask, uint8_t rop, uint8_t* p) {
    if (l.kind != ColourLayout::Unorm || rop == 0) {
        encodeColour(l, in, mask, p);
        return;
    }
    uint32_t total = 0;
    for (uint32_t c = 0; c < l.channels; ++c) total += l.bits[c];
    const uint32_t bytes = (total + 7) / 8;
    const uint64_t dst = loadBits(p, bytes);
    uint8_t source[8];
    std::memcpy(source, p, bytes);
    encodeColour(l, in, 0xF, source);
    const uint64_t result = logicOp(rop, loadBits(source, bytes), dst);
    uint64_t word = dst;
    uint32_t at = 0;
    for (uint32_t c = 0; c < l.channels; ++c) {
        const uint32_t ch = l.order[c];
        const uint64_t field = ((uint64_t(1) << l.bits[c]) - 1) << at;
        if (ch > 3)
            word |= field;  // unused bits read as all ones
        else if (mask >> ch & 1)
            word = (word & ~field) | (result & field);
        at += l.bits[c];
    }
    std::memcpy(p, &word, bytes);
}

// A compare function code of the output merger and the samplers, on
// values of any one type (two ints compare as the same ints as doubles).
template <typename T>
inline bool compareAs(uint8_t func, T a, T b) {
    switch (func & 7) {
    case 0: return false;
    case 1: return a < b;
    case 2: return a == b;
    case 3: return a <= b;
    case 4: return a > b;
    case 5: return a != b;
    case 6: return a >= b;
    default: return true;
    }
}

inline bool compareInts(uint8_t func, int a, int b) { return compareAs(func, a, b); }

bool compare(uint8_t func, double a, double b) { return compareAs(func, a, b); }

// Depth values as the depth formats store them.
struct DepthFormat {
    uint32_t bits;  // 16 or 24 bits of unorm, or 32 of float
    bool isFloat;
    uint32_t shift = 0;  // the depth's lowest bit in its word (a stencil byte below it)
};

bool depthFormat(uint32_t format, DepthFormat& d) {
    switch (format) {
    case 145: d = {16, false}; return true;
    case 134:
    case 402: d = {24, false}; return true;
    case 403: d = {24, false, 8}; return true;  // the stencil in the low byte
    case 119:
    case 404: d = {32, true}; return true;
    default: return false;
    }
}

// The stored word of a fixed-point depth.
uint32_t storedDepth(const DepthFormat& d, const uint8_t* p) {
    if (d.bits == 16) {
        uint16_t h;
        std::memcpy(&h, p, 2);
        return h;
    }
    uint32_t w;
    std::memcpy(&w, p, 4);
    return (w >> d.shift) & ((1u << d.bits) - 1);
}

double readDepth(const DepthFormat& d, const uint8_t* p) {
    if (d.isFloat) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    return double(storedDepth(d, p)) / double((1u << d.bits) - 1);
}

// Whether a new depth word passes func against the depth at p. Fixed-point
// depths compare as their stored words: both are counts of the same step, so
// the words' order and equality are those of the values.
inline bool depthPasses(uint8_t func, const DepthFormat& d, uint32_t stored, const uint8_t* p) {
    return d.isFloat ? compare(func, double(asFloat(stored)), readDepth(d, p))
                     : compare(func, double(stored), double(storedDepth(d, p)));
}

// ---------------------------------------------------------------------------
// Texture sampling.

// The block-compressed formats the texture unit reads: 4 x 4 texels a
// block (ASTC's blocks of their own extents), decoded whole.
enum class BlockKind : uint8_t {
    Astc,
    Bc1,
    Bc2,
    Bc3,
    Bc4,
    Bc4Signed,
    Bc5,
    Bc5Signed,
    Bc6h,
    Bc6hSigned,
    Bc7,
    Etc2,
    Etc2Punchthrough,
    Etc2Eac,
    Eac11,
    Eac11Signed,
    EacRg11,
    EacRg11Signed,
};

struct BlockFormat {
    BlockKind kind;
    bool srgb;                      // the colour channels are sRGB-encoded
    bool luminance;                 // the first channel is luminance (and the second alpha)
    uint8_t width = 4, height = 4;  // the texels of a block across and down
    uint8_t depth = 1;              // and deep (the volume ASTC formats)
};

constexpr uint32_t kMostBlockTexels = 216;  // ASTC 6 x 6 x 6

// Block extents of the formats, from the chip's format table.
struct BlockExtent {
    uint8_t width, height, depth;
};
constexpr BlockExtent kBlockExtents[] = {
#define SIM_FORMAT_EXTENT(value, name, mapped, f2d, sa, ds, cf, mask, flags, bw, bh, bd, cls, bits, uav, mode) \
    {bw, bh, bd},
#define SIM_FORMAT_NO_EXTENT(value, bits) {0, 0, 0},
    HSF_FORMAT_LIST(SIM_FORMAT_EXTENT, SIM_FORMAT_NO_EXTENT)
#undef SIM_FORMAT_EXTENT
#undef SIM_FORMAT_NO_EXTENT
};

// The ASTC formats: two-dimensional ones of 4 x 4 to 12 x 12 texels a
// block and volume ones of 3 x 3 x 3 to 6 x 6 x 6, the linear ones and their
// sRGB forms.
constexpr uint32_t kAstcFirst = 321, kAstcLast = 334, kAstcSrgbFirst = 337, kAstcSrgbLast = 350;
constexpr uint32_t kAstc3dFirst = 353, kAstc3dLast = 362, kAstc3dSrgbFirst = 369, kAstc3dSrgbLast = 378;

bool blockFormat(uint32_t format, BlockFormat& b) {
    const bool astcSrgb = (format >= kAstcSrgbFirst && format <= kAstcSrgbLast) ||
                          (format >= kAstc3dSrgbFirst && format <= kAstc3dSrgbLast);
    const bool astc =
        astcSrgb || (format >= kAstcFirst && format <= kAstcLast) || (format >= kAstc3dFirst && format <= kAstc3dLast);
    if (astc && format < sizeof kBlockExtents / sizeof kBlockExtents[0]) {
        const BlockExtent& e = kBlockExtents[format];
        if (!e.width || !e.height || !e.depth || uint32_t(e.width) * e.height * e.depth > kMostBlockTexels)
            return false;
        b = {BlockKind::Astc, astcSrgb, false, e.width, e.height, e.depth};
        return true;
    }
    switch (format) {
    case 201: b = {BlockKind::Bc1, false, false}; return true;
    case 202: b = {BlockKind::Bc1, true, false}; return true;
    case 203: b = {BlockKind::Bc2, false, false}; return true;
    case 204: b = {BlockKind::Bc2, true, false}; return true;
    case 205: b = {BlockKind::Bc3, false, false}; return true;
    case 206: b = {BlockKind::Bc3, true, false}; return true;
    case 207: b = {BlockKind::Bc4, false, false}; return true;
    case 208: b = {BlockKind::Bc4Signed, false, false}; return true;
    case 209: b = {BlockKind::Bc4, false, true}; return true;
    case 210: b = {BlockKind::Bc4Signed, false, true}; return true;
    case 211: b = {BlockKind::Bc5, false, false}; return true;
    case 212: b = {BlockKind::Bc5Signed, false, false}; return true;
    case 213: b = {BlockKind::Bc5, false, true}; return true;
    case 214: b = {BlockKind::Bc5Signed, false, true}; return true;
    case 215: b = {BlockKind::Bc6h, false, false}; return true;
    case 216: b = {BlockKind::Bc6hSigned, false, false}; return true;
    case 217: b = {BlockKind::Bc7, false, false}; return true;
    case 218: b = {BlockKind::Bc7, true, false}; return true;
    case 255: b = {BlockKind::Etc2, false, false}; return true;
    case 256: b = {BlockKind::Etc2, true, false}; return true;
    case 257: b = {BlockKind::Etc2Eac, false, false}; return true;
    case 258: b = {BlockKind::Etc2Eac, true, false}; return true;
    case 259: b = {BlockKind::Eac11, false, false}; return true;
    case 260: b = {BlockKind::EacRg11, false, false}; return true;
    case 261: b = {BlockKind::Eac11Signed, false, false}; return true;
    case 262: b = {BlockKind::EacRg11Signed, false, false}; return true;
    case 263: b = {BlockKind::Etc2Punchthrough, false, false}; return true;
    case 264: b = {BlockKind::Etc2Punchthrough, true, false}; return true;
    default: return false;
    }
}

// The texels of a block across (x), down (y) and deep (z): 1, 1 and 1, or
// the block extents of a block format.
void blockExtentsOf(uint32_t format, uint32_t& across, uint32_t& down, uint32_t* deep = nullptr) {
    BlockFormat b;
    const bool block = blockFormat(format, b);
    across = block ? b.width : 1;
    down = block ? b.height : 1;
    if (deep) *deep = block ? b.depth : 1;
}

// An ASTC block decoded by the public codec: a decompress-only context per
// block extent and profile, kept for as long as the library lives, used
// under g_astcLock (the simulated GPU runs one draw at a time, under its
// lock, but the bands of a draw and the groups of a dispatch may run on
// several threads at once, and a context decodes one block at a time). The linear
// formats decode with the HDR profile, which also carries every LDR block
// (as 16-bit unorm values), into floats; the sRGB ones with the LDR sRGB
// profile, also into floats, made linear at that precision (not from
// bytes). False for a block the codec refuses.
struct KeptAstcContext {
    uint8_t width, height, depth;
    bool srgb;
    astcenc_context* context;
};
// Never destroyed as a static (draws may run while statics go): the library's
// last destructor frees the contexts when it is unloaded.
KeptAstcContext* g_keptAstc = new KeptAstcContext[32]();
uint32_t g_keptAstcCount = 0;
std::mutex g_astcLock;

__attribute__((destructor(101))) void freeAstcContextsAtUnload() {
    std::lock_guard<std::mutex> hold(g_astcLock);
    for (uint32_t i = 0; i < g_keptAstcCount; ++i) astcenc_context_free(g_keptAstc[i].context);
    g_keptAstcCount = 0;
    delete[] g_keptAstc;
    g_keptAstc = nullptr;
}

bool decodeAstcBlock(const BlockFormat& f, const uint8_t* block, float out[kMostBlockTexels][4]) {
    std::lock_guard<std::mutex> hold(g_astcLock);
    KeptAstcContext* const kept = g_keptAstc;
    if (!kept) return false;
    uint32_t& keptCount = g_keptAstcCount;
    astcenc_context* context = nullptr;
    for (uint32_t i = 0; i < keptCount && !context; ++i)
        if (kept[i].width == f.width && kept[i].height == f.height && kept[i].depth == f.depth &&
            kept[i].srgb == f.srgb)
            context = kept[i].context;
    if (!context) {
        astcenc_config config;
        if (keptCount == 32 ||
            astcenc_config_init(f.srgb ? ASTCENC_PRF_LDR_SRGB : ASTCENC_PRF_HDR, f.width, f.height, f.depth,
                                ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS ||
            astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
            return false;
        kept[keptCount++] = {f.width, f.height, f.depth, f.srgb, context};
    }
    const uint32_t texels = uint32_t(f.width) * f.height * f.depth;
    // The block's slices one after another, each row-major.
    void* slices[6];
    for (uint32_t z = 0; z < f.depth && z < 6; ++z) slices[z] = out[size_t(z) * f.width * f.height];
    astcenc_image image{f.width, f.height, f.depth, ASTCENC_TYPE_F32, slices};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const bool ok = astcenc_decompress_image(context, block, 16, &image, &swizzle, 0) == ASTCENC_SUCCESS;
    astcenc_decompress_reset(context);
    if (ok && f.srgb)
        for (uint32_t i = 0; i < texels; ++i)
            for (int c = 0; c < 3; ++c) out[i][c] = srgbToLinear(out[i][c]);
    return ok;
}

float signedByte(int8_t v) { return std::fmax(float(v) / 127.0f, -1.0f); }

// The texels of one block (row-major) as the shader reads them:
// normalized, float or signed values, sRGB colours made linear, the
// channels a format lacks 0 and its missing alpha 1; the block's own texels
// alone are written (its width by height by depth). False for a block the
// decoder refuses.
bool decodeBlock(const BlockFormat& f, const uint8_t* block, float out[kMostBlockTexels][4]) {
    if (f.kind == BlockKind::Astc) return decodeAstcBlock(f, block, out);
    uint8_t rgba[64];
    bool bytes = true;
    std::memset(rgba, 0, sizeof rgba);
    for (int i = 0; i < 16; ++i) out[i][0] = out[i][1] = out[i][2] = 0.0f, out[i][3] = 1.0f;
    switch (f.kind) {
    case BlockKind::Bc1: dxt1DecodeRgbaBlock(block, rgba); break;
    case BlockKind::Bc2: dxt3DecodeBlock(block, rgba); break;
    case BlockKind::Bc3: dxt5DecodeBlock(block, rgba); break;
    case BlockKind::Bc7: bc7DecodeBlock(block, rgba); break;
    case BlockKind::Etc2: etc2DecodeColourBlock(block, false, rgba); break;
    case BlockKind::Etc2Punchthrough: etc2DecodeColourBlock(block, true, rgba); break;
    case BlockKind::Etc2Eac:
        etc2DecodeColourBlock(block + 8, false, rgba);
        eacDecodeAlphaBlock(block, rgba);
        break;
    default: bytes = false; break;
    }
    if (bytes) {
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 4; ++c) {
                const float v = float(rgba[4 * i + c]) / 255.0f;
                out[i][c] = f.srgb && c < 3 ? srgbToLinear(v) : v;
            }
        return true;
    }
    float channel[2][16] = {};
    uint32_t channels = 1;
    switch (f.kind) {
    case BlockKind::Bc4: {
        uint8_t v[16];
        rgtcDecodeRedBlock(block, v);
        for (int i = 0; i < 16; ++i) channel[0][i] = float(v[i]) / 255.0f;
        break;
    }
    case BlockKind::Bc4Signed: {
        int8_t v[16];
        rgtcDecodeSignedRedBlock(block, v);
        for (int i = 0; i < 16; ++i) channel[0][i] = signedByte(v[i]);
        break;
    }
    case BlockKind::Bc5: {
        uint8_t v[32];
        rgtcDecodeRedGreenBlock(block, v);
        for (int i = 0; i < 32; ++i) channel[i & 1][i >> 1] = float(v[i]) / 255.0f;
        channels = 2;
        break;
    }
    case BlockKind::Bc5Signed: {
        int8_t v[32];
        rgtcDecodeSignedRedGreenBlock(block, v);
        for (int i = 0; i < 32; ++i) channel[i & 1][i >> 1] = signedByte(v[i]);
        channels = 2;
        break;
    }
    case BlockKind::Eac11:
    case BlockKind::EacRg11: {
        channels = f.kind == BlockKind::EacRg11 ? 2 : 1;
        for (uint32_t c = 0; c < channels; ++c) {
            uint16_t v[16];
            eacDecodeUnsigned11Block(block + 8 * c, v);
            for (int i = 0; i < 16; ++i) channel[c][i] = float(v[i]) / 65535.0f;
        }
        break;
    }
    case BlockKind::Eac11Signed:
    case BlockKind::EacRg11Signed: {
        channels = f.kind == BlockKind::EacRg11Signed ? 2 : 1;
        for (uint32_t c = 0; c < channels; ++c) {
            int16_t v[16];
            eacDecodeSigned11Block(block + 8 * c, v);
            for (int i = 0; i < 16; ++i) channel[c][i] = std::fmax(float(v[i]) / 32767.0f, -1.0f);
        }
        break;
    }
    case BlockKind::Bc6h:
    case BlockKind::Bc6hSigned: {
        // A block of a reserved mode reads as zeros.
        Texel4f t[16] = {};
        bc6hDecodeBlock(f.kind == BlockKind::Bc6hSigned, block, t);
        for (int i = 0; i < 16; ++i) out[i][0] = t[i].r, out[i][1] = t[i].g, out[i][2] = t[i].b;
        return true;
    }
    default: return true;
    }
    for (int i = 0; i < 16; ++i) {
        if (f.luminance) {
            out[i][0] = out[i][1] = out[i][2] = channel[0][i];
            if (channels == 2) out[i][3] = channel[1][i];
        } else {
            for (uint32_t c = 0; c < channels; ++c) out[i][c] = channel[c][i];
        }
    }
    return true;
}

// The channels (bit 0 red .. bit 3 alpha) a block format holds; the
// luminance forms hold luminance in red and (two channels) alpha.
uint32_t blockChannels(const BlockFormat& f) {
    switch (f.kind) {
    case BlockKind::Bc4:
    case BlockKind::Bc4Signed:
    case BlockKind::Eac11:
    case BlockKind::Eac11Signed: return 1;
    case BlockKind::Bc5:
    case BlockKind::Bc5Signed: return f.luminance ? 9 : 3;
    case BlockKind::EacRg11:
    case BlockKind::EacRg11Signed: return 3;
    case BlockKind::Bc6h:
    case BlockKind::Bc6hSigned:
    case BlockKind::Etc2: return 7;
    default: return 0xF;
    }
}

uint32_t blockBytes(BlockKind k) {
    switch (k) {
    case BlockKind::Bc1:
    case BlockKind::Bc4:
    case BlockKind::Bc4Signed:
    case BlockKind::Etc2:
    case BlockKind::Etc2Punchthrough:
    case BlockKind::Eac11:
    case BlockKind::Eac11Signed: return 8;
    default: return 16;
    }
}

// Blocks decoded lately, by their bytes: a texture's draws read its blocks
// again draw after draw (each draw's texture unit keeps its own by address),
// while a texture holds far fewer distinct blocks than its reads decode. A
// decode is the same for the same bytes of one block format, so those are
// the key. Up to kKeptDecodeFloats floats of texels; when full, emptied.
// Under one lock, not held while a block decodes.
struct KeptDecodes {
    struct Key {
        uint64_t bytes[2];
        uint64_t format;  // the BlockFormat's fields
        bool operator==(const Key& o) const {
            return bytes[0] == o.bytes[0] && bytes[1] == o.bytes[1] && format == o.format;
        }
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            uint64_t h = k.format * 0x9E3779B97F4A7C15ull;
            h = (h ^ k.bytes[0]) * 0xBF58476D1CE4E5B9ull;
            h = (h ^ (h >> 31) ^ k.bytes[1]) * 0x94D049BB133111EBull;
            return size_t(h ^ (h >> 29));
        }
    };
    std::unordered_map<Key, size_t, Hash> at;  // the first float of a block's texels
    std::vector<float> texels;
};
constexpr size_t kKeptDecodeFloats = size_t(4) << 20;
std::mutex g_keptDecodesLock;
// Never destroyed as a static (draws may run while statics go): freed when
// the library is unloaded.
KeptDecodes* g_keptDecodes = new KeptDecodes;

__attribute__((destructor(101))) void freeKeptBlockDecodesAtUnload() {
    std::lock_guard<std::mutex> hold(g_keptDecodesLock);
    delete g_keptDecodes;
    g_keptDecodes = nullptr;
}

// decodeBlock through the kept decodes.
bool decodeBlockKept(const BlockFormat& f, const uint8_t* block, float (*out)[4]) {
    KeptDecodes::Key key{{0, 0},
                         uint64_t(f.kind) | uint64_t(f.srgb) << 8 | uint64_t(f.luminance) << 9 |
                             uint64_t(f.width) << 16 | uint64_t(f.height) << 24 | uint64_t(f.depth) << 32};
    std::memcpy(key.bytes, block, blockBytes(f.kind));
    const size_t floats = 4 * size_t(f.width) * f.height * f.depth;
    {
        std::lock_guard<std::mutex> hold(g_keptDecodesLock);
        if (const KeptDecodes* const kept = g_keptDecodes) {
            const auto found = kept->at.find(key);
            if (found != kept->at.end()) {
                std::memcpy(out, kept->texels.data() + found->second, floats * sizeof(float));
                return true;
            }
        }
    }
    if (!decodeBlock(f, block, out)) return false;
    std::lock_guard<std::mutex> hold(g_keptDecodesLock);
    KeptDecodes* const kept = g_keptDecodes;
    // Gone at unload; kept by another thread meanwhile.
    if (!kept || kept->at.count(key)) return true;
    if (kept->texels.size() + floats > kKeptDecodeFloats) {
        kept->at.clear();
        kept->texels.clear();
    }
    kept->at.emplace(key, kept->texels.size());
    kept->texels.insert(kept->texels.end(), &out[0][0], &out[0][0] + floats);
    return true;
}

// wrapCoord with the clamps' bounds of its size given: lo = 0.5 / size and
// hi = 1 - 0.5 / size.
inline __attribute__((always_inline)) float wrapCoordWithin(SimWrap w, float c, float lo, float hi, bool& border) {
    border = false;
    switch (w) {
    case SimWrap::Repeat: return c - floorOf(c);
    case SimWrap::MirroredRepeat: {
        const float t = c - 2.0f * floorOf(c * 0.5f);
        return t > 1.0f ? 2.0f - t : t;
    }
    case SimWrap::MirrorClampToEdge: c = std::fabs(c); [[fallthrough]];
    case SimWrap::ClampToEdge:
    case SimWrap::SeamlessCube:
    case SimWrap::Clamp: return clampBetween(c, lo, hi);
    case SimWrap::ClampToBorder:
        // The nearest texel of a coordinate of 1 is the one past the last
        // (its index is the size): the border, as any past it.
        if (c < 0.0f || c >= 1.0f) border = true;
        return c;
    }
    return c;
}

inline __attribute__((always_inline)) float wrapCoord(SimWrap w, float c, uint32_t size, bool& border) {
    const float n = float(size);
    return wrapCoordWithin(w, c, 0.5f / n, 1.0f - 0.5f / n, border);
}

// Integer texel index along an axis for a texel coordinate u (in texels).
int32_t wrapTexel(SimWrap w, int32_t i, uint32_t size) {
    const int32_t n = int32_t(size);
    switch (w) {
    case SimWrap::Repeat: return ((i % n) + n) % n;
    case SimWrap::MirroredRepeat: {
        const int32_t period = 2 * n;
        int32_t t = ((i % period) + period) % period;
        return t >= n ? period - 1 - t : t;
    }
    case SimWrap::MirrorClampToEdge: i = i < 0 ? -1 - i : i; [[fallthrough]];
    case SimWrap::SeamlessCube:
    case SimWrap::ClampToEdge: return std::min(std::max(i, 0), n - 1);
    case SimWrap::ClampToBorder:
    case SimWrap::Clamp: return i < 0 || i >= n ? -1 : i;
    }
    return i;
}

// The index along an axis of a level: as wrapTexel, but a level that keeps
// its border reads its border texels (-1 and the size) in the clamped modes.
int32_t levelTexel(SimWrap w, int32_t i, uint32_t size, bool border) {
    if (border && (w == SimWrap::Clamp || w == SimWrap::ClampToBorder)) return std::min(std::max(i, -1), int32_t(size));
    return wrapTexel(w, i, size);
}

// A layer index the pixel code gives: an integer, or (from code that leaves
// it a float) a float rounded to the nearest layer.
int64_t layerIndex(uint32_t bits) {
    const int32_t i = int32_t(bits);
    if (i > -0x800000 && i < 0x800000) return i;
    const float f = asFloat(bits);
    return std::isnan(f) ? 0 : int64_t(floorOf(std::fmin(std::fmax(f, -1e9f), 1e9f) + 0.5f));
}

// The coordinates in [0, 1] of a direction projected onto one face of a cube
// (+x, -x, +y, -y, +z, -z), whether or not it points at that face.
inline __attribute__((always_inline)) void faceProject(uint32_t face, const float c[3], float& s, float& t) {
    float sc, tc, ma;
    switch (face) {
    case 0: sc = -c[2], tc = -c[1], ma = c[0]; break;
    case 1: sc = c[2], tc = -c[1], ma = -c[0]; break;
    case 2: sc = c[0], tc = c[2], ma = c[1]; break;
    case 3: sc = c[0], tc = -c[2], ma = -c[1]; break;
    case 4: sc = c[0], tc = -c[1], ma = c[2]; break;
    default: sc = -c[0], tc = -c[1], ma = -c[2]; break;
    }
    ma = std::fabs(ma) > 0.0f ? std::fabs(ma) : 1.0f;
    s = (sc / ma + 1.0f) * 0.5f;
    t = (tc / ma + 1.0f) * 0.5f;
}

// The face of a cube a direction points at (+x, -x, +y, -y, +z, -z) and the
// face's coordinates in [0, 1].
inline __attribute__((always_inline)) uint32_t cubeFace(const float c[3], float& s, float& t) {
    const float ax = std::fabs(c[0]), ay = std::fabs(c[1]), az = std::fabs(c[2]);
    const uint32_t face = ax >= ay && ax >= az ? (c[0] >= 0 ? 0 : 1)
                          : ay >= az           ? (c[1] >= 0 ? 2 : 3)
                                               : (c[2] >= 0 ? 4 : 5);
    faceProject(face, c, s, t);
    return face;
}

#if defined(__SSE2__)
// cubeFace of four directions side by side, lane by lane the same bits: the
// same compares (a NaN fails each), negations and division.
inline __attribute__((always_inline)) void cubeFaces(__m128 x, __m128 y, __m128 z, int32_t face[4], float s[4],
                                                     float t[4]) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
    const __m128 zero = _mm_setzero_ps();
    const auto pick = [](__m128 mask, __m128 a, __m128 b) __attribute__((always_inline)) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    };
    const __m128 ax = _mm_and_ps(x, magnitude), ay = _mm_and_ps(y, magnitude), az = _mm_and_ps(z, magnitude);
    const __m128 onX = _mm_and_ps(_mm_cmpge_ps(ax, ay), _mm_cmpge_ps(ax, az));
    const __m128 onY = _mm_andnot_ps(onX, _mm_cmpge_ps(ay, az));
    const __m128 onZ = _mm_andnot_ps(_mm_or_ps(onX, onY), _mm_castsi128_ps(_mm_set1_epi32(-1)));
    const __m128 xUp = _mm_cmpge_ps(x, zero), yUp = _mm_cmpge_ps(y, zero), zUp = _mm_cmpge_ps(z, zero);
    const __m128 up = pick(onX, xUp, pick(onY, yUp, zUp));
    const __m128i index = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_castps_si128(onY), _mm_set1_epi32(2)),
                                                    _mm_and_si128(_mm_castps_si128(onZ), _mm_set1_epi32(4))),
                                       _mm_andnot_si128(_mm_castps_si128(up), _mm_set1_epi32(1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(face), index);
    const __m128 nx = _mm_xor_ps(x, sign), ny = _mm_xor_ps(y, sign), nz = _mm_xor_ps(z, sign);
    // Faces +x, -x: (-z, -y), (z, -y); +y, -y: (x, z), (x, -z); +z, -z:
    // (x, -y), (-x, -y).
    const __m128 sc = pick(onX, pick(xUp, nz, z), pick(onY, x, pick(zUp, x, nx)));
    const __m128 tc = pick(onY, pick(yUp, z, nz), ny);
    __m128 ma = pick(onX, ax, pick(onY, ay, az));
    ma = pick(_mm_cmpgt_ps(ma, zero), ma, _mm_set1_ps(1.0f));
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    _mm_storeu_ps(s, _mm_mul_ps(_mm_add_ps(_mm_div_ps(sc, ma), one), half));
    _mm_storeu_ps(t, _mm_mul_ps(_mm_add_ps(_mm_div_ps(tc, ma), one), half));
}
#endif

// The direction that points at coordinates (s, t) of a face, the inverse of
// cubeFace; coordinates past the face's edges point into the faces beside it.
void cubeDirection(uint32_t face, float s, float t, float c[3]) {
    const float sc = 2.0f * s - 1.0f, tc = 2.0f * t - 1.0f;
    switch (face) {
    case 0: c[0] = 1.0f, c[1] = -tc, c[2] = -sc; break;
    case 1: c[0] = -1.0f, c[1] = -tc, c[2] = sc; break;
    case 2: c[0] = sc, c[1] = 1.0f, c[2] = tc; break;
    case 3: c[0] = sc, c[1] = -1.0f, c[2] = -tc; break;
    case 4: c[0] = sc, c[1] = -tc, c[2] = 1.0f; break;
    default: c[0] = -sc, c[1] = -tc, c[2] = -1.0f; break;
    }
}

}  // namespace

// The texture unit of one stage: reads the textures and samplers its
// descriptors give, whichever stage it serves.
class SimStageTextureUnit : public EuTextureUnit {
public:
    SimStageTextureUnit(const std::vector<SimTexture>& textures, const std::vector<SimSampler>& samplers)
        : textures_(textures), samplers_(samplers) {}

    bool sample(const EuSampleRequest& request, uint32_t out[4], std::string& message) override {
        std::fill(std::begin(offset_), std::end(offset_), 0);
        face_ = -1;
        texelSample_ = forcedSample_;
        if (request.kind == EuSampleRequest::Gather || request.kind == EuSampleRequest::GatherOffsets ||
            request.kind == EuSampleRequest::Lod) {
            if (request.texture < textures_.size() && textures_[request.texture].null) {
                nullSample(textures_[request.texture], out);
                return true;
            }
            if (request.texture >= textures_.size() || textures_[request.texture].levels.empty()) {
                message = "sample of texture slot " + std::to_string(request.texture) + ", which has no texture";
                return false;
            }
            static const SimSampler kDefault;
            const SimSampler& sm = request.sampler < samplers_.size() ? samplers_[request.sampler] : kDefault;
            return request.kind == EuSampleRequest::Lod ? levels(request, textures_[request.texture], sm, out)
                                                        : gather(request, textures_[request.texture], sm, out, message);
        }
        if (request.texture < textures_.size() && textures_[request.texture].null) {
            nullSample(textures_[request.texture], out);
            return true;
        }
        if (request.texture >= textures_.size() || textures_[request.texture].levels.empty()) {
            message = "sample of texture slot " + std::to_string(request.texture) + ", which has no texture";
            return false;
        }
        const SimTexture& t = textures_[request.texture];
        static const SimSampler kDefault;
        const SimSampler& sm = request.sampler < samplers_.size() ? samplers_[request.sampler] : kDefault;
        if (nearestTexel(request, t, sm, out)) return true;
        const SimTextureKind kind = t.kind;
        const bool array =
            kind == SimTextureKind::Array1D || kind == SimTextureKind::Array2D || kind == SimTextureKind::CubeArray;
        const bool cube = kind == SimTextureKind::Cube || kind == SimTextureKind::CubeArray;
        // Coordinates the kind reads; then a layer (arrays); then a bias or
        // level, then a compare's reference.
        const uint32_t axes = kind == SimTextureKind::OneD || kind == SimTextureKind::Array1D ? 1
                              : kind == SimTextureKind::Volume || cube                        ? 3
                                                                                              : 2;
        // Texel offsets (SMP_PO): one signed integer an axis, the layer's
        // excepted, after the coordinates and a bias, level or fetch level
        // and before a compare's reference; an array's layer comes last,
        // behind them all. They move the texels chosen at whichever level
        // is read. They are taken out here, so that the parameters read
        // below are those of the plain sample (a fetch's layer after its
        // level, another sample's right after the coordinates).
        EuSampleRequest q = request;
        const bool fetch = q.kind == EuSampleRequest::Fetch || q.kind == EuSampleRequest::FetchLevelZero;
        if (q.offsets) {
            const uint32_t reference = q.compare ? 1 : 0, layer = array ? 1 : 0;
            if (cube || q.count < axes + reference + layer + 1) {
                message = cube ? "texel offsets on a cube texture" : "texel offsets without their parameters";
                return false;
            }
            const uint32_t first = q.count - layer - reference - axes;
            for (uint32_t a = 0; a < axes; ++a) offset_[a] = int32_t(q.params[first + a]);
            // What follows the offsets moves down over them.
            for (uint32_t k = first; k + axes < q.count; ++k) q.params[k] = q.params[k + axes];
            q.count -= axes;
        }
        // An array's layer comes last, behind a bias or level and a
        // compare's reference: it moves up behind the coordinates, where
        // the reading below takes it.
        if (array && !fetch && q.count > axes + 1) {
            const uint32_t l = q.params[q.count - 1];
            for (uint32_t k = q.count - 1; k > axes; --k) q.params[k] = q.params[k - 1];
            q.params[axes] = l;
        }
        float c[4] = {};
        const bool lodParam = q.kind == EuSampleRequest::Bias || q.kind == EuSampleRequest::Level;
        const uint32_t extra = (lodParam ? 1u : 0u) + (q.compare ? 1u : 0u);
        const uint32_t coords = q.count > extra ? q.count - extra : 0;
        for (uint32_t k = 0; k < std::min(coords, 4u); ++k) c[k] = asFloat(q.params[k]);
        // The bias or level arrives in signed 5.8 fixed point.
        const float lodValue =
            lodParam && coords < q.count ? float(int32_t(q.params[coords] << 19) >> 19) / 256.0f : 0.0f;
        compare_ = q.compare && sm.compare;
        compareFunc_ = sm.compareFunc;
        compareFail_ = sm.compareFailValue;
        expansion_ = sm.depthExpansion;
        reference_ = q.compare && q.count ? asFloat(q.params[q.count - 1]) : 0.0f;
        borderFor(t.levels[0].surface.format, sm);
        float colour[4];
        if (q.kind == EuSampleRequest::Fetch || q.kind == EuSampleRequest::FetchLevelZero ||
            q.kind == EuSampleRequest::FetchSample) {
            // Integer coordinates (a volume's slice third), then the level;
            // an array's layer comes last, after the level.
            const uint32_t fetchAxes = kind == SimTextureKind::Volume ? 3 : std::min(axes, 2u);
            const bool withLevel = q.kind == EuSampleRequest::Fetch && q.count > fetchAxes;
            const uint32_t level = withLevel ? q.params[fetchAxes] : 0;
            // A fetch of one sample names it right behind the coordinates,
            // before an array's layer; the layer moved up above, the sample
            // is last.
            if (q.kind == EuSampleRequest::FetchSample && q.count > fetchAxes)
                texelSample_ = int64_t(std::min<uint32_t>(q.params[q.count - 1], 0x7FFFFFFFu));
            if (level >= t.levels.size()) {
                std::fill(out, out + 4, 0u);
                return true;
            }
            const SimTextureLevel& l = t.levels[level];
            auto param = [&](uint32_t k) { return k < q.count ? int64_t(int32_t(q.params[k])) : 0; };
            const int64_t x = param(0) + offset_[0], y = fetchAxes > 1 ? param(1) + offset_[1] : 0;
            const int64_t slice = fetchAxes > 2 ? param(2) + offset_[2]
                                  : array       ? param(fetchAxes + (withLevel ? 1 : 0))
                                                : 0;
            if (x < 0 || y < 0 || slice < 0 || x >= l.width || y >= l.height || slice >= l.depth) {
                // Outside the level a colour texel of zeros is read: a
                // format without alpha still gives its one, as the unit's
                // typed loads do.
                const TexelFormat& known = texelFormatOf(l.surface.format);
                if (!known.colour || known.blocks) {
                    std::fill(out, out + 4, 0u);
                    return true;
                }
                static constexpr uint8_t kZeros[16] = {};
                decodeColour(known.layout, kZeros, colour);
            } else if (!texel(l, uint32_t(slice), int32_t(x), int32_t(y), colour, message)) {
                return false;
            }
        } else {
            // The layer of an array (a cube array's is its first face).
            int64_t layer = 0;
            if (array && coords > axes) layer = layerIndex(q.params[cube ? 3 : axes]);
            float d[2][3];
            const uint32_t face = faceCoords(q, cube, c, d);
            const SimTextureLevel& base = t.levels[0];
            float lod = 0.0f;
            // The level picks nothing where one level is read and the
            // filter is the same both sides of it.
            const bool lodRead = (sm.mipFilter != 0 && t.levels.size() > 1) || sm.linearMag != sm.linearMin;
            if (q.kind == EuSampleRequest::Level) {
                lod = lodValue;
            } else if (q.kind != EuSampleRequest::LevelZero && lodRead) {
                lod = implicitLod(t, d, cube ? 2 : axes);
                if (q.kind == EuSampleRequest::Bias) lod += lodValue;
            }
            lod += sm.bias;
            lod = clampBetween(lod, sm.minLod, sm.maxLod);
            if (t.unnormalized || sm.unnormalized) {
                c[0] /= float(base.width);
                if (axes > 1) c[1] /= float(base.height);
                if (kind == SimTextureKind::Volume) c[2] /= float(base.depth);
            }
            if (array || cube) {
                const int64_t faces = cube ? 6 : 1;
                layer = std::min<int64_t>(std::max<int64_t>(layer, 0), int64_t(base.depth) - faces);
                layer = std::max<int64_t>(layer, 0) + face;
            }
            slice_ = uint32_t(layer);
            face_ = cube ? int32_t(face) : -1;
            volume_ = kind == SimTextureKind::Volume;
            const bool magnify = lod <= 0.0f;
            const bool linear = magnify ? sm.linearMag : sm.linearMin;
            const uint32_t last = uint32_t(t.levels.size() - 1);
            if (magnify || sm.mipFilter == 0 || last == 0) {
                if (!filtered(t.levels[0], sm, linear, c, colour, message)) return false;
            } else if (sm.mipFilter == 1) {
                const uint32_t level = std::min(uint32_t(std::max(0.0f, std::ceil(lod + 0.5f) - 1.0f)), last);
                if (!filtered(t.levels[level], sm, linear, c, colour, message)) return false;
            } else {
                const float l = std::fmin(lod, float(last));
                const uint32_t l0 = uint32_t(floorOf(l)), l1 = std::min(l0 + 1, last);
                const float f = l - float(l0);
                float a[4], b[4];
                if (!filtered(t.levels[l0], sm, linear, c, a, message) ||
                    !filtered(t.levels[l1], sm, linear, c, b, message))
                    return false;
                for (int k = 0; k < 4; ++k) colour[k] = a[k] + (b[k] - a[k]) * f;
            }
        }
        // An integer texture's one is the integer 1.
        const TexelFormat& base = texelFormatOf(t.levels[0].surface.format);
        const bool integer = base.colour && integerKind(base.layout);
        for (int k = 0; k < 4; ++k) {
            const uint8_t select = t.swizzle[k];
            out[k] = select < 4 ? asBits(colour[select]) : select == 4 ? 0u : integer ? 1u : asBits(1.0f);
        }
        return true;
    }

    // The plain nearest samples of a draw's lanes: what the texture, its
    // base level, its format and its address tables give every lane is
    // looked up once; each lane then finds its face, layer and texel. A lane
    // whose texel the general road reads otherwise (a coordinate past the
    // level, a NaN, a layer past the allocation) is asked of it alone.
    bool sampleLanes(const EuSampleRequest& shape, const uint32_t* params, uint32_t n, uint32_t (*out)[4],
                     std::string& message) override {
        FetchLanes fetch;
        if (fetchLanes(shape, fetch)) {
            for (uint32_t l = 0; l < n; ++l) {
                if (fetchLane(fetch, params, n, l, out[l])) continue;
                EuSampleRequest q;
                laneRequest(shape, params, n, l, q);
                if (!sample(q, out[l], message)) return false;
            }
            return true;
        }
        const NearestLanes* const kept = keptNearestLanes(shape);
        if (!kept) return EuTextureUnit::sampleLanes(shape, params, n, out, message);
        const NearestLanes& plan = *kept;
        // A 2D texture of four bytes a texel (a drawn image's): its level
        // read in place, each channel's byte through the table.
        const bool flatBytes =
            !plan.cube && !plan.array && !plan.volume && !plan.blocks && plan.layout && plan.layout->fourBytes;
        if (flatBytes)
            return lanesOf(shape, params, n, out, message,
                           [&](uint32_t l) { return flatByteLane(plan, params, n, l, out[l]); });
        // Each shape's lanes in a loop of their own, its tests made once.
        if (plan.cube)
            return plan.array ? cubeLanes<true>(shape, plan, params, n, out, message)
                              : cubeLanes<false>(shape, plan, params, n, out, message);
        return plan.array ? lanesOf(shape, params, n, out, message,
                                    [&](uint32_t l) { return nearestLane<true>(plan, params, n, l, out[l]); })
                          : lanesOf(shape, params, n, out, message,
                                    [&](uint32_t l) { return nearestLane<false>(plan, params, n, l, out[l]); });
    }

private:
    // The lanes of a sampleLanes call, each read by `lane` or, where it
    // reads no texel, asked of sample() alone.
    template <typename Lane>
    inline __attribute__((always_inline)) bool lanesOf(const EuSampleRequest& shape, const uint32_t* params, uint32_t n,
                                                       uint32_t (*out)[4], std::string& message, const Lane& lane) {
        for (uint32_t l = 0; l < n; ++l) {
            if (lane(l)) continue;
            EuSampleRequest q;
            laneRequest(shape, params, n, l, q);
            if (!sample(q, out[l], message)) return false;
        }
        return true;
    }

    // The plain nearest sample of a one-level (or unfiltered between
    // levels) 2D colour texture, as the general road below takes it: a
    // drawn image (glDrawPixels, blits of the GL driver) reads one a pixel.
    // False, with nothing written, where the sample needs more than that:
    // offsets, a compare, an expansion, a border, several samples a texel,
    // a level the filter picks, or a texel index the general road makes a
    // border texel of.
    bool nearestTexel(const EuSampleRequest& q, const SimTexture& t, const SimSampler& sm, uint32_t out[4]) {
        if ((q.kind != EuSampleRequest::Implicit && q.kind != EuSampleRequest::LevelZero) || q.offsets || q.compare ||
            t.kind != SimTextureKind::TwoD || sm.linearMag || sm.linearMin || sm.depthExpansion ||
            (sm.mipFilter != 0 && t.levels.size() > 1) || sm.wrap[0] == SimWrap::ClampToBorder ||
            sm.wrap[1] == SimWrap::ClampToBorder || texelSample_ >= 0)
            return false;
        const SimTextureLevel& l = t.levels[0];
        if (!l.width || !l.height || l.border || l.borderRows || !l.depth || !l.surface.size || l.surface.msaa)
            return false;
        const TexelFormat& known = texelFormatOf(l.surface.format);
        if (!known.colour || known.blocks) return false;
        float c[2] = {q.count > 0 ? asFloat(q.params[0]) : 0.0f, q.count > 1 ? asFloat(q.params[1]) : 0.0f};
        if (t.unnormalized || sm.unnormalized) {
            c[0] /= float(l.width);
            c[1] /= float(l.height);
        }
        int32_t i[2];
        for (int a = 0; a < 2; ++a) {
            const uint32_t size = a ? l.height : l.width;
            bool border;
            // The wraps left keep u within [0, 1] but for NaNs, which the
            // general road turns into border texels.
            const float nearest = floorOf(inTexels(wrapCoord(sm.wrap[a], c[a], size, border), size));
            if (!(nearest >= 0.0f && nearest <= float(size))) return false;
            i[a] = std::min(int32_t(nearest), int32_t(size) - 1);
        }
        if (l.height <= 1) i[1] = 0;
        const uint8_t* p = offsetsOf(l.surface).sample(l.surface, i[0], i[1], 0);
        if (!p) return false;
        float colour[4];
        decodeColour(known.layout, p, colour);
        const bool integer = integerKind(known.layout);
        for (int k = 0; k < 4; ++k) {
            const uint8_t select = t.swizzle[k];
            out[k] = select < 4 ? asBits(colour[select]) : select == 4 ? 0u : integer ? 1u : asBits(1.0f);
        }
        return true;
    }

    // A descriptor without memory reads zeros through its swizzle, whose
    // constant selections still apply (one as a float: it has no format).
    static void nullSample(const SimTexture& t, uint32_t out[4]) {
        for (int k = 0; k < 4; ++k) out[k] = t.swizzle[k] == 5 ? asBits(1.0f) : 0u;
    }
    static uint32_t axesOf(SimTextureKind kind) {
        const bool cube = kind == SimTextureKind::Cube || kind == SimTextureKind::CubeArray;
        return kind == SimTextureKind::OneD || kind == SimTextureKind::Array1D ? 1
               : kind == SimTextureKind::Volume || cube                        ? 3
                                                                               : 2;
    }

    // A cube's coordinates become those of the face the direction points at
    // (returned), and the differences the face's; others stay as they are.
    static uint32_t faceCoords(const EuSampleRequest& q, bool cube, float c[4], float d[2][3]) {
        for (int a = 0; a < 3; ++a) d[0][a] = q.ddx[a], d[1][a] = q.ddy[a];
        if (!cube) return 0;
        float dir[3] = {c[0], c[1], c[2]}, s, u;
        const uint32_t face = cubeFace(dir, s, u);
        // The face's coordinates at the neighbour, for the level: on the face
        // this pixel reads, also where the neighbour's direction points at
        // another (near an edge the differences of two faces' coordinates
        // would pick a level far too high). A pixel's differences run to its
        // neighbour: code scales each pixel's direction by its own largest
        // component, so a direction a difference beyond the quad is none of
        // its pixels'.
        for (int k = 0; k < 2; ++k) {
            float* dd = d[k];
            const float other[3] = {c[0] + dd[0], c[1] + dd[1], c[2] + dd[2]};
            float ns, nu;
            faceProject(face, other, ns, nu);
            dd[0] = ns - s, dd[1] = nu - u, dd[2] = 0.0f;
        }
        c[0] = s, c[1] = u, c[2] = 0.0f;
        return face;
    }

    // The level the differences d pick over `used` axes of the base level,
    // before bias and clamps.
    static float implicitLod(const SimTexture& t, const float d[2][3], uint32_t used) {
        const SimTextureLevel& base = t.levels[0];
        const float size[3] = {t.unnormalized ? 1.0f : float(base.width), t.unnormalized ? 1.0f : float(base.height),
                               t.kind == SimTextureKind::Volume ? float(base.depth) : 0.0f};
        float dx2 = 0.0f, dy2 = 0.0f;
        for (uint32_t a = 0; a < used; ++a) {
            dx2 += d[0][a] * size[a] * d[0][a] * size[a];
            dy2 += d[1][a] * size[a] * d[1][a] * size[a];
        }
        // The unit holds the level in fixed point with 8 fraction bits, the
        // form a level handed to it takes: a level it computes and the same
        // level computed by code from the gradients pick the same texels.
        const float rho = std::sqrt(maxOf(dx2, dy2));
        return rho > 0.0f ? float(std::nearbyint(double(std::log2(rho)) * 256.0) / 256.0) : -1000.0f;
    }

    // The level query: the level a sample picks (the sampler's bias and
    // clamps, then the texture's levels; 0 without mipmaps) in unsigned 4.8
    // fixed point, and the level before the clamps in signed 10.8, split
    // into its low 16 bits and its top two.
    bool levels(const EuSampleRequest& q, const SimTexture& t, const SimSampler& sm, uint32_t out[4]) {
        const bool cube = t.kind == SimTextureKind::Cube || t.kind == SimTextureKind::CubeArray;
        float c[4] = {}, d[2][3];
        for (uint32_t k = 0; k < std::min(q.count, 3u); ++k) c[k] = asFloat(q.params[k]);
        faceCoords(q, cube, c, d);
        const float computed = implicitLod(t, d, cube ? 2 : axesOf(t.kind)) + sm.bias;
        float clamped = std::fmin(std::fmax(computed, sm.minLod), sm.maxLod);
        clamped = sm.mipFilter == 0 ? 0.0f : std::fmin(std::fmax(clamped, 0.0f), float(t.levels.size() - 1));
        // The nearest level's filter reads one level: the one a sample
        // takes (see sample()).
        if (sm.mipFilter == 1) clamped = std::fmax(0.0f, std::ceil(clamped + 0.5f) - 1.0f);
        const double top = double((1 << 17) - 1) / 256.0, bottom = -double(1 << 17) / 256.0;
        const int32_t level = int32_t(std::nearbyint(std::fmin(std::fmax(double(computed), bottom), top) * 256.0));
        out[0] = uint32_t(std::min(std::nearbyint(double(clamped) * 256.0), 4095.0));
        out[1] = uint32_t(level) & 0xFFFF;
        out[2] = (uint32_t(level) >> 16) & 3;
        out[3] = 0;
        return true;
    }

    // The gathers: component q.component of four texels of the base level
    // (each compared with the reference in a compare gather), through the
    // texture's swizzle.
    bool gather(const EuSampleRequest& q, const SimTexture& t, const SimSampler& sm, uint32_t out[4],
                std::string& message) {
        const SimTextureKind kind = t.kind;
        if (kind == SimTextureKind::OneD || kind == SimTextureKind::Array1D || kind == SimTextureKind::Volume) {
            message = "a gather of a texture that is not two-dimensional";
            return false;
        }
        const bool cube = kind == SimTextureKind::Cube || kind == SimTextureKind::CubeArray;
        const bool array = kind == SimTextureKind::Array2D || kind == SimTextureKind::CubeArray;
        const bool spread = q.kind == EuSampleRequest::GatherOffsets;
        // The coordinates, the packed offsets, the reference, the layer.
        const uint32_t axes = cube ? 3 : 2;
        uint32_t at = axes;
        uint32_t packed[2] = {0, 0};
        if (q.offsets && !cube)
            for (uint32_t k = 0; k < (spread ? 2u : 1u); ++k) packed[k] = at < q.count ? q.params[at++] : 0;
        const float reference = q.compare && at < q.count ? asFloat(q.params[at++]) : 0.0f;
        int64_t layer = array && at < q.count ? layerIndex(q.params[at]) : 0;
        float c[4] = {};
        for (uint32_t k = 0; k < axes && k < q.count; ++k) c[k] = asFloat(q.params[k]);
        float d[2][3];
        const uint32_t face = faceCoords(q, cube, c, d);
        // A four-texel fetch of a level reads the nearest level the sampler's
        // range and mip filter allow; every other gather reads the base level.
        uint32_t levelRead = 0;
        if (q.level != 0.0f && sm.mipFilter != 0) {
            const float lod = std::fmin(std::fmax(q.level, sm.minLod), sm.maxLod);
            levelRead = uint32_t(std::fmin(std::fmax(floorOf(lod + 0.5f), 0.0f), float(t.levels.size() - 1)));
        }
        const SimTextureLevel& l = t.levels[levelRead];
        if (array || cube) {
            const int64_t faces = cube ? 6 : 1;
            layer = std::min<int64_t>(std::max<int64_t>(layer, 0), int64_t(l.depth) - faces);
            layer = std::max<int64_t>(layer, 0) + face;
        }
        compare_ = q.compare && sm.compare;
        compareFunc_ = sm.compareFunc;
        compareFail_ = sm.compareFailValue;
        reference_ = reference;
        expansion_ = sm.depthExpansion;
        borderFor(l.surface.format, sm);
        if (t.unnormalized || sm.unnormalized) c[0] /= float(l.width), c[1] /= float(l.height);
        // Texel (i0, j0) of the footprint about c and the offset (ou, ov).
        int32_t i0[2];
        for (int a = 0; a < 2; ++a) {
            const uint32_t size = a ? l.height : l.width;
            const float u = wrappedCoordinate(sm.wrap[a], c[a]);
            i0[a] = int32_t(floorOf(u * float(size) - 0.5f));
        }
        auto signedField = [](uint32_t word, uint32_t at, uint32_t width) {
            return int32_t(word << (32 - at - width)) >> (32 - width);
        };
        // The gather's texels in its order: (0, 1), (1, 1), (1, 0), (0, 0).
        const int32_t corner[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        // Footprint k of the spread form lands where texel (0,0), (1,0),
        // (0,1), (1,1) of the plain gather goes.
        const uint32_t spreadPlace[4] = {3, 2, 0, 1};
        ColourLayout layout;
        const bool integer = colourLayout(l.surface.format, layout) && integerKind(layout);
        const uint8_t select = t.swizzle[q.component & 3];
        for (uint32_t k = 0; k < 4; ++k) {
            int32_t x, y;
            uint32_t place = k;
            if (spread) {
                x = i0[0] + signedField(packed[0], 4 * k, 4);
                y = i0[1] + signedField(packed[1], 4 * k, 4);
                place = spreadPlace[k];
            } else {
                x = i0[0] + corner[k][0] + (q.offsets ? signedField(packed[0], 0, 6) : 0);
                y = i0[1] + corner[k][1] + (q.offsets ? signedField(packed[0], 6, 6) : 0);
            }
            x = levelTexel(sm.wrap[0], x, l.width, l.border);
            y = levelTexel(sm.wrap[1], y, l.height, l.borderRows);
            float colour[4];
            if ((x < 0 && !l.border) || (y < 0 && !l.borderRows))
                borderTexel(colour);
            else if (!texel(l, uint32_t(layer), x, y, colour, message))
                return false;
            out[place] = select < 4 ? asBits(colour[select]) : select == 4 ? 0u : integer ? 1u : asBits(1.0f);
        }
        return true;
    }

    // What the format tables say of the format texels were read in last.
    struct TexelFormat {
        bool known = false;
        uint32_t format = 0;
        bool blocks = false, colour = false, depth = false;
        BlockFormat block{};
        ColourLayout layout{};
        DepthFormat depthFormat{0, false};
    } texelFormat_;
    const TexelFormat& texelFormatOf(uint32_t format) {
        TexelFormat& f = texelFormat_;
        if (f.known && f.format == format) return f;
        f.known = true;
        f.format = format;
        f.blocks = blockFormat(format, f.block);
        f.colour = !f.blocks && colourLayout(format, f.layout);
        f.depth = !f.blocks && !f.colour && depthFormat(format, f.depthFormat);
        return f;
    }

    bool texel(const SimTextureLevel& l, uint32_t slice, int32_t x, int32_t y, float out[4], std::string& message) {
        const TexelFormat& known = texelFormatOf(l.surface.format);
        if (known.blocks) return blockTexel(l, known.block, slice, x, y, out, message);
        const ColourLayout& layout = known.layout;
        const DepthFormat& depth = known.depthFormat;
        const bool colour = known.colour;
        if (!colour && !known.depth) {
            message = "sample of texture format " + std::to_string(l.surface.format) + ", which is not read";
            return false;
        }
        SimSurface surface = l.surface;
        const uint64_t skip = l.sliceStride * slice;
        x += l.border ? 1 : 0;
        y += l.borderRows ? 1 : 0;
        if (slice >= l.depth || skip >= surface.size) {
            message = "a texel outside its allocation";
            return false;
        }
        surface.bytes += skip;
        surface.size -= skip;
        // A multisample texel is the sample a fetch names; any other read
        // of it (the blit's resolve) averages its samples, taking sample 0
        // of integer and depth texels.
        const uint32_t sample = texelSample_ >= 0 ? uint32_t(texelSample_) : 0;
        const TexelOffsets& at = offsetsOf(l.surface);
        const uint8_t* p = at.sample(surface, x, y, sample);
        if (!p) {
            if (texelSample_ >= 0 && surface.msaa < 5 && uint32_t(texelSample_) >> surface.msaa) {
                std::fill(out, out + 4, 0.0f);
                return true;
            }
            message = "a texel outside its allocation";
            return false;
        }
        float d;
        if (colour && surface.msaa && texelSample_ < 0 && !integerKind(layout)) {
            float sum[4] = {};
            const uint32_t samples = 1u << surface.msaa;
            // The pixel's samples lie a step apart from sample 0 on: the
            // last one in the allocation puts all of them there.
            const uint64_t step = at.sampleStep(surface);
            if (!at.sample(surface, x, y, samples - 1)) {
                message = "a texel outside its allocation";
                return false;
            }
            // All samples decoded before any is summed: a sum read right
            // behind the decode's four stores would wait for them.
            float one[16][4];
            for (uint32_t k = 0; k < samples; ++k) decodeColour(layout, p + k * step, one[k]);
            for (uint32_t k = 0; k < samples; ++k)
                for (int c = 0; c < 4; ++c) sum[c] += one[k][c];
            for (int c = 0; c < 4; ++c) out[c] = sum[c] / float(samples);
            if (!expansion_) return true;
            const uint8_t first = layout.order[0];
            d = out[first <= 3 ? first : 0];
        } else if (colour) {
            decodeColour(layout, p, out);
            if (!expansion_) return true;
            if (expansion_ == 4) {
                // Luminance and alpha held in two channels: the first stored
                // channel in red, the second in green (the view's component
                // selection spreads them).
                const uint8_t l = layout.order[0], a = layout.channels > 1 ? layout.order[1] : 4;
                const float lum = out[l <= 3 ? l : 0], alpha = a <= 3 ? out[a] : 1.0f;
                out[0] = lum, out[1] = alpha, out[2] = 0.0f, out[3] = 1.0f;
                return true;
            }
            // A colour texel under an expansion (alpha, luminance and
            // intensity textures held in other formats) spreads the value
            // of its first stored channel.
            const uint8_t first = layout.order[0];
            d = out[first <= 3 ? first : 0];
        } else {
            // A depth texel, compared with the reference when the sample
            // asks, spread over the channels as the sampler's expansion says.
            d = float(readDepth(depth, p));
            if (compare_) {
                // The reference is clamped to the range of the stored
                // depths, float depths too (they stand for GL's fixed-point
                // depth formats as well).
                const float ref = clamp01(reference_);
                d = compare(compareFunc_, ref, d) ? 1.0f : compareFail_;
            }
        }
        out[0] = d;
        out[1] = out[2] = expansion_ >= 2 ? d : 0.0f;
        // An integer texture's one is the integer 1.
        out[3] = expansion_ == 1 || expansion_ == 2 ? d : colour && integerKind(layout) ? asFloat(1u) : 1.0f;
        if (expansion_ == 1) out[0] = 0.0f;
        return true;
    }

    // The address tables of the layouts texels were read in lately: a draw
    // mostly reads one or two levels (the linear mip filter's) through one
    // sampler, so the last one used is looked at first. Layouts the tables
    // do not place keep the surface's own addressing.
    struct TexelOffsets {
        SimSurfaceOffsets tables;
        bool own = false;  // the layout is addressed by simSurfaceSample
        uint8_t* sample(const SimSurface& s, int64_t x, int64_t y, uint32_t k) const {
            return own ? simSurfaceSample(s, x, y, k) : tables.sample(s, x, y, k);
        }
        uint64_t sampleStep(const SimSurface& s) const { return own ? simSurfaceSampleStep(s) : tables.sampleStep(); }
    };
    static constexpr uint32_t kTexelLayouts = 4;
    TexelOffsets texelOffsets_[kTexelLayouts];
    uint32_t lastOffsets_ = 0, nextOffsets_ = 0;
    const TexelOffsets& offsetsOf(const SimSurface& s) {
        if (texelOffsets_[lastOffsets_].tables.holds(s)) return texelOffsets_[lastOffsets_];
        for (uint32_t k = 0; k < kTexelLayouts; ++k)
            if (texelOffsets_[k].tables.holds(s)) return texelOffsets_[lastOffsets_ = k];
        TexelOffsets& o = texelOffsets_[lastOffsets_ = nextOffsets_];
        nextOffsets_ = (nextOffsets_ + 1) % kTexelLayouts;
        o.tables.take(s);
        // Pixels narrower than a byte have no place of their own.
        o.own = !o.tables.addressed() || s.bits % 8 || !s.bits;
        return o;
    }

    // What every lane of a plain nearest sample shares: the sample reads the
    // base level's nearest texel (no level is picked, no filter, offset,
    // compare, border or multisample texel), of a 2D, 2D array, cube, cube
    // array or 3D texture of a colour format (no expansion) or a depth
    // format (spread as its expansion says) the address tables place, or of
    // a block format (its blocks decoded through the kept ones).
    // The widest level whose texel coordinates in 256ths stay below 2^24.
    static constexpr uint32_t kNearestLanesMost = 1u << 16;
    // A coordinate in texels in whole 256ths, rounded as inTexels rounds
    // them (to the nearest, ties to even); negative for a NaN.
    static int64_t roundedSteps(double texels) {
        const double x = texels * 256.0;
#if defined(__SSE2__) && defined(__x86_64__)
        return _mm_cvtsd_si64(_mm_set_sd(x));
#else
        return x == x ? std::llrint(x) : -1;
#endif
    }
    struct NearestLanes {
        const SimTexture* texture;
        const SimTextureLevel* level;
        const TexelOffsets* offsets;     // null for a block format
        const ColourLayout* layout;      // a colour format's
        UnormFields unorm;               // its fields where they are all unsigned normalised
        UnormComponents components;      // and the result's components from them (with unorm)
        const DepthFormat* depthFormat;  // or a depth format's
        BlockFormat block;               // or a block format's (with blocks)
        SimWrap wrap[3];
        float lo[3], hi[3];  // the clamps' bounds on each axis (wrapCoordWithin)
        uint32_t count;
        uint8_t expansion;  // a depth texel's spread (SimSampler::depthExpansion)
        bool array, cube, volume, blocks, integer;
    };
    // nearestLanes of the request, kept from the last sample of the same
    // texture, sampler and shape (the draw's textures and samplers stay
    // as they are while the unit lives): null where it is not one. The
    // plan points into the unit's address tables and format entry, so it
    // is kept only while those still hold its level's layout and format.
    struct KeptLanes {
        bool valid = false, plain = false;
        EuSampleRequest::Kind kind = EuSampleRequest::Implicit;
        uint32_t texture = 0, sampler = 0, count = 0;
        bool offsets = false, compare = false;
        int64_t forced = -1;
        NearestLanes plan{};
    } keptLanes_;
    const NearestLanes* keptNearestLanes(const EuSampleRequest& q) {
        KeptLanes& k = keptLanes_;
        if (k.valid && k.kind == q.kind && k.texture == q.texture && k.sampler == q.sampler && k.count == q.count &&
            k.offsets == q.offsets && k.compare == q.compare && k.forced == forcedSample_) {
            if (!k.plain) return nullptr;
            const NearestLanes& plan = k.plan;
            const SimSurface& surface = plan.level->surface;
            if ((!plan.offsets || plan.offsets->tables.holds(surface)) &&
                (plan.blocks || (texelFormat_.known && texelFormat_.format == surface.format)))
                return &plan;
        }
        k.valid = true;
        k.kind = q.kind;
        k.texture = q.texture;
        k.sampler = q.sampler;
        k.count = q.count;
        k.offsets = q.offsets;
        k.compare = q.compare;
        k.forced = forcedSample_;
        k.plain = nearestLanes(q, k.plan);
        return k.plain ? &k.plan : nullptr;
    }

    bool nearestLanes(const EuSampleRequest& q, NearestLanes& plan) {
        if ((q.kind != EuSampleRequest::Implicit && q.kind != EuSampleRequest::LevelZero) || q.offsets || q.compare ||
            forcedSample_ >= 0 || q.texture >= textures_.size())
            return false;
        const SimTexture& t = textures_[q.texture];
        if (t.null || t.levels.empty() || t.unnormalized) return false;
        const SimTextureKind kind = t.kind;
        plan.cube = kind == SimTextureKind::Cube || kind == SimTextureKind::CubeArray;
        plan.array = kind == SimTextureKind::Array2D || kind == SimTextureKind::CubeArray;
        plan.volume = kind == SimTextureKind::Volume;
        if (!plan.cube && !plan.array && !plan.volume && kind != SimTextureKind::TwoD) return false;
        // The coordinates and an array's layer, nothing after them (a
        // layer among other parameters moves first).
        if (q.count != (plan.cube || plan.volume ? 3u : 2u) + (plan.array ? 1u : 0u)) return false;
        static const SimSampler kDefault;
        const SimSampler& sm = q.sampler < samplers_.size() ? samplers_[q.sampler] : kDefault;
        if (sm.linearMin || sm.linearMag || (sm.mipFilter != 0 && t.levels.size() > 1) || sm.unnormalized ||
            sm.wrap[0] == SimWrap::ClampToBorder || sm.wrap[1] == SimWrap::ClampToBorder ||
            (plan.volume && sm.wrap[2] == SimWrap::ClampToBorder))
            return false;
        const SimTextureLevel& l = t.levels[0];
        if (!l.width || !l.height || !l.depth || l.border || l.borderRows || l.surface.msaa || !l.surface.size ||
            l.width >= kNearestLanesMost || l.height >= kNearestLanesMost || l.depth >= kNearestLanesMost)
            return false;
        const TexelFormat& known = texelFormatOf(l.surface.format);
        plan.blocks = known.blocks;
        if (known.blocks) {
            // A block texel is its decoded block's, never expanded.
            plan.block = known.block;
            plan.offsets = nullptr;
            plan.layout = nullptr;
            plan.depthFormat = nullptr;
        } else {
            if (!(known.colour || known.depth) || (known.colour && sm.depthExpansion)) return false;
            const TexelOffsets& offsets = offsetsOf(l.surface);
            if (offsets.own) return false;
            plan.offsets = &offsets;
            plan.layout = known.colour ? &known.layout : nullptr;
            plan.depthFormat = known.colour ? nullptr : &known.depthFormat;
            if (known.colour) {
                if (unormFormat_ != l.surface.format || !unormKnown_) {
                    unorm_ = unormFieldsOf(known.layout);
                    unormFormat_ = l.surface.format;
                    unormKnown_ = true;
                }
                plan.unorm = unorm_;
                if (plan.unorm.count) plan.components = UnormComponents(plan.unorm, t.swizzle);
            }
        }
        plan.texture = &t;
        plan.level = &l;
        plan.wrap[0] = sm.wrap[0];
        plan.wrap[1] = sm.wrap[1];
        plan.wrap[2] = sm.wrap[2];
        const uint32_t sizes[3] = {l.width, l.height, l.depth};
        for (int a = 0; a < 3; ++a) {
            const float n = float(sizes[a]);
            plan.lo[a] = 0.5f / n;
            plan.hi[a] = 1.0f - 0.5f / n;
        }
        plan.count = q.count;
        plan.expansion = sm.depthExpansion;
        plan.integer = known.colour && integerKind(known.layout);
        return true;
    }
    // Lane l of a plain nearest sample, read as sample() reads it; false,
    // with nothing written, where the general road reads no texel of the
    // level or reads it through a check that fails.
    // Array: plan.array, known where the lanes' loop is made (a cube's
    // lanes take cubeLanes).
    template <bool Array>
    inline __attribute__((always_inline)) bool nearestLane(const NearestLanes& plan, const uint32_t* params, uint32_t n,
                                                           uint32_t l, uint32_t out[4]) {
        const SimTextureLevel& lv = *plan.level;
        float c[3] = {asFloat(params[l]), asFloat(params[n + l]),
                      plan.count > 2 ? asFloat(params[2 * size_t(n) + l]) : 0.0f};
        int64_t layer = Array ? layerIndex(params[size_t(plan.count - 1) * n + l]) : 0;
        if (Array) {
            layer = std::min<int64_t>(std::max<int64_t>(layer, 0), int64_t(lv.depth) - 1);
            layer = std::max<int64_t>(layer, 0);
        } else if (plan.volume) {
            // The slice as filtered() takes it, rounded as the two axes below.
            bool border;
            const int64_t steps = roundedSteps(
                double(wrapCoordWithin(plan.wrap[2], c[2], plan.lo[2], plan.hi[2], border)) * double(lv.depth));
            if (steps < 0 || (steps >> 8) > int64_t(lv.depth)) return false;
            layer = std::min(steps >> 8, int64_t(lv.depth) - 1);
        }
        return planeTexel(plan, c, layer, out);
    }

    // The lanes of a plain nearest sample of a cube or cube array texture:
    // four lanes' faces found side by side, then each lane's texel.
    template <bool Array>
    bool cubeLanes(const EuSampleRequest& shape, const NearestLanes& plan, const uint32_t* params, uint32_t n,
                   uint32_t (*out)[4], std::string& message) {
        const int64_t top = int64_t(plan.level->depth) - 6;
        const uint32_t* const layers = params + size_t(plan.count - 1) * n;
#if defined(__SSE2__)
        const bool sideBySide = wrapsSideBySide(plan.wrap[0]) && wrapsSideBySide(plan.wrap[1]);
#endif
        for (uint32_t l0 = 0; l0 < n; l0 += 4) {
            const uint32_t m = std::min(4u, n - l0);
            int32_t face[4];
            float s[4], t[4];
#if defined(__SSE2__)
            if (m == 4) {
                const auto row = [&](uint32_t k) __attribute__((always_inline)) {
                    return _mm_loadu_ps(reinterpret_cast<const float*>(params + size_t(k) * n + l0));
                };
                cubeFaces(row(0), row(1), row(2), face, s, t);
            } else
#endif
            {
                for (uint32_t k = 0; k < m; ++k) {
                    const uint32_t l = l0 + k;
                    const float c[3] = {asFloat(params[l]), asFloat(params[n + l]), asFloat(params[2 * size_t(n) + l])};
                    face[k] = int32_t(cubeFace(c, s[k], t[k]));
                }
            }
            if (plan.unorm.count) {
                // The four texels' places first, then their reads: the
                // loads of one lane need not wait on the last one's.
                const uint8_t* at[4];
                int64_t layer[4];
                for (uint32_t k = 0; k < m; ++k) {
                    layer[k] = Array ? layerIndex(layers[l0 + k]) : 0;
                    layer[k] = std::min<int64_t>(std::max<int64_t>(layer[k], 0), top);
                    layer[k] = std::max<int64_t>(layer[k], 0) + face[k];
                }
#if defined(__SSE2__)
                if (m == 4 && sideBySide) {
                    int32_t x[4], y[4];
                    const SimTextureLevel& lv = *plan.level;
                    const int found = axisTexels(plan, 0, _mm_loadu_ps(s), lv.width, x) &
                                      axisTexels(plan, 1, _mm_loadu_ps(t), lv.height, y);
                    for (uint32_t k = 0; k < 4; ++k)
                        at[k] = found >> k & 1 ? texelAt(plan, x[k], lv.height <= 1 ? 0 : y[k], layer[k]) : nullptr;
                } else
#endif
                {
                    for (uint32_t k = 0; k < m; ++k) {
                        const float c[2] = {s[k], t[k]};
                        at[k] = planeTexelAt(plan, c, layer[k]);
                    }
                }
#if defined(__SSE2__)
                if (m == 4 && at[0] && at[1] && at[2] && at[3] && plan.unorm.bytes <= 4)
                    plan.components.readFour(plan.unorm, at, out + l0);
                else
#endif
                    for (uint32_t k = 0; k < m; ++k)
                        if (at[k]) plan.components.read(plan.unorm, at[k], out[l0 + k]);
                for (uint32_t k = 0; k < m; ++k) {
                    if (at[k]) continue;
                    EuSampleRequest q;
                    laneRequest(shape, params, n, l0 + k, q);
                    if (!sample(q, out[l0 + k], message)) return false;
                }
                continue;
            }
            for (uint32_t k = 0; k < m; ++k) {
                const uint32_t l = l0 + k;
                int64_t layer = Array ? layerIndex(layers[l]) : 0;
                layer = std::min<int64_t>(std::max<int64_t>(layer, 0), top);
                layer = std::max<int64_t>(layer, 0) + face[k];
                const float c[2] = {s[k], t[k]};
                if (planeTexel(plan, c, layer, out[l])) continue;
                EuSampleRequest q;
                laneRequest(shape, params, n, l, q);
                if (!sample(q, out[l], message)) return false;
            }
        }
        return true;
    }

    // The texel at coordinates c of slice `layer` of a plain nearest
    // sample's level, as nearestLane reads it.
    inline __attribute__((always_inline)) bool planeTexel(const NearestLanes& plan, const float c[2], int64_t layer,
                                                          uint32_t out[4]) {
        if (plan.unorm.count) {
            const uint8_t* const p = planeTexelAt(plan, c, layer);
            if (!p) return false;
            plan.components.read(plan.unorm, p, out);
            return true;
        }
        const SimTextureLevel& lv = *plan.level;
        int32_t i[2];
        if (!planeTexelPlace(plan, c, i)) return false;
        const uint32_t slice = uint32_t(layer);
        float colour[4];
        if (plan.blocks) {
            // A block the decoder refuses (or a texel past the allocation)
            // is the general road's to report.
            std::string ignored;
            if (!blockTexel(lv, plan.block, slice, i[0], i[1], colour, ignored)) return false;
            swizzled(*plan.texture, plan.integer, colour, out);
            return true;
        }
        const uint64_t skip = lv.sliceStride * slice;
        if (slice >= lv.depth || skip >= lv.surface.size) return false;
        SimSurface surface = lv.surface;
        surface.bytes += skip;
        surface.size -= skip;
        const uint8_t* p = plan.offsets->sample(surface, i[0], i[1], 0);
        if (!p) return false;
        if (plan.layout) {
            decodeColour(*plan.layout, p, colour);
        } else {
            // The depth spread over the channels as texel() spreads it.
            const float d = float(readDepth(*plan.depthFormat, p));
            const uint8_t e = plan.expansion;
            colour[0] = e == 1 ? 0.0f : d;
            colour[1] = colour[2] = e >= 2 ? d : 0.0f;
            colour[3] = e == 1 || e == 2 ? d : 1.0f;
        }
        swizzled(*plan.texture, plan.integer, colour, out);
        return true;
    }
    // Where the texel of planeTexel lies, for a colour format that is not a
    // block format; null where planeTexel reads no texel of the level.
    inline __attribute__((always_inline)) const uint8_t* planeTexelAt(const NearestLanes& plan, const float c[2],
                                                                      int64_t layer) const {
        int32_t i[2];
        return planeTexelPlace(plan, c, i) ? texelAt(plan, i[0], i[1], layer) : nullptr;
    }
    // The column and row of planeTexel's texel; false where it reads none.
    inline __attribute__((always_inline)) bool planeTexelPlace(const NearestLanes& plan, const float c[2],
                                                               int32_t i[2]) const {
        const SimTextureLevel& lv = *plan.level;
        for (int a = 0; a < 2; ++a) {
            const uint32_t size = a ? lv.height : lv.width;
            bool border;
            // The wraps left give a coordinate in [0, 1] (or a NaN), so the
            // rounded count of 256ths lies below 2^24 (the plan takes no
            // larger level) and its quotient by 256 is exact in floats, its
            // floor the count's top bits.
            const int64_t steps = roundedSteps(
                double(wrapCoordWithin(plan.wrap[a], c[a], plan.lo[a], plan.hi[a], border)) * double(size));
            if (steps < 0 || (steps >> 8) > int64_t(size)) return false;
            i[a] = std::min(int32_t(steps >> 8), int32_t(size) - 1);
        }
        if (lv.height <= 1) i[1] = 0;
        return true;
    }

#if defined(__SSE2__)
    // The wraps whose coordinates four lanes take side by side (axisTexels).
    static bool wrapsSideBySide(SimWrap w) {
        return w == SimWrap::Repeat || w == SimWrap::ClampToEdge || w == SimWrap::SeamlessCube || w == SimWrap::Clamp ||
               w == SimWrap::MirrorClampToEdge;
    }
    // The texel indices along axis `a` of four lanes' coordinates, as
    // planeTexelAt finds them (the wrap's coordinate, its rounded count of
    // 256ths, the index from the count's top bits), for a wrap of
    // wrapsSideBySide; the lanes whose index it finds as bits of the mask
    // returned (none: a NaN, a count past the size).
    static inline __attribute__((always_inline)) int axisTexels(const NearestLanes& plan, int a, __m128 c,
                                                                uint32_t size, int32_t index[4]) {
        const SimWrap w = plan.wrap[a];
        __m128 u;
        if (w == SimWrap::Repeat) {
            // c - floorOf(c): floorOf side by side where it is inline (a
            // fraction to drop below 2^23), each other lane alone.
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 inside = _mm_and_ps(
                _mm_and_ps(_mm_cmpgt_ps(c, _mm_set1_ps(-8388608.0f)), _mm_cmplt_ps(c, _mm_set1_ps(8388608.0f))),
                _mm_cmpneq_ps(c, _mm_setzero_ps()));
            const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(c));
            const __m128 above = _mm_cmpgt_ps(t, c);
            const __m128 floor = _mm_or_ps(_mm_and_ps(above, _mm_sub_ps(t, one)), _mm_andnot_ps(above, t));
            u = _mm_sub_ps(c, floor);
            const int alone = ~_mm_movemask_ps(inside) & 0xF;
            if (alone) {
                float each[4], lanes[4];
                _mm_storeu_ps(each, u);
                _mm_storeu_ps(lanes, c);
                for (int k = 0; k < 4; ++k)
                    if (alone >> k & 1) each[k] = lanes[k] - floorOf(lanes[k]);
                u = _mm_loadu_ps(each);
            }
        } else {
            // clampBetween of bounds 0 < lo <= hi: the larger of the value
            // and lo (lo for a NaN), then the smaller of that and hi.
            if (w == SimWrap::MirrorClampToEdge) c = _mm_and_ps(c, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
            u = _mm_min_ps(_mm_max_ps(c, _mm_set1_ps(plan.lo[a])), _mm_set1_ps(plan.hi[a]));
        }
        // The counts as roundedSteps makes them, in the rounding mode kept:
        // below 2^24 for coordinates in [0, 1], the lowest word for a NaN.
        const __m128d scale = _mm_set1_pd(double(size)), steps256 = _mm_set1_pd(256.0);
        const __m128i low = _mm_cvtpd_epi32(_mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(u), scale), steps256));
        const __m128i high =
            _mm_cvtpd_epi32(_mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(u, u)), scale), steps256));
        const __m128i steps = _mm_unpacklo_epi64(low, high);
        const __m128i whole = _mm_srai_epi32(steps, 8);
        const __m128i bad = _mm_or_si128(_mm_cmplt_epi32(steps, _mm_setzero_si128()),
                                         _mm_cmpgt_epi32(whole, _mm_set1_epi32(int32_t(size))));
        const __m128i last = _mm_set1_epi32(int32_t(size) - 1);
        const __m128i past = _mm_cmpgt_epi32(whole, last);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index),
                         _mm_or_si128(_mm_and_si128(past, last), _mm_andnot_si128(past, whole)));
        return ~_mm_movemask_ps(_mm_castsi128_ps(bad)) & 0xF;
    }
#endif

    // Where texel (x, y) of slice `layer` of a plain nearest sample's level
    // lies (null: past the level's slices or its allocation).
    inline __attribute__((always_inline)) const uint8_t* texelAt(const NearestLanes& plan, int32_t x, int32_t y,
                                                                 int64_t layer) const {
        const SimTextureLevel& lv = *plan.level;
        const int32_t i[2] = {x, y};
        const uint32_t slice = uint32_t(layer);
        const uint64_t skip = lv.sliceStride * slice;
        if (slice >= lv.depth || skip >= lv.surface.size) return nullptr;
        SimSurface surface = lv.surface;
        surface.bytes += skip;
        surface.size -= skip;
        return plan.offsets->sample(surface, i[0], i[1], 0);
    }

    static void swizzled(const SimTexture& t, bool integer, const float colour[4], uint32_t out[4]) {
        for (int k = 0; k < 4; ++k) {
            const uint8_t select = t.swizzle[k];
            out[k] = select < 4 ? asBits(colour[select]) : select == 4 ? 0u : integer ? 1u : asBits(1.0f);
        }
    }

    // What every lane of a plain texel fetch shares: the base level of a 2D
    // or 2D array texture of a colour format (no expansion, no border), read
    // at integer coordinates without offsets; a fetch of a multisample level
    // that names no sample (the average of its samples) is not one of these.
    struct FetchLanes {
        const SimTexture* texture;
        const SimTextureLevel* level;
        const TexelOffsets* offsets;
        const ColourLayout* layout;
        uint32_t layerParam;   // an array's layer (0: none)
        uint32_t levelParam;   // the level a fetch names (0: none)
        uint32_t sampleParam;  // the sample a fetch of one sample names (0: none)
        bool integer;
    };
    bool fetchLanes(const EuSampleRequest& q, FetchLanes& plan) {
        const bool one = q.kind == EuSampleRequest::FetchSample;
        if ((q.kind != EuSampleRequest::Fetch && q.kind != EuSampleRequest::FetchLevelZero && !one) || q.offsets ||
            q.compare || forcedSample_ >= 0 || q.texture >= textures_.size())
            return false;
        const SimTexture& t = textures_[q.texture];
        if (t.null || t.levels.empty()) return false;
        const bool array = t.kind == SimTextureKind::Array2D;
        if (!array && t.kind != SimTextureKind::TwoD) return false;
        // The coordinates, then a level (Fetch) or one sample's index
        // (FetchSample), then an array's layer, and nothing else.
        const bool withLevel = q.kind == EuSampleRequest::Fetch;
        const uint32_t count = 2 + (withLevel ? 1u : 0u) + (array ? 1u : 0u) + (one ? 1u : 0u);
        if (q.count != count) return false;
        static const SimSampler kDefault;
        const SimSampler& sm = q.sampler < samplers_.size() ? samplers_[q.sampler] : kDefault;
        if (sm.depthExpansion) return false;
        const SimTextureLevel& l = t.levels[0];
        if (!l.width || !l.height || !l.depth || l.border || l.borderRows || !l.surface.size ||
            (l.surface.msaa && !one))
            return false;
        const TexelFormat& known = texelFormatOf(l.surface.format);
        if (!known.colour || known.blocks) return false;
        plan.texture = &t;
        plan.level = &l;
        plan.offsets = &offsetsOf(l.surface);
        plan.layout = &known.layout;
        // One sample's index comes right behind the coordinates, before an
        // array's layer.
        plan.levelParam = withLevel ? 2 : 0;
        plan.sampleParam = one ? 2 : 0;
        plan.layerParam = array ? count - 1 : 0;
        plan.integer = integerKind(known.layout);
        return true;
    }
    // Lane l of a plain texel fetch, read as sample() reads it; false, with
    // nothing written, where the general road reads other than the level's
    // texel there (a level past the base, a texel or sample outside it).
    bool fetchLane(const FetchLanes& plan, const uint32_t* params, uint32_t n, uint32_t l, uint32_t out[4]) const {
        const SimTextureLevel& lv = *plan.level;
        if (plan.levelParam && params[size_t(plan.levelParam) * n + l] != 0) return false;
        const int64_t x = int32_t(params[l]), y = int32_t(params[n + l]);
        const int64_t slice = plan.layerParam ? int32_t(params[size_t(plan.layerParam) * n + l]) : 0;
        if (x < 0 || y < 0 || slice < 0 || x >= lv.width || y >= lv.height || slice >= lv.depth) return false;
        const uint32_t sample =
            plan.sampleParam ? std::min<uint32_t>(params[size_t(plan.sampleParam) * n + l], 0x7FFFFFFFu) : 0;
        const uint64_t skip = lv.sliceStride * uint64_t(slice);
        if (skip >= lv.surface.size) return false;
        SimSurface surface = lv.surface;
        surface.bytes += skip;
        surface.size -= skip;
        const uint8_t* p = plan.offsets->sample(surface, x, y, sample);
        if (!p) return false;
        float colour[4];
        decodeColour(*plan.layout, p, colour);
        swizzled(*plan.texture, plan.integer, colour, out);
        return true;
    }

    // nearestLane of a 2D texture (layer 0) of a four-byte layout.
    bool flatByteLane(const NearestLanes& plan, const uint32_t* params, uint32_t n, uint32_t l, uint32_t out[4]) const {
        const SimTextureLevel& lv = *plan.level;
        const float c[2] = {asFloat(params[l]), asFloat(params[n + l])};
        int32_t i[2];
        for (int a = 0; a < 2; ++a) {
            const uint32_t size = a ? lv.height : lv.width;
            bool border;
            const int64_t steps = roundedSteps(double(wrapCoord(plan.wrap[a], c[a], size, border)) * double(size));
            if (steps < 0 || (steps >> 8) > int64_t(size)) return false;
            i[a] = std::min(int32_t(steps >> 8), int32_t(size) - 1);
        }
        if (lv.height <= 1) i[1] = 0;
        const uint8_t* p = plan.offsets->sample(lv.surface, i[0], i[1], 0);
        if (!p) return false;
        const ColourLayout& layout = *plan.layout;
        float colour[4];
        for (uint32_t k = 0; k < 4; ++k) colour[layout.order[k]] = kUnorm8.value[p[k]];
        swizzled(*plan.texture, false, colour, out);
        return true;
    }

    // A texel of a block-compressed level: its block decoded. Decoded blocks
    // are kept: a quad's pixels, a filter's four texels and the next rows of
    // pixels read the same blocks again, and a large block (ASTC) costs the
    // codec far more than its texel.
    bool blockTexel(const SimTextureLevel& l, const BlockFormat& f, uint32_t slice, int32_t x, int32_t y, float out[4],
                    std::string& message) {
        SimSurface surface = l.surface;
        // A volume format's blocks are slices deep as well: its memory
        // slices hold slices of blocks.
        const uint64_t skip = l.sliceStride * (slice / f.depth);
        const uint8_t* p = nullptr;
        if (slice < l.depth && skip < surface.size && x >= 0 && y >= 0) {
            surface.bytes += skip;
            surface.size -= skip;
            p = simSurfacePixel(surface, x / int32_t(f.width), y / int32_t(f.height));
        }
        if (!p || surface.bits != 8 * blockBytes(f.kind)) {
            message = "a texel outside its allocation";
            return false;
        }
        // One place for each block address (the blocks of a row of a few
        // hundred lie in places of their own), so a quad walk that crosses a
        // level's rows decodes each block of a row once.
        // The places are as large as the largest block read yet: a larger
        // one makes them anew, empty.
        const uint32_t texels = uint32_t(f.width) * f.height * f.depth;
        if (texels > placeTexels_) {
            decodedTexels_.reset(new float[size_t(kDecodedBlocks) * texels][4]);
            placeTexels_ = texels;
            std::fill(std::begin(decodedAt_), std::end(decodedAt_), nullptr);
        }
        const uint32_t place = uint32_t(uintptr_t(p) / blockBytes(f.kind) % kDecodedBlocks);
        float(*const held)[4] = decodedTexels_.get() + size_t(place) * placeTexels_;
        if (decodedAt_[place] != p || decodedFormat_[place] != surface.format) {
            decodedAt_[place] = nullptr;
            if (!decodeBlockKept(f, p, held)) {
                message = "a block of texture format " + std::to_string(surface.format) + " the decoder refuses";
                return false;
            }
            decodedAt_[place] = p;
            decodedFormat_[place] = surface.format;
        }
        const uint32_t within = (slice % f.depth) * f.height + uint32_t(y) % f.height;
        std::memcpy(out, held[within * f.width + uint32_t(x) % f.width], 4 * sizeof(float));
        return true;
    }
    static constexpr uint32_t kDecodedBlocks = 512;
    // Place k holds the texels of the block at decodedAt_[k] (none: null),
    // of format decodedFormat_[k]: placeTexels_ texels from texel k *
    // placeTexels_ of decodedTexels_, allocated at the first block read.
    const uint8_t* decodedAt_[kDecodedBlocks] = {};
    uint32_t decodedFormat_[kDecodedBlocks] = {};
    uint32_t placeTexels_ = 0;
    std::unique_ptr<float[][4]> decodedTexels_;

    // The border colour in the texture's terms: an integer texture's as the
    // integers of its kind, a normalized one's clamped to its range.
    // The border colour takes the channels the format holds: a colour
    // channel it lacks reads 0 and a missing alpha 1; luminance spreads red
    // over red, green and blue, intensity over all four.
    void borderFor(uint32_t format, const SimSampler& sm) {
        // The samples of a draw mostly read one texture through one
        // sampler: the colour worked out last serves while its inputs stand.
        if (borderKnown_ && format == borderFormat_ && expansion_ == borderExpansion_ &&
            std::memcmp(sm.border, borderFrom_.border, sizeof borderFrom_.border) == 0 &&
            std::memcmp(sm.borderUint, borderFrom_.borderUint, sizeof borderFrom_.borderUint) == 0 &&
            std::memcmp(sm.borderSint, borderFrom_.borderSint, sizeof borderFrom_.borderSint) == 0)
            return;
        borderOf(format, sm);
        borderKnown_ = true;
        borderFormat_ = format;
        borderExpansion_ = expansion_;
        std::memcpy(borderFrom_.border, sm.border, sizeof borderFrom_.border);
        std::memcpy(borderFrom_.borderUint, sm.borderUint, sizeof borderFrom_.borderUint);
        std::memcpy(borderFrom_.borderSint, sm.borderSint, sizeof borderFrom_.borderSint);
    }
    struct {
        float border[4];
        uint32_t borderUint[4], borderSint[4];
    } borderFrom_ = {};
    bool borderKnown_ = false;
    uint32_t borderFormat_ = 0;
    uint8_t borderExpansion_ = 0;

    // A depth value spread over the channels as the sampler's expansion says.
    void spreadDepth(float d, float out[4]) const {
        out[0] = expansion_ == 1 ? 0.0f : d;
        out[1] = out[2] = expansion_ >= 2 ? d : 0.0f;
        out[3] = expansion_ == 1 || expansion_ == 2 ? d : 1.0f;
    }
    // The border as a texel: a depth border is compared with the reference
    // as a stored depth is.
    void borderTexel(float out[4]) const {
        if (!(depthBorder_ && compare_)) {
            std::memcpy(out, border_, sizeof border_);
            return;
        }
        spreadDepth(compare(compareFunc_, clamp01(reference_), borderDepth_) ? 1.0f : compareFail_, out);
    }

    void borderOf(uint32_t format, const SimSampler& sm) {
        depthBorder_ = false;
        ColourLayout layout;
        BlockFormat block;
        const bool colour = colourLayout(format, layout), blocks = blockFormat(format, block);
        const bool integer = colour && integerKind(layout);
        const bool isFloat = blocks && (block.kind == BlockKind::Bc6h || block.kind == BlockKind::Bc6hSigned);
        const bool isSigned =
            blocks && (block.kind == BlockKind::Bc4Signed || block.kind == BlockKind::Bc5Signed ||
                       block.kind == BlockKind::Eac11Signed || block.kind == BlockKind::EacRg11Signed);
        for (int k = 0; k < 4; ++k) {
            float v = sm.border[k];
            if (colour && layout.kind == ColourLayout::Uint)
                v = asFloat(sm.borderUint[k]);
            else if (colour && layout.kind == ColourLayout::Sint)
                v = asFloat(sm.borderSint[k]);
            else if (isSigned || (colour && layout.kind == ColourLayout::Snorm))
                v = std::fmin(std::fmax(v, -1.0f), 1.0f);
            else if (!isFloat && (!colour || layout.kind == ColourLayout::Unorm))
                v = clamp01(v);
            border_[k] = v;
        }
        if (colour && expansion_) {
            // Alpha, intensity and luminance textures held in other formats
            // take the border's alpha, or its red spread as they spread it.
            const float r = border_[0], a = border_[3], one = integer ? asFloat(1u) : 1.0f;
            const float spread[3][4] = {{0.0f, 0.0f, 0.0f, a}, {r, r, r, r}, {r, r, r, one}};
            std::memcpy(border_, spread[std::min<uint32_t>(expansion_, 3) - 1], sizeof border_);
            return;
        }
        uint32_t mask = 0xF;
        bool luminance = false, intensity = false;
        if (colour) {
            mask = 0;
            for (uint32_t c = 0; c < layout.channels; ++c) {
                const uint8_t o = layout.order[c];
                if (o <= 3) mask |= 1u << o;
                luminance = luminance || o == 5;
                intensity = intensity || o == 6;
            }
        } else if (blocks) {
            mask = blockChannels(block);
            luminance = block.luminance;
        } else {
            // Depth (and the alpha, luminance and intensity images held in
            // depth formats): the border's red is the depth, spread over
            // the channels as the sampler's expansion spreads a texel's.
            borderDepth_ = clamp01(border_[0]);
            depthBorder_ = true;
            spreadDepth(borderDepth_, border_);
            return;
        }
        if (intensity) {
            border_[1] = border_[2] = border_[3] = border_[0];
            return;
        }
        if (luminance) {
            border_[1] = border_[2] = border_[0];
            mask |= 7;
        }
        for (int k = 0; k < 3; ++k)
            if (!(mask >> k & 1)) border_[k] = 0.0f;
        if (!(mask & 8)) border_[3] = integer ? asFloat(1u) : 1.0f;
    }

    float border_[4] = {};
    float borderDepth_ = 0.0f;
    bool depthBorder_ = false;
    bool compare_ = false;
    uint8_t compareFunc_ = 7, expansion_ = 0;
    float compareFail_ = 0.0f;
    float reference_ = 0.0f;
    uint32_t slice_ = 0;      // the layer (arrays, cube faces) the sample reads
    int32_t face_ = -1;       // the cube face of slice_ (-1: not a cube's sample)
    bool volume_ = false;     // a volume: the slice follows the third coordinate
    int32_t offset_[3] = {};  // the sample's texel offsets (plain samples and fetches)

    // The texel the nearest filter takes of a normalised coordinate on an
    // axis of `size` texels: the texture unit holds the coordinate in texels
    // with 8 bits below the texel, rounded, so that a texel coordinate
    // divided into a normalised one comes back to its texel (11 / 129 * 129
    // is 10.99999 in floats, which read texel 10).
    static float inTexels(float u, uint32_t size) {
        const double x = double(u) * double(size) * 256.0;
        // std::nearbyint in the rounding mode the simulator keeps (to the
        // nearest, ties to even) without the library call: below 2^52 the
        // sum with 2^52 keeps no fraction bits.
        constexpr double kNoFraction = 4503599627370496.0;
        const double a = std::fabs(x);
        const double rounded = a < kNoFraction ? (a + kNoFraction) - kNoFraction : a;
        return float(std::copysign(rounded, x) / 256.0);
    }
    int64_t texelSample_ = -1;   // the sample a multisample fetch reads; -1 all of them
    int64_t forcedSample_ = -1;  // the sample every read of a multisample texel takes (-1: none)
    // The unsigned normalised fields of the colour format the lanes read last.
    UnormFields unorm_;
    uint32_t unormFormat_ = 0;
    bool unormKnown_ = false;

public:
    // Every read of a multisample texel outside a fetch of one sample takes
    // sample `sample` (-1: reads average them): the blit's copy of a
    // multisample surface sample for sample.
    void readSample(int64_t sample) { forcedSample_ = sample; }

    // A level filtered at coordinates c: within the slice of the sample, or
    // (volumes) between the slices about c[2].
    bool filtered(const SimTextureLevel& l, const SimSampler& sm, bool linear, const float c[4], float out[4],
                  std::string& message) {
        if (!volume_) return filteredSlice(l, slice_, sm, linear, c, out, message);
        const uint32_t size = std::max(l.depth, 1u);
        const float w = c[2] + float(offset_[2]) / float(size);
        if (!linear) {
            bool border;
            const float u = wrapCoord(sm.wrap[2], w, size, border);
            if (border) {
                borderTexel(out);
                return true;
            }
            const uint32_t k = uint32_t(std::min(int64_t(floorOf(inTexels(u, size))), int64_t(size) - 1));
            return filteredSlice(l, k, sm, false, c, out, message);
        }
        const float u = wrappedCoordinate(sm.wrap[2], w);
        const float z = u * float(size) - 0.5f, fl = floorOf(z), f = z - fl;
        const int32_t k0 = wrapTexel(sm.wrap[2], int32_t(fl), size), k1 = wrapTexel(sm.wrap[2], int32_t(fl) + 1, size);
        float a[4], b[4];
        if (k0 < 0)
            borderTexel(a);
        else if (!filteredSlice(l, uint32_t(k0), sm, true, c, a, message))
            return false;
        if (k1 < 0)
            borderTexel(b);
        else if (!filteredSlice(l, uint32_t(k1), sm, true, c, b, message))
            return false;
        for (int ch = 0; ch < 4; ++ch) out[ch] = a[ch] + (b[ch] - a[ch]) * f;
        return true;
    }

    bool filteredSlice(const SimTextureLevel& l, uint32_t slice, const SimSampler& sm, bool linear, const float c[4],
                       float out[4], std::string& message) {
        if (!l.width || !l.height) {
            std::fill(out, out + 4, 0.0f);
            return true;
        }
        const bool oneD = l.height <= 1;
        // The offsets move the coordinates by whole texels of this level
        // (no offsets add a zero, which a coordinate of -0 reads as +0).
        const bool offsets = offset_[0] | offset_[1];
        const float moved[2] = {c[0] + (offsets ? float(offset_[0]) / float(l.width) : 0.0f),
                                c[1] + (offsets ? float(offset_[1]) / float(l.height) : 0.0f)};
        if (!linear) {
            int32_t i[2];
            for (int a = 0; a < 2; ++a) {
                const uint32_t size = a ? l.height : l.width;
                bool border;
                const float u = wrapCoord(sm.wrap[a], moved[a], size, border);
                const bool kept = a ? l.borderRows : l.border;
                const int32_t nearest = int32_t(floorOf(inTexels(u, size)));
                if (border)
                    i[a] = kept ? std::min(std::max(nearest, -1), int32_t(size)) : -1;
                else
                    i[a] = std::min(nearest, int32_t(size) - 1);
                if (a == 1 && oneD) i[a] = 0;
            }
            if ((i[0] < 0 && !l.border) || (i[1] < 0 && !l.borderRows)) {
                borderTexel(out);
                return true;
            }
            return texel(l, slice, i[0], i[1], out, message);
        }
        if (face_ >= 0 && sm.wrap[0] == SimWrap::SeamlessCube && l.width == l.height && uint32_t(face_) <= slice)
            return seamlessSlice(l, slice, moved, out, message);
        int32_t i0[2], i1[2];
        float f[2];
        for (int a = 0; a < 2; ++a) {
            const uint32_t size = a ? l.height : l.width;
            const float u = wrappedCoordinate(sm.wrap[a], moved[a]);
            const float x = u * float(size) - 0.5f;
            const float fl = floorOf(x);
            f[a] = x - fl;
            const bool kept = a ? l.borderRows : l.border;
            i0[a] = levelTexel(sm.wrap[a], int32_t(fl), size, kept);
            i1[a] = levelTexel(sm.wrap[a], int32_t(fl) + 1, size, kept);
            if (a == 1 && oneD) i0[a] = i1[a] = 0, f[a] = 0.0f;
        }
        float t[4][4];
        const int32_t xs[2] = {i0[0], i1[0]}, ys[2] = {i0[1], i1[1]};
        for (int k = 0; k < 4; ++k) {
            const int32_t x = xs[k & 1], y = ys[k >> 1];
            if ((x < 0 && !l.border) || (y < 0 && !l.borderRows))
                borderTexel(t[k]);
            else if (!texel(l, slice, x, y, t[k], message))
                return false;
        }
        for (int ch = 0; ch < 4; ++ch) {
            const float top = t[0][ch] + (t[1][ch] - t[0][ch]) * f[0];
            const float bottom = t[2][ch] + (t[3][ch] - t[2][ch]) * f[0];
            out[ch] = top + (bottom - top) * f[1];
        }
        return true;
    }

    // The linear filter of a cube face whose texels past the face's edges
    // come from the faces beside it; a texel past two edges at once (the
    // cube's corner) is the mean of the other three.
    bool seamlessSlice(const SimTextureLevel& l, uint32_t slice, const float c[2], float out[4], std::string& message) {
        const int32_t n = int32_t(l.width);
        const uint32_t firstFace = slice - uint32_t(face_);
        const float x = c[0] * float(n) - 0.5f, y = c[1] * float(n) - 0.5f;
        const float fx = floorOf(x), fy = floorOf(y);
        const float f[2] = {x - fx, y - fy};
        float t[4][4];
        int corner = -1;
        for (int k = 0; k < 4; ++k) {
            const int32_t tx = int32_t(fx) + (k & 1), ty = int32_t(fy) + (k >> 1);
            const bool outX = tx < 0 || tx >= n, outY = ty < 0 || ty >= n;
            if (outX && outY) {
                corner = k;
                continue;
            }
            uint32_t face = uint32_t(face_);
            int32_t ix = tx, iy = ty;
            if (outX || outY) {
                float dir[3], s, u;
                cubeDirection(face, (float(tx) + 0.5f) / float(n), (float(ty) + 0.5f) / float(n), dir);
                face = cubeFace(dir, s, u);
                ix = std::min(std::max(int32_t(floorOf(s * float(n))), 0), n - 1);
                iy = std::min(std::max(int32_t(floorOf(u * float(n))), 0), n - 1);
            }
            if (!texel(l, firstFace + face, ix, iy, t[k], message)) return false;
        }
        if (corner >= 0)
            for (int ch = 0; ch < 4; ++ch) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    if (k != corner) sum += t[k][ch];
                t[corner][ch] = sum / 3.0f;
            }
        for (int ch = 0; ch < 4; ++ch) {
            const float top = t[0][ch] + (t[1][ch] - t[0][ch]) * f[0];
            const float bottom = t[2][ch] + (t[3][ch] - t[2][ch]) * f[0];
            out[ch] = top + (bottom - top) * f[1];
        }
        return true;
    }

    const std::vector<SimTexture>& textures_;
    const std::vector<SimSampler>& samplers_;
};

std::unique_ptr<EuTextureUnit> simMakeTextureUnit(const std::vector<SimTexture>& textures,
                                                  const std::vector<SimSampler>& samplers) {
    return std::make_unique<SimStageTextureUnit>(textures, samplers);
}

namespace {

// ---------------------------------------------------------------------------
// The output merger.

uint8_t stencilOp(uint8_t op, uint8_t value, uint8_t reference) {
    switch (op & 7) {
    case 1: return 0;
    case 2: return reference;
    case 3: return value == 0xFF ? value : uint8_t(value + 1);
    case 4: return value == 0 ? value : uint8_t(value - 1);
    case 5: return uint8_t(~value);
    case 6: return uint8_t(value + 1);
    case 7: return uint8_t(value - 1);
    default: return value;
    }
}

inline __attribute__((always_inline)) float blendFactor(uint8_t code, int ch, const float src[4], const float dst[4],
                                                        const float src1[4], const float constant[4]) {
    switch (code) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return src[ch];
    case 3: return 1.0f - src[ch];
    case 4: return src[3];
    case 5: return 1.0f - src[3];
    case 6: return dst[3];
    case 7: return 1.0f - dst[3];
    case 8: return dst[ch];
    case 9: return 1.0f - dst[ch];
    case 10: return ch == 3 ? 1.0f : minOf(src[3], 1.0f - dst[3]);
    case 11: return constant[ch];
    case 12: return 1.0f - constant[ch];
    case 13: return constant[3];
    case 14: return 1.0f - constant[3];
    case 16: return src1[ch];
    case 17: return 1.0f - src1[ch];
    case 18: return src1[3];
    case 19: return 1.0f - src1[3];
    default: return 0.0f;
    }
}

float blendEquation(uint8_t eq, float s, float sf, float d, float df) {
    switch (eq) {
    case 1: return s * sf - d * df;
    case 2: return d * df - s * sf;
    case 3: return maxOf(s, d);
    case 4: return minOf(s, d);
    default: return s * sf + d * df;
    }
}

// The stored form of z. The conversion rounds as lrint does (to nearest,
// ties to even, under the thread's rounding mode) without the library call.
uint32_t quantizeDepth(const DepthFormat& d, float z) {
    if (d.isFloat) return asBits(z);
    const uint32_t max = (1u << d.bits) - 1;
#if defined(__SSE2__)
    return uint32_t(_mm_cvtsd_si64(_mm_set_sd(double(clamp01(z)) * max)));
#else
    return uint32_t(std::lrint(double(clamp01(z)) * max));
#endif
}

// The same for a fixed-point buffer, with a polygon offset that is added in
// the buffer's own steps (2^-bits of window depth a step, as the offset units
// are programmed): z without its offset is converted and the offset's steps
// added, so that an offset of one unit always separates the polygon from one
// drawn without it, whatever the rounding of z. `low` and `high` bound the
// result (the depth range clamp).
uint32_t quantizeOffsetDepth(const DepthFormat& d, double z, double offset, float low, float high) {
    const double max = double((1u << d.bits) - 1);
    int64_t q = std::llrint(std::fmin(std::fmax(z, 0.0), 1.0) * max) + std::llrint(std::ldexp(offset, int(d.bits)));
    q = std::clamp<int64_t>(q, std::llrint(double(clamp01(low)) * max), std::llrint(double(clamp01(high)) * max));
    return uint32_t(q);
}

void writeDepth(const DepthFormat& d, uint8_t* p, uint32_t stored) {
    if (d.isFloat || d.bits == 16) {
        std::memcpy(p, &stored, d.bits / 8);
        return;
    }
    uint32_t word;
    std::memcpy(&word, p, 4);
    const uint32_t mask = 0xFFFFFFu << d.shift;
    word = (word & ~mask) | stored << d.shift;
    std::memcpy(p, &word, 4);
}

// ---------------------------------------------------------------------------
// Primitives.

struct Vertex {
    float clip[4];
    const uint32_t* slots;  // the vertex stage's outputs, or `own`
    std::shared_ptr<std::vector<uint32_t>> own;
};

constexpr float kMaxWindow = 4194304.0f;

struct WindowVertex {
    float x, y, z, invW;
    const Vertex* v;
};

bool samplesItsSurfaces(const SimDrawState& s, bool colours);

// The address tables of a draw's targets (0-7), depth (8) and stencil (9)
// surfaces, kept on each thread from draw to draw, as most draws find the
// layouts of the draw before; a rasterizer made while another on its thread
// still holds them makes its own. They live until the library unloads, after
// the thread's own objects: a driver may still draw while the process's
// exit handlers run.
struct KeptOffsets {
    bool held = false;
    SimSurfaceOffsets surfaces[10];
    KeptOffsets* next = nullptr;  // every thread's, for the unload
};
std::mutex g_keptOffsetsLock;
KeptOffsets* g_keptOffsets = nullptr;
thread_local KeptOffsets* t_keptOffsets = nullptr;

KeptOffsets& threadOffsets() {
    if (!t_keptOffsets) {
        t_keptOffsets = new KeptOffsets;
        std::lock_guard<std::mutex> hold(g_keptOffsetsLock);
        t_keptOffsets->next = g_keptOffsets;
        g_keptOffsets = t_keptOffsets;
    }
    return *t_keptOffsets;
}

__attribute__((destructor(101))) void freeKeptOffsetsAtUnload() {
    std::lock_guard<std::mutex> hold(g_keptOffsetsLock);
    while (KeptOffsets* k = g_keptOffsets) {
        g_keptOffsets = k->next;
        delete k;
    }
}

// The quads with a covered sample the rasterizers have handed on.
uint64_t g_coveredQuads = 0;
uint64_t g_decodedStates = 0;

class Rasterizer {
public:
    // `tablesOf`: a rasterizer of the same draw whose address tables this
    // one reads too (a band's of the draw's first band).
    Rasterizer(const SimDrawState& s, uint32_t slotWords, uint64_t& budget, std::string& message,
               uint64_t* samplesPassed, const Rasterizer* tablesOf = nullptr)
        : s_(s),
          slotWords_(slotWords),
          budget_(budget),
          message_(message),
          samplesPassed_(samplesPassed),
          textures_(s.textures, s.samplers) {
        for (uint32_t k = 0; k < 3; ++k) {
            view_.scale[k] = s.scale[k];
            view_.offset[k] = s.offset[k];
        }
        std::copy(std::begin(s.scissor), std::end(s.scissor), std::begin(view_.scissor));
        view_.depthMin = s.depthMin;
        view_.depthMax = s.depthMax;
        for (uint32_t t = 0; t < 8; ++t) targets_[t] = s.targets[t].surface;
        depthSurface_ = s.depth;
        stencilSurface_ = s.stencil;
        KeptOffsets& kept = threadOffsets();
        if (tablesOf) {
            offsets_ = tablesOf->offsets_;
        } else if (kept.held) {
            ownOffsets_.reset(new SimSurfaceOffsets[10]);
            offsets_ = ownOffsets_.get();
        } else {
            kept.held = true;
            keptOffsets_ = &kept;
            offsets_ = kept.surfaces;
        }
        for (uint32_t t = 0; t < 8 && !tablesOf; ++t)
            if (s.targets[t].enabled) offsets_[t].take(s.targets[t].surface);
        if (s.depth.bytes && !tablesOf) offsets_[kDepthOffsets].take(s.depth);
        if (s.stencil.bytes && !tablesOf) offsets_[kStencilOffsets].take(s.stencil);
        // A band of the same draw runs the first band's program (the look-up
        // compares the code's words).
        program_ = tablesOf ? tablesOf->program_ : euCachedProgram(s.code, s.codeWords, s.keepDenormals);
        setup_.code = s.code;
        setup_.codeWords = s.codeWords;
        setup_.program = program_.get();
        setup_.keepDenormals = s.keepDenormals;
        setup_.constants = s.constants;
        setup_.constantCount = s.constantCount;
        setup_.textures = &textures_;
        setup_.quadSampling = true;
        setup_.uavs = s.uavs.data();
        setup_.global = &s.global;
        setup_.images = s.images.data();
        setup_.uavCount = uint32_t(std::min(s.uavs.size(), s.images.size()));
        setup_.scratch = s.scratch;
        setup_.privateBytes = s.privateBytes;
        // The output words the pixel stage interpolates linearly in the
        // window: a vertex the clipping makes takes them at the window's
        // share of its edge, not clip space's.
        windowLinear_.assign(slotWords_, false);
        for (const SimPixelInput& in : s.inputs)
            if (in.kind == SimPixelInput::Attribute && in.interpolation == SimInterpolation::Linear &&
                size_t(in.slot) * 4 + in.component < windowLinear_.size())
                windowLinear_[size_t(in.slot) * 4 + in.component] = true;
        for (uint32_t t = 0; t < 8; ++t) {
            if (!s.targets[t].enabled) continue;
            if (!colourLayout(s.targets[t].surface.format, layouts_[t]) || layouts_[t].bits[0] == 64) {
                fail("render target " + std::to_string(t) + " has format " +
                     std::to_string(s.targets[t].surface.format) + ", which is not written");
                return;
            }
        }
        // A target blended by the pixel code needs both enables, code of
        // the draw's own to blend it, and its colour delivered to registers
        // the code has.
        for (uint32_t t = 0; t < 8; ++t) {
            const SimTarget& target = s.targets[t];
            if (!target.enabled || !target.shaderBlend) continue;
            const std::string which = "render target " + std::to_string(t) + " is blended by the pixel code, but ";
            if (!s.shaderBlendEnabled) {
                fail(which + "blending in the pixel code is not enabled for the draw");
                return;
            }
            if (!s.code || s.builtin != SimBuiltinStage::None) {
                fail(which + "the draw has no pixel code to blend it");
                return;
            }
            if (4u * target.destinationQuad + 4 > kEuCommonRegisters) {
                fail(which + "its colour is delivered past the registers (quad " +
                     std::to_string(target.destinationQuad) + ")");
                return;
            }
        }
        if ((s.depthTest || s.depthWrite) && s.depth.bytes && !depthFormat(s.depth.format, depth_)) {
            fail("the depth surface has format " + std::to_string(s.depth.format) + ", which is not read");
            return;
        }
        if (s.msaa > 4) {
            fail("a sample count of " + std::to_string(1u << std::min(s.msaa, 31u)) + ", which is not drawn");
            return;
        }
        samples_ = 1u << s.msaa;
        allSamples_ = (1u << samples_) - 1;
        std::fill(wholeCoverage_, wholeCoverage_ + 4, allSamples_);
        for (uint32_t k = 0; k < samples_; ++k) {
            uint32_t sx = 8, sy = 8;
            simSamplePosition(s.msaa, k, &sx, &sy);
            // Where GL's window y runs opposite to the rows, the pattern
            // lies upside down in them.
            if (s.fragCoordInvert) sy = 16 - sy;
            sampleX_[k] = int64_t(sx) * 16;
            sampleY_[k] = int64_t(sy) * 16;
        }
        // Pixels past every bound surface are never written.
        auto extend = [&](const SimSurface& surface) {
            extent_[0] = std::max(extent_[0], surface.width);
            extent_[1] = std::max(extent_[1], surface.height);
        };
        for (const SimTarget& t : s.targets)
            if (t.enabled) extend(t.surface);
        if (s.depth.bytes) extend(s.depth);
        if (s.stencil.bytes) extend(s.stencil);
        // With no surface at all the pixels still run (their counters,
        // atomics and stores); the scissor alone bounds them.
        if (!extent_[0] && !extent_[1]) {
            extent_[0] = uint32_t(std::max(s.scissor[2], 0)) + 1;
            extent_[1] = uint32_t(std::max(s.scissor[3], 0)) + 1;
        }
        for (const SimPixelInput& in : s.inputs)
            if (in.reg >= kEuCommonRegisters) {
                fail("a pixel input past R207");
                return;
            }
        // What every quad's set-up reads: the registers its inputs fill
        // (those of the built-in copy's coordinates at least), whether any
        // input is read at the centroid, and the targets written.
        inputRegisters_ = 3;
        for (const SimPixelInput& in : s.inputs) {
            inputRegisters_ = std::max(inputRegisters_, in.reg + 1);
            centroidInputs_ = centroidInputs_ || (in.kind == SimPixelInput::Attribute && in.centroid);
        }
        // The destination colours of the targets the pixel code blends are
        // registers the quad's set-up fills too.
        for (const SimTarget& target : s.targets)
            if (target.enabled && target.shaderBlend)
                inputRegisters_ = std::max(inputRegisters_, 4u * target.destinationQuad + 4);
        inputRegisters_ = std::min(inputRegisters_, kEuCommonRegisters);
        // Inputs that are all attributes interpolated with the weights alone
        // (perspective or linear, at the pixel's centre or the sample, none
        // at the centroid, every word within the vertices' outputs) or
        // flat, 1 / w or the window position take the short road through
        // inputs().
        plainInputs_ = !centroidInputs_;
        for (const SimPixelInput& in : s.inputs) {
            const uint32_t word = in.slot * 4 + in.component;
            const bool weighted =
                in.kind == SimPixelInput::Attribute && !in.centre && word < slotWords_ &&
                (in.interpolation == SimInterpolation::Perspective || in.interpolation == SimInterpolation::Linear);
            PlainInput::Form form = PlainInput::Weighted;
            if (in.kind == SimPixelInput::Attribute && in.interpolation == SimInterpolation::Flat &&
                word < slotWords_) {
                form = PlainInput::Flat;
            } else if (in.kind == SimPixelInput::InverseW) {
                form = PlainInput::InverseW;
            } else if (in.kind == SimPixelInput::FragCoord) {
                // The window position's w is 1 / w, as the input of its own.
                static constexpr PlainInput::Form kFragForms[4] = {PlainInput::FragX, PlainInput::FragY,
                                                                   PlainInput::FragZ, PlainInput::InverseW};
                form = kFragForms[in.component & 3];
            } else if (!weighted) {
                plainInputs_ = false;
                break;
            }
            plain_.push_back({in.reg, word, form, in.interpolation == SimInterpolation::Perspective});
        }
        if (!plainInputs_) plain_.clear();
        weightedPlain_ = plainFragZ_ = false;
        for (const PlainInput& in : plain_) {
            weightedPlain_ = weightedPlain_ || in.form != PlainInput::Flat;
            plainFragZ_ = plainFragZ_ || in.form == PlainInput::FragZ;
        }
#if defined(__SSE2__)
        plainValues_.assign(3 * plain_.size(), PlainValue{{0.0, 0.0}});
#endif
        // The registers below inputRegisters_ that no input or blended
        // target's colour fills (each of those is written at every pixel):
        // those a quad's set-up clears.
        {
            std::vector<bool> filled(inputRegisters_, false);
            for (const SimPixelInput& in : s.inputs)
                if (in.reg < inputRegisters_) filled[in.reg] = true;
            for (const SimTarget& target : s.targets)
                if (target.enabled && target.shaderBlend)
                    for (uint32_t c = 0; c < 4; ++c) filled[4u * target.destinationQuad + c] = true;
            for (uint32_t k = 0; k < inputRegisters_; ++k)
                if (!filled[k]) unfilled_.push_back(k);
        }
        // Code that writes every input register before reading it (a
        // constant colour's, given the window position it never reads).
        inputsUnread_ = s.code && program_ && s.builtin == SimBuiltinStage::None;
        for (uint32_t k = 0; k < inputRegisters_ && inputsUnread_; ++k)
            inputsUnread_ = !euProgramMayReadAtEntry(*program_, k);
        quadsOneByOne_ = g_quadsApart.load(std::memory_order_relaxed);
        readsDepth_ = depth_.bits && depthSurface_.bytes && (s.depthTest || s.depthWrite);
        testsDepthOrStencil_ = quadsOneByOne_ || (s.stencilTest && stencilSurface_.bytes) || readsDepth_;
        together_ = s.code && s.builtin == SimBuiltinStage::None && !quadsOneByOne_ && !(s.perSample && s.msaa);
        testedBeforeMerge_ = s.earlyTests;
        oneSampleUntested_ = !s.msaa && !s.multisampleRaster && (testedBeforeMerge_ || !testsDepthOrStencil_);
        squarePoints_ = !quadsOneByOne_ && !testsDepthOrStencil_ && !s.earlyTests && !(s.msaa && s.multisampleRaster);
        // The roads that need the whole code decoded (chooseRoads) wait for
        // a draw of quads enough: every later look-up of a program compares
        // every word decoded.
        roadsChosen_ = !s.code || s.builtin != SimBuiltinStage::None || quadsOneByOne_;
        for (uint32_t t = 0; t < 8; ++t)
            if (s.targets[t].enabled && s.targets[t].writeMask) writtenTargets_[targetCount_++] = uint8_t(t);
        for (uint32_t t = 0; t < 8; ++t)
            if (s.targets[t].enabled && s.targets[t].shaderBlend) shaderBlendTargets_[shaderBlendCount_++] = uint8_t(t);
        // Each blended target's constant colour (clamped as a normalized
        // target's colours are) and whether a factor reads the second
        // source.
        for (uint32_t t = 0; t < 8; ++t) {
            if (!s.targets[t].enabled) continue;
            const SimBlend& b = s.targets[t].blend;
            for (uint8_t code : {b.srcRgb, b.dstRgb, b.srcAlpha, b.dstAlpha})
                secondSource_[t] = secondSource_[t] || (code >= 16 && code <= 19);
            for (int c = 0; c < 4; ++c)
                blendConstant_[t][c] =
                    layouts_[t].kind == ColourLayout::Unorm ? clamp01(s.blendConstant[c]) : s.blendConstant[c];
            const SimTarget& target = s.targets[t];
            if (layouts_[t].fourBytes && (target.writeMask & 0xF) == 0xF && target.rop == 0 &&
                !(target.blend.enable && !target.shaderBlend))
                fourBytesWhole_ |= 1u << t;
            if (layouts_[t].fourBytes && layouts_[t].kind == ColourLayout::Unorm && (target.writeMask & 0xF) == 0xF &&
                target.rop == 0 && target.blend.enable && !target.shaderBlend && !secondSource_[t])
                fourBytesBlended_ |= 1u << t;
        }
        for (uint32_t t = 0; t < 8; ++t)
            if (s.targets[t].enabled) copyBytes_[t] = copyBytesOf(t);
        allFourBytes_ = true;
        for (uint32_t i = 0; i < targetCount_; ++i)
            allFourBytes_ = allFourBytes_ && ((fourBytesWhole_ | fourBytesBlended_) >> writtenTargets_[i] & 1);
    }

    ~Rasterizer() {
        if (keptOffsets_) keptOffsets_->held = false;
    }
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    bool failed() const { return failed_; }

    // The roads a draw takes once it has drawn kQuadsBeforeRoads quads (no
    // quad waits then).
    static constexpr uint64_t kQuadsBeforeRoads = 64;
    // The roads chosen before the first quad, for a draw known to reach
    // that many quads or more.
    void chooseRoadsAhead() {
        if (!roadsChosen_) chooseRoads();
    }
    void chooseRoads() {
        roadsChosen_ = true;
        const SimDrawState& s = s_;
        // A quad run once for each of its samples shares its pixels with its
        // other runs: side by side their code runs before the merges of the
        // runs before, which only code sampling a surface drawn into sees.
        const bool perSample = s.perSample && s.msaa;
        const bool samples = euProgramMaySample(*program_);
        if (perSample) together_ = !(samples && samplesItsSurfaces(s, true));
        // Tests at the end of the pipe give what tests before the code give
        // where the code cannot change what they read or keep (its depth,
        // stencil reference, sample mask, discards, alpha to coverage) nor
        // leave anything of a pixel that fails them (memory writes), and
        // samples neither surface they write (the colours are written when
        // they were): a quad whose samples all fail is then never run. The
        // code still sees the raster's coverage and helpers.
        testsBeforeCode_ = together_ && !perSample && !s.earlyTests && testsDepthOrStencil_ &&
                           !(s.alphaToCoverage && s.multisampleRaster) && !(samples && samplesItsSurfaces(s, false)) &&
                           !euProgramMayWriteMemory(*program_) && !euProgramMayWriteTestOutputs(*program_);
        testedBeforeMerge_ = s.earlyTests || testsBeforeCode_;
        failingKept_ = testsBeforeCode_ && samples_ == 1 && (s.stencilTest || s.depthTest) && !quadsOneByOne_;
        oneSampleUntested_ = !s.msaa && !s.multisampleRaster && (testedBeforeMerge_ || !testsDepthOrStencil_);
        // The quads of points one after another wait together where no
        // test reads a point after its inputs are loaded (squarePoints_),
        // the code writes no memory another pixel reads (private memory is
        // each pixel's own, as in a triangle's quads side by side) and
        // reads no target's colour (loaded
        // with the inputs, before the quads waiting merge): they run side
        // by side as a primitive's quads do and merge in order, so that a
        // pixel several points cover takes their colours in turn.
        pointsTogether_ = squarePoints_ && together_ && !shaderBlendCount_ && !euProgramMayWriteSharedMemory(*program_);
        // A point of one pixel leaves three helpers in its quad, which run
        // the whole code for nothing where it reads nothing of them (no
        // differences, lane moves or system values): such points' pixels
        // fill a quad's four lanes, each with the inputs its own quad gives
        // it, and merge in order. The instructions counted are then fewer
        // by the helpers', and how the pixels fill the quads depends on the
        // rows a rasterizer draws: only a draw that no number of threads
        // spreads over bands packs them (pointPixelsMayPack), so that its
        // count is the one every number of threads gives (and no band asks
        // the code anew what it reads).
        pointPixelsPacked_ = pointsTogether_ && pointPixelsMayPack_ && euProgramPixelsApart(*program_);
        // Code that reads only its registers gives quads of the same inputs
        // the same outputs: a draw of flat or constant pixels runs a few.
        if (together_ && euProgramReadsOnlyRegisters(*program_)) euPixelLanesRemember(lanes_);
    }

    // Runs the quads of points left waiting (pointsTogether_); false where
    // one stops.
    bool finishPoints() { return !waitingCount_ || runWaiting(pointTri_); }

    // A triangle in clip space; `provoking` gives the flat inputs. Bit k of
    // `edges` marks the edge from its vertex k to the next as a boundary
    // edge of the primitive: a triangle a quad or polygon was split into
    // keeps its inner edges out of the line and point modes, and the
    // primitive id of the triangle before it (`continues`).
    bool triangle(const Vertex* a, const Vertex* b, const Vertex* c, const Vertex* provoking, uint32_t edges = 7,
                  bool continues = false) {
        if (!finishPoints()) return false;
        if (ids_)
            primitive_ = ids_[idAt_++];
        else if (!continues || next_ == 0)
            primitive_ = next_++;
        if (culled({a, b, c})) return true;
        choose(provoking);
        // A triangle inside the view volume is not clipped: its vertices go
        // to the window as they are, with nothing allocated.
        const Vertex* corners[3] = {a, b, c};
        bool inside = true;
        for (int plane = 0; plane < 7 && inside; ++plane)
            for (const Vertex* v : corners) inside = inside && planeDistance(*v, plane) >= 0.0f;
        if (inside) {
            const WindowVertex w[3] = {window(*a), window(*b), window(*c)};
            const uint8_t boundary[3] = {uint8_t(edges & 1), uint8_t(edges >> 1 & 1), uint8_t(edges >> 2 & 1)};
            return polygon(w, 3, provoking, boundary);
        }
        std::vector<Vertex> poly{*a, *b, *c};
        std::vector<uint8_t> boundary{uint8_t(edges & 1), uint8_t(edges >> 1 & 1), uint8_t(edges >> 2 & 1)};
        if (!clip(poly, boundary)) return !failed_;
        std::vector<WindowVertex> w;
        for (const Vertex& v : poly) w.push_back(window(v));
        return polygon(w.data(), w.size(), provoking, boundary.data());
    }

    // A polygon in the window (the triangle after clipping), culled, then
    // drawn in its polygon mode.
    // boundary[k] marks the edge from vertex k as one of the primitive's own.
    bool polygon(const WindowVertex* w, size_t n, const Vertex* provoking, const uint8_t* boundary) {
        // The face of the whole polygon decides culling and the polygon mode.
        double area = 0;
        for (size_t k = 0; k < n; ++k) {
            const WindowVertex &p = w[k], &q = w[(k + 1) % n];
            area += double(p.x) * q.y - double(q.x) * p.y;
        }
        const bool front = (area > 0) != s_.frontIsNegative;
        if (area == 0 || (s_.cull && front == s_.cullFront)) return true;
        const uint8_t mode = front ? s_.frontMode : s_.backMode;
        if (mode == 1) {
            for (size_t k = 0; k < n; ++k)
                if (boundary[k] && !setupLine(w[k], w[(k + 1) % n], provoking, s_.offsetLine, front)) return false;
            return true;
        }
        if (mode == 2) {
            // A vertex that starts a boundary edge is drawn as a point.
            for (size_t k = 0; k < n; ++k)
                if (boundary[k] && !setupPoint(w[k], provoking, s_.offsetPoint, front)) return false;
            return true;
        }
        for (size_t k = 1; k + 1 < n; ++k)
            if (!setupTriangle(w[0], w[k], w[k + 1], provoking, s_.offsetFill, front)) return false;
        return true;
    }

    // A line in clip space, clipped to the view volume, as a rectangle of the
    // line width: spans across its minor axis.
    bool line(const Vertex* a, const Vertex* b, const Vertex* provoking) {
        if (!finishPoints()) return false;
        primitive_ = ids_ ? ids_[idAt_++] : next_++;
        if (culled({a, b})) return true;
        choose(provoking);
        std::vector<Vertex> seg{*a, *b};
        for (int plane = 0; plane < 7; ++plane) {
            const float d0 = planeDistance(seg[0], plane), d1 = planeDistance(seg[1], plane);
            if (d0 < 0 && d1 < 0) return true;
            if (d0 < 0) seg[0] = lerp(seg[0], seg[1], d0 / (d0 - d1));
            if (d1 < 0) seg[1] = lerp(seg[1], seg[0], d1 / (d1 - d0));
        }
        return setupLine(window(seg[0]), window(seg[1]), provoking, false, true);
    }

    // A point: a square of the point size round its centre, when the centre
    // lies in the view volume.
    bool point(const Vertex* a) {
        primitive_ = ids_ ? ids_[idAt_++] : next_++;
        if (culled({a})) return true;
        // The point may draw into other targets and viewports than those of
        // the quads waiting.
        if ((s_.viewportWord >= 0 || s_.layerWord >= 0) && !finishPoints()) return false;
        choose(a);
        for (int plane = 0; plane < 7; ++plane)
            if (planeDistance(*a, plane) < 0) return true;
        return setupPoint(window(*a), a, false, true);
    }

private:
    bool fail(const std::string& why) {
        message_ = why;
        failed_ = true;
        return false;
    }

    // Whether a cull distance drops the primitive: one of the culling bits
    // clear (the distance below zero, or not a number) at all its vertices.
    bool culled(std::initializer_list<const Vertex*> vertices) const {
        if (!s_.cullBits || s_.distanceWord < 0 || uint32_t(s_.distanceWord) >= slotWords_) return false;
        uint32_t outside = s_.cullBits;
        for (const Vertex* v : vertices) outside &= ~v->slots[s_.distanceWord];
        return outside != 0;
    }

    // The viewport and the layer a primitive draws into: those its
    // provoking vertex names, where the stage feeding the rasteriser writes
    // them; an index past the viewports or past a target's layers takes the
    // first.
    void choose(const Vertex* provoking) {
        auto word = [&](int32_t w, uint32_t* value) {
            if (w < 0 || !provoking || uint32_t(w) >= slotWords_) return false;
            *value = provoking->slots[w];
            return true;
        };
        uint32_t index = 0;
        if (word(s_.viewportWord, &index)) view_ = s_.viewports[index < SimDrawState::kViewports ? index : 0];
        uint32_t layer = 0;
        if (!word(s_.layerWord, &layer)) return;
        auto at = [&](const SimSurface& first, uint32_t layers, uint64_t stride) {
            SimSurface surface = first;
            if (layer < layers && layer && surface.bytes && uint64_t(layer) * stride < surface.size) {
                surface.bytes += uint64_t(layer) * stride;
                surface.size -= uint64_t(layer) * stride;
            }
            return surface;
        };
        for (uint32_t t = 0; t < 8; ++t)
            targets_[t] = at(s_.targets[t].surface, s_.targets[t].layers, s_.targets[t].layerStride);
        depthSurface_ = at(s_.depth, s_.depthLayers, s_.depthLayerStride);
        stencilSurface_ = at(s_.stencil, s_.stencilLayers, s_.stencilLayerStride);
    }

    // Clips a polygon against the view volume in clip space; new vertices
    // take the interpolation of their edge's slots. boundary[k] says whether
    // the edge from vertex k is a boundary edge: a piece of a clipped edge
    // keeps its edge's mark, an edge along the clip plane is none (in the
    // line and point modes the chip draws no edge along the view volume's
    // faces, nor the vertex that starts one).
    bool clip(std::vector<Vertex>& poly, std::vector<uint8_t>& boundary) {
        for (int plane = 0; plane < 7 && !poly.empty(); ++plane) {
            auto dist = [&](const Vertex& v) { return planeDistance(v, plane); };
            std::vector<Vertex> out;
            std::vector<uint8_t> marks;
            for (size_t i = 0; i < poly.size(); ++i) {
                const Vertex& v0 = poly[i];
                const Vertex& v1 = poly[(i + 1) % poly.size()];
                const float d0 = dist(v0), d1 = dist(v1);
                if (d0 >= 0.0f) out.push_back(v0), marks.push_back(boundary[i]);
                if ((d0 >= 0.0f) != (d1 >= 0.0f)) {
                    out.push_back(lerp(v0, v1, d0 / (d0 - d1)));
                    marks.push_back(d0 >= 0.0f ? 0 : boundary[i]);
                }
            }
            poly.swap(out);
            boundary.swap(marks);
        }
        return poly.size() >= 3;
    }

    float planeDistance(const Vertex& v, int plane) const {
        const float* p = v.clip;
        switch (plane) {
        case 0: return p[3] + p[0];
        case 1: return p[3] - p[0];
        case 2: return p[3] + p[1];
        case 3: return p[3] - p[1];
        case 4: return s_.depthClamp ? 1.0f : s_.depthMinusOne ? p[3] + p[2] : p[2];
        case 5: return s_.depthClamp ? 1.0f : p[3] - p[2];
        default: return p[3] - 1e-30f;
        }
    }

    bool setupLine(const WindowVertex& a, const WindowVertex& b, const Vertex* provoking, bool offset, bool front) {
        const float half = std::fmax(s_.lineWidth, 1.0f) * 0.5f;
        const bool xMajor = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
        // Ends that the diamond-exit rule moves to the grid between pixel
        // centres, with the inputs the line has there.
        Vertex startStore, endStore;
        WindowVertex from = a, to = b;
        if (!diamondEnds(a, b, xMajor, from, to, startStore, endStore)) return true;
        WindowVertex q[4] = {from, from, to, to};
        for (int k = 0; k < 4; ++k) (xMajor ? q[k].y : q[k].x) += (k & 1) ? half : -half;
        // A line's pixels run from its first vertex up to, not including,
        // its last (the diamond-exit rule for a line between pixel centres).
        // The quad's fill rule takes the lower end along the major axis and
        // leaves the upper one: a line that runs down that axis turns the
        // rule over at its two ends, so that it keeps its first pixel and
        // leaves its last. Its sides keep the rule and their place, so a
        // pixel centre on a side goes the same way whichever way the line
        // runs, and its inputs are interpolated where the line lies.
        if (xMajor ? b.x < a.x : b.y < a.y) turnEnds(q, xMajor);
        turned_.triangle = 1;
        bool ok = setupTriangle(q[0], q[1], q[2], provoking, offset, front, false);
        turned_.triangle = 2;
        ok = ok && setupTriangle(q[2], q[1], q[3], provoking, offset, front, false);
        turned_.active = false;
        return ok;
    }

    // Turns the fill rule over at the ends of the line quad q (corners:
    // first end's lower and upper, last end's lower and upper across the
    // major axis). The quad's two triangles share the diagonal q1 q2: a
    // pixel centre at q1 or q2 goes to the triangle that takes the
    // diagonal's ties, and so follows that triangle's one side of the quad
    // there. It must be in the quad only where both sides through the
    // corner take it; once an end is turned, that is where the first end's
    // side and the upper side (q1 q3) take their ties the other way round,
    // and the triangle whose side leaves the centre is given the diagonal.
    void turnEnds(const WindowVertex q[4], bool xMajor) {
        auto fx = [](float v) { return int64_t(std::llrint(double(v) * 256.0)); };
        int64_t X[4], Y[4];
        for (int k = 0; k < 4; ++k) X[k] = fx(q[k].x), Y[k] = fx(q[k].y);
        // The quad's turn q0 q2 q3 q1; its sides are taken in the opposite
        // direction where it runs clockwise.
        const int order[4] = {0, 2, 3, 1};
        int64_t area = 0;
        for (int k = 0; k < 4; ++k) {
            const int i = order[k], j = order[(k + 1) % 4];
            area += X[i] * Y[j] - X[j] * Y[i];
        }
        const int64_t turn = area > 0 ? 1 : -1;
        const bool firstEnd = !takesItsTies(turn * (X[0] - X[1]), turn * (Y[0] - Y[1]));
        const bool upperSide = takesItsTies(turn * (X[1] - X[3]), turn * (Y[1] - Y[3]));
        turned_ = TurnedEnds{true, xMajor, {X[1], Y[1], X[2], Y[2]}, firstEnd == upperSide ? 0 : firstEnd ? 2 : 1, 0};
    }

    // The diamond-exit rule at a line's ends: the line's quad keeps the
    // pixels whose centres lie from its first vertex on along the major
    // axis, up to its last; a first vertex inside the diamond (|dx| + |dy|
    // < 1/2 round a pixel centre, on the 1/256 grid; its edge counts too,
    // as llvmpipe has it) of the pixel just behind it adds that pixel (the
    // line leaves its diamond), a last vertex inside the diamond of the
    // last pixel before it leaves that pixel out (the line never leaves
    // it). Ends at pixel centres, the usual case, are never
    // moved. A moved end goes to the grid line before (or after) the
    // pixel it adds (or leaves out), its inputs interpolated as the line
    // has them there (perspective ones by 1 / w). False where no pixel is
    // left.
    bool diamondEnds(const WindowVertex& a, const WindowVertex& b, bool xMajor, WindowVertex& from, WindowVertex& to,
                     Vertex& startStore, Vertex& endStore) {
        auto fx = [](float v) { return int64_t(std::llrint(double(v) * 256.0)); };
        const int64_t aM = fx(xMajor ? a.x : a.y), bM = fx(xMajor ? b.x : b.y);
        const int64_t am = fx(xMajor ? a.y : a.x), bm = fx(xMajor ? b.y : b.x);
        if (aM == bM || !a.v || !b.v) return true;
        const int64_t s = bM > aM ? 1 : -1;
        const auto floorDiv = [](int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
        // The diamond distance of position (M, m) from the centre of the
        // pixel column k, in the row nearest m.
        const auto diamond = [&](int64_t M, int64_t m, int64_t k) {
            const int64_t row = floorDiv(m, 256) * 256 + 128;
            return std::llabs(M - (k * 256 + 128)) + std::llabs(m - row);
        };
        // The columns the quad keeps run from `first` to `last` in the
        // line's direction: centres in [a, b) going up the axis, (b, a]
        // going down (the quad's ends take the other side of the fill rule).
        int64_t first, last;
        if (s > 0) {
            first = floorDiv(aM - 128 + 255, 256);
            last = floorDiv(bM - 128 + 255, 256) - 1;
        } else {
            first = floorDiv(aM - 128, 256);
            last = floorDiv(bM - 128, 256) + 1;
        }
        const bool addsFirst = diamond(aM, am, first - s) <= 128;
        const bool dropsLast = diamond(bM, bm, last) < 128;
        if (addsFirst) first -= s;
        if (dropsLast) last -= s;
        if ((last - first) * s < 0) return false;
        const float aAxis = xMajor ? a.x : a.y, length = (xMajor ? b.x : b.y) - aAxis;
        // The grid line half a pixel before column k in the line's direction.
        const auto moved = [&](int64_t k, Vertex& store) {
            const float cap = float(k * 256 + 128 - s * 128) / 256.0f;
            return along(a, b, (cap - aAxis) / length, store);
        };
        if (addsFirst) from = moved(first, startStore);
        if (dropsLast) to = moved(last + s, endStore);
        return true;
    }

    // The point at u of the way from a to b on a line in the window (u may
    // lie outside 0..1), its inputs those the line's interpolation gives
    // there, kept in `store`.
    WindowVertex along(const WindowVertex& a, const WindowVertex& b, float u, Vertex& store) {
        WindowVertex w;
        w.x = a.x + (b.x - a.x) * u;
        w.y = a.y + (b.y - a.y) * u;
        w.z = a.z + (b.z - a.z) * u;
        w.invW = a.invW + (b.invW - a.invW) * u;
        for (int k = 0; k < 4; ++k) store.clip[k] = a.v->clip[k] + (b.v->clip[k] - a.v->clip[k]) * u;
        store.own = std::make_shared<std::vector<uint32_t>>(slotWords_);
        for (uint32_t k = 0; k < slotWords_; ++k) {
            const float fa = asFloat(a.v->slots[k]), fb = asFloat(b.v->slots[k]);
            float value;
            if (windowLinear_[k] || w.invW == 0.0f)
                value = fa + (fb - fa) * u;
            else
                value = (fa * a.invW + (fb * b.invW - fa * a.invW) * u) / w.invW;
            (*store.own)[k] = asBits(value);
        }
        store.slots = store.own->data();
        w.v = &store;
        return w;
    }

    bool setupPoint(const WindowVertex& a, const Vertex* provoking, bool offset, bool front) {
        float size = s_.pointSize;
        if (s_.pointSizeSlot >= 0 && a.v && uint32_t(s_.pointSizeSlot) * 4 < slotWords_)
            size = asFloat(a.v->slots[uint32_t(s_.pointSizeSlot) * 4]);
        // A size below one pixel, or none (NaN), draws one pixel. A point
        // without sprites is whole pixels wide: a size half way between two
        // goes down, as llvmpipe has it.
        if (!(size >= 1.0f)) size = 1.0f;
        const bool wholePixels = s_.pointsWithoutSprites && !(s_.msaa && s_.multisampleRaster);
        if (wholePixels && size > 1.0f) size = std::ceil(size - 0.5f);
        const float half = size * 0.5f;
        WindowVertex q[4] = {a, a, a, a};
        for (int k = 0; k < 4; ++k) {
            q[k].x = tiesUp(q[k].x + ((k & 1) ? half : -half), s_.pointsWithoutSprites);
            q[k].y = tiesUp(q[k].y + ((k & 2) ? half : -half), s_.pointTiesUpY);
        }
        // The point coordinate spans the square.
        square_ = {true, a.x - half, a.y - half, 0.5f / half};
        bool ok;
        if (!squarePoints_ || !squarePoint(q, provoking, offset, front, ok))
            ok = setupTriangle(q[0], q[1], q[2], provoking, offset, front, false) &&
                 setupTriangle(q[2], q[1], q[3], provoking, offset, front, false);
        square_.active = false;
        return ok;
    }

    // A side of a point's square one step of the grid further up its axis:
    // the triangles' rule then leaves a pixel centre that lay on its lower
    // side and takes one on its upper side, and every other centre stays on
    // its side (positions are on the grid). The point's inputs are the same
    // all over its square, and its coordinate is taken from the square
    // where it lies, so only those ties change.
    static float tiesUp(float side, bool up) {
        if (!up || !(std::fabs(side) < kMaxWindow)) return side;
        return float(double(std::llrint(double(side) * 256.0) + 1) / 256.0);
    }

    // A point's square (corners q: lower left, lower right, upper left,
    // upper right) drawn as the two triangles (q0 q1 q2, q2 q1 q3) would
    // draw it, their quads made one: a pixel is covered where its centre
    // lies in either triangle (never in both: they share an edge), and its
    // inputs and depth are those of the triangle that covers it. False
    // where the two triangles do not both draw (they go their own way
    // then); `ok` is whether the square was drawn.
    bool squarePoint(const WindowVertex q[4], const Vertex* provoking, bool offset, bool front, bool& ok) {
        WindowVertex corners[2][3] = {{q[0], q[1], q[2]}, {q[2], q[1], q[3]}};
        Tri tri[2];
        Box box[2];
        for (int i = 0; i < 2; ++i)
            if (!triangleSetup(corners[i][0], corners[i][1], corners[i][2], provoking, offset, front, false, tri[i],
                               box[i]))
                return false;
        planeValues(tri[0]);
        const int64_t x0 = std::min(box[0].x0, box[1].x0), x1 = std::max(box[0].x1, box[1].x1);
        const int64_t y0 = std::min(box[0].y0, box[1].y0), y1 = std::max(box[0].y1, box[1].y1);
        ok = true;
        for (int64_t qy = y0 & ~int64_t(1); qy <= y1 && ok; qy += 2) {
            if (bands_ > 1 && uint64_t(qy / kBandRows + (int64_t(1) << 40)) % bands_ != band_) continue;
            for (int64_t qx = x0 & ~int64_t(1); qx <= x1; qx += 2) {
                uint32_t mask = 0, second = 0, coverage[4] = {};
                for (int k = 0; k < 4; ++k) {
                    const int64_t x = qx + (k & 1), y = qy + laneRow(k);
                    if (x < x0 || x > x1 || y < y0 || y > y1) continue;
                    const int64_t px = x * 256 + 128, py = y * 256 + 128;
                    if (inside(tri[0], px, py)) {
                        coverage[k] = allSamples_;
                    } else if (inside(tri[1], px, py)) {
                        coverage[k] = allSamples_;
                        second |= 1u << k;
                    }
                    if (coverage[k]) mask |= 1u << k;
                }
                if (!mask) continue;
                // A quad of the second triangle's pixels alone is that
                // triangle's (its helpers too); in one of both, the lanes
                // of the second take their inputs from it.
                const bool secondOnly = second == mask;
                secondLanes_ = secondOnly ? 0 : second;
                secondTri_ = &tri[1];
                // (The plain values are the same for both: their corners
                // are the point's one vertex.)
                ok = quad(secondOnly ? tri[1] : tri[0], qx, qy, coverage);
                secondLanes_ = 0;
                if (!ok) {
                    if (!stopPlaced_) {
                        stopY_ = qy;
                        stopX_ = qx;
                    }
                    break;
                }
            }
        }
        // The quads left waiting for the points after this one merge as
        // nothing of the triangles but their place in the draw reads them;
        // pointTri_ stands for them then (its corners are gone).
        if (pointsTogether_) {
            pointTri_ = tri[0];
            return true;
        }
        ok = ok && (!waitingCount_ || runWaiting(tri[0]));
        return true;
    }

    Vertex lerp(const Vertex& a, const Vertex& b, float t) {
        Vertex v;
        for (int k = 0; k < 4; ++k) v.clip[k] = a.clip[k] + (b.clip[k] - a.clip[k]) * t;
        v.own = std::make_shared<std::vector<uint32_t>>(slotWords_);
        // The new vertex lies at t along the edge in clip space, and at
        // t x w(b) / w(new) of the way along it in the window.
        const float windowT = v.clip[3] != 0.0f ? t * b.clip[3] / v.clip[3] : t;
        for (uint32_t k = 0; k < slotWords_; ++k) {
            const float fa = asFloat(a.slots[k]), fb = asFloat(b.slots[k]);
            (*v.own)[k] = asBits(fa + (fb - fa) * (windowLinear_[k] ? windowT : t));
        }
        v.slots = v.own->data();
        return v;
    }

    WindowVertex window(const Vertex& v) {
        const float invW = 1.0f / v.clip[3];
        WindowVertex w;
        w.x = v.clip[0] * invW * view_.scale[0] + view_.offset[0];
        w.y = v.clip[1] * invW * view_.scale[1] + view_.offset[1];
        w.z = v.clip[2] * invW * view_.scale[2] + view_.offset[2];
        w.invW = invW;
        w.v = &v;
        return w;
    }

    // One triangle in the window; `front` is the face of the primitive it
    // belongs to, `offset` whether polygon offset applies, `slope` whether
    // the offset takes the triangle's depth slope.
    bool setupTriangle(WindowVertex a, WindowVertex b, WindowVertex c, const Vertex* provoking, bool offset, bool front,
                       bool slope = true) {
        Tri t;
        Box box;
        if (!triangleSetup(a, b, c, provoking, offset, front, slope, t, box)) return true;
        planeValues(t);
        unkeptRow_ = INT64_MIN;
        if (!s_.msaa || !s_.multisampleRaster) return centreWalk(t, box);
        const int64_t x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
        for (int64_t qy = y0 & ~int64_t(1); qy <= y1; qy += 2) {
            // Drawn in bands: the rows of the others are theirs.
            if (bands_ > 1 && uint64_t(qy / kBandRows + (int64_t(1) << 40)) % bands_ != band_) continue;
            // Outside the pixels the row's samples may reach no quad is
            // covered: a long thin triangle (a fan's) would otherwise test
            // every run of its bounds.
            int64_t reachFrom, reachTo;
            if (!rowReach(t, qy, reachFrom, reachTo)) continue;
            // Up to the end of a run of quads that lies inside the triangle
            // all over, every sample of its pixels is covered.
            int64_t insideTo = INT64_MIN;
            for (int64_t qx = x0 & ~int64_t(1); qx <= x1; qx += 2) {
                // A run of quads of this row that no sample position of
                // the triangle reaches is passed over whole, in the order
                // the quads go in.
                if ((qx & (kRunPixels - 1)) == 0) {
                    if (qx > reachTo) break;
                    if (qx + kRunPixels - 1 < reachFrom) {
                        // On to the run that holds the first pixel reached.
                        qx = (reachFrom & ~(kRunPixels - 1)) - 2;
                        continue;
                    }
                    const int64_t runX0 = std::max(qx, x0), runX1 = std::min(qx + kRunPixels - 1, x1);
                    const int64_t runY0 = std::max(qy, y0), runY1 = std::min(qy + 1, y1);
                    const RunCover cover = runCover(t, runX0, runX1, runY0, runY1);
                    if (cover == RunCover::Outside) {
                        qx += kRunPixels - 2;
                        continue;
                    }
                    insideTo = cover == RunCover::Inside ? runX1 : INT64_MIN;
                }
                if (qx + 1 < reachFrom || qx > reachTo) continue;
                // A quad inside the triangle and the bounds all over, tested
                // before the code, goes straight to its tests.
                if (testsBeforeCode_ && qx >= x0 && qx + 1 <= insideTo && qy >= y0 && qy + 1 <= y1) {
                    if (!straightToTests(t, qx, qy, insideTo, reachTo)) return false;
                    continue;
                }
                uint32_t mask = 0, coverage[4] = {};
                for (int k = 0; k < 4; ++k) {
                    const int64_t x = qx + (k & 1), y = qy + laneRow(k);
                    if (x < x0 || x > x1 || y < y0 || y > y1) continue;
                    coverage[k] = x <= insideTo ? allSamples_ : covered(t, x, y);
                    if (coverage[k]) mask |= 1u << k;
                }
                if (mask && !quad(t, qx, qy, coverage)) {
                    if (!stopPlaced_) {
                        stopY_ = qy;
                        stopX_ = qx;
                    }
                    return false;
                }
            }
        }
        return !waitingCount_ || runWaiting(t);
    }

    struct Tri {
        const WindowVertex* v[3];
        const Vertex* provoking;
        bool front;
        double area;
        int64_t ex[3], ey[3], x0[3], y0[3], bias[3];
        float depthOffset = 0.0f;
        // A triangle of one finite depth without offset: depthsAt gives
        // flatDepth at every sample inside it. Its weights are at least 0
        // there and sum to 1, so the double sum lies within a few units of
        // the double's last place of that depth, which is a float: the
        // float rounding gives it back exactly (a zero as +0, as the sum
        // from +0 gives it).
        bool flat = false;
        float flatDepth = 0.0f;
        // What each edge value gains from a quad's first pixel to its four
        // (none, the next column, the other row, both) as doubles: whole
        // numbers below 2^40, so that with a first value below 2^51 the
        // double sums are exact, the integers' own (plainQuadInputsWide).
        alignas(32) double quadSteps[3][4];
        // The corners' 1 / w and depth as doubles, read at every quad.
        double cornerInvW[3], cornerZ[3];
    };

    // The pixels a triangle's set-up reaches: its bounds within the
    // scissor and the targets.
    struct Box {
        int64_t x0, x1, y0, y1;
    };

    // Whether an edge running by (ex, ey), its triangle turning counter-
    // clockwise, takes the pixel centres that lie on it: a top or left edge.
    static bool takesItsTies(int64_t ex, int64_t ey) { return ey < 0 || (ey == 0 && ex > 0); }

    // One triangle in the window set up into t, its corners a, b and c
    // (kept by the caller: t points at them; b and c swap where the
    // triangle runs clockwise), and the pixels it reaches; false where it
    // draws nothing.
    bool triangleSetup(WindowVertex& a, WindowVertex& b, WindowVertex& c, const Vertex* provoking, bool offset,
                       bool front, bool slope, Tri& t, Box& box) const {
        // Positions snapped to 1/256 of a pixel; a triangle reaching past
        // 2^22 pixels (only a viewport far larger than any target gives one)
        // is not drawn, so that the edge products stay in 64 bits.
        for (const WindowVertex* p : {&a, &b, &c})
            if (!(std::fabs(p->x) < kMaxWindow && std::fabs(p->y) < kMaxWindow)) return false;
        auto fx = [](float v) { return int64_t(std::llrint(double(v) * 256.0)); };
        int64_t X[3] = {fx(a.x), fx(b.x), fx(c.x)}, Y[3] = {fx(a.y), fx(b.y), fx(c.y)};
        int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        if (area == 0) return false;
        if (area < 0) {
            std::swap(b, c);
            std::swap(X[1], X[2]);
            std::swap(Y[1], Y[2]);
            area = -area;
        }
        const WindowVertex* v[3] = {&a, &b, &c};
        t.front = front;
        t.provoking = provoking;
        for (int k = 0; k < 3; ++k) {
            t.v[k] = v[k];
            t.cornerInvW[k] = double(v[k]->invW);
            t.cornerZ[k] = double(v[k]->z);
        }
        t.area = double(area);
        // Edge k runs from vertex k+1 to k+2 and weighs vertex k.
        for (int k = 0; k < 3; ++k) {
            const int i = (k + 1) % 3, j = (k + 2) % 3;
            t.ex[k] = X[j] - X[i];
            t.ey[k] = Y[j] - Y[i];
            t.x0[k] = X[i];
            t.y0[k] = Y[i];
            bool takes = takesItsTies(t.ex[k], t.ey[k]);
            if (turned_.active) {
                const int64_t* d = turned_.diagonal;
                const bool diagonal = (X[i] == d[0] && Y[i] == d[1] && X[j] == d[2] && Y[j] == d[3]) ||
                                      (X[i] == d[2] && Y[i] == d[3] && X[j] == d[0] && Y[j] == d[1]);
                if (diagonal && turned_.owner)
                    takes = turned_.owner == turned_.triangle;
                else if (!diagonal && (turned_.xMajor ? t.ex[k] == 0 : t.ey[k] == 0))
                    takes = !takes;
            }
            t.bias[k] = takes ? 0 : -1;
            // The positions lie within 2^30 256ths, so each step is below
            // 2^40 in size.
            const int64_t across = -t.ey[k] * 256, below = t.ex[k] * 256 * (laneRow(2) - laneRow(0));
            t.quadSteps[k][0] = 0.0;
            t.quadSteps[k][1] = double(across);
            t.quadSteps[k][2] = double(below);
            t.quadSteps[k][3] = double(across + below);
        }
        // The depth slope for polygon offset.
        if (offset && (s_.offsetFactor != 0.0f || s_.offsetUnits != 0.0f)) {
            const double ax = b.x - a.x, ay = b.y - a.y, bx = c.x - a.x, by = c.y - a.y;
            const double det = ax * by - bx * ay;
            double dzdx = 0, dzdy = 0;
            if (det != 0 && slope) {
                dzdx = ((b.z - a.z) * by - (c.z - a.z) * ay) / det;
                dzdy = ((c.z - a.z) * ax - (b.z - a.z) * bx) / det;
            }
            double o = s_.offsetFactor * std::fmax(std::fabs(dzdx), std::fabs(dzdy)) + s_.offsetUnits;
            if (s_.offsetClamp > 0) o = std::fmin(o, s_.offsetClamp);
            if (s_.offsetClamp < 0) o = std::fmax(o, s_.offsetClamp);
            t.depthOffset = float(o);
        }
        t.flat = a.z == b.z && a.z == c.z && std::isfinite(a.z) && t.depthOffset == 0.0f;
        t.flatDepth = a.z == 0.0f ? 0.0f : a.z;
        const int64_t minX = std::min({X[0], X[1], X[2]}) >> 8, maxX = std::max({X[0], X[1], X[2]}) >> 8;
        const int64_t minY = std::min({Y[0], Y[1], Y[2]}) >> 8, maxY = std::max({Y[0], Y[1], Y[2]}) >> 8;
        box.x0 = std::max<int64_t>(minX, view_.scissor[0]);
        box.x1 = std::min<int64_t>({maxX, view_.scissor[2], int64_t(extent_[0]) - 1});
        box.y0 = std::max<int64_t>(minY, view_.scissor[1]);
        box.y1 = std::min<int64_t>({maxY, view_.scissor[3], int64_t(extent_[1]) - 1});
        return true;
    }

    // The plain inputs' words at a triangle's three vertices, as doubles in
    // both halves of a register (plainQuadInputs).
    void planeValues(const Tri& t) {
#if defined(__SSE2__)
        if (plainInputs_)
            for (size_t i = 0; i < plain_.size(); ++i)
                for (int m = 0; m < 3 && plain_[i].form == PlainInput::Weighted; ++m) {
                    const double value = asFloat(t.v[m]->v->slots[plain_[i].word]);
                    plainValues_[3 * i + m] = PlainValue{{value, value}};
                }
#else
        (void)t;
#endif
    }

    static int64_t edge(const Tri& t, int k, int64_t px, int64_t py) {
        return t.ex[k] * (py - t.y0[k]) - t.ey[k] * (px - t.x0[k]);
    }

    // Pixels of a run of quads passed over at once when the triangle
    // reaches none of them.
    static constexpr int64_t kRunPixels = 16;

    // A quad inside the triangle and the bounds all over, tested before the
    // code, goes straight to its tests. Quads from it on whose stencil bytes
    // all fail and stay as they are, or whose depths all fail the
    // triangle's one depth with the bytes kept, leave nothing: passed over
    // without being built, up to `last` (qx left on the last one passed).
    // False where a quad's tests stopped the draw (its place kept).
    bool straightToTests(const Tri& t, int64_t& qx, int64_t qy, int64_t insideTo, int64_t last) {
        if (failingKept_ && (stencilSurface_.bytes || t.flat)) {
            qx = keptFailingQuads(t, qx, qy, std::min(insideTo - 1, last));
            if (qx + 1 > insideTo || qx > last) {
                qx -= 2;
                return true;
            }
        }
        if (insideQuad(t, qx, qy)) return true;
        if (!stopPlaced_) {
            stopY_ = qy;
            stopX_ = qx;
        }
        return false;
    }

    // The pixels of rows qy and qy + 1 that a sample position (up to a
    // whole pixel from its pixel's corner) inside the triangle may lie in:
    // every edge at or above its bias somewhere in the rows bounds the
    // positions from one side. Wider than the pixels covered, never
    // narrower; false where the rows hold none.
    static bool rowReach(const Tri& t, int64_t qy, int64_t& from, int64_t& to) {
        // The products stay in 64 bits as edge()'s do (positions within
        // 2^30, rows within the target); the bounds start at half the range
        // so that widening them cannot wrap.
        const auto floorDiv = [](int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
        const int64_t low = qy * 256, high = qy * 256 + 512;
        int64_t left = std::numeric_limits<int64_t>::min() / 2, right = std::numeric_limits<int64_t>::max() / 2;
        for (int k = 0; k < 3; ++k) {
            // The edge's greatest value over the rows at position px:
            // most - ey (px - x0), most the row term's larger end.
            const int64_t most = std::max(t.ex[k] * (low - t.y0[k]), t.ex[k] * (high - t.y0[k])) + t.bias[k];
            const int64_t ey = t.ey[k];
            if (ey == 0) {
                if (most < 0) return false;
            } else if (ey > 0) {
                right = std::min(right, t.x0[k] + floorDiv(most, ey));
            } else {
                left = std::max(left, t.x0[k] - floorDiv(most, -ey));
            }
        }
        if (left > right) return false;
        from = floorDiv(left - 256, 256);
        to = floorDiv(right, 256);
        return true;
    }

    // Whether no position within pixels x0..x1, y0..y1 (a sample lies up
    // to a whole pixel from the pixel's corner) is inside the triangle
    // (Outside: an edge below its bias at each corner of the box is below
    // it all over the box), every position (their edges included) is
    // (Inside: each edge at or above its bias at each corner), or neither.
    // One edge's four corners serve both.
    enum class RunCover { Outside, Inside, Partly };
    static RunCover runCover(const Tri& t, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
        const int64_t left = x0 * 256, right = x1 * 256 + 256, low = y0 * 256, high = y1 * 256 + 256;
        bool all = true;
        for (int k = 0; k < 3; ++k) {
            const int64_t a = edge(t, k, left, low), b = edge(t, k, right, low), c = edge(t, k, left, high),
                          d = edge(t, k, right, high);
            if (std::max(std::max(a, b), std::max(c, d)) + t.bias[k] < 0) return RunCover::Outside;
            all = all && std::min(std::min(a, b), std::min(c, d)) + t.bias[k] >= 0;
        }
        return all ? RunCover::Inside : RunCover::Partly;
    }

    static bool inside(const Tri& t, int64_t px, int64_t py) {
        for (int k = 0; k < 3; ++k)
            if (edge(t, k, px, py) + t.bias[k] < 0) return false;
        return true;
    }

    // The samples of pixel (x, y) the triangle covers: each at its own
    // position when the rasteriser samples so, else all of them where it
    // covers the pixel's centre.
    uint32_t covered(const Tri& t, int64_t x, int64_t y) const {
        if (!s_.msaa || !s_.multisampleRaster) return inside(t, x * 256 + 128, y * 256 + 128) ? allSamples_ : 0;
        uint32_t mask = 0;
        for (uint32_t k = 0; k < samples_; ++k)
            if (inside(t, x * 256 + sampleX_[k], y * 256 + sampleY_[k])) mask |= 1u << k;
        return mask;
    }

    // The columns of each row whose pixel centre a triangle covers, row
    // after row. An edge's value at a centre of the row falls by 256 ey a
    // column from its value C at the box's first column, so the edge keeps
    // the columns up to (ey > 0) or from (ey < 0) that column and the floor
    // of C / (256 |ey|) columns on; a level edge keeps the whole row or
    // none. C rises by 256 ex a row: its quotient and remainder go on by
    // that rise's, which gives each row's floor exactly, as inside() would
    // find centre by centre.
    class CentreRows {
    public:
        CentreRows(const Tri& t, int64_t firstColumn, int64_t firstRow) : base_(firstColumn) {
            for (int k = 0; k < 3; ++k) {
                side_[k] = t.ey[k] > 0 ? 1 : t.ey[k] < 0 ? -1 : 0;
                d_[k] = side_[k] ? 256 * (t.ey[k] > 0 ? t.ey[k] : -t.ey[k]) : 1;
                const int64_t c = edge(t, k, firstColumn * 256 + 128, firstRow * 256 + 128) + t.bias[k];
                q_[k] = floorDiv(c, d_[k]);
                r_[k] = c - q_[k] * d_[k];
                const int64_t rise = 256 * t.ex[k];
                stepQ_[k] = floorDiv(rise, d_[k]);
                stepR_[k] = rise - stepQ_[k] * d_[k];
            }
        }
        // The present row's columns (from > to where it covers none) within
        // lo..hi, then on to the next row.
        void next(int64_t lo, int64_t hi, int64_t& from, int64_t& to) {
            from = lo;
            to = hi;
            for (int k = 0; k < 3; ++k) {
                if (side_[k] > 0)
                    to = std::min(to, base_ + q_[k]);
                else if (side_[k] < 0)
                    from = std::max(from, base_ - q_[k]);
                else if (q_[k] < 0)
                    from = hi + 1;
                q_[k] += stepQ_[k];
                r_[k] += stepR_[k];
                if (r_[k] >= d_[k]) {
                    r_[k] -= d_[k];
                    ++q_[k];
                }
            }
        }

        // On by n rows at once (a band's rows that are another's; n up to
        // a few hundred, so that n times a remainder stays in 64 bits).
        void skip(int64_t n) {
            for (int k = 0; k < 3; ++k) {
                const int64_t r = r_[k] + n * stepR_[k];
                q_[k] += n * stepQ_[k] + r / d_[k];
                r_[k] = r % d_[k];
            }
        }

    private:
        static int64_t floorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
        int64_t base_;
        int64_t q_[3], r_[3], d_[3], stepQ_[3], stepR_[3];
        int side_[3];
    };

    // setupTriangle's walk where a pixel is covered whole or not at all by
    // its centre: each pair of rows visits the quads from the first column
    // either row covers to the last, each pixel's cover from its row's
    // columns. Quads, their order and their covers are those of the walk by
    // reach and runs; a quad goes to insideQuad where that walk's run test
    // would have sent it.
    bool centreWalk(const Tri& t, const Box& box) {
        const int64_t x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
        const int64_t startRow = y0 & ~int64_t(1), startColumn = x0 & ~int64_t(1);
        if (x0 > x1) return !waitingCount_ || runWaiting(t);
        CentreRows rows(t, x0, startRow);
        for (int64_t qy = startRow; qy <= y1; qy += 2) {
            if (bands_ > 1 && uint64_t(qy / kBandRows + (int64_t(1) << 40)) % bands_ != band_) {
                // The rest of another band's rows, passed over at once.
                const int64_t next = (qy / kBandRows + 1) * kBandRows;
                rows.skip(next - qy);
                qy = next - 2;
                continue;
            }
            int64_t from[2], to[2];
            for (int r = 0; r < 2; ++r) {
                rows.next(x0, x1, from[r], to[r]);
                if (qy + r < y0 || qy + r > y1) from[r] = x1 + 1, to[r] = x0 - 1;
            }
            const bool any0 = from[0] <= to[0], any1 = from[1] <= to[1];
            if (!any0 && !any1) continue;
            const int64_t first = !any0 ? from[1] : !any1 ? from[0] : std::min(from[0], from[1]);
            const int64_t last = !any0 ? to[1] : !any1 ? to[0] : std::max(to[0], to[1]);
            const bool bothRows = qy >= y0 && qy + 1 <= y1;
            int64_t run = INT64_MIN, insideTo = INT64_MIN;
            for (int64_t qx = first & ~int64_t(1); qx <= last; qx += 2) {
                if ((qx & ~(kRunPixels - 1)) != run) {
                    // The walk by runs tested a run of the box's quads, from
                    // its first quad's run on, all over inside (their
                    // centres first: a run that is inside covers them).
                    run = qx & ~(kRunPixels - 1);
                    insideTo = INT64_MIN;
                    const int64_t runX0 = std::max(run, x0), runX1 = std::min(run + kRunPixels - 1, x1);
                    if (testsBeforeCode_ && bothRows && run >= startColumn && from[0] <= runX0 && to[0] >= runX1 &&
                        from[1] <= runX0 && to[1] >= runX1 && runCover(t, runX0, runX1, qy, qy + 1) == RunCover::Inside)
                        insideTo = runX1;
                }
                if (testsBeforeCode_ && qx >= x0 && qx + 1 <= insideTo && bothRows) {
                    if (!straightToTests(t, qx, qy, insideTo, last)) return false;
                    continue;
                }
                uint32_t mask = 0, coverage[4] = {};
                for (int k = 0; k < 4; ++k) {
                    const int64_t x = qx + (k & 1);
                    const int r = int(laneRow(k));
                    if (x >= from[r] && x <= to[r]) {
                        coverage[k] = allSamples_;
                        mask |= 1u << k;
                    }
                }
                if (mask && !quad(t, qx, qy, coverage)) {
                    if (!stopPlaced_) {
                        stopY_ = qy;
                        stopX_ = qx;
                    }
                    return false;
                }
            }
        }
        return !waitingCount_ || runWaiting(t);
    }

    // The window depth of the triangle at (px, py) in 1/256 pixel, without
    // its polygon offset.
    double baseDepthAt(const Tri& t, int64_t px, int64_t py) const {
        double z = 0;
        for (int k = 0; k < 3; ++k) z += double(edge(t, k, px, py)) / t.area * t.v[k]->z;
        return z;
    }
    float depthAt(const Tri& t, int64_t px, int64_t py) const { return float(baseDepthAt(t, px, py) + t.depthOffset); }

    // The registers of one pixel's invocation as its inputs are loaded:
    // register k at r[k * stride] (an invocation's own registers, or a lane
    // of the quads' lanes), with its place in the quad and whether it is a
    // helper.
    struct LaneRegisters {
        uint32_t* r;
        size_t stride;
        uint32_t quadLane;
        bool helper;
        uint32_t& operator[](uint32_t k) const { return r[k * stride]; }
    };

    // Loads a pixel invocation's inputs at pixel (x, y) of the triangle, at
    // the pixel's centre or (sample >= 0) at that sample's position.
    void inputs(const Tri& t, int64_t x, int64_t y, const LaneRegisters& inv, float& z, uint32_t coverage, int sample) {
        const int64_t px = x * 256 + (sample >= 0 ? sampleX_[sample] : 128);
        const int64_t py = y * 256 + (sample >= 0 ? sampleY_[sample] : 128);
        double l[3];
        for (int k = 0; k < 3; ++k) l[k] = double(edge(t, k, px, py)) / t.area;
        double invW = 0, zSum = 0;
        for (int k = 0; k < 3; ++k) {
            invW += l[k] * t.v[k]->invW;
            zSum += l[k] * t.v[k]->z;
        }
        z = float(zSum + t.depthOffset);
        if (plainInputs_) {
            // Attributes at the centre (or the sample) and 1 / w only: the
            // weights alone, as below, with the words found once a draw.
            const uint32_t* const v0 = t.v[0]->v->slots;
            const uint32_t* const v1 = t.v[1]->v->slots;
            const uint32_t* const v2 = t.v[2]->v->slots;
            for (const PlainInput& in : plain_) {
                switch (in.form) {
                case PlainInput::Weighted: break;
                case PlainInput::Flat: inv[in.reg] = t.provoking->slots[in.word]; continue;
                case PlainInput::InverseW: inv[in.reg] = asBits(float(invW)); continue;
                case PlainInput::FragX: inv[in.reg] = asBits(fragCoordX(px)); continue;
                case PlainInput::FragY: inv[in.reg] = asBits(fragCoordY(py)); continue;
                case PlainInput::FragZ: inv[in.reg] = asBits(z); continue;
                }
                double sum = 0;
                if (in.perspective) {
                    sum += l[0] * double(asFloat(v0[in.word])) * t.v[0]->invW;
                    sum += l[1] * double(asFloat(v1[in.word])) * t.v[1]->invW;
                    sum += l[2] * double(asFloat(v2[in.word])) * t.v[2]->invW;
                } else {
                    sum += l[0] * double(asFloat(v0[in.word]));
                    sum += l[1] * double(asFloat(v1[in.word]));
                    sum += l[2] * double(asFloat(v2[in.word]));
                }
                inv[in.reg] = asBits(float(sum));
            }
            return;
        }
        // Centroid inputs of a pixel the primitive covers in part (at the
        // pixel rate) are read at the mean of the covered samples'
        // positions, which lies inside the primitive.
        double lc[3] = {l[0], l[1], l[2]};
        bool partial = false;
        if (centroidInputs_ && sample < 0 && s_.msaa && s_.multisampleRaster && coverage && coverage != allSamples_) {
            int64_t sx = 0, sy = 0, n = 0;
            for (uint32_t k = 0; k < samples_; ++k)
                if (coverage >> k & 1) sx += sampleX_[k], sy += sampleY_[k], ++n;
            const int64_t cx = x * 256 + (sx + n / 2) / n, cy = y * 256 + (sy + n / 2) / n;
            for (int k = 0; k < 3; ++k) lc[k] = double(edge(t, k, cx, cy)) / t.area;
            partial = true;
        }
        for (const SimPixelInput& in : s_.inputs) {
            float value = 0.0f;
            switch (in.kind) {
            case SimPixelInput::Attribute: {
                const uint32_t word = in.slot * 4 + in.component;
                if (word >= slotWords_) break;
                if (in.interpolation == SimInterpolation::Flat) {
                    inv[in.reg] = t.provoking->slots[word];
                    continue;
                }
                if (in.centre) {
                    value = float(attributeAt(t, word, in.interpolation, x * 256 + 128, y * 256 + 128));
                    break;
                }
                const bool perspective = in.interpolation == SimInterpolation::Perspective;
                const uint32_t* const v0 = t.v[0]->v->slots;
                const uint32_t* const v1 = t.v[1]->v->slots;
                const uint32_t* const v2 = t.v[2]->v->slots;
                if (!(in.centroid && partial)) {
                    // At the centre (or the sample): the weights alone.
                    double sum = 0;
                    if (perspective) {
                        sum += l[0] * double(asFloat(v0[word])) * t.v[0]->invW;
                        sum += l[1] * double(asFloat(v1[word])) * t.v[1]->invW;
                        sum += l[2] * double(asFloat(v2[word])) * t.v[2]->invW;
                    } else {
                        sum += l[0] * double(asFloat(v0[word]));
                        sum += l[1] * double(asFloat(v1[word]));
                        sum += l[2] * double(asFloat(v2[word]));
                    }
                    inv[in.reg] = asBits(float(sum));
                    continue;
                }
                const double* at = lc;
                double sum = 0, centroidInvW = 0;
                for (int k = 0; k < 3; ++k) {
                    const double a = asFloat(t.v[k]->v->slots[word]);
                    sum += at[k] * a * (perspective ? t.v[k]->invW : 1.0);
                    centroidInvW += at[k] * t.v[k]->invW;
                }
                // The code divides a perspective input by 1 / w at the
                // centre: the value at the centroid is scaled to that.
                if (perspective && at == lc && centroidInvW != 0) sum *= invW / centroidInvW;
                value = float(sum);
                break;
            }
            case SimPixelInput::FragCoord:
                switch (in.component) {
                case 0: value = fragCoordX(px); break;
                case 1: value = fragCoordY(py); break;
                case 2: value = z; break;
                default: value = float(invW); break;
                }
                break;
            case SimPixelInput::InverseW: value = float(invW); break;
            case SimPixelInput::Gradient: value = gradient(t, in, x, y, inv.quadLane); break;
            case SimPixelInput::FrontFacing: value = t.front ? 1.0f : 0.0f; break;
            case SimPixelInput::PrimitiveId: inv[in.reg] = primitive_; continue;
            case SimPixelInput::SampleIndex: inv[in.reg] = sample >= 0 ? uint32_t(sample) : 0; continue;
            case SimPixelInput::Coverage:
                // A helper invocation (a quad's uncovered pixel, run for
                // the derivatives) covers the samples a covered one would:
                // code that walks its mask's samples ends there too.
                inv[in.reg] = coverage || !inv.helper ? coverage : sample >= 0 ? 1u << sample : allSamples_;
                // Without multisample rasterisation the pixel is one
                // sample: its mask is bit 0 alone.
                if (!s_.multisampleRaster && inv[in.reg]) inv[in.reg] = 1;
                continue;
            case SimPixelInput::SamplePosition: {
                const int64_t at = in.component == 0 ? px - x * 256 : py - y * 256;
                value = float(at) / 256.0f;
                if (in.component == 1 && s_.fragCoordInvert) value = 1.0f - value;
                break;
            }
            case SimPixelInput::PointCoord: {
                // Other primitives than points read 0.
                if (!square_.active) break;
                const float across = (float(px) / 256.0f - square_.left) * square_.scale;
                const float down = (float(py) / 256.0f - square_.bottom) * square_.scale;
                value = in.component == 0   ? across
                        : in.component == 1 ? (s_.pointCoordFlip ? 1.0f - down : down)
                        : in.component == 3 ? 1.0f
                                            : 0.0f;
                break;
            }
            }
            inv[in.reg] = asBits(value);
        }
    }

    // The window position's x and y at (px, py) in 1/256 pixel.
    float fragCoordX(int64_t px) const { return float(px) / 256.0f - (s_.pixelCenterInteger ? 0.5f : 0.0f); }
    float fragCoordY(int64_t py) const {
        float value = s_.fragCoordInvert ? float(s_.fragCoordHeight) - float(py) / 256.0f : float(py) / 256.0f;
        if (s_.pixelCenterInteger) value -= 0.5f;
        return value;
    }

    // An attribute word of the triangle's vertices interpolated at (px, py)
    // in 1/256 pixel.
    double attributeAt(const Tri& t, uint32_t word, SimInterpolation form, int64_t px, int64_t py) const {
        if (word >= slotWords_) return 0.0;
        if (form == SimInterpolation::Flat) return asFloat(t.provoking->slots[word]);
        const bool perspective = form == SimInterpolation::Perspective;
        double sum = 0, invW = 0;
        for (int k = 0; k < 3; ++k) {
            const double l = double(edge(t, k, px, py)) / t.area;
            sum += l * asFloat(t.v[k]->v->slots[word]) * (perspective ? t.v[k]->invW : 1.0);
            invW += l * t.v[k]->invW;
        }
        return perspective && invW != 0 ? sum / invW : sum;
    }

    // The gradient in window x (component 0) or y (1) at pixel (x, y)'s
    // centre of the component `lane` of the attribute group the input
    // names; y runs as the window position's y does.
    float gradient(const Tri& t, const SimPixelInput& in, int64_t x, int64_t y, uint32_t lane) const {
        const SimPixelInput* base = nullptr;
        for (const SimPixelInput& a : s_.inputs)
            if (a.kind == SimPixelInput::Attribute && a.reg == 4 * in.slot + (lane & 3)) base = &a;
        if (!base || base->interpolation == SimInterpolation::Flat) return 0.0f;
        const uint32_t word = base->slot * 4 + base->component;
        const int64_t px = x * 256 + 128, py = y * 256 + 128;
        const double here = attributeAt(t, word, base->interpolation, px, py);
        if (in.component == 0) return float(attributeAt(t, word, base->interpolation, px + 256, py) - here);
        const double down = attributeAt(t, word, base->interpolation, px, py + 256) - here;
        return float(s_.fragCoordInvert ? -down : down);
    }

    // The current colour of every target the pixel code blends, delivered
    // into its register group: the sample the invocation runs for, or the
    // pixel's first. A pixel past the target reads zeros.
    void destinations(int64_t x, int64_t y, const LaneRegisters& inv, int sample) const {
        for (uint32_t i = 0; i < shaderBlendCount_; ++i) {
            const uint32_t rt = shaderBlendTargets_[i];
            const SimTarget& target = s_.targets[rt];
            float dst[4] = {};
            const uint8_t* p = offsets_[rt].sample(targets_[rt], x, y, sample >= 0 ? sample : 0);
            if (p) decodeColour(layouts_[rt], p, dst);
            for (uint32_t c = 0; c < 4; ++c) inv[4u * target.destinationQuad + c] = asBits(dst[c]);
        }
    }

    // The row of quad lane k below the quad's first row: lanes 0 and 1 hold
    // the upper pixels, which are the first row of a target whose rows run
    // downwards and the second of one whose rows run upwards.
    int64_t laneRow(int k) const { return (k >> 1) ^ (s_.yInvert ? 0 : 1); }

    // Runs a quad's pixel invocations, once for the quad, or once for each
    // sample a lane covers when the pixel stage runs per sample, and merges
    // the samples each covers.
    bool quad(const Tri& t, int64_t qx, int64_t qy, const uint32_t rasterCoverage[4]) {
        if (!roadsChosen_ && coveredQuads_ >= kQuadsBeforeRoads) {
            // The quads waiting go on the road they were queued on.
            if (waitingCount_ && !runWaiting(t)) return false;
            chooseRoads();
        }
        ++coveredQuads_;
        // Early tests leave the samples that pass them; the code sees the
        // raster's coverage unless it asks for the one after the tests.
        uint32_t tested[4];
        const uint32_t* coverage = rasterCoverage;
        rasterCoverage_ = nullptr;
        if (testsBeforeCode_) {
            // The samples the merger would test: those the state's sample
            // mask keeps. The invocations stay those of the raster.
            uint32_t passed = 0, mask = 0;
            for (int k = 0; k < 4; ++k) {
                tested[k] = s_.multisampleRaster ? rasterCoverage[k] & s_.sampleMask : rasterCoverage[k];
                if (rasterCoverage[k]) mask |= 1u << k;
            }
            earlyTestQuad(t, qx, qy, tested);
            for (int k = 0; k < 4; ++k) passed |= tested[k];
            if (!passed) return true;
            rasterCoverage_ = rasterCoverage;
            return queueQuad(t, qx, qy, mask, tested);
        }
        if (s_.earlyTests) {
            std::copy(rasterCoverage, rasterCoverage + 4, tested);
            earlyTestQuad(t, qx, qy, tested);
            coverage = tested;
            rasterCoverage_ = s_.postDepthCoverage ? nullptr : rasterCoverage;
        }
        if (!s_.perSample || !s_.msaa) {
            uint32_t mask = 0;
            for (int k = 0; k < 4; ++k)
                if (coverage[k]) mask |= 1u << k;
            if (!mask) return true;
            return together_ ? queueQuad(t, qx, qy, mask, coverage) : quadRun(t, qx, qy, mask, coverage, -1);
        }
        for (uint32_t i = 0; i < samples_; ++i) {
            uint32_t mask = 0, one[4] = {};
            for (int k = 0; k < 4; ++k)
                if (coverage[k] >> i & 1) mask |= 1u << k, one[k] = 1u << i;
            if (mask && !(together_ ? queueQuad(t, qx, qy, mask, one, int(i)) : quadRun(t, qx, qy, mask, one, int(i))))
                return false;
        }
        return true;
    }

    // How far ahead of the quad it tests keptQuadsFrom asks for the lines
    // of the stencil bytes and depth words: along two rows of surfaces far
    // past the second-level cache the tests go from tile to tile, which the
    // processor's own prefetch does not follow.
    static constexpr int64_t kTestedAhead = 32;
    inline __attribute__((always_inline)) void prefetchTested(int64_t x, int64_t y0, int64_t y1, bool stencil,
                                                              bool depth) const {
        uint8_t* at[4];
        if (stencil && offsets_[kStencilOffsets].quad(stencilSurface_, x, y0, y1, at)) {
            prefetchLine(at[0]);
            prefetchLine(at[2]);
        }
        if (depth && offsets_[kDepthOffsets].quad(depthSurface_, x, y0, y1, at)) {
            prefetchLine(at[0]);
            prefetchLine(at[2]);
        }
    }
    static inline __attribute__((always_inline)) void prefetchLine(const uint8_t* p) {
#if defined(__SSE__)
        _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
#else
        __builtin_prefetch(p);
#endif
    }

    // The first quad of row qy from qx on, up to `last` (the quads' first
    // columns), that is not one insideQuad would leave as it was: a quad
    // each of whose four pixels fails its stencil test, or passes it and
    // fails the depth test of a triangle of one depth, the failing
    // operation keeping the byte, writes nothing, counts nothing and runs
    // nothing, so only its count among the covered quads is made.
    int64_t keptFailingQuads(const Tri& t, int64_t qx, int64_t qy, int64_t last) {
        // A quad found not kept leaves the rest of its run to insideQuad:
        // where the quads pass, looking at each first would test it twice.
        if (qy == unkeptRow_ && qx < unkeptUntil_) return qx;
        const int64_t from = qx;
        qx = keptQuadsFrom(t, qx, qy, last);
        if (qx == from) {
            unkeptRow_ = qy;
            unkeptUntil_ = (from & ~(kRunPixels - 1)) + kRunPixels;
        }
        return qx;
    }
    int64_t keptQuadsFrom(const Tri& t, int64_t qx, int64_t qy, int64_t last) {
        const bool stencil = s_.stencilTest && stencilSurface_.bytes;
        const bool depth = t.flat && s_.depthTest && readsDepth_;
        const int64_t y0 = qy + laneRow(0), y1 = qy + laneRow(2);
        const SimSurfaceOffsets& stencilOffsets = offsets_[kStencilOffsets];
        if (!depth) {
            if (!stencil) return qx;
            const uint8_t* const keeps = stencilTable(t.front).keptFailing;
            for (; qx <= last; qx += 2) {
                uint8_t* sp[4];
                if (!stencilOffsets.quad(stencilSurface_, qx, y0, y1, sp)) break;
                if (!(keeps[*sp[0]] & keeps[*sp[1]] & keeps[*sp[2]] & keeps[*sp[3]])) break;
                ++coveredQuads_;
            }
            return qx;
        }
        // The depth every pixel tests, as earlyTestPixels makes it.
        const DepthFormat format = depth_;
        const uint8_t func = s_.depthFunc;
        const uint32_t stored =
            quantizeDepth(format, clampBetween(clamp01(t.flatDepth), view_.depthMin, view_.depthMax));
        const SimSurfaceOffsets& depthOffsets = offsets_[kDepthOffsets];
        const StencilTable* const st = stencil ? &stencilTable(t.front) : nullptr;
        // The depth lines are asked for ahead while the quads reach the
        // depth test; behind stencil bytes that fail they are not read.
        bool depthsRead = !stencil;
        for (; qx <= last; qx += 2) {
            uint8_t* sp[4];
            uint8_t* dp[4] = {};
            // A line of a tiled surface holds a block of 4 x 4 depth words
            // or 8 x 8 stencil bytes.
            if ((qx & 3) == 0) prefetchTested(qx + kTestedAhead, y0, y1, stencil && (qx & 7) == 0, depthsRead);
            if (stencil) {
                if (!stencilOffsets.quad(stencilSurface_, qx, y0, y1, sp)) break;
                const uint8_t* const keeps = st->keptFailing;
                if (keeps[*sp[0]] & keeps[*sp[1]] & keeps[*sp[2]] & keeps[*sp[3]]) {
                    ++coveredQuads_;
                    continue;
                }
            }
            bool kept = true, reached = false;
            for (int k = 0; k < 4 && kept; ++k) {
                if (st) {
                    const uint8_t value = *sp[k];
                    if (st->keptFailing[value]) continue;
                    if (!st->passes[value] || st->depthFailed[value] != value) {
                        kept = false;
                        break;
                    }
                }
                if (!reached && !depthOffsets.quad(depthSurface_, qx, y0, y1, dp)) {
                    kept = false;
                    break;
                }
                reached = true;
                kept = !depthPasses(func, format, stored, dp[k]);
            }
            depthsRead = reached || !stencil;
            if (!kept) break;
            ++coveredQuads_;
        }
        return qx;
    }

    // quad() for a quad whose four pixels the triangle covers, every sample,
    // tested before the code.
    bool insideQuad(const Tri& t, int64_t qx, int64_t qy) {
        ++coveredQuads_;
        const uint32_t kept = s_.multisampleRaster ? allSamples_ & s_.sampleMask : allSamples_;
        uint32_t tested[4] = {kept, kept, kept, kept};
        rasterCoverage_ = nullptr;
        if (samples_ == 1)
            earlyTestPixels(t, qx, qy, tested);
        else
            earlyTestQuad(t, qx, qy, tested);
        if (!(tested[0] | tested[1] | tested[2] | tested[3])) return true;
        rasterCoverage_ = wholeCoverage_;
        return queueQuad(t, qx, qy, 0xF, tested);
    }

    // Runs the four invocations of a quad (inputs at the pixel centres, or
    // at sample `sample`), samples in step, then merges the covered pixels.
    bool quadRun(const Tri& t, int64_t qx, int64_t qy, uint32_t mask, const uint32_t coverage[4], int sample) {
        EuInvocation inv[4] = {EuInvocation(EuUnclearedRegisters{}), EuInvocation(EuUnclearedRegisters{}),
                               EuInvocation(EuUnclearedRegisters{}), EuInvocation(EuUnclearedRegisters{})};
        float z[4];
        prepareQuad(t, qx, qy, mask, coverage, sample, inv, outputs_, z);
        return finishQuad(t, qx, qy, mask, coverage, sample, inv, outputs_, z, true);
    }

    struct Waiting;

    // The quads of a triangle wait here until kEuQuadsTogether of them can
    // run side by side (euRunPixelLanes, their inputs loaded straight into
    // the lanes) or the triangle ends; then each goes on alone where they
    // part, and they merge in order. Quads of one triangle never share a
    // pixel, so the order of their code's steps changes no result but that
    // of memory, which the lanes leave to each quad.
    bool queueQuad(const Tri& t, int64_t qx, int64_t qy, uint32_t mask, const uint32_t coverage[4], int sample = -1) {
        if (pointPixelsPacked_ && square_.active && sample < 0 && !(mask & (mask - 1)))
            return queuePointPixel(t, qx, qy, mask, coverage);
        // A quad of points' pixels still open takes no pixel after this
        // quad's: the quads merge in the order they wait. It may have been
        // the last quad to wait.
        if (packedLanes_) {
            closePackedQuad();
            if (waitingCount_ == kEuQuadsTogether && !runWaiting(t)) return false;
        }
        Waiting& w = waiting_[waitingCount_];
        w.packed = false;
        w.qx = qx;
        w.qy = qy;
        w.mask = mask;
        w.sample = sample;
        // Word by word: the tests wrote the coverage a word at a time just
        // before, and one vector read of the four waited on those stores'
        // forwarding at every quad (the empty asm keeps the reads apart).
        for (int k = 0; k < 4; ++k) {
            uint32_t c = coverage[k];
            __asm__("" : "+r"(c));
            w.coverage[k] = c;
        }
        EuPixelOutputs* const out = waitingOut_ + 4 * waitingCount_;
        for (int k = 0; k < 4; ++k) clearOutputs(out[k]);
        const uint32_t first = 4 * waitingCount_;
        for (uint32_t k = 0; k < 4; ++k) {
            lanes_.pixels[first + k] = &out[k];
            lanes_.helper[first + k] = mask >> k & 1 ? 0 : 1;
        }
        if (inputsUnread_ && testedBeforeMerge_ && !secondLanes_ && !shaderBlendCount_) {
            std::fill(w.z, w.z + 4, 0.0f);
            return ++waitingCount_ < kEuQuadsTogether || runWaiting(t);
        }
        // The registers the inputs reach start at 0 where no input fills
        // them (the lanes clear the rest as the code reaches them).
        for (const uint32_t k : unfilled_) std::memset(lanes_.row(k) + first, 0, 16);
        LaneRegisters regs[4];
        for (uint32_t k = 0; k < 4; ++k)
            regs[k] = {lanes_.row(0) + first + k, EuPixelLanes::kLanes, k, !(mask >> k & 1)};
        loadQuad(t, qx, qy, coverage, sample, regs, w.z);
        return ++waitingCount_ < kEuQuadsTogether || runWaiting(t);
    }

    // The one pixel of `mask` of a point's quad into the next lane of the
    // open quad of points' pixels (a new one where none is open), its
    // inputs and depth those its own quad gives it at its place there.
    bool queuePointPixel(const Tri& t, int64_t qx, int64_t qy, uint32_t mask, const uint32_t coverage[4]) {
        const int k = __builtin_ctz(mask);
        if (!packedLanes_) {
            Waiting& w = waiting_[waitingCount_++];
            w.packed = true;
            w.mask = 0;
            w.sample = -1;
            w.qx = qx;
            w.qy = qy;
        }
        const uint32_t q = waitingCount_ - 1;
        Waiting& w = waiting_[q];
        const uint32_t l = packedLanes_++, lane = 4 * q + l;
        EuPixelOutputs& out = waitingOut_[lane];
        clearOutputs(out);
        for (const uint32_t r : unfilled_) lanes_.row(r)[lane] = 0;
        lanes_.pixels[lane] = &out;
        lanes_.helper[lane] = 0;
        w.x[l] = qx + (k & 1);
        w.y[l] = qy + laneRow(k);
        w.coverage[l] = coverage[k];
        w.mask |= 1u << l;
        uint32_t seen = coverage[k];
        if (rasterCoverage_) seen = rasterCoverage_[k];
        const LaneRegisters regs = {lanes_.row(0) + lane, EuPixelLanes::kLanes, uint32_t(k), false};
        inputs(t, w.x[l], w.y[l], regs, w.z[l], seen, -1);
        if (packedLanes_ < 4) return true;
        packedLanes_ = 0;
        return waitingCount_ < kEuQuadsTogether || runWaiting(t);
    }

    // The lanes of the open quad of points' pixels that no pixel took
    // become helpers of its first pixel's inputs: what they run ends where
    // that pixel's run ends, and nothing of them is merged.
    void closePackedQuad() {
        if (!packedLanes_) return;
        const uint32_t q = waitingCount_ - 1, first = 4 * q;
        Waiting& w = waiting_[q];
        for (uint32_t l = packedLanes_; l < 4; ++l) {
            const uint32_t lane = first + l;
            for (uint32_t r = 0; r < inputRegisters_; ++r) lanes_.row(r)[lane] = lanes_.row(r)[first];
            clearOutputs(waitingOut_[lane]);
            lanes_.pixels[lane] = &waitingOut_[lane];
            lanes_.helper[lane] = 1;
            w.x[l] = w.x[0];
            w.y[l] = w.y[0];
            w.z[l] = w.z[0];
            w.coverage[l] = 0;
        }
        packedLanes_ = 0;
    }

    // Merges the pixels of a quad of points' pixels whose code ended, lane
    // after lane as they were queued.
    void mergePacked(const Tri& t, const Waiting& w, const EuPixelOutputs* out) {
        for (uint32_t l = 0; l < 4; ++l) {
            if (!(w.mask >> l & 1)) continue;
            if (oneSampleUntested_) {
                if (out[l].discarded || !(w.coverage[l] & 1)) continue;
                if (!testedBeforeMerge_ && samplesPassed_) ++*samplesPassed_;
                writeSample(w.x[l], w.y[l], 0, out[l]);
                continue;
            }
            merge(t, w.x[l], w.y[l], out[l], w.z[l], w.coverage[l], -1);
        }
    }

    // Runs the quads waiting; false where one stops (the stop's place set).
    bool runWaiting(const Tri& t) {
        closePackedQuad();
        const uint32_t count = waitingCount_;
        waitingCount_ = 0;
        const bool ended = euRunPixelLanes(setup_, lanes_, count, inputRegisters_, budget_);
        if (!ended) {
            // Where they part each quad's invocations take their lanes on.
            for (uint32_t l = 0; l < 4 * count; ++l) {
                EuInvocation& v = *new (&waitingInv()[l]) EuInvocation(EuUnclearedRegisters{});
                describeInvocation(v, l & 3, waiting_[l / 4].mask, &waitingOut_[l],
                                   euPixelLaneShare(setup_.scratch.size, s_.privateBytes, 4 * count, l));
                euTakePixelLane(lanes_, l, v);
            }
        }
        for (uint32_t q = 0; q < count; ++q) {
            const Waiting& w = waiting_[q];
            EuPixelOutputs* const out = waitingOut_ + 4 * q;
            if (ended) {
                if (w.packed)
                    mergePacked(t, w, out);
                else
                    mergeQuad(t, w.qx, w.qy, w.mask, w.coverage, w.sample, out, w.z);
                continue;
            }
            // A quad that ran alone parted within itself: it goes on as
            // invocations; quads that parted from each other go on as
            // their own four lanes first.
            if (!finishQuad(t, w.qx, w.qy, w.mask, w.coverage, w.sample, waitingInv() + 4 * q, out, w.z, count > 1,
                            w.packed ? &w : nullptr)) {
                stopY_ = w.qy;
                stopX_ = w.qx;
                stopPlaced_ = true;
                return false;
            }
        }
        return true;
    }

    // What a quad's invocation k is, besides its registers: the outputs it
    // writes, whether it is a helper (mask: the pixels covered), its place
    // and its share of the scratch space.
    // The quads run one after another: each takes the first four
    // invocations' shares of the scratch space (`share`), unless it ran
    // side by side with others that took shares of their own.
    void describeInvocation(EuInvocation& v, uint32_t k, uint32_t mask, EuPixelOutputs* out,
                            uint64_t share = ~0ull) const {
        v.pixel = out;
        v.helper = !(mask >> k & 1);
        v.quadLane = k;
        if (share == ~0ull) share = uint64_t(k) * s_.privateBytes;
        if (setup_.scratch.bytes && s_.privateBytes && share + s_.privateBytes <= setup_.scratch.size) {
            v.privateMemory = setup_.scratch.bytes + share;
            v.privateBytes = s_.privateBytes;
        }
    }

    // A quad's invocations (made with their registers not cleared) made
    // ready to run at its first word: their inputs (and the depths of their
    // pixels in z), outputs cleared.
    void prepareQuad(const Tri& t, int64_t qx, int64_t qy, uint32_t mask, const uint32_t coverage[4], int sample,
                     EuInvocation* inv, EuPixelOutputs* out, float* z) {
        // The registers are cleared as far as the inputs reach; the
        // interpreter clears the rest as the code reaches them.
        const uint32_t written = inputRegisters_;
        // The four outputs are the rasterizer's own, kept between quads:
        // each is set back to what a fresh record holds (the colours only of
        // the targets the last quad wrote, the only ones it can have set).
        for (int k = 0; k < 4; ++k) clearOutputs(out[k]);
        LaneRegisters regs[4];
        for (uint32_t k = 0; k < 4; ++k) {
            std::memset(inv[k].r, 0, 4 * written);
            inv[k].cleared = written;
            describeInvocation(inv[k], k, mask, &out[k]);
            inv[k].p[kEuEntryPredicate] = !inv[k].helper;
            regs[k] = {inv[k].r, 1, k, inv[k].helper};
        }
        loadQuad(t, qx, qy, coverage, sample, regs, z);
    }

    // A quad's inputs into the registers of its four pixels (their depths
    // in z).
    void loadQuad(const Tri& t, int64_t qx, int64_t qy, const uint32_t coverage[4], int sample,
                  const LaneRegisters* regs, float* z) {
        // Plain inputs at the pixels' centres go four at a time.
        const bool plainAtCentres = plainInputs_ && sample < 0 && !quadsOneByOne_;
        if (plainAtCentres) {
#if defined(__x86_64__)
            if (kWideDoubles)
                plainQuadInputsWide(t, qx, qy, regs, z);
            else
#endif
                plainQuadInputs(t, qx, qy, regs, z);
        } else {
            for (int k = 0; k < 4; ++k) {
                // Before early tests' results the code sees what the raster
                // covered (the coverage input).
                uint32_t seen = coverage[k];
                if (rasterCoverage_) seen = sample >= 0 ? rasterCoverage_[k] & 1u << sample : rasterCoverage_[k];
                inputs(t, qx + (k & 1), qy + laneRow(k), regs[k], z[k], seen, sample);
            }
        }
        // A point's quad that its two triangles share (squarePoint).
        for (uint32_t lanes = secondLanes_; lanes; lanes &= lanes - 1) {
            const int k = __builtin_ctz(lanes);
            uint32_t seen = coverage[k];
            if (rasterCoverage_) seen = sample >= 0 ? rasterCoverage_[k] & 1u << sample : rasterCoverage_[k];
            inputs(*secondTri_, qx + (k & 1), qy + laneRow(k), regs[k], z[k], seen, sample);
        }
        // The targets' colours the code blends go over the inputs, as each
        // pixel's inputs are loaded first.
        if (shaderBlendCount_)
            for (int k = 0; k < 4; ++k) destinations(qx + (k & 1), qy + laneRow(k), regs[k], sample);
    }

#if defined(__SSE2__)
    // The plain inputs (plainInputs_) of a quad's four pixels at their
    // centres, two pixels at a time in the two halves of each register: the
    // same operations in the same order as inputs() makes for each pixel,
    // so the same bits.
    void plainQuadInputs(const Tri& t, int64_t qx, int64_t qy, const LaneRegisters* regs, float* z) const {
        // Code without weighted inputs (a constant colour's) after the tests
        // made before the merge needs no weights: the depths are not read.
        if (testedBeforeMerge_ && !weightedPlain_) {
            std::fill(z, z + 4, 0.0f);
            for (int k = 0; k < 4; ++k)
                for (const PlainInput& in : plain_) regs[k][in.reg] = t.provoking->slots[in.word];
            return;
        }
        const __m128d area = _mm_set1_pd(t.area), offset = _mm_set1_pd(double(t.depthOffset));
        __m128d w[3], depth[3];
        for (int m = 0; m < 3; ++m) {
            w[m] = _mm_set1_pd(double(t.v[m]->invW));
            depth[m] = _mm_set1_pd(double(t.v[m]->z));
        }
        const PlainValue* const values = plainValues_.data();
        for (int h = 0; h < 2; ++h) {
            // Pixels 2h (the left one) and 2h + 1 of the quad.
            const int64_t py = (qy + laneRow(2 * h)) * 256 + 128, left = qx * 256 + 128;
            __m128d l[3];
            for (int m = 0; m < 3; ++m)
                l[m] = _mm_div_pd(_mm_set_pd(double(edge(t, m, left + 256, py)), double(edge(t, m, left, py))), area);
            __m128d invW = _mm_setzero_pd(), zSum = _mm_setzero_pd();
            for (int m = 0; m < 3; ++m) {
                invW = _mm_add_pd(invW, _mm_mul_pd(l[m], w[m]));
                zSum = _mm_add_pd(zSum, _mm_mul_pd(l[m], depth[m]));
            }
            float zs[4];
            _mm_storeu_ps(zs, _mm_cvtpd_ps(_mm_add_pd(zSum, offset)));
            z[2 * h] = zs[0];
            z[2 * h + 1] = zs[1];
            float invWs[4];
            _mm_storeu_ps(invWs, _mm_cvtpd_ps(invW));
            const LaneRegisters &a = regs[2 * h], &b = regs[2 * h + 1];
            for (size_t i = 0; i < plain_.size(); ++i) {
                const PlainInput& in = plain_[i];
                if (in.form == PlainInput::Flat) {
                    a[in.reg] = b[in.reg] = t.provoking->slots[in.word];
                    continue;
                }
                float pair[4];
                if (in.form == PlainInput::InverseW) {
                    pair[0] = invWs[0];
                    pair[1] = invWs[1];
                } else if (in.form == PlainInput::FragX) {
                    pair[0] = fragCoordX(left);
                    pair[1] = fragCoordX(left + 256);
                } else if (in.form == PlainInput::FragY) {
                    pair[0] = pair[1] = fragCoordY(py);
                } else if (in.form == PlainInput::FragZ) {
                    pair[0] = zs[0];
                    pair[1] = zs[1];
                } else {
                    __m128d sum = _mm_setzero_pd();
                    for (int m = 0; m < 3; ++m) {
                        const __m128d c = _mm_mul_pd(l[m], _mm_load_pd(values[3 * i + m].both));
                        sum = _mm_add_pd(sum, in.perspective ? _mm_mul_pd(c, w[m]) : c);
                    }
                    _mm_storeu_ps(pair, _mm_cvtpd_ps(sum));
                }
                a[in.reg] = asBits(pair[0]);
                b[in.reg] = asBits(pair[1]);
            }
        }
    }
#else
    void plainQuadInputs(const Tri& t, int64_t qx, int64_t qy, const LaneRegisters* regs, float* z) {
        for (int k = 0; k < 4; ++k) inputs(t, qx + (k & 1), qy + laneRow(k), regs[k], z[k], 0, -1);
    }
#endif

#if defined(__x86_64__)
    // Whether a quad's depths are read where its inputs are plain and at
    // the pixels' centres: by the merge's tests, or as the window depth.
    // A merge with no test left writes colours alone.
    bool depthsRead() const { return !oneSampleUntested_ || plainFragZ_; }

    // Whether the processor has the four-double registers plainQuadInputsWide
    // takes.
    static inline const bool kWideDoubles = __builtin_cpu_supports("avx2");
    // plainQuadInputs with the quad's four pixels in the four parts of each
    // register: again the same operations in the same order as inputs()
    // makes for each pixel (no fused multiply-add), so the same bits; the
    // four values of an input go to the lanes in one store where the
    // pixels' registers lie side by side.
    __attribute__((target("avx2"))) void plainQuadInputsWide(const Tri& t, int64_t qx, int64_t qy,
                                                             const LaneRegisters* regs, float* z) const {
        // As plainQuadInputs: code of flat inputs alone after the tests
        // made before the merge needs neither weights nor depths.
        if (testedBeforeMerge_ && !weightedPlain_) {
            std::fill(z, z + 4, 0.0f);
            for (const PlainInput& in : plain_) {
                const uint32_t value = t.provoking->slots[in.word];
                for (int k = 0; k < 4; ++k) regs[k][in.reg] = value;
            }
            return;
        }
        const __m256d area = _mm256_set1_pd(t.area), offset = _mm256_set1_pd(double(t.depthOffset));
        __m256d w[3], depth[3];
        for (int m = 0; m < 3; ++m) {
            w[m] = _mm256_set1_pd(t.cornerInvW[m]);
            depth[m] = _mm256_set1_pd(t.cornerZ[m]);
        }
        int64_t px[4], py[4];
        for (int k = 0; k < 4; ++k) {
            px[k] = (qx + (k & 1)) * 256 + 128;
            py[k] = (qy + laneRow(k)) * 256 + 128;
        }
        // The edge function is linear in whole 256ths: the next column and
        // the other row add the same integers to the first pixel's value
        // at every quad, so three products a quad give the twelve values
        // edge() gives (integers, exact; added without sign as the
        // products would wrap).
        const int64_t down = py[2] - py[0];
        __m256d l[3];
        for (int m = 0; m < 3; ++m) {
            // A first value below 2^51 (every triangle within a target's
            // reach) adds the steps as doubles: one conversion, not four.
            const int64_t first = edge(t, m, px[0], py[0]);
            constexpr int64_t kExactSums = int64_t(1) << 51;
            if (first > -kExactSums && first < kExactSums) {
                l[m] =
                    _mm256_div_pd(_mm256_add_pd(_mm256_set1_pd(double(first)), _mm256_load_pd(t.quadSteps[m])), area);
                continue;
            }
            const uint64_t e = uint64_t(first);
            const uint64_t across = uint64_t(0) - uint64_t(t.ey[m]) * 256u, below = uint64_t(t.ex[m]) * uint64_t(down);
            l[m] = _mm256_div_pd(_mm256_set_pd(double(int64_t(e + across + below)), double(int64_t(e + below)),
                                               double(int64_t(e + across)), double(int64_t(e))),
                                 area);
        }
        __m256d invW = _mm256_setzero_pd();
        for (int m = 0; m < 3; ++m) invW = _mm256_add_pd(invW, _mm256_mul_pd(l[m], w[m]));
        __m128 zs = _mm_setzero_ps();
        if (depthsRead()) {
            __m256d zSum = _mm256_setzero_pd();
            for (int m = 0; m < 3; ++m) zSum = _mm256_add_pd(zSum, _mm256_mul_pd(l[m], depth[m]));
            zs = _mm256_cvtpd_ps(_mm256_add_pd(zSum, offset));
        }
        _mm_storeu_ps(z, zs);
        const __m128 invWs = _mm256_cvtpd_ps(invW);
        const bool sideBySide = regs[1].r == regs[0].r + 1 && regs[2].r == regs[0].r + 2 &&
                                regs[3].r == regs[0].r + 3 && regs[1].stride == regs[0].stride &&
                                regs[2].stride == regs[0].stride && regs[3].stride == regs[0].stride;
        const PlainValue* const values = plainValues_.data();
        for (size_t i = 0; i < plain_.size(); ++i) {
            const PlainInput& in = plain_[i];
            if (in.form == PlainInput::Flat) {
                for (int k = 0; k < 4; ++k) regs[k][in.reg] = t.provoking->slots[in.word];
                continue;
            }
            __m128 four;
            if (in.form == PlainInput::InverseW) {
                four = invWs;
            } else if (in.form == PlainInput::FragX) {
                four = _mm_setr_ps(fragCoordX(px[0]), fragCoordX(px[1]), fragCoordX(px[2]), fragCoordX(px[3]));
            } else if (in.form == PlainInput::FragY) {
                four = _mm_setr_ps(fragCoordY(py[0]), fragCoordY(py[1]), fragCoordY(py[2]), fragCoordY(py[3]));
            } else if (in.form == PlainInput::FragZ) {
                four = zs;
            } else {
                __m256d sum = _mm256_setzero_pd();
                for (int m = 0; m < 3; ++m) {
                    const __m256d c = _mm256_mul_pd(l[m], _mm256_set1_pd(values[3 * i + m].both[0]));
                    sum = _mm256_add_pd(sum, in.perspective ? _mm256_mul_pd(c, w[m]) : c);
                }
                four = _mm256_cvtpd_ps(sum);
            }
            if (sideBySide) {
                _mm_storeu_ps(reinterpret_cast<float*>(&regs[0][in.reg]), four);
            } else {
                float each[4];
                _mm_storeu_ps(each, four);
                for (int k = 0; k < 4; ++k) regs[k][in.reg] = asBits(each[k]);
            }
        }
    }
#endif

    // Runs a prepared quad's invocations from where they stand, samples in
    // step, then merges the covered pixels; `asLanes`: the four first try
    // to go on side by side; `packed`: the quad of points' pixels the
    // invocations are, merged as its lanes' pixels.
    bool finishQuad(const Tri& t, int64_t qx, int64_t qy, uint32_t mask, const uint32_t coverage[4], int sample,
                    EuInvocation* inv, EuPixelOutputs* out, const float* z, bool asLanes,
                    const Waiting* packed = nullptr) {
        if (s_.builtin == SimBuiltinStage::BlitFill) {
            // The fill colour (the blit's first constants), in the
            // destination's channels, every sample of a covered pixel.
            for (int k = 0; k < 4; ++k) {
                std::copy(s_.constants, s_.constants + 4, out[k].colour[0]);
                out[k].written[0] = 0xF;
            }
        } else if (s_.builtin == SimBuiltinStage::BlitCopy) {
            textures_.readSample(s_.sampleCopy ? sample : -1);
            for (int k = 0; k < 4; ++k) {
                EuSampleRequest q;
                q.kind = EuSampleRequest::LevelZero;
                q.count = 3;
                std::copy(inv[k].r, inv[k].r + 3, q.params);
                if (!giveSample(inv[k], q)) return false;
                std::copy(inv[k].sampleResult, inv[k].sampleResult + 4, out[k].colour[0]);
                out[k].written[0] = 0xF;
            }
        } else if (s_.code) {
            // The four run side by side while they stay together; then
            // they meet at samples and lane exchanges, an exchange resolved
            // once no invocation still runs or samples.
            if (asLanes) euRunQuadLanes(setup_, inv, budget_);
            for (;;) {
                for (int k = 0; k < 4; ++k) {
                    if (inv[k].done || inv[k].exchangePending) continue;
                    if (euRunInvocation(setup_, inv[k], budget_, message_) == EuStatus::Stopped) {
                        failed_ = true;
                        return false;
                    }
                }
                bool waiting = false, exchanging = false;
                for (int k = 0; k < 4; ++k) {
                    waiting = waiting || inv[k].samplePending;
                    exchanging = exchanging || inv[k].exchangePending;
                }
                if (!waiting) {
                    if (!exchanging) break;
                    euResolveLaneExchanges(inv);
                    continue;
                }
                EuSampleRequest requests[4];
                for (int k = 0; k < 4; ++k)
                    if (inv[k].samplePending) requests[k] = withDifferences(inv, k);
                for (int k = 0; k < 4; ++k)
                    if (inv[k].samplePending && !giveSample(inv[k], requests[k])) return false;
                // With their results the four may go on side by side again.
                euRunQuadLanes(setup_, inv, budget_);
            }
        }
        if (packed)
            mergePacked(t, *packed, out);
        else
            mergeQuad(t, qx, qy, mask, coverage, sample, out, z);
        return true;
    }

    // The pixels of a quad's mask. (The library is built for processors
    // without a population count instruction: its call weighed on every
    // quad's merge.)
    static uint32_t quadLanes(uint32_t mask) {
        static constexpr uint8_t kLanes[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        return kLanes[mask & 0xF];
    }

    // Merges the pixels of `mask` of a quad whose code ended.
    void mergeQuad(const Tri& t, int64_t qx, int64_t qy, uint32_t mask, const uint32_t coverage[4], int sample,
                   const EuPixelOutputs* out, const float* z) {
        if (oneSampleUntested_ && sample < 0) {
            // A pixel of one sample with no test left to make: what merge()
            // comes to, the sample counted (unless early tests counted it)
            // and its colours written.
            uint32_t lanes = 0;
            for (int k = 0; k < 4; ++k)
                if ((mask >> k & 1) && !out[k].discarded && (coverage[k] & 1)) lanes |= 1u << k;
            if (!testedBeforeMerge_ && samplesPassed_) *samplesPassed_ += quadLanes(lanes);
#if defined(__SSE2__)
            if (allFourBytes_) {
                writeFourByteQuad(qx, qy, lanes, out);
                return;
            }
#endif
            for (; lanes; lanes &= lanes - 1) {
                const int k = __builtin_ctz(lanes);
                writeSample(qx + (k & 1), qy + laneRow(k), 0, out[k]);
            }
            return;
        }
        for (int k = 0; k < 4; ++k)
            if (mask >> k & 1) merge(t, qx + (k & 1), qy + laneRow(k), out[k], z[k], coverage[k], sample);
    }

#if defined(__SSE2__)
    // The colours of a quad's pixels of `lanes` into targets of four bytes
    // each (allFourBytes_), written whole or blended as writeTarget writes
    // them, pixel after pixel in the targets' order: each target's four
    // places found at once, one by one only where the quad reaches past it.
    void writeFourByteQuad(int64_t qx, int64_t qy, uint32_t lanes, const EuPixelOutputs* out) {
        const int64_t y0 = qy + laneRow(0), y1 = qy + laneRow(2);
        if (targetCount_ == 1) {
            const uint32_t rt = writtenTargets_[0];
            uint8_t* at[4];
            // A quad of a pixel or two (a sliver's) finds each pixel's place
            // and converts its colour alone.
            const bool placed = quadLanes(lanes) >= 3 && offsets_[rt].quad(targets_[rt], qx, y0, y1, at);
            const bool blended = fourBytesBlended_ >> rt & 1;
            const ColourLayout& layout = layouts_[rt];
            // Three or four pixels at four places apart: their channels
            // worked out first (a blend reads its own pixel alone), then
            // stored together.
            if (placed && at[0] != at[1] && at[0] != at[2] && at[0] != at[3] && at[1] != at[2] && at[1] != at[3] &&
                at[2] != at[3]) {
                __m128 v[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
                uint32_t stored = 0;
                for (; lanes; lanes &= lanes - 1) {
                    const int k = __builtin_ctz(lanes);
                    if (!out[k].written[rt]) continue;
                    v[k] = blended ? blendedChannels(layout, s_.targets[rt].blend, out[k].colour[rt],
                                                     blendConstant_[rt], at[k])
                                   : _mm_loadu_ps(reinterpret_cast<const float*>(out[k].colour[rt]));
                    stored |= 1u << k;
                }
                encodeFourPixels(layout, v, stored, at);
                return;
            }
            for (; lanes; lanes &= lanes - 1) {
                const int k = __builtin_ctz(lanes);
                if (!out[k].written[rt]) continue;
                uint8_t* const p = placed ? at[k] : offsets_[rt].sample(targets_[rt], qx + (k & 1), qy + laneRow(k), 0);
                if (!p) continue;
                if (blended)
                    blendFourBytes(layout, s_.targets[rt].blend, out[k].colour[rt], blendConstant_[rt], p);
                else
                    encodeFourBytes(layout, out[k].colour[rt], p);
            }
            return;
        }
        uint8_t* at[8][4];
        bool placed[8];
        for (uint32_t i = 0; i < targetCount_; ++i) {
            const uint32_t rt = writtenTargets_[i];
            placed[i] = offsets_[rt].quad(targets_[rt], qx, y0, y1, at[i]);
        }
        for (; lanes; lanes &= lanes - 1) {
            const int k = __builtin_ctz(lanes);
            for (uint32_t i = 0; i < targetCount_; ++i) {
                const uint32_t rt = writtenTargets_[i];
                if (!out[k].written[rt]) continue;
                uint8_t* const p =
                    placed[i] ? at[i][k] : offsets_[rt].sample(targets_[rt], qx + (k & 1), qy + laneRow(k), 0);
                if (!p) continue;
                if (fourBytesBlended_ >> rt & 1)
                    blendFourBytes(layouts_[rt], s_.targets[rt].blend, out[k].colour[rt], blendConstant_[rt], p);
                else
                    encodeFourBytes(layouts_[rt], out[k].colour[rt], p);
            }
        }
    }
#endif

    // Sets a pixel's outputs back to a fresh record's: a colour is written
    // only with its target's bits in `written`.
    static void clearOutputs(EuPixelOutputs& out) {
        uint64_t targets;
        static_assert(sizeof targets == sizeof out.written, "a byte per target");
        std::memcpy(&targets, out.written, sizeof targets);
        while (targets) {
            const uint32_t rt = uint32_t(__builtin_ctzll(targets)) / 8;
            std::memset(out.colour[rt], 0, sizeof out.colour[rt]);
            targets &= ~(uint64_t(0xFF) << (8 * rt));
        }
        // From the written marks to the last flag every field of a fresh
        // record is zero: one clear of those bytes (four a quad).
        static_assert(offsetof(EuPixelOutputs, written) < offsetof(EuPixelOutputs, alpha) &&
                          offsetof(EuPixelOutputs, coverageWritten) < offsetof(EuPixelOutputs, discarded) &&
                          offsetof(EuPixelOutputs, discarded) + alignof(EuPixelOutputs) >= sizeof(EuPixelOutputs),
                      "the marks and flags after the colours, the discard flag last");
        std::memset(out.written, 0, sizeof(EuPixelOutputs) - offsetof(EuPixelOutputs, written));
    }

    // The request of invocation k with the differences to its neighbours in
    // x and y, from whichever pair of the quad waits at the same sample: from
    // k to the other lane of its row (of its column), so that k's
    // coordinates plus a difference are that neighbour's (a cube's level
    // needs the neighbour's direction where the two were normalised on
    // different faces), else between the same lanes of the other row
    // (column).
    static EuSampleRequest withDifferences(const EuInvocation* inv, int k) {
        EuSampleRequest q = inv[k].sample;
        auto diff = [&](int a, int b, float d[4]) {
            if (!inv[a].samplePending || !inv[b].samplePending || inv[a].pc != inv[b].pc) return false;
            for (int c = 0; c < 4; ++c) d[c] = asFloat(inv[b].sample.params[c]) - asFloat(inv[a].sample.params[c]);
            return true;
        };
        if (!diff(k, k ^ 1, q.ddx)) diff(k ^ 2, k ^ 3, q.ddx);
        if (!diff(k, k ^ 2, q.ddy)) diff(k ^ 1, k ^ 3, q.ddy);
        return q;
    }

    bool giveSample(EuInvocation& inv, const EuSampleRequest& q) {
        std::string why;
        if (!textures_.sample(q, inv.sampleResult, why)) {
            char where[48];
            std::snprintf(where, sizeof where, " at code word %u", inv.pc);
            return fail(why + where);
        }
        inv.samplePending = false;
        inv.sampleReady = true;
        return true;
    }

    // The samples of a pixel the output merger keeps: those covered, in
    // the sample mask, and as many as render target 0's alpha asks under
    // alpha to coverage. A surface of one sample under multisample
    // rasterisation is its pixel's one sample, at the centre: the masks and
    // alpha to coverage keep or drop it.
    uint32_t keptSamples(const EuPixelOutputs& out, uint32_t coverage) const {
        if (!s_.msaa && !s_.multisampleRaster) return coverage;
        uint32_t mask = coverage;
        if (s_.multisampleRaster) mask &= s_.sampleMask;
        // The code's own sample mask (gl_SampleMask) drops samples as the
        // state's mask does.
        if (s_.multisampleRaster && out.coverageWritten) mask &= out.coverage;
        if (s_.alphaToCoverage && s_.multisampleRaster && (out.written[0] & 8)) {
            const float alpha = clamp01(asFloat(out.colour[0][3]));
            const uint32_t n = uint32_t(std::lrint(double(alpha) * samples_));
            mask &= n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
        }
        return mask;
    }

    void merge(const Tri& t, int64_t x, int64_t y, const EuPixelOutputs& out, float centreZ, uint32_t coverage,
               int sample) {
        if (out.discarded) return;
        const uint32_t kept = keptSamples(out, coverage);
        // With no test left to make, the samples only take the colours.
        if (s_.msaa && !quadsOneByOne_ && (testedBeforeMerge_ || !testsDepthOrStencil_)) {
            if (!testedBeforeMerge_ && samplesPassed_)
                *samplesPassed_ += uint32_t(__builtin_popcount(kept & allSamples_));
            writeSamples(x, y, kept, out);
            return;
        }
        for (uint32_t i = 0; i < samples_; ++i) {
            if (!(kept >> i & 1)) continue;
            // Each sample's depth lies at its own position, unless the pixel
            // stage gives one.
            float z = centreZ;
            if (s_.msaa && sample < 0 && !out.depthWritten && !testedBeforeMerge_)
                z = depthAt(t, x * 256 + sampleX_[i], y * 256 + sampleY_[i]);
            mergeSample(t, x, y, i, out, z);
        }
    }

    // The samples of `coverage` at pixel (x, y) that pass the stencil and
    // depth tests run before the pixel code, each at its own depth; the
    // tests' writes and the occlusion count are made here.
    uint32_t earlyTest(const Tri& t, int64_t x, int64_t y, uint32_t coverage) {
        uint32_t passed = 0;
        for (uint32_t i = 0; i < samples_; ++i) {
            if (!(coverage >> i & 1)) continue;
            const int64_t px = x * 256 + (s_.msaa ? sampleX_[i] : 128);
            const int64_t py = y * 256 + (s_.msaa ? sampleY_[i] : 128);
            if (depthStencil(t, x, y, i, nullptr, depthAt(t, px, py))) passed |= 1u << i;
        }
        return passed;
    }

    // earlyTest for the four pixels of a quad: `samples[k]`, the samples
    // of pixel k to test, becomes those that pass. The depths are worked
    // out two samples at a time first (depthsAt); the tests then run in
    // earlyTest's order.
    void earlyTestQuad(const Tri& t, int64_t qx, int64_t qy, uint32_t samples[4]) {
        if (quadsOneByOne_) {
            for (int k = 0; k < 4; ++k)
                if (samples[k]) samples[k] = earlyTest(t, qx + (k & 1), qy + laneRow(k), samples[k]);
            return;
        }
        switch (samples_) {
        case 1: earlyTestPixels(t, qx, qy, samples); return;
        case 2:
            if (earlyTestSamples<2>(t, qx, qy, samples)) return;
            break;
        case 4:
            if (earlyTestSamples<4>(t, qx, qy, samples)) return;
            break;
        case 8:
            if (earlyTestSamples<8>(t, qx, qy, samples)) return;
            break;
        case 16:
            if (earlyTestSamples<16>(t, qx, qy, samples)) return;
            break;
        default: break;
        }
        constexpr uint32_t kMost = 4 * 16;
        int64_t px[kMost], py[kMost];
        uint8_t pixelOf[kMost], sampleOf[kMost];
        uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            const int64_t x = qx + (k & 1), y = qy + laneRow(k);
            for (uint32_t bits = samples[k]; bits; bits &= bits - 1) {
                const uint32_t i = uint32_t(__builtin_ctz(bits));
                if (i >= samples_) break;
                px[n] = x * 256 + (s_.msaa ? sampleX_[i] : 128);
                py[n] = y * 256 + (s_.msaa ? sampleY_[i] : 128);
                pixelOf[n] = uint8_t(k);
                sampleOf[n++] = uint8_t(i);
            }
            samples[k] = 0;
        }
        // Without a depth test or write the tests never read a depth.
        float z[kMost];
        if (readsDepth_)
            depthsAt(t, px, py, n, z);
        else
            std::fill(z, z + n, 0.0f);
        for (uint32_t j = 0; j < n; ++j) {
            const int k = pixelOf[j];
            if (depthStencil(t, qx + (k & 1), qy + laneRow(k), sampleOf[j], nullptr, z[j]))
                samples[k] |= 1u << sampleOf[j];
        }
    }

    // earlyTestQuad for surfaces of one sample a pixel, which most draws
    // with tests are: depthStencil's tests and writes of the quad's pixels
    // in lane order. The surfaces' addresses and the state are read into
    // locals first: each stencil byte written may alias anything, which
    // would have every table and state word read again after it. A row's
    // two depths are worked out together (two at a time, as depthsAt pairs
    // them: a pixel's depth is the same whichever it is paired with) when
    // its first pixel to reach the depth test comes.
    inline __attribute__((always_inline)) void earlyTestPixels(const Tri& t, int64_t qx, int64_t qy,
                                                               uint32_t samples[4]) {
        const int64_t x[2] = {qx, qx + 1}, y[2] = {qy + laneRow(0), qy + laneRow(2)};
        uint8_t* sp[4] = {};
        uint8_t* dp[4] = {};
        if (s_.stencilTest && stencilSurface_.bytes &&
            !offsets_[kStencilOffsets].quad(stencilSurface_, x[0], y[0], y[1], sp))
            for (int k = 0; k < 4; ++k)
                sp[k] = offsets_[kStencilOffsets].sample(stencilSurface_, x[k & 1], y[k >> 1], 0);
        if (readsDepth_ && !offsets_[kDepthOffsets].quad(depthSurface_, x[0], y[0], y[1], dp))
            for (int k = 0; k < 4; ++k) dp[k] = offsets_[kDepthOffsets].sample(depthSurface_, x[k & 1], y[k >> 1], 0);
        const StencilTable* const st = sp[0] || sp[1] || sp[2] || sp[3] ? &stencilTable(t.front) : nullptr;
        const DepthFormat depth = depth_;
        const bool depthTest = s_.depthTest, depthWrite = s_.depthTest && s_.depthWrite;
        const uint8_t depthFunc = s_.depthFunc;
        const float depthMin = view_.depthMin, depthMax = view_.depthMax, offset = t.depthOffset;
        const uint32_t covered[4] = {samples[0] & 1, samples[1] & 1, samples[2] & 1, samples[3] & 1};
        float z[4];
        bool rowDepths[2] = {false, false};
        uint64_t passed = 0;
        for (int k = 0; k < 4; ++k) {
            samples[k] = 0;
            if (!covered[k]) continue;
            uint8_t* const sk = sp[k];
            if (sk && !st->passes[*sk]) {
                *sk = st->failed[*sk];
                continue;
            }
            if (uint8_t* const d = dp[k]) {
                const int row = k >> 1;
                if (!rowDepths[row]) {
                    if (t.flat) {
                        z[2 * row] = z[2 * row + 1] = t.flatDepth;
                    } else {
                        const int64_t px[2] = {x[0] * 256 + 128, x[1] * 256 + 128};
                        const int64_t py[2] = {y[row] * 256 + 128, y[row] * 256 + 128};
                        depthsAt(t, px, py, 2, z + 2 * row);
                    }
                    rowDepths[row] = true;
                }
                uint32_t stored;
                if (offset != 0.0f && !depth.isFloat) {
                    const double base = baseDepthAt(t, x[k & 1] * 256 + 128, y[row] * 256 + 128);
                    stored = quantizeOffsetDepth(depth, base, offset, depthMin, depthMax);
                } else {
                    stored = quantizeDepth(depth, clampBetween(clamp01(z[k]), depthMin, depthMax));
                }
                if (depthTest && !depthPasses(depthFunc, depth, stored, d)) {
                    if (sk) *sk = st->depthFailed[*sk];
                    continue;
                }
                if (depthWrite) writeDepth(depth, d, stored);
            }
            if (sk) *sk = st->passed[*sk];
            ++passed;
            samples[k] = 1;
        }
        if (samplesPassed_) *samplesPassed_ += passed;
    }

    // earlyTestPixels for S samples a pixel (2 to 16) where the quad's
    // samples all lie in the stencil and depth surfaces: the samples of each
    // pixel in turn, a pixel's S depths worked out together (S is even, so
    // all of them in pairs) when its first sample to reach the depth test
    // comes. Elsewhere (a quad reaching past a surface) the general road.
    template <uint32_t S>
    inline __attribute__((always_inline)) bool earlyTestSamples(const Tri& t, int64_t qx, int64_t qy,
                                                                uint32_t samples[4]) {
        const int64_t x[2] = {qx, qx + 1}, y[2] = {qy + laneRow(0), qy + laneRow(2)};
        uint8_t* sp[4] = {};
        uint8_t* dp[4] = {};
        if (s_.stencilTest && stencilSurface_.bytes &&
            !offsets_[kStencilOffsets].quad(stencilSurface_, x[0], y[0], y[1], sp, S))
            return false;
        if (readsDepth_ && !offsets_[kDepthOffsets].quad(depthSurface_, x[0], y[0], y[1], dp, S)) return false;
        const uint64_t stencilStep = offsets_[kStencilOffsets].sampleStep();
        const uint64_t depthStep = offsets_[kDepthOffsets].sampleStep();
        const StencilTable* const st = sp[0] ? &stencilTable(t.front) : nullptr;
        const DepthFormat depth = depth_;
        const bool depthTest = s_.depthTest, depthWrite = s_.depthTest && s_.depthWrite;
        const uint8_t depthFunc = s_.depthFunc;
        const float depthMin = view_.depthMin, depthMax = view_.depthMax, offset = t.depthOffset;
        // Several samples a pixel lie at their own positions.
        int64_t sampleX[S], sampleY[S];
        for (uint32_t i = 0; i < S; ++i) {
            sampleX[i] = sampleX_[i];
            sampleY[i] = sampleY_[i];
        }
        const uint32_t tested[4] = {samples[0] & ((1u << S) - 1), samples[1] & ((1u << S) - 1),
                                    samples[2] & ((1u << S) - 1), samples[3] & ((1u << S) - 1)};
        uint64_t passed = 0;
        for (int k = 0; k < 4; ++k) {
            samples[k] = 0;
            float z[S];
            bool depths = false;
            for (uint32_t bits = tested[k]; bits; bits &= bits - 1) {
                const uint32_t i = uint32_t(__builtin_ctz(bits));
                uint8_t* const sk = sp[k] ? sp[k] + i * stencilStep : nullptr;
                if (sk && !st->passes[*sk]) {
                    *sk = st->failed[*sk];
                    continue;
                }
                if (dp[k]) {
                    uint8_t* const d = dp[k] + i * depthStep;
                    if (!depths) {
                        if (t.flat) {
                            std::fill(z, z + S, t.flatDepth);
                        } else {
                            int64_t px[S], py[S];
                            for (uint32_t m = 0; m < S; ++m) {
                                px[m] = x[k & 1] * 256 + sampleX[m];
                                py[m] = y[k >> 1] * 256 + sampleY[m];
                            }
                            depthsAt(t, px, py, S, z);
                        }
                        depths = true;
                    }
                    uint32_t stored;
                    if (offset != 0.0f && !depth.isFloat) {
                        const double base = baseDepthAt(t, x[k & 1] * 256 + sampleX[i], y[k >> 1] * 256 + sampleY[i]);
                        stored = quantizeOffsetDepth(depth, base, offset, depthMin, depthMax);
                    } else {
                        stored = quantizeDepth(depth, clampBetween(clamp01(z[i]), depthMin, depthMax));
                    }
                    if (depthTest && !depthPasses(depthFunc, depth, stored, d)) {
                        if (sk) *sk = st->depthFailed[*sk];
                        continue;
                    }
                    if (depthWrite) writeDepth(depth, d, stored);
                }
                if (sk) *sk = st->passed[*sk];
                ++passed;
                samples[k] |= 1u << i;
            }
        }
        if (samplesPassed_) *samplesPassed_ += passed;
        return true;
    }

    // The stencil test of a face before the code (the face's own
    // reference) for each stored byte: whether it passes and the byte each
    // outcome leaves, written mask applied. Worked out once a draw and face
    // where the first quad reaches the test: a quad's tests are then loads,
    // not the compare's and the operation's switches on the state.
    struct StencilTable {
        uint8_t passes[256];
        uint8_t failed[256], depthFailed[256], passed[256];
        uint8_t keptFailing[256];  // fails, and the failing operation leaves the byte
    };
    StencilTable stencilTables_[2];
    bool stencilTableMade_[2] = {false, false};
    const StencilTable& stencilTable(bool front) {
        StencilTable& table = stencilTables_[front];
        if (stencilTableMade_[front]) return table;
        const SimStencilFace& f = front ? s_.front : s_.back;
        for (uint32_t v = 0; v < 256; ++v) {
            const uint8_t value = uint8_t(v);
            auto after = [&](uint8_t op) {
                return uint8_t((value & ~f.writeMask) | (stencilOp(op, value, f.reference) & f.writeMask));
            };
            // The stencil values are bytes: compared as ints they order as
            // the doubles compare() takes.
            table.passes[v] = compareInts(f.func, f.reference & f.valueMask, value & f.valueMask);
            table.failed[v] = after(f.fail);
            table.depthFailed[v] = after(f.depthFail);
            table.passed[v] = after(f.depthPass);
            table.keptFailing[v] = !table.passes[v] && table.failed[v] == value;
        }
        stencilTableMade_[front] = true;
        return table;
    }

    // depthAt at n places, two at a time in the two halves of a register:
    // the same operations in the same order, so the same bits.
    void depthsAt(const Tri& t, const int64_t* px, const int64_t* py, uint32_t n, float* z) const {
        uint32_t j = 0;
#if defined(__SSE2__)
        const __m128d area = _mm_set1_pd(t.area), offset = _mm_set1_pd(double(t.depthOffset));
        __m128d depth[3];
        for (int m = 0; m < 3; ++m) depth[m] = _mm_set1_pd(double(t.v[m]->z));
        for (; j + 1 < n; j += 2) {
            __m128d sum = _mm_setzero_pd();
            for (int m = 0; m < 3; ++m) {
                const __m128d e =
                    _mm_set_pd(double(edge(t, m, px[j + 1], py[j + 1])), double(edge(t, m, px[j], py[j])));
                sum = _mm_add_pd(sum, _mm_mul_pd(_mm_div_pd(e, area), depth[m]));
            }
            float pair[4];
            _mm_storeu_ps(pair, _mm_cvtpd_ps(_mm_add_pd(sum, offset)));
            z[j] = pair[0];
            z[j + 1] = pair[1];
        }
#endif
        for (; j < n; ++j) z[j] = depthAt(t, px[j], py[j]);
    }

    void mergeSample(const Tri& t, int64_t x, int64_t y, uint32_t sample, const EuPixelOutputs& out, float z) {
        if (!testedBeforeMerge_) {
            // Without a stencil or depth surface the tests pass and write
            // nothing: the sample is only counted.
            if (!testsDepthOrStencil_) {
                if (samplesPassed_) ++*samplesPassed_;
            } else if (!depthStencil(t, x, y, sample, &out, z)) {
                return;
            }
        }
        writeSample(x, y, sample, out);
    }

    // The stencil and depth tests of one sample with their writes, and the
    // occlusion count of a sample that passes them; `out`, the pixel code's
    // outputs (null before the code runs), may give the depth and the
    // stencil reference.
    inline __attribute__((always_inline)) bool depthStencil(const Tri& t, int64_t x, int64_t y, uint32_t sample,
                                                            const EuPixelOutputs* out, float z) {
        const bool depthWritten = out && out->depthWritten;
        uint8_t* sp = s_.stencilTest && stencilSurface_.bytes
                          ? offsets_[kStencilOffsets].sample(stencilSurface_, x, y, sample)
                          : nullptr;
        const SimStencilFace& face = t.front ? s_.front : s_.back;
        // A pixel program may give its own reference.
        const uint8_t reference = out && out->stencilWritten ? uint8_t(out->stencil) : face.reference;
        auto stencilUpdate = [&](uint8_t op) {
            if (!sp) return;
            const uint8_t v = stencilOp(op, *sp, reference);
            *sp = uint8_t((*sp & ~face.writeMask) | (v & face.writeMask));
        };
        if (sp && !compare(face.func, reference & face.valueMask, *sp & face.valueMask)) {
            stencilUpdate(face.fail);
            return false;
        }
        uint8_t* dp =
            depth_.bits && depthSurface_.bytes ? offsets_[kDepthOffsets].sample(depthSurface_, x, y, sample) : nullptr;
        if (dp && (s_.depthTest || s_.depthWrite)) {
            if (depthWritten) z = asFloat(out->depth);
            z = clampBetween(clamp01(z), view_.depthMin, view_.depthMax);
            uint32_t stored;
            if (t.depthOffset != 0.0f && !depthWritten && !depth_.isFloat) {
                const int64_t px = x * 256 + (s_.msaa ? sampleX_[sample] : 128);
                const int64_t py = y * 256 + (s_.msaa ? sampleY_[sample] : 128);
                stored =
                    quantizeOffsetDepth(depth_, baseDepthAt(t, px, py), t.depthOffset, view_.depthMin, view_.depthMax);
            } else {
                stored = quantizeDepth(depth_, z);
            }
            if (s_.depthTest && !depthPasses(s_.depthFunc, depth_, stored, dp)) {
                stencilUpdate(face.depthFail);
                return false;
            }
            if (s_.depthTest && s_.depthWrite) writeDepth(depth_, dp, stored);
        }
        stencilUpdate(face.depthPass);
        if (samplesPassed_) ++*samplesPassed_;
        return true;
    }

    // Blends and writes a sample's colours into the targets.
    void writeSample(int64_t x, int64_t y, uint32_t sample, const EuPixelOutputs& out) {
        for (uint32_t i = 0; i < targetCount_; ++i) {
            const uint32_t rt = writtenTargets_[i];
            if (!out.written[rt]) continue;
            if (uint8_t* p = offsets_[rt].sample(targets_[rt], x, y, sample)) writeTarget(rt, p, out);
        }
    }

    // writeSample for the samples of `kept` at pixel (x, y) in turn: a
    // target whose bytes do not depend on what it held (copyBytes_) takes
    // the first sample's written bytes in the others.
    void writeSamples(int64_t x, int64_t y, uint32_t kept, const EuPixelOutputs& out) {
        for (uint32_t i = 0; i < targetCount_; ++i) {
            const uint32_t rt = writtenTargets_[i];
            if (!out.written[rt]) continue;
            const uint8_t* first = nullptr;
            for (uint32_t bits = kept & allSamples_; bits; bits &= bits - 1) {
                uint8_t* p = offsets_[rt].sample(targets_[rt], x, y, uint32_t(__builtin_ctz(bits)));
                if (!p) continue;
                if (first && copyBytes_[rt]) {
                    std::memcpy(p, first, copyBytes_[rt]);
                    continue;
                }
                writeTarget(rt, p, out);
                first = p;
            }
        }
    }

    // The bytes encodeColour (through writeTarget) writes into a pixel of
    // target t whatever the pixel held, or 0 where what it writes reads the
    // pixel: blended, a logic operation, channels outside the write mask,
    // bits of the pixel past its channels' or a layout left unwritten.
    uint32_t copyBytesOf(uint32_t t) const {
        const SimTarget& target = s_.targets[t];
        const ColourLayout& l = layouts_[t];
        const uint32_t mask = target.writeMask & 0xF;
        if ((target.blend.enable && !target.shaderBlend) || (target.rop != 0 && l.kind == ColourLayout::Unorm) ||
            l.kind == ColourLayout::SharedExponent)
            return 0;
        if (l.fourBytes) return mask == 0xF ? 4 : 0;
        const uint32_t total = totalBits(l);
        for (uint32_t c = 0; c < l.channels; ++c) {
            const uint32_t ch = l.order[c] >= 5 ? 0 : l.order[c];
            if (ch <= 3 ? !(mask >> ch & 1) : total > 64) return 0;
        }
        if (total > 64) return 4 * l.channels;
        return total % 8 == 0 ? total / 8 : 0;
    }

    // Blends and writes one sample's colour into target rt at p.
    void writeTarget(uint32_t rt, uint8_t* p, const EuPixelOutputs& out) {
        {
            const SimTarget& target = s_.targets[rt];
            const ColourLayout& l = layouts_[rt];
#if defined(__SSE2__)
            // Four bytes, all written, neither blended here nor through a
            // logic operation: straight from the code's colour.
            if (fourBytesWhole_ >> rt & 1) {
                encodeFourBytes(l, out.colour[rt], p);
                return;
            }
            if (fourBytesBlended_ >> rt & 1) {
                blendFourBytes(l, target.blend, out.colour[rt], blendConstant_[rt], p);
                return;
            }
#endif
            float src[4];
            for (int c = 0; c < 4; ++c) src[c] = asFloat(out.colour[rt][c]);
            if (l.kind == ColourLayout::Unorm)
                for (float& c : src) c = clamp01(c);
            else if (l.kind == ColourLayout::Snorm)
                for (float& c : src) c = std::isnan(c) ? 0.0f : std::fmin(std::fmax(c, -1.0f), 1.0f);
            // A target the pixel code blends takes its export as it stands.
            if (target.blend.enable && !target.shaderBlend) {
                float dst[4], src1[4] = {};
                decodeColour(l, p, dst);
                // The second-source factors read the pixel's next colour
                // output, clamped as the target's own colour is.
                if (secondSource_[rt]) {
                    for (int c = 0; c < 4; ++c) src1[c] = rt + 1 < 8 ? asFloat(out.colour[rt + 1][c]) : 0.0f;
                    if (l.kind == ColourLayout::Unorm)
                        for (float& c : src1) c = clamp01(c);
                    else if (l.kind == ColourLayout::Snorm)
                        for (float& c : src1) c = std::isnan(c) ? 0.0f : std::fmin(std::fmax(c, -1.0f), 1.0f);
                }
                const float* const konst = blendConstant_[rt];
                const SimBlend& b = target.blend;
                float result[4];
                for (int c = 0; c < 4; ++c) {
                    const bool alpha = c == 3;
                    const uint8_t sf = alpha ? b.srcAlpha : b.srcRgb, df = alpha ? b.dstAlpha : b.dstRgb;
                    result[c] = blendEquation(alpha ? b.equationAlpha : b.equationRgb, src[c],
                                              blendFactor(sf, c, src, dst, src1, konst), dst[c],
                                              blendFactor(df, c, src, dst, src1, konst));
                }
                std::memcpy(src, result, sizeof src);
            }
            encodeLogicOp(l, src, target.writeMask, target.rop, p);
        }
    }

    const SimDrawState& s_;
    // The viewport and the surfaces of the primitive being drawn (choose).
    SimDrawState::Viewport view_{};
    SimSurface targets_[8], depthSurface_, stencilSurface_;
    // Their address tables: the targets', then the depth and stencil
    // surfaces' (the thread's kept ones, or ownOffsets_).
    static constexpr uint32_t kDepthOffsets = 8, kStencilOffsets = 9;
    SimSurfaceOffsets* offsets_ = nullptr;
    std::unique_ptr<SimSurfaceOffsets[]> ownOffsets_;
    KeptOffsets* keptOffsets_ = nullptr;  // the thread's, held
    uint32_t slotWords_;
    std::vector<bool> windowLinear_;  // per output word: interpolated linearly in the window
    uint64_t& budget_;
    std::string& message_;
    uint64_t* samplesPassed_;  // the occlusion count: pixels past the depth and stencil tests
    SimStageTextureUnit textures_;
    std::shared_ptr<const EuProgram> program_;
    EuGroupSetup setup_;
    ColourLayout layouts_[8] = {};
    DepthFormat depth_ = {0, false};
    uint32_t extent_[2] = {0, 0};
    // The samples of a pixel, all of them as a mask, and their positions in
    // 1/256 pixel from its corner.
    uint32_t samples_ = 1, allSamples_ = 1;
    // The raster's coverage of the quad being run where the code sees it
    // rather than what early tests left (null otherwise).
    const uint32_t* rasterCoverage_ = nullptr;
    // The raster's coverage of a quad it covers all over.
    uint32_t wholeCoverage_[4] = {};
    int64_t sampleX_[16] = {128}, sampleY_[16] = {128};
    bool failed_ = false;
    // The draw's primitives in order, and the one being rasterized.
    uint32_t next_ = 0, primitive_ = 0;

public:
    // Each primitive's id given, one after another, instead of its place.
    void givePrimitiveIds(const uint32_t* ids) { ids_ = ids; }
    // Whether one-pixel points may fill a quad's lanes (chooseRoads): a
    // draw that no number of threads spreads over bands.
    void letPointPixelsPack() { pointPixelsMayPack_ = true; }
    // Draws only the pixel rows of band `band` of `bands`: rows of
    // kBandRows pixels, dealt out in turn. The band's pixels take their
    // private memory in a piece of the scratch space of their own
    // (drawBands leaves fewer bands where the pieces would not hold a share
    // for every lane).
    void drawBand(uint32_t band, uint32_t bands) {
        band_ = band;
        bands_ = bands;
        const uint64_t piece = scratchPiece(s_.scratch.size, bands);
        setup_.scratch.bytes += band * piece;
        setup_.scratch.size = piece;
    }
    // The bytes of each band's piece of a scratch space of `bytes` (a whole
    // number of cache lines, so that the shares keep their lines apart).
    static uint64_t scratchPiece(uint64_t bytes, uint32_t bands) { return bytes / bands & ~uint64_t(63); }
    static constexpr int64_t kBandRows = 8;
    // The quads that ran their pixels.
    uint64_t coveredQuads() const { return coveredQuads_; }
    // Where the quad a stop came in lies (INT64_MIN: the stop came outside
    // the quads).
    int64_t stopY() const { return stopY_; }
    int64_t stopX() const { return stopX_; }

private:
    uint32_t band_ = 0, bands_ = 1;
    uint64_t coveredQuads_ = 0;
    int64_t stopY_ = INT64_MIN, stopX_ = INT64_MIN;
    bool stopPlaced_ = false;  // a waiting quad's stop set the place
    // Whether the draw's quads run side by side (queueQuad): pixel code of
    // the draw's own (run once a sample, unless it samples a surface drawn
    // into).
    bool together_ = false;
    // simSetQuadsApart: the plain inputs of a quad's pixels one by one too.
    bool quadsOneByOne_ = false;
    // Whether a point's square is drawn as one (squarePoint): where nothing
    // after a quad's inputs are loaded reads its triangle (no depth or
    // stencil test, no coverage of samples apart), so that the quads its
    // two triangles share can run as one.
    bool squarePoints_ = false;
    // A line quad whose ends take the other side of the fill rule
    // (turnEnds): its ends are its edges of one x (an x-major line's) or of
    // one y; the diagonal its triangles share (on the grid) goes to
    // triangle `owner` (1 or 2; 0: the fill rule's), `triangle` the one
    // being set up.
    struct TurnedEnds {
        bool active = false, xMajor = false;
        int64_t diagonal[4] = {};
        int owner = 0, triangle = 0;
    };
    TurnedEnds turned_;
    // The lanes of the quad being loaded that take their inputs from the
    // second triangle of a point's square.
    uint32_t secondLanes_ = 0;
    const Tri* secondTri_ = nullptr;
    bool pointsTogether_ = false;      // see chooseRoads()
    bool pointPixelsPacked_ = false;   // see chooseRoads()
    bool pointPixelsMayPack_ = false;  // letPointPixelsPack()
    // The lanes of the last waiting quad that points' pixels fill
    // (queuePointPixel): 0 where no such quad is open.
    uint32_t packedLanes_ = 0;
    Tri pointTri_ = {};
    // Whether depthStencil() reads or writes a surface: a stencil test with a
    // stencil surface, or a depth test or write with a depth surface.
    bool testsDepthOrStencil_ = true;
    // Whether depthStencil() reads a depth: a depth test or write with a
    // depth surface.
    bool readsDepth_ = true;
    // Whether the tests are made before the code where the state leaves
    // them at the end (see the constructor), and whether the merge finds
    // them made, so.
    bool testsBeforeCode_ = false;
    // Tests before the code of one sample a pixel with a stencil or depth
    // test: runs of quads whose stencil bytes fail and are kept, or whose
    // depths fail a triangle's one depth with the bytes kept, are passed
    // over.
    bool failingKept_ = false;
    // The run of quads of row unkeptRow_ (its pixels before unkeptUntil_)
    // where keptFailingQuads found a quad that is not kept.
    int64_t unkeptRow_ = INT64_MIN, unkeptUntil_ = INT64_MIN;
    bool testedBeforeMerge_ = false;
    // The code reads none of the registers below inputRegisters_ before
    // writing it: where the tests were made before the merge (which then
    // reads no depth of the quad's) the lanes' quads need no inputs.
    bool inputsUnread_ = false;
    bool roadsChosen_ = false;  // chooseRoads() ran (or has nothing to choose)
    struct Waiting {
        int64_t qx, qy;
        uint32_t mask;
        int sample;  // the sample the quad runs for, or -1 (once a pixel)
        uint32_t coverage[4];
        float z[4];
        // A quad of points' pixels, one a lane (queuePointPixel): lane k's
        // pixel is (x[k], y[k]).
        bool packed;
        int64_t x[4], y[4];
    };
    Waiting waiting_[kEuQuadsTogether] = {};
    uint32_t waitingCount_ = 0;
    // The waiting quads' invocations, made in place as each quad is queued
    // (a draw's rasterizer does not clear their registers up front).
    alignas(EuInvocation) unsigned char waitingStorage_[sizeof(EuInvocation) * 4 * kEuQuadsTogether];
    EuInvocation* waitingInv() { return reinterpret_cast<EuInvocation*>(waitingStorage_); }
    // The waiting quads' lanes, their inputs loaded in place.
    EuPixelLanes lanes_;
    EuPixelOutputs waitingOut_[4 * kEuQuadsTogether] = {};
    const uint32_t* ids_ = nullptr;
    uint32_t idAt_ = 0;
    uint32_t inputRegisters_ = 3;
    bool centroidInputs_ = false;
    // The inputs when every one is plain (see the constructor).
    struct PlainInput {
        uint32_t reg, word;
        // Weighted: an attribute word; Flat: the provoking vertex's word;
        // the others: what inputs() makes of 1 / w and of the window
        // position's x, y and z.
        enum Form : uint8_t { Weighted, Flat, InverseW, FragX, FragY, FragZ } form;
        bool perspective;
    };
    bool plainInputs_ = false;
    std::vector<PlainInput> plain_;
    // Some plain input is not flat: it takes the pixels' weights.
    bool weightedPlain_ = true;
    // Some plain input is the window depth.
    bool plainFragZ_ = true;
#if defined(__SSE2__)
    // Each plain input's word at the triangle's three vertices, twice.
    struct alignas(16) PlainValue {
        double both[2];
    };
    std::vector<PlainValue> plainValues_;
#endif
    // The registers below inputRegisters_ no input fills.
    std::vector<uint32_t> unfilled_;
    // The outputs of a quad's pixels (quadRun).
    EuPixelOutputs outputs_[4] = {};
    // The enabled targets with a write mask, in order.
    uint8_t writtenTargets_[8] = {};
    uint32_t targetCount_ = 0;
    // The enabled targets the pixel code blends (their colours delivered to
    // registers), in order.
    uint8_t shaderBlendTargets_[8] = {};
    uint32_t shaderBlendCount_ = 0;
    float blendConstant_[8][4] = {};
    bool secondSource_[8] = {};
    // Pixels of one sample, not rasterized as samples, whose depth and
    // stencil tests are made before the code or have no surface to test:
    // their merge is the colours' writes alone (mergeQuad).
    bool oneSampleUntested_ = false;
    // Every target written is one of fourBytesWhole_ or fourBytesBlended_.
    bool allFourBytes_ = false;
    // Per target, copyBytesOf.
    uint32_t copyBytes_[8] = {};
    // Bit per target of a four-byte layout written whole as the code gives
    // its colour (no blend of the merger's, no logic operation, every
    // channel in the write mask).
    uint32_t fourBytesWhole_ = 0;
    // Bit per target of a four-byte layout the merger blends, written whole,
    // with no logic operation and no second source (blendFourBytes).
    uint32_t fourBytesBlended_ = 0;
    // The square of the point being rasterized: its lower corner in the
    // window and 1 / its size.
    struct {
        bool active;
        float left, bottom, scale;
    } square_ = {false, 0, 0, 0};
};

}  // namespace

void simSetQuadsApart(bool apart) { g_quadsApart.store(apart, std::memory_order_relaxed); }

void simForgetBlockDecodes() {
    std::lock_guard<std::mutex> hold(g_keptDecodesLock);
    if (!g_keptDecodes) return;
    g_keptDecodes->at.clear();
    g_keptDecodes->texels.clear();
}

bool simSamplePosition(uint32_t msaa, uint32_t sample, uint32_t* x, uint32_t* y) {
    // x, y pairs in sixteenths, sample 0 first, for 1, 2, 4, 8 and 16 samples.
    static constexpr uint8_t kPositions[31][2] = {
        {8, 8},  {4, 4},  {12, 12}, {6, 2},   {14, 6},  {2, 10}, {10, 14}, {15, 1}, {5, 3},   {9, 5}, {1, 7},
        {13, 9}, {7, 11}, {3, 13},  {11, 15}, {1, 0},   {8, 1},  {4, 2},   {11, 3}, {15, 4},  {7, 5}, {3, 6},
        {12, 7}, {0, 8},  {9, 9},   {5, 10},  {13, 11}, {2, 12}, {10, 13}, {6, 14}, {14, 15},
    };
    if (msaa > 4 || sample >> msaa) return false;
    const uint32_t at = (1u << msaa) - 1 + sample;
    *x = kPositions[at][0];
    *y = kPositions[at][1];
    return true;
}

namespace {

bool drawEach(Rasterizer& r, const SimDrawState& state, SimTopology topology, std::vector<Vertex>& v, uint32_t count,
              std::string& message, const uint8_t* edgeMasks, uint32_t trianglesPerPrimitive, uint32_t& stoppedAt) {
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t provoking, uint32_t edges = 7, bool continues = false) {
        return r.triangle(&v[a], &v[b], &v[c], &v[provoking], edges, continues);
    };
    const bool last = state.provokingLast;
    switch (topology) {
    case SimTopology::Triangles:
        for (uint32_t k = 0; k + 2 < count; k += 3)
            if (!tri(k, k + 1, k + 2, last ? k + 2 : k, edgeMasks ? edgeMasks[k / 3] : 7u,
                     trianglesPerPrimitive > 1 && (k / 3) % trianglesPerPrimitive != 0))
                return stoppedAt = k, false;
        return true;
    case SimTopology::TriangleStrip:
        for (uint32_t k = 0; k + 2 < count; ++k) {
            const bool odd = k & 1;
            if (!tri(k, odd ? k + 2 : k + 1, odd ? k + 1 : k + 2, last ? k + 2 : k)) return stoppedAt = k, false;
        }
        return true;
    case SimTopology::TriangleFan:
        for (uint32_t k = 1; k + 1 < count; ++k)
            if (!tri(0, k, k + 1, last ? k + 1 : k)) return stoppedAt = k, false;
        return true;
    case SimTopology::Points:
        for (uint32_t k = 0; k < count; ++k) {
            // A point reads little more than its vertex's words, each
            // vertex's apart from the others' where a stage gave each its
            // own buffer: those of a point a little further on are asked
            // for ahead.
            if (k + 8 < count) __builtin_prefetch(v[k + 8].slots);
            if (!r.point(&v[k])) return stoppedAt = k, false;
        }
        return true;
    case SimTopology::Lines:
        for (uint32_t k = 0; k + 1 < count; k += 2)
            if (!r.line(&v[k], &v[k + 1], &v[last ? k + 1 : k])) return stoppedAt = k, false;
        return true;
    case SimTopology::LineStrip:
    case SimTopology::LineLoop:
        for (uint32_t k = 0; k + 1 < count; ++k)
            if (!r.line(&v[k], &v[k + 1], &v[last ? k + 1 : k])) return stoppedAt = k, false;
        if (topology == SimTopology::LineLoop && count > 2 && !r.line(&v[count - 1], &v[0], &v[last ? 0 : count - 1]))
            return stoppedAt = count - 1, false;
        return true;
    default: message = "primitives with adjacency are not rasterized"; return stoppedAt = 0, false;
    }
}

// The primitives of a draw through one rasterizer, in order; false at the
// first that stopped (`stoppedAt` its place). Quads points left waiting run
// at the end.
bool drawPrimitives(Rasterizer& r, const SimDrawState& state, SimTopology topology, std::vector<Vertex>& v,
                    uint32_t count, std::string& message, const uint8_t* edgeMasks, uint32_t trianglesPerPrimitive,
                    uint32_t& stoppedAt) {
    // Points enough to fill the quads the roads wait for take them at once:
    // an instanced draw's points come an instance at a time, each to a
    // rasterizer of its own, and until the roads are chosen each point's
    // quad runs on its own.
    if (topology == SimTopology::Points && count >= Rasterizer::kQuadsBeforeRoads) r.chooseRoadsAhead();
    if (!drawEach(r, state, topology, v, count, message, edgeMasks, trianglesPerPrimitive, stoppedAt)) return false;
    if (r.finishPoints()) return true;
    stoppedAt = count ? count - 1 : 0;
    return false;
}

// Whether two byte ranges share a byte.
bool overlaps(const uint8_t* a, uint64_t aSize, const uint8_t* b, uint64_t bSize) {
    return a && b && aSize && bSize && a < b + bSize && b < a + aSize;
}

// Whether a texture the draw samples lies in the memory of a surface it
// draws into (of its depth or stencil surface, with `colours` false).
bool samplesItsSurfaces(const SimDrawState& s, bool colours) {
    for (const SimTexture& t : s.textures)
        for (const SimTextureLevel& l : t.levels) {
            if (colours)
                for (const SimTarget& target : s.targets)
                    if (target.enabled &&
                        overlaps(l.surface.bytes, l.surface.size, target.surface.bytes, target.surface.size))
                        return true;
            if (overlaps(l.surface.bytes, l.surface.size, s.depth.bytes, s.depth.size) ||
                overlaps(l.surface.bytes, l.surface.size, s.stencil.bytes, s.stencil.size))
                return true;
        }
    return false;
}

// simLastDrawRepeatsAlike's test of a draw state.
bool repeatsAlike(const SimDrawState& s) {
    if (s.builtin == SimBuiltinStage::BlitCopy || s.depthTest || s.stencilTest || s.shaderBlendEnabled) return false;
    for (const SimTarget& target : s.targets)
        if (target.enabled && (target.blend.enable || target.shaderBlend || target.rop != 0)) return false;
    for (const EuBuffer& u : s.uavs)
        if (u.bytes) return false;
    for (const EuImage& image : s.images)
        if (image.typed) return false;
    if (samplesItsSurfaces(s, true)) return false;
    return !s.code || !euProgramMayWriteMemory(*euCachedProgram(s.code, s.codeWords, s.keepDenormals));
}

// Whether the last simRasterizeDraw ran to its end (its state is the kept
// one).
bool g_lastDrawRan = false;

// The bands a draw's pixels may be spread over: more than one when threads
// are set, the draw's triangles or points reach pixels enough to pay for
// waking them (their window boxes, within the scissor and the surfaces),
// the budget leaves a wide margin, and no pixel can see the order of
// another's: pixel code that writes no memory other pixels reach and has no
// atomic, no texture it samples in the memory of a surface it draws into.
// `threadsAsked`: the threads to spread over (0: simThreads()); the most
// threads spread every draw that fewer threads spread.
uint32_t drawBands(const SimDrawState& s, SimTopology topology, const std::vector<Vertex>& v, uint32_t count,
                   uint64_t budget, uint32_t threadsAsked = 0) {
    constexpr uint64_t kSpreadPixels = 2048, kSpreadBudget = 1ull << 24;
    const uint32_t threads = threadsAsked ? threadsAsked : simThreads();
    if (threads < 2 || budget < kSpreadBudget || !s.code || s.builtin != SimBuiltinStage::None || s.codeWords == 0 ||
        s.codeWords > kSimSpreadCodeWords)
        return 1;
    if (topology != SimTopology::Triangles && topology != SimTopology::TriangleStrip &&
        topology != SimTopology::TriangleFan && topology != SimTopology::Points)
        return 1;
    // The pixels the triangles' boxes reach (a triangle with a corner behind
    // the eye reaches all of them).
    const double left = std::max(s.scissor[0], 0), bottom = std::max(s.scissor[1], 0);
    double right = double(s.scissor[2]) + 1, top = double(s.scissor[3]) + 1;
    uint32_t width = 0, height = 0;
    for (const SimTarget& t : s.targets)
        if (t.enabled) width = std::max(width, t.surface.width), height = std::max(height, t.surface.height);
    if (s.depth.bytes) width = std::max(width, s.depth.width), height = std::max(height, s.depth.height);
    right = std::min(right, double(width));
    top = std::min(top, double(height));
    if (right <= left || top <= bottom) return 1;
    auto windowAt = [&](const Vertex& p, double& x, double& y) {
        if (!(p.clip[3] > 0.0f)) return false;
        x = double(p.clip[0]) / p.clip[3] * s.scale[0] + s.offset[0];
        y = double(p.clip[1]) / p.clip[3] * s.scale[1] + s.offset[1];
        return std::isfinite(x) && std::isfinite(y);
    };
    double pixels = 0, low = top, high = bottom;
    auto box = [&](uint32_t a, uint32_t b, uint32_t c) {
        double x[3], y[3];
        if (!windowAt(v[a], x[0], y[0]) || !windowAt(v[b], x[1], y[1]) || !windowAt(v[c], x[2], y[2])) {
            pixels += (right - left) * (top - bottom);
            low = bottom, high = top;
            return;
        }
        const double x0 = std::max(left, std::min({x[0], x[1], x[2]})),
                     x1 = std::min(right, std::max({x[0], x[1], x[2]}));
        const double y0 = std::max(bottom, std::min({y[0], y[1], y[2]})),
                     y1 = std::min(top, std::max({y[0], y[1], y[2]}));
        if (x1 > x0 && y1 > y0) {
            pixels += (x1 - x0) * (y1 - y0);
            low = std::min(low, y0), high = std::max(high, y1);
        }
    };
    // The bands worth waking: at most the runs of Rasterizer::kBandRows
    // rows that the rows reached fall into (whole pixel rows around them,
    // a row more for the quads' pairs of rows, counted in the target's rows
    // or turned over). A band past them would set every triangle up and
    // walk none of its rows.
    const auto bandsReached = [&] {
        const double rows = std::ceil(high) - std::floor(low) + 1;
        return rows <= 0 ? 0.0 : std::floor((rows - 1) / double(Rasterizer::kBandRows)) + 2;
    };
    // A point's square: the state's size (a size each vertex writes is
    // taken as one pixel, the least it draws).
    const double half = (s.pointSizeSlot < 0 && s.pointSize >= 1.0f ? double(s.pointSize) : 1.0) / 2;
    auto square = [&](uint32_t a) {
        double x, y;
        if (!windowAt(v[a], x, y)) return;
        const double x0 = std::max(left, x - half), x1 = std::min(right, x + half);
        const double y0 = std::max(bottom, y - half), y1 = std::min(top, y + half);
        if (x1 > x0 && y1 > y0) {
            pixels += (x1 - x0) * (y1 - y0);
            low = std::min(low, y0), high = std::max(high, y1);
        }
    };
    // The boxes are looked at until their pixels pay for the threads and
    // their rows reach a band for each.
    if (topology == SimTopology::Points)
        for (uint32_t k = 0; k < count && (pixels < kSpreadPixels || bandsReached() < double(threads)); ++k) square(k);
    for (uint32_t k = 0; topology != SimTopology::Points && k + 2 < count &&
                         (pixels < kSpreadPixels || bandsReached() < double(threads));
         k += topology == SimTopology::Triangles ? 3 : 1)
        topology == SimTopology::TriangleFan ? (k ? box(0, k, k + 1) : void()) : box(k, k + 1, k + 2);
    if (pixels < kSpreadPixels) return 1;
    const uint32_t bands = uint32_t(std::min(bandsReached(), double(threads)));
    const std::shared_ptr<const EuProgram> program = euCachedProgram(s.code, s.codeWords, s.keepDenormals);
    // Not independent: the code reaches private memory, which the bands keep
    // apart below (every other word that makes it so, an atomic or one not
    // decoded, counts as a write of shared memory).
    const bool independent = euProgramGroupsIndependent(*program);
    if (euProgramMayWriteSharedMemory(*program)) return 1;
    // Private memory is each pixel's own, no other pixel's to see: a band
    // takes a piece of the scratch space where every lane has its share.
    // A pixel reads only what it wrote there itself (what a share held
    // before an invocation wrote it is nothing the code may rely on).
    uint32_t kept = bands;
    if (!independent) {
        const uint64_t lanes = 4 * uint64_t(kEuQuadsTogether);
        const uint64_t shares = lanes * (uint64_t(s.privateBytes) + 64);
        while (kept > 1 && (!s.scratch.bytes || Rasterizer::scratchPiece(s.scratch.size, kept) < shares)) --kept;
    }
    // The textures left bound matter only to code that samples: a texture of
    // the target's own memory that the code never reads (the one the last
    // pass drew, still bound) leaves no pixel seeing another's.
    if (euProgramMaySample(*program) && samplesItsSurfaces(s, true)) return 1;
    // What each band's roads ask of the code, found before the bands run
    // (each is found once and kept in the program the bands share).
    euProgramReadsOnlyRegisters(*program);
    euProgramMayReadAtEntry(*program, 0);
    euProgramMaySample(*program);
    euProgramMayWriteSharedMemory(*program);
    return kept;
}

}  // namespace

namespace {

// simRasterize over the vertices as the rasterizer holds them, each with
// slotWords words of slots at least.
bool rasterizeVertices(const SimDrawState& state, SimTopology topology, std::vector<Vertex>& v, uint32_t slotWords,
                       uint64_t& budget, std::string& message, uint64_t* samplesPassed, const uint8_t* edgeMasks,
                       uint32_t trianglesPerPrimitive, const uint32_t* primitiveIds) {
    const uint32_t count = uint32_t(v.size());
    const uint32_t bands = drawBands(state, topology, v, count, budget);
    if (bands <= 1) {
        Rasterizer r(state, slotWords, budget, message, samplesPassed);
        if (r.failed()) return false;
        r.givePrimitiveIds(primitiveIds);
        if (drawBands(state, topology, v, count, budget, kSimMostThreads) <= 1) r.letPointPixelsPack();
        uint32_t stoppedAt = 0;
        const bool ok =
            drawPrimitives(r, state, topology, v, count, message, edgeMasks, trianglesPerPrimitive, stoppedAt);
        g_coveredQuads += r.coveredQuads();
        return ok;
    }
    // Each band's rasterizer takes every primitive in order and draws the
    // pixels of its rows, with the whole budget; what they counted is then
    // added up. A pixel's samples see the primitives in the order one
    // rasterizer gives them, so the surfaces hold what they would. A stop
    // is the one first in the draw's order (primitive, then row, then
    // quad): its message is the draw's.
    struct Band {
        uint64_t budget = 0, samples = 0, coveredQuads = 0;
        std::string message;
        bool ok = true, made = false;
        uint32_t stoppedAt = 0;
        int64_t stopY = INT64_MIN, stopX = INT64_MIN;
    };
    std::vector<Band> own(bands);
    for (Band& band : own) band.budget = budget;
    // The first band's rasterizer is made before the spread, as the others
    // read its address tables; each other band's is made, and let go, on
    // the thread that draws it, so that the submitting thread does not set
    // every band up in turn.
    Rasterizer first(state, slotWords, own[0].budget, own[0].message, samplesPassed ? &own[0].samples : nullptr);
    if (first.failed()) {
        message = own[0].message;
        return false;
    }
    // A band's rasterizer in place on its thread's stack (std::optional
    // would clear all of its storage first, tens of kilobytes a band).
    struct Made {
        alignas(Rasterizer) unsigned char bytes[sizeof(Rasterizer)];
        Rasterizer* r = nullptr;
        ~Made() {
            if (r) r->~Rasterizer();
        }
    };
    simSpread(bands, bands, [&](uint32_t, uint32_t b) {
        Band& band = own[b];
        Made made;
        if (b)
            made.r = new (made.bytes) Rasterizer(state, slotWords, band.budget, band.message,
                                                 samplesPassed ? &band.samples : nullptr, &first);
        Rasterizer& r = b ? *made.r : first;
        band.made = !r.failed();
        if (!band.made) return true;
        r.givePrimitiveIds(primitiveIds);
        r.drawBand(b, bands);
        band.ok = drawPrimitives(r, state, topology, v, count, band.message, edgeMasks, trianglesPerPrimitive,
                                 band.stoppedAt);
        band.coveredQuads = r.coveredQuads();
        band.stopY = r.stopY();
        band.stopX = r.stopX();
        return true;
    });
    // A band's rasterizer fails to be made only where the first's did.
    for (const Band& band : own)
        if (!band.made) {
            message = band.message;
            return false;
        }
    uint64_t used = 0;
    const Band* stopped = nullptr;
    for (const Band& band : own) {
        used += budget - band.budget;
        if (samplesPassed) *samplesPassed += band.samples;
        g_coveredQuads += band.coveredQuads;
        if (band.ok) continue;
        auto key = [](const Band& x) { return std::make_tuple(x.stoppedAt, x.stopY, x.stopX); };
        if (!stopped || key(band) < key(*stopped)) stopped = &band;
    }
    if (used > budget) {
        budget = 0;
        message = stopped ? stopped->message : "the instruction limit was reached";
        return false;
    }
    budget -= used;
    if (stopped) {
        message = stopped->message;
        return false;
    }
    return true;
}

}  // namespace

bool simRasterize(const SimDrawState& state, SimTopology topology, const SimVertexOut* vertices, uint32_t count,
                  uint64_t& budget, std::string& message, uint64_t* samplesPassed, const uint8_t* edgeMasks,
                  uint32_t trianglesPerPrimitive, const uint32_t* primitiveIds, const uint32_t* order) {
    const auto at = [vertices, order](uint32_t k) -> const SimVertexOut& { return vertices[order ? order[k] : k]; };
    uint32_t slotWords = count ? uint32_t(at(0).slots.size()) : 0;
    for (uint32_t k = 0; k < count; ++k) slotWords = std::min(slotWords, uint32_t(at(k).slots.size()));
    std::vector<Vertex> v(count);
    for (uint32_t k = 0; k < count; ++k) {
        std::memcpy(v[k].clip, at(k).position, sizeof v[k].clip);
        v[k].slots = at(k).slots.data();
    }
    return rasterizeVertices(state, topology, v, slotWords, budget, message, samplesPassed, edgeMasks,
                             trianglesPerPrimitive, primitiveIds);
}

namespace {

bool rasterizeWords(const SimDrawState& state, SimTopology topology, const SimVertexWords& vertices, uint64_t& budget,
                    std::string& message, uint64_t* samplesPassed) {
    if (vertices.count && (vertices.stride < 4 || !vertices.words)) {
        message = "vertices of fewer words than a position";
        return false;
    }
    std::vector<Vertex> v(vertices.count);
    for (uint32_t k = 0; k < vertices.count; ++k) {
        const uint32_t* words = vertices.words + size_t(k) * vertices.stride;
        std::memcpy(v[k].clip, words, sizeof v[k].clip);
        v[k].slots = words;
    }
    return rasterizeVertices(state, topology, v, vertices.count ? vertices.stride : 0, budget, message, samplesPassed,
                             nullptr, 1, nullptr);
}

// Blocks and registers of the words the draw reads.
constexpr uint32_t kBlockEu = 3, kBlockSetup = 4, kBlockBackEnd = 6, kBlockInterp = 7, kBlockPixel = 9;
constexpr uint32_t kBlockPixelFront = 22;
constexpr uint32_t kTasfeCtrl = 0, kSetupInputControl = 1, kPreSetupCtrl = 2, kScissorX = 11, kScissorY = 27;
constexpr uint32_t kViewportScaleX = 43, kViewportOffsetX = 59, kViewportScaleY = 75, kViewportOffsetY = 91;
constexpr uint32_t kViewportScaleZ = 107, kViewportOffsetZ = 123;
constexpr uint32_t kPointSize = 179, kLineWidth = 180, kOffsetUnits = 181, kOffsetFactor = 182, kOffsetClamp = 183;
constexpr uint32_t kDepthBufferInfo = 9, kDepthAddress = 10, kStencilAddress = 11, kDepthSize = 8;
// Depth_Mip_Info: bit 0 the surface has more levels, bits 1-4 the level,
// bits 23-26 the resource type. Depth_Slices: the slice (bits 12-22).
constexpr uint32_t kDepthMipInfo = 7, kDepthSlices = 6;
constexpr uint32_t kDepthMin = 80, kDepthMax = 96;  // viewport 0's depth range
constexpr uint32_t kRtAddress = 24, kRtFormat = 48, kRtSize = 49, kRtMisc = 50, kRtStride = 3;
constexpr uint32_t kZsReqCtrl = 74, kCompareAlways = 7, kEarlyTestBits = 0x2C10, kEarlyPath = 0x400;
constexpr uint32_t kRastCtrl = 0x48, kResolutionCtrl = 4, kAlphaToCoverageBits = 0x8400000;
constexpr uint32_t kBlockTexture = 20, kTextureWindow = 225, kSamplerWindow = 226;
constexpr uint32_t kZsCtl = 75, kStencilFront = 76, kStencilBack = 77, kBlendCtl = 176, kBlendColour = 177;
constexpr uint32_t kSetupInterpolation = 0xB8, kSetupLinear = 1;
constexpr uint32_t kLinkControl = 0, kUnlinkedPrimitiveId = 1u << 31;
constexpr uint32_t kLayerWritten = 1u << 22, kViewportWritten = 1u << 23, kDistancesWritten = 1u << 24;
// The interface's register of the distance bits that cull (bits 0-7).
constexpr uint32_t kLinkCullBits = 2;
constexpr uint32_t kIuCtrl = 0, kIuCtrlEx = 1, kIuTargetSize = 2, kIuIntpMode = 13;
// The pixel input layout: per input, five 6-bit fields a word, the link
// register it reads (0: none) and its size unit; the descriptor of a
// special input; the interpolation code of an input that is not
// interpolated but handed over by the rasteriser (the face).
constexpr uint32_t kIuMapping = 0x03, kIuInputSizes = 0x14, kIuSpecialInput = 0x3C, kIuInputFields = 50;
constexpr uint32_t kIuSysvalSizes = 0x1E;
constexpr uint32_t kFaceMode = 2;
constexpr uint32_t kPsCfg = 0, kPsShaderAddress = 0x16, kPsConstants = 256;
// The pixel stage's constant file. Code addresses its first 1,024
// components directly; the file runs on past them: old-style code loads the
// texture sizes of its sampler slots from registers 304 and 368 on (CLD), and
// constants spilled past the direct range are loaded from there too.
constexpr uint32_t kPsConstantWords = 1536;
constexpr uint32_t kLinkTargets = 0x21, kLinkModes = 0x2D, kLinkMasks = 0x30, kLinkRemap = 0x06;
constexpr uint32_t kLinkSlots = 48;

uint32_t bitsOf(uint32_t v, uint32_t at, uint32_t n) { return (v >> at) & ((1u << n) - 1); }

// A surface attached with several layers (the layer count of its view,
// bits 0-11 of its slice word): as many as the resource holds from the
// first one on and its memory reaches, `sliceBytes` apart.
void layered(uint32_t* layers, uint64_t* stride, const SimSurface& surface, uint32_t viewLayers, uint32_t remaining,
             uint64_t sliceBytes) {
    *layers = 1;
    *stride = 0;
    if (viewLayers < 2 || remaining < 2 || !sliceBytes || !surface.bytes) return;
    const uint64_t reached = (surface.size + sliceBytes - 1) / sliceBytes;
    *layers = uint32_t(std::max<uint64_t>(std::min<uint64_t>({viewLayers, remaining, reached}), 1));
    *stride = sliceBytes;
}

// An interpolation-mode code of the interpolation unit: 1 (a colour under
// the flat shade model) and 3 (an input not interpolated) take the
// provoking vertex's value, the others the perspective form.
SimInterpolation interpolationOf(uint32_t mode) {
    return mode == 1 || mode == 3 ? SimInterpolation::Flat : SimInterpolation::Perspective;
}
// Code 2 of an input the link fills: read at the centroid.
constexpr uint32_t kCentroidMode = 2;
// Codes 5 and 6: read at the pixel's centre, the base of an evaluation at
// an offset from it (6 for the offsets the code snaps to sixteenths).
constexpr uint32_t kCentreMode = 5, kCentreSnappedMode = 6;

// The blend colour words hold the colour in the target format's terms.
void blendColour(uint32_t format, uint32_t rg, uint32_t ba, float out[4]) {
    const uint32_t v[4] = {rg >> 16, rg & 0xFFFF, ba >> 16, ba & 0xFFFF};
    ColourLayout l;
    const bool known = colourLayout(format, l);
    // Half floats for float targets, 10-bit values for targets of 10-bit
    // channels, signed 8-bit values for signed normalised targets, 8-bit
    // values otherwise.
    bool tenBits = false;
    for (uint32_t c = 0; known && l.kind == ColourLayout::Unorm && c < l.channels; ++c) tenBits |= l.bits[c] == 10;
    for (int c = 0; c < 4; ++c) {
        if (known && l.kind == ColourLayout::Float)
            out[c] = simHalfToFloat(uint16_t(v[c]));
        else if (tenBits || format == 55)
            out[c] = float(v[c]) / 1023.0f;
        else if (known && l.kind == ColourLayout::Snorm)
            out[c] = std::fmax(float(int16_t(uint16_t(v[c]))) / 127.0f, -1.0f);
        else
            out[c] = float(v[c]) / 255.0f;
    }
}

}  // namespace

// A wrap code of the sampler words: 0 repeat, 1 mirrored repeat, 2 clamp
// to the edge, 3 clamp to the border, 4 mirror once, 5 GL_CLAMP, 6 a cube
// filtered across its faces' edges.
SimWrap wrapOf(uint32_t code) {
    switch (code) {
    case 6: return SimWrap::SeamlessCube;
    case 1: return SimWrap::MirroredRepeat;
    case 2: return SimWrap::ClampToEdge;
    case 5: return SimWrap::Clamp;
    case 3: return SimWrap::ClampToBorder;
    case 4: return SimWrap::MirrorClampToEdge;
    default: return SimWrap::Repeat;
    }
}

// A level of detail of the sampler words: unsigned 4.8 fixed point.
float lodOf(uint32_t field) { return float(field & 0xFFF) / 256.0f; }

namespace {

// What was last decoded from a stage's texture block, while the block's
// stamp stays. The border colours lie in memory, read again at every use.
struct KeptTextures {
    uint64_t stamp = 0;
    uint32_t block = 0, window = 0;
    std::vector<SimTexture> textures;
    std::vector<SimSampler> samplers;
    std::vector<std::pair<uint32_t, EuBuffer>> borders;  // sampler, its colours
};

struct KeptTextureSet {
    KeptTextures slots[4];
};

// What the decoders keep lives until the library unloads, after every
// other destructor, as the simulated GPU's record does: a driver may still
// submit while the process's static objects go.
template <typename T>
struct KeptUntilUnload {
    static T& get() {
        if (!kept) kept = new T;
        return *kept;
    }
    static void release() {
        delete kept;
        kept = nullptr;
    }
    static inline T* kept = nullptr;
};

void readBorder(SimSampler& sampler, const EuBuffer& colours) {
    if (colours.bytes && colours.size >= 48) {
        std::memcpy(sampler.border, colours.bytes, 16);
        std::memcpy(sampler.borderUint, colours.bytes + 16, 16);
        std::memcpy(sampler.borderSint, colours.bytes + 32, 16);
    }
}

void decodeStageTextures(const SimPipeView& pipe, uint32_t block, uint32_t windowRegister,
                         std::vector<SimTexture>& textureList, std::vector<SimSampler>& samplerList,
                         std::vector<std::pair<uint32_t, EuBuffer>>& borders);

}  // namespace

// The stage's textures and samplers, decoded again only when the stamp of
// their block changed.
void simDecodeStageTextures(const SimPipeView& pipe, uint32_t block, uint32_t windowRegister,
                            std::vector<SimTexture>& textureList, std::vector<SimSampler>& samplerList,
                            uint64_t* decodedStamp) {
    // The vertex, geometry and pixel stages each keep their own.
    KeptTextures(&kept)[4] = KeptUntilUnload<KeptTextureSet>::get().slots;
    const uint64_t stamp = pipe.stamp(block);
    std::vector<std::pair<uint32_t, EuBuffer>> borders;
    // Lists that come with entries of their own keep those the windows do
    // not name: decoded into as they are.
    if (!stamp || (!decodedStamp && (!textureList.empty() || !samplerList.empty()))) {
        if (decodedStamp) {
            textureList.clear();
            samplerList.clear();
            *decodedStamp = 0;
        }
        decodeStageTextures(pipe, block, windowRegister, textureList, samplerList, borders);
        return;
    }
    KeptTextures* slot = nullptr;
    for (KeptTextures& k : kept)
        if (k.block == block && k.window == windowRegister && k.stamp) slot = &k;
    if (!slot) {
        // The least recently made one gives way.
        slot = &kept[0];
        for (KeptTextures& k : kept)
            if (k.stamp < slot->stamp) slot = &k;
        slot->stamp = 0;
    }
    if (slot->stamp != stamp || slot->block != block || slot->window != windowRegister) {
        slot->textures.clear();
        slot->samplers.clear();
        slot->borders.clear();
        decodeStageTextures(pipe, block, windowRegister, slot->textures, slot->samplers, slot->borders);
        slot->stamp = stamp;
        slot->block = block;
        slot->window = windowRegister;
    }
    for (const auto& [i, colours] : slot->borders) readBorder(slot->samplers[i], colours);
    if (decodedStamp && *decodedStamp == stamp) {
        // The lists hold what the slot holds but the border colours, which
        // lie in memory and were read again above.
        for (const auto& [i, colours] : slot->borders) samplerList[i] = slot->samplers[i];
        return;
    }
    textureList = slot->textures;
    samplerList = slot->samplers;
    if (decodedStamp) *decodedStamp = stamp;
}

namespace {

// A stage's textures and samplers. Slot i's texture descriptor (six words)
// lies at register (t + i) x 6 + 256 of the stage's texture block and its
// sampler descriptor (four words) at (s + i) x 6 + 256, where t and s are
// the bases of the stage's two descriptor windows (base in the low byte,
// count in the next). A texture descriptor:
// address >> 8; width and height (15 bits each); the array size or depth
// (bits 0-11), the format (bits 12-20) and the dimension (bits 24-27); the
// several-levels bit 0, the linear bit 1, the first and last level
// (bits 2-5, 6-9) and the first and last array layer (bits 10-20, 21-31);
// the allocation slot; the component selection (four
// 3-bit fields: a channel 0-3, 4 zero, 5 one). A sampler descriptor: the
// compare function (word 0 bits 8-10), the legacy expansion (bits 20-22),
// the compare mode (bits 28-29, 1 compares); the
// LOD bias (word 1 bits 0-12, signed 5.8), the wrap modes (word 1 bits
// 16-18, 19-21, 22-24), the border colour's descriptor address >> 8 (word 2), the minimum
// and maximum LOD (word 3 bits 0-11, 12-23) and the magnification,
// minification and mip filters (word 3 bits 26-27, 28-29, 30-31).
void decodeStageTextures(const SimPipeView& pipe, uint32_t block, uint32_t windowRegister,
                         std::vector<SimTexture>& textureList, std::vector<SimSampler>& samplerList,
                         std::vector<std::pair<uint32_t, EuBuffer>>& borders) {
    auto reg = [&](uint32_t r) { return pipe.reg(block, r & 0x1FFF); };
    const uint32_t textures = reg(windowRegister), samplers = reg(windowRegister + 1);
    for (uint32_t i = 0; i < ((textures >> 8) & 0xFF); ++i) {
        const uint32_t at = ((textures & 0xFF) + i) * 6 + 256;
        uint32_t t[6];
        for (uint32_t k = 0; k < 6; ++k) t[k] = reg(at + k);
        SimTexture texture;
        const uint64_t address = uint64_t(t[0]) << 8;
        const EuBuffer memory = address ? pipe.memory(address) : EuBuffer{};
        const uint32_t format = bitsOf(t[2], 12, 9), bits = simFormatBits(format);
        const uint32_t width = t[1] & 0x7FFF, height = std::max<uint32_t>(bitsOf(t[1], 15, 15), 1);
        // Word 4 bit 31: the levels keep a one-texel border on each side,
        // which the sizes above leave out.
        const bool bordered = bitsOf(t[4], 31, 1) != 0;
        // Layers (arrays; six faces a cube) lie level by level, all layers
        // of a level before the next level; the view starts at its first
        // layer (bits 10-20; cube arrays count in cubes). A volume's level
        // holds its slices, the depth halving by level (a chain of tiled
        // levels keeps the power of two above the depth).
        const uint32_t dimension = bitsOf(t[2], 24, 4);
        // Bits 21-23: the samples of a multisample texture (log2).
        const uint32_t msaa = std::min<uint32_t>(bitsOf(t[2], 21, 3), 4);
        const bool volume = dimension == 3, cubes = dimension == 4 || dimension == 7;
        if (dimension >= 1 && dimension <= 7) texture.kind = SimTextureKind(dimension);
        // Cubes over array layers that do not come in whole cubes carry in
        // the component-selection word the layer a cube array starts at
        // within its first cube (bits 20-22) and the layers the last cube
        // lacks (bits 23-25).
        const uint32_t within = cubes ? bitsOf(t[5], 20, 3) : 0, lacking = cubes ? bitsOf(t[5], 23, 3) : 0;
        const uint32_t field = std::max<uint32_t>(t[2] & 0xFFF, 1);
        const uint32_t layers = volume ? 1 : std::max<uint32_t>(field * (cubes ? 6 : 1) - lacking, 1);
        const uint32_t firstLayer = volume ? 0 : bitsOf(t[3], 10, 11) * (dimension == 7 ? 6 : 1) + within;
        const uint32_t lastLayer = volume ? 0 : (bitsOf(t[3], 21, 11) + 1) * (dimension == 7 ? 6 : 1) - 1 + within;
        const uint32_t viewLayers =
            dimension >= 4 ? std::min(std::max(lastLayer, firstLayer + (cubes ? 5 : 0)), layers - 1) - firstLayer + 1
                           : 1;
        if (dimension == 0 && memory.bytes && bits >= 8) {
            // A typed buffer: its element count across bits 0-29 of word 1,
            // its first element in word 3, the elements in a row of memory.
            const uint32_t element = simBufferElementBits(format);
            const uint64_t count = t[1] & 0x3FFFFFFF, at = uint64_t(t[3]) * (element / 8);
            if (count && at < memory.size) {
                SimTextureLevel level;
                level.surface.bytes = memory.bytes + at;
                level.surface.size = memory.size - at;
                level.surface.bits = element;
                level.surface.format = format;
                level.surface.tiled = false;
                level.surface.width = uint32_t(std::min<uint64_t>(count, (memory.size - at) / (element / 8)));
                level.surface.height = 1;
                level.width = level.surface.width;
                level.height = level.depth = 1;
                level.sliceStride = memory.size - at;
                texture.levels.push_back(level);
            }
        } else if (msaa && memory.bytes && bits >= 8 && width && firstLayer < layers) {
            // A multisample texture: one level, its samples stored with
            // each pixel, the layers one after the other.
            SimTextureLevel level;
            level.surface.bits = bits;
            level.surface.format = format;
            level.surface.tiled = !bitsOf(t[3], 1, 1);
            level.surface.msaa = msaa;
            level.surface.width = width;
            level.surface.height = height;
            if (level.surface.tiled) {
                // Laid out as the first of a chain where the resource has
                // several levels, as a target in it is.
                simSurfaceLevel0(&level.surface, bitsOf(t[3], 0, 1) != 0);
            } else {
                const uint64_t rowBytes = (uint64_t(width) * (bits / 8) << msaa) + 255;
                level.surface.width = uint32_t((rowBytes / 256 * 256 >> msaa) / (bits / 8));
            }
            level.sliceStride =
                ((uint64_t(level.surface.width) * level.surface.height * (bits / 8) << msaa) + 255) / 256 * 256;
            const uint64_t at = level.sliceStride * firstLayer;
            if (at < memory.size) {
                level.surface.bytes = memory.bytes + at;
                level.surface.size = memory.size - at;
                level.width = width;
                level.height = height;
                level.depth = viewLayers;
                texture.levels.push_back(level);
            }
        } else if (memory.bytes && bits >= 8 && width && firstLayer < layers) {
            const bool tiled = !bitsOf(t[3], 1, 1);
            // The border on each axis that has one (a 1D kind's rows and a
            // volume's slices have none here).
            const bool oneD = dimension == 1 || dimension == 5;
            const uint32_t borderX = bordered && !volume ? 2 : 0, borderY = borderX && !oneD ? 2 : 0;
            const uint32_t first = bitsOf(t[3], 2, 4), last = std::max(first, bitsOf(t[3], 6, 4));
            // A resource of several levels (laid out as a chain, whatever
            // levels the view names) holds at least the view's last.
            const uint32_t levels = bitsOf(t[3], 0, 1) ? std::max(last + 1, 2u) : 1;
            uint64_t offset = 0;
            // Block formats are laid out in blocks, their sizes in texels.
            uint32_t extentX = 1, extentY = 1, extentZ = 1;
            blockExtentsOf(format, extentX, extentY, &extentZ);
            const uint32_t across = (width + borderX + extentX - 1) / extentX,
                           down = (height + borderY + extentY - 1) / extentY;
            // A volume of blocks several slices deep holds each level's
            // slices of blocks (a tiled chain's the power of two above the
            // first level's, halving).
            auto blockSlices = [&](uint32_t l) {
                const uint32_t own = (std::max(field >> l, 1u) + extentZ - 1) / extentZ;
                const uint32_t first = (field + extentZ - 1) / extentZ;
                if (!tiled || own < 2 || levels < 2) return own;
                uint64_t power = 1;
                while (power < first) power <<= 1;
                return uint32_t(std::max<uint64_t>(power >> l, 1));
            };
            for (uint32_t l = 0; l <= last && l < levels; ++l) {
                const SimLevelPlace place = simTextureLevel(across, down, bits, tiled, levels, l, borderX, borderY);
                const uint64_t sliceBytes = (uint64_t(place.pitch) * place.rows * (bits / 8) + 255) / 256 * 256;
                const uint32_t depth = volume ? std::max(field >> l, 1u) : viewLayers;
                const uint32_t held = volume && extentZ > 1
                                          ? blockSlices(l)
                                          : simSlicesOfLevel(volume ? field : layers, volume, tiled, levels, l);
                if (l >= first) {
                    const uint64_t at = offset + sliceBytes * firstLayer;
                    if (at >= memory.size) break;
                    SimTextureLevel level;
                    level.surface.bytes = memory.bytes + at;
                    level.surface.size = memory.size - at;
                    level.surface.bits = bits;
                    level.surface.format = format;
                    level.surface.tiled = tiled;
                    level.surface.width = place.pitch;
                    level.surface.height = place.rows;
                    level.width = std::max(width >> l, 1u);
                    level.height = std::max(height >> l, 1u);
                    level.depth = depth;
                    level.sliceStride = sliceBytes;
                    level.border = borderX != 0;
                    level.borderRows = borderY != 0;
                    texture.levels.push_back(level);
                }
                offset += sliceBytes * held;
            }
        }
        for (uint32_t c = 0; c < 4; ++c) texture.swizzle[c] = uint8_t(bitsOf(t[5], 3 * c, 3));
        // A descriptor written without an address (an empty unit) reads as
        // zeros, as the chip's do; a slot never written stays an error.
        texture.null = address == 0 && t[5] != 0;
        if (textureList.size() <= i) textureList.resize(i + 1);
        textureList[i] = texture;
    }
    for (uint32_t i = 0; i < ((samplers >> 8) & 0xFF); ++i) {
        const uint32_t at = ((samplers & 0xFF) + i) * 6 + 256;
        const uint32_t w0 = reg(at), w1 = reg(at + 1), w2 = reg(at + 2), w3 = reg(at + 3);
        SimSampler sampler;
        // The border-colour descriptor (word 2, address >> 8): the four
        // floats at byte 0, their unsigned and signed integers at 16 and 32.
        const EuBuffer colours = w2 ? pipe.memory(uint64_t(w2) << 8) : EuBuffer{};
        readBorder(sampler, colours);
        if (colours.bytes) borders.emplace_back(i, colours);
        sampler.compare = bitsOf(w0, 28, 2) == 1;
        sampler.compareFunc = uint8_t(bitsOf(w0, 8, 3));
        sampler.compareFailValue = float(bitsOf(w0, 0, 8)) / 255.0f;
        sampler.depthExpansion = uint8_t(bitsOf(w0, 20, 3));
        sampler.unnormalized = bitsOf(w0, 27, 1);
        sampler.linearMag = bitsOf(w3, 26, 2) & 1;
        sampler.linearMin = bitsOf(w3, 28, 2) & 1;
        sampler.mipFilter = uint8_t(bitsOf(w3, 30, 2));
        for (uint32_t a = 0; a < 3; ++a) sampler.wrap[a] = wrapOf(bitsOf(w1, 16 + 3 * a, 3));
        sampler.minLod = lodOf(w3);
        sampler.maxLod = lodOf(w3 >> 12);
        sampler.bias = float(int32_t(w1 << 19) >> 19) / 256.0f;
        if (samplerList.size() <= i) samplerList.resize(i + 1);
        samplerList[i] = sampler;
    }
}

}  // namespace

// The storage views of the draw's stages: descriptors of eight words from
// block 8 register 24 on, slot by slot.
namespace {
constexpr uint32_t kBlockUav = 8, kUavDescriptor = 24, kUavWords = 8, kDrawUavSlots = 64;
}  // namespace

namespace {

// What the UAV block last gave, while its stamp stays.
struct KeptUavs {
    uint64_t stamp = 0;
    std::vector<EuBuffer> buffers;
    std::vector<EuImage> images;
};

}  // namespace

void simDecodeUavs(const SimPipeView& pipe, std::vector<EuBuffer>& buffers, std::vector<EuImage>& images,
                   uint64_t* decodedStamp) {
    KeptUavs& kept = KeptUntilUnload<KeptUavs>::get();
    const uint64_t stamp = pipe.stamp(kBlockUav);
    if (decodedStamp) {
        if (stamp && *decodedStamp == stamp && buffers.size() == kDrawUavSlots && images.size() == kDrawUavSlots)
            return;
        *decodedStamp = stamp;
    }
    if (stamp && stamp == kept.stamp) {
        buffers = kept.buffers;
        images = kept.images;
        return;
    }
    buffers.assign(kDrawUavSlots, EuBuffer{});
    images.assign(kDrawUavSlots, EuImage{});
    uint32_t words[kDrawUavSlots * kUavWords];
    pipe.regs(kBlockUav, kUavDescriptor, kDrawUavSlots * kUavWords, words);
    for (uint32_t u = 0; u < kDrawUavSlots; ++u) {
        const uint32_t at = kUavDescriptor + u * kUavWords;
        const uint32_t* w = &words[u * kUavWords];
        uint64_t address = pipe.address(kBlockUav, at);
        if (!address) address = uint64_t(w[0]) << 8;
        if (!address) continue;
        const EuBuffer memory = pipe.memory(address);
        images[u] = euDecodeTypedView(w, memory);
        buffers[u] = euRawViewMemory(w, memory);
    }
    if (stamp) {
        kept.stamp = stamp;
        kept.buffers = buffers;
        kept.images = images;
    }
}

namespace {
// The scratch registers of the geometry stages (block 3) and of the pixel
// stage (block 9): configuration, descriptor slot, size request; the
// descriptors lie in the storage-view blocks of each (8 and 19).
// The slot counts from the base of the stage's descriptor window (block 8
// register 0 for the geometry stages, 1 for the pixel stage, in units of
// eight descriptors).
struct ScratchRegisters {
    uint32_t block, config, slot, size, descriptorBlock, windowBase;
};
constexpr ScratchRegisters kStageScratch{3, 0x036, 0x037, 0x038, kBlockUav, 0};
constexpr ScratchRegisters kPixelScratch{9, 0x004, 0x005, 0x006, 19, 1};
constexpr uint32_t kScratchDescriptors = 256, kScratchSizeMask = 0x3FFF, kScratchSizeUnit = 4, kScratchSizeShift = 14;
constexpr uint32_t kWindowBaseMask = 0x1F, kWindowUnit = 8;
}  // namespace

bool simKeepsDenormals(const SimPipeView& pipe) {
    constexpr uint32_t kShaderBlock = 3, kShaderConfig = 8, kDenormalsKept = 1u << 5;
    return (pipe.reg(kShaderBlock, kShaderConfig) & kDenormalsKept) != 0;
}

void simDecodeStageScratch(const SimPipeView& pipe, SimScratchStage stage, EuBuffer& scratch, uint32_t& privateBytes) {
    const bool pixel = stage == SimScratchStage::Pixel;
    const ScratchRegisters& r = pixel ? kPixelScratch : kStageScratch;
    scratch = EuBuffer{};
    privateBytes = 0;
    const uint32_t descriptor =
        (pipe.reg(kBlockUav, r.windowBase) & kWindowBaseMask) * kWindowUnit + pipe.reg(r.block, r.slot);
    if (!(pipe.reg(r.block, r.config) & 1) || descriptor >= kScratchDescriptors) return;
    const uint32_t at = kUavDescriptor + descriptor * kUavWords;
    uint64_t address = pipe.address(r.descriptorBlock, at);
    if (!address) address = pipe.reg(r.descriptorBlock, at);
    if (!address) return;
    scratch = pipe.memory(address);
    // Two requests a register: the vertex and geometry stages', the hull
    // and domain stages'.
    uint32_t sizeRegister = r.size, shift = 0;
    switch (stage) {
    case SimScratchStage::Vertex: break;
    case SimScratchStage::Geometry: shift = kScratchSizeShift; break;
    case SimScratchStage::Hull: sizeRegister = r.size + 1; break;
    case SimScratchStage::Domain:
        sizeRegister = r.size + 1;
        shift = kScratchSizeShift;
        break;
    case SimScratchStage::Pixel: break;
    }
    privateBytes = (pipe.reg(r.block, sizeRegister) >> shift & kScratchSizeMask) * kScratchSizeUnit;
}

EuBuffer SimPipeMemory::find(uint64_t address) const { return pipe ? pipe->memory(address) : EuBuffer{}; }

namespace {

// Viewport 0, the scissor rectangle and every viewport's transform and
// scissor, one register apart, from the set-up block's first words; the
// depth ranges come with the depth surface.
void decodeViewports(const uint32_t* setup, SimDrawState& s) {
    auto f32 = [&](uint32_t r) { return asFloat(setup[r]); };
    s.scale[0] = f32(kViewportScaleX);
    s.offset[0] = f32(kViewportOffsetX);
    s.scale[1] = f32(kViewportScaleY);
    s.offset[1] = f32(kViewportOffsetY);
    s.scale[2] = f32(kViewportScaleZ);
    s.offset[2] = f32(kViewportOffsetZ);
    const uint32_t sx = setup[kScissorX], sy = setup[kScissorY];
    s.scissor[0] = int32_t(sx & 0xFFFF);
    s.scissor[1] = int32_t(sy & 0xFFFF);
    s.scissor[2] = int32_t(sx >> 16);
    s.scissor[3] = int32_t(sy >> 16);
    for (uint32_t i = 0; i < SimDrawState::kViewports; ++i) {
        SimDrawState::Viewport& v = s.viewports[i];
        const uint32_t scaleAt[3] = {kViewportScaleX, kViewportScaleY, kViewportScaleZ};
        const uint32_t offsetAt[3] = {kViewportOffsetX, kViewportOffsetY, kViewportOffsetZ};
        for (uint32_t k = 0; k < 3; ++k) {
            v.scale[k] = f32(scaleAt[k] + i);
            v.offset[k] = f32(offsetAt[k] + i);
        }
        const uint32_t x = setup[kScissorX + i], y = setup[kScissorY + i];
        v.scissor[0] = int32_t(x & 0xFFFF);
        v.scissor[1] = int32_t(y & 0xFFFF);
        v.scissor[2] = int32_t(x >> 16);
        v.scissor[3] = int32_t(y >> 16);
    }
}
// The set-up block's registers decodeViewports reads, and register 3, which
// the draw's state does not read.
constexpr uint32_t kViewportWordsFirst = kScissorX, kViewportWordsEnd = kViewportOffsetZ + SimDrawState::kViewports;
constexpr uint32_t kUnreadSetupWord = 3;
static_assert(kViewportOffsetZ > kScissorY && kScissorY > kScissorX && kScissorX > kUnreadSetupWord,
              "the viewport words lie together");

// What the rasteriser's control word gives: multisample rasterisation (bit
// 10), the sample mask (bits 13-28) and, with the interpolation unit's
// enable, blending in the pixel code (bit 9).
void decodeRasterControl(uint32_t rast, uint32_t iuCtrlEx, SimDrawState& s) {
    s.multisampleRaster = bitsOf(rast, 10, 1);
    s.sampleMask = bitsOf(rast, 13, 16);
    s.shaderBlendEnabled = bitsOf(rast, 9, 1) && bitsOf(iuCtrlEx, 0, 1);
}

}  // namespace

bool simDecodeDrawState(const SimPipeView& pipe, SimDrawState& s, std::vector<uint32_t>& storage,
                        std::string& message) {
    ++g_decodedStates;
    // The first registers of the blocks the state is read from, copied
    // once: the decode reads many of them several times (the link words
    // once for every input group).
    constexpr uint32_t kCopiedBlocks[] = {kBlockEu,     kBlockSetup,      kBlockBackEnd,
                                          kBlockInterp, kBlockPixelFront, kBlockPixel};
    constexpr uint32_t kCopiedWords = 256;
    uint32_t copied[std::size(kCopiedBlocks)][kCopiedWords];
    for (size_t b = 0; b < std::size(kCopiedBlocks); ++b) pipe.regs(kCopiedBlocks[b], 0, kCopiedWords, copied[b]);
    const uint32_t* copy[32] = {};
    for (size_t b = 0; b < std::size(kCopiedBlocks); ++b) copy[kCopiedBlocks[b]] = copied[b];
    auto reg = [&](uint32_t block, uint32_t r) {
        if (r < kCopiedWords && block < 32 && copy[block]) return copy[block][r];
        return pipe.reg(block, r);
    };
    auto f32 = [&](uint32_t block, uint32_t r) { return asFloat(reg(block, r)); };
    s = SimDrawState{};
    s.global.pipe = &pipe;
    decodeViewports(copy[kBlockSetup], s);
    for (SimDrawState::Viewport& v : s.viewports) {
        v.depthMin = s.depthMin;
        v.depthMax = s.depthMax;
    }
    // The layer, the viewport index and the packed distance results the
    // stage feeding the rasteriser writes (the interface word's bits 22, 23
    // and 24) share one link register (bits 25-30): the layer lands in its
    // x, the viewport index in its y, the distances in its z.
    const uint32_t interface = reg(kBlockPixelFront, kLinkControl);
    if (interface & (kLayerWritten | kViewportWritten | kDistancesWritten)) {
        const uint32_t shared = bitsOf(interface, 25, 6);
        for (uint32_t j = 0; j < kLinkSlots; ++j) {
            const uint32_t mask = bitsOf(reg(kBlockEu, kLinkMasks + j / 8), 4 * (j % 8), 4);
            const uint32_t to = bitsOf(reg(kBlockEu, kLinkTargets + j / 4), 6 * (j % 4), 6);
            if (!mask || to != shared) continue;
            const uint32_t lowest = uint32_t(__builtin_ctz(mask));
            const uint32_t mode = bitsOf(reg(kBlockEu, kLinkModes + j / 16), 2 * (j % 16), 2);
            for (uint32_t c = lowest; c < 4; ++c) {
                if (!(mask >> c & 1)) continue;
                const uint32_t lands = mode + c - lowest;
                if (lands == 0 && (interface & kLayerWritten)) s.layerWord = int32_t(4 * j + c);
                if (lands == 1 && (interface & kViewportWritten)) s.viewportWord = int32_t(4 * j + c);
                if (lands == 2 && (interface & kDistancesWritten)) s.distanceWord = int32_t(4 * j + c);
            }
        }
        if (s.distanceWord >= 0) s.cullBits = reg(kBlockPixelFront, kLinkCullBits) & 0xFF;
    }
    // The rasteriser.
    const uint32_t tasfe = reg(kBlockSetup, kTasfeCtrl);
    s.cull = bitsOf(tasfe, 2, 1);
    s.cullFront = bitsOf(tasfe, 3, 1);
    s.frontIsNegative = bitsOf(tasfe, 4, 1);
    s.offsetFill = bitsOf(tasfe, 6, 1);
    s.offsetLine = bitsOf(tasfe, 7, 1);
    s.offsetPoint = bitsOf(tasfe, 8, 1);
    s.provokingLast = bitsOf(tasfe, 14, 1);
    s.frontMode = uint8_t(bitsOf(tasfe, 18, 2) == 2 ? 2 : bitsOf(tasfe, 18, 2) == 1 ? 1 : 0);
    s.backMode = uint8_t(bitsOf(tasfe, 20, 2) == 2 ? 2 : bitsOf(tasfe, 20, 2) == 1 ? 1 : 0);
    s.depthMinusOne = bitsOf(tasfe, 22, 1);
    // Multisampling: the sample code of the rasteriser (bits 27-29), which
    // every target, depth and stencil surface of the draw shares; the
    // sample controls (multisample rasterisation, bit 10, and the sample
    // mask, bits 13-28), alpha to coverage of the depth unit's request
    // (bits 22 and 27) and the pixel stage's per-sample rate.
    s.msaa = bitsOf(tasfe, 27, 3);
    const uint32_t rast = reg(kBlockBackEnd, kRastCtrl);
    decodeRasterControl(rast, reg(kBlockInterp, kIuCtrlEx), s);
    s.alphaToCoverage = (reg(kBlockBackEnd, kZsReqCtrl) & kAlphaToCoverageBits) != 0;
    // Bit 20 of the depth unit's request: the depth clamp.
    s.depthClamp = bitsOf(reg(kBlockBackEnd, kZsReqCtrl), 20, 1);
    s.perSample = bitsOf(reg(kBlockBackEnd, kResolutionCtrl), 7, 1);
    s.pointSize = float(reg(kBlockSetup, kPointSize) & 0x7FFFFFF) / 256.0f;
    // The rule for points (register 1, bits 29 and 30): points without
    // sprites, then y ties up.
    s.pointsWithoutSprites = bitsOf(reg(kBlockSetup, kSetupInputControl), 29, 1);
    s.pointTiesUpY = bitsOf(reg(kBlockSetup, kSetupInputControl), 30, 1);
    // Point_Size_En (bit 12): each point takes its size from the output slot
    // the link sends to the register after the position, first component,
    // mode 0.
    if (bitsOf(tasfe, 12, 1)) {
        auto target = [&](uint32_t j) { return bitsOf(reg(kBlockEu, kLinkTargets + j / 4), 6 * (j % 4), 6); };
        auto mask = [&](uint32_t j) { return bitsOf(reg(kBlockEu, kLinkMasks + j / 8), 4 * (j % 8), 4); };
        auto mode = [&](uint32_t j) { return bitsOf(reg(kBlockEu, kLinkModes + j / 16), 2 * (j % 16), 2); };
        bool position = false;
        for (uint32_t j = 0; j < kLinkSlots; ++j) position = position || (mask(j) == 0xF && target(j) == 0);
        for (uint32_t j = 0; j < kLinkSlots && s.pointSizeSlot < 0; ++j)
            if (mask(j) == 1 && target(j) == (position ? 1u : 0u) && mode(j) == 0) s.pointSizeSlot = int32_t(j);
    }
    const uint32_t width = reg(kBlockSetup, kLineWidth);
    s.lineWidth = float(bitsOf(width, 8, 19)) + float(width & 0xFF) / 255.0f;
    s.offsetUnits = f32(kBlockSetup, kOffsetUnits);
    s.offsetFactor = f32(kBlockSetup, kOffsetFactor);
    s.offsetClamp = f32(kBlockSetup, kOffsetClamp);
    const uint32_t target = reg(kBlockInterp, kIuTargetSize);
    s.fragCoordHeight = target & 0x7FFF;
    s.fragCoordInvert = bitsOf(reg(kBlockInterp, kIuCtrlEx), 13, 1);
    s.pixelCenterInteger = bitsOf(reg(kBlockInterp, kIuCtrlEx), 12, 1);
    s.yInvert = bitsOf(reg(kBlockInterp, kIuCtrlEx), 1, 1);
    // Render targets: address, format and size, enable, write mask, the
    // tiled layout and the fixed-function blend.
    for (uint32_t t = 0; t < 8; ++t) {
        const uint32_t misc = reg(kBlockBackEnd, kRtMisc + kRtStride * t);
        SimTarget& rt = s.targets[t];
        if (!(misc & 1)) continue;
        const uint64_t address = pipe.address(kBlockBackEnd, kRtAddress + kRtStride * t);
        const EuBuffer memory = address ? pipe.memory(address) : EuBuffer{};
        if (!memory.bytes) continue;
        const uint32_t format = reg(kBlockBackEnd, kRtFormat + kRtStride * t) & 0x1FF;
        const uint32_t size = reg(kBlockBackEnd, kRtSize + kRtStride * t);
        rt.enabled = true;
        rt.surface.bytes = memory.bytes;
        rt.surface.size = memory.size;
        rt.surface.format = format;
        rt.surface.bits = simFormatBits(format);
        rt.surface.width = size & 0x7FFF;
        rt.surface.height = (size >> 15) & 0x7FFF;
        rt.surface.tiled = bitsOf(misc, 1, 1);
        rt.surface.msaa = s.msaa;
        // A target in a resource of several levels (misc bit 19) is
        // addressed from the resource's start and its size; the layout word
        // after the address names the level (bits 12-15).
        // The slice word after it names the slice (bits 12-22): an array's
        // levels each hold all its layers (resource types 5 and 6 in the
        // misc word), the slices of a level one after the other.
        const bool chain = bitsOf(misc, 19, 1);
        const uint32_t layout = reg(kBlockBackEnd, kRtAddress + 1 + kRtStride * t);
        const uint32_t level = bitsOf(layout, 12, 4), slices = std::max<uint32_t>(layout & 0xFFF, 1);
        const uint32_t sliceWord = reg(kBlockBackEnd, kRtAddress + 2 + kRtStride * t);
        const uint32_t slice = bitsOf(sliceWord, 12, 11), viewLayers = std::max<uint32_t>(sliceWord & 0xFFF, 1);
        const uint32_t type = bitsOf(misc, 20, 4);
        uint64_t offset = 0;
        if (chain && level) {
            if (slices != 1 && type != 5 && type != 6 && type != 3) {
                rt.enabled = false;
                continue;
            }
            const SimLevelPlace place = simTextureLevel(rt.surface.width, rt.surface.height, rt.surface.bits,
                                                        rt.surface.tiled, level + 1, level);
            offset = simChainLevelOffset(rt.surface.width, rt.surface.height, rt.surface.bits, rt.surface.tiled,
                                         level + 1, level, slices, type == 3);
            rt.surface.width = place.pitch;
            rt.surface.height = place.rows;
        } else if (rt.surface.tiled && simTiledSizeKnown(rt.surface.bits)) {
            simSurfaceLevel0(&rt.surface, chain);
        }
        const uint64_t sliceBytes =
            ((uint64_t(rt.surface.width) * rt.surface.height * (rt.surface.bits / 8) << rt.surface.msaa) + 255) / 256 *
            256;
        if (slice && slice < slices) offset += uint64_t(slice) * sliceBytes;
        if (offset >= memory.size) {
            rt.enabled = false;
            continue;
        }
        rt.surface.bytes += offset;
        rt.surface.size -= offset;
        layered(&rt.layers, &rt.layerStride, rt.surface, viewLayers, slice < slices ? slices - slice : 1, sliceBytes);
        rt.writeMask = uint8_t(bitsOf(misc, 2, 4));
        const uint32_t blend = reg(kBlockBackEnd, kBlendCtl + kRtStride * t);
        rt.blend.enable = bitsOf(misc, 9, 1);
        rt.shaderBlend = bitsOf(misc, 10, 1);
        rt.destinationQuad = uint8_t(bitsOf(layout, 23, 6));
        rt.rop = uint8_t(bitsOf(misc, 24, 5));
        rt.blend.srcRgb = uint8_t(bitsOf(blend, 0, 5));
        rt.blend.dstRgb = uint8_t(bitsOf(blend, 5, 5));
        rt.blend.equationRgb = uint8_t(bitsOf(blend, 10, 3));
        rt.blend.equationAlpha = uint8_t(bitsOf(blend, 13, 3));
        rt.blend.srcAlpha = uint8_t(bitsOf(blend, 16, 5));
        rt.blend.dstAlpha = uint8_t(bitsOf(blend, 21, 5));
        if (t == 0)
            blendColour(format, reg(kBlockBackEnd, kBlendColour), reg(kBlockBackEnd, kBlendColour + 1),
                        s.blendConstant);
    }
    // Depth and stencil: the compare function and the stencil faces; the
    // depth surface by its address, size and depth kind.
    const uint32_t zs = reg(kBlockBackEnd, kZsCtl);
    s.depthFunc = uint8_t(zs & 7);
    auto face = [&](uint32_t word, uint32_t reference) {
        SimStencilFace f;
        f.func = uint8_t(bitsOf(word, 0, 3));
        f.fail = uint8_t(bitsOf(word, 4, 3));
        f.depthFail = uint8_t(bitsOf(word, 8, 3));
        f.depthPass = uint8_t(bitsOf(word, 12, 3));
        f.valueMask = uint8_t(bitsOf(word, 16, 8));
        f.writeMask = uint8_t(bitsOf(word, 24, 8));
        f.reference = uint8_t(reference);
        return f;
    };
    s.front = face(reg(kBlockBackEnd, kStencilFront), bitsOf(zs, 5, 8));
    s.back = face(reg(kBlockBackEnd, kStencilBack), bitsOf(zs, 13, 8));
    // Depth and stencil surfaces are laid out in tiles, both of the depth
    // view's size, each with the tile shape of its own pixels. A view of a
    // resource of several levels names its level and slice: the surface is
    // that level's, addressed from the resource's start as the texture
    // chain lays it out (a volume's levels keeping their own slices).
    const uint32_t zsSize = reg(kBlockBackEnd, kDepthSize);
    const uint32_t zsMip = reg(kBlockBackEnd, kDepthMipInfo);
    const bool zsChain = bitsOf(zsMip, 0, 1);
    const uint32_t zsLevel = bitsOf(zsMip, 1, 4), zsType = bitsOf(zsMip, 23, 4);
    const uint32_t zsSlices = std::max<uint32_t>(reg(kBlockBackEnd, kDepthBufferInfo) & 0xFFF, 1);
    const uint32_t zsSlice = bitsOf(reg(kBlockBackEnd, kDepthSlices), 12, 11);
    const uint32_t zsViewLayers = std::max<uint32_t>(reg(kBlockBackEnd, kDepthSlices) & 0xFFF, 1);
    auto zsSurface = [&](SimSurface& surface, uint32_t format, uint32_t bits, uint32_t* layers, uint64_t* stride) {
        surface.format = format;
        surface.bits = bits;
        surface.width = zsSize & 0x7FFF;
        surface.height = (zsSize >> 15) & 0x7FFF;
        surface.tiled = true;
        surface.msaa = s.msaa;
        uint64_t offset = 0;
        if (zsChain && zsLevel) {
            const SimLevelPlace place =
                simTextureLevel(surface.width, surface.height, bits, true, zsLevel + 1, zsLevel);
            offset = simChainLevelOffset(surface.width, surface.height, bits, true, zsLevel + 1, zsLevel, zsSlices,
                                         zsType == 3);
            surface.width = place.pitch;
            surface.height = place.rows;
        } else {
            simSurfaceLevel0(&surface, zsChain);
        }
        const uint64_t sliceBytes =
            ((uint64_t(surface.width) * surface.height * (bits / 8) << surface.msaa) + 255) / 256 * 256;
        if (zsSlice && zsSlice < zsSlices) offset += uint64_t(zsSlice) * sliceBytes;
        if (offset >= surface.size) {
            surface.bytes = nullptr;
            surface.size = 0;
            return;
        }
        surface.bytes += offset;
        surface.size -= offset;
        layered(layers, stride, surface, zsViewLayers, zsSlice < zsSlices ? zsSlices - zsSlice : 1, sliceBytes);
    };
    const uint64_t depthAddress = pipe.address(kBlockBackEnd, kDepthAddress);
    if (depthAddress) {
        const EuBuffer memory = pipe.memory(depthAddress);
        const uint32_t kind = bitsOf(reg(kBlockBackEnd, kDepthBufferInfo), 18, 2);
        s.depth.bytes = memory.bytes;
        s.depth.size = memory.size;
        zsSurface(s.depth,
                  kind == 0   ? 145
                  : kind == 2 ? 119
                              : 134,
                  kind == 0 ? 16 : 32, &s.depthLayers, &s.depthLayerStride);
        // Viewport 0's depth range, encoded as the depth kind stores depth
        // (a 16-bit value may come in the 24-bit form).
        auto rangeValue = [&](uint32_t r) {
            const uint32_t v = reg(kBlockBackEnd, r);
            if (kind == 2) return clamp01(asFloat(v));
            if (kind == 0 && v <= 0xFFFF) return float(v) / 65535.0f;
            return float(std::min(v, 0xFFFFFFu)) / 16777215.0f;
        };
        s.depthMin = rangeValue(kDepthMin);
        s.depthMax = std::fmax(s.depthMin, rangeValue(kDepthMax));
        for (uint32_t i = 0; i < SimDrawState::kViewports; ++i) {
            s.viewports[i].depthMin = rangeValue(kDepthMin + i);
            s.viewports[i].depthMax = std::fmax(s.viewports[i].depthMin, rangeValue(kDepthMax + i));
        }
        // The depth unit's words. Reg_Zs_Req_Ctrl engages the unit: bit 0
        // (test), bit 2 (depth kept: tested, or written without a test, that
        // is under GL_ALWAYS),
        // bits 10-11 (the early and late paths the Z-cull decision chose;
        // a draw under GL_NEVER sets only these). An engaged unit compares
        // with Reg_Zs_Ctl's function; bit 2 writes the passing depth unless
        // Reg_Zs_Ctl bit 21 asks for a test without writes.
        const uint32_t request = reg(kBlockBackEnd, kZsReqCtrl);
        const bool engaged = (request & 0xC05) != 0, keep = (request >> 2) & 1;
        s.depthTest = s.depth.bytes != nullptr && engaged;
        s.depthWrite = s.depthTest && keep && !bitsOf(zs, 21, 1);
        if (!(request & 1) && keep) s.depthFunc = kCompareAlways;
    }
    // The Z-cull decision for a pixel stage that forces its tests early
    // clears both bit 4 and bit 13 of Reg_Zs_Req_Ctrl (any other decision
    // sets one of them) and bit 11, the tests at the end of the pipe, and
    // keeps bit 10, the early path (a register the words never reached
    // holds none of them).
    const uint32_t request = reg(kBlockBackEnd, kZsReqCtrl);
    s.earlyTests = (request & kEarlyTestBits) == kEarlyPath;
    s.keepDenormals = simKeepsDenormals(pipe);
    s.postDepthCoverage = bitsOf(reg(kBlockInterp, kIuCtrl), 31, 1);
    const uint64_t stencilAddress = pipe.address(kBlockBackEnd, kStencilAddress);
    if (stencilAddress) {
        const EuBuffer memory = pipe.memory(stencilAddress);
        s.stencil.bytes = memory.bytes;
        s.stencil.size = memory.size;
        zsSurface(s.stencil, 178, 8, &s.stencilLayers, &s.stencilLayerStride);
        s.stencilTest = memory.bytes != nullptr;
    }
    // The pixel stage: its code (up to the end of its allocation; the
    // closing JUMP ends every invocation), its constants.
    const uint64_t code = pipe.address(kBlockPixel, kPsShaderAddress);
    if (code) {
        const EuBuffer memory = pipe.memory(code);
        if (!memory.bytes) {
            message = "the pixel stage's code is not in GPU memory";
            return false;
        }
        s.code = memory.bytes;
        s.codeWords = uint32_t(std::min<uint64_t>(memory.size / 16, 1u << 20));
    }
    simDecodeStageTextures(pipe, kBlockTexture, kTextureWindow, s.textures, s.samplers);
    simDecodeUavs(pipe, s.uavs, s.images);
    storage.resize(kPsConstantWords);
    pipe.regs(kBlockPixel, kPsConstants, kPsConstantWords, storage.data());
    s.constants = storage.data();
    s.constantCount = kPsConstantWords;
    // Pixel inputs: vertex output slot j goes to interpolated register group
    // target(j) with its mask of components; pixel register group g reads
    // group remap(g). Groups the link does not fill hold, in order, the
    // window position (when the interpolation control's bit 12 says the
    // code reads it) and 1 / w.
    const uint32_t groups = std::max<uint32_t>(bitsOf(reg(kBlockPixel, kPsCfg), 9, 6), 1u);
    const uint32_t iuCtrl = reg(kBlockInterp, kIuCtrl);
    std::vector<bool> filled(groups, false);
    std::vector<uint32_t> gradientBases, gradientUnits;
    // Inputs of codes 5 and 6 are read at the pixel's centre, the base of
    // an evaluation at an offset; the system-value size fields name, in the
    // order of those inputs, the size unit (the register group) that holds
    // each one's gradients (0 names none). The gradients' units are skipped
    // by the inputs' own, and the stage link routes register groups: each
    // input's group is then its size unit (the groups past the layout take
    // the units after it that the gradients leave).
    for (uint32_t g = 0; g < groups && g < kIuInputFields; ++g) {
        const uint32_t code = bitsOf(reg(kBlockInterp, kIuIntpMode + g / 10), 3 * (g % 10), 3);
        if (code == kCentreMode || code == kCentreSnappedMode) gradientBases.push_back(g);
    }
    for (uint32_t f = 0; f < kIuInputFields && gradientUnits.size() < gradientBases.size(); ++f) {
        const uint32_t unit = bitsOf(reg(kBlockInterp, kIuSysvalSizes + f / 5), 6 * (f % 5), 6);
        if (unit) gradientUnits.push_back(unit);
    }
    std::vector<uint32_t> unitOf(groups);
    for (uint32_t g = 0; g < groups; ++g) {
        unitOf[g] = g;
        if (gradientUnits.empty()) continue;
        const uint32_t field =
            g < kIuInputFields ? bitsOf(reg(kBlockInterp, kIuInputSizes + g / 5), 6 * (g % 5), 6) : 0;
        uint32_t u = g == 0 ? field : std::max(field, unitOf[g - 1] + 1);
        if (g > 0 && field <= unitOf[g - 1])
            while (std::find(gradientUnits.begin(), gradientUnits.end(), u) != gradientUnits.end()) ++u;
        unitOf[g] = u;
    }
    for (uint32_t g = 0; g < groups && g < kLinkSlots; ++g) {
        const uint32_t routed = unitOf[g];
        const uint32_t attribute =
            routed < kLinkSlots ? bitsOf(reg(kBlockPixelFront, kLinkRemap + routed / 4), 6 * (routed % 4), 6) : 0;
        const uint32_t modes = reg(kBlockInterp, kIuIntpMode + g / 10);
        const uint32_t code = bitsOf(modes, 3 * (g % 10), 3);
        SimInterpolation form = interpolationOf(code);
        // The set-up unit's two bits an input: 1 interpolates it linearly in
        // the window (no perspective), 2 in the perspective form.
        if (form != SimInterpolation::Flat &&
            bitsOf(reg(kBlockSetup, kSetupInterpolation + g / 16), 2 * (g % 16), 2) == kSetupLinear)
            form = SimInterpolation::Linear;
        for (uint32_t j = 0; j < kLinkSlots; ++j) {
            const uint32_t mask = bitsOf(reg(kBlockEu, kLinkMasks + j / 8), 4 * (j % 8), 4);
            const uint32_t to = bitsOf(reg(kBlockEu, kLinkTargets + j / 4), 6 * (j % 4), 6);
            if (!mask || to != attribute || to == 0) continue;
            // The slot's mode is the register component its lowest
            // component lands in; the others keep their distance from it.
            const uint32_t lowest = uint32_t(__builtin_ctz(mask));
            const uint32_t mode = bitsOf(reg(kBlockEu, kLinkModes + j / 16), 2 * (j % 16), 2);
            for (uint32_t c = 0; c < 4; ++c) {
                if (!(mask >> c & 1) || mode + c - lowest >= 4) continue;
                SimPixelInput in;
                in.reg = 4 * g + mode + c - lowest;
                in.slot = j;
                in.component = c;
                in.interpolation = form;
                in.centroid = code == kCentroidMode;
                in.centre = code == kCentreMode || code == kCentreSnappedMode;
                s.inputs.push_back(in);
                filled[g] = true;
            }
        }
    }
    for (size_t k = 0; k < gradientUnits.size(); ++k) {
        for (uint32_t c = 0; c < 2; ++c) {
            SimPixelInput in;
            in.kind = SimPixelInput::Gradient;
            in.reg = 4 * gradientUnits[k] + c;
            in.slot = unitOf[gradientBases[k]];
            in.component = c;
            s.inputs.push_back(in);
        }
    }
    // A linked group whose fourth component the link leaves empty holds
    // 1 / w there (the line stipple's kill reads it beside the distance).
    for (uint32_t g = 0; g < groups && g < kLinkSlots; ++g) {
        if (!filled[g]) continue;
        bool fourth = false;
        for (const SimPixelInput& in : s.inputs) fourth = fourth || in.reg == 4 * g + 3;
        if (fourth) continue;
        SimPixelInput in;
        in.kind = SimPixelInput::InverseW;
        in.reg = 4 * g + 3;
        in.component = 3;
        s.inputs.push_back(in);
    }
    // The groups of the inputs the rasteriser gives (no mapping, the face's
    // interpolation code), in order, before any is filled.
    // The inputs the rasteriser gives (the interpolation control's bit 13:
    // the front face, 15: the coverage mask, 16: the sample index, 17: the
    // sample's position) take the groups the layout leaves without a
    // mapping under the face's interpolation code, in this order: the
    // position (components 0 and 1), the coverage mask (component 0), then
    // one group of the face (component 0) and the index (component 3). With
    // bit 29 the face, with bit 30 the index lies where the special-input
    // word names it (bits 0-1 and 9-10 the component, 2-7 and 11-16 the size
    // unit). A layout of other groups stops the draw.
    // The window position (bit 12) takes the first group the link leaves
    // empty, past the empty groups of the centroid code without a mapping:
    // those hold the 1 / w of the centroid-interpolated inputs (the code
    // lays out their factor before the position when both are read).
    auto centroidFactor = [&](uint32_t g) {
        return g < kIuInputFields && bitsOf(reg(kBlockInterp, kIuMapping + g / 5), 6 * (g % 5), 6) == 0 &&
               bitsOf(reg(kBlockInterp, kIuIntpMode + g / 10), 3 * (g % 10), 3) == kCentroidMode;
    };
    auto positionAt = [&] {
        if (!bitsOf(iuCtrl, 12, 1)) return groups;
        for (uint32_t g = 0; g < groups; ++g)
            if (!filled[g] && !centroidFactor(g)) return g;
        for (uint32_t g = 0; g < groups; ++g)
            if (!filled[g]) return g;
        return groups;
    };
    uint32_t positionGroup = positionAt();
    {
        std::vector<uint32_t> rasteriser;
        uint32_t n = 0;
        for (n = bitsOf(iuCtrl, 12, 1) ? positionGroup + 1 : 0; n < groups && n < kIuInputFields; ++n) {
            const uint32_t mapping = bitsOf(reg(kBlockInterp, kIuMapping + n / 5), 6 * (n % 5), 6);
            const uint32_t mode = bitsOf(reg(kBlockInterp, kIuIntpMode + n / 10), 3 * (n % 10), 3);
            if (!filled[n] && mapping == 0 && mode == kFaceMode) rasteriser.push_back(n);
        }
        const uint32_t special = reg(kBlockInterp, kIuSpecialInput);
        bool face = bitsOf(iuCtrl, 13, 1), coverage = bitsOf(iuCtrl, 15, 1);
        bool index = bitsOf(iuCtrl, 16, 1), position = bitsOf(iuCtrl, 17, 1);
        const bool faceNamed = bitsOf(iuCtrl, 29, 1), indexNamed = bitsOf(iuCtrl, 30, 1);
        const bool shared = (face && !faceNamed) || (index && !indexNamed);
        const size_t wanted = size_t(position) + size_t(coverage) + size_t(shared);
        if (wanted && rasteriser.size() != wanted) {
            std::string what;
            for (const auto& [on, name] : {std::pair<bool, const char*>{face && !faceNamed, "the front face"},
                                           {coverage, "the coverage mask"},
                                           {index && !indexNamed, "the sample index"},
                                           {position, "the sample position"}})
                if (on) what += std::string(what.empty() ? "" : ", ") + name;
            s.inputFault = "the pixel stage reads " + what + " from " + std::to_string(rasteriser.size()) +
                           " input groups of the rasteriser, which is not the layout drawn";
        }
        // The group whose size unit the special-input word's field names.
        auto named = [&](uint32_t unit) {
            for (uint32_t n = 0; n < groups && n < kIuInputFields; ++n)
                if (bitsOf(reg(kBlockInterp, kIuInputSizes + n / 5), 6 * (n % 5), 6) == unit) return n;
            return groups;
        };
        auto place = [&](SimPixelInput::Kind kind, uint32_t group, uint32_t component) {
            SimPixelInput in;
            in.kind = kind;
            in.reg = 4 * group + component;
            in.component = component;
            in.interpolation = SimInterpolation::Flat;
            s.inputs.push_back(in);
            filled[group] = true;
        };
        size_t next = 0;
        if (!s.inputFault.empty()) position = coverage = face = index = false;
        if (position) {
            place(SimPixelInput::SamplePosition, rasteriser[next], 0);
            place(SimPixelInput::SamplePosition, rasteriser[next++], 1);
        }
        if (coverage) place(SimPixelInput::Coverage, rasteriser[next++], 0);
        if (face) {
            const uint32_t group = faceNamed ? named(bitsOf(special, 2, 6)) : rasteriser[next];
            if (group < groups) place(SimPixelInput::FrontFacing, group, faceNamed ? bitsOf(special, 0, 2) : 0);
        }
        if (index) {
            const uint32_t group = indexNamed ? named(bitsOf(special, 11, 6)) : rasteriser[next];
            if (group == groups)
                s.inputFault = "the pixel stage reads the sample index, whose input group the layout does not give";
            else
                place(SimPixelInput::SampleIndex, group, indexNamed ? bitsOf(special, 9, 2) : 3);
        }
    }
    // The primitive id of a pixel stage that reads it with no stage before
    // writing it (block 22 register 0 bit 31): component 0 of the first
    // group the link leaves empty.
    if (reg(kBlockPixelFront, kLinkControl) & kUnlinkedPrimitiveId) {
        for (uint32_t g = 0; g < groups; ++g) {
            if (filled[g]) continue;
            SimPixelInput in;
            in.kind = SimPixelInput::PrimitiveId;
            in.reg = 4 * g;
            in.interpolation = SimInterpolation::Flat;
            s.inputs.push_back(in);
            filled[g] = true;
            break;
        }
    }
    // The point coordinate (the set-up unit's system input, register 1 bit
    // 8) follows the window position; its y runs down the square when
    // register 2 bit 22 says so.
    bool position = bitsOf(iuCtrl, 12, 1);
    if (positionGroup < groups && filled[positionGroup]) positionGroup = positionAt();
    bool pointCoord = bitsOf(reg(kBlockSetup, kSetupInputControl), 8, 1);
    s.pointCoordFlip = bitsOf(reg(kBlockSetup, kPreSetupCtrl), 22, 1);
    for (uint32_t g = 0; g < groups; ++g) {
        if (filled[g]) continue;
        const bool factor = position && g < positionGroup;
        const SimPixelInput::Kind kind = factor                           ? SimPixelInput::InverseW
                                         : position && g == positionGroup ? SimPixelInput::FragCoord
                                         : pointCoord                     ? SimPixelInput::PointCoord
                                                                          : SimPixelInput::InverseW;
        for (uint32_t c = 0; c < 4; ++c) {
            SimPixelInput in;
            in.reg = 4 * g + c;
            in.kind = kind;
            in.component = c;
            s.inputs.push_back(in);
        }
        if (factor) continue;
        if (position)
            position = false;
        else if (pointCoord)
            pointCoord = false;
    }
    // With gradients each group's registers are those of its size unit.
    if (!gradientUnits.empty())
        for (SimPixelInput& in : s.inputs)
            if (in.kind != SimPixelInput::Gradient && in.reg / 4 < groups) in.reg = 4 * unitOf[in.reg / 4] + in.reg % 4;
    (void)kBlockEu;
    return true;
}

namespace {

constexpr uint32_t kBlockFetch = 10, kBlitVertexBuffer = 0x20, kBlitVertexStride = 0x23;
constexpr uint32_t kBlitVertexFloats = 7;
constexpr uint32_t kBlitShaderCopy = 4, kBlitShaderIntegerResolve = 5, kBlitShaderSampleCopy = 6, kBlitShaderFill = 16;
constexpr uint32_t kBlitConstants = 0x500;
// The pixel stage's output format (block 9 register 8, bits 0-3): code 6
// converts to 24-bit unsigned normalised channels, as the blit writes a
// 24-bit depth surface through the 32-bit float target of its size.
constexpr uint32_t kPsOutputFormat = 8, kOutputUnorm24 = 6;
constexpr uint32_t kFormatR32Float = 121, kFormatR24Unorm = 405;
// The blit's vertices are window positions: clip space is the window scaled
// down by a power of two, so that the view volume holds every position a
// surface can have (twice the largest size: the triangle reaches past its
// rectangle).
constexpr float kBlitWindowScale = 32768.0f;
// Sampler word 0 bit 27: the coordinates are in texels.
constexpr uint32_t kSamplerTexelCoordinates = 1u << 27;

}  // namespace

bool simRunBlitDraw(const SimPipeView& pipe, uint32_t count, uint64_t& budget, std::string& message) {
    const uint64_t code = uint64_t(pipe.reg(kBlockPixel, kPsShaderAddress)) |
                          uint64_t(pipe.reg(kBlockPixel, kPsShaderAddress + 1) & 0xFF) << 32;
    const uint64_t entrySize = blitShaderAddress(1) - blitShaderAddress(0);
    const uint64_t shader = code >= blitShaderAddress(0) ? (code - blitShaderAddress(0)) / entrySize : ~uint64_t(0);
    // The copy, the resolve of an integer source, which reads each texel's
    // sample 0 (as the texture unit reads a multisample texel outside a
    // fetch for integer formats) through a point sampler, the copy of
    // samples, and the fill, which writes its colour constant.
    if (shader != kBlitShaderCopy && shader != kBlitShaderIntegerResolve && shader != kBlitShaderSampleCopy &&
        shader != kBlitShaderFill) {
        message = "the 3D blit's pixel shader " + std::to_string(shader) + " is not carried out";
        return false;
    }
    const EuBuffer vertices = pipe.memory(uint64_t(pipe.reg(kBlockFetch, kBlitVertexBuffer)) << 8);
    const uint32_t stride = pipe.reg(kBlockFetch, kBlitVertexStride) & 0xFFF;
    if (count < 3 || stride < 4 * kBlitVertexFloats || !vertices.bytes ||
        vertices.size < uint64_t(count - 1) * stride + 4 * kBlitVertexFloats) {
        message = "the 3D blit's vertices are not in its vertex buffer";
        return false;
    }
    SimDrawState s;
    std::vector<uint32_t> storage;
    if (!simDecodeDrawState(pipe, s, storage, message)) return false;
    // The blit draws into render target 0 with no depth, stencil, blending
    // or culling, whatever its register context kept of earlier draws.
    for (uint32_t t = 1; t < 8; ++t) s.targets[t].enabled = false;
    if ((pipe.reg(kBlockPixel, kPsOutputFormat) & 0xF) == kOutputUnorm24 &&
        s.targets[0].surface.format == kFormatR32Float)
        s.targets[0].surface.format = kFormatR24Unorm;  // the low 24 bits; the top byte is kept
    s.targets[0].blend.enable = false;
    s.targets[0].rop = 0;
    s.depthTest = s.depthWrite = s.stencilTest = false;
    s.earlyTests = s.postDepthCoverage = false;
    s.depth = SimSurface{};
    s.stencil = SimSurface{};
    s.cull = false;
    s.frontMode = s.backMode = 0;
    s.offsetFill = s.offsetLine = s.offsetPoint = false;
    s.scale[0] = s.scale[1] = kBlitWindowScale;
    s.offset[0] = s.offset[1] = 0.0f;
    s.depthMinusOne = true;
    s.code = nullptr;
    s.builtin = shader == kBlitShaderFill ? SimBuiltinStage::BlitFill : SimBuiltinStage::BlitCopy;
    // The blit's shader constants are the forty words the template writes
    // from block 9 register 0x500; the fill's colour is the first four.
    uint32_t fill[4];
    if (shader == kBlitShaderFill) {
        pipe.regs(kBlockPixel, kBlitConstants, 4, fill);
        s.constants = fill;
        s.constantCount = 4;
    }
    // The copy between two multisample surfaces of one sample count runs
    // per sample, each sample reading its own.
    if (shader == kBlitShaderSampleCopy) {
        if (!s.msaa) {
            message = "the 3D blit's copy of samples into a surface of one sample";
            return false;
        }
        s.perSample = s.multisampleRaster = s.sampleCopy = true;
        s.alphaToCoverage = false;
        s.sampleMask = 0xFFFF;
    }
    s.inputs.clear();
    s.inputFault.clear();  // the blit gives its own inputs
    for (uint32_t c = 0; c < 3; ++c) {
        SimPixelInput in;
        in.reg = c;
        in.slot = 1;
        in.component = c;
        in.interpolation = SimInterpolation::Linear;
        s.inputs.push_back(in);
    }
    if (!s.textures.empty() && !s.samplers.empty()) {
        const uint32_t samplerWindow = pipe.reg(kBlockTexture, kSamplerWindow);
        const uint32_t w0 = pipe.reg(kBlockTexture, (samplerWindow & 0xFF) * 6 + 256);
        s.textures[0].unnormalized = (w0 & kSamplerTexelCoordinates) != 0;
    }
    std::vector<SimVertexOut> out(count);
    for (uint32_t i = 0; i < count; ++i) {
        float f[kBlitVertexFloats];
        std::memcpy(f, vertices.bytes + uint64_t(i) * stride, sizeof f);
        out[i].position[0] = f[0] / kBlitWindowScale;
        out[i].position[1] = f[1] / kBlitWindowScale;
        out[i].position[2] = 0.0f;
        out[i].position[3] = 1.0f;
        out[i].slots.assign(8, 0u);
        out[i].slots[4] = asBits(f[4]);
        out[i].slots[5] = asBits(f[5]);
        out[i].slots[6] = asBits(f[6]);
        out[i].slots[7] = asBits(1.0f);
    }
    return simRasterize(s, SimTopology::Triangles, out.data(), count, budget, message);
}

namespace {

// The blocks the back half's state is decoded from; of the vertex stage's
// block (which every draw writes) only the link words, compared as they are.
constexpr uint32_t kDrawStateBlocks[] = {kBlockSetup,      kBlockBackEnd, kBlockInterp, kBlockPixel,
                                         kBlockPixelFront, kBlockTexture, kBlockUav};
constexpr uint32_t kLinkWordsFirst = kLinkTargets, kLinkWords = kLinkMasks + kLinkSlots / 8 - kLinkTargets;
static_assert(kLinkModes > kLinkTargets && kLinkModes < kLinkMasks, "the link words lie together");
constexpr uint32_t kDrawStateBlockCount = sizeof kDrawStateBlocks / sizeof kDrawStateBlocks[0];
constexpr uint32_t kKeptWords = 256;

// A draw whose state differs from the kept one's only in words of the
// set-up and back-end blocks that the viewports and the rasteriser's
// control word alone are decoded from (a viewport change, a multisample or
// sample mask enable) takes the kept state with those parts decoded again.
// False when another word or an address differs.
bool redecodeChangedWords(const SimPipeView& pipe, const uint64_t (&stamps)[kDrawStateBlockCount],
                          struct KeptDrawState& kept);

// The state of the last draw decoded, kept while the stamps of its blocks
// stay; the border colours of its samplers lie in memory and are read again
// at every draw.
struct KeptDrawState {
    bool valid = false;
    uint64_t stamps[kDrawStateBlockCount] = {};
    uint32_t link[kLinkWords] = {};
    // The set-up and back-end blocks' first words and address stamps as
    // decoded, for a change of their words alone.
    uint32_t setup[kKeptWords] = {}, backEnd[kKeptWords] = {};
    uint64_t setupAddresses = 0, backEndAddresses = 0;
    SimDrawState state;
    std::vector<uint32_t> storage;
    std::vector<std::pair<uint32_t, EuBuffer>> borders;
};

void noteBorders(const SimPipeView& pipe, KeptDrawState& kept) {
    kept.borders.clear();
    const uint32_t window = pipe.reg(kBlockTexture, kSamplerWindow);
    for (uint32_t i = 0; i < ((window >> 8) & 0xFF) && i < kept.state.samplers.size(); ++i) {
        const uint32_t w2 = pipe.reg(kBlockTexture, (((window & 0xFF) + i) * 6 + 256 + 2) & 0x1FFF);
        const EuBuffer colours = w2 ? pipe.memory(uint64_t(w2) << 8) : EuBuffer{};
        if (colours.bytes) kept.borders.emplace_back(i, colours);
    }
}

bool redecodeChangedWords(const SimPipeView& pipe, const uint64_t (&stamps)[kDrawStateBlockCount],
                          KeptDrawState& kept) {
    for (uint32_t i = 0; i < kDrawStateBlockCount; ++i)
        if (stamps[i] != kept.stamps[i] && kDrawStateBlocks[i] != kBlockSetup && kDrawStateBlocks[i] != kBlockBackEnd)
            return false;
    if (!kept.setupAddresses || pipe.addressStamp(kBlockSetup) != kept.setupAddresses ||
        pipe.addressStamp(kBlockBackEnd) != kept.backEndAddresses)
        return false;
    uint32_t setup[kKeptWords], backEnd[kKeptWords];
    pipe.regs(kBlockSetup, 0, kKeptWords, setup);
    pipe.regs(kBlockBackEnd, 0, kKeptWords, backEnd);
    // Words equal from `from` to `to`.
    auto equal = [](const uint32_t* a, const uint32_t* b, uint32_t from, uint32_t to) {
        return std::memcmp(a + from, b + from, 4ull * (to - from)) == 0;
    };
    if (!equal(setup, kept.setup, 0, kUnreadSetupWord) ||
        !equal(setup, kept.setup, kUnreadSetupWord + 1, kViewportWordsFirst) ||
        !equal(setup, kept.setup, kViewportWordsEnd, kKeptWords) || !equal(backEnd, kept.backEnd, 0, kRastCtrl) ||
        !equal(backEnd, kept.backEnd, kRastCtrl + 1, kKeptWords))
        return false;
    const bool viewports = !equal(setup, kept.setup, kViewportWordsFirst, kViewportWordsEnd);
    const bool raster = backEnd[kRastCtrl] != kept.backEnd[kRastCtrl];
    // The words past the kept ones may differ: the decode reads none.
    static_assert(kSetupInterpolation + 2 < kKeptWords && kBlendColour + 2 < kKeptWords,
                  "the decode reads the set-up and back-end blocks within the kept words");
    if (viewports) decodeViewports(setup, kept.state);
    if (raster) decodeRasterControl(backEnd[kRastCtrl], pipe.reg(kBlockInterp, kIuCtrlEx), kept.state);
    std::copy(setup, setup + kKeptWords, kept.setup);
    std::copy(backEnd, backEnd + kKeptWords, kept.backEnd);
    return true;
}

}  // namespace

namespace {

__attribute__((destructor(101))) void freeKeptDecodesAtUnload() {
    KeptUntilUnload<KeptTextureSet>::release();
    KeptUntilUnload<KeptUavs>::release();
    KeptUntilUnload<KeptDrawState>::release();
}

// The draw state the pipe's words give (kept from the draw before where
// they are the same); null (message set) where they give none.
const SimDrawState* drawStateOf(const SimPipeView& pipe, std::string& message) {
    g_lastDrawRan = false;
    KeptDrawState& kept = KeptUntilUnload<KeptDrawState>::get();
    uint64_t stamps[kDrawStateBlockCount];
    bool same = kept.valid, stamped = true;
    for (uint32_t i = 0; i < kDrawStateBlockCount; ++i) {
        stamps[i] = pipe.stamp(kDrawStateBlocks[i]);
        stamped = stamped && stamps[i] != 0;
        same = same && stamps[i] == kept.stamps[i];
    }
    uint32_t link[kLinkWords];
    pipe.regs(kBlockEu, kLinkWordsFirst, kLinkWords, link);
    same = same && std::equal(link, link + kLinkWords, kept.link);
    if (stamped && !same && kept.valid && std::equal(link, link + kLinkWords, kept.link) &&
        redecodeChangedWords(pipe, stamps, kept)) {
        std::copy(stamps, stamps + kDrawStateBlockCount, kept.stamps);
        same = true;
    }
    if (!stamped || !same) {
        kept.valid = false;
        if (!simDecodeDrawState(pipe, kept.state, kept.storage, message)) return nullptr;
        if (!kept.state.inputFault.empty()) {
            message = kept.state.inputFault;
            return nullptr;
        }
        std::copy(stamps, stamps + kDrawStateBlockCount, kept.stamps);
        std::copy(link, link + kLinkWords, kept.link);
        pipe.regs(kBlockSetup, 0, kKeptWords, kept.setup);
        pipe.regs(kBlockBackEnd, 0, kKeptWords, kept.backEnd);
        kept.setupAddresses = pipe.addressStamp(kBlockSetup);
        kept.backEndAddresses = pipe.addressStamp(kBlockBackEnd);
        kept.valid = stamped;
        noteBorders(pipe, kept);
    } else {
        for (const auto& [i, colours] : kept.borders) readBorder(kept.state.samplers[i], colours);
    }
    kept.state.global.pipe = &pipe;
    // The scratch space is read at every draw: its words lie outside the
    // blocks the kept state follows.
    simDecodeStageScratch(pipe, SimScratchStage::Pixel, kept.state.scratch, kept.state.privateBytes);
    return &kept.state;
}

}  // namespace

bool simRasterizeDraw(const SimPipeView& pipe, SimTopology topology, const SimVertexOut* vertices, uint32_t count,
                      uint64_t& budget, std::string& message, uint64_t* samplesPassed, const uint8_t* edgeMasks,
                      uint32_t trianglesPerPrimitive, const uint32_t* primitiveIds, const uint32_t* order) {
    const SimDrawState* state = drawStateOf(pipe, message);
    if (!state) return false;
    const bool ok = simRasterize(*state, topology, vertices, count, budget, message, samplesPassed, edgeMasks,
                                 trianglesPerPrimitive, primitiveIds, order);
    g_lastDrawRan = ok;
    return ok;
}

bool simRasterizeDraw(const SimPipeView& pipe, SimTopology topology, const SimVertexWords& vertices, uint64_t& budget,
                      std::string& message, uint64_t* samplesPassed) {
    const SimDrawState* state = drawStateOf(pipe, message);
    if (!state) return false;
    const bool ok = rasterizeWords(*state, topology, vertices, budget, message, samplesPassed);
    g_lastDrawRan = ok;
    return ok;
}

bool simLastDrawRepeatsAlike() { return g_lastDrawRan && repeatsAlike(KeptUntilUnload<KeptDrawState>::get().state); }
void simAddCoveredQuads(uint64_t quads) { g_coveredQuads += quads; }
uint64_t simCoveredQuads() { return g_coveredQuads; }
uint64_t simDecodedDrawStates() { return g_decodedStates; }

}  // namespace simgpu
