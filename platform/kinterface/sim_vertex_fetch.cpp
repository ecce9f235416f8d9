#include "platform/kinterface/sim_vertex_fetch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/chip/hw_format_list.h"
#include "platform/kinterface/sim_surface.h"

namespace simgpu {

namespace {

enum class Mode : uint32_t {
    None = 0,
    Unorm = 1,
    Snorm = 2,
    Uint = 3,
    Sint = 4,
    Float = 5,
    Srgb = 6,
    Uscaled = 7,
    Sscaled = 8,
    Fixed = 9,
};

struct FetchFormat {
    const char* name = nullptr;
    uint32_t mode = 0;
    uint32_t count = 0;  // components
    uint32_t bits[4] = {};
    uint8_t channel[4] = {0, 1, 2, 3};  // the component (red .. alpha) each stored field gives
    // Derived from the above once, for the fetch of every vertex: the bytes
    // of a texel, whether every field is whole bytes of at most 32 bits,
    // whether the fetch carries the format out, and whether it is a plain
    // copy (32-bit float or integer fields in channel order).
    uint32_t totalBytes = 0;
    bool aligned = true;
    bool fetchable = false;
    bool words = false;
};

#define SIM_FORMAT_ROW(value, nameToken, mapped, twoD, noAlpha, ds, compress, mask, flags, bw, bh, bd, cls, bits, uav, \
                       mode)                                                                                           \
    {value, #nameToken, mode},
#define SIM_FORMAT_SKIP(value, bits)
struct FormatRow {
    uint32_t value;
    const char* name;
    uint32_t mode;
};
constexpr FormatRow kFormatRows[] = {HSF_FORMAT_LIST(SIM_FORMAT_ROW, SIM_FORMAT_SKIP)};
#undef SIM_FORMAT_ROW
#undef SIM_FORMAT_SKIP

constexpr uint32_t kFormatValues = 512;

// "R32G32B32A32_FLOAT" -> four 32-bit components from bit 0 up; the
// channels may come in another order ("B10G10R10A2", "A2B10G10R10"), each
// once, red first among those present after the missing ones; a name with
// another letter (X, depth, block and video formats) gives no components.
FetchFormat parseFormat(const FormatRow& row) {
    FetchFormat f;
    f.name = row.name;
    f.mode = row.mode;
    const char* p = row.name;
    static const char kChannels[] = "RGBA";
    uint32_t seen = 0;
    while (*p && *p != '_') {
        const char* c = std::strchr(kChannels, *p);
        const uint32_t channel = c && *c ? uint32_t(c - kChannels) : 4;
        if (f.count >= 4 || channel > 3 || (seen >> channel & 1)) return FetchFormat{row.name, row.mode, 0, {}};
        seen |= 1u << channel;
        f.channel[f.count] = uint8_t(channel);
        ++p;
        uint32_t bits = 0;
        while (*p >= '0' && *p <= '9') bits = bits * 10 + uint32_t(*p++ - '0');
        if (!bits) return FetchFormat{row.name, row.mode, 0, {}};
        f.bits[f.count++] = bits;
    }
    const Mode mode = Mode(f.mode);
    uint32_t totalBits = 0;
    bool ordered = true;
    for (uint32_t c = 0; c < f.count; ++c) {
        totalBits += f.bits[c];
        if (f.bits[c] % 8 || f.bits[c] > 32) f.aligned = false;
        if (f.channel[c] != c || f.bits[c] != 32) ordered = false;
    }
    f.totalBytes = totalBits / 8;
    f.fetchable = f.count && totalBits % 8 == 0 && (f.aligned || totalBits <= 32) &&
                  (mode == Mode::Unorm || mode == Mode::Snorm || mode == Mode::Uint || mode == Mode::Sint ||
                   mode == Mode::Float || mode == Mode::Uscaled || mode == Mode::Sscaled || mode == Mode::Fixed) &&
                  (mode != Mode::Float || f.bits[0] == 16 || f.bits[0] == 32 || f.bits[0] == 11);
    f.words = f.fetchable && ordered && (mode == Mode::Float || mode == Mode::Uint || mode == Mode::Sint);
    return f;
}

// Static storage of a type without a destructor: the driver may still draw
// while the process's static objects are destroyed, and nothing is left on
// the heap when the library is unloaded.
const FetchFormat& fetchFormat(uint32_t value) {
    static const std::array<FetchFormat, kFormatValues> table = [] {
        std::array<FetchFormat, kFormatValues> t{};
        for (const FormatRow& row : kFormatRows)
            if (row.value < kFormatValues) t[row.value] = parseFormat(row);
        return t;
    }();
    return table[value % kFormatValues];
}

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

bool simFetchAttribute(uint32_t format, const uint8_t* bytes, uint64_t size, uint32_t out[4], std::string& message) {
    const FetchFormat& f = fetchFormat(format);
    const Mode mode = Mode(f.mode);
    const bool integer = mode == Mode::Uint || mode == Mode::Sint;
    out[0] = out[1] = out[2] = 0;
    out[3] = integer ? 1u : floatBits(1.0f);
    if (!f.fetchable) {
        message =
            std::string("vertex fetch of format ") + (f.name ? f.name : std::to_string(format)) + " is not carried out";
        return false;
    }
    const bool aligned = f.aligned;
    // Reads outside the buffer give 0, as the chip's robust access does.
    if (f.words && bytes && size >= f.totalBytes) {
        std::memcpy(out, bytes, f.totalBytes);
        return true;
    }
    uint8_t raw[16] = {};
    if (bytes) std::memcpy(raw, bytes, std::min<uint64_t>(size, f.totalBytes));
    uint32_t bitAt = 0;
    for (uint32_t c = 0; c < f.count; ++c) {
        const uint32_t bits = f.bits[c];
        uint64_t u = 0;
        if (aligned) {
            for (uint32_t b = 0; b < bits / 8; ++b) u |= uint64_t(raw[bitAt / 8 + b]) << (8 * b);
        } else {
            uint32_t word;
            std::memcpy(&word, raw, 4);
            u = (word >> bitAt) & ((1ull << bits) - 1);
        }
        bitAt += bits;
        const uint64_t top = 1ull << (bits - 1);
        const int64_t s = int64_t(u ^ top) - int64_t(top);  // sign-extended
        const double unsignedMax = double((1ull << bits) - 1), signedMax = double(top - 1);
        uint32_t& to = out[f.channel[c]];
        switch (mode) {
        case Mode::Unorm: to = floatBits(float(double(u) / unsignedMax)); break;
        case Mode::Snorm: to = floatBits(float(std::max(double(s) / signedMax, -1.0))); break;
        case Mode::Uint: to = uint32_t(u); break;
        case Mode::Sint: to = uint32_t(int32_t(s)); break;
        case Mode::Float:
            to = bits == 16   ? floatBits(simHalfToFloat(uint16_t(u)))
                 : bits == 32 ? uint32_t(u)
                              : floatBits(simSmallFloatToFloat(uint32_t(u), bits));
            break;
        case Mode::Uscaled: to = floatBits(float(u)); break;
        case Mode::Sscaled: to = floatBits(float(s)); break;
        case Mode::Fixed: to = floatBits(float(double(s) / 65536.0)); break;
        default: break;
        }
    }
    return true;
}

uint32_t simFetchDoubles(uint32_t format, const uint8_t* bytes, uint64_t size, uint32_t out[8]) {
    const FetchFormat& f = fetchFormat(format);
    if (!f.count || Mode(f.mode) != Mode::Float) return 0;
    for (uint32_t c = 0; c < f.count; ++c)
        if (f.bits[c] != 64) return 0;
    // Missing doubles read 0, 0, 0, 1.
    const double defaults[4] = {0, 0, 0, 1};
    std::memcpy(out, defaults, 32);
    if (bytes) std::memcpy(out, bytes, size_t(std::min<uint64_t>(size, 8ull * f.count)));
    if (!bytes || size < 8ull * f.count) {
        // Bytes past the buffer read 0, as the chip's robust access does.
        uint8_t* raw = reinterpret_cast<uint8_t*>(out);
        const uint64_t have = bytes ? size : 0;
        for (uint64_t b = have; b < 8ull * f.count; ++b) raw[b] = 0;
    }
    return f.count > 2 ? 8 : 4;
}

}  // namespace simgpu
