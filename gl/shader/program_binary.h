// Program binaries: the blob glGetProgramBinary returns and glProgramBinary
// accepts, in the context's one binary format (0x13FF): a header of twelve
// words, the program's stage part, the hardware layer's part (the device's
// identifier word) and the GLSL library's part. Each program caches the
// parts of its blob until its next link. Also the per-shader step of
// glShaderBinary, whose formats the context offers none of.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;
struct ShaderObject;

constexpr uint32_t kProgramBinaryFormat = 0x13FF;

// The blob's header, at offset 0, all words little-endian.
struct ProgramBinaryHeader {
    uint32_t blobFormat;
    uint32_t blobVersion;
    uint32_t namesPartLength;  // the capture names after the library's part; 0 for none
    uint32_t fillByte;         // the low byte fills the gaps between the parts
    uint32_t partGap;
    uint32_t totalLength;
    uint32_t stagePartLength;
    uint32_t stagePartOffset;
    uint32_t hwPartLength;
    uint32_t hwPartOffset;
    uint32_t compilerPartLength;
    uint32_t compilerPartOffset;
};
static_assert(sizeof(ProgramBinaryHeader) == 48);

// The stage part: the program's attached-shader count and its six stage
// presence bytes (vertex, geometry, fragment, tessellation control,
// tessellation evaluation, compute).
struct ProgramBinaryStages {
    uint32_t attachedCount;
    uint8_t present[6];
    uint8_t padding[2];
};
static_assert(sizeof(ProgramBinaryStages) == 12);
// padding[0]: the program was linked separable.
constexpr uint8_t kStagesSeparable = 1;
// padding[0]: the program captured its outputs in separate buffers.
constexpr uint8_t kStagesXfbSeparate = 2;

constexpr uint32_t kProgramBinaryHeaderBytes = 48;
constexpr uint32_t kProgramBinaryStagesOffset = 48;
constexpr uint32_t kProgramBinaryFixedBytes = kProgramBinaryStagesOffset + sizeof(ProgramBinaryStages);

// Bits of outOfDate: the parts to make again before the next save.
enum : uint8_t {
    kBinaryHeaderOutOfDate = 1,
    kBinaryStagesOutOfDate = 2,
    kBinaryHwPartOutOfDate = 4,
    kBinaryCompilerPartOutOfDate = 8,
    kBinaryAllOutOfDate = 15,
};

// A program's cache of its blob.
struct ProgramBinaryInfo {
    ProgramBinaryHeader header;
    ProgramBinaryStages stages;
    void* hwPart;  // the hardware layer's, freed through it
    uint8_t* compilerData;
    uint32_t compilerDataCapacity;
    // The capture names of the last link or load, as the names part
    // carries them; namesLost when they could not be kept.
    uint8_t* namesPart;
    uint32_t namesPartLength;
    uint8_t namesLost;
    uint8_t outOfDate;
};

bool isProgramBinaryFormat(const GLContext* context, uint32_t format);
bool isShaderBinaryFormat(const GLContext* context, uint32_t format);
// The program's binary-info record, made on first need with every part out
// of date; false without memory.
bool ensureProgramBinaryInfo(GLContext* context, ProgramObject* program);
// Frees the record and what it holds.
void freeProgramBinaryInfo(ProgramObject* program);
// A link replaced the program: every part is made again at the next save.
void programBinaryLinked(ProgramObject* program);
// Keeps the capture names the program holds now, the ones its link (or
// binary load) lays the capture out by, for the next save: names recorded
// later wait for the next link, in the binary as in the program.
void programBinaryKeepCaptureNames(GLContext* context, ProgramObject* program);
// GL_PROGRAM_BINARY_LENGTH: the blob's total length (0 for a program
// without a record).
uint32_t getProgramBinaryLength(GLContext* context, ProgramObject* program);
// Refreshes the out-of-date parts and copies the blob out; each output may
// be null. The entry has checked that bufSize holds the blob.
void implGetProgramBinary(GLContext* context, ProgramObject* program, int32_t bufSize, int32_t* length,
                          uint32_t* binaryFormat, void* binary);
// Restores the program from a blob; a blob that does not load leaves the
// program unlinked, which is the only trace of the failure.
void implProgramBinary(GLContext* context, ProgramObject* program, uint32_t binaryFormat, const void* binary,
                       int32_t length);
bool loadProgramBinary(GLContext* context, ProgramObject* program, const void* binary, uint32_t length);
// The per-shader step of glShaderBinary: the blob's record of the shader's
// type, if any, compiled by the library; false when the library refuses it
// or the record points outside the blob.
bool shaderBinaryToShader(ShaderObject* shader, const void* blob, uint32_t length);
