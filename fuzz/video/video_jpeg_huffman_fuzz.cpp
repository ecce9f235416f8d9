// The JPEG device's Huffman area from the application's tables: the table
// records exactly as long as the input makes them, behind a picture record
// that names how many DC and AC tables there are. The lookup trees are built
// into an area of the engine's size; an area that is accepted lies inside
// it, is a whole number of 32-byte blocks and starts each tree inside what
// was written, and building it again gives the same bytes. The encode
// device's code-word table is built from the same bytes when they hold its
// four tables: nothing is written past the table, and every word written
// holds a code length of 1 to 16.
//
// Input: byte 0 the DC table count, byte 1 the AC table count, then the
// table records (274 bytes each: an unused byte, the 16 code counts, the
// symbols), cut short where the input ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Server/vpm/Video/vpm_decode_jpeg.h"
#include "Server/vpm/Video/vpm_encode_jpeg.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "video_jpeg_huffman: %s\n", what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    JpegPicParams p{};
    p.bNumofDCHuffmanTable = data[0];
    p.bNumofACHuffmanTable = data[1];
    // The tables in storage of their own length, so that a read past them
    // is caught.
    const std::vector<uint8_t> tables(data + 2, data + size);
    if (tables.size() >= JPEGE_HUFFMAN_RECORD_BYTES) {
        constexpr uint32_t kUntouched = 0xA5A5A5A5;
        std::vector<uint32_t> codes(JPEGE_CODE_WORDS + 64, kUntouched);
        vpmJpegEncBuildHuffmanCodes(tables.data(), codes.data());
        for (size_t i = 0; i < codes.size(); ++i) {
            if (codes[i] == kUntouched) continue;
            if (i >= JPEGE_CODE_WORDS) fail("a code word past the table");
            const uint32_t length = codes[i] >> 16;
            if (length < 1 || length > 16) fail("a code word of no length");
        }
    }
    std::vector<uint8_t> area(JPEG_HUFFMAN_AREA_BYTES, 0xA5);
    uint32_t bytes = 0, starts[4] = {};
    const bool built = vpmi9_JpegBuildHuffmanArea(p, tables.empty() ? nullptr : tables.data(), uint32_t(tables.size()),
                                                  area.data(), &bytes, starts);
    if (!built) return 0;
    if (bytes > JPEG_HUFFMAN_AREA_BYTES || bytes % 32 != 0) fail("an area outside the engine's");
    for (uint32_t s : starts)
        if (s * 4 > bytes) fail("a tree starts past the area written");
    std::vector<uint8_t> again(JPEG_HUFFMAN_AREA_BYTES, 0x5A);
    uint32_t bytesAgain = 0, startsAgain[4] = {};
    if (!vpmi9_JpegBuildHuffmanArea(p, tables.data(), uint32_t(tables.size()), again.data(), &bytesAgain,
                                    startsAgain) ||
        bytesAgain != bytes || memcmp(starts, startsAgain, sizeof starts) != 0 ||
        memcmp(area.data(), again.data(), bytes) != 0)
        fail("the same tables built twice came out differently");
    return 0;
}
