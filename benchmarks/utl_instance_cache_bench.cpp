// The instance cache is looked up on every draw that changes state (Z-cull
// words, shader instances); a lookup is a CRC of the key and a short chain walk.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/services/utl_crc32.h"
#include "core/services/utl_instance_cache.h"

namespace {

struct StateKey {
    uint32_t words[14];  // 56 bytes, the size of the GL state key
};

void BM_Crc32StateKey(benchmark::State& state) {
    StateKey key{};
    for (auto _ : state) {
        ++key.words[0];
        benchmark::DoNotOptimize(utlGetCRC32(&key, sizeof(key)));
    }
}
BENCHMARK(BM_Crc32StateKey);

void BM_LookupHit(benchmark::State& state) {
    UTL_INSTANCE_CACHE* cache = utlCreateInstanceCache(512, sizeof(StateKey), 64, 8, 0);
    StateKey keys[64]{};
    uint32_t index;
    for (uint32_t k = 0; k < 64; ++k) {
        keys[k].words[3] = k;
        utlLookupInstance(cache, &keys[k], &index);
        utlReleaseInstance(cache, 0);
    }
    uint32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(utlLookupInstance(cache, &keys[k++ & 63], &index));
        utlReleaseInstance(cache, 0);
    }
    utlDestroyInstanceCache(cache);
}
BENCHMARK(BM_LookupHit);

}  // namespace
