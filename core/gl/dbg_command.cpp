#include "core/gl/dbg_command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "core/chip/cmd_words.h"
#include "core/chip/compute_context.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_resource.h"
#include "core/gl/dbg_command_internal.h"
#include "core/gl/dbg_register_table.h"
#include "core/services/escape_channel.h"
#include "core/services/os.h"
#include "core/chip/hwm_escape.h"
#include "core/server/server_create.h"
#include "core/server/server_v7q.h"
#include "core/services/svc_service.h"
#include "core/services/txt_xml_log.h"

namespace dbg {

void queue(DBG_STATE_V7Q& dbg, std::initializer_list<uint32_t> words) {
    if (dbg.pendingCount + words.size() > DBG_PENDING_WORDS) return;
    for (uint32_t w : words) dbg.pending[dbg.pendingCount++] = w;
}

void writeNow(CIL2Server_v7q* server, std::initializer_list<uint32_t> words) {
    if (!server->pService) return;
    HwmCmdSpace space(server, nullptr, uint32_t(words.size()));
    if (!space.ok()) return;
    for (uint32_t w : words) space.put(w);
    space.commit(true);
}

}  // namespace dbg

namespace {

using dbg::Ctx;
using dbg::kArgBytes;
using dbg::Line;
using dbg::queue;
using dbg::writeNow;

// Copies the next whitespace-separated word, cut to the room it has.
const char* nextWord(const char* p, char* out, size_t room) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    size_t n = 0;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
        if (n + 1 < room) out[n++] = *p;
        ++p;
    }
    out[n] = '\0';
    return p;
}

// As much of src as fits in room bytes, the rest of the room zeroed.
void copyText(char* dest, size_t room, const char* src) {
    const size_t n = strnlen(src, room - 1);
    std::memcpy(dest, src, n);
    std::memset(dest + n, 0, room - n);
}

CORE_STATUS sendEscape(CIL2Server_v7q* server, uint32_t code, void* payload, uint32_t size) {
    return hwmChipEscape(server, code, payload, size, nullptr, 0);
}

void escapeWord(CIL2Server_v7q* server, uint32_t code, uint32_t word) { sendEscape(server, code, &word, sizeof word); }

uint32_t parseValue(const char* text) {
    if (text[0] == '0' && text[1] == 'x') return uint32_t(std::strtoul(text + 2, nullptr, 16));
    return uint32_t(std::strtoul(text, nullptr, 10));
}

// ---- Register writes by name.

// Descriptor registers (texture and sampler descriptors, blocks 10 and 20
// above register 255) are written through the stage's descriptor window:
// the write is moved by the stage's current base and follows the prefix
// word that opens the stage's descriptor space.
constexpr uint32_t kDescriptorRegisterFirst = 256;
constexpr uint32_t kDescriptorRegisters = 6;  // registers per descriptor
constexpr uint32_t kGeometryDescriptorPrefix = 0x95000000;
constexpr uint32_t kPixelDescriptorPrefix = 0x9A004000;

bool isDescriptorRegister(uint32_t block, uint32_t offset) {
    return (block == hwreg::Tu_Cache_Mode.block || block == hwreg::Tu_T_Sharp_Reg0_PS.block) &&
           offset >= kDescriptorRegisterFirst;
}

void placeDescriptorWrite(DBG_STATE_V7Q& dbg, const char* reg, uint32_t* offset) {
    const bool pixel = std::strstr(reg, "PS") != nullptr;
    const bool geometry = !pixel && (std::strstr(reg, "VS") || std::strstr(reg, "HS") || std::strstr(reg, "DS") ||
                                     std::strstr(reg, "GS"));
    if (pixel || geometry) queue(dbg, {pixel ? kPixelDescriptorPrefix : kGeometryDescriptorPrefix});
    const uint32_t stage = pixel ? 1 : 0;
    if (std::strstr(reg, "T_Sharp"))
        *offset += kDescriptorRegisters * dbg.texBase[stage];
    else if (std::strstr(reg, "S_Sharp"))
        *offset += kDescriptorRegisters * dbg.samplerBase[stage];
    dbg.descriptorRegsWritten = 1;
}

void writeRegisterByName(CIL2Server_v7q* server, const char* reg, const char* field, const char* valueText,
                         uint32_t index) {
    uint32_t mask, shift, block, offset, preShift;
    if (!hwmFindRegisterField_v7q(reg, field, index, &mask, &shift, &block, &offset, &preShift)) return;
    DBG_STATE_V7Q& dbg = *server->pDbg;
    if (mask == HW_UNKNOWN) {
        OS_PRINT(1, "SET_REGISTER %s %s: the register field is not placed, nothing written\n", reg, field);
        return;
    }
    if (isDescriptorRegister(block, offset)) placeDescriptorWrite(dbg, reg, &offset);
    const uint32_t value = parseValue(valueText) << preShift;
    uint32_t bits, bitMask;
    const HwRegister target = hwRegisterAt(block, offset);
    if (mask == HW_WHOLE_REGISTER) {
        queue(dbg, {cmdRegWrite(target), value});
        bits = value;
        bitMask = HW_WHOLE_REGISTER;
    } else {
        const uint32_t header = cmdRegWriteMasked(target);
        bits = value << shift;
        bitMask = mask << shift;
        queue(dbg, {header, bits, bitMask});
        if (std::strcmp(reg, "Reg_Rt_Fmt") == 0 && std::strcmp(field, "Format") == 0) {
            dbg.rtFormatOverride[0] = header;
            dbg.rtFormatOverride[1] = bits;
            dbg.rtFormatOverride[2] = bitMask;
            dbg.rtFormatOverrideSet = 1;
        }
    }
    const uint32_t shadowFirst = hwreg::Eu_Fe_Glb.offset;
    if (block == hwreg::Eu_Fe_Glb.block && offset >= shadowFirst && offset < shadowFirst + DBG_EU_SHADOW_WORDS) {
        uint32_t& shadow = dbg.euBlock3Shadow[offset - shadowFirst];
        shadow = (shadow & ~bitMask) | (bits & bitMask);
    }
}

void cmdSetRegister(Ctx& c) {
    DBG_STATE_V7Q& d = c.dbg;
    const uint32_t value = parseValue(c.a(3));
    bool found = false;
    for (uint32_t i = 0; i < d.overrideCount && !found; ++i) {
        DBG_REG_OVERRIDE& o = d.overrides[i];
        if (std::strncmp(o.reg, c.a(1), DBG_OVERRIDE_NAME_BYTES - 1) == 0 &&
            std::strncmp(o.field, c.a(2), DBG_OVERRIDE_NAME_BYTES - 1) == 0) {
            o.value = value;
            found = true;
        }
    }
    if (!found && d.overrideCount < DBG_OVERRIDES) {
        DBG_REG_OVERRIDE& o = d.overrides[d.overrideCount++];
        copyText(o.reg, sizeof o.reg, c.a(1));
        copyText(o.field, sizeof o.field, c.a(2));
        o.value = value;
    }
    writeRegisterByName(c.server, c.a(1), c.a(2), c.a(3), c.num(4));
}

// ---- Commands.

void cmdScriptName(Ctx& c) { copyText(c.server->scriptName, sizeof c.server->scriptName, c.a(1)); }
void cmdScriptPath(Ctx& c) { copyText(c.dbg.scriptPath, sizeof c.dbg.scriptPath, c.a(1)); }

// Draw kind of the frame-start time stamp in the counter dumps.
constexpr uint32_t kPresentDrawType = 49;

// The start of a frame closes the last one's counters: a time stamp marks
// the present, the frame's captures are written out and the counters start
// over. Frames are counted while the bridge time-stamp flag's bit 0 is set,
// whatever the bridge time-stamp switch says.
void beginFrame(CIL2Server_v7q* server) {
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    if (!(o.BridgeTimeStampFlag & 1)) return;
    hwmBeginTimeStamp_v7q(server, kPresentDrawType, nullptr);
    hwmEndTimeStamp_v7q(server, nullptr);
    const uint32_t dumpMode = server->counters.signatureMode;
    if ((o.BridgeTimeStamp || o.BridgeTimeStampFlag) && dumpMode != 1 && dumpMode != 2)
        hwmDumpTimeStampList_v7q(server);
    ++server->counters.frameNumber;
    server->counters.nextDrawNumber = 0;
    if (server->pCounterLog) server->pCounterLog->DumpFrameEnd();
}

void cmdSwPresent(Ctx& c) {
    const bool begin = std::strcmp(c.a(1), "BEGIN") == 0;
    if (begin) beginFrame(c.server);
    escapeWord(c.server, 15, begin ? 1 : 0);
}

void cmdVsOutputPsize(Ctx& c) {
    const uint32_t on = c.on(1);
    if (c.flags) c.flags->pointSizeOutput = on;
    queue(c.dbg, {cmdRegWriteMasked(hwreg::Tasfe_Ctrl), on ? 0x1000u : 0u, 0x1000});
}

void cmdPointSprite(Ctx& c) {
    const uint32_t on = c.on(1);
    if (c.flags) c.flags->pointSprite = on;
    queue(c.dbg, {cmdRegWriteMasked(hwreg::Tasfe_Ctrl_Misc), on ? 0x100u : 0u, 0x100});
}

void cmdFormatMaskDouble(Ctx& c) { c.dbg.formatChangeMask[0] = uint32_t(std::strtoul(c.a(1), nullptr, 16)); }
void cmdFormatMaskUint(Ctx& c) { c.dbg.formatChangeMask[1] = uint32_t(std::strtoul(c.a(1), nullptr, 16)); }
void cmdFormatMaskSint(Ctx& c) { c.dbg.formatChangeMask[2] = uint32_t(std::strtoul(c.a(1), nullptr, 16)); }

void cmdSparseTexTest(Ctx& c) {
    uint32_t words[2] = {c.num(1), c.num(2)};
    sendEscape(c.server, 20, words, sizeof words);
}

void cmdIssueDrain(Ctx& c) {
    c.dbg.drainRequest = 1;
    c.dbg.drainMode = c.on(1);
    DBG_DRAIN_COPY& copy = c.dbg.drainCopy;
    copy = DBG_DRAIN_COPY{};
    const __ServiceRec* service = c.server->pService;
    if (!service || service->currentEngine >= SVC_MAX_ENGINES) return;
    const __SvcEngineRec& e = service->engine[service->currentEngine];
    copy.engine = service->currentEngine;
    copy.dwordsWritten = e.cmdBuffer ? uint32_t(e.writePos - e.cmdBuffer) : 0;
    copy.splitPoint = e.splitPoint;
    copy.contentWord[0] = e.contentWord[0];
    copy.contentWord[1] = e.contentWord[1];
}

void cmdProcId(Ctx& c) { escapeWord(c.server, 17, c.num(1)); }

void cmdSetGlobalReg(Ctx& c) {
    CIL2Server_v7q* server = c.server;
    if (!server->pService) return;
    auto cnum = [&](int i) { return uint32_t(std::strtoul(c.a(i), nullptr, 0)); };
    HwmCmdSpace space(server, nullptr, 64);
    if (!space.ok()) return;
    hwmDrain3DPipe(server, space.pos());
    space.put(cmdRegWriteMasked(hwRegisterAt(cnum(1), cnum(2))));
    space.put(cnum(3));
    space.put(cnum(4));
    space.commit(true);
}

void cmdSetPmuSharp(Ctx& c) { (std::strcmp(c.a(1), "PS") == 0 ? c.dbg.psUavCount : c.dbg.otherUavCount) = c.num(2); }

struct CacheWord {
    const char* name;
    uint32_t flush;
    uint32_t invalidate;  // 0: no invalidate form
};
constexpr CacheWord kCacheWords[] = {
    {"ALL_C", HWM_CACHE_FFC_ALL_FLUSH, HWM_CACHE_FFC_ALL_INVALIDATE},
    {"Z_C", HWM_CACHE_FFC_Z_FLUSH, HWM_CACHE_FFC_Z_INVALIDATE},
    {"S_C", HWM_CACHE_FFC_S_FLUSH, HWM_CACHE_FFC_S_INVALIDATE},
    {"D_C", HWM_CACHE_FFC_D_FLUSH, HWM_CACHE_FFC_D_INVALIDATE},
    {"2D_ONLY", HWM_CACHE_FFC_D_FLUSH, HWM_CACHE_FFC_D_INVALIDATE},
    {"UAV_C", HWM_CACHE_UAV_FLUSH, HWM_CACHE_UAV_INVALIDATE},
    {"USHARP_DESC", HWM_CACHE_USHARP_DESC_FLUSH, 0},
    {"D_SIG_BUF", HWM_CACHE_FFC_DSIG_FLUSH, 0},
};

void cacheWord(Ctx& c, bool invalidate) {
    for (const CacheWord& w : kCacheWords) {
        if (std::strcmp(w.name, c.a(1)) != 0) continue;
        const uint32_t word = invalidate ? w.invalidate : w.flush;
        if (word) writeNow(c.server, {word});
        return;
    }
}
void cmdFlush(Ctx& c) { cacheWord(c, false); }
void cmdInvalidate(Ctx& c) { cacheWord(c, true); }

void cmdBufferName(Ctx& c) { copyText(c.dbg.pendingName, sizeof c.dbg.pendingName, c.a(1)); }

void cmdPsCbBase(Ctx& c) {
    const uint32_t a1 = c.num(1), a2 = c.num(2);
    writeNow(c.server, {cmdRegWriteMasked(hwreg::Eu_Full_Glb), (a1 & 0x3F) << 14, 0xFC000,
                        cmdRegWriteMasked(hwreg::Eu_Glb_Cfg1), (a2 & 0x3F) << 5, 0x7E0});
    c.dbg.psCbBase = a2 * 64 + 256;
    c.dbg.psCbSize = a2 * 16;
    if (c.flags) c.flags->cbOverride = 1;
}

void cmdFsPsCbRange(Ctx& c) {
    const uint32_t a1 = c.num(1), a2 = c.num(2);
    writeNow(c.server, {cmdRegWriteMasked(hwreg::Fs_Cb_Cfg), a1 & 0x1FF, 0x1FF, cmdRegWriteMasked(hwreg::Ps_Cb_Range),
                        a2 & 0x1FF, 0x1FF});
    c.dbg.psCbRange = a2;
}

void stageCbRange(Ctx& c, uint32_t stage) {
    static constexpr const HwRegister* kStageCb[] = {&hwreg::Vcs_Cb_Cfg, &hwreg::Hs_Cb_Cfg, &hwreg::Ds_Cb_Cfg,
                                                     &hwreg::Gs_Cb_Cfg};
    const uint32_t a1 = c.num(1), a2 = c.num(2);
    writeNow(c.server, {cmdRegWriteMasked(*kStageCb[stage]), ((a2 << 9) | (a1 & 0x1FF)) & 0x3FFFF, 0x3FFFF});
    c.dbg.stageCb[stage][0] = (a1 + 64) * 4;
    c.dbg.stageCb[stage][1] = a1;
    c.dbg.stageCb[stage][2] = a2;
}
void cmdVcsCb(Ctx& c) { stageCbRange(c, 0); }
void cmdHsCb(Ctx& c) { stageCbRange(c, 1); }
void cmdDsCb(Ctx& c) { stageCbRange(c, 2); }
void cmdGsCb(Ctx& c) { stageCbRange(c, 3); }

void cmdSimdMode(Ctx& c) {
    if (std::strcmp(c.a(1), "PS") == 0)
        c.dbg.simdModePs = c.num(2) == 1;
    else if (std::strcmp(c.a(1), "CS") == 0)
        c.dbg.simdModeCs = c.num(2) == 1;
}

void cmdEnableTbr(Ctx& c) {
    c.server->options.EnableTBR = c.num(1);
    c.server->options.EnableTBRPerDrawMode = c.num(1);
}

void cmdCspSwitchToHigh(Ctx& c) {
    static constexpr const char* kReasons[] = {"SWITCH",         "DIP",          "GP", "FAST_CLEAR", "BIT_BLT",
                                               "IMAGE_TRANSFER", "INDICATOR_OFF"};
    uint32_t reason = 0;
    for (uint32_t i = 0; i < std::size(kReasons); ++i)
        if (std::strcmp(kReasons[i], c.a(1)) == 0) reason = i;
    const uint32_t value = ((c.num(2) << 3) & 0xFF) | reason | ((c.num(3) << 8) & 0x1FFF);
    writeNow(c.server, {cmdRegWrite(hwreg::Csp_Ring_Switch), value});
}

void cmdBreakBlBuffer(Ctx& c) { writeNow(c.server, {0x90100083, 0, 0x80000000, 0}); }

// The player hook hands the words of "LH_CONTROL_CMD" over as the address
// of an array it built in this process.
void cmdLhControl(Ctx& c) {
    const auto* v = reinterpret_cast<const uint32_t*>(std::strtoull(c.a(2), nullptr, 10));
    if (!v) return;
    DBG_STATE_V7Q& d = c.dbg;
    const char* sub = c.a(1);
    if (std::strcmp(sub, "DIP") == 0) {
        uint32_t bits = (d.drawDebug[0] & ~0x1Fu) | 1 | (v[0] & 1) << 1;
        if (v[0] & 1) bits |= (v[1] & 3) << 2;
        bits |= (v[2] & 1) << 4;
        if (v[2] & 1) {
            bits = (bits & ~(0x1Fu << 5)) | (v[3] & 0x1F) << 5;
            if (v[3] == 12) d.drawDebug[1] = (v[4] << 2) | ((v[3] >> 3) & 3);
        }
        d.drawDebug[0] = bits;
    } else if (std::strcmp(sub, "CURRENT_RB_INDEX") == 0) {
        d.dmaAppend = (d.dmaAppend & ~DBG_DMA_RING_MASK) | (v[0] & 0xF);
        escapeWord(c.server, 8, v[0]);
    } else if (std::strcmp(sub, "APPEND_IN_DMA") == 0) {
        if (v[0] == (d.dmaAppend & DBG_DMA_RING_MASK))
            d.dmaAppend = (d.dmaAppend & DBG_DMA_RING_MASK) | ((v[1] & 1) ? uint32_t(DBG_DMA_APPEND) : 0u) |
                          ((v[2] & 1) ? uint32_t(DBG_DMA_DROP) : 0u);
    } else if (std::strcmp(sub, "RAW_DATA") == 0) {
        if (d.dmaAppend & DBG_DMA_APPEND) {
            queue(d, {v[0]});
        } else if (!(d.dmaAppend & DBG_DMA_DROP)) {
            const uint32_t high = v[0] >> 16;
            const bool chip27 = c.server->pHWMInfo && c.server->pHWMInfo->chipId == 27;
            if (chip27 && (high & 0xF80) == 0 && ((high >> 5) & 3) == 1) return;
            escapeWord(c.server, 7, v[0]);
        }
    } else if (std::strcmp(sub, "PER_DRAW_FLUSH") == 0) {
        c.server->options.KickOffPerDraw = v[0];
    } else if (std::strcmp(sub, "WAIT_CHIP_IDLE") == 0) {
        escapeWord(c.server, 0, v[0]);
    } else if (std::strcmp(sub, "SWITCH_HIGH_RB_WITH_LOW_CONTEXT") == 0) {
        escapeWord(c.server, 1, v[0]);
        d.switchHighRing = 1;
        d.switchHighRingWord = v[0];
        d.switchHighRingNotOne = v[0] != 1;
    } else if (std::strcmp(sub, "EXTERNAL_WAIT_LAST_BEFORE_LAST_SUBMIT") == 0) {
        escapeWord(c.server, 2, v[0]);
    }
}

void cmdShaderUavConfig(Ctx& c) {
    struct Stage {
        const char* name;
        uint32_t slot;  // into stageUav; VS and CS share one range
        uint32_t context;
    };
    static constexpr Stage kStages[] = {{"VS", 0, STM_CONTEXT_3D},
                                        {"CS", 0, STM_CONTEXT_COMPUTE},
                                        {"HS", 1, STM_CONTEXT_3D},
                                        {"DS", 2, STM_CONTEXT_3D},
                                        {"GS", 3, STM_CONTEXT_3D}};
    const uint32_t base = c.num(2), size = c.num(3);
    CIL2Server_v7q* server = c.server;
    if (std::strcmp(c.a(1), "PS") == 0) {
        stmCsSwitchToContext_v7q(server, nullptr, STM_CONTEXT_3D);
        c.dbg.psUavCount = size;
        writeNow(server, {cmdRegWrite(hwreg::Ps_Uav_Window), size & 0xFF});
        return;
    }
    for (const Stage& st : kStages) {
        if (std::strcmp(st.name, c.a(1)) != 0) continue;
        stmCsSwitchToContext_v7q(server, nullptr, st.context);
        c.dbg.stageUav[st.slot][0] = base + c.dbg.uavDescBase;
        c.dbg.stageUav[st.slot][1] = size;
        writeNow(server, {cmdRegWrite(hwreg::Eu_Uav_Window.at(st.slot)), ((size & 0xFF) << 8) | (base & 0xFF)});
        return;
    }
}

// The script hands over the address of a shader text in this process.
void cmdEuShaderCodeAddr(Ctx& c) {
    const auto* text = reinterpret_cast<const char*>(std::strtoull(c.a(1), nullptr, 10));
    DBG_STATE_V7Q& d = c.dbg;
    d.euCodeOk = 0;
    if (!text) return;
    void* code = nullptr;
    uint32_t size = 0;
    if (!hwmAssembleEuCode_v7q(text, uint32_t(std::strlen(text)), &code, &size)) {
        OS_PRINT(1, "debug command: the EU shader text did not assemble\n");
        return;
    }
    std::free(d.euCode);
    d.euCode = code;
    d.euCodeSize = size;
    d.euCodeOk = 1;
}

// Runs a program found on the search path with fixed arguments and waits for
// it; the arguments never pass through a shell.
void runTool(const char* const* argv) {
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

// The payload is the caller's buffer, given as its address in this process.
void cmdGetGpuUsage(Ctx& c) {
    void* payload = reinterpret_cast<void*>(std::strtoull(c.a(1), nullptr, 10));
    if (payload) sendEscape(c.server, 29, payload, c.num(2));
}

void cmdNothing(Ctx&) {}

// Switches a command sets from its first argument.
enum class Set { NonZero, Value, One };
struct Switch {
    const char* name;
    uint32_t DBG_STATE_V7Q::*dbgField;
    uint32_t CIL2_REGOPTIONS_V7Q::*optField;
    Set how;
};

using Handler = void (*)(Ctx&);
struct Command {
    const char* name;
    Handler run;
};

#define DBG_FIELD(f) &DBG_STATE_V7Q::f, nullptr
#define OPT_FIELD(f) nullptr, &CIL2_REGOPTIONS_V7Q::f

constexpr Switch kSwitches[] = {
    {"FORCE_FI_ZS_CACHE_AFTER_CLEAR", DBG_FIELD(forceZsFlushAfterClear), Set::NonZero},
    {"ALLOC_ZEROBASE_RESOURCE", DBG_FIELD(allocZeroBase), Set::NonZero},
    {"FORCE_TEXTURE_LINEAR", DBG_FIELD(forceLinear), Set::NonZero},
    {"CREATE_SURFACE_FORCELINEAR", DBG_FIELD(forceLinear), Set::NonZero},
    {"FORCE_3D_BLT", OPT_FIELD(Force3DBlt), Set::NonZero},
    {"FORCE_CPU_BLT", OPT_FIELD(UseCPUBlt), Set::NonZero},
    {"FORCE_NONLOCAL", DBG_FIELD(forceNonLocal), Set::NonZero},
    {"3DMARK_SCRIPT", DBG_FIELD(benchmarkScript), Set::NonZero},
    {"ENABLE_DCOMPRESSION", OPT_FIELD(DCompression), Set::NonZero},
    {"ENABLE_ZCOMPRESSION", OPT_FIELD(ZCompression), Set::NonZero},
    {"ENABLE_SCOMPRESSION", OPT_FIELD(SCompression), Set::NonZero},
    {"ENABLE_TEXCOMPRESSION", OPT_FIELD(TexCompression), Set::NonZero},
    {"ENABLE_UAVCOMPRESSION", OPT_FIELD(UAVCompression), Set::NonZero},
    {"ENABLE_DAUTOCLEAR", OPT_FIELD(DAutoClear), Set::NonZero},
    {"ENABLE_ZAUTOCLEAR", OPT_FIELD(ZAutoClear), Set::NonZero},
    {"ENABLE_SAUTOCLEAR", OPT_FIELD(SAutoClear), Set::NonZero},
    {"ALLOC_IN_SECURITY_RANGE", DBG_FIELD(allocInSecurityRange), Set::Value},
    {"ALLOC_WITH_SECURITY", DBG_FIELD(allocWithSecurity), Set::One},
    {"ENABLE_FORCE_MEMORY_TO_LOCAL", DBG_FIELD(forceMemoryToLocal), Set::One},
    {"SCRIPT_LINE_NUMBER", DBG_FIELD(scriptLine), Set::Value},
    {"TU_TSHART_HEAP_BASE", DBG_FIELD(texDescHeapBase), Set::Value},
    {"TU_SSHART_HEAP_BASE", DBG_FIELD(samplerDescHeapBase), Set::Value},
    {"GP_DW_TYPE", DBG_FIELD(gpDataWordType), Set::Value},
    {"CSP_L2_CACHEABLE", OPT_FIELD(CspL2Cacheable), Set::Value},
    {"D_L2_CACHEABLE", OPT_FIELD(D_L2Cacheable), Set::Value},
    {"CSP_L2_SETREGADDR", DBG_FIELD(cspL2SetRegAddr), Set::Value},
    {"CSP_L2_INDEXBUFFER", DBG_FIELD(cspL2IndexBuffer), Set::Value},
    {"CSP_L2_PARAMBUFFER", DBG_FIELD(cspL2ParamBuffer), Set::Value},
    {"CSP_L2_GPPARAMBUFFER", DBG_FIELD(cspL2GpParamBuffer), Set::Value},
    {"DISABLE_SMALLRESCOMPRESSION", OPT_FIELD(DISABLE_SMALL_RES_COMPRESSION), Set::Value},
    {"PER_DRAW_KICKOFF", OPT_FIELD(KickOffPerDraw), Set::Value},
    {"L2_IFLUSH_OPT", DBG_FIELD(l2IFlushOpt), Set::Value},
    {"FLUSHFFC_ZS_WITH_D_CACHE", DBG_FIELD(flushFfcZsWithDCache), Set::Value},
};

constexpr Command kCommands[] = {
    {"SCRIPT_NAME", cmdScriptName},
    {"SCRIPT_PATH", cmdScriptPath},
    {"SET_REGISTER", cmdSetRegister},
    {"SW_PRESENT", cmdSwPresent},
    {"VS_OUTPUT_PSIZE", cmdVsOutputPsize},
    {"POINTSPRITE", cmdPointSprite},
    {"FORMAT_CHANGE_TO_DOUBLE_MASK", cmdFormatMaskDouble},
    {"FORMAT_CHANGE_TO_UINT_MASK", cmdFormatMaskUint},
    {"FORMAT_CHANGE_TO_Sint_MASK", cmdFormatMaskSint},
    {"LH_CONTROL_CMD", cmdLhControl},
    {"SPARASE_TEX_TEST", cmdSparseTexTest},
    {"FORCE_USE_MCE", cmdNothing},
    {"ISSUE_DRAIN_COMMAND", cmdIssueDrain},
    {"PROC_ID", cmdProcId},
    {"SET_GLOBAL_REG", cmdSetGlobalReg},
    {"SETPMUSHARP", cmdSetPmuSharp},
    {"FLUSH", cmdFlush},
    {"INVALIDATE", cmdInvalidate},
    {"BUFFERNAME", cmdBufferName},
    {"UNORDEREDACCESSVIEW", cmdBufferName},
    {"FORCE_SET_3D_PS_CB_BASE", cmdPsCbBase},
    {"FORCE_SET_FS_PS_CB_RANGE", cmdFsPsCbRange},
    {"FORCE_SET_VCS_CB_BASE_RANGE", cmdVcsCb},
    {"FORCE_SET_HS_CB_BASE_RANGE", cmdHsCb},
    {"FORCE_SET_DS_CB_BASE_RANGE", cmdDsCb},
    {"FORCE_SET_GS_CB_BASE_RANGE", cmdGsCb},
    {"SET_SIMD_MODE", cmdSimdMode},
    {"ENABLE_TBR", cmdEnableTbr},
    {"FORCE_CSP_SWITCH_TO_HIGH", cmdCspSwitchToHigh},
    {"SHDBG_BEGIN_PM", [](Ctx& c) { c.dbg.shaderDebugPm = 1; }},
    {"SHDBG_END_PM", [](Ctx& c) { c.dbg.shaderDebugPm = 0; }},
    {"BRAEK_BL_BUFFER", cmdBreakBlBuffer},
    {"EU_SHADER_CODE_ADDR", cmdEuShaderCodeAddr},
    {"SHADERUCFG", cmdShaderUavConfig},
    {"GET_GPU_USAGE", cmdGetGpuUsage},
    {"FORCE_D_WAIT", dbg::cmdForceDWait},
    {"BINDUSHARP", dbg::cmdBindUsharp},
    {"BINDUSHARP_UNTYPED", dbg::cmdBindUsharpUntyped},
    {"SET_BUFFERADDRTOCB", dbg::cmdSetBufferAddrToCb},
    {"SET_BUFFERRANGETOCB", dbg::cmdSetBufferRangeToCb},
    {"FORCE_SET_3D_PS_USHARP_BASE", dbg::cmdForceSetPsUsharpBase},
    {"FORCE_SET_3D_PS_TSSHARP_BASE", dbg::cmdForceSetPsTssharpBase},
};

void runSwitch(Ctx& c, const Switch& s) {
    const uint32_t raw = c.num(1);
    const uint32_t value = s.how == Set::NonZero ? raw != 0 : s.how == Set::One ? raw == 1 : raw;
    if (s.dbgField)
        c.dbg.*s.dbgField = value;
    else
        c.server->options.*s.optField = value;
}

}  // namespace

DBG_STATE_V7Q* dbgState(CIL2Server_v7q* server) {
    if (!server) return nullptr;
    if (!server->pDbg) {
        // Zeroed like the rest of a new server; the teardown hook gives it back.
        server->pDbg = static_cast<DBG_STATE_V7Q*>(std::calloc(1, sizeof(DBG_STATE_V7Q)));
        if (server->pDbg) server->pfnDbgRelease = hwmFreeDebugState;
    }
    return server->pDbg;
}

const DBG_STATE_V7Q* dbgStateOf(const CIL2Server_v7q* server) { return server ? server->pDbg : nullptr; }

extern "C" {

void hwmProcessDebugCommand_v7q(CIL2Server_v7q* server, const char* text, DBG_HWCTX_FLAGS_V7Q* flags) {
    if (!server || !text || std::strlen(text) <= 3) return;
    DBG_STATE_V7Q* dbg = dbgState(server);
    if (!dbg) return;
    Line line{};
    const char* p = nextWord(text, line.cmd, sizeof line.cmd);
    for (auto& arg : line.a) p = nextWord(p, arg, sizeof arg);
    nextWord(p, line.a5Text, sizeof line.a5Text);
    line.a5 = std::strtol(line.a5Text, nullptr, 10);
    Ctx c{server, flags, line, *dbg};
    for (const Command& cmd : kCommands)
        if (std::strcmp(cmd.name, line.cmd) == 0) return cmd.run(c);
    for (const Switch& s : kSwitches)
        if (std::strcmp(s.name, line.cmd) == 0) return runSwitch(c, s);
}

uint32_t hwmAssembleEuCode_v7q(const char* text, uint32_t length, void** code, uint32_t* size) {
    static constexpr char kSource[] = "PlayerSource.txt";
    static constexpr char kTarget[] = "PlayerTarget.bin";
    if (!text || !length || !code || !size) return 0;
    if (!osDumpDataFile(kSource, text, length, 0)) return 0;
    // A target left by an earlier run must not pass for this one's output.
    osDeleteFile(kTarget);
    static constexpr const char* kKill[] = {"taskkill", "/f", "/t", "/im", "V7Qasm.exe", nullptr};
    static constexpr const char* kAssemble[] = {"V7Qasm.exe", "-A", "-Vanta7000", "-o", kTarget, kSource, nullptr};
    runTool(kKill);
    runTool(kAssemble);
    FILE* f = std::fopen(kTarget, "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    void* block = n > 0 ? std::malloc(size_t(n)) : nullptr;
    const bool ok = block && std::fread(block, 1, size_t(n), f) == size_t(n);
    std::fclose(f);
    if (!ok) {
        std::free(block);
        return 0;
    }
    *code = block;
    *size = uint32_t(n);
    return 1;
}

void hwmFreeDebugState(CIL2Server_v7q* server) {
    if (!server || !server->pDbg) return;
    DBG_STATE_V7Q* dbg = server->pDbg;
    std::free(dbg->euCode);
    dbg::releaseShadows(server, *dbg);
    utlNameTableFree(&dbg->names);
    std::free(dbg);
    server->pDbg = nullptr;
    server->pfnDbgRelease = nullptr;
}

uint32_t hwmGetPendingRegWriteCount(CIL2Server_v7q* server) {
    const DBG_STATE_V7Q* dbg = dbgStateOf(server);
    return dbg ? dbg->pendingCount : 0;
}

void hwmEmitPendingRegWrites(CIL2Server_v7q* server, uint32_t** pos) {
    const DBG_STATE_V7Q* dbg = dbgStateOf(server);
    if (!dbg || !pos || !*pos) return;
    std::memcpy(*pos, dbg->pending, dbg->pendingCount * sizeof(uint32_t));
    *pos += dbg->pendingCount;
}

void hwmFlushPendingRegWrites(CIL2Server_v7q* server, uint32_t** pos) {
    hwmEmitPendingRegWrites(server, pos);
    if (server && server->pDbg) server->pDbg->pendingCount = 0;
}

}  // extern "C"
