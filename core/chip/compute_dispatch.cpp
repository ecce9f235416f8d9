// Compute dispatch: how the threads of a thread group are laid out over the
// EU's SIMD lanes (pattern mode), how many hardware threads a group takes,
// and the local-size register written before a dispatch.
#include <cstdint>

#include "core/chip/cmd_words.h"
#include "core/chip/compute_context.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/stm_records.h"
#include "core/server/server_v7q.h"
#include "core/services/utl_math.h"

namespace {

constexpr uint32_t kLocalSizeHeader = cmdRegWriteMasked(hwreg::Cs_Local_Size);
static_assert(kLocalSizeHeader == 0x41807602);
constexpr uint32_t kLocalSizeMask = 0x3FE000;

// Shaders of fewer instructions than this (16 bytes each) are cheap enough
// to run with partly idle lanes in the row or block layouts.
constexpr uint64_t kSmallShaderInstructions = 100;
constexpr uint64_t kInstructionBytes = 16;

bool simd64(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.descBytes[SCM_DESC_SIMD_WIDTH] == 64; }

// Compute shaders describe their group size in the first three type words.
uint32_t localX(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.typeWords[0]; }
uint32_t localY(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.typeWords[1]; }
uint32_t localZ(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.typeWords[2]; }

constexpr auto ceilDiv = &utl::ceilDiv<uint64_t>;

uint32_t chooseSimd64(uint32_t x, uint32_t y, uint32_t z, bool small) {
    if (x % 64 == 0) return STM_CS_PATTERN_ROWS;
    if (y == 1 && z == 1) return STM_CS_PATTERN_ROWS;
    if (x % 8 == 0 && y % 8 == 0) return STM_CS_PATTERN_BLOCKS;
    if (x % 32 == 0 && small) return STM_CS_PATTERN_ROWS;
    if (x % 8 != 0) return STM_CS_PATTERN_LINEAR;
    return y % 4 == 0 && small ? STM_CS_PATTERN_BLOCKS : STM_CS_PATTERN_LINEAR;
}

uint32_t chooseSimd32(uint32_t x, uint32_t y, uint32_t z) {
    if (x % 32 == 0) return STM_CS_PATTERN_ROWS;
    if (y == 1) return z == 1 ? STM_CS_PATTERN_ROWS : STM_CS_PATTERN_LINEAR;
    if (x % 8 != 0) return STM_CS_PATTERN_LINEAR;
    return y % 4 == 0 ? STM_CS_PATTERN_BLOCKS : STM_CS_PATTERN_LINEAR;
}

}  // namespace

extern "C" {

uint32_t stmCsGetPatternMode(CIL2Server_v7q* server, const STM_SHADER_INSTANCE_V7Q* instance) {
    if (!instance) return STM_CS_PATTERN_LINEAR;
    // GL and OpenCL shaders come with the layout their compiler chose.
    if ((server && (server->apiKind == CIL2_API_3D || server->cs.forcedPattern)) || instance->desc.groupMode)
        return instance->desc.groupMode;
    const uint32_t x = localX(instance), y = localY(instance), z = localZ(instance);
    if (simd64(instance))
        return chooseSimd64(x, y, z, instance->desc.codeSize / kInstructionBytes < kSmallShaderInstructions);
    return chooseSimd32(x, y, z);
}

uint32_t stmCsGetHwThreadNum(const STM_SHADER_INSTANCE_V7Q* instance, uint32_t patternMode) {
    if (!instance) return 0;
    const uint64_t x = localX(instance), y = localY(instance), z = localZ(instance);
    const uint64_t lanes = simd64(instance) ? 64 : 32;
    uint64_t threads;
    switch (patternMode) {
    case STM_CS_PATTERN_ROWS: threads = y * z * ceilDiv(x, lanes); break;
    case STM_CS_PATTERN_BLOCKS: threads = ceilDiv(x, 8) * z * ceilDiv(y, simd64(instance) ? 8 : 4); break;
    default: threads = ceilDiv(x * y * z, lanes); break;
    }
    return threads > UINT32_MAX ? UINT32_MAX : uint32_t(threads);
}

void stmCsSetLocalSize_v7q(CIL2Server_v7q* server, const STM_SHADER_INSTANCE_V7Q* instance, uint32_t** pos) {
    if (!server || !instance) return;
    HwmCmdSpace space(server, pos, STM_CS_LOCAL_SIZE_DWORDS);
    if (!space.ok()) return;
    const uint32_t mode = server->cs.forcedLocalSize ? STM_CS_PATTERN_ROWS : instance->desc.groupMode;
    const uint32_t threads = stmCsGetHwThreadNum(instance, mode);
    space.put(kLocalSizeHeader);
    space.put((threads & 0x3F) << 16 | (mode & 7) << 13);
    space.put(kLocalSizeMask);
}

}  // extern "C"
