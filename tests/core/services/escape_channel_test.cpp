// Escapes: which requests pass through to the kernel as escapes, which become
// information queries, which are refused, and that every output a caller may
// read is defined afterwards.
#include <array>

#include "core/services/escape_channel.h"
#include "core/services/os.h"
#include "svc_test_fixture.h"

namespace {

using svctest::KernelTap;
using svctest::kInjected;
using svctest::SimGpuTest;

class Escape : public SimGpuTest {
protected:
    void SetUp() override {
        SimGpuTest::SetUp();
        service = openService(2);
        ASSERT_NE(service, nullptr);
    }

    CORE_STATUS chip(uint32_t subCode, void* input, uint32_t inputSize, void* output, uint32_t outputSize,
                     uint32_t engine = 1) {
        _QV_ESCAPE_V7Q payload{};
        payload.magic = QV_ESCAPE_MAGIC;
        payload.subCode = subCode;
        payload.input = input;
        payload.inputSize = inputSize;
        payload.output = output;
        payload.outputSize = outputSize;
        CIL2ARG_ESCAPE escape{service, engine, &payload, CIL2_ESCAPE_CHIP};
        return CIL2Escape(&escape);
    }

    CORE_STATUS deviceQuery(uint32_t function, uint32_t opcode, uint32_t* result) {
        CIL2_DEVICE_QUERY_ESCAPE payload{function, opcode, 0xDEAD};
        CIL2ARG_ESCAPE escape{service, 0, &payload, CIL2_ESCAPE_DEVICE_QUERY};
        const CORE_STATUS status = cmEscape(&escape);
        *result = payload.result;
        return status;
    }

    __ServiceRec* service = nullptr;
};

TEST_F(Escape, ChipBufferEscapesPassThroughWithTheEnginesContext) {
    KernelTap tap;
    uint32_t in[4] = {1, 2, 3, 4};
    uint32_t out[4] = {};
    for (uint32_t subCode : {5u, 6u, 16u, 19u}) {
        SCOPED_TRACE(subCode);
        tap.state().escapes.clear();
        EXPECT_EQ(chip(subCode, in, sizeof in, out, sizeof out), CORE_OK);
        ASSERT_EQ(tap.state().escapes.size(), 1u);
        const QV_ESCAPE& k = tap.state().escapes[0];
        EXPECT_EQ(k.code, subCode);
        EXPECT_EQ(k.escClass, QV_ESCAPE_CLASS_CHIP);
        EXPECT_EQ(k.device, device_.hDevice);
        EXPECT_EQ(k.context, service->engine[1].hContext);
        EXPECT_EQ(k.reserved16, 0u);
        EXPECT_EQ(k.input, uint64_t(uintptr_t(in)));
        // Only the two buffer escapes say how much input there is.
        EXPECT_EQ(k.inputSize, subCode <= 6 ? sizeof in : 0u);
        EXPECT_EQ(k.output, uint64_t(uintptr_t(out)));
    }
}

TEST_F(Escape, ChipQueriesAnswerFromTheKernel) {
    KernelTap tap;
    uint64_t clock = ~0ull;
    EXPECT_EQ(chip(26, nullptr, 0, &clock, 0), CORE_OK);
    EXPECT_EQ(clock, 800000u) << "the 32-bit clock is zero-extended";
    ASSERT_EQ(tap.state().queries.size(), 1u);
    EXPECT_EQ(tap.state().queries[0].type, QV_QUERY_CLOCK_RATE);

    std::array<uint32_t, 3> stamp{~0u, ~0u, ~0u};
    EXPECT_EQ(chip(27, nullptr, 0, stamp.data(), 8), CORE_OK);
    EXPECT_NE(uint64_t(stamp[0]) | uint64_t(stamp[1]) << 32, ~0ull);
    EXPECT_EQ(stamp[2], ~0u) << "nothing beyond the output's size";
    stamp.fill(~0u);
    EXPECT_EQ(chip(27, nullptr, 0, stamp.data(), 4), CORE_OK);
    EXPECT_EQ(stamp[1], ~0u);

    uint32_t write[2] = {0xD290, 0x80080000};
    EXPECT_EQ(chip(30, write, sizeof write, nullptr, 0), CORE_OK);
    EXPECT_EQ(tap.state().queries.back().type, QV_QUERY_REGISTER_WRITE);
    EXPECT_EQ(tap.state().queries.back().argument, 0xD290u);
    EXPECT_EQ(tap.state().queries.back().value, 0x80080000u);
    uint32_t reg = 0xD290, value = 0;
    EXPECT_EQ(chip(31, &reg, sizeof reg, &value, sizeof value), CORE_OK);
    EXPECT_EQ(value, 0x80080000u);
    EXPECT_TRUE(tap.state().escapes.empty()) << "queries are no kernel escapes";
}

TEST_F(Escape, DroppedOrFailedChipEscapesLeaveDefinedOutputs) {
    std::array<uint8_t, 16> out;
    out.fill(0xAA);
    const uint32_t escapesBefore = simGpuCallsOf("qvEscape");
    // Sub-code 7 (and 24, the engine-busy query) are not served on this platform.
    EXPECT_EQ(chip(7, nullptr, 0, out.data(), 12), CORE_OK);
    EXPECT_EQ(simGpuCallsOf("qvEscape"), escapesBefore);
    EXPECT_EQ(out[11], 0);
    EXPECT_EQ(out[12], 0xAA) << "not beyond the output's size";

    out.fill(0xAA);
    simGpuFailCall("qvEscape", 1, kInjected);
    EXPECT_EQ(chip(16, out.data(), 4, out.data(), 4), CORE_ERR_FAILED);
    EXPECT_EQ(out[0], 0);

    uint64_t clock = 7;
    simGpuFailCall("qvQueryInfo", 1, kInjected);
    EXPECT_EQ(chip(26, nullptr, 0, &clock, 8), CORE_ERR_FAILED);
    EXPECT_EQ(clock, 0u);

    // A register read without a register, or a query without an output, is refused.
    EXPECT_EQ(chip(31, nullptr, 0, &clock, 4), CORE_ERR_REFUSED);
    EXPECT_EQ(chip(26, nullptr, 0, nullptr, 0), CORE_ERR_REFUSED);
    // An engine the record does not have: refused, output cleared.
    out.fill(0xAA);
    EXPECT_EQ(chip(16, nullptr, 0, out.data(), 4, SVC_MAX_ENGINES), CORE_ERR_REFUSED);
    EXPECT_EQ(out[0], 0);
}

TEST_F(Escape, DeviceQueries) {
    KernelTap tap;
    struct Case {
        uint32_t function, opcode;
        uint64_t raw;  // what the kernel's query answers
        CORE_STATUS status;
        uint32_t result;
    };
    const Case cases[] = {
        {1, 12, 3, CORE_OK, 3},           // GPU count
        {1, 16, 0, CORE_ERR_REFUSED, 0},  // reserved memory base: not here
        {1, 17, 0, CORE_ERR_REFUSED, 0}, {2, 2, 0x1234, CORE_OK, 0x1234},
        {2, 4, 14999, CORE_OK, 1},  // clock, rounded to units of 10000
        {2, 4, 15000, CORE_OK, 2},       {2, 4, 4999, CORE_OK, 0},
        {2, 6, 9, CORE_OK, 0},           {2, 9, 0, CORE_ERR_REFUSED, 0},
        {3, 1, 0, CORE_OK, 0},  // other functions: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function << " opcode " << c.opcode);
        const uint64_t raw = c.raw;
        tap.state().query = [raw](QV_QUERY_INFO* rec) {
            rec->value = raw;
            return 0;
        };
        uint32_t result = 0;
        EXPECT_EQ(deviceQuery(c.function, c.opcode, &result), c.status);
        EXPECT_EQ(result, c.result);
    }
    tap.state().query = nullptr;
    simGpuFailCall("qvQueryInfo", 1, kInjected);
    uint32_t result = 0;
    EXPECT_EQ(deviceQuery(1, 12, &result), CORE_ERR_FAILED);
    EXPECT_EQ(result, 0u);
}

TEST_F(Escape, InterfaceEscapes) {
    KernelTap tap;
    tap.state().escape = [](QV_ESCAPE* rec) {
        rec->output = 0x0000000200000001ull;
        return 0;
    };
    for (uint32_t iface : {52u, 53u, 65u}) {
        SCOPED_TRACE(iface);
        CIL2_INTERFACE_ESCAPE payload{iface, {0x10, 0x20}, {0, 0}};
        CIL2ARG_ESCAPE escape{service, 0, &payload, CIL2_ESCAPE_INTERFACE};
        EXPECT_EQ(cmEscape(&escape), CORE_OK);
        const QV_ESCAPE& k = tap.state().escapes.back();
        EXPECT_EQ(k.code, iface);
        EXPECT_EQ(k.escClass, QV_ESCAPE_CLASS_INTERFACE);
        EXPECT_EQ(k.input, 0x0000002000000010ull);
        EXPECT_EQ(payload.output[0], 1u);
        EXPECT_EQ(payload.output[1], 2u);
    }

    // Any other interface is refused with a message, and asks the kernel nothing.
    vanta::test::ScopedCwd cwd(dir_.path());  // the debug print also logs to the current folder
    bPrintToFile = 1;
    testing::internal::CaptureStderr();
    CIL2_INTERFACE_ESCAPE payload{54, {1, 2}, {7, 7}};
    CIL2ARG_ESCAPE escape{service, 0, &payload, CIL2_ESCAPE_INTERFACE};
    const size_t kernelEscapes = tap.state().escapes.size();
    EXPECT_EQ(cmEscape(&escape), CORE_ERR_REFUSED);
    const std::string printed = testing::internal::GetCapturedStderr();
    bPrintToFile = 0;
    EXPECT_NE(printed.find("cmEscape(): interface-0x36 should not used!"), std::string::npos) << printed;
    EXPECT_EQ(tap.state().escapes.size(), kernelEscapes);
    EXPECT_EQ(payload.output[0], 0u);
    EXPECT_EQ(payload.output[1], 0u);
}

TEST_F(Escape, InterfaceEscapeInOneRecordReturnsItsOutputs) {
    KernelTap tap;
    tap.state().escape = [](QV_ESCAPE* rec) {
        rec->output = rec->input + 1;
        return 0;
    };
    CIL2ARG_ESCAPE2 rec{service, 1, 53, 0x0000000B0000000Aull, 0, 0, 0};
    EXPECT_EQ(CIL2Escape2(&rec), CORE_OK);
    EXPECT_EQ(tap.state().escapes.back().context, service->engine[1].hContext);
    EXPECT_EQ(rec.output, 0x0000000B0000000Bull);

    // The memory manager's patch-info interface (44) is not served: defined 0.
    rec.interfaceNumber = 44;
    rec.output = 0x5555;
    EXPECT_EQ(CIL2Escape2(&rec), CORE_ERR_REFUSED);
    EXPECT_EQ(rec.output, 0u);
    rec.service = nullptr;
    rec.output = 0x5555;
    EXPECT_EQ(CIL2Escape2(&rec), CORE_ERR_REFUSED);
    EXPECT_EQ(rec.output, 0u);
}

TEST_F(Escape, MalformedRequests) {
    uint32_t result = 0;
    CIL2_DEVICE_QUERY_ESCAPE payload{1, 12, 0xDEAD};
    CIL2ARG_ESCAPE noService{nullptr, 0, &payload, CIL2_ESCAPE_DEVICE_QUERY};
    EXPECT_EQ(cmEscape(&noService), CORE_ERR_REFUSED);
    EXPECT_EQ(payload.result, 0u);
    CIL2ARG_ESCAPE noPayload{service, 0, nullptr, CIL2_ESCAPE_CHIP};
    EXPECT_EQ(cmEscape(&noPayload), CORE_ERR_REFUSED);
    EXPECT_EQ(cmEscape(nullptr), CORE_ERR_REFUSED);
    // An unknown kind is nothing to do.
    CIL2ARG_ESCAPE otherKind{service, 0, &result, 41};
    EXPECT_EQ(cmEscape(&otherKind), CORE_OK);
}

}  // namespace
