// The option words of the core server: every registry option read at server
// creation, the words an attached simulation model may set, and the memory
// manager's own switches. Modules read these words; nothing re-reads the
// settings after creation.
//
// Field names are the registry keys without their "QVDW_" / "VYGDW_" /
// "QVSZ_" prefix, so that a key in a settings file greps to its word. The
// simulation model addresses words by byte offset from the start of this
// block (see options_registry.h), so each word's width matters there.
#pragma once

#include <cstddef>
#include <cstdint>

// Words only a simulation model sets (named after the model's settings).
// Its 64-bit answers land in the 64-bit words; its flags in 32-bit words.
struct CIL2_CMODEL_SETTINGS_V7Q {
    uint64_t DWORD_DISABLE_ALL_EUASM_RECOMPILE;
    uint64_t DWORD_SIGNATURE_DUMP_MODE;
    uint32_t BOOL_ALLOC_LOC_FROM_HIGH;  // allocate from the top of memory; turns compression and fast clears off
    uint32_t MXU_LOCAL_TEST;
    uint64_t MEMORY_TEST;  // becomes 2 with BOOL_ENABLE_SECURITY_RANGE
    uint64_t VA_HIGH_8_BITS;
    uint64_t SAVE_RESTORE_DMA_MODE;
    uint32_t BOOL_ENABLE_SECURITY_RANGE;
    uint32_t BOOL_CSP_IA_BATCH_SIZE_EN;
    uint64_t DWORD_RANGE_SECURITY_MASK;
    uint64_t DWORD_GPC_TILE_SIZE;
    uint64_t DWORD_CHECK_BOARD_SIZE;
    uint32_t BOOL_ENABLEZL1ZRANGEUPDATE;
    uint32_t BOOL_ENABLEZL1PASSOPTIMIZED;
    uint32_t BOOL_FORCE_DALLOC_ZL3;
    uint32_t BOOL_DISABLE_READONLY_IMAGE_OPT;
    uint32_t BOOL_ENABLE_GAMEPATCHFORSMINIT;
    uint32_t BOOL_ENABLE_VIDEO_MVPRESULT_DUMP;
    uint64_t DWORD_VIDEO_MID_SIG_MODE;
    uint64_t DWORD_DRIVER_VIDEO_DUMP_TOGGLE_1;
    uint32_t BOOL_ENABLE_SECURITY_RANGE_VIDEO;
    uint32_t BOOL_ENABLE_TIMEOUT_RESET;
    uint64_t DWORD_SECURITY_RANGE_VIDEO_IMG;
    uint64_t DWORD_SECURITY_RANGE_VIDEO_BIT;
    uint64_t DWORD_HW_HANG_RESET_CNT;
    uint64_t DWORD_ERROR_DETECT_ENABLE;
    uint64_t DWORD_ENABLE_CABAC_AVCIPMCBP;
    uint32_t BOOL_ENABLE_DRAW_ID_REFRESH;
    uint32_t BOOL_ENABLE_SECURITY_RANGE_VPP;
    uint64_t DWORD_VP8_PRED_DATA_SURF_NUM;
    uint64_t DWORD_DEBUG_MB_START;
    uint64_t DWORD_DEBUG_MB_END;
    uint64_t DWORD_VIDEO_SIG_QUERIED;
    uint32_t BOOL_ENABLE_SET_DUMMY_DATA;
    uint32_t BOOL_ENABLE_VCP_DECOUPLE;
    uint32_t BOOL_ENABLE_HEVCENC_SAO_FEATURE;
    uint32_t BOOL_ENABLE_MB_PER_DUMP;
    uint32_t BOOL_ENABLE_Y_SUM_OUTPUT;
    uint32_t BOOL_ENABLE_VCP_BANDWIDTH_DUMP;
    uint32_t BOOL_ENABLE_CSP_VCP_BANDWIDTH_DUMP;
    uint32_t BOOL_ENABLE_MBPERF_CHECK;
    uint64_t DWORD_HEVCDEC_PERF_COUNT_MODE;
    uint32_t BOOL_ENABLE_FP_MODE_INFO_DUMP;
    uint32_t BOOL_AESTOMEMORY_V7Q;
    uint64_t DWORD_FORCE_VIDEO_SURF_LOC;
    uint64_t DWORD_DECOUPLE_DMA_SIZE;
    uint64_t DWORD_DECOUPLE_DMA_MODE;
    uint64_t DW_VCPSECTESTCTRL;
    uint32_t BOOL_ENABLE_SHRINK_RT;
    uint32_t BOOL_ENABLE_VCP_HIGH4G_LIMIT_PATCH;
    uint64_t DWORD_SEQ_INDEX;
    uint32_t BOOL_ENABLE_VCP_AUTOCLEAR_PATCH;
    uint32_t BOOL_ENABLE_FORCE_MEMORY_TO_LOCAL;
    uint64_t DWORD_PCModelCounterDumpAddr;  // counter dump address; cleared by the option reading
};

// Text buffers of the string options. A value from the settings file is at
// most 127 characters; the room is for what the dump code appends.
constexpr uint32_t REG_OPTION_TEXT_SIZE = 4096;

struct CIL2_REGOPTIONS_V7Q {
    // ---- Registry options, in reading order.
    uint32_t Display_DefaultValue;  // 1: later keys offer their defaults back (always refused)
    uint32_t EnableEUBForFloat;
    uint32_t EnableCombine;  // 0 clears bits 0x1020 of the compiler option word
    uint32_t EnableMixMode;
    uint32_t DISABLE_SMALL_RES_COMPRESSION;
    uint32_t UseCPUBlt;
    uint32_t Force_KickOff_Prim_Buf;
    uint32_t Enable_Cvsc_PwrMode_Set01;
    uint32_t DefaultPoolSettings;  // forced to 1 by DEBUG_HANG_MODE 1 or 2
    uint32_t DEBUG_HANG_MODE;
    uint32_t CheckBoard;
    uint32_t TileSize;
    uint32_t Force_L2_Dist_Ctrl;
    uint32_t Reg_L2_Performance_FD;
    uint32_t CspIaBatchSize;
    uint32_t D3D_HWTnLEnable;
    uint32_t D3D_HWIndexBuffer;
    uint32_t CRFAllocWithOutWrap;
    uint32_t UseOptDEC;
    uint32_t SimpleDRGroupChk;
    uint32_t Ps_Max_Thread;
    uint32_t Game_Patch_Flags;
    uint32_t Bec_Thread_Num;
    uint32_t Tu_Control_Fe_Sector_Mode;
    uint32_t Tu_Control_Be_Sector_Mode;
    // One 64-bit compiler option word, read as two keys; see compilerOptionWord().
    alignas(8) uint32_t Compiler_Opt_L;
    uint32_t Compiler_Opt_H;
    uint32_t CModelCounterDump;
    uint32_t BridgeTimeStamp;
    uint32_t BridgeTimeStampFlag;
    uint32_t ILACounterMode;
    uint32_t EnableMiuDump;
    uint32_t Dump_Shader_Code;
    uint32_t DUMP_Render_Target_PER_DRAW;
    uint32_t SwPresentCompanion;  // no key: set to 1 just before Sw_Present is read
    uint32_t Sw_Present;
    uint32_t ForceCsPatternModeSetting;
    uint32_t VideoCompression;
    uint32_t EncInputCompression;
    uint32_t Vp9PartitionProbSelect;
    uint32_t Video48KBSram;
    uint32_t VcpAutoClear;
    uint32_t VideoMEMRANGECHECK;
    uint32_t D3D_AnisotropicFilter;
    uint32_t VIDEO_DXVATrace;
    uint32_t VIDEO_DXVADump;
    uint32_t VIDEO_DXVADumpOnPlay;
    uint32_t VIDEO_EnableMbPerfToFile;
    uint32_t VIDEO_EnableVcpPerfDump;
    uint32_t VideoSigMode;  // key "VYGDW_VideoSigMode"
    uint32_t DumpChipImagePerDraw;
    uint32_t DumpD3DAPIPerfEvent;
    uint32_t PerDrawSignatureDump;
    uint32_t KickOffPerDraw;
    uint32_t OGL_PER_DRAW;
    uint32_t EnableTBR;
    uint32_t EnableTBRPerDrawMode;
    uint32_t ForceMSAA16X;
    uint32_t LongLifeShadowSource;
    uint32_t OGLBufferDataByLock;     // forced to 1 for per-application records 34 and 40
    uint32_t OGLBufferSubDataByLock;  // forced to 1 for per-application record 40
    uint32_t Api_Event_Catch_FrameNum_Set;
    uint32_t OclPresetOn[2];  // no keys: set to 1 just before the OpenCL keys are read
    uint32_t OCL_ENABLE_PPMODE_KICKOFF;
    uint32_t OCL_ENABLE_BUFFER_SAMPLE_OPT;
    uint32_t OCL_FORCE_INIT_FOR_HW_MATCH;
    uint32_t OCL_ENABLE_CONSTANT_MEMROY_OPT;
    uint32_t OCLForceDisableL2;
    uint32_t IcL2Cacheable;
    uint32_t D_L2Cacheable;
    uint32_t UavL2Cacheable;
    uint32_t CspL2Cacheable;
    uint32_t UavFFCacheable;
    uint32_t OGL_IMMUPLOADTEXTURE;
    uint32_t DAutoClear;
    uint32_t ZAutoClear;
    uint32_t SAutoClear;
    uint32_t DCompression;
    uint32_t ZCompression;
    uint32_t SCompression;
    uint32_t TexCompression;
    uint32_t UAVCompression;
    uint32_t BackbufferCompression;
    uint32_t FlushPipePerDraw;
    uint32_t UseCPUClearViews;
    uint32_t Force3DBlt;
    // QVDW_D3D10PrintFilter lives in the process-wide d3d10_filter.
    uint32_t ZL1RangeTestOFF;
    uint32_t ForceCacheMode;
    uint32_t IdleCheckTime;
    uint32_t PerDrawFSdrain;
    uint32_t AUTOCLEAR_HANGPATCH;
    uint32_t PERF_LodBrilinearThresHold;

    // ---- Words only a simulation model sets.
    CIL2_CMODEL_SETTINGS_V7Q cmodel;

    // ---- The memory manager's switches (no keys; its own code sets them).
    uint32_t mmForceLocal;         // every allocation to local memory
    uint32_t mmForcePool;          // allocations to pool 4 unless forced
    uint32_t mmClearHighOnce;      // next pool-2 allocation drops its high-memory bit
    uint32_t mmHasReservedMemory;  // a reserved video-memory range exists

    // ---- String options.
    char ChipImage_Command_Dump_Path[REG_OPTION_TEXT_SIZE];  // always ends in '/'
    char Image_Name[REG_OPTION_TEXT_SIZE];
    char CModelCounter_Dump_Path[REG_OPTION_TEXT_SIZE];
};

// The compiler option word without a setting: every pass on. A setting
// turns any pass on or off, one bit each (see bec/README.md).
constexpr uint64_t kCompilerOptionDefault = ~uint64_t(0);

// Low half QVDW_Compiler_Opt_L, high half QVDW_Compiler_Opt_H.
inline uint64_t compilerOptionWord(const CIL2_REGOPTIONS_V7Q& o) {
    return uint64_t(o.Compiler_Opt_H) << 32 | o.Compiler_Opt_L;
}
inline void setCompilerOptionWord(CIL2_REGOPTIONS_V7Q& o, uint64_t word) {
    o.Compiler_Opt_L = uint32_t(word);
    o.Compiler_Opt_H = uint32_t(word >> 32);
}

// The simulation model's dump settings, addressed by byte offset from the
// start of this block.
constexpr uint32_t CMODEL_TEXT_SIZE = 256;
struct CIL2_CMODELDUMP_V7Q {
    char STR_DUMPPATH[CMODEL_TEXT_SIZE];
    char SCRIPTNAME[CMODEL_TEXT_SIZE];  // also names the XML counter log ("%s.cml")
    uint32_t BOOL_DUMPINS;
    uint32_t BOOL_GRDPDUMP;  // the server opens the XML counter log
};
static_assert(offsetof(CIL2_CMODELDUMP_V7Q, STR_DUMPPATH) == 0 && offsetof(CIL2_CMODELDUMP_V7Q, SCRIPTNAME) == 256 &&
                  offsetof(CIL2_CMODELDUMP_V7Q, BOOL_DUMPINS) == 512 &&
                  offsetof(CIL2_CMODELDUMP_V7Q, BOOL_GRDPDUMP) == 516,
              "the simulation model addresses the dump block by these offsets");
