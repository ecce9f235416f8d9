// The XML counter log: the simulation model's counters for every frame and
// draw, written as an indented XML file that a stylesheet ("test.xslt") turns
// into a report. Every line is appended to the file as soon as it is made, so
// a log cut short by a crash is still readable up to the last draw.
#pragma once

#include <cstdint>

// A counter log of the device. The server holds one only while the
// simulation model's dump switch is set.
class GPULog {
public:
    virtual void DumpDeviceBeginInfo(uint32_t apiKind, uint32_t unused, const char* scriptName) = 0;
    virtual void DumpDeviceEndInfo() = 0;
    virtual ~GPULog() = default;
};

class GPUXMLLog : public GPULog {
public:
    // Kinds of LogFile lines.
    enum LineKind : uint32_t { kOpen = 0, kClose = 1, kSingle = 2 };

    // Creates or empties the file and writes the XML and stylesheet headers.
    explicit GPUXMLLog(const char* fileName);
    GPUXMLLog(const GPUXMLLog&) = delete;
    GPUXMLLog& operator=(const GPUXMLLog&) = delete;

    // API kind 10 "DX10", 11 "DX10.1", 12 "DX11", 13 "DX11.1", others "Unknown".
    void DumpDeviceBeginInfo(uint32_t apiKind, uint32_t unused, const char* scriptName) override;
    void DumpDeviceEndInfo() override;

    int DumpFrameBegin();  // returns the number of frames opened
    void DumpFrameEnd();
    // Opens a frame first when none was opened yet; returns the number of draws opened.
    int DumpDrawBegin(const char* sourceFile, int line, uint32_t primitiveType, int indexed, int instanced,
                      int indexCount, int instanceCount);
    void DumpDrawEnd();
    void DumpCounterBegin(const char* name);
    void DumpCounterEnd();
    void DumpCounterNodeBegin(const char* name);
    void DumpCounterNodeEnd();
    void DumpNodeBegin(const char* name, int index);
    void DumpNodeEnd(const char* name);
    void DumpSingleNode(const char* name, int index, unsigned long value);
    void DumpSingleCounter(const char* name, unsigned long value);
    void DumpCounterShaderStage(uint32_t stage, unsigned long value);  // 0 VS, 1 HS, 2 DS, 3 GS, 4 PS, 5 CS
    void DumpCounterSliceBegin(int index, int single, unsigned long value);
    void DumpCounterSliceEnd();
    void DumpEndToken(const char* name);
    // The common writer: indents, formats (at most 255 characters) and ends
    // the line with "\r\n".
    void LogFile(uint32_t kind, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    char fileName_[4096];
    int indent_ = 0;
    int frameCount_ = 0;
    int drawIndex_ = 0;
};
