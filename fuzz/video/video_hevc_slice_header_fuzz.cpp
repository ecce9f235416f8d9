// The first slice segment header of an HEVC picture as the VA convertor
// parses it for the list modifications: any record, any pair of slice
// lists and any bitstream. Every read stays inside the bitstream (the
// input's own heap copy), the entries read never exceed the lists' 15, and
// each entry fits the bits the number of references gives it.
//
// Input: the 232-byte picture record, the two 15-byte slice lists, the
// picture width and height (u16 each), the bits of the slice's own
// short-term set (u8), then the bitstream (start code first).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Linux/video/va/va_hevc_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = sizeof(DXVA_PicParams_HEVC) + 30 + 5;
    if (size < kHead) return 0;
    DXVA_PicParams_HEVC p;
    memcpy(&p, data, sizeof p);
    uint8_t lists[2][15];
    memcpy(lists, data + sizeof p, sizeof lists);
    const uint8_t* tail = data + sizeof p + sizeof lists;
    const uint32_t width = uint32_t(tail[0] | tail[1] << 8), height = uint32_t(tail[2] | tail[3] << 8);
    std::vector<uint8_t> bits(data + kHead, data + size);
    const HevcSliceHeaderInput in{
        bits.empty() ? nullptr : bits.data(), uint32_t(bits.size()), &p, width, height, tail[4], lists};
    HevcListModifications m;
    const int32_t result = hevc_parse_list_modifications(in, &m);
    uint32_t entryBits = 0;
    while ((1u << entryBits) < merge_ref_pic_lists(lists[0], lists[1])) ++entryBits;
    for (uint32_t l = 0; l < 2; ++l) {
        if (m.count[l] > 15 || (result != HEVC_PARSE_OK && (m.count[l] || m.modified[l]))) std::abort();
        for (uint32_t i = 0; i < m.count[l]; ++i)
            if (m.entries[l][i] >= 1u << entryBits) std::abort();
    }
    int32_t pocs[15] = {};
    uint32_t ids[15];
    for (uint32_t k = 0; k < 15; ++k) {
        pocs[k] = int32_t(k % 7);
        ids[k] = lists[0][k] & 1 ? k : VA_INVALID_SURFACE;
    }
    uint8_t order[15];
    const uint32_t n = hevc_select_references(lists, result == HEVC_PARSE_OK ? &m : nullptr, ids, pocs, order);
    if (n > 15) std::abort();
    for (uint32_t i = 0; i < n; ++i)
        if (order[i] > 14) std::abort();
    return 0;
}
