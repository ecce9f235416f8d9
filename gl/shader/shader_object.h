// GLSL shader and program objects. Shaders, programs and program pipelines
// live in one name table per share group; every record starts with the same
// head (the named-object head the debug labels use, the use count and the
// kind), which is how the table's one delete callback tells them apart.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "gl/context/named_object.h"
#include "gl/shader/glsl_compiler_interface.h"
#include "gl/shader/glsl_version_line.h"

struct GLContext;
struct ProgramPipelineObject;

enum : uint32_t {
    kObjectKindShader = 0,
    kObjectKindProgram = 1,
    kObjectKindPipeline = 2,
};

// The leading fields every record of the shader/program name table shares.
struct ShaderProgramHead {
    NamedObject head;
    uint32_t refCount;  // 0 for a shader; a program's uses as a current program
    uint32_t kind;
};

struct ShaderObject {
    NamedObject head;
    uint32_t refCount;
    uint32_t kind;
    OglCompilerHandle compilerShader;  // never 0 for a live shader
    uint32_t type;                     // GL_VERTEX_SHADER ...
    uint8_t deletePending;             // deleted while attached
    uint8_t compileStatus;
    uint8_t generated;  // the pass-through tessellation-control shader a link made
    uint8_t readsPatchVerticesIn;
    uint32_t attachCount;  // programs the shader is attached to
    uint8_t compileRequested;
    uint32_t sourceChecksum;  // of the text last handed over under deduplication
    uint8_t sourceChanged;
    uint32_t extraWord0;
    uint32_t extraWord1;
    // The language version the #version line of the source names (major *
    // 100 + minor; 110 without one), and that of the text last compiled.
    uint16_t sourceVersion;
    uint16_t compiledVersion;
};

struct UniformStorageHolder;

// A compiled stage binary the library hands out after a link.
struct StageBinary {
    uint8_t* data;
    uint32_t size;
};

// Per texture unit and stage: how many samplers of each target class use
// the unit, and the classes seen.
struct UnitUsage {
    uint8_t classCount[16];
    uint32_t classMask;
};

constexpr uint32_t kProgramStorageSlots = 17;
constexpr uint32_t kProgramSamplerSlots = 16;
constexpr uint32_t kShaderSlotsStep = 32;

struct ProgramObject {
    NamedObject head;
    uint32_t refCount;
    uint32_t kind;
    OglCompilerHandle compilerProgram;
    uint8_t deletePending;
    uint8_t linkStatus;
    uint8_t separable;
    uint8_t binaryRetrievableHint;
    // The hint as the last link or binary load took it: the one queries
    // report (a new hint waits for the next link).
    uint8_t linkedRetrievableHint;
    // Bit 0: the library refused validation; bit 1: no hardware code could
    // be made; bit 2: two samplers of different targets share a unit.
    uint32_t validateFlags;
    uint32_t shaderCapacity;
    uint32_t attachedCount;
    ShaderObject** attachedShaders;  // null slots are free
    uint8_t hasVertex, hasGeometry, hasFragment, hasTessControl, hasTessEval, hasCompute;
    uint32_t geometryVerticesOut;
    uint32_t geometryInputType;
    uint32_t geometryOutputType;
    uint32_t tessEvalPrimitiveMode;  // GL_TRIANGLES, GL_QUADS or GL_ISOLINES
    uint8_t tessEvalPointMode;
    uint8_t internal;  // a context's own program: no shaders, no library program
    // Uniform storages, sampler units and location maps the post-link
    // builders fill; per-stage arrays in the link-information stage order.
    UniformStorageHolder* uniformHolders[kLinkStageCount][kProgramStorageSlots];
    uint64_t uniformHolderWords[kLinkStageCount][kProgramStorageSlots];
    uint64_t uniformStorageBytes[kLinkStageCount][kProgramStorageSlots];
    uint32_t uniformSlotCount[kLinkStageCount];
    uint64_t unitStageMask[kLinkStageCount][2];
    UnitUsage unitUsage[kLinkTextureUnitCount][kLinkStageCount];
    uint32_t samplerUnits[kLinkStageCount][kProgramSamplerSlots];
    uint64_t samplerUnitSerial;
    // The last sampler-target check of a draw: the state serial and sampler
    // unit serial it ran at (a state serial of 0: none) and whether two
    // samplers of different targets shared a unit.
    uint32_t samplerCheckStateSerial;
    uint64_t samplerCheckUnitSerial;
    uint8_t samplerCheckConflict;
    uint32_t activeAttribMask;
    uint32_t activeInputMask;
    // The fixed-function program only: the attributes glBegin/glEnd vertices
    // keep per vertex for it (the compiled stage's activeInputMask is set at
    // validation, after the vertices were collected).
    uint32_t immediateInputMask;
    uint32_t attribLocationMask;
    int32_t* attribLocations;  // 32 entries
    // A vertex program that reads the current attribute values through
    // constants of its own: the draw binds no current-value block for it.
    uint8_t currentValuesInConstants;
    int32_t* fragDataLocations;
    uint32_t fragDataLocationCount;  // the context's colour draw buffers
    ProgramLinkInfo* linkInfo;
    void* hwProgram;
    uint32_t stateSerial;  // renewed by every link, binary load and relink (advanceProgramStateSerial); 0 never
    // The links of this program: glLinkProgram, a binary loaded, a
    // pipeline's relink of its merged program. A pipeline rebuilds when a
    // stage program's count is not the one it built with. (The caches of
    // the state validation key on stateSerial instead, which no program
    // shares, as a program made under a freed name would share a count.)
    uint32_t linkCount;
    uint8_t linkedOnce;
    uint8_t relinked;
    uint8_t linkedSeparable, linkedVertex, linkedFragment, linkedTessControl, linkedTessEval, linkedGeometry,
        linkedCompute;
    StageBinary vertexBinary, fragmentBinary, tessControlBinary, tessEvalBinary;
    uint32_t geometryPrimInfo[5];
    uint32_t tessPrimInfo[3];
    StageBinary geometryBinary, computeBinary;
    uint8_t initialising;
    void* binaryInfo;                      // program-binary cache record
    ProgramPipelineObject* pipelineOwner;  // the pipeline a merged program serves
    void* binaryHeader;                    // the hardware layer's header word of the program's binary
    // Board 30 reuses compiled vertex and fragment code between programs of
    // a share group: the checksums of the executables this program compiled
    // itself, and whether its stage's code was taken from another program.
    uint32_t executableCrc[2];
    uint8_t executableTaken[2];
    void* arbProgram;
    // The shader type (GL_VERTEX_SHADER, ...) of the stage the shader back
    // end refused at the last hardware build, 0 when it refused none.
    uint32_t backEndRefusedType;
    // The highest language version among the shaders of the last link (0 for
    // a program of none, or one loaded from a binary).
    uint16_t glslVersion;
    pthread_mutex_t mutex;
};

// The GL shader types and the library's stage codes.
constexpr uint32_t kGlFragmentShader = 0x8B30;
constexpr uint32_t kGlVertexShader = 0x8B31;
constexpr uint32_t kGlGeometryShader = 0x8DD9;
constexpr uint32_t kGlTessEvaluationShader = 0x8E87;
constexpr uint32_t kGlTessControlShader = 0x8E88;
constexpr uint32_t kGlComputeShader = 0x91B9;

bool isShaderType(uint32_t type);
// The library's stage code of a GL shader type; 0 for any other value.
uint32_t shaderStageCode(uint32_t type);

// The compile flags every hand-over of GLSL carries: core-only (a core
// profile without GL_ARB_compatibility, or forward-compatible) and GL ES.
uint32_t compileFlagCoreOnly(const GLContext* context);
uint32_t compileFlagEs(const GLContext* context);
// Source deduplication: only board 30 skips unchanged text and copies the
// result of an identical compiled shader.
bool shaderSourceDeduplicated(const GLContext* context);

// Replaces the shader's library object by a new one of its stage that holds
// the compiled result of a compiled shader (checksum forgotten); false, with
// the old object kept, when the library makes none.
bool renewShaderObject(ShaderObject* shader);

// Copies the library's log of a shader (kind 0) or program (kind 1) into an
// application's buffer of bufSize bytes, cut to fit and zero-terminated; an
// object the library has not worked on yet (made false) has an empty log.
void copyCompilerInfoLog(OglCompilerHandle object, uint32_t kind, bool made, int32_t bufSize, int32_t* length,
                         char* infoLog);

// Gives the program a new state serial: at every link, binary load and
// relink, and when a fixed-function or pipeline program changes its code.
// Serials come from one counter of the process, never 0: a program made in
// place of a deleted one, under the name the deleted one had, never shows
// its serial to what was kept against name and serial (the last program a
// validation saw, the hardware build of a name, a pipeline's stages).
void advanceProgramStateSerial(ProgramObject* program);

// The record of a name of the shader/program table, or null.
ShaderProgramHead* shaderProgramLookup(GLContext* context, uint32_t name);
ShaderObject* shaderLookup(GLContext* context, uint32_t name);    // null unless a shader
ProgramObject* programLookup(GLContext* context, uint32_t name);  // null unless a program
// Runs the table's delete callback on the object of a name and clears the
// entry when the callback freed it; a name without an object is released.
void shaderProgramDeleteName(GLContext* context, uint32_t name);
