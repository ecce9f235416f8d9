// The index file of the macroblock (CTU) counter dumps: one line per frame
// naming the frame, its block count, the codec and the register script the
// counters belong to.
#include <cstdio>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "core/server/server_v7q.h"

namespace {

const char* codecName(uint32_t vcpKind) {
    switch (vcpKind) {
    case VCP_KIND_HEVC: return "HEVC\t";
    case VCP_KIND_H264:
    case VCP_KIND_H264_MARKED: return "H264\t";
    case VCP_KIND_HEVC_ENCODE: return "HEVCENC\t";
    case VCP_KIND_H264_ENCODE: return "H264ENC\t";
    default: return "";
    }
}

}  // namespace

void vpmi9_DumpMbPerfVectorInfo(CIL2DecodeDevice* device, uint32_t frame, uint32_t blocks, uint32_t vcpKind) {
    if (device == nullptr || device->server == nullptr) return;
    CIL2Server_v7q* server = device->server;
    if (!server->video.MbPerfDump || !server->options.VIDEO_EnableMbPerfToFile) return;
    char script[VPM_DUMP_PATH_BYTES];
    vpmi9_VatScriptName(device, script, sizeof script);
    const bool encode = vcpKind == VCP_KIND_H264_ENCODE || vcpKind == VCP_KIND_HEVC_ENCODE;
    const char* path = vpmi9_DumpPath("hw\\MbPerfVectorInfo_%s%s.txt", script, encode ? ".encode" : "");
    // The first frame starts the file afresh.
    const char* mode = frame == 0 ? "w+" : "a+";
    FILE* f = fopen(path, mode);
    if (f == nullptr) {
        vpmi9_CreateDirectoryTree(path);
        f = fopen(path, mode);
    }
    if (f == nullptr) return;
    if (frame == 0) fputs("FrameIdx \tMbTotalNum \t CodecType\t VectorName\t\n", f);
    fprintf(f, "%06u\t %09u\t%s%s \t\n", frame, blocks, codecName(vcpKind), script);
    fclose(f);
}
