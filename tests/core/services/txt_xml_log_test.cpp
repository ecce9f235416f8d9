#include <gtest/gtest.h>

#include <string>

#include "core/services/txt_xml_log.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::readHostFile;

const std::string kHeader =
    "<?xml version=\"1.0\" ?>\r\n"
    "<?xml-stylesheet type=\"text/xsl\" href=\"test.xslt\" ?>\r\n";

class XmlLogTest : public ::testing::Test {
protected:
    vanta::test::TempDir dir_;
    std::string path_ = dir_.file("run.cml");
};

TEST_F(XmlLogTest, ConstructorEmptiesFileAndWritesHeaders) {
    vanta::test::writeHostFile(path_, "old contents that must go\n");
    GPUXMLLog log(path_.c_str());
    EXPECT_EQ(readHostFile(path_), kHeader);
}

TEST_F(XmlLogTest, DrawBeforeFrameOpensFrameZeroAndNests) {
    GPUXMLLog log(path_.c_str());
    log.DumpDeviceBeginInfo(12, 0xDEAD, "scene.vsc");
    EXPECT_EQ(log.DumpDrawBegin("draw.cpp", 42, 3, 1, 0, 36, 1), 1);
    log.DumpSingleCounter("IU_WORKLOAD", 7);
    log.DumpDrawEnd();
    log.DumpFrameEnd();
    log.DumpDeviceEndInfo();
    EXPECT_EQ(readHostFile(path_),
              kHeader +
                  "<Device chip=\"Vanta7000\" API=\"DX11\" ScriptName=\"scene.vsc\">\r\n"
                  "    <Frame Index=\"0\">\r\n"
                  "        <Draw File=\"draw.cpp\" Line=\"42\" Type=\"Draw\" PTType=\"TriangleList\"  DrawIndex=\"0\"  "
                  "Indexed=\"1\" Instanceed=\"0\" IndexCount=\"36\" InstanceCount=\"1\" >\r\n"
                  "            <Counter Type=\"CModel\" Name=\"IU_WORKLOAD\">7</Counter>\r\n"
                  "        </Draw>\r\n"
                  "    </Frame>\r\n"
                  "</Device>\r\n");
}

TEST_F(XmlLogTest, DrawIndicesCountAcrossFrames) {
    GPUXMLLog log(path_.c_str());
    EXPECT_EQ(log.DumpFrameBegin(), 1);
    EXPECT_EQ(log.DumpDrawBegin("a", 1, 0, 0, 0, 0, 0), 1);
    log.DumpDrawEnd();
    log.DumpFrameEnd();
    EXPECT_EQ(log.DumpFrameBegin(), 2);
    EXPECT_EQ(log.DumpDrawBegin("a", 2, 11, 0, 0, 0, 0), 2);
    const std::string text = readHostFile(path_);
    EXPECT_NE(text.find("<Frame Index=\"1\">"), std::string::npos);
    EXPECT_NE(text.find("PTType=\"PatchList\"  DrawIndex=\"1\""), std::string::npos);
    EXPECT_EQ(text.find("<Frame Index=\"2\">"), std::string::npos);
}

TEST_F(XmlLogTest, CounterElements) {
    GPUXMLLog log(path_.c_str());
    log.DumpCounterBegin("GPC");
    log.DumpCounterNodeBegin("TU");
    log.DumpNodeBegin("Pipe", 2);
    log.DumpSingleNode("Req", 3, 4000000000ul);
    log.DumpCounterShaderStage(4, 9);
    log.DumpCounterSliceBegin(1, 1, 5);
    log.DumpCounterSliceBegin(2, 0, 0);
    log.DumpCounterSliceEnd();
    log.DumpNodeEnd("Pipe");
    log.DumpCounterNodeEnd();
    log.DumpCounterEnd();
    EXPECT_EQ(readHostFile(path_), kHeader +
                                       "<Counter Type=\"CModel\" Name=\"GPC\">\r\n"
                                       "    <CModelModule name=\"TU\">\r\n"
                                       "        <Pipe Index=\"2\">\r\n"
                                       "            <Req Index=\"3\">4000000000</Req>\r\n"
                                       "            <Stage  Name=\"PS\">9</Stage>\r\n"
                                       "            <Slice  Index=\"1\">5</Slice>\r\n"
                                       "            <Slice  Index=\"2\">\r\n"
                                       "            </Slice>\r\n"
                                       "        </Pipe>\r\n"
                                       "    </CModelModule>\r\n"
                                       "</Counter>\r\n");
}

TEST_F(XmlLogTest, ApiNamesAndOutOfRangeIndices) {
    GPUXMLLog log(path_.c_str());
    const struct {
        uint32_t kind;
        const char* name;
    } apis[] = {{10, "DX10"}, {11, "DX10.1"}, {12, "DX11"}, {13, "DX11.1"}, {9, "Unknown"}, {14, "Unknown"}};
    for (const auto& a : apis) {
        log.DumpDeviceBeginInfo(a.kind, 0, "s");
        log.DumpDeviceEndInfo();
        EXPECT_NE(readHostFile(path_).find(std::string("API=\"") + a.name + "\" ScriptName=\"s\">\r\n</Device>"),
                  std::string::npos)
            << a.kind;
    }
    log.DumpCounterShaderStage(6, 1);
    log.DumpDrawBegin("f", 1, 12, 0, 0, 0, 0);
    const std::string text = readHostFile(path_);
    EXPECT_NE(text.find("<Stage  Name=\"Unknown\">1</Stage>"), std::string::npos);
    EXPECT_NE(text.find("PTType=\"Unknown\""), std::string::npos);
}

TEST_F(XmlLogTest, LongLinesAreCutAndUnbalancedClosesDoNotUnderflow) {
    GPUXMLLog log(path_.c_str());
    const std::string longName(400, 'n');
    log.LogFile(GPUXMLLog::kSingle, "%s", longName.c_str());
    log.DumpEndToken("x");  // nothing open
    log.DumpNodeBegin("y", 0);
    EXPECT_EQ(readHostFile(path_), kHeader + std::string(255, 'n') + "\r\n</x>\r\n<y Index=\"0\">\r\n");
}

}  // namespace
