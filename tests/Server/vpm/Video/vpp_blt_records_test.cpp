// The blit records as their callers fill them: a zero-filled request, the
// colour fill of a surface (source and destination the same, the fill
// rectangle equal to the destination rectangle, no rotation), read back as
// the words a pass reads.
#include <cstring>

#include <gtest/gtest.h>

#include "Server/vpm/vpp/vpp_blt.h"

namespace {

template <typename T>
uint32_t wordAt(const T& record, size_t offset) {
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof w);
    return w;
}

TEST(VppBltRecords, ZeroFilledRequestAsksForNothing) {
    VPP_BLT_REQUEST r{};
    for (size_t at = 0; at < sizeof r; at += 4) EXPECT_EQ(wordAt(r, at), 0u) << at;
    // Nothing asked: no fill, no adjustment, no blend, no rotation.
    EXPECT_EQ(r.fill.mode, 0);
    EXPECT_EQ(r.yuvAdjust.enable, 0);
    EXPECT_EQ(r.blend.enable, 0);
    EXPECT_EQ(r.rotation, 0);
}

TEST(VppBltRecords, ColourFillRequest) {
    RM_RESOURCE_V7Q* surface = reinterpret_cast<RM_RESOURCE_V7Q*>(uintptr_t(0x1000));
    VPP_BLT_REQUEST r{};
    r.srcResource = r.dstResource = surface;
    r.srcSubResource = r.dstSubResource = 2;
    const int32_t rect[4] = {16, 8, 656, 488};
    std::memcpy(r.srcRect, rect, sizeof rect);
    std::memcpy(r.dstRect, rect, sizeof rect);
    std::memcpy(r.fill.rect, rect, sizeof rect);
    r.fill.mode = 1;
    r.fill.color = 0x80108010;  // black, Cr Y Cb Y
    r.rotation = 1;
    struct Word {
        size_t offset;
        uint32_t value;
    };
    const Word words[] = {
        {0, 0x1000},       // source resource, low word
        {8, 0x1000},       // destination resource, low word
        {16, 2},           // source subresource
        {20, 2},           // destination subresource
        {40, 16},          // source rectangle: left
        {52, 488},         //                   bottom
        {56, 16},          // destination rectangle: left
        {68, 488},         //                        bottom
        {72, 1},           // fill mode
        {80, 0x80108010},  // fill colour
        {96, 16},          // fill rectangle: left
        {108, 488},        //                 bottom
        {156, 1},          // rotation: identity
    };
    for (const Word& w : words) EXPECT_EQ(wordAt(r, w.offset), w.value) << w.offset;
}

}  // namespace
