// Time-stamp, SILA, MIU and MIU counter lists written as CSV files, and the
// text and file writers every dump shares.
#include "core/chip/hwm_dump.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/chip/counter_names.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump_writer.h"
#include "core/services/apm_appid.h"
#include "core/services/apm_patch.h"
#include "core/services/os.h"
#include "core/services/reg_registry.h"

namespace hwmdump {

bool DumpText::setPath(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(path_, sizeof path_, format, ap);
    va_end(ap);
    // A cut name could name another file: such a dump is dropped.
    valid_ = n > 0 && n < int(sizeof path_);
    return valid_;
}

void DumpText::add(const char* format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (valid_ && n > 0)
        hwmDumpDataFile(buffer_, path_, line, uint32_t(n < int(sizeof line) ? n : sizeof line - 1), 1, 0);
}

void HeaderText::add(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text_ + used_, sizeof text_ - used_, format, ap);
    va_end(ap);
    if (n < 0 || uint32_t(n) >= sizeof text_ - used_) {
        cut_ = true;
        text_[used_] = 0;
        return;
    }
    used_ += uint32_t(n);
}

void keepInFolder(char* name) {
    for (char* c = name; *c; ++c)
        if (*c == '/') *c = '_';
}

void scriptName(const CIL2Server_v7q* server, char* out, uint32_t size) {
    if (server->scriptName[0])
        std::snprintf(out, size, "%.*s", int(sizeof server->scriptName), server->scriptName);
    else
        std::snprintf(out, size, "%p", static_cast<const void*>(server));
    keepInFolder(out);
}

void applicationName(const CIL2Server_v7q* server, char* out, uint32_t size) {
    out[0] = 0;
    const APM_PATCH_HEADER* patch = server->pAppPatch;
    if (patch && patch->baseName && patch->baseName[0]) {
        const uint32_t maxChars = (size - 1) / 6;  // wchar_to_utf8 writes up to six bytes per character
        uint32_t chars = 0;
        while (chars < maxChars && patch->baseName[chars]) ++chars;
        const int bytes = wchar_to_utf8(out, patch->baseName, int(chars));
        out[bytes > 0 && uint32_t(bytes) < size ? bytes : 0] = 0;
    }
    if (!out[0]) {
        char process[SVC_APP_NAME_BUFFER] = {};
        svcGetAppName(process);
        std::snprintf(out, size, "%s", process);
    }
    keepInFolder(out);
}

uint32_t gpcsInUse(uint32_t sliceMask) {
    uint32_t n = 0;
    for (uint32_t g = 0; g < 3; ++g) n += ((sliceMask >> (4 * g)) & 0xF) != 0;
    return n;
}

}  // namespace hwmdump

namespace {

using hwmdump::DumpText;
using hwmdump::HeaderText;
using hwmdump::read64;

constexpr const char* kLineEnd = "\r\n";
constexpr uint32_t kGpcWord[3] = {HWM_TS_GPC0_WORD, HWM_TS_GPC1_WORD, HWM_TS_GPC2_WORD};
// The video capture's smaller item repeats its begin half from word 90.
constexpr uint32_t kVideoEndWord = 90;
constexpr uint32_t kVideoCounterMode = 2;

// The SILA item: 640 counters at the begin, the same at the end.
constexpr uint32_t kSilaCounters = 640;
// The MIU list item: the end capture sits 65536 bytes after the begin; the
// channels' four range words at words 64 (MIU 0), 128 (MIU 1) and 0 (MIU 2).
constexpr uint32_t kMiuListEndWord = 16384;
constexpr uint32_t kMiuChannelWord[3] = {64, 128, 0};
constexpr uint32_t kMiuRanges = 4;
// MIU counter indices whose value is the end value itself.
constexpr uint32_t kMiuCheckCode = 30;  // printed in hexadecimal
constexpr uint32_t kMiuMaxLatencyA = 22;
constexpr uint32_t kMiuMaxLatencyB = 23;

const HWM_COUNTER_INFO_V7Q* modeTable(const HWM_COUNTER_INFO_V7Q* const* tables, uint32_t mode) {
    static constexpr HWM_COUNTER_INFO_V7Q kNone[] = {{HWM_COUNTER_VALUE_END, 0, nullptr}};
    return mode < HWM_COUNTER_MODES ? tables[mode] : kNone;
}

// Column names of a table: name + suffix + ",".
void addNames(HeaderText& h, const HWM_COUNTER_INFO_V7Q* table, const char* suffix) {
    for (const HWM_COUNTER_INFO_V7Q* r = table; r->mode != HWM_COUNTER_VALUE_END; ++r) h.add("%s%s,", r->name, suffix);
}

struct BridgeTables {
    const HWM_COUNTER_INFO_V7Q* cmu;
    const HWM_COUNTER_INFO_V7Q* gpc;
    uint32_t gpcs;  // GPC groups written
};

void bridgeHeader(HeaderText& h, const BridgeTables& t) {
    h.add("FrameNum,DrawNum,Type,");
    addNames(h, hwmBridgeCounterInfo(), "");
    addNames(h, t.cmu, "");
    static constexpr const char* kSuffix[3] = {"_GPC0", "_GPC1", "_GPC2"};
    for (uint32_t g = 0; g < t.gpcs; ++g) addNames(h, t.gpc, kSuffix[g]);
}

void rowPrefix(DumpText& f, const HWM_DRAW_RECORD_V7Q& r) {
    f.add("%d,%d,%s,", int(r.frameNumber), int(r.drawNumber), hwmDrawTypeName(r.drawType));
}

// Counter columns of one group: absolute values at begin (or end) word, or
// end minus begin.
enum class Values { Begin, End, Change };

void counterColumns(DumpText& f, const HWM_COUNTER_INFO_V7Q* table, const uint32_t* item, uint32_t group,
                    uint32_t endOffset, Values v) {
    for (const HWM_COUNTER_INFO_V7Q* r = table; r->mode != HWM_COUNTER_VALUE_END; ++r) {
        const uint32_t begin = group + r->index;
        const uint32_t end = begin + endOffset;
        if (r->mode == HWM_COUNTER_VALUE_32) {
            if (v == Values::Change)
                f.add("%d,", int32_t(item[end] - item[begin]));
            else
                f.add("%u,", item[v == Values::Begin ? begin : end]);
        } else {
            if (v == Values::Change)
                f.add("%lld,", static_cast<long long>(read64(item, end) - read64(item, begin)));
            else
                f.add("%llu,", static_cast<unsigned long long>(read64(item, v == Values::Begin ? begin : end)));
        }
    }
}

void bridgeColumns(DumpText& f, const BridgeTables& t, const uint32_t* item, Values v) {
    counterColumns(f, hwmBridgeCounterInfo(), item, HWM_TS_BRIDGE_WORD, HWM_TS_END_WORD, v);
    counterColumns(f, t.cmu, item, HWM_TS_CMU_WORD, HWM_TS_END_WORD, v);
    for (uint32_t g = 0; g < t.gpcs; ++g) counterColumns(f, t.gpc, item, kGpcWord[g], HWM_TS_END_WORD, v);
}

int segmentCount(uint32_t exponent) { return exponent < 31 ? 1 << exponent : 0; }

}  // namespace

extern "C" {

uint32_t osDumpDataFileForCounter(const char* path, const char* text, uint32_t length, int append) {
    return osDumpDataFileForTimeStamp(path, text, length, append);
}

uint32_t hwmDumpDataFile(BufferStr* buffer, const char* path, const char* text, uint32_t length, int buffered,
                         int flush) {
    if (!path || !text) return 0;
    if (length == 0) length = uint32_t(std::strlen(text));
    if (!buffered || !buffer) return osDumpDataFileForCounter(path, text, length, 0);
    uint32_t status = 1;
    if (length && !BufferEnough(buffer, length)) {
        if (buffer->used)
            status = osDumpDataFileForCounter(path, reinterpret_cast<const char*>(buffer->data), buffer->used, 1);
        BufferReset(buffer);
    }
    if (length) {
        status = BufferWrite(buffer, text, length);
        // Text larger than the whole buffer goes out on its own.
        if (!status) status = osDumpDataFileForCounter(path, text, length, 1);
    }
    if (flush && buffer->used) {
        status = osDumpDataFileForCounter(path, reinterpret_cast<const char*>(buffer->data), buffer->used, 1);
        BufferReset(buffer);
    }
    return status;
}

char* GetScriptName(CIL2Server_v7q*, char* name) {
    if (!name) return nullptr;
    name[0] = 0;
    if (!osiReadRegistry("VYGSZ_VIDEO_VATScriptName", name, HWM_DUMP_PATH_BYTES)) name[0] = 0;
    name[HWM_DUMP_PATH_BYTES - 1] = 0;
    const size_t n = std::strlen(name);
    if (n == 0) return nullptr;
    name[n - 1] = 0;
    return n > 1 ? name + n - 1 : nullptr;
}

void hwmDumpTimeStampList_v7q(CIL2Server_v7q* server) {
    if (!server) return;
    const uint32_t mode = server->options.ILACounterMode;
    if (mode == HWM_COUNTER_MODE_SILA) return hwmDumpSILAList_v7q(server);
    if (mode == HWM_COUNTER_MODE_MIU) return hwmDumpMIUList_v7q(server);
    if (server->options.EnableMiuDump) hwmDumpMiuCounterList_v7q(server);
    if (!server->pDrawList) return;

    const uint32_t gpcs = hwmdump::gpcsInUse(server->sliceMask);
    const BridgeTables t{modeTable(CMU_COUNTER_INFO_V7Q, mode), modeTable(GPC_COUNTER_INFO_V7Q, mode),
                         gpcs >= 3   ? 3u
                         : gpcs >= 2 ? 2u
                                     : 1u};
    const uint32_t flag = server->options.BridgeTimeStampFlag;
    const bool absolute = (flag & 3) != 0;
    const bool endRow = (flag & 2) && !(flag & 1);

    char name[HWM_DUMP_PATH_BYTES];
    hwmdump::scriptName(server, name, sizeof name);
    DumpText f;
    f.setPath("%sDUMP/%s_ILAMode%d_BRIDGE%04d.CSV", server->options.ChipImage_Command_Dump_Path, name, int(mode),
              int(server->counters.frameNumber));

    hwmdump::walkList<HWM_DRAW_RECORD_V7Q>(
        server, server->pDrawList, HWM_POOL_TIMESTAMP, [&](const HWM_DRAW_RECORD_V7Q& r, const uint32_t* item) {
            if (r.drawNumber == 0) {
                HeaderText h;
                bridgeHeader(h, t);
                if (mode == 0) h.add("VsSegmentNum,PsSegmentNum,PsMode,DrawInfo,VsPsID,GsID,");
                h.add("DrawLineNum%s", kLineEnd);
                if (h.complete()) f.header(h.text());
            }
            rowPrefix(f, r);
            bridgeColumns(f, t, item, absolute ? Values::Begin : Values::Change);
            if (mode == 0) {
                f.add("%d,%d,", segmentCount(r.vsSegmentExponent), segmentCount(r.psSegmentExponent));
                f.add("%d,%d,%03d%03d,%03d,", int(r.psMode), int(r.drawInfo), int(r.vsId), int(r.psId), int(r.gsId));
            }
            f.add("%d%s", int(r.drawLine), kLineEnd);
            if (!endRow) return;
            rowPrefix(f, r);
            bridgeColumns(f, t, item, Values::End);
            if (mode == 0) {
                f.add("%d,%d,", segmentCount(r.vsSegmentExponent), segmentCount(r.psSegmentExponent));
                f.add("%d,%d,%03d%03d,%d,", int(r.psMode), int(r.drawInfo), int(r.vsId), int(r.psId), int(r.gsId));
            }
            f.add("%d%s", int(r.drawLine), kLineEnd);
        });
}

void hwmDumpTimeStampList_v7q_video(CIL2Server_v7q* server) {
    if (!server) return;
    // The video captures count in mode 2 from here on.
    server->options.ILACounterMode = kVideoCounterMode;
    if (!server->pDrawList) return;
    const BridgeTables t{CMU_COUNTER_INFO_V7Q[kVideoCounterMode], GPC_COUNTER_INFO_V7Q[kVideoCounterMode], 1};

    char name[HWM_DUMP_PATH_BYTES];
    GetScriptName(server, name);
    hwmdump::keepInFolder(name);
    DumpText f;
    f.setPath("C:\\vydxvaDump\\hw\\%s_CspVcpBandWidth.CSV", name);

    hwmdump::walkList<HWM_DRAW_RECORD_V7Q>(
        server, server->pDrawList, HWM_POOL_TIMESTAMP, [&](const HWM_DRAW_RECORD_V7Q& r, const uint32_t* item) {
            if (r.drawNumber == 0) {
                HeaderText h;
                bridgeHeader(h, t);
                h.add("%s", kLineEnd);
                if (h.complete()) f.header(h.text());
            }
            rowPrefix(f, r);
            for (const HWM_COUNTER_INFO_V7Q* c = hwmBridgeCounterInfo(); c->mode != HWM_COUNTER_VALUE_END; ++c)
                f.add("%llu,",
                      static_cast<unsigned long long>(read64(item, kVideoEndWord + c->index) - read64(item, c->index)));
            for (const auto& [table, group] :
                 {std::pair{t.cmu, uint32_t(HWM_TS_CMU_WORD)}, std::pair{t.gpc, uint32_t(HWM_TS_GPC0_WORD)}}) {
                for (const HWM_COUNTER_INFO_V7Q* c = table; c->mode != HWM_COUNTER_VALUE_END; ++c) {
                    const uint32_t w = group + c->index;
                    if (c->mode == HWM_COUNTER_VALUE_32)
                        f.add("%d,", int32_t(item[kVideoEndWord + w] - item[w]));
                    else
                        f.add("%llu,",
                              static_cast<unsigned long long>(read64(item, kVideoEndWord + w) - read64(item, w)));
                }
            }
            f.add("%s", kLineEnd);
        });
}

void hwmDumpSILAList_v7q(CIL2Server_v7q* server) {
    if (!server || !server->pDrawList) return;
    char name[HWM_DUMP_PATH_BYTES];
    hwmdump::applicationName(server, name, sizeof name);
    DumpText f;
    f.setPath("%s%s_SILA%04d.CSV", server->options.ChipImage_Command_Dump_Path, name,
              int(server->counters.frameNumber));

    hwmdump::walkList<HWM_DRAW_RECORD_V7Q>(server, server->pDrawList, HWM_POOL_SILA_LIST,
                                           [&](const HWM_DRAW_RECORD_V7Q& r, const uint32_t* item) {
                                               if (r.drawNumber == 0) {
                                                   HeaderText h;
                                                   h.add("FrameNum,DrawNum,Type,DrawLineNum,");
                                                   for (uint32_t i = 0; i < kSilaCounters; ++i) h.add("%d,", int(i));
                                                   if (h.complete()) f.header(h.text());
                                               }
                                               f.add("%s%d,%d,%s,%d,", kLineEnd, int(r.frameNumber), int(r.drawNumber),
                                                     hwmDrawTypeName(r.drawType), int(r.drawLine));
                                               for (uint32_t i = 0; i < kSilaCounters; ++i)
                                                   f.add("%d,", int32_t(item[kSilaCounters + i] - item[i]));
                                           });
}

void hwmDumpMIUList_v7q(CIL2Server_v7q* server) {
    if (!server || !server->pDrawList) return;
    char name[HWM_DUMP_PATH_BYTES];
    hwmdump::applicationName(server, name, sizeof name);
    DumpText f;
    f.setPath("%sDUMP/%s_MIU%04d.CSV", server->options.ChipImage_Command_Dump_Path, name,
              int(server->counters.frameNumber));

    hwmdump::walkList<HWM_DRAW_RECORD_V7Q>(
        server, server->pDrawList, HWM_POOL_MIU_COUNTER_LIST, [&](const HWM_DRAW_RECORD_V7Q& r, const uint32_t* item) {
            if (r.drawNumber == 0) {
                HeaderText h;
                h.add("FrameNum,DrawNum,Type,");
                for (uint32_t miu = 0; miu < 3; ++miu)
                    for (uint32_t range = 0; range < kMiuRanges; ++range) h.add("MIU%d_Range%d,", int(miu), int(range));
                if (h.complete()) f.header(h.text());
            }
            f.add("%s%d,%d,%s,", kLineEnd, int(r.frameNumber), int(r.drawNumber), hwmDrawTypeName(r.drawType));
            for (uint32_t base : kMiuChannelWord)
                for (uint32_t w = base; w < base + kMiuRanges; ++w)
                    f.add("%d,", int32_t(item[kMiuListEndWord + w] - item[w]));
        });
}

void hwmDumpMiuCounterList_v7q(CIL2Server_v7q* server) {
    if (!server || !server->pMiuSnapshotList) return;
    char name[HWM_DUMP_PATH_BYTES];
    hwmdump::scriptName(server, name, sizeof name);
    DumpText f;
    f.setPath("%sDUMP/MIU_%s_BRIDGE%04d.CSV", server->options.ChipImage_Command_Dump_Path, name,
              int(server->counters.frameNumber));
    const HWM_COUNTER_INFO_V7Q* table = hwmMiuCounterInfo();

    hwmdump::walkList<HWM_MIU_RECORD_V7Q>(
        server, server->pMiuSnapshotList, HWM_POOL_MIU_SNAPSHOT,
        [&](const HWM_MIU_RECORD_V7Q& r, const uint32_t* item) {
            if (r.drawNumber == 0) {
                HeaderText h;
                h.add("FrameNum,DrawNum,Type,");
                for (uint32_t channel = 0; channel < 3; ++channel) {
                    char suffix[16];
                    std::snprintf(suffix, sizeof suffix, "_Channel_%d", int(channel));
                    addNames(h, table, suffix);
                }
                h.add("%s", kLineEnd);
                if (h.complete()) f.header(h.text());
            }
            f.add("%d,%d,%s,", int(r.frameNumber), int(r.drawNumber), hwmDrawTypeName(r.drawType));
            for (uint32_t base : kMiuChannelWord) {
                for (const HWM_COUNTER_INFO_V7Q* c = table; c->mode != HWM_COUNTER_VALUE_END; ++c) {
                    const uint32_t w = base + c->index;
                    const uint32_t e = w + HWM_MIU_COUNTER_WORDS;  // the end half
                    const bool endOnly = c->index == kMiuMaxLatencyA || c->index == kMiuMaxLatencyB;
                    if (c->index == kMiuCheckCode) {
                        f.add("%x,", item[e]);
                    } else if (c->mode == HWM_COUNTER_VALUE_32) {
                        f.add("%d,", int32_t(item[e] - item[w]));
                    } else if (c->mode == HWM_COUNTER_VALUE_64) {
                        // 64-bit values are counted in 64-bit steps.
                        f.add("%llu,",
                              static_cast<unsigned long long>(read64(item, e / 2 * 2) - read64(item, w / 2 * 2)));
                    } else {
                        const uint32_t shift = c->mode == HWM_COUNTER_VALUE_HIGH16 ? 16 : 0;
                        const int end = int((item[e] >> shift) & 0xFFFF);
                        const int begin = int((item[w] >> shift) & 0xFFFF);
                        f.add("%d,", endOnly ? end : end - begin);
                    }
                }
            }
            f.add("%s", kLineEnd);
        });
}

}  // extern "C"
