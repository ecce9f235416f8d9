// The simulated VPP's copy (sim_vpp.h).
#include "platform/kinterface/sim_vpp.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Server/vpm/vpp/vpp_regs.h"

namespace simgpu {

namespace {

constexpr uint32_t kProgramHeader = 0x4800007F, kSecondBlock = 0x4801FC7F, kThirdBlock = 0x4803F80F;
constexpr uint32_t kProgramEnd = 0xC0000000;
constexpr size_t kProgramWords = 273;
constexpr uint32_t kDestinationBaseRegister = 5;

// Why a program is not carried out, printf style.
__attribute__((format(printf, 1, 2))) std::string stopText(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The register image of the program whose first register is at `first`.
struct Program {
    const uint32_t* first;
    uint32_t reg(uint32_t r) const { return first[r + r / 127]; }
    size_t wordOf(uint32_t r) const { return r + r / 127; }
    uint32_t get(RegFieldId id) const {
        const VPP_REG_FIELD_DESC& d = g_VppRegFields[id];
        auto bits = [this](uint32_t r, uint32_t lo, uint32_t width) {
            return width >= 32 ? reg(r) : (reg(r) >> lo) & ((1u << width) - 1);
        };
        uint32_t v = bits(d.reg, d.lo, d.width);
        if (d.width2) v |= bits(d.reg2, d.lo2, d.width2) << d.width;
        return v;
    }
};

enum class Kind { None, Nv12, P010, Packed422, FourByte };

Kind kindOf(uint32_t code) {
    switch (code) {
    case 7:
    case 8: return Kind::Nv12;
    case 14: return Kind::P010;
    case 5:
    case 6: return Kind::Packed422;
    case 2:
    case 3:
    case 4:
    case 10:
    case 11:
    case 12: return Kind::FourByte;
    default: return Kind::None;
    }
}

uint32_t ceilLog2(uint32_t x) { return x <= 1 ? 0 : 32 - uint32_t(__builtin_clz(x - 1)); }

// One side of the copy.
struct Side {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    uint32_t width = 0, height = 0, pitch = 0;
    bool tiled = false;
    Kind kind = Kind::None;
    uint32_t f = 0;  // log2 of the element bytes

    // Byte of element (x, y) of the first plane, or of the NV12 chroma (its
    // elements the bytes of the interleaved pairs as the linear form has
    // them: element 2k U, 2k + 1 V of pair k).
    uint64_t at(uint32_t x, uint32_t y, bool chroma) const {
        if (!tiled) return uint64_t(chroma ? height + y : y) * pitch + (uint64_t(x) << f);
        if (kind == Kind::Nv12) return simVideoNv12Offset(x, y, chroma, width, height);
        return simVideoTiledOffset(x, y, width, height, f, false, false);
    }
    uint8_t* byte(uint64_t offset, uint32_t count) const {
        return offset <= size && count <= size - offset ? bytes + offset : nullptr;
    }
};

// The YUV adjustment (brightness, contrast, hue, saturation) between the
// converters, in 10-bit sample units: Y' = a0_y Y + b0_y, U' = a0 U + a1 V
// + b0_u, V' = a0 V - a1 U + b0_v, with a0_y of 8 fraction bits, a0 and a1
// of 10 (signed), the offsets of 2 (signed, 14 bits), held to 0..1023.
// A plain copy (the copy mode) or a block left at zero passes samples
// unchanged.
struct Adjust {
    int64_t ya0 = 0x100, yb0 = 0, uva0 = 0x400, uva1 = 0, ub0 = 0, vb0 = 0;
    bool identity = true;

    // 10-bit sample values in, 10-bit values out (of 1/1024 units before
    // the rounding).
    int64_t luma(int64_t y10) const { return std::clamp<int64_t>((y10 * ya0 * 4 + yb0 * 256 + 512) >> 10, 0, 1023); }
    void chroma(int64_t u10, int64_t v10, int64_t* u, int64_t* v) const {
        *u = std::clamp<int64_t>((uva0 * u10 + uva1 * v10 + ub0 * 256 + 512) >> 10, 0, 1023);
        *v = std::clamp<int64_t>((uva0 * v10 - uva1 * u10 + vb0 * 256 + 512) >> 10, 0, 1023);
    }
};

int64_t signedBits(uint32_t v, uint32_t bits) {
    return v & (1u << (bits - 1)) ? int64_t(v) - (int64_t(1) << bits) : int64_t(v);
}

Adjust adjustOf(const Program& p) {
    Adjust a;
    const uint32_t raw[6] = {p.get(gb_hslc_y_a0),  p.get(gb_hslc_y_b0), p.get(gb_hslc_uv_a0),
                             p.get(gb_hslc_uv_a1), p.get(gb_hslc_u_b0), p.get(gb_hslc_v_b0)};
    if (p.get(gb_blt_mode) == 1 || std::all_of(raw, raw + 6, [](uint32_t v) { return v == 0; })) return a;
    a.ya0 = raw[0];
    a.yb0 = signedBits(raw[1], 14);
    a.uva0 = signedBits(raw[2], 15);
    a.uva1 = signedBits(raw[3], 15);
    a.ub0 = signedBits(raw[4], 14);
    a.vb0 = signedBits(raw[5], 14);
    a.identity = a.ya0 == 0x100 && a.yb0 == 0 && a.uva0 == 0x400 && a.uva1 == 0 && a.ub0 == 0 && a.vb0 == 0;
    return a;
}

// Applies the adjustment in place to the w x h rectangle at (x0, y0) of an
// NV12 or P010 surface (chroma pairs of the rows and columns it covers).
void adjustInPlace(const Side& s, const Adjust& a, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    const bool wide = s.kind == Kind::P010;
    const uint32_t bytes = wide ? 2 : 1;
    auto get = [&](uint8_t* b) { return wide ? int64_t(b[0] | b[1] << 8) >> 6 : int64_t(b[0]) << 2; };
    auto put = [&](uint8_t* b, int64_t v10) {
        if (wide) {
            const uint32_t v = uint32_t(v10) << 6;
            b[0] = uint8_t(v), b[1] = uint8_t(v >> 8);
        } else {
            b[0] = uint8_t((v10 + 2) >> 2 > 255 ? 255 : (v10 + 2) >> 2);
        }
    };
    for (uint32_t y = y0; y < y0 + h; ++y)
        for (uint32_t x = x0; x < x0 + w; ++x)
            if (uint8_t* b = s.byte(s.at(x, y, false), bytes)) put(b, a.luma(get(b)));
    for (uint32_t y = y0 / 2; y < (y0 + h) / 2; ++y)
        for (uint32_t x = x0 & ~1u; x + 1 < x0 + w; x += 2) {
            uint8_t* u = s.byte(s.at(x, y, true), bytes);
            uint8_t* v = s.byte(s.at(x + 1, y, true), bytes);
            if (!u || !v) continue;
            int64_t nu, nv;
            a.chroma(get(u), get(v), &nu, &nv);
            put(u, nu), put(v, nv);
        }
}

bool readSide(const Program& p, bool source, Side* s) {
    const uint32_t code = source ? p.get(gb_src_fmt) : p.get(gb_scl_dst_fmt);
    s->kind = kindOf(code);
    s->f = s->kind == Kind::FourByte ? 2 : s->kind == Kind::Nv12 ? 0 : 1;
    // A compressed two-plane surface lies in the tiles (its pixels kept
    // uncompressed here); a packed or four-byte one may be linear (the
    // video processor's linear temporary surfaces are compressed when they
    // are alone in their allocation): its tile bit says.
    const bool compressed = (source ? p.get(gb_src_compress) : p.get(gb_scl_dst_compress_en)) != 0;
    s->tiled = (source ? p.get(gb_src_tile) : p.get(gb_dst_tile)) != 0 ||
               (compressed && (s->kind == Kind::Nv12 || s->kind == Kind::P010));
    s->pitch = (source ? p.get(gb_src_pitch) : p.get(gb_scl_dst_pitch)) * 32;
    s->width = source ? p.get(gb_src_width) : p.get(gb_dst_sf_width);
    s->height = source ? p.get(gb_src_height) : p.get(gb_scl_dst_sf_height);
    // P010 in the video tiles has no layout here.
    if (s->kind == Kind::P010 && s->tiled) return false;
    return s->kind != Kind::None && (s->tiled || s->pitch != 0);
}

// One direction of the scaler. Positions are in 1/2048 of a source
// sample. A bicubic downscale's ratio and phase words are in those units,
// an upscale's in 1/32768 with its window one sample before the phase (the
// upscale's phase word is the ratio's half past a half sample): each output
// sample is a cubic convolution of a = -1/2 at 64 phases over the four
// source samples around its position, the weights 2^19 in all. A bilinear
// downscale (phase 0) averages the source span each output sample covers,
// [phase + k x ratio, phase + (k + 1) x ratio), each source sample weighted
// by its share of the span, the sum scaled by the step word: the
// destination over the source size in units of 2^-11 for ratios up to 2,
// 2^-12 up to 4, 2^-13 up to 8, 2^-14 above.
struct Axis {
    uint32_t mode = 0;  // 0 off, 2 upscale, 3 downscale
    uint32_t ratio = 0, phase = 0, step = 0;
};

struct Taps {
    int64_t first = 0;
    std::vector<int64_t> w;
    uint32_t shift = 0;  // the weights' scale, 2^shift
};

Taps taps(const Axis& a, bool bicubic, uint32_t k) {
    Taps t;
    if (a.mode == 3 && !bicubic) {
        const int64_t from = int64_t(a.phase) + int64_t(k) * a.ratio, to = from + a.ratio;
        t.first = from >> 11;
        for (int64_t i = t.first; i * 2048 < to; ++i)
            t.w.push_back((std::min(to, (i + 1) * 2048) - std::max(from, i * 2048)) * a.step);
        t.shift = 22 + (a.ratio > 0x4000 ? 3 : a.ratio > 0x2000 ? 2 : a.ratio > 0x1000 ? 1 : 0);
        return t;
    }
    const int64_t position =
        a.mode == 2 ? (int64_t(a.phase) + int64_t(k) * a.ratio - 32768) >> 4 : int64_t(a.phase) + int64_t(k) * a.ratio;
    const int64_t f = (position & 2047) >> 5, f2 = f * f, f3 = f2 * f;
    t.first = (position >> 11) - 1;
    t.w = {-f3 + 128 * f2 - 4096 * f, 3 * f3 - 320 * f2 + 524288, -3 * f3 + 256 * f2 + 4096 * f, f3 - 64 * f2};
    t.shift = 19;
    return t;
}

// Scales one plane (sample values at most `maximum`): the horizontal pass
// into sums of 1/64 of a sample, then the vertical pass, rounded and held
// to the sample range; source samples outside the area repeat its edges.
// `get` reads source sample (x, y) of the area, `put` writes an output
// sample.
template <typename Get, typename Put>
void scalePlane(uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, const Axis& h, const Axis& v, bool bicubic,
                int64_t maximum, Get get, Put put) {
    auto sum = [](const Taps& t, int64_t limit, auto value) {
        int64_t total = 0;
        for (size_t k = 0; k < t.w.size(); ++k)
            total += t.w[k] * value(std::clamp<int64_t>(t.first + int64_t(k), 0, limit - 1));
        return total;
    };
    std::vector<Taps> across(h.mode ? dw : 0);
    for (uint32_t x = 0; x < across.size(); ++x) across[x] = taps(h, bicubic, x);
    std::vector<int64_t> rows(size_t(dw) * sh);
    for (uint32_t y = 0; y < sh; ++y)
        for (uint32_t x = 0; x < dw; ++x) {
            if (h.mode == 0) {
                rows[size_t(y) * dw + x] = get(x, y) << 6;
                continue;
            }
            const Taps& t = across[x];
            const int64_t total = sum(t, sw, [&](int64_t i) { return get(uint32_t(i), y); });
            rows[size_t(y) * dw + x] = (total + (int64_t(1) << (t.shift - 7))) >> (t.shift - 6);
        }
    for (uint32_t y = 0; y < dh; ++y) {
        const Taps t = v.mode ? taps(v, bicubic, y) : Taps{};
        for (uint32_t x = 0; x < dw; ++x) {
            int64_t value;
            if (v.mode == 0) {
                value = (rows[size_t(y) * dw + x] + 32) >> 6;
            } else {
                const int64_t total = sum(t, sh, [&](int64_t i) { return rows[size_t(i) * dw + x]; });
                value = (total + (int64_t(1) << (t.shift + 5))) >> (t.shift + 6);
            }
            put(x, y, std::clamp<int64_t>(value, 0, maximum));
        }
    }
}

}  // namespace

uint64_t simVideoTiledOffset(uint32_t x, uint32_t y, uint32_t W, uint32_t H, uint32_t f, bool exchange,
                             bool wholeTile) {
    const uint32_t tw = (17 - f) >> 1, th = (16 - f) >> 1;
    const uint32_t cw = std::max((9 - f) >> 1, ceilLog2(W)), ch = std::max((8 - f) >> 1, ceilLog2(H));
    // Bit 2k of the in-tile index is bit k of x, bit 2k + 1 bit k of y.
    auto interleave = [](uint32_t ix, uint32_t iy, uint32_t xBits, uint32_t yBits) {
        uint64_t e = 0;
        for (uint32_t k = 0; k < xBits; ++k) e |= uint64_t((ix >> k) & 1u) << (2 * k);
        for (uint32_t k = 0; k < yBits; ++k) e |= uint64_t((iy >> k) & 1u) << (2 * k + 1);
        return e;
    };
    auto index = [&](uint32_t ix, uint32_t iy, uint32_t xBits, uint32_t yBits) {
        uint64_t e = interleave(ix, iy, xBits, yBits);
        if (exchange) e = (e & ~uint64_t(0x180)) | uint64_t((ix >> 4) & 1u) << 7 | uint64_t((iy >> 3) & 1u) << 8;
        if (f == 2) e = (e & ~uint64_t(0x18)) | ((e >> 3) & 1u) << 4 | ((e >> 4) & 1u) << 3;
        return e;
    };
    if (wholeTile || (cw >= tw && ch >= th)) {
        const uint64_t perRow = (uint64_t(W) + (1u << tw) - 1) >> tw;
        const uint64_t tile = uint64_t(y >> th) * perRow + (x >> tw);
        return tile * 65536 + (index(x & ((1u << tw) - 1), y & ((1u << th) - 1), tw, th) << f);
    }
    const uint32_t n = std::min(cw, ch);
    const uint64_t block = cw >= ch ? (x >> ch) : (y >> cw);
    const uint64_t low = index(x, y, 16, 16) & ((uint64_t(1) << (2 * n)) - 1);
    return ((block << (2 * n)) + low) << f;
}

uint64_t simVideoNv12Offset(uint32_t x, uint32_t y, bool chroma, uint32_t width, uint32_t height) {
    if (!chroma) return simVideoTiledOffset(x, y, width, height, 0, false, true);
    // The eight U of each pair of 16-element groups lie in front of their
    // eight V.
    const uint32_t pair = x / 2;
    const uint32_t element = (pair * 2 & ~15u) + (pair & 7u) + ((x & 1) ? 8 : 0);
    return simVideoTiledOffset(element, height + y, width, height, 0, true, true);
}

namespace {

// A scaling pass: the clipped source area (sw x sh samples from (left,
// top)) scaled to the destination's width and height at its clip
// position, NV12 or P010 on both sides, the chroma plane with the luma
// plane's ratios and phases, or four-byte pixels of 8-bit channels on both
// sides, each channel a plane. What the scaler cannot do here (a pass cut
// into slices, rotation, other formats, an
// upscale without the bicubic filter) stops with a message and writes
// nothing.
bool scalePass(const Program& p, Side src, Side dst, uint32_t left, uint32_t top, uint32_t sw, uint32_t sh, uint32_t dw,
               uint32_t dh, uint32_t dx, uint32_t dy, const Axis& h, const Axis& v, size_t address,
               const SimAddressAt& resolve, const Side* intoConverter = nullptr, const Side* bobbed = nullptr) {
    // A scaled conversion into RGB scales into an NV12 picture of the
    // engine's own (the back converter's input), held by `intoConverter`.
    const uint32_t dstCode = intoConverter ? 7 : p.get(gb_scl_dst_fmt);
    if (intoConverter) dst = *intoConverter;
    auto refuse = [](const char* why) {
        fprintf(stderr, "simgpu: video processor: scaling pass not run: %s\n", why);
        return false;
    };
    const bool bicubic = p.get(gb_scl_mode) != 0;
    const uint32_t turn = p.get(gb_rotation_mode);
    // A deinterlaced conversion hands its bob (`bobbed`, the source's
    // place and size) to the scaler.
    if (p.get(gb_di_en) && !bobbed) return refuse("a deinterlace with scaling or a turn");
    if (turn > 3) return refuse("a rotation mode above 3");
    // Packed 4:2:2 into NV12: each chroma row of the 4:2:0 picture the
    // average of the two 4:2:2 rows it stands for, then scaled as NV12.
    // P010 into NV12: each sample's upper byte, rounded.
    const bool packed = src.kind == Kind::Packed422 && dst.kind == Kind::Nv12 && dstCode == 7;
    const bool narrowed = src.kind == Kind::P010 && dst.kind == Kind::Nv12 && dstCode == 7;
    // Packed 4:2:2 into P010 (a stream of one colour stretched over a P010
    // clear): as into NV12, each sample then widened to 16 bits (its eight
    // bits on top).
    const bool widened = src.kind == Kind::Packed422 && dst.kind == Kind::P010 && dstCode == 14;
    const bool uyvy = p.get(gb_src_fmt) == 6;
    // NV12 into packed 4:2:2: scaled as NV12, each 4:2:0 chroma row then
    // written into both 4:2:2 rows it stands for (an odd last row takes
    // the last chroma row).
    const bool unpacked = src.kind == Kind::Nv12 && p.get(gb_src_fmt) == 7 && dst.kind == Kind::Packed422;
    const bool uyvyOut = dstCode == 6;
    if (!packed && !narrowed && !unpacked && !widened &&
        (src.kind != dst.kind || (src.kind == Kind::Nv12 && p.get(gb_src_fmt) != dstCode)))
        return refuse(
            "a format conversion other than packed 4:2:2 into NV12 or P010, P010 into NV12 or NV12 into packed "
            "4:2:2");
    // Four-byte pixels of 8-bit channels (RGBA, BGRA and the third order)
    // scale each channel as a plane of its own, alpha too, written in the
    // destination's order (RGBA and BGRA exchange R and B).
    const uint32_t fromFormat = p.get(gb_src_fmt), intoFormat = dstCode;
    const bool fourByte = src.kind == Kind::FourByte && dst.kind == Kind::FourByte;
    const bool rgbOrders = (fromFormat == 2 || fromFormat == 3) && (intoFormat == 2 || intoFormat == 3);
    if (fourByte && (fromFormat >= 10 || intoFormat >= 10)) return refuse("four-byte pixels of ten-bit channels");
    if (fourByte && fromFormat != intoFormat && !rgbOrders) return refuse("four-byte pixels of two channel orders");
    if (fourByte && !adjustOf(p).identity) return refuse("a YUV adjustment of four-byte pixels");
    if (!packed && !widened && !fourByte && src.kind != Kind::Nv12 && src.kind != Kind::P010)
        return refuse("a format other than NV12, P010 and four-byte pixels");
    // The 2x and 4x pre-downscaler: the scaler reads the mean of each
    // block of 2^px x 2^py source samples, rounded.
    const uint32_t px = p.get(gb_ds_24_x), py = p.get(gb_ds_24_y);
    if (px > 2 || py > 2) return refuse("a pre-downscale past 4x");
    if ((px || py) && turn) return refuse("a pre-downscale with a turn");
    if (unpacked && !adjustOf(p).identity) return refuse("a YUV adjustment into packed 4:2:2");
    if (p.get(gb_slice_pixel_num_1st) != dw) return refuse("a pass cut into slices");
    if ((h.mode != 0 && h.mode != 2 && h.mode != 3) || (v.mode != 0 && v.mode != 2 && v.mode != 3))
        return refuse("a scaling direction mode of 1");
    if ((h.mode == 2 || v.mode == 2) && !bicubic) return refuse("a bilinear upscale");
    if (!bicubic &&
        ((h.mode == 3 && (h.step < 1024 || h.ratio < 2048)) || (v.mode == 3 && (v.step < 1024 || v.ratio < 2048))))
        return refuse("a bilinear downscale step outside 1024 to 2047 or a ratio below 1");
    // The scaler works on the source turned into the destination's
    // orientation: a quarter turn clockwise (1), a half turn (2) or three
    // quarters (3).
    const uint32_t tw = (turn & 1 ? sh : sw) >> px, th = (turn & 1 ? sw : sh) >> py;
    auto pre = [px, py](auto sample, uint32_t u, uint32_t w) -> int64_t {
        if (!px && !py) return sample(u, w);
        int64_t total = 0;
        for (uint32_t j = 0; j < 1u << py; ++j)
            for (uint32_t i = 0; i < 1u << px; ++i) total += sample((u << px) + i, (w << py) + j);
        return (total + ((int64_t(1) << (px + py)) >> 1)) >> (px + py);
    };
    auto turned = [turn](uint32_t u, uint32_t v, uint32_t w, uint32_t hgt, uint32_t* x, uint32_t* y) {
        switch (turn) {
        case 1: *x = v, *y = hgt - 1 - u; break;
        case 2: *x = w - 1 - u, *y = hgt - 1 - v; break;
        case 3: *x = w - 1 - v, *y = u; break;
        default: *x = u, *y = v; break;
        }
    };
    if (!dw || !dh || (h.mode == 0 && dw != tw) || (v.mode == 0 && dh != th) || !h.ratio == (h.mode != 0) ||
        !v.ratio == (v.mode != 0))
        return refuse("the ratio words disagree with the rectangles");
    // The scaler's line buffers hold a picture of 2 x 2 to 8192 x 8192
    // samples (a chroma plane of one sample at least).
    if (tw < 2 || th < 2 || dw < 2 || dh < 2 || tw > 8192 || th > 8192 || dw > 8192 || dh > 8192)
        return refuse("a picture below 2 or above 8192 samples a side");
    if (bobbed) src = *bobbed;
    if ((!bobbed && !resolve(address, &src.bytes, &src.size)) ||
        (!intoConverter && !resolve(address + p.wordOf(kDestinationBaseRegister), &dst.bytes, &dst.size)))
        return refuse("a surface address without an allocation");
    const uint32_t bytes = 1u << dst.f;  // a sample's (of a packed source, an element holds two)
    // Both rectangles lie inside their allocations (their last rows and
    // columns, of both planes).
    auto inside = [](const Side& side, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        const uint32_t n = 1u << side.f;
        return side.byte(side.at(x0 + w - 1, y0 + h - 1, false), n) && side.byte(side.at(x0, y0 + h - 1, false), n) &&
               side.byte(side.at(x0 + w - 1, y0, false), n) &&
               (side.kind == Kind::Packed422 || side.kind == Kind::FourByte ||
                side.byte(side.at((x0 & ~1u) + (w & ~1u) - 1, (y0 + h - 1) / 2, true), n));
    };
    if (!inside(src, left, top, sw, sh) || !inside(dst, dx, dy, dw, dh))
        return refuse("a rectangle outside its surface's allocation");
    const int64_t maximum = dst.kind == Kind::P010 && !widened ? 0xFFFF : 0xFF;
    bool wrote = false;
    if (fourByte) {
        const bool exchange = fromFormat != intoFormat;
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t into = exchange && c != 1 && c != 3 ? 2 - c : c;
            scalePlane(
                tw, th, dw, dh, h, v, bicubic, maximum,
                [&](uint32_t u, uint32_t w) {
                    return pre(
                        [&](uint32_t a, uint32_t b) -> int64_t {
                            uint32_t x, y;
                            turned(a, b, sw, sh, &x, &y);
                            const uint8_t* px4 = src.byte(src.at(left + x, top + y, false), 4);
                            return px4 ? px4[c] : 0;
                        },
                        u, w);
                },
                [&](uint32_t x, uint32_t y, int64_t value) {
                    if (uint8_t* b = dst.byte(dst.at(dx + x, dy + y, false), 4)) {
                        b[into] = uint8_t(value);
                        wrote = true;
                    }
                });
        }
        return wrote;
    }
    auto read = [&](const Side& side, uint32_t x, uint32_t y, bool chroma) -> int64_t {
        if (packed || widened) {
            // Element x of a row holds pixel x's luma and, of the pair, the
            // U (even x) or the V (odd x); a 4:2:0 chroma row averages the
            // two rows below its place.
            auto sample = [&](uint32_t ex, uint32_t ey, bool luma) -> int64_t {
                const uint8_t* b = side.byte(side.at(ex, ey, false), 2);
                if (!b) return 0;
                return b[luma == uyvy ? 1 : 0];
            };
            if (!chroma) return sample(x, y, true);
            const uint32_t last = top + sh - 1, first = std::min(2 * y, last), second = std::min(2 * y + 1, last);
            return (sample(x, first, false) + sample(x, second, false) + 1) >> 1;
        }
        const uint32_t n = 1u << side.f;
        const uint8_t* b = side.byte(side.at(x, y, chroma), n);
        if (!b) return 0;
        if (narrowed) return std::min<int64_t>((int64_t(b[0] | b[1] << 8) + 128) >> 8, 255);
        return n == 2 ? int64_t(b[0] | b[1] << 8) : int64_t(b[0]);
    };
    auto write = [&](uint32_t x, uint32_t y, bool chroma, int64_t value) {
        if (unpacked) {
            // Element x of a row: Y and, of the pair, U (even x) or V
            // (odd x); YUYV has the Y first, UYVY second.
            const uint32_t last = dy + dh - 1;
            const uint32_t rows = chroma ? (2 * (y - dy / 2) + dy + 3 == last + 1 ? 3u : 2u) : 1u;
            const uint32_t row = chroma ? dy + 2 * (y - dy / 2) : y;
            for (uint32_t k = 0; k < rows; ++k)
                if (uint8_t* b = dst.byte(dst.at(x, row + k, false), 2)) {
                    b[chroma == uyvyOut ? 0 : 1] = uint8_t(value);
                    wrote = true;
                }
            return;
        }
        uint8_t* b = dst.byte(dst.at(x, y, chroma), bytes);
        if (!b) return;
        if (widened) value <<= 8;
        b[0] = uint8_t(value);
        if (bytes == 2) b[1] = uint8_t(value >> 8);
        wrote = true;
    };
    scalePlane(
        tw, th, dw, dh, h, v, bicubic, maximum,
        [&](uint32_t u, uint32_t w) {
            return pre(
                [&](uint32_t a, uint32_t b) {
                    uint32_t x, y;
                    turned(a, b, sw, sh, &x, &y);
                    return read(src, left + x, top + y, false);
                },
                u, w);
        },
        [&](uint32_t x, uint32_t y, int64_t value) { write(dx + x, dy + y, false, value); });
    // The chroma pairs, each component alone.
    for (uint32_t c = 0; c < 2; ++c)
        scalePlane(
            tw / 2, th / 2, dw / 2, dh / 2, h, v, bicubic, maximum,
            [&](uint32_t u, uint32_t w) {
                return pre(
                    [&](uint32_t a, uint32_t b) {
                        uint32_t x, y;
                        turned(a, b, sw / 2, sh / 2, &x, &y);
                        return read(src, (left & ~1u) + 2 * x + c, top / 2 + y, true);
                    },
                    u, w);
            },
            [&](uint32_t x, uint32_t y, int64_t value) { write((dx & ~1u) + 2 * x + c, dy / 2 + y, true, value); });
    const Adjust adjust = adjustOf(p);
    if (wrote && !adjust.identity) adjustInPlace(dst, adjust, dx, dy, dw, dh);
    return wrote;
}

}  // namespace

namespace {

// A signed field of `bits` bits.
int64_t signedField(uint32_t v, uint32_t bits) {
    return v & (1u << (bits - 1)) ? int64_t(v) - (int64_t(1) << bits) : v;
}

// A colour converter's matrix (13-bit coefficients of 10 fraction bits)
// and offsets (20 bits, 10 fraction bits): the front one (RGB into YUV)
// or the back one (YUV into RGB).
struct Converter {
    int64_t matrix[3][3], offset[3];
};
Converter converterOf(const Program& p, bool front) {
    const RegFieldId m[2][3][3] = {{{gb_cscb_m_00, gb_cscb_m_01, gb_cscb_m_02},
                                    {gb_cscb_m_10, gb_cscb_m_11, gb_cscb_m_12},
                                    {gb_cscb_m_20, gb_cscb_m_21, gb_cscb_m_22}},
                                   {{gb_cscf_m_00, gb_cscf_m_01, gb_cscf_m_02},
                                    {gb_cscf_m_10, gb_cscf_m_11, gb_cscf_m_12},
                                    {gb_cscf_m_20, gb_cscf_m_21, gb_cscf_m_22}}};
    const RegFieldId off[2][3] = {{gb_cscb_off_00, gb_cscb_off_01, gb_cscb_off_02},
                                  {gb_cscf_off_00, gb_cscf_off_01, gb_cscf_off_02}};
    Converter c;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) c.matrix[r][k] = signedField(p.get(m[front][r][k]), 13);
        c.offset[r] = signedField(p.get(off[front][r]), 20);
    }
    return c;
}

// The rectangles of an unscaled conversion pass: the source's (the clip
// rectangle, right and bottom inclusive) at (left, top), the destination's
// at (dx, dy), both width x height; `problem` says why the pass is no such
// pass (scaled, turned, or rectangles of two sizes), else null.
struct Unscaled {
    uint32_t left, top, width, height, dx, dy;
    const char* problem = nullptr;
    bool scaled = false;  // the problem is a scaling or a turn
};
Unscaled unscaledOf(const Program& p) {
    Unscaled u{p.get(gb_cl_left),        p.get(gb_cl_top),        p.get(gb_scl_dst_width),
               p.get(gb_scl_dst_height), p.get(gb_scl_dst_clipx), p.get(gb_scl_dst_clipy)};
    const uint32_t right = p.get(gb_cl_right) + 1, bottom = p.get(gb_cl_bottom) + 1;
    if (p.get(gb_en_hscl) || p.get(gb_en_vscl) || p.get(gb_rotation_mode) || p.get(gb_ds_24_x) || p.get(gb_ds_24_y))
        u.problem = "scaled or turned", u.scaled = true;
    else if (right <= u.left || bottom <= u.top || right - u.left != u.width || bottom - u.top != u.height)
        u.problem = "the rectangles differ in size";
    return u;
}

// A four-byte RGB pass (R, G, B, A or B, G, R, A in memory) into NV12 or
// packed 4:2:2 through one colour converter, the front one or the back one
// (whichever the program turns on; the class pairs put RGB into BT.709 on
// the back one): each pixel's Y, U and V the matrix row (13-bit
// coefficients of 10 fraction bits) times (R, G, B) plus its offset (20
// bits, 10 fraction bits); Y rounded (half a step added with that
// converter's rounding bit) and held to 0..255, U and V of each 2x2 block
// (of 4:2:2, each pair) the mean of its pixels', rounded likewise.
// Unscaled and unturned only, one converter on, without a YUV adjustment
// or a deinterlace; anything else stops with a message.
bool rgbIntoYuvPass(const Program& p, Side src, Side dst, size_t address, const SimAddressAt& resolve,
                    std::string* stopped) {
    auto refuse = [&](const char* why) {
        if (stopped) *stopped = stopText("RGB into YUV not run: %s", why);
        return false;
    };
    const Unscaled rect = unscaledOf(p);
    if (rect.problem) return refuse(rect.problem);
    const uint32_t left = rect.left, top = rect.top, width = rect.width, height = rect.height;
    const uint32_t dx = rect.dx, dy = rect.dy;
    const bool back = p.get(gb_cscb_en) != 0;
    if (back && p.get(gb_cscf_en)) return refuse("both colour converters on");
    if (p.get(gb_di_en) || !adjustOf(p).identity) return refuse("a deinterlace or a YUV adjustment");
    if (!resolve(address, &src.bytes, &src.size) ||
        !resolve(address + p.wordOf(kDestinationBaseRegister), &dst.bytes, &dst.size))
        return refuse("a surface address without an allocation");
    const bool packed = dst.kind == Kind::Packed422, uyvy = p.get(gb_scl_dst_fmt) == 6;
    if (!src.byte(src.at(left + width - 1, top + height - 1, false), 4) ||
        !dst.byte(dst.at(dx + width - 1, dy + height - 1, false), packed ? 2 : 1) ||
        (!packed && !dst.byte(dst.at(((dx + width - 1) & ~1u) + 1, (dy + height - 1) / 2, true), 1)))
        return refuse("a rectangle outside its surface's allocation");
    const Converter csc = converterOf(p, !back);
    const auto& matrix = csc.matrix;
    const auto& offset = csc.offset;
    const bool rounding = p.get(back ? gb_cscb_round : gb_cscf_round) != 0;
    const bool bgra = p.get(gb_src_fmt) == 3;
    // Component r of pixel (x, y) of the source rectangle, in 1/1024.
    auto component = [&](uint32_t x, uint32_t y, int r) {
        const uint8_t* px = src.byte(src.at(left + x, top + y, false), 4);
        if (!px) return int64_t(0);
        const int64_t rgb[3] = {px[bgra ? 2 : 0], px[1], px[bgra ? 0 : 2]};
        return matrix[r][0] * rgb[0] + matrix[r][1] * rgb[1] + matrix[r][2] * rgb[2] + offset[r];
    };
    auto put = [&](uint32_t x, uint32_t y, bool chroma, int64_t value) {
        if (uint8_t* b = dst.byte(dst.at(x, y, chroma), 1)) *b = uint8_t(std::clamp<int64_t>(value, 0, 255));
    };
    if (packed) {
        auto putByte = [&](uint32_t x, uint32_t y, uint32_t k, int64_t value) {
            if (uint8_t* b = dst.byte(dst.at(x, y, false), 2)) b[k] = uint8_t(std::clamp<int64_t>(value, 0, 255));
        };
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                putByte(dx + x, dy + y, uyvy ? 1 : 0, (component(x, y, 0) + (rounding ? 512 : 0)) >> 10);
                if ((x & 1) == 0 && x + 1 < width)
                    for (int r = 1; r < 3; ++r)
                        putByte(dx + x + uint32_t(r - 1), dy + y, uyvy ? 0 : 1,
                                (component(x, y, r) + component(x + 1, y, r) + (rounding ? 1024 : 0)) >> 11);
            }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            put(dx + x, dy + y, false, (component(x, y, 0) + (rounding ? 512 : 0)) >> 10);
    for (uint32_t y = 0; y + 1 < height; y += 2)
        for (uint32_t x = 0; x + 1 < width; x += 2)
            for (int r = 1; r < 3; ++r) {
                const int64_t sum =
                    component(x, y, r) + component(x + 1, y, r) + component(x, y + 1, r) + component(x + 1, y + 1, r);
                put((dx & ~1u) + x + (r - 1), (dy + y) / 2, true, (sum + (rounding ? 2048 : 0)) >> 12);
            }
    return true;
}

// An NV12 or packed 4:2:2 pass into four-byte RGB (R, G, B, A or B, G, R,
// A in memory) through the back colour converter: each component the
// matrix row (13-bit coefficients of 10 fraction bits) times (Y, U, V)
// plus its offset (20 bits, 10 fraction bits), with half a step added when
// the rounding bit is set, held to 0..255; U and V those of the 2x2 block
// (of 4:2:2, the pair) the pixel lies in;
// alpha the fixed alpha word. The back converter on and the front one off.
// A scaled or turned pass scales (as an NV12 scaling pass does, the YUV
// adjustment there) into an NV12 picture of the destination rectangle's
// size, which the converter then reads. Anything else stops with a
// message.
bool convertPass(const Program& p, Side src, Side dst, size_t address, const SimAddressAt& resolve) {
    auto refuse = [](const char* why) {
        fprintf(stderr, "simgpu: video processor: conversion pass not run: %s\n", why);
        return false;
    };
    const Unscaled rect = unscaledOf(p);
    if (rect.problem && !rect.scaled) return refuse(rect.problem);
    uint32_t left = rect.left, top = rect.top;
    const uint32_t width = rect.width, height = rect.height;
    const uint32_t dx = rect.dx, dy = rect.dy;
    if (!p.get(gb_cscb_en) || p.get(gb_cscf_en)) return refuse("not the back colour converter alone");
    if (p.get(gb_fixcolor_mode)) return refuse("a fill");
    // A scaled or turned pass: the source rectangle scaled into an NV12
    // picture of the destination rectangle's size. A deinterlace scales
    // the bob of the new picture (the reference surface) of `field`: the
    // source rectangle's rows of the other field the rounded average of
    // their neighbours in the field (the nearest one at its edges).
    const Side source = src;
    std::vector<uint8_t> picture;
    Side scaled;
    auto scaleField = [&](uint32_t field, const char** why) {
        const uint32_t right = p.get(gb_cl_right) + 1, bottom = p.get(gb_cl_bottom) + 1;
        if (right <= rect.left || bottom <= rect.top || !width || !height) return *why = "an empty rectangle", false;
        std::vector<uint8_t> bobPicture;
        Side bob;
        if (p.get(gb_di_en)) {
            if (source.kind != Kind::Nv12)
                return *why = "a deinterlace with scaling of a format other than NV12", false;
            Side from = source;
            if (!resolve(address + p.wordOf(2), &from.bytes, &from.size) && !resolve(address, &from.bytes, &from.size))
                return *why = "a surface address without an allocation", false;
            bob.kind = Kind::Nv12;
            bob.width = source.width;
            bob.height = source.height;
            bob.pitch = (source.width + 1) & ~1u;
            bobPicture.assign(uint64_t(bob.pitch) * (bob.height + (bob.height + 1) / 2), 0);
            bob.bytes = bobPicture.data();
            bob.size = bobPicture.size();
            auto rows = [&](bool chroma, uint32_t first, uint32_t last, uint32_t x0, uint32_t x1) {
                for (uint32_t y = first; y <= last; ++y)
                    for (uint32_t x = x0; x < x1; ++x) {
                        auto at = [&](uint32_t row) -> int64_t {
                            const uint8_t* b = from.byte(from.at(x, row, chroma), 1);
                            return b ? int64_t(*b) : 0;
                        };
                        int64_t value;
                        if ((y & 1u) == field) {
                            value = at(y);
                        } else {
                            uint32_t above = y > first ? y - 1 : y + 1, below = y < last ? y + 1 : y - 1;
                            if (above > last) above = below;
                            if (below > last || below < first) below = above;
                            value = (at(above) + at(below) + 1) >> 1;
                        }
                        if (uint8_t* out = bob.byte(bob.at(x, y, chroma), 1)) *out = uint8_t(value);
                    }
            };
            rows(false, rect.top, bottom - 1, rect.left, right);
            rows(true, rect.top / 2, (bottom - 1) / 2, rect.left & ~1u, std::min((right + 1) & ~1u, bob.pitch));
        }
        scaled = Side{};
        scaled.kind = Kind::Nv12;
        scaled.width = width;
        scaled.height = height;
        scaled.pitch = (width + 1) & ~1u;
        picture.assign(uint64_t(scaled.pitch) * (height + (height + 1) / 2), 0);
        scaled.bytes = picture.data();
        scaled.size = picture.size();
        const Axis horizontal{p.get(gb_en_hscl), p.get(gb_sd_width_ratio), p.get(gb_hs_error),
                              p.get(gb_ds_width_ratio)};
        const Axis vertical{p.get(gb_en_vscl), p.get(gb_sd_height_ratio), p.get(gb_vs_error),
                            p.get(gb_ds_height_ratio)};
        if (!scalePass(p, source, dst, rect.left, rect.top, right - rect.left, bottom - rect.top, width, height, 0, 0,
                       horizontal, vertical, address, resolve, &scaled, p.get(gb_di_en) ? &bob : nullptr))
            return *why = "its scaling was not run", false;
        return true;
    };
    const uint32_t fieldFirst = p.get(gb_top_field_first) ? 0 : 1;
    if (rect.scaled) {
        const char* why = nullptr;
        if (!scaleField(fieldFirst, &why)) return refuse(why);
        src = scaled;
        left = top = 0;
    }
    const uint32_t bottom = top + height;
    // A packed 4:2:2 source: each element the pixel's Y and, of its pair,
    // the U (even x) or the V (odd x); YUYV has the Y first, UYVY second.
    const bool packed = src.kind == Kind::Packed422, uyvy = p.get(gb_src_fmt) == 6;
    if (packed && p.get(gb_di_en)) return refuse("a deinterlace of packed 4:2:2");
    if ((!rect.scaled && !resolve(address, &src.bytes, &src.size)) ||
        !resolve(address + p.wordOf(kDestinationBaseRegister), &dst.bytes, &dst.size))
        return refuse("a surface address without an allocation");
    // A deinterlace converts the bob of the new picture (as the copy pass
    // makes it), the second field's frame into the second destination of a
    // two-frame program (a scaled pass scaled the bob already).
    const bool deinterlace = !rect.scaled && p.get(gb_di_en) != 0;
    const bool twoFrames = p.get(gb_di_en) != 0 && p.get(gb_two_frame_out_en) != 0;
    Side second = dst;
    if (deinterlace || twoFrames) {
        Side newPicture = src;
        if (deinterlace && resolve(address + p.wordOf(2), &newPicture.bytes, &newPicture.size)) src = newPicture;
        if (twoFrames && (!resolve(address + p.wordOf(4), &second.bytes, &second.size) ||
                          !second.byte(second.at(dx + width - 1, dy + height - 1, false), 4)))
            return refuse("a two-frame deinterlace without its second destination");
    }
    const int firstField = deinterlace ? (p.get(gb_top_field_first) ? 0 : 1) : -1;
    // Sample (x, y) of a plane (rows top..last), or of the frame made of
    // `field` alone.
    auto sample = [&](uint32_t x, uint32_t y, bool chroma, uint32_t first, uint32_t last, int field) -> int64_t {
        auto at = [&](uint32_t row) -> int64_t {
            const uint8_t* b = src.byte(src.at(x, row, chroma), 1);
            return b ? int64_t(*b) : -1;
        };
        if (field < 0 || (y & 1u) == uint32_t(field)) return at(y);
        uint32_t above = y > first ? y - 1 : y + 1, below = y < last ? y + 1 : y - 1;
        if (above > last) above = below;
        const int64_t a = at(above), b = at(below);
        return a < 0 || b < 0 ? -1 : (a + b + 1) >> 1;
    };
    Converter csc = converterOf(p, false);
    for (int64_t& o : csc.offset) o += p.get(gb_cscb_round) ? 512 : 0;
    const auto& matrix = csc.matrix;
    const auto& offset = csc.offset;
    // A destination whose rows the allocation does not hold is refused
    // rather than written in part.
    if (!dst.byte(dst.at(dx + width - 1, dy + height - 1, false), 4) ||
        !dst.byte(dst.at(dx, dy + height - 1, false), 4))
        return refuse("a destination past its allocation in the video tiles");
    const bool bgra = p.get(gb_scl_dst_fmt) == 3;
    const Adjust adjust = rect.scaled ? Adjust{} : adjustOf(p);
    const uint8_t alpha = uint8_t(p.get(gb_mob_fixalpha));
    bool wrote = false;
    auto convert = [&](int64_t luma, int64_t u, int64_t v, uint8_t* out) {
        int64_t in[3] = {luma, u, v};
        if (!adjust.identity) {
            int64_t nu, nv;
            adjust.chroma(in[1] << 2, in[2] << 2, &nu, &nv);
            in[0] = std::min<int64_t>((adjust.luma(in[0] << 2) + 2) >> 2, 255);
            in[1] = std::min<int64_t>((nu + 2) >> 2, 255);
            in[2] = std::min<int64_t>((nv + 2) >> 2, 255);
        }
        uint8_t rgb[3];
        for (int r = 0; r < 3; ++r)
            rgb[r] = uint8_t(std::clamp<int64_t>(
                (matrix[r][0] * in[0] + matrix[r][1] * in[1] + matrix[r][2] * in[2] + offset[r]) >> 10, 0, 255));
        out[0] = bgra ? rgb[2] : rgb[0];
        out[1] = rgb[1];
        out[2] = bgra ? rgb[0] : rgb[2];
        out[3] = alpha;
        wrote = true;
    };
    auto frame = [&](const Side& into, int field) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t sx = left + x, sy = top + y;
                int64_t luma, u, v;
                if (packed) {
                    const uint8_t* here = src.byte(src.at(sx, sy, false), 2);
                    const uint8_t* even = src.byte(src.at(sx & ~1u, sy, false), 2);
                    const uint8_t* odd = src.byte(src.at((sx & ~1u) + 1, sy, false), 2);
                    if (!here || !even || !odd) continue;
                    luma = here[uyvy ? 1 : 0], u = even[uyvy ? 0 : 1], v = odd[uyvy ? 0 : 1];
                } else {
                    luma = sample(sx, sy, false, top, bottom - 1, field);
                    u = sample(sx & ~1u, sy / 2, true, top / 2, (bottom - 1) / 2, field);
                    v = sample((sx & ~1u) + 1, sy / 2, true, top / 2, (bottom - 1) / 2, field);
                }
                uint8_t* out = into.byte(into.at(dx + x, dy + y, false), 4);
                if (luma < 0 || u < 0 || v < 0 || !out) continue;
                convert(luma, u, v, out);
            }
    };
    frame(dst, firstField);
    if (twoFrames && rect.scaled) {
        const char* why = nullptr;
        if (!scaleField(1 - fieldFirst, &why)) return refuse(why);
        src = scaled;
        frame(second, -1);
    } else if (twoFrames) {
        frame(second, 1 - firstField);
    }
    return wrote;
}

}  // namespace

namespace {

// Ten-bit 4:2:0 (P010) into the engine's ten-bit 4:4:4 pixels (code 12:
// U in bits 0-9, Y in 10-19, V in 20-29, alpha in 30-31, written opaque) or
// back, as the two passes of a turned P010 blit use them: unscaled, each
// destination pixel the source pixel it turns from (as the scaler turns).
// A 4:4:4 pixel takes the samples of its chroma pair; a 4:2:0 chroma pair
// the pixel at its top left. Scaling, a pre-downscale, a YUV adjustment or
// a deinterlace of these pixels stops with a message.
bool tenBitPass(const Program& p, Side src, Side dst, size_t address, const SimAddressAt& resolve,
                std::string* stopped) {
    auto stopWith = [&](const char* why) {
        if (stopped) *stopped = stopText("pass not run: %s of ten-bit 4:4:4 pixels", why);
        return false;
    };
    const uint32_t left = p.get(gb_cl_left), top = p.get(gb_cl_top);
    const uint32_t right = p.get(gb_cl_right) + 1, bottom = p.get(gb_cl_bottom) + 1;
    const uint32_t dw = p.get(gb_scl_dst_width), dh = p.get(gb_scl_dst_height);
    const uint32_t dx = p.get(gb_scl_dst_clipx), dy = p.get(gb_scl_dst_clipy);
    const uint32_t turn = p.get(gb_rotation_mode);
    if (right <= left || bottom <= top) return false;
    const uint32_t sw = right - left, sh = bottom - top;
    if (p.get(gb_en_hscl) || p.get(gb_en_vscl) || p.get(gb_ds_24_x) || p.get(gb_ds_24_y)) return stopWith("a scaling");
    if (!adjustOf(p).identity) return stopWith("a YUV adjustment");
    if (p.get(gb_di_en)) return stopWith("a deinterlace");
    if (turn > 3) return stopWith("a rotation mode above 3");
    const uint32_t tw = turn & 1 ? sh : sw, th = turn & 1 ? sw : sh;
    if (dw != tw || dh != th) return stopWith("a rectangle of another size than the turned source's");
    if (!resolve(address, &src.bytes, &src.size) ||
        !resolve(address + p.wordOf(kDestinationBaseRegister), &dst.bytes, &dst.size))
        return false;
    const bool into444 = src.kind == Kind::P010;
    const Side& planar = into444 ? src : dst;
    // The last pixel of each rectangle and its chroma pair lie inside.
    auto inside = [](const Side& side, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        const uint32_t n = 1u << side.f;
        if (!side.byte(side.at(x0 + w - 1, y0 + h - 1, false), n)) return false;
        return side.kind != Kind::P010 || side.byte(side.at(((x0 + w - 1) & ~1u) + 1, (y0 + h - 1) / 2, true), 2);
    };
    if (!inside(src, left, top, sw, sh) || !inside(dst, dx, dy, dw, dh)) return false;
    auto sample = [&](uint64_t at) {
        const uint8_t* b = planar.byte(at, 2);
        return b ? uint32_t(b[0] | b[1] << 8) >> 6 : 0u;
    };
    auto put = [&](uint64_t at, uint32_t v) {
        if (uint8_t* b = planar.byte(at, 2)) b[0] = uint8_t(v << 6), b[1] = uint8_t(v >> 2);
    };
    bool wrote = false;
    for (uint32_t v = 0; v < dh; ++v)
        for (uint32_t u = 0; u < dw; ++u) {
            uint32_t x = u, y = v;
            switch (turn) {
            case 1: x = v, y = sh - 1 - u; break;
            case 2: x = sw - 1 - u, y = sh - 1 - v; break;
            case 3: x = sw - 1 - v, y = u; break;
            default: break;
            }
            const uint32_t sx = left + x, sy = top + y, tx = dx + u, ty = dy + v;
            if (into444) {
                const uint32_t pair = sx & ~1u;
                const uint32_t word = sample(src.at(pair, sy / 2, true)) | sample(src.at(sx, sy, false)) << 10 |
                                      sample(src.at(pair + 1, sy / 2, true)) << 20 | 3u << 30;
                if (uint8_t* to = dst.byte(dst.at(tx, ty, false), 4)) {
                    for (uint32_t k = 0; k < 4; ++k) to[k] = uint8_t(word >> (8 * k));
                    wrote = true;
                }
                continue;
            }
            const uint8_t* from = src.byte(src.at(sx, sy, false), 4);
            if (!from) continue;
            const uint32_t word = uint32_t(from[0] | from[1] << 8 | from[2] << 16) | uint32_t(from[3]) << 24;
            put(dst.at(tx, ty, false), (word >> 10) & 0x3FF);
            if (!(tx & 1) && !(ty & 1)) {
                put(dst.at(tx, ty / 2, true), word & 0x3FF);
                put(dst.at(tx + 1, ty / 2, true), (word >> 20) & 0x3FF);
            }
            wrote = true;
        }
    return wrote;
}

// A fill pass (fixed-colour mode 1): every pixel of the destination
// rectangle takes the fixed colour word, packed for the destination's
// format as the driver packs it: a four-byte pixel its bytes in memory
// order; a packed 4:2:2 pair its four bytes; NV12 Y, U and V the bytes 2, 1
// and 0 (P010 those values in the upper byte). Other modes stop with a
// message.
bool fillPass(const Program& p, Side dst, uint32_t dx, uint32_t dy, uint32_t width, uint32_t height, size_t address,
              const SimAddressAt& resolve) {
    auto refuse = [](const char* why) {
        fprintf(stderr, "simgpu: video processor: fill not run: %s\n", why);
        return false;
    };
    if (p.get(gb_fixcolor_mode) != 1) return refuse("a fixed-colour mode other than 1");
    if (!width || !height) return refuse("an empty rectangle");
    if (!resolve(address + p.wordOf(kDestinationBaseRegister), &dst.bytes, &dst.size))
        return refuse("a destination address without an allocation");
    const uint32_t value = p.get(gb_fixcolor_value);
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    const uint32_t n = 1u << dst.f;
    const bool planar = dst.kind == Kind::Nv12 || dst.kind == Kind::P010;
    if (!dst.byte(dst.at(dx + width - 1, dy + height - 1, false), n) ||
        (planar && !dst.byte(dst.at(((dx + width - 1) & ~1u) + 1, (dy + height - 1) / 2, true), n)))
        return refuse("a rectangle outside the destination's allocation");
    bool wrote = false;
    auto put = [&](uint32_t x, uint32_t y, bool chroma, const uint8_t* from) {
        if (uint8_t* to = dst.byte(dst.at(x, y, chroma), n)) {
            std::copy(from, from + n, to);
            wrote = true;
        }
    };
    for (uint32_t y = dy; y < dy + height; ++y)
        for (uint32_t x = dx; x < dx + width; ++x) {
            if (dst.kind == Kind::FourByte) {
                put(x, y, false, bytes);
            } else if (dst.kind == Kind::Packed422) {
                put(x, y, false, bytes + 2 * (x & 1));
            } else {
                const uint8_t luma[2] = {uint8_t(n == 2 ? 0 : bytes[2]), bytes[2]};
                put(x, y, false, n == 2 ? luma : bytes + 2);
            }
        }
    if (planar)
        for (uint32_t y = dy / 2; y < (dy + height + 1) / 2; ++y)
            for (uint32_t x = dx & ~1u; x < dx + width; ++x) {
                const uint8_t c = (x & 1) ? bytes[0] : bytes[1];
                const uint8_t sample[2] = {uint8_t(n == 2 ? 0 : c), c};
                put(x, y, true, n == 2 ? sample : sample + 1);
            }
    return wrote;
}

}  // namespace

namespace {

bool runProgram(const Program& p, size_t address, const SimAddressAt& resolve, std::string* stopped) {
    const auto stopWith = [&](const std::string& why) {
        if (stopped) *stopped = why;
        return false;
    };

    Side src, dst;
    if (!readSide(p, true, &src) || !readSide(p, false, &dst)) return false;
    if ((src.kind == Kind::Nv12 || src.kind == Kind::Packed422) && dst.kind == Kind::FourByte &&
        (p.get(gb_scl_dst_fmt) == 2 || p.get(gb_scl_dst_fmt) == 3))
        return convertPass(p, src, dst, address, resolve);
    if (src.kind == Kind::FourByte && (p.get(gb_src_fmt) == 2 || p.get(gb_src_fmt) == 3) &&
        ((dst.kind == Kind::Nv12 && p.get(gb_scl_dst_fmt) == 7) || dst.kind == Kind::Packed422) &&
        (p.get(gb_cscf_en) || p.get(gb_cscb_en)) && !p.get(gb_fixcolor_mode))
        return rgbIntoYuvPass(p, src, dst, address, resolve, stopped);
    const uint32_t left = p.get(gb_cl_left), top = p.get(gb_cl_top);
    const uint32_t right = p.get(gb_cl_right) + 1, bottom = p.get(gb_cl_bottom) + 1;
    const uint32_t width = p.get(gb_scl_dst_width), height = p.get(gb_scl_dst_height);
    const uint32_t dx = p.get(gb_scl_dst_clipx), dy = p.get(gb_scl_dst_clipy);
    if (p.get(gb_fixcolor_mode)) return fillPass(p, dst, dx, dy, width, height, address, resolve);
    if ((src.kind == Kind::P010 && p.get(gb_scl_dst_fmt) == 12) || (p.get(gb_src_fmt) == 12 && dst.kind == Kind::P010))
        return tenBitPass(p, src, dst, address, resolve, stopped);
    const bool packedInto420 = ((src.kind == Kind::Packed422 || src.kind == Kind::P010) && dst.kind == Kind::Nv12) ||
                               (src.kind == Kind::Packed422 && dst.kind == Kind::P010) ||
                               (src.kind == Kind::Nv12 && dst.kind == Kind::Packed422);
    if (src.kind != dst.kind && !packedInto420) {
        return stopWith(
            stopText("pass not run: a conversion from format %u into %u", p.get(gb_src_fmt), p.get(gb_scl_dst_fmt)));
    }
    // Four-byte RGB copies between the two component orders write each
    // pixel in the destination's order (R and B exchanged); other
    // four-byte layouts of two formats are no copy.
    const uint32_t fromFormat = p.get(gb_src_fmt), intoFormat = p.get(gb_scl_dst_fmt);
    const bool rgbOrders = (fromFormat == 2 || fromFormat == 3) && (intoFormat == 2 || intoFormat == 3);
    if (src.kind == Kind::FourByte && fromFormat != intoFormat && !rgbOrders)
        return stopWith(stopText("pass not run: a conversion from format %u into %u", fromFormat, intoFormat));
    if (src.kind == Kind::Nv12 && dst.kind == Kind::Nv12 && p.get(gb_src_fmt) != p.get(gb_scl_dst_fmt)) {
        return stopWith(stopText("pass not run: NV12 of one chroma order into the other"));
    }
    if (right <= left || bottom <= top) return false;
    const Axis horizontal{p.get(gb_en_hscl), p.get(gb_sd_width_ratio), p.get(gb_hs_error), p.get(gb_ds_width_ratio)};
    const Axis vertical{p.get(gb_en_vscl), p.get(gb_sd_height_ratio), p.get(gb_vs_error), p.get(gb_ds_height_ratio)};
    if (horizontal.mode || vertical.mode || p.get(gb_rotation_mode) || packedInto420)
        return scalePass(p, src, dst, left, top, right - left, bottom - top, width, height, dx, dy, horizontal,
                         vertical, address, resolve);
    if (right - left != width || bottom - top != height) return false;
    const Adjust adjust = adjustOf(p);
    const bool deinterlace = p.get(gb_di_en) != 0;
    if ((deinterlace || !adjust.identity) && src.kind != Kind::Nv12 && src.kind != Kind::P010 &&
        src.kind != Kind::Packed422) {
        return stopWith(stopText("copy not run: %s of a format other than NV12, P010 and 4:2:2",
                                 deinterlace ? "a deinterlace" : "a YUV adjustment"));
    }
    if (!adjust.identity && src.kind == Kind::Packed422) {
        return stopWith(stopText("copy not run: a YUV adjustment of packed 4:2:2"));
    }
    if (!resolve(address, &src.bytes, &src.size) ||
        !resolve(address + p.wordOf(kDestinationBaseRegister), &dst.bytes, &dst.size))
        return false;
    // A deinterlace reads the new picture (the reference surface; the
    // source and the other-field surface hold the history of earlier ones)
    // and writes the field the program names first, its missing rows the
    // average of the rows above and below (a bob: the motion-adaptive mode
    // needs the motion history this engine does not keep, and bobs, as it
    // does where no history is given); a two-frame program writes the
    // second field's frame into the second destination.
    Side second = dst;
    const bool twoFrames = deinterlace && p.get(gb_two_frame_out_en) != 0;
    if (deinterlace) {
        Side picture = src;
        if (resolve(address + p.wordOf(2), &picture.bytes, &picture.size)) src = picture;
        if (twoFrames && !resolve(address + p.wordOf(4), &second.bytes, &second.size)) {
            return stopWith(
                stopText("deinterlace not run: a two-frame program without its second "
                         "destination"));
        }
    }
    const uint32_t bytes = 1u << src.f;
    const bool exchangeRB = src.kind == Kind::FourByte && fromFormat != intoFormat;
    const uint32_t sampleBytes = src.kind == Kind::P010 ? 2 : 1;
    bool wrote = false;
    // Element (x, y) of the source, or with `field` the row y of a
    // frame made of that field (0 top, 1 bottom) alone: a row of the
    // other field is the average of its neighbours in the field, rows
    // [first, last] of the plane.
    auto produce = [&](const Side& out, uint32_t sx, uint32_t sy, uint32_t tx, uint32_t ty, bool chroma, int field,
                       uint32_t first, uint32_t last) {
        uint8_t* to = out.byte(out.at(tx, ty, chroma), bytes);
        if (!to) return;
        if (field < 0 || (sy & 1u) == uint32_t(field)) {
            const uint8_t* from = src.byte(src.at(sx, sy, chroma), bytes);
            if (!from) return;
            std::copy(from, from + bytes, to);
            if (exchangeRB) std::swap(to[0], to[2]);
            wrote = true;
            return;
        }
        // The rows of the field above and below, the nearest one at the
        // plane's edges.
        uint32_t above = sy, below = sy;
        if (sy >= first + 1 && ((sy - 1) & 1u) == uint32_t(field)) above = sy - 1;
        if (sy + 1 <= last && ((sy + 1) & 1u) == uint32_t(field)) below = sy + 1;
        if (above == sy) above = below;
        if (below == sy) below = above;
        if (above == sy) return;
        const uint8_t* a = src.byte(src.at(sx, above, chroma), bytes);
        const uint8_t* b = src.byte(src.at(sx, below, chroma), bytes);
        if (!a || !b) return;
        for (uint32_t k = 0; k < bytes; k += sampleBytes) {
            if (sampleBytes == 2) {
                const uint32_t va = uint32_t(a[k] | a[k + 1] << 8), vb = uint32_t(b[k] | b[k + 1] << 8);
                const uint32_t m = (va + vb + 1) >> 1;
                to[k] = uint8_t(m), to[k + 1] = uint8_t(m >> 8);
            } else {
                to[k] = uint8_t((a[k] + b[k] + 1) >> 1);
            }
        }
        wrote = true;
    };
    const int firstField = deinterlace ? (p.get(gb_top_field_first) ? 0 : 1) : -1;
    const bool planar = src.kind == Kind::Nv12 || src.kind == Kind::P010;
    auto frame = [&](const Side& out, int field) {
        // A pixel is one element (two bytes of a packed 4:2:2 pair); the
        // NV12 and P010 chroma rows follow, pair by pair.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                produce(out, left + x, top + y, dx + x, dy + y, false, field, top, bottom - 1);
        if (planar) {
            for (uint32_t y = 0; y < height / 2; ++y)
                for (uint32_t x = 0; x < (width & ~1u); ++x)
                    produce(out, (left & ~1u) + x, top / 2 + y, (dx & ~1u) + x, dy / 2 + y, true, field, top / 2,
                            top / 2 + height / 2 - 1);
        }
        if (!adjust.identity) adjustInPlace(out, adjust, dx, dy, width, height);
    };
    frame(dst, firstField);
    if (twoFrames) frame(second, 1 - firstField);
    return wrote;
}

}  // namespace

namespace {

// The blender (the output merger after the pass): the pass's result S is
// weighed against what the destination held before it, D, by an alpha a of
// 0..255, each component alone (Y, U and V of the video formats, R, G and B
// of the four-byte ones; P010 in its 10 bits):
//   mode 2 (straight alpha):      S a / 255 + D (255 - a) / 255
//   mode 1 (premultiplied alpha): S + D (255 - a) / 255, held to 255; with
//                                 the planar alpha (below) S a / 255 + D
//                                 (255 - a) / 255, the planar alpha scaling
//                                 the picture's colours and alpha alike
// each division rounded to nearest with the rounding bit, else truncated.
// The alpha is the source stream's (stream mode 1): its own alpha with the
// per-pixel method bit (a four-byte RGBA or BGRA copy whose source has
// alpha: the pass's result keeps it in byte 3), else the planar alpha word
// (gb_mob_bldalpha). With stream mode 0 it is the destination's own alpha,
// each pixel's alpha byte as it was before the pass (a four-byte
// destination only; the method bit and the planar word then weigh
// nothing), mode 1 then taking S as premultiplied. A four-byte
// destination's alpha byte is then the pass's (destination alpha mode 0 or
// 1: the source's alpha) or what the destination held (mode 2). The DIU
// modes, blending modes 0 and 3, a blend by the alpha of a destination
// without one, a blend of ten-bit four-byte pixels (the blender above
// weighs bytes), a blended fill or a two-frame deinterlace stop with a
// message.
struct Blend {
    uint32_t mode = 0;
    bool perPixel = false, rounding = false, byDestination = false;
    uint32_t planar = 0, dstAlphaMode = 0;
};

bool blendOf(const Program& p, Blend* b, std::string* why) {
    b->mode = p.get(gb_mob_blending_mode);
    b->perPixel = p.get(gb_mob_blending_method) != 0;
    b->rounding = p.get(gb_mob_blending_rounding) != 0;
    b->planar = p.get(gb_mob_bldalpha);
    b->dstAlphaMode = p.get(gb_mob_dst_alphamode);
    const uint32_t stream = p.get(gb_mob_blending_stream_mode), diu = p.get(gb_mob_blending_diu_mode);
    b->byDestination = stream == 0;
    const uint32_t into = p.get(gb_scl_dst_fmt);
    const char* refused = nullptr;
    if (diu)
        refused = "a DIU blend";
    else if (into >= 10 && into <= 12)
        refused = "a blend of ten-bit four-byte pixels";
    else if (b->byDestination && kindOf(into) != Kind::FourByte)
        refused = "blending by the destination's alpha into a destination without alpha";
    else if (b->mode != 1 && b->mode != 2)
        refused = "a blending mode other than 1 and 2";
    else if (p.get(gb_fixcolor_mode))
        refused = "a blended fill";
    else if (p.get(gb_di_en) && p.get(gb_two_frame_out_en))
        refused = "a blended two-frame deinterlace";
    else if (b->dstAlphaMode == 3)
        refused = "destination alpha mode 3";
    else if (b->perPixel && !b->byDestination) {
        const uint32_t from = p.get(gb_src_fmt);
        if (!p.get(gb_src_en_alpha) || (from != 2 && from != 3) || from != into)
            refused = "a per-pixel alpha other than that of an RGBA or BGRA copy";
    }
    if (refused)
        *why =
            stopText("pass not run: %s (blending mode %u, stream mode %u, DIU mode %u)", refused, b->mode, stream, diu);
    return refused == nullptr;
}

// The destination rectangle blended: `after` the pass's result in place,
// `before` the allocation's bytes as they were.
void blendOver(const Program& p, const Side& dst, const std::vector<uint8_t>& before, const Blend& b) {
    const uint32_t dx = p.get(gb_scl_dst_clipx), dy = p.get(gb_scl_dst_clipy);
    const uint32_t width = p.get(gb_scl_dst_width), height = p.get(gb_scl_dst_height);
    const int64_t r = b.rounding ? 127 : 0;
    auto weigh = [&](int64_t s, int64_t d, int64_t a, int64_t maximum) {
        if (b.mode == 1 && (b.perPixel || b.byDestination))
            return std::min<int64_t>(s + ((255 - a) * d + r) / 255, maximum);
        return (a * s + (255 - a) * d + r) / 255;
    };
    const uint64_t size = std::min<uint64_t>(dst.size, before.size());
    auto blendAt = [&](uint64_t offset, uint32_t bytes, int64_t a) {
        if (offset > size || bytes > size - offset) return;
        uint8_t* out = dst.bytes + offset;
        const uint8_t* old = before.data() + offset;
        if (dst.kind == Kind::P010) {
            const int64_t v = weigh(int64_t(out[0] | out[1] << 8) >> 6, int64_t(old[0] | old[1] << 8) >> 6, a, 1023);
            out[0] = uint8_t(v << 6), out[1] = uint8_t(v >> 2);
            return;
        }
        for (uint32_t k = 0; k < bytes; ++k) out[k] = uint8_t(weigh(out[k], old[k], a, 255));
    };
    const int64_t planar = b.planar;
    for (uint32_t y = dy; y < dy + height; ++y)
        for (uint32_t x = dx; x < dx + width; ++x) {
            const uint64_t at = dst.at(x, y, false);
            if (dst.kind == Kind::FourByte) {
                if (at > size || 4 > size - at) continue;
                const int64_t a = b.byDestination ? before[at + 3] : b.perPixel ? dst.bytes[at + 3] : planar;
                blendAt(at, 3, a);
                if (b.dstAlphaMode == 2) dst.bytes[at + 3] = before[at + 3];
            } else {
                blendAt(at, dst.kind == Kind::Nv12 ? 1 : 2, planar);
            }
        }
    if (dst.kind == Kind::Nv12 || dst.kind == Kind::P010)
        for (uint32_t y = dy / 2; y < (dy + height) / 2; ++y)
            for (uint32_t x = dx & ~1u; x < ((dx + width) & ~1u); ++x)
                blendAt(dst.at(x, y, true), dst.kind == Kind::Nv12 ? 1 : 2, planar);
}

}  // namespace

bool runVppCopy(const std::vector<uint32_t>& words, size_t commandWords, size_t address, const SimAddressAt& resolve,
                std::string* stopped) {
    if (address == 0 || address + kProgramWords - 1 > commandWords) return false;
    const size_t header = address - 1;
    if (words[header] != kProgramHeader || words[header + 128] != kSecondBlock || words[header + 256] != kThirdBlock ||
        words[header + kProgramWords - 1] != kProgramEnd)
        return false;
    const Program p{&words[address]};
    // A blend keeps what the destination held before the pass, to weigh the
    // pass's result against it.
    Blend blend;
    Side target;
    std::vector<uint8_t> before;
    const bool blending = p.get(gb_mob_blending_en) != 0;
    if (blending) {
        std::string why;
        if (!blendOf(p, &blend, &why)) {
            if (stopped) *stopped = why;
            return false;
        }
        if (!readSide(p, false, &target) ||
            !resolve(address + p.wordOf(kDestinationBaseRegister), &target.bytes, &target.size) || !target.size) {
            if (stopped) *stopped = "pass not run: a blend whose destination this engine does not read";
            return false;
        }
        before.assign(target.bytes, target.bytes + target.size);
    }
    if (runProgram(p, address, resolve, stopped)) {
        if (blending) blendOver(p, target, before, blend);
        return true;
    }
    // Every program the engine is handed either runs or says why not.
    if (stopped && stopped->empty()) *stopped = "a pass whose surfaces or sizes this engine does not carry out";
    return false;
}

}  // namespace simgpu
