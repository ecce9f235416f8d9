// The software texture encoders: one 256 x 256 image (a smooth gradient
// with a little noise, like a photograph) compressed block by block with
// each encoder. The rate counts the uncompressed bytes read (MB/s); the
// decoders are timed alongside as a scale.
//
//   texture_codec_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gl/pixel/codec/bc6h_codec.h"
#include "gl/pixel/codec/rgtc_codec.h"
#include "gl/pixel/codec/s3tc_codec.h"

namespace {

constexpr int kSize = 256;
constexpr int kBlocks = (kSize / 4) * (kSize / 4);

// One 4 x 4 block of RGBA bytes per entry, in block order.
std::vector<uint8_t> imageBlocks() {
    std::vector<uint8_t> blocks(size_t(kBlocks) * 64);
    uint32_t noise = 1;
    for (int b = 0; b < kBlocks; ++b)
        for (int t = 0; t < 16; ++t) {
            const int x = (b % (kSize / 4)) * 4 + t % 4, y = (b / (kSize / 4)) * 4 + t / 4;
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 29);
            uint8_t* texel = &blocks[size_t(b) * 64 + size_t(t) * 4];
            texel[0] = uint8_t(x + n);
            texel[1] = uint8_t((x + y) / 2 + n);
            texel[2] = uint8_t(255 - y);
            texel[3] = uint8_t(x ^ y);
        }
    return blocks;
}

using ByteEncoder = void (*)(int, int, const uint8_t*, uint8_t*);

// Encoders of 4-byte texels (the RGTC ones read the first one or two bytes
// of a repacked copy).
void encodeBytes(benchmark::State& state, ByteEncoder encode, int texelBytes, int blockBytes) {
    const std::vector<uint8_t> rgba = imageBlocks();
    std::vector<uint8_t> source(size_t(kBlocks) * 16 * size_t(texelBytes));
    for (size_t t = 0; t < size_t(kBlocks) * 16; ++t)
        memcpy(&source[t * size_t(texelBytes)], &rgba[t * 4], size_t(texelBytes));
    std::vector<uint8_t> out(size_t(kBlocks) * size_t(blockBytes));
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b)
            encode(4, 4, &source[size_t(b) * 16 * size_t(texelBytes)], &out[size_t(b) * size_t(blockBytes)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void rgtcRed(int w, int h, const uint8_t* s, uint8_t* b) { rgtcEncodeRedBlock(w, h, s, b); }
void rgtcRedGreen(int w, int h, const uint8_t* s, uint8_t* b) { rgtcEncodeRedGreenBlock(w, h, s, b); }
void rgtcSignedRedGreen(int w, int h, const uint8_t* s, uint8_t* b) {
    rgtcEncodeSignedRedGreenBlock(w, h, reinterpret_cast<const int8_t*>(s), b);
}

void BM_EncodeDxt1(benchmark::State& s) { encodeBytes(s, dxt1EncodeRgbBlock3, 3, 8); }
void BM_EncodeDxt1Rgba(benchmark::State& s) { encodeBytes(s, dxt1EncodeRgbaBlock, 4, 8); }
void BM_EncodeDxt3(benchmark::State& s) { encodeBytes(s, dxt3EncodeBlock, 4, 16); }
void BM_EncodeDxt5(benchmark::State& s) { encodeBytes(s, dxt5EncodeBlock, 4, 16); }
void BM_EncodeRgtc1(benchmark::State& s) { encodeBytes(s, rgtcRed, 1, 8); }
void BM_EncodeRgtc2(benchmark::State& s) { encodeBytes(s, rgtcRedGreen, 2, 16); }
void BM_EncodeSignedRgtc2(benchmark::State& s) { encodeBytes(s, rgtcSignedRedGreen, 2, 16); }

// BC6H from float texels (RGB as floats of 0 to 4, alpha 1): 12 bytes of
// RGB a texel count as the input.
void BM_EncodeBc6h(benchmark::State& state) {
    const std::vector<uint8_t> rgba = imageBlocks();
    std::vector<float> texels(size_t(kBlocks) * 64);
    for (size_t t = 0; t < size_t(kBlocks) * 16; ++t) {
        for (int c = 0; c < 3; ++c) texels[t * 4 + size_t(c)] = float(rgba[t * 4 + size_t(c)]) / 64.0f;
        texels[t * 4 + 3] = 1.0f;
    }
    std::vector<uint8_t> out(size_t(kBlocks) * 16);
    const uint8_t isSigned = uint8_t(state.range(0));
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) bc6h_encode_block(isSigned, &texels[size_t(b) * 64], &out[size_t(b) * 16]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocks * 16 * 12);
}

void BM_DecodeDxt5(benchmark::State& state) {
    const std::vector<uint8_t> rgba = imageBlocks();
    std::vector<uint8_t> blocks(size_t(kBlocks) * 16), out(64);
    for (int b = 0; b < kBlocks; ++b) dxt5EncodeBlock(4, 4, &rgba[size_t(b) * 64], &blocks[size_t(b) * 16]);
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) dxt5DecodeBlock(&blocks[size_t(b) * 16], out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocks * 64);
}

BENCHMARK(BM_EncodeDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt1Rgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRgtc1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRgtc2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSignedRgtc2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBc6h)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5)->Unit(benchmark::kMillisecond);

}  // namespace
