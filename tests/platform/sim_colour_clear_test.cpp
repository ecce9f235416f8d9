// The colour clear drawn through render target 0 of a multisample target,
// against every sample of the rectangle written one at a time where the
// surface's own addressing puts it: every colour format the clear writes,
// linear rows and tiles, each sample count, whole and partial write masks,
// rectangles inside, whole and reaching past the target, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/gl/clear_words.h"
#include "platform/kinterface/sim_2d_engine.h"
#include "platform/kinterface/sim_surface.h"

namespace {

using simgpu::SimSurface;

struct Target {
    uint32_t width, height;
    bool tiled;
};

// The clear's words: the multisample control, the target's format, size and
// control words, its address (the dword at kAddress), one slice's slice word,
// value and rectangle.
constexpr size_t kAddress = 8;
std::vector<uint32_t> clearWords(uint32_t format, const Target& t, uint32_t msaa, uint32_t mask,
                                 const uint32_t value[4], const uint32_t rect[2]) {
    return {clrw::kMsaaControl,
            msaa | msaa << 3,
            clrw::kTargetFormatAndSize,
            format,
            t.width | t.height << 15,
            clrw::kTargetControl,
            (t.tiled ? 1u << 1 : 0u) | mask << 2,
            clrw::kTargetAddress,
            0,
            clrw::kTargetSlice,
            1,
            clrw::kClearValueBlock,
            value[0],
            value[1],
            value[2],
            value[3],
            t.tiled ? clrw::kRectColorTiled : clrw::kRectColorLinear,
            rect[0],
            rect[1]};
}

TEST(SimColourClear, EverySampleOfTheRectangleTakesTheValueAsEachSampleAlone) {
    const Target kTargets[] = {{37, 13, false}, {40, 24, true}, {16, 4, true}};
    std::mt19937 random(53);
    for (uint32_t format = 0; format < 512; ++format) {
        const uint32_t bits = simgpu::simFormatBits(format);
        uint8_t probe[16] = {};
        uint32_t channels[4];
        if (bits < 8 || bits % 8 || bits > 128 || !simgpu::simTiledSizeKnown(bits) ||
            !simgpu::simReadTexel(format, probe, channels))
            continue;
        for (const Target& t : kTargets)
            for (uint32_t msaa = 1; msaa <= 4; ++msaa)
                for (uint32_t mask : {0xFu, 0x5u}) {
                    SCOPED_TRACE("format " + std::to_string(format) + " " + std::to_string(t.width) + "x" +
                                 std::to_string(t.height) + (t.tiled ? " tiled" : " linear") + " samples " +
                                 std::to_string(1u << msaa) + " mask " + std::to_string(mask));
                    SimSurface s{};
                    s.bits = bits;
                    s.format = format;
                    s.width = t.width;
                    s.height = t.height;
                    s.tiled = t.tiled;
                    s.msaa = msaa;
                    if (s.tiled) simgpu::simSurfaceLevel0(&s, false);
                    // Room for the whole surface and some past it, filled
                    // with random bytes.
                    uint64_t stride = 1;
                    while (stride < bits / 8) stride *= 2;
                    std::vector<uint8_t> memory((uint64_t(s.width) * s.height * stride << msaa) * 2 + 65536);
                    for (size_t i = 0; i + 4 <= memory.size(); i += 4) {
                        const uint32_t word = uint32_t(random());
                        std::memcpy(&memory[i], &word, 4);
                    }
                    std::vector<uint8_t> want = memory;
                    uint32_t value[4];
                    for (uint32_t& v : value) v = uint32_t(random());
                    // Inside, the whole target, and one reaching past its
                    // right edge (refused; a tiled target's edge is its
                    // pitch's).
                    const uint32_t left = random() % t.width, top = random() % t.height;
                    const uint32_t right = left + random() % (t.width - left),
                                   bottom = top + random() % (t.height - top);
                    const uint32_t rects[3][2] = {{left | right << 16, top | bottom << 16},
                                                  {(t.width - 1) << 16, (t.height - 1) << 16},
                                                  {left | s.width << 16, top | bottom << 16}};
                    for (const auto& rect : rects) {
                        const std::vector<uint32_t> words = clearWords(format, t, msaa, mask, value, rect);
                        const simgpu::SimAddressAt resolve = [&](size_t word, uint8_t** bytes, uint64_t* size) {
                            if (word != kAddress) return false;
                            *bytes = memory.data();
                            *size = memory.size();
                            return true;
                        };
                        const bool wrote = simgpu::runColourClear(words, words.size(), kAddress, resolve);
                        // Each sample alone where the surface puts it.
                        SimSurface d = s;
                        d.bytes = want.data();
                        d.size = want.size();
                        uint8_t pixel[16];
                        std::memcpy(pixel, value, sizeof pixel);
                        uint32_t in[4] = {};
                        ASSERT_TRUE(simgpu::simReadTexel(format, pixel, in));
                        // A sample without an address ends the clear there.
                        const uint32_t r = rect[0] >> 16, b = rect[1] >> 16;
                        bool placed = r < s.width && b < s.height;
                        for (uint32_t y = rect[1] & 0xFFFF; placed && y <= b; ++y)
                            for (uint32_t x = rect[0] & 0xFFFF; placed && x <= r; ++x)
                                for (uint32_t k = 0; placed && k < 1u << msaa; ++k) {
                                    uint8_t* p = simgpu::simSurfaceSample(d, x, y, k);
                                    placed = p != nullptr;
                                    if (!p) break;
                                    if (mask == 0xF)
                                        std::memcpy(p, pixel, bits / 8);
                                    else
                                        simgpu::simWriteTexel(format, in, mask, p);
                                }
                        ASSERT_EQ(wrote, placed);
                        ASSERT_TRUE(memory == want);
                    }
                }
    }
}

}  // namespace
