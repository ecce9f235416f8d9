// The fast format-to-format converters of the pixel path against memcpy
// over the same bytes and against the general stage list of the same pair
// (unpack to floats, select, pack): one row of 8,192 pixels per iteration,
// bytes per second of the source side. A converter near memcpy's rate is
// bound by memory, one far below by its per-pixel work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gl/context/ctx_process_init.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/stages/fast_convert.h"

namespace {

constexpr int32_t kPixels = 8192;

struct Pair {
    FormatIndex source, dest;
    int sourceBytes, destBytes;
};

// RGBA to BGRA bytes, 4-bit nibble reversal, 10-10-10-2 reversal, RGB to
// RGBA bytes, 5-6-5 to its reverse, 32-bit to 16-bit integers; then RGBA
// bytes into the texture layouts of uploads: 5-6-5, 4-4-4-4, 5-5-5-1,
// 2-10-10-10 reversed, 16-bit RGBA and luminance-alpha, half-float RGBA,
// luminance and alpha nibbles, alpha bytes.
constexpr Pair kPairs[] = {
    {146, 175, 4, 4}, {136, 207, 2, 2}, {140, 211, 4, 4}, {0, 146, 3, 4},   {127, 132, 2, 2},
    {17, 10, 12, 6},  {146, 127, 4, 2}, {146, 136, 4, 2}, {146, 137, 4, 2}, {146, 211, 4, 4},
    {146, 152, 4, 8}, {146, 98, 4, 4},  {146, 158, 4, 8}, {146, 94, 4, 1},  {146, 44, 4, 1},
};
constexpr int kFirstUploadPair = 6;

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

// The same upload pairs through the general stage list, the road they took
// before their converters.
void convertGeneral(benchmark::State& state) {
    const Pair& pair = kPairs[state.range(0)];
    buildConversionTables();
    auto image = std::make_unique<PixelImage>();
    std::vector<uint8_t> in(size_t(kPixels) * size_t(pair.sourceBytes), 0x5A), out(size_t(kPixels) * 16);
    pixelImageReset(image.get());
    pixelImageSetSourceStorage(nullptr, image.get(), kPixels, 1, 1, pair.source, in.data());
    pixelImageSetDest(nullptr, image.get(), pair.dest, out.data());
    image->applyTransfer = 0;
    PixelPipelineRequest request{};
    request.srcKind = kPixelSideMemory;
    request.dstKind = kPixelSideMemory;
    request.transferKind = kPixelTransferSimple;
    if (!choosePixelPipelineGeneral(nullptr, image.get(), &request) || image->stageCount < 2) {
        state.SkipWithError("the general pipeline does not convert the pair");
        return;
    }
    const PixelRowRunner runner = image->stageCount == 2 ? pixelRowsTwoStages : pixelRowsChain;
    state.SetLabel(std::to_string(pair.source) + " to " + std::to_string(pair.dest) + ", " +
                   std::to_string(image->stageCount) + " stages");
    for (auto _ : state) {
        image->srcRow = in.data();
        image->dstRow = out.data();
        runner(nullptr, image.get());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(convertGeneral)->DenseRange(kFirstUploadPair, int(sizeof kPairs / sizeof kPairs[0]) - 1);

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
