// The macroblock (CTU) counter dumps: the per-block cycle counters the
// engine writes into the device's five counter rings become text files, one
// per counter group and frame, four frames late (the engine has finished a
// frame by then), and the index file names each frame's block count, codec
// and register script.
#include <cstdio>
#include <cstring>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "core/server/server_v7q.h"

namespace {

std::atomic<bool> counterFailureReported{false};
std::atomic<bool> indexCreateFailureReported{false};
std::atomic<bool> indexAppendFailureReported{false};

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

bool isHevcType(uint32_t t) { return t == 40 || t == 41 || t == 48; }
bool isH264DecodeType(uint32_t t) { return t == 13 || t == 14 || t == 17; }
bool isEncoderType(uint32_t t) { return t == 23 || t == 38 || t == 42; }

constexpr const char* kPrdHevc[] = {"CtuIdx",
                                    "PrdCtuTotalCycle",
                                    "PrdCtuBusyCycle",
                                    "PrdCtuIdleCycle",
                                    "PrdCtuVcpCh0BackPressCycle",
                                    "PrdCtuVcpCh1BackPressCycle",
                                    "PrdCtuWaitMemCycle",
                                    "CwritemvpTotalCycle",
                                    "CwritemvpBusyCycle",
                                    "CwritemvpBackPressCycle",
                                    "CwritemvpMemBackPressCycle",
                                    "CwritemvpWaitMemCycle",
                                    "CwritemvpMvCalcCycle",
                                    "CwritemvpInitCycle",
                                    "CwritemvpBSCalcTransCycle",
                                    "CwritemvpUpdateCycle"};
constexpr const char* kPrdH264[] = {"CtuIdx",
                                    "PrdCtuTotalCycle",
                                    "PrdCtuBusyCycle",
                                    "PrdCtuIdleCycle",
                                    "PrdCtuVcpCh0BackPressCycle",
                                    "PrdCtuVcpCh1BackPressCycle",
                                    "PrdCtuWaitMemCycle",
                                    "CwritemvpTotalCycle",
                                    "CwritemvpBusyCycle",
                                    "CwritemvpBackPressCycle",
                                    "CwritemvpMemBackPressCycle",
                                    "CwritemvpWaitMemCycle",
                                    "CwritemvpMvCalcCycle",
                                    "CwritemvpMvFlagCalcCycle",
                                    "CwritebsTotalCycle",
                                    "CwritebsBusyCycle",
                                    "CwritebsBackPressCycle"};
constexpr const char* kPrdH264Encode[] = {"CtuIdx",
                                          "PrdCtuTotalCycle",
                                          "PrdCtuBusyCycle",
                                          "PrdCtuIdleCycle",
                                          "PrdCtuBlkbyMemCycle",
                                          "PrdCtuWaitMemCycle",
                                          "CWriteMVPTotalCycle",
                                          "CWriteMVPBusyCycle",
                                          "CWriteMVPBlkbyMemCycle",
                                          "CWriteMVPWaitMemCycle",
                                          "CalcSkipMvCycle",
                                          "PseudoCalcSkipMvCycle",
                                          "CalcMVCUpdateCycle",
                                          "PseudoCalcMVCUpdateCycle",
                                          "CwritebsTotalCycle",
                                          "CwritebsBusyCycle",
                                          "CwritebsBackPressCycle"};
constexpr const char* kVldHevc[] = {"CtuIdx",
                                    "H265RISCCtuTotal",
                                    "H265VLDCtuTotal",
                                    "H265VLDCtuUseful",
                                    "H265VLDCtuBackpress",
                                    "H265VLDCtuWaitmemory",
                                    "H265VLDCtuSaoTotal",
                                    "H265VLDCtuSaoUseful",
                                    "H265VLDCtuSaoBackpress",
                                    "H265VLDCtuSaoWaitmemory",
                                    "H265VLDCtuPropTotal",
                                    "H265VLDCtuPropUseful",
                                    "H265VLDCtuPropBackpress",
                                    "H265VLDCtuPropWaitmemory",
                                    "H265VLDCtuCoeffTotal",
                                    "H265VLDCtuCoeffUseful",
                                    "H265VLDCtuCoeffBackpress",
                                    "H265VLDCtuCoeffWaitmemory"};
constexpr const char* kVldH264[] = {"CtuIdx",
                                    "H264RISCMbTotal",
                                    "H264VLDMbTotal",
                                    "H264VLDMbUseful",
                                    "H264VLDMbBackpress",
                                    "H264VLDMbWaitmemory",
                                    "H264VLDMbPropTotal",
                                    "H264VLDMbPropUseful",
                                    "H264VLDMbPropBackpress",
                                    "H264VLDMbPropWaitmemory",
                                    "H264VLDMbCoeffTotal",
                                    "H264VLDMbCoeffUseful",
                                    "H264VLDMbCoeffBackpress",
                                    "H264VLDMbCoeffWaitmemory"};
constexpr const char* kVldH264Encode[] = {"CtuIdx",
                                          "H264RISCMbTotal",
                                          "H264VLEMbTotal",
                                          "H264VLEMbUseful",
                                          "H264VLEMbBackpressByMem",
                                          "H264VLEMbWaitSramInput",
                                          "H264VLEMbPropTotal",
                                          "H264VLEMbPropUseful",
                                          "H264VLEMbPropBackpressByMem",
                                          "H264VLEMbPropWaitSramInput",
                                          "H264VLEMbCoeffTotal",
                                          "H264VLEMbCoeffUseful",
                                          "H264VLEMbCoeffBackpressByMem",
                                          "H264VLEMbCoeffWaitSramInput"};
constexpr const char* kMee[] = {"CtuIdx",
                                "MeeMBtotalCycle",
                                "MeeMBusefulCycle",
                                "MeeMBidleCycle",
                                "MeeMBbackpressbyCMGCycle",
                                "MeeMBbackpressbySADInCycle",
                                "MeeMBbackpressbyMCFInCycle",
                                "MeeMBwaitformemCycle",
                                "INPMBtotalCycle",
                                "INPMBwaitformemCycle",
                                "INPMBidleCycle",
                                "INPLumaCycle",
                                "INPChromaCycle",
                                "IMEskiptestCycle",
                                "IMEcoarseCycle",
                                "IMEfineCycle",
                                "IMEcoarsepipedelayCycle",
                                "IMEfinepipedelayCycle",
                                "FMEtotalCycle",
                                "EncoderMCtotalCycle",
                                "EncoderMCbusyCycle",
                                "EncoderMCwaitfordataCycle",
                                "EncoderFTQIQTtotalCycle",
                                "EncoderFTQIQTbusyCycle",
                                "EncoderFTQIQTwaitdataCycle",
                                "EncoderbackpressbySRAMinputCycle"};
constexpr const char* kQtmH264Encode[] = {"CtuIdx",
                                          "TBTotalbackpresscyclebyIDCT",
                                          "TBTotalbackpresscyclebyMC",
                                          "TBTotalbackpresscyclebyDBK",
                                          "QTMSADTotalcycle",
                                          "QTMSADUsefulcycle",
                                          "QTMSADBackpresscycle",
                                          "QTMSADWaitMemcycle",
                                          "QTMSADWaitCMDcycle",
                                          "QTMMCTotalcycle",
                                          "QTMMCUsefulcycle",
                                          "QTMMCWaitReconDatacycle",
                                          "QTMMCBackpresscycle",
                                          "QTMMCWaitMemcycle",
                                          "QTMMCWaitCMDcycle",
                                          "QTMDBKTotalcycle",
                                          "QTMDBKUsefulcycle",
                                          "QTMDBKBackpresscycle",
                                          "QTMDBKWaitMemcycle",
                                          "QTMDBKWaitCMDcycle",
                                          "QTMDBKwaitingIDCTMCcycle",
                                          "QTMDBKAluBlockCycle"};
constexpr const char* kQtm[] = {"CtuIdx",
                                "CTUMBsize",
                                "TBTotalbackpresurecyclebyIDCT",
                                "TBTotalbackpresurecyclebyMC",
                                "TBTotalbackpresurecyclebyDBK",
                                "QTMIDCTTotalcycle",
                                "QTMIDCTUsefulcycle",
                                "QTMIDCTTotalbackpresurecycle",
                                "QTMIDCTTotalwaitformemorycycle",
                                "QTMIDCTwaitingCMDcycle",
                                "QTMMCTotalcycle",
                                "QTMMCUsefulcycle",
                                "QTMMCWaitReconDatacycle",
                                "QTMMCTotalbackpresurecycle",
                                "QTMMCTotalwaitformemorycycle",
                                "QTMMCwaitingCMDcycle",
                                "QTMDBKTotalcycle",
                                "QTMDBKUsefulcycle",
                                "QTMDBKTotalbackpresurecycle",
                                "QTMDBKTotalwaitformemorycycle",
                                "QTMDBKwaitingCMDcycle",
                                "QTMDBKwaitingIDCTMCcycle",
                                "QTMDBKwaitingIDCTcycle",
                                "QTMDBKwaitingMCcycle"};
constexpr const char* kCmg[] = {
    "CtuIdx",          "CmgCtuTotalCycle",      "CmgCtuBusyCycle",       "CmgCtuBackPressCycle",
    "CmgCtuIdleCycle", "CmgCtuCh0WaitCh1Cycle", "CmgCtuWaitBufFullCycle"};

template <size_t N>
void names(CIL2DecodeDevice* d, FILE* f, const char* const (&table)[N], uint32_t first = 0, uint32_t count = N) {
    vpmi9_WriteCounterNames(d, f, first, count, table);
}

enum class Group { Prd, Vld, Qtm, Mee };
constexpr uint32_t kRowBytes = 32;
constexpr uint32_t kQtmRowBytes = 64;

// The counter file of a group and frame.
const char* counterPath(CIL2DecodeDevice* d, const char* format, uint32_t frame, char* out, size_t size) {
    char script[VPM_DUMP_PATH_BYTES];
    vpmi9_VatScriptName(d, script, sizeof script);
    char name[VPM_DUMP_PATH_BYTES];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(name, sizeof name, format, script, int32_t(frame));
#pragma GCC diagnostic pop
    // The group's folder is written with a backslash, as every dump path is.
    for (char* c = name; *c; ++c)
        if (*c == '\\') *c = '/';
    snprintf(out, size, "%s", vpmi9_DumpPath("%s%s.txt", name, isEncoderType(d->deviceType) ? ".encode" : ""));
    return out;
}

FILE* openCounterFile(const char* path) {
    FILE* f = vpmi9_OpenDumpFile(path, "w+");
    if (!f) vpmi9_ReportDumpFailureOnce(&counterFailureReported, "Can't open MB level performance file %s\n", path);
    return f;
}

// The mapped rows of a ring entry and how many of them the frame wrote
// (never more than the entry holds).
struct Rows {
    const uint8_t* data = nullptr;
    uint32_t count = 0;
};
Rows mapRows(CIL2DecodeDevice* d, MM_ALLOCATION_V7Q* a, uint32_t slot, uint32_t rowBytes) {
    Rows rows;
    if (!a || !a->hAllocation) return rows;
    void* cpu = nullptr;
    d->memMan.GetBuffer(a, &cpu, 1, 0, 0);
    if (!cpu) return rows;
    rows.data = static_cast<const uint8_t*>(cpu);
    const uint32_t room = a->desc.size / rowBytes;
    rows.count = d->mbPerfRowCount[slot] < room ? d->mbPerfRowCount[slot] : room;
    return rows;
}

uint16_t counter(const uint8_t* row, uint32_t i) {
    uint16_t v;
    memcpy(&v, row + 2 * i, sizeof v);
    return v;
}

// One file group of one frame; false when a file does not open (the dump
// call ends).
bool dumpGroup(CIL2DecodeDevice* d, Group group, uint32_t frame, uint32_t slot) {
    const uint32_t t = d->deviceType;
    MM_ALLOCATION_V7Q* ring = d->mbPerfRing(slot, group == Group::Prd   ? VPM_MB_PERF_PRD
                                                  : group == Group::Vld ? VPM_MB_PERF_VLD
                                                  : group == Group::Qtm ? VPM_MB_PERF_QTM
                                                                        : VPM_MB_PERF_MEE0);
    char path[VPM_DUMP_PATH_BYTES];
    const char* format = group == Group::Prd   ? "hw\\PrdMbCounter_%s_%06d"
                         : group == Group::Vld ? "hw\\VldMbCounter_%s_%06d"
                         : group == Group::Qtm ? "hw\\QtmMbCounter_%s_%06d"
                                               : "hw\\MeeMbCounter_%s_%06d";
    counterPath(d, format, frame, path, sizeof path);
    FILE* f = openCounterFile(path);
    if (!f) return false;
    FILE* cmg = nullptr;
    char cmgPath[VPM_DUMP_PATH_BYTES];
    if (group == Group::Qtm) {
        counterPath(d, "hw\\CmgMbCounter_%s_%06d", frame, cmgPath, sizeof cmgPath);
        cmg = openCounterFile(cmgPath);
        if (!cmg) {
            fclose(f);
            return false;
        }
    }
    const Rows rows = mapRows(d, ring, slot, group == Group::Qtm ? kQtmRowBytes : kRowBytes);
    switch (group) {
    case Group::Prd:
        if (isHevcType(t))
            names(d, f, kPrdHevc);
        else if (isH264DecodeType(t))
            names(d, f, kPrdH264);
        else if (t == 23)
            names(d, f, kPrdH264Encode);
        for (uint32_t r = 0; r < rows.count; ++r) {
            const uint8_t* row = rows.data + r * kRowBytes;
            fprintf(f, "%08d,", int32_t(r));
            for (uint32_t i = 0; i < (isHevcType(t) ? 15u : 16u); ++i) fprintf(f, "%04d,", counter(row, i));
            fputc('\n', f);
        }
        break;
    case Group::Vld:
        if (isHevcType(t)) {
            names(d, f, kVldHevc);
            for (uint32_t r = 0; r < rows.count; ++r) {
                const uint8_t* row = rows.data + r * kRowBytes;
                uint64_t bits[4];
                memcpy(bits, row, sizeof bits);
                fprintf(f, "%08d, %04d, %04d, %04d, %04d, ", int32_t(r), counter(row, 0), counter(row, 1),
                        counter(row, 2), counter(row, 3));
                fprintf(f, "%04lld, ", static_cast<long long>(counter(row, 4)));
                for (uint32_t first : {80u, 92u, 104u, 116u})
                    fprintf(f, "%03lld, ", static_cast<long long>(vpmi9_ReadBitField(bits, first, 12)));
                for (uint32_t i = 8; i < 16; ++i) fprintf(f, "%04d, ", counter(row, i));
                fputc('\n', f);
            }
        } else if (isH264DecodeType(t) || t == 23) {
            if (t == 23)
                names(d, f, kVldH264Encode);
            else
                names(d, f, kVldH264);
            for (uint32_t r = 0; r < rows.count; ++r) {
                const uint8_t* row = rows.data + r * kRowBytes;
                fprintf(f, "%08d, ", int32_t(r));
                for (uint32_t i = 0; i < 13; ++i) fprintf(f, "%04d, ", counter(row, i));
                fputc('\n', f);
            }
        }
        break;
    case Group::Mee: {
        names(d, f, kMee);
        MM_ALLOCATION_V7Q* second = d->mbPerfRing(slot, VPM_MB_PERF_MEE1);
        const Rows other = mapRows(d, second, slot, kRowBytes);
        for (uint32_t r = 0; r < rows.count; ++r) {
            const uint8_t* row = rows.data + r * kRowBytes;
            fprintf(f, "%08d,", int32_t(r));
            for (uint32_t i = 0; i < 10; ++i) fprintf(f, "%04d,", counter(row, i));
            fprintf(f, "%04d,%04d,%04d,%04d,%04d,", counter(row, 10) & 0xff, counter(row, 10) >> 8, counter(row, 11),
                    counter(row, 12), counter(row, 13));
            fprintf(f, "%04d,%04d,%04d,", counter(row, 14) & 0xff, counter(row, 14) >> 8, counter(row, 15));
            for (uint32_t i = 0; i < 7; ++i)
                fprintf(f, "%04d,", r < other.count ? counter(other.data + r * kRowBytes, i) : 0);
            fputc('\n', f);
        }
        if (other.data) d->memMan.ReleaseBuffer(second);
        break;
    }
    case Group::Qtm:
        if (t == 23) {
            names(d, f, kQtmH264Encode);
        } else {
            names(d, f, kQtm, 0, 9);
            names(d, f, kQtm, 9, 6);
            names(d, f, kQtm, 15, 9);
        }
        names(d, cmg, kCmg);
        for (uint32_t r = 0; r < rows.count; ++r) {
            const uint8_t* row = rows.data + r * kQtmRowBytes;
            fprintf(f, "%08d, ", int32_t(r));
            const uint32_t first = t == 23 ? 1 : 0;
            for (uint32_t i = first; i <= 14; ++i) fprintf(f, "%04d, ", counter(row, i));
            for (uint32_t i = 24; i <= (t == 23 ? 30u : 31u); ++i) fprintf(f, "%04d, ", counter(row, i));
            fputc('\n', f);
            if (r >= 1) {
                fprintf(cmg, "%08d, ", int32_t(r - 1));
                for (uint32_t i = 16; i <= 21; ++i) fprintf(cmg, "%04d, ", counter(row, i));
                fputc('\n', cmg);
            }
        }
        vpmi9_FinishDumpFile(cmg, cmgPath);
        break;
    }
    vpmi9_FinishDumpFile(f, path);
    if (rows.data) d->memMan.ReleaseBuffer(ring);
    return true;
}

// The frames a dump call writes and the slots their counters lie in.
void dumpFrames(CIL2DecodeDevice* d, Group group, uint32_t flush) {
    const uint32_t C = d->frameCount;
    const uint32_t S = d->frameSlot % VPM_FRAME_SLOTS;
    if (!flush) {
        if (C > 3) dumpGroup(d, group, C - 4, (S + 1) % VPM_FRAME_SLOTS);
        return;
    }
    for (uint32_t g = C < 4 ? C : 4; g >= 1; --g)
        if (!dumpGroup(d, group, C - g, (S + VPM_FRAME_SLOTS - g) % VPM_FRAME_SLOTS)) return;
}

}  // namespace

uint32_t vpmi9_ReadBitField(const uint64_t* words, uint32_t first, uint32_t count) {
    if (!words || count == 0 || count > 31) return 0;
    const uint32_t word = first / 64, bit = first % 64;
    uint64_t value = words[word] >> bit;
    if (bit + count > 64) value |= words[word + 1] << (64 - bit);
    return uint32_t(value & ((1ull << count) - 1));
}

void vpmi9_WriteCounterNames(CIL2DecodeDevice*, FILE* stream, uint32_t first, uint32_t count,
                             const char* const* table) {
    if (!stream || !table) return;
    for (uint32_t i = first; i < first + count; ++i) fprintf(stream, "%s, ", table[i]);
    fputc('\n', stream);
}

void vpmi9_DumpPrdCounters(CIL2DecodeDevice* d, uint32_t, uint32_t flush) { dumpFrames(d, Group::Prd, flush); }
void vpmi9_DumpVldCounters(CIL2DecodeDevice* d, uint32_t, uint32_t flush) { dumpFrames(d, Group::Vld, flush); }
void vpmi9_DumpQtmCounters(CIL2DecodeDevice* d, uint32_t, uint32_t flush) { dumpFrames(d, Group::Qtm, flush); }
void vpmi9_DumpMeeCounters(CIL2DecodeDevice* d, uint32_t, uint32_t flush) { dumpFrames(d, Group::Mee, flush); }

void vpmi9_DumpMbPerfCounters(CIL2DecodeDevice* d, uint32_t flush) {
    if (!d || !d->server) return;
    if (!d->server->video.MbPerfDump || !d->server->options.VIDEO_EnableMbPerfToFile) return;
    const uint32_t t = d->deviceType;
    if (!isHevcType(t) && !isH264DecodeType(t) && t != 23) return;
    vpmi9_DumpVldCounters(d, t, flush);
    vpmi9_DumpPrdCounters(d, t, flush);
    vpmi9_DumpQtmCounters(d, t, flush);
    if (t == 23) vpmi9_DumpMeeCounters(d, t, flush);
}

void vpmi9_DumpMbPerfVectorInfo(CIL2DecodeDevice* device, uint32_t frame, uint32_t blocks, uint32_t vcpKind) {
    if (device == nullptr || device->server == nullptr) return;
    CIL2Server_v7q* server = device->server;
    if (!server->video.MbPerfDump || !server->options.VIDEO_EnableMbPerfToFile) return;
    char script[VPM_DUMP_PATH_BYTES];
    vpmi9_VatScriptName(device, script, sizeof script);
    const bool encode = vcpKind == VCP_KIND_H264_ENCODE || vcpKind == VCP_KIND_HEVC_ENCODE;
    char path[VPM_DUMP_PATH_BYTES];
    snprintf(path, sizeof path, "%s", vpmi9_DumpPath("hw\\MbPerfVectorInfo_%s%s.txt", script, encode ? ".encode" : ""));
    // The first frame starts the file afresh.
    if (frame == 0) {
        FILE* f = vpmi9_OpenDumpFile(path, "w+");
        if (!f) {
            vpmi9_ReportDumpFailureOnce(&indexCreateFailureReported, "Can't open performance info dump file %s\n",
                                        path);
            return;
        }
        fputs("FrameIdx \tMbTotalNum \t CodecType\t VectorName\t\n", f);
        fclose(f);
    }
    FILE* f = fopen(path, "a+");
    if (!f) {
        vpmi9_ReportDumpFailureOnce(&indexAppendFailureReported, "Can't open performance dump info file %s\n", path);
        return;
    }
    fprintf(f, "%06u\t %09u\t%s%s \t\n", frame, blocks, codecName(vcpKind), script);
    fclose(f);
}
