// Immediate mode's operations on the records of gl/context/immediate_buffer.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/immediate_buffer.h"

ImmKindInfo immKindInfo(uint32_t kind);

// The next record of the vertex cache for a batch, or null; the cache is
// never switched on yet, so there is none.
VcacheRecord* vcacheNewRecord(GLContext* context);
// Starts a new immediate-mode batch (flags 0): nothing pending, the
// layout kept.
void immResetBatch(GLContext* context, uint32_t flags);
// Re-derives the attributes the programs in use read and re-selects the
// immediate-mode array paths.
void immValidateDrawPaths(GLContext* context);

// The buffer's record and its areas into an empty holder (1; 0 when the
// record cannot be allocated, a failed area staying null).
int immAllocBuffers(GLContext* context, ImmediateBuffer** holder);
// Points the context at the record's areas; GL_OUT_OF_MEMORY and 0 when one
// is missing.
int immBindBuffers(GLContext* context, ImmediateBuffer* buffer);
int immFreeBuffers(ImmediateBuffer* buffer);

// glBegin and glEnd of the plain attribute set, after the entries' checks.
void immBeginPrimitive(GLContext* context, uint32_t mode);
void immEndPrimitive(GLContext* context);
void immUpdateAttribMask(GLContext* context);
void immSetEnabledAttribMask(GLContext* context, uint32_t mode);
// Before a vertex is completed: the enabled slots the vertex did not set
// take the previous vertex's value (or the current value for the first).
void immFillMissingAttribs(GLContext* context);
void immStoreCurrentAttribs(GLContext* context);
// Puts back current values saved before a draw that must leave them as they
// were (an array draw recorded by the vertex cache), marking those it changes.
struct CurrentAttribSlot;
void immRestoreCurrentAttribs(GLContext* context, const CurrentAttribSlot* saved);
void immTrimPartialPrimitive(GLContext* context);
void immBuildIndices(GLContext* context);
// The buffer is full inside a primitive: what is complete is drawn and the
// vertices the primitive still needs start the next batch.
void immWrapPrimitive(GLContext* context);
// A material change inside a primitive with lighting on, before the new
// material is stored: the vertices given so far are drawn with the old one
// as far as they make whole primitives, and those the open primitive still
// needs (with the values already given for the vertex being assembled)
// start the next batch, as a wrap leaves them; the inside table's glEnd
// becomes immEndAfterMaterialChange until the primitive ends.
void immHandOverForMaterialChange(GLContext* context);
// A kind the layout lacks arrives with the first vertex of a primitive
// while vertices are pending: they are drawn with the old layout, and the
// values already given for the vertex being assembled start a fresh layout
// at the start of the area (the position and the new kind not yet in it).
void immFlushForLayoutChange(GLContext* context);
// A kind the layout lacks arrives inside a primitive: the primitive's
// vertices are re-laid with the kind appended, its slots in them holding
// the current value; its write pointer is left on the last complete vertex.
// A kind that would make the vertex wider than kImmMaxVertexWords is not
// added (the caller finds it missing from primitiveKinds).
void immAddAttribute(GLContext* context, uint32_t kind);
// The batch as it stands handed to the draw path; every laid-out slot
// pointed at vertex 0 of the batch's area with `count` vertices.
void immDrawBatch(GLContext* context);
void immRepointSlots(GLContext* context, uint32_t count);
