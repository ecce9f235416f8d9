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

    Planes planes;
    std::string why;
    if (!decodeStream(s, &planes, &why)) return fault(why);

    // The surface: NV12 as wide and high as the MCUs. Rows lie a pitch of
    // whole 256 bytes apart, the chroma rows below the luma rows; a
    // compressed surface (control word bit 31) lies in the video tiles
    // (its pixels kept uncompressed here).
    const bool gray = components == 1;
    const uint32_t mcuWidth = gray ? 8 : 8 * hs, mcuHeight = gray ? 8 : 8 * vs;
    const uint32_t surfaceWidth = (field(d[kMcuCount], 0, 16) + 1) * mcuWidth;
    const uint32_t surfaceHeight = (field(d[kMcuCount], 16, 16) + 1) * mcuHeight;
    if (outputFormat != 1)
        return fault.engineLimit("picture word 20: output format " + std::to_string(outputFormat) +
                                 " (the engine writes NV12 only)");
    if (!gray && !(hs == 2 && vs == 2))
        return fault.engineLimit("picture word 24: sampling " + std::to_string(hs) + "x" + std::to_string(vs) +
                                 " into NV12 (the engine converts 4:2:0 and one-component pictures only)");
    const bool tiled = field(d[kControl], 31, 1) != 0;
    const uint64_t pitch = (surfaceWidth + 255) / 256 * 256;
    const uint64_t rows = surfaceHeight + surfaceHeight / 2;
    const uint64_t needed = tiled ? pitch / 256 * ((rows + 255) / 256) * 65536 : pitch * rows;
    if (needed > target.size)
        return fault("picture word 34: the output surface holds " + std::to_string(target.size) + " bytes, not the " +
                     std::to_string(needed) + " of the picture");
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

}  // namespace simgpu
