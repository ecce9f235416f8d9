// Compute dispatches through qvRender: register writes give the code
// address, the UAV descriptors (their first word patched to an allocation)
// and the constant words; the dispatch packet runs its grid and the buffers
// hold the results; a cache operation's payload is no command. A kernel
// that stops leaves its message and marks the submission partial; the
// instruction limit ends a runaway loop; with execution off nothing runs.
#include <cstring>
#include <string>

#include "kinterface_fixture.h"
#include "platform/kinterface/sim_compute.h"
#include "tests/platform/eu_assemble.h"

namespace {

constexpr uint32_t kBlockCompute = 14, kBlockUav = 8;
constexpr uint32_t kCodeAddressRegister = 0x14, kUavDescriptorRegister = 24, kConstRegister = 256;

uint32_t regHeader(uint32_t block, uint32_t reg, uint32_t count) {
    return 0x40000000u | block << 23 | reg << 10 | count;
}

// out[i] = 3 * in[i] over 16 items in groups of 8.
const char* const kTriple =
    "ILD_SGV R0, CS, LocalID\nILD_SGV R3, CS, GroupID\nIMUL R8, R3, CB[4]\nIADD R8, R8, R0\n"
    "SHLI R9, R8, 2\nLDU R10, R9, U0, uint32\nIMULI R10, R10, 3\nSTU R10, R9, U1\n";

class ComputeTest : public KinterfaceTest {
protected:
    uint32_t code = 0, in = 0, out = 0;
    uint64_t codeAddress = 0;
    uint32_t codeWords = 0;

    uint32_t* memory(uint32_t handle) {
        uint64_t size = 0;
        return static_cast<uint32_t*>(simGpuAllocationMemory(handle, &size));
    }
    void load(const std::string& text) {
        const std::vector<uint8_t> bytes = simgpu_test::assemble(text);
        codeWords = uint32_t(bytes.size() / 16);
        std::memcpy(memory(code), bytes.data(), bytes.size());
    }
    void SetUp() override {
        KinterfaceTest::SetUp();
        MM_ALLOCATION_DESC desc{};
        code = allocate(desc, 4096);
        codeAddress = desc.gpuAddress;
        in = allocate(64);
        out = allocate(64);
        for (uint32_t i = 0; i < 16; ++i) memory(in)[i] = i + 1;
    }
    // The state words and one dispatch of 16 items in groups of 8.
    SimGpuSubmission dispatch(const std::vector<uint32_t>& beforePacket = {}) {
        std::vector<uint32_t> w = {regHeader(kBlockCompute, kCodeAddressRegister, 2), uint32_t(codeAddress),
                                   uint32_t(codeAddress >> 32), regHeader(kBlockCompute, kConstRegister + 4, 1), 8};
        std::vector<uint32_t> uavAt;
        for (uint32_t slot = 0; slot < 2; ++slot) {
            w.push_back(regHeader(kBlockUav, kUavDescriptorRegister + 8 * slot, 8));
            uavAt.push_back(uint32_t(w.size()));
            for (int k = 0; k < 8; ++k) w.push_back(0);
        }
        w.insert(w.end(), beforePacket.begin(), beforePacket.end());
        const std::vector<uint32_t> packet = {0xB720000D, 16, 1, 1, 8, 1, 1, 0, 0, 0, 0, codeWords, 0, 0};
        w.insert(w.end(), packet.begin(), packet.end());
        Batch b(w);
        b.patch(b.use(in), 4 * uavAt[0], 0);
        b.patch(b.use(out, 1), 4 * uavAt[1], 0);
        EXPECT_EQ(ki->qvRender(fd, b.record(context)), 0);
        SimGpuSubmission s{};
        simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s);
        return s;
    }
    std::string lastMessage() {
        const uint32_t n = simGpuExecutionMessageCount();
        if (n == 0) return "";
        char text[512];
        simGpuExecutionMessageAt(n - 1, text, sizeof text);
        return text;
    }
};

TEST_F(ComputeTest, TheDispatchRunsItsGridOverTheBuffers) {
    load(kTriple);
    const SimGpuSubmission s = dispatch();
    EXPECT_EQ(s.executedDispatches, 1u);
    EXPECT_EQ(s.executionPartial, 0u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory(out)[i], 3 * (i + 1)) << i;
    EXPECT_EQ(simGpuExecutedDispatches(), 1u);
    EXPECT_EQ(simGpuExecutedInstructions(), 16u * 8u);
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// The context save marker keeps every register in its image's place and
// the restore marker puts them back: what another engine's work wrote in
// between (here the code address) is gone, and an image never saved
// restores nothing.
TEST_F(ComputeTest, AContextRestoreBringsBackTheSavedRegisters) {
    load(kTriple);
    const uint32_t save = 0x90200002, restore = 0x90300002, image = 0x7000, other = 0x9000;
    const std::vector<uint32_t> overwrite = {regHeader(kBlockCompute, kCodeAddressRegister, 2), 0x100, 0};
    std::vector<uint32_t> between = {save, image, 0};
    between.insert(between.end(), overwrite.begin(), overwrite.end());
    between.insert(between.end(), {restore, image, 0});
    SimGpuSubmission s = dispatch(between);
    EXPECT_EQ(s.executionPartial, 0u) << lastMessage();
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory(out)[i], 3 * (i + 1)) << i;

    std::memset(memory(out), 0, 64);
    between = overwrite;
    between.insert(between.end(), {restore, other, 0});
    s = dispatch(between);
    EXPECT_EQ(s.executionPartial, 1u);
    EXPECT_NE(lastMessage().find("not in GPU memory"), std::string::npos) << lastMessage();
    EXPECT_EQ(memory(out)[0], 0u);
}

// A cache operation's payload words are data: words that would read as a
// register write (here one that moves the code address away) are stepped
// over with it.
TEST_F(ComputeTest, ACacheOperationsPayloadIsNoCommand) {
    load(kTriple);
    const uint32_t fixedFunctionCaches = 0x9302A003;  // unit 6, three payload words
    const SimGpuSubmission s =
        dispatch({fixedFunctionCaches, regHeader(kBlockCompute, kCodeAddressRegister, 2), 0x100, 0});
    EXPECT_EQ(s.executionPartial, 0u) << lastMessage();
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory(out)[i], 3 * (i + 1)) << i;
}

TEST_F(ComputeTest, AStoppedKernelLeavesItsMessageAndAPartialSubmission) {
    // A global load below every allocation.
    load(
        "MOVIMM R0, 5\nMOVIMM R1, 0\nSTU R0, R1, U1\nMOVIMM R4, 0x10\nMOVIMM R5, 0\nGM_LD.rp1 R2, R4, uint32\n"
        "STU R0, R1, U0\n");
    const SimGpuSubmission s = dispatch();
    EXPECT_EQ(s.executionPartial, 1u);
    EXPECT_EQ(memory(out)[0], 5u) << "what ran before the stop stays";
    EXPECT_EQ(memory(in)[0], 1u) << "nothing after it ran";
    const std::string m = lastMessage();
    EXPECT_NE(m.find("group (0, 0, 0)"), std::string::npos) << m;
    EXPECT_NE(m.find("GM_LD: address 0x10 is outside every allocation at code word 5"), std::string::npos) << m;
}

TEST_F(ComputeTest, TheInstructionLimitEndsARunawayLoop) {
    load("LOOP:\nB VOID, LOOP\n");
    simGpuSetInstructionLimit(1000);
    const SimGpuSubmission s = dispatch();
    EXPECT_EQ(s.executionPartial, 1u);
    EXPECT_NE(lastMessage().find("instruction limit"), std::string::npos) << lastMessage();
    EXPECT_EQ(simGpuExecutedInstructions(), 1000u);
}

TEST_F(ComputeTest, ExecutionOffRunsNothing) {
    load(kTriple);
    simGpuSetExecution(0);
    const SimGpuSubmission s = dispatch();
    EXPECT_EQ(s.executedDispatches, 0u);
    EXPECT_EQ(memory(out)[3], 0u);
}

}  // namespace

namespace {

// Private memory as the driver programs it: the enable bit, an invocation's
// bytes in 16-byte units and the scratch descriptor's address; invocation k
// of a group owns bytes 16 k on. Without the enable bit there is none, and
// the kernel stops.
TEST_F(ComputeTest, PrivateMemoryLiesInTheScratchSpaceTheDriverProgrammed) {
    load(
        "ILD_SGV R0, CS, LocalID\nILD_SGV R3, CS, GroupID\nIMUL R8, R3, CB[4]\nIADD R8, R8, R0\nSHLI R9, R8, 2\n"
        "LDU R10, R9, U0, uint32\nIADDI R11, R10, 100\nPM_WR R11, PM[3]\nMOVIMM R11, 0\nPM_RD R12, PM[3]\n"
        "STU R12, R9, U1\n");
    MM_ALLOCATION_DESC desc{};
    const uint32_t scratch = allocate(desc, 4096);
    constexpr uint32_t kPrivateEnable = 4, kPrivateSize = 6, kScratchDescriptor = 144;
    const std::vector<uint32_t> programmed = {regHeader(kBlockCompute, kPrivateEnable, 1),
                                              1,
                                              regHeader(kBlockCompute, kPrivateSize, 1),
                                              1,
                                              regHeader(kBlockUav, kScratchDescriptor, 8),
                                              uint32_t(desc.gpuAddress),
                                              uint32_t(desc.gpuAddress >> 32),
                                              16,
                                              0,
                                              0,
                                              0,
                                              0,
                                              0};
    SimGpuSubmission s = dispatch(programmed);
    EXPECT_EQ(s.executionPartial, 0u) << lastMessage();
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory(out)[i], i + 101) << i;
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(memory(scratch)[4 * k + 3], 9 + k + 100) << "the last group's " << k;

    std::vector<uint32_t> off = programmed;
    off[1] = 0;
    s = dispatch(off);
    EXPECT_EQ(s.executionPartial, 1u);
    EXPECT_NE(lastMessage().find("PM_WR: the invocation has no private memory"), std::string::npos) << lastMessage();
}

// The GL driver's dispatch takes the scratch space of the geometry stages'
// vertex slot, as its draws do: the configuration's bit 0 (block 3 register
// 0x36), the slot (0x37) counted from the window base (block 8 register 0, in
// eights), that slot's descriptor among the UAV descriptors, and the size
// request in bits 0-13 of 0x38 in four-byte units (bits 14-27 are the
// geometry stage's); invocation k of a group owns bytes 4 request k on.
TEST_F(ComputeTest, AGlDispatchFindsItsPrivateMemoryWhereItsDrawsDo) {
    load(
        "ILD_SGV R0, CS, LocalID\nILD_SGV R3, CS, GroupID\nIMUL R8, R3, CB[4]\nIADD R8, R8, R0\nSHLI R9, R8, 2\n"
        "LDU R10, R9, U0, uint32\nIADDI R11, R10, 100\nPM_WR R11, PM[3]\nMOVIMM R11, 0\nPM_RD R12, PM[3]\n"
        "STU R12, R9, U1\n");
    MM_ALLOCATION_DESC desc{};
    const uint32_t scratch = allocate(desc, 4096);
    constexpr uint32_t kBlock3D = 3, kConfig = 0x36, kSlot = 0x37, kSize = 0x38, kWindow = 2, kSlotIndex = 5;
    constexpr uint32_t kDescriptor = kUavDescriptorRegister + 8 * (8 * kWindow + kSlotIndex);
    std::vector<uint32_t> w = {regHeader(kBlock3D, kConstRegister + 4, 1), 8};
    std::vector<uint32_t> uavAt;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        w.push_back(regHeader(kBlockUav, kUavDescriptorRegister + 8 * slot, 8));
        uavAt.push_back(uint32_t(w.size()));
        for (int k = 0; k < 8; ++k) w.push_back(0);
    }
    const std::vector<uint32_t> programmed = {
        regHeader(kBlock3D, kConfig, 1),     1,       regHeader(kBlock3D, kSlot, 1), kSlotIndex,
        regHeader(kBlockUav, 0, 1),          kWindow, regHeader(kBlock3D, kSize, 1), 4 | 50u << 14,
        regHeader(kBlockUav, kDescriptor, 1)};
    w.insert(w.end(), programmed.begin(), programmed.end());
    const uint32_t descriptorAt = uint32_t(w.size());
    w.push_back(0);
    // Two groups of eight; the code address in 16-byte units.
    const std::vector<uint32_t> packet = {0xB0000000u | 0xEu << 23 | 13, 2, 1, 1, 8, 1, 1, 0, 0, 0, 0,
                                          uint32_t(codeAddress >> 4),    0, 0};
    w.insert(w.end(), packet.begin(), packet.end());
    Batch b(w);
    b.patch(b.use(in), 4 * uavAt[0], 0);
    b.patch(b.use(out, 1), 4 * uavAt[1], 0);
    b.patch(b.use(scratch, 1), 4 * descriptorAt, 0);
    EXPECT_EQ(ki->qvRender(fd, b.record(context)), 0);
    SimGpuSubmission s{};
    simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s);
    EXPECT_EQ(s.executionPartial, 0u) << lastMessage();
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory(out)[i], i + 101) << i;
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(memory(scratch)[4 * k + 3], 9 + k + 100) << "the last group's " << k;
}

}  // namespace
