// The loader face's operations on the records of gl/context/hw_part.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/hw_part.h"

// Builds the part's server, chip capabilities and engine tables; for the
// device's own part (no context) also its save memory. 1 or 0.
int osAlloc(GLContext* context, HwPart* part);
// Takes down what osAlloc built; safe on a part osAlloc left half-built.
void osFree(GLContext* context, HwPart* part);
// Selects the current allocation record by allocation kind.
void osAllocHelperA(HwPart* part, uint32_t kind);
// Allocates the current record's save memory. 1 or 0.
int osAllocGpuMemory(GLContext* context, HwPart* part);
// The allocation notifier the command manager calls when it opens or
// closes a command buffer of a GPU context (and to count engine entries).
uint32_t hwctxAllocResources(__ServiceRec* service, __SvcCmdBufferHookRec* request);
// Binding of the shader back end: 1 when it loaded.
int osInitScmInterface();
void osDeinitScmInterface();

// The process-wide allocation kind (0; nothing changes it) and VMI mode.
uint32_t hwAllocationKind();
