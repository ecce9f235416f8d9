// The core's registry options: the key vocabulary with its defaults, read
// into the server once while it is created.
#include "core/services/options_block.h"
#include "core/services/options_registry.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "core/services/reg_registry.h"

extern "C" {
uint32_t d3d10_filter = 0;
}

namespace {

// What the reading does around a key besides default, file and environment.
enum : uint8_t {
    RULE_NONE,
    RULE_WRITE_BACK_SWITCH,  // decides flags and write-back of every later key
    RULE_HANG_MODE,          // 1 or 2 keep pool blocks unmapped (DefaultPoolSettings = 1)
    RULE_COMPILER_OPT_LOW,   // the whole 64-bit word starts as kCompilerOptionDefault
    RULE_COMPILER_OPT_HIGH,  // no default of its own: the low half's store set it
    RULE_SW_PRESENT,         // counter dump address cleared, companion word set first
    RULE_LOCK_34_40,         // forced on for per-application records 34 and 40
    RULE_LOCK_40,            // forced on for per-application record 40
    RULE_FOLDER,             // file only (no write-back), then '/' appended
    RULE_NO_WRITE_BACK,
    RULE_OCL_PRESETS,    // the two keyless OpenCL words set first
    RULE_GLOBAL_FILTER,  // lives in d3d10_filter, not in the server
};

#define OPT_N(key, field, def) \
    REG_OPTION_DESC { "QVDW_" #key, REG_OPTION_NUMBER, RULE_NONE, offsetof(CIL2_REGOPTIONS_V7Q, field), def, nullptr }
#define OPT_NR(key, field, def, rule) \
    REG_OPTION_DESC { "QVDW_" #key, REG_OPTION_NUMBER, rule, offsetof(CIL2_REGOPTIONS_V7Q, field), def, nullptr }
#define OPT_S(key, field, text, rule) \
    REG_OPTION_DESC { "QVSZ_" #key, REG_OPTION_STRING, rule, offsetof(CIL2_REGOPTIONS_V7Q, field), 0, text }

// Reading order matters: the write-back switch comes first, and the rules
// of later keys overwrite words that earlier keys set.
constexpr std::array kOptions{
    OPT_NR(Display_DefaultValue, Display_DefaultValue, 0, RULE_WRITE_BACK_SWITCH),
    OPT_N(EnableEUBForFloat, EnableEUBForFloat, 0),
    OPT_N(EnableCombine, EnableCombine, 1),
    OPT_N(EnableMixMode, EnableMixMode, 0),
    OPT_N(DISABLE_SMALL_RES_COMPRESSION, DISABLE_SMALL_RES_COMPRESSION, 1),
    OPT_N(UseCPUBlt, UseCPUBlt, 0),
    OPT_N(Force_KickOff_Prim_Buf, Force_KickOff_Prim_Buf, 0),
    OPT_N(Enable_Cvsc_PwrMode_Set01, Enable_Cvsc_PwrMode_Set01, 0),
    OPT_N(DefaultPoolSettings, DefaultPoolSettings, 0),
    OPT_NR(DEBUG_HANG_MODE, DEBUG_HANG_MODE, 0, RULE_HANG_MODE),
    OPT_N(CheckBoard, CheckBoard, 0),
    OPT_N(TileSize, TileSize, 0),
    OPT_N(Force_L2_Dist_Ctrl, Force_L2_Dist_Ctrl, 0),
    OPT_N(Reg_L2_Performance_FD, Reg_L2_Performance_FD, 0),
    OPT_N(CspIaBatchSize, CspIaBatchSize, 0),
    OPT_N(D3D_HWTnLEnable, D3D_HWTnLEnable, 1),
    OPT_N(D3D_HWIndexBuffer, D3D_HWIndexBuffer, 1),
    OPT_N(CRFAllocWithOutWrap, CRFAllocWithOutWrap, 1),
    OPT_N(UseOptDEC, UseOptDEC, 1),
    OPT_N(SimpleDRGroupChk, SimpleDRGroupChk, 0),
    OPT_N(Ps_Max_Thread, Ps_Max_Thread, 60),
    OPT_N(Game_Patch_Flags, Game_Patch_Flags, 0),
    OPT_N(Bec_Thread_Num, Bec_Thread_Num, 1),
    OPT_N(Tu_Control_Fe_Sector_Mode, Tu_Control_Fe_Sector_Mode, 1),
    OPT_N(Tu_Control_Be_Sector_Mode, Tu_Control_Be_Sector_Mode, 1),
    OPT_NR(Compiler_Opt_L, Compiler_Opt_L, uint32_t(kCompilerOptionDefault), RULE_COMPILER_OPT_LOW),
    OPT_NR(Compiler_Opt_H, Compiler_Opt_H, uint32_t(kCompilerOptionDefault >> 32), RULE_COMPILER_OPT_HIGH),
    OPT_N(CModelCounterDump, CModelCounterDump, 0),
    OPT_N(BridgeTimeStamp, BridgeTimeStamp, 0),
    OPT_N(BridgeTimeStampFlag, BridgeTimeStampFlag, 0),
    OPT_N(ILACounterMode, ILACounterMode, 0),
    OPT_N(EnableMiuDump, EnableMiuDump, 0),
    OPT_N(Dump_Shader_Code, Dump_Shader_Code, 0),
    OPT_N(DUMP_Render_Target_PER_DRAW, DUMP_Render_Target_PER_DRAW, 0),
    OPT_NR(Sw_Present, Sw_Present, 0, RULE_SW_PRESENT),
    OPT_N(ForceCsPatternModeSetting, ForceCsPatternModeSetting, 0),
    OPT_N(VideoCompression, VideoCompression, 1),
    OPT_N(EncInputCompression, EncInputCompression, 0),
    OPT_N(Vp9PartitionProbSelect, Vp9PartitionProbSelect, 0),
    OPT_N(Video48KBSram, Video48KBSram, 0),
    OPT_N(VcpAutoClear, VcpAutoClear, 0),
    OPT_N(VideoMEMRANGECHECK, VideoMEMRANGECHECK, 0),
    OPT_N(D3D_AnisotropicFilter, D3D_AnisotropicFilter, 1),
    OPT_N(VIDEO_DXVATrace, VIDEO_DXVATrace, 0),
    OPT_N(VIDEO_DXVADump, VIDEO_DXVADump, 0),
    OPT_N(VIDEO_DXVADumpOnPlay, VIDEO_DXVADumpOnPlay, 0),
    OPT_N(VIDEO_EnableMbPerfToFile, VIDEO_EnableMbPerfToFile, 0),
    OPT_N(VIDEO_EnableVcpPerfDump, VIDEO_EnableVcpPerfDump, 0),
    REG_OPTION_DESC{"VYGDW_VideoSigMode", REG_OPTION_NUMBER, RULE_NONE, offsetof(CIL2_REGOPTIONS_V7Q, VideoSigMode), 0,
                    nullptr},
    OPT_N(DumpChipImagePerDraw, DumpChipImagePerDraw, 0),
    OPT_N(DumpD3DAPIPerfEvent, DumpD3DAPIPerfEvent, 0),
    OPT_N(PerDrawSignatureDump, PerDrawSignatureDump, 0),
    OPT_N(KickOffPerDraw, KickOffPerDraw, 0),
    OPT_N(OGL_PER_DRAW, OGL_PER_DRAW, 0),
    OPT_N(EnableTBR, EnableTBR, 0),
    OPT_N(EnableTBRPerDrawMode, EnableTBRPerDrawMode, 0),
    OPT_N(ForceMSAA16X, ForceMSAA16X, 0),
    OPT_N(LongLifeShadowSource, LongLifeShadowSource, 0),
    OPT_NR(OGLBufferDataByLock, OGLBufferDataByLock, 0, RULE_LOCK_34_40),
    OPT_NR(OGLBufferSubDataByLock, OGLBufferSubDataByLock, 0, RULE_LOCK_40),
    OPT_S(ChipImage_Command_Dump_Path, ChipImage_Command_Dump_Path, "/", RULE_FOLDER),
    OPT_S(Image_Name, Image_Name, "", RULE_NONE),
    OPT_S(CModelCounter_Dump_Path, CModelCounter_Dump_Path, "..\\dump\\", RULE_NO_WRITE_BACK),
    OPT_N(Api_Event_Catch_FrameNum_Set, Api_Event_Catch_FrameNum_Set, 10),
    OPT_NR(OCL_ENABLE_PPMODE_KICKOFF, OCL_ENABLE_PPMODE_KICKOFF, 0, RULE_OCL_PRESETS),
    OPT_N(OCL_ENABLE_BUFFER_SAMPLE_OPT, OCL_ENABLE_BUFFER_SAMPLE_OPT, 1),
    OPT_N(OCL_FORCE_INIT_FOR_HW_MATCH, OCL_FORCE_INIT_FOR_HW_MATCH, 1),
    OPT_N(OCL_ENABLE_CONSTANT_MEMROY_OPT, OCL_ENABLE_CONSTANT_MEMROY_OPT, 1),
    OPT_N(OCLForceDisableL2, OCLForceDisableL2, 0),
    OPT_N(IcL2Cacheable, IcL2Cacheable, 0),
    OPT_N(D_L2Cacheable, D_L2Cacheable, 0),
    OPT_N(UavL2Cacheable, UavL2Cacheable, 1),
    OPT_N(CspL2Cacheable, CspL2Cacheable, 0),
    OPT_N(UavFFCacheable, UavFFCacheable, 1),
    OPT_N(OGL_IMMUPLOADTEXTURE, OGL_IMMUPLOADTEXTURE, 1),
    OPT_N(DAutoClear, DAutoClear, 1),
    OPT_N(ZAutoClear, ZAutoClear, 1),
    OPT_N(SAutoClear, SAutoClear, 1),
    OPT_N(DCompression, DCompression, 1),
    OPT_N(ZCompression, ZCompression, 1),
    OPT_N(SCompression, SCompression, 1),
    OPT_N(TexCompression, TexCompression, 1),
    OPT_N(UAVCompression, UAVCompression, 1),
    OPT_N(BackbufferCompression, BackbufferCompression, 1),
    OPT_N(FlushPipePerDraw, FlushPipePerDraw, 0),
    OPT_N(UseCPUClearViews, UseCPUClearViews, 0),
    OPT_N(Force3DBlt, Force3DBlt, 0),
    REG_OPTION_DESC{"QVDW_D3D10PrintFilter", REG_OPTION_NUMBER, RULE_GLOBAL_FILTER, 0, 0, nullptr},
    OPT_N(ZL1RangeTestOFF, ZL1RangeTestOFF, 0),
    OPT_N(ForceCacheMode, ForceCacheMode, 0),
    OPT_N(IdleCheckTime, IdleCheckTime, 0),
    OPT_N(PerDrawFSdrain, PerDrawFSdrain, 0),
    OPT_N(AUTOCLEAR_HANGPATCH, AUTOCLEAR_HANGPATCH, 0),
    OPT_N(PERF_LodBrilinearThresHold, PERF_LodBrilinearThresHold, 0),
};
static_assert(kOptions.size() == 94);

#undef OPT_N
#undef OPT_NR
#undef OPT_S

// Servers read the process-wide filter while others start: it is written
// under the lock, and only when it changed.
std::mutex g_filterLock;
void publishFilter(uint32_t value) {
    const std::lock_guard<std::mutex> hold(g_filterLock);
    if (d3d10_filter != value) d3d10_filter = value;
}

void* slotOf(CIL2_REGOPTIONS_V7Q& options, const REG_OPTION_DESC& d) {
    if (d.rule == RULE_GLOBAL_FILTER) return &d3d10_filter;
    return reinterpret_cast<uint8_t*>(&options) + d.offset;
}

}  // namespace

extern "C" {

const REG_OPTION_DESC* optRegistryOptionTable(uint32_t* count) {
    if (count != nullptr) *count = static_cast<uint32_t>(kOptions.size());
    return kOptions.data();
}

void* optOptionSlot(CIL2_REGOPTIONS_V7Q* options, uint32_t index) {
    if (options == nullptr || index >= kOptions.size()) return nullptr;
    return slotOf(*options, kOptions[index]);
}

void optReadRegistryOptions(CIL2_REGOPTIONS_V7Q* options, void* service, uint32_t appRecord, uint32_t flags) {
    if (options == nullptr) return;
    CIL2_REGOPTIONS_V7Q& o = *options;
    void* const handle = service;
    // Every key comes from one opening of the settings file.
    const RegQueryRun run;
    uint32_t keyFlags = flags;
    int writeBack = 0;

    for (const REG_OPTION_DESC& d : kOptions) {
        // The process-wide key is read aside and published only when it
        // changed: servers made on other threads read it meanwhile.
        uint32_t globalValue = 0;
        void* const slot = d.rule == RULE_GLOBAL_FILTER ? &globalValue : slotOf(o, d);
        const bool text = d.kind == REG_OPTION_STRING;
        const uint32_t slotSize = text ? REG_OPTION_TEXT_SIZE : sizeof(uint32_t);

        // Before the key: its default, and the words that ride along with it.
        switch (d.rule) {
        case RULE_COMPILER_OPT_LOW: setCompilerOptionWord(o, kCompilerOptionDefault); break;
        case RULE_SW_PRESENT:
            o.cmodel.DWORD_PCModelCounterDumpAddr = 0;
            o.SwPresentCompanion = 1;
            break;
        case RULE_OCL_PRESETS:
            o.OclPresetOn[0] = 1;
            o.OclPresetOn[1] = 1;
            break;
        default: break;
        }
        if (text) {
            std::memset(slot, 0, slotSize);
            std::strncpy(static_cast<char*>(slot), d.defaultText, slotSize - 1);
        } else if (d.rule != RULE_COMPILER_OPT_LOW && d.rule != RULE_COMPILER_OPT_HIGH) {
            std::memcpy(slot, &d.defaultValue, sizeof d.defaultValue);
        }

        // The key itself.
        const bool fileOnly = d.rule == RULE_FOLDER || d.rule == RULE_NO_WRITE_BACK;
        if (d.rule == RULE_WRITE_BACK_SWITCH) {
            osRegQueryAndSet(handle, flags, 0, d.key, slot, slotSize);
            if (o.Display_DefaultValue == 1) {
                keyFlags = 1;
                writeBack = 1;
            }
            continue;
        }
        osRegQueryAndSet(handle, keyFlags, fileOnly ? 0 : writeBack, d.key, slot, slotSize);

        // After the key.
        switch (d.rule) {
        case RULE_GLOBAL_FILTER: publishFilter(globalValue); break;
        case RULE_HANG_MODE:
            if (o.DEBUG_HANG_MODE == 1 || o.DEBUG_HANG_MODE == 2) o.DefaultPoolSettings = 1;
            break;
        case RULE_LOCK_34_40: {
            if (appRecord == 40 || appRecord == 34) o.OGLBufferDataByLock = 1;
            break;
        }
        case RULE_LOCK_40:
            if (appRecord == 40) o.OGLBufferSubDataByLock = 1;
            break;
        case RULE_FOLDER: {
            // Dump code joins this folder and a file name directly.
            char* folder = static_cast<char*>(slot);
            const size_t len = strnlen(folder, slotSize - 1);
            if (len + 1 < slotSize) {
                folder[len] = '/';
                folder[len + 1] = '\0';
            }
            break;
        }
        default: break;
        }
    }
}

}  // extern "C"
