// Test programs that read what the simulated kernel recorded (submissions,
// calls, allocation events) compile this file in (their folder's
// extra.cmake). ctest runs them with VANTA_SIM_RECORD=1; a run by hand
// without it would find an empty record (a stopped submission read as one
// that ran whole), so the program turns the recording on itself and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kinterface/sim_gpu.h"

namespace {

class SimRecordEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* record = getenv("VANTA_SIM_RECORD");
        if (record != nullptr && strcmp(record, "1") == 0) return;
        fprintf(stderr, "VANTA_SIM_RECORD is not 1: the simulated GPU's record is switched on for these tests\n");
        simGpuSetRecording(1);
    }
};

const ::testing::Environment* const kSimRecord = ::testing::AddGlobalTestEnvironment(new SimRecordEnvironment);

}  // namespace
