// Texture upload and read-back on the CPU: a 2048 x 2048 level of 8, 16, 32,
// 64 and 128-bit pixels copied from linear memory into the tiled layout and
// back, each next to a plain memcpy of the same bytes in the same run.
//
// The machine may be busy; compare medians of interleaved repetitions:
//   blt_cpu_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/chip/blt_cpu.h"
#include "tests/core/chip/blt_test_fixture.h"

namespace {

constexpr uint32_t kSize = 2048;

// Mappings of real allocations start on a page; the host memory of a test
// resource starts wherever the heap puts it, so both sides move to the next
// cache line (the fixture leaves room for that).
uint8_t* lineAligned(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
}

Hw_Surf_Format formatOf(uint32_t bits) {
    switch (bits) {
    case 8: return HSF_R8_UINT;
    case 16: return HSF_R16_UINT;
    case 64: return HSF_R32G32_UINT;
    case 128: return HSF_R32G32B32A32_UINT;
    default: return HSF_R8G8B8A8_UNORM;
    }
}

struct Surfaces {
    explicit Surfaces(uint32_t bits) : bits(bits), server(blttest::bareServer()) {
        coretest::ResourceDesc spec = coretest::ResourceDesc::texture2D(formatOf(bits), kSize, kSize);
        spec.tiled();
        tiled.reset(new blttest::HostResource(server.get(), spec));
        spec.linear();
        linear.reset(new blttest::HostResource(server.get(), spec));
        other.reset(new blttest::HostResource(server.get(), spec));
        linear->fillRandom(1);
    }
    BltCpuSide side(blttest::HostResource& h) {
        return BltCpuSide{lineAligned(h.memory.data()) + h.sub(0).pSliceInfo[0].SliceOffset, server.get(), h.r,
                          &h.r->pSubResourceInfo[0], bits};
    }
    int64_t bytes() const { return int64_t(kSize) * kSize * bits / 8; }
    BltCpuRect rect() const { return BltCpuRect{0, 0, 0, 0, kSize, kSize, false, false, 1}; }
    BltCpuUnit unit() const { return BltCpuUnit{bits / 8, 0, 0, 0}; }

    uint32_t bits;
    std::unique_ptr<CIL2Server_v7q> server;
    std::unique_ptr<blttest::HostResource> tiled, linear, other;
};

Surfaces& surfaces(uint32_t bits) {
    static std::unique_ptr<Surfaces> s[5];
    const uint32_t i = uint32_t(__builtin_ctz(bits)) - 3;
    if (!s[i]) s[i].reset(new Surfaces(bits));
    return *s[i];
}

void linearToTiled(benchmark::State& state, uint32_t bits) {
    Surfaces& s = surfaces(bits);
    for (auto _ : state) {
        bltCpuCopyUnits(s.side(*s.linear), 0, s.side(*s.tiled), 0, s.rect(), s.unit());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes());
}

void tiledToLinear(benchmark::State& state, uint32_t bits) {
    Surfaces& s = surfaces(bits);
    for (auto _ : state) {
        bltCpuCopyUnits(s.side(*s.tiled), 0, s.side(*s.linear), 0, s.rect(), s.unit());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes());
}

void plainMemcpy(benchmark::State& state, uint32_t bits) {
    const size_t bytes = size_t(kSize) * kSize * bits / 8;
    std::vector<uint8_t> a(bytes + 64, 1), b(bytes + 64);
    uint8_t* from = lineAligned(a.data());
    uint8_t* to = lineAligned(b.data());
    for (auto _ : state) {
        std::memcpy(to, from, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The same table-driven pixel moves between two linear surfaces: what the
// tiled pattern itself costs on top.
void linearToLinearPixels(benchmark::State& state, uint32_t bits) {
    Surfaces& s = surfaces(bits);
    for (auto _ : state) {
        bltCpuCopyUnits(s.side(*s.linear), 0, s.side(*s.other), 0, s.rect(), s.unit());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes());
}

// The fastest repetition beside the median: what the copy costs when the
// other programs on the machine leave it alone.
double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

template <typename F>
void add(const std::string& name, F f, uint32_t bits) {
    benchmark::RegisterBenchmark(name.c_str(), f, bits)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", fastest);
}

const bool kRegistered = [] {
    for (uint32_t bits : {8u, 16u, 32u, 64u, 128u}) {
        const std::string n = "/" + std::to_string(bits);
        add("LinearToTiled" + n, linearToTiled, bits);
        add("TiledToLinear" + n, tiledToLinear, bits);
        add("Memcpy" + n, plainMemcpy, bits);
    }
    add("LinearToLinearPixels/32", linearToLinearPixels, 32u);
    return true;
}();

}  // namespace
