// JPEG baseline pictures of the decode engine (sim_video_decode.h).
//
// The descriptor the JPEG decode device writes (its SurCmd allocation) is
// read word by word: the picture and MCU size, the component count, the
// table selectors, the restart interval, the quantisation tables (behind
// the descriptor, each zig-zag step at its place of the up-right diagonal
// scan), the Huffman area (the engine's lookup
// trees) and the addresses of the scan and the output surface. From them
// the engine writes a JFIF stream (SOI, DQT, SOF0, DHT, DRI, SOS, the scan,
// EOI), decodes it with libjpeg-turbo into planes (the integer IDCT) and
// stores the planes in the output surface.
//
// The trees are turned back into code counts and symbols by walking every
// 16-bit code through them as the engine does: the codes of a canonical
// table follow one another in code order with lengths that never shrink,
// so the walk stops at the first code that breaks that order, repeats a
// symbol or names one a DC table cannot hold (above 15), which is where the
// table's free code space begins.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

#include "Server/vpm/Video/vpm_decode_jpeg.h"
#include "platform/kinterface/sim_video_decode.h"
#include "platform/kinterface/sim_vpp.h"

namespace simgpu {

namespace {

// Words of the picture descriptor.
enum DescriptorWord : uint32_t {
    kMcuCount = 0,         // MCU columns - 1 (bits 0-15), rows - 1 (16-31)
    kScanKind = 1,         // progressive (bit 0), components (4-5), scans (8-15), scan index (16-23)
    kTables = 2,           // MCU format (0-2), blocks - 1 (4-6), quantisation tables - 1 (8-9)
    kSpectral = 5,         // Ss, Se, Ah, Al (a byte each)
    kDcSelectors = 6,      // two bits a component
    kAcSelectors = 7,      // two bits a component
    kFirstMcu = 8,         // x (bits 0-8) and y (9-17) of the scan's first MCU
    kScanAddress = 10,     // the scan's address (two words)
    kScanBytes = 12,       // the scan and the zero tail after it
    kControl = 13,         // bit 26: 4 KiB swizzle; bit 31: the output surface is compressed
    kHuffmanAddress = 14,  // the Huffman area's address (two words)
    kTreeStarts = 16,      // four words: byte offset of DC 0, DC 1, AC 0, AC 1 in the area
    kOutput = 20,          // MCU format (0-2), output format (bits 3 and 11), quantisation selectors (18-23)
    kPictureSize = 22,     // width - 1 (bits 0-14), height - 1 (16-30)
    kHuffmanBytes = 23,    // bytes of the area in use
    kSampling = 24,        // component 0's horizontal (0-2) and vertical (4-6) factor
    kRestartInterval = 32,
    kTargetAddress = 34,  // the output surface's address (two words)
    kDescriptorWords = 36,
};

uint32_t field(uint32_t word, uint32_t lo, uint32_t bits) { return (word >> lo) & ((1u << bits) - 1); }

// Where the engine keeps step k of a quantisation table's zig-zag order:
// the position of step k of the up-right diagonal scan.
constexpr uint8_t kQuantPlace[64] = {0,  8,  1,  16, 9,  2,  24, 17, 10, 3,  32, 25, 18, 11, 4,  40,
                                     33, 26, 19, 12, 5,  48, 41, 34, 27, 20, 13, 6,  56, 49, 42, 35,
                                     28, 21, 14, 7,  57, 50, 43, 36, 29, 22, 15, 58, 51, 44, 37, 30,
                                     23, 59, 52, 45, 38, 31, 60, 53, 46, 39, 61, 54, 47, 62, 55, 63};

struct HuffmanTable {
    uint8_t bits[16] = {};
    std::vector<uint8_t> values;
};

// The engine's walk of one code (the 16 bits of `code`, first bit highest)
// through the tree at entry `root` of the area: the symbol and the bits it
// took, false where the walk leaves the area or the 16 bits.
bool walkTree(const uint16_t* entries, uint32_t count, uint32_t root, uint32_t code, uint8_t* symbol,
              uint32_t* length) {
    if (root >= count) return false;
    uint32_t node = entries[root];
    const uint32_t base = 2 * (node & 0x3FF);  // the root word names its block's dword
    uint32_t position = 0, used = 0;
    for (;;) {
        const uint32_t kind = (node >> 10) & 3, width = node >> 12;
        if (width == 0) return false;
        auto bit = [&](uint32_t k) { return (code >> (15 - k)) & 1u; };
        uint32_t child = 0, take = 0;
        if (kind == 0) {
            if (used + width > 16) return false;
            for (uint32_t k = 0; k < width; ++k) child = child << 1 | bit(used + k);
            take = width;
        } else if (kind == 1) {
            while (child < width && used + child < 16 && bit(used + child)) ++child;
            take = child < width ? child + 1 : width;
            if (used + take > 16) return false;
        } else {
            return false;
        }
        used += take;
        const uint32_t at = base + position + child;
        if (at >= count) return false;
        const uint16_t entry = entries[at];
        if (entry >> 12 == 0) {
            if (entry > 0xFF) return false;
            *symbol = uint8_t(entry);
            *length = used;
            return true;
        }
        node = entry;
        position = entry & 0x3FF;
    }
}

// The code counts and symbols of the tree at byte `start` of the area.
bool readTable(const uint8_t* area, uint32_t areaBytes, uint32_t start, uint32_t maxSymbols, uint32_t maxSymbol,
               HuffmanTable* t, std::string* why) {
    std::vector<uint16_t> entries(areaBytes / 2);
    if (!entries.empty()) std::memcpy(entries.data(), area, entries.size() * 2);
    if (start % 4 || start / 2 >= entries.size()) {
        *why =
            "tree start " + std::to_string(start) + " lies outside the area of " + std::to_string(areaBytes) + " bytes";
        return false;
    }
    bool seen[256] = {};
    uint32_t last = 1;
    for (uint32_t code = 0; code < 65536;) {
        uint8_t symbol = 0;
        uint32_t length = 0;
        if (!walkTree(entries.data(), uint32_t(entries.size()), start / 2, code, &symbol, &length)) break;
        if (length < last || seen[symbol] || symbol > maxSymbol || t->values.size() == maxSymbols) break;
        seen[symbol] = true;
        last = length;
        ++t->bits[length - 1];
        t->values.push_back(symbol);
        code += 1u << (16 - length);
    }
    if (t->values.empty()) {
        *why = "the tree at byte " + std::to_string(start) + " holds no code";
        return false;
    }
    return true;
}

void put16(std::vector<uint8_t>& s, uint32_t v) {
    s.push_back(uint8_t(v >> 8));
    s.push_back(uint8_t(v));
}
void marker(std::vector<uint8_t>& s, uint8_t m, uint32_t payload) {
    s.push_back(0xFF);
    s.push_back(m);
    put16(s, payload + 2);
}

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* e = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, e->text);
    longjmp(e->jump, 1);
}
void onMessage(j_common_ptr, int) {}  // warnings: the stream is the engine's own

// The decoded planes of a picture, each padded to whole MCUs.
struct Planes {
    uint32_t components = 0;
    uint32_t width[3] = {}, height[3] = {};
    std::vector<uint8_t> plane[3];
};

bool decodeStream(const std::vector<uint8_t>& stream, Planes* out, std::string* why) {
    jpeg_decompress_struct info;
    ErrorManager err;
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = onMessage;
    err.text[0] = 0;
    // Everything with a destructor lives before the jump point: the error
    // exit's jump must not leave an object behind unreleased.
    std::vector<JSAMPROW> rows[3];
    jpeg_create_decompress(&info);
    if (setjmp(err.jump)) {
        *why = std::string("the rebuilt stream was refused: ") + err.text;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&info, TRUE);
    info.raw_data_out = TRUE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    out->components = uint32_t(info.num_components);
    const uint32_t mcuRows = uint32_t(info.max_v_samp_factor) * DCTSIZE;
    for (uint32_t c = 0; c < out->components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        out->width[c] = info.MCUs_per_row * uint32_t(comp.h_samp_factor) * DCTSIZE;
        out->height[c] = info.total_iMCU_rows * uint32_t(comp.v_samp_factor) * DCTSIZE;
        if (info.comps_in_scan == 1 && out->components == 1) {
            out->width[c] = comp.width_in_blocks * DCTSIZE;
            out->height[c] =
                ((comp.height_in_blocks + comp.v_samp_factor - 1) / comp.v_samp_factor) * comp.v_samp_factor * DCTSIZE;
        }
        out->plane[c].assign(size_t(out->width[c]) * out->height[c], 0);
        rows[c].resize(size_t(comp.v_samp_factor) * DCTSIZE);
    }
    JSAMPARRAY planes[3] = {};
    for (uint32_t c = 0; c < out->components; ++c) planes[c] = rows[c].data();
    while (info.output_scanline < info.output_height) {
        const uint32_t row = info.output_scanline / mcuRows;
        for (uint32_t c = 0; c < out->components; ++c) {
            const uint32_t per = uint32_t(rows[c].size());
            for (uint32_t k = 0; k < per; ++k) {
                const uint32_t y = row * per + k;
                rows[c][k] = out->plane[c].data() + size_t(y < out->height[c] ? y : out->height[c] - 1) * out->width[c];
            }
        }
        if (jpeg_read_raw_data(&info, planes, mcuRows) == 0) {
            *why = "the rebuilt stream ended inside the scan";
            jpeg_abort_decompress(&info);
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool decodeJpegPicture(const VideoDecodeJob& job, VideoFault& fault) {
    if (job.descriptor.size < JPEG_QUANT_OFFSET + 4 * JPEG_QUANT_TABLE_BYTES ||
        job.descriptor.size < kDescriptorWords * 4)
        return fault("the picture descriptor's allocation holds " + std::to_string(job.descriptor.size) + " bytes");
    uint32_t d[kDescriptorWords];
    std::memcpy(d, job.descriptor.bytes, sizeof d);

    const uint32_t components = field(d[kScanKind], 4, 2);
    if (field(d[kScanKind], 0, 1)) return fault("picture word 1: a progressive picture");
    if (components != 1 && components != 3)
        return fault("picture word 1: " + std::to_string(components) + " components");
    if (field(d[kScanKind], 8, 8) != 1 || field(d[kScanKind], 16, 8) != 0)
        return fault("picture word 1: scan " + std::to_string(field(d[kScanKind], 16, 8)) + " of " +
                     std::to_string(field(d[kScanKind], 8, 8)));
    if (d[kSpectral] != (63u << 8))
        return fault("picture word 5: the scan is not a baseline scan (Ss 0, Se 63, Ah Al 0)");
    if (d[kFirstMcu] != 0) return fault("picture word 8: the scan does not start at the first MCU");
    const uint32_t width = field(d[kPictureSize], 0, 15) + 1, height = field(d[kPictureSize], 16, 15) + 1;
    const uint32_t hs = field(d[kSampling], 0, 3), vs = field(d[kSampling], 4, 3);
    if (hs < 1 || hs > 4 || vs < 1 || vs > 4)
        return fault("picture word 24: sampling factors " + std::to_string(hs) + "x" + std::to_string(vs));
    const uint32_t outputFormat = field(d[kOutput], 3, 1) | field(d[kOutput], 11, 1) << 1;
    const uint32_t quantTables = field(d[kTables], 8, 2) + 1;

    // The tables the components select must be there.
    HuffmanTable tables[4];  // DC 0, DC 1, AC 0, AC 1
    bool present[4] = {true, d[kTreeStarts + 1] != 0, true, d[kTreeStarts + 3] != 0};
    VideoSpan area;
    if (!job.descriptorAddress(kHuffmanAddress, &area)) return fault("picture word 14: no Huffman area address");
    const uint32_t areaBytes = d[kHuffmanBytes];
    if (areaBytes == 0 || areaBytes > JPEG_HUFFMAN_AREA_BYTES || areaBytes > area.size)
        return fault("picture word 23: a Huffman area of " + std::to_string(areaBytes) + " bytes");
    for (uint32_t k = 0; k < 4; ++k) {
        if (!present[k]) continue;
        std::string why;
        if (!readTable(area.bytes, areaBytes, d[kTreeStarts + k], k < 2 ? 16 : 162, k < 2 ? 15 : 255, &tables[k], &why))
            return fault("picture word " + std::to_string(kTreeStarts + k) + ": " + why);
    }
    uint32_t quantSelector[3], dcSelector[3], acSelector[3];
    for (uint32_t c = 0; c < components; ++c) {
        quantSelector[c] = field(d[kOutput], 22 - 2 * c, 2);
        dcSelector[c] = field(d[kDcSelectors], 2 * c, 2);
        acSelector[c] = field(d[kAcSelectors], 2 * c, 2);
        if (quantSelector[c] >= quantTables)
            return fault("picture word 20: component " + std::to_string(c) + " selects quantisation table " +
                         std::to_string(quantSelector[c]) + " of " + std::to_string(quantTables));
        if (dcSelector[c] > 1 || !present[dcSelector[c]])
            return fault("picture word 6: component " + std::to_string(c) + " selects a missing DC table");
        if (acSelector[c] > 1 || !present[2 + acSelector[c]])
            return fault("picture word 7: component " + std::to_string(c) + " selects a missing AC table");
    }

    VideoSpan scan, target;
    if (!job.descriptorAddress(kScanAddress, &scan)) return fault("picture word 10: no scan address");
    if (!job.descriptorAddress(kTargetAddress, &target)) return fault("picture word 34: no output surface address");
    if (d[kScanBytes] < JPEG_BITS_TAIL || d[kScanBytes] > scan.size)
        return fault("picture word 12: a scan of " + std::to_string(d[kScanBytes]) + " bytes in " +
                     std::to_string(scan.size) + " bytes of the bitstream allocation");
    if (job.fetches.empty() || job.fetches[0].at.bytes != scan.bytes)
        return fault("slice fetch 0: it does not fetch the scan the descriptor names");
    const uint32_t scanBytes = d[kScanBytes] - JPEG_BITS_TAIL;

    // The stream.
    std::vector<uint8_t> s = {0xFF, 0xD8};
    const uint8_t* quant = job.descriptor.bytes + JPEG_QUANT_OFFSET;
    for (uint32_t t = 0; t < quantTables; ++t) {
        marker(s, 0xDB, 65);
        s.push_back(uint8_t(t));
        for (uint32_t k = 0; k < 64; ++k) {
            const uint8_t q = quant[t * JPEG_QUANT_TABLE_BYTES + kQuantPlace[k]];
            if (q == 0) return fault("quantisation table " + std::to_string(t) + ": a zero step");
            s.push_back(q);
        }
    }
    marker(s, 0xC0, 6 + 3 * components);
    s.push_back(8);
    put16(s, height);
    put16(s, width);
    s.push_back(uint8_t(components));
    for (uint32_t c = 0; c < components; ++c) {
        s.push_back(uint8_t(c + 1));
        s.push_back(uint8_t(c == 0 ? hs << 4 | vs : 0x11));
        s.push_back(uint8_t(quantSelector[c]));
    }
    for (uint32_t k = 0; k < 4; ++k) {
        if (!present[k]) continue;
        marker(s, 0xC4, 17 + uint32_t(tables[k].values.size()));
        s.push_back(uint8_t((k < 2 ? 0x00 : 0x10) | (k & 1)));
        s.insert(s.end(), tables[k].bits, tables[k].bits + 16);
        s.insert(s.end(), tables[k].values.begin(), tables[k].values.end());
    }
    const uint32_t restart = d[kRestartInterval];
    if (restart != 0 && restart != 0xFFFF) {
        if (restart > 0xFFFF) return fault("picture word 32: a restart interval of " + std::to_string(restart));
        marker(s, 0xDD, 2);
        put16(s, restart);
    }
    marker(s, 0xDA, 4 + 2 * components);
    s.push_back(uint8_t(components));
    for (uint32_t c = 0; c < components; ++c) {
        s.push_back(uint8_t(c + 1));
        s.push_back(uint8_t(dcSelector[c] << 4 | acSelector[c]));
    }
    s.push_back(0);
    s.push_back(63);
    s.push_back(0);
    s.insert(s.end(), scan.bytes, scan.bytes + scanBytes);
    s.push_back(0xFF);
    s.push_back(0xD9);

    // The surface: NV12 as wide and high as the MCUs. Rows lie a pitch of
    // whole 256 bytes apart, the chroma rows below the luma rows; a
    // compressed surface (control word bit 31) lies in the video tiles
    // (its pixels kept uncompressed here). The picture lies inside the MCU
    // grid and the grid inside the output surface's allocation, both
    // checked before the decode: the decoder's planes are as large as the
    // picture word says, up to 32768 x 32768, which no surface here holds.
    const bool gray = components == 1;
    const uint32_t mcuWidth = gray ? 8 : 8 * hs, mcuHeight = gray ? 8 : 8 * vs;
    const uint64_t surfaceWidth64 = (uint64_t(field(d[kMcuCount], 0, 16)) + 1) * mcuWidth;
    const uint64_t surfaceHeight64 = (uint64_t(field(d[kMcuCount], 16, 16)) + 1) * mcuHeight;
    if (width > surfaceWidth64 || height > surfaceHeight64)
        return fault("picture word 22: a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                     " past the MCU grid of picture word 0 (" + std::to_string(surfaceWidth64) + "x" +
                     std::to_string(surfaceHeight64) + ")");
    const bool tiled = field(d[kControl], 31, 1) != 0;
    const uint64_t pitch = (surfaceWidth64 + 255) / 256 * 256;
    const uint64_t rows = surfaceHeight64 + surfaceHeight64 / 2;
    const uint64_t needed = tiled ? pitch / 256 * ((rows + 255) / 256) * 65536 : pitch * rows;
    if (needed > target.size)
        return fault("picture word 34: the output surface holds " + std::to_string(target.size) + " bytes, not the " +
                     std::to_string(needed) + " of the picture");
    const uint32_t surfaceWidth = uint32_t(surfaceWidth64), surfaceHeight = uint32_t(surfaceHeight64);

    Planes planes;
    std::string why;
    if (!decodeStream(s, &planes, &why)) return fault(why);

    if (outputFormat != 1)
        return fault.engineLimit("picture word 20: output format " + std::to_string(outputFormat) +
                                 " (the engine writes NV12 only)");
    if (!gray && !(hs == 2 && vs == 2))
        return fault.engineLimit("picture word 24: sampling " + std::to_string(hs) + "x" + std::to_string(vs) +
                                 " into NV12 (the engine converts 4:2:0 and one-component pictures only)");
    auto at = [&](uint32_t x, uint32_t y, bool chroma) {
        if (tiled) return simVideoNv12Offset(x, y, chroma, surfaceWidth, surfaceHeight);
        return (chroma ? surfaceHeight + y : y) * pitch + x;
    };
    const uint32_t w = std::min(surfaceWidth, planes.width[0]), h = std::min(surfaceHeight, planes.height[0]);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            target.bytes[at(x, y, false)] = planes.plane[0][size_t(y) * planes.width[0] + x];
    for (uint32_t y = 0; y < h / 2; ++y)
        for (uint32_t x = 0; x < (w & ~1u); ++x) {
            uint8_t v = 0x80;
            if (!gray) {
                const Planes& p = planes;
                const uint32_t c = 1 + (x & 1), px = x / 2;
                if (px < p.width[c] && y < p.height[c]) v = p.plane[c][size_t(y) * p.width[c] + px];
            }
            target.bytes[at(x, y, true)] = v;
        }
    return true;
}

// JPEG baseline encode jobs (kind 132). The JPEG encode device's
// descriptor (its SurCmd allocation) names the output and the source in the
// same place: dword 2 is written twice, first with the output's address,
// then with the source's, and the engine reads both writes in that order.
// The other words: dword 5 the MCU grid (columns, rows), 6 the source
// (bit 31 BGRA, bit 18 packed YUYV; bits 21-22 the orientation), 8 the
// scan (bit 0 progressive, bits 4-5 the components), 9 the blocks of an
// MCU less one (bits 4-6) and the quantisation tables less one (bits 8-9),
// 10 the component of each block (two bits a block), 11 each component's
// quantisation table (component 0 in bits 22-23, 1 in 20-21, 2 in 18-19),
// 14 the code-word table (352 words, each code length << 16 | code: block
// 0 the luminance tables, block 1 the chrominance ones, the DC categories
// at words 0-11, EOB at 14, ZRL at 15, run/size at 16 x size + run), 16 the
// picture size less one, and from byte 256 the quantisation tables (each
// zig-zag step at its place of the up-right diagonal scan, as the decode
// tables lie). The MCU is what the blocks make: component 0's one, two or
// four blocks (8 x 8, 16 x 8 or 16 x 16 samples, in raster order) and one
// block of each other component, its samples the means over its share of
// the MCU. The source is linear, as the encoder's YUYV and BGRA sources
// are (two-byte elements of YUYV, a pixel each with the U of its pair at
// even and the V at odd pixels; four-byte elements of BGRA, converted with
// the JFIF matrix), each row the picture's width rounded up to whole
// macroblocks and then to 256 bytes; samples past the picture's right and
// bottom edges repeat its last column and row. Each
// block goes through the DCT of the standard (in double precision),
// rounded quantisation, and the Huffman codes of its block of the table:
// component 0 the luminance codes, the others the chrominance ones (the
// descriptor carries no Huffman selectors: the headers the driver writes
// name tables 0 and 1 that way). The scan (byte-stuffed, the last byte
// padded with one bits, no restart markers) goes behind the output's
// 32-byte header and its byte count into the output's first word; the
// driver's headers come before it and the end-of-image marker after it.
// A turned, progressive or otherwise unreadable picture stops with a
// message, its output's count left 0.
namespace {

constexpr uint32_t kEncodeHeader = 32;
constexpr uint32_t kCodeWords = 352, kCodeBlockWords = 176;
constexpr uint32_t kEncodeQuantOffset = 256;

uint32_t word32(const uint8_t* b, uint32_t dword) {
    uint32_t v;
    std::memcpy(&v, b + 4 * dword, 4);
    return v;
}

// Bits most significant first; a 0xFF byte is followed by a zero byte.
struct ScanBits {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0, n = 0;
    void put(uint32_t code, uint32_t length) {
        for (uint32_t i = length; i-- > 0;) {
            acc = acc << 1 | ((code >> i) & 1u);
            if (++n == 8) {
                bytes.push_back(uint8_t(acc));
                if (acc == 0xFF) bytes.push_back(0);
                acc = n = 0;
            }
        }
    }
    void finish() {
        while (n != 0) put(1, 1);
    }
};

uint32_t magnitudeBits(int32_t v) {
    uint32_t a = uint32_t(v < 0 ? -v : v), bits = 0;
    while (a) ++bits, a >>= 1;
    return bits;
}

}  // namespace

bool encodeJpegPicture(const VideoDecodeJob& job, VideoFault& fault) {
    const uint8_t* d = job.descriptor.bytes;
    if (job.descriptor.size < kEncodeQuantOffset + 4 * 64)
        return fault("the descriptor holds " + std::to_string(job.descriptor.size) + " bytes, not its tables");
    std::vector<VideoSpan> atTwo;
    for (const auto& write : job.addressWriteOrder)
        if (write.first == d + 4 * 2) atTwo.push_back(write.second);
    if (atTwo.size() < 2)
        return fault("descriptor dword 2: " + std::to_string(atTwo.size()) +
                     " address written, not the output's and then the source's");
    const VideoSpan output = atTwo.front(), source = atTwo.back();
    VideoSpan codes;
    if (!job.descriptorAddress(14, &codes)) return fault("descriptor dword 14: no code-word table address");
    if (codes.size < 4 * kCodeWords)
        return fault("descriptor dword 14: a code-word table of " + std::to_string(codes.size) + " bytes");

    const uint32_t columns = word32(d, 5) & 0xFFFF, rows = word32(d, 5) >> 16;
    const uint32_t width = (word32(d, 16) & 0x7FFF) + 1, height = ((word32(d, 16) >> 16) & 0x7FFF) + 1;
    const uint32_t sourceWord = word32(d, 6), scan = word32(d, 8), tables = word32(d, 9);
    const uint32_t components = field(scan, 4, 2), blocks = field(tables, 4, 3) + 1;
    const uint32_t quantTables = field(tables, 8, 2) + 1;
    const bool bgra = field(sourceWord, 31, 1), yuyv = field(sourceWord, 18, 1);
    if (field(scan, 0, 1)) return fault("descriptor dword 8: a progressive picture (the engine codes baseline only)");
    if (field(sourceWord, 21, 2))
        return fault("descriptor dword 6: orientation " + std::to_string(field(sourceWord, 21, 2)) +
                     " (the engine reads the source unturned)");
    if (bgra == yuyv) return fault("descriptor dword 6: the source is neither BGRA nor YUYV alone");
    if (components != 1 && components != 3)
        return fault("descriptor dword 8: " + std::to_string(components) + " components");
    uint32_t blockComponent[8] = {}, count[4] = {};
    for (uint32_t k = 0; k < blocks; ++k) {
        blockComponent[k] = field(word32(d, 10), 2 * k, 2);
        if (blockComponent[k] >= components)
            return fault("descriptor dword 10: block " + std::to_string(k) + " of component " +
                         std::to_string(blockComponent[k]) + " in a picture of " + std::to_string(components));
        ++count[blockComponent[k]];
    }
    const uint32_t lumaBlocks = count[0];
    if ((lumaBlocks != 1 && lumaBlocks != 2 && lumaBlocks != 4) ||
        (components == 3 && (count[1] != 1 || count[2] != 1)))
        return fault("descriptor dwords 9 and 10: an MCU of " + std::to_string(blocks) + " blocks (" +
                     std::to_string(count[0]) + ", " + std::to_string(count[1]) + ", " + std::to_string(count[2]) +
                     " by component) the engine does not code");
    if (components == 1 && lumaBlocks != 1)
        return fault("descriptor dword 9: " + std::to_string(blocks) + " blocks an MCU of one component");
    const uint32_t mcuWidth = lumaBlocks >= 2 ? 16 : 8, mcuHeight = lumaBlocks == 4 ? 16 : 8;
    if (columns == 0 || rows == 0 || columns * mcuWidth < width || rows * mcuHeight < height ||
        (columns - 1) * mcuWidth >= width || (rows - 1) * mcuHeight >= height || word32(d, 4) != columns * rows)
        return fault("descriptor dwords 4 and 5: an MCU grid of " + std::to_string(columns) + "x" +
                     std::to_string(rows) + " for a picture of " + std::to_string(width) + "x" +
                     std::to_string(height));
    uint32_t quantSelector[3] = {};
    for (uint32_t c = 0; c < components; ++c) {
        quantSelector[c] = field(word32(d, 11), 22 - 2 * c, 2);
        if (quantSelector[c] >= quantTables)
            return fault("descriptor dword 11: component " + std::to_string(c) + " selects quantisation table " +
                         std::to_string(quantSelector[c]) + " of " + std::to_string(quantTables));
    }
    double quant[4][64];  // by zig-zag step
    for (uint32_t t = 0; t < quantTables; ++t)
        for (uint32_t k = 0; k < 64; ++k) {
            const uint8_t q = d[kEncodeQuantOffset + 64 * t + kQuantPlace[k]];
            if (q == 0) return fault("quantisation table " + std::to_string(t) + ": a zero step");
            quant[t][k] = q;
        }

    // The source is linear (the encoder hands the engine a linear YUYV or
    // BGRA surface, converting any other), its rows the picture's width in
    // macroblocks times the element size, rounded up to 256 bytes.
    const uint32_t elementBytes = bgra ? 4 : 2;
    const uint64_t pitch = ((uint64_t(width) + 15) / 16 * 16 * elementBytes + 255) / 256 * 256;
    const uint64_t needed = pitch * height;
    if (needed > source.size)
        return fault("descriptor dword 2: the source holds " + std::to_string(source.size) + " bytes, not the " +
                     std::to_string(needed) + " of a linear " + std::to_string(width) + "x" + std::to_string(height) +
                     (bgra ? " BGRA" : " YUYV") + " picture of " + std::to_string(pitch) + "-byte rows");
    auto raw = [&](uint32_t x, uint32_t y) { return source.bytes + y * pitch + uint64_t(x) * elementBytes; };
    auto element = [&](uint32_t x, uint32_t y) { return raw(std::min(x, width - 1), std::min(y, height - 1)); };
    // Sample of component c at pixel (x, y), 0..255.
    auto sample = [&](uint32_t c, uint32_t x, uint32_t y) -> double {
        if (yuyv) {
            if (c == 0) return element(x, y)[0];
            const uint32_t pair = std::min(x, width - 1) & ~1u;
            return raw(pair + (c == 1 ? 0 : 1), std::min(y, height - 1))[1];
        }
        const uint8_t* p = element(x, y);
        const double b = p[0], g = p[1], r = p[2];
        double v = c == 0   ? 0.299 * r + 0.587 * g + 0.114 * b
                   : c == 1 ? 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
                            : 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
        return std::min(255.0, std::max(0.0, std::nearbyint(v)));
    };
    static const auto cosines = [] {
        std::vector<double> t(64);
        for (uint32_t x = 0; x < 8; ++x)
            for (uint32_t u = 0; u < 8; ++u) t[8 * x + u] = std::cos((2 * x + 1) * u * 3.14159265358979323846 / 16);
        return t;
    }();

    const uint32_t* table = reinterpret_cast<const uint32_t*>(codes.bytes);
    ScanBits bits;
    int32_t predictor[3] = {};
    auto code = [&](uint32_t block, uint32_t word, const char* what) {
        uint32_t entry;
        std::memcpy(&entry, table + kCodeBlockWords * block + word, 4);
        const uint32_t length = entry >> 16;
        if (length == 0 || length > 16)
            return fault("code-word table block " + std::to_string(block) + " word " + std::to_string(word) +
                         ": no code for " + what);
        bits.put(entry & 0xFFFF, length);
        return true;
    };
    for (uint32_t my = 0; my < rows; ++my)
        for (uint32_t mx = 0; mx < columns; ++mx) {
            uint32_t lumaSeen = 0;
            for (uint32_t k = 0; k < blocks; ++k) {
                const uint32_t c = blockComponent[k];
                double s[64];
                if (c == 0) {
                    const uint32_t x0 = mx * mcuWidth + (lumaSeen % (mcuWidth / 8)) * 8;
                    const uint32_t y0 = my * mcuHeight + (lumaSeen / (mcuWidth / 8)) * 8;
                    ++lumaSeen;
                    for (uint32_t y = 0; y < 8; ++y)
                        for (uint32_t x = 0; x < 8; ++x) s[8 * y + x] = sample(0, x0 + x, y0 + y) - 128;
                } else {
                    const uint32_t hs = mcuWidth / 8, vs = mcuHeight / 8;
                    for (uint32_t y = 0; y < 8; ++y)
                        for (uint32_t x = 0; x < 8; ++x) {
                            double sum = 0;
                            for (uint32_t b = 0; b < vs; ++b)
                                for (uint32_t a = 0; a < hs; ++a)
                                    sum += sample(c, mx * mcuWidth + x * hs + a, my * mcuHeight + y * vs + b);
                            s[8 * y + x] = std::nearbyint(sum / (hs * vs)) - 128;
                        }
                }
                int32_t zz[64];
                for (uint32_t k2 = 0; k2 < 64; ++k2) {
                    const uint32_t at = kVideoZigzag[k2], u = at % 8, v = at / 8;
                    double sum = 0;
                    for (uint32_t y = 0; y < 8; ++y)
                        for (uint32_t x = 0; x < 8; ++x) sum += s[8 * y + x] * cosines[8 * x + u] * cosines[8 * y + v];
                    const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
                    zz[k2] = int32_t(std::lround(sum * cu * cv / 4 / quant[quantSelector[c]][k2]));
                }
                const uint32_t block = c == 0 ? 0 : 1;
                const int32_t diff = zz[0] - predictor[c];
                predictor[c] = zz[0];
                const uint32_t category = magnitudeBits(diff);
                if (category > 11) return fault("a DC difference of " + std::to_string(diff));
                if (!code(block, category, "a DC category")) return false;
                if (category) bits.put(uint32_t(diff < 0 ? diff - 1 : diff), category);
                uint32_t run = 0;
                for (uint32_t k2 = 1; k2 < 64; ++k2) {
                    if (zz[k2] == 0) {
                        ++run;
                        continue;
                    }
                    for (; run > 15; run -= 16)
                        if (!code(block, 15, "ZRL")) return false;
                    const uint32_t size = magnitudeBits(zz[k2]);
                    if (size > 10) return fault("an AC coefficient of " + std::to_string(zz[k2]));
                    if (!code(block, 16 * size + run, "an AC symbol")) return false;
                    bits.put(uint32_t(zz[k2] < 0 ? zz[k2] - 1 : zz[k2]), size);
                    run = 0;
                }
                if (run && !code(block, 14, "EOB")) return false;
            }
        }
    bits.finish();
    if (output.size < kEncodeHeader || bits.bytes.size() > output.size - kEncodeHeader)
        return fault("descriptor dword 2: " + std::to_string(bits.bytes.size()) +
                     " coded bytes do not fit the output of " + std::to_string(output.size) + " bytes");
    std::memcpy(output.bytes + kEncodeHeader, bits.bytes.data(), bits.bytes.size());
    const uint32_t n = uint32_t(bits.bytes.size());
    std::memcpy(output.bytes, &n, 4);
    return true;
}

}  // namespace simgpu
