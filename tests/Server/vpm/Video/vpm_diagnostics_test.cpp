// The video devices' diagnostic files: the command dumps, the allocation
// log and its name tables, the vector dumps and the vector cut, the
// macroblock counter dumps and the performance files, all under the dump
// root of a simulated root; and the memory range check table.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_alloc_log.h"
#include "Server/vpm/Video/vpm_command_dump.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_range_check.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "decode_device_fixture.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::ScopedEnv;

constexpr const char* kRoot = "/data/vydxvaDump/";

std::string capturedStdout(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// A plain decode device (the register-script jobs' kind) on the simulated
// GPU, with its own allocations to write counters into.
class DiagnosticsTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice> {
protected:
    void TearDown() override {
        for (MM_ALLOCATION_V7Q* a : owned_)
            if (a->hAllocation) dev->memMan.DestroyAllocation(a);
        for (MM_ALLOCATION_V7Q* a : owned_) delete a;
        owned_.clear();
        if (dev) dev->renderTarget = nullptr;
        for (RM_RESOURCE_V7Q* r : temps_) vpmi9_DestroyTempResource_v7q(server, r);
        temps_.clear();
        vpmi9_BciDumpFileClose();
        vpmi9_BciDumpFileInit();
        DecodeDeviceBase::TearDown();
    }

    MM_ALLOCATION_V7Q* allocation(uint32_t bytes) {
        auto* a = new MM_ALLOCATION_V7Q{};
        owned_.push_back(a);
        EXPECT_EQ(dev->memMan.CreateAllocation(a, bytes, 4, 1, 0, 0), 0u);
        return a;
    }
    void fill(MM_ALLOCATION_V7Q* a, const void* data, uint32_t bytes, uint32_t offset = 0) {
        void* cpu = nullptr;
        dev->memMan.GetBuffer(a, &cpu, 0, 0, 0);
        ASSERT_NE(cpu, nullptr);
        memcpy(static_cast<uint8_t*>(cpu) + offset, data, bytes);
        dev->memMan.ReleaseBuffer(a);
    }
    std::string bytesOf(MM_ALLOCATION_V7Q* a, uint32_t offset, uint32_t count) {
        void* cpu = nullptr;
        dev->memMan.GetBuffer(a, &cpu, 1, 0, 0);
        std::string out = cpu ? std::string(static_cast<const char*>(cpu) + offset, count) : std::string();
        dev->memMan.ReleaseBuffer(a);
        return out;
    }
    std::string dumpFile(const std::string& name) const { return root_.readFile(std::string(kRoot) + name); }

    // Render targets as the register-script path makes them: one resource
    // whose allocations are the pictures; it becomes the device's render target.
    RM_RESOURCE_V7Q* scriptTargets(uint32_t count, uint32_t width, uint32_t height) {
        RM_RESOURCE_V7Q* out = nullptr;
        VPP_TEMP_RESOURCE_ARG arg{};
        arg.format = HSF_NV12;
        arg.flags = RM_FLAG_VIDEO | RM_FLAG_TILED;
        arg.subResourceCount = count;
        arg.width = width;
        arg.height = height;
        arg.out = &out;
        EXPECT_EQ(vpmi9_CreateTempResource_v7q(server, &arg), 0u);
        if (out) temps_.push_back(out);
        dev->renderTarget = out;
        return out;
    }

    std::vector<MM_ALLOCATION_V7Q*> owned_;
    std::vector<RM_RESOURCE_V7Q*> temps_;
};

// ---------------------------------------------------------------------------
// Command dumps.

TEST_F(DiagnosticsTest, CommandDumpWritesEachCommandIntoItsFramesFile) {
    server->video.VideoDebugFlags = VIDEO_DEBUG_BCI_CMD;
    VPM_BCI_DUMP* dump = vpmi9_BciDumpCreate(server);
    ASSERT_NE(dump, nullptr);
    // Before the first frame the record names no file: nothing is opened.
    const uint32_t three[3] = {7, 8, 0xdeadbeef};
    vpmi9_BciDumpWrite(dump, 0x41000004, three, 3);
    EXPECT_FALSE(root_.exists("/data/vydxvaDump/Driver"));

    dump->fileIndex = 12;
    vpmi9_BciDumpWrite(dump, 0x41000004, three, 3);
    vpmi9_BciDumpWrite(dump, 0x8C000001, nullptr, 0);
    EXPECT_EQ(dumpFile("Driver/DUMP_DRIVER_BCI_CMD_00012.bin"),
              "HEAD: 0x41000004\nFDW0: 0x00000007\nFDW1: 0x00000008\nFDW2: 0xdeadbeef\nHEAD: 0x8c000001\n");
    // Another frame gets its own file; coming back starts that frame's file again.
    dump->fileIndex = 13;
    vpmi9_BciDumpWrite(dump, 1, nullptr, 0);
    dump->fileIndex = 12;
    vpmi9_BciDumpWrite(dump, 2, nullptr, 0);
    EXPECT_EQ(dumpFile("Driver/DUMP_DRIVER_BCI_CMD_00013.bin"), "HEAD: 0x00000001\n");
    EXPECT_EQ(dumpFile("Driver/DUMP_DRIVER_BCI_CMD_00012.bin"), "HEAD: 0x00000002\n");
    vpmi9_BciDumpDelete(dump);

    server->video.VideoDebugFlags = VIDEO_DEBUG_BCI_BUF;
    EXPECT_EQ(vpmi9_BciDumpCreate(server), nullptr) << "only the command switch gives a record";
}

TEST_F(DiagnosticsTest, BufferDumpWritesTheSubmissionsWordsFourALine) {
    const uint32_t words[5] = {1, 2, 3, 0xffffffff, 5};
    vpmi9_DumpCommandBuffer(words + 5, words, 12);
    EXPECT_EQ(dumpFile("Driver/DUMP_DRIVER_BCI_BUF_00012.txt"),
              "DMACmdBuffer:\n0x00000001 0x00000002 0x00000003 0xffffffff \n0x00000005 ");
}

TEST_F(DiagnosticsTest, AnUnwritableDumpFolderIsReportedOnceAndNothingIsWritten) {
    // A file where the dump folder should be: no folder can be made there.
    root_.writeFile("/data/vydxvaDump/Driver", "not a folder");
    server->video.VideoDebugFlags = VIDEO_DEBUG_BCI_CMD;
    VPM_BCI_DUMP* dump = vpmi9_BciDumpCreate(server);
    ASSERT_NE(dump, nullptr);
    dump->fileIndex = 3;
    const std::string out = capturedStdout([&] {
        for (int i = 0; i < 3; ++i) vpmi9_BciDumpWrite(dump, 1, nullptr, 0);
    });
    EXPECT_LE(std::count(out.begin(), out.end(), '!'), 1) << out;
    EXPECT_EQ(root_.readFile("/data/vydxvaDump/Driver"), "not a folder");
    vpmi9_BciDumpDelete(dump);
}

// ---------------------------------------------------------------------------
// Allocation log.

TEST(VideoAllocationLogNames, CodesOutsideATableOrOnAGapAreWrongFormats) {
    struct Case {
        const char* (*lookup)(uint32_t);
        uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {vpmi9_PoolName, 0, "POOL_UNKNOWN"},
        {vpmi9_PoolName, 3, "wrong format!"},
        {vpmi9_PoolName, 6, "POOL_VIDEOMEMORY"},
        {vpmi9_PoolName, 7, "wrong format!"},
        {vpmi9_ResourceTypeName, 8, "RESOURCE_TEXTURE1DARRAY"},
        {vpmi9_ResourceTypeName, 9, "wrong format!"},
        {vpmi9_SegmentName, 0, "wrong format!"},
        {vpmi9_SegmentName, 4, "local high for video"},
        {vpmi9_SegmentName, 6, "wrong format!"},
        {vpmi9_CompressionName, 9, "CP_NV12"},
        {vpmi9_CompressionName, 42, "CP_TOTAL_RANGE"},
        {vpmi9_CompressionName, 43, "wrong format!"},
        {vpmi9_HwFormatName, 0, "HSF_UNKNOWN"},
        {vpmi9_HwFormatName, 72, "HSF_R10G10B10_UNIT"},
        {vpmi9_HwFormatName, 131, "wrong format!"},
        {vpmi9_HwFormatName, 195, "HSF_NV12"},
        {vpmi9_HwFormatName, 232, "wrong format!"},
        {vpmi9_HwFormatName, 300, "wrong format!"},
        {vpmi9_HwFormatName, 321, "HSF_RGBA_ASTC_4X4"},
        {vpmi9_HwFormatName, 416, "HSF_BC6H_TYPELESS"},
        {vpmi9_HwFormatName, 417, "wrong format!"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.lookup(c.code), c.name) << c.code;
}

TEST_F(DiagnosticsTest, AllocationLogRecordsTheKernelsViewOfEachAllocation) {
    createOfType(30, 176, 144);
    server->video.VideoDebugFlags = VIDEO_DEBUG_ALLOC_INFO;
    vpmi9_AllocLogReset();
    EXPECT_EQ(dumpFile("Driver/Allocs.txt"), "");
    MM_ALLOCATION_V7Q* a = allocation(1536);
    vpmi9_LogAllocation(server, a, "SurTest", "some/where/vpm_file.cpp", 42);
    vpmi9_AllocLogFrameDone(7);
    const std::vector<std::string> log = lines(dumpFile("Driver/Allocs.txt"));
    ASSERT_GE(log.size(), 13u);
    EXPECT_TRUE(
        std::regex_match(log[0], std::regex(R"(Buffer SurTest\(allocation 0x[0-9a-f]+\): \(vpm_file.cpp:42\))")))
        << log[0];
    std::smatch size;
    ASSERT_TRUE(std::regex_search(log[2], size, std::regex(R"(size (\d+)\((\d+\.\d)KB\))"))) << log[2];
    char kb[32];
    snprintf(kb, sizeof kb, "%.1f", std::stoi(size[1]) / 1024.0);
    EXPECT_EQ(size[2], kb);
    EXPECT_EQ(log[5].rfind("      hw_format: ", 0), 0u) << log[5];
    EXPECT_EQ(log[10], "      segment: 1 (local low)");
    EXPECT_EQ(log[11], "");
    EXPECT_EQ(log[12], "frame 00007 finished -----------------------");

    // The short form of a resource's first allocation; with the switch off
    // nothing is logged, though the folder exists.
    vpmi9_AllocLogReset();
    VPM_RESOURCE_V7Q* s = surface(vpmFourCC("NV12"), 64, 64);
    ASSERT_NE(s, nullptr);
    vpmi9_LogResourceUse(server, &s->rm, "renderTarget", "dir\\vpm_decode_device.cpp", 9);
    server->video.VideoDebugFlags = 0;
    vpmi9_LogResourceUse(server, &s->rm, "unasked", "x.cpp", 2);
    vpmi9_LogAllocation(server, a, "Skipped", "x.cpp", 1);
    EXPECT_TRUE(std::regex_match(dumpFile("Driver/Allocs.txt"),
                                 std::regex("renderTarget 0x[0-9a-f]+ \\(vpm_decode_device.cpp:9\\)\n")));
    device->DestroyResource(s);
}

TEST_F(DiagnosticsTest, SurfaceLogAddsTheResourcesPoolKindAndSize) {
    root_.makeDir("/data/vydxvaDump/Driver/");
    VPM_SURFACE_SIZE size{64, 32, 0, 0, nullptr};
    VPM_SURFACE_DESC desc{vpmFourCC("NV12"), 2, &size, 1, 0, nullptr, 0};
    VPM_CREATERESOURCE_ARG arg{&desc, 0};
    ASSERT_EQ(device->CreateResource(&arg), 0u);
    // The folder alone asks for nothing.
    PoolTypeHintForDevice(server, &arg, "qvdrv_surface", "qvdrv_surface.cpp", 102);
    EXPECT_FALSE(root_.exists("/data/vydxvaDump/Driver/Allocs.txt"));
    server->video.VideoDebugFlags = VIDEO_DEBUG_ALLOC_INFO;
    PoolTypeHintForDevice(server, &arg, "qvdrv_surface", "qvdrv_surface.cpp", 102);
    const std::string log = dumpFile("Driver/Allocs.txt");
    EXPECT_EQ(log.rfind("Buffer qvdrv_surface(allocation 0x", 0), 0u) << log;
    const auto* r = &static_cast<VPM_RESOURCE_V7Q*>(desc.resource)->rm;
    char tail[256];
    snprintf(tail, sizeof tail,
             "      PoolTypeHint: %s\n      %s: 64x32x%u\n      MipLevels: %u\n      ArraySize: %u\n\n",
             vpmi9_PoolName(r->Pool), vpmi9_ResourceTypeName(r->Dimension), r->Depth, r->MipLevels, r->ArraySize);
    EXPECT_EQ(log.substr(log.size() - strlen(tail)), tail);
    device->DestroyResource(static_cast<VPM_RESOURCE_V7Q*>(desc.resource));

    // A creation that gave no surface logs nothing; without the folder nothing is written.
    VPM_SURFACE_DESC none{};
    VPM_CREATERESOURCE_ARG failed{&none, 0};
    PoolTypeHintForDevice(server, &failed, "qvdrv_surface", "f.cpp", 1);
    EXPECT_EQ(dumpFile("Driver/Allocs.txt"), log);
}

TEST_F(DiagnosticsTest, WithTheSwitchesOffADecodeWritesNothing) {
    createOfType(30, 176, 144, 2);
    ASSERT_NE(scriptTargets(2, 176, 144), nullptr);
    uint32_t p[4] = {0, 0, 0, 0};
    std::vector<uint8_t> bits(64, 0x5a);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(execute({{p, VPM_BUFFER_PFMT, 1, 0, sizeof p}, {bits.data(), VPM_BUFFER_BITS, 1, 0, 64}}), 0u);
    dev->Destroy();
    EXPECT_FALSE(root_.exists("/data/vydxvaDump")) << "no switch on, no file";
}

// ---------------------------------------------------------------------------
// Vector dumps and the vector cut.

TEST_F(DiagnosticsTest, VectorDumpsWriteEveryBufferOfTheFramesAsked) {
    createOfType(30, 176, 144);
    struct Case {
        uint32_t start, end;
        std::vector<uint32_t> dumped;
    };
    const Case cases[] = {{0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}}, {5, 7, {5, 6, 7}}};
    for (const Case& c : cases) {
        server->options.VIDEO_DXVADump = VIDEO_VECTOR_DUMP_ON;
        server->video.VectorDumpStartFrame = c.start;
        server->video.VectorDumpEndFrame = c.end;
        dev->frameCount = 0;
        const std::string folder = [&] {
            char name[64];
            snprintf(name, sizeof name, "vector_%x/", uint32_t(reinterpret_cast<uintptr_t>(dev)));
            return std::string(name);
        }();
        for (uint32_t frame = 0; frame < 9; ++frame) {
            std::string p(16, char('a' + frame)), bits(40, char('A' + frame));
            execute({{p.data(), VPM_BUFFER_PFMT, 1, 0, 16}, {bits.data(), VPM_BUFFER_BITS, 1, 0, 40}});
        }
        for (uint32_t frame = 0; frame < 9; ++frame) {
            char name[64];
            snprintf(name, sizeof name, "BITS_%06u.bin", frame);
            const bool wanted = std::find(c.dumped.begin(), c.dumped.end(), frame) != c.dumped.end();
            EXPECT_EQ(root_.exists(kRoot + folder + name), wanted) << name;
            if (wanted) {
                EXPECT_EQ(dumpFile(folder + name), std::string(40, char('A' + frame)));
                snprintf(name, sizeof name, "PFMT_%06u.bin", frame);
                EXPECT_EQ(dumpFile(folder + name), std::string(16, char('a' + frame)));
            }
        }
        std::filesystem::remove_all(root_.hostPath(std::string(kRoot) + folder));
    }
}

TEST_F(DiagnosticsTest, VectorCutOpensItsFileOnlyAtTheCutFrame) {
    createOfType(30, 176, 144);
    FILE* stream = reinterpret_cast<FILE*>(uintptr_t(1));  // left untouched unless a file opens
    uint32_t write = 7;
    dev->testPath.VectorCutMode = 1;
    dev->testPath.VectorCutFrame = 3;
    dev->frameCount = 2;
    EXPECT_EQ(dev->OpenVectorCut(&write, &stream, 0), 0u);
    EXPECT_EQ(stream, reinterpret_cast<FILE*>(uintptr_t(1)));
    EXPECT_EQ(write, 7u);

    dev->frameCount = 3;
    ScopedEnv script("VIDEO_VATSCRIPTNAME", "clip");
    ASSERT_EQ(dev->OpenVectorCut(&write, &stream, 1), 0u);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(write, 1u);
    uint32_t position = 0;
    char state[8] = "abcdefg";
    EXPECT_EQ(vpmi9_VectorCutTransfer(dev, state, 8, stream, &position, 1), 0u);
    EXPECT_EQ(position, 8u);
    fclose(stream);
    EXPECT_EQ(dumpFile("VectorCut/Vanta7000/VectorCutDump_Enc_clip_3.bin"), std::string("abcdefg", 8));

    // Reading back: the state moves into the device; reading past the file's
    // end is a failure that leaves the position.
    dev->testPath.VectorCutMode = 2;
    ASSERT_EQ(dev->OpenVectorCut(&write, &stream, 1), 0u);
    EXPECT_EQ(write, 0u);
    char back[8] = {};
    position = 0;
    EXPECT_EQ(vpmi9_VectorCutTransfer(dev, back, 8, stream, &position, 0), 0u);
    EXPECT_STREQ(back, "abcdefg");
    EXPECT_EQ(vpmi9_VectorCutTransfer(dev, back, 8, stream, &position, 0), 0x80000008u);
    EXPECT_EQ(position, 8u);
    fclose(stream);

    // A decoder's read with no file is refused.
    stream = nullptr;
    EXPECT_EQ(dev->OpenVectorCut(&write, &stream, 0), 0x80000008u);
    EXPECT_EQ(stream, nullptr);
}

TEST_F(DiagnosticsTest, VectorCutTransfersFailWithoutMovingThePosition) {
    createOfType(30, 176, 144);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* pipeEnd = fdopen(fds[1], "w");
    ASSERT_NE(pipeEnd, nullptr);
    uint32_t position = 4;
    char data[4] = {};
    EXPECT_EQ(vpmi9_VectorCutTransfer(dev, data, 4, pipeEnd, &position, 1), 0x80000008u) << "a pipe cannot seek";
    EXPECT_EQ(position, 4u);
    fclose(pipeEnd);
    close(fds[0]);

    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    MM_ALLOCATION_V7Q* a = allocation(4096);
    position = 0;
    EXPECT_EQ(vpmi9_VectorCutTransferRange(dev, a, 4000, f, &position, 1, 200), 0x80000008u) << "beyond the allocation";
    EXPECT_EQ(position, 0u);
    fclose(f);
}

TEST_F(DiagnosticsTest, VectorCutCarriesTheRenderTargetsPictures) {
    createOfType(30, 64, 64);
    server->options.VideoCompression = 0;
    RM_RESOURCE_V7Q* rt = scriptTargets(2, 64, 64);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rt->AllocationCount, 2u);
    std::vector<std::string> saved;
    for (uint32_t k = 0; k < rt->AllocationCount; ++k) {
        std::string bytes(rt->pAllocation[k].desc.size, char(0x30 + k));
        fill(&rt->pAllocation[k], bytes.data(), uint32_t(bytes.size()));
        saved.push_back(bytes);
    }
    FILE* f = tmpfile();
    uint32_t position = 0;
    ASSERT_EQ(DecodeH264VLD(dev, f, &position, 1), 0u);
    uint32_t total = 0;
    for (const std::string& s : saved) total += uint32_t(s.size());
    EXPECT_EQ(position, total);
    for (uint32_t k = 0; k < rt->AllocationCount; ++k) {
        const std::string zero(rt->pAllocation[k].desc.size, '\0');
        fill(&rt->pAllocation[k], zero.data(), uint32_t(zero.size()));
    }
    position = 0;
    ASSERT_EQ(DecodeH264VLD(dev, f, &position, 0), 0u);
    for (uint32_t k = 0; k < rt->AllocationCount; ++k)
        EXPECT_EQ(bytesOf(&rt->pAllocation[k], 0, rt->pAllocation[k].desc.size), saved[k]) << k;
    fclose(f);

    // Field marks come only while reading before the cut, and only for
    // indexes the device keeps marks for.
    dev->testPath.VectorCutMode = 2;
    dev->testPath.VectorCutFrame = 5;
    dev->frameCount = 1;
    EXPECT_EQ(dev->MarkVectorCutPicture(3, 0), 0u);
    EXPECT_EQ(dev->MarkVectorCutPicture(100000, 0), 0u);
    EXPECT_EQ(dev->VectorCutFieldFlag[3], 1u);
    dev->frameCount = 5;
    EXPECT_EQ(dev->MarkVectorCutPicture(4, 0), 0u);
    EXPECT_EQ(dev->VectorCutFieldFlag[4], 0u);
}

// The engineers' surface dumps write into the working folder under their
// Windows-style names; the test works in a folder of its own.
TEST_F(DiagnosticsTest, SurfaceDumpsWriteTheCurrentPictureAndTheAllocationsAsked) {
    createOfType(30, 64, 64);
    server->options.VideoCompression = 0;
    RM_RESOURCE_V7Q* rt = scriptTargets(2, 64, 64);
    ASSERT_NE(rt, nullptr);
    for (uint32_t k = 0; k < 2; ++k) {
        std::string bytes(rt->pAllocation[k].desc.size, char(0x40 + k));
        fill(&rt->pAllocation[k], bytes.data(), uint32_t(bytes.size()));
    }
    uint16_t parameters[2] = {1, 0};  // the current picture: allocation 1
    DecodeBufferSlot& pfmt = dev->bufferSlots[VPM_BUFFER_PFMT - VPM_BUFFER_FIRST];
    pfmt.cpu = parameters;
    pfmt.offset = 0;
    pfmt.size = sizeof parameters;
    dev->frameCount = 7;
    char folder[] = "/tmp/surface_dumps.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    auto read = [this](const char* name) {
        std::string out;
        if (FILE* f = fopen(root_.hostPath(std::string("/data/vydxvaDump/SurfaceDumps/") + name).c_str(), "rb")) {
            int c;
            while ((c = fgetc(f)) != EOF) out.push_back(char(c));
            fclose(f);
        }
        return out;
    };

    EXPECT_EQ(dev->DumpRenderTargetNv12(1, "rt"), 0u);
    EXPECT_EQ(read("rt_0007.NV12"), std::string(rt->pAllocation[1].desc.size, char(0x41)));
    EXPECT_EQ(dev->DumpSurfaceNv12("current"), 0u);
    const std::string current = read("current_0007.nv12");
    EXPECT_GE(current.size(), 64u * 64 * 3 / 2);
    EXPECT_EQ(dev->DumpAllocationNv12(&rt->pAllocation[0], "given"), 0u);
    EXPECT_GE(read("given_0007.nv12").size(), 64u * 64 * 3 / 2);
    EXPECT_EQ(dev->DumpSurfaceBmp("picture"), 0u);
    EXPECT_EQ(read("picture_0007.bmp").substr(0, 2), "BM");

    // Pictures the device cannot name write nothing.
    EXPECT_EQ(dev->DumpRenderTargetNv12(2, "none"), 1u);
    parameters[0] = 2;
    EXPECT_EQ(dev->DumpSurfaceNv12("none"), 1u) << "picture 2 of two";
    parameters[0] = 1;
    pfmt.size = 1;
    EXPECT_EQ(dev->DumpSurfaceBmp("none"), 1u) << "parameters too short to name one";
    EXPECT_EQ(dev->DumpAllocationNv12(nullptr, "none"), 1u);
    EXPECT_TRUE(read("none_0007.nv12").empty());
    // A name that would leave the dump folder is no name.
    EXPECT_EQ(dev->DumpRenderTargetNv12(1, "../../escape"), 0u);
    EXPECT_FALSE(root_.exists("/data/escape_0007.NV12"));
    EXPECT_EQ(read("_0007.NV12").size(), rt->pAllocation[1].desc.size);
    pfmt = DecodeBufferSlot{};
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_EQ(rmdir(folder), 0) << "nothing in the working folder";
}

TEST_F(DiagnosticsTest, VcpCaptureGathersBuffersAndWritesThemWithTheHangState) {
    createOfType(30, 176, 144);
    std::string p(24, 'p');
    dev->bufferSlots[VPM_BUFFER_PFMT - VPM_BUFFER_FIRST] = {2, 20, nullptr, p.data()};
    dev->frameCount = 9;
    ASSERT_EQ(dev->CollectVcpDebugData(VPM_BUFFER_PFMT - VPM_BUFFER_FIRST), 0u);
    dev->bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST] = {0, 0x500000, nullptr, p.data()};
    EXPECT_EQ(dev->CollectVcpDebugData(VPM_BUFFER_BITS - VPM_BUFFER_FIRST), 0x80000008u) << "above 0x4FFFFF bytes";
    EXPECT_EQ(dev->CollectVcpDebugData(VPM_DECODE_BUFFER_TYPES), 0x80000008u);
    EXPECT_EQ(dev->DumpVcpDebugBuffer(), 0x80000008u) << "no folder for the capture";
    root_.makeDir("/data/");
    ASSERT_EQ(dev->DumpVcpDebugBuffer(), 0u);
    const std::string capture = root_.readFile("/data/VCPDebugInfo.bin");
    ASSERT_EQ(capture.size(), 16u + 0x100000u + 0x500000u);
    uint32_t head[8];
    memcpy(head, capture.data(), sizeof head);
    EXPECT_EQ(std::vector<uint32_t>(head, head + 8), (std::vector<uint32_t>{30, 176, 144, 0x100000, 9, 1, 0, 20}));
    EXPECT_EQ(capture.substr(16 + 0x100000, 21), std::string(20, 'p') + '\0');

    dev->vcpHangDumpEnable = 1;
    EXPECT_EQ(dev->DumpVcpHangSurface(), 0x80000008u) << "no hang state to write";
    EXPECT_EQ(dev->vcpHangDumpEnable, 0u);
    ASSERT_EQ(dev->memMan.CreateAllocation(&dev->vcpHangAllocation, 4096, 4, 1, 0, 0), 0u);
    const std::string hang(4096, 'h');
    fill(&dev->vcpHangAllocation, hang.data(), 4096);
    EXPECT_EQ(dev->DumpVcpHangSurface(), 0u);
    EXPECT_EQ(root_.readFile("/data/SurDebugHang.bin"), hang);
}

// ---------------------------------------------------------------------------
// Memory range check table.

// The table written into a buffer of its size; bytes past it must stay.
std::vector<uint8_t> table(VPM9_MemMan_v7q* memMan) {
    std::vector<uint8_t> out(VPM_RANGE_TABLE_BYTES + 16, 0xEE);
    vpmi9_FillRangeTable(memMan, out.data(), VPM_RANGE_TABLE_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 16, out.end()), std::vector<uint8_t>(16, 0xEE)) << "past the table";
    out.resize(VPM_RANGE_TABLE_BYTES);
    return out;
}
VPM_RANGE_ENTRY rangeEntry(const std::vector<uint8_t>& t, uint32_t r) {
    VPM_RANGE_ENTRY e;
    memcpy(&e, t.data() + VPM_RANGE_ENTRIES_OFFSET + r * VPM_RANGE_ENTRY_BYTES, sizeof e);
    return e;
}

TEST_F(DiagnosticsTest, RangeTableListsEachRangeAndTheClientsItIsOpenTo) {
    createOfType(30, 64, 64);
    VPM9_MemMan_v7q* m = &dev->memMan;
    EXPECT_EQ(table(m), std::vector<uint8_t>(VPM_RANGE_TABLE_BYTES, 0)) << "an empty list gives a cleared table";

    MM_ALLOCATION_V7Q* a = allocation(4096);
    MM_ALLOCATION_V7Q* b = allocation(8192);
    EXPECT_EQ(vpmi9_AddAllocationRange(m, a, 0x11), 0u);
    EXPECT_EQ(vpmi9_AddAllocationRange(m, b, 0x80000010), 0u);
    EXPECT_EQ(vpmi9_AddAllocationRange(m, nullptr, 1), 1u);
    const std::vector<uint8_t> t = table(m);
    const uint64_t address = a->desc.gpuAddress & 0xFFFFFFFFFFull;
    const VPM_RANGE_ENTRY e0 = rangeEntry(t, 0);
    EXPECT_EQ(e0.startLow, uint32_t((address + 31) / 32));
    EXPECT_EQ(e0.startHigh, uint32_t(((address + 31) / 32) >> 32) | uint32_t(a->kernelWord & 0x3FFFF) << 8);
    EXPECT_EQ(e0.size, a->desc.size);
    EXPECT_EQ(e0.reserved, 0u);
    EXPECT_EQ(rangeEntry(t, 1).size, b->desc.size);
    const auto client = [&](uint32_t c) { return std::vector<uint8_t>(t.begin() + 16 * c, t.begin() + 16 * c + 4); };
    EXPECT_EQ(client(0), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(client(4), (std::vector<uint8_t>{2, 0, 1, 0}));
    EXPECT_EQ(client(31), (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(client(1), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(table(m), std::vector<uint8_t>(VPM_RANGE_TABLE_BYTES, 0)) << "writing empties the list";
}

TEST_F(DiagnosticsTest, RangeStartsFollowTheAddressRules) {
    createOfType(30, 64, 64);
    VPM9_MemMan_v7q* m = &dev->memMan;
    MM_ALLOCATION_V7Q a{};
    a.kernelWord = 0x2ABCD;
    struct Case {
        uint64_t address;
        uint32_t mode, segment;
        uint64_t start;
    };
    const Case cases[] = {
        {0x100000, 0, 0, 0x8000},                                  // whole 32-byte units
        {0x100010, 0, 0, 0x8001},                                  // an unaligned start rounds up
        {0x12'0010'0000, 2, 0x34, (0x34'0010'0000ull + 31) / 32},  // mode 2: the segment byte
        {0x12'0010'2000, 5, 0x34, (0x34'0010'1000ull + 31) / 32},  // mode 5: outside every segment range
        {0x12'0000'2000, 5, 0, 0x2000 / 32},                       // mode 5 without a segment: high byte 0
    };
    for (const Case& c : cases) {
        a.desc.gpuAddress = c.address;
        vpmi9_SetAddressMode(m, c.mode, c.segment);
        uint64_t start = 0;
        vpmi9_RangeStart(m, &start, &a, 32);
        EXPECT_EQ(start, c.start | 0x2ABCDull << 40) << std::hex << c.address;
    }
    const uint32_t pairs[10] = {0, 0, 0x00100000, 0x10000};
    vpmi9_AddSegmentRanges(m, pairs);
    EXPECT_EQ(m->segmentRangeCount, 1u);
    vpmi9_SetAddressMode(m, 5, 0x34);
    a.desc.gpuAddress = 0x12'0010'2000;
    uint64_t start = 0;
    vpmi9_RangeStart(m, &start, &a, 32);
    EXPECT_EQ(start, (0x12'0010'2000ull + 31) / 32 | 0x2ABCDull << 40) << "inside a segment range";
    vpmi9_SetAddressMode(m, 0, 0);
}

TEST_F(DiagnosticsTest, RangeTableKeepsToItsRoomAndToFifteenRangesAClient) {
    createOfType(30, 64, 64);
    VPM9_MemMan_v7q* m = &dev->memMan;
    MM_ALLOCATION_V7Q* a = allocation(4096);
    for (uint32_t i = 0; i < 17; ++i) EXPECT_EQ(vpmi9_AddAllocationRange(m, a, 0x1 | (i < 16 ? 0x2 : 0)), 0u);
    const std::vector<uint8_t> t = table(m);
    EXPECT_EQ(t[0], 15) << "client 0: fifteen indexes, no more";
    EXPECT_EQ(t[15], 14);
    EXPECT_EQ(t[16], 15) << "client 1";
    EXPECT_EQ(rangeEntry(t, 15).size, a->desc.size) << "the sixteenth range fills the table";
}

// ---------------------------------------------------------------------------
// Macroblock counter dumps.

class MbPerfTest : public DiagnosticsTest {
protected:
    // A device of the type with counter rings of rows rows a slot.
    void open(uint32_t type, uint32_t rows) {
        createOfType(30, 64, 64);
        dev->deviceType = type;
        server->video.MbPerfDump = 1;
        server->options.VIDEO_EnableMbPerfToFile = 1;
        rings_.resize(VPM_FRAME_SLOTS * 5);
        for (uint32_t i = 0; i < rings_.size(); ++i) {
            const uint32_t bytes = (i % 5 == VPM_MB_PERF_QTM ? 64 : 32) * rows;
            rings_[i] = {};
            ASSERT_EQ(dev->memMan.CreateAllocation(&rings_[i], bytes < 256 ? 256 : bytes, 4, 1, 0, 0), 0u);
        }
        dev->mbPerfRings = rings_.data();
        dev->mbPerfRingStride = 5;
    }
    void TearDown() override {
        for (MM_ALLOCATION_V7Q& a : rings_)
            if (a.hAllocation) dev->memMan.DestroyAllocation(&a);
        if (dev) dev->mbPerfRings = nullptr;
        DiagnosticsTest::TearDown();
    }
    // Row r of kind's ring of a slot: counter i = base + i.
    void counters(uint32_t slot, uint32_t kind, uint32_t r, uint16_t base, uint32_t count) {
        std::vector<uint16_t> row(count);
        for (uint32_t i = 0; i < count; ++i) row[i] = uint16_t(base + i);
        fill(dev->mbPerfRing(slot, kind), row.data(), 2 * count, r * 2 * count);
    }
    std::vector<MM_ALLOCATION_V7Q> rings_;
};

TEST_F(MbPerfTest, AFramesCountersAreWrittenFourFramesLaterFromItsSlot) {
    open(14, 2);
    // Frame counter 4, slot 3: the files of frame 0, read from slot 4.
    dev->frameCount = 4;
    dev->frameSlot = 3;
    dev->mbPerfRowCount[4] = 2;
    counters(4, VPM_MB_PERF_PRD, 0, 100, 16);
    counters(4, VPM_MB_PERF_PRD, 1, 200, 16);
    vpmi9_DumpMbPerfCounters(dev, 0);
    const std::vector<std::string> prd = lines(dumpFile("hw/PrdMbCounter__000000.txt"));
    ASSERT_EQ(prd.size(), 3u);
    EXPECT_EQ(prd[0].rfind("CtuIdx, PrdCtuTotalCycle, ", 0), 0u);
    EXPECT_EQ(prd[0].substr(prd[0].size() - 24), "CwritebsBackPressCycle, ");
    EXPECT_EQ(prd[1], "00000000,0100,0101,0102,0103,0104,0105,0106,0107,0108,0109,0110,0111,0112,0113,0114,0115,");
    EXPECT_EQ(prd[2].substr(0, 14), "00000001,0200,");
    EXPECT_TRUE(root_.exists("/data/vydxvaDump/hw/VldMbCounter__000000.txt"));
    EXPECT_TRUE(root_.exists("/data/vydxvaDump/hw/QtmMbCounter__000000.txt"));
    EXPECT_TRUE(root_.exists("/data/vydxvaDump/hw/CmgMbCounter__000000.txt"));
    EXPECT_FALSE(root_.exists("/data/vydxvaDump/hw/MeeMbCounter__000000.txt")) << "decoders have no MEE counters";
}

TEST_F(MbPerfTest, TheDevicesEndWritesTheFramesStillOwed) {
    open(40, 1);
    // Destroyed after 2 frames (counter 2, slot 2): frames 0 and 1 from slots 0 and 1.
    dev->frameCount = 2;
    dev->frameSlot = 2;
    vpmi9_DumpMbPerfCounters(dev, 0);
    EXPECT_FALSE(root_.exists("/data/vydxvaDump/hw")) << "nothing before four frames";
    dev->mbPerfRowCount[1] = 1;
    uint8_t row[32] = {};
    memset(row + 10, 0xff, 6);  // bytes 10-15: the four 12-bit fields
    fill(dev->mbPerfRing(1, VPM_MB_PERF_VLD), row, 32);
    vpmi9_DumpMbPerfCounters(dev, 1);
    // A row count of 0 gives the header only.
    EXPECT_EQ(lines(dumpFile("hw/VldMbCounter__000000.txt")).size(), 1u);
    const std::vector<std::string> vld = lines(dumpFile("hw/VldMbCounter__000001.txt"));
    ASSERT_EQ(vld.size(), 2u);
    EXPECT_EQ(vld[1],
              "00000000, 0000, 0000, 0000, 0000, 0000, 4095, 4095, 4095, 4095, 0000, 0000, 0000, 0000, 0000, "
              "0000, 0000, 0000, ");
    EXPECT_EQ(lines(dumpFile("hw/PrdMbCounter__000001.txt"))[1].size(), 9u + 15u * 5u) << "HEVC rows: 15 counters";
}

TEST_F(MbPerfTest, EncoderRowsSplitTheirQtmCountersIntoTheCmgFile) {
    open(23, 2);
    ScopedEnv script("VIDEO_VATSCRIPTNAME", "enc");
    dev->frameCount = 5;
    dev->frameSlot = 0;
    dev->mbPerfRowCount[1] = 2;
    counters(1, VPM_MB_PERF_QTM, 0, 0, 32);
    counters(1, VPM_MB_PERF_QTM, 1, 1000, 32);
    counters(1, VPM_MB_PERF_MEE0, 0, 0x0102, 16);
    counters(1, VPM_MB_PERF_MEE1, 0, 50, 16);
    vpmi9_DumpMbPerfCounters(dev, 0);
    const std::vector<std::string> qtm = lines(dumpFile("hw/QtmMbCounter_enc_000001.encode.txt"));
    ASSERT_EQ(qtm.size(), 3u);
    EXPECT_EQ(qtm[0].rfind("CtuIdx, TBTotalbackpresscyclebyIDCT, ", 0), 0u);
    EXPECT_EQ(qtm[1].substr(0, 16), "00000000, 0001, ") << "the encoder starts at counter 1";
    EXPECT_EQ(qtm[1].substr(qtm[1].size() - 12), "0029, 0030, ");
    const std::vector<std::string> cmg = lines(dumpFile("hw/CmgMbCounter_enc_000001.encode.txt"));
    ASSERT_EQ(cmg.size(), 2u) << "one line per row after the first";
    EXPECT_EQ(cmg[1], "00000000, 1016, 1017, 1018, 1019, 1020, 1021, ");
    const std::vector<std::string> mee = lines(dumpFile("hw/MeeMbCounter_enc_000001.encode.txt"));
    ASSERT_EQ(mee.size(), 3u);
    EXPECT_EQ(mee[1].substr(9 + 10 * 5, 25), "0012,0001,0269,0270,0271,") << "counter 10 split into its bytes";
    EXPECT_EQ(mee[1].substr(mee[1].size() - 35), "0050,0051,0052,0053,0054,0055,0056,");
}

// ---------------------------------------------------------------------------
// Performance files.

class PerfFilesTest : public DiagnosticsTest {
protected:
    void open(uint32_t type) {
        ScopedEnv a("QV_Video_VCP_Perf_Dump", "1"), b("QV_Video_Mb_Perf_To_File", "1"),
            c("QV_Video_VCP_Bandwidth_Dump", "1");
        createOfType(30, 64, 64);
        dev->deviceType = type;
    }
    // The back end's busy counters of a slot: start and end.
    void busy(uint32_t slot, uint32_t start, uint32_t end, bool frontEnd = false) {
        MM_ALLOCATION_V7Q* a = frontEnd ? &dev->frameSlots[slot].perfFrontEnd : &dev->frameSlots[slot].perfBackEnd;
        fill(a, &start, 4, 0);
        fill(a, &end, 4, frontEnd ? 52 : 312);
    }
    // One frame through the writers as DecodeExecute runs them.
    void frame(uint32_t bytes) {
        dev->bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST].size = bytes;
        vpmi9_WritePerformanceFiles(dev, 0);
        ++dev->frameCount;
        dev->frameSlot = (dev->frameSlot + 1) % VPM_FRAME_SLOTS;
    }
    std::string file(const char* prefix) {
        const std::string folder = root_.hostPath("/data/vydxvaDump/Performance");
        std::string found;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                if (strncmp(e->d_name, prefix, strlen(prefix)) == 0) found = e->d_name;
            closedir(d);
        }
        return found.empty() ? std::string() : dumpFile("Performance/" + found);
    }
};

TEST_F(PerfFilesTest, AShortStreamWritesItsLinesAtTheEnd) {
    open(30);
    ASSERT_NE(dev->frameSlots[0].perfBackEnd.hAllocation, nullptr);
    for (uint32_t f = 0; f < 3; ++f) {
        busy(f, 1000, 1000 + 10 * (f + 1));
        busy(f, 0, 7 * (f + 1), true);
        frame(100 * (f + 1));
    }
    std::vector<std::string> be = lines(file("BEILAPerf_"));
    ASSERT_EQ(be.size(), 1u) << "the header, no line while decoding";
    EXPECT_EQ(
        be[0].rfind("Frame \t BETotalBusyCycle\t Average  \t BitsSize \t Average  \t FrameType\t BETotalStallCycle", 0),
        0u);
    dev->flushDiagnostics();
    be = lines(file("BEILAPerf_"));
    ASSERT_EQ(be.size(), 4u);
    // Frame, busy cycles, their average, the frame's bits.
    EXPECT_EQ(be[1].substr(0, 48), "000000\t 000000010       \t 000000010\t 000000100\t ");
    EXPECT_EQ(be[3].substr(0, 48), "000002\t 000000030       \t 000000020\t 000000300\t ");
    const std::vector<std::string> fe = lines(file("FEILAPerf_"));
    ASSERT_EQ(fe.size(), 4u);
    EXPECT_EQ(fe[3].substr(0, 40), "000002-000002\t 000000021       \t 0000000");
    const std::vector<std::string> csv = lines(file("FinalPerformanceStatistics"));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[0], "Vector,FE Average Cycle,BE Average Cycle,Average Bitstream Size (Mbps)");
    EXPECT_EQ(csv[1], ", 000000014,000000020,     0.05,");
}

TEST_F(PerfFilesTest, ABusyCountThatRunsBackwardsRepeatsTheLastGoodOne) {
    open(30);
    for (uint32_t f = 0; f < 6; ++f) {
        busy(f % VPM_FRAME_SLOTS, 500, f == 1 ? 400 : 500 + 40);
        frame(10);
    }
    const std::vector<std::string> be = lines(file("BEILAPerf_"));
    ASSERT_EQ(be.size(), 3u);
    EXPECT_EQ(be[1].substr(0, 17), "000000\t 000000040");
    EXPECT_EQ(be[2].substr(0, 17), "000001\t 000000040") << "end below start: the previous frame's value";
}

}  // namespace
