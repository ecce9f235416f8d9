// The GLSL built-in state uniforms (gl_ModelViewMatrix, gl_LightSource[],
// gl_Fog ...) and the driver's own two (rectangle texture sizes, the sample
// count): computed from GL state and written into the uniform storages of
// every stage that reads them, at the bank and word the link recorded.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;
struct StateUniformLayout;

// Every built-in uniform the program uses (after a program change).
void uploadBuiltinUniformsAll(GLContext* context, ProgramObject* program);
// Only those whose GL state hwDirty marks changed.
void uploadBuiltinUniformsDirty(GLContext* context, ProgramObject* program);

// Slots of the link's state-uniform layout, by table and bit.
constexpr uint32_t kBuiltinMatrixSlot = 0;      // + matrix bit (0-13)
constexpr uint32_t kBuiltinLightSlot = 14;      // + 18 x light + light bit (0-17)
constexpr uint32_t kBuiltinUnitSlot = 158;      // + 14 x unit + unit bit (0-13)
constexpr uint32_t kBuiltinMiscSlot = 270;      // + misc bit (0-20)
constexpr uint32_t kBuiltinMaterialSlot = 291;  // + material bit (0-14)
// The clip planes' slots and misc bits: builtinClipPlaneSlot and
// builtinClipPlaneBit (program_link_info.h).

// One stage's storages as the writers see them.
struct StageStorageView {
    uint32_t* words[17];
    uint32_t wordCount[17];
    uint8_t* changed[17];
    uint8_t* dirty[17];
    uint32_t banks;
};

// The writers: for every stage whose present word is set, the source words
// go to that stage's bank from its word offset; the holder is marked changed
// and every word written dirty.
void setBuiltinUniformFloat(const uint32_t* location, const StageStorageView* view, float value);
void setBuiltinUniformArray(const uint32_t* location, const StageStorageView* view, const float* values, uint32_t n);
void setBuiltinUniformPair(const uint32_t* location, const StageStorageView* view, const float* values);
void setBuiltinUniformRecord(const uint32_t* location, const StageStorageView* view, const float* values);
void setBuiltinUniformVec8(const uint32_t* location, const StageStorageView* view, const float* values);
void setBuiltinUniformBlock(const uint32_t* location, const StageStorageView* view, const float* matrix);
