// Texture upload and read-back on the CPU: a 32-bit 2048 x 2048 level copied
// from linear memory into the tiled layout and back, next to a plain memcpy
// of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/chip/blt_cpu.h"
#include "tests/core/chip/blt_test_fixture.h"

namespace {

constexpr uint32_t kSize = 2048;

struct Surfaces {
    Surfaces() : server(blttest::bareServer()) {
        coretest::ResourceDesc spec = coretest::ResourceDesc::texture2D(HSF_R8G8B8A8_UNORM, kSize, kSize);
        spec.tiled();
        tiled.reset(new blttest::HostResource(server.get(), spec));
        spec.linear();
        linear.reset(new blttest::HostResource(server.get(), spec));
        linear->fillRandom(1);
    }
    BltCpuSide side(blttest::HostResource& h) {
        return BltCpuSide{h.slice(0), server.get(), h.r, &h.r->pSubResourceInfo[0], 32};
    }
    std::unique_ptr<CIL2Server_v7q> server;
    std::unique_ptr<blttest::HostResource> tiled, linear;
};

Surfaces& surfaces() {
    static Surfaces s;
    return s;
}

const BltCpuRect kRect{0, 0, 0, 0, kSize, kSize, false, false, 1};
const BltCpuUnit kUnit{4, 0, 0, 0};

void BM_LinearToTiled(benchmark::State& state) {
    Surfaces& s = surfaces();
    for (auto _ : state) {
        bltCpuCopyUnits(s.side(*s.linear), 0, s.side(*s.tiled), 0, kRect, kUnit);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_LinearToTiled)->Unit(benchmark::kMillisecond);

void BM_TiledToLinear(benchmark::State& state) {
    Surfaces& s = surfaces();
    for (auto _ : state) {
        bltCpuCopyUnits(s.side(*s.tiled), 0, s.side(*s.linear), 0, kRect, kUnit);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_TiledToLinear)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(kSize) * kSize * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The same table-driven pixel moves between two linear surfaces: what the
// tiled pattern itself costs on top.
void BM_LinearToLinearPixels(benchmark::State& state) {
    Surfaces& s = surfaces();
    coretest::ResourceDesc spec = coretest::ResourceDesc::texture2D(HSF_R8G8B8A8_UNORM, kSize, kSize);
    spec.linear();
    static blttest::HostResource other(s.server.get(), spec);
    for (auto _ : state) {
        bltCpuCopyUnits(s.side(*s.linear), 0, s.side(other), 0, kRect, kUnit);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_LinearToLinearPixels)->Unit(benchmark::kMillisecond);

}  // namespace
