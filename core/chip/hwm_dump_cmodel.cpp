// Counter dumps of a simulator (C-model) host: the host hands the server its
// counter set, and these write it per draw or per frame as CSV rows, or into
// the XML counter log. Without a set they do nothing.
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_dump_writer.h"
#include "core/services/os.h"
#include "core/services/txt_xml_log.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
// The snapshot keeps the set's head (40 bytes) before its values.
constexpr uint32_t kSnapshotHeadBytes = 40;

// Started afresh once per process for OpenCL servers, whose frames all go
// to one file.
bool g_openclFileStarted = false;

using Set = HWM_CMODEL_COUNTER_SET_V7Q;
using Desc = HWM_CMODEL_COUNTER_DESC_V7Q;

uint32_t instancesOf(const Desc& d) { return d.perInstance ? d.instanceCount : 1; }
uint32_t subsOf(const Desc& d) { return d.valuesPerInstance ? d.valuesPerInstance : 1; }

// Calls fn(descriptor, instance, sub, value index) for every value a
// descriptor names inside the set's value array.
template <class Fn>
void forEachValue(const Set& set, Fn&& fn) {
    if (!set.desc) return;
    for (uint32_t d = 0; d < set.descCount; ++d) {
        const Desc& desc = set.desc[d];
        for (uint32_t i = 0; i < instancesOf(desc); ++i)
            for (uint32_t s = 0; s < subsOf(desc); ++s) {
                const uint64_t index = uint64_t(desc.firstValue) + uint64_t(i) * subsOf(desc) + s;
                if (index < set.valueCount) fn(desc, i, s, uint32_t(index));
            }
    }
}

// The value as the descriptor asks: absolute, or its distance from the
// snapshot taken at the last begin.
unsigned long valueOf(const HWM_CMODEL_DUMP_STATE_V7Q& state, const Desc& desc, uint32_t index) {
    const uint32_t v = state.pSet->values[index];
    if (desc.valueMode == HWM_CMODEL_VALUE_ABSOLUTE || !state.snapshotValid || index >= state.snapshotValues) return v;
    const uint32_t s = state.pSnapshot[kSnapshotHeadBytes / 4 + index];
    return v >= s ? v - s : s - v;
}

bool usable(const CIL2Server_v7q* server) {
    return server && server->cmodelCounters.pSet && server->cmodelCounters.pSet->values;
}

// The XML block a descriptor opens: each of these names starts a new block.
constexpr std::pair<const char*, const char*> kBlocks[] = {
    {"CSP_NUMOF_INDEX", "CSP"},
    {"GPCFE_GPC_INDEX", "GPCPPool"},
    {"FFC_HUB_REQ", "HUB"},
    {"L2_MXU_READ_NUM", "L2"},
    {"MXU_TOTAL_READ_REQ_NUM", "MXU"},
    {"TU_TSCACHE_REQ", "TU"},
    {"IU_WORKLOAD", "IU"},
    {"ZL1_INPUT_QUAD_NUM", "TGZ"},
    {"SG_4X4_TRI_NUMBER", "SG"},
    {"TOTAL_TRI_NUM_BF_CLIP", "TAS"},
    {"WBU_2DBLIT_RD_COUNT", "WBU"},
    {"EU_WLS_LD_WORKLOAD", "WLS"},
    {"FFC_D_ALLOC_NUM", "FFC"},
    {"EU_FALU_WORKLOAD_PP", "EU"},
};

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Per-instance values nested by what the instance count stands for.
void xmlInstances(GPUXMLLog& log, const HWM_CMODEL_DUMP_STATE_V7Q& state, const Desc& desc) {
    const Set& set = *state.pSet;
    auto value = [&](uint32_t instance) -> unsigned long {
        const uint64_t index = uint64_t(desc.firstValue) + uint64_t(instance) * subsOf(desc);
        return index < set.valueCount ? valueOf(state, desc, uint32_t(index)) : 0;
    };
    const uint32_t n = desc.instanceCount;
    switch (n) {
    case 3:
        for (uint32_t i = 0; i < 3; ++i)
            log.DumpSingleNode(startsWith(desc.name, "MXU_") ? "MIU" : "Slice", int(i), value(i));
        break;
    case 6:
        for (uint32_t l2 = 0; l2 < 3; ++l2) {
            log.DumpNodeBegin("SUBL2", int(l2));
            for (uint32_t bg = 0; bg < 2; ++bg) log.DumpSingleNode("BG", int(bg), value(l2 * 2 + bg));
            log.DumpNodeEnd("SUBL2");
        }
        break;
    case 12:
        for (uint32_t g = 0; g < 3; ++g) {
            log.DumpNodeBegin("GPC", int(g));
            for (uint32_t s = 0; s < 4; ++s) log.DumpSingleNode("Slice", int(s), value(g * 4 + s));
            log.DumpNodeEnd("GPC");
        }
        break;
    case 24: {
        const bool banks = startsWith(desc.name, "L2_BG_BK_");
        for (uint32_t g = 0; g < 3; ++g) {
            log.DumpNodeBegin("GPC", int(g));
            for (uint32_t outer = 0; outer < (banks ? 2u : 4u); ++outer) {
                log.DumpNodeBegin(banks ? "BG" : "Slice", int(outer));
                for (uint32_t inner = 0; inner < (banks ? 4u : 2u); ++inner)
                    log.DumpSingleNode(banks ? "BK" : "PE", int(inner), value(g * 8 + outer * (banks ? 4 : 2) + inner));
                log.DumpNodeEnd(banks ? "BG" : "Slice");
            }
            log.DumpNodeEnd("GPC");
        }
        break;
    }
    default:
        for (uint32_t i = 0; i < n; ++i) log.DumpSingleNode("Slice", int(i), value(i));
        break;
    }
}

}  // namespace

extern "C" {

void hwmBeginDumpCModelCounter(CIL2Server_v7q* server) {
    if (!usable(server)) return;
    if (server->options.BridgeTimeStampFlag & 2) return hwmEndDumpCModelCounter(server, 1);
    HWM_CMODEL_DUMP_STATE_V7Q& state = server->cmodelCounters;
    const Set& set = *state.pSet;
    // A set that grew past the snapshot gets a larger one.
    if (state.pSnapshot && state.snapshotValues < set.valueCount) hwmReleaseCModelCounter(server);
    if (!state.pSnapshot) {
        void* block = nullptr;
        if (set.valueCount > (0xFFFFFFFFu - kSnapshotHeadBytes) / 4 ||
            osAllocMem(set.valueCount * 4 + kSnapshotHeadBytes, OS_TAG_GENERAL, &block) != OS_OK)
            return;
        state.pSnapshot = static_cast<uint32_t*>(block);
        state.snapshotValues = set.valueCount;
    }
    std::memcpy(state.pSnapshot, &set, sizeof set < kSnapshotHeadBytes ? sizeof set : kSnapshotHeadBytes);
    std::memcpy(state.pSnapshot + kSnapshotHeadBytes / 4, set.values, size_t(set.valueCount) * 4);
    state.snapshotValid = 1;
}

void hwmEndDumpCModelCounter(CIL2Server_v7q* server, uint32_t all) {
    if (!usable(server)) return;
    HWM_CMODEL_DUMP_STATE_V7Q& state = server->cmodelCounters;
    const Set& set = *state.pSet;

    char name[HWM_DUMP_PATH_BYTES] = {};
    bool fresh;
    if (server->apiKind == CIL2_API_3D && server->subKind == CIL2_SUBKIND_OPENCL) {
        GetScriptName(server, name);
        hwmdump::keepInFolder(name);
        fresh = !g_openclFileStarted;
        g_openclFileStarted = true;
    } else {
        hwmdump::scriptName(server, name, sizeof name);
        fresh = !state.dumped || state.lastFrame != state.frame;
    }
    hwmdump::DumpText f;
    if (!f.setPath("%s%s_frame%d.csv", server->options.CModelCounter_Dump_Path, name, int(state.frame))) return;
    state.dumped = 1;
    state.lastFrame = state.frame;

    if (fresh) {
        hwmdump::HeaderText h;
        h.add("Index,");
        forEachValue(set, [&](const Desc& d, uint32_t i, uint32_t s, uint32_t) {
            h.add("%s", d.name ? d.name : "");
            if (d.perInstance) h.add("[%u]", i);
            if (d.perSub && set.subNames && set.subNames[s]) h.add("[%s]", set.subNames[s]);
            h.add(",");
        });
        h.add("%s", kLineEnd);
        f.header(h.text());
    }
    f.add("%lu,", static_cast<unsigned long>(state.rowIndex));
    forEachValue(set,
                 [&](const Desc& d, uint32_t, uint32_t, uint32_t index) { f.add("%lu,", valueOf(state, d, index)); });
    f.add("%s", kLineEnd);
    if (!all) ++state.rowIndex;
}

void hwmDumpCModelCounter(CIL2Server_v7q* server) {
    if (!usable(server)) return;
    hwmEndDumpCModelCounter(server, 1);
    ++server->cmodelCounters.frame;
}

void hwmGRDPDumpCModelCounter(CIL2Server_v7q* server) {
    if (!usable(server) || !server->pCounterLog || !server->cmodelCounters.pSet->desc) return;
    GPUXMLLog& log = *server->pCounterLog;
    const HWM_CMODEL_DUMP_STATE_V7Q& state = server->cmodelCounters;
    const Set& set = *state.pSet;
    bool nodeOpen = false;
    for (uint32_t d = 0; d < set.descCount; ++d) {
        const Desc& desc = set.desc[d];
        if (!desc.name) continue;
        for (const auto& [first, block] : kBlocks) {
            if (std::strcmp(desc.name, first) != 0) continue;
            if (nodeOpen) log.DumpCounterNodeEnd();
            log.DumpCounterNodeBegin(block);
            nodeOpen = true;
        }
        if (desc.perInstance && desc.instanceCount > 1) {
            log.DumpCounterBegin(desc.name);
            xmlInstances(log, state, desc);
            log.DumpCounterEnd();
        } else if (desc.firstValue < set.valueCount) {
            log.DumpSingleCounter(desc.name, valueOf(state, desc, desc.firstValue));
        }
    }
    if (nodeOpen) log.DumpCounterNodeEnd();
}

void hwmReleaseCModelCounter(CIL2Server_v7q* server) {
    if (!server) return;
    HWM_CMODEL_DUMP_STATE_V7Q& state = server->cmodelCounters;
    osFreeMem(state.pSnapshot);
    state.pSnapshot = nullptr;
    state.snapshotValues = 0;
    state.snapshotValid = 0;
}

}  // extern "C"
