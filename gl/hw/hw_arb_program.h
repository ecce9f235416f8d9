// ARB assembly programs on the chip: the hardware record of a program, the
// translation of its text through the ARB program compiler into a token
// stream with its parameter bindings and inputs, the state map that says
// which constant register holds each environment parameter, local
// parameter and piece of GL state, and the upload of those values into the
// program's constant storage.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_program_record.h"

struct ArbProgram;
struct GLContext;
struct HwContext;

// State slots of the map: environment parameters 0-255, local parameters
// 256-511, then the GL state groups.
constexpr uint32_t kArbStateSlots = 1530;
// The state slot of user clip plane n: planes 0-5 before the point state,
// planes 6 and 7 after it.
constexpr uint32_t kArbClipPlaneSlotCount = 8;
constexpr uint32_t arbClipPlaneSlot(uint32_t n) { return n < 6 ? 1520 + n : 1528 + (n - 6); }
constexpr uint32_t kArbLocalSlotBase = 256;
constexpr uint32_t kArbInputMapEntries = 32;
constexpr uint32_t kArbBindingBufferBytes = 6144;
constexpr uint32_t kArbInputBufferBytes = 128;
constexpr uint32_t kArbCompileErrorBytes = 2048;
constexpr uint32_t kArbMaxLights = 32;
constexpr uint32_t kArbMaxUnits = 32;
// The constant storage of an ARB program's stage: 512 registers of 16
// bytes, of which the program's 256 are sized.
constexpr uint32_t kArbStorageBytes = 8192;
constexpr uint32_t kArbStorageRegisters = 256;
// The vertex program's share of the pre-rasterisation output buffer.
constexpr uint32_t kArbVertexAllotment = 1024;

// The shadow, dirty bytes and changed byte of the storage a target's
// parameters are written to.
struct ArbStorageBinding {
    uint32_t* shadow;
    uint8_t* dirty;
    uint8_t* changed;
};

// What the compiler returned for the last translation.
struct ArbCompileOutput {
    ArbParamBinding* bindings;  // kArbBindingBufferBytes
    uint32_t bindingCount;
    char errorText[kArbCompileErrorBytes];
    uint32_t* inputs;  // kArbInputBufferBytes of input descriptors
    uint32_t inputCount;
    uint32_t* unitTargets;  // fragment programs: one word per texture unit
    uint32_t usedUnits;
    uint32_t* tokens;  // owned by the compiler library
    uint32_t tokenBytes;
    uint32_t* attribMasks;  // vertex programs: one word per vertex attribute
    uint32_t resultCode;    // the compiler's error code
    int32_t errorPosition;
};

// Bits of the translation's flag word.
enum : uint32_t {
    kArbLightPropertiesBound = 0x10,
};
// Bits of the derived-value word.
enum : uint32_t {
    kArbDerivedFrontSceneColor = 0x1,
    kArbDerivedBackSceneColor = 0x2,
    kArbDerivedFogParameters = 0x4,
};

struct HwArbProgram {
    int32_t stateMap[kArbStateSlots];  // constant register of each state slot, -1 unbound
    // ---- Translation flags and group masks (zeroed before every translation).
    uint8_t usesState;       // material, light, light-model, light-product, matrix or texgen state
    uint8_t usesStateFixed;  // fog, clip-plane-group or point state
    uint32_t lightCount;
    uint32_t matrixCount;
    uint32_t flagWord;    // kArbLightPropertiesBound
    uint64_t matrixBits;  // bit per matrix index with a mask entry
    uint64_t matrixMasks[kArbMaxUnits];
    uint16_t lightFlags[kArbMaxLights];
    uint32_t lightProducts[2 * kArbMaxLights];  // entry 2 x light + face
    uint8_t clipPlaneBytes[16];                 // value 2 in byte 0: the plane-group state
    uint8_t unitFlags[kArbMaxUnits];            // bit 0: the unit's group is bound
    uint32_t materialMask;
    uint32_t envMask[8];
    uint32_t localMask[8];
    uint8_t fogFlags;
    uint32_t pointWord;
    uint32_t derivedWord;      // kArbDerived*
    uint32_t matrixGroupA;     // modelview, projection, mvp and palette rows
    uint32_t matrixGroupB;     // texture matrices
    uint32_t matrixGroupC[2];  // program matrices
    uint32_t lightInline[kArbMaxLights];
    uint8_t uploaded;  // the last upload wrote a register
    // ---- The rest.
    ArbCompileOutput compileOutput;
    int32_t inputMap[kArbInputMapEntries];
    uint32_t inputMask;
    uint32_t target;  // 0 vertex, 1 fragment program
    void* hwShader;   // freed on re-translation and destruction
    uint32_t programSerial;
    ArbStorageBinding vertexStorage;
    ArbStorageBinding fragmentStorage;
    // The constant storage this record made for the hidden program object,
    // released with the record, and that object's name.
    struct UniformStorageHolder* ownedStorage;
    uint32_t hiddenName;
};

// DriverHookTable::BindProgramARB: makes the record at the first bind.
intptr_t hwArbProgramCreate(GLContext* context, ArbProgram* program, intptr_t unused);
// DriverHookTable::DeleteProgramARB.
void hwArbProgramDestroy(GLContext* context, void** record);
// DriverHookTable::ProgramStringARB: 1 when the text compiled, else 0 with
// the program's error text and position filled.
intptr_t hwArbProgramString(GLContext* context, ArbProgram* program);
uint32_t hwTranslateArbProgram(GLContext* context, HwArbProgram* hw, ArbProgram* program);
// Fills the input map from the compiler's input list; the mask of inputs.
void arbProgramInputMap(HwArbProgram* hw, uint32_t* mask, int32_t* map);
// Frees what the compiler output holds and gives its token stream back.
void arbProgramFreeHw(ArbCompileOutput* output);
// Fills the state map and group masks from the compiler's bindings.
void arbProgramBuildStateMap(HwArbProgram* hw);

// Parameter upload into the target's storage: changed environment or local
// parameters, or everything the program binds.
void hwUploadArbEnvParameters(GLContext* context, HwContext* hw, HwArbProgram* program);
void hwUploadArbLocalParameters(GLContext* context, HwContext* hw, HwArbProgram* program);
void hwUploadArbProgramParameters(GLContext* context, HwContext* hw, HwArbProgram* program);
// The fog and point state a bound program reads, written again when the
// context marked either changed.
void hwUploadArbFixedState(GLContext* context, HwContext* hw, HwArbProgram* program);
// The GL state the program binds (material, lights, light products,
// planes, matrices): what the validation marks changed, or everything.
void hwUploadBuiltinStateUniforms(GLContext* context, HwContext* hw, HwArbProgram* program);
void hwUploadBuiltinStateAll(GLContext* context, HwArbProgram* program);
// One register of the program's storage (none outside it), and the marks
// that send what was written.
void hwArbWriteRegister(HwArbProgram* program, int32_t reg, const float* value);
void hwArbFinishUpload(HwContext* hw, HwArbProgram* program);

// The hardware record of an ARB program, or null.
inline HwArbProgram* hwArbProgramOf(void* record) { return static_cast<HwArbProgram*>(record); }
