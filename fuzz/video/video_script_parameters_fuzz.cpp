// Values the register-script jobs take from a script's buffers and from
// the engine's counter rows: the VP8 encoder's three quantiser parameters
// (any byte) and bit fields of a 32-byte counter row.
//
// Input: three parameter bytes, then up to 32 bytes of a counter row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_script_jobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t q[3] = {};
    memcpy(q, data, size < 3 ? size : 3);
    VPM_VP8_QUANT r{};
    vpmi9_Vp8QuantTable(nullptr, &r, q[0], q[1], q[2]);
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t quantiser = r.quantiser[i];
        if (quantiser < 4 || r.reciprocal[i] != 65536 / quantiser || r.rounding[i] > quantiser) std::abort();
    }

    uint64_t row[4] = {};
    if (size > 3) memcpy(row, data + 3, size - 3 < sizeof row ? size - 3 : sizeof row);
    for (uint32_t first = 0; first < 256; first += 7)
        for (uint32_t count = 1; count <= 31 && first + count <= 256; count += 5) {
            uint32_t expected = 0;
            for (uint32_t k = 0; k < count; ++k)
                expected |= uint32_t((row[(first + k) / 64] >> ((first + k) % 64)) & 1) << k;
            if (vpmi9_ReadBitField(row, first, count) != expected) std::abort();
        }
    return 0;
}
