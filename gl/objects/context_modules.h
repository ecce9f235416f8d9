// The object records' context initialisers and teardowns (and the calls of its
// name tables that creation and destruction make), which the loader face runs
// when it makes and destroys a context.
#pragma once

#include "gl/context/name_table.h"

struct GLContext;

void initObjectTemplates(GLContext* context);
void initTextureState(GLContext* context);
void freeTextureState(GLContext* context);
void initBufferObjectState(GLContext* context);
void freeBufferObjectState(GLContext* context);
void initTransformFeedbackNameTable(GLContext* context);
void initTransformFeedbackState(GLContext* context);
void initTransformFeedbackDefaults(GLContext* context);
void freeTransformFeedbackState(GLContext* context);
void initQueryState(GLContext* context);
void freeQueryState(GLContext* context);
void initFramebufferState(GLContext* context);
void freeFramebufferState(GLContext* context);
void initSamplerNameTable(GLContext* context);
void freeSamplerNameTable(GLContext* context);
void initSyncState(GLContext* context);
void freeSyncState(GLContext* context);
void createVdpauSurfaceTable(GLContext* context);
void freeVdpauSurfaceTable(GLContext* context);
void shareBufferNameTable(GLContext* context, GLContext* share);
void shareTextureNameTable(GLContext* context, GLContext* share);
void shareFramebufferNameTables(GLContext* context, GLContext* share);
void shareSyncNameTable(GLContext* context, GLContext* share);
// The texture records whose depth-texture mode the core switch sets: the
// template texture and the default texture objects.
void textureSetDefaultDepthMode(GLContext* context, uint32_t mode);

bool deleteBufferObject(GLContext* context, void* object);
bool freeQueryObjectCallback(GLContext* context, void* object);
bool releaseTextureObject(GLContext* context, void* object);
bool deleteSamplerObject(GLContext* context, void* object);
bool deleteFramebufferObject(GLContext* context, void* object);
bool releaseRenderbufferObject(GLContext* context, void* object);
bool releaseTransformFeedbackObject(GLContext* context, void* object);
bool deleteSyncObject(GLContext* context, void* object);
bool freeVdpauSurfaceCallback(GLContext* context, void* record);

// Creates a context's table of a kind; records GL_OUT_OF_MEMORY when it
// cannot.
void makeContextNameTable(GLContext* context, NameTable** slot, const NameTableShape& shape,
                          NameFreeCallback freeObject);

// A table of a share context adopted in place of the context's own: the own
// one is released, the shared one gains a reference.
void adoptNameTable(GLContext* context, NameTable** own, NameTable* shared);
