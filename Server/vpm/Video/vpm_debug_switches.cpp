// The QV_Video_* switch pass: environment variables read at every
// decode-device creation into the server's video settings block.
#include <stdlib.h>
#include <strings.h>

#include <array>

#include "Server/vpm/Video/vpm_debug.h"
#include "core/server/server_v7q.h"

namespace {

// Where a switch lands: a whole word of the server, or one bit of it.
using WordOf = uint32_t* (*)(CIL2Server_v7q*);
constexpr uint32_t kWholeWord = 0;

struct SwitchRow {
    const char* name;
    uint32_t kind;
    WordOf word;
    uint32_t bit;  // kWholeWord, or the bit the switch's bit 0 goes to
};

#define VIDEO_WORD(field) [](CIL2Server_v7q* s) { return &s->video.field; }
#define OPTION_WORD(field) [](CIL2Server_v7q* s) { return &s->options.field; }

// Steps 3 to 27 of the pass, in order (step 2, the vector dump, only ORs).
constexpr std::array<SwitchRow, 25> kSwitches = {{
    {"QV_Video_Vector_Start_Frame", VPM_SWITCH_INT, VIDEO_WORD(VectorDumpStartFrame), kWholeWord},
    {"QV_Video_Vector_End_Frame", VPM_SWITCH_INT, VIDEO_WORD(VectorDumpEndFrame), kWholeWord},
    {"QV_Video_Signature_Dump", VPM_SWITCH_BOOL, OPTION_WORD(VideoSigMode), VIDEO_SIG_MODE_SIGNATURE_DUMP},
    {"QV_Video_Performance_Dump", VPM_SWITCH_BOOL, VIDEO_WORD(PerformanceDumpFlag), kWholeWord},
    {"QV_Video_MBPerf_Dump", VPM_SWITCH_BOOL, VIDEO_WORD(MbPerfDumpFlag), kWholeWord},
    {"QV_Video_BandWidth_Dump", VPM_SWITCH_BOOL, VIDEO_WORD(BandWidthDumpFlag), kWholeWord},
    {"QV_Video_SramOn", VPM_SWITCH_BOOL, OPTION_WORD(Video48KBSram), kWholeWord},
    {"QV_Video_Swizzle", VPM_SWITCH_BOOL, VIDEO_WORD(Enable4KBMemSwizzle), kWholeWord},
    {"QV_Video_YSUM", VPM_SWITCH_BOOL, VIDEO_WORD(YsumOutput), kWholeWord},
    {"QV_Video_Comp_Signature", VPM_SWITCH_BOOL, VIDEO_WORD(CompareSignature), kWholeWord},
    {"QV_Video_Dump_Signature", VPM_SWITCH_BOOL, VIDEO_WORD(DumpSignature), kWholeWord},
    {"QV_Video_Hevc_Perf_Count_Mode", VPM_SWITCH_BOOL, VIDEO_WORD(HevcPerfCountMode), kWholeWord},
    {"QV_Video_Mb_Perf_Dump", VPM_SWITCH_BOOL, VIDEO_WORD(MbPerfDump), kWholeWord},
    {"QV_Video_Mb_Perf_To_File", VPM_SWITCH_BOOL, OPTION_WORD(VIDEO_EnableMbPerfToFile), kWholeWord},
    {"QV_Video_VCP_Bandwidth_Dump", VPM_SWITCH_BOOL, VIDEO_WORD(VcpBandwidthDump), kWholeWord},
    {"QV_Video_VCP_Perf_Dump", VPM_SWITCH_BOOL, OPTION_WORD(VIDEO_EnableVcpPerfDump), kWholeWord},
    {"QV_Video_Enc_Input_Compress", VPM_SWITCH_BOOL, OPTION_WORD(EncInputCompression), kWholeWord},
    {"QV_Video_Error_Dectect", VPM_SWITCH_BOOL, VIDEO_WORD(ErrorDetect), kWholeWord},
    {"QV_Video_GPU_Copy", VPM_SWITCH_BOOL, OPTION_WORD(VideoSigMode), VIDEO_SIG_MODE_GPU_COPY},
    {"QV_Video_Signature_Mode", VPM_SWITCH_BOOL, VIDEO_WORD(SignatureMode), kWholeWord},
    {"QV_Video_Video_Compression", VPM_SWITCH_BOOL, OPTION_WORD(VideoCompression), kWholeWord},
    {"QV_Video_Surf_Type", VPM_SWITCH_BOOL, VIDEO_WORD(VideoSurfType), kWholeWord},
    {"QV_Video_BCI_CMD", VPM_SWITCH_BOOL, VIDEO_WORD(VideoDebugFlags), VIDEO_DEBUG_BCI_CMD},
    {"QV_Video_BCI_BUF", VPM_SWITCH_BOOL, VIDEO_WORD(VideoDebugFlags), VIDEO_DEBUG_BCI_BUF},
    {"QV_Video_Alloc_Info", VPM_SWITCH_BOOL, VIDEO_WORD(VideoDebugFlags), VIDEO_DEBUG_ALLOC_INFO},
}};

#undef VIDEO_WORD
#undef OPTION_WORD

void applySwitch(CIL2Server_v7q* server, const SwitchRow& row) {
    uint32_t value = 0;
    if (QvVideoGetEnvSwitch(row.name, &value, row.kind) != 0) return;
    uint32_t* word = row.word(server);
    if (row.bit == kWholeWord)
        *word = value;
    else
        *word = (value & 1) ? (*word | row.bit) : (*word & ~row.bit);
}

// The help lines, in the order they print; two switches have none.
constexpr std::array<const char*, 26> kHelpLines = {{
    "QV_Video_Show_Property:         Show Property \n",
    "QV_Video_Vector_Dump:           Vector dump 1: decoder 2: encoder\n",
    "QV_Video_Vector_Start_Frame:    The start frame index of vector dump\n",
    "QV_Video_Vector_End_Frame:      The end frame index of vector dump\n",
    "QV_Video_Signature_Dump:        Signature dump\n",
    "QV_Video_Performance_Dump:      Performance dump\n",
    "QV_Video_MBPerf_Dump:           MBPerf dump\n",
    "QV_Video_BandWidth_Dump:        BandWidth dump\n",
    "QV_Video_SramOn:                Video SRAM on\n",
    "QV_Video_Swizzle:               4KB Swizzle on\n",
    "QV_Video_YSUM:                  YSUM output on\n",
    "QV_Video_Comp_Signature:        Enable compare signature\n",
    "QV_Video_Dump_Signature:        Enable dump signature\n",
    "QV_Video_Hevc_Perf_Count_Mode:  Hevc decode perf count mode\n",
    "QV_Video_Mb_Perf_Dump:          Enable mb perf dump\n",
    "QV_Video_Mb_Perf_To_File:       Enable mb perf to file\n",
    "QV_Video_VCP_Perf_Dump:         Enable VCP perf dump\n",
    "QV_Video_Enc_Input_Compress:    Enable encode input compress\n",
    "QV_Video_Error_Dectect:         Error detect enable \n",
    "QV_Video_GPU_Copy:              Enable GPU copy\n",
    "QV_Video_BCI_CMD:               Dump VCP BCI commands\n",
    "QV_Video_BCI_BUF:               Dump VCP BCI full buffer\n",
    "QV_Video_Alloc_Info:            Dump VCP Alloc/Resource creating info",
    "QV_Video_Signature_Mode:        Set signature mode\n",
    "QV_Video_Video_Compression:     Enable video compression\n",
    "QV_Video_Surf_Type:             Set video surface type\n",
}};

}  // namespace

int QvVideoGetEnvSwitch(const char* name, uint32_t* value, uint32_t kind) {
    const char* text = getenv(name);
    if (!text) return 1;
    if (kind == VPM_SWITCH_BOOL)
        *value = strncasecmp(text, "true", 4) == 0 || text[0] == '1' ? 1 : 0;
    else if (kind == VPM_SWITCH_INT)
        *value = uint32_t(strtol(text, nullptr, 10));
    return 0;
}

void QvVideoShowSwitchHelp(void) {
    for (const char* line : kHelpLines) vpmi9_DebugPrintf("%s", line);
}

int QvVideoReadSwitches(CIL2Server_v7q* server) {
    uint32_t value = 0;
    if (QvVideoGetEnvSwitch("QV_Video_Show_Property", &value, VPM_SWITCH_BOOL) == 0 && value) QvVideoShowSwitchHelp();

    if (QvVideoGetEnvSwitch("QV_Video_Vector_Dump", &value, VPM_SWITCH_INT) == 0) {
        // Only ORs: a later device cannot switch an earlier device's dump off.
        if (value == 1) server->options.VIDEO_DXVADump |= VIDEO_VECTOR_DUMP_ON;
        if (value == 2) server->options.VIDEO_DXVADump |= VIDEO_VECTOR_DUMP_ON | VIDEO_VECTOR_DUMP_ENCODER;
    }

    for (const SwitchRow& row : kSwitches) applySwitch(server, row);

    CIL2_VIDEO_SETTINGS_V7Q& video = server->video;
    video.VideoSigsQueried = 3;
    if (QvVideoGetEnvSwitch("QV_Video_Sig_Type", &value, VPM_SWITCH_INT) == 0) {
        video.VideoSigsQueried = value;
        vpmi9_DebugPrintf("set VideoSigsQueried as %x\r\n", value);
    }

    // The command processor, its error handling and the range check are
    // always on for the devices; error detection ends up on whatever its
    // switch said.
    server->options.VideoMEMRANGECHECK = 2;
    video.VideoCmdFlag = 1;
    video.ErrorDetect = 1;
    video.VideoErrorMask = 0xffffff;
    video.VideoKickFlag = 1;
    return 1;
}
