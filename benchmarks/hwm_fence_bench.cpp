// Every draw ends with post-draw fences, and every bound resource asks which
// waits its access needs: both run per draw on the command-building thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/chip/hwm_fence.h"
#include "core/server/server_v7q.h"

namespace {

std::unique_ptr<CIL2Server_v7q> newServer() {
    std::unique_ptr<CIL2Server_v7q> server(new CIL2Server_v7q{});
    server->pipeState = -1;
    return server;
}

void BM_PostDrawFence(benchmark::State& state) {
    auto server = newServer();
    std::vector<uint32_t> buffer(64);
    for (auto _ : state) {
        uint32_t* pos = buffer.data();
        hwmSendPostDrawFence_v7q(server.get(), &pos, 1, 0);
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_PostDrawFence);

void BM_PostDrawFenceOpt(benchmark::State& state) {
    auto server = newServer();
    std::vector<uint32_t> buffer(64);
    for (auto _ : state) {
        uint32_t* pos = buffer.data();
        hwmSendPostDrawFence_v7q_opt(server.get(), &pos, 1, 0, 0);
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_PostDrawFenceOpt);

// A texture read by one draw and rendered to by the next: the write waits for
// the read, then records its own fence.
void BM_ResourceReadThenWrite(benchmark::State& state) {
    auto server = newServer();
    std::vector<uint32_t> buffer(64);
    HWM_SYNC_RESOURCE_V7Q resource{};
    HWM_SYNC_FENCE_V7Q read{};
    read.resource = &resource;
    read.code = 0x20830003;
    HWM_SYNC_FENCE_V7Q write{};
    write.resource = &resource;
    write.code = 0x0114000C;
    for (auto _ : state) {
        uint32_t* pos = buffer.data();
        hwmUpdateAndSendInternalWait_v7q(server.get(), &read, &pos);
        hwmUpdateAndSendInternalFence_v7q(server.get(), &read, &pos);
        hwmUpdateAndSendInternalWait_v7q(server.get(), &write, &pos);
        hwmUpdateAndSendInternalFence_v7q(server.get(), &write, &pos);
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_ResourceReadThenWrite);

}  // namespace
