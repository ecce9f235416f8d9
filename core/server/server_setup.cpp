// The set-up routines of server creation: preset command headers, the
// per-stage value table and register partitions, the compiler's thread
// count.
#include "core/chip/hw_cache_words.h"
#include "core/server/server_create.h"

namespace {

// The cache-operation words the hardware manager copies when it writes
// those commands, in the order of the server's slots.
constexpr uint32_t kHeaders[CIL2_HW_COMMAND_HEADERS] = {
    HWM_CACHE_FFC_ALL_INVALIDATE, HWM_CACHE_FFC_D_INVALIDATE, HWM_CACHE_FFC_E_INVALIDATE, HWM_CACHE_FFC_Z_INVALIDATE,
    HWM_CACHE_FFC_S_INVALIDATE,   HWM_CACHE_UNIT8_INVALIDATE, HWM_CACHE_UAV_INVALIDATE,   HWM_CACHE_FFC_ALL_FLUSH,
    HWM_CACHE_FFC_D_FLUSH,        HWM_CACHE_FFC_E_FLUSH,      HWM_CACHE_FFC_Z_FLUSH,      HWM_CACHE_FFC_S_FLUSH,
    HWM_CACHE_UNIT8_FLUSH,        HWM_CACHE_UAV_FLUSH,        HWM_CACHE_BLC_FLUSH,
};

// Per-stage values, the same for every client kind.
constexpr uint32_t kStageValues[CIL2_STAGE_COUNT][CIL2_STAGE_VALUES] = {
    {40, 42, 43, 3, 86}, {17, 19, 20, 3, 92}, {12, 14, 15, 3, 89},
    {22, 24, 25, 3, 95}, {7, 9, 10, 3, 86},   {27, 29, 30, 9, 22},
};

// The first two register partition pairs of each stage block (compute,
// stage 2, stage 3, stage 4, vertex, pixel), by client kind. An empty pair
// is a stage the kind does not run.
using PartitionColumn = CIL2_REG_PARTITION[CIL2_STAGE_COUNT][2];
enum Column { kDefault, kD3DStyle10, kD3DStyle12, kVideo, kOpenCL, kColumns };
constexpr PartitionColumn kPartitions[kColumns] = {
    // GL, and every kind no other column names
    {{{0, 17}, {17, 16}},
     {{66, 17}, {83, 16}},
     {{33, 17}, {50, 16}},
     {{99, 17}, {116, 16}},
     {{0, 17}, {17, 16}},
     {{132, 17}, {149, 16}}},
    // D3D-style kind, version 10 or 11
    {{{0, 0}, {0, 0}},
     {{0, 0}, {0, 0}},
     {{0, 0}, {0, 0}},
     {{57, 33}, {90, 16}},
     {{0, 41}, {41, 16}},
     {{106, 53}, {159, 16}}},
    // D3D-style kind, version above 11
    {{{0, 176}, {176, 16}},
     {{66, 17}, {83, 16}},
     {{33, 17}, {50, 16}},
     {{99, 17}, {116, 16}},
     {{0, 17}, {17, 16}},
     {{132, 27}, {159, 16}}},
    // video
    {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 17}, {17, 16}}, {{33, 17}, {50, 16}}},
    // OpenCL
    {{{0, 128}, {128, 32}},
     {{0, 0}, {0, 0}},
     {{0, 0}, {0, 0}},
     {{0, 0}, {0, 0}},
     {{0, 0}, {0, 0}},
     {{160, 0}, {160, 0}}},
};

// Offset of each stage block's third pair from the first partition base;
// the pixel block's third pair starts at the second base.
constexpr uint32_t kThirdPairOffset[CIL2_STAGE_COUNT - 1] = {0, 32, 16, 48, 0};
constexpr uint32_t kThirdPairCount = 16;

Column columnFor(const CIL2Server_v7q* s) {
    if (s->apiKind == CIL2_API_D3D_STYLE && s->apiVersion > 11) return kD3DStyle12;
    if (s->apiKind == CIL2_API_D3D_STYLE && (s->apiVersion == 10 || s->apiVersion == 11)) return kD3DStyle10;
    if (s->apiKind == CIL2_API_VIDEO || s->apiKind == CIL2_API_VIDEO_ALT) return kVideo;
    if (s->apiKind == CIL2_API_3D && s->subKind == CIL2_SUBKIND_OPENCL) return kOpenCL;
    return kDefault;
}

}  // namespace

extern "C" {

void InitHardwareCommands_v7q(CIL2Server_v7q* server) {
    if (!server) return;
    for (uint32_t i = 0; i < CIL2_HW_COMMAND_HEADERS; ++i) server->hwCommandHeader[i] = kHeaders[i];
}

void InitShaderStageValueAndFuncTable_v7q(CIL2Server_v7q* server) {
    if (!server) return;
    for (uint32_t stage = 0; stage < CIL2_STAGE_COUNT; ++stage)
        for (uint32_t v = 0; v < CIL2_STAGE_VALUES; ++v) server->stageValue[stage][v] = kStageValues[stage][v];

    const PartitionColumn& column = kPartitions[columnFor(server)];
    for (uint32_t stage = 0; stage < CIL2_STAGE_COUNT; ++stage) {
        server->partition[stage][0] = column[stage][0];
        server->partition[stage][1] = column[stage][1];
        server->partition[stage][2] =
            stage == CIL2_PART_PIXEL
                ? CIL2_REG_PARTITION{server->partitionBase[1], kThirdPairCount}
                : CIL2_REG_PARTITION{server->partitionBase[0] + kThirdPairOffset[stage], kThirdPairCount};
    }
}

void InitCompilerInfo(COMPILER_INFO* info, const CIL2Server_v7q* server) {
    if (!info || !server) return;
    info->threadCount = server->options.Bec_Thread_Num;
}

}  // extern "C"
