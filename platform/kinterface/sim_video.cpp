#include "platform/kinterface/sim_video.h"

#include <cerrno>
#include <cstring>

#include "platform/kinterface/sim_state.h"

namespace simgpu {

namespace {

enum : uint32_t {
    kQueryVideoCore = 44,
    kQueryReleaseVideoCore = 45,
    kQueryVcpInfo = 46,
    kQuerySequenceIndex = 47,
    kQueryReleaseSequence = 48,
    kQuerySharedWorkBuffer = 53,
};
enum : uint32_t {
    kEscapeQuerySlot = 52,
    kEscapeSelectSlot = 53,
};
// Kinds of the statistics query (argument bits 16 and up).
enum : uint32_t {
    kStatisticsCreate = 0,
    kStatisticsDestroy = 1,
    kStatisticsUpdate = 3,
};
constexpr uint32_t kStatisticsHandleMask = 0xffff;
constexpr uint32_t kStatisticsPayloadWords = 15;
constexpr uint32_t kSelectors = 5;

uint32_t pickCore(const VideoState& v) {
    if (v.forcedCore == 0 || v.forcedCore == 1) return uint32_t(v.forcedCore);
    return v.coreUsers[1] < v.coreUsers[0] ? 1 : 0;
}

int statisticsQuery(State& s, QV_QUERY_INFO& rec) {
    VideoState& v = s.video;
    const uint32_t handle = rec.argument & kStatisticsHandleMask;
    const uint32_t kind = rec.argument >> 16;
    v.lastStatisticsArgument = rec.argument;
    std::array<uint32_t, kStatisticsPayloadWords> payload{};
    memcpy(payload.data(), &rec.value, sizeof payload);
    switch (kind) {
    case kStatisticsCreate: {
        if (handle && v.statistics.count(handle)) return s.refuse(-EEXIST, "statistics record %u exists", handle);
        const uint32_t fresh = v.nextStatisticsHandle++ & kStatisticsHandleMask;
        v.statistics[fresh] = payload;
        rec.argument = fresh;
        return 0;
    }
    case kStatisticsUpdate: {
        auto it = v.statistics.find(handle);
        if (it == v.statistics.end()) return s.refuse(-ENOENT, "no statistics record %u", handle);
        it->second = payload;
        rec.argument = handle;
        return 0;
    }
    case kStatisticsDestroy:
        if (!v.statistics.erase(handle)) return s.refuse(-ENOENT, "no statistics record %u", handle);
        rec.argument = handle;
        return 0;
    default: return s.refuse(-EINVAL, "statistics kind %u", kind);
    }
}

}  // namespace

bool answerVideoQuery(State& s, int fd, QV_QUERY_INFO& rec, int* status) {
    VideoState& v = s.video;
    switch (rec.type) {
    case kQueryVideoCore: {
        const uint32_t core = pickCore(v);
        ++v.coreUsers[core];
        rec.value = core;
        *status = 0;
        return true;
    }
    case kQueryReleaseVideoCore:
        if (rec.argument >= kVideoCores || v.coreUsers[rec.argument] == 0)
            *status = s.refuse(-EINVAL, "video core %u is not held", rec.argument);
        else
            *status = (--v.coreUsers[rec.argument], 0);
        return true;
    case kQueryVcpInfo: *status = statisticsQuery(s, rec); return true;
    case kQuerySequenceIndex: {
        auto device = s.devices.find(rec.argument);
        if (device == s.devices.end() || device->second.fd != fd) {
            *status = s.refuse(-ENOENT, "device %u unknown on fd %d", rec.argument, fd);
            return true;
        }
        uint32_t index = 0;
        while (index < kSequenceIndices && v.sequenceIndices.count(index)) ++index;
        if (index == kSequenceIndices) {
            *status = s.refuse(-EBUSY, "every sequence index is held");
            return true;
        }
        v.sequenceIndices.insert(index);
        rec.value = index;
        *status = 0;
        return true;
    }
    case kQueryReleaseSequence:
        *status = v.sequenceIndices.erase(rec.argument)
                      ? 0
                      : s.refuse(-EINVAL, "sequence index %u is not held", rec.argument);
        return true;
    case kQuerySharedWorkBuffer:
        if (rec.argument >= kVideoCores) {
            *status = s.refuse(-EINVAL, "video core %u", rec.argument);
            return true;
        }
        rec.value = simGpuSharedWorkBuffer(rec.argument);
        *status = 0;
        return true;
    default: return false;
    }
}

bool answerVideoEscape(State& s, QV_ESCAPE& rec, int* status) {
    // The escape block travels as an interface escape: the code, the slot
    // (first input word), and the answer in the second output word.
    const uint32_t slot = uint32_t(rec.input);
    switch (rec.code) {
    case kEscapeQuerySlot:
        if (slot >= kSyncSlots) {
            *status = s.refuse(-EINVAL, "sync slot %u", slot);
            return true;
        }
        rec.output = uint64_t(s.video.syncSlots[slot]) << 32;
        *status = 0;
        return true;
    case kEscapeSelectSlot:
        if (slot == 0 || slot > kSelectors) {
            *status = s.refuse(-EINVAL, "sync slot selector %u", slot);
            return true;
        }
        s.video.slotSelector = slot;
        rec.output = 0;
        *status = 0;
        return true;
    default: return false;
    }
}

void signalSyncSlot(State& s, uint32_t slot, uint32_t value) {
    if (slot < kSyncSlots) s.video.syncSlots[slot] = value;
}

}  // namespace simgpu

extern "C" {

CORE_EXPORT void simGpuGetVideoState(SimGpuVideoState* out) {
    simgpu::State& s = simgpu::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const simgpu::VideoState& v = s.video;
    *out = {};
    out->coreUsers[0] = v.coreUsers[0];
    out->coreUsers[1] = v.coreUsers[1];
    out->sequenceIndices = uint32_t(v.sequenceIndices.size());
    out->statisticsHandles = uint32_t(v.statistics.size());
    out->lastStatisticsArgument = v.lastStatisticsArgument;
    auto last = v.statistics.find(v.lastStatisticsArgument & simgpu::kStatisticsHandleMask);
    if (last != v.statistics.end()) memcpy(out->lastStatistics, last->second.data(), sizeof out->lastStatistics);
    out->slotSelector = v.slotSelector;
}

CORE_EXPORT void simGpuSetVideoCore(int core) {
    simgpu::State& s = simgpu::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.video.forcedCore = core;
}

CORE_EXPORT uint32_t simGpuSyncSlotValue(uint32_t slot) {
    simgpu::State& s = simgpu::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return slot < simgpu::kSyncSlots ? s.video.syncSlots[slot] : 0;
}

// Above 4 GB, so that both address words are exercised.
CORE_EXPORT uint64_t simGpuSharedWorkBuffer(uint32_t core) { return 0x20'0000'0000ull + uint64_t(core) * 0x80'0000; }

}  // extern "C"
