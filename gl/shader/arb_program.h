// ARB assembly programs (vertex and fragment): the program record, the
// context's bindings, environment and local parameters, and the error state
// glGetString(GL_PROGRAM_ERROR_STRING_ARB) reads. Every program owns a hidden
// GLSL program object that carries its hardware code, so the draw path and
// the stage selection treat it like any other program.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;

// Target indices; every other target value is invalid.
enum : uint32_t {
    kArbVertexTarget = 0,
    kArbFragmentTarget = 1,
};
constexpr uint32_t kArbTargets = 2;
constexpr uint32_t kGlVertexProgramArb = 0x8620;
constexpr uint32_t kGlFragmentProgramArb = 0x8804;
constexpr uint32_t kGlProgramFormatAsciiArb = 0x8875;
// Slots of the parameter arrays; the limits the checks use are smaller.
constexpr uint32_t kArbParameterSlots = 256;
constexpr uint32_t kArbErrorTextBytes = 2048;
// Texture units a fragment program's target table covers.
constexpr uint32_t kArbUnitTargets = 16;

// The target index of a GL target, or kArbTargets for any other value.
inline uint32_t arbTargetIndex(uint32_t target) {
    return target == kGlVertexProgramArb     ? kArbVertexTarget
           : target == kGlFragmentProgramArb ? kArbFragmentTarget
                                             : kArbTargets;
}

enum : uint32_t {
    kArbFlagDeletePending = 0x1,
    kArbStateHasString = 0x1,
    kArbStateValid = 0x4,
};

// What the last translation's code holds, as glGetProgramivARB answers it
// (the ARB and the native counts alike: the code is the program's own,
// instruction for instruction).
struct ArbProgramCounts {
    uint32_t instructions, aluInstructions, texInstructions, texIndirections;
    uint32_t temporaries, parameters, attribs, addressRegisters;
};

struct ArbProgram {
    int32_t refCount;  // bindings of contexts that hold the program (not for name 0)
    uint32_t stringCount;
    uint32_t flags;        // kArbFlag*
    uint32_t localSerial;  // raised by every change of a local parameter
    void* hwRecord;        // the hardware layer's record (BindProgramARB / DeleteProgramARB)
    uint32_t name;         // 0 for a context's two default programs
    uint32_t format;
    uint32_t target;  // index, fixed at creation
    uint32_t state;   // kArbState*
    char* text;       // the last string, zero byte added
    int32_t textLength;
    float localParameters[kArbParameterSlots][4];
    char errorText[kArbErrorTextBytes];  // left by the compile hook, not necessarily terminated
    int32_t errorPosition;
    uint32_t underNativeLimits;  // 0 when the compiler ran out of a resource
    uint32_t nativeInstructionCount;
    ArbProgramCounts counts;
    uint32_t hiddenProgramName;
    // What the last translation found: the input mask word, three 3-bit
    // component counts per vertex attribute, and which of the colours, the
    // fog coordinate and the point size a vertex program writes or a
    // fragment program reads.
    uint32_t inputMask;
    uint32_t attributeSizes;
    uint32_t unitTargets[kArbUnitTargets];  // per texture unit: 0 unused, else the target class 1-5
    uint32_t usedUnits;
    uint8_t colourOutputs[4];  // primary and secondary, front and back
    uint8_t fogOutput;
    uint8_t pointSizeOutput;
    uint8_t primaryColourInput;
    uint8_t secondaryColourInput;
    uint8_t fogInput;
};

// The context's part. The error string itself is the context's
// `programErrorString` (kArbErrorTextBytes, made here, freed with the
// context).
struct ArbProgramState {
    ArbProgram* bound[kArbTargets];  // never null: a default program when nothing else is bound
    ArbProgram defaults[kArbTargets];
    float envParameters[kArbTargets][kArbParameterSlots][4];
    uint64_t envChanged[kArbTargets][kArbParameterSlots / 64];
    // The bound program's locals as the hardware layer reads them, and the
    // serial of the program whose locals they are.
    float localParameterCopy[kArbTargets][kArbParameterSlots][4];
    uint64_t localChanged[kArbTargets][kArbParameterSlots / 64];
    uint32_t localSerial[kArbTargets];
    int32_t errorPosition;                 // -1 when the last string compiled
    uint8_t vertexActive, fragmentActive;  // the last answers of the enable tests
};

// Per-target limits of the context.
struct ArbTargetLimits {
    uint32_t envParameters, localParameters, parameters, temporaries, addressRegisters, nativeInstructions;
};
ArbTargetLimits arbTargetLimits(const GLContext* context, uint32_t target);

// Context set-up, teardown and object sharing: gl/shader/context_modules.h.
// A context that adopts another's shader/program table gives its default
// programs new hidden program objects there (the old table went with their
// old ones).
void renewDefaultArbHiddenPrograms(GLContext* context);
void initArbProgram(GLContext* context, ArbProgram* program, uint32_t target, uint32_t name);

void implGenProgramsARB(GLContext* context, int32_t n, uint32_t* names);
void implDeleteProgramsARB(GLContext* context, int32_t n, const uint32_t* names);
bool implIsProgramARB(GLContext* context, uint32_t name);
void implBindProgramARB(GLContext* context, uint32_t target, uint32_t name);
// `program` is the bound program of the target.
void implProgramStringARB(GLContext* context, uint32_t target, uint32_t format, int32_t length, const void* string,
                          ArbProgram* program);

// The parameter setters take the GL target and check it and the index.
void implProgramEnvParameter4f(GLContext* context, uint32_t target, uint32_t index, const float* values);
void implProgramEnvParameter4d(GLContext* context, uint32_t target, uint32_t index, const double* values);
void implProgramEnvParameters4fv(GLContext* context, uint32_t target, uint32_t index, int32_t count,
                                 const float* values);
void implProgramLocalParameter4f(GLContext* context, uint32_t target, uint32_t index, const float* values);
void implProgramLocalParameter4d(GLContext* context, uint32_t target, uint32_t index, const double* values);
void implProgramLocalParameters4fv(GLContext* context, uint32_t target, uint32_t index, int32_t count,
                                   const float* values);
// Reads by target index; the entries check the index.
void implGetProgramEnvParameterfv(GLContext* context, uint32_t target, uint32_t index, float* out);
void implGetProgramEnvParameterdv(GLContext* context, uint32_t target, uint32_t index, double* out);
void implGetProgramLocalParameterfv(GLContext* context, uint32_t target, uint32_t index, float* out);
void implGetProgramLocalParameterdv(GLContext* context, uint32_t target, uint32_t index, double* out);

// The bound program of a target index.
ArbProgram* arbBoundProgram(GLContext* context, uint32_t target);
// The target's enable is on and its bound program compiled; the answer is
// kept in the context.
bool isArbVertexProgramActive(GLContext* context);
bool isArbFragmentProgramActive(GLContext* context);
// GL_PROGRAM_ERROR_POSITION_ARB: -1 when the last string compiled.
int32_t arbErrorPosition(GLContext* context);
// The hidden program object of an ARB program, or null.
ProgramObject* arbHiddenProgram(GLContext* context, const ArbProgram* program);
