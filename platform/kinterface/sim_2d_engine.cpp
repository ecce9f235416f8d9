#include "platform/kinterface/sim_2d_engine.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/chip/cmd_words.h"
#include "core/chip/hw_format_list.h"
#include "core/gl/clear_words.h"

namespace simgpu {

namespace {

// Register-write headers of the two sides: target 0 is the destination,
// target 1 the source.
constexpr uint32_t kDstLayout = cmdRegWrite(hwreg::Rt_Addr, 3);
constexpr uint32_t kDstFormat = cmdRegWrite(hwreg::Rt_Fmt, 3);
constexpr uint32_t kSrcLayout = cmdRegWrite(hwreg::Rt_Addr.at(1), 3);
constexpr uint32_t kSrcFormat = cmdRegWrite(hwreg::Rt_Fmt.at(1), 3);

constexpr uint32_t kCopyWord = 0x9302A003;
constexpr uint32_t kCopyFlagBits = 3u << 21;  // ordered, predicate
constexpr uint32_t kImmediateWord = 0x93003000;
constexpr uint32_t kImmediateMask = 0xFFBFF000;  // without the predicate bit and the word count
constexpr size_t kCopyBlockWords = 39;
constexpr size_t kImmediateBlockWords = 31;

// Words of one side, from its layout header.
constexpr size_t kAddress = 1, kLayout0 = 2, kLayout1 = 3, kFormatHeader = 4, kFormat = 5, kSize = 6, kControl = 7;
constexpr size_t kSideWords = 8;
constexpr uint32_t kControlTiled = 1u << 1;
constexpr uint32_t kControlChain = 1u << 19;        // a surface given as itself has more levels
constexpr uint32_t kSurfaceCountAndLevel = 0xFFFF;  // slices or depth, and the level

// Fill: the raster word's bit 28 in the surface copy's block; the colour is
// the last of the three fill-colour registers.
constexpr size_t kFillWord = 19;
constexpr uint32_t kFillBit = 1u << 28;
constexpr size_t kFillColourHeader = 33;
constexpr uint32_t kFillColourRegs = cmdRegWrite(hwreg::Fill_Color, 3);
constexpr size_t kFillColour = 36;

// Bits per pixel of each surface format (what the format word's low nine
// bits name); 0 where a format has no layout of its own.
constexpr std::array<uint16_t, 418> kFormatBits = {
#define SIM_FORMAT_BITS(value, name, mapped, f2d, sa, ds, cf, mask, flags, bw, bh, bd, cls, bits, uav, mode) bits,
#define SIM_FORMAT_GAP(value, bits) bits,
    HSF_FORMAT_LIST(SIM_FORMAT_BITS, SIM_FORMAT_GAP)
#undef SIM_FORMAT_BITS
#undef SIM_FORMAT_GAP
};

// Tile shapes of one-sample surfaces by size class (bytes per pixel 1, 2,
// 4, 8, 16): every tile is 64 KiB.
constexpr std::array<uint32_t, 5> kTileWidth = {256, 256, 128, 128, 64};
constexpr std::array<uint32_t, 5> kTileHeight = {256, 128, 128, 64, 64};
constexpr uint32_t kUnitExponent = 8;  // 256-byte units

uint32_t log2Floor(uint64_t v) { return v <= 1 ? 0 : 63 - uint32_t(__builtin_clzll(v)); }
uint32_t log2Ceil(uint64_t v) { return v <= 1 ? 0 : 64 - uint32_t(__builtin_clzll(v - 1)); }
// Tile shape row of a pixel size: 8 bits and less 0, then one per doubling.
uint32_t tileClass(uint32_t bits) { return bits <= 8 ? 0 : log2Ceil(bits) - 3; }

// x in the even bits, y in the odd bits, eight bits of each.
uint64_t interleave(uint32_t x, uint32_t y) {
    uint64_t z = 0;
    for (uint32_t k = 0; k < 8; ++k) z |= uint64_t((x >> k) & 1u) << (2 * k) | uint64_t((y >> k) & 1u) << (2 * k + 1);
    return z;
}

// One side of a copy as the engine addresses it.
struct Side {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    uint32_t bits = 0;
    uint32_t width = 0, height = 0;  // pitch and rows in pixels
    bool tiled = false;
};

// Pixels run in Morton order through 256-byte units inside 64 KiB tiles;
// within a unit the 2x2 quads come first. A surface smaller than a tile in
// either direction (its extents are then powers of two) is a run of square
// blocks of units stacked along its longer side instead of tiles.
bool tiledOffset(const Side& s, uint32_t x, uint32_t y, uint64_t* offset) {
    const uint32_t cls = tileClass(s.bits);
    const uint32_t e = cls;  // log2 of the bytes a pixel takes
    uint64_t z = interleave(x & 0xFF, y & 0xFF);
    uint64_t a;
    if (s.width < kTileWidth[cls] || s.height < kTileHeight[cls]) {
        const int32_t r = int32_t(kUnitExponent) - int32_t(e);
        const uint32_t blockW = r + 1 > 0 ? uint32_t(r + 1) >> 1 : 0;
        const uint32_t blockH = r > 0 ? uint32_t(r) >> 1 : 0;
        const uint32_t w = log2Floor(s.width), h = log2Floor(s.height);
        const uint32_t t = std::min(std::min(std::max(w, blockW), std::max(h, blockH)), 7u);
        const uint64_t along = s.height >= s.width ? y : x;
        z = (along >> t) << (2 * t) | (z & ((uint64_t(1) << (2 * t)) - 1));
        a = z << e;
    } else {
        const uint64_t tilesPerRow = s.width / kTileWidth[cls];
        const uint64_t tile =
            uint64_t(x >> log2Floor(kTileWidth[cls])) + uint64_t(y >> log2Floor(kTileHeight[cls])) * tilesPerRow;
        a = tile << 16 | ((z << e) & 0xFFFF);
    }
    if (e == 2) {
        const uint64_t b3 = (z >> 3) & 1u, b4 = (z >> 4) & 1u;
        z = (z & ~uint64_t(0x18)) | b3 << 4 | b4 << 3;
    }
    const uint64_t low = ((z & 3) | ((z >> 2) & 0x7F) << 2) << e;
    *offset = (a & ~uint64_t(0xFF)) + (low & 0xFF);
    return true;
}

// Where pixel (x, y) of a side is, when its bytes are inside the allocation.
uint8_t* pixel(const Side& s, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return nullptr;
    const uint32_t bytes = s.bits / 8;
    uint64_t offset = 0;
    if (s.tiled) {
        if (!tiledOffset(s, uint32_t(x), uint32_t(y), &offset)) return nullptr;
    } else {
        offset = (uint64_t(y) * s.width + uint64_t(x)) * bytes;
    }
    return offset <= s.size && bytes <= s.size - offset ? s.bytes + offset : nullptr;
}

uint32_t formatBits(uint32_t formatWord) {
    const uint32_t f = formatWord & 0x1FF;
    return f < kFormatBits.size() ? kFormatBits[f] : 0;
}

uint64_t nextPow2(uint64_t v) { return uint64_t(1) << log2Ceil(v); }
uint64_t roundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

// Pitch and rows of level 0 of a tiled surface that the engine is given as
// itself (its width and height, not its pitch): a single level that fills
// a tile in both directions is whole tiles; otherwise the extents are
// powers of two, at least one unit, and whole tiles or the small layout.
void surfaceLevel0(Side* s, bool chain) {
    const uint32_t cls = tileClass(s->bits);
    const uint32_t tw = kTileWidth[cls], th = kTileHeight[cls];
    const uint64_t unitW = uint64_t(1) << ((kUnitExponent + 1 - cls) >> 1);
    const uint64_t unitH = uint64_t(1) << ((kUnitExponent - cls) >> 1);
    uint64_t w = nextPow2(s->width), h = nextPow2(s->height);
    if (w >= tw && h >= th && !chain) {
        w = roundUp(s->width, tw);
        h = roundUp(s->height, th);
    } else {
        w = std::max(w, unitW);
        h = std::max(h, unitH);
        if (w >= tw && h >= th) w = roundUp(w, tw), h = roundUp(h, th);
    }
    s->width = uint32_t(w);
    s->height = uint32_t(h);
}

// The layout of one side from its eight words; false for a side the engine
// would address in a way this model does not run. A compressed surface is
// given as itself; its pixels are kept as they are (nothing reads the
// simulated memory of a compressed surface but the engine and the CPU's
// tiled copies), so only its level 0, first slice, is run.
bool readSide(const uint32_t* w, uint32_t layoutHeader, uint32_t formatHeader, Side* s) {
    if (w[0] != layoutHeader || w[kFormatHeader] != formatHeader) return false;
    s->bits = formatBits(w[kFormat]);
    s->width = w[kSize] & 0x7FFF;
    s->height = (w[kSize] >> 15) & 0x7FFF;
    s->tiled = (w[kControl] & kControlTiled) != 0;
    if (s->bits < 8 || s->bits % 8 != 0 || tileClass(s->bits) >= kTileWidth.size()) return false;
    if (w[kLayout0] == 1 && w[kLayout1] == 1) return true;
    const bool firstOfOne = (w[kLayout0] & kSurfaceCountAndLevel) == 1 && w[kLayout1] == 1;
    if (!firstOfOne || !s->tiled) return false;
    surfaceLevel0(s, (w[kControl] & kControlChain) != 0);
    return true;
}

int32_t signed15(uint32_t v) { return int32_t(v << 17) >> 17; }

struct Rect {
    int64_t x0, y0;
    uint32_t width, height;
};

bool readRect(uint32_t xs, uint32_t ys, Rect* r) {
    const uint32_t x0 = xs & 0xFFFF, x1 = xs >> 16, y0 = ys & 0xFFFF, y1 = ys >> 16;
    if (x1 < x0 || y1 < y0) return false;
    *r = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return true;
}

// A fill: every destination pixel of the rectangle (the source rectangle
// moved by the offset) takes the colour's low bits, as the format's pixel
// holds them. Pixels wider than the colour register are not run.
bool surfaceFill(const uint32_t* block, const uint32_t* command, const SimAddressAt& resolve, size_t dstAddress) {
    Side dst;
    if (!readSide(block, kDstLayout, kDstFormat, &dst) || dst.bits > 32) return false;
    if (block[kFillColourHeader] != kFillColourRegs) return false;
    if (!resolve(dstAddress, &dst.bytes, &dst.size)) return false;
    Rect r{};
    if (!readRect(command[1], command[2], &r)) return false;
    const int64_t x0 = r.x0 + signed15(command[3] & 0x7FFF), y0 = r.y0 + signed15((command[3] >> 16) & 0x7FFF);
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x)
            if (!pixel(dst, x0 + x, y0 + y)) return false;
    const uint32_t colour = block[kFillColour];
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x) std::memcpy(pixel(dst, x0 + x, y0 + y), &colour, dst.bits / 8);
    return true;
}

// The source pixels of a surface copy, read whole before any is written so
// that copies within one allocation see the source as it was.
bool surfaceCopy(const uint32_t* block, const uint32_t* command, const SimAddressAt& resolve, size_t dstAddress) {
    if (block[kFillWord] & kFillBit) return surfaceFill(block, command, resolve, dstAddress);
    Side dst, src;
    if (!readSide(block, kDstLayout, kDstFormat, &dst) || !readSide(block + kSideWords, kSrcLayout, kSrcFormat, &src))
        return false;
    if (dst.bits != src.bits) return false;
    if (!resolve(dstAddress, &dst.bytes, &dst.size) || !resolve(dstAddress + kSideWords, &src.bytes, &src.size))
        return false;
    Rect r{};
    if (!readRect(command[1], command[2], &r)) return false;
    const int64_t dx = signed15(command[3] & 0x7FFF), dy = signed15((command[3] >> 16) & 0x7FFF);
    const uint32_t bytes = src.bits / 8;
    std::vector<uint8_t> pixels(uint64_t(r.width) * r.height * bytes);
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x) {
            const uint8_t* from = pixel(src, r.x0 + x, r.y0 + y);
            if (!from || !pixel(dst, r.x0 + x + dx, r.y0 + y + dy)) return false;
            std::memcpy(&pixels[(uint64_t(y) * r.width + x) * bytes], from, bytes);
        }
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x)
            std::memcpy(pixel(dst, r.x0 + x + dx, r.y0 + y + dy), &pixels[(uint64_t(y) * r.width + x) * bytes], bytes);
    return true;
}

bool immediateCopy(const uint32_t* block, const uint32_t* command, size_t followingWords, const SimAddressAt& resolve,
                   size_t dstAddress) {
    Side dst;
    if (!readSide(block, kDstLayout, kDstFormat, &dst)) return false;
    if (block[kSideWords] != kSrcLayout || block[kSideWords + kFormatHeader] != kSrcFormat) return false;
    if (formatBits(block[kSideWords + kFormat]) != dst.bits) return false;
    if (!resolve(dstAddress, &dst.bytes, &dst.size)) return false;
    Rect r{};
    if (followingWords < 2 || !readRect(command[1], command[2], &r)) return false;
    const uint32_t bytes = dst.bits / 8;
    const uint64_t rowBytes = uint64_t(r.width) * bytes;
    if (rowBytes * r.height > uint64_t(followingWords - 2) * 4) return false;
    const auto* data = reinterpret_cast<const uint8_t*>(command + 3);
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x)
            if (!pixel(dst, r.x0 + x, r.y0 + y)) return false;
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x)
            std::memcpy(pixel(dst, r.x0 + x, r.y0 + y), data + y * rowBytes + uint64_t(x) * bytes, bytes);
    return true;
}

// The clear's words around its render-target address: looked for this far.
constexpr size_t kClearReach = 1024;
constexpr uint32_t kRectVariantBit = 1u << clrw::kRectVariantShift;

// A colour clear drawn through render target 0: the target's format, size
// and control words come before its address, the clear value and the
// rectangle (right and bottom inclusive) after it.
struct ClearDraw {
    uint32_t format = 0, size = 0, control = 0, level = 0, slice = 0;
    uint32_t value[4] = {};
    uint32_t rect[2] = {};
    bool haveTarget = false, haveValue = false, haveRect = false;
};

bool findClear(const std::vector<uint32_t>& w, size_t commandWords, size_t address, ClearDraw* c) {
    bool haveControl = false;
    for (size_t i = address - 1; i-- > 0 && address - i < kClearReach;) {
        if (w[i] == clrw::kTargetFormatAndSize && i + 2 < address && !c->haveTarget) {
            c->format = w[i + 1];
            c->size = w[i + 2];
            c->haveTarget = true;
        } else if (w[i] == clrw::kTargetControl && i + 1 < address && !haveControl) {
            c->control = w[i + 1];
            haveControl = true;
        } else if (w[i] == clrw::kTargetCompression && i + 1 < address && !c->level) {
            c->level = (w[i + 1] >> 12) & 0xF;
        }
        if (c->haveTarget && haveControl) break;
    }
    for (size_t i = address + 1; i < commandWords && i - address < kClearReach; ++i) {
        const uint32_t word = w[i];
        if (word == clrw::kTargetAddress) break;  // the next target's own clear
        if (word == clrw::kTargetSlice && i + 1 < commandWords) {
            c->slice = w[i + 1] >> 12;
        } else if (word == clrw::kClearValueBlock && i + 4 < commandWords) {
            std::memcpy(c->value, &w[i + 1], sizeof c->value);
            c->haveValue = true;
        } else if (((word & ~kRectVariantBit) == clrw::kRectColorLinear ||
                    (word & ~kRectVariantBit) == clrw::kRectColorTiled) &&
                   i + 2 < commandWords) {
            c->rect[0] = w[i + 1];
            c->rect[1] = w[i + 2];
            c->haveRect = true;
            break;
        }
    }
    return c->haveTarget && haveControl && c->haveValue && c->haveRect;
}

}  // namespace

bool runColourClear(const std::vector<uint32_t>& w, size_t commandWords, size_t address, const SimAddressAt& resolve) {
    if (address == 0 || address >= commandWords || w[address - 1] != clrw::kTargetAddress) return false;
    ClearDraw c;
    if (!findClear(w, commandWords, address, &c) || c.level != 0 || c.slice != 0) return false;
    Side dst;
    dst.bits = formatBits(c.format);
    dst.width = c.size & 0x7FFF;
    dst.height = (c.size >> 15) & 0x7FFF;
    dst.tiled = (c.control & kControlTiled) != 0;
    if (dst.bits < 8 || dst.bits % 8 != 0 || dst.bits > 128 || tileClass(dst.bits) >= kTileWidth.size()) return false;
    if (dst.tiled) surfaceLevel0(&dst, (c.control & kControlChain) != 0);
    if (!resolve(address, &dst.bytes, &dst.size)) return false;
    const uint32_t left = c.rect[0] & 0xFFFF, right = c.rect[0] >> 16;
    const uint32_t top = c.rect[1] & 0xFFFF, bottom = c.rect[1] >> 16;
    if (right < left || bottom < top) return false;
    for (uint32_t y = top; y <= bottom; ++y)
        for (uint32_t x = left; x <= right; ++x)
            if (!pixel(dst, x, y)) return false;
    for (uint32_t y = top; y <= bottom; ++y)
        for (uint32_t x = left; x <= right; ++x) std::memcpy(pixel(dst, x, y), c.value, dst.bits / 8);
    return true;
}

bool run2DCopy(const std::vector<uint32_t>& w, size_t commandWords, size_t address, const SimAddressAt& resolve) {
    if (address == 0 || address >= commandWords || w[address - 1] != kDstLayout) return false;
    const uint32_t* block = &w[address - 1];
    const size_t copyAt = address - 1 + kCopyBlockWords;
    if (copyAt + 3 < commandWords && (w[copyAt] & ~kCopyFlagBits) == kCopyWord)
        return surfaceCopy(block, &w[copyAt], resolve, address);
    const size_t immediateAt = address - 1 + kImmediateBlockWords;
    if (immediateAt < commandWords && (w[immediateAt] & kImmediateMask) == kImmediateWord) {
        const size_t following = w[immediateAt] & 0xFFF;
        if (immediateAt + following < commandWords)
            return immediateCopy(block, &w[immediateAt], following, resolve, address);
    }
    return false;
}

}  // namespace simgpu
