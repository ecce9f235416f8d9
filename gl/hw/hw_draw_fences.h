// Fence tracking of a draw's resources: before the draw, a wait for the
// earlier work that wrote each resource it binds, and a fence recorded so
// that later work can wait for this draw, each with the usage code of how
// the draw uses the resource.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct GLContext;
struct HwContext;
struct HwDirtyState;
struct HwShaderDescriptor;
struct HWM_SYNC_FENCE_V7Q;
struct ProgramObject;
struct RM_RESOURCE_V7Q;
struct ScmShaderInfo;

// How a draw uses a resource.
enum class HwDrawUse : uint32_t {
    IndexBuffer,
    VertexBuffer,  // also the two further buffer bindings
    GeometryStageUav,
    FragmentUav,
    FeedbackBuffer,
    StageResource,  // a non-fragment stage's view, and a sampler-constant buffer
    FragmentResource,
    FragmentResourceFirst,  // before FragmentResourceSecond, for a fragment shader without buffers
    FragmentResourceSecond,
    ColorTarget,
    DepthTarget,
    StencilTarget,
};

// The usage code of a use: stageUavs when any geometry-pipeline stage binds
// UAVs; writes when the depth or stencil target is written.
// The wait before a job and the fence after it of one resource of the job
// (nothing for a resource without sync records); the fence's request mask.
uint32_t hwTrackResourceSync(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t code);
uint32_t hwDrawUsageCode(HwDrawUse use, bool stageUavs, bool writes);

// Waits and fences of every resource the draw binds (the bound
// transform-feedback object's buffers when feedbackActive).
void hwTrackDrawResourceFences(GLContext* context, HwContext* hw, bool feedbackActive);
// The views one stage samples (stage by HwDirtyStage) and its
// sampler-constant buffer.
void hwTrackStageResources(HwContext* hw, HwDirtyState* dirty, bool stageUavs, uint32_t stage,
                           const HwShaderDescriptor* desc);
// One resource: a wait written at once, or a fence recorded and written.
void hwTrackWait(HwContext* hw, RM_RESOURCE_V7Q* resource, uint32_t code, uint32_t** pos);
void hwTrackFence(HwContext* hw, RM_RESOURCE_V7Q* resource, uint32_t code, uint32_t** pos);

// Synchronisation of a stage's resources before a dispatch, while the state
// tracking holds buffer or image writes not yet waited for (or everything
// of the stage goes again): waits go into the wait list, fence requests
// into *fences. Every buffer and image the stage binds is waited for and
// fenced by the dispatch itself, so this step adds nothing of its own yet.
void hwSyncStageResources(HwContext* hw, CIL2Server_v7q* server, HwDirtyState* dirty, HWM_SYNC_FENCE_V7Q* waits,
                          uint32_t* fences, const ProgramObject* program, uint32_t stage, const ScmShaderInfo* info);
