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
#include "platform/kinterface/sim_exec.h"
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

// A pipe's state goes with the context images: a constant changed between a
// save and a restore comes back as it was saved, whichever image (one saved
// before the change, one after it) is restored, and in either order.
TEST_F(ComputeTest, EachContextImageRestoresThePipeStateItSaved) {
    load(kTriple);
    const uint32_t save = 0x90200002, restore = 0x90300002, before = 0x7000, after = 0x8000;
    const std::vector<uint32_t> groupSize = {regHeader(kBlockCompute, kConstRegister + 4, 1), 0};
    std::vector<uint32_t> between = {save, before, 0, groupSize[0], groupSize[1], save, after, 0, restore, before, 0};
    SimGpuSubmission s = dispatch(between);
    EXPECT_EQ(s.executionPartial, 0u) << lastMessage();
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory(out)[i], 3 * (i + 1)) << i;

    // The image of group size 0: both groups take the first eight items.
    std::memset(memory(out), 0, 64);
    s = dispatch({save, before, 0, restore, after, 0});
    EXPECT_EQ(s.executionPartial, 0u) << lastMessage();
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(memory(out)[i], 3 * (i + 1)) << i;
    for (uint32_t i = 8; i < 16; ++i) EXPECT_EQ(memory(out)[i], 0u) << i;

    // And back to the first image.
    std::memset(memory(out), 0, 64);
    s = dispatch({restore, after, 0, restore, before, 0});
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory(out)[i], 3 * (i + 1)) << i;
}

// A register store copies a run of registers into memory: what the commands
// wrote, a counter's value over it, zeros for the never written; a run that
// reaches past the allocation's end stores the words that fit.
TEST_F(ComputeTest, ARegisterStoreCopiesTheRunTheCommandsLeft) {
    // A block nothing else reads: the counter's value stays for the process.
    constexpr uint32_t kBlock = 30, kFirst = 100;
    const uint32_t target = allocate(64);
    simGpuSetCounterRegister(kBlock, kFirst + 2, 0xC0DE);
    const auto store = [](uint32_t block, uint32_t reg, uint32_t count) {
        return std::vector<uint32_t>{0x30000002u | block << 23 | count << 7, 0, reg << 19};
    };
    struct Case {
        uint32_t offset, count;
        std::vector<uint32_t> expected;  // the 16 words of the target after the store
    };
    const Case cases[] = {
        // Registers 100-104: 11 and 22 written, 102 the counter, 103 never written, 104 written 55.
        {0, 5, {11, 22, 0xC0DE, 0, 55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Four words from byte 56: the first two fit.
        {56, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 22}},
    };
    for (const Case& c : cases) {
        std::memset(memory(target), 0, 64);
        std::vector<uint32_t> w = {regHeader(kBlock, kFirst, 2), 11, 22, regHeader(kBlock, kFirst + 4, 1), 55};
        const uint32_t at = uint32_t(w.size()) + 1;
        const std::vector<uint32_t> packet = store(kBlock, kFirst, c.count);
        w.insert(w.end(), packet.begin(), packet.end());
        Batch b(w);
        b.patch(b.use(target, 1), 4 * at, c.offset);
        ASSERT_EQ(ki->qvRender(fd, b.record(context)), 0);
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory(target)[i], c.expected[i]) << c.offset << " word " << i;
    }
}

// A register load reads its address's memory as the allocations lie when it
// runs: one made since the last submission is found, one freed reads as
// zeros.
TEST_F(ComputeTest, ARegisterLoadReadsTheAllocationsAsTheyAreNow) {
    constexpr uint32_t kBlock = 30, kFirst = 200, kLoadForm = 0x100;
    const uint32_t target = allocate(64);
    // Loads two registers from the address and stores them into the target.
    const auto loaded = [&](uint64_t address) {
        std::memset(memory(target), 0xFF, 8);
        const std::vector<uint32_t> w = {regHeader(kBlock, kFirst, 2) | kLoadForm,
                                         uint32_t(address),
                                         uint32_t(address >> 32 & 0xFF) | 2u << 19,
                                         0x30000002u | kBlock << 23 | 2u << 7,
                                         0,
                                         kFirst << 19};
        Batch b(w);
        b.patch(b.use(target, 1), 4 * 4, 0);
        EXPECT_EQ(ki->qvRender(fd, b.record(context)), 0);
        return std::vector<uint32_t>{memory(target)[0], memory(target)[1]};
    };
    MM_ALLOCATION_DESC first{}, second{};
    const uint32_t a = allocate(first, 64);
    memory(a)[0] = 7, memory(a)[1] = 8;
    EXPECT_EQ(loaded(first.gpuAddress), (std::vector<uint32_t>{7, 8}));
    destroy(a);
    EXPECT_EQ(loaded(first.gpuAddress), (std::vector<uint32_t>{0, 0}));
    const uint32_t b = allocate(second, 64);
    memory(b)[0] = 9, memory(b)[1] = 10;
    EXPECT_EQ(loaded(second.gpuAddress), (std::vector<uint32_t>{9, 10}));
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

// The limit bounds each dispatch, not the submission: two dispatches that
// together run past it both run. Once one reaches it, what follows in the
// submission runs nothing.
TEST_F(ComputeTest, TheInstructionLimitBoundsEachDispatch) {
    load(kTriple);
    simGpuSetInstructionLimit(200);  // one dispatch runs 128
    const std::vector<uint32_t> firstPacket = {0xB720000D, 16, 1, 1, 8, 1, 1, 0, 0, 0, 0, codeWords, 0, 0};
    SimGpuSubmission s = dispatch(firstPacket);
    EXPECT_EQ(s.executionPartial, 0u) << lastMessage();
    EXPECT_EQ(s.executedDispatches, 2u);
    EXPECT_EQ(simGpuExecutedInstructions(), 256u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory(out)[i], 3 * (i + 1)) << i;

    load("LOOP:\nB VOID, LOOP\n");
    const uint64_t before = simGpuExecutedInstructions();
    const uint32_t messages = simGpuExecutionMessageCount();
    s = dispatch({0xB720000D, 16, 1, 1, 8, 1, 1, 0, 0, 0, 0, codeWords, 0, 0});
    EXPECT_EQ(s.executionPartial, 1u);
    EXPECT_EQ(simGpuExecutedInstructions() - before, 200u) << "the second dispatch ran nothing";
    EXPECT_EQ(simGpuExecutionMessageCount() - messages, 2u);
    EXPECT_NE(lastMessage().find("instruction limit"), std::string::npos) << lastMessage();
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

namespace {

// A grid of 1,024 groups of eight run over several host threads gives what
// one thread running the groups in order gives: the buffers, the
// instructions counted, the submission's record and the message of a group
// that stops. A program with an atomic on a buffer every group reaches runs
// on one thread whatever the setting (its results depend on the groups'
// order).
class SpreadTest : public ComputeTest {
protected:
    static constexpr uint32_t kGroups = 1024, kItems = kGroups * 8;
    uint32_t bigIn = 0, bigOut = 0, counter = 0;

    void SetUp() override {
        ComputeTest::SetUp();
        bigIn = allocate(4 * kItems);
        bigOut = allocate(4 * kItems);
        counter = allocate(64);
    }
    void TearDown() override {
        simGpuSetThreads(0);
        ComputeTest::TearDown();
    }
    struct Outcome {
        std::vector<uint32_t> out;
        uint32_t counter;
        uint64_t instructions;
        uint32_t partial;
        std::string message;
        bool spread;
    };
    Outcome runWith(uint32_t threads, const std::string& text, uint64_t limit) {
        simGpuSetThreads(threads);
        simGpuSetInstructionLimit(limit);
        load(text);
        for (uint32_t i = 0; i < kItems; ++i) memory(bigIn)[i] = i * 2654435761u;
        std::memset(memory(bigOut), 0, 4 * kItems);
        std::memset(memory(counter), 0, 64);
        std::vector<uint32_t> w = {regHeader(kBlockCompute, kCodeAddressRegister, 2), uint32_t(codeAddress),
                                   uint32_t(codeAddress >> 32), regHeader(kBlockCompute, kConstRegister + 4, 1), 8};
        std::vector<uint32_t> uavAt;
        for (uint32_t slot = 0; slot < 3; ++slot) {
            w.push_back(regHeader(kBlockUav, kUavDescriptorRegister + 8 * slot, 8));
            uavAt.push_back(uint32_t(w.size()));
            for (int k = 0; k < 8; ++k) w.push_back(0);
        }
        const std::vector<uint32_t> packet = {0xB720000D, kItems, 1, 1, 8, 1, 1, 0, 0, 0, 0, codeWords, 0, 0};
        w.insert(w.end(), packet.begin(), packet.end());
        Batch b(w);
        b.patch(b.use(bigIn), 4 * uavAt[0], 0);
        b.patch(b.use(bigOut, 1), 4 * uavAt[1], 0);
        b.patch(b.use(counter, 1), 4 * uavAt[2], 0);
        const uint64_t spreadBefore = simGpuSpreadRuns(), instructionsBefore = simGpuExecutedInstructions();
        const uint32_t messagesBefore = simGpuExecutionMessageCount();
        EXPECT_EQ(ki->qvRender(fd, b.record(context)), 0);
        SimGpuSubmission s{};
        simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s);
        Outcome o;
        o.out.assign(memory(bigOut), memory(bigOut) + kItems);
        o.counter = memory(counter)[0];
        o.instructions = simGpuExecutedInstructions() - instructionsBefore;
        o.partial = s.executionPartial;
        o.message = simGpuExecutionMessageCount() != messagesBefore ? lastMessage() : "";
        o.spread = simGpuSpreadRuns() != spreadBefore;
        return o;
    }
};

// out[i] = in[i] summed over a loop whose length grows with the group (the
// later groups cost up to five times the first; with `steps` 1 the first
// groups loop once and the last over 250 times), plus what the case adds
// after the loop.
std::string spreadKernel(const std::string& after, uint32_t steps = 60) {
    return "ILD_SGV R0, CS, LocalID\nILD_SGV R3, CS, GroupID\nIMUL R8, R3, CB[4]\nIADD R8, R8, R0\n"
           "SHLI R9, R8, 2\nLDU R10, R9, U0, uint32\nSHRI R1, R3, 2\nIADDI R1, R1, " +
           std::to_string(steps) +
           "\nMOVIMM R2, 0\n"
           "LOOP:\nIADD R2, R2, R10\nIADDI R1, R1, -1\nICMPI_NE R5, R1, 0\nB R5, LOOP\n" +
           after + "STU R2, R9, U1\n";
}

TEST_F(SpreadTest, GroupsOverSeveralThreadsGiveTheOneThreadResults) {
    const std::string atomic =
        "MOVIMM R6, 0\nMOVIMM R7, 1\nREDUU R11, R6, VOID, R7, U2, ADD, uint32\nIADD R2, R2, R11\n";
    const std::string fault = "ICMPI_EQ P1, R3, 700\nMOVIMM R4, 0x10\nMOVIMM R5, 0\n(P1) GM_LD.rp1 R12, R4, uint32\n";
    struct Case {
        const char* name;
        std::string after;
        uint64_t limit;  // 0: the default
        bool spreads;
        uint32_t steps = 60;
    } cases[] = {
        {"plain", "", 0, true},
        {"an atomic every group reaches", atomic, 0, false},
        {"a group in the middle stops", fault, 0, true},
        // The first group's cost says the grid fits twice in the limit; the
        // later groups cost more, and one in the middle reaches it.
        {"the limit in the middle of the grid", "", 5000000, true},
        // The first groups cost too little to say the rest is worth
        // spreading; the later ones do.
        {"cheap first groups", "", 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome one = runWith(1, spreadKernel(c.after, c.steps), c.limit);
        const Outcome four = runWith(4, spreadKernel(c.after, c.steps), c.limit);
        EXPECT_FALSE(one.spread);
        EXPECT_EQ(four.spread, c.spreads);
        EXPECT_EQ(four.instructions, one.instructions);
        EXPECT_EQ(four.partial, one.partial);
        EXPECT_EQ(four.counter, one.counter);
        if (!one.partial) {
            EXPECT_EQ(four.message, one.message);
            EXPECT_TRUE(four.out == one.out);
            continue;
        }
        // A stop names the same group; the groups before it wrote what they
        // write on one thread.
        const size_t group = one.message.find("group (");
        ASSERT_NE(group, std::string::npos) << one.message;
        const std::string named = one.message.substr(group, one.message.find(')', group) - group);
        EXPECT_NE(four.message.find(named), std::string::npos) << four.message << " / " << one.message;
        const uint32_t stoppedAt = uint32_t(std::stoul(one.message.substr(group + 7)));
        EXPECT_GT(stoppedAt, 100u);
        EXPECT_TRUE(std::equal(one.out.begin(), one.out.begin() + 8 * stoppedAt, four.out.begin()));
        if (c.limit == 0) {
            EXPECT_EQ(four.message, one.message);
        }
    }
}

}  // namespace
