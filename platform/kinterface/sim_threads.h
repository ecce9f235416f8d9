// The host threads the simulated GPU spreads its work over: the groups of a
// dispatch and the vertices of a draw run on several of the machine's cores
// where their order cannot be seen in what they write, with the results of
// the one-thread road.
//
// The thread count is VANTA_SIM_THREADS when the library loads (1: every
// piece of work on the submitting thread), or simSetThreads; by default
// the cores the process may run on, at most kSimMostThreads, and no more
// than the machine's load leaves idle. A spread is only worth its start
// when the work is large: its callers weigh that.
#pragma once

#include <cstdint>
#include <functional>

namespace simgpu {

constexpr uint32_t kSimMostThreads = 8;
// Code of more words than this (a stage's code given to the end of a large
// allocation) is not decoded whole to see whether its work may be spread:
// it runs on one thread.
constexpr uint32_t kSimSpreadCodeWords = 1u << 14;

// The threads a spread may use now (1 or more).
uint32_t simThreads();

// Runs body(worker, item) for every item in [0, count) over at most
// `workers` threads, the calling one among them, each worker number below
// `workers` used by one thread at a time; items are taken in increasing
// order. A body that returns false stops the items not yet taken (those
// being run go to their end). Returns once every taken item is done.
// Bodies must not spread work themselves.
void simSpread(uint32_t count, uint32_t workers, const std::function<bool(uint32_t worker, uint32_t item)>& body);

// simGpuSetThreads (sim_compute.h): 0 restores the default.
void simSetThreads(uint32_t threads);
// Pieces of work that ran over more than one thread since the process
// started.
uint64_t simSpreadRuns();

}  // namespace simgpu
