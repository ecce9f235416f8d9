// The hardware layer's operations on the records of
// gl/context/hw_drawable_buffers.h: declared here, beside their bodies; the
// records stay in the lower room for the rooms beneath it to read.
#pragma once

#include "gl/context/hw_drawable_buffers.h"

// Makes the buffer's resources; 1 on success (also for kinds that make
// nothing), 0 with nothing left behind. Every resource records *owner.
int hwCreateDrawableBuffers(GLContext* context, HwDrawableBufferRequest* request, int32_t* owner);
// Takes them down; nothing when the record has none.
void hwDestroyDrawableBuffers(GLContext* context, const HwDrawableBufferRelease* release);

// A plain 2D surface of a drawable (no views), through the device's server.
int hwCreateDrawableSurface(GLDevice* device, int32_t width, int32_t height, uint32_t formatIndex, uint32_t unused,
                            RM_RESOURCE_V7Q** out);
int hwDestroyDrawableSurface(GLDevice* device, RM_RESOURCE_V7Q* surface);

// The surface format a drawable buffer of a FormatIndex is made with
// (HSF_UNKNOWN past the empty format).
Hw_Surf_Format hwDrawableSurfaceFormat(uint32_t formatIndex);

// A texture takes the buffer as its storage, and lets go of it; the last
// let-go of a buffer its drawable released frees it.
void hwDrawableResourcesHold(HwDrawableResources* resources);
void hwDrawableResourcesDrop(HwDrawableResources* resources);

// Whether the view is one the buffer's resources own (and free with them).
bool hwDrawableOwnsView(const HwDrawableResources* resources, const RM_VIEW_V7Q* view);

// The hardware part drawable buffers live on: the device's own.
HwPart* hwDrawablePart(GLDevice* device);
