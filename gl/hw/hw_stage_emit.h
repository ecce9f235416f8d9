// Shader stage emission: per graphics stage, the EU code upload, the
// stage's register block with the code address, the unit command, the
// constants, the texture and sampler descriptors, images, storage buffers
// and UAV enables, each when the stage's dirty entry asks for it.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct GLContext;
struct HwContext;
struct HwDirtyState;
struct HwShader;
struct HwShaderDescriptor;
struct RM_RESOURCE_V7Q;

void hwEmitVertexStage(GLContext* context, HwContext* hw);
void hwEmitTessControlStage(GLContext* context, HwContext* hw);
void hwEmitTessEvalStage(GLContext* context, HwContext* hw);
void hwEmitGeometryStage(GLContext* context, HwContext* hw);
void hwEmitFragmentStage(GLContext* context, HwContext* hw);
// The two stage steps of the immediate-mode draw: program address, block,
// register words and constants of the vertex and the pixel stage.
void hwEmitImmediateVertexStage(GLContext* context, HwContext* hw);
void hwEmitImmediateFragmentStage(GLContext* context, HwContext* hw);
// Any unit's view or sampler changed.
bool hwStageHasResources(const HwDirtyState* dirty);

// The texture and sampler descriptors of one stage's slots (all = 1: every
// slot; else the slots whose unit changed); noCacheSwitch keeps the views'
// resources in their cache usage.
// Takes each stage's texture and sampler descriptor windows from the
// context's server.
void hwInitStageDescriptorWindows(HwContext* hw);
void hwEmitStageResources(GLContext* context, HwContext* hw, HwDirtyState* dirty, uint32_t all, uint32_t stageCode,
                          uint32_t noCacheSwitch);
// What the stage's binding record holds: its storage views and slot masks
// (storage) and the images its shader reads through texture slots
// (images), over the slots the shader reaches and those with a view.
// skipCacheSwitch leaves the resources in their cache usage.
void hwEmitStageBindingRecord(GLContext* context, HwContext* hw, const HwShader* shader, uint32_t stageCode,
                              bool storage, bool images, uint8_t skipCacheSwitch);
