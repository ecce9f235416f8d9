// The context initialisers and teardowns of the GL modules, in the order
// context creation and destruction run them. Each module owns its record in
// the context (ContextModules, ContextNameTables); the state groups' own
// initialisers are in gl/context/gl_state_block.h.
#pragma once

#include <cstdint>

#include "gl/context/name_table.h"

struct GLContext;

// ---- GL state: attribute stacks, dirty bits (gl/state) ----------------------
void attribStacksInit(GLContext* context);
void attribStacksFree(GLContext* context);
// The context copy (GLContextOps::copyContext): the attribute groups of mask
// from source to destination; 1, or 0 when it could not be made.
int ctxCopyState(GLContext* destination, GLContext* source, uint32_t mask);
// stateMarkAllDirty: gl/context/state_dirty.h

// ---- Fixed-function emulation (gl/fixedfunc) --------------------------------
void matrixInitContext(GLContext* context);
void matrixFreeContext(GLContext* context);
void selectInitContext(GLContext* context);
void selectFreeContext(GLContext* context);
void fogInitState(GLContext* context);
void lightingInitState(GLContext* context);
void evalInitContext(GLContext* context);
void evalFreeContext(GLContext* context);
void ffVertexCreateContext(GLContext* context);
void ffFragmentCreateContext(GLContext* context);
void ffVertexFreeContext(GLContext* context);
void ffFragmentFreeContext(GLContext* context);

// ---- Vertex arrays and the draw path (gl/draw) ------------------------------
void vaoInitContext(GLContext* context);
void vaoFreeContext(GLContext* context);
bool vaoFree(GLContext* context, void* vertexArray);
bool isVertexArray(GLContext* context, uint32_t name);
void immShutdown(GLContext* context);

// ---- Pixel path (gl/pixel) ---------------------------------------------------
void initPixelState(GLContext* context);
void freePixelMaps(GLContext* context);
void initPixelTransferState(GLContext* context);
void allocPixelScratch(GLContext* context);
void freePixelScratch(GLContext* context);

// ---- Display lists (gl/dlist) -------------------------------------------------
void initDisplayListState(GLContext* context);
void freeDisplayListState(GLContext* context);
void shareDisplayListNameTable(GLContext* context, GLContext* share);
bool deleteDisplayList(GLContext* context, void* list);

// ---- Buffer, framebuffer and texture objects (gl/objects) ----------------------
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

// ---- Shader and program objects (gl/shader) ---------------------------------
void initPipelineBindingState(GLContext* context);
void initProgramPipelineState(GLContext* context);
void freeProgramPipelineState(GLContext* context);
void initProgramState(GLContext* context);
void freeProgramState(GLContext* context);
void initArbProgramState(GLContext* context);
void freeArbProgramState(GLContext* context);
// Slot 0: a named program (its name returned); slot n > 0: the context's
// internal program n. 0 on failure.
uint32_t createProgramObject(GLContext* context, uint32_t slot);
// Hands the context's limits and language flags to the GLSL library: when
// the program state is set up and at every make-current.
void initGlslCompiler(GLContext* context);
void shareProgramNameTable(GLContext* context, GLContext* share);
void shareArbProgramNameTable(GLContext* context, GLContext* share);
bool deleteShaderOrProgram(GLContext* context, void* object);
bool deleteArbProgram(GLContext* context, void* program);

// ---- Software rasterizer (gl/swrast) -----------------------------------------
void swrast_create_context(GLContext* context);
void create_vertex_clip_state(GLContext* context);
void freeVertexClipState(GLContext* context);

// Creates a context's table of a kind; records GL_OUT_OF_MEMORY when it
// cannot.
void makeContextNameTable(GLContext* context, NameTable** slot, const NameTableShape& shape,
                          NameFreeCallback freeObject);

// A table of a share context adopted in place of the context's own: the own
// one is released, the shared one gains a reference.
void adoptNameTable(GLContext* context, NameTable** own, NameTable* shared);
