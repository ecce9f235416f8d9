// The Z-cull update runs before every draw: an unchanged configuration
// should cost the key refresh and one 8-byte compare, a known one a cache hit
// and a nine-word copy.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "core/chip/zcull.h"
#include "core/server/server_v7q.h"
#include "core/services/utl_instance_cache.h"

namespace {

struct ZcullServer {
    ZcullServer() { server->pInstanceCache = utlCreateInstanceCache(sizeof(STM_ZLX_INSTANCE_V7Q), 8, 64, 8, 0); }
    ~ZcullServer() { utlDestroyInstanceCache(server->pInstanceCache); }

    // One draw's update; the hardware layer then takes the dirty bits as
    // written.
    uint32_t update() {
        uint32_t* pos = words.data();
        STM_ZLX_UPDATE_ARG_V7Q arg{nullptr, &om, &pos};
        stmUpdateZlx_v7q(server.get(), &arg);
        server->stmDirty.stateDirty = 0;
        return uint32_t(pos - words.data());
    }

    std::unique_ptr<CIL2Server_v7q> server{new CIL2Server_v7q{}};
    STM_OM_STATE_V7Q om{};
    std::array<uint32_t, 16> words{};
};

void setKey(CIL2Server_v7q* server, uint32_t w) {
    STM_ZLX_STATEKEY_V7Q* key = stmGetCurZlxStateKey_v7q(server);
    stmZlxSetKeyWord(*key, w);
    key->k5 = 0x60;
}

void BM_ZcullUnchanged(benchmark::State& state) {
    ZcullServer z;
    setKey(z.server.get(), 0x00010281);
    z.update();
    for (auto _ : state) benchmark::DoNotOptimize(z.update());
}
BENCHMARK(BM_ZcullUnchanged);

// Two configurations taking turns: every update is a cache hit that writes.
void BM_ZcullAlternating(benchmark::State& state) {
    ZcullServer z;
    uint32_t i = 0;
    for (auto _ : state) {
        setKey(z.server.get(), (i++ & 1) ? 0x00010281 : 0x00010201);
        benchmark::DoNotOptimize(z.update());
    }
}
BENCHMARK(BM_ZcullAlternating);

}  // namespace
