// The simulated GPU's draw back half: pixels per second of a full-target
// quad of 256 x 256 pixels (two triangles) through the rasterizer, the pixel
// stage and the output merger into an RGBA8 target, plain and blended. The
// pixel code is what the back end compiles for
//   !!ARBfp1.0  MOV result.color, fragment.color;  END
// (the colour's 1 / w, four multiplies, the colour emitted): its inputs are
// the colour in r0-r3 and 1 / w in r7. The pixel counter reports the rate
// ("pixels" per second).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/kinterface/sim_raster.h"
#include "tests/platform/sim_pass_colour.h"

namespace {

constexpr uint32_t kSize = 256;

simgpu::SimVertexOut vertex(float x, float y, float r, float g) {
    simgpu::SimVertexOut v;
    const float position[4] = {x, y, 0.0f, 1.0f}, colour[4] = {r, g, 0.5f, 0.5f};
    std::memcpy(v.position, position, sizeof position);
    v.slots.resize(8);
    std::memcpy(&v.slots[0], position, sizeof position);
    std::memcpy(&v.slots[4], colour, sizeof colour);
    return v;
}

// One draw of the strip `v`; a stop ends the benchmark with its message.
bool drawStrip(benchmark::State& state, const simgpu::SimDrawState& s, const std::vector<simgpu::SimVertexOut>& v) {
    uint64_t budget = ~0ull;
    std::string message;
    if (simgpu::simRasterize(s, simgpu::SimTopology::TriangleStrip, v.data(), uint32_t(v.size()), budget, message))
        return true;
    state.SkipWithError(message.c_str());
    return false;
}

void quad(benchmark::State& state, bool blend) {
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    simgpu::SimDrawState s;
    s.scale[0] = s.offset[0] = s.scale[1] = s.offset[1] = kSize / 2.0f;
    s.targets[0].enabled = true;
    s.targets[0].surface = {pixels.data(), pixels.size(), 32, kSize, kSize, false, 86};
    s.targets[0].blend.enable = blend;
    s.targets[0].blend.srcRgb = s.targets[0].blend.srcAlpha = 4;  // source alpha
    s.targets[0].blend.dstRgb = s.targets[0].blend.dstAlpha = 5;  // one minus source alpha
    s.code = reinterpret_cast<const uint8_t*>(kPassColour);
    s.codeWords = sizeof kPassColour / 16;
    for (uint32_t c = 0; c < 4; ++c) {
        simgpu::SimPixelInput in;
        in.reg = c;
        in.slot = 1;
        in.component = c;
        s.inputs.push_back(in);
    }
    simgpu::SimPixelInput w;
    w.kind = simgpu::SimPixelInput::InverseW;
    w.reg = 7;
    s.inputs.push_back(w);
    const std::vector<simgpu::SimVertexOut> v = {vertex(-1, -1, 1, 0), vertex(1, -1, 0, 1), vertex(-1, 1, 0, 0),
                                                 vertex(1, 1, 1, 1)};
    for (auto _ : state) {
        if (!drawStrip(state, s, v)) break;
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["pixels"] =
        benchmark::Counter(double(state.iterations()) * kSize * kSize, benchmark::Counter::kIsRate);
}

// A full-target quad of 512 x 512 pixels over tiled stencil (and depth)
// surfaces, tested before the code: the stencil test (equal) passes an
// eighth of the pixels (whole tiles), the depth test (less, written) half of
// those, as the reference draws of the multisample accuracy tests and the
// stencil-tested draws of the FBO format tests make them. The stencil and
// depth values are set again before every draw, outside the timing. With
// `msaa` 1 every surface has two samples a pixel, rasterized at each.
void tested(benchmark::State& state, bool depth, uint32_t msaa = 0) {
    constexpr uint32_t kTested = 512;
    const size_t samples = size_t(kTested) * kTested << msaa;
    std::vector<uint8_t> pixels(samples * 4), stencil(samples), depths(samples * 4);
    simgpu::SimDrawState s;
    s.scale[0] = s.offset[0] = s.scale[1] = s.offset[1] = kTested / 2.0f;
    s.scale[2] = s.offset[2] = 0.5f;
    s.scissor[2] = s.scissor[3] = kTested - 1;
    s.targets[0].enabled = true;
    s.msaa = msaa;
    s.multisampleRaster = msaa != 0;
    s.targets[0].surface = {pixels.data(), pixels.size(), 32, kTested, kTested, true, 86, msaa};
    s.stencil = {stencil.data(), stencil.size(), 8, kTested, kTested, true, 0, msaa};
    s.stencilTest = true;
    for (simgpu::SimStencilFace* face : {&s.front, &s.back}) {
        face->func = 2;  // equal
        face->reference = 0;
        face->depthFail = 3;  // increment
    }
    if (depth) {
        s.depth = {depths.data(), depths.size(), 32, kTested, kTested, true, 134, msaa};
        s.depthTest = s.depthWrite = true;
        s.depthFunc = 1;  // less
    }
    s.code = reinterpret_cast<const uint8_t*>(kPassColour);
    s.codeWords = sizeof kPassColour / 16;
    addPassColourInputs(s.inputs);
    const std::vector<simgpu::SimVertexOut> v = {vertex(-1, -1, 1, 0), vertex(1, -1, 0, 1), vertex(-1, 1, 0, 0),
                                                 vertex(1, 1, 1, 1)};
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < stencil.size(); ++i) stencil[i] = i < stencil.size() / 8 ? 0 : 1;
        for (size_t i = 0; i < depths.size(); i += 4) {
            const uint32_t word = i < depths.size() / 2 ? 0x00FFFFFF : 0x00400000;
            std::memcpy(&depths[i], &word, 4);
        }
        state.ResumeTiming();
        if (!drawStrip(state, s, v)) break;
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["pixels"] =
        benchmark::Counter(double(state.iterations()) * kTested * kTested, benchmark::Counter::kIsRate);
}

// The reference image's depth passes of the multisample accuracy tests: over
// 1024 x 1024 tiled depth (24 bits) and stencil surfaces, far past the
// second-level cache, eight full-target quads one after another, each at one
// depth nearer than the last, stencil equal to 0 and incremented where the
// depth test (less, written) passes. The stored depths fall into eight
// classes spread over the pixels, so that each quad passes about an eighth
// of them and the pixels left untouched fail their depth test again.
void referencePasses(benchmark::State& state) {
    constexpr uint32_t kReference = 1024, kPasses = 8;
    const size_t pixels = size_t(kReference) * kReference;
    std::vector<uint8_t> colours(pixels * 4), stencil(pixels), depths(pixels * 4);
    simgpu::SimDrawState s;
    s.scale[0] = s.offset[0] = s.scale[1] = s.offset[1] = kReference / 2.0f;
    s.scale[2] = s.offset[2] = 0.5f;
    s.scissor[2] = s.scissor[3] = kReference - 1;
    s.targets[0].enabled = true;
    s.targets[0].surface = {colours.data(), colours.size(), 32, kReference, kReference, true, 86};
    s.stencil = {stencil.data(), stencil.size(), 8, kReference, kReference, true, 0};
    s.stencilTest = true;
    for (simgpu::SimStencilFace* face : {&s.front, &s.back}) {
        face->func = 2;       // equal
        face->depthPass = 3;  // increment
    }
    s.depth = {depths.data(), depths.size(), 32, kReference, kReference, true, 134};
    s.depthTest = s.depthWrite = true;
    s.depthFunc = 1;  // less
    s.code = reinterpret_cast<const uint8_t*>(kPassColour);
    s.codeWords = sizeof kPassColour / 16;
    addPassColourInputs(s.inputs);
    std::vector<std::vector<simgpu::SimVertexOut>> quads;
    for (uint32_t k = 0; k < kPasses; ++k) {
        const float z = 2.0f * (1.0f - (float(k) + 0.5f) / kPasses) - 1.0f;
        std::vector<simgpu::SimVertexOut> v = {vertex(-1, -1, 1, 0), vertex(1, -1, 0, 1), vertex(-1, 1, 0, 0),
                                               vertex(1, 1, 1, 1)};
        for (simgpu::SimVertexOut& corner : v) corner.position[2] = z;
        quads.push_back(v);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(stencil.begin(), stencil.end(), 0);
        for (size_t i = 0; i < pixels; ++i) {
            const uint32_t word =
                uint32_t((float((i * 7 + i / kReference * 13) % kPasses) + 0.75f) / kPasses * 16777215.0f);
            std::memcpy(&depths[4 * i], &word, 4);
        }
        state.ResumeTiming();
        for (const std::vector<simgpu::SimVertexOut>& v : quads)
            if (!drawStrip(state, s, v)) break;
        benchmark::DoNotOptimize(colours.data());
    }
    state.counters["pixels"] =
        benchmark::Counter(double(state.iterations()) * pixels * kPasses, benchmark::Counter::kIsRate);
}

void BM_QuadPlain(benchmark::State& state) { quad(state, false); }
void BM_QuadBlended(benchmark::State& state) { quad(state, true); }

// Wall time: the draw's bands run on several threads (VANTA_SIM_THREADS=1
// times the one-thread road).
BENCHMARK(BM_QuadPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadBlended)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_QuadStencilTested(benchmark::State& state) { tested(state, false); }
void BM_QuadStencilDepthTested(benchmark::State& state) { tested(state, true); }
void BM_QuadStencilDepthTestedTwoSamples(benchmark::State& state) { tested(state, true, 1); }
BENCHMARK(BM_QuadStencilTested)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadStencilDepthTested)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadStencilDepthTestedTwoSamples)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ReferenceDepthPasses(benchmark::State& state) { referencePasses(state); }
BENCHMARK(BM_ReferenceDepthPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
