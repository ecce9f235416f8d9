#include "platform/kinterface/sim_2d_engine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/chip/cmd_words.h"
#include "core/gl/clear_words.h"
#include "platform/kinterface/sim_surface.h"

namespace simgpu {

namespace {

// One side of a copy: the surface and, for a level past the first of a
// surface given as itself, where that level starts.
struct Side : SimSurface {
    uint64_t levelOffset = 0;
};

// Register-write headers of the two sides: target 0 is the destination,
// target 1 the source.
constexpr uint32_t kDstLayout = cmdRegWrite(hwreg::Rt_Addr, 3);
constexpr uint32_t kDstFormat = cmdRegWrite(hwreg::Rt_Fmt, 3);
constexpr uint32_t kSrcLayout = cmdRegWrite(hwreg::Rt_Addr.at(1), 3);
constexpr uint32_t kSrcFormat = cmdRegWrite(hwreg::Rt_Fmt.at(1), 3);
// Single register writes between the copies of one block: a side's address
// or its slice word.
constexpr uint32_t kDstAddress = cmdRegWrite(hwreg::Rt_Addr);
constexpr uint32_t kSrcAddress = cmdRegWrite(hwreg::Rt_Addr.at(1));
constexpr uint32_t kDstSlice = cmdRegWrite(hwreg::Rt_Slice);
constexpr uint32_t kSrcSlice = cmdRegWrite(hwreg::Rt_Slice.at(1));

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
constexpr uint32_t kControlChain = 1u << 19;  // a surface given as itself has more levels
constexpr uint32_t kSurfaceCount = 0xFFF;     // slices or depth
constexpr uint32_t kTypeShift = 20;           // the resource type in the control word
constexpr uint32_t kLevelShift = 12, kLevelMask = 0xF;

// Fill: the raster word's bit 28 in the surface copy's block; the colour is
// the last of the three fill-colour registers.
constexpr size_t kFillWord = 19;
constexpr uint32_t kFillBit = 1u << 28;
constexpr size_t kFillColourHeader = 33;
constexpr uint32_t kFillColourRegs = cmdRegWrite(hwreg::Fill_Color, 3);
constexpr size_t kFillColour = 36;

// Bytes of one slice of a surface's first level: the slices follow each
// other in whole 256-byte units.
uint64_t sliceBytes(const SimSurface& s) {
    return ((uint64_t(s.width) * s.height * (s.bits / 8) << s.msaa) + 255) / 256 * 256;
}

// The layout of one side from its eight words; false for a side the engine
// would address in a way this model does not run. A compressed surface is
// given as itself, from the start of the resource, with the level in its
// layout word (bits 12-15); its pixels are kept as they are (nothing reads
// the simulated memory of a compressed surface but the engine, the draws
// and the CPU's tiled copies). The slice word names one slice (bits 12-22),
// each slice as large as its level; past the first level, a surface of
// several slices is run only when it is an array (resource types 5 and 6 in
// the control word), whose levels each hold all its layers.
bool readSide(const uint32_t* w, uint32_t layoutHeader, uint32_t formatHeader, Side* s) {
    if (w[0] != layoutHeader || w[kFormatHeader] != formatHeader) return false;
    s->bits = simFormatBits(w[kFormat]);
    s->width = w[kSize] & 0x7FFF;
    s->height = (w[kSize] >> 15) & 0x7FFF;
    s->tiled = (w[kControl] & kControlTiled) != 0;
    if (s->bits < 8 || s->bits % 8 != 0 || !simTiledSizeKnown(s->bits)) return false;
    if (w[kLayout0] == 1 && w[kLayout1] == 1) return true;
    const bool chain = (w[kControl] & kControlChain) != 0;
    const uint32_t count = w[kLayout0] & kSurfaceCount, level = (w[kLayout0] >> kLevelShift) & kLevelMask;
    const uint32_t slice = (w[kLayout1] >> kLevelShift) & 0x7FF;
    if (count == 0 || slice >= count || (w[kLayout1] & kSurfaceCount) != 1) return false;
    const uint32_t type = (w[kControl] >> kTypeShift) & 0xF;
    const bool volume = type == 3;
    // A linear surface given as itself: its levels one after another, each
    // holding all its slices, the rows of each padded to 256 bytes (a
    // chain's rows those of the power of two above level 0, halved per
    // level).
    if (!s->tiled) {
        if (level && !chain) return false;
        const uint32_t levels = chain ? std::max(level + 1, 2u) : 1;
        const SimLevelPlace place = simTextureLevel(s->width, s->height, s->bits, false, levels, level);
        const uint64_t offset = simChainLevelOffset(s->width, s->height, s->bits, false, levels, level, count, volume);
        s->width = place.pitch;
        s->height = place.rows;
        s->levelOffset = offset + uint64_t(slice) * sliceBytes(*s);
        return true;
    }
    if (level && (!chain || (count != 1 && type != 5 && type != 6 && !volume))) return false;
    if (level) {
        // An array's levels each hold all its layers before the next
        // starts; a volume's each hold their slices, the depth halving.
        const SimLevelPlace place = simTextureLevel(s->width, s->height, s->bits, true, level + 1, level);
        const uint64_t offset =
            simChainLevelOffset(s->width, s->height, s->bits, true, level + 1, level, count, volume);
        s->width = place.pitch;
        s->height = place.rows;
        s->levelOffset = offset + uint64_t(slice) * sliceBytes(*s);
        return true;
    }
    simSurfaceLevel0(s, chain);
    s->levelOffset = uint64_t(slice) * sliceBytes(*s);
    return true;
}

// The side's bytes: its patched address, then the level's offset.
bool placeSide(const SimAddressAt& resolve, size_t word, Side* s) {
    if (!resolve(word, &s->bytes, &s->size) || s->levelOffset >= s->size) return false;
    s->bytes += s->levelOffset;
    s->size -= s->levelOffset;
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
// holds them. The three fill-colour registers hold up to 96 bits of a pixel,
// the last register its lowest word; a wider pixel's bits above them are 0.
bool surfaceFill(const uint32_t* block, const uint32_t* command, const SimAddressAt& resolve, size_t dstAddress) {
    Side dst;
    if (!readSide(block, kDstLayout, kDstFormat, &dst) || dst.bits > 128) return false;
    if (block[kFillColourHeader] != kFillColourRegs) return false;
    if (!placeSide(resolve, dstAddress, &dst)) return false;
    Rect r{};
    if (!readRect(command[1], command[2], &r)) return false;
    const int64_t x0 = r.x0 + signed15(command[3] & 0x7FFF), y0 = r.y0 + signed15((command[3] >> 16) & 0x7FFF);
    SimSpans spans;
    if (!simSurfaceSpans(dst, x0, y0, r.width, r.height, &spans)) return false;
    const uint32_t colour[4] = {block[kFillColour], block[kFillColour - 1], block[kFillColour - 2], 0};
    uint8_t pixel[sizeof colour];
    std::memcpy(pixel, colour, sizeof pixel);
    simFillSpans(dst.bytes, spans, pixel);
    return true;
}

// The source pixels of a surface copy, read whole before any is written so
// that copies within one allocation see the source as it was. The sides'
// addresses are the patched dwords at dstAddress and srcAddress.
bool surfaceCopy(const uint32_t* block, const uint32_t* command, const SimAddressAt& resolve, size_t dstAddress,
                 size_t srcAddress) {
    if (block[kFillWord] & kFillBit) return surfaceFill(block, command, resolve, dstAddress);
    Side dst, src;
    if (!readSide(block, kDstLayout, kDstFormat, &dst) || !readSide(block + kSideWords, kSrcLayout, kSrcFormat, &src))
        return false;
    if (dst.bits != src.bits) return false;
    if (!placeSide(resolve, dstAddress, &dst) || !placeSide(resolve, srcAddress, &src)) return false;
    Rect r{};
    if (!readRect(command[1], command[2], &r)) return false;
    const int64_t dx = signed15(command[3] & 0x7FFF), dy = signed15((command[3] >> 16) & 0x7FFF);
    SimSpans from, to;
    if (!simSurfaceSpans(src, r.x0, r.y0, r.width, r.height, &from) ||
        !simSurfaceSpans(dst, r.x0 + dx, r.y0 + dy, r.width, r.height, &to))
        return false;
    uint64_t fromFirst, fromEnd, toFirst, toEnd;
    simSpansExtent(from, &fromFirst, &fromEnd);
    simSpansExtent(to, &toFirst, &toEnd);
    const uintptr_t srcAt = uintptr_t(src.bytes), dstAt = uintptr_t(dst.bytes);
    if (srcAt + fromEnd <= dstAt + toFirst || dstAt + toEnd <= srcAt + fromFirst) {
        // Apart: nothing written can be read afterwards, so the pixels go
        // straight across (a read-back's rectangle may be a quarter of a
        // gigabyte, a fresh temporary of that size costs more than the copy).
        simCopySpans(dst.bytes, to, src.bytes, from);
        return true;
    }
    std::vector<uint8_t> pixels(uint64_t(r.width) * r.height * (src.bits / 8));
    simReadSpans(src.bytes, from, pixels.data());
    simWriteSpans(dst.bytes, to, pixels.data());
    return true;
}

bool immediateCopy(const uint32_t* block, const uint32_t* command, size_t followingWords, const SimAddressAt& resolve,
                   size_t dstAddress) {
    Side dst;
    if (!readSide(block, kDstLayout, kDstFormat, &dst)) return false;
    if (block[kSideWords] != kSrcLayout || block[kSideWords + kFormatHeader] != kSrcFormat) return false;
    if (simFormatBits(block[kSideWords + kFormat]) != dst.bits) return false;
    if (!placeSide(resolve, dstAddress, &dst)) return false;
    Rect r{};
    if (followingWords < 2 || !readRect(command[1], command[2], &r)) return false;
    const uint32_t bytes = dst.bits / 8;
    const uint64_t rowBytes = uint64_t(r.width) * bytes;
    if (rowBytes * r.height > uint64_t(followingWords - 2) * 4) return false;
    SimSpans spans;
    if (!simSurfaceSpans(dst, r.x0, r.y0, r.width, r.height, &spans)) return false;
    simWriteSpans(dst.bytes, spans, reinterpret_cast<const uint8_t*>(command + 3));
    return true;
}

// The clear's words around its render-target address: looked for this far.
constexpr size_t kClearReach = 1024;
constexpr uint32_t kRectVariantBit = 1u << clrw::kRectVariantShift;

// A colour clear drawn through render target 0: the target's format, size
// and control words come before its address, the clear value and the
// rectangle (right and bottom inclusive) after it.
struct ClearDraw {
    uint32_t format = 0, size = 0, control = 0, level = 0, slices = 1, slice = 0;
    uint32_t value[4] = {};
    uint32_t rect[2] = {};
    size_t next = 0;  // the word after the rectangle
    bool haveTarget = false, haveValue = false, haveRect = false;
};

// Moves a surface of level 0 to slice `slice`. False when the slice lies
// past the allocation.
bool toSlice(Side* s, uint32_t slice) {
    if (slice == 0) return true;
    const uint64_t offset = sliceBytes(*s) * slice;
    if (offset >= s->size) return false;
    s->bytes += offset;
    s->size -= offset;
    return true;
}

// The slice word, clear value and rectangle of one slice of a clear, from
// word `from` up to the next target's address. A clear of several slices
// sets its target up once and then gives each slice its own three; past the
// first, a rectangle counts only after a slice word.
bool clearSlice(const std::vector<uint32_t>& w, size_t commandWords, size_t from, bool needSlice, ClearDraw* c) {
    bool sawSlice = !needSlice;
    c->haveRect = false;
    for (size_t i = from; i < commandWords && i - from < kClearReach; ++i) {
        const uint32_t word = w[i];
        if (word == clrw::kTargetAddress || word == clrw::kDepthAddress || word == clrw::kStencilAddress) break;
        if (word == clrw::kTargetSlice && i + 1 < commandWords) {
            c->slice = w[i + 1] >> 12;
            sawSlice = true;
        } else if (word == clrw::kClearValueBlock && i + 4 < commandWords) {
            std::memcpy(c->value, &w[i + 1], sizeof c->value);
            c->haveValue = true;
        } else if (((word & ~kRectVariantBit) == clrw::kRectColorLinear ||
                    (word & ~kRectVariantBit) == clrw::kRectColorTiled) &&
                   i + 2 < commandWords) {
            if (!sawSlice) return false;
            c->rect[0] = w[i + 1];
            c->rect[1] = w[i + 2];
            c->next = i + 3;
            c->haveRect = true;
            break;
        }
    }
    return c->haveValue && c->haveRect;
}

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
            c->slices = std::max<uint32_t>(w[i + 1] & kSurfaceCount, 1);
        }
        if (c->haveTarget && haveControl) break;
    }
    return c->haveTarget && haveControl && clearSlice(w, commandWords, address + 1, false, c);
}

// The spans of a clear's rectangle (right and bottom inclusive); false when
// part of it lies outside.
bool clearSpans(const Side& dst, const uint32_t rect[2], SimSpans* spans) {
    const uint32_t left = rect[0] & 0xFFFF, right = rect[0] >> 16;
    const uint32_t top = rect[1] & 0xFFFF, bottom = rect[1] >> 16;
    if (right < left || bottom < top) return false;
    return simSurfaceSpans(dst, left, top, right - left + 1, bottom - top + 1, spans);
}

// Hands each pixel of the spans to `put`.
template <typename Put>
void eachPixel(const Side& dst, const SimSpans& spans, const Put& put) {
    for (const uint64_t row : spans.rows)
        for (const SimSpans::Run& run : spans.runs)
            for (uint32_t k = 0; k < run.count; ++k) put(dst.bytes + row + run.offset + uint64_t(k) * spans.bytes);
}

// The samples of each pixel of a clear's target (log2): the sample code
// its set-up writes to the multisample control before the address.
uint32_t clearSamples(const std::vector<uint32_t>& w, size_t address) {
    for (size_t i = address - 1; i-- > 0 && address - i < kClearReach;)
        if (w[i] == clrw::kMsaaControl && i + 1 < address) return std::min<uint32_t>(w[i + 1] & 7, 4);
    return 0;
}

// Hands every sample of each pixel of a clear's rectangle (right and
// bottom inclusive) of a multisample target to `put`; false when part of it
// lies outside.
template <typename Put>
bool eachSample(const Side& dst, const uint32_t rect[2], const Put& put) {
    const uint32_t left = rect[0] & 0xFFFF, right = rect[0] >> 16;
    const uint32_t top = rect[1] & 0xFFFF, bottom = rect[1] >> 16;
    if (right < left || bottom < top || right >= dst.width || bottom >= dst.height) return false;
    // The layout's address tables place each sample where simSurfaceSample
    // does, without working out its tile again for every sample.
    SimSurfaceOffsets offsets;
    offsets.take(dst);
    const bool tables = offsets.addressed();
    for (uint32_t y = top; y <= bottom; ++y)
        for (uint32_t x = left; x <= right; ++x)
            for (uint32_t k = 0; k < 1u << dst.msaa; ++k) {
                uint8_t* p = tables ? offsets.sample(dst, x, y, k) : simSurfaceSample(dst, x, y, k);
                if (!p) return false;
                put(p);
            }
    return true;
}

}  // namespace

bool runColourClear(const std::vector<uint32_t>& w, size_t commandWords, size_t address, const SimAddressAt& resolve) {
    if (address == 0 || address >= commandWords || w[address - 1] != clrw::kTargetAddress) return false;
    ClearDraw c;
    if (!findClear(w, commandWords, address, &c)) return false;
    Side target;
    target.bits = simFormatBits(c.format);
    target.width = c.size & 0x7FFF;
    target.height = (c.size >> 15) & 0x7FFF;
    target.tiled = (c.control & kControlTiled) != 0;
    target.msaa = clearSamples(w, address);
    if (target.bits < 8 || target.bits % 8 != 0 || target.bits > 128 || !simTiledSizeKnown(target.bits)) return false;
    const bool chain = (c.control & kControlChain) != 0;
    if (c.level && target.msaa) return false;
    if (c.level) {
        // A later level of a level chain: of a surface of one slice, or of
        // an array (resource types 5 and 6), whose levels each hold all
        // layers before the next level starts.
        const uint32_t type = (c.control >> kTypeShift) & 0xF;
        if (!chain || (c.slices != 1 && type != 5 && type != 6 && type != 3)) return false;
        const SimLevelPlace place =
            simTextureLevel(target.width, target.height, target.bits, target.tiled, c.level + 1, c.level);
        target.levelOffset = simChainLevelOffset(target.width, target.height, target.bits, target.tiled, c.level + 1,
                                                 c.level, c.slices, type == 3);
        target.width = place.pitch;
        target.height = place.rows;
    } else if (target.tiled) {
        simSurfaceLevel0(&target, chain);
    }
    if (!resolve(address, &target.bytes, &target.size) || target.levelOffset >= target.size) return false;
    target.bytes += target.levelOffset;
    target.size -= target.levelOffset;
    // The target's write mask (red, green, blue, alpha from bit 2): a
    // partial one keeps the other channels of every pixel.
    const uint32_t mask = (c.control >> 2) & 0xF, format = c.format & 0x1FF;
    bool wrote = false;
    do {
        Side dst = target;
        if (!toSlice(&dst, c.slice)) break;
        uint8_t pixel[sizeof c.value];
        std::memcpy(pixel, c.value, sizeof pixel);
        uint32_t channels[4] = {};
        if (mask != 0xF && !simReadTexel(format, pixel, channels)) break;
        const auto put = [&](uint8_t* p) {
            if (mask == 0xF)
                std::memcpy(p, pixel, dst.bits / 8);
            else
                simWriteTexel(format, channels, mask, p);
        };
        if (dst.msaa) {
            if (!eachSample(dst, c.rect, put)) break;
            wrote = true;
            continue;
        }
        SimSpans spans;
        if (!clearSpans(dst, c.rect, &spans)) break;
        if (mask == 0xF)
            simFillSpans(dst.bytes, spans, pixel);
        else
            eachPixel(dst, spans, put);
        wrote = true;
    } while (clearSlice(w, commandWords, c.next, true, &c));
    return wrote;
}

namespace {
constexpr uint32_t kRangeBlocksMask = clrw::kRangeMaxBlocks << 3;
}  // namespace

bool simRangeCommand(uint32_t word) { return (word & ~kRangeBlocksMask) == clrw::kRange; }

bool runRangeFill(const std::vector<uint32_t>& w, size_t commandWords, size_t address, uint32_t formatWord,
                  const SimAddressAt& resolve, std::string* stopped) {
    if (address == 0 || address + 3 >= commandWords || w[address - 1] != clrw::kAddressPair ||
        !simRangeCommand(w[address + 1]))
        return false;
    if (simVideoFormat(formatWord)) return false;
    const uint64_t bytes = uint64_t((w[address + 1] & kRangeBlocksMask) >> 3) * clrw::kRangeBlockBytes;
    const uint32_t value = w[address + 3], code = value >> 28;
    if (code == clrw::kRangeUncompressed >> 28 && (value & 0x0FFFFFFF) == 0) return true;
    const uint32_t bits = simFormatBits(formatWord);
    const bool known = (value & 0x0FFFFFFF) == 0 && (code == 0 || code == 13 || (code == 14 && bits % 32 == 0));
    char why[128];
    if (!known) {
        snprintf(why, sizeof why, "range fill value 0x%08X on %u-bit pixels has no pattern", value, bits);
        if (stopped) *stopped = why;
        return true;
    }
    uint8_t* p = nullptr;
    uint64_t size = 0;
    if (!resolve(address, &p, &size) || bytes > size) {
        snprintf(why, sizeof why, "range fill of %llu bytes leaves its allocation", (unsigned long long)bytes);
        if (stopped) *stopped = why;
        return true;
    }
    if (code != 14) {
        std::memset(p, code == 0 ? 0xFF : 0, bytes);
        return true;
    }
    constexpr uint32_t kOpaqueBlack = 0xFF000000u;
    for (uint64_t at = 0; at + 4 <= bytes; at += 4) std::memcpy(p + at, &kOpaqueBlack, 4);
    return true;
}

bool runDepthStencilClear(const std::vector<uint32_t>& w, size_t commandWords, size_t address,
                          const SimAddressAt& resolve) {
    if (address == 0 || address >= commandWords) return false;
    const bool depth = w[address - 1] == clrw::kDepthAddress;
    if (!depth && w[address - 1] != clrw::kStencilAddress) return false;
    // The size, buffer-information and level words follow the address; the
    // stencil write mask comes before it.
    uint32_t size = 0, info = 0, mip = 0, mask = 0xFF;
    bool haveSize = false;
    constexpr uint32_t kMipInfo = cmdRegWriteMasked(hwreg::Depth_Mip_Info);
    for (size_t i = address - 1; !depth && i-- > 0 && address - i < kClearReach;) {
        if (w[i] == clrw::kStencilMask && i + 1 < address) {
            mask = (w[i + 1] >> 1) & 0xFF;
            break;
        }
    }
    const uint32_t rectWord = depth ? clrw::kRectDepth : clrw::kRectStencil;
    // One slice's slice word, value and rectangle from word `from`; past the
    // first slice a rectangle counts only after a slice word.
    struct Slice {
        uint32_t slice = 0, value = 0, rect[2] = {};
        size_t next = 0;
        bool haveValue = false;
    } one;
    auto slice = [&](size_t from, bool first) {
        bool sawSlice = first;
        for (size_t i = from; i + 1 < commandWords && i - from < kClearReach; ++i) {
            const uint32_t word = w[i];
            if (word == clrw::kDepthAddress || word == clrw::kStencilAddress || word == clrw::kTargetAddress) break;
            if (first && word == clrw::kDepthSize && !haveSize) {
                size = w[i + 1];
                haveSize = true;
            } else if (first && word == clrw::kDepthBufferInfo) {
                info = w[i + 1];
            } else if (first && word == kMipInfo) {
                mip = w[i + 1];
            } else if (word == clrw::kDepthSlices) {
                one.slice = w[i + 1] >> 12;
                sawSlice = true;
            } else if (word == clrw::kClearValueBlock) {
                one.value = w[i + 1];
                one.haveValue = true;
            } else if ((word & ~kRectVariantBit) == rectWord && i + 2 < commandWords) {
                if (!sawSlice) return false;
                one.rect[0] = w[i + 1];
                one.rect[1] = w[i + 2];
                one.next = i + 3;
                return one.haveValue;
            }
        }
        return false;
    };
    if (!slice(address + 1, true) || !haveSize) return false;
    Side target;
    const uint32_t kind = (info >> 18) & 3;
    target.bits = !depth ? 8 : kind == 0 ? 16 : 32;
    target.width = size & 0x7FFF;
    target.height = (size >> 15) & 0x7FFF;
    target.tiled = true;
    target.msaa = clearSamples(w, address);
    // A level past the first of a chain (the level in bits 1-4 of the
    // level word, the resource type in bits 23-26) lies where the texture
    // chain puts it: an array's levels hold all its layers, a volume's their
    // own slices.
    const uint32_t level = (mip >> 1) & 0xF;
    if (level && target.msaa) return false;
    if (level) {
        if (!(mip & 1)) return false;
        const uint32_t slices = std::max<uint32_t>(info & kSurfaceCount, 1);
        const SimLevelPlace place = simTextureLevel(target.width, target.height, target.bits, true, level + 1, level);
        target.levelOffset = simChainLevelOffset(target.width, target.height, target.bits, true, level + 1, level,
                                                 slices, ((mip >> 23) & 0xF) == 3);
        target.width = place.pitch;
        target.height = place.rows;
    } else {
        simSurfaceLevel0(&target, (mip & 1) != 0);
    }
    if (!resolve(address, &target.bytes, &target.size) || target.levelOffset >= target.size) return false;
    target.bytes += target.levelOffset;
    target.size -= target.levelOffset;
    bool wrote = false;
    do {
        Side dst = target;
        if (!toSlice(&dst, one.slice)) break;
        const uint32_t value = one.value;
        auto put = [&](uint8_t* p) {
            if (!depth) {
                *p = uint8_t((*p & ~mask) | (value & mask));
            } else if (dst.bits == 16 || kind == 2) {
                std::memcpy(p, &value, dst.bits / 8);
            } else {
                // 24 bits of depth under a byte the clear keeps.
                uint32_t word;
                std::memcpy(&word, p, 4);
                word = (word & 0xFF000000u) | (value & 0xFFFFFFu);
                std::memcpy(p, &word, 4);
            }
        };
        if (dst.msaa) {
            if (!eachSample(dst, one.rect, put)) break;
            wrote = true;
            continue;
        }
        SimSpans spans;
        if (!clearSpans(dst, one.rect, &spans)) break;
        if (depth && (dst.bits == 16 || kind == 2)) {
            uint8_t pixel[4];
            std::memcpy(pixel, &value, sizeof pixel);
            simFillSpans(dst.bytes, spans, pixel);
        } else if (!depth && mask == 0xFF) {
            const uint8_t pixel = uint8_t(value);
            simFillSpans(dst.bytes, spans, &pixel);
        } else {
            eachPixel(dst, spans, [&](uint8_t* p) {
                if (!depth) {
                    *p = uint8_t((*p & ~mask) | (value & mask));
                } else {
                    // 24 bits of depth under a byte the clear keeps.
                    uint32_t word;
                    std::memcpy(&word, p, 4);
                    word = (word & 0xFF000000u) | (value & 0xFFFFFFu);
                    std::memcpy(p, &word, 4);
                }
            });
        }
        wrote = true;
    } while (slice(one.next, false));
    return wrote;
}

bool sim2DCommandWord(uint32_t word) {
    return word == kDstLayout || word == clrw::kTargetAddress || word == clrw::kDepthAddress ||
           word == clrw::kStencilAddress;
}

bool run2DCopy(const std::vector<uint32_t>& w, size_t commandWords, size_t address, const SimAddressAt& resolve,
               std::string* stopped, Sim2DRun* run) {
    if (address == 0 || address >= commandWords || w[address - 1] != kDstLayout) return false;
    const size_t blockAt = address - 1;
    Sim2DRun ran{address, 0};
    // What a command that cannot be carried out was, for its message.
    auto side = [&](const uint32_t* words) {
        return "format " + std::to_string(words[kFormat] & 0x1FF) + " (" +
               std::to_string(simFormatBits(words[kFormat])) + " bits, layout words " +
               std::to_string(words[kLayout0]) + ", " + std::to_string(words[kLayout1]) + ")";
    };
    auto finish = [&](const std::string& what) {
        if (stopped && !what.empty()) *stopped = "the 2D engine's " + what + " is not carried out";
        if (run) *run = ran;
        return true;
    };
    const size_t immediateAt = blockAt + kImmediateBlockWords;
    if (immediateAt < commandWords && (w[immediateAt] & kImmediateMask) == kImmediateWord) {
        const size_t following = w[immediateAt] & 0xFFF;
        if (immediateAt + following < commandWords) {
            ran.end = immediateAt + following + 1;
            if (immediateCopy(&w[blockAt], &w[immediateAt], following, resolve, address)) {
                ran.copies = 1;
                return finish("");
            }
            return finish("immediate copy into " + side(&w[blockAt]));
        }
    }
    if (blockAt + kCopyBlockWords > commandWords) return false;
    // The copies that follow the block, each reading the registers as the
    // writes between them left them: a side's address (the dword after the
    // write is patched) and its slice word.
    std::array<uint32_t, kCopyBlockWords> regs;
    std::copy(w.begin() + long(blockAt), w.begin() + long(blockAt + kCopyBlockWords), regs.begin());
    size_t dstAt = address, srcAt = address + kSideWords;
    size_t i = blockAt + kCopyBlockWords;
    while (i < commandWords) {
        const uint32_t word = w[i];
        if ((word & ~kCopyFlagBits) == kCopyWord && i + 3 < commandWords) {
            ran.end = i + 4;
            if (!surfaceCopy(regs.data(), &w[i], resolve, dstAt, srcAt)) {
                if (regs[kFillWord] & kFillBit) return finish("fill of " + side(regs.data()));
                return finish("surface copy from " + side(regs.data() + kSideWords) + " to " + side(regs.data()));
            }
            ++ran.copies;
            i += 4;
            continue;
        }
        if (i + 1 >= commandWords) break;
        if (word == kDstAddress) {
            dstAt = i + 1;
        } else if (word == kSrcAddress) {
            srcAt = i + 1;
        } else if (word == kDstSlice) {
            regs[kLayout1] = w[i + 1];
        } else if (word == kSrcSlice) {
            regs[kSideWords + kLayout1] = w[i + 1];
        } else {
            break;
        }
        // The writes belong to the run only when a copy follows them.
        i += 2;
    }
    if (ran.copies) return finish("");
    // A block of both sides with no copy the engine knows after it: the
    // command is one this model does not run.
    if (w[blockAt + kFormatHeader] == kDstFormat && w[blockAt + kSideWords] == kSrcLayout &&
        w[blockAt + kSideWords + kFormatHeader] == kSrcFormat) {
        ran.end = std::max(ran.end, blockAt + kCopyBlockWords);
        char word[16] = "none";
        if (i < commandWords) std::snprintf(word, sizeof word, "0x%08x", w[i]);
        return finish("command after the register block (" + std::string(word) + " at word " + std::to_string(i) + ")");
    }
    return false;
}

}  // namespace simgpu
