// Overrides of an attached simulation model: it is asked for each of its
// setting names and may answer with a value that replaces the option word.
#include <cstddef>
#include <cstring>

#include "core/services/options_block.h"
#include "core/services/options_registry.h"

extern "C" {
CORE_EXPORT PFN_GET_CMODEL_INFO pfnGetCModelInfo = nullptr;
}

namespace {

// The model's answer kind follows from its name.
constexpr bool startsWith(const char* s, const char* prefix) {
    while (*prefix != '\0') {
        if (*s++ != *prefix++) return false;
    }
    return true;
}
constexpr uint8_t modelType(const char* name) {
    if (*name == '@') ++name;
    if (startsWith(name, "STR_") || startsWith(name, "SCRIPTNAME")) return CMODEL_VALUE_TEXT;
    if (startsWith(name, "BOOL") || startsWith(name, "MXU_LOCAL_TEST")) return CMODEL_VALUE_BOOL;
    return CMODEL_VALUE_QWORD;
}

#define OPTION_ROW(name, field)                                                               \
    CMODEL_OPTION_ROW {                                                                       \
        int32_t(offsetof(CIL2_REGOPTIONS_V7Q, field)), CMODEL_BLOCK_OPTIONS, modelType(name), \
            uint16_t(sizeof(CIL2_REGOPTIONS_V7Q::field)), name                                \
    }
#define MODEL_ROW(name, field)                                                                       \
    CMODEL_OPTION_ROW {                                                                              \
        int32_t(offsetof(CIL2_REGOPTIONS_V7Q, cmodel.field)), CMODEL_BLOCK_OPTIONS, modelType(name), \
            uint16_t(sizeof(CIL2_CMODEL_SETTINGS_V7Q::field)), name                                  \
    }
#define DUMP_ROW(name, field)                                                              \
    CMODEL_OPTION_ROW {                                                                    \
        int32_t(offsetof(CIL2_CMODELDUMP_V7Q, field)), CMODEL_BLOCK_DUMP, modelType(name), \
            uint16_t(sizeof(CIL2_CMODELDUMP_V7Q::field)), name                             \
    }

// Names carry the model's '@' except four of the video settings, which the
// model knows without it.
constexpr CMODEL_OPTION_ROW kModelRows[] = {
    DUMP_ROW("@STR_DUMPPATH", STR_DUMPPATH),
    DUMP_ROW("@SCRIPTNAME", SCRIPTNAME),
    DUMP_ROW("@BOOL_DUMPINS", BOOL_DUMPINS),
    DUMP_ROW("@BOOL_GRDPDUMP", BOOL_GRDPDUMP),

    OPTION_ROW("@BOOL_ENABLE_MIX_MODE", EnableMixMode),
    OPTION_ROW("@BOOL_ENABLE_COMBINE", EnableCombine),
    OPTION_ROW("@BOOL_FORCE_CPUBLT", UseCPUBlt),
    OPTION_ROW("@BOOL_FORCE_KICKOFF_PRIM_BUF", Force_KickOff_Prim_Buf),
    OPTION_ROW("@BOOL_DCOMPRESSIONEABLE", DCompression),
    OPTION_ROW("@BOOL_SCOMPRESSIONEABLE", SCompression),
    OPTION_ROW("@BOOL_ZCOMPRESSIONEABLE", ZCompression),
    OPTION_ROW("@BOOL_TEXCOMPRESSIONEABLE", TexCompression),
    OPTION_ROW("@BOOL_UAVCOMPRESSIONEABLE", UAVCompression),
    OPTION_ROW("@BOOL_TSAHRP_SSHARP_CACHE_MODE", ForceCacheMode),
    OPTION_ROW("@BOOL_DISABLESMALLRESCOMPRESSION", DISABLE_SMALL_RES_COMPRESSION),
    OPTION_ROW("@DWORD_CSP_IA_BATCH_SIZE", CspIaBatchSize),
    OPTION_ROW("@BOOL_VIDEOCOMPRESSIONEABLE", VideoCompression),
    OPTION_ROW("@BOOL_ENCINPUTCOMPRESSION", EncInputCompression),
    OPTION_ROW("@BOOL_VP9PARTITIONPROBSELECT", Vp9PartitionProbSelect),
    OPTION_ROW("DWORD_VIDEO_SIG_MODE", VideoSigMode),
    OPTION_ROW("@DWORD_ENABLE_MEMORYRANGE_CHECK", VideoMEMRANGECHECK),
    OPTION_ROW("@BOOL_ENABLE_VCP_PER_DUMP", VIDEO_EnableVcpPerfDump),
    OPTION_ROW("@BOOL_ENABLE_MBPERF_TO_FILE", VIDEO_EnableMbPerfToFile),
    OPTION_ROW("@BOOL_ENABLE_48KB_SRAM", Video48KBSram),
    OPTION_ROW("@BOOL_ENABLE_VCP_AUTOCLEAR", VcpAutoClear),
    OPTION_ROW("@BOOL_ENABLE_TBR", EnableTBR),
    OPTION_ROW("@BOOL_ENABLE_TBR_PERDRAW_MODE", EnableTBRPerDrawMode),
    OPTION_ROW("@BOOL_SWPRESENT", Sw_Present),

    MODEL_ROW("@DWORD_DISABLE_ALL_EUASM_RECOMPILE", DWORD_DISABLE_ALL_EUASM_RECOMPILE),
    MODEL_ROW("@DWORD_SIGNATURE_DUMP_MODE", DWORD_SIGNATURE_DUMP_MODE),
    MODEL_ROW("@BOOL_ALLOC_LOC_FROM_HIGH", BOOL_ALLOC_LOC_FROM_HIGH),
    MODEL_ROW("@MXU_LOCAL_TEST", MXU_LOCAL_TEST),
    MODEL_ROW("@MEMORY_TEST", MEMORY_TEST),
    MODEL_ROW("@VA_HIGH_8_BITS", VA_HIGH_8_BITS),
    MODEL_ROW("@SAVE_RESTORE_DMA_MODE", SAVE_RESTORE_DMA_MODE),
    MODEL_ROW("@BOOL_ENABLE_SECURITY_RANGE", BOOL_ENABLE_SECURITY_RANGE),
    MODEL_ROW("@DWORD_RANGE_SECURITY_MASK", DWORD_RANGE_SECURITY_MASK),
    MODEL_ROW("@BOOL_CSP_IA_BATCH_SIZE_EN", BOOL_CSP_IA_BATCH_SIZE_EN),
    MODEL_ROW("@DWORD_GPC_TILE_SIZE", DWORD_GPC_TILE_SIZE),
    MODEL_ROW("@DWORD_CHECK_BOARD_SIZE", DWORD_CHECK_BOARD_SIZE),
    MODEL_ROW("@BOOL_ENABLEZL1ZRANGEUPDATE", BOOL_ENABLEZL1ZRANGEUPDATE),
    MODEL_ROW("@BOOL_ENABLEZL1PASSOPTIMIZED", BOOL_ENABLEZL1PASSOPTIMIZED),
    MODEL_ROW("@BOOL_FORCE_DALLOC_ZL3", BOOL_FORCE_DALLOC_ZL3),
    MODEL_ROW("@BOOL_DISABLE_READONLY_IMAGE_OPT", BOOL_DISABLE_READONLY_IMAGE_OPT),
    MODEL_ROW("@BOOL_ENABLE_GAMEPATCHFORSMINIT", BOOL_ENABLE_GAMEPATCHFORSMINIT),
    MODEL_ROW("@BOOL_ENABLE_VIDEO_MVPRESULT_DUMP", BOOL_ENABLE_VIDEO_MVPRESULT_DUMP),
    MODEL_ROW("DWORD_VIDEO_MID_SIG_MODE", DWORD_VIDEO_MID_SIG_MODE),
    MODEL_ROW("DWORD_DRIVER_VIDEO_DUMP_TOGGLE_1", DWORD_DRIVER_VIDEO_DUMP_TOGGLE_1),
    MODEL_ROW("@BOOL_ENABLE_SECURITY_RANGE_VIDEO", BOOL_ENABLE_SECURITY_RANGE_VIDEO),
    MODEL_ROW("@DWORD_SECURITY_RANGE_VIDEO_IMG", DWORD_SECURITY_RANGE_VIDEO_IMG),
    MODEL_ROW("@DWORD_SECURITY_RANGE_VIDEO_BIT", DWORD_SECURITY_RANGE_VIDEO_BIT),
    MODEL_ROW("@DWORD_HW_HANG_RESET_CNT", DWORD_HW_HANG_RESET_CNT),
    MODEL_ROW("@DWORD_ERROR_DETECT_ENABLE", DWORD_ERROR_DETECT_ENABLE),
    MODEL_ROW("@DWORD_ENABLE_CABAC_AVCIPMCBP", DWORD_ENABLE_CABAC_AVCIPMCBP),
    MODEL_ROW("@BOOL_ENABLE_TIMEOUT_RESET", BOOL_ENABLE_TIMEOUT_RESET),
    MODEL_ROW("@BOOL_ENABLE_DRAW_ID_REFRESH", BOOL_ENABLE_DRAW_ID_REFRESH),
    MODEL_ROW("@DWORD_VP8_PRED_DATA_SURF_NUM", DWORD_VP8_PRED_DATA_SURF_NUM),
    MODEL_ROW("@DWORD_DEBUG_MB_START", DWORD_DEBUG_MB_START),
    MODEL_ROW("@DWORD_DEBUG_MB_END", DWORD_DEBUG_MB_END),
    MODEL_ROW("DWORD_VIDEO_SIG_QUERIED", DWORD_VIDEO_SIG_QUERIED),
    MODEL_ROW("@BOOL_ENABLE_SECURITY_RANGE_VPP", BOOL_ENABLE_SECURITY_RANGE_VPP),
    MODEL_ROW("@BOOL_ENABLE_SET_DUMMY_DATA", BOOL_ENABLE_SET_DUMMY_DATA),
    MODEL_ROW("@BOOL_ENABLE_VCP_DECOUPLE", BOOL_ENABLE_VCP_DECOUPLE),
    MODEL_ROW("@BOOL_ENABLE_HEVCENC_SAO_FEATURE", BOOL_ENABLE_HEVCENC_SAO_FEATURE),
    MODEL_ROW("@BOOL_ENABLE_MB_PER_DUMP", BOOL_ENABLE_MB_PER_DUMP),
    MODEL_ROW("@BOOL_ENABLE_Y_SUM_OUTPUT", BOOL_ENABLE_Y_SUM_OUTPUT),
    MODEL_ROW("@BOOL_ENABLE_VCP_BANDWIDTH_DUMP", BOOL_ENABLE_VCP_BANDWIDTH_DUMP),
    MODEL_ROW("@BOOL_ENABLE_CSP_VCP_BANDWIDTH_DUMP", BOOL_ENABLE_CSP_VCP_BANDWIDTH_DUMP),
    MODEL_ROW("@BOOL_ENABLE_MBPERF_CHECK", BOOL_ENABLE_MBPERF_CHECK),
    MODEL_ROW("@DWORD_HEVCDEC_PERF_COUNT_MODE", DWORD_HEVCDEC_PERF_COUNT_MODE),
    MODEL_ROW("@BOOL_ENABLE_FP_MODE_INFO_DUMP", BOOL_ENABLE_FP_MODE_INFO_DUMP),
    MODEL_ROW("@DWORD_FORCE_VIDEO_SURF_LOC", DWORD_FORCE_VIDEO_SURF_LOC),
    MODEL_ROW("@DWORD_DECOUPLE_DMA_SIZE", DWORD_DECOUPLE_DMA_SIZE),
    MODEL_ROW("@DWORD_DECOUPLE_DMA_MODE", DWORD_DECOUPLE_DMA_MODE),
    MODEL_ROW("@BOOL_AESTOMEMORY_V7Q", BOOL_AESTOMEMORY_V7Q),
    MODEL_ROW("@DW_VCPSECTESTCTRL", DW_VCPSECTESTCTRL),
    MODEL_ROW("@BOOL_ENABLE_SHRINK_RT", BOOL_ENABLE_SHRINK_RT),
    MODEL_ROW("@DWORD_SEQ_INDEX", DWORD_SEQ_INDEX),
    MODEL_ROW("@BOOL_ENABLE_VCP_HIGH4G_LIMIT_PATCH", BOOL_ENABLE_VCP_HIGH4G_LIMIT_PATCH),
    MODEL_ROW("@BOOL_ENABLE_VCP_AUTOCLEAR_PATCH", BOOL_ENABLE_VCP_AUTOCLEAR_PATCH),
    MODEL_ROW("@BOOL_ENABLE_FORCE_MEMORY_TO_LOCAL", BOOL_ENABLE_FORCE_MEMORY_TO_LOCAL),
    // Models have always been asked for these two a second time.
    MODEL_ROW("@MEMORY_TEST", MEMORY_TEST),
    MODEL_ROW("@VA_HIGH_8_BITS", VA_HIGH_8_BITS),
    MODEL_ROW("@DWORD_PCModelCounterDumpAddr", DWORD_PCModelCounterDumpAddr),

    CMODEL_OPTION_ROW{-1, 0, 0, 0, nullptr},
};
static_assert(sizeof kModelRows / sizeof kModelRows[0] == 84 + 1);

#undef OPTION_ROW
#undef MODEL_ROW
#undef DUMP_ROW

// Stores a model answer into a word of `width` bytes. A 64-bit answer that
// lands in a 32-bit option word keeps its low half, so the neighbouring word
// is never touched.
void storeAnswer(uint8_t* target, const CMODEL_OPTION_ROW& row, const void* result) {
    const auto* bytes = static_cast<const uint8_t*>(result);
    switch (row.type) {
    case CMODEL_VALUE_QWORD: {
        uint64_t value;
        std::memcpy(&value, bytes, sizeof value);
        if (row.width >= sizeof value) {
            std::memcpy(target, &value, sizeof value);
        } else {
            const uint32_t low = uint32_t(value);
            std::memcpy(target, &low, sizeof low);
        }
        break;
    }
    case CMODEL_VALUE_BOOL:
    case CMODEL_VALUE_NOT_BOOL: {
        uint32_t value = bytes[0];
        if (row.type == CMODEL_VALUE_NOT_BOOL) value ^= 1u;
        std::memcpy(target, &value, sizeof value);
        if (row.width > sizeof value) std::memset(target + sizeof value, 0, row.width - sizeof value);
        break;
    }
    case CMODEL_VALUE_TEXT: {
        auto* text = reinterpret_cast<char*>(target);
        const size_t len = strnlen(static_cast<const char*>(result), row.width - 1u);
        std::memcpy(text, result, len);
        text[len] = '\0';
        break;
    }
    default: break;
    }
}

}  // namespace

extern "C" {

const CMODEL_OPTION_ROW* optCModelOptionTable(void) { return kModelRows; }

void optReadCModelOptions(CIL2_REGOPTIONS_V7Q* options, CIL2_CMODELDUMP_V7Q* dump) {
    const PFN_GET_CMODEL_INFO model = pfnGetCModelInfo;
    if (options == nullptr || dump == nullptr || model == nullptr) return;
    for (const CMODEL_OPTION_ROW* row = kModelRows; row->offset != -1; ++row) {
        CMODEL_INFO_QUERY query{};
        std::strncpy(query.name, row->name, sizeof query.name - 1);
        if (model(&query) == 0 || query.result == nullptr) continue;
        uint8_t* base =
            row->block == CMODEL_BLOCK_DUMP ? reinterpret_cast<uint8_t*>(dump) : reinterpret_cast<uint8_t*>(options);
        storeAnswer(base + row->offset, *row, query.result);
    }
}

}  // extern "C"
