// The fast format-to-format converters of the pixel path against memcpy
// over the same bytes: one row of 8,192 pixels per iteration, bytes per
// second of the source side. A converter near memcpy's rate is bound by
// memory, one far below by its per-pixel work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/fast_convert.h"

namespace {

constexpr int32_t kPixels = 8192;

struct Pair {
    FormatIndex source, dest;
    int sourceBytes, destBytes;
};

// RGBA to BGRA bytes, 4-bit nibble reversal, 10-10-10-2 reversal, RGB to
// RGBA bytes, 5-6-5 to its reverse, 32-bit to 16-bit integers.
constexpr Pair kPairs[] = {
    {146, 175, 4, 4}, {136, 207, 2, 2}, {140, 211, 4, 4}, {0, 146, 3, 4}, {127, 132, 2, 2}, {17, 10, 12, 6},
};

void convert(benchmark::State& state) {
    const Pair& pair = kPairs[state.range(0)];
    auto image = std::make_unique<PixelImage>();
    image->pixelsPerCall = kPixels;
    image->srcElements = 4;
    std::vector<uint8_t> in(size_t(kPixels) * size_t(pair.sourceBytes), 0x5A), out(size_t(kPixels) * 16);
    const PixelStage stage = fastConverterOf(pair.source, pair.dest);
    state.SetLabel(std::to_string(pair.source) + " to " + std::to_string(pair.dest));
    for (auto _ : state) {
        stage(nullptr, image.get(), in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(convert)->DenseRange(0, int(sizeof kPairs / sizeof kPairs[0]) - 1);

void copyBytes(benchmark::State& state) {
    const size_t bytes = size_t(kPixels) * size_t(state.range(0));
    std::vector<uint8_t> in(bytes, 0x5A), out(bytes);
    for (auto _ : state) {
        memcpy(out.data(), in.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(copyBytes)->Arg(2)->Arg(3)->Arg(4)->Arg(12);

}  // namespace
