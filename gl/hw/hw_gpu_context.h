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

// Bytes of the temporary command buffer each engine of a GPU context gets.
constexpr uint32_t kHwStagingBytes = 100000;
// Bytes of a GPU context's name field (the process name, terminated
// inside the field).
constexpr uint32_t kHwGpuContextNameBytes = 4096;

// Creates a GPU context for the device into *field: secondary 1 for a GL
// context's own, 0 for the device's. The kernel contexts and one temporary
// buffer per engine are made here, once per record. False when they cannot
// be made; nothing stays allocated and the field is untouched.
bool hwCreateGpuContext(GLDevice* device, __ServiceRec** field, uint32_t secondary);
// Destroys the core context, frees the temporary buffers and the record
// and clears the field; answers the record's secondary flag (0 for an
// empty field).
uint32_t hwDestroyGpuContext(__ServiceRec** field);
// Frees a context binding of the device: its upload buffers
// (gl/hw/hw_upload_buffers.h), its GPU context, the record.
void hwctxFreeDeviceObject(GLDevice* device, HwContextBinding* binding);

// What a GPU context record holds beside its service record.
uint32_t hwGpuContextSecondary(const __ServiceRec* gpu);
uint32_t hwGpuContextPrimary(const __ServiceRec* gpu);
const char* hwGpuContextName(const __ServiceRec* gpu);
bool hwGpuContextBound(const __ServiceRec* gpu, const HwPart** owner);
void* hwGpuContextStaging(const __ServiceRec* gpu, uint32_t engine);
void* hwGpuContextLoaderValue(const __ServiceRec* gpu);

// Makes gpu the hardware context's GPU context (make-current). With the
// high priority the record is bound with the normal priority first. False
// when the record's kernel contexts cannot be made.
bool hwBindGpuContext(HwContext* hw, __ServiceRec* gpu);
// Lose-current: the record is unbound and the device's own GPU context
// becomes the hardware context's again.
void hwReleaseGpuContext(HwContext* hw, __ServiceRec* gpu);
// Makes the device's own GPU context the hardware context's one.
void hwRebindGpuContext(HwContext* hw);
// The same for a part not yet bound to any (part set-up).
void hwRebindPartGpuContext(HwPart* part);
// The part is going: the GPU context bound to it no longer names it.
void hwForgetPart(HwPart* part);
// Binds the device's own GPU context to the part for allocation: no
// loader hook, no allocation tracking.
void hwBindGpuContextForAlloc(HwPart* part);
// Resets the command manager of the GPU context after a binding.
void hwResetCommandManager(const HwContext* hw, __ServiceRec* service);

// Lets go of the stages' constant-staging buffers when another program is
// bound: the pool of three is handed out again in the order the new
// program's stages ask for them (there are five stage slots).
void hwClearStageScratch(GLContext* context, HwContext* hw);

// Flushes the part's command stream and, when the adapter asks for it,
// waits for the chip to idle.
void hwFlushAndWaitIdle(HwPart* part);
