#include "core/services/txt_xml_log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/services/os.h"

namespace {

// Indexed by the draw record's primitive type.
constexpr std::array<const char*, 12> kPrimitiveNames = {
    "PointList",    "LineList",        "LineStrip",        "TriangleList", "TriangleStrip", "LineListAdj",
    "LineStripAdj", "TriangleListAdj", "TriangleStripAdj", "LineLoop",     "TriangleFan",   "PatchList",
};

constexpr std::array<const char*, 6> kStageNames = {"VS", "HS", "DS", "GS", "PS", "CS"};

constexpr int kIndentStep = 4;

const char* apiName(uint32_t kind) {
    switch (kind) {
    case 10: return "DX10";
    case 11: return "DX10.1";
    case 12: return "DX11";
    case 13: return "DX11.1";
    default: return "Unknown";
    }
}

template <size_t N>
const char* nameAt(const std::array<const char*, N>& names, uint32_t index) {
    return index < N ? names[index] : "Unknown";
}

const char* text(const char* s) { return s ? s : ""; }

}  // namespace

GPUXMLLog::GPUXMLLog(const char* fileName) {
    std::snprintf(fileName_, sizeof(fileName_), "%s", text(fileName));
    osDumpDataFile(fileName_, "<?xml version=\"1.0\" ?>\r\n", 0, 0);
    osDumpDataFile(fileName_, "<?xml-stylesheet type=\"text/xsl\" href=\"test.xslt\" ?>\r\n", 0, 1);
}

void GPUXMLLog::LogFile(uint32_t kind, const char* format, ...) {
    if (kind == kClose) indent_ = indent_ >= kIndentStep ? indent_ - kIndentStep : 0;
    if (indent_ > 0) {
        static constexpr char kSpaces[] = "                                                                ";
        for (int left = indent_; left > 0;) {
            const int n = left < int(sizeof(kSpaces) - 1) ? left : int(sizeof(kSpaces) - 1);
            osDumpDataFile(fileName_, kSpaces, uint32_t(n), 1);
            left -= n;
        }
    }
    if (kind == kOpen) indent_ += kIndentStep;

    char line[256 + 2];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, 256, format, args);
    va_end(args);
    if (n < 0) n = 0;
    if (n > 255) n = 255;
    line[n] = '\r';
    line[n + 1] = '\n';
    osDumpDataFile(fileName_, line, uint32_t(n + 2), 1);
}

void GPUXMLLog::DumpDeviceBeginInfo(uint32_t apiKind, uint32_t /*unused*/, const char* scriptName) {
    LogFile(kOpen, "<Device chip=\"Vanta7000\" API=\"%s\" ScriptName=\"%s\">", apiName(apiKind), text(scriptName));
}

void GPUXMLLog::DumpDeviceEndInfo() { DumpEndToken("Device"); }

int GPUXMLLog::DumpFrameBegin() {
    LogFile(kOpen, "<Frame Index=\"%d\">", frameCount_);
    return ++frameCount_;
}

void GPUXMLLog::DumpFrameEnd() { DumpEndToken("Frame"); }

int GPUXMLLog::DumpDrawBegin(const char* sourceFile, int line, uint32_t primitiveType, int indexed, int instanced,
                             int indexCount, int instanceCount) {
    if (frameCount_ == 0) DumpFrameBegin();
    LogFile(kOpen,
            "<Draw File=\"%s\" Line=\"%d\" Type=\"Draw\" PTType=\"%s\"  DrawIndex=\"%d\"  Indexed=\"%d\" "
            "Instanceed=\"%d\" IndexCount=\"%d\" InstanceCount=\"%d\" >",
            text(sourceFile), line, nameAt(kPrimitiveNames, primitiveType), drawIndex_, indexed, instanced, indexCount,
            instanceCount);
    return ++drawIndex_;
}

void GPUXMLLog::DumpDrawEnd() { DumpEndToken("Draw"); }

void GPUXMLLog::DumpCounterBegin(const char* name) {
    LogFile(kOpen, "<Counter Type=\"CModel\" Name=\"%s\">", text(name));
}

void GPUXMLLog::DumpCounterEnd() { DumpEndToken("Counter"); }

void GPUXMLLog::DumpCounterNodeBegin(const char* name) { LogFile(kOpen, "<CModelModule name=\"%s\">", text(name)); }

void GPUXMLLog::DumpCounterNodeEnd() { DumpEndToken("CModelModule"); }

void GPUXMLLog::DumpNodeBegin(const char* name, int index) { LogFile(kOpen, "<%s Index=\"%d\">", text(name), index); }

void GPUXMLLog::DumpNodeEnd(const char* name) { DumpEndToken(name); }

void GPUXMLLog::DumpSingleNode(const char* name, int index, unsigned long value) {
    LogFile(kSingle, "<%s Index=\"%d\">%lu</%s>", text(name), index, value, text(name));
}

void GPUXMLLog::DumpSingleCounter(const char* name, unsigned long value) {
    LogFile(kSingle, "<Counter Type=\"CModel\" Name=\"%s\">%lu</Counter>", text(name), value);
}

void GPUXMLLog::DumpCounterShaderStage(uint32_t stage, unsigned long value) {
    LogFile(kSingle, "<Stage  Name=\"%s\">%lu</Stage>", nameAt(kStageNames, stage), value);
}

void GPUXMLLog::DumpCounterSliceBegin(int index, int single, unsigned long value) {
    if (single)
        LogFile(kSingle, "<Slice  Index=\"%d\">%lu</Slice>", index, value);
    else
        LogFile(kOpen, "<Slice  Index=\"%d\">", index);
}

void GPUXMLLog::DumpCounterSliceEnd() { DumpEndToken("Slice"); }

void GPUXMLLog::DumpEndToken(const char* name) { LogFile(kClose, "</%s>", text(name)); }
