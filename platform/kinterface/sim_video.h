// What the simulated kernel answers the video devices: the video core a
// device runs on, its sequence index, the per-device statistics record, the
// shared work buffer of each core (information queries 44-48 and 53), and
// the two sync-slot interface escapes (52 the current value of a slot, 53
// the selection of a slot). The values of the sync slots are the ones the
// video engines' semaphore signals wrote (sim_exec.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "core/services/kinterface.h"

namespace simgpu {

struct State;

constexpr uint32_t kVideoCores = 2;
constexpr uint32_t kSyncSlots = 32;
constexpr uint32_t kSequenceIndices = 128;

struct VideoState {
    int forcedCore = -1;  // -1: the core with fewer devices (core 0 on a tie)
    uint32_t coreUsers[kVideoCores] = {};
    std::set<uint32_t> sequenceIndices;
    std::map<uint32_t, std::array<uint32_t, 15>> statistics;  // handle -> last payload
    uint32_t nextStatisticsHandle = 1;
    uint32_t lastStatisticsArgument = 0;
    uint32_t syncSlots[kSyncSlots] = {};
    uint32_t slotSelector = 0;
};

// 1 when the query type is a video one (answered, or refused, into *status).
bool answerVideoQuery(State& s, int fd, QV_QUERY_INFO& rec, int* status);
// 1 when the interface escape is a video one (answered into rec).
bool answerVideoEscape(State& s, QV_ESCAPE& rec, int* status);
// A video engine's semaphore signal: the slot takes the value.
void signalSyncSlot(State& s, uint32_t slot, uint32_t value);

}  // namespace simgpu
