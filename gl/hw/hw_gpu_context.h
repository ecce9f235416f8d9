// GPU contexts of the GL hardware layer: a GPU context is a core service
// record with its kernel contexts and command manager. The device keeps one
// for work done without a current context; every GL context binding gets
// its own. A hardware part works on whichever GPU context is bound to it.
#pragma once

#include <cstdint>

#include "core/services/svc_service.h"

struct GLContext;
struct GLDevice;
struct HwContext;
struct HwContextBinding;
struct HwPart;
struct GLDeviceHw;
struct HwComputeState;

// Bytes of the staging buffer each engine of a GPU context gets.
constexpr uint32_t kHwStagingBytes = 100000;

// Creates a GPU context for the device into *field; bind is stored in the
// record. False when the core context cannot be made (nothing is left).
bool hwCreateGpuContext(GLDevice* device, __ServiceRec** field, uint32_t bind);
// Destroys the core context, frees the staging buffers and the record and
// clears the field; nothing for an empty field.
void hwDestroyGpuContext(__ServiceRec** field);
// Frees a context binding: its upload buffers, its GPU context, the record.
void hwctxFreeDeviceObject(HwContextBinding* binding);
// Creates the streaming upload buffers of a context binding into *out.
bool hwCreateUploadBuffers(GLContext* context, HwContext* hw, void** out);
void hwDestroyUploadBuffers(void** buffers);

// Makes gpuContext the part's bound GPU context.
void hwBindGpuContext(HwPart* part, __ServiceRec* gpuContext);
// Makes the device's own GPU context the part's bound one.
void hwRebindGpuContext(HwPart* part);
// As hwBindGpuContext with the device's own GPU context, for allocation:
// no services hook, no allocation tracking.
void hwBindGpuContextForAlloc(HwPart* part);
// Resets the command manager of the GPU context.
void hwResetCommandManager(GLContext* context, __ServiceRec* service);

// The device's 64 x 64 single-channel point texture.
bool hwCreatePointTexture(GLDeviceHw* hw);
void hwDestroyPointTexture(GLDeviceHw* hw);
// Fills it with the disc mask, once per device; the caller holds the
// device's point-texture mutex (devPointTextureMutex).
void hwFillRoundPointTexture(GLContext* context, HwContext* hw);

// The hardware record of a texture object (DriverHookTable::EnsureTextureObject).
int hwTextureCreate(GLContext* context, void* texture);

// The compute-state record of a hardware context.
HwComputeState* hwComputeStateCreate();
void hwComputeStateDestroy(GLContext* context, HwContext* hw);

// Ends tile-based rendering in the part's command stream.
void hwTbrEnd(HwPart* part);

// Flushes the part's command stream and, when the adapter asks for it,
// waits for the chip to idle.
void hwFlushAndWaitIdle(HwPart* part);
