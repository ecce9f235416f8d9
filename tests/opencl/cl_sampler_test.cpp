// Samplers: the three values as created and queried, the property list, and
// the bad arguments that create nothing.
#include <functional>

#include "cl_fixture.h"

namespace {

using cltest::ClDriver;

class ClSamplerTest : public ClDriver {
protected:
    void SetUp() override {
        ClDriver::SetUp();
        load();
        dev = device();
        ctx = clCreateContext(nullptr, 1, &dev, nullptr, nullptr, nullptr);
        ASSERT_NE(ctx, nullptr);
    }
    cl_device_id dev = nullptr;
    cl_context ctx = nullptr;
};

cl_uint samplerValue(cl_sampler s, cl_sampler_info param) {
    cl_uint value = 99;
    EXPECT_EQ(clGetSamplerInfo(s, param, sizeof value, &value, nullptr), CL_SUCCESS);
    return value;
}

TEST_F(ClSamplerTest, ValuesAreKeptAsGiven) {
    struct Case {
        const char* what;
        std::function<cl_sampler(cl_int*)> create;
        cl_uint normalized, addressing, filter;
    };
    const cl_sampler_properties modeOfAFilter[] = {CL_SAMPLER_ADDRESSING_MODE, CL_FILTER_LINEAR, 0};
    const cl_sampler_properties all[] = {CL_SAMPLER_NORMALIZED_COORDS,
                                         CL_FALSE,
                                         CL_SAMPLER_ADDRESSING_MODE,
                                         CL_ADDRESS_REPEAT,
                                         CL_SAMPLER_FILTER_MODE,
                                         CL_FILTER_LINEAR,
                                         0};
    const cl_sampler_properties empty[] = {0};
    const Case cases[] = {
        {"plain",
         [&](cl_int* e) { return clCreateSampler(ctx, CL_TRUE, CL_ADDRESS_MIRRORED_REPEAT, CL_FILTER_LINEAR, e); },
         CL_TRUE, CL_ADDRESS_MIRRORED_REPEAT, CL_FILTER_LINEAR},
        {"no properties", [&](cl_int* e) { return clCreateSamplerWithProperties(ctx, nullptr, e); }, CL_TRUE,
         CL_ADDRESS_CLAMP, CL_FILTER_NEAREST},
        {"an empty list", [&](cl_int* e) { return clCreateSamplerWithProperties(ctx, empty, e); }, CL_TRUE,
         CL_ADDRESS_CLAMP, CL_FILTER_NEAREST},
        {"every property", [&](cl_int* e) { return clCreateSamplerWithProperties(ctx, all, e); }, CL_FALSE,
         CL_ADDRESS_REPEAT, CL_FILTER_LINEAR},
        // Any value of the three sets is taken, whatever the name.
        {"a filter value as addressing mode",
         [&](cl_int* e) { return clCreateSamplerWithProperties(ctx, modeOfAFilter, e); }, CL_TRUE, CL_FILTER_LINEAR,
         CL_FILTER_NEAREST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_int status = 1;
        cl_sampler s = c.create(&status);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(status, CL_SUCCESS);
        EXPECT_EQ(samplerValue(s, CL_SAMPLER_NORMALIZED_COORDS), c.normalized);
        EXPECT_EQ(samplerValue(s, CL_SAMPLER_ADDRESSING_MODE), c.addressing);
        EXPECT_EQ(samplerValue(s, CL_SAMPLER_FILTER_MODE), c.filter);
        EXPECT_EQ(samplerValue(s, CL_SAMPLER_REFERENCE_COUNT), 1u);
        cl_context owner = nullptr;
        EXPECT_EQ(clGetSamplerInfo(s, CL_SAMPLER_CONTEXT, sizeof owner, &owner, nullptr), CL_SUCCESS);
        EXPECT_EQ(owner, ctx);
        // Every device has a state of the sampler.
        const auto* sampler = static_cast<const ClSampler*>(reinterpret_cast<ClObjectHandle*>(s)->impl);
        EXPECT_NE(sampler->deviceSamplers[0], nullptr);
        EXPECT_EQ(clReleaseSampler(s), CL_SUCCESS);
    }
    // The sampler keeps its context while the application lets it go.
    cl_sampler s = clCreateSampler(ctx, CL_FALSE, CL_ADDRESS_NONE, CL_FILTER_NEAREST, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(clReleaseContext(ctx), CL_SUCCESS);
    EXPECT_EQ(samplerValue(s, CL_SAMPLER_ADDRESSING_MODE), cl_uint(CL_ADDRESS_NONE));
    EXPECT_EQ(cltest::liveHandles(), 2);  // the sampler and its context
    EXPECT_EQ(clReleaseSampler(s), CL_SUCCESS);
    EXPECT_EQ(cltest::liveHandles(), 0);
}

TEST_F(ClSamplerTest, BadArgumentsCreateNothing) {
    const cl_sampler_properties badValue[] = {CL_SAMPLER_FILTER_MODE, 7, 0};
    const cl_sampler_properties badName[] = {0x1155, CL_TRUE, 0};
    struct Case {
        const char* what;
        std::function<cl_sampler(cl_int*)> create;
        cl_int status;
    };
    const Case cases[] = {
        {"no context",
         [&](cl_int* e) { return clCreateSampler(nullptr, CL_TRUE, CL_ADDRESS_NONE, CL_FILTER_NEAREST, e); },
         CL_INVALID_CONTEXT},
        {"addressing past the modes",
         [&](cl_int* e) { return clCreateSampler(ctx, CL_TRUE, 0x1135, CL_FILTER_NEAREST, e); }, CL_INVALID_VALUE},
        {"addressing below the modes",
         [&](cl_int* e) { return clCreateSampler(ctx, CL_TRUE, 0x112F, CL_FILTER_NEAREST, e); }, CL_INVALID_VALUE},
        {"filter past the modes", [&](cl_int* e) { return clCreateSampler(ctx, CL_TRUE, CL_ADDRESS_NONE, 0x1142, e); },
         CL_INVALID_VALUE},
        {"a property value of no set", [&](cl_int* e) { return clCreateSamplerWithProperties(ctx, badValue, e); },
         CL_INVALID_VALUE},
        {"an unknown property", [&](cl_int* e) { return clCreateSamplerWithProperties(ctx, badName, e); },
         CL_INVALID_VALUE},
    };
    const int before = cltest::liveHandles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_int status = 1;
        EXPECT_EQ(c.create(&status), nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(c.create(nullptr), nullptr);
        EXPECT_EQ(cltest::liveHandles(), before);
    }
    // A device that reads no images: checked before the arguments.
    ClDevice* d = cliDeviceFromId(dev);
    d->imageSupport = 0;
    cl_int status = 1;
    EXPECT_EQ(clCreateSampler(ctx, CL_TRUE, 0x1135, CL_FILTER_NEAREST, &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_OPERATION);
    EXPECT_EQ(clCreateSamplerWithProperties(ctx, nullptr, &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_OPERATION);
    d->imageSupport = 1;
    // Queries: unknown, too little room.
    cl_sampler s = clCreateSampler(ctx, CL_TRUE, CL_ADDRESS_NONE, CL_FILTER_NEAREST, nullptr);
    cl_uint value = 7;
    EXPECT_EQ(clGetSamplerInfo(s, 0x1155, sizeof value, &value, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(clGetSamplerInfo(s, CL_SAMPLER_CONTEXT, sizeof value, &value, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(
        clGetSamplerInfo(reinterpret_cast<cl_sampler>(ctx), CL_SAMPLER_FILTER_MODE, sizeof value, &value, nullptr),
        CL_INVALID_SAMPLER);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(clReleaseSampler(s), CL_SUCCESS);
    EXPECT_EQ(clReleaseContext(ctx), CL_SUCCESS);
}

}  // namespace
