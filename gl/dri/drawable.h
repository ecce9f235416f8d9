// The loader face's operations on the records of gl/context/drawable.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/drawable.h"

// The default drawable visual: RGB 8-8-8, no alpha, 24 colour bits.
VisualConfig drawableDefaultVisual();

// The driver record's CreateBuffer and DestroyBuffer.
bool driCreateBuffer(__DRIscreen* screen, __DRIdrawable* drawable, const VisualConfig* visual, bool isPixmap);
void driDestroyBuffer(__DRIdrawable* drawable);

// The drawable's lock (its DriDrawable mutex).
void drawableLock(DrawableRecord* record);
void drawableUnlock(DrawableRecord* record);
// The DriDrawable of a record.
DriDrawable* drawableOf(const DrawableRecord* record);

// Buffer sets: a new head; freeing one unlinks it.
DrawableBufferSet* drawableNewFramebufferRecord(DrawableRecord* record);
void drawableFreeFramebufferRecord(DrawableRecord* record, DrawableBufferSet* set);
// Chooses the set's colour, depth, stencil and accumulation formats from
// the drawable's visual.
void drawableSetColorFormat(DrawableRecord* record, DrawableBufferSet* set);
// Applies the drawable's size to the set and brings its buffers up to it
// (from the loader, or made by the driver); true when the size changed.
bool drawableCheckResize(GLContext* context, DrawableRecord* record, DrawableBufferSet* set);

// Drawable services: the global names of the front (flag 1, out[0]) and
// back (flag 4, out[2]) buffers the loader gave; the buffers the last fetch
// added (1 front, 4 back), cleared by taking them.
void drawableQueryBuffers(DrawableRecord* record, uint32_t flags, uint32_t out[4]);
uint32_t drawableTakeNewBufferFlags(DrawableRecord* record);

// The driver record's AllocateBuffer and ReleaseBuffer (the DRI2 loader
// asks the driver for a buffer it then shares by name).
__DRIbuffer* driAllocateBuffer(__DRIscreen* screen, unsigned attachment, unsigned format, int width, int height);
void driReleaseBuffer(__DRIscreen* screen, __DRIbuffer* buffer);

// "DRI_TexBuffer": binds a drawable's colour buffer as a texture.
void driSetTexBuffer2(__DRIcontext* context, int target, int format, __DRIdrawable* drawable);
void driReleaseTexBuffer(__DRIcontext* context, int target, __DRIdrawable* drawable);

// Fetches the drawable's colour buffers from the loader (image loader when
// the screen has one and a context is bound, else the DRI2 loader). The
// screen's dummy drawable is never fetched: no loader surface stands behind
// it.
void driGetDrawableBuffers(__DRIdrawable* drawable);
// Whether the record is its screen's dummy drawable, which a context made
// current without drawables is bound to: a window that does not exist.
bool driIsDummyDrawable(const DrawableRecord* record);
