// A server on the simulated GPU with resources the test makes and the
// fixture destroys, for the clear tests.
#pragma once

#include <memory>
#include <vector>

#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/chip/rm_test_fixture.h"

namespace cleartest {

class ClearResourceTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        for (auto& rec : records_) rmDestroyResource_v7q(server, rec->r);
        records_.clear();
        HwmServerTest::TearDown();
    }
    RM_RESOURCE_V7Q* make(const coretest::ResourceDesc& d) {
        records_.push_back(std::make_unique<rmtest::Record>(d));
        RMARG_CREATERESOURCE_V7Q arg{};
        arg.pResource = records_.back()->r;
        EXPECT_EQ(rmCreateResource_v7q(server, &arg), CORE_OK);
        return arg.pResource;
    }
    std::vector<std::unique_ptr<rmtest::Record>> records_;
};

}  // namespace cleartest
