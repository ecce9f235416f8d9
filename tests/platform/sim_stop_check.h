// The pictures and dispatches the simulated GPU stopped during a test. A
// fixture keeps one StopCheck and calls check() at its end, before the
// simulated GPU is reset: every stop must be one the test named, either one
// it provokes on purpose (expect: each text must come) or one its fixture
// cannot avoid, such as the engines' stop on command words over bytes that
// are no stream (allow).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kinterface/sim_compute.h"

namespace simtest {

// The simulated GPU's stop messages since `from` (a count of
// simGpuExecutionMessageCount()).
inline std::vector<std::string> executionMessagesSince(uint32_t from) {
    std::vector<std::string> out;
    for (uint32_t i = from; i < simGpuExecutionMessageCount(); ++i) {
        char text[512];
        simGpuExecutionMessageAt(i, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

class StopCheck {
public:
    // Stops whose message holds one of the texts; each text must be seen.
    void expect(const std::vector<std::string>& texts) {
        for (const std::string& t : texts) stops_.push_back({t, true});
    }
    // Stops whose message holds one of the texts are no fault of the test.
    void allow(const std::vector<std::string>& texts) {
        for (const std::string& t : texts) stops_.push_back({t, false});
    }
    void check() const {
        std::vector<bool> seen(stops_.size(), false);
        for (const std::string& m : executionMessagesSince(0)) {
            bool named = false;
            for (size_t k = 0; k < stops_.size(); ++k)
                if (m.find(stops_[k].text) != std::string::npos) named = seen[k] = true;
            EXPECT_TRUE(named) << "the simulated GPU stopped: " << m;
        }
        for (size_t k = 0; k < stops_.size(); ++k)
            EXPECT_TRUE(seen[k] || !stops_[k].required) << "nothing stopped with \"" << stops_[k].text << "\"";
    }

private:
    struct Stop {
        std::string text;
        bool required;
    };
    std::vector<Stop> stops_;
};

}  // namespace simtest
