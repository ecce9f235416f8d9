// The number conversion tables every room reads: built once per process
// (ctxProcessInitOnce), read without a lock after that.
#include "gl/context/ctx_process_init.h"

#include <cstdint>

namespace {

ConversionTables g_tables;

}  // namespace

void buildConversionTables() {
    // Products in single precision, as the chip's own conversions round.
    const float ubyteStep = 1.0f / 255.0f;
    for (int i = 0; i < 256; ++i) g_tables.ubyteToFloat[i] = float(i) * ubyteStep;
    g_tables.twoBitToFloat[0] = 0.0f;
    g_tables.twoBitToFloat[1] = 1.0f / 3.0f;
    g_tables.twoBitToFloat[2] = 2.0f / 3.0f;
    g_tables.twoBitToFloat[3] = 1.0f;
    const float tenBitStep = 1.0f / 1023.0f;
    for (int i = 0; i < 1024; ++i) g_tables.tenBitToFloat[i] = float(i) * tenBitStep;
    for (int k = 0; k <= 32; ++k) g_tables.maxUnsigned[k] = double((uint64_t(1) << k) - 1);
}

const ConversionTables& conversionTables() { return g_tables; }
