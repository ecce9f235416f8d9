// Counter, time-stamp and signature dump files written from small capture
// lists on the simulated GPU, compared line by line.
#include "core/chip/hwm_dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/chip/counter_names.h"
#include "core/chip/hwm_dump_writer.h"
#include "core/services/txt_buffer.h"
#include "hwm_test_fixture.h"
#include "platform/testsupport/test_support.h"

namespace {

using Lines = std::vector<std::string>;

Lines splitLines(const std::string& text) {
    Lines out;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

// Column names of a table with a suffix, as a header piece.
std::string columns(const HWM_COUNTER_INFO_V7Q* table, const std::string& suffix = "") {
    std::string s;
    for (; table->mode; ++table) s += std::string(table->name) + suffix + ",";
    return s;
}

std::string repeat(const std::string& piece, int n) {
    std::string s;
    while (n-- > 0) s += piece;
    return s;
}

const std::string kBridgeNames =
    "CSP_MS_TOTAL_GPU_TIMESTAMP,CSP_MS_TOTAL_BUSY_TIME,CSP_MS_QUERY_OCCLUSION,IA_VERTICES_Cnt,IA_PRIMITIVES_Cnt,";

class HwmDumpTest : public hwmtest::HwmServerTest {
protected:
    void SetUp() override {
        HwmServerTest::SetUp();
        dir = root_.root() + "/";
        ASSERT_EQ(mkdir((dir + "DUMP").c_str(), 0700), 0);
        std::snprintf(server->scriptName, sizeof server->scriptName, "run");
        server->counters.frameNumber = 4;
    }

    // Appends a record with a fresh item of the pool; words points at the item.
    template <class Record>
    Record& add(UTL_ARRAYLIST*& list, uint32_t pool, uint32_t driverId, uint32_t** words) {
        if (!list) list = utlArrayListCreate(sizeof(Record), 20);
        Record r{};
        EXPECT_EQ(hwmAllocPoolNew_v7q(server, server->pPool[pool], &r.block, &r.item, driverId), CORE_OK);
        void* cpu = nullptr;
        EXPECT_EQ(hwmAllocPoolGetData_v7q(server, server->pPool[pool], r.block, r.item, &cpu), CORE_OK);
        *words = static_cast<uint32_t*>(cpu);
        const int32_t index = utlArrayListNew(list);
        auto* slot = static_cast<Record*>(utlArrayListGetAt(list, index));
        *slot = r;
        slot->link = UTL_ARRAYLIST_LINK{index, index};
        utlArrayListAdd(list, index, 1);
        return *slot;
    }

    HWM_DRAW_RECORD_V7Q& draw(uint32_t pool, uint32_t drawNumber, uint32_t** words) {
        HWM_DRAW_RECORD_V7Q& r = add<HWM_DRAW_RECORD_V7Q>(
            server->pDrawList, pool,
            pool == HWM_POOL_TIMESTAMP || pool == HWM_POOL_SILA_LIST ? HWM_DRIVERID_ITEM : HWM_DRIVERID_MIU, words);
        r.frameNumber = 4;
        r.drawNumber = drawNumber;
        r.drawType = 36;  // Present
        r.drawLine = 120;
        return r;
    }

    static void put64(uint32_t* words, uint32_t index, uint64_t v) { std::memcpy(words + index, &v, 8); }

    Lines file(const std::string& relative) const { return splitLines(vanta::test::readHostFile(dir + relative)); }
    bool exists(const std::string& relative) const {
        struct stat st;
        return stat((dir + relative).c_str(), &st) == 0;
    }

    uint32_t itemsInUse(uint32_t pool) {
        uint32_t used = 0;
        HWM_ALLOC_POOL_V7Q* p = server->pPool[pool];
        for (uint32_t b = 0; p->pBlockList && b < p->pBlockList->capacity; ++b) {
            auto* block = static_cast<HWM_POOL_BLOCK_V7Q*>(utlArrayListGetAt(p->pBlockList, int32_t(b)));
            if (block && block->pItemList) used += utlArrayListGetCount(block->pItemList);
        }
        return used;
    }

    std::string dir;
};

TEST_F(HwmDumpTest, TimeStampsOfModeThreeHaveNoCmuColumnsAndOneGpc) {
    server->options.ILACounterMode = 3;
    server->sliceMask = 0x001;
    uint32_t* w = nullptr;
    draw(HWM_POOL_TIMESTAMP, 0, &w);
    put64(w, 0, 1000);       // GPU time stamp at the begin
    put64(w, 170, 1750);     // ... and at the end
    w[50] = 7, w[220] = 10;  // first GPC0 counter
    w[88] = 5, w[258] = 2;   // last GPC0 counter (row 38) goes backwards
    hwmDumpTimeStampList_v7q(server);

    const Lines lines = file("DUMP/run_ILAMode3_BRIDGE0004.CSV");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "FrameNum,DrawNum,Type," + kBridgeNames + columns(GPC_COUNTER_INFO_V7Q[3], "_GPC0") + "DrawLineNum");
    // Changes from begin to end: 32-bit counters as signed words.
    EXPECT_EQ(lines[1], "4,0,Present,750,0,0,0,0,3," + repeat("0,", 37) + "-3,120");
    EXPECT_EQ(server->pDrawList, nullptr);
    EXPECT_EQ(itemsInUse(HWM_POOL_TIMESTAMP), 0u);
}

TEST_F(HwmDumpTest, TimeStampsOfModeZeroCarryTheDrawColumnsForEveryGpc) {
    server->options.ILACounterMode = 0;
    server->sliceMask = 0x111;
    uint32_t* w = nullptr;
    HWM_DRAW_RECORD_V7Q& r = draw(HWM_POOL_TIMESTAMP, 0, &w);
    r.vsSegmentExponent = 1, r.psSegmentExponent = 2, r.psMode = 5, r.drawInfo = 6;
    r.vsId = 7, r.psId = 8, r.gsId = 9;
    put64(w, 130, 40), put64(w, 300, 42);  // EU_VS_INVOCATIONS of GPC2
    w[10] = 1, w[180] = 4;                 // VPP_PMC_BUSY
    hwmDumpTimeStampList_v7q(server);

    const Lines lines = file("DUMP/run_ILAMode0_BRIDGE0004.CSV");
    ASSERT_EQ(lines.size(), 2u);
    const HWM_COUNTER_INFO_V7Q* gpc = GPC_COUNTER_INFO_V7Q[0];
    EXPECT_EQ(lines[0], "FrameNum,DrawNum,Type," + kBridgeNames + columns(CMU_COUNTER_INFO_V7Q[0]) +
                            columns(gpc, "_GPC0") + columns(gpc, "_GPC1") + columns(gpc, "_GPC2") +
                            "VsSegmentNum,PsSegmentNum,PsMode,DrawInfo,VsPsID,GsID,DrawLineNum");
    EXPECT_EQ(lines[1], "4,0,Present," + repeat("0,", 5) + "3," + repeat("0,", 36) + repeat("0,", 22) + "2," +
                            repeat("0,", 10) + "2,4,5,6,007008,009,120");
}

TEST_F(HwmDumpTest, FlagTwoWritesAbsoluteBeginAndEndRows) {
    server->options.ILACounterMode = 8;
    server->options.BridgeTimeStampFlag = 2;
    server->sliceMask = 0x001;
    uint32_t* w = nullptr;
    draw(HWM_POOL_TIMESTAMP, 0, &w);
    put64(w, 0, 0x100000000ull), put64(w, 170, 0x100000005ull);
    w[10] = 0xFFFFFFFF, w[180] = 3;  // first CMU counter
    hwmDumpTimeStampList_v7q(server);

    const Lines lines = file("DUMP/run_ILAMode8_BRIDGE0004.CSV");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "4,0,Present,4294967296,0,0,0,0,4294967295," + repeat("0,", 22 + 36) + "120");
    EXPECT_EQ(lines[2], "4,0,Present,4294967301,0,0,0,0,3," + repeat("0,", 22 + 36) + "120");
}

TEST_F(HwmDumpTest, NothingCapturedWritesNoFile) {
    hwmDumpTimeStampList_v7q(server);
    hwmDumpSignature_v7q(server);
    hwmDumpPerDrawSignature_v7q(server);
    EXPECT_FALSE(exists("DUMP/run_ILAMode0_BRIDGE0004.CSV"));
    EXPECT_FALSE(exists("SIG.CSV"));
    EXPECT_FALSE(exists("DUMP/SIG_run_BRIDGE0004.CSV"));
}

TEST_F(HwmDumpTest, LaterDrawsAppendWithoutHeaderAndNeverCreateTheFile) {
    server->options.ILACounterMode = 3;
    server->sliceMask = 0x001;
    uint32_t* w = nullptr;
    draw(HWM_POOL_TIMESTAMP, 3, &w);
    hwmDumpTimeStampList_v7q(server);
    EXPECT_FALSE(exists("DUMP/run_ILAMode3_BRIDGE0004.CSV"));
    EXPECT_EQ(itemsInUse(HWM_POOL_TIMESTAMP), 0u);

    vanta::test::writeHostFile(dir + "DUMP/run_ILAMode3_BRIDGE0004.CSV", "earlier\r\n");
    draw(HWM_POOL_TIMESTAMP, 3, &w);
    hwmDumpTimeStampList_v7q(server);
    const Lines lines = file("DUMP/run_ILAMode3_BRIDGE0004.CSV");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_EQ(lines[1], "4,3,Present," + repeat("0,", 5 + 39) + "120");
}

TEST_F(HwmDumpTest, ScriptNameStaysInsideTheDumpFolder) {
    std::snprintf(server->scriptName, sizeof server->scriptName, "../x/y");
    server->options.ILACounterMode = 3;
    uint32_t* w = nullptr;
    draw(HWM_POOL_TIMESTAMP, 0, &w);
    hwmDumpTimeStampList_v7q(server);
    EXPECT_TRUE(exists("DUMP/.._x_y_ILAMode3_BRIDGE0004.CSV"));
}

TEST_F(HwmDumpTest, EmptyScriptNameNamesTheServer) {
    server->scriptName[0] = 0;
    server->options.ILACounterMode = 3;
    uint32_t* w = nullptr;
    draw(HWM_POOL_TIMESTAMP, 0, &w);
    hwmDumpTimeStampList_v7q(server);
    char name[64];
    std::snprintf(name, sizeof name, "DUMP/%p_ILAMode3_BRIDGE0004.CSV", static_cast<void*>(server));
    EXPECT_TRUE(exists(name));
}

TEST_F(HwmDumpTest, SilaRowsAreEndMinusBeginOf640Counters) {
    server->options.ILACounterMode = HWM_COUNTER_MODE_SILA;
    uint32_t* w = nullptr;
    draw(HWM_POOL_SILA_LIST, 0, &w);
    w[0] = 10, w[640] = 15;   // counter 0
    w[639] = 9, w[1279] = 1;  // counter 639
    hwmDumpTimeStampList_v7q(server);

    char app[HWM_DUMP_PATH_BYTES];
    hwmdump::applicationName(server, app, sizeof app);
    const Lines lines = file(std::string(app) + "_SILA0004.CSV");
    ASSERT_EQ(lines.size(), 2u);
    std::string header = "FrameNum,DrawNum,Type,DrawLineNum,";
    for (int i = 0; i < 640; ++i) header += std::to_string(i) + ",";
    EXPECT_EQ(lines[0], header);
    // Rows begin with the line end; the file ends inside the last row.
    EXPECT_EQ(lines[1], "4,0,Present,120,5," + repeat("0,", 638) + "-8,");
    EXPECT_EQ(itemsInUse(HWM_POOL_SILA_LIST), 0u);
}

TEST_F(HwmDumpTest, MiuRangesPerChannel) {
    server->options.ILACounterMode = HWM_COUNTER_MODE_MIU;
    uint32_t* w = nullptr;
    draw(HWM_POOL_MIU_COUNTER_LIST, 0, &w);
    w[64] = 1, w[16384 + 64] = 3;    // MIU 0 range 0
    w[131] = 0, w[16384 + 131] = 7;  // MIU 1 range 3
    w[2] = 4, w[16384 + 2] = 0;      // MIU 2 range 2
    hwmDumpTimeStampList_v7q(server);

    char app[HWM_DUMP_PATH_BYTES];
    hwmdump::applicationName(server, app, sizeof app);
    const Lines lines = file("DUMP/" + std::string(app) + "_MIU0004.CSV");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "FrameNum,DrawNum,Type,MIU0_Range0,MIU0_Range1,MIU0_Range2,MIU0_Range3,MIU1_Range0,MIU1_Range1,"
              "MIU1_Range2,MIU1_Range3,MIU2_Range0,MIU2_Range1,MIU2_Range2,MIU2_Range3,");
    EXPECT_EQ(lines[1], "4,0,Present,2,0,0,0,0,0,0,7,0,0,-4,0,");
}

TEST_F(HwmDumpTest, MiuCountersByModeAndHalfWithTheCheckCodeInHex) {
    server->options.ILACounterMode = 3;
    server->options.EnableMiuDump = 1;
    uint32_t* w = nullptr;
    HWM_MIU_RECORD_V7Q& r =
        add<HWM_MIU_RECORD_V7Q>(server->pMiuSnapshotList, HWM_POOL_MIU_SNAPSHOT, HWM_DRIVERID_MIU, &w);
    r.frameNumber = 4, r.drawNumber = 0, r.drawType = 47;
    // Channel 0 (base word 64): PCNT_RD, lat_counter0/1 (word 16), max_lat_counter0 (22), check code (30).
    w[64] = 5, w[96] = 12;
    w[80] = 0x00020001, w[112] = 0x00050004;
    w[86] = 0x00090008, w[118] = 0x00030002;
    w[126] = 0xDEADBEEF;
    hwmDumpTimeStampList_v7q(server);

    const Lines lines = file("DUMP/MIU_run_BRIDGE0004.CSV");
    ASSERT_EQ(lines.size(), 2u);
    const HWM_COUNTER_INFO_V7Q* t = hwmMiuCounterInfo();
    EXPECT_EQ(lines[0], "FrameNum,DrawNum,Type," + columns(t, "_Channel_0") + columns(t, "_Channel_1") +
                            columns(t, "_Channel_2"));
    std::string channel0 = "7," + repeat("0,", 15) + "3,3," + repeat("0,", 10) + "2,3,0,0," + repeat("0,", 2) +
                           repeat("0,", 4) + "deadbeef,0,";
    const std::string quiet = repeat("0,", 38) + "0,0,";
    EXPECT_EQ(lines[1], "4,0,3DBlt," + channel0 + quiet + quiet);
    EXPECT_EQ(server->pMiuSnapshotList, nullptr);
    EXPECT_EQ(itemsInUse(HWM_POOL_MIU_SNAPSHOT), 0u);
}

TEST_F(HwmDumpTest, SignaturesStartTheFileAfreshEachCall) {
    uint32_t* w = nullptr;
    for (int i = 0; i < 2; ++i) {
        add<HWM_SIGNATURE_RECORD_V7Q>(server->pSignatureList, HWM_POOL_SIGNATURE, HWM_DRIVERID_ITEM, &w);
        for (uint32_t k = 0; k < 110; ++k) w[k] = 0;
        w[0] = 0xA0 + i, w[109] = 0xABCDEF01;
    }
    hwmDumpSignature_v7q(server);
    Lines lines = file("SIG.CSV");
    ASSERT_EQ(lines.size(), 3u);
    std::string header = "Num,";
    for (uint32_t i = 0; i < HWM_SIGNATURE_REGISTERS; ++i)
        header += std::string(hwmSignatureNames()[i]) + "," + hwmSignatureNames()[i] + ",";
    EXPECT_EQ(lines[0], header);
    EXPECT_EQ(lines[1], "0,0x000000a0," + repeat("0x00000000,", 108) + "0xabcdef01,");
    EXPECT_EQ(lines[2], "1,0x000000a1," + repeat("0x00000000,", 108) + "0xabcdef01,");
    EXPECT_EQ(itemsInUse(HWM_POOL_SIGNATURE), 0u);

    add<HWM_SIGNATURE_RECORD_V7Q>(server->pSignatureList, HWM_POOL_SIGNATURE, HWM_DRIVERID_ITEM, &w);
    hwmDumpSignature_v7q(server);
    EXPECT_EQ(file("SIG.CSV").size(), 2u);
}

TEST_F(HwmDumpTest, PerDrawSignaturesReadTheBufferByDraw) {
    server->options.PerDrawSignatureDump = 1;
    ASSERT_EQ(hwmIssuePerDrawSignature_v7q(server, 28, nullptr), 1u);
    server->counters.drawLine = 33;
    ASSERT_EQ(hwmIssuePerDrawSignature_v7q(server, 29, nullptr), 2u);
    ASSERT_NE(server->perDrawSignature.hAllocation, nullptr);
    uint32_t* buffer = reinterpret_cast<uint32_t*>(memoryOf(&server->perDrawSignature));
    ASSERT_NE(buffer, nullptr);
    for (uint32_t k = 0; k < 48; ++k) buffer[k] = k;

    hwmDumpSignature_v7q(server);  // per-draw signatures go to their own file
    EXPECT_FALSE(exists("SIG.CSV"));
    hwmDumpPerDrawSignature_v7q(server);
    const Lines lines = file("DUMP/SIG_run_BRIDGE0004.CSV");
    ASSERT_EQ(lines.size(), 3u);
    std::string header = "DrawNum, DrawType, DrawLineNum,";
    for (uint32_t i = 0; i < HWM_PER_DRAW_SIGNATURES; ++i)
        header += std::string(hwmPerDrawSignatureNames()[i]) + "," + hwmPerDrawSignatureNames()[i] + ",";
    EXPECT_EQ(lines[0], header);
    std::string row0 = "0,28,0,", row1 = "1,29,33,";
    char word[16];
    for (uint32_t k = 0; k < 24; ++k) {
        std::snprintf(word, sizeof word, "0x%08x,", k);
        row0 += word;
        std::snprintf(word, sizeof word, "0x%08x,", k + 24);
        row1 += word;
    }
    EXPECT_EQ(lines[1], row0);
    EXPECT_EQ(lines[2], row1);
    EXPECT_EQ(server->pSignatureList, nullptr);
}

TEST_F(HwmDumpTest, VideoBandwidthIsEndMinusBeginInTheSmallItem) {
    vanta::test::ScopedCwd cwd(root_.root());
    root_.writeFile("/etc/X11/reg_option.conf", "VYGSZ_VIDEO_VATScriptName, REG_SZ, clip1X\n");
    uint32_t* w = nullptr;
    draw(HWM_POOL_TIMESTAMP, 0, &w);
    put64(w, 0, 100), put64(w, 90, 160);  // GPU time stamp
    w[10] = 2, w[100] = 9;                // first CMU counter of mode 2
    w[50] = 1, w[140] = 2;                // first GPC0 counter of mode 2
    hwmDumpTimeStampList_v7q_video(server);
    EXPECT_EQ(server->options.ILACounterMode, 2u);

    const Lines lines =
        splitLines(vanta::test::readHostFile(root_.root() + "/C:\\vydxvaDump\\hw\\clip1_CspVcpBandWidth.CSV"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "FrameNum,DrawNum,Type," + kBridgeNames + columns(CMU_COUNTER_INFO_V7Q[2]) +
                            columns(GPC_COUNTER_INFO_V7Q[2], "_GPC0"));
    EXPECT_EQ(lines[1], "4,0,Present,60,0,0,0,0,7," + repeat("0,", 39) + "1," + repeat("0,", 39));
}

// ---- The shared writers.

TEST(HwmDumpData, BufferedTextGoesOutWhenFullAndOnFlush) {
    vanta::test::TempDir dir;
    const std::string path = dir.file("out.csv");
    BufferStr* buffer = nullptr;
    BufferInit(&buffer, 8);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(hwmDumpDataFile(buffer, path.c_str(), "head", 0, 0, 0), 1u);  // unbuffered: a new file
    EXPECT_EQ(hwmDumpDataFile(buffer, path.c_str(), "abcde", 0, 1, 0), 5u);
    EXPECT_EQ(vanta::test::readHostFile(path), "head");
    EXPECT_EQ(hwmDumpDataFile(buffer, path.c_str(), "fghi", 0, 1, 0), 4u);  // does not fit: abcde goes out
    EXPECT_EQ(vanta::test::readHostFile(path), "headabcde");
    EXPECT_EQ(hwmDumpDataFile(buffer, path.c_str(), "0123456789", 0, 1, 1), 1u);  // larger than the buffer
    EXPECT_EQ(vanta::test::readHostFile(path), "headabcdefghi0123456789");
    EXPECT_EQ(buffer->used, 0u);
    EXPECT_EQ(hwmDumpDataFile(buffer, path.c_str(), "new", 0, 0, 0), 1u);
    EXPECT_EQ(vanta::test::readHostFile(path), "new");
    BufferDeinit(&buffer);
}

TEST(HwmDumpData, CounterFilesAppendOnlyToExistingFiles) {
    vanta::test::TempDir dir;
    const std::string path = dir.file("c.csv");
    EXPECT_EQ(osDumpDataFileForCounter(path.c_str(), "x", 0, 1), 0u);
    EXPECT_EQ(osDumpDataFileForCounter(path.c_str(), "ab", 0, 0), 1u);
    EXPECT_EQ(osDumpDataFileForCounter(path.c_str(), "cd", 1, 1), 1u);
    EXPECT_EQ(vanta::test::readHostFile(path), "abc");
}

// ---- C-model counters.

class HwmCModelDumpTest : public HwmDumpTest {
protected:
    void SetUp() override {
        HwmDumpTest::SetUp();
        std::snprintf(server->options.CModelCounter_Dump_Path, REG_OPTION_TEXT_SIZE, "%s", dir.c_str());
        set.descCount = 2;
        set.maxInstances = 2;
        set.valueCount = 5;
        set.desc = desc;
        set.subNames = subs;
        set.values = values;
        server->cmodelCounters.pSet = &set;
    }

    HWM_CMODEL_COUNTER_DESC_V7Q desc[2] = {
        {"CSP_NUMOF_INDEX", 0, 1, 0, 1, 0, HWM_CMODEL_VALUE_ABSOLUTE},
        {"TU_REQ", 1, 2, 1, 2, 1, 0},  // two instances of two sub-values, changes since the begin
    };
    const char* subs[2] = {"rd", "wr"};
    uint32_t values[5] = {11, 1, 2, 3, 4};
    HWM_CMODEL_COUNTER_SET_V7Q set{};
};

TEST_F(HwmCModelDumpTest, RowsGiveAbsoluteValuesOrChangesSinceTheBegin) {
    hwmBeginDumpCModelCounter(server);
    values[0] = 12, values[1] = 5, values[4] = 1;
    hwmEndDumpCModelCounter(server, 0);
    hwmEndDumpCModelCounter(server, 0);
    const Lines lines = file("run_frame0.csv");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Index,CSP_NUMOF_INDEX,TU_REQ[0][rd],TU_REQ[0][wr],TU_REQ[1][rd],TU_REQ[1][wr],");
    EXPECT_EQ(lines[1], "0,12,4,0,0,3,");
    EXPECT_EQ(lines[2], "1,12,4,0,0,3,");

    hwmDumpCModelCounter(server);  // appends to frame 0, then counts the frame
    EXPECT_EQ(file("run_frame0.csv").back(), "2,12,4,0,0,3,");
    hwmEndDumpCModelCounter(server, 0);
    EXPECT_EQ(file("run_frame1.csv").size(), 2u);
}

TEST_F(HwmCModelDumpTest, NoSetNoFile) {
    server->cmodelCounters.pSet = nullptr;
    hwmBeginDumpCModelCounter(server);
    hwmDumpCModelCounter(server);
    hwmGRDPDumpCModelCounter(server);
    EXPECT_FALSE(exists("run_frame0.csv"));
}

}  // namespace
